// What blocks a sight line before any unit does: the terrain's height tree
// and the smoke clouds, with the smoke list's saved form.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "SightTestSupport.h"
#include "core/io/Stream.h"
#include "game/logic/frame/HeightTree.h"
#include "game/world/state/Smokes.h"

namespace
{
// --- The height tree -----------------------------------------------------------------

// The tree as explicit nodes, built as the rule reads: the yardstick the
// compact layout must answer exactly like.
struct ExplicitTree
{
    // In the order they are built: a node, its whole first child, then its second. The root is
    // node 0 and can be nobody's child, so a Child0 of 0 marks a leaf.
    std::vector<GHeightTreeNode> Nodes;
    std::function<float(int32, int32)> Corner;
    // Builds the node for the cells from (x0, z0) to (x1, z1), returns its index and hands its
    // value up. The longer side is halved, x on a tie, until one cell is left: 2 x 2 splits at x =
    // 1, then each 1 x 2 half at z = 1, which makes 7 nodes. A leaf holds the lowest of its four
    // corners and an inner node the larger of its children, so no cell under a node has a value
    // above the node's own.
    int32 Build(int32 x0, int32 z0, int32 x1, int32 z1, float* value)
    {
        // Kept as an index because building the children grows the vector and may move the nodes;
        // a reference is taken only after both are built.
        const int32 self = int32(Nodes.size());
        Nodes.emplace_back();
        const int32 dx = x1 - x0, dz = z1 - z0;
        float a = 0.0f, b = 0.0f;
        if (dz > dx || dx > 1)
        {
            const bool alongZ = dz > dx;
            const int32 m = alongZ ? z0 + dz / 2 : x0 + dx / 2;
            const int32 c0 = alongZ ? Build(x0, z0, x1, m, &a) : Build(x0, z0, m, z1, &a);
            const int32 c1 = alongZ ? Build(x0, m, x1, z1, &b) : Build(m, z0, x1, z1, &b);
            GHeightTreeNode& node = Nodes[self];
            node.Axis = alongZ ? 1 : 0;
            node.Split = float(m);
            node.Child0 = c0;
            node.Child1 = c1;
            node.Value = a > b ? a : b;
        }
        else
            Nodes[self].Value = std::min({Corner(x0, z1), Corner(x1, z1), Corner(x0, z0), Corner(x1, z0)});
        *value = Nodes[self].Value;
        return self;
    }
    // Answers whether the segment dips under the value of a cell it passes, cutting it at the
    // splits on the way down.
    bool Below(GVector3 p1, GVector3 p2, int32 n) const
    {
        const GHeightTreeNode& node = Nodes[n];
        // Height changes evenly along a segment, so if neither end is under the value, no point
        // between is. An end exactly at the value does not count as under it.
        if (!(node.Value > p1.y) && !(node.Value > p2.y))
            return false;
        if (node.Child0 == 0)
            return true;
        const float c1 = node.Axis ? p1.z : p1.x, c2 = node.Axis ? p2.z : p2.x, s = node.Split;
        // The product is negative only when the ends lie on opposite sides. With the split at 1,
        // ends at 0.5 and 1.5 give -0.25 and the segment is cut at t = 0.5; an end at 1 gives 0
        // and it stays whole. The margin also keeps c2 - c1 away from zero in the division.
        if ((c2 - s) * (c1 - s) <= -1e-6f)
        {
            const float t = (s - c1) / (c2 - c1);
            const GVector3 m(p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y), p1.z + t * (p2.z - p1.z));
            // The part that starts at p1 goes to the child on p1's side, the rest to the other.
            return c1 < s ? Below(p1, m, node.Child0) || Below(m, p2, node.Child1)
                          : Below(p1, m, node.Child1) || Below(m, p2, node.Child0);
        }
        // The start alone picks the child, and a start exactly on the split takes Child1.
        return Below(p1, p2, c1 < s ? node.Child0 : node.Child1);
    }
};

// The compact tree and the explicit one over the same corner heights, w x h
// cells (the explicit walk reads the heights while it lives).
void BuildBoth(const std::vector<float>& heights, int32 w, int32 h, GHeightTree& tree, ExplicitTree& reference)
{
    // A row has w + 1 corners, one more than its cells.
    auto corner = [&heights, w](int32 x, int32 z) { return heights[z * (w + 1) + x]; };
    tree.Build(w, h, corner);
    reference.Corner = corner;
    // Receives the root's value, which Nodes[0] holds as well.
    float root;
    reference.Build(0, 0, w, h, &root);
}

