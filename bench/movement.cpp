// Drivers per logic frame on open ground (nothing blocked, straight
// routes): 1,000 units (500 walkers, 300 tanks, 200 trucks) driving long
// straight routes, gears, integration, collision pass and parcel upkeep
// included (goal: under 3 ms), beside a yardstick that moves 1,000 points
// toward their targets at the same speeds; and a crowd of 200 soldiers
// converging on one point, collision-heavy (goal: under 2 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchEngine.h"
#include "OpenGroundBench.h"
#include "engine/2d/Layout.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
constexpr int kMapSize = 1024;
constexpr float kKmh = 0.009259259f;
constexpr float kDegS = 0.000872665f;

class Kinds : public GIUnitPrototypes
{
public:
    Kinds()
    {
        Soldier = new GPInfantryUnit();
        Soldier->FileName = "units/Soldier.unit";
        Soldier->UnitSize = 2.0f / 3.0f;
        auto* walk = new GPWalkerAnimation();
        walk->StateProperties.AddEmpty();
        Soldier->Animation = walk;
        auto* walker = new GPWalkerDriver();
        walker->MaxSpeedGear = 3;
        walker->MaxSpinGear = 3;
        Soldier->Drivers.Add(walker);

        Tank = new GPVehicleUnit();
        Tank->FileName = "units/Tank.unit";
        Tank->UnitType = UNITTYPE_TANK;
        Tank->UnitSize = 4.0f;
        Tank->UnitLength = 5.0f;
        Tank->UnitWidth = 3.0f;
        auto* tracks = new GPTurnInPlaceDriver();
        tracks->MaxMoveSpeed = 36.0f * kKmh;
        tracks->MaxSpeedGear = 5;
        tracks->MaxSpinSpeed = 45.0f * kDegS;
        tracks->MaxSpinGear = 3;
        tracks->LoadResources(nullptr);
        Tank->Drivers.Add(tracks);

        Truck = new GPVehicleUnit();
        Truck->FileName = "units/Truck.unit";
        Truck->UnitType = UNITTYPE_CIVIL_VEHICLE;
        Truck->UnitSize = 3.0f;
        Truck->UnitLength = 4.0f;
        Truck->UnitWidth = 2.0f;
        auto* wheels = new GPTurnInAngleDriver();
        wheels->MaxMoveSpeed = 45.0f * kKmh;
        wheels->MaxSpeedGear = 5;
        wheels->MaxSpinGear = 3;
        wheels->MaxWheelAngle = 0.5236f;
        wheels->Wheel_Base = 2.0f;
        wheels->LoadResources(nullptr);
        Truck->Drivers.Add(wheels);
    }
    ~Kinds() override
    {
        Soldier->Release();
        Tank->Release();
        Truck->Release();
    }
    GPUnit* FindPrototype(const char* name, bool, bool) override
    {
        if (name[6] == 'S')
            return Soldier;
        return name[6] == 'T' && name[7] == 'a' ? static_cast<GPUnit*>(Tank) : Truck;
    }
    GPInfantryUnit* Soldier;
    GPVehicleUnit* Tank;
    GPVehicleUnit* Truck;
};

struct Shared : UnitBenchWorld<Kinds>
{
    Shared() : UnitBenchWorld<Kinds>(kMapSize) {}
};

Shared& Get()
{
    static Shared* shared = new Shared();
    return *shared;
}

int32 Place(GWorld& world, const char* name, float x, float z, float dir)
{
    GAUnit descriptor;
    descriptor.Name = name;
    descriptor.Pos = GPoint2(x, z);
    descriptor.Dir = dir;
    const int32 index = world.CreateUnit(descriptor);
    world.GetUnit(index)->ActiveDriver = 0;
    world.GetUnit(index)->MovementMask = 9;
    return index;
}

void Order(GUnit& unit, float x, float z)
{
    GTarget* target = new GTarget(TARGET_TASK_MOVE);
    target->SetPoint(GPoint3(x, 0.0f, z));
    unit.GetActiveDriver()->SetTarget(target);
    target->Release();
}

// 1,000 units in lanes 4 units apart, each driving the length of the map
// and back.
void BM_Movement1000(benchmark::State& state)
{
    Shared& shared = Get();
    GWorld& world = *shared.World;
    std::vector<int32> units;
    for (int i = 0; i < 1000; ++i)
    {
        const char* name = i < 500 ? "units/Soldier.unit" : (i < 800 ? "units/Tank.unit" : "units/Truck.unit");
        const float x = 8.0f + float(i % 250) * 4.0f;
        const float z = 16.0f + float(i / 250) * 16.0f;
        units.push_back(Place(world, name, x, z, 0.0f));
    }
    for (auto _ : state)
    {
        ++shared.Logic.Frame;
        for (int32 index : units)
        {
            GUnit& unit = *world.GetUnit(index);
            if (unit.GetActiveDriver()->GetMoveTarget() == nullptr)
                Order(unit, unit.Pos.x, unit.Pos.z < 500.0f ? 1000.0f : 16.0f);
        }
        RefreshUnitDrivers(world);
    }
    world.RemoveAllUnits();
}
BENCHMARK(BM_Movement1000)->Unit(benchmark::kMillisecond);

// The yardstick: 1,000 points stepping toward their targets at the same
// speeds, with the project's own square root and no gears, routes,
// collisions or parcels.
void BM_Yardstick1000(benchmark::State& state)
{
    struct Mover
    {
        float x, z, tx, tz, speed;
    };
    std::vector<Mover> movers;
    for (int i = 0; i < 1000; ++i)
    {
        const float speed = i < 500 ? 10.0f * kKmh : (i < 800 ? 36.0f * kKmh : 45.0f * kKmh);
        movers.push_back({8.0f + float(i % 250) * 4.0f, 16.0f + float(i / 250) * 16.0f, 0.0f, 1000.0f, speed});
        movers.back().tx = movers.back().x;
    }
    for (auto _ : state)
    {
        for (Mover& m : movers)
        {
            const float dx = m.tx - m.x;
            const float dz = m.tz - m.z;
            const float distance = std::sqrt(dx * dx + dz * dz);
            if (distance <= m.speed)
            {
                m.x = m.tx;
                m.z = m.tz;
                m.tz = m.tz > 500.0f ? 16.0f : 1000.0f;
                continue;
            }
            m.x += dx / distance * m.speed;
            m.z += dz / distance * m.speed;
        }
        benchmark::DoNotOptimize(movers.data());
    }
}
BENCHMARK(BM_Yardstick1000)->Unit(benchmark::kMillisecond);

// 200 soldiers on a ring all sent to its centre: most of the frame is the
// collision pass once they meet.
void BM_Crowd200(benchmark::State& state)
{
    Shared& shared = Get();
    GWorld& world = *shared.World;
    std::vector<int32> units;
    for (int i = 0; i < 200; ++i)
    {
        const float angle = float(i) * 6.2831853f / 200.0f;
        units.push_back(Place(world, "units/Soldier.unit", 512.0f + 40.0f * std::sin(angle),
                              512.0f + 40.0f * std::cos(angle), angle + 3.14159f));
    }
    int frame = 0;
    for (auto _ : state)
    {
        // Every 400 frames the crowd is sent in again.
        if (frame++ % 400 == 0)
            for (int32 index : units)
                Order(*world.GetUnit(index), 512.0f, 512.0f);
        ++shared.Logic.Frame;
        RefreshUnitDrivers(world);
    }
    world.RemoveAllUnits();
}
BENCHMARK(BM_Crowd200)->Unit(benchmark::kMillisecond);
} // namespace
