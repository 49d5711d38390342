/*
 * Answers how a flat line section meets circles, points and infinite lines, and adds a circle
 * sweep and a segment test against upright cylinders. GCircleQuadratic turns a section and a
 * circle into a quadratic in t, with t = 0 at the first end and t = 1 at the second; the clip,
 * circle and cylinder tests solve it and differ in how they treat tangents and ends. The point
 * queries first decide whether an end is nearest and only then use the perpendicular. Lines are
 * a·x + b·y + c = 0.
 */
#include "core/geometry/LineSection.h"

#include <cmath>

#include "core/base/Logger.h"

namespace
{
// Tolerance on the discriminant below which a section only grazes a circle.
constexpr float TangentEpsilon = 0.000001f;

// The quadratic |P1 + t·d - C|² = r² of a section (p1, d) against a circle:
// A·t² + B·t + (|P1 - C|² - r²) = 0 with discriminant D.
struct GCircleQuadratic
{
    float A, B, D;

    GCircleQuadratic(float p1x, float p1y, float dx, float dy, float cx, float cy, float radius)
    {
        const float ox = p1x - cx;
        const float oy = p1y - cy;
        A = dx * dx + dy * dy;
        B = 2.0f * (ox * dx + oy * dy);
        // Equals 4A(r² - h²), with h the distance of the circle's centre from the infinite line,
        // so its sign tells a miss from a crossing. From (-2, 0) along (4, 0) against a unit
        // circle at the origin, A = 16, B = -16 and D = 256 - 192 = 64.
        D = B * B - 4.0f * A * (ox * ox + oy * oy - radius * radius);
    }
};
} // namespace

double GLineSection::CrossDirection(const GLineSection& a, const GLineSection& b)
{
    // Negative when b turns counter-clockwise from a (unit steps along +x and +y give -1), 0 when
    // they are parallel or one has no length. Widening before subtracting keeps float rounding out
    // of the differences.
    return (double(a.y2) - double(a.y1)) * (double(b.x2) - double(b.x1)) -
           (double(b.y2) - double(b.y1)) * (double(a.x2) - double(a.x1));
}

bool GLineSection::ClipToCircle(const GVector2& centre, float radius)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const GCircleQuadratic q(x1, y1, dx, dy, centre.x, centre.y, radius);
    // A section without length has A = B = D = 0 and also leaves here, before the divisions by A.
    if (q.D <= 0.0f)
        return false;
    const float root = std::sqrt(q.D);
    const float t1 = (-q.B - root) / (2.0f * q.A);
    const float t2 = (root - q.B) / (2.0f * q.A);
    // The chord lies wholly beyond one end. A section inside the circle has t1 <= 0 and t2 >= 1
    // and passes through unchanged.
    if (t1 >= 1.0f || t2 <= 0.0f)
        return false;
    // Both ends are computed from P1 as it was on entry.
    const float startX = x1;
    const float startY = y1;
    // For (-2, 0) to (2, 0) and the unit circle, t1 = 0.25 and t2 = 0.75 leave (-1, 0) to (1, 0).
    if (t2 < 1.0f)
    {
        x2 = startX + t2 * dx;
        y2 = startY + t2 * dy;
    }
    if (t1 > 0.0f)
    {
        x1 = startX + t1 * dx;
        y1 = startY + t1 * dy;
    }
    return true;
}

int GLineSection::IntersectCircle(const GCircle& circle, GVector2* out1, GVector2* out2) const
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const GCircleQuadratic q(x1, y1, dx, dy, circle.x, circle.y, circle.radius);
    if (q.D < -TangentEpsilon)
        return 0;
    if (q.D < TangentEpsilon)
    {
        // For a section without length this is 0 / 0, a NaN, which the negated range test below
        // refuses.
        const float t = -q.B / (2.0f * q.A);
        if (!(t >= 0.0f && t <= 1.0f))
            return 0;
        if (out1)
            *out1 = GVector2(x1 + t * dx, y1 + t * dy);
        return 1;
    }
    const float root = std::sqrt(q.D);
    const float t1 = (-q.B - root) / (2.0f * q.A);
    const float t2 = (root - q.B) / (2.0f * q.A);
    // Roots outside 0..1 lie on the line beyond the ends, so a section strictly inside the circle
    // yields 0.
    const bool first = t1 >= 0.0f && t1 <= 1.0f;
    const bool second = t2 >= 0.0f && t2 <= 1.0f;
    const GVector2 p1(x1 + t1 * dx, y1 + t1 * dy);
    const GVector2 p2(x1 + t2 * dx, y1 + t2 * dy);
    if (first && second)
    {
        if (out1)
            *out1 = p1;
        if (out2)
            *out2 = p2;
        return 2;
    }
    if (first || second)
    {
        // A single hit goes to out1 whichever root it is, and out2 stays untouched.
        if (out1)
            *out1 = first ? p1 : p2;
        return 1;
    }
    return 0;
}

