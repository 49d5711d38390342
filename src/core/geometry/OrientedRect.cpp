/*
 * Derives an oriented rectangle's redundant forms and answers contact questions from them. Both
 * setters end in SetFromAxes, which computes the axis intervals, edges, edge lines and radius
 * together, so changing one field by hand leaves the others stale. The circle and rectangle tests
 * begin with the coarse interval test and go on to the edges or edge lines only when it passes.
 * SegmentContact works in the rectangle's own frame, where each side is a constant u or v, and
 * turns the result back to the world.
 */
#include "core/geometry/OrientedRect.h"

#include <cmath>

#include "core/math/Elementary.h"

namespace
{
// SegmentContact's normal components are 0 or 1 in size, so this only tells whether a side was
// chosen.
constexpr float NormalEpsilon = 0.000001f;
} // namespace

GOrientedRect::GOrientedRect()
    : CenterX(0.0f), CenterY(0.0f), Length(0.0f), Width(0.0f), Sin(0.0f), Cos(0.0f), MinS(0.0f), MaxS(0.0f),
      MinH(0.0f), MaxH(0.0f), Radius(0.0f)
{
    for (int i = 0; i < 4; ++i)
    {
        Edges[i] = GLineSection(0.0f, 0.0f, 0.0f, 0.0f);
        Lines[i] = GLine2(1.0f, 0.0f, 0.0f);
    }
}

void GOrientedRect::SetFromCenter(float x, float y, float angle, float length, float width)
{
    SetFromAxes(x, y, GMath::Sin(angle), GMath::Cos(angle), length, width);
}

void GOrientedRect::SetFromSegment(float x1, float y1, float x2, float y2, float width)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = float(std::sqrt(double(dx * dx + dy * dy)));
    float s = 0.0f;
    float c = 1.0f;
    // Dividing by a near-zero length would give a meaningless axis, so (0, 1) stays. From (0, 0)
    // to (3, 4) the length is 5, s = 0.6 and c = 0.8.
    if (length > 0.000001f)
    {
        s = dx / length;
        c = dy / length;
    }
    SetFromAxes((x1 + x2) / 2.0f, (y1 + y2) / 2.0f, s, c, length, width);
}

void GOrientedRect::SetFromAxes(float x, float y, float s, float c, float length, float width)
{
    CenterX = x;
    CenterY = y;
    Length = length;
    Width = width;
    Sin = s;
    Cos = c;
    const float hl = length / 2.0f;
    const float hw = width / 2.0f;
    // The centre's projections on S and H, widened by the half extents. The 3-4-5 section with
    // width 2 has its centre at (1.5, 2) and gives S -1..1 and H 0..5.
    const float centerS = x * c - y * s;
    const float centerH = x * s + y * c;
    MinS = centerS - hw;
    MaxS = centerS + hw;
    MinH = centerH - hl;
    MaxH = centerH + hl;

    // S = (c, -s), H = (s, c).
    const float sideX = hw * c;
    const float sideY = -hw * s;
    const float headX = hl * s;
    const float headY = hl * c;
    const GVector2 corners[4] = {
        GVector2(x + sideX - headX, y + sideY - headY),
        GVector2(x + sideX + headX, y + sideY + headY),
        GVector2(x - sideX + headX, y - sideY + headY),
        GVector2(x - sideX - headX, y - sideY - headY),
    };
    for (int i = 0; i < 4; ++i)
        Edges[i] = GLineSection(corners[i], corners[(i + 1) % 4]);
    // Lines[0] evaluates to MaxS - p·S and the others follow the same pattern, so with a unit (s,
    // c) the value is the depth inside that side.
    Lines[0] = GLine2(-c, s, MaxS);
    Lines[1] = GLine2(-s, -c, MaxH);
    Lines[2] = GLine2(c, -s, -MinS);
    Lines[3] = GLine2(s, c, -MinH);
    Radius = std::sqrt(length * length + width * width) / 2.0f;
}

bool GOrientedRect::IntersectsNearCircle(const GCircle& circle) const
{
    // A circle wholly inside touches no edge, so its centre is tested first. Corners are where the
    // coarse test passes too much: with half extents 1 and radius 1, a centre at (1.9, 1.9) passes
    // it, yet lies about 1.27 from the corner.
    if (ContainsPoint(circle.GetCenter()))
        return true;
    for (const GLineSection& edge : Edges)
        if (edge.IntersectsCircle(circle))
            return true;
    return false;
}

