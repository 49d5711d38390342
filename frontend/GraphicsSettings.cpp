/*
 * Finds out what the machine can do, derives detail levels from that, and repairs or lowers
 * settings that cannot be used. QueryHardware collects the facts and DetectHardware turns them,
 * with the engine's caps, into the System profile and the SoftwareDevice flag. SetDetailDefaults
 * reads both, so it needs a detection before it. ReplaceImpossibleValues and SetFallbackMode need
 * no detection: the first compares the fields with fixed ranges, the second overwrites them with
 * constants.
 */
#include "frontend/GraphicsSettings.h"

#include <cstdint>
#include <string>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/system/EngineVideoMemory.h"
#include "engine/include/IEngine.h"
#include "frontend/GraphicsStart.h"
#include "platform/System.h"

namespace
{
constexpr const char* kGraphicsSettingsSource = "frontend/GraphicsSettings";

// Above these (megabytes) textures load at full size.
constexpr int32 kHighTextureSystemMemory = 900;
constexpr int32 kHighTextureVideoMemory = 192;

constexpr int32 kFallbackWidth = 1024;
constexpr int32 kFallbackHeight = 768;

// A value of the file outside its range takes the default's value.
template <typename T>
bool Bound(T& value, int64 lowest, int64 highest, T fallback, const char* member)
{
    // Both ends belong to the range. Comparing as int64 lets plain integers and enumerations share
    // one test: an AnisoFilter of 4 passes the range 0 to 4, while 5 falls through to the default.
    if (int64(value) >= lowest && int64(value) <= highest)
        return false;
    GLogger::SetLocation(kGraphicsSettingsSource, __LINE__, "GGraphicsSettings::ReplaceImpossibleValues");
    GLogger::Warning("settings.ini: %s = %lld is outside %lld to %lld; the default %lld is used", member,
                     static_cast<long long>(value), static_cast<long long>(lowest), static_cast<long long>(highest),
                     static_cast<long long>(fallback));
    value = fallback;
    return true;
}
} // namespace

GHardwareFacts GGraphicsSettings::QueryHardware()
{
    GHardwareFacts facts;
    // Shifting by 20 bits divides by 1048576 and drops the remainder, so a machine with slightly
    // under 1 GB free to the system reports 1023 or less.
    facts.SystemMemoryMB = int32(Platform::PhysicalMemoryBytes() >> 20);
    facts.VideoMemoryMB = GetVideoMemorySize();
    facts.Processor = Platform::ProcessorName().c_str();
    // Without a running engine the card name stays empty and the other facts are still returned.
    if (GEngine* engine = GEngine::GetCurrent())
        facts.Card = engine->GetAdapterIdentifier().Description;
    return facts;
}

void GGraphicsSettings::DetectHardware(GIGraphicsOptions& engine, const GHardwareFacts& facts)
{
    System.DX9Card = engine.GetCap(kCapRenderPath) == kRenderPathDX9;
    // Uses the DX9Card value set just above, so these two lines must keep their order. On a
    // reduced render path the float-target cap is not even asked for.
    System.VoluRender = System.DX9Card && engine.GetCap(kCapR32FTargets) != 0;
    System.SystemMemory = facts.SystemMemoryMB;
    System.GraphMemory = facts.VideoMemoryMB;
    // SetDetailDefaults branches on this flag, so a new detection has to come before new defaults.
    SoftwareDevice = IsSoftwareRenderer(facts.Card.CStr());
    GLogger::SetLocation(kGraphicsSettingsSource, __LINE__, "GGraphicsSettings::DetectHardware");
    GLogger::Message(0, "Hardware: %s, %d MB; %s, %d MB video memory%s", facts.Processor.CStr(),
                     facts.SystemMemoryMB, facts.Card.CStr(), facts.VideoMemoryMB,
                     System.DX9Card ? "" : " (reduced render path)");
    if (SoftwareDevice)
        GLogger::Message(0, "The graphics device draws on the processor: lighter detail defaults");
}

bool GGraphicsSettings::IsSoftwareRenderer(const char* card)
{
    return GEngine::IsProcessorRenderer(card);
}

void GGraphicsSettings::DetectHardware(GIEngine& engine)
{
    GEngineGraphicsOptions options(engine);
    DetectHardware(options, QueryHardware());
}

void GGraphicsSettings::SetDetailDefaults()
{
    // Both limits are exclusive and both must be passed: 1024 MB with 256 MB of video memory gives
    // high detail, 1024 MB with exactly 192 MB gives low.
    const bool high = System.SystemMemory > kHighTextureSystemMemory && System.GraphMemory > kHighTextureVideoMemory;
    TextureDetail = high ? TEXDETAIL_HIGH : TEXDETAIL_LOW;
    FullScreenRefreshRate = 0;
    // On an ordinary card only the texture detail and the refresh rate are reset; the player's
    // other detail levels survive a change of hardware.
    if (!SoftwareDevice)
        return;
    // A processor-drawn device pays for every pixel of every pass: no
    // multisampling, no shadow buffer, no water buffers, no clouds or
    // particle depth; per-pixel light stays, without bump or offset
    // lookups.
    AntiAlias = 0;
    AnisoFilter = ANISO_OFF;
    Shading = SHADE_PERPIXEL;
    Shadow = SHADOW_OFF;
    WaterDetail = WATER_LOW;
    EffectDetail = EFFECT_LOW;
    EnableClouds = false;
    VolumetricParticles = false;
}

