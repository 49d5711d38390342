// One frame of the skirmish map Marsh Crossing as the game draws it, in the
// real main window on OpenGL at 1024 x 768 (off screen: SDL_VIDEODRIVER=
// offscreen, which on a machine without a GPU is Mesa's software
// renderer), the map opened as by "tessarine -map", the game paused so
// that every frame draws the same picture:
// - at the settings the start phase chooses on this device for a new
//   player (goal on the software renderer: 15 frames a second or more);
// - at the lowest settings (goal there: 30 frames a second or more);
// - beside them, the yardstick: the details a device with its own graphics
//   chip starts with, which the start phase gave the software renderer too
//   before it learnt to tell one.
// Each case's time is the frame's, waited for until the device has drawn
// it. Its counters give the frame rate and each part's share of the frame
// in per cent (shadow buffer, distance buffer, water reflection and
// refraction, water surface, terrain, ground decals, models, flora, sky,
// transparent blocks and effects, the 2D layout with the HUD; "other" is
// the rest: clears, presentation, the game's own work), measured over
// extra frames in which the device is waited for at every part's end.
// Beside the frame rate: the CPU time of every thread per frame (the
// game's and the software renderer's workers together), the game's own CPU
// time per frame (the same frames with OpenGL entry points that return at
// once, NullGL.h, so no driver work is in it), and the pixels the terrain
// and the 2D layout write per frame (occlusion queries).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "NullGL.h"
#include "WindowSession.h"
#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "engine/render/FrameSections.h"
#include "engine/render/RenderTarget.h"
#include "frontend/CommandLine.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/GraphicsSettings.h"
#include "frontend/LoadForm.h"
#include "frontend/Settings.h"
#include "frontend/ShellGameServices.h"
#include "frontend/SuperWindow.h"
#include "game/GameParts.h"
#include "game/logic/frame/GameLogic.h"
#include "game/view/mission/ViewMission.h"
#include "gui/Window.h"
#include "platform/D3DTypes.h"
#include "platform/Device.h"
#include "platform/Events.h"
#include "platform/Window.h"

namespace
{
constexpr const char* kRenderFrameMap = "maps/multi/Marsh Crossing.map";
constexpr int64 kRenderFrameUs = 50000;
constexpr int kSectionFrames = 10;

// The CPU time of every thread of the process: the game's and the
// software renderer's together.
double RenderFrameProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The CPU time of the calling thread.
double RenderFrameThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Waits until the device has drawn everything issued so far: an empty
// occlusion query issued now is answered only then.
class GDeviceFence
{
public:
    explicit GDeviceFence(Platform::GDevice& device) : Device(device)
    {
        if (Device.CreateQuery(D3DQUERYTYPE_OCCLUSION, Query) != 0)
            Query = 0;
    }
    ~GDeviceFence()
    {
        if (Query != 0)
            Device.Release(Query);
    }
    bool IsValid() const { return Query != 0; }
    void Wait()
    {
        if (Query == 0)
            return;
        Device.IssueQuery(Query, D3DISSUE_BEGIN);
        Device.IssueQuery(Query, D3DISSUE_END);
        uint32 pixels = 0;
        while (Device.GetQueryData(Query, &pixels, sizeof(pixels), D3DGETDATA_FLUSH) == 1) // S_FALSE
        {
        }
    }

private:
    Platform::GDevice& Device;
    Platform::GQueryHandle Query = 0;
};

// Charges the time between the device's fences to the innermost open
// section; the buffers drawn before the view (shadow, distance, water)
// keep what they draw of terrain and models as their own.
class GSectionClock final : public GIFrameSectionObserver
{
public:
    explicit GSectionClock(GDeviceFence& fence) : Fence(fence) { Last = Now(); }
    void Enter(GFrameSection section) override
    {
        Charge();
        const bool absorbed = !Open.empty() && Absorbs(Open.back());
        Open.push_back(absorbed ? Open.back() : section);
    }
    void Leave(GFrameSection) override
    {
        Charge();
        if (!Open.empty())
            Open.pop_back();
    }
    // The time outside every section since the last mark goes to "other".
    void EndFrame() { Charge(); }

    double Seconds[size_t(GFrameSection::Count) + 1] = {};

private:
    static bool Absorbs(GFrameSection section)
    {
        return section == GFrameSection::ShadowBuffer || section == GFrameSection::DistanceBuffer ||
               section == GFrameSection::WaterBuffers;
    }
    static double Now()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void Charge()
    {
        Fence.Wait();
        const double now = Now();
        Seconds[Open.empty() ? size_t(GFrameSection::Count) : size_t(Open.back())] += now - Last;
        Last = now;
    }

