// The world's map entities on the recording back end:
// - restoring 2,000 archived doodads (properties, model, cover and block
//   set-up, first refresh) beside creating the same 2,000 model instances
//   in the scene directly and placing them, the yardstick (goal: within
//   1.5x);
// - tessellating 100 roads of five nodes and handing them to the terrain;
// - one logic frame's step of 200 dynamic wires, 10 units long, sagging
//   from poles (goal: under 0.5 ms);
// - the world's Initialize of the authored skirmish map (terrain refresh,
//   roads, junction, lake, the river's water level and doodad blocks).

#include <benchmark/benchmark.h>

#include <memory>

#include "WorldBenchEngine.h"
#include "core/math/Quaternion.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/entities/RoadUpdates.h"
#include "game/entities/Wires.h"
#include "game/entities/WorldBuilder.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr const char* kBush = "objects/doodads/trees/bush.4dp";

GPoint2 Spot(int i)
{
    return GPoint2(4.0f + float(i % 50) * 5.0f, 4.0f + float(i / 50) * 5.0f);
}

// A flat 256 x 256 world with the description's sections loaded; null
// (the benchmark told) when it does not load.
std::unique_ptr<GWorld> FlatWorld(benchmark::State& state, const GMapDescription& extra)
{
    GWorldDescription description;
    description.Map = extra;
    description.Map.Width = description.Map.Height = 256;
    auto world = std::make_unique<GWorld>(0u, Shared().Root, 0u, 0);
    if (!GWorldBuilder::Build(*world, description))
    {
        state.SkipWithError("the map did not load");
        return nullptr;
    }
    return world;
}

void BM_RestoreDoodads(benchmark::State& state)
{
    Shared();
    const int count = int(state.range(0));
    std::unique_ptr<GWorld> world = FlatWorld(state, GMapDescription());
    if (world == nullptr)
        return;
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
    std::unique_ptr<GWorld> world = FlatWorld(state, GMapDescription());
    if (world == nullptr)
        return;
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
    std::unique_ptr<GWorld> world = FlatWorld(state, map);
    if (world == nullptr)
        return;
    if (world->GetMapEntities().Roads.GetUsedCount() != count)
    {
        state.SkipWithError("the roads did not load");
        return;
    }
    for (auto _ : state)
        for (int r = 0; r < count; ++r)
            GRoadUpdates::RebuildRoad(*world, r);
}
BENCHMARK(BM_RebuildRoads)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_UpdateDWires(benchmark::State& state)
{
    Shared();
    const int count = int(state.range(0));
    std::unique_ptr<GWorld> world = FlatWorld(state, GMapDescription());
    if (world == nullptr)
        return;
    // Wires 10 apart between pole tops 6 above the ground, each replaced
    // by its sagging chain as when its pole falls.
    for (int i = 0; i < count; ++i)
    {
        const GPoint2 at(4.0f + float(i % 20) * 12.0f, 4.0f + float(i / 20) * 12.0f);
        const int32 a = GWireOps::CreateWirePoint(*world, GVector3(at.x, 6.0f, at.y));
        const int32 b = GWireOps::CreateWirePoint(*world, GVector3(at.x + 10.0f, 6.0f, at.y + 1.0f));
        GWireOps::CreateWire(*world, a, b, 0.35f, 0.05f);
        GWireOps::CreateSaggingWires(*world, a);
    }
    if (world->GetMapEntities().Wires.DWires.GetUsedCount() != count)
    {
        state.SkipWithError("the dynamic wires were not made");
        return;
    }
    for (auto _ : state)
        GWireOps::UpdateDWires(*world);
}
BENCHMARK(BM_UpdateDWires)->Arg(200)->Unit(benchmark::kMicrosecond);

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
