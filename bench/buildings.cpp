// Buildings per logic frame among 1,000 authored riflemen of two players on
// a 256 x 256 map, with 40 authored capture flags and 40 houses:
// - the capture refresh: every flag whose turn it is (one in ten each
//   frame) gathers the units within its capture range through the world's
//   unit grid and runs the capture test; beside the same with the units
//   gathered by the literal every-unit scan (the yardstick; the two lists
//   are checked identical before timing);
// - the houses' vision points, rebuilt from their firing places as the
//   model's refresh does it, for all 40 houses at once (a load's cost).

#include <benchmark/benchmark.h>

#include <vector>

#include "UnitBenchWorld.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

namespace
{
constexpr int kMapSize = 256;
constexpr int kSoldiers = 1000;
constexpr int kFlags = 40;
constexpr int kHouses = 40;
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";

struct Shared
{
    Shared() : Bench(kMapSize)
    {
        Registry = Bench.UseAuthoredPrototypes();
        GWorld& world = *Bench.World;
        for (int p = 0; p < 2; ++p)
        {
            world.GetPlayer(p).SlotState = 1;
            world.GetPlayer(p).ControllerType = CONTROLLER_COMPUTER;
        }
        for (int i = 0; i < kSoldiers; ++i)
        {
            const float x = 8.0f + float((i * 37) % 240), z = 8.0f + float((i * 53) % 240);
            world.CreateUnitForPlayer(i % 2, kRanger, GPoint3(x, 0.0f, z), 0.0f, 1.0f, -1, "");
        }
        for (int i = 0; i < kFlags; ++i)
        {
            const float x = 16.0f + float(i % 8) * 30.0f, z = 20.0f + float(i / 8) * 45.0f;
            const int32 index = world.CreateUnitForPlayer(-1, "buildings/flag.unit", GPoint3(x, 0.0f, z), 0.0f,
                                                          1.0f, -1, "");
            if (auto* flag = dynamic_cast<GBuildingUnit*>(world.GetUnit(index)))
                Flags.push_back(flag);
        }
        for (int i = 0; i < kHouses; ++i)
        {
            const float x = 30.0f + float(i % 8) * 28.0f, z = 40.0f + float(i / 8) * 42.0f;
            const int32 index = world.CreateUnitForPlayer(0, "buildings/house.unit", GPoint3(x, 0.0f, z), 0.0f,
                                                          1.0f, -1, "");
            if (auto* house = dynamic_cast<GBuildingUnit*>(world.GetUnit(index));
                house != nullptr && house->GetModel() != nullptr)
                Houses.push_back(house);
        }
        // As the logic frame does before the units' refresh.
        world.RefreshUngriddedUnits();
    }
    UnitBenchWorld Bench;
    GUnitPrototypeRegistry* Registry = nullptr;
    std::vector<GBuildingUnit*> Flags;
    std::vector<GBuildingUnit*> Houses;
};

Shared& World()
{
    static Shared* shared = new Shared();
    return *shared;
}

// Both ways of gathering give every flag the same units.
bool Ready(benchmark::State& state)
{
    Shared& shared = World();
    if (shared.Flags.size() != size_t(kFlags) || shared.Houses.size() != size_t(kHouses))
    {
        state.SkipWithError("the authored flag or house did not load");
        return false;
    }
    GArray<int32> scanned;
    for (GBuildingUnit* flag : shared.Flags)
    {
        const float range = flag->GetKindPrototype()->CaptureRange;
        flag->RefreshNearUnits(range);
        flag->CollectNearUnitsByScan(range, scanned);
        if (scanned.GetCount() != flag->NearUnits.GetCount())
        {
            state.SkipWithError("the grid and the scan disagree");
            return false;
        }
        for (int32 i = 0; i < scanned.GetCount(); ++i)
            if (scanned[i] != flag->NearUnits[i])
            {
                state.SkipWithError("the grid and the scan disagree");
                return false;
            }
    }
    return true;
}

void Capture(benchmark::State& state, bool grid)
{
    if (!Ready(state))
        return;
    Shared& shared = World();
    int32 frame = 0;
    GArray<int32> scanned;
    for (auto _ : state)
    {
        for (GBuildingUnit* flag : shared.Flags)
        {
            if ((frame + flag->WorldIdx) % 10 != 0)
                continue;
            const float range = flag->GetKindPrototype()->CaptureRange;
            if (grid)
                flag->RefreshNearUnits(range);
            else
            {
                flag->CollectNearUnitsByScan(range, scanned);
                flag->NearUnits = scanned;
            }
            flag->RunCaptureTest();
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kFlags / 10);
}

void BM_CaptureFrameThroughTheGrid(benchmark::State& state)
{
    Capture(state, true);
}

void BM_CaptureFrameByEveryUnitScan(benchmark::State& state)
{
    Capture(state, false);
}

void BM_HouseVisionPointsFromFiringPlaces(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state)
        for (GBuildingUnit* house : World().Houses)
        {
            house->RefreshGunnerPointDirections();
            benchmark::DoNotOptimize(house->VisionPoints.GetData());
        }
    state.SetItemsProcessed(state.iterations() * kHouses);
}
} // namespace

BENCHMARK(BM_CaptureFrameThroughTheGrid);
BENCHMARK(BM_CaptureFrameByEveryUnitScan);
BENCHMARK(BM_HouseVisionPointsFromFiringPlaces);
