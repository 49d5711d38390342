#pragma once
// Lines and line sections on the ground plane, the sweep of a moving circle
// against a line, and a 3D segment against a vertical cylinder.
//
// Movement, AI and game logic depend on the boundary rules and tolerances
// stated with each test for deterministic results, so they are part of the
// contract. Arithmetic is float except where a step says double. Nothing here
// allocates: these run in the simulation's inner loops.

#include "core/geometry/Circle.h"
#include "core/math/Elementary.h"
#include "core/math/Vector.h"

// The line a·x + b·y + c = 0. a·x + b·y + c is the signed side of a point;
// with (a, b) of unit length it is the signed distance.
struct GLine2
{
    float a, b, c;

    GLine2() = default;
    constexpr GLine2(float la, float lb, float lc) : a(la), b(lb), c(lc) {}

    // The line through p along the heading angle (0 = +y, pi/2 = +x); its
    // normal (-cos, sin) points to the left of the heading.
    GLine2& FromAngle(const GVector2& p, float angle)
    {
        a = -GMath::Cos(angle);
        b = GMath::Sin(angle);
        c = -(a * p.x + b * p.y);
        return *this;
    }

    float GetValue(const GVector2& p) const { return a * p.x + b * p.y + c; }
};

// The section from P1 = (x1, y1) to P2 = (x2, y2); its direction is P2 - P1.
struct GLineSection
{
    float x1, y1, x2, y2;

    GLineSection() = default;
    constexpr GLineSection(const GVector2& p1, const GVector2& p2) : x1(p1.x), y1(p1.y), x2(p2.x), y2(p2.y) {}
    constexpr GLineSection(float ax1, float ay1, float ax2, float ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}

    GVector2 GetStart() const { return GVector2(x1, y1); }
    GVector2 GetEnd() const { return GVector2(x2, y2); }

    // (a.y2 - a.y1)·(b.x2 - b.x1) - (b.y2 - b.y1)·(a.x2 - a.x1), in double.
    static double CrossDirection(const GLineSection& a, const GLineSection& b);

    // Shortens the section in place to its part inside the circle. False,
    // with the section unchanged, when it misses the circle or only touches
    // it (tangent).
    bool ClipToCircle(const GVector2& centre, float radius);

    // The points where the section crosses the rim, ends inclusive, nearer
    // to P1 first; a near-tangent (|discriminant| < 1e-6) gives one point.
    // Returns their number (0-2). The outputs may be null.
    int IntersectCircle(const GCircle& circle, GVector2* out1, GVector2* out2) const;

    // True when either end lies in the circle (rim included) or the section
    // comes within the radius of the centre.
    bool IntersectsCircle(const GCircle& circle) const;

    // Distance from p to the nearest point of the section (double). A
    // section whose ends coincide measures from that one point.
    double DistanceToPoint(const GVector2& p) const;

    // The point of the section nearest to p. A section whose ends coincide
    // has no direction to project on and stops the program.
    void NearestPoint(GVector2* out, const GVector2& p) const;

    // Where the section meets the line, ends inclusive. False when parallel
    // or when the crossing lies outside the section; out is written only on
    // success.
    bool IntersectLine(const GLine2& line, GVector2* out) const;

    // The unit normal of the section's line turned towards p; a point on the
    // line gets the normal pointing to the right of P1 -> P2.
    GVector2& GetNormalTowards(GVector2* out, const GVector2& p) const;
};

// Where the lines a1·x + b1·y + c1 = 0 and a2·x + b2·y + c2 = 0 meet, by
// Cramer's rule with det = a1·b2 - a2·b1. False, with point untouched, when
// det is exactly 0 (parallel lines).
bool IntersectLines2D(const GLine2& line1, const GLine2& line2, GVector2* point);

// A circle of the given radius moving from start to (endX, endY) against a
// line: true with the centre position of first contact (point; the move's
// parameter is not clamped to 0..1) and the line's normal on the start's side
// (normal). The line is normalised in place, so the caller's line changes.
// A move parallel to the line is logged and gives false.
bool SweepCircleAgainstLine(GLine2& line, const GVector2& start, float endX, float endY, float radius,
                            GVector2* point, GVector2* normal);

// A vertical cylinder standing on the ground plane: centre (x, z), radius,
// and the height of its top; it reaches down without limit. Its 3D points are
// (x, height, z).
struct GCylinder
{
    float x, z;
    float radius;
    float top;
};

// True when the segment a-b passes through the cylinder below its top.
bool IntersectSegmentCylinder(const GCylinder& cylinder, const GVector3& a, const GVector3& b);
