// The scene's one terrain: creation, resizing and destruction with the
// per-parcel arrays of the static model index, and the terrain's share of
// frame preparation and of the passes.

#include <cmath>

#include "core/base/Logger.h"
#include "engine/3d/Scene.h"
#include "engine/3d/Viewport.h"

#if __has_include("engine/terrain/Terrain.h")
#include "engine/terrain/Terrain.h"
#define TESS_SCENE_HAS_TERRAIN 1
#else
#define TESS_SCENE_HAS_TERRAIN 0
#endif

namespace
{
constexpr const char* kSource = "scene/SceneTerrain";
constexpr int32 kParcelCells = 16;
} // namespace

void GScene::AllocateParcelArrays()
{
    const int32 parcels = ParcelsX * ParcelsZ;
    ParcelFirstModel.Clear(parcels);
    ParcelModelTop.Clear(parcels);
    ParcelModelChain.Clear();
}

void GScene::FreeParcelArrays()
{
    ParcelFirstModel.Clear();
    ParcelModelTop.Clear();
}

GTerrain* GScene::CreateTerrain(int width, int height, const GTerrainSettings* settings)
{
    if (SceneTerrain != nullptr)
    {
        GLogger::SetLocation(kSource, __LINE__, "GScene::CreateTerrain");
        GLogger::Panic("Duplicate terrain creation.");
    }
    TerrainWidth = width;
    TerrainHeight = height;
    ParcelsX = width / kParcelCells;
    ParcelsZ = height / kParcelCells;
#if TESS_SCENE_HAS_TERRAIN
    SceneTerrain = new GTerrain(*this, width, height, settings);
#else
    (void)settings;
    GLogger::NotAvailable(kSource, __LINE__, "GScene::CreateTerrain", "The terrain");
#endif
    AllocateParcelArrays();
    StaticModelIndexValid = 0;
    return SceneTerrain;
}

void GScene::ResizeTerrain(int offsetX, int offsetZ, int width, int height)
{
    TerrainWidth = width;
    TerrainHeight = height;
    ParcelsX = width / kParcelCells;
    ParcelsZ = height / kParcelCells;
    FreeParcelArrays();
    AllocateParcelArrays();
    StaticModelIndexValid = 0;
#if TESS_SCENE_HAS_TERRAIN
    if (SceneTerrain != nullptr)
        SceneTerrain->Resize(offsetX, offsetZ, width, height);
#else
    (void)offsetX;
    (void)offsetZ;
#endif
}

void GScene::DestroyTerrain()
{
    FreeParcelArrays();
    DestroyAllEffects();
#if TESS_SCENE_HAS_TERRAIN
    delete SceneTerrain;
#endif
    SceneTerrain = nullptr;
}

void GScene::InvalidateTerrain()
{
#if TESS_SCENE_HAS_TERRAIN
    if (SceneTerrain != nullptr)
        SceneTerrain->InvalidateLodMap();
#endif
}

#if TESS_SCENE_HAS_TERRAIN
void GScene::UpdateAndCullTerrain(GViewport* viewport, const GArray<GPlane>& planes)
{
    SceneTerrain->Update();
    SceneTerrain->CullParcels(viewport, planes);
}

void GScene::CullTerrain(GViewport* viewport, const GArray<GPlane>& planes)
{
    SceneTerrain->CullParcels(viewport, planes);
}

float GScene::GetLowestVisibleParcelLevel()
{
    return SceneTerrain->GetLowestVisibleParcelLevel();
}

void GScene::RestoreParcelVisibility()
{
    SceneTerrain->RestoreParcelVisibility();
}

bool GScene::IsTerrainParcelVisible(int32 parcel) const
{
    return SceneTerrain->IsParcelVisible(parcel);
}

float GScene::GroundHeight(float x, float z) const
{
    return SceneTerrain != nullptr ? SceneTerrain->GetFineHeight(x, z) : 0.0f;
}

bool GScene::IsEffectParcelVisible(const GVector3& position) const
{
    const int32 px = int32(std::floor(position.x / float(kParcelCells)));
    const int32 pz = int32(std::floor(position.z / float(kParcelCells)));
    // Outside the parcel grid there is no parcel to ask: such effects are
    // drawn.
    if (px < 0 || pz < 0 || px >= ParcelsX || pz >= ParcelsZ)
        return true;
    return SceneTerrain->GetParcelInfo(px + pz * ParcelsX).Visible2 == 1;
}

void GScene::RenderTerrain(GViewport* viewport, int32 kind)
{
    SceneTerrain->Render(viewport, kind);
}

void GScene::RenderTerrainLayer2(GViewport* viewport, int32 kind)
{
    SceneTerrain->RenderLayer2(viewport, kind);
}

void GScene::RenderFlora(GViewport* viewport)
{
    SceneTerrain->RenderFlora(viewport);
}
#else
// Without the terrain class there is never a terrain: these are not reached.
void GScene::UpdateAndCullTerrain(GViewport*, const GArray<GPlane>&) {}
void GScene::CullTerrain(GViewport*, const GArray<GPlane>&) {}
float GScene::GetLowestVisibleParcelLevel()
{
    return 0.0f;
}
void GScene::RestoreParcelVisibility() {}
bool GScene::IsTerrainParcelVisible(int32) const
{
    return false;
}
float GScene::GroundHeight(float, float) const
{
    return 0.0f;
}
bool GScene::IsEffectParcelVisible(const GVector3&) const
{
    return true;
}
void GScene::RenderTerrain(GViewport*, int32) {}
void GScene::RenderTerrainLayer2(GViewport*, int32) {}
void GScene::RenderFlora(GViewport*) {}
#endif
