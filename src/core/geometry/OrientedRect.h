#pragma once
// Oriented rectangles on the ground plane: unit footprints and the corridors
// they sweep. The boundary rules are part of the contract (movement, AI and
// game logic rely on them for deterministic results); all arithmetic is
// float and nothing allocates.
//
// The heading angle measures from +y toward +x (0 heads along +y, pi/2 along
// +x). With s = sin(angle) and c = cos(angle) the heading axis is H = (s, c)
// and the side axis S = (c, -s). Length is the extent along H, width along S.

#include "core/geometry/Circle.h"
#include "core/geometry/LineSection.h"
#include "core/math/Vector.h"

class GOrientedRect
{
public:
    float CenterX, CenterY;
    float Length, Width;
    float Sin, Cos;
    // Intervals of p·S = p.x·c - p.y·s and p·H = p.x·s + p.y·c over the
    // rectangle's points.
    float MinS, MaxS;
    float MinH, MaxH;
    // Edge i runs from corner i to corner i + 1 (mod 4), counter-clockwise;
    // with hl = length/2, hw = width/2: corner 0 = C + hw·S - hl·H,
    // corner 1 = C + hw·S + hl·H, corner 2 = C - hw·S + hl·H,
    // corner 3 = C - hw·S - hl·H.
    GLineSection Edges[4];
    // The line of edge i, non-negative inside the rectangle.
    GLine2 Lines[4];
    // Radius of the circle around the centre that holds the rectangle.
    float Radius;

    // Zero fields, zero edges and edge lines (1, 0, 0) until a setter runs.
    GOrientedRect();

    void SetFromCenter(float x, float y, float angle, float length, float width);
    // The rectangle covering the section P1-P2 (no end caps) and reaching
    // width/2 to either side; coinciding ends give length 0 heading along +y.
    void SetFromSegment(float x1, float y1, float x2, float y2, float width);

    GVector2 GetCenter() const { return GVector2(CenterX, CenterY); }
    GVector2 GetCorner(int i) const { return GVector2(Edges[i].x1, Edges[i].y1); }

    // Inclusive on every side.
    bool ContainsPoint(const GVector2& p) const
    {
        const float u = p.x * Cos - p.y * Sin;
        const float v = p.x * Sin + p.y * Cos;
        return MinS <= u && u <= MaxS && MinH <= v && v <= MaxH;
    }
    // The rectangle grown by the radius on every side contains the centre.
    // Inline: the first test of every circle and rectangle question, and
    // most questions end at it.
    bool OverlapsCircleCoarse(const GCircle& circle) const
    {
        const float u = circle.x * Cos - circle.y * Sin;
        const float v = circle.x * Sin + circle.y * Cos;
        const float r = circle.radius;
        return MinS - r <= u && u <= MaxS + r && MinH - r <= v && v <= MaxH + r;
    }
    // The coarse test inline: most questions end at it.
    bool IntersectsCircle(const GCircle& circle) const
    {
        return OverlapsCircleCoarse(circle) && IntersectsNearCircle(circle);
    }
    // Separating-axis test on the eight edge lines; corners touching a line
    // count as not separated.
    bool IntersectsRect(const GOrientedRect& other) const;

    // The contact of a section that crosses the rectangle's outline (exactly
    // one end inside): the crossing point and the outward normal of the side
    // it crosses. False when both or neither end lie inside, or when no side
    // gives a normal.
    static bool SegmentContact(const GOrientedRect& rect, const GLineSection& section, GVector2* point,
                               GVector2* normal);

private:
    // IntersectsCircle past the coarse test.
    bool IntersectsNearCircle(const GCircle& circle) const;
    void SetFromAxes(float x, float y, float s, float c, float length, float width);
};

static_assert(sizeof(GOrientedRect) == 39 * sizeof(float), "GOrientedRect is 39 floats");
