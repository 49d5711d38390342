// Orders and active locations: the per-frame location masks of 1,000
// units against 32 active locations beside the same units against one
// location (the yardstick; linear in the location count, under 1 ms a
// frame at 32), and a 60-unit order taken apart and flown in load by load.

#include <benchmark/benchmark.h>

#include "UnitBenchWorld.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/Locations.h"

namespace
{
// Gives the logic a steps object to call while doing no step work, so the timings hold only the
// location and order code under test.
class NoSteps : public GILogicSteps
{
public:
    void Run(Step, int32) override {}
};

// Every name is the rifleman but the transport, a helicopter with ten
// seats and two pilots.
class OrderPrototypes : public OnePrototype
{
public:
    // The prototype made here is owned by this object: the destructor releases it once. Two crew
    // and ten seats set how a delivery is split into loads.
    OrderPrototypes()
    {
        Heli = new GPVehicleUnit();
        Heli->FileName = "units/Heli.unit";
        Heli->UnitSize = 3.0f;
        Heli->HP = 100.0f;
        Heli->UnitType = UNITTYPE_TRANSPORT_HELICOPTER;
        Heli->CrewCount = 2;
        Heli->StorageCapacity = 10;
    }
    ~OrderPrototypes() override { Heli->Release(); }
    GPUnit* FindPrototype(const char* name, bool, bool) override
    {
        return Heli->FileName.CompareCStr(name, false) == 0 ? static_cast<GPUnit*>(Heli) : Soldier;
    }
    GPVehicleUnit* Heli;
};

// Builds the world on first use and shares it between both benchmarks, so each must clear units,
// locations and vertices before its own setup. The prototypes are static because SetUnitPrototypes
// is given their address, which has to outlive the lambda.
UnitBenchWorld& Get()
{
    static UnitBenchWorld* shared = [] {
        auto* world = new UnitBenchWorld(256);
        static OrderPrototypes prototypes;
        SetUnitPrototypes(&prototypes);
        return world;
    }();
    return *shared;
}

// Adds one square location. Its corners go into the world's shared vertex array, the location
// keeps only their indices, and the corners run in order around the outline. BuildEdges comes last
// because it works from the finished vertex list.
void Square(GWorld& world, float x0, float z0, float side)
{
    const int32 location = world.Locations.Add();
    world.Locations[location].Kind = 1;
    world.Locations[location].Flag = true;
    const float xs[] = {x0, x0 + side, x0 + side, x0};
    const float zs[] = {z0, z0, z0 + side, z0 + side};
    for (int i = 0; i < 4; ++i)
    {
        const int32 v = world.LocationVertices.Add();
        world.LocationVertices[v].Location = location;
        world.LocationVertices[v].X = xs[i];
        world.LocationVertices[v].Z = zs[i];
        world.Locations[location].Vertices.Add(v);
    }
    GLocationRecords::BuildEdges(world.Locations[location], world.LocationVertices);
}

void BM_ActiveLocations1000Units(benchmark::State& state)
{
    GWorld& world = *Get().World;
    world.RemoveAllUnits();
    world.Locations.Clear();
    world.LocationVertices.Clear();
    const int32 locations = int32(state.range(0));
    // Eight squares to a row, 25 apart with sides of 20, leaving gaps of 5. Number 31 is column 7,
    // row 3: x from 179 to 199, z from 79 to 99, still inside the 256 map.
    for (int32 i = 0; i < locations; ++i)
        Square(world, float(4 + (i % 8) * 25), float(4 + (i / 8) * 25), 20.0f);
    GAUnit descriptor;
    descriptor.Name = "units/Rifleman.unit";
    for (int i = 0; i < 1000; ++i)
    {
        // A hundred units to a row, 2 apart: unit 999 stands at x 202, z 22. All units thus share
        // the z band of the first row of squares; further rows add locations to test but contain
        // no unit.
        descriptor.Pos = GPoint2(float(4 + (i % 100) * 2), float(4 + (i / 100) * 2));
        world.CreateUnit(descriptor);
    }
    NoSteps steps;
    GGameLogic logic(world, nullptr, &steps, nullptr);
    // One iteration is a whole frame of 1,000 calls. The loop takes indices 0 to 999 as live
    // units, which relies on the heap having been emptied before they were created.
    for (auto _ : state)
        for (int32 i = 0; i < 1000; ++i)
            logic.UpdateActiveLocations(*world.GetUnit(i), true);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ActiveLocations1000Units)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_DeliverSixtyUnitOrder(benchmark::State& state)
{
    GWorld& world = *Get().World;
    GGameVariables& vars = GetGameVariables();
    for (int32 race = 0; race < kRaceCount; ++race)
    {
        vars.TransportHeli[race] = "units/Heli.unit";
        vars.Pilot[race] = "units/Rifleman.unit";
    }
    NoSteps steps;
    for (auto _ : state)
    {
        state.PauseTiming();
        world.RemoveAllUnits();
        world.Locations.Clear();
        world.LocationVertices.Clear();
        GGameLogic logic(world, nullptr, &steps, nullptr);
        GAcceptedOrder order;
        order.X = 100.0f;
        order.Y = 100.0f;
        GOrderElement line;
        line.UnitName = "units/Rifleman.unit";
        line.Count = 60;
        order.InfantryLines.Add(line);
        // One gear list for the single infantry line, with one entry per soldier, so its length
        // must follow Count.
        GArray<GBaseString<char>>& gear = order.GearLists[order.GearLists.AddEmpty()];
        for (int i = 0; i < 60; ++i)
            gear.AddEmpty();
        state.ResumeTiming();
        logic.OrderQueues[0].Add(order);
        // An empty queue is the only way out, so the transport and pilot names set above must let
        // each load be delivered.
        while (!logic.OrderQueues[0].IsEmpty())
            logic.RefreshOrderStatus(1000);
        benchmark::DoNotOptimize(logic.DeliveryCountdown[0]);
    }
}
BENCHMARK(BM_DeliverSixtyUnitOrder)->Unit(benchmark::kMicrosecond);
} // namespace
