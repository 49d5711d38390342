#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

#include "../units/FakeUnitServices.h"
#include "NavigationTestSupport.h"
#include "core/geometry/OrientedRect.h"
#include "game/navigation/Graph.h"
#include "game/navigation/NavigationRouteServices.h"
#include "game/navigation/Obstacles.h"
#include "game/navigation/PathRepair.h"
#include "game/navigation/UnitOccupancy.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr uint16 kMask = kObstacleLayer;

class PathRepairTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        GPVehicleUnit& tank = Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 4.0f);
        tank.UnitLength = 6.0f;
        tank.UnitWidth = 3.0f;
        WorldWithMap(96, 96);
    }
    void TearDown() override
    {
        if (Made)
            ReleaseSearchGraphs(*Made);
        LiveUnitsTest::TearDown();
    }
    static GArray<GPoint2> Route(std::initializer_list<GPoint2> points)
    {
        GArray<GPoint2> route;
        for (const GPoint2& p : points)
            route.Add(p);
        return route;
    }
    // The repair of a route for a mover of width 1 (infantry or not).
    void Repair(const GArray<GPoint2>& route, GArray<int32> units, bool infantry)
    {
        GArray<GVector2> noPoints;
        Flags.Clear();
        const GCircle area(GVector2(route[0].x, route[0].y), 90.0f);
        SearchUnitPath(World(), noPoints, route, 1.0f, kMask, area, units, infantry, Path, Flags);
        Units = units;
    }
    // Whether a leg of the repaired route, from the route's start, runs
    // into one of the units.
    bool AnyLegTouches(const GPoint2& start, bool infantry)
    {
        GPoint2 from = start;
        for (const GPoint2& to : Path)
        {
            GOrientedRect leg;
            leg.SetFromSegment(from.x, from.y, to.x, to.y, 1.0f);
            if (FindUnitInRect(World(), leg, Units, infantry) >= 0)
                return true;
            from = to;
        }
        return false;
    }
    static bool Same(const GPoint2& a, const GPoint2& b) { return a.x == b.x && a.y == b.y; }

    GArray<GPoint2> Path;
    GArray<bool> Flags;
    GArray<int32> Units;
};
} // namespace

// Free legs come back unchanged, every point a route point: with nothing
// near, with a unit beside the way, and for a vehicle that only has
// soldiers in its way (it does not steer round them). A route of one point
// has no repair.
TEST_F(PathRepairTest, FreeLegsComeBackAsTheyWere)
{
    const GArray<GPoint2> route = Route({{10, 20}, {30, 20}, {70, 20}, {70, 60}});
    const int32 beside = Create("units/Tank.unit", 50, 40);
    const int32 soldier = Create("units/Rifleman.unit", 50, 20);
    struct Case
    {
        const char* name;
        GArray<int32> units;
        bool infantry;
    };
    GArray<int32> none, besideOnly, soldierOnly;
    besideOnly.Add(beside);
    soldierOnly.Add(soldier);
    const Case cases[] = {{"nothing", none, true}, {"unit beside", besideOnly, true}, {"vehicle past a soldier", soldierOnly, false}};
    for (const Case& c : cases)
    {
        Repair(route, c.units, c.infantry);
        ASSERT_EQ(Path.GetCount(), 3) << c.name;
        ASSERT_EQ(Flags.GetCount(), 3) << c.name;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(Same(Path[i], route[i + 1])) << c.name << " " << i;
            EXPECT_TRUE(Flags[i]) << c.name << " " << i;
        }
    }
    // The vehicle's list lost the soldier.
    EXPECT_EQ(Units.GetCount(), 0);
    // No graph was needed for free legs.
    EXPECT_EQ(World().SearchGraphs2.GetCount(), 0);

    Repair(Route({{10, 20}}), none, true);
    EXPECT_EQ(Path.GetCount(), 0);
}

// A tank standing on the second leg: the first leg stays, the second goes
// round the tank through detour points and ends at its own end point, the
// third stays as it was.
TEST_F(PathRepairTest, ATankOnTheSecondLegSendsTheRouteRoundIt)
{
    const GArray<GPoint2> route = Route({{10, 20}, {30, 20}, {70, 20}, {70, 60}});
    GArray<int32> units;
    units.Add(Create("units/Tank.unit", 50, 20, 0, 1.5707964f));
    Repair(route, units, true);
    ASSERT_GE(Path.GetCount(), 4);
    ASSERT_EQ(Flags.GetCount(), Path.GetCount());
    EXPECT_TRUE(Same(Path[0], route[1]) && Flags[0]);
    const int n = Path.GetCount();
    EXPECT_TRUE(Same(Path[n - 2], route[2]) && Flags[n - 2]);
    EXPECT_TRUE(Same(Path[n - 1], route[3]) && Flags[n - 1]);
    for (int i = 1; i < n - 2; ++i)
        EXPECT_FALSE(Flags[i]) << i;
    EXPECT_FALSE(AnyLegTouches(route[0], true));
}

