// Oriented rectangles and polygons on the ground plane: containment, overlap
// and contact, with the boundary rules callers rely on.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "GeometryTestSupport.h"
#include "core/geometry/OrientedRect.h"
#include "core/geometry/Polygon.h"

using GeometryTest::ExpectNear;

namespace
{
// Pins down containment, overlap and contact for oriented rectangles and polygons, mostly through
// tables of cases run against one fixed shape. Two local helpers build the shapes, so that a table
// row can hold a finished rectangle and a polygon can be written as its points. The cases lean on
// limits: touching sides, corners that only a coarse test accepts, and shapes lying wholly within
// one another, where no edges cross. Polygon winding matters throughout, since containment expects
// counter-clockwise points. Empty polygons are checked as well, and they contain and intersect
// nothing.
constexpr float Pi = std::numbers::pi_v<float>;

// The angle is measured from +y towards +x, and length runs along that heading with width across
// it. Length comes before width, so at angle 0 the fourth argument is the extent in y.
GOrientedRect Rect(float x, float y, float angle, float length, float width)
{
    GOrientedRect rect;
    rect.SetFromCenter(x, y, angle, length, width);
    return rect;
}

// A polygon through the points, in the given order, closed back to the first.
GPolygon Polygon(std::initializer_list<GVector2> points)
{
    GPolygon polygon;
    const GVector2* p = points.begin();
    const int n = int(points.size());
    // The modulo joins the last point back to the first: four points give the edges 0-1, 1-2, 2-3
    // and 3-0. The order of the points is kept, and with it the winding.
    for (int i = 0; i < n; ++i)
        polygon.Edges.Add(GLineSection(p[i], p[(i + 1) % n]));
    // The edges are put straight into the list, so the bounds are computed here, once the last one
    // is in. Without this, BoundsOverlapRect would have no valid box to work with.
    polygon.UpdateBounds();
    return polygon;
}
} // namespace

