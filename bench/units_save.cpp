// The world's units in a saved game: SaveUnits and LoadUnits of 1,000
// units (each a record text, orders and a slot table) beside writing and
// reading the same bytes as one block (the yardstick: what the stream alone
// costs).

#include <benchmark/benchmark.h>

#include <string>

#include "UnitBenchWorld.h"
#include "core/io/Stream.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr int kUnits = 1000;

UnitBenchWorld& Get()
{
    static UnitBenchWorld* shared = new UnitBenchWorld(256);
    return *shared;
}

// 1,000 soldiers, every other one with a move order that is both its
// primary and its current order.
void Populate(GWorld& world)
{
    GAUnit descriptor;
    descriptor.Name = "units/Rifleman.unit";
    for (int i = 0; i < kUnits; ++i)
    {
        descriptor.Pos = GPoint2(float(i % 40) * 6.0f + 3.0f, float(i / 40) * 9.0f + 3.0f);
        GUnit& unit = *world.GetUnit(world.CreateUnit(descriptor));
        if (i % 2 == 0)
        {
            GTarget* order = new GTarget(TARGET_TASK_MOVE);
            order->SetPoint(GPoint3(128.0f, 0.0f, 128.0f));
            unit.PrimaryTarget = order;
            unit.CurrentTarget = order;
            order->AddRef();
        }
    }
}

std::string Saved(GWorld& world)
{
    GStreamBuffer buffer;
    world.SaveUnits(buffer);
    std::string bytes(buffer.GetSize(), '\0');
    buffer.Seek(0, 0);
    buffer.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

// The block of the 1,000 units; the heap is left empty.
std::string SavedBlock(GWorld& world)
{
    world.RemoveAllUnits();
    Populate(world);
    const std::string bytes = Saved(world);
    world.RemoveAllUnits();
    return bytes;
}

void BM_SaveUnits(benchmark::State& state)
{
    GWorld& world = *Get().World;
    world.RemoveAllUnits();
    Populate(world);
    for (auto _ : state)
    {
        GStreamBuffer buffer;
        world.SaveUnits(buffer);
        benchmark::DoNotOptimize(buffer.GetSize());
    }
    state.counters["bytes"] = double(Saved(world).size());
    world.RemoveAllUnits();
}
BENCHMARK(BM_SaveUnits)->Unit(benchmark::kMillisecond);

void BM_WriteSameBytes(benchmark::State& state)
{
    GWorld& world = *Get().World;
    const std::string bytes = SavedBlock(world);
    for (auto _ : state)
    {
        GStreamBuffer buffer;
        buffer.Write(bytes.data(), uint32(bytes.size()));
        benchmark::DoNotOptimize(buffer.GetSize());
    }
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_LoadUnits(benchmark::State& state)
{
    GWorld& world = *Get().World;
    const std::string bytes = SavedBlock(world);
    GStreamBuffer buffer;
    buffer.Write(bytes.data(), uint32(bytes.size()));
    for (auto _ : state)
    {
        buffer.Seek(0, 0);
        benchmark::DoNotOptimize(world.LoadUnits(buffer).GetCount());
        state.PauseTiming();
        if (world.UnitHeap.GetUsedCount() != kUnits)
            state.SkipWithError("units lost");
        world.RemoveAllUnits();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadUnits)->Unit(benchmark::kMillisecond);

void BM_ReadSameBytes(benchmark::State& state)
{
    GWorld& world = *Get().World;
    const std::string bytes = SavedBlock(world);
    GStreamBuffer buffer;
    buffer.Write(bytes.data(), uint32(bytes.size()));
    std::string out(bytes.size(), '\0');
    for (auto _ : state)
    {
        buffer.Seek(0, 0);
        buffer.Read(out.data(), uint32(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);
} // namespace
