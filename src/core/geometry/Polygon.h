#pragma once
// Polygons on the ground plane (obstacles and map areas), tested against
// points, circles and oriented rectangles. The boundary rules are part of the
// contract; all arithmetic is float and the tests allocate nothing.
//
// Edges run head to tail around the outline with the inside on the left of
// every edge (counter-clockwise when y is 90 degrees counter-clockwise from
// x). A polygon wound the other way contains nothing.

#include "core/geometry/Circle.h"
#include "core/geometry/LineSection.h"
#include "core/geometry/OrientedRect.h"
#include "core/templates/Array.h"

class GPolygon
{
public:
    // Bounds of the edge ends, their middle, and the largest distance from
    // that middle to an edge end; recomputed by UpdateBounds.
    float MinX, MaxX, MinY, MaxY;
    float CenterX, CenterY;
    float Radius;
    GArray<GLineSection> Edges;

    // Empty bounds, no edges.
    GPolygon();

    // Crossing count along the test ray from p to (p.x + 10000, p.y): inside
    // when it is exactly 1. Outline farther than 10000 to the right of p is
    // not seen, and a ray through a vertex counts both edges there.
    bool ContainsPoint(const GVector2& p) const;
    bool IntersectsCircle(const GCircle& circle) const;
    bool IntersectsRect(const GOrientedRect& rect) const;
    // The bounds box against the rectangle's corners and edge lines.
    bool BoundsOverlapRect(const GOrientedRect& rect) const;
    void UpdateBounds();
};

G_RELOCATABLE(GPolygon)