// A tank standing on a route point: the leg cannot end inside it, so the
// detour runs from the point before to the one after it (dropped); a
// route whose last point is under the tank has no repair.
TEST_F(PathRepairTest, APointUnderATankIsDroppedOrEndsTheRepair)
{
    GArray<int32> units;
    units.Add(Create("units/Tank.unit", 70, 20));
    Repair(Route({{10, 20}, {30, 20}, {70, 20}, {70, 60}}), units, true);
    ASSERT_GE(Path.GetCount(), 3);
    EXPECT_TRUE(Same(Path[0], GPoint2(30, 20)) && Flags[0]);
    EXPECT_TRUE(Same(Path[Path.GetCount() - 1], GPoint2(70, 60)) && Flags[Path.GetCount() - 1]);
    for (int i = 1; i < Path.GetCount() - 1; ++i)
    {
        EXPECT_FALSE(Same(Path[i], GPoint2(70, 20))) << i;
        EXPECT_FALSE(Flags[i]) << i;
    }
    EXPECT_FALSE(AnyLegTouches(GPoint2(10, 20), true));

    Repair(Route({{10, 20}, {30, 20}, {70, 20}}), units, true);
    EXPECT_EQ(Path.GetCount(), 0);
}

// A wall of tanks across the whole map with one gap a soldier fits
// through, away from the straight way: the repair finds the way through
// the gap, on whichever side it is, and no leg touches a tank.
TEST_F(PathRepairTest, AWallOfTanksIsPassedThroughItsOneGap)
{
    const struct
    {
        float gapLow, gapHigh; // the tanks' centres stop and start again
    } cases[] = {{15.0f, 24.5f}, {72.0f, 81.5f}};
    for (const auto& c : cases)
    {
        GArray<int32> units;
        for (float x = -60.0f; x <= c.gapLow; x += 3.0f)
            units.Add(Create("units/Tank.unit", x, 48, 0, 1.5707964f));
        for (float x = c.gapHigh; x <= 160.0f; x += 3.0f)
            units.Add(Create("units/Tank.unit", x, 48, 0, 1.5707964f));
        const GArray<GPoint2> route = Route({{45, 20}, {45, 34}, {45, 76}});
        Repair(route, units, true);
        ASSERT_GT(Path.GetCount(), 0) << c.gapLow;
        EXPECT_TRUE(Same(Path[Path.GetCount() - 1], route[2]));
        EXPECT_FALSE(AnyLegTouches(route[0], true)) << c.gapLow;
        // One leg crosses the wall's line, inside the gap.
        bool throughGap = false;
        GPoint2 from = route[0];
        for (const GPoint2& to : Path)
        {
            if ((from.y - 48.0f) * (to.y - 48.0f) <= 0.0f && from.y != to.y)
            {
                const float x = from.x + (to.x - from.x) * (48.0f - from.y) / (to.y - from.y);
                throughGap |= x > c.gapLow && x < c.gapHigh;
            }
            from = to;
        }
        EXPECT_TRUE(throughGap) << c.gapLow;
        for (int32 unit : units)
            World().RemoveUnit(unit);
    }
}