    GDeviceFence& Fence;
    std::vector<GFrameSection> Open;
    double Last = 0.0;
};

// Counts the pixels that pass the depth test while the terrain and while
// the 2D layout draw. One query at a time: a counted section inside another
// counted one is charged to the outer.
class GSectionPixels final : public GIFrameSectionObserver
{
public:
    explicit GSectionPixels(Platform::GDevice& device) : Device(device)
    {
        if (Device.CreateQuery(D3DQUERYTYPE_OCCLUSION, Query) != 0)
            Query = 0;
    }
    ~GSectionPixels()
    {
        if (Query != 0)
            Device.Release(Query);
    }
    void Enter(GFrameSection section) override
    {
        if (Query == 0 || !Counted(section) || Depth++ != 0)
            return;
        Device.IssueQuery(Query, D3DISSUE_BEGIN);
    }
    void Leave(GFrameSection section) override
    {
        if (Query == 0 || !Counted(section) || --Depth != 0)
            return;
        Device.IssueQuery(Query, D3DISSUE_END);
        uint32 pixels = 0;
        while (Device.GetQueryData(Query, &pixels, sizeof(pixels), D3DGETDATA_FLUSH) == 1) // S_FALSE
        {
        }
        (section == GFrameSection::Terrain ? Terrain : Layout) += pixels;
    }

    double Terrain = 0.0;
    double Layout = 0.0;

private:
    static bool Counted(GFrameSection section)
    {
        return section == GFrameSection::Terrain || section == GFrameSection::Layout;
    }
    Platform::GDevice& Device;
    Platform::GQueryHandle Query = 0;
    int Depth = 0;
};

// The program's set-up on OpenGL (GBenchWindowSession) with a new player's
// settings: what the start phase makes of them is the case's subject.
class GRenderFrameSession : public GBenchWindowSession<GSuperWindow>
{
public:
    GRenderFrameSession()
        : GBenchWindowSession(nullptr, kRenderFrameUs,
                              [](GGraphicsSettings& graphics)
                              {
                                  graphics = GGraphicsSettings();
                                  graphics.WindowedWidth = graphics.FullScreenWidth = 1024;
                                  graphics.WindowedHeight = graphics.FullScreenHeight = 768;
                              })
    {
    }

