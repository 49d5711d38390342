// Mesh mass properties, the closed test and the degenerate-triangle test.

#include <gtest/gtest.h>

#include <initializer_list>

#include "GeometryTestSupport.h"
#include "core/geometry/IndexedMesh.h"

using GeometryTest::ExpectNear;

namespace
{
// The faces of the unit cube, corners counter-clockwise seen from outside;
// vertex i is (i & 1, i >> 1 & 1, i >> 2 & 1).
const int CubeQuads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

// A box from corner `low` with the given sizes. inward: the winding the
// mass properties expect, (p1 - p0) × (p2 - p0) pointing into the solid.
GIndexedMesh Box(const GVector3& low, const GVector3& size, bool inward)
{
    GIndexedMesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.Vertices.Add(GVector3(low.x + float(i & 1) * size.x, low.y + float(i >> 1 & 1) * size.y,
                                   low.z + float(i >> 2 & 1) * size.z));
    for (const auto& q : CubeQuads)
    {
        const int triangles[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& t : triangles)
        {
            mesh.Indices.Add(uint16(t[0]));
            mesh.Indices.Add(uint16(inward ? t[2] : t[1]));
            mesh.Indices.Add(uint16(inward ? t[1] : t[2]));
        }
    }
    return mesh;
}

GIndexedMesh Mesh(std::initializer_list<GVector3> vertices, std::initializer_list<int> indices)
{
    GIndexedMesh mesh;
    for (const GVector3& v : vertices)
        mesh.Vertices.Add(v);
    for (int i : indices)
        mesh.Indices.Add(uint16(i));
    return mesh;
}

// The corner tetrahedron of the unit cube, wound inward.
GIndexedMesh Tetrahedron()
{
    return Mesh({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2});
}

struct GMassResult
{
    float mass = -99.0f;
    GVector3 centre{-99.0f, -99.0f, -99.0f};
    float inertia[9] = {-99.0f, -99.0f, -99.0f, -99.0f, -99.0f, -99.0f, -99.0f, -99.0f, -99.0f};
};

GMassResult MassOf(const GIndexedMesh& mesh)
{
    GMassResult r;
    mesh.ComputeMassProperties(&r.mass, &r.centre, r.inertia);
    return r;
}

void ExpectInertia(const float (&actual)[9], std::initializer_list<float> expected, float tolerance)
{
    int i = 0;
    for (float e : expected)
    {
        EXPECT_NEAR(actual[i], e, tolerance) << "element " << i;
        ++i;
    }
}
} // namespace

TEST(GeometryIndexedMesh, UnitCubeMassProperties)
{
    const GMassResult cube = MassOf(Box(GVector3(0.0f, 0.0f, 0.0f), GVector3(1.0f, 1.0f, 1.0f), true));
    EXPECT_NEAR(cube.mass, 1.0f, 1e-6f);
    ExpectNear(cube.centre, GVector3(0.5f, 0.5f, 0.5f), 1e-6f);
    const float sixth = 1.0f / 6.0f;
    ExpectInertia(cube.inertia, {sixth, 0.0f, 0.0f, 0.0f, sixth, 0.0f, 0.0f, 0.0f, sixth}, 1e-6f);

    // The other winding turns the volume negative.
    const GMassResult reversed = MassOf(Box(GVector3(0.0f, 0.0f, 0.0f), GVector3(1.0f, 1.0f, 1.0f), false));
    EXPECT_NEAR(reversed.mass, -1.0f, 1e-6f);
    ExpectNear(reversed.centre, GVector3(0.5f, 0.5f, 0.5f), 1e-6f);
}

TEST(GeometryIndexedMesh, InertiaIsAboutTheCentreOfMass)
{
    // A 1 × 2 × 3 box away from the origin: I = m(b² + c²)/12 and so on.
    const GMassResult box = MassOf(Box(GVector3(10.0f, -3.0f, 5.0f), GVector3(1.0f, 2.0f, 3.0f), true));
    EXPECT_NEAR(box.mass, 6.0f, 1e-4f);
    ExpectNear(box.centre, GVector3(10.5f, -2.0f, 6.5f), 1e-4f);
    ExpectInertia(box.inertia, {6.5f, 0.0f, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 2.5f}, 2e-3f);

    // The corner tetrahedron has products of inertia: 1/480 each, with
    // 1/80 on the diagonal.
    const GMassResult tetra = MassOf(Tetrahedron());
    EXPECT_NEAR(tetra.mass, 1.0f / 6.0f, 1e-7f);
    ExpectNear(tetra.centre, GVector3(0.25f, 0.25f, 0.25f), 1e-6f);
    const float d = 1.0f / 80.0f, p = 1.0f / 480.0f;
    ExpectInertia(tetra.inertia, {d, p, p, p, d, p, p, p, d}, 1e-7f);
}

