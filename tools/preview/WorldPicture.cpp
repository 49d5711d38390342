// The world's weather picture: the generated terrain in a world, seen low
// from the near edge across the map, so the far edge and the sky above it
// show the fog colour; and the two presets of our own that it blends to.
// Drawn for `preview world` and by the world's picture test.

#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/resources/Material.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/world/base/World.h"
#include "tools/preview/PreviewKinds.h"

GAWeather MakeDuskWeather()
{
    GAWeather dusk;
    dusk.Name = "Foggy dusk";
    dusk.AmbientHue = 230, dusk.AmbientSat = 30, dusk.AmbientVal = 30;
    dusk.SunHue = 25, dusk.SunSat = 60, dusk.SunVal = 55;
    dusk.SunDir = 250, dusk.SunElev = 8;
    dusk.FogHue = 20, dusk.FogSat = 55, dusk.FogVal = 45;
    dusk.FogStart = 40, dusk.FogEnd = 220;
    dusk.FogStartVal = 10, dusk.FogEndVal = 100, dusk.FogSkyBox = 90;
    dusk.WindDir = 300, dusk.WindSpeed = 2, dusk.WindRandom = 10;
    dusk.Clouds = 260;
    dusk.DetectionMod = 70;
    return dusk;
}

GAWeather MakeStormWeather()
{
    GAWeather storm;
    storm.Name = "Storm";
    storm.AmbientHue = 210, storm.AmbientSat = 15, storm.AmbientVal = 25;
    storm.SunHue = 200, storm.SunSat = 10, storm.SunVal = 30;
    storm.SunElev = 50;
    storm.FogHue = 205, storm.FogSat = 15, storm.FogVal = 35;
    storm.FogStart = 30, storm.FogEnd = 160;
    storm.FogStartVal = 20, storm.FogEndVal = 100;
    storm.WindDir = 120, storm.WindSpeed = 14, storm.WindRandom = 60;
    storm.Rain = 90, storm.Thunder = 70;
    storm.Clouds = 380;
    storm.DetectionMod = 50;
    return storm;
}

GImage* DrawWorldWeather(GEngine& engine, int width, int height, const GAWeather* target, int frames)
{
    GMaterial::InitDefaultRenderState();
    uint32 root = 0;
    engine.GetLayoutObject()->AllocFrame(root, width, height, 0);
    GImage* image = nullptr;
    {
        GWorld world(0u, root, 0u, 1);
        GIScene* scene = GetWorldScene();
        world.Terrain = CreateGeneratedTerrainIn(*scene);
        world.Width = world.Terrain->GetWidth();
        world.Height = world.Terrain->GetHeight();
        if (target != nullptr)
        {
            const int32 index = world.GetWeatherPresets().Add();
            world.GetWeatherPresets()[index].Copy(*target);
            world.SetSkyPreset(index, 2.0f);
            for (int i = 0; i < frames; ++i)
                world.UpdateWeatherBlend();
        }
        const float x = float(world.Width) / 2.0f;
        const float ground = world.Terrain->GetFineHeight(x, 8.0f);
        image = scene->RenderViewToImage(width, height, GVector3(x, ground + 30.0f, 4.0f), 0.0f, 0.3f, 1.1f,
                                         1.0f, 500.0f);
    }
    engine.GetLayoutObject()->FreeFrame(root);
    return image;
}