int GGraphicsSettings::ReplaceImpossibleValues()
{
    // A freshly constructed object supplies the defaults, so the initial values in the class are
    // the only place to change them. Each one must lie inside its own range here, or the repair
    // would write another impossible value.
    const GGraphicsSettings d;
    int replaced = 0;
    // Bound answers true for a replaced value, which adds 1 to the count. Every field is checked
    // on its own, so a bad width is replaced while a good height stays, and the resulting pair may
    // be a mix of file and default.
    replaced += Bound(WindowedWidth, kMinWidth, kMaxSide, d.WindowedWidth, "WindowedWidth");
    replaced += Bound(WindowedHeight, kMinHeight, kMaxSide, d.WindowedHeight, "WindowedHeight");
    replaced += Bound(FullScreenWidth, kMinWidth, kMaxSide, d.FullScreenWidth, "FullScreenWidth");
    replaced += Bound(FullScreenHeight, kMinHeight, kMaxSide, d.FullScreenHeight, "FullScreenHeight");
    // Positions may be negative, unlike sizes, so a window placed left of or above the origin
    // keeps its place.
    replaced += Bound(WindowedX, -kMaxSide, kMaxSide, d.WindowedX, "WindowedX");
    replaced += Bound(WindowedY, -kMaxSide, kMaxSide, d.WindowedY, "WindowedY");
    replaced += Bound(FullScreenRefreshRate, 0, kMaxRefreshRate, d.FullScreenRefreshRate, "FullScreenRefreshRate");
    replaced += Bound(AntiAlias, 0, kMaxAntiAlias, d.AntiAlias, "AntiAlias");
    replaced += Bound(TextureDetail, TEXDETAIL_LOW, TEXDETAIL_HIGH, d.TextureDetail, "TextureDetail");
    replaced += Bound(AnisoFilter, ANISO_OFF, ANISO_16, d.AnisoFilter, "AnisoFilter");
    replaced += Bound(Shading, SHADE_BASIC, SHADE_OFFSET, d.Shading, "Shading");
    replaced += Bound(Lighting, LIGHT_LOW, LIGHT_HIGH, d.Lighting, "Lighting");
    replaced += Bound(Shadow, SHADOW_OFF, SHADOW_HIGH, d.Shadow, "Shadow");
    replaced += Bound(WaterDetail, WATER_LOW, WATER_VERY_HIGH, d.WaterDetail, "WaterDetail");
    replaced += Bound(EffectDetail, EFFECT_LOW, EFFECT_HIGH, d.EffectDetail, "EffectDetail");
    // Lowest and highest are the same value here, so anything but 0 is replaced.
    replaced += Bound(System.CPU, CPU_COUNT, CPU_COUNT, d.System.CPU, "System.CPU");
    replaced += Bound(System.VPU, VPU_COUNT, VPU_COUNT, d.System.VPU, "System.VPU");
    replaced += Bound(System.SystemMemory, 0, INT32_MAX, d.System.SystemMemory, "System.SystemMemory");
    replaced += Bound(System.GraphMemory, 0, INT32_MAX, d.System.GraphMemory, "System.GraphMemory");
    // Not a number fails both comparisons.
    if (!(Brightness >= -kMaxBrightness && Brightness <= kMaxBrightness))
    {
        GLogger::SetLocation(kGraphicsSettingsSource, __LINE__, "GGraphicsSettings::ReplaceImpossibleValues");
        GLogger::Warning("settings.ini: Brightness = %f is outside %.1f to %.1f; the default %.1f is used",
                         double(Brightness), -double(kMaxBrightness), double(kMaxBrightness), double(d.Brightness));
        Brightness = d.Brightness;
        ++replaced;
    }
    return replaced;
}

// System and SoftwareDevice stay as detected, because ApplyGraphicsSettings still consults the
// card's abilities when it applies this mode.
void GGraphicsSettings::SetFallbackMode()
{
    FullScreenWidth = kFallbackWidth;
    FullScreenHeight = kFallbackHeight;
    FullScreenRefreshRate = 0;
    AntiAlias = 0;
    Brightness = 0.0f;
    FullScreenVSync = false;
    HardwareCursor = true;
    TextureDetail = TEXDETAIL_LOW;
    AnisoFilter = ANISO_OFF;
    Shading = SHADE_BASIC;
    Lighting = LIGHT_LOW;
    Shadow = SHADOW_OFF;
    WaterDetail = WATER_LOW;
    EffectDetail = EFFECT_LOW;
    EnableClouds = false;
    VolumetricParticles = false;
}
