// The BSP builder: trees from closed meshes answer the landed point
// queries, faces are cut by the splitting slab, the depth budget, and an
// abandoned subtree becomes a leaf of a tree the loader accepts.

#include <gtest/gtest.h>

#include <cmath>

#include "ModelTestSupport.h"
#include "core/base/Error.h"
#include "core/geometry/BSPTree.h"
#include "engine/model/PackBSP.h"

namespace
{
void AddTriangle(G4DPMesh& mesh, const GVector3& a, const GVector3& b, const GVector3& c)
{
    G4DPFace face;
    for (int i = 0; i < 3; ++i)
        face.Vertices[i] = uint32(mesh.Vertices.Add(GPoint3(i == 0 ? a : i == 1 ? b : c)));
    mesh.Faces.Add(face);
}

// The packed BSP data the model packer writes for a collision mesh, read
// back by the landed loader (which throws on a tree it refuses).
void LoadTree(const G4DPMesh& mesh, const GPackBSP& bsp, GBSPTree& tree)
{
    GStreamBuffer stream;
    WriteBSPBounds(mesh, stream);
    bsp.Write(stream);
    stream.Rewind();
    tree.Load(stream);
}

// A tetrahedron with its corner at the origin and edges of length 2 along
// the axes: most of its bounding box is empty.
G4DPMesh Tetrahedron()
{
    const GVector3 o(0, 0, 0), x(2, 0, 0), y(0, 2, 0), z(0, 0, 2);
    G4DPMesh mesh;
    AddTriangle(mesh, o, y, x);  // normal -z
    AddTriangle(mesh, o, x, z);  // -y
    AddTriangle(mesh, o, z, y);  // -x
    AddTriangle(mesh, x, y, z);  // outward along (1, 1, 1)
    return mesh;
}
} // namespace

class BSPBuilderTest : public ModelTestBase
{
};

