// The game view's frame work, in the real main window on the recording
// back end with the game's services (the program's set-up), on the authored
// scenario:
// - the whole frame update of the running mission with 1,000 more soldiers
//   of the local player, all selected, and the HUD shown, the game paused
//   so that no logic frame runs and nothing is drawn (goal: at most 1 ms),
//   beside the same frame under "-hidegui" (the yardstick: the update
//   without the HUD's work);
// - the scenario from its list's Start to the first playing frame (the
//   loading screen gone, 50 ms of game time a frame on a test clock),
//   beside the world's load of the same map alone.
// - the whole frame update on the battle map (four computer armies of 250
//   units each fighting round its middle), after its first seconds of
//   battle, the game paused and the camera pulled back over the middle
//   until every unit stands in the view (goal: at most 2 ms); counters:
//   the units in the view and the units the view shows (crews inside
//   their vehicles are not shown), the same update's time with the HUD
//   hidden, and a whole frame drawn on the recording back end.
// And the HUD data over 1,000 units of the local player, all selected
// (every unit's commands, tools and row), beside the same pass with nothing
// selected (the yardstick: the walk over the unit heap alone). Its world
// is made after the main window has gone: the program holds one engine and
// one world at a time, so the window's cases come first.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchEngine.h"
#include "WindowSession.h"
#include "UnitBenchWorld.h"
#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "engine/2d/Layout.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/CommandLine.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuForms.h"
#include "frontend/ScenarioForm.h"
#include "frontend/Settings.h"
#include "frontend/ShellGameServices.h"
#include "frontend/SuperWindow.h"
#include "frontend/Commands.h"
#include "game/GameParts.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Unit.h"
#include "game/view/mission/HudData.h"
#include "game/view/mission/ViewMission.h"
#include "engine/scene/Scene.h"
#include "game/logic/frame/GameLogic.h"
#include "game/world/base/World.h"
#include "gui/Button.h"
#include "gui/Form.h"
#include "platform/Events.h"
#include "platform/RecordingDevice.h"

namespace
{
constexpr const char* kScenario = "maps/scenario/Alder Ridge.map";
constexpr const char* kBattleMap = "maps/battle/Battle.map";
constexpr int64 kFrameUs = 50000;

// The main window with a system window that is never shown.
class GBenchShell : public GSuperWindow
{
protected:
    GWindowHandle CreateSystemWindow(const char* title, int width, int height, std::string* failure) override
    {
        return Platform::CreateToolkitWindow(title, width, height, false, failure);
    }
};

// The recording back end with a 1024 x 768 window.
std::shared_ptr<Platform::GRecording> MakeGameViewRecording()
{
    auto recording = std::make_shared<Platform::GRecording>();
    recording->Profile.WindowWidth = 1024;
    recording->Profile.WindowHeight = 768;
    return recording;
}

// The program's set-up on the recording back end (GBenchWindowSession),
// its window never shown.
class Session : public GBenchWindowSession<GBenchShell>
{
public:
    explicit Session(std::shared_ptr<Platform::GRecording> recording = MakeGameViewRecording())
        : GBenchWindowSession(recording, kFrameUs,
                              [](GGraphicsSettings& graphics)
                              {
                                  graphics.WindowedWidth = 1024;
                                  graphics.WindowedHeight = 768;
                              }),
          Recording(std::move(recording))
    {
    }

    std::shared_ptr<Platform::GRecording> Recording;

