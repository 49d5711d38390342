// BSP trees: the packed block and its checks, point, ray and segment
// queries, and the convex cells of the solid.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GeometryTestSupport.h"
#include "core/geometry/BSPTree.h"

using GeometryTest::ByteWriter;
using GeometryTest::ExpectNear;
using GeometryTest::MemoryStream;

namespace
{
// One node in packed order: two 16-bit child indices, then the four plane coefficients, 20 bytes
// in all. Cases brace-initialise it, so the order of its fields matters.
struct NodeFields
{
    // An index of 0 means there is no child on that side: behind the plane is then solid, in front
    // of it empty. Node 0 is the root and cannot be anyone's child, which leaves 0 free for this.
    uint16 back, front;
    // A point is behind the plane when a*x + b*y + c*z + d <= 0, so (1, 0, 0, -1) puts x <= 1
    // behind it.
    GPlane plane;
};

// The packed block; count defaults to the number of nodes given.
std::vector<uint8> Block(const GBox3& box, const GVector3& centre, float radiusSquared,
                         const std::vector<NodeFields>& nodes, int64 count = -1)
{
    // The head takes 44 bytes: six floats of box as min, max pairs per axis (24), the centre (12),
    // the squared radius (4) and the count (4).
    ByteWriter b;
    b.F32(box.x0).F32(box.x1).F32(box.y0).F32(box.y1).F32(box.z0).F32(box.z1);
    b.F32(centre.x).F32(centre.y).F32(centre.z).F32(radiusSquared);
    // The count is 64-bit so that -1 can mean "use the real number" while 0xFFFFFFFF still passes
    // through as a stored value. A count that disagrees with the nodes given makes a damaged
    // block.
    b.U32(uint32(count < 0 ? int64(nodes.size()) : count));
    for (const NodeFields& n : nodes)
        b.U16(n.back).U16(n.front).F32(n.plane.a).F32(n.plane.b).F32(n.plane.c).F32(n.plane.d);
    return b.Data;
}

void LoadInto(GBSPTree& tree, const std::vector<uint8>& block)
{
    // Load throws GError on a block it refuses; nothing is caught here, so callers that expect a
    // refusal must catch it themselves.
    MemoryStream stream(block);
    tree.Load(stream);
}

// One plane x = 0: solid behind (x <= 0), empty in front.
std::vector<uint8> HalfSpaceBlock()
{
    return Block(GBox3(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f), GVector3(0.0f, 0.0f, 0.0f), 3.0f,
                 {{0, 0, GPlane(1.0f, 0.0f, 0.0f, 0.0f)}});
}

// The unit cube as a chain of its six outward planes.
std::vector<uint8> CubeBlock()
{
    // Each back child leads to the next plane and each front is empty, so a point is solid only if
    // it is behind all six. For (0.5, 1.5, 0.5), nodes 0 and 1 both give -0.5, then node 2 gives
    // 1.5 - 1 = 0.5: in front, so empty.
    return Block(GBox3(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f), GVector3(0.5f, 0.5f, 0.5f), 0.75f,
                 {{1, 0, GPlane(1.0f, 0.0f, 0.0f, -1.0f)},
                  {2, 0, GPlane(-1.0f, 0.0f, 0.0f, 0.0f)},
                  {3, 0, GPlane(0.0f, 1.0f, 0.0f, -1.0f)},
                  {4, 0, GPlane(0.0f, -1.0f, 0.0f, 0.0f)},
                  {5, 0, GPlane(0.0f, 0.0f, 1.0f, -1.0f)},
                  {0, 0, GPlane(0.0f, 0.0f, -1.0f, 0.0f)}});
}

// Two solid slabs, x <= 0 and x >= 2, with empty space between.
std::vector<uint8> TwoSlabsBlock()
{
    // The root's back is the slab x <= 0 and its front leads to node 1. There -x + 2 <= 0 holds
    // from x = 2 on, so the back is the second slab and the front is the gap.
    return Block(GBox3(-3.0f, 3.0f, -3.0f, 3.0f, -3.0f, 3.0f), GVector3(0.0f, 0.0f, 0.0f), 27.0f,
                 {{0, 1, GPlane(1.0f, 0.0f, 0.0f, 0.0f)}, {0, 0, GPlane(-1.0f, 0.0f, 0.0f, 2.0f)}});
}

// A chain of n nodes, each crossed from front to back by a ray along +x
// from x = -10 whose nearer part recurses into the next node.
std::vector<uint8> DeepChainBlock(int n)
{
    std::vector<NodeFields> nodes;
    for (int i = 0; i < n; ++i)
    {
        // Each front child is the next node, and the last node gets 0, which ends the chain in
        // empty space.
        const uint16 next = uint16(i + 1 < n ? i + 1 : 0);
        // Node i is solid where x >= -0.001 * i, so the planes step toward the ray's start. With n
        // = 3 they lie at 0, -0.001 and -0.002, and a ray from x = -10 first meets the last one,
        // found only at the bottom of the chain.
        nodes.push_back({0, next, GPlane(-1.0f, 0.0f, 0.0f, -0.001f * float(i))});
    }
    return Block(GBox3(-20.0f, 20.0f, -20.0f, 20.0f, -20.0f, 20.0f), GVector3(0.0f, 0.0f, 0.0f), 1200.0f,
                 nodes);
}
} // namespace

