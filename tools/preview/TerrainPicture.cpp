// The picture of the generated 256 x 256 terrain with its five ground layers
// and flora, seen from straight above, the sun from the south-west: drawn
// for `preview terrain` and by the terrain's picture tests (which also take
// a close-up of a few cells).

#include <string>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/SurfaceImage.h"
#include "engine/render/Viewport.h"
#include "engine/resources/Material.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"
#include "tools/preview/PreviewKinds.h"
#include "tools/terraincontent/TerrainContent.h"

namespace
{
constexpr int kTerrainSide = 256;
// The camera height: flora is drawn within 100 units of the camera, so a
// low camera shows it over most of the map.
constexpr float kCameraHeight = 40.0f;

// The square of the terrain the picture shows: centre (x, z) and edge
// length; and the cloud image whose shadow falls on it (none when null),
// with its scale (texture units per texel width, as the scene takes it).
struct TerrainView
{
    float X, Z, Span;
    const char* Clouds = nullptr;
    float CloudScale = 1.0f;
};

GImage* DrawTerrain(GEngine& engine, GScene& scene, GTerrain& terrain, int side, bool flora,
                    const TerrainView& view)
{
    const int target = engine.CreateOffscreenRenderTarget(uint32(side), uint32(side), D3DFMT_A8R8G8B8,
                                                          GRenderTarget::FlagDepth);
    GRenderTarget* renderTarget = engine.GetRenderTargetObject(target);
    auto* viewport = static_cast<GViewport*>(renderTarget->GetViewport(0));
    viewport->SetOrthoProjection(2.0f / view.Span, 2.0f / view.Span, 1.0f, 200.0f);
    viewport->SetCamera(GVector3(view.X, kCameraHeight, view.Z), 0.0f, 1.5707964f, 0.0f);
    engine.SelectRenderTarget(target);
    terrain.Refresh();
    terrain.MarkAllParcelsVisible();
    GImage* image = nullptr;
    if (engine.StartRender())
    {
        scene.PrepareLights(viewport);
        viewport->Clear(0xFF000000u, 1.0f, 0);
        Platform::GDevice& device = *engine.GetDevice();
        if (device.BeginScene() == D3D_OK)
        {
            // What the scene's viewport pass publishes for the materials.
            GMaterial::RenderState.CloudTexture =
                engine.GetOption(kCloudShadows) != 0 ? scene.GetCloudTexture() : 0;
            terrain.Render(*viewport, 0);
            if (flora)
                terrain.RenderFlora(*viewport);
            engine.FlushOpaqueRenderBlocks();
            engine.FlushTransparentRenderBlocks();
            GMaterial::RenderState.CloudTexture = 0;
            device.EndScene();
        }
        engine.EndRender();
        Platform::GSurfaceHandle copy = 0;
        if (device.CreateOffscreenPlainSurface(uint32(side), uint32(side), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                               copy) == D3D_OK &&
            device.GetRenderTargetData(renderTarget->GetColourSurface(), copy) == D3D_OK)
            image = ReadDirect3DSurface(device, copy, PF_A8R8G8B8);
        if (copy != 0)
            device.Release(copy);
    }
    engine.UnselectRenderTarget();
    engine.DestroyRenderTarget(target);
    return image;
}

GImage* DrawPicture(GEngine& engine, int side, bool flora, const TerrainView& view)
{
    auto* scene = static_cast<GScene*>(engine.CreateScene(false));
    const GColor sun(1.0f, 0.95f, 0.85f, 1.0f);
    scene->SetSun(&sun, 0.8f, -0.9f);
    scene->SetAmbientColor(GColor(0.35f, 0.35f, 0.4f, 1.0f));
    GTerrain* terrain = CreateGeneratedTerrain(*scene);
    AddTerrainDecalsPreview(*scene, *terrain);
    const int clouds = engine.GetOption(kCloudShadows);
    if (view.Clouds != nullptr)
    {
        scene->SetCloudTexture(view.Clouds, view.CloudScale);
        engine.SetOption(kCloudShadows, 1);
    }
    GImage* image = DrawTerrain(engine, *scene, *terrain, side, flora, view);
    engine.SetOption(kCloudShadows, clouds);
    scene->DestroyTerrain();
    scene->Release();
    return image;
}
} // namespace