bool GLineSection::IntersectsCircle(const GCircle& circle) const
{
    // Unlike IntersectCircle, this also accepts sections that lie wholly inside.
    if (circle.Contains(GetStart()) || circle.Contains(GetEnd()))
        return true;
    return double(circle.radius) >= DistanceToPoint(circle.GetCenter());
}

double GLineSection::DistanceToPoint(const GVector2& p) const
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float fromStartX = p.x - x1;
    const float fromStartY = p.y - y1;
    // Before P1, beyond P2, or alongside: the same end tests as NearestPoint.
    if (fromStartX * dx + fromStartY * dy < 0.0f)
        return std::sqrt(double(fromStartX * fromStartX + fromStartY * fromStartY));
    const float fromEndX = p.x - x2;
    const float fromEndY = p.y - y2;
    if (fromEndX * (x1 - x2) + fromEndY * (y1 - y2) < 0.0f)
        return std::sqrt(double(fromEndX * fromEndX + fromEndY * fromEndY));
    const float lengthSquared = dx * dx + dy * dy;
    // Coinciding ends: the perpendicular has no direction; the section is
    // the one point P1.
    if (lengthSquared == 0.0f)
        return std::sqrt(double(fromStartX * fromStartX + fromStartY * fromStartY));
    // n is the section turned a quarter and has its length, so lengthSquared normalises the
    // result. For (0, 0) to (4, 0) and p = (1, 3), n = (0, 4), k = 0 and the distance is 12 / 4 =
    // 3.
    const float nx = y1 - y2;
    const float ny = x2 - x1;
    const float k = -(nx * x1 + ny * y1);
    return std::fabs(double(nx * p.x + ny * p.y + k)) / std::sqrt(double(lengthSquared));
}

void GLineSection::NearestPoint(GVector2* out, const GVector2& p) const
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if ((p.x - x1) * dx + (p.y - y1) * dy < 0.0f)
    {
        *out = GetStart();
        return;
    }
    if ((p.x - x2) * (x1 - x2) + (p.y - y2) * (y1 - y2) < 0.0f)
    {
        *out = GetEnd();
        return;
    }
    // The section's line n·q = n·P1 meets the perpendicular d·q = d·p.
    const float nx = y1 - y2;
    const float ny = x2 - x1;
    // Equals minus the squared length. Coinciding ends pass both end tests above with 0 and stop
    // the program here, whereas DistanceToPoint returns a distance for them.
    const float det = nx * dy - ny * dx;
    if (det == 0.0f)
    {
        G_LOG_LOCATION("core/geometry/LineSection", "GLineSection::NearestPoint");
        GLogger::Panic("Invalid line data!");
    }
    // For (0, 0) to (4, 0) and p = (1, 3), det = -16, e1 = 0 and e2 = 4, giving x = -16 / -16 = 1
    // and y = 0.
    const float e1 = nx * x1 + ny * y1;
    const float e2 = dx * p.x + dy * p.y;
    *out = GVector2((e1 * dy - ny * e2) / det, (nx * e2 - e1 * dx) / det);
}

bool GLineSection::IntersectLine(const GLine2& line, GVector2* out) const
{
    GVector2 n(y1 - y2, x2 - x1);
    const float length = n.Length();
    if (length != 0.0f)
        n = GVector2(n.x / length, n.y / length);
    const float k = -(n.x * x1 + n.y * y1);
    // 0 for parallel lines, coinciding ones included, and for a section without length, whose n
    // stayed zero.
    const float det = line.b * n.x - line.a * n.y;
    if (det == 0.0f)
        return false;
    // Cramer's rule on a·x + b·y = -c and n.x·x + n.y·y = -k.
    const GVector2 q((line.c * n.y - line.b * k) / det, (line.a * k - line.c * n.x) / det);
    // Ends inclusive; written so that a NaN crossing is refused too.
    if (!((q.x - x1) * (x2 - x1) + (q.y - y1) * (y2 - y1) >= 0.0f))
        return false;
    if (!((q.x - x2) * (x1 - x2) + (q.y - y2) * (y1 - y2) >= 0.0f))
        return false;
    *out = q;
    return true;
}

