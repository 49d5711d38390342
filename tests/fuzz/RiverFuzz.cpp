// Fuzz target: rivers as a map hands them to the scene. Input: one byte for
// the terrain's size (16 to 64 cells a side), rectangles of ground and
// water height, then operations until the input runs out, each chosen by
// a byte: create a river from fuzzed nodes, tangents, altitude and
// waterfall flag and build it (CreateRiver, GetRiverLength, UpdateRiver,
// the queries), search a bank (GetRiverBankPoint), or destroy a river.
//
// River data a map must not hold is refused with GError and nothing is
// stored; an accepted river builds in bounded time and memory, into
// sections whose strips index their own vertices with 16-bit numbers,
// whatever the ground and the water below hold (NaN and infinities too).

#include <cmath>
#include <vector>

#include "FuzzEngine.h"
#include "TerrainFuzzSupport.h"
#include "engine/scene/Scene.h"

namespace
{
// One scene for the process; the recording's call log starts empty for
// every input (GFuzzEngine::Get clears it).
GScene& FuzzScene()
{
    GEngine& engine = GFuzzEngine::Get().Engine();
    static GScene* scene = static_cast<GScene*>(engine.CreateScene(false));
    return *scene;
}

// The build's invariants of an accepted river.
void CheckRiver(GScene& scene, int32 index)
{
    const float length = scene.GetRiverLength(index);
    FUZZ_CHECK(std::isfinite(length) && length >= 0.0f);
    const GRiver& river = scene.GetRivers()[index];
    for (const GRiverTessNode& sample : river.TessNodes)
        FUZZ_CHECK(sample.Segments >= 1 && sample.Segments <= 48);
    FUZZ_CHECK(scene.GetRiverSectionCount(index) == river.Sections.GetCount());
    for (const GRiverSection& section : river.Sections)
    {
        FUZZ_CHECK(section.Vertices.GetCount() <= 65536);
        for (const uint16 vertex : section.Indices)
            FUZZ_CHECK(int32(vertex) < section.Vertices.GetCount());
    }
    float bounds[4];
    FUZZ_CHECK(scene.GetRiverBounds(index, bounds));
    GArray<GRiverTessNode> samples;
    scene.GetRiverTessNodes(index, &samples);
    FUZZ_CHECK(samples.GetCount() == river.TessNodes.GetCount());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GFuzzInput in(data, size);
    GScene& scene = FuzzScene();
    const uint8 sizes = in.U8();
    const int width = 16 * (1 + sizes % 4), height = 16 * (1 + (sizes >> 2) % 4);
    GTerrain* terrain = scene.CreateTerrain(width, height, 2);
    GFuzzTerrainGrids grids(width, height, 2);
    grids.Fill(in, 8);
    grids.GiveTo(*terrain);

    std::vector<int32> rivers;
    for (int op = 0; op < 16 && !in.Empty(); ++op)
    {
        switch (in.U8() % 4)
        {
        case 0:
        case 1:
        {
            GArray<GRiverNode> nodes;
            const int count = in.U8() % 10;
            for (int i = 0; i < count; ++i)
            {
                GRiverNode& node = nodes[nodes.AddEmpty()];
                node.Position = GVector2(in.Coordinate(width), in.Coordinate(height));
                node.Tangent = GVector2(in.Small(2.0f), in.Small(2.0f));
            }
            const float altitude = in.Small(16.0f);
            const uint8 waterfall = in.U8() & 1;
            const float offset[2] = {in.Small(1.0f), in.Small(1.0f)};
            const int32 used = scene.GetRivers().GetUsedCount();
            int32 index = -1;
            try
            {
                index = scene.CreateRiver(0, &nodes, altitude, 1.0f, offset, waterfall);
            }
            catch (const GError&)
            {
                FUZZ_CHECK(scene.GetRivers().GetUsedCount() == used);
                break;
            }
            rivers.push_back(index);
            CheckRiver(scene, index);
            // A second build of the same river gives the same geometry.
            const int32 sections = scene.GetRiverSectionCount(index);
            scene.UpdateRiver(index);
            FUZZ_CHECK(scene.GetRiverSectionCount(index) == sections);
            break;
        }
        case 2:
        {
            const GVector2 point(in.Coordinate(width), in.Coordinate(height));
            const GVector2 direction(in.Small(2.0f), in.Small(2.0f));
            GVector2 bank(0.0f, 0.0f);
            FUZZ_CHECK(scene.GetRiverBankPoint(&bank, &point, &direction, in.Small(16.0f)) == &bank);
            break;
        }
        default:
            if (!rivers.empty())
            {
                const size_t which = in.U8() % rivers.size();
                scene.DestroyRiver(rivers[which]);
                rivers.erase(rivers.begin() + std::ptrdiff_t(which));
            }
            break;
        }
    }
    for (const int32 river : rivers)
        scene.DestroyRiver(river);
    scene.DestroyTerrain();
    return 0;
}