    // The map opened as from the command line, past the hero pool and the
    // loading screen, the game paused; null when it did not come up.
    GGameViewForm* OpenRenderFrameMap()
    {
        GGameViewForm* view = OpenMap(kRenderFrameMap);
        if (view == nullptr)
            return nullptr;
        // The mission's first seconds (fades, the camera's settling), then
        // the game stops so that the frames repeat.
        for (int i = 0; i < 40; ++i)
            Frame();
        view->GetMission().GetLogic()->SetSpeed(0);
        for (int i = 0; i < 4; ++i)
            Frame();
        return view;
    }
};

enum class GFrameDetails
{
    StartChoice, // what the start phase chose for this device
    Lowest,      // every detail at its lowest
    HardwareDefaults, // the details a device that draws on its own chip starts with
};

void RenderFrame(benchmark::State& state, GFrameDetails details)
{
    GRenderFrameSession session;
    if (!session.Ready)
    {
        state.SkipWithError("the main window did not start on OpenGL");
        return;
    }
    const bool lowest = details == GFrameDetails::Lowest;
    if (details != GFrameDetails::StartChoice)
    {
        // As the options pages change them: the display mode (the
        // multisampling) first, then the engine's options.
        GGraphicsSettings& g = GetSettings().GraphicsSettings;
        if (lowest)
            g.SetFallbackMode();
        else
        {
            const GGraphicsSettings defaults;
            g.AntiAlias = defaults.AntiAlias;
            g.AnisoFilter = defaults.AnisoFilter;
            g.Shading = defaults.Shading;
            g.Lighting = defaults.Lighting;
            g.Shadow = defaults.Shadow;
            g.WaterDetail = defaults.WaterDetail;
            g.EffectDetail = defaults.EffectDetail;
            g.EnableClouds = defaults.EnableClouds;
            g.VolumetricParticles = defaults.VolumetricParticles;
        }
        GWindowDisplayMode mode;
        session.Shell->GetModeInfo(mode);
        mode.AntiAlias = GetSettings().GraphicsSettings.AntiAlias;
        session.Shell->SetDisplayMode(mode);
        if (!session.Shell->RestartGraphics())
        {
            state.SkipWithError("the lowest settings were refused");
            return;
        }
    }
    if (session.OpenRenderFrameMap() == nullptr)
    {
        state.SkipWithError("Marsh Crossing did not open");
        return;
    }
    GEngine& engine = *GEngine::GetCurrent();
    GDeviceFence fence(*engine.GetDevice());
    if (!fence.IsValid())
    {
        state.SkipWithError("the device has no queries to wait on");
        return;
    }
    fence.Wait();
    const double processStart = RenderFrameProcessSeconds();
    for (auto _ : state)
    {
        session.Frame();
        fence.Wait();
    }
    const double processSeconds = RenderFrameProcessSeconds() - processStart;

    // The frame measured, for a person to look at.
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    const std::string picture =
        std::string(TESS_BINARY_DIR "/pictures/render_frame_") +
        (lowest ? "lowest" : details == GFrameDetails::StartChoice ? "start" : "hardware_defaults") + ".tga";
    int clientX = 0, clientY = 0;
    Platform::GetWindowClientPosition(session.Shell->GetHandle(), clientX, clientY);
    session.Shell->GetRenderTarget()->FrontBufferScreenshot(picture.c_str(), false, clientX, clientY);

    // The pixels of one frame.
    GSectionPixels pixels(*engine.GetDevice());
    SetFrameSectionObserver(&pixels);
    session.Frame();
    SetFrameSectionObserver(nullptr);

    // The parts' shares over frames of their own.
    GSectionClock clock(fence);
    SetFrameSectionObserver(&clock);
    for (int i = 0; i < kSectionFrames; ++i)
    {
        session.Frame();
        clock.EndFrame();
    }
    SetFrameSectionObserver(nullptr);
    double total = 0.0;
    for (double seconds : clock.Seconds)
        total += seconds;
    for (size_t i = 0; i <= size_t(GFrameSection::Count); ++i)
    {
        const char* name = i < size_t(GFrameSection::Count) ? GetFrameSectionName(GFrameSection(i)) : "other";
        state.counters[std::string("%") + name] = total > 0.0 ? 100.0 * clock.Seconds[i] / total : 0.0;
    }
    state.counters["terrain_pixels"] = pixels.Terrain;
    state.counters["layout_pixels"] = pixels.Layout;
    state.counters["all_threads_cpu_ms"] =
        state.iterations() > 0 ? 1000.0 * processSeconds / double(state.iterations()) : 0.0;
    // The game's own work: the same frames with no driver behind the entry
    // points (the driver's objects all exist by now).
    {
        NullGL::Scope null;
        session.Frame();
        const uint64_t calls = NullGL::Calls;
        const double start = RenderFrameThreadSeconds();
        for (int i = 0; i < kSectionFrames; ++i)
            session.Frame();
        state.counters["game_cpu_ms"] = 1000.0 * (RenderFrameThreadSeconds() - start) / kSectionFrames;
        state.counters["gl_calls"] = double(NullGL::Calls - calls) / kSectionFrames;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    const GGraphicsSettings& g = GetSettings().GraphicsSettings;
    state.SetLabel("shading " + std::to_string(int(g.Shading)) + " shadow " + std::to_string(int(g.Shadow)) +
                   " water " + std::to_string(int(g.WaterDetail)) + " effects " +
                   std::to_string(int(g.EffectDetail)) + " clouds " + std::to_string(g.EnableClouds ? 1 : 0) +
                   " soft " + std::to_string(g.VolumetricParticles ? 1 : 0) + " aa " + std::to_string(g.AntiAlias));
}

void BM_MarshCrossingFrameStartSettings(benchmark::State& state) { RenderFrame(state, GFrameDetails::StartChoice); }
BENCHMARK(BM_MarshCrossingFrameStartSettings)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_MarshCrossingFrameLowest(benchmark::State& state) { RenderFrame(state, GFrameDetails::Lowest); }
BENCHMARK(BM_MarshCrossingFrameLowest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The yardstick: the same frame at the details a new player's first start
// gives a device with its own graphics chip (multisampling, offset
// mapping, shadow and water buffers, clouds, soft particles).
void BM_MarshCrossingFrameHardwareDefaults(benchmark::State& state)
{
    RenderFrame(state, GFrameDetails::HardwareDefaults);
}
BENCHMARK(BM_MarshCrossingFrameHardwareDefaults)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
} // namespace