// The unit-aware graph: live nodes under a unit and live edges across one
// are left out; a soldier gets the six corners of a hexagon round another
// soldier and the four corners of a vehicle's grown footprint.
TEST_F(PathRepairTest, UnitAwareGraphRingsAndDroppedNodes)
{
    GArray<GVector2> noPoints;
    GGraph& live = GetLiveSearchGraph(World(), World().GetObstacleBlocks(), noPoints, 0.5f, kMask);
    ASSERT_GT(live.Nodes.GetCount(), 4);
    const GGraphNode& under = live.Nodes[live.Nodes.GetCount() / 2];
    const int32 tank = Create("units/Tank.unit", under.X, under.Z);
    const int32 soldier = Create("units/Rifleman.unit", 10, 80);
    GArray<int32> units;
    units.Add(tank);
    units.Add(soldier);
    GGraph aware;
    BuildUnitAwareGraph(aware, World(), live, GCircle(GVector2(48, 48), 200.0f), units, true);

    // Live nodes copied: all but those under the units; then 4 + 6 rings.
    int copied = 0;
    for (const GGraphNode& node : live.Nodes)
        copied += IsCircleTouchingUnits(World(), GCircle(GVector2(node.X, node.Z), 0.5f), units, true) ? 0 : 1;
    EXPECT_LT(copied, live.Nodes.GetCount());
    ASSERT_EQ(aware.Nodes.GetCount(), copied + 4 + 6);
    for (int i = 0; i < aware.Nodes.GetCount(); ++i)
    {
        const GGraphNode& node = aware.Nodes[i];
        EXPECT_EQ(node.Weight, 1.0f);
        for (uint32 edge : node.Edges)
        {
            const GGraphNode& other = aware.Nodes[GraphEdgeTarget(edge)];
            GOrientedRect corridor;
            corridor.SetFromSegment(node.X, node.Z, other.X, other.Z, 1.0f);
            EXPECT_FALSE(IsRectTouchingUnits(World(), corridor, units, true)) << i;
        }
    }
    // The footprint 6 by 3 grown by 0.505 on each side, at the tank.
    const GUnit& t = *World().GetUnit(tank);
    for (int k = 0; k < 4; ++k)
    {
        const GGraphNode& corner = aware.Nodes[copied + k];
        const float dx = std::abs(corner.X - t.Pos.x), dz = std::abs(corner.Z - t.Pos.z);
        EXPECT_NEAR(std::min(dx, dz), 2.005f, 1e-3f) << k;
        EXPECT_NEAR(std::max(dx, dz), 3.505f, 1e-3f) << k;
    }
    // The hexagon: D = (0.5 + 0.505) / cos 30 degrees, the first one along +z.
    const float d = 1.005f / 0.8660254f;
    for (int k = 0; k < 6; ++k)
    {
        const GGraphNode& point = aware.Nodes[copied + 4 + k];
        EXPECT_NEAR(std::hypot(point.X - 10.0f, point.Z - 80.0f), d, 1e-4f) << k;
    }
    EXPECT_NEAR(aware.Nodes[copied + 4].Z, 80.0f + d, 1e-4f);
}

// The reach a ring is passed over by is known before its corners are
// made: every corner lies within it, as the repair works the distance out
// in floats, and it is no more than a hair beyond the farthest, for
// soldiers' hexagons and vehicles' footprints at any heading.
TEST_F(PathRepairTest, RingCornersLieWithinTheReachKnownBeforeThem)
{
    GArray<GVector2> noPoints;
    GGraph& live = GetLiveSearchGraph(World(), World().GetObstacleBlocks(), noPoints, 0.5f, kMask);
    const struct
    {
        const char* kind;
        float x, z;
    } units[] = {{"units/Rifleman.unit", 10.3f, 80.7f}, {"units/Tank.unit", 47.9f, 48.1f},
                 {"units/Tank.unit", 89.6f, 6.2f}, {"units/Rifleman.unit", 91.1f, 90.9f}};
    const float headings[] = {0.0f, 0.3f, 1.5707964f, 2.5f, -3.1f, 4.0f};
    for (const auto& placed : units)
        for (const float heading : headings)
            for (const bool infantry : {true, false})
            {
                GArray<int32> listed;
                listed.Add(Create(placed.kind, placed.x, placed.z, 0, heading));
                const GUnit& unit = *World().GetUnit(listed[0]);
                // An area holding no live node: the graph is the ring alone.
                GGraph aware;
                BuildUnitAwareGraph(aware, World(), live, GCircle(GVector2(-500, -500), 1.0f), listed, infantry);
                const bool footprint = infantry && !unit.GetPrototype()->IsInfantry();
                ASSERT_EQ(aware.Nodes.GetCount(), footprint ? 4 : 6) << placed.kind << " " << heading;
                const float reach = RingReachBound(unit, 0.5f, infantry);
                float farthest = 0.0f;
                for (const GGraphNode& corner : aware.Nodes)
                {
                    const float dx = corner.X - unit.Pos.x, dz = corner.Z - unit.Pos.z;
                    const float distance = std::sqrt(dx * dx + dz * dz);
                    EXPECT_LE(distance, reach) << placed.kind << " " << heading << " " << infantry;
                    farthest = std::max(farthest, distance);
                }
                EXPECT_LE(reach, farthest * 1.001f + 0.01f) << placed.kind << " " << heading << " " << infantry;
                World().RemoveUnit(listed[0]);
            }
}