TEST(HeightTree, NodeLayoutOnTinyFields)
{
    struct Case
    {
        const char* what;
        int32 width, height;
        std::function<float(int32, int32)> corner;
        std::vector<float> values;
    };
    // Values are listed in node order: root, first child with all below it, then the second. The
    // flat 2 x 2 field has one root, two halves and four cells. In the 1 x 1 field the corners are
    // 0, 1, 2 and 3, and the leaf takes the lowest.
    const std::vector<Case> cases = {
        {"1 x 1 is one leaf", 1, 1, [](int32 x, int32 z) { return float(x + 2 * z); }, {0.0f}},
        {"flat", 2, 2, [](int32, int32) { return 3.0f; }, {3, 3, 3, 3, 3, 3, 3}},
        // Cells [0,1] and [1,2] along x; the deep corner (0, 0) sinks the
        // first cell to -5, the root takes the larger.
        {"deep corner", 2, 1, [](int32 x, int32 z) { return x == 0 && z == 0 ? -5.0f : 1.0f; }, {1, -5, 1}},
    };
    for (const Case& c : cases)
    {
        GHeightTree tree;
        tree.Build(c.width, c.height, c.corner);
        // Stops here on a wrong count, because the loop below indexes the expected values by node.
        ASSERT_EQ(tree.GetNodeCount(), int32(c.values.size())) << c.what;
        for (int32 i = 0; i < tree.GetNodeCount(); ++i)
            EXPECT_EQ(tree.GetNode(i).Value, c.values[i]) << c.what << " node " << i;
    }
    GHeightTree single;
    single.Build(1, 1, [](int32, int32) { return 0.0f; });
    EXPECT_EQ(single.GetNode(0).Child0, 0) << "a leaf";

    GHeightTree empty;
    // The corners are high enough to block the line below if a tree were built from them.
    empty.Build(0, 16, [](int32, int32) { return 100.0f; });
    EXPECT_TRUE(empty.IsEmpty()) << "a map without area has no tree";
    EXPECT_FALSE(empty.SegmentBelowTerrain(GVector3(1, 0, 1), GVector3(5, 0, 5)));
}

TEST(HeightTree, CompactLayoutAnswersLikeExplicitNodes)
{
    // A fixed seed draws the same heights and lines on each run with the same library.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(0.0f, 10.0f);
    // The odd sizes give uneven halves: 5 cells split into 2 and 3.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{16, 16}, std::pair{33, 20}})
    {
        std::vector<float> heights((w + 1) * (h + 1));
        for (float& v : heights)
            v = height(random);
        GHeightTree tree;
        ExplicitTree reference;
        BuildBoth(heights, w, h, tree, reference);
        ASSERT_EQ(tree.GetNodeCount(), int32(reference.Nodes.size()));
        for (int32 i = 0; i < tree.GetNodeCount(); ++i)
        {
            // Exact comparison is right for the values: both trees pick among the same corner
            // heights, and taking a minimum or maximum does no rounding.
            const GHeightTreeNode a = tree.GetNode(i), b = reference.Nodes[i];
            ASSERT_EQ(a.Value, b.Value) << i;
            ASSERT_EQ(a.Child0, b.Child0) << i;
            ASSERT_EQ(a.Child1, b.Child1) << i;
            ASSERT_EQ(a.Split, b.Split) << i;
            ASSERT_EQ(a.Axis, b.Axis) << i;
        }
        // Line ends reach 12 while the ground stays under 10, so both blocked and clear lines come
        // up.
        std::uniform_real_distribution<float> x(0.0f, float(w)), z(0.0f, float(h)), y(0.0f, 12.0f);
        int blocked = 0;
        for (int i = 0; i < 2000; ++i)
        {
            const GVector3 p1(x(random), y(random), z(random)), p2(x(random), y(random), z(random));
            const bool below = tree.SegmentBelowTerrain(p1, p2);
            ASSERT_EQ(below, reference.Below(p1, p2, 0)) << i;
            blocked += below;
        }
        EXPECT_GT(blocked, 100) << "the lines must meet the ground often enough to test anything";
        // Above every height: never blocked, however long.
        EXPECT_FALSE(tree.SegmentBelowTerrain(GVector3(-50, 10.5f, -50), GVector3(500, 10.5f, 400)));
    }
}

