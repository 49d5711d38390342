// Line of sight, fog of war, explosions, deaths and demolished doodads of
// the game logic, over the combat world's units.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "../units/OrdersTestSupport.h"
#include "core/io/Stream.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/HeightTree.h"
#include "game/navigation/Obstacles.h"
#include "game/world/base/GameVariables.h"
#include "engine/scene/Model.h"
#include "game/world/state/Smokes.h"
#include "platform/Rand.h"
#include "tools/modelcontent/ModelWriters.h"

namespace
{
// Saved parts are read inside their chunk.
void InChunk(GStreamBuffer& buffer, const std::function<void(GStream&)>& write)
{
    // Leaves the buffer rewound with the chunk opened for reading, so the caller can hand it
    // straight to a Load.
    buffer.BeginWriteChunk(GStream::MakeTag("TEST"));
    write(buffer);
    buffer.EndWriteChunk();
    buffer.Rewind();
    buffer.BeginReadChunk();
}

// --- The height tree -----------------------------------------------------------------

// The tree as explicit nodes, built as the rule reads: the yardstick the
// compact layout must answer exactly like.
struct ExplicitTree
{
    // In the order they are made, each parent before its children, with the root at index 0.
    std::vector<GHeightTreeNode> Nodes;
    std::function<float(int32, int32)> Corner;
    // Builds the node for the cells from (x0, z0) to (x1, z1), returns its index and hands its
    // value back through the pointer. A node is added before its children, so no child has index 0
    // and a Child0 of 0 can mark a leaf.
    int32 Build(int32 x0, int32 z0, int32 x1, int32 z1, float* value)
    {
        const int32 self = int32(Nodes.size());
        Nodes.emplace_back();
        const int32 dx = x1 - x0, dz = z1 - z0;
        float a = 0.0f, b = 0.0f;
        // Halves the longer side, taking x on a tie, down to single cells. A field of 5 x 3 is
        // first cut along x at 2; its right part of 3 x 3 is a tie and is cut along x at 3.
        if (dz > dx || dx > 1)
        {
            const bool alongZ = dz > dx;
            const int32 m = alongZ ? z0 + dz / 2 : x0 + dx / 2;
            const int32 c0 = alongZ ? Build(x0, z0, x1, m, &a) : Build(x0, z0, m, z1, &a);
            const int32 c1 = alongZ ? Build(x0, m, x1, z1, &b) : Build(m, z0, x1, z1, &b);
            // Fetched after both calls, because they grow Nodes and could leave an earlier
            // reference dangling.
            GHeightTreeNode& node = Nodes[self];
            node.Axis = alongZ ? 1 : 0;
            node.Split = float(m);
            node.Child0 = c0;
            node.Child1 = c1;
            // An inner node holds the larger of its children's values, so a line with both ends at
            // or above it clears both halves. A leaf holds the lowest of its four corners.
            node.Value = a > b ? a : b;
        }
        else
            Nodes[self].Value = std::min({Corner(x0, z1), Corner(x1, z1), Corner(x0, z0), Corner(x1, z0)});
        *value = Nodes[self].Value;
        return self;
    }
    // Tells whether the line from p1 to p2 dips under the terrain of node n. The two points may be
    // a piece of a longer line that was cut at a split further up.
    bool Below(GVector3 p1, GVector3 p2, int32 n) const
    {
        const GHeightTreeNode& node = Nodes[n];
        // A height equal to the value does not count as below. The lowest point of a straight line
        // is one of its ends, so testing the two ends is enough.
        if (!(node.Value > p1.y) && !(node.Value > p2.y))
            return false;
        if (node.Child0 == 0)
            return true;
        const float c1 = node.Axis ? p1.z : p1.x, c2 = node.Axis ? p2.z : p2.x, s = node.Split;
        // The line is cut when its ends lie on opposite sides of the split. An end exactly on the
        // split gives a product of 0, so the line stays whole and goes to one child.
        if ((c2 - s) * (c1 - s) <= -1e-6f)
        {
            // The product above is negative here, so c1 and c2 differ and t lies between 0 and 1.
            const float t = (s - c1) / (c2 - c1);
            const GVector3 m(p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y), p1.z + t * (p2.z - p1.z));
            return c1 < s ? Below(p1, m, node.Child0) || Below(m, p2, node.Child1)
                          : Below(p1, m, node.Child1) || Below(m, p2, node.Child0);
        }
        // The start alone picks the side, and a start exactly on the split goes to Child1.
        return Below(p1, p2, c1 < s ? node.Child0 : node.Child1);
    }
};

// The compact tree and the explicit one over the same corner heights, w x h
// cells (the explicit walk reads the heights while it lives).
void BuildBoth(const std::vector<float>& heights, int32 w, int32 h, GHeightTree& tree, ExplicitTree& reference)
{
    // Heights are stored row by row with w + 1 corners to a row, one more than there are cells.
    auto corner = [&heights, w](int32 x, int32 z) { return heights[z * (w + 1) + x]; };
    tree.Build(w, h, corner);
    reference.Corner = corner;
    float root;
    reference.Build(0, 0, w, h, &root);
}

// The expected values are listed by node index, root first. A field of n cells has 2n - 1 nodes,
// since each cut adds two: one cell gives 1 node, two give 3 and four give 7.
TEST(HeightTree, NodeLayoutOnTinyFields)
{
    struct Case
    {
        const char* what;
        int32 width, height;
        std::function<float(int32, int32)> corner;
        std::vector<float> values;
    };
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
        ASSERT_EQ(tree.GetNodeCount(), int32(c.values.size())) << c.what;
        for (int32 i = 0; i < tree.GetNodeCount(); ++i)
            EXPECT_EQ(tree.GetNode(i).Value, c.values[i]) << c.what << " node " << i;
    }
    GHeightTree single;
    single.Build(1, 1, [](int32, int32) { return 0.0f; });
    EXPECT_EQ(single.GetNode(0).Child0, 0) << "a leaf";

    GHeightTree empty;
    // The field is 0 wide though 16 deep. Its corners would be 100 high, so the line at height 0
    // could not pass if a tree were built from them.
    empty.Build(0, 16, [](int32, int32) { return 100.0f; });
    EXPECT_TRUE(empty.IsEmpty()) << "a map without area has no tree";
    EXPECT_FALSE(empty.SegmentBelowTerrain(GVector3(1, 0, 1), GVector3(5, 0, 5)));
}

