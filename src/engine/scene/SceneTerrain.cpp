// The scene's one terrain: creation, resizing and destruction with the
// per-parcel arrays of the static model index, and the terrain's share of
// frame preparation and of the passes.

#include <cmath>

#include "core/base/Logger.h"
#include "engine/scene/Scene.h"
#include "engine/render/Viewport.h"

#include "engine/include/Engine.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kSource = "scene/SceneTerrain";
} // namespace

void GScene::AllocateParcelArrays()
{
    const int32 parcels = ParcelsX * ParcelsZ;
    ParcelFirstModel.Clear(parcels);
    ParcelModelTop.Clear(parcels);
    // Empty chains until the index is built: never entry 0 of an empty
    // chain array.
    for (int32& first : ParcelFirstModel)
        first = -1;
    ParcelModelChain.Clear();
}

void GScene::FreeParcelArrays()
{
    ParcelFirstModel.Clear();
    ParcelModelTop.Clear();
}

GTerrain* GScene::CreateTerrain(int width, int height, int fineScale)
{
    if (SceneTerrain != nullptr)
    {
        GLogger::SetLocation(kSource, __LINE__, "GScene::CreateTerrain");
        GLogger::Panic("Duplicate terrain creation.");
    }
    // The terrain refuses a size from a damaged map with a GError before
    // anything is made; the scene then stays without a terrain.
    GTerrain* terrain = new GTerrain(*this, width, height, fineScale);
    TerrainWidth = width;
    TerrainHeight = height;
    ParcelsX = width / kParcelCells;
    ParcelsZ = height / kParcelCells;
    SceneTerrain = terrain;
    AllocateParcelArrays();
    StaticModelIndexValid = 0;
    return SceneTerrain;
}

void GScene::ResizeTerrain(int offsetX, int offsetZ, int width, int height)
{
    if (SceneTerrain != nullptr)
    {
        SceneTerrain->Resize(offsetX, offsetZ, width, height);
        SceneTerrain->BuildEdgeKinds();
    }
    TerrainWidth = width;
    TerrainHeight = height;
    ParcelsX = width / kParcelCells;
    ParcelsZ = height / kParcelCells;
    FreeParcelArrays();
    AllocateParcelArrays();
    StaticModelIndexValid = 0;
}

void GScene::DestroyTerrain()
{
    FreeParcelArrays();
    DestroyAllEffects();
    delete SceneTerrain;
    SceneTerrain = nullptr;
}

void GScene::InvalidateTerrain()
{
    if (SceneTerrain != nullptr)
        SceneTerrain->InvalidateLodMap();
}

void GScene::UpdateAndCullTerrain(GViewport* viewport, const GArray<GPlane>& planes)
{
    SceneTerrain->Refresh();
    SceneTerrain->CullParcels(*viewport, planes);
}

void GScene::CullTerrain(GViewport* viewport, const GArray<GPlane>& planes)
{
    SceneTerrain->CullParcels(*viewport, planes);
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
    const int32 px = parcel % ParcelsX;
    const int32 pz = parcel / ParcelsX;
    if (px >= SceneTerrain->GetParcelsX() || pz >= SceneTerrain->GetParcelsZ())
        return false;
    return SceneTerrain->GetParcel(px, pz).Visible != 0 &&
           SceneTerrain->IsCellInDrawnParcel(px * kParcelCells, pz * kParcelCells);
}

float GScene::GroundHeight(float x, float z) const
{
    return SceneTerrain != nullptr ? SceneTerrain->GetFineHeight(x, z) : 0.0f;
}

bool GScene::IsEffectParcelVisible(const GVector3& position) const
{
    const float x = std::floor(position.x / float(kParcelCells));
    const float z = std::floor(position.z / float(kParcelCells));
    // Outside the parcel grid there is no parcel to ask: such effects are
    // drawn.
    if (!(x >= 0.0f && z >= 0.0f && x < float(ParcelsX) && z < float(ParcelsZ)))
        return true;
    return IsTerrainParcelVisible(int32(x) + int32(z) * ParcelsX);
}

// The terrain's drawing (its patches, decal layer and flora) comes with the
// terrain renderer; these are the places the pass calls it from.
void GScene::RenderTerrain(GViewport*, int32) {}
void GScene::RenderTerrainLayer2(GViewport*, int32) {}
void GScene::RenderFlora(GViewport*) {}

// ---------------------------------------------------------------------------
// GTerrainSite.

const float* GScene::GetParcelObjectTops()
{
    return ParcelModelTop.IsEmpty() ? nullptr : ParcelModelTop.GetData();
}

uint32 GScene::LoadMaterial(const char* name)
{
    uint32 handle = 0;
    return Engine.LoadMaterial(handle, name);
}

void GScene::AddMaterialRef(uint32 material)
{
    uint32 handle = 0;
    Engine.AddMaterialRef(handle, material);
}

void GScene::ReleaseMaterial(uint32 material)
{
    Engine.ReleaseMaterial(material);
}

uint32 GScene::GetDefaultMaterial()
{
    uint32 handle = 0;
    return Engine.AddMaterialRef(handle, Engine.GetFallbackMaterial());
}
