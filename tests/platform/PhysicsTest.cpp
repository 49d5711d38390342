// The physics SDK's mesh cooking: what it refuses, the cooked bytes it
// writes and what it makes of them again; physics scenes with their static
// bodies and ray casts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/Physics.h"
#include "platform/PhysicsScene.h"
#include "platform/PhysicsTestSupport.h"

namespace
{
using namespace Platform;

// A tetrahedron with its corner at the origin and edges of length 1.
const float kPoints[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Every face is wound counter-clockwise seen from outside: for {1, 2, 3} the edges (-1, 1, 0) and
// (-1, 0, 1) cross to (1, 1, 1), which points away from the origin. Keep that slanted face last,
// because the test of bad bytes overwrites its final index at the end of the cooked data.
const uint32 kTriangles[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// One body serves both descriptor types because they share these field names. Strides and flags
// keep their defaults, and the pointers go to namespace-level arrays, so the descriptor may be
// returned by value and changed freely by the caller.
template <typename Desc> Desc Tetrahedron()
{
    Desc desc;
    desc.NumVertices = 4;
    desc.NumTriangles = 4;
    desc.Points = kPoints;
    desc.Triangles = kTriangles;
    return desc;
}

// gtest builds a new fixture for each test, so each starts with its own SDK and cooking switched
// on, and the mesh counts checked at the end of a test depend on that test alone.
class PhysicsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SDK = CreatePhysicsSDK(kPhysicsSDKVersion, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so no test has to check SDK
        // for null again.
        ASSERT_NE(SDK, nullptr);
        ASSERT_TRUE(SDK->InitCooking());
    }
    // As a fixture member it outlives the scenes, which are locals of the test bodies and hold on
    // to the SDK they were created with.
    std::unique_ptr<GPhysicsSDK> SDK;
};
} // namespace

TEST_F(PhysicsTest, UnusableDescriptorsCookNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // All four points have z = 0, so they enclose no volume and have no hull to cook. The
    // triangles between them are still usable, which makes this the one case where the two kinds
    // of cooking differ.
    const float flat[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const float withNan[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, nan, 0}, {0, 0, 1}};
    // Four points allow the indices 0 to 3, so 4 is the first one outside.
    const uint32 outside[1][3] = {{0, 1, 4}};
    struct Case
    {
        const char* Name;
        // A lambda converts to a plain function pointer only if it captures nothing, so the local
        // arrays are handed in as arguments instead.
        void (*Change)(GPhysicsConvexMeshDesc&, const void* flat, const void* withNan, const void* outside);
        bool Triangle; // also refused as a triangle mesh
    };
    // Each entry spoils one property of a descriptor that is otherwise usable. A point is three
    // floats and a triangle three 32-bit indices, 12 bytes each, so strides of 8 and 4 would make
    // neighbouring elements overlap.
    const Case cases[] = {
        {"no points",
         [](GPhysicsConvexMeshDesc& d, const void*, const void*, const void*) { d.NumVertices = 0; }, true},
        {"no triangles",
         [](GPhysicsConvexMeshDesc& d, const void*, const void*, const void*) { d.NumTriangles = 0; }, true},
        {"short point stride",
         [](GPhysicsConvexMeshDesc& d, const void*, const void*, const void*) { d.PointStrideBytes = 8; },
         true},
        {"short triangle stride",
         [](GPhysicsConvexMeshDesc& d, const void*, const void*, const void*) { d.TriangleStrideBytes = 4; },
         true},
        {"index outside",
         [](GPhysicsConvexMeshDesc& d, const void*, const void*, const void* o)
         {
             d.Triangles = o;
             // The replacement array has a single row; leaving the count at 4 would describe
             // memory beyond it.
             d.NumTriangles = 1;
         },
         true},
        {"not finite",
         [](GPhysicsConvexMeshDesc& d, const void*, const void* n, const void*) { d.Points = n; }, true},
        {"flat", [](GPhysicsConvexMeshDesc& d, const void* f, const void*, const void*) { d.Points = f; },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GPhysicsConvexMeshDesc convex = Tetrahedron<GPhysicsConvexMeshDesc>();
        c.Change(convex, flat, withNan, outside);
        // Both cooking calls share this stream. Where both refuse, it must still be empty, which
        // shows that a refusal leaves no partial output; in the flat case the triangle mesh has
        // rightly been written to it.
        MemoryStream stream;
        EXPECT_FALSE(SDK->CookConvexMesh(convex, stream));
        EXPECT_EQ(SDK->CookTriangleMesh(convex, stream), !c.Triangle);
        if (c.Triangle)
        {
            EXPECT_TRUE(stream.Bytes.empty());
        }
    }

    // Cooking needs to be initialised.
    SDK->CloseCooking();
    // A new stream is needed here, since the check for emptiness below covers just the two calls
    // made after cooking was closed.
    MemoryStream stream;
    EXPECT_FALSE(SDK->CookTriangleMesh(Tetrahedron<GPhysicsTriangleMeshDesc>(), stream));
    EXPECT_FALSE(SDK->CookConvexMesh(Tetrahedron<GPhysicsConvexMeshDesc>(), stream));
    EXPECT_TRUE(stream.Bytes.empty());
}

// Takes both kinds of mesh through cooking, reading back and ray casting, and then checks that
// releasing them brings the SDK's count back to zero.
TEST_F(PhysicsTest, CookedMeshesComeBackAndAnswerRays)
{
    // Strided points: every point followed by a float the cooking skips.
    float padded[4][4];
    for (int i = 0; i < 4; ++i)
    {
        std::memcpy(padded[i], kPoints[i], sizeof kPoints[i]);
        // The value lies far outside the shape, so a reader that ignored the stride would take it
        // for the x of the second point and the ray checks below would fail.
        padded[i][3] = 99.0f;
    }
    GPhysicsTriangleMeshDesc triangleDesc = Tetrahedron<GPhysicsTriangleMeshDesc>();
    triangleDesc.Points = padded;
    // Four floats of 4 bytes each, of which the first 12 bytes are the point.
    triangleDesc.PointStrideBytes = 16;
    triangleDesc.Flags = 4;
    MemoryStream cooked;
    ASSERT_TRUE(SDK->CookTriangleMesh(triangleDesc, cooked));
    // Storing appends to Bytes without moving Position, so the stream can be read from its start
    // straight after cooking, with no rewind.
    GPhysicsTriangleMesh* triangles = SDK->CreateTriangleMesh(cooked);
    ASSERT_NE(triangles, nullptr);
    // The reader has to consume exactly what the cooking wrote; a difference would mean that the
    // two disagree about the layout.
    EXPECT_EQ(cooked.Position, cooked.Bytes.size());
    EXPECT_EQ(triangles->GetVertexCount(), 4u);
    EXPECT_EQ(triangles->GetTriangleCount(), 4u);
    EXPECT_EQ(triangles->GetFlags(), 4u);

    // A convex mesh keeps only its hull: an inner point is dropped.
    const float withInner[5][3] = {{0, 0, 0}, {1, 0, 0}, {0.1f, 0.1f, 0.1f}, {0, 1, 0}, {0, 0, 1}};
    GPhysicsConvexMeshDesc convexDesc = Tetrahedron<GPhysicsConvexMeshDesc>();
    // The triangles still index points 0 to 3 of the new array, and index 2 is now the inner
    // point. Four vertices can therefore come out only if the hull is built from the points and
    // not from the triangles. The inner point is inside because 0.1 + 0.1 + 0.1 is below 1.
    convexDesc.NumVertices = 5;
    convexDesc.Points = withInner;
    MemoryStream convexCooked;
    ASSERT_TRUE(SDK->CookConvexMesh(convexDesc, convexCooked));
    GPhysicsConvexMesh* convex = SDK->CreateConvexMesh(convexCooked);
    ASSERT_NE(convex, nullptr);
    EXPECT_EQ(convex->GetVertexCount(), 4u);
    EXPECT_EQ(SDK->GetMeshCount(), 2);

    // A ray down the diagonal meets the slanted face x + y + z = 1 at 1/3.
    const float from[3] = {2, 2, 2}, to[3] = {-1, -1, -1};
    // The casts give both pointers the same type, which the braced list needs, and the checks then
    // run through the common base class.
    for (const GPhysicsMesh* mesh :
         {static_cast<const GPhysicsMesh*>(triangles), static_cast<const GPhysicsMesh*>(convex)})
    {
        GPhysicsRayHit hit;
        ASSERT_TRUE(mesh->RayCast(from, to, hit));
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(hit.Point[c], 1.0f / 3.0f, 1e-4f);
            // The plane's unit normal has three equal components of about 0.577. The absolute
            // value leaves open which side the normal points to.
            EXPECT_NEAR(std::fabs(hit.Normal[c]), 1.0f / std::sqrt(3.0f), 1e-4f);
        }
        // The fraction is the part of the segment covered: each coordinate runs from 2 to -1, a
        // length of 3, and the hit at 1/3 lies 5/3 along it, so about 0.556.
        EXPECT_NEAR(hit.Fraction, (2.0f - 1.0f / 3.0f) / 3.0f, 1e-4f);
        const float aside[3] = {2, 2, 2}, away[3] = {3, 2, 2};
        EXPECT_FALSE(mesh->RayCast(aside, away, hit));
    }
    SDK->ReleaseTriangleMesh(*triangles);
    SDK->ReleaseConvexMesh(*convex);
    EXPECT_EQ(SDK->GetMeshCount(), 0);
}

// Found by fuzzing: the hull of these 35 points (several near the largest
// float) has corners beyond it, which the reader refuses. What cooking
// writes must read back, so such a hull is not cooked; a hull of ordinary
// size still is.
TEST_F(PhysicsTest, ConvexCookingWritesOnlyWhatReadsBack)
{
    const uint32 bits[105] = {
        0x00484D54, 0x01008053, 0x003F0000, 0x8000002A, 0x000000BF, 0x00000004, 0x00000008,
        0x80000000, 0x8000003F, 0x8000003F, 0x8000003F, 0x96969696, 0x96969696, 0x96969696,
        0x96969696, 0x96969696, 0x96960003, 0x96969696, 0x96969696, 0x96969696, 0x96B2B2B2,
        0x96969696, 0x01969625, 0x96DC0F00, 0x96969696, 0x96969696, 0x96969696, 0x969696B9,
        0xB2B2B296, 0xB2B2B2B2, 0x9696B2B2, 0x25969696, 0x96969696, 0x96969696, 0x96969696,
        0x96969696, 0xB9969696, 0x96969696, 0x00009696, 0x00000000, 0x00000037, 0x00000000,
        0x00000000, 0x00000002, 0x00000000, 0x96960100, 0x96969696, 0x96969696, 0x96969696,
        0x96969696, 0xD6969696, 0x3F800096, 0x0000014D, 0x00000400, 0xFB000008, 0x00000000,
        0x00003F80, 0x00003F80, 0x00003F80, 0x0000BF80, 0x00000400, 0x00000800, 0x00000000,
        0x00003F80, 0x00003F80, 0x00003F80, 0x96969680, 0x6F6A9696, 0x96969696, 0x96969696,
        0x96969696, 0x96000396, 0x96969696, 0x96969696, 0x96969696, 0x4D4D696A, 0xF74D4D4D,
        0x00BF8000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x7F7F0000,
        0x7F7F7F7F, 0x7F7F7F7F, 0x7F7F7F7F, 0x7F7F7F7F, 0x7F7F7F7F, 0x7F7F7F7F, 0x7F7F7F7F,
        0x00007F7F, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
        0x00000000, 0x00000000, 0x00000000, 0x00010000, 0x00000000, 0x00000000, 0xFE000000};
    // The copy keeps each bit pattern exactly, where a conversion would change the values. The 105
    // words fill 35 points of three floats.
    float points[35][3];
    std::memcpy(points, bits, sizeof points);
    const uint32 triangle[3] = {0, 1, 2};
    GPhysicsConvexMeshDesc desc;
    desc.NumVertices = 35;
    // A descriptor without triangles is refused outright, so one is supplied to let the call get
    // as far as the hull.
    desc.NumTriangles = 1;
    desc.Points = points;
    desc.Triangles = triangle;
    MemoryStream cooked;
    // Either answer of the cooking is accepted. The test fails only if cooking reports success and
    // the bytes then cannot be read.
    if (SDK->CookConvexMesh(desc, cooked))
    {
        GPhysicsConvexMesh* mesh = SDK->CreateConvexMesh(cooked);
        ASSERT_NE(mesh, nullptr);
        SDK->ReleaseConvexMesh(*mesh);
    }
    // Guards against meeting the rule above by refusing everything.
    MemoryStream plain;
    EXPECT_TRUE(SDK->CookConvexMesh(Tetrahedron<GPhysicsConvexMeshDesc>(), plain));
}

TEST_F(PhysicsTest, BytesThatAreNotACookedMeshMakeNothing)
{
    MemoryStream triangle;
    ASSERT_TRUE(SDK->CookTriangleMesh(Tetrahedron<GPhysicsTriangleMeshDesc>(), triangle));
    MemoryStream convex;
    ASSERT_TRUE(SDK->CookConvexMesh(Tetrahedron<GPhysicsConvexMeshDesc>(), convex));
    // Each kind refuses the other's bytes.
    EXPECT_EQ(SDK->CreateConvexMesh(triangle), nullptr);
    EXPECT_EQ(SDK->CreateTriangleMesh(convex), nullptr);

    // An index outside the points (the last index of the last triangle).
    MemoryStream bad;
    // Only the bytes are copied, so the new stream starts at position 0 however far the refused
    // read above moved the old one.
    bad.Bytes = triangle.Bytes;
    const uint32 outside = 4;
    // Turns the final index of {1, 2, 3} from 3 into 4, while the mesh has only the points 0 to 3.
    std::memcpy(bad.Bytes.data() + bad.Bytes.size() - 4, &outside, 4);
    EXPECT_EQ(SDK->CreateTriangleMesh(bad), nullptr);

    // A later version of the layout.
    MemoryStream later;
    later.Bytes = convex.Bytes;
    // The other bytes stay those of a valid convex mesh, so the refusal can come from this one
    // alone.
    later.Bytes[4] = 2;
    EXPECT_EQ(SDK->CreateConvexMesh(later), nullptr);

    // Cut short: the stream's own error passes through.
    MemoryStream cut;
    // With one byte missing, the last read reaches past the end and MemoryStream throws before
    // copying anything.
    cut.Bytes.assign(triangle.Bytes.begin(), triangle.Bytes.end() - 1);
    EXPECT_THROW(SDK->CreateTriangleMesh(cut), std::runtime_error);
    // Neither the refusals nor the exception may leave a mesh counted in the SDK.
    EXPECT_EQ(SDK->GetMeshCount(), 0);
}

namespace
{
// Where a vertical ray through (x, z) meets the scene; NaN on a miss.
float HitHeight(GPhysicsScene& scene, float x, float z, GPhysicsActor** actor = nullptr)
{
    // The ray runs downwards from 50 to -50, so it finds the topmost surface and only those
    // between these heights.
    const float from[3] = {x, 50.0f, z};
    const float to[3] = {x, -50.0f, z};
    GPhysicsRayHit hit;
    // NaN cannot be mistaken for a height, and an unexpected miss also fails EXPECT_NEAR, because
    // a comparison with NaN is false.
    if (!scene.RayCast(from, to, hit, actor))
        return std::numeric_limits<float>::quiet_NaN();
    return hit.Point[1];
}
} // namespace

TEST_F(PhysicsTest, HeightFieldsArePlacedScaledAndSplitAlongTheirDiagonal)
{
    std::unique_ptr<GPhysicsScene> scene = CreatePhysicsScene(*SDK, GPhysicsSceneDesc());
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->IsHardware());
    // Three rows along x, two columns along z; sample (1, 1) is 4 high.
    const int16 samples[3 * 2] = {0, 0, 0, 400, 0, 0};
    GPhysicsHeightFieldDesc desc;
    desc.Rows = 3;
    desc.Columns = 2;
    desc.Samples = samples;
    // The raw sample 400 becomes 400 * 0.01 = 4 units. Samples are stored row by row, so sample
    // (1, 1) is at index 1 * 2 + 1 = 3.
    desc.HeightScale = 0.01f;
    desc.RowScale = 2.0f;
    desc.ColumnScale = 4.0f;
    // With the scales above, the rows lie at x = 10, 12 and 14 and the columns at z = 20 and 24,
    // and heights start from y = 1.
    desc.Position[0] = 10.0f;
    desc.Position[1] = 1.0f;
    desc.Position[2] = 20.0f;
    GPhysicsActor* field = scene->CreateStaticHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetShapeKind(), GPhysicsShapeKind::HeightField);
    EXPECT_EQ(scene->GetActorCount(), 1);
    GPhysicsActor* hitActor = nullptr;
    // Just short of the high corner at (12, 24): x lacks 0.1 of 2, or 0.05 of the cell, and z
    // lacks 0.1 of 4, or 0.025. Each share costs that part of the 4 units, giving 1 + 4 - 0.1 -
    // 0.2 = 4.7.
    EXPECT_NEAR(HitHeight(*scene, 11.9f, 23.9f, &hitActor), 1.0f + 4.0f - 4.0f * 0.025f - 4.0f * 0.05f, 1e-4f);
    EXPECT_EQ(hitActor, field);
    EXPECT_NEAR(HitHeight(*scene, 10.0f, 20.0f), 1.0f, 1e-4f);
    // Cell (0, 0) is split from (row 1, column 0) to (row 0, column 1): the
    // near half is flat, the far half rises to the high corner.
    EXPECT_NEAR(HitHeight(*scene, 10.5f, 21.0f), 1.0f, 1e-4f);
    // The point is 0.75 along both sides of the cell. The far half rises by 4 * (0.75 + 0.75 - 1)
    // = 2, so the height is 3; a split along the other diagonal would give 4.
    EXPECT_NEAR(HitHeight(*scene, 11.5f, 23.0f), 1.0f + 4.0f * 0.5f, 1e-4f);
    // Cell (1, 0): the high corner is its (row 0, column 1) end of the diagonal.
    EXPECT_NEAR(HitHeight(*scene, 12.5f, 22.0f), 1.0f + 4.0f * 0.5f, 1e-4f);
    // x = 9 and x = 15 lie just outside the rows, which span 10 to 14, while z = 21 is within the
    // columns.
    EXPECT_TRUE(std::isnan(HitHeight(*scene, 9.0f, 21.0f)));
    EXPECT_TRUE(std::isnan(HitHeight(*scene, 15.0f, 21.0f)));

    scene->ReleaseActor(*field);
    EXPECT_EQ(scene->GetActorCount(), 0);
    // The same ray hit the field before, so the miss shows that the released body has left the
    // scene.
    EXPECT_TRUE(std::isnan(HitHeight(*scene, 11.9f, 23.9f)));
}

