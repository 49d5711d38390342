// The game logic's own share of a logic frame over idle units: the frame
// (network step with the own command frame, the fixed step order with every
// subsystem step empty, the next frame's checksum) at 250 to 4,000 units,
// which should grow linearly (at most 2.6 times per doubling: the fog finds
// each unit's spotters through a grid, not the whole heap) and stay well
// under 1 ms at 1,000;
// ComputeChecksum at 1,000 units; ProcessPacket of a frame that selects 60
// units and orders them to a point.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "UnitBenchWorld.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr int kMapSize = 256;

// Every subsystem step of the frame does nothing: what is measured is the
// logic's own work.
class NoSteps : public GILogicSteps
{
public:
    void Run(Step, int32) override {}
};

UnitBenchWorld& Get()
{
    static UnitBenchWorld* shared = new UnitBenchWorld(kMapSize);
    return *shared;
}

// Exactly n units on the map, in rows.
void Populate(GWorld& world, int n)
{
    world.RemoveAllUnits();
    GAUnit descriptor;
    descriptor.Name = "units/Rifleman.unit";
    for (int i = 0; i < n; ++i)
    {
        descriptor.Pos = GPoint2(float(4 + (i % 100) * 2), float(4 + (i / 100) * 2));
        world.CreateUnit(descriptor);
    }
}

void BM_LogicFrame(benchmark::State& state)
{
    UnitBenchWorld& shared = Get();
    Populate(*shared.World, int(state.range(0)));
    NoSteps steps;
    GGameLogic logic(*shared.World, nullptr, &steps, nullptr);
    for (auto _ : state)
        logic.Update(2 * GGameLogic::kStepMicroseconds);
    benchmark::DoNotOptimize(logic.GetFrame());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LogicFrame)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_ComputeChecksum1000(benchmark::State& state)
{
    UnitBenchWorld& shared = Get();
    Populate(*shared.World, 1000);
    NoSteps steps;
    GGameLogic logic(*shared.World, nullptr, &steps, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(logic.ComputeChecksum());
}
BENCHMARK(BM_ComputeChecksum1000)->Unit(benchmark::kMicrosecond);

void BM_ProcessPacket60UnitOrder(benchmark::State& state)
{
    UnitBenchWorld& shared = Get();
    Populate(*shared.World, 1000);
    NoSteps steps;
    GGameLogic logic(*shared.World, nullptr, &steps, nullptr);
    // The frame as the writers make it: the checksum the frame began with,
    // 60 selections, one move order to a point, the end byte.
    GStreamBuffer& own = logic.GetCommandStream();
    for (int32 unit = 0; unit < 60; ++unit)
        logic.CmdSelectUnit(unit * 10);
    logic.CmdOrderPoint(TARGET_TASK_MOVE, 120.0f, 80.0f, false);
    const uint8 end = kCmdEnd;
    own.Write(&end, 1);
    std::vector<uint8> bytes(own.GetSize());
    own.Rewind();
    own.Read(bytes.data(), uint32(bytes.size()));
    GStreamBuffer frame;
    frame.Write(bytes.data(), uint32(bytes.size()));
    for (auto _ : state)
        logic.ProcessPacket(0, frame);
}
BENCHMARK(BM_ProcessPacket60UnitOrder)->Unit(benchmark::kMicrosecond);
} // namespace
