// AI groups on a generated 256 x 256 map: 1,000 riflemen in 20 groups,
// ten a side, the sides facing each other across the middle. One second of
// logic frames (20; the groups' updates spread over them) with the groups
// switched off (Tactic 4, the yardstick) and the same second with them
// working (goal: the average frame at most 2 ms above the yardstick's, no
// frame more than 4 ms above the yardstick's slowest). Each case starts
// from the same fresh battle and plays the same five seconds of it. The counters
// give the average and slowest frame of each, in milliseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "BenchEngine.h"
#include "engine/2d/Layout.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
constexpr int kMapSize = 256;
constexpr int32 kGroups = 20;
constexpr int32 kUnitsPerGroup = 50;

class NoSteps : public GILogicSteps
{
public:
    void Run(Step, int32) override {}
};

// One rifleman prototype; the battle lives as long as the program.
class RiflemanPrototypes : public GIUnitPrototypes
{
public:
    RiflemanPrototypes()
    {
        Rifleman->FileName = "units/Rifleman.unit";
        Rifleman->UnitSize = 2.0f / 3.0f;
        Rifleman->HP = 100.0f;
        Rifleman->UnitType = UNITTYPE_RANGER;
        Rifleman->ArmorType = ARMORTYPE_MANPOWER;
    }
    GPUnit* FindPrototype(const char* fileName, bool, bool) override
    {
        return std::string(fileName) == Rifleman->FileName.CStr() ? Rifleman : nullptr;
    }
    GPInfantryUnit* Rifleman = new GPInfantryUnit();
};

// The engine and the prototypes live as long as the program; each case
// plays its own fresh battle, so that neither inherits the other's moved
// units, groups' orders or fog.
struct Battle
{
    Battle() : Engine(std::make_shared<Platform::GRecording>())
    {
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        SetUnitPrototypes(&Prototypes);
        InstallAIGroups();
    }
    void NewBattle()
    {
        delete Logic;
        Logic = nullptr;
        delete World;
        World = nullptr;
        GetAIGroupSet().ClearGroups();
        World = new GWorld(0u, Root, 0u, 0);
        World->CreateGrids(kMapSize, kMapSize);
        for (int i = 0; i < World->Tiles.GetSize(); ++i)
            World->Tiles.GetData()[i].Flags = kTileOpen;
        for (int32 p = 0; p < 2; ++p)
        {
            World->GetPlayer(p).ControllerType = CONTROLLER_COMPUTER;
            World->GetPlayer(p).Team = p + 1;
        }
        GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
        GAUnit descriptor;
        descriptor.Name = "units/Rifleman.unit";
        for (int32 g = 0; g < kGroups; ++g)
        {
            const int32 side = g % 2;
            const int32 index = heap.Add();
            heap[index].InitializeInternal(index);
            heap[index].MaxDefenseRange = 40.0f;
            descriptor.Player = side;
            // Ten columns a side, 50 m apart across the middle line.
            const float cx = side == 0 ? 103.0f : 153.0f;
            const float cz = 20.0f + float(g / 2) * 23.0f;
            for (int32 i = 0; i < kUnitsPerGroup; ++i)
            {
                descriptor.Pos = GPoint2(cx - 4.0f + float(i % 5) * 2.0f, cz - 10.0f + float(i / 5) * 2.0f);
                World->GetUnit(World->CreateUnit(descriptor))->AIGroup = index;
            }
        }
        Logic = new GGameLogic(*World, nullptr, &Steps, nullptr);
        GetAIGroups().InitializeGroups();
    }
    void SetGroupsWorking(bool working)
    {
        GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
        for (int32 g = heap.FindNextUsed(-1); g >= 0; g = heap.FindNextUsed(g))
            heap[g].Tactic = working ? 0 : 4;
    }
    // One second of logic frames; adds each frame's time in milliseconds.
    void RunSecond(double& total, double& slowest)
    {
        for (int32 frame = 0; frame < 20; ++frame)
        {
            const auto start = std::chrono::steady_clock::now();
            Logic->Update(2 * GGameLogic::kStepMicroseconds);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            total += ms;
            slowest = std::max(slowest, ms);
        }
    }

    BenchEngine Engine;
    RiflemanPrototypes Prototypes;
    NoSteps Steps;
    uint32 Root = 0;
    GWorld* World = nullptr;
    GGameLogic* Logic = nullptr;
};

Battle& Get()
{
    static Battle* shared = new Battle();
    return *shared;
}

void RunSeconds(benchmark::State& state, bool working)
{
    Battle& battle = Get();
    battle.NewBattle();
    battle.SetGroupsWorking(working);
    double total = 0.0, slowest = 0.0;
    int64 frames = 0;
    for (auto _ : state)
    {
        battle.RunSecond(total, slowest);
        frames += 20;
    }
    state.counters["frame_ms"] = frames > 0 ? total / double(frames) : 0.0;
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["units"] = double(battle.World->UnitHeap.GetUsedCount());
}

// The yardstick: the same frames with every group switched off.
void BM_SecondWithGroupsOff(benchmark::State& state)
{
    RunSeconds(state, false);
}
BENCHMARK(BM_SecondWithGroupsOff)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SecondWithGroups(benchmark::State& state)
{
    RunSeconds(state, true);
}
BENCHMARK(BM_SecondWithGroups)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