TEST(GeometryBSPTree, LoadsThePackedLayout)
{
    // A tree that has loaded nothing must already answer queries, with false, rather than need a
    // Load first.
    GBSPTree tree;
    EXPECT_EQ(tree.GetNodeCount(), 0);
    EXPECT_FALSE(tree.ContainsPoint(GVector3(0.0f, 0.0f, 0.0f)));

    const std::vector<uint8> block = CubeBlock();
    ASSERT_EQ(block.size(), 44u + 20u * 6u);
    MemoryStream stream(block);
    tree.Load(stream);
    // Load must consume exactly the block, so that whatever follows it in a stream can be read
    // next.
    EXPECT_EQ(stream.Position, block.size());
    ASSERT_EQ(tree.GetNodeCount(), 6);
    EXPECT_EQ(tree.GetBox().GetMin(), GVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(tree.GetBox().GetMax(), GVector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(tree.GetSphere().center, GVector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(tree.GetSphere().radiusSquared, 0.75f);
    EXPECT_EQ(tree.GetSphere().radius, 0.0f); // not stored
    // Node 2 is the cube's y = 1 plane. Its unequal children, 3 and 0, would show a swap of back
    // and front.
    const GBSPNode& node = tree.GetNode(2);
    EXPECT_EQ(node.Back, 3);
    EXPECT_EQ(node.Front, 0);
    EXPECT_EQ(node.Plane.b, 1.0f);
    EXPECT_EQ(node.Plane.d, -1.0f);

    tree.Clear();
    EXPECT_EQ(tree.GetNodeCount(), 0);
    // The ray starts where the cube was solid, so a hit here would mean that Clear had left old
    // nodes in use.
    EXPECT_FALSE(tree.Query(GRay(GVector3(0.5f, 0.5f, 0.5f), GVector3(1.0f, 0.0f, 0.0f)), nullptr));
}

TEST(GeometryBSPTree, ContainsPoint)
{
    GBSPTree cube, half;
    LoadInto(cube, CubeBlock());
    LoadInto(half, HalfSpaceBlock());
    struct Case
    {
        const char* name;
        const GBSPTree& tree;
        // Two rules meet in these points: a plane value of exactly 0 counts as behind, and the box
        // excludes its upper faces. At x = 1 the cube's first plane gives 0, which is solid, yet
        // the box has already answered false.
        GVector3 p;
        bool inside;
    };
    const Case cases[] = {
        {"cube middle", cube, {0.5f, 0.5f, 0.5f}, true},
        {"on the x = 0 plane goes to the back", cube, {0.0f, 0.5f, 0.5f}, true},
        {"on the x = 1 plane, outside the half-open box", cube, {1.0f, 0.5f, 0.5f}, false},
        {"beside the cube", cube, {0.5f, 1.5f, 0.5f}, false},
        {"behind the plane", half, {-0.5f, 0.0f, 0.0f}, true},
        {"on the plane", half, {0.0f, 0.3f, -0.2f}, true},
        {"in front of the plane", half, {0.001f, 0.0f, 0.0f}, false},
        // The planes say solid, but the stored box decides first.
        {"behind the plane, outside the box", half, {-5.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tree.ContainsPoint(c.p), c.inside) << c.name;
}

TEST(GeometryBSPTree, RayQueries)
{
    GBSPTree cube, slabs;
    LoadInto(cube, CubeBlock());
    LoadInto(slabs, TwoSlabsBlock());
    struct Case
    {
        const char* name;
        const GBSPTree& tree;
        GVector3 origin, direction;
        bool hits;
        // Read only when a hit is expected; the misses leave it as {}.
        GVector3 hit;
    };
    const Case cases[] = {
        {"into the cube", cube, {-2.0f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, true, {0.0f, 0.5f, 0.5f}},
        {"into the cube from above",
         cube,
         {0.25f, 0.75f, 3.0f},
         {0.0f, 0.0f, -1.0f},
         true,
         {0.25f, 0.75f, 1.0f}},
        {"past the cube", cube, {-2.0f, 1.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, false, {}},
        {"away from the cube", cube, {-2.0f, 0.5f, 0.5f}, {-1.0f, 0.0f, 0.0f}, false, {}},
        {"from inside the cube", cube, {0.5f, 0.5f, 0.5f}, {0.0f, 1.0f, 0.0f}, true, {0.5f, 0.5f, 0.5f}},
        // Starting in a solid cell and leaving it: a later solid cell along
        // the ray reports first.
        {"from a solid slab toward the other",
         slabs,
         {-1.0f, 0.0f, 0.0f},
         {1.0f, 0.0f, 0.0f},
         true,
         {2.0f, 0.0f, 0.0f}},
        {"from a solid slab, staying",
         slabs,
         {-1.0f, 0.0f, 0.0f},
         {-1.0f, 0.0f, 0.0f},
         true,
         {-1.0f, 0.0f, 0.0f}},
        {"from the gap, backwards", slabs, {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, true, {0.0f, 0.0f, 0.0f}},
        {"from the gap, forwards", slabs, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true, {2.0f, 0.0f, 0.0f}},
        {"along the gap", slabs, {1.0f, -2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false, {}},
    };
    for (const Case& c : cases)
    {
        // The value 99 lies outside both trees' boxes, so finding it unchanged after a miss proves
        // that the query wrote nothing.
        GVector3 hit(99.0f, 99.0f, 99.0f);
        ASSERT_EQ(c.tree.Query(GRay(c.origin, c.direction), &hit), c.hits) << c.name;
        if (c.hits)
            ExpectNear(hit, c.hit, 1e-6f);
        else
            EXPECT_EQ(hit, GVector3(99.0f, 99.0f, 99.0f)) << c.name;
        // The hit point is optional: passing null must give the same answer as the call above.
        EXPECT_EQ(c.tree.Query(GRay(c.origin, c.direction), nullptr), c.hits) << c.name;
    }
    // A node outside the tree answers false.
    EXPECT_FALSE(cube.Query(GRay(GVector3(0.5f, 0.5f, 0.5f), GVector3(1.0f, 0.0f, 0.0f)), nullptr, 6));
}

TEST(GeometryBSPTree, SegmentQueries)
{
    GBSPTree cube, slabs;
    LoadInto(cube, CubeBlock());
    LoadInto(slabs, TwoSlabsBlock());
    // The cases differ only in origin and length. This direction has unit length, so the end point
    // is simply the origin plus length along x.
    const GVector3 east(1.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* name;
        const GBSPTree& tree;
        GVector3 origin;
        // The end decides several cases. From x = -2 a length of 2 stops exactly on the cube's
        // face and misses, though a point there counts as solid. From x = -1 in a slab, a length
        // of 2 ends in the gap and reports the start, while 4 reaches x = 3 and reports the second
        // slab at 2.
        float length;
        bool hits;
        GVector3 hit;
    };
    const Case cases[] = {
        {"through the cube", cube, {-2.0f, 0.5f, 0.5f}, 4.0f, true, {0.0f, 0.5f, 0.5f}},
        {"short of the cube", cube, {-2.0f, 0.5f, 0.5f}, 1.5f, false, {}},
        {"ending on the cube's face", cube, {-2.0f, 0.5f, 0.5f}, 2.0f, false, {}},
        {"inside the cube", cube, {0.25f, 0.5f, 0.5f}, 0.5f, true, {0.25f, 0.5f, 0.5f}},
        {"in a slab, not leaving it", slabs, {-1.0f, 0.0f, 0.0f}, 1.0f, true, {-1.0f, 0.0f, 0.0f}},
        {"from a slab into the gap", slabs, {-1.0f, 0.0f, 0.0f}, 2.0f, true, {-1.0f, 0.0f, 0.0f}},
        {"from a slab into the other", slabs, {-1.0f, 0.0f, 0.0f}, 4.0f, true, {2.0f, 0.0f, 0.0f}},
        {"within the gap", slabs, {0.5f, 0.0f, 0.0f}, 1.0f, false, {}},
    };
    for (const Case& c : cases)
    {
        GVector3 hit(99.0f, 99.0f, 99.0f);
        ASSERT_EQ(c.tree.QuerySegment(GRaySegment(c.origin, east, c.length), &hit), c.hits) << c.name;
        if (c.hits)
            ExpectNear(hit, c.hit, 1e-6f);
        else
            EXPECT_EQ(hit, GVector3(99.0f, 99.0f, 99.0f)) << c.name;

        GVector3 viaEnds(99.0f, 99.0f, 99.0f);
        // The same segment given by its two ends must agree with the origin, direction and length
        // form, both in the answer and in the hit point.
        EXPECT_EQ(c.tree.IntersectSegment(c.origin, c.origin + east * c.length, &viaEnds), c.hits) << c.name;
        if (c.hits)
            ExpectNear(viaEnds, c.hit, 1e-6f);
    }

    // A zero-length segment hits nothing, even inside the solid.
    GVector3 hit(99.0f, 99.0f, 99.0f);
    EXPECT_FALSE(cube.IntersectSegment(GVector3(0.5f, 0.5f, 0.5f), GVector3(0.5f, 0.5f, 0.5f), &hit));
    EXPECT_EQ(hit, GVector3(99.0f, 99.0f, 99.0f));
    // This runs down the y axis from 3 to 0.2, through the cube's top at y = 1, and covers a null
    // hit point for this call.
    EXPECT_TRUE(cube.IntersectSegment(GVector3(0.5f, 3.0f, 0.5f), GVector3(0.5f, 0.2f, 0.5f), nullptr));
}

TEST(GeometryBSPTree, BoundingPolysAreTheSolidCells)
{
    struct Case
    {
        const char* name;
        std::vector<uint8> block;
        // Expected volumes in the order the cells are added. The half space's box grows to -2..2,
        // and its back half is 2 * 4 * 4. The slabs' box grows to -4..4, so the front child's
        // cell, x from 2 to 4, comes first with 2 * 8 * 8, then x from -4 to 0 with 4 * 8 * 8.
        std::vector<double> volumes;
    };
    // Cells are cut from the stored box grown by 1 on every side.
    const Case cases[] = {
        {"root with two leaves", HalfSpaceBlock(), {2.0 * 4.0 * 4.0}},
        {"cube", CubeBlock(), {1.0}},
        {"two slabs, front first", TwoSlabsBlock(), {2.0 * 8.0 * 8.0, 4.0 * 8.0 * 8.0}},
    };
    for (const Case& c : cases)
    {
        GBSPTree tree;
        LoadInto(tree, c.block);
        GArray<GConvexPoly> cells;
        cells.AddEmpty(); // appended to, not replaced
        tree.GetBoundingPolys(cells);
        ASSERT_EQ(cells.GetCount(), int(c.volumes.size()) + 1) << c.name;
        for (size_t i = 0; i < c.volumes.size(); ++i)
        {
            // Index 0 is the empty cell added beforehand, so cell i of the tree is found at i + 1.
            const GConvexPoly& cell = cells[int(i) + 1];
            EXPECT_NEAR(GeometryTest::ConvexVolume(cell), c.volumes[i], 1e-4) << c.name << " " << i;
            EXPECT_TRUE(cell.Edges.IsEmpty()) << c.name;
            // Each expected cell is a box, so 8 vertices and 6 faces must remain however many
            // planes cut it. Together with the Deleted check below, this shows that vertices cut
            // away are not left in the array.
            EXPECT_EQ(cell.Vertices.GetCount(), 8) << c.name;
            EXPECT_EQ(cell.Faces.GetCount(), 6) << c.name;
            for (const GConvexPolyVertex& v : cell.Vertices)
                EXPECT_FALSE(v.Deleted) << c.name;
        }
    }

    // The half-space cell lies behind the plane x = 0.
    GBSPTree half;
    LoadInto(half, HalfSpaceBlock());
    GArray<GConvexPoly> cells;
    half.GetBoundingPolys(cells);
    for (const GConvexPolyVertex& v : cells[0].Vertices)
        EXPECT_LE(v.Point.x, 0.0f);

    GArray<GConvexPoly> none;
    // A tree with no nodes adds no cells; the grown box alone must not come out as one.
    GBSPTree().GetBoundingPolys(none);
    EXPECT_TRUE(none.IsEmpty());
}

// A plane that leaves nothing of the cell it splits adds no cell (this
// stopped the program before): the front child's back (solid) side lies
// beyond the grown box; a lone plane misses the box altogether.
TEST(GeometryBSPTree, CellsAPlaneLeavesEmptyAreLeftOut)
{
    const GBox3 box(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    const GVector3 centre(0.0f, 0.0f, 0.0f);
    GBSPTree beyond;
    // The grown box spans -2..2, while node 1 is solid only where -x + 10 <= 0, that is from x =
    // 10 on. Its back side is therefore empty and only the root's back, x <= 0, gives a cell.
    LoadInto(beyond, Block(box, centre, 3.0f,
                           {{0, 1, GPlane(1.0f, 0.0f, 0.0f, 0.0f)}, {0, 0, GPlane(-1.0f, 0.0f, 0.0f, 10.0f)}}));
    GArray<GConvexPoly> cells;
    beyond.GetBoundingPolys(cells);
    ASSERT_EQ(cells.GetCount(), 1); // the root's own solid back
    for (const GConvexPolyVertex& v : cells[0].Vertices)
        EXPECT_LE(v.Point.x, 0.0f);

    GBSPTree missing;
    // Solid here means x <= -5, outside the grown box that ends at -2, so the whole box is in
    // front and no cell is added.
    LoadInto(missing, Block(box, centre, 3.0f, {{0, 0, GPlane(1.0f, 0.0f, 0.0f, 5.0f)}}));
    GArray<GConvexPoly> none;
    missing.GetBoundingPolys(none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(GeometryBSPTree, DamagedBlocksAreRefused)
{
    const GBox3 box(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    const GVector3 centre(0.0f, 0.0f, 0.0f);
    const GPlane plane(1.0f, 0.0f, 0.0f, 0.0f);
    // The count says 3 but two nodes follow, so reading the third runs off the end of the stream.
    std::vector<uint8> truncatedNodes = Block(box, centre, 3.0f, {{1, 0, plane}, {0, 0, plane}}, 3);
    std::vector<uint8> truncatedHead = CubeBlock();
    // 30 bytes end inside the sphere's centre, before the node count is reached.
    truncatedHead.resize(30);
    struct Case
    {
        const char* name;
        std::vector<uint8> block;
        // Only a part of the error text, enough to tell which check refused the block. The blocks
        // with too many nodes carry no node data, so their message also shows that the count is
        // checked before any node is read. Children must have a higher index than their parent,
        // which rules out loops such as node 1 to node 2 and back. The 1.7e38 coefficients are
        // finite floats, but their squares overflow, so being finite is not enough.
        const char* message;
    };
    const Case cases[] = {
        {"too many nodes", Block(box, centre, 3.0f, {}, 65536), "Too many BSP nodes"},
        {"negative count", Block(box, centre, 3.0f, {}, 0xFFFFFFFFll), "Too many BSP nodes"},
        {"no nodes", Block(box, centre, 3.0f, {}), "Invalid BSP tree: no nodes"},
        {"child past the end", Block(box, centre, 3.0f, {{1, 0, plane}}), "node 0 has child 1"},
        {"front child past the end", Block(box, centre, 3.0f, {{0, 2, plane}, {0, 0, plane}}),
         "node 0 has child 2"},
        {"child is its parent", Block(box, centre, 3.0f, {{1, 0, plane}, {1, 0, plane}}),
         "node 1 has child 1"},
        {"child before its parent", Block(box, centre, 3.0f, {{1, 0, plane}, {0, 2, plane}, {0, 1, plane}}),
         "node 2 has child 1"},
        {"unreachable node with a bad child", Block(box, centre, 3.0f, {{0, 0, plane}, {7, 0, plane}}),
         "node 1 has child 7"},
        // Numbers no query or clip can trust (these stopped the program when
        // the cells were cut).
        {"huge coefficients", Block(box, centre, 3.0f, {{0, 0, GPlane(1.7e38f, -1.7e38f, 0.0f, 1.0f)}}),
         "node 0 has a plane out of range"},
        {"NaN coefficient", Block(box, centre, 3.0f, {{0, 0, GPlane(NAN, 0.0f, 0.0f, 0.0f)}}),
         "node 0 has a plane out of range"},
        {"infinite bounds", Block(GBox3(-INFINITY, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f), centre, 3.0f, {{0, 0, plane}}),
         "bounds out of range"},
        {"unordered bounds", Block(GBox3(1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f), centre, 3.0f, {{0, 0, plane}}),
         "bounds out of range"},
        {"NaN radius", Block(box, centre, NAN, {{0, 0, plane}}), "sphere out of range"},
        {"truncated nodes", truncatedNodes, "Read failed"},
        {"truncated head", truncatedHead, "Read failed"},
    };

    for (const Case& c : cases)
    {
        GBSPTree tree;
        // The tree starts with a good cube so that the checks after the failed load can tell an
        // untouched tree from one partly overwritten.
        LoadInto(tree, CubeBlock());
        try
        {
            LoadInto(tree, c.block);
            // Reached only when Load accepts the damaged block without throwing.
            ADD_FAILURE() << c.name << ": loaded";
        }
        catch (const GError& e)
        {
            EXPECT_NE(std::string(e.What()).find(c.message), std::string::npos) << c.name << ": " << e.What();
        }
        // The tree keeps what it held and still answers.
        EXPECT_EQ(tree.GetNodeCount(), 6) << c.name;
        EXPECT_EQ(tree.GetBox().GetMax(), GVector3(1.0f, 1.0f, 1.0f)) << c.name;
        EXPECT_TRUE(tree.ContainsPoint(GVector3(0.5f, 0.5f, 0.5f))) << c.name;
    }
}

TEST(GeometryBSPTree, DepthAndSharingLimits)
{
    // The deepest accepted tree answers a query that nests through every
    // level.
    GBSPTree deep;
    LoadInto(deep, DeepChainBlock(GBSPTree::MaxDepth));
    GVector3 hit;
    ASSERT_TRUE(deep.Query(GRay(GVector3(-10.0f, 0.0f, 0.0f), GVector3(1.0f, 0.0f, 0.0f)), &hit));
    // The nearest plane is the last node's. The tolerance of 1e-4 is a tenth of the 0.001 spacing,
    // so a hit on the neighbouring plane would fail.
    EXPECT_NEAR(hit.x, -0.001f * float(GBSPTree::MaxDepth - 1), 1e-4f);
    // The segment runs from x = -10 to 9, beyond the root's plane at 0, so it crosses every plane
    // in the chain and nests as deeply as the ray.
    EXPECT_TRUE(deep.QuerySegment(
        GRaySegment(GVector3(-10.0f, 0.0f, 0.0f), GVector3(1.0f, 0.0f, 0.0f), 19.0f), &hit));

    GBSPTree tooDeep;
    try
    {
        // One level more than the tree accepted above, which pins the limit exactly at MaxDepth.
        LoadInto(tooDeep, DeepChainBlock(GBSPTree::MaxDepth + 1));
        ADD_FAILURE() << "a tree deeper than the limit loaded";
    }
    catch (const GError& e)
    {
        EXPECT_NE(std::string(e.What()).find("levels"), std::string::npos) << e.What();
    }
    EXPECT_EQ(tooDeep.GetNodeCount(), 0);

    // A node whose two children are the same node (as the builder leaves
    // behind when it abandons a subtree) is walked twice: accepted.
    const GBox3 box(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    GBSPTree shared;
    // Both sides of the root's y = 0 plane lead to node 1, so only x decides. The two points below
    // reach it from the front (y = 0.5) and from the back (y = -0.5).
    LoadInto(shared, Block(box, GVector3(0.0f, 0.0f, 0.0f), 3.0f,
                           {{1, 1, GPlane(0.0f, 1.0f, 0.0f, 0.0f)}, {0, 0, GPlane(1.0f, 0.0f, 0.0f, 0.0f)}}));
    EXPECT_TRUE(shared.ContainsPoint(GVector3(-0.5f, 0.5f, 0.0f)));
    EXPECT_FALSE(shared.ContainsPoint(GVector3(0.5f, -0.5f, 0.0f)));

    // Sharing at every level doubles the walk each time: refused before a
    // query could run away.
    std::vector<NodeFields> doubling;
    // Both children of each node are the next one, so node i is reached 2^i times in a full walk:
    // the 40 nodes add up to 2^40 - 1 visits, about a million million.
    for (int i = 0; i < 40; ++i)
        doubling.push_back(
            {uint16(i + 1 < 40 ? i + 1 : 0), uint16(i + 1 < 40 ? i + 1 : 0), GPlane(1.0f, 0.0f, 0.0f, 0.0f)});
    GBSPTree runaway;
    EXPECT_THROW(LoadInto(runaway, Block(box, GVector3(0.0f, 0.0f, 0.0f), 3.0f, doubling)), GError);
    // The refused load must leave this new tree empty, with none of the 40 nodes kept.
    EXPECT_EQ(runaway.GetNodeCount(), 0);
}