GVector2& GLineSection::GetNormalTowards(GVector2* out, const GVector2& p) const
{
    GVector2 n(y1 - y2, x2 - x1);
    const float length = n.Length();
    if (length != 0.0f)
        n = GVector2(n.x / length, n.y / length);
    // A point exactly on the line takes the second branch. A section without length yields a zero
    // vector, not a unit one.
    if (n.x * p.x + n.y * p.y - (n.x * x1 + n.y * y1) > 0.0f)
        *out = n;
    else
        *out = -n;
    return *out;
}

bool IntersectLines2D(const GLine2& line1, const GLine2& line2, GVector2* point)
{
    // The lines need not be normalised: scaling one scales det and both numerators alike.
    const float det = line1.a * line2.b - line2.a * line1.b;
    if (det == 0.0f)
        return false;
    point->x = (line1.b * line2.c - line2.b * line1.c) / det;
    point->y = (line1.c * line2.a - line2.c * line1.a) / det;
    return true;
}

bool SweepCircleAgainstLine(GLine2& line, const GVector2& start, float endX, float endY, float radius,
                            GVector2* point, GVector2* normal)
{
    // Scales the caller's line in place so that d0 and d1 are signed distances comparable with
    // radius.
    const float length = std::sqrt(line.a * line.a + line.b * line.b);
    if (length != 0.0f)
    {
        line.a /= length;
        line.b /= length;
        line.c /= length;
    }
    const float d0 = line.a * start.x + line.b * start.y + line.c;
    const float d1 = line.a * endX + line.b * endY + line.c;
    // Notes only: the sweep goes on either way.
    if (radius >= std::fabs(d0))
        GLogger::Message(2, "start point intersection");
    if (std::fabs(d1) > radius)
        GLogger::Message(2, "end_point no intersection");
    // Motion parallel to the line keeps its distance, and t would divide by 0.
    if (d0 == d1)
    {
        GLogger::Message(2, "Hiba a Matrixban");
        return false;
    }
    // Solves for the centre's signed distance reaching radius, or -radius when both ends are on
    // the negative side: d0 = 5, d1 = 1 and radius 2 give t = 3 / 4. t is not limited to 0..1, and
    // point is the circle's centre at that moment, not the place of contact.
    const float t = (d0 < 0.0f && d1 < 0.0f) ? (radius + d0) / (d0 - d1) : (d0 - radius) / (d0 - d1);
    *point = GVector2(start.x + t * (endX - start.x), start.y + t * (endY - start.y));
    *normal = d0 > 0.0f ? GVector2(line.a, line.b) : GVector2(-line.a, -line.b);
    return true;
}

bool IntersectSegmentCylinder(const GCylinder& cylinder, const GVector3& a, const GVector3& b)
{
    // The circle lies in x and z, with y as height. The cylinder has no lower limit here: being
    // inside the circle and below top is a hit.
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float rise = b.y - a.y;
    const GCircleQuadratic q(a.x, a.z, dx, dz, cylinder.x, cylinder.z, cylinder.radius);
    // A vertical segment (or a point) projects to one point on the ground:
    // the quadratic has no direction and would divide 0 by 0, so test that
    // point against the circle and the lower end against the top.
    if (q.A == 0.0f)
    {
        const float ox = a.x - cylinder.x;
        const float oz = a.z - cylinder.z;
        if (ox * ox + oz * oz > cylinder.radius * cylinder.radius)
            return false;
        return cylinder.top > a.y || cylinder.top > b.y;
    }
    if (q.D < -TangentEpsilon)
        return false;
    if (q.D < TangentEpsilon)
    {
        const float t = -q.B / (2.0f * q.A);
        return t >= 0.0f && t <= 1.0f && cylinder.top > a.y + t * rise;
    }
    const float root = std::sqrt(q.D);
    const float t1 = (-q.B - root) / (2.0f * q.A);
    const float t2 = (root - q.B) / (2.0f * q.A);
    if (t2 < 0.0f || t1 > 1.0f)
        return false;
    // Height changes linearly, so the lowest point inside the circle is at entry or exit and
    // testing both is enough. From height 3 to 1 with t1 = 0.25 and t2 = 0.75, entry is 2.5 and
    // exit 1.5, so a top of 2 is hit on the way out.
    const float entry = t1 >= 0.0f ? a.y + t1 * rise : a.y;
    if (cylinder.top > entry)
        return true;
    const float exit = t2 <= 1.0f ? a.y + t2 * rise : b.y;
    return cylinder.top > exit;
}