TEST(GeometryOrientedRect, SetFromCenterBuildsCornersIntervalsAndLines)
{
    const GOrientedRect fresh;
    EXPECT_EQ(fresh.Lines[2].a, 1.0f);
    EXPECT_EQ(fresh.Lines[2].b, 0.0f);
    EXPECT_EQ(fresh.Edges[1].x2, 0.0f);

    // Heading +y: length along y, width along x.
    const GOrientedRect rect = Rect(10.0f, 20.0f, 0.0f, 4.0f, 2.0f);
    // Half the width is 1 and half the length is 2, around (10, 20). The corners start at the
    // right rear as seen along the heading and run counter-clockwise; edge i goes from corner i to
    // the next.
    const GVector2 corners[4] = {{11.0f, 18.0f}, {11.0f, 22.0f}, {9.0f, 22.0f}, {9.0f, 18.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rect.GetCorner(i), corners[i]) << i;
        EXPECT_EQ(rect.Edges[i].GetEnd(), corners[(i + 1) % 4]) << i;
    }
    // S spans the width and H the length. At angle 0 these axes coincide with world x and y, so
    // the intervals can be read off as 10 ± 1 and 20 ± 2.
    EXPECT_EQ(rect.MinS, 9.0f);
    EXPECT_EQ(rect.MaxS, 11.0f);
    EXPECT_EQ(rect.MinH, 18.0f);
    EXPECT_EQ(rect.MaxH, 22.0f);
    EXPECT_FLOAT_EQ(rect.Radius, std::sqrt(20.0f) / 2.0f);
    // Every edge line is zero on its own edge and positive inside.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rect.Lines[i].GetValue(rect.Edges[i].GetStart()), 0.0f) << i;
        EXPECT_EQ(rect.Lines[i].GetValue(rect.Edges[i].GetEnd()), 0.0f) << i;
        // The positive side of a line is its left, and counter-clockwise edges keep the inside on
        // their left, so a positive value on all four lines means inside.
        EXPECT_GT(rect.Lines[i].GetValue(rect.GetCenter()), 0.0f) << i;
    }

    // Heading +x: the length now runs along x; corners still turn
    // counter-clockwise.
    const GOrientedRect east = Rect(0.0f, 0.0f, Pi / 2.0f, 4.0f, 2.0f);
    // Corner 0 is still the right rear: heading +x, the rear is at x = -2 and the right side at y
    // = -1.
    const GVector2 eastCorners[4] = {{-2.0f, -1.0f}, {2.0f, -1.0f}, {2.0f, 1.0f}, {-2.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
        ExpectNear(east.GetCorner(i), eastCorners[i], 1e-6f);
}

TEST(GeometryOrientedRect, SetFromSegment)
{
    GOrientedRect rect;
    rect.SetFromSegment(3.0f, 0.0f, 3.0f, 10.0f, 2.0f);
    EXPECT_EQ(rect.GetCenter(), GVector2(3.0f, 5.0f));
    EXPECT_EQ(rect.Length, 10.0f);
    EXPECT_EQ(rect.Width, 2.0f);
    EXPECT_TRUE(rect.ContainsPoint(GVector2(3.0f, 10.0f))); // the section's end, no cap
    EXPECT_TRUE(rect.ContainsPoint(GVector2(4.0f, 0.0f)));  // width/2 to the side
    EXPECT_FALSE(rect.ContainsPoint(GVector2(3.0f, 10.01f)));

    rect.SetFromSegment(0.0f, 0.0f, 3.0f, 4.0f, 1.0f);
    EXPECT_EQ(rect.Length, 5.0f);
    // The heading is taken from +y, so the sine belongs to x and the cosine to y: 3 / 5 = 0.6 and
    // 4 / 5 = 0.8.
    EXPECT_FLOAT_EQ(rect.Sin, 0.6f);
    EXPECT_FLOAT_EQ(rect.Cos, 0.8f);

    // Coinciding ends: length 0 heading along +y.
    rect.SetFromSegment(2.0f, 2.0f, 2.0f, 2.0f, 1.0f);
    EXPECT_EQ(rect.Length, 0.0f);
    EXPECT_EQ(rect.Sin, 0.0f);
    EXPECT_EQ(rect.Cos, 1.0f);
    // Only the length collapses. The width still reaches 0.5 to either side in x, while y has to
    // be exactly 2.
    EXPECT_TRUE(rect.ContainsPoint(GVector2(2.5f, 2.0f)));
    EXPECT_FALSE(rect.ContainsPoint(GVector2(2.0f, 2.1f)));
}

TEST(GeometryOrientedRect, ContainsPointIsInclusive)
{
    const GOrientedRect rect = Rect(10.0f, 20.0f, 0.0f, 4.0f, 2.0f);
    struct Case
    {
        GVector2 p;
        bool inside;
    };
    const Case cases[] = {
        {{10.0f, 20.0f}, true}, {{11.0f, 22.0f}, true},    {{9.0f, 18.0f}, true},
        {{11.0f, 19.0f}, true}, {{10.0f, 22.001f}, false}, {{8.999f, 20.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;

    // A square turned 45 degrees: a diamond reaching 2 along the axes.
    const GOrientedRect diamond = Rect(0.0f, 0.0f, Pi / 4.0f, 2.0f * std::sqrt(2.0f), 2.0f * std::sqrt(2.0f));
    EXPECT_TRUE(diamond.ContainsPoint(GVector2(1.9f, 0.0f)));
    // The diamond is the set |x| + |y| <= 2. This point lies within its axis-aligned extents, but
    // 1.5 + 1.5 = 3, so a plain bounding box test would wrongly accept it.
    EXPECT_FALSE(diamond.ContainsPoint(GVector2(1.5f, 1.5f)));
}

TEST(GeometryOrientedRect, CircleTests)
{
    const GOrientedRect square = Rect(0.0f, 0.0f, 0.0f, 2.0f, 2.0f);
    struct Case
    {
        const char* name;
        GCircle circle;
        bool coarse, exact;
    };
    // The corner (1, 1) is about 0.849 from (1.6, 1.6). Radius 0.7 exceeds the 0.6 overshoot on
    // each axis, which satisfies the coarse test, but it falls short of the corner, so the exact
    // test refuses; 0.9 reaches it. The coarse answer may thus be true without contact. In the
    // last case the rim crosses no side, yet the circle covers the square.
    const Case cases[] = {
        {"centre inside", {GVector2(0.5f, 0.0f), 0.1f}, true, true},
        {"touching a side", {GVector2(2.0f, 0.0f), 1.0f}, true, true},
        {"just off a side", {GVector2(2.01f, 0.0f), 1.0f}, false, false},
        {"off a corner", {GVector2(1.6f, 1.6f), 0.7f}, true, false},
        {"over a corner", {GVector2(1.6f, 1.6f), 0.9f}, true, true},
        {"holding the rectangle", {GVector2(0.0f, 3.0f), 10.0f}, true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(square.OverlapsCircleCoarse(c.circle), c.coarse) << c.name;
        EXPECT_EQ(square.IntersectsCircle(c.circle), c.exact) << c.name;
    }
}

TEST(GeometryOrientedRect, IntersectsRect)
{
    const GOrientedRect square = Rect(0.0f, 0.0f, 0.0f, 2.0f, 2.0f);
    struct Case
    {
        const char* name;
        GOrientedRect other;
        bool intersects;
    };
    // Along the diagonal the square reaches 1.414 from its centre and the turned one 1, together
    // 2.414. Centres at (2.3, 2.3) are 3.253 apart and leave a gap; at (1.6, 1.6) they are 2.263
    // apart and overlap.
    const Case cases[] = {
        {"overlapping", Rect(1.5f, 0.5f, 0.3f, 2.0f, 2.0f), true},
        {"touching along a side", Rect(2.0f, 0.0f, 0.0f, 2.0f, 2.0f), true},
        {"just apart", Rect(2.01f, 0.0f, 0.0f, 2.0f, 2.0f), false},
        // Turned 45 degrees near a corner: the axis-aligned extents overlap
        // but an edge line of the turned one separates them.
        {"turned, separated", Rect(2.3f, 2.3f, Pi / 4.0f, 2.0f, 2.0f), false},
        {"turned, overlapping", Rect(1.6f, 1.6f, Pi / 4.0f, 2.0f, 2.0f), true},
        {"far", Rect(20.0f, 0.0f, 0.0f, 2.0f, 2.0f), false},
        {"inside", Rect(0.0f, 0.0f, 1.0f, 0.5f, 0.5f), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(square.IntersectsRect(c.other), c.intersects) << c.name;
        // The line that separates two rectangles may belong to either of them, so both orders must
        // give the same answer.
        EXPECT_EQ(c.other.IntersectsRect(square), c.intersects) << c.name;
    }
}

TEST(GeometryOrientedRect, SegmentContact)
{
    const GOrientedRect square = Rect(0.0f, 0.0f, 0.0f, 2.0f, 2.0f); // hw = hl = 1
    struct Case
    {
        const char* name;
        GLineSection section;
        bool contact;
        GVector2 point, normal;
    };
    // A contact needs exactly one end inside, so a section that cuts right across reports none.
    // From (0.5, 0.5) to (3, 2.5) the slope is 0.8, which meets u = 1 at v = 0.9. With slope 2 it
    // would meet u = 1 at v = 1.5, past the length of 1, so the +v side is hit at u = 0.75.
    // Through the exact corner, the +v side supplies the normal.
    const Case cases[] = {
        {"both ends inside", {0.0f, 0.0f, 0.5f, 0.5f}, false, {}, {}},
        {"neither end inside", {-3.0f, 0.0f, 3.0f, 0.0f}, false, {}, {}},
        {"through the +u side", {0.5f, 0.5f, 3.0f, 2.5f}, true, {1.0f, 0.9f}, {1.0f, 0.0f}},
        {"coming in through the -u side", {-3.0f, 0.0f, 0.0f, 0.0f}, true, {-1.0f, 0.0f}, {-1.0f, 0.0f}},
        {"through the -v side", {0.0f, 0.0f, 0.0f, -3.0f}, true, {0.0f, -1.0f}, {0.0f, -1.0f}},
        // Meets the line u = +hw beyond the length: the +v side decides,
        // and its hit is the contact point.
        {"past the +u side's end", {0.5f, 0.5f, 2.0f, 3.5f}, true, {0.75f, 1.0f}, {0.0f, 1.0f}},
        {"through the corner", {0.5f, 0.5f, 2.0f, 2.0f}, true, {1.0f, 1.0f}, {0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        GVector2 point(99.0f, 99.0f), normal(99.0f, 99.0f);
        ASSERT_EQ(GOrientedRect::SegmentContact(square, c.section, &point, &normal), c.contact) << c.name;
        if (c.contact)
        {
            ExpectNear(point, c.point, 1e-6f);
            ExpectNear(normal, c.normal, 1e-6f);
        }
    }

    // A turned rectangle: the local hit and normal go back to the world.
    const GOrientedRect east = Rect(5.0f, 5.0f, Pi / 2.0f, 4.0f, 2.0f);
    GVector2 point, normal;
    // Turned to +x, the width of 2 covers y from 4 to 6. The section leaves the centre upwards,
    // through the side left of the heading, so the expected normal is world +y.
    ASSERT_TRUE(GOrientedRect::SegmentContact(east, GLineSection(5.0f, 5.0f, 5.0f, 8.0f), &point, &normal));
    ExpectNear(point, GVector2(5.0f, 6.0f), 1e-5f);
    ExpectNear(normal, GVector2(0.0f, 1.0f), 1e-6f);
}

TEST(GeometryPolygon, ContainsPointWindingAndTheRayLimit)
{
    const GPolygon square = Polygon({{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}});
    const GPolygon clockwise = Polygon({{0.0f, 4.0f}, {4.0f, 4.0f}, {4.0f, 0.0f}, {0.0f, 0.0f}});
    struct Case
    {
        GVector2 p;
        bool inside;
    };
    const Case cases[] = {
        {{2.0f, 2.0f}, true},   {{0.1f, 3.9f}, true},  {{5.0f, 2.0f}, false},
        {{-1.0f, 2.0f}, false}, {{2.0f, 5.0f}, false}, {{2.0f, -0.5f}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(square.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
        // Wound the other way the sum is -1 inside: nothing is contained.
        EXPECT_FALSE(clockwise.ContainsPoint(c.p)) << c.p.x << "," << c.p.y;
    }

    // A ray through a vertex counts both edges that meet there.
    const GPolygon diamond = Polygon({{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}});
    EXPECT_FALSE(diamond.ContainsPoint(GVector2(0.0f, 0.0f)));
    // From here the ray crosses only the edge from (1, 0) to (0, 1), at x = 0.5 and clear of the
    // vertices, so the sum is 1.
    EXPECT_TRUE(diamond.ContainsPoint(GVector2(0.0f, 0.5f)));

    // The test ray ends 10000 to the right of the point.
    const GPolygon longStrip = Polygon({{0.0f, 0.0f}, {20000.0f, 0.0f}, {20000.0f, 1.0f}, {0.0f, 1.0f}});
    // From x = 1 the ray stops at 10001, short of the right edge at 20000, and crosses nothing.
    // From x = 15000 it reaches 25000 and crosses that edge.
    EXPECT_FALSE(longStrip.ContainsPoint(GVector2(1.0f, 0.5f)));
    EXPECT_TRUE(longStrip.ContainsPoint(GVector2(15000.0f, 0.5f)));

    EXPECT_FALSE(GPolygon().ContainsPoint(GVector2(0.0f, 0.0f)));
}

TEST(GeometryPolygon, IntersectsCircle)
{
    const GPolygon square = Polygon({{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}});
    // This circle is 2 away from the nearest edge, so edge distances alone would miss it; the
    // centre being contained decides.
    EXPECT_TRUE(square.IntersectsCircle(GCircle(GVector2(2.0f, 2.0f), 0.1f)));
    EXPECT_TRUE(square.IntersectsCircle(GCircle(GVector2(5.0f, 2.0f), 1.5f)));
    EXPECT_TRUE(square.IntersectsCircle(GCircle(GVector2(5.0f, 2.0f), 1.0f))); // touching
    EXPECT_FALSE(square.IntersectsCircle(GCircle(GVector2(6.0f, 2.0f), 1.5f)));
    EXPECT_FALSE(GPolygon().IntersectsCircle(GCircle(GVector2(0.0f, 0.0f), 100.0f)));
}

TEST(GeometryPolygon, BoundsOverlapRect)
{
    const GPolygon square = Polygon({{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}});
    EXPECT_TRUE(square.BoundsOverlapRect(Rect(2.0f, 2.0f, 0.0f, 1.0f, 1.0f)));
    EXPECT_FALSE(square.BoundsOverlapRect(Rect(6.0f, 2.0f, 0.0f, 1.0f, 1.0f)));
    EXPECT_FALSE(square.BoundsOverlapRect(Rect(2.0f, -2.0f, 0.0f, 1.0f, 1.0f)));
    // Turned near the corner (4, 4): the corners' extents overlap the
    // bounds, but an edge line of the rectangle has the whole box outside.
    EXPECT_FALSE(square.BoundsOverlapRect(Rect(5.2f, 5.2f, Pi / 4.0f, 2.0f, 2.0f)));
    // Along the diagonal the box reaches 5.657. This rectangle begins at 4.5 * 1.414 - 1 = 5.364
    // and overlaps, while the one centred at 5.2 begins at 6.354.
    EXPECT_TRUE(square.BoundsOverlapRect(Rect(4.5f, 4.5f, Pi / 4.0f, 2.0f, 2.0f)));
}

TEST(GeometryPolygon, IntersectsRect)
{
    const GPolygon square = Polygon({{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}});
    // An L shape with its notch at [1, 4] × [1, 4].
    const GPolygon ell =
        Polygon({{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 4.0f}, {0.0f, 4.0f}});
    struct Case
    {
        const char* name;
        // A reference, so both polygons have to outlive the table; the rectangles are held by
        // value.
        const GPolygon& polygon;
        GOrientedRect rect;
        bool intersects;
    };
    // Containment has to be tried both ways, because no edges cross when one shape lies inside the
    // other. The rectangle in the notch covers [2, 3] in x and y, within the L's bounds but off
    // its area. The last one starts at y = 1 and shares part of the notch's edge, which counts as
    // a hit.
    const Case cases[] = {
        {"across an edge", square, Rect(4.0f, 2.0f, 0.3f, 2.0f, 2.0f), true},
        {"rectangle inside the polygon", square, Rect(2.0f, 2.0f, 0.5f, 1.0f, 1.0f), true},
        {"polygon inside the rectangle", square, Rect(2.0f, 2.0f, 0.0f, 10.0f, 10.0f), true},
        {"apart", square, Rect(10.0f, 10.0f, 0.0f, 1.0f, 1.0f), false},
        {"in the notch", ell, Rect(2.5f, 2.5f, 0.0f, 1.0f, 1.0f), false},
        {"touching the notch", ell, Rect(2.5f, 2.0f, 0.0f, 2.0f, 1.0f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.polygon.IntersectsRect(c.rect), c.intersects) << c.name;
    EXPECT_FALSE(GPolygon().IntersectsRect(Rect(0.0f, 0.0f, 0.0f, 1.0f, 1.0f)));
}

TEST(GeometryPolygon, UpdateBounds)
{
    GPolygon empty;
    empty.UpdateBounds();
    // Without edges the box is inverted, its minimum at the largest finite float and its maximum
    // at the negative of that. The radius is zero rather than being derived from those extremes.
    EXPECT_EQ(empty.MinX, 3.4028235e38f);
    EXPECT_EQ(empty.MaxY, -3.4028235e38f);
    EXPECT_EQ(empty.Radius, 0.0f);

    const GPolygon triangle = Polygon({{0.0f, 0.0f}, {3.0f, 0.0f}, {0.0f, 1.0f}});
    EXPECT_EQ(triangle.MinX, 0.0f);
    EXPECT_EQ(triangle.MaxX, 3.0f);
    EXPECT_EQ(triangle.MinY, 0.0f);
    EXPECT_EQ(triangle.MaxY, 1.0f);
    // The centre is that of the bounding box, not the triangle's centroid, which would be at x =
    // 1. The radius is half the diagonal of the 3 by 1 box, sqrt(10) / 2 = sqrt(2.5).
    EXPECT_EQ(triangle.CenterX, 1.5f);
    EXPECT_EQ(triangle.CenterY, 0.5f);
    EXPECT_FLOAT_EQ(triangle.Radius, std::sqrt(2.5f));
}