// Lines the random ones above seldom draw: on whole-unit heights and cell
// corners (ties with a cell's value, ends on a split), straight up, of no
// length, beyond the map and along its edges, crossing the whole map. The
// descent must answer each as the recursive walk of the explicit nodes.
TEST(HeightTree, AwkwardLinesAnswerLikeTheExplicitWalk)
{
    std::mt19937 random(20261217);
    for (auto [w, h] : {std::pair{7, 5}, std::pair{64, 64}, std::pair{96, 40}})
    {
        // Whole heights on a ridge along z with noise: many ties.
        std::vector<float> heights((w + 1) * (h + 1));
        // The noise runs from 0 to 4, and the three columns around w / 2 get 4 more, so the ridge
        // reaches at most 8. For w = 7 those are columns 2 to 4.
        for (int32 z = 0; z <= h; ++z)
            for (int32 x = 0; x <= w; ++x)
                heights[z * (w + 1) + x] = float((x * 7 + z * 3) % 5) + (std::abs(x - w / 2) < 2 ? 4.0f : 0.0f);
        GHeightTree tree;
        ExplicitTree reference;
        BuildBoth(heights, w, h, tree, reference);

        // Levels 0 to 16 are halved in onCorner, giving heights from 0 to 8 in steps of a half,
        // which often equal a cell's value.
        std::uniform_int_distribution<int32> cornerX(0, w), cornerZ(0, h), level(0, 16);
        // Reaches half a map beyond each side, so some ends lie outside the tree's cells.
        std::uniform_real_distribution<float> anyX(-0.5f * float(w), 1.5f * float(w)),
            anyZ(-0.5f * float(h), 1.5f * float(h)), anyY(-1.0f, 9.0f);
        auto onCorner = [&] { return GVector3(float(cornerX(random)), 0.5f * float(level(random)), float(cornerZ(random))); };
        auto anywhere = [&] { return GVector3(anyX(random), anyY(random), anyZ(random)); };
        // Each kind draws its lines through a function, so all of them share the one generator and
        // the loop below can treat them alike.
        struct Kind
        {
            const char* what;
            std::function<std::pair<GVector3, GVector3>()> line;
        };
        const std::vector<Kind> kinds = {
            {"corners at whole and half heights", [&] { return std::pair{onCorner(), onCorner()}; }},
            {"one end on a corner", [&] { return std::pair{onCorner(), anywhere()}; }},
            {"straight up", [&] {
                 // Both ends have the same x and z, so the product at a split is a square, never
                 // negative; the line goes down to a single cell without being cut.
                 const GVector3 p = anywhere();
                 return std::pair{p, GVector3(p.x, p.y + 3.0f, p.z)};
             }},
            {"no length", [&] {
                 // Equal ends would make the division in the cut 0 / 0; the test on the product
                 // keeps such a line from getting there.
                 const GVector3 p = random() % 2 ? anywhere() : onCorner();
                 return std::pair{p, p};
             }},
            {"along a split or an edge", [&] {
                 // With x fixed on a corner column the line can lie exactly on a split along x,
                 // where the start rule alone picks the child. About a third of the draws are
                 // forced onto the map's edge at 0.
                 const float x = float(random() % 3 == 0 ? 0 : cornerX(random));
                 return std::pair{GVector3(x, anyY(random), anyZ(random)), GVector3(x, anyY(random), anyZ(random))};
             }},
            {"grazing a whole height", [&] {
                 // Integer division gives whole heights from 0 to 8, so the line is often level
                 // with a cell's value, and a tie must not block.
                 const float y = float(level(random) / 2);
                 return std::pair{GVector3(anyX(random), y, anyZ(random)), GVector3(anyX(random), y, anyZ(random))};
             }},
            {"across the whole map", [&] {
                 // Starts one unit before the map and ends one past it, so it has to cross every
                 // split along x that it meets.
                 return std::pair{GVector3(-1.0f, anyY(random), anyZ(random)),
                                  GVector3(float(w) + 1.0f, anyY(random), anyZ(random))};
             }},
        };
        for (const Kind& kind : kinds)
        {
            // Both results are counted, since agreement would mean little if a kind of line gave
            // nearly always the same answer.
            int32 blocked = 0, clear = 0;
            for (int32 i = 0; i < 3000; ++i)
            {
                const auto [p1, p2] = kind.line();
                const bool below = tree.SegmentBelowTerrain(p1, p2);
                ASSERT_EQ(below, reference.Below(p1, p2, 0))
                    << kind.what << " on " << w << " x " << h << ": (" << p1.x << ", " << p1.y << ", " << p1.z
                    << ") to (" << p2.x << ", " << p2.y << ", " << p2.z << ")";
                (below ? blocked : clear) += 1;
            }
            EXPECT_GT(blocked, 100) << kind.what << ": the ground must stop some lines";
            EXPECT_GT(clear, 100) << kind.what << ": and let some pass";
        }
    }
}

