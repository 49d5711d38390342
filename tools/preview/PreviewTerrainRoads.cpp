// The roads of the generated terrain: on the flat ground near the origin a
// road runs along x at z = 84 into a junction at (80, 84), and a second road
// leaves the junction towards the origin along z. The tool plays the world
// here: it builds the road materials from their files and texture sizes and
// keeps their references for the rest of the run.

#include <cstdio>

#include "engine/include/Engine.h"
#include "engine/resources/Material.h"
#include "engine/terrain/Terrain.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
// A road material from its file; false (with a message) when it does not
// load.
bool LoadRoadMaterial(GEngine& engine, const char* file, GRoadMaterial& out)
{
    uint32 handle = 0;
    if (engine.LoadMaterial(handle, file) == 0)
    {
        std::fprintf(stderr, "preview terrain: no road material %s\n", file);
        return false;
    }
    int width = 0, height = 0;
    engine.GetMaterialTextureSize(handle, width, height);
    const GMaterial* material = engine.GetMaterial(handle);
    out = MakeRoadMaterial(handle, width, height, material != nullptr && material->Properties.RoadAlign);
    return true;
}

} // namespace

void AddPreviewRoads(GEngine& engine, GTerrain& terrain)
{
    GArray<GRoadMaterial> road, junction;
    GRoadMaterial material;
    for (const char* file : {"roads/asphalt_1.mat", "roads/asphalt_2.mat"})
        if (LoadRoadMaterial(engine, file, material))
            road.Add(material);
    if (LoadRoadMaterial(engine, "roads/crossing_1.mat", material))
        junction.Add(material);
    if (road.IsEmpty() || junction.IsEmpty())
        return;
    terrain.CreateRoadJunction(junction, 1, kPreviewJunctionX, kPreviewJunctionZ, 1.0f, 0.0f, 0);
    GArray<GRoadNodeRecord> nodes;
    nodes.Add(MakeRoadNode(24.0f, kPreviewJunctionZ, 1.0f, 0.0f, 0));
    nodes.Add(MakeRoadNode(kPreviewJunctionX - 4.0f, kPreviewJunctionZ, 1.0f, 0.0f, 1));
    terrain.CreateRoad(road, 7, nodes, 1.0f, 0);
    nodes.Clear();
    nodes.Add(MakeRoadNode(kPreviewJunctionX, kPreviewJunctionZ - 4.0f, 0.0f, -1.0f, 0));
    nodes.Add(MakeRoadNode(kPreviewJunctionX, 56.0f, 0.0f, -1.0f, 0));
    nodes.Add(MakeRoadNode(kPreviewJunctionX + 10.0f, 24.0f, 0.0f, -1.0f, 1));
    terrain.CreateRoad(road, 8, nodes, 1.0f, 0);
}
