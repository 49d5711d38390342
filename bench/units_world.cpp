// The world's live units: creating and removing 10,000 units through the
// unit heap; UpdateUnitOnParcel for 1,000 moving units per logic frame; and
// GetUnitsInArea (radius 30) among 1,000 units of a 1024 x 1024 map beside
// a brute-force scan of every unit that finds the same set (goal: at least
// 5x faster).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "UnitBenchWorld.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr int kMapSize = 1024;

UnitBenchWorld& Get()
{
    static UnitBenchWorld* shared = new UnitBenchWorld(kMapSize);
    return *shared;
}

uint32 NextRandom(uint32& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// n units spread over the map; answers their indices.
std::vector<int32> Populate(GWorld& world, int n, uint32 seed)
{
    std::vector<int32> units;
    GAUnit descriptor;
    descriptor.Name = "units/Rifleman.unit";
    for (int i = 0; i < n; ++i)
    {
        descriptor.Pos = GPoint2(float(NextRandom(seed) % (kMapSize * 16)) / 16.0f,
                                 float(NextRandom(seed) % (kMapSize * 16)) / 16.0f);
        units.push_back(world.CreateUnit(descriptor));
    }
    return units;
}

void Clear(GWorld& world)
{
    world.RemoveAllUnits();
}

void BM_CreateAndRemove10000(benchmark::State& state)
{
    GWorld& world = *Get().World;
    for (auto _ : state)
    {
        std::vector<int32> units = Populate(world, 10000, 7);
        for (int32 index : units)
            world.RemoveUnit(index);
        benchmark::DoNotOptimize(world.UnitHeap.GetUsedCount());
    }
    Clear(world);
}
BENCHMARK(BM_CreateAndRemove10000)->Unit(benchmark::kMillisecond);

void BM_UpdateOnParcel1000Moving(benchmark::State& state)
{
    GWorld& world = *Get().World;
    std::vector<int32> units = Populate(world, 1000, 11);
    uint32 seed = 3;
    for (auto _ : state)
    {
        // One logic frame: every unit steps up to half a metre.
        for (int32 index : units)
        {
            GUnit* unit = world.GetUnit(index);
            const GPoint3 previous = unit->Pos;
            unit->Pos.x = std::clamp(unit->Pos.x + float(int(NextRandom(seed) % 21) - 10) * 0.05f, 0.0f, 1023.0f);
            unit->Pos.z = std::clamp(unit->Pos.z + float(int(NextRandom(seed) % 21) - 10) * 0.05f, 0.0f, 1023.0f);
            world.UpdateUnitOnParcel(index, previous);
        }
    }
    Clear(world);
}
BENCHMARK(BM_UpdateOnParcel1000Moving)->Unit(benchmark::kMicrosecond);

// The yardstick: every unit tested, same filters and overlap rule.
void BruteForce(const GWorld& world, const std::vector<int32>& units, float x, float z, float radius,
                GArray<int32>& result)
{
    for (int32 index : units)
    {
        const GUnit* unit = world.GetUnit(index);
        if (unit->Hidden || unit->Dying || unit->InTheAir || unit->IsMoving())
            continue;
        const float dx = unit->Pos.x - x;
        const float dz = unit->Pos.z - z;
        const float reach = unit->GetCollisionRadius() + radius;
        if (reach * reach > dx * dx + dz * dz)
            result.Add(index);
    }
}

template <bool Grid> void AreaSearch(benchmark::State& state)
{
    GWorld& world = *Get().World;
    std::vector<int32> units = Populate(world, 1000, 19);
    // The grid must find exactly what the scan finds.
    uint32 check = 5;
    for (int i = 0; i < 200; ++i)
    {
        const float x = float(NextRandom(check) % kMapSize);
        const float z = float(NextRandom(check) % kMapSize);
        GArray<int32> fast, slow;
        world.GetUnitsInArea(x, z, 30.0f, false, nullptr, fast, false);
        BruteForce(world, units, x, z, 30.0f, slow);
        std::vector<int32> a(fast.begin(), fast.end()), b(slow.begin(), slow.end());
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
        {
            state.SkipWithError("grid and scan disagree");
            Clear(world);
            return;
        }
    }
    uint32 seed = 23;
    GArray<int32> result;
    for (auto _ : state)
    {
        const float x = float(NextRandom(seed) % kMapSize);
        const float z = float(NextRandom(seed) % kMapSize);
        result.Clear();
        if (Grid)
            world.GetUnitsInArea(x, z, 30.0f, false, nullptr, result, false);
        else
            BruteForce(world, units, x, z, 30.0f, result);
        benchmark::DoNotOptimize(result.GetCount());
    }
    Clear(world);
}
BENCHMARK_TEMPLATE(AreaSearch, true)->Name("GetUnitsInArea_Grid");
BENCHMARK_TEMPLATE(AreaSearch, false)->Name("GetUnitsInArea_BruteForce");
} // namespace