// The navigation services answer from the world they were made for, and
// the world's drivers reach them through it; a world without its own falls
// back to the process-wide ones.
TEST_F(PathRepairTest, RouteServicesAreTheWorldsOwn)
{
    GWorld& world = World();
    EXPECT_EQ(&GetRouteServices(world), &GetRouteServices());
    GArray<GLineSection> wall;
    wall.Add(GLineSection(40, 10, 44, 10));
    wall.Add(GLineSection(44, 10, 44, 80));
    wall.Add(GLineSection(44, 80, 40, 80));
    wall.Add(GLineSection(40, 80, 40, 10));
    StartNavigation(world);
    world.GetObstacleBlocks().Add(kBlockOwnerWorld, -1, kMask, wall);
    GIRouteServices& services = GetRouteServices(world);
    ASSERT_NE(&services, &GetRouteServices());

    GOrientedRect across;
    across.SetFromSegment(20, 40, 60, 40, 1.0f);
    EXPECT_TRUE(services.IsRectBlocked(across, kMask));
    EXPECT_FALSE(services.IsRectBlocked(across, kObstacleWater));
    EXPECT_TRUE(services.IsCircleBlocked(GCircle(GVector2(42, 50), 1.0f), kMask));
    // The wall is filed in several cells and listed once.
    GArray<const GPolygon*> found;
    services.CollectObstacles(GCircle(GVector2(42, 40), 40.0f), kMask, found);
    EXPECT_EQ(found.GetCount(), 1);
    found.Clear();
    services.CollectObstacles(GCircle(GVector2(42, 40), 40.0f), kObstacleWater, found);
    EXPECT_EQ(found.GetCount(), 0);

    // The graph route goes round the wall's end.
    GArray<GPoint2> path;
    services.SearchPath(GPoint2(20, 40), GPoint2(60, 40), 1.0f, kMask, path);
    ASSERT_GE(path.GetCount(), 2);
    GPoint2 from(20, 40);
    for (const GPoint2& to : path)
    {
        GOrientedRect leg;
        leg.SetFromSegment(from.x, from.y, to.x, to.y, 1.0f);
        EXPECT_FALSE(world.GetObstacleBlocks().IsRectBlocked(leg, kMask)) << to.x << "," << to.y;
        from = to;
    }

    // A free spot: the point itself, or the first ring spot off the wall,
    // and for a mover the first spot clear of a soldier standing there.
    GPoint2 spot;
    GArray<int32> ignore;
    EXPECT_TRUE(services.FindEmptySpace(GPoint2(20, 40), 1.0f, kMask, ignore, spot));
    EXPECT_TRUE(Same(spot, GPoint2(20, 40)));
    EXPECT_TRUE(services.FindEmptySpace(GPoint2(42, 40), 1.0f, kMask, ignore, spot));
    EXPECT_FALSE(world.GetObstacleBlocks().IsCircleBlocked(GCircle(spot, 0.5f), kMask));
    const int32 mover = Create("units/Rifleman.unit", 10, 10);
    const int32 standing = Create("units/Rifleman.unit", 20, 60);
    World().GetUnit(mover)->MovementMask = kMask;
    ignore.Add(mover);
    EXPECT_TRUE(services.FindEmptySpace(GPoint2(20, 60), 1.0f, kMask, ignore, spot));
    EXPECT_FALSE(Same(spot, GPoint2(20, 60)));
    GArray<int32> others;
    others.Add(standing);
    EXPECT_FALSE(OverlapsUnits(world, spot, *World().GetUnit(mover), others));
    // The mover itself never stands in its own way.
    EXPECT_TRUE(services.FindEmptySpace(GPoint2(10, 10), 1.0f, kMask, ignore, spot));
    EXPECT_TRUE(Same(spot, GPoint2(10, 10)));

    // The end of the game takes the services and the graphs away; a new
    // start installs them again, and they go with the world.
    EXPECT_GT(world.SearchGraphs2.GetCount(), 0);
    StopNavigation(world);
    EXPECT_EQ(&GetRouteServices(world), &GetRouteServices());
    EXPECT_EQ(world.SearchGraphs2.GetCount(), 0);
    StartNavigation(world);
    EXPECT_NE(&GetRouteServices(world), &GetRouteServices());
    Made.reset();
    EXPECT_EQ(&GetRouteServices(World()), &GetRouteServices());
}

