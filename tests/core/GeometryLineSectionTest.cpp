// Circles, lines, line sections, the circle sweep and the segment against a
// vertical cylinder: the boundary rules callers rely on.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "GeometryTestSupport.h"
#include "core/base/Logger.h"
#include "core/geometry/Circle.h"
#include "core/geometry/LineSection.h"
#include "support/TempDir.h"

using GeometryTest::ExpectNear;

// Pins down how circles, lines, sections and cylinders answer at their limits: whether touching
// counts, which point comes first and what stays untouched when nothing is found. Many tests walk
// a local table of cases through one call and stream the case name or value into the failure
// message. Where a call writes through pointers, some tests preset the targets to a value such as
// (99, 99), so that a write on a miss would show. Touching is decided per function: two circles
// that only touch do not intersect, yet a section that grazes a circle does. The sweep log test
// also goes through the global logger, which it opens and closes itself.
TEST(GeometryCircle, RimIsInsideAndTouchingCirclesDoNotIntersect)
{
    const GCircle circle(GVector2(1.0f, 2.0f), 5.0f);
    EXPECT_TRUE(circle.Contains(GVector2(4.0f, 6.0f))); // on the rim (3-4-5)
    EXPECT_TRUE(circle.Contains(GVector2(1.0f, 2.0f)));
    EXPECT_FALSE(circle.Contains(GVector2(4.0f, 6.001f)));

    struct Case
    {
        float otherX, otherRadius;
        bool intersects;
    };
    const Case cases[] = {
        {3.0f, 1.0f, false},   // touching from outside: 1 + 1 = 2
        {2.999f, 1.0f, true},  // slightly overlapping
        {3.001f, 1.0f, false}, // apart
        {0.5f, 0.1f, true},    // inside
    };
    // The unit circle sits at x = 1, so otherX is not the distance between the centres: 0.5 means
    // 0.5 apart, well under the radius sum of 1.1. A circle lying within another therefore counts
    // as intersecting, even though the rims do not cross.
    const GCircle unit(GVector2(1.0f, 0.0f), 1.0f);
    for (const Case& c : cases)
    {
        const GCircle other(GVector2(c.otherX, 0.0f), c.otherRadius);
        EXPECT_EQ(unit.Intersects(other), c.intersects) << c.otherX;
        // Asked from both sides, because the answer must not depend on which circle is the
        // receiver.
        EXPECT_EQ(other.Intersects(unit), c.intersects) << c.otherX;
    }
}

TEST(GeometryCircle, FromBoundsSpansTheDiagonal)
{
    const float bounds[4] = {-1.0f, 5.0f, 2.0f, 10.0f}; // minX, maxX, minY, maxY
    GCircle circle;
    // The centre is the middle of each range, (-1 + 5) / 2 = 2 and (2 + 10) / 2 = 6. The half
    // extents are 3 and 4, so the radius is 5 and the circle passes through the corners of the
    // box.
    circle.FromBounds(bounds);
    EXPECT_EQ(circle.x, 2.0f);
    EXPECT_EQ(circle.y, 6.0f);
    EXPECT_EQ(circle.radius, 5.0f);
}

TEST(GeometryLine, FromAngleRunsAlongTheHeading)
{
    const GVector2 p(2.0f, 3.0f);
    // Angles start at +y and turn towards +x. A line through (2, 3) with a = -1 and b = 0 needs c
    // = 2, so (1, 3) gives -1 + 2 = 1, on the positive side.
    GLine2 north;
    north.FromAngle(p, 0.0f); // heading +y
    EXPECT_FLOAT_EQ(north.a, -1.0f);
    EXPECT_FLOAT_EQ(north.b, 0.0f);
    EXPECT_FLOAT_EQ(north.GetValue(GVector2(2.0f, 50.0f)), 0.0f);
    EXPECT_GT(north.GetValue(GVector2(1.0f, 3.0f)), 0.0f); // left of the heading is positive

    GLine2 east;
    east.FromAngle(p, std::numbers::pi_v<float> / 2.0f); // heading +x
    // Pi / 2 is rounded in float, so the cosine is not exactly zero, and 38 units from p that
    // error grows to a few millionths. Hence a tolerance here instead of an exact comparison.
    EXPECT_NEAR(east.GetValue(GVector2(40.0f, 3.0f)), 0.0f, 1e-5f);
    EXPECT_GT(east.GetValue(GVector2(2.0f, 4.0f)), 0.0f);
}

