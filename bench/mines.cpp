// Armed tank mines among vehicles: the trigger search of 100 mines among
// 900 enemy vehicles (1,000 units) for one logic frame, through the parcel
// grid beside the full scan over the unit heap (the yardstick); both give
// the same triggers in the same order. The frame should stay under 0.3 ms.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "BenchEngine.h"
#include "engine/2d/Layout.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

namespace
{
// Builds one world of carriers for player 1 and tank mines for player 0, then times the trigger
// search of all the mines by two routes. MineKinds supplies the unit prototypes by name, and
// MineWorld uses them to place the units. Both benchmarks run MineFrame on the same shared world,
// so their times and trigger counts compare directly.
constexpr int kMapSize = 1024;
constexpr int kVehicles = 900;
constexpr int kMines = 100;

class MineKinds : public GIUnitPrototypes
{
public:
    MineKinds()
    {
        auto* vehicle = new GPVehicleUnit();
        vehicle->FileName = "units/Carrier.unit";
        vehicle->HP = 500.0f;
        vehicle->UnitType = UNITTYPE_APC;
        vehicle->UnitSize = 4.0f;
        vehicle->UnitLength = 5.0f;
        vehicle->UnitWidth = 3.0f;
        ByName["units/Carrier.unit"] = vehicle;
        auto* mine = new GPMineUnit();
        mine->FileName = "units/Tank Mine.unit";
        mine->HP = 10.0f;
        mine->UnitType = UNITTYPE_TANKMINE;
        mine->UnitSize = 0.5f;
        mine->DetonationRange = 1.0f;
        ByName["units/Tank Mine.unit"] = mine;
    }
    // The map keeps the prototypes from their creation until this release; FindPrototype hands out
    // plain pointers into it.
    ~MineKinds() override
    {
        for (auto& entry : ByName)
            entry.second->Release();
    }
    GPUnit* FindPrototype(const char* name, bool, bool) override
    {
        auto found = ByName.find(name);
        return found != ByName.end() ? found->second : nullptr;
    }
    std::map<std::string, GPUnit*> ByName;
};

struct MineWorld
{
    MineWorld() : Engine(std::make_shared<Platform::GRecording>())
    {
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        // Has to come before the units are created, since they are requested by prototype name.
        SetUnitPrototypes(&Kinds);
        World = new GWorld(0u, Root, 0u, 0);
        World->CreateGrids(kMapSize, kMapSize);
        // Seeded before the first random position is drawn, so the placement starts from a fixed
        // state.
        World->SetRandomSeed(1234);
        for (int i = 0; i < kVehicles; ++i)
            World->CreateUnitForPlayer(1, "units/Carrier.unit",
                                       GPoint3(20.0f + World->RandomFloat(980.0f), 0.0f,
                                               20.0f + World->RandomFloat(980.0f)),
                                       World->RandomFloatSigned(3.0f), 1.0f, -1, "");
        for (int i = 0; i < kMines; ++i)
        {
            // Every tenth mine lies under a vehicle.
            const GUnit* over = i % 10 == 0 ? World->GetUnit(i) : nullptr;
            // Mines 0, 10, up to 90 copy the position of the unit with that number, which gives
            // ten planned overlaps. The vehicles must therefore be created first. A null lookup
            // falls back to a random place.
            const GPoint3 at = over != nullptr ? over->Pos
                                               : GPoint3(20.0f + World->RandomFloat(980.0f), 0.0f,
                                                         20.0f + World->RandomFloat(980.0f));
            // The cast is unchecked and relies on the mine prototype producing a GMineUnit.
            Mines.push_back(static_cast<GMineUnit*>(
                World->GetUnit(World->CreateUnitForPlayer(0, "units/Tank Mine.unit", at, 0.0f, 1.0f, -1, ""))));
        }
    }
    // Members are built in declaration order, so the engine exists before Kinds creates its
    // prototypes.
    BenchEngine Engine;
    MineKinds Kinds;
    uint32 Root = 0;
    GWorld* World = nullptr;
    std::vector<GMineUnit*> Mines;
};

// Built on first use and never deleted, so the units, prototypes and engine stay valid for every
// run.
MineWorld& Shared()
{
    static MineWorld* world = new MineWorld();
    return *world;
}

template <bool Grid> void MineFrame(benchmark::State& state)
{
    // Fetched before the timed loop, so building the world is not measured.
    MineWorld& world = Shared();
    int64 triggers = 0;
    for (auto _ : state)
        for (GMineUnit* mine : world.Mines)
        {
            // A new array for each mine, so both routes bear the same cost of filling an empty
            // result.
            GArray<int32> found;
            if (Grid)
                mine->CollectTriggeringVehicles(found);
            else
                mine->CollectTriggeringVehiclesByScan(found);
            triggers += found.GetCount();
            benchmark::DoNotOptimize(found.GetData());
        }
    // One iteration is one frame, a search for each of the 100 mines, so this is the average
    // trigger total per frame. The check avoids dividing by zero when no iteration ran.
    state.counters["triggers per frame"] = state.iterations() > 0 ? double(triggers) / double(state.iterations()) : 0.0;
}

void BM_MinesGrid(benchmark::State& state) { MineFrame<true>(state); }
void BM_MinesFullScan(benchmark::State& state) { MineFrame<false>(state); }
BENCHMARK(BM_MinesGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinesFullScan)->Unit(benchmark::kMicrosecond);
} // namespace
