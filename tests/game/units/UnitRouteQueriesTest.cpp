// What the AI groups and the scripts ask of a unit about the ground: whether
// a point can be reached (a free straight corridor, else a route search) and
// whether the terrain edge binds the unit.
#include <vector>

#include "DriverTestSupport.h"
#include "game/units/unit/TerrainEdge.h"

namespace
{
class UnitRouteQueriesTest : public DriverTest
{
protected:
    // A closed square about (x, z): the terrain-edge obstacle type.
    void AddEdge(float x, float z, float half)
    {
        GArray<GLineSection> edges;
        edges.Add(GLineSection(x - half, z - half, x + half, z - half));
        edges.Add(GLineSection(x + half, z - half, x + half, z + half));
        edges.Add(GLineSection(x + half, z + half, x - half, z + half));
        edges.Add(GLineSection(x - half, z + half, x - half, z - half));
        Routes.Blocks.Add(kBlockOwnerWorld, -1, kObstacleClosedTile, edges);
    }
};

TEST_F(UnitRouteQueriesTest, APointIsReachableStraightOrThroughARouteSearch)
{
    struct Case
    {
        const char* What;
        std::vector<float> Box; // x1, z1, x2, z2 of water; empty for none
        bool GraphFails;
        bool Reachable;
        int Searches;
    };
    const Case cases[] = {
        {"open ground: no search", {}, true, true, 0},
        {"water beside the corridor", {60.0f, 70.0f, 70.0f, 80.0f}, true, true, 0},
        {"water across the corridor and no route round it", {60.0f, 45.0f, 62.0f, 55.0f}, false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Map();
        Routes.Blocks.Reset(256, 256);
        Routes.GraphSearches = 0;
        Routes.GraphFails = c.GraphFails;
        if (!c.Box.empty())
            Routes.AddBox(c.Box[0], c.Box[1], c.Box[2], c.Box[3]);
        GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
        EXPECT_EQ(soldier.IsPointReachable(GPoint2(80.0f, 50.0f)), c.Reachable);
        EXPECT_EQ(Routes.GraphSearches, c.Searches);
    }
}

TEST_F(UnitRouteQueriesTest, TheTerrainEdgeBindsAUnitOnlyOnceItIsClearOfIt)
{
    Map();
    AddEdge(20.0f, 20.0f, 2.0f);
    struct Case
    {
        const char* What;
        float X;
        bool MayCross;
        uint16 Before;
        uint16 After; // bit 0 of the mask
        bool Inside;
    };
    const Case cases[] = {
        {"clear of the edge: bound", 60.0f, false, 0, 1, true},
        {"on the edge: not yet", 20.0f, false, 0, 0, false},
        {"allowed to cross: the edge lets it go", 60.0f, true, 1, 0, false},
        {"allowed to cross on the edge", 20.0f, true, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        GUnit& tank = Create("units/Tank.unit", c.X, 20.0f);
        tank.MovementMask = uint16((tank.MovementMask & ~1) | c.Before);
        tank.InsidePlayableArea = false;
        tank.CanMoveOn_VB_TERRAIN_EDGE_Flag = c.MayCross;
        RefreshTerrainEdgeMask(tank);
        EXPECT_EQ(tank.MovementMask & 1, c.After);
        EXPECT_EQ(tank.InsidePlayableArea, c.Inside);
        World().RemoveUnit(tank.WorldIdx);
    }
}
} // namespace
