// The game logic's own share of a logic frame over idle units: the frame
// (network step with the own command frame, the fixed step order with every
// subsystem step empty, the next frame's checksum) at 250 to 2,000 units,
// which should grow linearly and stay well under 1 ms at 1,000;
// ComputeChecksum at 1,000 units; ProcessPacket of a frame that selects 60
// units and orders them to a point.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchEngine.h"
#include "engine/2d/Layout.h"
#include "game/entities/Descriptors.h"
#include "game/logic/CommandCodes.h"
#include "game/logic/GameLogic.h"
#include "game/units/PUnit.h"
#include "game/units/Unit.h"
#include "game/units/UnitRegistry.h"
#include "game/world/World.h"

namespace
{
constexpr int kMapSize = 256;

class OnePrototype : public GIUnitPrototypes
{
public:
    OnePrototype()
    {
        Soldier = new GPInfantryUnit();
        Soldier->FileName = "units/Rifleman.unit";
        Soldier->UnitSize = 1.0f;
        Soldier->HP = 100.0f;
    }
    ~OnePrototype() override { Soldier->Release(); }
    GPUnit* FindPrototype(const char*, bool, bool) override { return Soldier; }
    GPInfantryUnit* Soldier;
};

// Every subsystem step of the frame does nothing: what is measured is the
// logic's own work.
class NoSteps : public GILogicSteps
{
public:
    void Run(Step, int32) override {}
};

struct Shared
{
    Shared() : Engine(std::make_shared<Platform::GRecording>())
    {
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        SetUnitPrototypes(&Prototypes);
        World = new GWorld(0u, Root, 0u, 0);
        World->CreateGrids(kMapSize, kMapSize);
    }
    BenchEngine Engine;
    OnePrototype Prototypes;
    uint32 Root = 0;
    GWorld* World = nullptr;
};

Shared& Get()
{
    static Shared* shared = new Shared();
    return *shared;
}

// Exactly n units on the map, in rows.
void Populate(GWorld& world, int n)
{
    for (int i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        world.RemoveUnit(i);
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
    Shared& shared = Get();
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
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_ComputeChecksum1000(benchmark::State& state)
{
    Shared& shared = Get();
    Populate(*shared.World, 1000);
    NoSteps steps;
    GGameLogic logic(*shared.World, nullptr, &steps, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(logic.ComputeChecksum());
}
BENCHMARK(BM_ComputeChecksum1000)->Unit(benchmark::kMicrosecond);

void BM_ProcessPacket60UnitOrder(benchmark::State& state)
{
    Shared& shared = Get();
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
