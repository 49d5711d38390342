// Movement groups on the authored skirmish map (256 x 256): a move order
// for 60 selected soldiers, timed from the selection to every member's
// planned route (the unit group, the movement group and its offsets, each
// member's goal found with the others at their routes' ends, the lead's
// global route and the members' copies of it, shifted to their places).
// The order plans one route, the lead's, and the members follow it; so its
// yardstick is that one route planned alone (the lead's straight-way test
// and, when that is blocked, its search, to the same end point): the
// counters order_ms, yardstick_ms and their ratio tell what grouping costs
// over the single route it shares. Beside them, not a yardstick,
// sixty_alone_ms is every soldier searching its own route to its own end
// point: what sharing the lead's route saves (goal: the order at most
// 3 ms). Medians in milliseconds. The repair of a route with 30 units in
// its way is bench_navigation's BM_SearchUnitPath30Blockers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "WorldBenchEngine.h"
#include "game/entities/Descriptors.h"
#include "game/entities/WorldBuilder.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/MovementGroups.h"
#include "game/navigation/Navigation.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/RouteServices.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int32 kSoldiers = 60;
constexpr float kSpacing = 2.0f;

// A walking rifleman: the walker driver and the walk's speed.
class Riflemen : public GIUnitPrototypes
{
public:
    Riflemen()
    {
        Rifleman->FileName = "units/Rifleman.unit";
        Rifleman->UnitSize = 2.0f / 3.0f;
        Rifleman->HP = 100.0f;
        Rifleman->UnitType = UNITTYPE_RANGER;
        auto* walk = new GPWalkerAnimation();
        walk->StateProperties.AddEmpty();
        walk->StateProperties[0].MoveSpeed = 0.05f;
        Rifleman->Animation = walk;
        auto* walker = new GPWalkerDriver();
        walker->MaxSpeedGear = 3;
        walker->MaxSpinGear = 3;
        Rifleman->Drivers.Add(walker);
    }
    GPUnit* FindPrototype(const char*, bool, bool) override { return Rifleman; }
    GPInfantryUnit* Rifleman = new GPInfantryUnit();
};

// The authored map with 60 soldiers standing ten abreast on open ground
// and a free goal about 80 units away; the game logic starts navigation.
struct GroupMap
{
    GroupMap()
    {
        Shared();
        SetUnitPrototypes(&Prototypes);
        GWorldDescription description;
        MapContent::DescribeSkirmish(description);
        World = std::make_unique<GWorld>(0u, Shared().Root, 0u, 0);
        GWorldBuilder::Build(*World, description);
        Logic = std::make_unique<GGameLogic>(*World, nullptr, nullptr, nullptr);
        PlaceSoldiers();
    }
    ~GroupMap()
    {
        Logic.reset();
        World.reset();
        SetUnitPrototypes(nullptr);
    }
    bool BlockFree(float x0, float z0) const
    {
        for (int32 i = 0; i < kSoldiers; ++i)
            if (!IsCircleFree(*World, GCircle(Place(x0, z0, i), 1.0f), Mask))
                return false;
        return true;
    }
    static GVector2 Place(float x0, float z0, int32 i)
    {
        return GVector2(x0 + float(i % 10) * kSpacing, z0 + float(i / 10) * kSpacing);
    }
    // The first free block in row order whose goal, 80 units further in z
    // (or back when that leaves the map), is free too and has a route.
    void PlaceSoldiers()
    {
        GAUnit probe;
        probe.Name = "units/Rifleman.unit";
        const int32 first = World->CreateUnit(probe);
        World->GetUnit(first)->InitMovementMask(0);
        Mask = World->GetUnit(first)->MovementMask;
        World->RemoveUnit(first);
        const float side = float(World->GetWidth());
        for (float z0 = 16.0f; z0 < side - 40.0f && Units.IsEmpty(); z0 += 8.0f)
            for (float x0 = 16.0f; x0 < side - 40.0f && Units.IsEmpty(); x0 += 8.0f)
            {
                const float gz = z0 + 80.0f < side - 16.0f ? z0 + 90.0f : z0 - 70.0f;
                const GVector2 goal(x0 + 9.0f, gz);
                if (!BlockFree(x0, z0) || !IsCircleFree(*World, GCircle(goal, 2.0f), Mask))
                    continue;
                GArray<GPoint2> path;
                GetRouteServices(*World).SearchPath(GPoint2(x0, z0), GPoint2(goal.x, goal.y), 2.0f / 3.0f, Mask, path);
                if (path.GetCount() == 0)
                    continue;
                Goal = goal;
                for (int32 i = 0; i < kSoldiers; ++i)
                {
                    GAUnit soldier;
                    soldier.Name = "units/Rifleman.unit";
                    soldier.Pos = GPoint2(Place(x0, z0, i).x, Place(x0, z0, i).y);
                    const int32 index = World->CreateUnit(soldier);
                    GUnit& unit = *World->GetUnit(index);
                    unit.InitMovementMask(0);
                    unit.ActiveDriver = 0;
                    Units.Add(index);
                }
            }
    }
    // The order as command 1 gives it, then each member plans its route.
    void Order()
    {
        GUnitGroup group;
        Logic->FillUnitGroupFromList(group, Units);
        GTarget* target = new GTarget(TARGET_TASK_MOVE);
        target->SetPoint(GPoint3(Goal.x, 0.0f, Goal.y));
        Logic->OrderGroup(group, target, false);
        target->Release();
        for (int32 index : Units)
        {
            GUnit& unit = *World->GetUnit(index);
            GDriver* driver = unit.GetActiveDriver();
            if (driver->GetMoveTarget() == nullptr)
                driver->SetTarget(unit.PrimaryTarget);
            // As the members' frame step leaves them before planning.
            driver->ClearRoutes();
            driver->TargetChanged = false;
            driver->NeedGlobalRoute = true;
        }
        for (int32 index : Units)
            World->GetUnit(index)->GetActiveDriver()->PlanGlobalRoute();
    }
    // The yardstick: the lead's route alone, as its driver plans it: the
    // straight way when free, else a search, to the end point it planned.
    int32 PlanLeadAlone()
    {
        const int32 lead = Logic->GetMovementGroupBiggestUnit(World->GetUnit(Units[0])->MovementGroup);
        const GUnit* unit = World->GetUnit(lead >= 0 ? lead : Units[0]);
        const GPoint2 from(unit->Pos.x, unit->Pos.z);
        const GPoint2 end = unit->GetActiveDriver()->GlobalRouteTargetPoint;
        const float size = unit->GetPrototype()->UnitSize;
        GOrientedRect rect;
        rect.SetFromSegment(from.x, from.y, end.x, end.y, size);
        GArray<GPoint2> path;
        if (!GetRouteServices(*World).IsRectBlocked(rect, unit->MovementMask))
            return 1;
        GetRouteServices(*World).SearchPath(from, end, size, unit->MovementMask, path);
        return path.GetCount() > 0 ? 1 : 0;
    }
    // Beside it: one search per soldier to the goal its route ends at.
    int32 SearchAlone()
    {
        int32 found = 0;
        GArray<GPoint2> path;
        for (int32 index : Units)
        {
            const GUnit& unit = *World->GetUnit(index);
            const GPoint2 end = unit.GetActiveDriver()->GlobalRouteTargetPoint;
            GetRouteServices(*World).SearchPath(GPoint2(unit.Pos.x, unit.Pos.z), end, unit.GetPrototype()->UnitSize,
                                                unit.MovementMask, path);
            found += path.GetCount() > 0 ? 1 : 0;
        }
        return found;
    }

