// The vehicle controller's logic-frame refresh of 300 authored tanks on a
// sloping map (goal: under 1.5 ms a frame): the ground fit from six
// height samples, the body spring, the turret and gun nodes and the model
// placement, each tank driving a little and turning its turret every frame.
// Beside it, one frame of a 12-seat carrier's seat assignment among those
// tanks: its eleven riflemen rate every near enemy from the four firing
// places, take orders and are seated again.

#include <benchmark/benchmark.h>

#include <vector>

#include "UnitBenchWorld.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

namespace
{
constexpr int kMapSize = 256;
constexpr int kTanks = 300;

// The engine, world and registry live for the whole program, as in the
// other unit benchmarks (ending the engine with a world alive is fatal).
struct Shared
{
    Shared() : Bench(kMapSize)
    {
        Registry = Bench.UseAuthoredPrototypes();
        Bench.ShapeGround([](int ix, int iz) { return 0.05f * float(ix) + 0.1f * float(iz) + float((ix * 7 + iz * 3) % 5) * 0.1f; });
        GWorld& world = *Bench.World;
        for (int i = 0; i < kTanks; ++i)
        {
            const float x = 20.0f + float(i % 20) * 10.0f, z = 20.0f + float(i / 20) * 12.0f;
            const int32 index = world.CreateUnitForPlayer(i % 2, "units/QZR - Vehicles/Tank.unit",
                                                          GPoint3(x, 0.0f, z), float(i) * 0.1f, 1.0f, -1, "");
            if (GUnit* tank = world.GetUnit(index); tank != nullptr && tank->GetModel() != nullptr)
                Tanks.push_back(tank);
        }
    }
    UnitBenchWorld Bench;
    GUnitPrototypeRegistry* Registry = nullptr;
    std::vector<GUnit*> Tanks;
};

Shared& World()
{
    static Shared* shared = new Shared();
    return *shared;
}

void BM_VehicleAnimation300Tanks(benchmark::State& state)
{
    const std::vector<GUnit*>& tanks = World().Tanks;
    if (tanks.size() != size_t(kTanks))
    {
        state.SkipWithError("the authored tank did not load with its model");
        return;
    }
    int frame = 0;
    for (auto _ : state)
    {
        const float step = (frame++ % 40) < 20 ? 0.05f : -0.05f;
        for (GUnit* tank : tanks)
        {
            tank->Pos.z += step;
            tank->GetGunners()[0]->TurretDir = GUnit::WrapHeading(tank->GetGunners()[0]->TurretDir + 0.02f);
            tank->RefreshAnimation();
        }
    }
    state.SetItemsProcessed(state.iterations() * kTanks);
}
BENCHMARK(BM_VehicleAnimation300Tanks)->Unit(benchmark::kMillisecond);

void BM_SeatAssignment12Seats(benchmark::State& state)
{
    GWorld& world = *World().Bench.World;
    static GContainerUnit* carrier = nullptr;
    if (carrier == nullptr)
    {
        // The authored carrier with room for a driver and eleven riflemen,
        // four of whom find a firing place.
        auto* kind = dynamic_cast<GPContainerUnit*>(
            World().Registry->GetPUnit("units/QZR - Vehicles/APC.unit", true, true));
        if (kind == nullptr)
        {
            state.SkipWithError("the authored carrier did not load");
            return;
        }
        kind->StorageCapacity = 12;
        const int32 index = world.CreateUnitForPlayer(0, "units/QZR - Vehicles/APC.unit", GPoint3(75.0f, 0.0f, 75.0f),
                                                      0.0f, 1.0f, -1, "");
        carrier = dynamic_cast<GContainerUnit*>(world.GetUnit(index));
        for (int i = 0; carrier != nullptr && i < 12; ++i)
            carrier->StoreUnit(world.CreateUnitForPlayer(0, i == 0 ? "units/QZR - Infantry/Crew.unit"
                                                                   : "units/QZR - Infantry/Ranger.unit",
                                                         GPoint3(72.0f, 0.0f, 72.0f), 0.0f, 1.0f, -1, ""));
        if (carrier == nullptr || carrier->StoredUnits.GetCount() != 12)
        {
            state.SkipWithError("the carrier did not take its twelve");
            return;
        }
        carrier->RefreshNearUnits(60.0f);
    }
    for (auto _ : state)
        carrier->RefreshGunnerTargets();
    state.counters["near"] = double(carrier->NearUnits.GetCount());
}
BENCHMARK(BM_SeatAssignment12Seats)->Unit(benchmark::kMicrosecond);
} // namespace
