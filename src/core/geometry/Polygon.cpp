/*
 * Tests a polygon, held as a loop of directed edges, against points, circles and oriented
 * rectangles. Everything rests on the sign of EdgeValue, so the winding of the edges matters.
 * IntersectsRect trusts the stored bounds, so UpdateBounds has to run after Edges changes; the
 * point and circle tests read only the edges.
 */
#include "core/geometry/Polygon.h"

#include <cmath>

namespace
{
constexpr float LargestFloat = 3.4028235e38f;
constexpr float TestRayLength = 10000.0f;

// The line function of an edge: positive on its left (the inside).
float EdgeValue(const GLineSection& e, float x, float y)
{
    // The cross product of the edge direction with the vector from P1 to the point. It grows with
    // edge length, so only its sign is used: edge (0, 0)-(4, 0) and point (1, 2) give 8.
    return (e.y1 - e.y2) * x + (e.x2 - e.x1) * y - (e.y1 * (e.x2 - e.x1) + e.x1 * (e.y1 - e.y2));
}
} // namespace

GPolygon::GPolygon()
    : MinX(LargestFloat), MaxX(-LargestFloat), MinY(LargestFloat), MaxY(-LargestFloat), CenterX(0.0f),
      CenterY(0.0f), Radius(0.0f)
{
}

bool GPolygon::ContainsPoint(const GVector2& p) const
{
    const GLineSection ray(p.x, p.y, p.x + TestRayLength, p.y);
    int sum = 0;
    for (const GLineSection& e : Edges)
    {
        const float atPoint = EdgeValue(e, p.x, p.y);
        const float atRayEnd = EdgeValue(e, ray.x2, ray.y2);
        // A positive product means the point and the ray's end lie on one side of the edge's line,
        // so the ray cannot cross it.
        if (atPoint * atRayEnd > 0.0f)
            continue;
        // The edge's ends must not lie on the same side of the ray's line.
        if (EdgeValue(ray, e.x1, e.y1) * EdgeValue(ray, e.x2, e.y2) > 0.0f)
            continue;
        // An edge with p on its left counts +1, otherwise -1. In the square (0, 0)-(4, 4), p = (1,
        // 2) meets only the right edge and sums to 1; p = (-1, 2) meets left and right and sums to
        // 0.
        sum += atPoint > 0.0f ? 1 : -1;
    }
    return sum == 1;
}

bool GPolygon::IntersectsCircle(const GCircle& circle) const
{
    // Catches a circle that lies wholly inside and reaches no edge.
    if (ContainsPoint(circle.GetCenter()))
        return true;
    for (const GLineSection& e : Edges)
        if (e.IntersectsCircle(circle))
            return true;
    return false;
}

bool GPolygon::BoundsOverlapRect(const GOrientedRect& rect) const
{
    // Only false is conclusive: it proves the two apart, while true means they may still miss each
    // other.
    float cornerMinX = rect.Edges[0].x1, cornerMaxX = cornerMinX;
    float cornerMinY = rect.Edges[0].y1, cornerMaxY = cornerMinY;
    for (int i = 1; i < 4; ++i)
    {
        const GVector2 corner = rect.GetCorner(i);
        cornerMinX = std::fmin(cornerMinX, corner.x);
        cornerMaxX = std::fmax(cornerMaxX, corner.x);
        cornerMinY = std::fmin(cornerMinY, corner.y);
        cornerMaxY = std::fmax(cornerMaxY, corner.y);
    }
    if (cornerMaxX < MinX || cornerMinX > MaxX || cornerMaxY < MinY || cornerMinY > MaxY)
        return false;
    // The bounds box lies wholly outside an edge line when even its corner
    // farthest inside gives a negative value.
    for (const GLine2& line : rect.Lines)
    {
        // Taking the larger term per axis finds the farthest corner whatever the signs of a and b.
        const float reachX = std::fmax(line.a * MinX, line.a * MaxX);
        const float reachY = std::fmax(line.b * MinY, line.b * MaxY);
        if (reachX + reachY + line.c < 0.0f)
            return false;
    }
    return true;
}

bool GPolygon::IntersectsRect(const GOrientedRect& rect) const
{
    if (!BoundsOverlapRect(rect))
        return false;
    for (const GLineSection& e : Edges)
    {
        for (int j = 0; j < 4; ++j)
        {
            const GLine2& line = rect.Lines[j];
            const GLineSection& side = rect.Edges[j];
            // Each segment's ends must lie on opposite sides of the other's line; a zero counts,
            // so touching is a hit.
            if (line.GetValue(e.GetStart()) * line.GetValue(e.GetEnd()) <= 0.0f &&
                EdgeValue(e, side.x1, side.y1) * EdgeValue(e, side.x2, side.y2) <= 0.0f)
                return true;
        }
    }
    // No crossing: one lies wholly inside the other, or they are apart.
    if (Edges.IsEmpty())
        return false;
    // With no crossing, one edge start speaks for the whole outline, and below the centre speaks
    // for the whole rectangle.
    if (rect.ContainsPoint(Edges[0].GetStart()))
        return true;
    return ContainsPoint(rect.GetCenter());
}

void GPolygon::UpdateBounds()
{
    MinX = MinY = LargestFloat;
    MaxX = MaxY = -LargestFloat;
    for (const GLineSection& e : Edges)
    {
        MinX = std::fmin(MinX, std::fmin(e.x1, e.x2));
        MaxX = std::fmax(MaxX, std::fmax(e.x1, e.x2));
        MinY = std::fmin(MinY, std::fmin(e.y1, e.y2));
        MaxY = std::fmax(MaxY, std::fmax(e.y1, e.y2));
    }
    // The middle must be known before distances are measured, hence two passes. Without edges the
    // inverted limits cancel to a centre of 0 and the radius is 0.
    CenterX = (MinX + MaxX) / 2.0f;
    CenterY = (MinY + MaxY) / 2.0f;
    float largest = 0.0f;
    for (const GLineSection& e : Edges)
    {
        const float dx1 = e.x1 - CenterX, dy1 = e.y1 - CenterY;
        const float dx2 = e.x2 - CenterX, dy2 = e.y2 - CenterY;
        largest = std::fmax(largest, std::fmax(dx1 * dx1 + dy1 * dy1, dx2 * dx2 + dy2 * dy2));
    }
    Radius = std::sqrt(largest);
}
