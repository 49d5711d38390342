// The world's map entities on the recording back end:
// - restoring 2,000 archived doodads (properties, model, cover and block
//   set-up, first refresh) beside creating the same 2,000 model instances
//   in the scene directly and placing them, the yardstick (goal: within
//   1.5x);
// - tessellating 100 roads of five nodes and handing them to the terrain;
// - the world's Initialize of the authored skirmish map (terrain refresh,
//   roads, junction, lake and doodad blocks).

#include <benchmark/benchmark.h>

#include <memory>

#include "WorldBenchEngine.h"
#include "core/math/Quaternion.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/entities/RoadUpdates.h"
#include "game/entities/WorldBuilder.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr const char* kBush = "objects/doodads/trees/bush.4dp";

GPoint2 Spot(int i)
{
    return GPoint2(4.0f + float(i % 50) * 5.0f, 4.0f + float(i / 50) * 5.0f);
}

// A flat 256 x 256 world with the description's sections loaded.
std::unique_ptr<GWorld> FlatWorld(const GMapDescription& extra)
{
    GWorldDescription description;
    description.Map = extra;
    description.Map.Width = description.Map.Height = 256;
    auto world = std::make_unique<GWorld>(0u, Shared().Root, 0u, 0);
    if (!GWorldBuilder::Build(*world, description))
        return nullptr;
    return world;
}

void BM_RestoreDoodads(benchmark::State& state)
{
    Shared();
    const int count = int(state.range(0));
    std::unique_ptr<GWorld> world = FlatWorld(GMapDescription());
    if (world == nullptr)
    {
        state.SkipWithError("the map did not load");
        return;
    }
    GAWorld archive;
    for (int i = 0; i < count; ++i)
    {
        archive.DoodadHeap.Add(1);
        GADoodad& doodad = archive.Doodads[archive.Doodads.AddEmpty()];
        doodad.Name = kBush;
        doodad.Pos = Spot(i);
    }
    for (auto _ : state)
    {
        archive.RestoreData();
        state.PauseTiming();
        if (world->GetMapEntities().Doodads.GetUsedCount() != count)
            state.SkipWithError("doodads missing");
        world->ReleaseMapEntities();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreDoodads)->Arg(2000)->Unit(benchmark::kMillisecond);

// The yardstick: the same models made and placed in the scene directly.
void BM_SceneModels(benchmark::State& state)
{
    Shared();
    const int count = int(state.range(0));
    std::unique_ptr<GWorld> world = FlatWorld(GMapDescription());
    std::vector<GIModel*> models(size_t(count), nullptr);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            GIModel* model = GetWorldScene()->CreateModelByName(kBush, 0.0066666668f, 0, 0);
            GQuaternion rotation;
            rotation.FromEuler(0.0f, 0.0f, 0.0f);
            const GPoint2 at = Spot(i);
            model->SetPositionAndRotation(GVector3(at.x, world->GetGroundHeight(at.x, at.y), at.y), rotation);
            models[size_t(i)] = model;
        }
        state.PauseTiming();
        for (GIModel*& model : models)
        {
            model->Release();
            model = nullptr;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SceneModels)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RebuildRoads(benchmark::State& state)
{
    Shared();
    const int count = int(state.range(0));
    GMapRoads roads;
    for (int r = 0; r < count; ++r)
    {
        GMapRoad& road = roads.Roads[roads.Roads.AddEmpty()];
        road.Name = "roads/asphalt";
        for (int k = 0; k < 5; ++k)
        {
            GMapRoadNode node;
            node.Owner = r;
            node.X = 10.0f + float(k) * 45.0f + float(k % 2) * 5.0f;
            node.Z = 5.0f + float(r) * 2.4f;
            road.Nodes.Add(roads.Nodes.GetCount());
            roads.Nodes.Add(node);
        }
    }
    GMapDescription map;
    map.Sections.Add(GMapEntitySections::WriteRoads(roads));
    std::unique_ptr<GWorld> world = FlatWorld(map);
    if (world == nullptr || world->GetMapEntities().Roads.GetUsedCount() != count)
    {
        state.SkipWithError("the roads did not load");
        return;
    }
    for (auto _ : state)
        for (int r = 0; r < count; ++r)
            GRoadUpdates::RebuildRoad(*world, r);
}
BENCHMARK(BM_RebuildRoads)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_InitializeAuthoredMap(benchmark::State& state)
{
    Shared();
    GWorldDescription description;
    MapContent::DescribeSkirmish(description);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<GWorld>(0u, Shared().Root, 0u, 0);
        const bool loaded = GWorldBuilder::Build(*world, description);
        state.ResumeTiming();
        if (!loaded)
        {
            state.SkipWithError("the map did not load");
            break;
        }
        world->Initialize();
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitializeAuthoredMap)->Unit(benchmark::kMillisecond);
} // namespace