TEST(HeightTree, SegmentEndingOnASplitIsNotSplit)
{
    // Two cells along x, split at x = 1: the first low, the second high.
    GHeightTree tree;
    // The first cell has corners at 0 and 10 and takes the lower, 0; the second has 10 at all
    // four. A line at height 5 is therefore blocked by the second alone.
    tree.Build(2, 1, [](int32 x, int32) { return x == 0 ? 0.0f : 10.0f; });
    ASSERT_EQ(tree.GetNode(0).Split, 1.0f);
    // Ends exactly on the split: only the first cell is asked.
    EXPECT_FALSE(tree.SegmentBelowTerrain(GVector3(0.5f, 5, 0.5f), GVector3(1.0f, 5, 0.5f)));
    // Crossing it reaches the high cell.
    EXPECT_TRUE(tree.SegmentBelowTerrain(GVector3(0.5f, 5, 0.5f), GVector3(1.5f, 5, 0.5f)));
}

// --- Smoke -----------------------------------------------------------------------------

TEST(Smokes, PointsAndSegments)
{
    GSmokeList smokes;
    // The four numbers are the centre's x and z, the radius and the top.
    const int32 cloud = smokes.Add({10.0f, 10.0f, 2.0f, 3.0f});
    // The radius and the top are both exclusive: x = 12 is exactly 2 from the centre and y = 3 is
    // level with the top, and both are outside. There is no lower limit, so y = -50 is inside.
    struct Case
    {
        float x, y, z;
        bool inside;
    } cases[] = {
        {10, 0, 10, true}, {11.9f, 2.9f, 10, true}, {12, 0, 10, false}, {10, 3, 10, false}, {10, -50, 8.5f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smokes.IsPointInSmoke(c.x, c.y, c.z), c.inside) << c.x << " " << c.y << " " << c.z;
    EXPECT_TRUE(smokes.BlocksSegment(GVector3(0, 1, 10), GVector3(20, 1, 10)));
    EXPECT_FALSE(smokes.BlocksSegment(GVector3(0, 4, 10), GVector3(20, 4, 10))) << "over the top";
    // Moves the cloud under the same index, so its old place must be clear at once.
    EXPECT_TRUE(smokes.Set(cloud, {30.0f, 30.0f, 1.0f, 3.0f}));
    EXPECT_FALSE(smokes.IsPointInSmoke(10, 0, 10));
    EXPECT_TRUE(smokes.Remove(cloud));
    EXPECT_FALSE(smokes.Remove(cloud));
    // Slot 5 was never added, so Set refuses it and does not create it.
    EXPECT_FALSE(smokes.Set(5, {}));
}

TEST(Smokes, SavedListRoundTripsAndDamageIsRefused)
{
    GSmokeList smokes;
    smokes.Add({1, 2, 3, 4});
    const int32 gone = smokes.Add({5, 6, 7, 8});
    smokes.Add({9, 10, 11, 12});
    // Leaves a hole in the middle, so the saved form has to keep the places of the clouds and not
    // just their values.
    smokes.Remove(gone);
    GStreamBuffer buffer;
    InChunk(buffer, [&](GStream& s) { smokes.Save(s); });
    GSmokeList loaded;
    loaded.Load(buffer);
    ASSERT_EQ(loaded.GetUsedCount(), 2);
    // The third cloud keeps index 2 after loading although only two are in use.
    EXPECT_EQ(loaded.Get(2)->Top, 12.0f);
    EXPECT_EQ(loaded.Get(gone), nullptr);

    auto damaged = [](const std::function<void(GStream&)>& write) {
        GStreamBuffer bytes;
        InChunk(bytes, write);
        GSmokeList list;
        // The list holds a cloud beforehand, so the count of 0 after the throw shows that a
        // refused load leaves it empty, without its old content.
        list.Add({1, 1, 1, 1});
        EXPECT_THROW(list.Load(bytes), GError);
        EXPECT_EQ(list.GetUsedCount(), 0);
    };
    // A count beyond the bytes.
    damaged([](GStream& s) {
        // Announces a million entries, with only two more words after it.
        s.WriteU32(1000000);
        s.WriteU32(uint32(-1));
        s.WriteU32(0);
    });
    // A cloud that is not finite.
    damaged([](GStream& s) {
        s.WriteU32(1);
        s.WriteU32(uint32(-1));
        s.WriteU32(1);
        s.WriteU32(0x7FFFFFFF);
        // Just the second number is bad; the other three would make a valid cloud.
        for (float v : {1.0f, std::nanf(""), 1.0f, 1.0f})
            s.WriteFloat(v);
    });
    // A negative radius.
    damaged([](GStream& s) {
        s.WriteU32(1);
        s.WriteU32(uint32(-1));
        s.WriteU32(1);
        s.WriteU32(0x7FFFFFFF);
        // The same entry as above with finite numbers, so the radius of -1 is the one reason left
        // to refuse it.
        for (float v : {1.0f, 1.0f, -1.0f, 1.0f})
            s.WriteFloat(v);
    });
}
} // namespace