GImage* DrawTerrainFromAbove(GEngine& engine, GIScene& scene, GTerrain& terrain, int side, float x, float z,
                             float span)
{
    return DrawTerrain(engine, static_cast<GScene&>(scene), terrain, side, false, {x, z, span});
}

GImage* DrawTerrainPreview(GEngine& engine, int side, bool flora)
{
    return DrawPicture(engine, side, flora, {kTerrainSide / 2.0f, kTerrainSide / 2.0f, float(kTerrainSide)});
}

GImage* DrawTerrainCloseUp(GEngine& engine, int side, bool flora, float x, float z, float span)
{
    return DrawPicture(engine, side, flora, {x, z, span});
}

GImage* DrawTerrainUnderClouds(GEngine& engine, int side, const char* clouds, float cloudScale)
{
    TerrainView view{kTerrainSide / 2.0f, kTerrainSide / 2.0f, float(kTerrainSide)};
    view.Clouds = clouds;
    view.CloudScale = cloudScale;
    return DrawPicture(engine, side, false, view);
}

GTerrain* CreateGeneratedTerrainIn(GIScene& scene)
{
    return CreateGeneratedTerrain(static_cast<GScene&>(scene));
}

GTerrain* CreateGeneratedTerrain(GScene& sceneObject)
{
    GScene* scene = &sceneObject;
    GTerrain* terrain = scene->CreateTerrain(kTerrainSide, kTerrainSide, 2);
    GField<float> heights, fineHeights, water;
    GField<uint32> colours;
    GLayerWeightGrid layers;
    GField<GTile> tiles;
    GField<uint8> flags;
    MakeTerrainHeights(heights, kTerrainSide);
    MakeTerrainLayers(heights, layers);
    fineHeights.Resize(2 * kTerrainSide + 1, 2 * kTerrainSide + 1, 0, 0, true, 0);
    colours.Resize(kTerrainSide + 1, kTerrainSide + 1, 0, 0, true, 0xFF);
    water.Resize(kTerrainSide + 1, kTerrainSide + 1, 0, 0, true, 0);
    // Water far below the ground: none to show.
    for (int z = 0; z <= kTerrainSide; ++z)
        for (int x = 0; x <= kTerrainSide; ++x)
            water(x, z) = -100.0f;
    tiles.Resize(kTerrainSide / 16, kTerrainSide / 16, 0, 0, true, 0);
    for (int z = 0; z < tiles.GetHeight(); ++z)
        for (int x = 0; x < tiles.GetWidth(); ++x)
        {
            tiles(x, z).Flags = kTileOpen;
            tiles(x, z).Value = -1;
        }
    flags.Resize(kTerrainSide * 2, kTerrainSide * 2, 0, 0, true, 0);
    terrain->SetGrids(heights, fineHeights, colours, layers, tiles, water, flags);
    // The fine grid is shared with the terrain: it follows the ground only
    // once the terrain has its heights.
    for (int z = 0; z <= 2 * kTerrainSide; ++z)
        for (int x = 0; x <= 2 * kTerrainSide; ++x)
            fineHeights(x, z) = terrain->GetTriangleHeight(float(x) / 2.0f, float(z) / 2.0f);
    terrain->BuildEdgeKinds();
    for (int layer = 0; layer < kGroundKinds; ++layer)
    {
        const std::string name = kGroundKindNames[layer];
        terrain->SetLayerMaterial(layer, ("tiles/" + name).c_str());
        if (layer >= 1)
            terrain->SetFloraModel(layer - 1, ("flora/" + name).c_str(), 1.0f / 150.0f);
    }
    AddPreviewRoads(scene->GetEngine(), *terrain);
    return terrain;
}