TEST_F(BSPBuilderTest, SingleTriangle)
{
    G4DPMesh mesh;
    AddTriangle(mesh, GVector3(0, 0, 0), GVector3(1, 0, 0), GVector3(0, 1, 0));
    GPackBSP bsp(mesh);
    ASSERT_EQ(bsp.GetNodes().GetCount(), 1);
    const GBSPNode& node = bsp.GetNodes()[0];
    EXPECT_EQ(node.Back, 0);
    EXPECT_EQ(node.Front, 0);
    EXPECT_EQ(node.Plane.c, 1.0f);
    EXPECT_EQ(node.Plane.d, 0.0f);

    GStreamBuffer stream;
    bsp.Write(stream);
    const std::string bytes = StreamBytes(stream);
    ASSERT_EQ(bytes.size(), 4u + 20u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\1\0\0\0\0\0\0\0", 8));
}

TEST_F(BSPBuilderTest, ClosedMeshesAnswerPointQueries)
{
    G4DPMesh cube;
    FillCube(cube, [](int) { return 1u; });
    GPackBSP cubeTree(cube);
    GBSPTree tree;
    LoadTree(cube, cubeTree, tree);
    for (const GVector3& p : {GVector3(0, 0, 0), GVector3(0.9f, -0.9f, 0.5f), GVector3(-0.95f, 0.95f, -0.95f)})
        EXPECT_TRUE(tree.ContainsPoint(p)) << p.x << " " << p.y << " " << p.z;
    for (const GVector3& p : {GVector3(1.5f, 0, 0), GVector3(0, -1.2f, 0), GVector3(0, 0, 3)})
        EXPECT_FALSE(tree.ContainsPoint(p)) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(tree.GetBox().x0, -1.0f);
    EXPECT_EQ(tree.GetBox().z1, 1.0f);
    EXPECT_EQ(tree.GetSphere().radiusSquared, 3.0f);
    EXPECT_EQ(tree.GetSphere().center, GVector3(0, 0, 0));

    // Inside the box but outside the solid: only the planes can tell.
    const G4DPMesh tetra = Tetrahedron();
    GPackBSP tetraTree(tetra);
    GBSPTree loaded;
    LoadTree(tetra, tetraTree, loaded);
    EXPECT_TRUE(loaded.ContainsPoint(GVector3(0.3f, 0.3f, 0.3f)));
    EXPECT_TRUE(loaded.ContainsPoint(GVector3(0.1f, 1.5f, 0.2f)));
    EXPECT_FALSE(loaded.ContainsPoint(GVector3(1.2f, 1.2f, 0.1f)));
    EXPECT_FALSE(loaded.ContainsPoint(GVector3(1.0f, 1.0f, 1.0f)));

    // The same mesh builds the same bytes.
    GStreamBuffer first, second;
    tetraTree.Write(first);
    GPackBSP(tetra).Write(second);
    EXPECT_EQ(StreamBytes(first), StreamBytes(second));
}

TEST_F(BSPBuilderTest, CoplanarTrianglesShareOneNode)
{
    G4DPMesh mesh;
    AddTriangle(mesh, GVector3(0, 0, 0), GVector3(1, 0, 0), GVector3(0, 1, 0));
    AddTriangle(mesh, GVector3(1, 0, 0), GVector3(1, 1, 0), GVector3(0, 1, 0));
    AddTriangle(mesh, GVector3(5, 5, 0.1f), GVector3(6, 5, 0.1f), GVector3(5, 6, 0.1f));  // inside the slab
    GPackBSP bsp(mesh);
    EXPECT_EQ(bsp.GetNodes().GetCount(), 1);
}

TEST(BSPBuilderSplit, FacesAreCutAtTheSlab)
{
    GPlane ground(0, 0, 1, 0);
    GBSPFace face;
    face.p0 = GVector3(0, 0, 1);
    face.p1 = GVector3(1, 0, -1);
    face.p2 = GVector3(0, 1, -1);
    face.Plane = GPlane(0.25f, 0.5f, 0.75f, 1.0f);
    GArray<GBSPFace> back, front;
    GPackBSP::PartitionFace(face, ground, back, front);
    ASSERT_EQ(front.GetCount(), 1);
    ASSERT_EQ(back.GetCount(), 2);
    // One front piece from the +1 corner to the +0.2 level.
    EXPECT_EQ(front[0].p0, GVector3(0, 0, 1));
    EXPECT_NEAR(front[0].p1.z, 0.2f, 1e-6f);
    EXPECT_NEAR(front[0].p2.z, 0.2f, 1e-6f);
    EXPECT_NEAR(front[0].p1.x, 0.4f, 1e-6f);
    // Two back pieces between the -0.2 level and the -1 corners.
    for (const GBSPFace& piece : back)
    {
        for (const GVector3& p : {piece.p0, piece.p1, piece.p2})
            EXPECT_TRUE(std::fabs(p.z + 0.2f) < 1e-6f || p.z == -1.0f) << p.z;
        EXPECT_EQ(piece.Plane.d, 1.0f);  // pieces keep their face's plane
    }
    EXPECT_EQ(back[0].p1, GVector3(1, 0, -1));
    EXPECT_EQ(back[0].p2, GVector3(0, 1, -1));
    EXPECT_EQ(back[1].p2, GVector3(0, 1, -1));

    // Whole faces on one side, and faces inside the slab.
    struct Case
    {
        float Z[3];
        int Back;
        int Front;
    };
    for (const Case& c : {Case{{-1, -2, -0.5f}, 1, 0}, Case{{1, 2, 0.5f}, 0, 1}, Case{{0.1f, -0.1f, 0.2f}, 0, 0},
                          Case{{-1, 0, 0}, 1, 0}, Case{{1, 1, 0}, 0, 2}})
    {
        GBSPFace f;
        f.p0 = GVector3(0, 0, c.Z[0]);
        f.p1 = GVector3(1, 0, c.Z[1]);
        f.p2 = GVector3(0, 1, c.Z[2]);
        GArray<GBSPFace> b, fr;
        GPackBSP::PartitionFace(f, ground, b, fr);
        EXPECT_EQ(b.GetCount(), c.Back) << c.Z[0] << c.Z[1] << c.Z[2];
        EXPECT_EQ(fr.GetCount(), c.Front) << c.Z[0] << c.Z[1] << c.Z[2];
    }
}

TEST(BSPBuilderSplit, DepthBudget)
{
    struct Case
    {
        int Faces;
        int Budget;
    };
    for (const Case& c : {Case{1, 20}, Case{2, 28}, Case{10, 45}, Case{100, 69}, Case{1000, 93}, Case{10000, 117}})
        EXPECT_EQ(GPackBSP::DepthBudget(c.Faces), c.Budget) << c.Faces;
}

TEST_F(BSPBuilderTest, AnAbandonedSubtreeIsALeafAndTheTreeLoads)
{
    // A room: 100 small triangles around a circle, all facing inwards, so
    // every split keeps all other faces in front and costs one level; the
    // budget of 100 faces is 69.
    G4DPMesh room;
    const int count = 100;
    for (int i = 0; i < count; ++i)
    {
        const double angle = 2.0 * 3.141592653589793 * i / count;
        const GVector3 radial(float(std::cos(angle)), float(std::sin(angle)), 0.0f);
        const GVector3 tangent(-radial.y, radial.x, 0.0f);
        const GVector3 centre = radial * 1000.0f;
        GVector3 a = centre + GVector3(0, 0, 1), b = centre + tangent, c = centre - tangent;
        if ((b - a).Cross(c - a).Dot(radial) > 0.0f)
            std::swap(b, c);
        AddTriangle(room, a, b, c);
    }
    GPackBSP bsp(room);
    const GArray<GBSPNode>& nodes = bsp.GetNodes();
    EXPECT_EQ(nodes.GetCount(), 69);
    EXPECT_NE(Log().find("<Warning> Possible infinite loop!"), std::string::npos);
    for (int n = 0; n < nodes.GetCount(); ++n)
    {
        EXPECT_TRUE(nodes[n].Front == 0 || (nodes[n].Front > n && nodes[n].Front < nodes.GetCount())) << n;
        EXPECT_TRUE(nodes[n].Back == 0 || (nodes[n].Back > n && nodes[n].Back < nodes.GetCount())) << n;
    }
    EXPECT_EQ(nodes[nodes.GetCount() - 1].Front, 0);
    GBSPTree tree;
    EXPECT_NO_THROW(LoadTree(room, bsp, tree));
    EXPECT_EQ(tree.GetNodeCount(), 69);
}

TEST(BSPBuilderDeathTest, BadMeshesStop)
{
    G4DPMesh empty;
    EXPECT_EXIT(GPackBSP bsp(empty), testing::ExitedWithCode(1), "BSP mesh has no faces");
    G4DPMesh bad;
    AddTriangle(bad, GVector3(0, 0, 0), GVector3(1, 0, 0), GVector3(0, 1, 0));
    bad.Faces[0].Vertices[1] = 7;
    EXPECT_EXIT(GPackBSP bsp(bad), testing::ExitedWithCode(1), "Face 0 names vertex 7 of 3");
}