TEST(GeometryIndexedMesh, ZeroVolumeLeavesCentreAndInertia)
{
    const GMassResult flat =
        MassOf(Mesh({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}, {0, 1, 2, 0, 2, 1}));
    EXPECT_EQ(flat.mass, 0.0f);
    EXPECT_EQ(flat.centre, GVector3(-99.0f, -99.0f, -99.0f));
    EXPECT_EQ(flat.inertia[4], -99.0f);

    const GMassResult empty = MassOf(GIndexedMesh());
    EXPECT_EQ(empty.mass, 0.0f);
    EXPECT_EQ(empty.centre, GVector3(-99.0f, -99.0f, -99.0f));
}

TEST(GeometryIndexedMesh, IsClosed)
{
    const GIndexedMesh cube = Box(GVector3(0.0f, 0.0f, 0.0f), GVector3(1.0f, 1.0f, 1.0f), true);
    EXPECT_TRUE(cube.IsClosed());
    EXPECT_TRUE(Tetrahedron().IsClosed());
    EXPECT_TRUE(GIndexedMesh().IsClosed());

    // One triangle duplicated: its edges occur three times.
    GIndexedMesh duplicated = cube;
    for (int i = 0; i < 3; ++i)
        duplicated.Indices.Add(cube.Indices[i]);
    EXPECT_FALSE(duplicated.IsClosed());

    // One triangle missing: its neighbours' edges have no partner.
    GIndexedMesh open = cube;
    open.Indices.Resize(open.Indices.GetCount() - 3);
    EXPECT_FALSE(open.IsClosed());

    // Two triangles sharing an edge in the same direction.
    EXPECT_FALSE(Mesh({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                      {0, 1, 2, 0, 1, 3})
                     .IsClosed());
}

TEST(GeometryIndexedMesh, HasDegenerateTriangle)
{
    struct Case
    {
        const char* name;
        GVector3 p1, p2;
        bool degenerate;
    };
    const Case cases[] = {
        {"sides 0.01: doubled area 0.0001", {0.01f, 0.0f, 0.0f}, {0.0f, 0.01f, 0.0f}, false},
        {"sides 0.009", {0.009f, 0.0f, 0.0f}, {0.0f, 0.009f, 0.0f}, true},
        {"two equal corners", {0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, true},
        {"collinear", {1.0f, 1.0f, 1.0f}, {3.0f, 3.0f, 3.0f}, true},
        {"unit", {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mesh({{0.0f, 0.0f, 0.0f}, c.p1, c.p2}, {0, 1, 2}).HasDegenerateTriangle(), c.degenerate)
            << c.name;
    EXPECT_FALSE(Tetrahedron().HasDegenerateTriangle());
    EXPECT_FALSE(GIndexedMesh().HasDegenerateTriangle());
    // One bad triangle among good ones is found.
    GIndexedMesh mixed = Tetrahedron();
    for (int i : {0, 1, 1})
        mixed.Indices.Add(uint16(i));
    EXPECT_TRUE(mixed.HasDegenerateTriangle());
}

TEST(GeometryIndexedMeshDeathTest, AnIndexOutsideTheVerticesIsFatal)
{
    const GIndexedMesh bad = Mesh({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}, {0, 1, 10});
    float mass, inertia[9];
    GVector3 centre;
    EXPECT_EXIT(bad.ComputeMassProperties(&mass, &centre, inertia), testing::ExitedWithCode(1),
                "Invalid vertex index \\(10\\)");
    EXPECT_EXIT(bad.HasDegenerateTriangle(), testing::ExitedWithCode(1), "Invalid vertex index \\(10\\)");
}
