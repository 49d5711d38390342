// The sample scene: the generated terrain with its ground layers and
// flora, the authored house, tank, buggy and walking soldier standing on
// it, a low sun casting shadows, the default sky box and fog, drawn through
// the scene's whole frame. The preview tool and the picture tests draw it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/resources/Material.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ShadowBuffer.h"
#include "engine/terrain/Terrain.h"
#include "tools/preview/PreviewKinds.h"
#include "tools/skycontent/SkyContent.h"

namespace
{
struct Placed
{
    const char* File;
    float X, Z;
    const char* Sequence; // played when given
    float Scale;
};

// Unit and building models are in centimetres, 150 to a world unit, and
// load as the game loads them; the preview's own buggy is in world units.
constexpr float kUnitModelScale = 1.0f / 150.0f;

// Around the middle of the 256-cell map, in front of the camera.
const Placed kModels[] = {
    {"models/buildings/house.4dp", kSampleHouseX, kSampleHouseZ, nullptr, kUnitModelScale},
    {"models/units/tank.4dp", kSampleTankX, kSampleTankZ, nullptr, kUnitModelScale},
    {"models/preview/buggy.4dp", 131.0f, 126.0f, nullptr, 1.0f},
    {"models/units/soldier.4dp", 126.0f, 125.0f, "walk", kUnitModelScale},
};

} // namespace

GSampleSceneCamera GetSampleSceneCamera(GTerrain& terrain)
{
    const float ground = terrain.GetFineHeight(128.0f, 118.0f);
    return {GVector3(118.0f, ground + 12.0f, 108.0f), 0.45f, 0.42f, 1.2f, 1.0f, 300.0f};
}

GImage* DrawSampleScene(GEngine& engine, int width, int height, bool flora, GImage** minimap)
{
    // Options first: the scene's buffers follow them.
    engine.SetOption(kPerPixelShading, 1);
    engine.SetOption(kShadowMethod, SHADOW_DEPTH_TEXTURE);
    engine.SetOption(kShadowBufferSize, 1024);
    GMaterial::InitDefaultRenderState();

    GScene* scene = static_cast<GScene*>(engine.CreateScene(false));
    const GColor sun(1.0f, 0.95f, 0.85f, 1.0f);
    scene->SetSun(&sun, 0.8f, -0.75f);
    scene->SetAmbientColor(GColor(0.3f, 0.3f, 0.36f, 1.0f));
    scene->SetFog(0.62f, 0.7f, 0.78f, 60.0f, 220.0f, 0.0f, 1.0f, 0.0f);
    GTerrain* terrain = CreateGeneratedTerrain(*scene);
    if (!flora)
        for (int layer = 0; layer < kWeightedLayers; ++layer)
            terrain->SetFloraModel(layer, nullptr, 0.0f);
    // The default sky the build makes; without it the fog colour shows.
    scene->LoadSkyBox(SkyContent::kSkyBase, 200.0f);

    std::vector<uint32> prototypes;
    std::vector<GIModel*> models;
    for (const Placed& placed : kModels)
    {
        uint32 prototype = 0;
        if (engine.LoadModelPrototype(prototype, placed.File, placed.Scale, nullptr, 0, false) == 0)
        {
            std::fprintf(stderr, "preview: %s is missing: left out of the scene\n", placed.File);
            continue;
        }
        prototypes.push_back(prototype);
        GIModel* model = scene->CreateModel(prototype, placed.Sequence != nullptr ? 1 : 0);
        model->SetPosition(GVector3(placed.X, terrain->GetFineHeight(placed.X, placed.Z), placed.Z));
        if (placed.Sequence != nullptr && model->PlaySequence(placed.Sequence, false))
            model->AdvanceSequence(0.3f);
        models.push_back(model);
    }

    const GSampleSceneCamera camera = GetSampleSceneCamera(*terrain);
    GImage* view = scene->RenderViewToImage(width, height, camera.Position, camera.Yaw, camera.Pitch, camera.Fov,
                                            camera.Near, camera.Far);
    if (minimap != nullptr)
        *minimap = scene->RenderMinimapToImage(256, 256);

    for (GIModel* model : models)
        model->Release();
    scene->DestroyTerrain();
    scene->Release();
    for (uint32 prototype : prototypes)
        engine.ReleaseModelPrototype(prototype);
    engine.CleanupModelPrototypes();
    return view;
}