bool GOrientedRect::IntersectsRect(const GOrientedRect& other) const
{
    if (!OverlapsCircleCoarse(GCircle(other.GetCenter(), other.Radius)))
        return false;
    for (int i = 0; i < 4; ++i)
    {
        // A side separates only when all four corners of the other rectangle are strictly outside
        // it; the first corner at 0 or above ends the loop.
        bool separated = true;
        for (int corner = 0; corner < 4 && separated; ++corner)
            separated = other.Lines[i].GetValue(GetCorner(corner)) < 0.0f;
        if (separated)
            return false;
        separated = true;
        for (int corner = 0; corner < 4 && separated; ++corner)
            separated = Lines[i].GetValue(other.GetCorner(corner)) < 0.0f;
        if (separated)
            return false;
    }
    return true;
}

bool GOrientedRect::SegmentContact(const GOrientedRect& rect, const GLineSection& section, GVector2* point,
                                   GVector2* normal)
{
    // A section passing right through has both ends outside and is refused here too.
    if (rect.ContainsPoint(section.GetStart()) == rect.ContainsPoint(section.GetEnd()))
        return false;

    // The section in the rectangle's frame: u along S, v along H.
    const float c = rect.Cos;
    const float s = rect.Sin;
    const float x1 = section.x1 - rect.CenterX;
    const float y1 = section.y1 - rect.CenterY;
    const float x2 = section.x2 - rect.CenterX;
    const float y2 = section.y2 - rect.CenterY;
    const GLineSection local(x1 * c - y1 * s, x1 * s + y1 * c, x2 * c - y2 * s, x2 * s + y2 * c);
    const float hw = rect.Width / 2.0f;
    const float hl = rect.Length / 2.0f;

    // The contact point is the hit of the last side the section met.
    GVector2 hit(0.0f, 0.0f);
    GVector2 localNormal(0.0f, 0.0f);
    const bool plusU = local.IntersectLine(GLine2(1.0f, 0.0f, -hw), &hit);
    if (plusU && -hl < hit.y && hit.y < hl)
    {
        localNormal = GVector2(1.0f, 0.0f);
    }
    else
    {
        // A successful call replaces the hit of the +u side. With hw = 1 and hl = 5, a section
        // from (0, 4) to (2, 8) meets u = 1 at v = 6, beyond the length, so the end side gives
        // (0.5, 5).
        const bool minusU = local.IntersectLine(GLine2(1.0f, 0.0f, hw), &hit);
        if (minusU && -hl < hit.y && hit.y < hl)
            localNormal = GVector2(-1.0f, 0.0f);
        else if (plusU || minusU)
        {
            // It crossed a long side beyond the rectangle's length: the end
            // side decides, without a range test.
            if (local.IntersectLine(GLine2(0.0f, 1.0f, -hl), &hit))
                localNormal = GVector2(0.0f, 1.0f);
            else if (local.IntersectLine(GLine2(0.0f, 1.0f, hl), &hit))
                localNormal = GVector2(0.0f, -1.0f);
        }
        else
        {
            if (local.IntersectLine(GLine2(0.0f, 1.0f, -hl), &hit) && -hw < hit.x && hit.x < hw)
                localNormal = GVector2(0.0f, 1.0f);
            else if (local.IntersectLine(GLine2(0.0f, 1.0f, hl), &hit) && -hw < hit.x && hit.x < hw)
                localNormal = GVector2(0.0f, -1.0f);
        }
    }
    // Without a chosen side, point and normal stay unwritten.
    if (std::fabs(localNormal.x) < NormalEpsilon && std::fabs(localNormal.y) < NormalEpsilon)
        return false;

    // Back to the world: C + hx·S + hy·H, and the normal nx·S + ny·H.
    *point = GVector2(rect.CenterX + hit.x * c + hit.y * s, rect.CenterY - hit.x * s + hit.y * c);
    *normal = GVector2(localNormal.x * c + localNormal.y * s, -localNormal.x * s + localNormal.y * c);
    return true;
}
