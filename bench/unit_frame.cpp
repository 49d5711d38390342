// The units' logic-frame step: ServerRefresh of 1,000 armed units in world
// order, half idle and half walking or driving long orders (goal: under
// 4 ms a frame); and the near-unit lists of the same 1,000 units through
// the parcel grid beside the literal walk over the whole unit heap (the
// yardstick; both give identical lists, checked before timing).

#include <benchmark/benchmark.h>

#include <vector>

#include "BenchEngine.h"
#include "OpenGroundBench.h"
#include "engine/2d/Layout.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// Times unit logic and near-unit searches in one world that all the benchmarks here share, with
// two unit kinds built in code instead of read from unit files. Each benchmark fills the world
// with the same 1,000 units, times its loop and removes them again, on the error path too; units
// left behind would add to the next run's load. The logic frame number is not reset, so it runs on
// from one run to the next.
constexpr int kMapSize = 1024;
constexpr float kKmh = 0.009259259f;
constexpr float kDegS = 0.000872665f;
constexpr float kNearRadius = 40.0f;

// Allocates a new gunner at each call, so the soldier and the tank do not share one.
GPGunner* Rifle()
{
    GPGunner* rifle = new GPGunner();
    rifle->WeaponType = WEAPONTYPE_BULLET;
    rifle->Damage = 10.0f;
    rifle->MaxRange = 30.0f;
    rifle->InfiniteAmmo = true;
    rifle->HorizontalRotation = new GPGunnerHorizontalRotation();
    return rifle;
}

class Kinds : public GIUnitPrototypes
{
public:
    Kinds()
    {
        Soldier = new GPInfantryUnit();
        Soldier->FileName = "units/Soldier.unit";
        Soldier->UnitSize = 2.0f / 3.0f;
        Soldier->HP = 100.0f;
        Soldier->Sight = kNearRadius;
        auto* walk = new GPWalkerAnimation();
        walk->StateProperties.AddEmpty();
        Soldier->Animation = walk;
        auto* walker = new GPWalkerDriver();
        walker->MaxSpeedGear = 3;
        walker->MaxSpinGear = 3;
        Soldier->Drivers.Add(walker);
        Soldier->Gunners.Add(Rifle());

        Tank = new GPVehicleUnit();
        Tank->FileName = "units/Tank.unit";
        Tank->UnitType = UNITTYPE_TANK;
        Tank->UnitSize = 4.0f;
        Tank->UnitLength = 5.0f;
        Tank->UnitWidth = 3.0f;
        Tank->HP = 1000.0f;
        Tank->Sight = kNearRadius;
        auto* tracks = new GPTurnInPlaceDriver();
        // The constants scale the figures to the driver's own units: 36 becomes about 0.333 here,
        // and 45 becomes about 0.039 for the spin.
        tracks->MaxMoveSpeed = 36.0f * kKmh;
        tracks->MaxSpeedGear = 5;
        tracks->MaxSpinSpeed = 45.0f * kDegS;
        tracks->MaxSpinGear = 3;
        tracks->LoadResources(nullptr);
        Tank->Drivers.Add(tracks);
        Tank->Gunners.Add(Rifle());
    }
    ~Kinds() override
    {
        Soldier->Release();
        Tank->Release();
    }
    GPUnit* FindPrototype(const char* name, bool, bool) override
    {
        // "units/" takes up indices 0 to 5, so index 6 is the first letter of the file's own name:
        // S picks the soldier and anything else the tank. The name must therefore have at least
        // those six characters. The cast gives both branches a common pointer type.
        return name[6] == 'S' ? static_cast<GPUnit*>(Soldier) : Tank;
    }
    GPInfantryUnit* Soldier;
    GPVehicleUnit* Tank;
};

// Computer players, so units answer fire and search on their own.
struct Shared : UnitBenchWorld<Kinds>
{
    // The base is constructed first, so World and its players exist by the time the loop sets
    // them.
    Shared() : UnitBenchWorld<Kinds>(kMapSize)
    {
        GetGameVariables().AIRangeFactor = 1.0f;
        for (int player = 0; player < 2; ++player)
            World->GetPlayer(player).ControllerType = CONTROLLER_COMPUTER;
    }
};

Shared& Get()
{
    // Never deleted, so the world's destructor does not run at program exit.
    static Shared* shared = new Shared();
    return *shared;
}

// 1,000 units of one side in a grid 8 units apart (a fifth of them tanks):
// every even one idle, every odd one ordered across the map.
std::vector<int32> Populate(GWorld& world)
{
    std::vector<int32> units;
    for (int i = 0; i < 1000; ++i)
    {
        GAUnit descriptor;
        descriptor.Name = i % 5 == 0 ? "units/Tank.unit" : "units/Soldier.unit";
        // 100 columns by 10 rows, the row coming from whole-number division: unit 205 is in column
        // 5, row 2, at (56, 32). It is a tank, as 205 divides by 5, and being odd it gets an
        // order.
        descriptor.Pos = GPoint2(16.0f + float(i % 100) * 8.0f, 16.0f + float(i / 100) * 8.0f);
        const int32 index = world.CreateUnit(descriptor);
        GUnit& unit = *world.GetUnit(index);
        unit.ActiveDriver = 0;
        unit.MovementMask = 9;
        for (bool& seen : unit.SeenByPlayer)
            seen = true;
        units.push_back(index);
    }
    for (size_t i = 1; i < units.size(); i += 2)
    {
        GUnit& unit = *world.GetUnit(units[i]);
        GTarget* target = new GTarget(TARGET_TASK_MOVE);
        // Keeps x and mirrors z about 500, so a unit at z = 32 heads for 968. Starting rows lie
        // between 16 and 88, which makes every trip at least 824 units long and keeps its end on
        // the map.
        target->SetPoint(GPoint3(unit.Pos.x, 0.0f, 1000.0f - unit.Pos.z));
        unit.AssignTarget(target, false);
        // Drops the reference held since new; from here the target lives by the reference
        // AssignTarget took.
        target->Release();
    }
    return units;
}

void BM_ServerRefresh1000(benchmark::State& state)
{
    Shared& shared = Get();
    GWorld& world = *shared.World;
    Populate(world);
    for (auto _ : state)
    {
        // The units are given the number of the frame in progress, and the counter moves on only
        // afterwards. Units keep their progress between iterations, so each one times a later
        // moment of the same journeys.
        world.RefreshUnits(int32(shared.Logic.Frame));
        ++shared.Logic.Frame;
    }
    world.RemoveAllUnits();
}
BENCHMARK(BM_ServerRefresh1000)->Unit(benchmark::kMillisecond);

void BM_NearUnitsGrid1000(benchmark::State& state)
{
    Shared& shared = Get();
    GWorld& world = *shared.World;
    const std::vector<int32> units = Populate(world);
    // Has to come after the units are created and before the first grid search. The heap walk does
    // without it.
    world.RefreshUngriddedUnits();
    GArray<int32> scan;
    for (int32 index : units)
    {
        GUnit& unit = *world.GetUnit(index);
        unit.RefreshNearUnits(kNearRadius);
        unit.CollectNearUnitsByScan(kNearRadius, scan);
        // The order counts as well as the content: {3, 7} against {7, 3} is a difference. Unequal
        // counts stop the loop before it starts, so NearUnits is not read past its end. The scan
        // array is reused for each unit, so the check relies on the call replacing its old
        // content.
        bool same = scan.GetCount() == unit.NearUnits.GetCount();
        for (int32 k = 0; same && k < scan.GetCount(); ++k)
            same = scan[k] == unit.NearUnits[k];
        if (!same)
        {
            state.SkipWithError("the grid's list differs from the heap walk's");
            world.RemoveAllUnits();
            return;
        }
    }
    // Nobody moves in this loop, so each iteration repeats the same 1,000 searches over the same
    // positions.
    for (auto _ : state)
        for (int32 index : units)
            world.GetUnit(index)->RefreshNearUnits(kNearRadius);
    world.RemoveAllUnits();
}
BENCHMARK(BM_NearUnitsGrid1000)->Unit(benchmark::kMillisecond);

// The yardstick: every unit walks the whole heap.
void BM_NearUnitsScan1000(benchmark::State& state)
{
    Shared& shared = Get();
    GWorld& world = *shared.World;
    const std::vector<int32> units = Populate(world);
    GArray<int32> scan;
    // With 1,000 units each walking a heap of 1,000, one iteration makes about a million visits.
    // The result array is kept across calls so that its storage can be reused.
    for (auto _ : state)
        for (int32 index : units)
        {
            world.GetUnit(index)->CollectNearUnitsByScan(kNearRadius, scan);
            benchmark::DoNotOptimize(scan.GetData());
        }
    world.RemoveAllUnits();
}
BENCHMARK(BM_NearUnitsScan1000)->Unit(benchmark::kMillisecond);
} // namespace