    // From the scenario list's Start to the first frame without the loading
    // screen; the view, or null when the mission did not come up.
    GGameViewForm* StartScenario()
    {
        Shell->OpenMainMenu();
        Shell->OnCommand(Shell->GetMainMenu(), Cmd::StartScenario, 0);
        auto* list = dynamic_cast<GScenarioForm*>(Shell->GetContentForm());
        GWidget* start = list != nullptr ? list->FindChild(GScenarioForm::ButtonStart) : nullptr;
        if (start == nullptr || !list->OnCommand(start, ButtonCode::Click, 0))
            return nullptr;
        auto* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
        return view != nullptr ? PastTheLoadingScreen(view) : nullptr;
    }

};

void FrameUpdate(benchmark::State& state, bool hideGui)
{
    Session session;
    GGameViewForm* view = session.Ready ? session.StartScenario() : nullptr;
    if (view == nullptr)
    {
        state.SkipWithError("the scenario did not start");
        return;
    }
    GWorld& world = *view->GetMission().GetWorld();
    GAUnit descriptor;
    descriptor.Name = "units/QZR - Infantry/Infantry.unit";
    descriptor.Player = world.GetLocalPlayer();
    for (int32 i = 0; i < 1000; ++i)
    {
        descriptor.Pos = GPoint2(40.0f + float(i % 40) * 3.0f, 40.0f + float(i / 40) * 3.0f);
        const int32 unit = world.CreateUnit(descriptor);
        if (unit < 0)
        {
            state.SkipWithError("a soldier was not made");
            return;
        }
        world.GetUnit(unit)->ClientSelection = 1;
    }
    view->GetMission().GetLogic()->SetSpeed(0);
    GetSettings().HideGui = hideGui ? 1 : 0;
    view->Update();
    for (auto _ : state)
    {
        session.Clock.AddOffset(kFrameUs);
        view->Update();
    }
    GetSettings().HideGui = 0;
    if (view->HudHidden != hideGui)
        state.SkipWithError("the HUD is not in the state asked for");
}

void BM_GameViewUpdateHud1000(benchmark::State& state) { FrameUpdate(state, false); }
BENCHMARK(BM_GameViewUpdateHud1000)->Unit(benchmark::kMicrosecond);

void BM_GameViewUpdateHideGui1000(benchmark::State& state) { FrameUpdate(state, true); }
BENCHMARK(BM_GameViewUpdateHideGui1000)->Unit(benchmark::kMicrosecond);

// The units of the battle in the scene's view frustum (as last drawn), and
// those of them the view shows.
struct GUnitsInView
{
    int32 InView = 0;
    int32 Shown = 0;
};
GUnitsInView CountUnitsInView(const GWorld& world)
{
    GUnitsInView count;
    const auto* scene = static_cast<const GScene*>(GetWorldScene());
    if (scene == nullptr || scene->GetFrustumPlanes().GetCount() == 0)
        return count;
    const GArray<GPlane>& planes = scene->GetFrustumPlanes();
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = world.UnitHeap[i];
        if (unit == nullptr || unit->Dead)
            continue;
        const GVector3 at(unit->Pos.x, unit->Pos.y, unit->Pos.z);
        bool inside = true;
        for (int32 p = 0; p < planes.GetCount() && inside; ++p)
            inside = planes[p].GetDistance(at) <= 0.0f;
        if (inside)
        {
            ++count.InView;
            if (!unit->Hidden)
                ++count.Shown;
        }
    }
    return count;
}

