/*
 * Checks the world's queries on placed paths: the nearest node, the nearest point on the segments
 * and the distance to it. Each test adds its own paths with AddWorldPath, whose returned index is
 * what the queries take. Results come back through out-parameters beside the return value, so both
 * are compared. A path without nodes still counts as a path, while an index that names none is
 * refused.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "../WorldTestSupport.h"

namespace
{
class PlacedPathsTest : public WorldTest
{
};
} // namespace

TEST_F(PlacedPathsTest, NearestNodeWithAndWithoutTheBound)
{
    const int32 path = AddWorldPath({{0, 0}, {10, 0}, {20, 0}});
    const struct
    {
        GVector2 point;
        bool bounded;
        int32 position;
        // When the bound rules out every node, the bound itself comes back here: 16 * 2 / 3, about
        // 10.67, with position -1.
        float distSq;
    } cases[] = {
        {{9, 3}, false, 1, 10.0f},
        {{9, 3}, true, 1, 10.0f},
        // 3.3 units away: squared 10.89 is past the bound of 10 2/3.
        {{23.3f, 0}, true, -1, 16.0f * 2.0f / 3.0f},
        {{23.3f, 0}, false, 2, 3.3f * 3.3f},
        // Equal distances: the first entry wins.
        {{5, 0}, false, 0, 25.0f},
    };
    for (const auto& c : cases)
    {
        // No squared distance can be negative, so a query that left this untouched would fail the
        // comparison.
        float distSq = -1;
        EXPECT_EQ(World().GetNearestWPathNode(c.point, path, distSq, c.bounded), c.position) << c.point.x;
        EXPECT_NEAR(distSq, c.distSq, 1e-4) << c.point.x;
    }
}

TEST_F(PlacedPathsTest, NearestPointAndDistanceOnTheSegments)
{
    // The point (2, 8) tells an open path from a closed one: a segment from (10, 10) back to (0,
    // 0) would pass (5, 5), only sqrt(18) away, instead of the 8 to (2, 0).
    const int32 open = AddWorldPath({{0, 0}, {10, 0}, {10, 10}});
    // Back and forth over two nodes: the closing segment is the same one
    // backwards.
    const int32 closedTwo = AddWorldPath({{0, 20}, {10, 20}}, GWPath::kBackAndForth);
    const int32 closedThree = AddWorldPath({{0, 40}, {10, 40}, {10, 50}}, GWPath::kBackAndForth);
    const int32 single = AddWorldPath({{7, 7}});
    const int32 empty = AddWorldPath({});
    const struct
    {
        int32 path;
        GVector2 point;
        GVector2 nearest;
        float distance;
    } cases[] = {
        {open, {5, -3}, {5, 0}, 3},
        {open, {13, 4}, {10, 4}, 3},
        {open, {2, 8}, {2, 0}, 8}, // no closing segment
        {closedTwo, {4, 23}, {4, 20}, 3},
        {closedThree, {2, 48}, {5, 45}, std::sqrt(18.0f)}, // on the closing segment
        {single, {7, 10}, {7, 7}, 3},
    };
    for (const auto& c : cases)
    {
        GVector2 nearest;
        float distance = 0;
        ASSERT_TRUE(World().GetNearestPathPoint(c.path, c.point, nearest));
        ASSERT_TRUE(World().GetPathDistance(c.point, c.path, distance));
        EXPECT_NEAR(nearest.x, c.nearest.x, 1e-4) << c.path;
        EXPECT_NEAR(nearest.y, c.nearest.y, 1e-4) << c.path;
        EXPECT_NEAR(distance, c.distance, 1e-4) << c.path;
    }
    // Both start at values that the calls must replace: for an empty path the point becomes (0, 0)
    // and the distance FLT_MAX.
    GVector2 nearest(5, 5);
    float distance = 0;
    ASSERT_TRUE(World().GetNearestPathPoint(empty, {3, 3}, nearest));
    ASSERT_TRUE(World().GetPathDistance({3, 3}, empty, distance));
    EXPECT_EQ(nearest.x, 0);
    EXPECT_EQ(nearest.y, 0);
    EXPECT_EQ(distance, FLT_MAX);
}

TEST_F(PlacedPathsTest, AnIndexNamingNoPathIsRefused)
{
    const int32 path = AddWorldPath({{0, 0}, {10, 0}});
    const int32 removed = AddWorldPath({{0, 0}});
    World().Paths.Remove(removed);
    // A slot emptied by Remove, a negative index and one past the end.
    for (int32 bad : {removed, -1, 99})
    {
        GVector2 nearest;
        float value;
        EXPECT_EQ(World().GetNearestWPathNodeIndex({1, 1}, bad, false), -1) << bad;
        EXPECT_FALSE(World().GetNearestPathPoint(bad, {1, 1}, nearest)) << bad;
        EXPECT_FALSE(World().GetPathDistance({1, 1}, bad, value)) << bad;
    }
    // Removing the second path leaves the first one's index good: (9, 1) is sqrt(2) from node 1
    // and sqrt(82) from node 0.
    EXPECT_EQ(World().GetNearestWPathNodeIndex({9, 1}, path, false), 1);
}
