// Convex polyhedra: the box topology, plane clipping with its tolerance and
// cap face, the topology checks, and compaction.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "GeometryTestSupport.h"
#include "core/geometry/ConvexPoly.h"

namespace
{
// Counts of records not marked Deleted. Clipping marks records and leaves them in place, so the
// array counts can be larger than what the polyhedron still has.
struct GLiveCounts
{
    int vertices = 0, edges = 0, faces = 0;
};

GLiveCounts CountLive(const GConvexPoly& poly)
{
    GLiveCounts counts;
    for (const GConvexPolyVertex& v : poly.Vertices)
        counts.vertices += !v.Deleted;
    for (const GConvexPolyEdge& e : poly.Edges)
        counts.edges += !e.Deleted;
    for (const GConvexPolyFace& f : poly.Faces)
        counts.faces += !f.Deleted;
    return counts;
}

const GVector3& Corner(const GConvexPoly& poly, const GConvexPolyFace& face, int j)
{
    return poly.Vertices[face.Vertices[j]].Point;
}

double Volume(const GConvexPoly& poly)
{
    return GeometryTest::ConvexVolume(poly);
}

// Every live face is planar, faces outward, and has every live vertex
// behind or on its plane; the live records satisfy Euler's formula.
void ExpectConvexAndOutward(const GConvexPoly& poly, const char* name)
{
    for (const GConvexPolyFace& face : poly.Faces)
    {
        if (face.Deleted)
            continue;
        ASSERT_GE(face.Count, 3) << name;
        // Newell's normal of the corner loop.
        double nx = 0.0, ny = 0.0, nz = 0.0;
        // Sums over the whole loop, so no three corners are singled out that might be collinear.
        // The sum is twice the face's area long and points to the side from which the corners run
        // counter-clockwise: the square (0,0), (1,0), (1,1), (0,1) at z = 0 gives nz = 2.
        for (int j = 0; j < face.Count; ++j)
        {
            const GVector3& a = Corner(poly, face, j);
            const GVector3& b = Corner(poly, face, (j + 1) % face.Count);
            nx += (double(a.y) - b.y) * (double(a.z) + b.z);
            ny += (double(a.z) - b.z) * (double(a.x) + b.x);
            nz += (double(a.x) - b.x) * (double(a.y) + b.y);
        }
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        ASSERT_GT(length, 0.0) << name;
        const GVector3& p0 = Corner(poly, face, 0);
        for (const GConvexPolyVertex& v : poly.Vertices)
        {
            if (v.Deleted)
                continue;
            // Signed distance from the face's plane. A positive value means the vertex lies in
            // front, as happens when the face is wound inward or the solid is not convex.
            const double side =
                ((v.Point.x - p0.x) * nx + (v.Point.y - p0.y) * ny + (v.Point.z - p0.z) * nz) / length;
            EXPECT_LT(side, 1e-5) << name;
        }
    }
    const GLiveCounts live = CountLive(poly);
    // Compact discards the edges, so the formula can be checked only while they exist. A box gives
    // 8 - 12 + 6 = 2.
    if (!poly.Edges.IsEmpty())
    {
        EXPECT_EQ(live.vertices - live.edges + live.faces, 2) << name;
    }
}

GConvexPoly UnitBox()
{
    GConvexPoly box;
    box.SetBox(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    return box;
}

// The plane n·p + d with n normalised from (a, b, c), d given for the
// unnormalised n.
GPlane Plane(float a, float b, float c, float d)
{
    // d is divided too, so Plane(1, 1, 1, -2.5) still means x + y + z = 2.5. The clipping
    // tolerance is a real distance only when the normal has unit length.
    const float length = std::sqrt(a * a + b * b + c * c);
    return GPlane(a / length, b / length, c / length, d / length);
}
} // namespace

TEST(GeometryConvexPoly, BoxTopology)
{
    const GConvexPoly box = UnitBox();
    ASSERT_EQ(box.Vertices.GetCount(), 8);
    ASSERT_EQ(box.Faces.GetCount(), 6);
    ASSERT_EQ(box.Edges.GetCount(), 12);
    EXPECT_EQ(box.Vertices[0].Point, GVector3(1.0f, 1.0f, 1.0f)); // the maximum corner
    EXPECT_EQ(box.Vertices[7].Point, GVector3(0.0f, 0.0f, 0.0f));
    for (int e = 0; e < 12; ++e)
    {
        // In a closed solid each edge lies between two different faces. ClipVertex is -1 as no
        // clip has split the edge.
        const GConvexPolyEdge& edge = box.Edges[e];
        EXPECT_GE(edge.Face0, 0);
        EXPECT_GE(edge.Face1, 0);
        EXPECT_NE(edge.Face0, edge.Face1);
        EXPECT_EQ(edge.ClipVertex, -1);
    }
    for (int f = 0; f < 6; ++f)
        for (int j = 0; j < 4; ++j)
        {
            // Edge j of a face joins corner j to the next, wrapping at the last. Face0 runs along
            // it from Start to End and the other face runs back, which is what keeps both wound
            // outward.
            const GConvexPolyEdge& edge = box.Edges[box.Faces[f].Edges[j]];
            const int a = box.Faces[f].Vertices[j], b = box.Faces[f].Vertices[(j + 1) % 4];
            EXPECT_TRUE(edge.Face0 == f ? edge.Start == a && edge.End == b
                                        : edge.Start == b && edge.End == a);
        }
    ExpectConvexAndOutward(box, "box");
    EXPECT_NEAR(Volume(box), 1.0, 1e-9);

    // SetBox replaces what the polyhedron held.
    GConvexPoly reused = UnitBox();
    reused.SetBox(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    EXPECT_EQ(reused.Edges.GetCount(), 12);
    EXPECT_NEAR(Volume(reused), 8.0, 1e-9);
}

TEST(GeometryConvexPoly, ClipTable)
{
    const float root3 = std::sqrt(3.0f);
    struct Case
    {
        const char* name;
        GPlane plane;
        bool result;
        int vertices, faces;
        double volume;
    };
    // Intersect keeps the side where the distance is negative. The first row cuts the corner (1,
    // 1, 1) at x + y + z = 2.5: its three edges are split at their middles, so one vertex goes and
    // three come, and a tetrahedron of volume 0.5³ / 6 is lost. With d = -2 the plane meets three
    // box corners, so nothing new is made and the loss is 1 / 6. The slanted plane is z = 0.25 +
    // 0.5x, on average at half height.
    const Case cases[] = {
        // Through no vertex: 8 - m + (new vertices) and one more face.
        {"corner cut", Plane(1.0f, 1.0f, 1.0f, -2.5f), true, 8 - 1 + 3, 7, 1.0 - 0.125 / 6.0},
        {"halved", Plane(1.0f, 0.0f, 0.0f, -0.5f), true, 8 - 4 + 4, 6, 0.5},
        {"slanted, four edges", Plane(-0.5f, 0.0f, 1.0f, -0.25f), true, 8 - 4 + 4, 6, 0.5},
        {"down to a corner", Plane(1.0f, 1.0f, 1.0f, -0.5f), true, 1 + 3, 4, 0.125 / 6.0},
        // Through three vertices: they are kept and nothing is split.
        {"through vertices", Plane(1.0f, 1.0f, 1.0f, -2.0f), true, 8 - 1, 7, 1.0 - 1.0 / 6.0},
        // Within 0.001 of the plane counts as on it, either side.
        {"vertices just behind", GPlane(1.0f / root3, 1.0f / root3, 1.0f / root3, -2.0f / root3 - 0.0005f),
         true, 8 - 1, 7, 1.0 - 1.0 / 6.0},
        {"vertices just in front", GPlane(1.0f / root3, 1.0f / root3, 1.0f / root3, -2.0f / root3 + 0.0005f),
         true, 8 - 1, 7, 1.0 - 1.0 / 6.0},
        {"face within the tolerance", GPlane(1.0f, 0.0f, 0.0f, -0.9995f), true, 8, 6, 1.0},
        {"wholly behind", GPlane(1.0f, 0.0f, 0.0f, -2.0f), true, 8, 6, 1.0},
        // Nothing more than 0.001 behind: nothing with volume remains.
        {"touching a face", GPlane(1.0f, 0.0f, 0.0f, 0.0f), false, 0, 0, 0.0},
        {"touching an edge", Plane(1.0f, 1.0f, 0.0f, 0.0f), false, 0, 0, 0.0},
        {"face within the tolerance, box in front", GPlane(1.0f, 0.0f, 0.0f, 0.0005f), false, 0, 0, 0.0},
        {"wholly in front", GPlane(-1.0f, 0.0f, 0.0f, 2.0f), false, 0, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        GConvexPoly poly = UnitBox();
        ASSERT_EQ(poly.Intersect(c.plane), c.result) << c.name;
        if (!c.result)
            continue;
        const GLiveCounts live = CountLive(poly);
        EXPECT_EQ(live.vertices, c.vertices) << c.name;
        EXPECT_EQ(live.faces, c.faces) << c.name;
        EXPECT_NEAR(Volume(poly), c.volume, 1e-5) << c.name;
        ExpectConvexAndOutward(poly, c.name);
        for (const GConvexPolyVertex& v : poly.Vertices)
        {
            if (!v.Deleted)
            {
                // Vertices within the tolerance are kept where they are, so a survivor may lie up
                // to 0.001 in front of the plane.
                EXPECT_LE(c.plane.GetDistance(v.Point), 0.001f) << c.name;
            }
        }
    }
}

TEST(GeometryConvexPoly, OnPlaneVerticesAreNeitherSplitNorMoved)
{
    GConvexPoly poly = UnitBox();
    ASSERT_TRUE(poly.Intersect(Plane(1.0f, 1.0f, 1.0f, -2.0f)));
    // The three vertices on the plane keep their places and no vertex was
    // made.
    EXPECT_EQ(poly.Vertices.GetCount(), 8);
    // Side still holds the last clip's classification, with 0 for on the plane.
    int onPlane = 0;
    for (const GConvexPolyVertex& v : poly.Vertices)
        onPlane += !v.Deleted && v.Side == 0;
    EXPECT_EQ(onPlane, 3);
    // The cap is the triangle through them.
    const GConvexPolyFace& cap = poly.Faces[poly.Faces.GetCount() - 1];
    ASSERT_EQ(cap.Count, 3);
    // An exact comparison works because these are untouched box corners such as (1, 1, 0); a
    // recomputed point could be off by rounding.
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(Corner(poly, cap, j).x + Corner(poly, cap, j).y + Corner(poly, cap, j).z, 2.0f);
}

TEST(GeometryConvexPoly, RepeatedClipsToAPrism)
{
    // Twenty-four vertical planes tangent to a circle of radius 0.45 around
    // the box's middle: a 24-sided prism whose end faces gain a corner at
    // nearly every clip.
    const int sides = 24;
    GConvexPoly poly = UnitBox();
    for (int i = 0; i < sides; ++i)
    {
        const float angle = 2.0f * std::numbers::pi_v<float> * float(i) / float(sides);
        const float c = std::cos(angle), s = std::sin(angle);
        // The plane stands 0.45 from the axis x = y = 0.5, with its front facing away from it.
        // Since 0.45 is less than the half width 0.5, even the planes parallel to the box's sides
        // cut something.
        ASSERT_TRUE(poly.Intersect(GPlane(c, s, 0.0f, -(0.45f + 0.5f * c + 0.5f * s)))) << i;
    }
    // A regular n-sided polygon around a circle of radius r has the area n r² tan(pi / n); with
    // height 1 that is also the volume, about 0.64.
    const double expected = sides * 0.45 * 0.45 * std::tan(std::numbers::pi / sides);
    EXPECT_NEAR(Volume(poly), expected, 1e-5);
    ExpectConvexAndOutward(poly, "prism");

    // Before Compact the arrays still hold the deleted records. Afterwards the counts are exact:
    // two rings of 24 vertices, 24 sides and two ends.
    poly.Compact();
    EXPECT_EQ(poly.Vertices.GetCount(), 2 * sides);
    EXPECT_EQ(poly.Faces.GetCount(), sides + 2);
    EXPECT_NEAR(Volume(poly), expected, 1e-5);
}

TEST(GeometryConvexPolyDeathTest, AFaceBeyond32CornersIsFatal)
{
    // A lambda, because EXPECT_EXIT runs the whole sequence in a child process, where the fatal
    // exit ends the child and not the test run. Forty tangent planes would give the end faces 40
    // corners, above the limit of 32.
    auto clipToManySides = []
    {
        GConvexPoly poly = UnitBox();
        for (int i = 0; i < 40; ++i)
        {
            const float angle = 2.0f * std::numbers::pi_v<float> * float(i) / 40.0f;
            const float c = std::cos(angle), s = std::sin(angle);
            poly.Intersect(GPlane(c, s, 0.0f, -(0.45f + 0.5f * c + 0.5f * s)));
        }
    };
    EXPECT_EXIT(clipToManySides(), testing::ExitedWithCode(1), "Face has more than 32 corners");
}

TEST(GeometryConvexPoly, CompactRenumbersInOrderOfFirstUse)
{
    GConvexPoly poly = UnitBox();
    ASSERT_TRUE(poly.Intersect(Plane(1.0f, 1.0f, 1.0f, -2.5f)));
    // This removes x < 0.25, so both clips leave deleted records and new vertices behind and the
    // old numbering has gaps.
    ASSERT_TRUE(poly.Intersect(Plane(-1.0f, 0.0f, 0.0f, 0.25f)));

    // The expected order: old vertex records as the live faces first use them.
    std::vector<GVector3> firstUse;
    std::vector<int> seen(size_t(poly.Vertices.GetCount()), 0);
    int liveFaces = 0;
    for (const GConvexPolyFace& face : poly.Faces)
    {
        if (face.Deleted)
            continue;
        ++liveFaces;
        // The increment returns the old count, so a vertex is pushed at its first meeting and
        // skipped later.
        for (int j = 0; j < face.Count; ++j)
            if (!seen[size_t(face.Vertices[j])]++)
                firstUse.push_back(Corner(poly, face, j));
    }
    const double volume = Volume(poly);

    poly.Compact();
    EXPECT_TRUE(poly.Edges.IsEmpty());
    ASSERT_EQ(poly.Vertices.GetCount(), int(firstUse.size()));
    ASSERT_EQ(poly.Faces.GetCount(), liveFaces);
    for (int i = 0; i < poly.Vertices.GetCount(); ++i)
    {
        EXPECT_EQ(poly.Vertices[i].Point, firstUse[size_t(i)]) << i;
        EXPECT_FALSE(poly.Vertices[i].Deleted);
    }
    // Corners are numbered as they first appear.
    int next = 0;
    for (const GConvexPolyFace& face : poly.Faces)
    {
        EXPECT_FALSE(face.Deleted);
        for (int j = 0; j < face.Count; ++j)
        {
            // A corner may name a vertex already met or exactly the next new one; a larger index
            // would mean a number was skipped.
            ASSERT_LE(face.Vertices[j], next);
            if (face.Vertices[j] == next)
                ++next;
        }
    }
    EXPECT_NEAR(Volume(poly), volume, 1e-9);
    ExpectConvexAndOutward(poly, "compacted");
}

TEST(GeometryConvexPoly, FillEdgesFromCallerFaces)
{
    // A pyramid with its apex at the origin, built face by face.
    GConvexPoly pyramid;
    const GVector3 points[5] = {{0.0f, 0.0f, 0.0f},
                                {1.0f, 1.0f, 1.0f},
                                {-1.0f, 1.0f, 1.0f},
                                {1.0f, -1.0f, 1.0f},
                                {-1.0f, -1.0f, 1.0f}};
    for (const GVector3& p : points)
        pyramid.Vertices[pyramid.Vertices.AddEmpty()].Point = p;
    // The corners run counter-clockwise seen from outside, so neighbours pass their shared edge in
    // opposite directions: the first face closes from 1 to 0 and the second starts from 0 to 1.
    // FillEdges depends on this order.
    const std::vector<std::vector<int>> faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 4}, {0, 4, 2}, {1, 2, 4, 3}};
    for (const std::vector<int>& corners : faces)
    {
        GConvexPolyFace& face = pyramid.Faces[pyramid.Faces.AddEmpty()];
        face.Count = int(corners.size());
        for (size_t j = 0; j < corners.size(); ++j)
            face.Vertices[j] = corners[j];
    }
    pyramid.FillEdges();
    EXPECT_EQ(pyramid.Edges.GetCount(), 8);
    for (const GConvexPolyEdge& edge : pyramid.Edges)
        EXPECT_GE(edge.Face1, 0);
    EXPECT_NEAR(Volume(pyramid), 4.0 / 3.0, 1e-6);

    // Cut away the part below y = -0.5.
    ASSERT_TRUE(pyramid.Intersect(GPlane(0.0f, -1.0f, 0.0f, -0.5f)));
    ExpectConvexAndOutward(pyramid, "cut pyramid");
    for (const GConvexPolyVertex& v : pyramid.Vertices)
    {
        if (!v.Deleted)
        {
            EXPECT_GE(v.Point.y, -0.5f - 1e-6f);
        }
    }
}

TEST(GeometryConvexPolyDeathTest, BrokenTopologyIsFatal)
{
    auto sameWayTwice = []
    {
        GConvexPoly poly;
        for (int i = 0; i < 3; ++i)
            poly.Vertices.AddEmpty();
        // Both faces have the same corner order, so each shared side is run twice in the same
        // direction, which no outward-wound solid has.
        for (int f = 0; f < 2; ++f)
        {
            GConvexPolyFace& face = poly.Faces[poly.Faces.AddEmpty()];
            face.Count = 3;
            face.Vertices[0] = 0;
            face.Vertices[1] = 1;
            face.Vertices[2] = 2;
        }
        poly.FillEdges();
    };
    EXPECT_EXIT(sameWayTwice(), testing::ExitedWithCode(1), "Error");

    auto foreignFace = []
    {
        GConvexPoly box = UnitBox();
        const GConvexPolyEdge& edge = box.Edges[0];
        int other = 0;
        // Finds a face not on edge 0. The edge has two faces, so this stops at index 2 at the
        // latest, within the box's six.
        while (other == edge.Face0 || other == edge.Face1)
            ++other;
        box.DereferenceEdgeFromFace(0, other);
    };
    EXPECT_EXIT(foreignFace(), testing::ExitedWithCode(1), "Error");
}

TEST(GeometryConvexPoly, DereferenceEdgeFromFace)
{
    GConvexPoly box = UnitBox();
    // A copy, as the calls below rewrite the record being compared.
    const GConvexPolyEdge before = box.Edges[0];
    // Removing face0 turns the edge to run along face1.
    box.DereferenceEdgeFromFace(0, before.Face0);
    // Start and End are swapped along with the faces because an edge runs from Start to End along
    // Face0.
    EXPECT_EQ(box.Edges[0].Face0, before.Face1);
    EXPECT_EQ(box.Edges[0].Face1, -1);
    EXPECT_EQ(box.Edges[0].Start, before.End);
    EXPECT_EQ(box.Edges[0].End, before.Start);
    EXPECT_FALSE(box.Edges[0].Deleted);
    // Removing the last face deletes it.
    box.DereferenceEdgeFromFace(0, before.Face1);
    EXPECT_EQ(box.Edges[0].Face0, -1);
    EXPECT_TRUE(box.Edges[0].Deleted);

    // Removing face1 only clears it.
    const GConvexPolyEdge second = box.Edges[1];
    box.DereferenceEdgeFromFace(1, second.Face1);
    EXPECT_EQ(box.Edges[1].Face0, second.Face0);
    EXPECT_EQ(box.Edges[1].Face1, -1);
    EXPECT_EQ(box.Edges[1].Start, second.Start);
}
