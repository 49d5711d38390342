// Fuzz target: the terrain's size and the surface features a map lays on
// it. The first byte chooses:
//   even  a terrain size as a map gives it (width and height i32, fine
//         scale byte): the check and the construction agree, and no
//         accepted size asks for a fine cell-flag grid above the limit;
//   odd   a terrain of 16 to 64 cells a side (the next byte), then
//         operations until the input runs out, each chosen by a byte:
//         static decals created, moved, selected and destroyed at fuzzed
//         positions (raw 32-bit numbers now and then), roads and junctions
//         from fuzzed materials and nodes created, changed, built and
//         destroyed, and a refresh that lays them all into the parcels.
//
// A position or description a map must not hold is refused with GError and
// changes nothing; everything accepted builds in bounded time and memory.

#include <vector>

#include "TerrainFuzzSupport.h"

namespace
{
// A cell position: near the map, or a raw 32-bit number.
int Cell(GFuzzInput& in, int extent)
{
    const uint8 kind = in.U8();
    if ((kind & 7) == 0)
        return in.I32();
    return (int(kind) - 64) * extent / 96;
}

GArray<GRoadMaterial> Materials(GFuzzInput& in)
{
    GArray<GRoadMaterial> materials;
    const int count = in.U8() % 4;
    for (int i = 0; i < count; ++i)
    {
        const uint8 kind = in.U8();
        const uint32 material = 1 + kind % 4;
        if ((kind & 8) == 0)
        {
            // From a texture's size, as the world makes them.
            const int width = 32 * (1 + in.U8() % 64) + in.U8() % 32;
            const int height = 32 * (1 + in.U8() % 16);
            materials.Add(MakeRoadMaterial(material, width, height, (kind & 16) != 0));
        }
        else
        {
            GRoadMaterial& m = materials[materials.AddEmpty()];
            m.Material = material;
            m.Length = in.Small(64.0f);
            m.Width = in.Small(16.0f);
            m.InnerLength = in.Small(64.0f);
            m.InnerWidth = in.Small(16.0f);
            m.Align = (kind & 16) != 0;
        }
    }
    return materials;
}

GArray<GRoadNodeRecord> Nodes(GFuzzInput& in, int width, int height)
{
    GArray<GRoadNodeRecord> nodes;
    const int count = in.U8() % 8;
    for (int i = 0; i < count; ++i)
        nodes.Add(MakeRoadNode(in.Coordinate(width), in.Coordinate(height), in.Small(4.0f), in.Small(4.0f),
                               in.U8() & 1));
    return nodes;
}

void Sizes(GFuzzInput& in)
{
    const int width = in.I32(), height = in.I32(), fineScale = int(int8(in.U8()));
    bool accepted = true;
    try
    {
        GTerrain::CheckSize(width, height, fineScale);
    }
    catch (const GError&)
    {
        accepted = false;
    }
    if (accepted)
    {
        FUZZ_CHECK(int64(width) * fineScale * int64(height) * fineScale <= kMaxFineCells);
        FUZZ_CHECK(width <= kMaxTerrainCells && height <= kMaxTerrainCells);
        if (int64(width) * height * fineScale * fineScale > 128 * 128)
            return;
    }
    // Small sizes are built: a refused one throws before allocating.
    GFuzzTerrainSite site;
    bool built = false;
    try
    {
        GTerrain terrain(site, width, height, fineScale);
        built = true;
    }
    catch (const GError&)
    {
    }
    FUZZ_CHECK(built == accepted);
}

void Features(GFuzzInput& in)
{
    const uint8 sizes = in.U8();
    const int width = 16 * (1 + sizes % 4), height = 16 * (1 + (sizes >> 2) % 4);
    GFuzzTerrainSite site;
    GTerrain terrain(site, width, height, 2);
    GFuzzTerrainGrids grids(width, height, 2);
    grids.Fill(in, 4);
    grids.GiveTo(terrain);
    terrain.SetRenderFlags(in.U8() & 2 ? 7u : 5u);

    std::vector<GDecalIndex> decals;
    std::vector<int> roads, junctions;
    for (int op = 0; op < 32 && !in.Empty(); ++op)
    {
        const uint8 choice = in.U8();
        switch (choice % 8)
        {
        case 0:
        {
            const uint32 material = in.U8() % 6;
            const int x = Cell(in, width), z = Cell(in, height);
            try
            {
                decals.push_back(terrain.CreateDecal(material, x, z, int(int8(in.U8())), in.U8() % 10));
            }
            catch (const GError&)
            {
            }
            break;
        }
        case 1:
            if (!decals.empty())
            {
                const GDecalIndex decal = decals[in.U8() % decals.size()];
                const GDecalProp before = *terrain.GetDecal(decal);
                const int x = Cell(in, width), z = Cell(in, height);
                try
                {
                    terrain.UpdateDecal(decal, x, int(int8(in.U8())), z, in.U8() % 10);
                }
                catch (const GError&)
                {
                    FUZZ_CHECK(terrain.GetDecal(decal)->X == before.X && terrain.GetDecal(decal)->Z == before.Z);
                }
                terrain.SetDecalSelected(decal, in.U8() & 1);
                terrain.IsPointInDecal(decal, in.Coordinate(width), in.Coordinate(height));
            }
            break;
        case 2:
            if (!decals.empty())
            {
                const size_t which = in.U8() % decals.size();
                terrain.DestroyDecal(decals[which]);
                decals.erase(decals.begin() + std::ptrdiff_t(which));
            }
            break;
        case 3:
        {
            const GArray<GRoadMaterial> materials = Materials(in);
            const GArray<GRoadNodeRecord> nodes = Nodes(in, width, height);
            try
            {
                roads.push_back(terrain.CreateRoad(materials, in.I32(), nodes, 1.0f, in.U8()));
            }
            catch (const GError&)
            {
            }
            break;
        }
        case 4:
            if (!roads.empty())
            {
                const int road = roads[in.U8() % roads.size()];
                const GArray<GRoadMaterial> materials = Materials(in);
                const GArray<GRoadNodeRecord> nodes = Nodes(in, width, height);
                const int before = terrain.GetRoad(road)->Materials.GetCount();
                try
                {
                    terrain.SetRoad(road, materials, in.I32(), nodes, 1.0f, in.U8());
                }
                catch (const GError&)
                {
                    FUZZ_CHECK(terrain.GetRoad(road)->Materials.GetCount() == before);
                }
                terrain.UpdateRoad(road);
            }
            break;
        case 5:
        {
            const GArray<GRoadMaterial> materials = Materials(in);
            const float x = in.Coordinate(width), z = in.Coordinate(height);
            try
            {
                junctions.push_back(
                    terrain.CreateRoadJunction(materials, in.I32(), x, z, in.Small(2.0f), in.Small(2.0f), 0));
            }
            catch (const GError&)
            {
            }
            break;
        }
        case 6:
            terrain.Refresh();
            break;
        default:
            if ((choice & 8) != 0 && !roads.empty())
            {
                const size_t which = in.U8() % roads.size();
                terrain.DestroyRoad(roads[which]);
                roads.erase(roads.begin() + std::ptrdiff_t(which));
            }
            else if (!junctions.empty())
            {
                const size_t which = in.U8() % junctions.size();
                terrain.DestroyRoadJunction(junctions[which]);
                junctions.erase(junctions.begin() + std::ptrdiff_t(which));
            }
            break;
        }
    }
    terrain.Refresh();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GFuzzInput in(data, size);
    if ((in.U8() & 1) == 0)
        Sizes(in);
    else
        Features(in);
    return 0;
}