TEST(GeometryLineSection, CrossDirectionIsComputedInDouble)
{
    const GLineSection a(GVector2(0.0f, 0.0f), GVector2(1.0f, 0.0f));
    const GLineSection b(GVector2(5.0f, 5.0f), GVector2(5.0f, 6.0f));
    // Only directions count, not positions: b starts at (5, 5). The sign follows a.y * b.x - a.x *
    // b.y, here 0 * 0 - 1 * 1 = -1, so the result is positive when the second section points
    // clockwise from the first.
    EXPECT_EQ(GLineSection::CrossDirection(a, b), -1.0);
    EXPECT_EQ(GLineSection::CrossDirection(b, a), 1.0);
    // 16777217 is not a float, but the product of two float differences is
    // exact in double.
    const GLineSection big(GVector2(0.0f, 0.0f), GVector2(4097.0f, 4097.0f));
    const GLineSection unit(GVector2(0.0f, 0.0f), GVector2(4097.0f, 0.0f));
    // 4097 * 4097 = 16785409 is odd and above 2^24, where neighbouring floats are 2 apart. A
    // product rounded to float could not equal it.
    EXPECT_EQ(GLineSection::CrossDirection(big, unit), 16785409.0);
}

TEST(GeometryLineSection, ClipToCircle)
{
    struct Case
    {
        const char* name;
        GLineSection section;
        // True when a stretch of the section lies in the circle, even if nothing had to be cut
        // off, as in "wholly inside". A section that meets the rim in a single point, by tangent
        // or by its end, gives false.
        bool clipped;
        GLineSection expected;
    };
    // Circle of radius 1 around the origin.
    const Case cases[] = {
        {"through", {-2.0f, 0.0f, 2.0f, 0.0f}, true, {-1.0f, 0.0f, 1.0f, 0.0f}},
        {"start inside", {0.0f, 0.0f, 0.0f, 3.0f}, true, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"end on the rim", {-2.0f, 0.0f, 1.0f, 0.0f}, true, {-1.0f, 0.0f, 1.0f, 0.0f}},
        {"wholly inside", {-0.5f, 0.0f, 0.5f, 0.0f}, true, {-0.5f, 0.0f, 0.5f, 0.0f}},
        {"tangent", {-2.0f, 1.0f, 2.0f, 1.0f}, false, {-2.0f, 1.0f, 2.0f, 1.0f}},
        {"miss", {-2.0f, 1.5f, 2.0f, 1.5f}, false, {-2.0f, 1.5f, 2.0f, 1.5f}},
        {"circle behind", {2.0f, 0.0f, 4.0f, 0.0f}, false, {2.0f, 0.0f, 4.0f, 0.0f}},
        {"circle ahead", {-4.0f, 0.0f, -2.0f, 0.0f}, false, {-4.0f, 0.0f, -2.0f, 0.0f}},
        {"ends at the rim", {-3.0f, 0.0f, -1.0f, 0.0f}, false, {-3.0f, 0.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        // ClipToCircle rewrites the section in place, so each case works on a copy. For the false
        // cases the expected ends equal the input, which makes the four checks below prove that
        // the section was left alone.
        GLineSection s = c.section;
        EXPECT_EQ(s.ClipToCircle(GVector2(0.0f, 0.0f), 1.0f), c.clipped) << c.name;
        EXPECT_NEAR(s.x1, c.expected.x1, 1e-6f) << c.name;
        EXPECT_NEAR(s.y1, c.expected.y1, 1e-6f) << c.name;
        EXPECT_NEAR(s.x2, c.expected.x2, 1e-6f) << c.name;
        EXPECT_NEAR(s.y2, c.expected.y2, 1e-6f) << c.name;
    }
}

TEST(GeometryLineSection, IntersectCircleEndsAreInclusive)
{
    struct Case
    {
        const char* name;
        GLineSection section;
        int count;
        // The points come in order of travel from the section's start, which is why "reversed"
        // swaps them. Cases with fewer than two hits leave the unused entries at their defaults,
        // and those are not compared.
        GVector2 first, second;
    };
    const GCircle circle(GVector2(0.0f, 0.0f), 1.0f);
    const Case cases[] = {
        {"through", {-2.0f, 0.0f, 2.0f, 0.0f}, 2, {-1.0f, 0.0f}, {1.0f, 0.0f}},
        {"reversed", {2.0f, 0.0f, -2.0f, 0.0f}, 2, {1.0f, 0.0f}, {-1.0f, 0.0f}},
        {"end on the rim", {-2.0f, 0.0f, 1.0f, 0.0f}, 2, {-1.0f, 0.0f}, {1.0f, 0.0f}},
        {"start on the rim", {-1.0f, 0.0f, 2.0f, 0.0f}, 2, {-1.0f, 0.0f}, {1.0f, 0.0f}},
        {"from inside", {0.0f, 0.0f, 3.0f, 0.0f}, 1, {1.0f, 0.0f}, {}},
        {"into the circle", {0.0f, -3.0f, 0.0f, 0.0f}, 1, {0.0f, -1.0f}, {}},
        {"tangent", {-2.0f, 1.0f, 2.0f, 1.0f}, 1, {0.0f, 1.0f}, {}},
        {"tangent point beyond the end", {-3.0f, 1.0f, -1.0f, 1.0f}, 0, {}, {}},
        {"wholly inside", {-0.5f, 0.0f, 0.5f, 0.0f}, 0, {}, {}},
        {"short of the rim", {0.0f, 0.0f, 0.999f, 0.0f}, 0, {}, {}},
        {"miss", {-2.0f, 1.01f, 2.0f, 1.01f}, 0, {}, {}},
    };
    for (const Case& c : cases)
    {
        GVector2 out1(99.0f, 99.0f), out2(99.0f, 99.0f);
        // Stops the test on a wrong count, since the checks below choose which points to read by
        // the expected count. Unlike ClipToCircle, a tangent counts as one hit, and a section
        // wholly inside has none because only the rim is tested.
        ASSERT_EQ(c.section.IntersectCircle(circle, &out1, &out2), c.count) << c.name;
        if (c.count >= 1)
            ExpectNear(out1, c.first, 1e-6f);
        if (c.count == 2)
            ExpectNear(out2, c.second, 1e-6f);
        else
            EXPECT_EQ(out2, GVector2(99.0f, 99.0f)) << c.name;
    }
}

TEST(GeometryLineSection, IntersectsCircleIncludesTheRadius)
{
    const GLineSection section(GVector2(-5.0f, 1.0f), GVector2(5.0f, 1.0f));
    EXPECT_TRUE(section.IntersectsCircle(GCircle(GVector2(0.0f, 0.0f), 1.0f))); // grazes
    EXPECT_FALSE(section.IntersectsCircle(GCircle(GVector2(0.0f, 0.0f), 0.999f)));
    // Beyond the end the distance is to the end point, not to the line.
    EXPECT_FALSE(section.IntersectsCircle(GCircle(GVector2(7.0f, 1.0f), 1.9f)));
    // The end (5, 1) is exactly 2 away from (7, 1), so radius 2 touches and 1.9 does not, although
    // the infinite line runs straight through that centre.
    EXPECT_TRUE(section.IntersectsCircle(GCircle(GVector2(7.0f, 1.0f), 2.0f)));
    // A short section wholly inside the circle.
    EXPECT_TRUE(GLineSection(GVector2(0.1f, 0.0f), GVector2(0.2f, 0.0f))
                    .IntersectsCircle(GCircle(GVector2(0.0f, 0.0f), 10.0f)));
}

TEST(GeometryLineSection, DistanceAndNearestPoint)
{
    struct Case
    {
        const char* name;
        GVector2 p;
        double distance;
        GVector2 nearest;
    };
    const GLineSection section(GVector2(0.0f, 0.0f), GVector2(4.0f, 0.0f));
    const Case cases[] = {
        {"before P1", {-3.0f, 4.0f}, 5.0, {0.0f, 0.0f}}, {"beyond P2", {7.0f, -4.0f}, 5.0, {4.0f, 0.0f}},
        {"alongside", {1.5f, -2.0f}, 2.0, {1.5f, 0.0f}}, {"on P1", {0.0f, 0.0f}, 0.0, {0.0f, 0.0f}},
        {"above P2", {4.0f, 3.0f}, 3.0, {4.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        // Outside the ends the nearest end point decides: from (-3, 4) to P1 is a 3-4-5 triangle,
        // giving 5, where the distance to the infinite line would be only 4.
        EXPECT_DOUBLE_EQ(section.DistanceToPoint(c.p), c.distance) << c.name;
        GVector2 nearest;
        section.NearestPoint(&nearest, c.p);
        ExpectNear(nearest, c.nearest, 1e-6f);
    }

    // A slanted section: the perpendicular foot.
    const GLineSection slanted(GVector2(0.0f, 0.0f), GVector2(2.0f, 2.0f));
    GVector2 foot;
    // The projection parameter is (2 * 2 + 0 * 2) / 8 = 0.5, halfway along, so the foot is (1, 1)
    // and the distance is the square root of 2.
    slanted.NearestPoint(&foot, GVector2(2.0f, 0.0f));
    ExpectNear(foot, GVector2(1.0f, 1.0f), 1e-6f);
    EXPECT_NEAR(slanted.DistanceToPoint(GVector2(2.0f, 0.0f)), std::sqrt(2.0), 1e-7);

    // A section whose ends coincide measures from that point.
    const GLineSection point(GVector2(1.0f, 1.0f), GVector2(1.0f, 1.0f));
    EXPECT_DOUBLE_EQ(point.DistanceToPoint(GVector2(4.0f, 5.0f)), 5.0);
    EXPECT_TRUE(point.IntersectsCircle(GCircle(GVector2(4.0f, 5.0f), 5.0f)));
    EXPECT_FALSE(point.IntersectsCircle(GCircle(GVector2(4.0f, 5.0f), 4.99f)));
}

TEST(GeometryLineSectionDeathTest, NearestPointOfAPointSectionIsFatal)
{
    const GLineSection point(GVector2(1.0f, 1.0f), GVector2(1.0f, 1.0f));
    GVector2 out;
    // NearestPoint needs a section with distinct ends, whereas DistanceToPoint copes with
    // coinciding ones. The call ends the process with code 1, so EXPECT_EXIT runs it in a child
    // process and matches the message on its error output.
    EXPECT_EXIT(point.NearestPoint(&out, GVector2(3.0f, 3.0f)), testing::ExitedWithCode(1),
                "Invalid line data!");
}

TEST(GeometryLineSection, IntersectLine)
{
    const GLineSection section(GVector2(0.0f, 0.0f), GVector2(4.0f, 2.0f));
    struct Case
    {
        const char* name;
        GLine2 line;
        bool hits;
        GVector2 point;
    };
    // Both ends of the section are inclusive, and the scale or sign of the line does not matter:
    // -3x + 6 = 0 is still x = 2, met at (2, 1). The parallel line gives -1 * 4 + 2 * 2 = 0 along
    // the section, so there is no single point to return.
    const Case cases[] = {
        {"x = 2", {1.0f, 0.0f, -2.0f}, true, {2.0f, 1.0f}},
        {"x = 2, unnormalised and flipped", {-3.0f, 0.0f, 6.0f}, true, {2.0f, 1.0f}},
        {"through P2", {1.0f, 0.0f, -4.0f}, true, {4.0f, 2.0f}},
        {"through P1", {0.0f, 1.0f, 0.0f}, true, {0.0f, 0.0f}},
        {"beyond P2", {1.0f, 0.0f, -4.5f}, false, {}},
        {"before P1", {0.0f, 1.0f, 0.5f}, false, {}},
        {"parallel", {-1.0f, 2.0f, 1.0f}, false, {}},
    };
    for (const Case& c : cases)
    {
        GVector2 out(99.0f, 99.0f);
        EXPECT_EQ(section.IntersectLine(c.line, &out), c.hits) << c.name;
        if (c.hits)
            ExpectNear(out, c.point, 1e-6f);
        else
            EXPECT_EQ(out, GVector2(99.0f, 99.0f)) << c.name;
    }
}

TEST(GeometryLineSection, GetNormalTowards)
{
    const GLineSection section(GVector2(0.0f, 0.0f), GVector2(0.0f, 5.0f)); // along +y
    GVector2 n;
    // The normal is both written to n and returned, so the result can be compared directly.
    EXPECT_EQ(section.GetNormalTowards(&n, GVector2(-3.0f, 1.0f)), GVector2(-1.0f, 0.0f));
    EXPECT_EQ(section.GetNormalTowards(&n, GVector2(3.0f, 1.0f)), GVector2(1.0f, 0.0f));
    // On the line: the right-hand normal.
    section.GetNormalTowards(&n, GVector2(0.0f, 2.0f));
    EXPECT_EQ(n, GVector2(1.0f, 0.0f));
    // Unit length for a slanted section.
    GLineSection(GVector2(1.0f, 1.0f), GVector2(4.0f, 5.0f)).GetNormalTowards(&n, GVector2(0.0f, 10.0f));
    // The direction is (0.6, 0.8), so the candidates are (0.8, -0.6) and (-0.8, 0.6). Relative to
    // the start the target is (-1, 9), and its dot product with the second is 6.2, which selects
    // that one.
    ExpectNear(n, GVector2(-0.8f, 0.6f), 1e-6f);
}

TEST(GeometrySweep, CircleAgainstLine)
{
    struct Case
    {
        const char* name;
        GVector2 start, end;
        GVector2 point, normal;
    };
    // The point is the circle's centre at contact, and the normal faces the side of the start. A
    // true result does not mean the move reaches it: "approaching from behind" meets x = -1 at
    // parameter 4/3, and "moving away" meets x = 1 at parameter -1.
    const Case cases[] = {
        // Crossing from the positive side: contact one radius before the line.
        {"crossing", {5.0f, 0.0f}, {-5.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}},
        // Both on the negative side: the contact parameter is not clamped.
        {"approaching from behind", {-5.0f, 2.0f}, {-2.0f, 2.0f}, {-1.0f, 2.0f}, {-1.0f, 0.0f}},
        {"moving away", {3.0f, 0.0f}, {5.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        // Rebuilt for every case, because the sweep changes the line it is given and a shared one
        // would reach the second case already normalised.
        GLine2 line(2.0f, 0.0f, 0.0f); // x = 0, not normalised
        GVector2 point, normal;
        ASSERT_TRUE(SweepCircleAgainstLine(line, c.start, c.end.x, c.end.y, 1.0f, &point, &normal)) << c.name;
        ExpectNear(point, c.point, 1e-6f);
        EXPECT_EQ(normal, c.normal) << c.name;
        // The caller's line is normalised in place.
        EXPECT_EQ(line.a, 1.0f);
    }
}

TEST(GeometrySweep, NotesAndParallelMoveAreLogged)
{
    TempDir dir;
    const std::string path = dir / "sweep.log";
    GLogger::OpenLogFile(path.c_str(), "Tessarine", 2);
    // With y = 1 and radius 1, the start at y = 1.5 is 0.5 from the line, within the radius, and
    // the end at y = 5 is 4 away, beyond it.
    GLine2 line(0.0f, 3.0f, -3.0f); // y = 1
    GVector2 point(7.0f, 7.0f), normal(7.0f, 7.0f);
    // Parallel to the line: no contact.
    EXPECT_FALSE(SweepCircleAgainstLine(line, GVector2(0.0f, 1.5f), 5.0f, 1.5f, 1.0f, &point, &normal));
    EXPECT_EQ(point, GVector2(7.0f, 7.0f));
    // Starting within the radius and ending beyond it: both notes, and the
    // sweep goes on.
    EXPECT_TRUE(SweepCircleAgainstLine(line, GVector2(0.0f, 1.5f), 0.0f, 5.0f, 1.0f, &point, &normal));
    // Closed before the file is read, otherwise lines still buffered could be missing from the
    // text searched below.
    GLogger::CloseLogFile();
    const std::string log = ReadWholeFile(path);
    // Each search covers the whole log, so neither the order of the messages nor the call that
    // wrote them is checked, only that the exact text with its CR LF ending is present.
    EXPECT_NE(log.find("<2> Hiba a Matrixban\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("<2> start point intersection\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("<2> end_point no intersection\r\n"), std::string::npos) << log;
}

TEST(GeometryCylinder, SegmentAgainstVerticalCylinder)
{
    const GCylinder cylinder{0.0f, 0.0f, 1.0f, 5.0f}; // x, z, radius, top
    struct Case
    {
        const char* name;
        GVector3 a, b;
        bool hits;
    };
    // The segment is projected onto x and z, and its height y is then compared with the top, which
    // must be strictly undercut: y = 5 misses. Falling from 10 to 0, the segment is at about 6.67
    // on entering the circle and 3.33 on leaving it, so it passes through the top and hits.
    // Falling from 16 to 6, it leaves at about 9.33 and misses.
    const Case cases[] = {
        {"level, below the top", {-3.0f, 2.0f, 0.0f}, {3.0f, 2.0f, 0.0f}, true},
        {"level, above the top", {-3.0f, 6.0f, 0.0f}, {3.0f, 6.0f, 0.0f}, false},
        {"level, at the top", {-3.0f, 5.0f, 0.0f}, {3.0f, 5.0f, 0.0f}, false},
        {"beside", {-3.0f, 2.0f, 2.0f}, {3.0f, 2.0f, 2.0f}, false},
        {"tangent, below", {-3.0f, 2.0f, 1.0f}, {3.0f, 2.0f, 1.0f}, true},
        {"tangent, above", {-3.0f, 6.0f, 1.0f}, {3.0f, 6.0f, 1.0f}, false},
        {"tangent point beyond the end", {-3.0f, 2.0f, 1.0f}, {-1.0f, 2.0f, 1.0f}, false},
        {"descending, exits below the top", {-3.0f, 10.0f, 0.0f}, {3.0f, 0.0f, 0.0f}, true},
        {"descending, exits above the top", {-3.0f, 16.0f, 0.0f}, {3.0f, 6.0f, 0.0f}, false},
        {"ends before the circle", {-5.0f, 2.0f, 0.0f}, {-2.0f, 2.0f, 0.0f}, false},
        {"starts beyond the circle", {2.0f, 2.0f, 0.0f}, {5.0f, 2.0f, 0.0f}, false},
        // Wholly inside the circle: the heights of both ends decide.
        {"inside, lower end below", {-0.5f, 7.0f, 0.0f}, {0.5f, 3.0f, 0.0f}, true},
        {"inside, upper end below", {-0.5f, 3.0f, 0.0f}, {0.5f, 7.0f, 0.0f}, true},
        {"inside, both above", {-0.5f, 7.0f, 0.0f}, {0.5f, 6.0f, 0.0f}, false},
        // A vertical segment projects to one point.
        {"vertical inside", {0.5f, 10.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, true},
        {"vertical inside, above the top", {0.5f, 10.0f, 0.0f}, {0.5f, 6.0f, 0.0f}, false},
        {"vertical on the rim", {1.0f, 10.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},
        {"vertical outside", {1.5f, 10.0f, 0.0f}, {1.5f, 0.0f, 0.0f}, false},
        {"point inside", {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectSegmentCylinder(cylinder, c.a, c.b), c.hits) << c.name;
}
