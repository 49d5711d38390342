// Fuzz target: a terrain built from a map's sizes and grids, then queried.
// Input: width and height (i32 each, as a map file gives them), fine scale
// and physics mode bytes, then bytes that fill the grids and drive the
// refresh, the queries, the culling planes and a resize, in that order
// (all zero once the input runs out).
//
// A bad size must end in a thrown GError before anything is allocated; an
// accepted one gives a terrain whose every query, refresh, cull, resize and
// collision build stays inside its grids, whatever the heights hold (NaN
// and infinities included). Sizes above 128 x 128 are only checked, not
// built, so that a run stays fast.

#include <cmath>
#include <cstring>
#include <vector>

#include "TerrainFuzzSupport.h"
#include "core/base/Error.h"
#include "platform/PhysicsScene.h"

namespace
{
using Input = GFuzzInput;
using FuzzSite = GFuzzTerrainSite;

void Query(GTerrain& terrain, Input& in)
{
    const int w = terrain.GetWidth();
    const int h = terrain.GetHeight();
    for (int i = 0; i < 16; ++i)
    {
        const float x = in.Coordinate(w);
        const float z = in.Coordinate(h);
        const bool inside = x >= 0.0f && x < float(w) && z >= 0.0f && z < float(h);
        const float height = terrain.GetHeight(x, z);
        const float triangle = terrain.GetTriangleHeight(x, z);
        const float fine = terrain.GetFineHeight(x, z) + terrain.GetFineHeightBilinear(x, z);
        const GVector3 normal = terrain.GetNormal(x, z);
        const float water = terrain.GetWaterHeight(x, z);
        if (!inside)
            FUZZ_CHECK(height == 0.0f && triangle == 0.0f && fine == 0.0f && water == 0.0f &&
                       normal == GVector3(0, 0, 0));
        float plane[4];
        terrain.GetEdgeFadePlane(plane, GVector3(x, 0.0f, z), (i & 1) != 0);
        const uint8 flags = terrain.GetCellFlags(x, z);
        FUZZ_CHECK(terrain.TestCellFlags(x, z, 0xFF) == (flags != 0));
        terrain.IsParcelVisibleAt(x, z);
        const int vx = int(in.U8()) - 8;
        const int vz = int(in.U8()) - 8;
        terrain.GetVertexHeight(vx * w / 200, vz * h / 200);
        terrain.GetVertexNormal(vx, vz);
        terrain.IsVertexOnMap(vx * w / 200, vz * h / 200);
        terrain.IsCellInDrawnParcel(vx, vz);
        terrain.SetWaterHeight(vx, vz, in.F32());
    }
}

void Exercise(GTerrain& terrain, Input& in)
{
    const int w = terrain.GetWidth();
    const int h = terrain.GetHeight();
    // The world's grids, filled from the input.
    GField<float> heights, fine, water;
    GField<uint32> colours;
    GLayerWeightGrid layers;
    GField<GTile> tiles;
    GField<uint8> flags;
    heights.Resize(w + 1, h + 1, 0, 0, true, 0);
    fine.Resize(2 * w + 1, 2 * h + 1, 0, 0, true, 0);
    water.Resize(w + 1, h + 1, 0, 0, true, 0);
    colours.Resize(w + 1, h + 1, 0, 0, true, 0xFF);
    layers.Resize(w + 1, h + 1, 0, 0, true, 0);
    tiles.Resize(w / 16, h / 16, 0, 0, true, 0);
    flags.Resize(w * terrain.GetFineScale(), h * terrain.GetFineScale(), 0, 0, true, 0);
    for (int i = 0; i < 64; ++i)
    {
        const int x = in.U8() % (w + 1);
        const int z = in.U8() % (h + 1);
        heights(x, z) = in.F32();
        fine(2 * x, 2 * z) = in.F32();
        water(x, z) = float(int8(in.U8()));
        layers.At(x, z, in.U8() % kWeightedLayers) = in.U8();
    }
    for (int z = 0; z < tiles.GetHeight(); ++z)
        for (int x = 0; x < tiles.GetWidth(); ++x)
            tiles(x, z).Flags = in.U8();
    for (int i = 0; i < flags.GetSize(); i += 7)
        flags.GetData()[i] = in.U8();
    // Now and then one grid of the wrong size: refused, nothing changed.
    if ((in.U8() & 7) == 0)
    {
        GField<float> wrong;
        wrong.Resize(w, h + 1, 0, 0, true, 0);
        bool refused = false;
        try
        {
            terrain.SetGrids(wrong, fine, colours, layers, tiles, water, flags);
        }
        catch (const GError&)
        {
            refused = true;
        }
        FUZZ_CHECK(refused);
    }
    terrain.SetGrids(heights, fine, colours, layers, tiles, water, flags);
    terrain.BuildEdgeKinds();
    terrain.SetLayerFlags(in.U8() % kWeightedLayers, in.U8());
    terrain.Refresh();
    for (int i = 0; i < 3; ++i)
    {
        const int x0 = in.I32() % (2 * w), z0 = in.I32() % (2 * h);
        terrain.InvalidateRect(x0, z0, x0 + int(in.U8()), z0 + int(in.U8()));
        heights(in.U8() % (w + 1), in.U8() % (h + 1)) = in.F32();
    }
    terrain.Refresh();
    Query(terrain, in);

    GArray<GPlane> planes;
    const int count = in.U8() % 7;
    for (int i = 0; i < count; ++i)
        planes.Add(GPlane(in.F32(), in.F32(), in.F32(), in.F32()));
    terrain.CullParcels(GVector3(in.Coordinate(w), in.F32(), in.Coordinate(h)), planes);
    terrain.GetLowestVisibleParcelLevel();
    terrain.RestoreParcelVisibility();

    std::unique_ptr<GTerrainCollisionMesh> mesh(terrain.BuildCollisionMesh());
    FUZZ_CHECK(mesh->Points.GetCount() == (w + 1) * (h + 1));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const int width = in.I32();
    const int height = in.I32();
    const int fineScale = int(in.U8() % 5);
    const uint8 physics = in.U8();
    try
    {
        GTerrain::CheckSize(width, height);
    }
    catch (const GError&)
    {
        // A bad size is refused by construction too, with nothing built.
        FuzzSite site;
        bool refused = false;
        try
        {
            GTerrain terrain(site, width, height, 2);
        }
        catch (const GError&)
        {
            refused = true;
        }
        FUZZ_CHECK(refused);
        return 0;
    }
    if (int64_t(width) * height > 128 * 128)
        return 0;
    std::unique_ptr<Platform::GPhysicsSDK> sdk =
        Platform::CreatePhysicsSDK(Platform::kPhysicsSDKVersion, nullptr);
    FUZZ_CHECK(sdk != nullptr);
    Platform::GPhysicsSceneDesc sceneDesc;
    sceneDesc.Hardware = (physics & 2) != 0;
    std::unique_ptr<Platform::GPhysicsScene> scene = Platform::CreatePhysicsScene(*sdk, sceneDesc);
    FUZZ_CHECK(scene != nullptr);
    FuzzSite site;
    site.Physics = (physics & 1) != 0 ? scene.get() : nullptr;
    try
    {
        GTerrain terrain(site, width, height, fineScale);
        Exercise(terrain, in);
        terrain.UpdatePhysics();
        Query(terrain, in);
        // A resize to a fuzzed size and offset: refused or rebuilt whole.
        try
        {
            const int newWidth = 16 * (in.U8() % 9);
            const int newHeight = 16 * (1 + in.U8() % 8);
            terrain.Resize(in.I32() % 300, int(int8(in.U8())), newWidth, newHeight);
            terrain.BuildEdgeKinds();
            terrain.Refresh();
        }
        catch (const GError&)
        {
        }
        Query(terrain, in);
        terrain.CullParcels(GVector3(0, 0, 0), GArray<GPlane>());
    }
    catch (const GError&)
    {
        FUZZ_CHECK(fineScale == 0);
    }
    return 0;
}