// A unit asks its own world's services whether it stands on the map's edge
// (obstacle bit 1), not the process-wide ones, which know no obstacle.
TEST_F(PathRepairTest, AUnitStandsOnTheTerrainEdgeOfItsOwnWorld)
{
    GWorld& world = World();
    StartNavigation(world);
    GArray<GLineSection> edge;
    edge.Add(GLineSection(20, 20, 30, 20));
    edge.Add(GLineSection(30, 20, 30, 30));
    edge.Add(GLineSection(30, 30, 20, 30));
    edge.Add(GLineSection(20, 30, 20, 20));
    world.GetObstacleBlocks().Add(kBlockOwnerWorld, -1, kObstacleClosedTile, edge);
    const int32 on = Create("units/Rifleman.unit", 20, 25);
    const int32 off = Create("units/Rifleman.unit", 50, 50);
    EXPECT_TRUE(world.GetUnit(on)->IsOnTerrainEdge());
    EXPECT_FALSE(world.GetUnit(off)->IsOnTerrainEdge());
}

// A soldier who clicks a roof or entrance door goes down when he stands
// inside a raised block (a building floor, bit 0x800) of his own world,
// and up from anywhere else, also from inside a block of another kind.
TEST_F(PathRepairTest, ADoorClickedFromARaisedBlockLeadsDownElseUp)
{
    GWorld& world = World();
    StartNavigation(world);
    auto square = [&world](float x0, float z0, float x1, float z1, uint16 type) {
        GArray<GLineSection> edges;
        edges.Add(GLineSection(x0, z0, x1, z0));
        edges.Add(GLineSection(x1, z0, x1, z1));
        edges.Add(GLineSection(x1, z1, x0, z1));
        edges.Add(GLineSection(x0, z1, x0, z0));
        world.GetObstacleBlocks().Add(kBlockOwnerUnit, -1, type, edges);
    };
    square(20, 20, 30, 30, kObstacleBuildingFloor);
    square(60, 60, 70, 70, kObstacleLayer);
    Prototypes.Add<GPBasePointUnit>("units/Roof Door.unit", 1.0f).Type = BASEPOINTTYPE_ROOFDOOR;
    Prototypes.Add<GPBasePointUnit>("units/Entrance.unit", 1.0f).Type = BASEPOINTTYPE_ENTRANCEDOOR;
    const int32 roofDoor = Create("units/Roof Door.unit", 25, 21);
    const int32 entrance = Create("units/Entrance.unit", 25, 19);
    struct Case
    {
        float X, Z;
        GTargetTask Task;
    };
    for (const Case& c : {Case{25, 25, TARGET_TASK_MOVE_DOWN}, Case{20.5f, 29.5f, TARGET_TASK_MOVE_DOWN},
                          Case{31, 25, TARGET_TASK_MOVE_UP}, Case{65, 65, TARGET_TASK_MOVE_UP}})
    {
        const int32 soldier = Create("units/Rifleman.unit", c.X, c.Z);
        for (const int32 door : {roofDoor, entrance})
            EXPECT_EQ(world.GetUnit(soldier)->GetDefaultTaskOnUnit(door), c.Task) << c.X << "," << c.Z;
    }
}

// Forty repairs on a field of turned tanks, soldiers and two walls, for a
// soldier and for a vehicle: every output point and flag folds into one
// number, which the repair gave before its shapes were made once per call.
// A faster repair must give the same routes.
TEST_F(PathRepairTest, ManyRepairsGiveTheRoutesTheyAlwaysGave)
{
    for (const auto& box : {std::pair<GPoint2, GPoint2>({30, 30}, {33, 60}), {{55, 10}, {80, 13}}})
    {
        GArray<GLineSection> wall;
        const GPoint2 a = box.first, b = box.second;
        wall.Add(GLineSection(a.x, a.y, b.x, a.y));
        wall.Add(GLineSection(b.x, a.y, b.x, b.y));
        wall.Add(GLineSection(b.x, b.y, a.x, b.y));
        wall.Add(GLineSection(a.x, b.y, a.x, a.y));
        World().GetObstacleBlocks().Add(kBlockOwnerWorld, -1, kObstacleLayer, wall);
    }
    uint32 seed = 7;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * range;
    };
    GArray<int32> units;
    for (int i = 0; i < 30; ++i)
    {
        const bool tank = i % 3 != 0;
        const float x = 8.0f + next(80.0f), z = 8.0f + next(80.0f), dir = next(6.28f);
        units.Add(Create(tank ? "units/Tank.unit" : "units/Rifleman.unit", x, z, 0, dir));
    }
    uint64 hash = 1469598103934665603ull;
    auto fold = [&hash](uint32 value) { hash = (hash ^ value) * 1099511628211ull; };
    int repaired = 0;
    for (int k = 0; k < 40; ++k)
    {
        // Drawn one by one: the order in which a call's arguments are
        // evaluated is the compiler's, and the pinned hash needs one order
        // (z before x, as the hash was first taken).
        auto point = [&next] {
            const float z = 6.0f + next(84.0f);
            const float x = 6.0f + next(84.0f);
            return GPoint2(x, z);
        };
        GArray<GPoint2> route;
        route.Add(point());
        for (int i = 0; i < 3; ++i)
            route.Add(point());
        Repair(route, units, k % 2 == 0);
        // A repair that fails keeps its flags (the caller drops them).
        if (Path.GetCount() > 0)
        {
            ASSERT_EQ(Flags.GetCount(), Path.GetCount());
        }
        repaired += Path.GetCount() > 0 ? 1 : 0;
        fold(uint32(Path.GetCount()));
        for (int32 i = 0; i < Path.GetCount(); ++i)
        {
            uint32 bits[2];
            std::memcpy(&bits[0], &Path[i].x, 4);
            std::memcpy(&bits[1], &Path[i].y, 4);
            fold(bits[0]);
            fold(bits[1]);
            fold(Flags[i] ? 1u : 0u);
        }
    }
    EXPECT_GT(repaired, 20);
    EXPECT_EQ(hash, 0x83d3aa7642e4c6a9ull) << std::hex << hash << std::dec << " repaired " << repaired;
}

namespace
{
// The corridors the reference repair asks: every listed unit by the one-off
// walk, then the obstacles.
class ReferenceRepairCorridors final : public GIGraphCorridors
{
public:
    ReferenceRepairCorridors(const GWorld& world, const GArray<int32>& units, bool infantry)
        : World(world), Units(units), Infantry(infantry)
    {
    }
    bool IsRectFree(float x1, float z1, float x2, float z2, float width) const override
    {
        GOrientedRect rect;
        rect.SetFromSegment(x1, z1, x2, z2, width);
        return FindUnitInRect(World, rect, Units, Infantry) < 0 &&
               !World.GetObstacleBlocks().IsRectBlocked(rect, kMask);
    }

private:
    const GWorld& World;
    const GArray<int32>& Units;
    bool Infantry;
};

// The repair as it was first made, kept as the reference: the whole
// unit-aware graph built at once, every ring pair's corridor asked up
// front, and each blocked leg searched on it (area of 90 round the start,
// no navigation points unless the world's live graph was made with some).
void ReferenceRepair(GWorld& world, const GArray<GPoint2>& route, GArray<int32> units, bool infantry,
                     GArray<GPoint2>& path, GArray<bool>& flags)
{
    path.Clear();
    flags.Clear();
    if (!infantry)
        for (int32 i = units.GetCount() - 1; i >= 0; --i)
            if (world.GetUnit(units[i])->GetPrototype()->IsInfantry())
                units.Remove(i);
    const GCircle area(GVector2(route[0].x, route[0].y), 90.0f);
    const ReferenceRepairCorridors corridors(world, units, infantry);
    GGraph whole;
    bool built = false;
    GArray<GPoint2> detour;
    for (int32 i = 0; i < route.GetCount() - 1;)
    {
        if (corridors.IsRectFree(route[i].x, route[i].y, route[i + 1].x, route[i + 1].y, 1.0f))
        {
            path.Add(route[i + 1]);
            flags.Add(true);
            ++i;
            continue;
        }
        if (!built)
        {
            GArray<GVector2> noPoints;
            GGraph& live = GetLiveSearchGraph(world, world.GetObstacleBlocks(), noPoints, 0.5f, kMask);
            BuildUnitAwareGraph(whole, world, live, area, units, infantry);
            built = true;
        }
        int32 reached = -1;
        for (int32 j = i + 1; j < route.GetCount() && reached < 0; ++j)
        {
            whole.FindPath(route[i].x, route[i].y, route[j].x, route[j].y, corridors, detour);
            if (detour.GetCount() > 0)
                reached = j;
        }
        if (reached < 0)
        {
            path.Clear();
            return;
        }
        for (int32 k = 0; k < detour.GetCount(); ++k)
        {
            path.Add(detour[k]);
            flags.Add(k == detour.GetCount() - 1);
        }
        i = reached;
    }
}
} // namespace

// The repair that asks its corridors only when a search needs them must
// give the reference's points and flags on crowds dense enough that most
// corridors are closed.
TEST_F(PathRepairTest, RepairAskingCorridorsOnDemandGivesTheWholeGraphsRoutes)
{
    GArray<GLineSection> wall;
    wall.Add(GLineSection(40, 20, 44, 20));
    wall.Add(GLineSection(44, 20, 44, 70));
    wall.Add(GLineSection(44, 70, 40, 70));
    wall.Add(GLineSection(40, 70, 40, 20));
    World().GetObstacleBlocks().Add(kBlockOwnerWorld, -1, kObstacleLayer, wall);
    uint32 seed = 11;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * range;
    };
    // A loose field, a packed one and a packed crowd of soldiers.
    struct Crowd
    {
        int32 Count;
        float Spread;
        int32 TankEvery;
    };
    int32 detours = 0, failures = 0;
    for (const Crowd& crowd : {Crowd{30, 80.0f, 2}, Crowd{90, 50.0f, 3}, Crowd{70, 30.0f, 7}})
    {
        GArray<int32> units;
        for (int32 i = 0; i < crowd.Count; ++i)
        {
            const float x = 48.0f - crowd.Spread * 0.5f + next(crowd.Spread);
            const float z = 48.0f - crowd.Spread * 0.5f + next(crowd.Spread);
            const float dir = next(6.28f);
            units.Add(Create(i % crowd.TankEvery == 0 ? "units/Tank.unit" : "units/Rifleman.unit", x, z, 0, dir));
        }
        for (int32 k = 0; k < 30; ++k)
        {
            GArray<GPoint2> route;
            for (int32 i = 0; i < 6; ++i)
            {
                const float x = 4.0f + next(88.0f);
                const float z = 4.0f + next(88.0f);
                route.Add(GPoint2(x, z));
            }
            const bool infantry = k % 2 == 0;
            GArray<GPoint2> expected;
            GArray<bool> expectedFlags;
            ReferenceRepair(World(), route, units, infantry, expected, expectedFlags);
            Repair(route, units, infantry);
            ASSERT_EQ(Path.GetCount(), expected.GetCount()) << "crowd of " << crowd.Count << ", route " << k;
            if (Path.GetCount() == 0)
            {
                ++failures;
                continue;
            }
            ASSERT_EQ(Flags.GetCount(), expectedFlags.GetCount());
            for (int32 i = 0; i < Path.GetCount(); ++i)
            {
                EXPECT_TRUE(Same(Path[i], expected[i])) << "crowd of " << crowd.Count << ", route " << k << ", point " << i;
                EXPECT_EQ(Flags[i], expectedFlags[i]);
            }
            detours += std::count(&Flags[0], &Flags[0] + Flags.GetCount(), false) > 0 ? 1 : 0;
        }
    }
    // The fixtures must exercise detours, not only free legs.
    EXPECT_GT(detours, 20) << failures << " failed";
}

namespace
{
// Units laid out to make the repair's searches long or close: what each
// layout puts on the map of 96 x 96.
struct CrowdLayout
{
    const char* Name;
    void (*Place)(const std::function<void(const char*, float, float, float)>& add);
};
} // namespace

// The repair searches only the nodes that could matter to a search (by
// their distances from its start and to its goal) and widens that part
// when a left-out node might have: detours far longer than the straight
// way, crowds strung along it where many nodes tie, goals no route
// reaches, and live nodes of navigation points (cheaper edges) must all
// give the whole graph's points and flags.
TEST_F(PathRepairTest, RepairOnPartsOfTheGraphGivesTheWholeGraphsRoutes)
{
    const CrowdLayout layouts[] = {
        {"a wall of tanks with its one gap far off",
         [](const auto& add)
         {
             for (float x = 2.0f; x <= 84.0f; x += 3.0f)
                 add("units/Tank.unit", x, 48.0f, 1.5707964f);
         }},
        {"a file of soldiers along the straight way and a tank on either side",
         [](const auto& add)
         {
             for (float z = 20.0f; z <= 76.0f; z += 1.5f)
                 add("units/Rifleman.unit", 48.0f, z, 0.0f);
             add("units/Tank.unit", 44.0f, 48.0f, 0.0f);
             add("units/Tank.unit", 52.0f, 48.0f, 0.0f);
         }},
        {"a ring of tanks round the middle",
         [](const auto& add)
         {
             for (int32 k = 0; k < 24; ++k)
             {
                 const float a = float(k) * 0.2617994f;
                 add("units/Tank.unit", 48.0f + 14.0f * std::cos(a), 48.0f + 14.0f * std::sin(a), a);
             }
         }},
        {"a packed square of soldiers and tanks",
         [](const auto& add)
         {
             for (int32 i = 0; i < 10; ++i)
                 for (int32 j = 0; j < 10; ++j)
                     add((i + j) % 5 == 0 ? "units/Tank.unit" : "units/Rifleman.unit", 30.0f + 4.0f * float(i),
                         30.0f + 4.0f * float(j), 0.3f * float(i));
         }},
        {"a lattice of soldiers over most of the map, every third row of tanks",
         [](const auto& add)
         {
             // Most rings lie far beyond any one leg, and the lattice's
             // equal spacing makes many of their distances tie.
             for (int32 i = 0; i < 11; ++i)
                 for (int32 j = 0; j < 11; ++j)
                     add(j % 3 == 1 ? "units/Tank.unit" : "units/Rifleman.unit", 10.5f + 7.5f * float(i),
                         10.5f + 7.5f * float(j), j % 3 == 1 ? 1.5707964f : 0.0f);
         }},
    };
    // Routes across the middle, round it, into it and along the edge.
    const GArray<GPoint2> routes[] = {
        Route({{40, 30}, {40, 66}}),
        Route({{48, 10}, {48, 86}}),
        Route({{10, 48}, {86, 48}, {48, 86}}),
        Route({{48, 48}, {90, 90}}),
        Route({{20, 20}, {76, 76}, {20, 76}, {76, 20}}),
        Route({{6, 6}, {6, 90}, {90, 90}}),
    };
    int32 detours = 0, failures = 0;
    for (const CrowdLayout& layout : layouts)
    {
        GArray<int32> units;
        layout.Place([&](const char* type, float x, float z, float dir) { units.Add(Create(type, x, z, 0, dir)); });
        for (int32 k = 0; k < int32(std::size(routes)); ++k)
            for (const bool infantry : {true, false})
            {
                GArray<GPoint2> expected;
                GArray<bool> expectedFlags;
                ReferenceRepair(World(), routes[k], units, infantry, expected, expectedFlags);
                Repair(routes[k], units, infantry);
                ASSERT_EQ(Path.GetCount(), expected.GetCount()) << layout.Name << ", route " << k << ", " << infantry;
                failures += Path.GetCount() == 0 ? 1 : 0;
                for (int32 i = 0; i < Path.GetCount(); ++i)
                {
                    EXPECT_TRUE(Same(Path[i], expected[i])) << layout.Name << ", route " << k << ", point " << i;
                    EXPECT_EQ(Flags[i], expectedFlags[i]) << layout.Name << ", route " << k << ", point " << i;
                }
                detours += std::count(&Flags[0], &Flags[0] + Flags.GetCount(), false) > 0 ? 1 : 0;
            }
        for (int32 unit : units)
            World().RemoveUnit(unit);
    }
    // Detours of every kind, and routes no repair finds.
    EXPECT_GT(detours, 20);
    EXPECT_GT(failures, 0);
}

// Live nodes at navigation points make their edges cheaper than their
// length, so distances bound nothing there: the repair still gives the
// whole graph's routes.
TEST_F(PathRepairTest, RepairBesideNavigationPointsGivesTheWholeGraphsRoutes)
{
    GArray<GVector2> points;
    for (float x = 12.0f; x <= 84.0f; x += 12.0f)
    {
        points.Add(GVector2(x, 40.0f));
        points.Add(GVector2(x, 56.0f));
    }
    GetLiveSearchGraph(World(), World().GetObstacleBlocks(), points, 0.5f, kMask);
    GArray<int32> units;
    for (float x = 6.0f; x <= 80.0f; x += 3.0f)
        units.Add(Create("units/Tank.unit", x, 48.0f, 0, 1.5707964f));
    int32 detours = 0;
    for (const GArray<GPoint2>& route : {Route({{30, 30}, {30, 66}}), Route({{12, 40}, {84, 56}}),
                                         Route({{60, 20}, {20, 76}, {70, 70}})})
    {
        GArray<GPoint2> expected;
        GArray<bool> expectedFlags;
        ReferenceRepair(World(), route, units, true, expected, expectedFlags);
        Repair(route, units, true);
        ASSERT_EQ(Path.GetCount(), expected.GetCount());
        for (int32 i = 0; i < Path.GetCount(); ++i)
        {
            EXPECT_TRUE(Same(Path[i], expected[i])) << "point " << i;
            EXPECT_EQ(Flags[i], expectedFlags[i]);
        }
        detours += std::count(&Flags[0], &Flags[0] + Flags.GetCount(), false) > 0 ? 1 : 0;
    }
    EXPECT_EQ(detours, 3);
}
