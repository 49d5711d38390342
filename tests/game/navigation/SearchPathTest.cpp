/*
 * Plans routes past a single wall and checks the points, the warnings and the graphs left in the
 * world. The obstacles are the fixture's own set, passed to SearchPathA, while the graphs it makes
 * collect in the world's SearchGraphs2. The tests cover a route round the wall, ends that are not
 * free, and a stored graph taken in place of a new one. TearDown releases the graphs while the
 * world still exists.
 */
#include <gtest/gtest.h>

#include "../WorldTestSupport.h"
#include "NavigationTestSupport.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"

namespace
{
class SearchPathTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        WorldWithMap(64, 64);
        Obstacles.Reset(64, 64);
        // A wall up from the bottom edge to z = 48.
        GArray<GLineSection> wall;
        // The wall fills x 28 to 36, so on the 64 by 64 map the only way past is the 16 units
        // above z = 48.
        wall.Add(GLineSection(28, 0, 36, 0));
        wall.Add(GLineSection(36, 0, 36, 48));
        wall.Add(GLineSection(36, 48, 28, 48));
        wall.Add(GLineSection(28, 48, 28, 0));
        Obstacles.Add(kBlockOwnerWorld, -1, kObstacleWater, wall);
    }
    void TearDown() override
    {
        ReleaseSearchGraphs(World());
        WorldTest::TearDown();
    }
    // Uses the 2.0 radius that the checked route is planned with; a smaller one would let legs
    // pass that cut too close.
    bool LegFree(float x1, float z1, float x2, float z2) const
    {
        GOrientedRect rect;
        rect.SetFromSegment(x1, z1, x2, z2, 2.0f);
        return !Obstacles.IsRectBlocked(rect, kObstacleWater);
    }
    GObstacleBlocks Obstacles;
    GArray<GVector2> NoPoints;
};
} // namespace

TEST_F(SearchPathTest, RoutesAroundTheWallOnFreeLegs)
{
    GArray<GPoint2> path;
    SearchPathA(World(), Obstacles, NoPoints, 8, 8, 56, 8, 2.0f, kObstacleWater, path);
    ASSERT_GE(path.GetCount(), 2);
    EXPECT_EQ(path[path.GetCount() - 1].x, 56);
    EXPECT_EQ(path[path.GetCount() - 1].y, 8);
    // The path leaves out the start, so the first leg is measured from here.
    float x = 8, z = 8;
    bool wentOver = false;
    for (const GPoint2& p : path)
    {
        EXPECT_TRUE(LegFree(x, z, p.x, p.y)) << p.x << "," << p.y;
        wentOver |= p.y > 48;
        x = p.x;
        z = p.y;
    }
    EXPECT_TRUE(wentOver);
    // The graph is made once per radius and mask.
    ASSERT_EQ(World().SearchGraphs2.GetCount(), 1);
    // Another goal with the same radius and mask uses the graph again; only the change to radius 3
    // adds a second one.
    SearchPathA(World(), Obstacles, NoPoints, 8, 8, 56, 20, 2.0f, kObstacleWater, path);
    EXPECT_EQ(World().SearchGraphs2.GetCount(), 1);
    SearchPathA(World(), Obstacles, NoPoints, 8, 8, 56, 20, 3.0f, kObstacleWater, path);
    EXPECT_EQ(World().SearchGraphs2.GetCount(), 2);
}

TEST_F(SearchPathTest, OccupiedEndsWarnAndGiveNoPath)
{
    // Two ends lie inside the wall. The others are too near the map's edge for a radius of 2: x =
    // 0.5 leaves half a unit and x = 64 none.
    const struct
    {
        float sx, sz, gx, gz;
        const char* warning;
    } cases[] = {
        {30, 10, 56, 8, "SearcPath with occupied start_point:(30.000000 10.000000)"},
        {0.5f, 10, 56, 8, "SearcPath with occupied start_point:(0.500000 10.000000)"},
        {8, 8, 35, 47.5f, "SearcPath with occupied end_point:(35.000000, 47.500000)"},
        {8, 8, 64, 8, "SearcPath with occupied end_point:(64.000000, 8.000000)"},
    };
    for (const auto& c : cases)
    {
        GArray<GPoint2> path;
        // A leftover entry shows that a refused search empties the path.
        path.AddEmpty();
        SearchPathA(World(), Obstacles, NoPoints, c.sx, c.sz, c.gx, c.gz, 2.0f, kObstacleWater, path);
        EXPECT_EQ(path.GetCount(), 0) << c.warning;
        EXPECT_NE(Log().find(c.warning), std::string::npos) << c.warning;
    }
    // The ends are checked before a graph is made, so refused searches leave none behind.
    EXPECT_EQ(World().SearchGraphs2.GetCount(), 0);
}

TEST_F(SearchPathTest, AStoredGraphIsCopiedInsteadOfBuilt)
{
    // One stored node at the top: the only way over is through it.
    GGraph* stored = new GGraph();
    World().SearchGraphs.Add(stored);
    // The radius differs from the 2.0 asked for below, yet the graph is taken: here the mask
    // matches and the radius need not.
    stored->Radius = 1.0f;
    stored->Mask = kObstacleWater;
    const int32 node = stored->Nodes.AddEmpty();
    stored->Nodes[node].X = 32;
    stored->Nodes[node].Z = 56;
    GArray<GPoint2> path;
    // The leg from (8, 40) to (32, 56) is at z = 53.3 where the wall begins at x = 28, about 4.4
    // from the corner and so clear of the radius.
    SearchPathA(World(), Obstacles, NoPoints, 8, 40, 56, 40, 2.0f, kObstacleWater, path);
    ASSERT_EQ(World().SearchGraphs2.GetCount(), 1);
    // Still one node after the search: nothing was built from the wall's corners, and the route's
    // ends do not stay in the graph.
    EXPECT_EQ(World().SearchGraphs2[0]->Nodes.GetCount(), 1);
    ASSERT_EQ(path.GetCount(), 2);
    EXPECT_EQ(path[0].x, 32);
    EXPECT_EQ(path[0].y, 56);
}