    Riflemen Prototypes;
    std::unique_ptr<GWorld> World;
    std::unique_ptr<GGameLogic> Logic;
    GArray<int32> Units;
    GVector2 Goal{0.0f, 0.0f};
    uint16 Mask = 0;
};

// The holder starts the shared engine first, so the map goes before it.
GroupMap& Get()
{
    struct Holder
    {
        Holder() { Shared(); }
        std::unique_ptr<GroupMap> Map;
    };
    static Holder holder;
    if (!holder.Map)
        holder.Map = std::make_unique<GroupMap>();
    return *holder.Map;
}

double Median(std::vector<double> times)
{
    if (times.empty())
        return 0.0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <class F> double Milliseconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_MoveOrderSixty(benchmark::State& state)
{
    GroupMap& map = Get();
    if (map.Units.GetCount() != kSoldiers)
    {
        state.SkipWithError("no free place for the soldiers");
        return;
    }
    // The live graph is made by the first search, not by the order.
    map.Order();
    std::vector<double> order, lead, alone;
    int32 routed = 0, found = 0, leadFound = 0;
    for (auto _ : state)
    {
        order.push_back(Milliseconds([&] { map.Order(); }));
        routed = 0;
        for (int32 index : map.Units)
            routed += map.World->GetUnit(index)->GetActiveDriver()->GlobalRoutePoints.GetCount() > 0 ? 1 : 0;
        lead.push_back(Milliseconds([&] { leadFound = map.PlanLeadAlone(); }));
        alone.push_back(Milliseconds([&] { found = map.SearchAlone(); }));
    }
    const double o = Median(order), l = Median(lead);
    state.counters["order_ms"] = o;
    state.counters["yardstick_ms"] = l;
    state.counters["ratio"] = l > 0.0 ? o / l : 0.0;
    state.counters["lead_found"] = leadFound;
    state.counters["sixty_alone_ms"] = Median(alone);
    state.counters["routed"] = routed;
    state.counters["found_alone"] = found;
    const int32 g = map.World->GetUnit(map.Units[0])->MovementGroup;
    state.counters["grouped"] = g >= 0 ? map.Logic->GetMovementGroup(g).Members.GetCount() : 0;
}
BENCHMARK(BM_MoveOrderSixty)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace
