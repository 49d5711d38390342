// Boxes, spheres, rays and planes: half-open boxes, the one-face ray test,
// the stored box form and planes from points.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "GeometryTestSupport.h"
#include "core/geometry/Bounds.h"

using GeometryTest::ExpectNear;
using GeometryTest::MemoryStream;

namespace
{
// Reference box for the box and ray tests. The arguments go axis by axis, minimum before maximum
// (x0, x1, y0, y1, z0, z1), not corner by corner.
const GBox3 UnitBox(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
} // namespace

TEST(GeometryBox, ResetAndExtend)
{
    GBox3 box;
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.GetVolume(), 0.0f);
    EXPECT_FALSE(box.ContainsPoint(GVector3(0.0f, 0.0f, 0.0f)));

    // One point: minimum equals maximum, so still empty and it does not
    // contain that point.
    const GVector3 p(1.0f, 2.0f, 3.0f);
    box.Extend(p);
    EXPECT_EQ(box.GetMin(), p);
    EXPECT_EQ(box.GetMax(), p);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_FALSE(box.ContainsPoint(p));

    box.Extend(GVector3(-1.0f, 4.0f, 3.5f));
    EXPECT_EQ(box.GetMin(), GVector3(-1.0f, 2.0f, 3.0f));
    EXPECT_EQ(box.GetMax(), GVector3(1.0f, 4.0f, 3.5f));
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.GetVolume(), 2.0f);

    // Flat on one axis: empty, volume 0.
    const GBox3 flat(0.0f, 1.0f, 2.0f, 2.0f, 0.0f, 1.0f);
    EXPECT_TRUE(flat.IsEmpty());
    EXPECT_EQ(flat.GetVolume(), 0.0f);

    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
    // Reset turns the limits inside out, with the largest finite float as minimum and its negative
    // as maximum, so the first point extended replaces both. Starting from zeros would drag the
    // origin into the box.
    EXPECT_EQ(box.x0, 3.4028235e38f);
    EXPECT_EQ(box.x1, -3.4028235e38f);
}

TEST(GeometryBox, ContainsPointIsHalfOpen)
{
    struct Case
    {
        const char* name;
        GVector3 p;
        bool inside;
    };
    // The minimum faces belong to the box and the maximum faces do not, so a point on the face
    // shared by two adjoining boxes is claimed by one of them, not both.
    const Case cases[] = {
        {"minimum corner", {0.0f, 0.0f, 0.0f}, true},
        {"middle", {0.5f, 0.5f, 0.5f}, true},
        {"maximum x face", {1.0f, 0.5f, 0.5f}, false},
        {"maximum y face", {0.5f, 1.0f, 0.5f}, false},
        {"maximum z face", {0.5f, 0.5f, 1.0f}, false},
        {"just inside the maximum corner", {0.999f, 0.999f, 0.999f}, true},
        {"just below the minimum x face", {-0.001f, 0.5f, 0.5f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitBox.ContainsPoint(c.p), c.inside) << c.name;
}

TEST(GeometryBox, IntersectsIsNotSymmetricForTouchingBoxes)
{
    const GBox3 right(1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 1.0f); // its x0 is UnitBox's x1
    // On a shared face the answer depends on which box is asked. The argument may end exactly at
    // the caller's minimum, but must start strictly below the caller's maximum, and here both are
    // 1.
    EXPECT_FALSE(UnitBox.Intersects(right));
    EXPECT_TRUE(right.Intersects(UnitBox));

    const GBox3 overlapping(0.5f, 2.0f, 0.5f, 2.0f, 0.5f, 2.0f);
    EXPECT_TRUE(UnitBox.Intersects(overlapping));
    EXPECT_TRUE(overlapping.Intersects(UnitBox));
    const GBox3 apart(0.0f, 1.0f, 1.5f, 2.0f, 0.0f, 1.0f);
    EXPECT_FALSE(UnitBox.Intersects(apart));
    EXPECT_FALSE(apart.Intersects(UnitBox));
}

TEST(GeometryBox, OverlapsSphereBounds)
{
    GSphere sphere;
    sphere.radius = 1.0f;
    sphere.center = GVector3(-1.0f, 0.5f, 0.5f); // its cube touches the minimum x face
    EXPECT_TRUE(UnitBox.OverlapsSphereBounds(sphere));
    sphere.center = GVector3(2.0f, 0.5f, 0.5f); // touches the maximum x face
    EXPECT_FALSE(UnitBox.OverlapsSphereBounds(sphere));
    // Only the cube is tested: near a corner the sphere itself misses.
    sphere.center = GVector3(1.9f, 1.9f, 1.9f);
    // The cube spans 0.9 to 2.9 on each axis and so overlaps the box, while the nearest box point
    // (1, 1, 1) is about 1.56 from the centre, beyond the radius of 1.
    EXPECT_TRUE(UnitBox.OverlapsSphereBounds(sphere));
}

TEST(GeometryBox, IntersectsRayTestsOneFace)
{
    struct Case
    {
        const char* name;
        GVector3 origin, direction;
        bool hits;
    };
    // With the origin left of the box, the ray is followed to x = 0, where y and z are checked by
    // the same half-open rule. The ray from (-0.5, -2, 0.5) along (1, 3, 0) is at y = -0.5 there,
    // a miss, although it does enter the box at y = 0 with x about 0.17. An origin inside hits
    // whatever the direction, even a zero one.
    const Case cases[] = {
        {"through the x0 face", {-1.0f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, true},
        {"unnormalised direction", {-1.0f, 0.5f, 0.5f}, {3.0f, 0.3f, 0.0f}, true},
        {"left, pointing away", {-1.0f, 0.5f, 0.5f}, {-1.0f, 0.0f, 0.0f}, false},
        {"left, parallel", {-1.0f, 0.5f, 0.5f}, {0.0f, 1.0f, 0.0f}, false},
        {"through the x1 face", {2.0f, 0.5f, 0.5f}, {-1.0f, 0.2f, 0.0f}, true},
        {"past the x1 face", {2.0f, 0.5f, 0.5f}, {-1.0f, 0.6f, 0.0f}, false},
        {"origin on the x1 face", {1.0f, 0.5f, 0.5f}, {-1.0f, 0.0f, 0.0f}, true},
        {"x0 face edge at y0 included", {-1.0f, -1.0f, 0.5f}, {1.0f, 1.0f, 0.0f}, true},
        {"x0 face edge at y1 excluded", {-1.0f, 2.0f, 0.5f}, {1.0f, -1.0f, 0.0f}, false},
        // Enters through the y0 face, but only the x0 face is tested.
        {"left, entering through the bottom", {-0.5f, -2.0f, 0.5f}, {1.0f, 3.0f, 0.0f}, false},
        {"the same ray reversed from inside", {0.5f, 0.5f, 0.5f}, {-1.0f, -3.0f, 0.0f}, true},
        {"inside, any direction", {0.25f, 0.5f, 0.75f}, {0.0f, 0.0f, 0.0f}, true},
        {"below, through the y0 face", {0.5f, -1.0f, 0.5f}, {0.1f, 1.0f, 0.1f}, true},
        {"above, through the z1 face", {0.5f, 0.5f, 3.0f}, {0.0f, 0.0f, -2.0f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitBox.IntersectsRay(GRay(c.origin, c.direction)), c.hits) << c.name;
}

TEST(GeometryBox, TransformBoundsKeepsTheOldExtent)
{
    GMatrix3 m;
    m.FromAxisAngle(GVector3(0.0f, 0.0f, 1.0f), std::numbers::pi_v<float> / 2.0f);
    m.SetTranslation(GVector3(10.0f, 0.0f, 0.0f));

    GBox3 fresh;
    // TransformBounds extends what the box already holds, so the result is the plain transformed
    // bounds just because this box starts empty.
    fresh.TransformBounds(UnitBox, m);
    // The quarter turn maps x to -y and y to x.
    ExpectNear(fresh.GetMin(), GVector3(10.0f, -1.0f, 0.0f), 1e-6f);
    ExpectNear(fresh.GetMax(), GVector3(11.0f, 0.0f, 1.0f), 1e-6f);

    // Merging x 10..11, y -1..0 and z 0..1 keeps the old minimum x of -5 and maximum y of 0.5. A
    // reused box needs a Reset first if its old extent is not wanted.
    GBox3 kept(-5.0f, -4.0f, 0.0f, 0.5f, 0.0f, 0.5f);
    kept.TransformBounds(UnitBox, m);
    ExpectNear(kept.GetMin(), GVector3(-5.0f, -1.0f, 0.0f), 1e-6f);
    ExpectNear(kept.GetMax(), GVector3(11.0f, 0.5f, 1.0f), 1e-6f);
}

TEST(GeometryBox, StoredFormIsSixLittleEndianFloatsInOneCall)
{
    MemoryStream stream;
    GBox3(1.0f, 2.0f, -2.0f, 0.5f, 0.0f, 3.0f).Write(stream);
    EXPECT_EQ(stream.Writes, 1);
    const std::vector<uint8> expected = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,
                                         0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40};
    EXPECT_EQ(stream.Bytes, expected);

    GBox3 box;
    box.Read(stream);
    EXPECT_EQ(box.GetMin(), GVector3(1.0f, -2.0f, 0.0f));
    EXPECT_EQ(box.GetMax(), GVector3(2.0f, 0.5f, 3.0f));

    // A short read throws and leaves the box as it was.
    MemoryStream shortStream(std::vector<uint8>(20, 0));
    // Twenty bytes hold five of the six floats. Read has to have all 24 before it changes a limit,
    // or the box would be left half old and half new.
    EXPECT_THROW(box.Read(shortStream), GError);
    EXPECT_EQ(box.GetMin(), GVector3(1.0f, -2.0f, 0.0f));
}

TEST(GeometrySphere, FromBox)
{
    GSphere sphere;
    EXPECT_EQ(sphere.center, GVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(sphere.radius, 0.0f);
    EXPECT_EQ(sphere.radiusSquared, 0.0f);
    // The centre is the midpoint of each axis. The half sizes are 1, 2 and 2, so the squared
    // radius is 1 + 4 + 4 = 9 and the sphere passes through the box's corners.
    sphere.FromBox(GBox3(0.0f, 2.0f, -4.0f, 0.0f, 1.0f, 5.0f));
    EXPECT_EQ(sphere.center, GVector3(1.0f, -2.0f, 3.0f));
    EXPECT_EQ(sphere.radiusSquared, 9.0f);
    EXPECT_EQ(sphere.radius, 3.0f);
}

TEST(GeometrySphere, IntersectsRay)
{
    GSphere sphere;
    sphere.FromBox(GBox3(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f)); // radius² = 3
    struct Case
    {
        const char* name;
        GVector3 origin, direction;
        bool hits;
    };
    const float root3 = std::sqrt(3.0f);
    const Case cases[] = {
        {"ahead", {-10.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},
        {"ahead, passing wide", {-10.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false},
        {"behind, origin outside", {10.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false},
        {"behind, origin inside", {0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},
        {"behind, origin just outside", {root3 * 1.01f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sphere.IntersectsRay(GRay(c.origin, c.direction)), c.hits) << c.name;
}

TEST(GeometrySphere, IntersectsSegment)
{
    GSphere sphere;
    sphere.center = GVector3(0.0f, 0.0f, 0.0f);
    // radius stays 0 here, so the segment tests rely on the squared radius alone. Code that fills
    // a sphere by hand has to set the field its chosen test reads.
    sphere.radiusSquared = 1.0f;
    struct Case
    {
        const char* name;
        GVector3 a, b;
        bool hits;
    };
    // Touching is a miss: a squared distance of 1 is not below 1. When the centre projects beyond
    // an end, that end decides, so stopping at x = -1.5 misses and at -0.5 hits. A zero-length
    // segment misses even inside the sphere.
    const Case cases[] = {
        {"through", {-5.0f, 0.5f, 0.0f}, {5.0f, 0.5f, 0.0f}, true},
        {"grazing the surface", {-5.0f, 1.0f, 0.0f}, {5.0f, 1.0f, 0.0f}, false},
        {"ends short, centre beyond b", {-5.0f, 0.0f, 0.0f}, {-1.5f, 0.0f, 0.0f}, false},
        {"ends inside, centre beyond b", {-5.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, true},
        {"starts past the sphere", {1.5f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, false},
        {"starts inside, centre before a", {0.5f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, true},
        {"zero length, inside", {0.2f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(sphere.IntersectsSegment(c.a, c.b), c.hits) << c.name;
        const GVector3 e = c.b - c.a;
        const float length = e.Length();
        // The same segment is asked again as a unit direction plus a length. The zero-length row
        // is left out, since 1 / length would divide by zero.
        if (length > 0.0f)
        {
            EXPECT_EQ(sphere.IntersectsRaySegment(GRaySegment(c.a, e * (1.0f / length), length)), c.hits)
                << c.name;
        }
    }
}

TEST(GeometryPlane, FromPoints)
{
    GPlane plane;
    plane.FromPoints(GVector3(0.0f, 0.0f, 2.0f), GVector3(1.0f, 0.0f, 2.0f), GVector3(0.0f, 1.0f, 2.0f));
    // The edges from the first point are (1, 0, 0) and (0, 1, 0), whose cross product is the
    // normal; d is minus the normal's dot product with a point on the plane, here -2.
    EXPECT_EQ(plane.GetNormal(), GVector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(plane.d, -2.0f);
    EXPECT_GT(plane.GetDistance(GVector3(0.0f, 0.0f, 5.0f)), 0.0f); // the front
    EXPECT_EQ(plane.GetDistance(GVector3(7.0f, -3.0f, 2.0f)), 0.0f);

    // Reversing the order turns the front around; the normal is unit length.
    plane.FromPoints(GVector3(0.0f, 0.0f, 0.0f), GVector3(0.0f, 3.0f, 3.0f), GVector3(4.0f, 0.0f, 0.0f));
    ExpectNear(plane.GetNormal(), GVector3(0.0f, std::sqrt(0.5f), -std::sqrt(0.5f)), 1e-6f);

    struct Case
    {
        const char* name;
        GVector3 p0, p1, p2;
    };
    const Case degenerate[] = {
        {"collinear", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {3.0f, 3.0f, 3.0f}},
        {"repeated point", {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}},
        {"tiny", {0.0f, 0.0f, 0.0f}, {1e-19f, 0.0f, 0.0f}, {0.0f, 1e-19f, 0.0f}},
    };
    // On the first pass the plane still holds a valid result, so the zeros must be written, not
    // left over. The tiny corners are distinct, but their cross product is 1e-38 long and its
    // square underflows a float.
    for (const Case& c : degenerate)
    {
        plane.FromPoints(c.p0, c.p1, c.p2);
        EXPECT_EQ(plane.GetNormal(), GVector3(0.0f, 0.0f, 0.0f)) << c.name;
        EXPECT_EQ(plane.d, 0.0f) << c.name;
    }
}

TEST(GeometryPlane, TransformMapsPointsOnThePlane)
{
    const GPlane plane(0.0f, 0.0f, 1.0f, -1.0f); // z = 1
    GMatrix3 m;
    m.FromAxisAngle(GVector3(1.0f, 0.0f, 0.0f), 0.7f);
    m.SetTranslation(GVector3(3.0f, -2.0f, 5.0f));
    GPlane mapped;
    plane.Transform(mapped, m);
    EXPECT_NEAR(mapped.GetNormal().Length(), 1.0f, 1e-6f);
    ExpectNear(mapped.GetNormal(), m.TransformVector(plane.GetNormal()), 1e-6f);
    for (const GVector3& p : {GVector3(0.0f, 0.0f, 1.0f), GVector3(4.0f, -7.0f, 1.0f)})
        EXPECT_NEAR(mapped.GetDistance(m.TransformPoint(p)), 0.0f, 1e-5f);
    EXPECT_NEAR(mapped.GetDistance(m.TransformPoint(GVector3(0.0f, 0.0f, 3.0f))), 2.0f, 1e-5f);

    // In place, and a degenerate plane stays degenerate.
    GPlane same = plane;
    // Source and destination are the same object, so Transform must finish reading the old normal
    // and d before overwriting them.
    same.Transform(same, m);
    EXPECT_EQ(same.GetNormal(), mapped.GetNormal());
    EXPECT_EQ(same.d, mapped.d);
    // A zero normal has no length to divide by; it has to come back as zeros and not as NaN.
    GPlane none(0.0f, 0.0f, 0.0f, 0.0f);
    none.Transform(none, m);
    EXPECT_EQ(none.GetNormal(), GVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(none.d, 0.0f);
}
