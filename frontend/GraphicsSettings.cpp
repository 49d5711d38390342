#include "frontend/GraphicsSettings.h"

#include "core/base/Logger.h"
#include "engine/3d/Engine.h"
#include "engine/3d/EngineVideoMemory.h"
#include "engine/include/IEngine.h"
#include "frontend/GraphicsStart.h"
#include "platform/System.h"

namespace
{
constexpr const char* kSource = "frontend/GraphicsSettings";

// Above these (megabytes) textures load at full size.
constexpr int32 kHighTextureSystemMemory = 900;
constexpr int32 kHighTextureVideoMemory = 192;

constexpr int32 kFallbackWidth = 1024;
constexpr int32 kFallbackHeight = 768;
} // namespace

GHardwareFacts GGraphicsSettings::QueryHardware()
{
    GHardwareFacts facts;
    facts.SystemMemoryMB = int32(Platform::PhysicalMemoryBytes() >> 20);
    facts.VideoMemoryMB = GetVideoMemorySize();
    facts.Processor = Platform::ProcessorName().c_str();
    if (GEngine* engine = GEngine::GetCurrent())
        facts.Card = engine->GetAdapterIdentifier().Description;
    return facts;
}

void GGraphicsSettings::DetectHardware(GIGraphicsOptions& engine, const GHardwareFacts& facts)
{
    System.DX9Card = engine.GetCap(kCapRenderPath) == kRenderPathDX9;
    System.VoluRender = System.DX9Card && engine.GetCap(kCapR32FTargets) != 0;
    System.SystemMemory = facts.SystemMemoryMB;
    System.GraphMemory = facts.VideoMemoryMB;
    GLogger::SetLocation(kSource, __LINE__, "GGraphicsSettings::DetectHardware");
    GLogger::Message(0, "Hardware: %s, %d MB; %s, %d MB video memory%s", facts.Processor.CStr(),
                     facts.SystemMemoryMB, facts.Card.CStr(), facts.VideoMemoryMB,
                     System.DX9Card ? "" : " (reduced render path)");
}

void GGraphicsSettings::DetectHardware(GIEngine& engine)
{
    GEngineGraphicsOptions options(engine);
    DetectHardware(options, QueryHardware());
}

void GGraphicsSettings::SetDetailDefaults()
{
    const bool high = System.SystemMemory > kHighTextureSystemMemory && System.GraphMemory > kHighTextureVideoMemory;
    TextureDetail = high ? TEXDETAIL_HIGH : TEXDETAIL_LOW;
    FullScreenRefreshRate = 0;
}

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