TEST(HeightTree, CompactLayoutAnswersLikeExplicitNodes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(0.0f, 10.0f);
    // 16 x 16 halves evenly down to single cells, while the odd sides of the other two fields give
    // unequal halves.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{16, 16}, std::pair{33, 20}})
    {
        std::vector<float> heights((w + 1) * (h + 1));
        for (float& v : heights)
            v = height(random);
        GHeightTree tree;
        ExplicitTree reference;
        BuildBoth(heights, w, h, tree, reference);
        ASSERT_EQ(tree.GetNodeCount(), int32(reference.Nodes.size()));
        // The same index must mean the same node in both, so the compact tree has to number a
        // parent first, then all of its first child's nodes, then its second child's.
        for (int32 i = 0; i < tree.GetNodeCount(); ++i)
        {
            const GHeightTreeNode a = tree.GetNode(i), b = reference.Nodes[i];
            ASSERT_EQ(a.Value, b.Value) << i;
            ASSERT_EQ(a.Child0, b.Child0) << i;
            ASSERT_EQ(a.Child1, b.Child1) << i;
            ASSERT_EQ(a.Split, b.Split) << i;
            ASSERT_EQ(a.Axis, b.Axis) << i;
        }
        // The ends go up to 12 over ground that stays below 10, so some lines clear all heights.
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
        // The heights are whole numbers from 0 to 8: a pattern of 0 to 4, plus 4 on the three
        // columns around w / 2. For w = 7 the ridge is at x = 2, 3 and 4.
        for (int32 z = 0; z <= h; ++z)
            for (int32 x = 0; x <= w; ++x)
                heights[z * (w + 1) + x] = float((x * 7 + z * 3) % 5) + (std::abs(x - w / 2) < 2 ? 4.0f : 0.0f);
        GHeightTree tree;
        ExplicitTree reference;
        BuildBoth(heights, w, h, tree, reference);

        // onCorner halves level, which gives heights from 0 to 8 in steps of 0.5; half of these
        // steps can tie with a whole height.
        std::uniform_int_distribution<int32> cornerX(0, w), cornerZ(0, h), level(0, 16);
        // The ends reach half a map beyond each edge, and from 1 below the lowest possible height
        // to 1 above the highest.
        std::uniform_real_distribution<float> anyX(-0.5f * float(w), 1.5f * float(w)),
            anyZ(-0.5f * float(h), 1.5f * float(h)), anyY(-1.0f, 9.0f);
        auto onCorner = [&] { return GVector3(float(cornerX(random)), 0.5f * float(level(random)), float(cornerZ(random))); };
        auto anywhere = [&] { return GVector3(anyX(random), anyY(random), anyZ(random)); };
        struct Kind
        {
            const char* what;
            std::function<std::pair<GVector3, GVector3>()> line;
        };
        const std::vector<Kind> kinds = {
            {"corners at whole and half heights", [&] { return std::pair{onCorner(), onCorner()}; }},
            {"one end on a corner", [&] { return std::pair{onCorner(), anywhere()}; }},
            {"straight up", [&] {
                 // Both ends share x and z, so no split can cut the line and the descent goes down
                 // one path.
                 const GVector3 p = anywhere();
                 return std::pair{p, GVector3(p.x, p.y + 3.0f, p.z)};
             }},
            {"no length", [&] {
                 const GVector3 p = random() % 2 ? anywhere() : onCorner();
                 return std::pair{p, p};
             }},
            {"along a split or an edge", [&] {
                 // About one line in three is put on the edge x = 0, the rest on some whole x. As
                 // x stays fixed, a line lying on a split is not cut by it and goes to the second
                 // child.
                 const float x = float(random() % 3 == 0 ? 0 : cornerX(random));
                 return std::pair{GVector3(x, anyY(random), anyZ(random)), GVector3(x, anyY(random), anyZ(random))};
             }},
            {"grazing a whole height", [&] {
                 // The division is between whole numbers, so y is a whole height and stays level
                 // along the line. It often equals a node's value, and such a tie must not count
                 // as below.
                 const float y = float(level(random) / 2);
                 return std::pair{GVector3(anyX(random), y, anyZ(random)), GVector3(anyX(random), y, anyZ(random))};
             }},
            {"across the whole map", [&] {
                 // Starts 1 before the map and ends 1 behind it, so the full line spans all cuts
                 // along x.
                 return std::pair{GVector3(-1.0f, anyY(random), anyZ(random)),
                                  GVector3(float(w) + 1.0f, anyY(random), anyZ(random))};
             }},
        };
        for (const Kind& kind : kinds)
        {
            // Counted both ways, because a kind whose lines all had the same answer would test
            // little.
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
    // The lowest corner of the first cell is 0 and that of the second is 10, so at height 5 a line
    // is clear over the first and blocked in the second.
    tree.Build(2, 1, [](int32 x, int32) { return x == 0 ? 0.0f : 10.0f; });
    // By the rule of Below, an end at 1.0 gives (1.0 - 1) x (0.5 - 1) = 0, which does not reach
    // the limit of -1e-6, so the line is not cut. An end at 1.5 gives -0.25 and is cut.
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
    // The four numbers of a cloud are x, z, radius and top.
    const int32 cloud = smokes.Add({10.0f, 10.0f, 2.0f, 3.0f});
    // A point exactly at the radius (x = 12 is 2 from the centre) or exactly at the top (3) is
    // outside. There is no floor: a point at height -50 is still inside.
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
    // Set moves the cloud under the same index, so its old place must be clear straight away.
    EXPECT_TRUE(smokes.Set(cloud, {30.0f, 30.0f, 1.0f, 3.0f}));
    EXPECT_FALSE(smokes.IsPointInSmoke(10, 0, 10));
    EXPECT_TRUE(smokes.Remove(cloud));
    EXPECT_FALSE(smokes.Remove(cloud));
    // Index 5 was not given out by Add, so there is no cloud to change.
    EXPECT_FALSE(smokes.Set(5, {}));
}

TEST(Smokes, SavedListRoundTripsAndDamageIsRefused)
{
    GSmokeList smokes;
    smokes.Add({1, 2, 3, 4});
    const int32 gone = smokes.Add({5, 6, 7, 8});
    smokes.Add({9, 10, 11, 12});
    // Frees the middle slot before saving. The hole has to survive the round trip, because clouds
    // are known by their index: the third one must still be at 2 after loading.
    smokes.Remove(gone);
    GStreamBuffer buffer;
    InChunk(buffer, [&](GStream& s) { smokes.Save(s); });
    GSmokeList loaded;
    loaded.Load(buffer);
    ASSERT_EQ(loaded.GetUsedCount(), 2);
    EXPECT_EQ(loaded.Get(2)->Top, 12.0f);
    EXPECT_EQ(loaded.Get(gone), nullptr);

    // The list holds a cloud before the load, so a refused load must also drop what was there.
    auto damaged = [](const std::function<void(GStream&)>& write) {
        GStreamBuffer bytes;
        InChunk(bytes, write);
        GSmokeList list;
        list.Add({1, 1, 1, 1});
        EXPECT_THROW(list.Load(bytes), GError);
        EXPECT_EQ(list.GetUsedCount(), 0);
    };
    // A count beyond the bytes.
    damaged([](GStream& s) {
        // Claims a million slots and then ends, so the load has to refuse the number instead of
        // trusting it.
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
        for (float v : {1.0f, std::nanf(""), 1.0f, 1.0f})
            s.WriteFloat(v);
    });
    // A negative radius.
    damaged([](GStream& s) {
        s.WriteU32(1);
        s.WriteU32(uint32(-1));
        s.WriteU32(1);
        s.WriteU32(0x7FFFFFFF);
        for (float v : {1.0f, 1.0f, -1.0f, 1.0f})
            s.WriteFloat(v);
    });
}
} // namespace

// --- The game logic over the combat world ------------------------------------------------

class SightTest : public OrdersTest
{
protected:
    void Started() override
    {
        // The base has to run first: the lines below add to the prototypes and change the
        // variables it leaves in place.
        OrdersTest::Started();
        GGameVariables& v = GetGameVariables();
        // Index i is the visibility class of the target. Infantry and closed vehicles lose a
        // quarter of their sight with each class, from 1 down to 0, so they cannot see class 4 by
        // sight; the other observers see all classes equally far.
        for (int i = 0; i < 5; ++i)
        {
            v.Visibility_Infantry[i] = 1.0f - 0.25f * float(i);
            v.Visibility_Spotter[i] = 1.0f;
            v.Visibility_ClosedVehicle[i] = 1.0f - 0.25f * float(i);
            v.Visibility_Aircraft[i] = 1.0f;
            v.Visibility_Building[i] = 1.0f;
        }
        v.MinedetectorRange = 5.0f;
        // Hearing fades in step with the rain and is gone at this value: rain of 10 leaves 0.8 of
        // the range.
        v.RainHearing = 50;
        GPUnit& militia = Walker("units/Militia.unit", UNITTYPE_MILITIA, true);
        (void)militia;
        Walker("units/Civilian.unit", UNITTYPE_CIVIL, false);
        auto& van = Prototypes.Add<GPVehicleUnit>("units/Van.unit", 100.0f, ARMORTYPE_LIGHTARMOURED_VEHICLE,
                                                  UNITTYPE_MEDIAVAN);
        van.Sight = 30.0f;
        auto& house = Prototypes.Add<GPBuildingUnit>("units/House.unit", 100.0f, ARMORTYPE_MANPOWER,
                                                     UNITTYPE_ERROR);
        // The blast and sight line tests count on this 5 when they work out what the house covers
        // and what reaches it.
        house.UnitSize = 5.0f;
        house.BuildingType = BUILDINGTYPE_NORMAL;
        auto& flag = Prototypes.Add<GPBuildingUnit>("units/Flag.unit", 1000.0f, ARMORTYPE_HEAVYARMOURED_VEHICLE,
                                                    UNITTYPE_ERROR);
        flag.BuildingType = BUILDINGTYPE_FLAG;
    }
    void TearDown() override
    {
        // The logic refers to the world, so it must go before the base takes the world down.
        Game.reset();
        OrdersTest::TearDown();
    }
    // Starts a logic over the world as it stands. The start already marks what each side sees, so
    // units that are to be part of it must be put before. The reference is good until the next
    // StartLogic or the end of the test.
    GGameLogic& StartLogic()
    {
        Game = std::make_unique<GGameLogic>(World(), nullptr, nullptr, nullptr);
        return *Game;
    }
    // Gives the teams to players 0, 1, 2 and so on; players beyond the list keep the team they
    // had.
    void Teams(std::initializer_list<int32> teams)
    {
        int32 p = 0;
        for (int32 team : teams)
            World().GetPlayer(p++).Team = team;
    }
    // A unit on the playable area.
    GUnit& Put(const char* name, float x, float z, int32 player)
    {
        GUnit& unit = Make(name, x, z, player);
        unit.InsidePlayableArea = true;
        return unit;
    }
    // Clears the marks for all players. A test that wants to watch a refresh set them calls this
    // after StartLogic, since the start sets them too.
    static void Unseen(GUnit& unit)
    {
        for (bool& seen : unit.SeenByPlayer)
            seen = false;
    }
    std::unique_ptr<GGameLogic> Game;
};

TEST_F(SightTest, TerrainAndSmokeBlockTheSightLine)
{
    GWorld& world = World();
    // A ridge 10 high across x = 100..102.
    for (int32 z = 0; z <= world.GetHeight(); ++z)
        for (int32 x = 100; x <= 102; ++x)
            world.Heights.GetData()[z * (world.GetWidth() + 1) + x] = 10.0f;
    // Started after the ridge is raised, so the logic meets the finished terrain.
    GGameLogic& logic = StartLogic();
    // This line is at height 2, under the ridge's 10; the next one at 12 passes over it.
    const GVector3 west(90, 2, 50), east(110, 2, 50);
    EXPECT_FALSE(logic.LineOfSight(-1, -1, west, east, false, false, false));
    EXPECT_TRUE(logic.LineOfSight(-1, -1, GVector3(90, 12, 50), GVector3(110, 12, 50), false, false, false));
    EXPECT_TRUE(logic.LineOfSight(-1, -1, GVector3(10, 2, 50), GVector3(60, 2, 50), false, true, false));
    // The line along z = 50 at height 2 goes through the middle of this cloud, which has radius 3
    // and top 4.
    logic.Smokes.Add({30.0f, 50.0f, 3.0f, 4.0f});
    EXPECT_FALSE(logic.LineOfSight(-1, -1, GVector3(10, 2, 50), GVector3(60, 2, 50), false, true, false));
    EXPECT_TRUE(logic.LineOfSight(-1, -1, GVector3(10, 2, 50), GVector3(60, 2, 50), false, false, false))
        << "smoke only counts when asked";
    EXPECT_TRUE(logic.IsPointInSmoke(30, 1, 51));
    // The units read the same list.
    EXPECT_TRUE(GetUnitLogic().IsPointInSmoke(GVector3(30, 1, 51)));
    EXPECT_EQ(GetUnitLogic().GetSmokes(), &logic.Smokes);
    // And keep the logic's clock.
    EXPECT_TRUE(GetUnitLogic().HasGameLogic());
    logic.RefreshLogic();
    EXPECT_GT(logic.GetFrame(), 0);
    EXPECT_EQ(GetUnitLogic().GetFrame(), uint32(logic.GetFrame()));
}

TEST_F(SightTest, UnitSeesUnitWithinRangeAndThroughVisionPointCones)
{
    GUnit& watcher = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& near = Put("units/Squaddie.unit", 75, 50, 1);
    GUnit& far = Put("units/Squaddie.unit", 95, 50, 1);
    GGameLogic& logic = StartLogic();
    Unseen(near);
    Unseen(far);
    // The soldier's sight is 40. Class 1 leaves 0.75 of it, 30, and class 2 leaves 0.5, 20, so the
    // same distance of 25 is in reach while the target stands and out of reach once it lies down.
    EXPECT_TRUE(logic.CanUnitSeeUnit(watcher.WorldIdx, near.WorldIdx)) << "25 of 30 (class 1)";
    EXPECT_FALSE(logic.CanUnitSeeUnit(watcher.WorldIdx, far.WorldIdx)) << "45 of 30";
    near.UnitStateProperties.ActiveState = UNITSTATE_LAY;
    EXPECT_FALSE(logic.CanUnitSeeUnit(watcher.WorldIdx, near.WorldIdx)) << "lying: class 2, 20 units";
    near.UnitStateProperties.ActiveState = UNITSTATE_NORMAL;

    // A building looks out of its vision points, within the 0.38 cone.
    GUnit& house = Put("units/House.unit", 50, 100, 0);
    static_cast<GPBuildingUnit*>(house.GetPrototype())->BuildingType = BUILDINGTYPE_CAPTUREABLE;
    house.GetPrototype()->Sight = 40.0f;
    house.VisionPoints.Add({GPoint3(50, 0, 100), GVector2(1, 0)});
    house.MaxVisionPointDistance = 0.0f;
    // This one is 20.2 from the vision point and almost straight along its direction (1, 0). The
    // next is 25.1 away, also within the sight of 40, but nearly square to that direction, so the
    // cone alone rules it out.
    GUnit& ahead = Put("units/Squaddie.unit", 70, 103, 1);
    GUnit& aside = Put("units/Squaddie.unit", 52, 125, 1);
    Unseen(ahead);
    Unseen(aside);
    EXPECT_TRUE(logic.CanUnitSeeUnit(house.WorldIdx, ahead.WorldIdx));
    EXPECT_FALSE(logic.CanUnitSeeUnit(house.WorldIdx, aside.WorldIdx)) << "outside the cone";
    static_cast<GPBuildingUnit*>(house.GetPrototype())->BuildingType = BUILDINGTYPE_NORMAL;
    // A unit sees a building when it sees one of its vision points.
    house.VisionPoints[0].Pos = GPoint3(50, 0, 85);
    // Kept in step with the point, which has just moved from z = 100 to 85, 15 from the centre of
    // the house.
    house.MaxVisionPointDistance = 15.0f;
    GUnit& scout = Put("units/Squaddie.unit", 50, 50, 1);
    EXPECT_TRUE(logic.CanUnitSeeUnit(scout.WorldIdx, house.WorldIdx)) << "the point is 35 away, the centre 50";
}

TEST_F(SightTest, AProjectileHitsTheFirstBodyWithinOneUnitHalfAUnitUp)
{
    GUnit& shooter = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& first = Put("units/Squaddie.unit", 60, 50, 1);
    GUnit& second = Put("units/Squaddie.unit", 60.5f, 50, 1);
    // The shell is a unit of its own; it stands still, so only the bodies'
    // spheres (radius 1, half a unit above the feet) can be hit.
    GUnit& shell = Put("units/Squaddie.unit", 30, 30, 0);
    GGameLogic& logic = StartLogic();
    // The centre of the sphere that can be hit; the rows place the shell 0.9 from it for a hit and
    // 1.01 from it for a miss.
    const float body = first.Pos.y + 0.5f;
    struct Case
    {
        const char* What;
        float X, Y;
        std::vector<int32> Near;
        // Near fills the shell's list of near units in the given order. At x = 60.3 both bodies
        // are in reach, 0.3 and 0.2 away, and the one listed first is hit.
        int32 Shooter, Expected;
    } cases[] = {
        {"inside the body's sphere", 60.0f, body + 0.9f, {first.WorldIdx}, shooter.WorldIdx, first.WorldIdx},
        {"just outside it", 60.0f, body + 1.01f, {first.WorldIdx}, shooter.WorldIdx, -1},
        {"below the raised sphere", 60.0f, body - 1.01f, {first.WorldIdx}, shooter.WorldIdx, -1},
        {"two bodies: the first listed", 60.3f, body, {second.WorldIdx, first.WorldIdx}, shooter.WorldIdx,
         second.WorldIdx},
        {"the shooter is never hit", 60.0f, body, {first.WorldIdx}, first.WorldIdx, -1},
        {"off the map", -1.0f, body, {first.WorldIdx}, shooter.WorldIdx, -1},
    };
    for (const Case& c : cases)
    {
        shell.Pos = GPoint3(c.X, c.Y, 50.0f);
        // Without movement since the last frame there is a point and not a path to test.
        shell.LastPos = shell.Pos;
        // Units left over from the row before could be hit as well.
        shell.NearUnits.Clear();
        for (int32 index : c.Near)
            shell.NearUnits.Add(index);
        GVector3 hit;
        EXPECT_EQ(logic.FindProjectileHitUnit(c.Shooter, shell.WorldIdx, hit), c.Expected) << c.What;
    }
}

TEST_F(SightTest, VisibilityClassesAsATable)
{
    GUnit& soldier = Put("units/Squaddie.unit", 50, 50, 1);
    GUnit& tank = Put("units/Battle Tank.unit", 60, 50, 1);
    GGameLogic& logic = StartLogic();
    // A soldier lying down is back in class 1 once he is seen or has just fired, and a cloaked
    // vehicle drops from 4 to 0 once seen. So a target already in view does not vanish by taking
    // cover.
    struct Case
    {
        const char* what;
        GUnit* unit;
        bool seen, shot, lying, stealth, cloaked;
        int32 expected;
    } cases[] = {
        {"infantry seen", &soldier, true, false, true, false, false, 1},
        {"infantry unseen", &soldier, false, false, false, false, false, 1},
        {"lying", &soldier, false, false, true, false, false, 2},
        {"stealth", &soldier, false, false, false, true, false, 2},
        {"lying but just fired", &soldier, false, true, true, false, false, 1},
        {"vehicle", &tank, false, false, false, false, false, 0},
        {"cloaked vehicle", &tank, false, false, false, false, true, 4},
        {"cloaked vehicle seen", &tank, true, false, false, false, true, 0},
    };
    for (const Case& c : cases)
    {
        // Each row sets all of its flags anew, so nothing is left from the row before. The seen
        // mark goes to player 0, whose view is asked for below.
        Unseen(*c.unit);
        c.unit->SeenByPlayer[0] = c.seen;
        c.unit->HasShooted = c.shot;
        c.unit->UnitStateProperties.ActiveState = c.lying ? UNITSTATE_LAY : UNITSTATE_NORMAL;
        c.unit->Skills.Branches.Clear();
        if (c.stealth)
        {
            GSkill skill;
            skill.Type = SKILL_STEALTH;
            skill.Available = true;
            GSkillTreeBranch branch;
            branch.Skills.Add(skill);
            c.unit->Skills.Branches.Add(branch);
        }
        c.unit->Cloaked = c.cloaked;
        EXPECT_EQ(logic.GetTargetVisibilityClass(0, c.unit->WorldIdx), c.expected) << c.what;
    }
}

TEST_F(SightTest, RefreshMarksSidesMilitiaMinesAndRevealAll)
{
    // Players 1 and 2 share a team, so both see what either of them owns. Player 0 is their enemy,
    // and the militia man belongs to player 3.
    Teams({1, 2, 2, 0});
    GUnit& own = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& enemy = Put("units/Squaddie.unit", 70, 50, 1);
    GUnit& hidden = Put("units/Squaddie.unit", 75, 50, 1);
    GUnit& militia = Put("units/Militia.unit", 60, 60, 3);
    GUnit& mine = Put("units/Mine.unit", 52, 52, 1);
    GGameLogic& logic = StartLogic();
    // Set after the start, so the refresh below is what takes the mark away again, and just for
    // the players whose side sees him.
    for (int i = 0; i < kPlayerCount; ++i)
        militia.SeemsToBeCivilByPlayer[i] = true;
    militia.MainGunner = 0;
    hidden.Hidden = true;
    logic.RefreshVisibilityAll();
    // The enemy: its own side (players 1 and 2) and player 0 who sees it.
    EXPECT_TRUE(enemy.SeenByPlayer[0]);
    EXPECT_TRUE(enemy.SeenByPlayer[1]);
    EXPECT_TRUE(enemy.SeenByPlayer[2]);
    EXPECT_FALSE(enemy.SeenByPlayer[4]);
    for (int p = 0; p < kPlayerCount; ++p)
        EXPECT_FALSE(hidden.SeenByPlayer[p]) << "hidden: nobody, not even its owner " << p;
    EXPECT_FALSE(militia.SeemsToBeCivilByPlayer[0]) << "his weapon gives him away";
    EXPECT_FALSE(militia.SeemsToBeCivilByPlayer[1]);
    EXPECT_TRUE(militia.SeemsToBeCivilByPlayer[5]) << "nobody of player 5 saw him";
    EXPECT_FALSE(mine.SeenByPlayer[0]) << "without a detector";
    EXPECT_TRUE(mine.SeenByPlayer[1]);
    own.PassiveEquipments.MineDetector = true;
    logic.RefreshVisibilityAll();
    EXPECT_TRUE(mine.SeenByPlayer[0]) << "a detector within 5";
    // From (40, 50) the mine at (52, 52) is 12.2 away; from (50, 50) it was 2.8. The detector
    // reaches 5.
    own.Pos.x = 40.0f;
    logic.RefreshVisibilityAll();
    EXPECT_FALSE(mine.SeenByPlayer[0]) << "a detector beyond 5";

    // Reveal-all: every player sees what stands outside smoke.
    GUnit& lonely = Put("units/Squaddie.unit", 120, 120, 1);
    // The lonely soldier is over 100 from player 0's unit at (40, 50), so without this switch
    // player 0 could not see him.
    logic.RevealAll = 1;
    logic.RefreshVisibilityAll();
    EXPECT_TRUE(lonely.SeenByPlayer[7]);
    logic.Smokes.Add({120.0f, 120.0f, 3.0f, 5.0f});
    logic.RefreshVisibilityAll();
    EXPECT_FALSE(lonely.SeenByPlayer[0]) << "in smoke the normal sight tests hold";
    EXPECT_TRUE(lonely.SeenByPlayer[1]);
}

// The first frame refreshes only every tenth unit: the logic's start marks
// what each side sees of every unit, so the first frame's orders and
// reactions see the same world whatever a unit's index.
TEST_F(SightTest, TheLogicsStartMarksWhatEverySideSeesBeforeTheFirstFrame)
{
    Teams({1, 2});
    std::vector<GUnit*> near;
    // Ten units made in a row cover the ten remainders of their index, so a start that refreshed
    // one slot in ten would miss nine of them.
    for (int i = 0; i < 10; ++i)
        near.push_back(&Put("units/Squaddie.unit", 60.0f + float(i), 50, 1));
    GUnit& own = Put("units/Squaddie.unit", 50, 50, 0);
    // 84.9 from the other side's soldier and out of his sight, so a start that simply marked
    // everything as seen would fail here.
    GUnit& far = Put("units/Squaddie.unit", 110, 110, 1);
    for (GUnit* unit : near)
        Unseen(*unit);
    Unseen(own);
    Unseen(far);
    own.HasShooted = true;
    StartLogic();
    for (const GUnit* enemy : near)
    {
        EXPECT_TRUE(enemy->SeenByPlayer[0]) << "index " << enemy->WorldIdx;
        EXPECT_TRUE(enemy->SeenByPlayer[1]) << "index " << enemy->WorldIdx;
    }
    EXPECT_TRUE(own.SeenByPlayer[1]);
    EXPECT_FALSE(own.HasShooted) << "the refresh ends the shot's mark";
    EXPECT_FALSE(far.SeenByPlayer[0]);
    EXPECT_TRUE(far.SeenByPlayer[1]);
}

TEST_F(SightTest, PartialRefreshTakesEveryTenthUnit)
{
    std::vector<GUnit*> units;
    // Among twelve units in a row there is at least one for whichever slot the frame picks.
    for (int i = 0; i < 12; ++i)
        units.push_back(&Put("units/Squaddie.unit", 5.0f + 10.0f * float(i), 110, 1));
    GGameLogic& logic = StartLogic();
    // Cleared after the start, which marked them; otherwise the units passed over would look
    // refreshed too.
    for (GUnit* unit : units)
        Unseen(*unit);
    const int32 slot = logic.GetFrame() % 10;
    logic.RefreshVisibilityPartial();
    // A unit is seen by its own side as soon as it is refreshed, so the mark of player 1 shows
    // which units had their turn.
    for (GUnit* unit : units)
        EXPECT_EQ(unit->SeenByPlayer[1], unit->WorldIdx % 10 == slot) << unit->WorldIdx;
}

TEST_F(SightTest, HearingFadesWithRainRadarDoesNot)
{
    Teams({1, 2});
    GUnit& listener = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& noisy = Put("units/Squaddie.unit", 80, 50, 1);
    listener.GetPrototype()->HearingRange = 40.0f;
    listener.GetPrototype()->RadarRange = 40.0f;
    GGameLogic& logic = StartLogic();
    // The noise is 30 away and the range is 40 x (1 - rain / 50): 40, 32 and 24, then nothing from
    // rain 50 on. Rain 80 lies where that sum would turn negative.
    struct Case
    {
        float rain;
        bool heard;
    } cases[] = {
        {0.0f, true}, {10.0f, true} /* 40 x 0.8 = 32 */, {20.0f, false} /* 40 x 0.6 = 24 */, {50.0f, false},
        {80.0f, false}};
    for (const Case& c : cases)
    {
        World().WeatherEffective.Values[GWeatherState::kRain] = c.rain;
        // -1 is no frame of the logic, so a mark left by the row before cannot pass for a new one.
        for (int p = 0; p < kPlayerCount; ++p)
            noisy.LastHeardFrame[p] = noisy.LastSpottedByRadarFrame[p] = -1;
        // The update uses the noise up, so each row has to make it again.
        noisy.MadeNoise = noisy.MadeNoiseForRadars = true;
        logic.UpdateUnitHearing(noisy.WorldIdx);
        EXPECT_EQ(noisy.LastHeardFrame[0] == logic.GetFrame(), c.heard) << "rain " << c.rain;
        EXPECT_EQ(noisy.LastSpottedByRadarFrame[0], logic.GetFrame()) << "rain " << c.rain;
        EXPECT_FALSE(noisy.MadeNoise);
    }
}

TEST_F(SightTest, RelationTable)
{
    Teams({1, 1, 2});
    GUnit& own = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& ally = Put("units/Squaddie.unit", 52, 50, 1);
    GUnit& enemy = Put("units/Squaddie.unit", 54, 50, 2);
    GUnit& abandoned = Put("units/Battle Tank.unit", 60, 50, 2);
    GUnit& allyFlag = Put("units/Flag.unit", 70, 50, 1);
    GUnit& enemyHouse = Put("units/House.unit", 90, 50, 2);
    GUnit& allyHouse = Put("units/House.unit", 110, 50, 1);
    GGameLogic& logic = StartLogic();
    abandoned.Abandoned = true;
    // With no controller the owner's units would count as 3 and not as enemies, as the last check
    // shows.
    World().GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    // Three past the last slot, where there is no unit; the logic must answer 0 for an index that
    // is out of range.
    const int32 freeSlot = World().UnitHeap.GetCount() + 3;
    // 1 stands for own, 0 for an ally or nothing, -1 for an enemy, and 3 for what is neither
    // friend nor enemy, such as an abandoned tank.
    struct Case
    {
        const char* what;
        int32 unit;
        int32 expected;
    } cases[] = {
        {"own", own.WorldIdx, 1},
        {"ally", ally.WorldIdx, 0},
        {"enemy", enemy.WorldIdx, -1},
        {"abandoned", abandoned.WorldIdx, 3},
        {"an ally's flag counts as own", allyFlag.WorldIdx, 1},
        {"enemy building", enemyHouse.WorldIdx, -1},
        {"ally building", allyHouse.WorldIdx, 0},
        {"free slot", freeSlot, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic.GetUnitRelation(c.unit, 0), c.expected) << c.what;
    enemyHouse.SeenByPlayer[0] = false;
    EXPECT_EQ(logic.GetUnitRelation(enemyHouse.WorldIdx, 0), 3) << "an unseen building";
    enemy.SeemsToBeCivilByPlayer[0] = true;
    EXPECT_EQ(logic.GetUnitRelation(enemy.WorldIdx, 0), 3) << "taken for a civilian";
    World().GetPlayer(2).ControllerType = CONTROLLER_NONE;
    // Taken back, or it would give the 3 below by itself.
    enemy.SeemsToBeCivilByPlayer[0] = false;
    EXPECT_EQ(logic.GetUnitRelation(enemy.WorldIdx, 0), 3) << "owner of controller type 2";
}

// --- Explosions ------------------------------------------------------------------------------

TEST_F(SightTest, ExplosionFallsOffLinearlyAndSparesTheRadiusAndTheSource)
{
    // The three stand 0, 5 and 10 from a blast of radius 10. Damage falls with 1 - distance /
    // radius, so half takes 0.5 of it and edge takes none. The tank, 5 away, would take its share
    // too if it were not the source.
    GUnit& centre = Put("units/Squaddie.unit", 50, 50, 1);
    GUnit& half = Put("units/Squaddie.unit", 55, 50, 1);
    GUnit& edge = Put("units/Squaddie.unit", 60, 50, 1);
    GUnit& source = Put("units/Battle Tank.unit", 50, 45, 1);
    GGameLogic& logic = StartLogic();
    const float before = source.HP;
    for (GUnit* unit : {&centre, &half, &edge})
        unit->Invulnerable = false;
    logic.ApplyExplosion(50.0f, -1, source.WorldIdx, 50, 0, 50, 10.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(centre.HP, half.HP) << "full damage at the centre";
    EXPECT_LT(half.HP, 1.0f);
    // A ratio between two soldiers of the same kind, so the check does not depend on what their
    // armour makes of the damage.
    EXPECT_FLOAT_EQ(1.0f - half.HP, 0.5f * (1.0f - centre.HP)) << "half way, half the damage";
    EXPECT_EQ(edge.HP, 1.0f) << "exactly at the radius is not hit";
    EXPECT_EQ(source.HP, before) << "never its own explosion";
    // Outside the map nothing happens.
    const float hp = half.HP;
    // This soldier is 56 from the blast and well within its radius of 100. The blast at x = -1
    // lies off the map, and that alone spares him.
    logic.ApplyExplosion(50.0f, -1, -1, -1.0f, 0, 50, 100.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_EQ(half.HP, hp);
}

TEST_F(SightTest, ExplosionHitsBuildingsBySizeAndKeepsInsideAndOutsideApart)
{
    GUnit& house = Put("units/House.unit", 50, 50, 1);
    GUnit& inside = Put("units/Squaddie.unit", 100, 100, 1);
    GUnit& outside = Put("units/Squaddie.unit", 100, 103, 1);
    GGameLogic& logic = StartLogic();
    // The house at 50 has size 5: its edge is 8 - 5 = 3 from the blast.
    const float houseHp = house.HP;
    logic.ApplyExplosion(10.0f, -1, -1, 58, 0, 50, 4.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(house.HP, houseHp) << "the size circle reaches into the radius";
    // An interior around (100, 100).
    GArray<GLineSection> square;
    // The first corner is repeated at the end, so four sides can be made from corners i and i + 1
    // and the square closes.
    const float corners[5][2] = {{98, 98}, {102, 98}, {102, 102}, {98, 102}, {98, 98}};
    for (int i = 0; i < 4; ++i)
    {
        GLineSection edge;
        edge.x1 = corners[i][0];
        edge.y1 = corners[i][1];
        edge.x2 = corners[i + 1][0];
        edge.y2 = corners[i + 1][1];
        square.Add(edge);
    }
    World().GetObstacleBlocks().Add(0, 0, 0x400, square);
    // The two soldiers, at z = 100 and 103, are both 1.5 from this blast at 101.5, so the wall at
    // z = 102 makes the whole difference.
    logic.ApplyExplosion(10.0f, -1, -1, 100, 0.5f, 101.5f, 5.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(inside.HP, 1.0f) << "a grenade inside hurts the unit inside";
    EXPECT_EQ(outside.HP, 1.0f) << "and not the one next to the wall";
    const float hp = inside.HP;
    // Now the blast is beyond the wall, 1 from the outer soldier and 4 from the inner one, whom a
    // radius of 5 would reach on open ground.
    logic.ApplyExplosion(10.0f, -1, -1, 100, 0.5f, 104.0f, 5.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(outside.HP, 1.0f);
    EXPECT_EQ(inside.HP, hp) << "a blast outside stays outside";
}

// --- Buildings with models --------------------------------------------------------------------

// The sight fixture with building models: a house and a hangar of size 5,
// each a closed box 8 wide and 3 high with a "*collision" hull of the same
// box; the hangar's model also has a "#Vision" mesh inside, a box 6 long
// along x at heights 0.5 to 1, whose corners are its interior points.
class BuildingSightTest : public SightTest
{
protected:
    void Started() override
    {
        // The base adds the prototype of the house, which gets its model further down.
        SightTest::Started();
        auto& hangar = Prototypes.Add<GPBuildingUnit>("units/Hangar.unit", 1000.0f, ARMORTYPE_HEAVYARMOURED_VEHICLE,
                                                      UNITTYPE_ERROR);
        hangar.UnitSize = 5.0f;
        hangar.BuildingType = BUILDINGTYPE_HANGAR;
        hangar.ModelHandle = BuildingModel("hangar", true);
        Prototypes.ByName["units/House.unit"]->ModelHandle = BuildingModel("house", false);
    }
    // Sources are authored z-up in 1/150 of a world unit.
    uint32 BuildingModel(const char* name, bool vision)
    {
        G4DPModel model;
        // 600 / 150 = 4 and 450 / 150 = 3, so the box runs from -4 to 4 both ways and is 3 high.
        GModelWriters::AddSolidBox(model, {-600, -600, 0, 600, 600, 450}, "grey.mat");
        if (vision)
        {
            GModelWriters::AddNode(model, "#Vision", 0).Mesh = GModelWriters::NewMesh({"grey.mat"});
            // Node 2 is the "#Vision" node just added, behind those from AddSolidBox. A node put
            // in before it would shift the number.
            GModelWriters::AddBox(*model.Nodes[2].Mesh, {-450, -75, 75, 450, 75, 150});
        }
        // The model goes through a real file, because the engine loads prototypes by file name.
        std::filesystem::create_directories(Dir / "units");
        const std::string file = std::string("units/") + name + ".4dp";
        EXPECT_TRUE(GModelWriters::Save(Dir / file, model));
        uint32 handle = 0;
        Engine->LoadModelPrototype(handle, file.c_str(), 1.0f / 150.0f, nullptr, 0, false);
        EXPECT_NE(handle, 0u) << name;
        return handle;
    }
};

// Shots take the strict sight line (the units' door to the logic): a unit
// hides a target only beyond its size, so one inside a house is seen; a
// hangar hides whatever it covers.
TEST_F(BuildingSightTest, InStrictModeAUnitHidesOnlyWhatLiesBeyondItsSizeAHangarHidesAll)
{
    GUnit& house = Put("units/House.unit", 60, 40, 2);
    GUnit& hangar = Put("units/Hangar.unit", 60, 80, 2);
    GUnit& atHouse = Put("units/Squaddie.unit", 40, 40, 0);
    GUnit& atHangar = Put("units/Squaddie.unit", 40, 80, 0);
    ASSERT_NE(house.GetModel(), nullptr);
    ASSERT_NE(hangar.GetModel(), nullptr);
    GGameLogic& logic = StartLogic();
    // Buildings reach the near lists through the world's list of units
    // off the grid, made each frame.
    World().RefreshUngriddedUnits();
    // The sight line looks for buildings among the observer's near units, so these lists are made
    // after the ungridded units are gathered. A radius of 40 takes in the building 20 away.
    for (GUnit* observer : {&atHouse, &atHangar})
        observer->RefreshNearUnits(40.0f);
    struct Case
    {
        const char* what;
        GUnit* observer;
        // x is a place on the map, while dz counts from the observer. With the house at 60 its far
        // wall is at 64 and its size ends at 65: a target at 64.5 is behind the wall but within
        // the size, one at 66 is past both.
        float x, dz;
        bool strict, clear;
    } cases[] = {
        {"inside the house", &atHouse, 60, 0, true, true},
        {"inside the house, not strict", &atHouse, 60, 0, false, false},
        {"behind its far wall, within its size", &atHouse, 64.5f, 0, true, true},
        {"beyond its size", &atHouse, 66, 0, true, false},
        {"beside the house", &atHouse, 60, 8, true, true},
        {"inside the hangar", &atHangar, 60, 0, true, false},
        {"inside the hangar, not strict", &atHangar, 60, 0, false, false},
        {"beside the hangar", &atHangar, 60, 8, true, true},
    };
    for (const Case& c : cases)
    {
        const GPoint3& at = c.observer->Pos;
        const GVector3 eye(at.x, at.y + 4.0f / 3.0f, at.z), target(c.x, 1.0f, at.z + c.dz);
        EXPECT_EQ(logic.LineOfSight(c.observer->WorldIdx, -1, eye, target, false, false, c.strict), c.clear)
            << c.what;
        // The units' door takes no such flag and is strict by itself, so the other rows cannot be
        // asked there.
        if (c.strict)
        {
            EXPECT_EQ(GetCombatLogic().LineOfSight(GPoint3(eye.x, eye.y, eye.z), GPoint3(target.x, target.y, target.z),
                                                   c.observer->WorldIdx, -1),
                      c.clear)
                << c.what << " (the units' door)";
        }
    }
    // The building asked to be ignored, or not among the observer's near
    // units, hides nothing.
    const GVector3 eye(40, 4.0f / 3.0f, 80), inside(60, 1, 80);
    // The second index names the unit to ignore. The table above has this same line blocked by the
    // hangar.
    EXPECT_TRUE(logic.LineOfSight(atHangar.WorldIdx, hangar.WorldIdx, eye, inside, false, false, true));
    atHangar.NearUnits.Clear();
    EXPECT_TRUE(logic.LineOfSight(atHangar.WorldIdx, -1, eye, inside, false, false, true));
}

// The hangar's interior points are the corners of its model's "#Vision"
// mesh; an ally sees them over the strict sight line past the hangar's own
// walls, but not past a house between them.
TEST_F(BuildingSightTest, AHangarsInteriorIsSeenThroughItsVisionMeshUnlessAHouseStandsBetween)
{
    Teams({1, 1, 2});
    auto& hangar = static_cast<GBuildingUnit&>(Put("units/Hangar.unit", 60, 80, 0));
    // A box has eight corners. 450 / 150 and 75 / 150 put them 3 and 0.5 from the hangar's centre,
    // at heights 0.5 and 1.
    ASSERT_EQ(hangar.InteriorVisionPoints.GetCount(), 8);
    for (const GPoint3& p : hangar.InteriorVisionPoints)
    {
        EXPECT_NEAR(std::fabs(p.x - 60.0f), 3.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(p.z - 80.0f), 0.5f, 1e-3f);
        EXPECT_TRUE(std::fabs(p.y - 0.5f) < 1e-3f || std::fabs(p.y - 1.0f) < 1e-3f) << p.y;
    }
    // Measured on the ground plan without the height: 3 x 3 + 0.5 x 0.5 = 9.25.
    EXPECT_NEAR(hangar.InteriorVisionRadius, std::sqrt(9.25f), 1e-3f);

    GUnit& ally = Put("units/Squaddie.unit", 40, 80, 1);
    ally.Abandoned = false;
    GGameLogic& logic = StartLogic();
    (void)logic;
    ally.RefreshNearUnits(40.0f);
    EXPECT_TRUE(hangar.IsInteriorSeenBy(0));
    EXPECT_FALSE(hangar.IsInteriorSeenBy(2)) << "nor by an enemy";

    // Stands between the ally at x = 40 and the hangar's points, which begin at 57. That is 9 from
    // the house, past its size of 5, so it hides them.
    Put("units/House.unit", 48, 80, 2);
    // The new house has to be in the list of ungridded units before the ally's near list is made
    // from it.
    World().RefreshUngriddedUnits();
    ally.RefreshNearUnits(40.0f);
    EXPECT_FALSE(hangar.IsInteriorSeenBy(0)) << "every point lies beyond the house's size";
}

// Of the people inside a vehicle only those in a seat open to fire are hit
// by a blast; a hidden unit outside any container is not hit at all.
TEST_F(SightTest, ABlastReachesAPassengerOnlyInASeatOpenToFire)
{
    GUnit& van = Put("units/Van.unit", 50, 50, 1);
    GUnit& window = Put("units/Squaddie.unit", 50, 50, 1);
    GUnit& closed = Put("units/Squaddie.unit", 50, 50, 1);
    GUnit& hidden = Put("units/Squaddie.unit", 51, 50, 1);
    GGameLogic& logic = StartLogic();
    auto& carrier = dynamic_cast<GContainerUnit&>(van);
    for (GUnit* passenger : {&window, &closed})
    {
        // The stored unit and its seat refer to each other by index. Both counts are read before
        // either list grows, so the two end up with matching numbers.
        GStoredUnitProperties stored;
        stored.Idx = passenger->WorldIdx;
        stored.StorePositionIdx = carrier.StorePositions.GetCount();
        GStorePositionProperties seat;
        seat.StoredUnitIdx = carrier.StoredUnits.GetCount();
        seat.Active = true;
        // The two passengers differ in this alone.
        seat.ShootablePosition = passenger == &window;
        carrier.StoredUnits.Add(stored);
        carrier.StorePositions.Add(seat);
        passenger->OwnerUnitIdx = van.WorldIdx;
        passenger->Hidden = true;
    }
    hidden.Hidden = true;
    for (GUnit* unit : {&van, &window, &closed, &hidden})
        unit->Invulnerable = false;
    // All four are within 1 of the centre, so distance spares none of them.
    logic.ApplyExplosion(50.0f, -1, -1, 50, 0, 50, 10.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(window.HP, 1.0f) << "the seat open to fire";
    EXPECT_EQ(closed.HP, 1.0f) << "a closed seat";
    EXPECT_EQ(hidden.HP, 1.0f) << "hidden outside any container";
}

// --- Deaths and the media ratings ------------------------------------------------------------

TEST_F(SightTest, DeathCountsOnceCiviliansByAlliesAndMediaVans)
{
    Teams({1, 1, 2});
    GGameVariables& v = GetGameVariables();
    v.Media_EnemyVehicleKillFactor = 0.0002f;
    v.Media_AllyVehicleKillFactor = -0.0003f;
    v.Media_CivilKill = -0.3f;
    GUnit& vanA = Put("units/Van.unit", 50, 60, 0);
    GUnit& vanB = Put("units/Van.unit", 50, 40, 2);
    GUnit& tank = Put("units/Battle Tank.unit", 50, 50, 2);
    GUnit& civilian = Put("units/Civilian.unit", 150, 150, 5);
    GUnit& civilian2 = Put("units/Civilian.unit", 160, 150, 5);
    GUnit& ally = Put("units/Squaddie.unit", 150, 160, 1);
    GUnit& enemy = Put("units/Squaddie.unit", 160, 160, 2);
    GGameLogic& logic = StartLogic();
    // An even start for the sums below; the rating is held between 0.5 and 1.5.
    for (int p = 0; p < kPlayerCount; ++p)
        World().GetPlayer(p).IncomeFactor = 1.0f;

    // An enemy tank by two vans: the vehicle factor twice, 1000 x 0.0002 each.
    logic.OnUnitKilled(tank.WorldIdx, -1);
    // Player 0 gains 2 x 1000 x 0.0002 = 0.4. Player 2 loses 2 x 1000 x 0.0003 = 0.6, which would
    // leave 0.4 and is held at 0.5.
    EXPECT_FLOAT_EQ(World().GetPlayer(0).IncomeFactor, 1.4f);
    EXPECT_FLOAT_EQ(World().GetPlayer(2).IncomeFactor, 0.5f) << "its own side: clamped at 0.5";
    logic.OnUnitKilled(tank.WorldIdx, -1);
    EXPECT_FLOAT_EQ(World().GetPlayer(0).IncomeFactor, 1.4f) << "once per unit";
    // The rating never passes 1.5.
    tank.UnitDiedEventStarted = false;
    // With the mark cleared the same tank counts once more, and 1.4 + 0.4 would make 1.8.
    logic.OnUnitKilled(tank.WorldIdx, -1);
    EXPECT_FLOAT_EQ(World().GetPlayer(0).IncomeFactor, 1.5f);

    const int32 killed = logic.CiviliansKilled;
    logic.OnUnitKilled(civilian.WorldIdx, enemy.WorldIdx);
    EXPECT_EQ(logic.CiviliansKilled, killed) << "killed by an enemy of the local player";
    logic.OnUnitKilled(civilian2.WorldIdx, ally.WorldIdx);
    EXPECT_EQ(logic.CiviliansKilled, killed + 1) << "killed by an ally";

    logic.OnUnitKilled(vanA.WorldIdx, -1);
    for (int p = 0; p < kPlayerCount; ++p)
        EXPECT_EQ(World().GetPlayer(p).IncomeFactor, 0.5f) << "a killed van resets the rating " << p;
    (void)vanB;
}

// --- Doodads ------------------------------------------------------------------------------------

class DoodadTest : public SightTest
{
protected:
    // Returns the heap index, which the tests keep in place of a reference. Fields not set here
    // stay as the heap made them.
    int32 AddDoodad(float x, float z, GDoodadObstacleType obstacle, GDoodadDemolishType demolish,
                    GDoodadAnimationType animation)
    {
        GHeap<GWDoodad>& doodads = World().GetMapEntities().Doodads;
        const int32 index = doodads.Add();
        GWDoodad& d = doodads[index];
        d.HeapIndex = index;
        d.Pos = GPoint2(x, z);
        d.Properties.Obstacle = obstacle;
        d.Properties.Demolish = demolish;
        d.Properties.Animation = animation;
        return index;
    }
    // Files a doodad in a cell of the logic's index, as a model's box would.
    void File(GGameLogic& logic, int32 doodad, int32 cx, int32 cz)
    {
        // On a map 256 wide there are 16 columns, so a doodad filed in (3, 3) goes under head 3 x
        // 16 + 3 = 51.
        const int32 columns = World().GetWidth() / 16;
        int32& head = logic.DoodadCellHeads[cz * columns + cx];
        // The link must take the old head before the head moves on; the doodad filed last then
        // comes first in its cell.
        logic.DoodadChains.Add({doodad, head});
        head = logic.DoodadChains.GetCount() - 1;
    }
    GWDoodad& Doodad(int32 index) { return World().GetMapEntities().Doodads[index]; }
};

TEST_F(DoodadTest, CrushingByDemolishType)
{
    const int32 fence = AddDoodad(50.5f, 50, OBSTACLE_HEAVY, DEMOLISH_FENCE_1, ANIMATION_STATIC);
    const int32 bush = AddDoodad(49.5f, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH);
    const int32 post = AddDoodad(50, 50.5f, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_TREE);
    const int32 wall = AddDoodad(50, 49.5f, OBSTACLE_ALL, DEMOLISH_POST, ANIMATION_STATIC);
    GGameLogic& logic = StartLogic();
    for (int32 d : {fence, bush, post, wall})
    {
        Doodad(d).DemolitionState = 0.5f;
        File(logic, d, 3, 3);
    }
    GUnit& soldier = Put("units/Squaddie.unit", 50, 50, 0);
    soldier.GetPrototype()->DemolishType = DEMOLISH_LIGHT;
    logic.DemolishDoodad(soldier.WorldIdx);
    EXPECT_EQ(Doodad(bush).DemolitionValue, 1) << "infantry of type 0 flattens bushes";
    // The bush and the post differ in nothing but their animation and a step in position, so a
    // light unit flattens bushes and not all light obstacles.
    EXPECT_EQ(Doodad(post).DemolitionValue, 0);
    EXPECT_EQ(Doodad(fence).DemolitionValue, 0);

    GUnit& tank = Put("units/Battle Tank.unit", 50, 50, 1);
    tank.GetPrototype()->DemolishType = DEMOLISH_HEAVY;
    logic.DemolishDoodad(tank.WorldIdx);
    EXPECT_EQ(Doodad(fence).DemolitionValue, 1) << "a tank drives through a heavy fence";
    EXPECT_EQ(Doodad(post).DemolitionValue, 1);
    EXPECT_EQ(Doodad(wall).DemolitionValue, 0) << "OBSTACLE_ALL never falls";
    // The wall is 0.5 from the centre of a blast of radius 5, so it is not spared by distance.
    logic.ApplyExplosion(10, -1, -1, 50, 0, 50, 5, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_EQ(Doodad(wall).DemolitionValue, 0) << "not even to an explosion";

    // The drivers reach the crushing through the units' door to the logic.
    const int32 shrub = AddDoodad(70, 70, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH);
    Doodad(shrub).DemolitionState = 0.5f;
    // 70 / 16 = 4.375, so the shrub and the walker beside it both belong in cell (4, 4).
    File(logic, shrub, 4, 4);
    GUnit& walker = Put("units/Squaddie.unit", 70.2f, 70, 0);
    GetUnitLogic().DemolishDoodads(walker.WorldIdx);
    EXPECT_EQ(Doodad(shrub).DemolitionValue, 1);
}

TEST_F(DoodadTest, ExplosionKnocksDownOnlyItsOwnCell)
{
    const int32 near = AddDoodad(50, 50, OBSTACLE_LIGHT, DEMOLISH_FENCE_2, ANIMATION_STATIC);
    // Nearer to the blast than the other fence, 0.5 against 1, but filed one column to the west of
    // the blast's own.
    const int32 neighbour = AddDoodad(48.5f, 50, OBSTACLE_LIGHT, DEMOLISH_FENCE_2, ANIMATION_STATIC);
    GGameLogic& logic = StartLogic();
    File(logic, near, 3, 3);
    File(logic, neighbour, 2, 3);
    // Bullets go first: after the HE blast the fence would be down already and this check could
    // show nothing.
    logic.ApplyExplosion(10, -1, -1, 49, 0, 50, 5, 0, WEAPONTYPE_BULLET, nullptr);
    EXPECT_EQ(Doodad(near).DemolitionValue, 0) << "bullets knock nothing down";
    logic.ApplyExplosion(10, -1, -1, 49, 0, 50, 5, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_EQ(Doodad(near).DemolitionValue, 1);
    EXPECT_EQ(Doodad(neighbour).DemolitionValue, 0) << "a fence wholly in the neighbouring cell stays up";
}

TEST_F(DoodadTest, TreeFallsBouncesAndSettlesBushSpringsBack)
{
    const int32 tree = AddDoodad(50, 50, OBSTACLE_HEAVY, DEMOLISH_POST, ANIMATION_TREE);
    const int32 bush = AddDoodad(60, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH);
    GGameLogic& logic = StartLogic();
    // The point given after the index is where the blow comes from, here 5 units west of each
    // doodad.
    logic.KnockDownDoodad(tree, 45, 0, 50);
    logic.KnockDownDoodad(bush, 55, 0, 50);
    const GGameLogic::GDDoodad& fall = logic.DoodadAnimations[Doodad(tree).DemolitionIdx];
    EXPECT_EQ(fall.Kind, GGameLogic::kDoodadFalling);
    EXPECT_EQ(fall.Speed, 8.0f);
    EXPECT_EQ(fall.Acceleration, 3.0f);
    // Remembered here because the bush's own DemolitionIdx turns to -1 when its record goes.
    const int32 bushRecord = Doodad(bush).DemolitionIdx;
    EXPECT_EQ(logic.DoodadAnimations[bushRecord].Angle, 5.0f);

    // The fall by its rule, frame by frame.
    float angle = 0.0f, speed = 8.0f;
    bool bounced = false;
    float bushAngle = 5.0f;
    // 60 frames leave ample room: the tree lands in the eighth and the fourteenth frame and lies
    // still from the sixteenth.
    for (int frame = 0; frame < 60; ++frame)
    {
        logic.RefreshDoodadAnimations();
        if (angle < 86.0f)
        {
            // A tree no faster than 1.1 either way is laid flat at once, even while it is rising
            // from a bounce.
            if (std::fabs(speed) <= 1.1f)
                angle = 86.0f;
            else
            {
                speed += GMath::Sin(angle * (3.14159265f / 180.0f)) * 3.0f;
                angle += speed;
                if (angle >= 86.0f && speed > 0.1f)
                {
                    // A hair under 86 keeps the fall going; at 86 the test above would take the
                    // tree for settled.
                    angle = 86.0f - 0.001f;
                    speed *= -0.5f;
                    bounced = true;
                }
            }
        }
        ASSERT_EQ(fall.Angle, angle) << frame;
        ASSERT_EQ(fall.Speed, speed) << frame;
        // The bush's angle shrinks from 5 to 0.084 in eight frames, the first value not above 0.1.
        // After that its record may go, so it is no longer read.
        if (bushAngle > 0.1f)
        {
            bushAngle *= 0.6f;
            ASSERT_EQ(Doodad(bush).DemolitionIdx, bushRecord) << frame;
            ASSERT_EQ(logic.DoodadAnimations[bushRecord].Angle, bushAngle) << frame;
        }
    }
    EXPECT_TRUE(bounced);
    EXPECT_EQ(fall.Angle, 86.0f) << "settled";
    EXPECT_EQ(Doodad(bush).DemolitionIdx, -1) << "the bush's record is gone";
    EXPECT_EQ(Doodad(bush).DemolitionValue, 1) << "and it stays demolished";
    logic.KnockDownDoodad(bush, 55, 0, 50);
    EXPECT_EQ(Doodad(bush).DemolitionIdx, -1) << "it cannot be knocked down again";
}

TEST_F(DoodadTest, SavedDemolitionsRoundTripAndDamageIsRefused)
{
    const int32 tree = AddDoodad(50, 50, OBSTACLE_HEAVY, DEMOLISH_POST, ANIMATION_TREE);
    const int32 gone = AddDoodad(70, 50, OBSTACLE_LIGHT, DEMOLISH_DISAPPEAR, ANIMATION_STATIC);
    const int32 standing = AddDoodad(90, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_STATIC);
    GGameLogic& logic = StartLogic();
    logic.KnockDownDoodad(tree, 45, 0, 50);
    logic.KnockDownDoodad(gone, 65, 0, 50);
    // Two frames bring the tree to mid-fall, so the saved angle and speed differ from those of a
    // fresh knock-down.
    logic.RefreshDoodadAnimations();
    logic.RefreshDoodadAnimations();
    const GGameLogic::GDDoodad falling = logic.DoodadAnimations[Doodad(tree).DemolitionIdx];
    GStreamBuffer saved;
    InChunk(saved, [&](GStream& s) { logic.SaveDemolishedDoodads(s); });
    const uint64 hash = logic.HashState();

    // A later demolition is undone by the load; the saved ones come back.
    logic.KnockDownDoodad(standing, 85, 0, 50);
    logic.LoadDemolishedDoodads(saved);
    EXPECT_EQ(Doodad(standing).DemolitionValue, 0);
    EXPECT_EQ(Doodad(standing).DemolitionIdx, -1);
    ASSERT_EQ(Doodad(tree).DemolitionValue, 1);
    const GGameLogic::GDDoodad& loaded = logic.DoodadAnimations[Doodad(tree).DemolitionIdx];
    EXPECT_EQ(loaded.Angle, falling.Angle);
    EXPECT_EQ(loaded.Speed, falling.Speed);
    EXPECT_EQ(loaded.Direction, falling.Direction);
    EXPECT_EQ(loaded.EffectStarted, 0);
    EXPECT_EQ(Doodad(gone).DemolitionValue, 1);
    EXPECT_EQ(logic.HashState(), hash);

    // Zero slots: every doodad stands again.
    GStreamBuffer empty;
    InChunk(empty, [](GStream& s) {
        s.WriteU32(0);
        s.WriteU32(uint32(-1));
        s.WriteU32(0);
    });
    logic.LoadDemolishedDoodads(empty);
    EXPECT_EQ(logic.DoodadAnimations.GetUsedCount(), 0);
    EXPECT_EQ(Doodad(tree).DemolitionValue, 0);

    // The same record serves good and bad data; the caller picks the index, the angle and the tag
    // that go wrong. The tag must be four letters, as it is read as an array of five chars with
    // the ending zero.
    auto record = [](GStream& s, uint32 doodad, float angle, const char* tag) {
        s.WriteU32(0x7FFFFFFF);
        s.BeginWriteChunk(GStream::MakeTag(*reinterpret_cast<const char(*)[5]>(tag)));
        s.WriteU32(doodad);
        s.WriteU32(0x100);
        for (float v : {angle, 8.0f, 3.0f, 0.0f})
            s.WriteFloat(v);
        s.EndWriteChunk();
    };
    struct Case
    {
        const char* what;
        std::function<void(GStream&)> write;
    } cases[] = {
        {"no doodad there", [&](GStream& s) { record(s, 999, 1.0f, "DODD"); }},
        {"not finite", [&](GStream& s) { record(s, uint32(tree), std::nanf(""), "DODD"); }},
        {"wrong chunk", [&](GStream& s) { record(s, uint32(tree), 1.0f, "DOOD"); }},
    };
    for (const Case& c : cases)
    {
        GStreamBuffer bytes;
        InChunk(bytes, [&](GStream& s) {
            s.WriteU32(1);
            s.WriteU32(uint32(-1));
            s.WriteU32(1);
            c.write(s);
        });
        EXPECT_THROW(logic.LoadDemolishedDoodads(bytes), GError) << c.what;
        EXPECT_EQ(logic.DoodadAnimations.GetUsedCount(), 0) << c.what;
        EXPECT_EQ(Doodad(tree).DemolitionValue, 0) << c.what;
    }
    // The same doodad twice.
    GStreamBuffer twice;
    InChunk(twice, [&](GStream& s) {
        s.WriteU32(2);
        s.WriteU32(uint32(-1));
        s.WriteU32(2);
        // The two records differ in angle alone. The load must refuse the repeated index and not
        // let the later record win.
        record(s, uint32(tree), 1.0f, "DODD");
        record(s, uint32(tree), 2.0f, "DODD");
    });
    EXPECT_THROW(logic.LoadDemolishedDoodads(twice), GError);
}

// Two machines crush the same bushes with their own generators seeded
// apart: each bush leans its own way on each, yet the saved demolitions and
// the state hash are the same bytes.
TEST_F(DoodadTest, CrushedBushesSaveAlikeWhateverThisMachinesGenerator)
{
    const int32 bushes[] = {AddDoodad(50, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH),
                            AddDoodad(60, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH),
                            AddDoodad(70, 55, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH)};
    GGameLogic& logic = StartLogic();
    // Plays one machine and returns the saved bytes with the state hash. The leans go out
    // separately, as neither of the two may depend on them.
    auto crush = [&](uint32 seed, std::vector<float>& leans) {
        GStreamBuffer none;
        InChunk(none, [](GStream& s) {
            s.WriteU32(0);
            s.WriteU32(uint32(-1));
            s.WriteU32(0);
        });
        // Both runs must start with the bushes standing, because a bush already down gets no new
        // record.
        logic.LoadDemolishedDoodads(none);
        GSRand(seed);
        for (int32 bush : bushes)
        {
            // The blow comes from the same point in both runs, which leaves the seed as the one
            // difference. Pos.y of a doodad is the world's z.
            logic.KnockDownDoodad(bush, Doodad(bush).Pos.x - 3, 0, Doodad(bush).Pos.y + 1);
            leans.push_back(logic.DoodadAnimations[Doodad(bush).DemolitionIdx].Lean);
        }
        logic.RefreshDoodadAnimations();
        GStreamBuffer saved;
        saved.BeginWriteChunk(GStream::MakeTag("ODDD"));
        logic.SaveDemolishedDoodads(saved);
        saved.EndWriteChunk();
        std::vector<uint8> bytes(saved.GetSize());
        saved.Rewind();
        saved.Read(bytes.data(), uint32(bytes.size()));
        return std::make_pair(bytes, logic.HashState());
    };
    std::vector<float> leansA, leansB;
    const auto a = crush(1, leansA);
    const auto b = crush(0x5EED1234u, leansB);
    ASSERT_EQ(leansA.size(), 3u);
    EXPECT_NE(leansA, leansB) << "each machine leans its bushes its own way";
    // An eighth of a turn to either side, with the lower end included and the upper one not.
    for (float lean : leansA)
        EXPECT_TRUE(lean >= -0.25f * 3.14159265f && lean < 0.25f * 3.14159265f) << lean;
    EXPECT_EQ(a.first, b.first) << "the saved demolitions";
    EXPECT_EQ(a.second, b.second) << "the state hash";
}

// --- Lock step -------------------------------------------------------------------------------------

TEST_F(SightTest, FireFightOfTwoSquadsAndATankReplaysFrameByFrame)
{
    auto run = [this](int frames) {
        // Dropped before the world it refers to is replaced; StartLogic would make the new logic
        // before letting go of the old one.
        Game.reset();
        Routes.Blocks.Reset(256, 256);
        FreshWorld();
        Teams({1, 2});
        std::vector<GUnit*> units;
        for (int i = 0; i < 4; ++i)
        {
            units.push_back(&Put("units/Squaddie.unit", 60.0f, 40.0f + 4.0f * float(i), 0));
            units.push_back(&Put("units/Squaddie.unit", 88.0f, 40.0f + 4.0f * float(i), 1));
        }
        GUnit& tank = Put("units/Battle Tank.unit", 95.0f, 50.0f, 1);
        tank.Behavior = UNIT_BEHAVIOR_FREEMOVE;
        units.push_back(&tank);
        for (GUnit* unit : units)
            Unseen(*unit);
        GGameLogic& logic = StartLogic();
        // The cloud covers z from 57 to 63, to the side of the squads, which start at z from 40 to
        // 52.
        logic.Smokes.Add({75.0f, 60.0f, 3.0f, 4.0f});
        std::vector<uint64> hashes;
        for (int frame = 0; frame < frames; ++frame)
        {
            logic.RefreshLogic();
            // One hash for each frame, so a replay that drifts is caught at the first frame that
            // differs.
            hashes.push_back(logic.HashState());
        }
        int32 hurt = 0, seenByEnemy = 0;
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
        {
            const GUnit* unit = World().GetUnit(i);
            hurt += unit->HP < 1.0f || unit->Dying;
            // The sides are players 0 and 1, and this gives the index of the other one.
            seenByEnemy += unit->SeenByPlayer[1 - (unit->Player & 1)];
        }
        EXPECT_GT(hurt, 0) << "the sides fought";
        EXPECT_GT(seenByEnemy, 0) << "and saw each other";
        return hashes;
    };
    const std::vector<uint64> first = run(120);
    const std::vector<uint64> second = run(120);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
}

// --- The fog's pass through the perceiver grid -------------------------------------------

namespace
{
// Records the sightings in the order they are raised; every fifth one is
// answered by moving a unit, as a script might.
class RecordedSightings : public GILogicMission
{
public:
    void RefreshDialogQueue() override {}
    void UpdateMusicFade() override {}
    void OnSecond() override {}
    // The mission leaves the hash as it came, so recording does not change the logic's state hash.
    uint64 HashState(uint64 hash) const override { return hash; }
    void RefreshCampaignObjectives(int32) override {}
    // Counts the new sighting before deciding, so sightings 5, 10, 15 and so on are answered.
    // Which units get moved thus depends on the order of the sightings, and a pass that raised
    // them in another order would end with other marks.
    bool OnEnemySpotted(int32 spotted, int32 spotter) override
    {
        Seen.emplace_back(spotted, spotter);
        if (!Answer || Seen.size() % 5 != 0)
            return false;
        Answer(spotted, spotter);
        return true;
    }
    std::vector<std::pair<int32, int32>> Seen;
    std::function<void(int32, int32)> Answer;
};

// What a fog pass may write, for every unit slot.
struct FogMarks
{
    struct Unit
    {
        bool Seen[kPlayerCount];
        bool SeemsCivil[kPlayerCount];
        int32 Heard[kPlayerCount];
        int32 Radar[kPlayerCount];
        bool Shooted, Noise, RadarNoise;
        // Answers move units, so places belong to the result, and Restore has to put them back.
        float X, Y, Z;
        bool operator==(const Unit&) const = default;
    };
    std::vector<Unit> Units;
    bool operator==(const FogMarks&) const = default;
    static FogMarks Take(GWorld& world)
    {
        FogMarks marks;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            const GUnit& u = *world.GetUnit(i);
            Unit m{};
            for (int32 p = 0; p < kPlayerCount; ++p)
            {
                m.Seen[p] = u.SeenByPlayer[p];
                m.SeemsCivil[p] = u.SeemsToBeCivilByPlayer[p];
                m.Heard[p] = u.LastHeardFrame[p];
                m.Radar[p] = u.LastSpottedByRadarFrame[p];
            }
            m.Shooted = u.HasShooted;
            m.Noise = u.MadeNoise;
            m.RadarNoise = u.MadeNoiseForRadars;
            m.X = u.Pos.x;
            m.Y = u.Pos.y;
            m.Z = u.Pos.z;
            marks.Units.push_back(m);
        }
        return marks;
    }
    // Relies on the same units being in use as when the marks were taken, because the marks carry
    // no index and are matched by their order.
    void Restore(GWorld& world) const
    {
        size_t k = 0;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            GUnit& u = *world.GetUnit(i);
            const Unit& m = Units[k++];
            for (int32 p = 0; p < kPlayerCount; ++p)
            {
                u.SeenByPlayer[p] = m.Seen[p];
                u.SeemsToBeCivilByPlayer[p] = m.SeemsCivil[p];
                u.LastHeardFrame[p] = m.Heard[p];
                u.LastSpottedByRadarFrame[p] = m.Radar[p];
            }
            u.HasShooted = m.Shooted;
            u.MadeNoise = m.Noise;
            u.MadeNoiseForRadars = m.RadarNoise;
            u.Pos = GPoint3(m.X, m.Y, m.Z);
        }
    }
};
} // namespace

// A pass over many units finds each one's spotters through a grid of the
// perceivers; a single unit's update walks the whole heap. Both give the
// same marks and raise the same sightings in the same order, also when the
// answer to a sighting moves units, with far-seeing and off-map perceivers,
// mine detectors, hearing and radar.
TEST_F(SightTest, APassThroughThePerceiverGridMarksAsTheHeapWalk)
{
    // Players 0 and 4 share team 1, so one side has its units spread over two players.
    Teams({1, 2, 3, 4, 1});
    GetGameVariables().VisibilityRelaxMultiplier = 1.5f;
    GetGameVariables().MinedetectorRange = 12.0f;
    Walker("units/Spotter.unit", UNITTYPE_RANGER, false).Sight = 300.0f;
    Put("units/Squaddie.unit", 1, 1, 0).GetPrototype()->HearingRange = 35.0f;
    Put("units/Battle Tank.unit", 255, 1, 1).GetPrototype()->RadarRange = 90.0f;
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> along(-12.0f, 268.0f);
    const char* kinds[] = {"units/Squaddie.unit", "units/Squaddie.unit", "units/Battle Tank.unit",
                           "units/Mine.unit",     "units/Militia.unit",  "units/Van.unit"};
    for (int32 n = 0; n < 400; ++n)
    {
        // The places run 12 past each edge of the map, which brings in perceivers that stand off
        // the grid's area.
        GUnit& unit = Put(kinds[random() % 6], along(random), along(random), int32(random() % 5));
        unit.IsRelaxing = random() % 4 == 0;
        unit.Hidden = random() % 40 == 0;
        unit.PassiveEquipments.MineDetector = random() % 3 == 0;
        unit.MadeNoise = random() % 2 == 0;
        unit.MadeNoiseForRadars = random() % 3 == 0;
        if (unit.GetPrototype()->UnitType == UNITTYPE_MILITIA)
        {
            unit.MainGunner = 0;
            for (bool& civil : unit.SeemsToBeCivilByPlayer)
                civil = true;
        }
    }
    Put("units/Spotter.unit", 128, 128, 2);
    // With hearing gone at rain 50, this leaves the soldiers 35 x 0.8 = 28 of their hearing range.
    World().WeatherEffective.Values[GWeatherState::kRain] = 10.0f;
    GGameLogic& logic = StartLogic();
    RecordedSightings sightings;
    logic.SetMission(&sightings);
    // The start has marked everyone already, and a unit still marked as seen would raise no new
    // sighting.
    for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
        Unseen(*World().GetUnit(i));
    const FogMarks start = FogMarks::Take(World());

    for (bool answered : {false, true})
    {
        // The answer brings the unit after the spotter next to the spotted
        // one: a perceiver the pass would not have found where it stood.
        sightings.Answer = nullptr;
        if (answered)
            sightings.Answer = [this](int32 spotted, int32 spotter) {
                // The next used slot may hold the spotted unit itself, which then just shifts by
                // 3. After the last unit the result is negative and nobody moves.
                const int32 next = World().UnitHeap.FindNextUsed(spotter);
                if (next >= 0)
                    {
                    const GPoint3& at = World().GetUnit(spotted)->Pos;
                    World().GetUnit(next)->Pos = GPoint3(at.x + 3.0f, at.y, at.z);
                }
            };
        // Marks, places and the count of sightings go back to the start before each way is run, or
        // the second would inherit the moves of the first.
        start.Restore(World());
        sightings.Seen.clear();
        logic.RefreshVisibilityAll();
        const FogMarks byGrid = FogMarks::Take(World());
        const auto gridSightings = sightings.Seen;

        start.Restore(World());
        sightings.Seen.clear();
        // One unit at a time by rising index, as the order of the sightings is compared too.
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
            logic.UpdateUnitVisibility(i);
        EXPECT_TRUE(FogMarks::Take(World()) == byGrid) << "answered " << answered;
        EXPECT_EQ(sightings.Seen, gridSightings) << "answered " << answered;
        EXPECT_GT(gridSightings.size(), 100u);

        // The per-frame pass with hearing and radar.
        start.Restore(World());
        sightings.Seen.clear();
        logic.RefreshVisibilityPartial();
        const FogMarks partialByGrid = FogMarks::Take(World());
        const auto partialSightings = sightings.Seen;
        start.Restore(World());
        sightings.Seen.clear();
        // The partial pass done by hand: slots with the frame's remainder, sight first and then
        // hearing. Free slots lie within GetCount and have to be passed over.
        for (int32 i = logic.GetFrame() % 10; i < World().UnitHeap.GetCount(); i += 10)
            if (World().UnitHeap.IsValidIndex(i))
            {
                logic.UpdateUnitVisibility(i);
                logic.UpdateUnitHearing(i);
            }
        EXPECT_TRUE(FogMarks::Take(World()) == partialByGrid) << "answered " << answered;
        EXPECT_EQ(sightings.Seen, partialSightings) << "answered " << answered;
    }
    int32 heard = 0, radar = 0;
    for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
        for (int32 p = 0; p < kPlayerCount; ++p)
        {
            heard += World().GetUnit(i)->LastHeardFrame[p] == logic.GetFrame();
            radar += World().GetUnit(i)->LastSpottedByRadarFrame[p] == logic.GetFrame();
        }
    EXPECT_GT(heard, 0) << "the case hears something";
    EXPECT_GT(radar, 0) << "the case spots something by radar";
    // The logic outlives this test's local recorder, so it has to let go of it here.
    logic.SetMission(nullptr);
}