// The frame update on the battle map with the whole battle in view; the
// HUD shown, or hidden for the second timing.
void BM_GameViewUpdateBattle1000(benchmark::State& state)
{
    Session session;
    GGameViewForm* view = session.Ready ? session.OpenMap(kBattleMap) : nullptr;
    if (view == nullptr)
    {
        state.SkipWithError("the battle map did not open");
        return;
    }
    GWorld& world = *view->GetMission().GetWorld();
    auto update = [&]
    {
        session.Clock.AddOffset(kFrameUs);
        view->Update();
    };
    // The first seconds of the battle: the armies close in and shoot. The
    // view's updates run the logic, nothing is drawn.
    for (int i = 0; i < 60; ++i)
        update();
    view->GetMission().GetLogic()->SetSpeed(0);
    // Over the middle, looking down as steeply as the game lets, farther
    // back than a player may go (the camera is presentation only) so that
    // the armies' 130 m square is in view, the far plane moved out with it.
    GWorldCamera& camera = world.GetCamera();
    camera.MaxDistance = std::max(camera.MaxDistance, 320.0f);
    camera.FarPlane = std::max(camera.FarPlane, 700.0f);
    camera.ProjectionDirty = true;
    GCameraState look = world.GetCameraState();
    look.TargetX = 256.0f;
    look.TargetZ = 256.0f;
    look.Pitch = camera.MinPitch;
    look.Zoom = camera.MaxDistance;
    world.SetCameraState(look);
    // The camera glides there with the view's updates; the last frames are
    // drawn, which gives the scene its view frustum.
    for (int i = 0; i < 40; ++i)
        update();
    for (int i = 0; i < 2; ++i)
        session.Frame();
    const GUnitsInView inView = CountUnitsInView(world);
    // Microseconds of the thread's processor time per call of step.
    auto timePerCall = [](int count, const auto& step)
    {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        for (int i = 0; i < count; ++i)
            step();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        return (double(end.tv_sec - start.tv_sec) * 1e6 + double(end.tv_nsec - start.tv_nsec) * 1e-3) / count;
    };
    // The minimap draws through the device in the update: the recording
    // back end keeps no call, so its growing list is not timed.
    session.Recording->Enabled = false;
    for (auto _ : state)
        update();
    GetSettings().HideGui = 1;
    view->Update();
    state.counters["hidegui_us"] = timePerCall(200, update);
    GetSettings().HideGui = 0;
    view->Update();
    // A whole frame, the update and the drawing of the battle on the
    // recording back end: the engine's own work.
    state.counters["drawn_frame_us"] = timePerCall(20, [&] { session.Frame(); });
    session.Recording->Enabled = true;
    state.counters["units_in_view"] = inView.InView;
    state.counters["units_shown"] = inView.Shown;
    if (inView.InView < 1000)
        state.SkipWithError("fewer than 1,000 units are in the view");
}
BENCHMARK(BM_GameViewUpdateBattle1000)->Unit(benchmark::kMicrosecond);

void BM_ScenarioListToFirstFrame(benchmark::State& state)
{
    // A fresh main window each time: leaving a mission leaves a notice up.
    for (auto _ : state)
    {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        state.ResumeTiming();
        if (!session->Ready || session->StartScenario() == nullptr)
        {
            state.SkipWithError("the scenario did not start");
            return;
        }
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScenarioListToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScenarioWorldLoad(benchmark::State& state)
{
    Session session;
    if (!session.Ready)
    {
        state.SkipWithError("the main window did not start");
        return;
    }
    uint32 root = 0;
    GEngine::GetCurrent()->GetLayoutObject()->AllocFrame(root, 1024, 768, 0);
    GViewMissionLoad load;
    load.MapPath = kScenario;
    for (auto _ : state)
    {
        auto world = std::make_unique<GWorld>(0u, root, 0u, 1);
        std::string error;
        if (!LoadMissionWorld(*world, load, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    GEngine::GetCurrent()->GetLayoutObject()->DestroyFrame(root);
}
BENCHMARK(BM_ScenarioWorldLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

namespace
{
struct Shared
{
    Shared() : Bench(256) { Bench.PlaceGrenadiers(1000, 40, false); }
    void Select(bool selected)
    {
        GWorld& world = *Bench.World;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            world.UnitHeap[i]->ClientSelection = selected ? 1 : 0;
    }
    UnitBenchWorld Bench;
};

Shared& Get()
{
    static Shared* shared = new Shared();
    return *shared;
}

void Collect(benchmark::State& state, bool selected)
{
    Shared& shared = Get();
    shared.Select(selected);
    GHudSources sources;
    sources.World = shared.Bench.World;
    GHudState hud;
    GArray<GMissionObjectiveInfo> objectives;
    int32 count = 0;
    for (auto _ : state)
    {
        CollectHudData(sources, hud, objectives, count);
        benchmark::DoNotOptimize(hud.Tools[GUNNERTYPE_HAND_GRENADE]);
    }
    if (count != (selected ? 1000 : 0))
        state.SkipWithError("the selection was not collected");
}

void BM_HudDataAllSelected1000(benchmark::State& state) { Collect(state, true); }
BENCHMARK(BM_HudDataAllSelected1000)->Unit(benchmark::kMicrosecond);

void BM_HudDataNoneSelected1000(benchmark::State& state) { Collect(state, false); }
BENCHMARK(BM_HudDataNoneSelected1000)->Unit(benchmark::kMicrosecond);
} // namespace
