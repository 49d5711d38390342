#include "frontend/GraphicsSettings.h"

#include "core/base/Logger.h"
#include "engine/3d/Engine.h"
#include "engine/3d/EngineVideoMemory.h"
#include "engine/include/IEngine.h"
#include "frontend/GraphicsStart.h"
#include "platform/System.h"

G_RTTI_DESCRIBE_ENUM(GTextureDetail)
{
    G_RTTI_VALUE(TEXDETAIL_LOW, "Low");
    G_RTTI_VALUE(TEXDETAIL_HIGH, "High");
}

G_RTTI_DESCRIBE_ENUM(GAnisoFilter)
{
    G_RTTI_VALUE(ANISO_OFF, "Off");
    G_RTTI_VALUE(ANISO_2, "2x");
    G_RTTI_VALUE(ANISO_4, "4x");
    G_RTTI_VALUE(ANISO_8, "8x");
    G_RTTI_VALUE(ANISO_16, "16x");
}

G_RTTI_DESCRIBE_ENUM(GShading)
{
    G_RTTI_VALUE(SHADE_BASIC, "Basic");
    G_RTTI_VALUE(SHADE_PERPIXEL, "Per pixel");
    G_RTTI_VALUE(SHADE_BUMP, "Bump");
    G_RTTI_VALUE(SHADE_OFFSET, "Offset");
}

G_RTTI_DESCRIBE_ENUM(GLighting)
{
    G_RTTI_VALUE(LIGHT_LOW, "Low");
    G_RTTI_VALUE(LIGHT_MEDIUM, "Medium");
    G_RTTI_VALUE(LIGHT_HIGH, "High");
}

G_RTTI_DESCRIBE_ENUM(GShadow)
{
    G_RTTI_VALUE(SHADOW_OFF, "Off");
    G_RTTI_VALUE(SHADOW_LOW, "Low");
    G_RTTI_VALUE(SHADOW_HIGH, "High");
}

G_RTTI_DESCRIBE_ENUM(GWWater)
{
    G_RTTI_VALUE(WATER_LOW, "Low");
    G_RTTI_VALUE(WATER_MEDIUM, "Medium");
    G_RTTI_VALUE(WATER_HIGH, "High");
    G_RTTI_VALUE(WATER_VERY_HIGH, "Very high");
}

G_RTTI_DESCRIBE_ENUM(GEffectDetail)
{
    G_RTTI_VALUE(EFFECT_LOW, "Low");
    G_RTTI_VALUE(EFFECT_MEDIUM, "Medium");
    G_RTTI_VALUE(EFFECT_HIGH, "High");
}

G_RTTI_DESCRIBE_ENUM(GCPUCategory)
{
    G_RTTI_VALUE(CPU_COUNT, "Count");
}

G_RTTI_DESCRIBE_ENUM(GVideoCategory)
{
    G_RTTI_VALUE(VPU_COUNT, "Count");
}

G_RTTI_DESCRIBE(GSystemProfile)
{
    G_RTTI_MEMBER(CPU);
    G_RTTI_MEMBER(VPU);
    G_RTTI_MEMBER(SystemMemory);
    G_RTTI_MEMBER(GraphMemory);
    G_RTTI_MEMBER(DX9Card);
    G_RTTI_MEMBER(VoluRender);
}

G_RTTI_DESCRIBE(GGraphicsSettings)
{
    G_RTTI_MEMBER(FullScreen);
    G_RTTI_MEMBER(WindowedCenterHorizontal);
    G_RTTI_MEMBER(WindowedCenterVertical);
    G_RTTI_MEMBER(WindowedX);
    G_RTTI_MEMBER(WindowedY);
    G_RTTI_MEMBER(WindowedWidth);
    G_RTTI_MEMBER(WindowedHeight);
    G_RTTI_MEMBER(FullScreenWidth);
    G_RTTI_MEMBER(FullScreenHeight);
    G_RTTI_MEMBER(FullScreenRefreshRate);
    G_RTTI_MEMBER(FullScreenVSync);
    G_RTTI_MEMBER(AntiAlias);
    G_RTTI_MEMBER(Brightness);
    G_RTTI_MEMBER(HardwareCursor);
    G_RTTI_MEMBER(TextureDetail);
    G_RTTI_MEMBER(AnisoFilter);
    G_RTTI_MEMBER(Shading);
    G_RTTI_MEMBER(Lighting);
    G_RTTI_MEMBER(Shadow);
    G_RTTI_MEMBER(WaterDetail);
    G_RTTI_MEMBER(EffectDetail);
    G_RTTI_MEMBER(EnableClouds);
    G_RTTI_MEMBER(VolumetricParticles);
    G_RTTI_MEMBER(System);
}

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