TEST_F(PhysicsTest, UnusableBodiesAreRefused)
{
    std::unique_ptr<GPhysicsScene> scene = CreatePhysicsScene(*SDK, GPhysicsSceneDesc());
    const int16 samples[4] = {1, 2, 3, 4};
    // Builds a small field that the scene accepts, as the successful creation further down
    // confirms; each entry of the array below therefore fails because of its single change.
    auto desc = [&]()
    {
        GPhysicsHeightFieldDesc d;
        d.Rows = 2;
        d.Columns = 2;
        d.Samples = samples;
        return d;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GPhysicsHeightFieldDesc bad[7] = {desc(), desc(), desc(), desc(), desc(), desc(), desc()};
    bad[0].Rows = 1;
    // The sample array holds only four values, so the field has to be refused on its count, before
    // any sample is read.
    bad[1].Columns = 5000;
    bad[2].Samples = nullptr;
    bad[3].HeightScale = 0.0f;
    bad[4].RowScale = -1.0f;
    bad[5].ColumnScale = nan;
    bad[6].Position[1] = nan;
    for (const GPhysicsHeightFieldDesc& d : bad)
        EXPECT_EQ(scene->CreateStaticHeightField(d), nullptr);
    GPhysicsStaticMeshDesc noMesh;
    EXPECT_EQ(scene->CreateStaticMesh(noMesh), nullptr);
    EXPECT_EQ(scene->GetActorCount(), 0);
    // Rays that are not finite hit nothing.
    EXPECT_NE(scene->CreateStaticHeightField(desc()), nullptr);
    // By now a field stands in the scene, so a miss cannot be put down to the scene being empty.
    const float from[3] = {0.5f, nan, 0.5f};
    const float to[3] = {0.5f, -5.0f, 0.5f};
    GPhysicsRayHit hit;
    EXPECT_FALSE(scene->RayCast(from, to, hit, nullptr));
}

TEST_F(PhysicsTest, MeshBodiesAnswerRaysUntilReleased)
{
    GPhysicsSceneDesc sceneDesc;
    sceneDesc.Hardware = true;
    std::unique_ptr<GPhysicsScene> scene = CreatePhysicsScene(*SDK, sceneDesc);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsHardware());
    EXPECT_EQ(&scene->GetSDK(), SDK.get());
    MemoryStream cooked;
    ASSERT_TRUE(SDK->CookTriangleMesh(Tetrahedron<GPhysicsTriangleMeshDesc>(), cooked));
    GPhysicsTriangleMesh* mesh = SDK->CreateTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    GPhysicsStaticMeshDesc desc;
    desc.Mesh = mesh;
    desc.Position[0] = 5.0f;
    GPhysicsActor* first = scene->CreateStaticMesh(desc);
    // Both bodies share one mesh and differ only in position. They cover x from 5 to 6 and from 8
    // to 9, so a vertical ray can meet just one of them.
    desc.Position[0] = 8.0f;
    GPhysicsActor* second = scene->CreateStaticMesh(desc);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetShapeKind(), GPhysicsShapeKind::TriangleMesh);
    // The slanted face x + y + z = 1 of each tetrahedron.
    GPhysicsActor* hitActor = nullptr;
    // Relative to the body the ray is at x = 0.25 and z = 0.25, so the slanted face is at y = 1 -
    // 0.25 - 0.25 = 0.5.
    EXPECT_NEAR(HitHeight(*scene, 5.25f, 0.25f, &hitActor), 0.5f, 1e-4f);
    EXPECT_EQ(hitActor, first);
    EXPECT_NEAR(HitHeight(*scene, 8.25f, 0.25f, &hitActor), 0.5f, 1e-4f);
    EXPECT_EQ(hitActor, second);
    scene->ReleaseActor(*first);
    EXPECT_TRUE(std::isnan(HitHeight(*scene, 5.25f, 0.25f)));
    // The scene's end releases the rest; the mesh outlives its bodies.
    scene.reset();
    // The mesh is released after the scene, when no body uses it any more.
    SDK->ReleaseTriangleMesh(*mesh);
    EXPECT_EQ(SDK->GetMeshCount(), 0);
}
