/*
 * Translates the graphics settings into engine options and steps down to more modest settings when
 * the device refuses them. ApplyGraphicsSettings sends one set of options and also corrects the
 * settings object it is given, so afterwards that object shows what was really asked of the
 * engine. It relies on the System profile being filled beforehand. RestartGraphics calls it up to
 * three times, changing the settings between attempts. The GIEngine overloads wrap the engine in a
 * GEngineGraphicsOptions, which forwards each call unchanged.
 */
#include "frontend/GraphicsStart.h"

#include "engine/include/IEngine.h"
#include "frontend/GraphicsSettings.h"
#include "frontend/Profile.h"
#include "frontend/Settings.h"
#include "frontend/TimeStamps.h"

namespace
{
// The largest shadow buffer edge.
constexpr int kMaxShadowBuffer = 2048;
} // namespace

bool ApplyGraphicsSettings(GIGraphicsOptions& engine, GGraphicsSettings& graphics)
{
    const int width = graphics.FullScreenWidth;
    const int height = graphics.FullScreenHeight;
    GSystemProfile& system = graphics.System;

    // A brightness of 0 gives a gamma of 1, and 1.0 gives about 2.72. The result is above zero for
    // any finite setting in range.
    engine.SetGamma(GExpf(graphics.Brightness));
    engine.SetOption(kTextureDetail, graphics.TextureDetail);
    engine.SetOption(kTextureFiltering, 1);
    engine.SetOption(kAnisotropy, graphics.AnisoFilter);
    engine.BeginOptionUpdate();

    // Written back to the settings, not just to the engine. It must precede the water check below,
    // which tests the corrected shading: a card without the full path ends with basic shading and
    // therefore low water.
    if (!system.DX9Card)
        graphics.Shading = SHADE_BASIC;
    switch (graphics.Shading)
    {
    case SHADE_BASIC:
        engine.SetOption(kPerPixelShading, 0);
        engine.SetOption(kBumpMapping, 0);
        break;
    case SHADE_PERPIXEL:
        engine.SetOption(kPerPixelShading, 1);
        engine.SetOption(kBumpMapping, 0);
        break;
    case SHADE_BUMP:
        engine.SetOption(kPerPixelShading, 1);
        engine.SetOption(kBumpMapping, 1);
        break;
    case SHADE_OFFSET:
        engine.SetOption(kPerPixelShading, 1);
        engine.SetOption(kBumpMapping, 2);
        break;
    }

    switch (graphics.Shadow)
    {
    case SHADOW_OFF:
        engine.SetOption(kShadowMethod, 0);
        break;
    case SHADOW_LOW:
        engine.SetOption(kShadowMethod, engine.GetCap(kCapShadowMethod));
        engine.SetOption(kShadowBufferSize, width);
        break;
    case SHADOW_HIGH:
        engine.SetOption(kShadowMethod, engine.GetCap(kCapShadowMethod));
        // Twice the screen width, capped at the limit: a width of 800 gives 1600, while 1024 and
        // anything wider give 2048.
        engine.SetOption(kShadowBufferSize, 2 * width >= kMaxShadowBuffer ? kMaxShadowBuffer : 2 * width);
        break;
    }

    engine.SetOption(kModelRenderOption10, 1);

    if (!system.DX9Card || graphics.Shading == SHADE_BASIC)
        graphics.WaterDetail = WATER_LOW;
    switch (graphics.WaterDetail)
    {
    case WATER_LOW:
        engine.SetOption(kWaterQuality, 0);
        engine.SetOption(kWaterBuffer2Width, 0);
        engine.SetOption(kWaterBuffer2Height, 0);
        engine.SetOption(kWaterBuffer1Width, 0);
        engine.SetOption(kWaterBuffer1Height, 0);
        break;
    case WATER_MEDIUM:
    case WATER_HIGH:
        // The enumeration's value goes to the engine as it is, 1 or 2, so renumbering GWWater
        // would change the quality sent. Both levels share half-size buffers: 1024 x 768 gives 512
        // x 384.
        engine.SetOption(kWaterQuality, graphics.WaterDetail);
        engine.SetOption(kWaterBuffer2Width, width / 2);
        engine.SetOption(kWaterBuffer2Height, height / 2);
        engine.SetOption(kWaterBuffer1Width, width / 2);
        engine.SetOption(kWaterBuffer1Height, height / 2);
        break;
    case WATER_VERY_HIGH:
        engine.SetOption(kWaterQuality, WATER_VERY_HIGH);
        engine.SetOption(kWaterBuffer2Width, width);
        engine.SetOption(kWaterBuffer2Height, height);
        engine.SetOption(kWaterBuffer1Width, width);
        engine.SetOption(kWaterBuffer1Height, height);
        break;
    }

    if (graphics.EffectDetail == EFFECT_HIGH)
    {
        engine.SetOption(kParticleDepthWidth, width);
        engine.SetOption(kParticleDepthHeight, height);
    }
    else
    {
        // Low and medium effects both use half the screen size; only high pays for a full-size
        // depth buffer.
        engine.SetOption(kParticleDepthWidth, width / 2);
        engine.SetOption(kParticleDepthHeight, height / 2);
    }

    if (!system.DX9Card)
        graphics.EnableClouds = false;
    engine.SetOption(kCloudShadows, graphics.EnableClouds ? 1 : 0);
    // Volumetric particles hang on VoluRender alone, which DetectHardware sets only for a card
    // that also has the full path.
    if (!system.VoluRender)
        graphics.VolumetricParticles = false;
    engine.SetOption(kSoftParticles, graphics.VolumetricParticles ? 1 : 0);

    // The device's verdict on the update comes from here, and it is the only failure this function
    // reports.
    const bool accepted = engine.EndOptionUpdate();
    engine.SetGamma(GExpf(graphics.Brightness));
    return accepted;
}

bool RestartGraphics(GIGraphicsOptions& engine, GSettings& settings)
{
    if (ApplyGraphicsSettings(engine, settings.GraphicsSettings))
        return true;
    // The refused values live in the settings object, so it is loaded again before the second
    // attempt. Unsaved changes are lost here, and references to individual values read earlier are
    // out of date.
    settings.ReloadCurrentProfile();
    if (!ApplyGraphicsSettings(engine, settings.GraphicsSettings))
    {
        settings.GraphicsSettings.SetFallbackMode();
        ApplyGraphicsSettings(engine, settings.GraphicsSettings);
    }
    // Also returned when the second or third attempt worked: the caller learns that the settings
    // are no longer the ones it asked for, not that the device is without a mode.
    return false;
}

bool ApplyGraphicsSettings(GIEngine& engine, GGraphicsSettings& graphics)
{
    GEngineGraphicsOptions options(engine);
    return ApplyGraphicsSettings(options, graphics);
}

bool RestartGraphics(GIEngine& engine, GSettings& settings)
{
    GEngineGraphicsOptions options(engine);
    return RestartGraphics(options, settings);
}

void GEngineGraphicsOptions::SetGamma(float gamma)
{
    Engine.SetGamma(gamma);
}

void GEngineGraphicsOptions::SetOption(int index, int value)
{
    Engine.SetOption(index, value);
}

int GEngineGraphicsOptions::GetCap(int index)
{
    return Engine.GetCap(index);
}

void GEngineGraphicsOptions::BeginOptionUpdate()
{
    Engine.BeginOptionUpdate();
}

bool GEngineGraphicsOptions::EndOptionUpdate()
{
    return Engine.EndOptionUpdate();
}
