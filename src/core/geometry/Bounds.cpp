/*
 * Box, sphere and plane arithmetic for culling, picking and the solid tree: overlap and hit tests,
 * bounds built from transformed corners, and the 24-byte stored box. Hit tests avoid division by
 * comparing values scaled by a direction component or a squared length. A sphere carries its
 * radius twice: the ray and segment tests read the squared one, the box overlap test the plain
 * one, and FromBox sets both. Planes are renormalised whenever they are built or mapped,
 * collapsing to zero when the normal is too short.
 */
#include "core/geometry/Bounds.h"

#include <cmath>

#include "core/base/ByteOrder.h"
#include "core/io/Stream.h"
#include "platform/Types.h"

namespace
{
} // namespace

// Reads radius, not radiusSquared, so a sphere given only its squared radius, as GBSPTree::Load
// does, counts as its centre point. For x from 0 to 10 and radius 2, a centre at -2 still overlaps
// and one at 12 does not.
bool GBox3::OverlapsSphereBounds(const GSphere& s) const
{
    const GVector3& c = s.center;
    const float r = s.radius;
    return c.x + r >= x0 && x1 > c.x - r && c.y + r >= y0 && y1 > c.y - r && c.z + r >= z0 && z1 > c.z - r;
}

bool GBox3::IntersectsRay(const GRay& ray) const
{
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float dir[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {x0, y0, z0};
    const float hi[3] = {x1, y1, z1};
    for (int k = 0; k < 3; ++k)
    {
        float face;
        if (o[k] < lo[k])
        {
            // The negated test also turns away zero and NaN, so dir[k] has a definite sign when it
            // scales the comparisons below.
            if (!(dir[k] > 0.0f))
                return false;
            face = lo[k];
        }
        else if (o[k] >= hi[k])
        {
            if (!(dir[k] < 0.0f))
                return false;
            face = hi[k];
        }
        else
        {
            continue;
        }
        // The hit on the plane k = face is o + dir·t/dir[k]; its other two
        // coordinates are compared scaled by dir[k], which avoids dividing
        // and turns the inequalities when dir[k] is negative.
        const float t = face - o[k];
        // For a box 0 to 10 on x and y, origin (-5, 1) and direction (2, 1): t is 5 and scaled is
        // 1·2 + 1·5 = 7, between 0 and 20, meaning y = 3.5 at the face.
        for (int j = 0; j < 3; ++j)
        {
            if (j == k)
                continue;
            const float scaled = o[j] * dir[k] + dir[j] * t;
            const float scaledLo = lo[j] * dir[k];
            const float scaledHi = hi[j] * dir[k];
            const bool inside = dir[k] > 0.0f ? (scaledLo <= scaled && scaled < scaledHi)
                                              : (scaledLo >= scaled && scaled > scaledHi);
            if (!inside)
                return false;
        }
        return true;
    }
    // Reached only with the origin within the box on all three axes, where the direction no longer
    // matters.
    return true;
}

void GBox3::TransformBounds(const GBox3& in, const GMatrix3& m)
{
    // Bits 0, 1 and 2 of i pick the x, y and z end, so 5 gives (x1, y0, z1). The argument must not
    // be this box, because Extend changes it between corners.
    for (int i = 0; i < 8; ++i)
    {
        const GVector3 corner(i & 1 ? in.x1 : in.x0, i & 2 ? in.y1 : in.y0, i & 4 ? in.z1 : in.z0);
        Extend(m.TransformPoint(corner));
    }
}

void GBox3::Read(GStream& stream)
{
    uint8 bytes[24];
    stream.Read(bytes, sizeof bytes);
    x0 = LoadFloat(bytes + 0);
    x1 = LoadFloat(bytes + 4);
    y0 = LoadFloat(bytes + 8);
    y1 = LoadFloat(bytes + 12);
    z0 = LoadFloat(bytes + 16);
    z1 = LoadFloat(bytes + 20);
}

void GBox3::Write(GStream& stream) const
{
    uint8 bytes[24];
    // Offsets must match Read, which GBSPTree::Load also uses for its packed bounds.
    StoreFloat(bytes + 0, x0);
    StoreFloat(bytes + 4, x1);
    StoreFloat(bytes + 8, y0);
    StoreFloat(bytes + 12, y1);
    StoreFloat(bytes + 16, z0);
    StoreFloat(bytes + 20, z1);
    stream.Write(bytes, sizeof bytes);
}

void GSphere::FromBox(const GBox3& b)
{
    const float dx = b.x1 - b.x0;
    const float dy = b.y1 - b.y0;
    const float dz = b.z1 - b.z0;
    center = GVector3((b.x0 + b.x1) / 2.0f, (b.y0 + b.y1) / 2.0f, (b.z0 + b.z1) / 2.0f);
    // A quarter of the squared diagonal is the squared half diagonal: sides 2, 4, 4 give 36 · 0.25
    // = 9, radius 3.
    radiusSquared = (dx * dx + dy * dy + dz * dz) * 0.25f;
    radius = float(std::sqrt(double(radiusSquared)));
}

bool GSphere::IntersectsRay(const GRay& ray) const
{
    const GVector3 w = center - ray.origin;
    const float along = ray.direction.Dot(w);
    // Centre ahead of the origin: squared distance to the ray's line (unit
    // direction); behind it: squared distance to the origin.
    const float distanceSquared = along >= 0.0f ? w.LengthSquared() - along * along : w.LengthSquared();
    return radiusSquared > distanceSquared;
}

bool GSphere::IntersectsSegment(const GVector3& a, const GVector3& b) const
{
    const GVector3 e = b - a;
    const GVector3 fromB = center - b;
    // The centre lies beyond b, so b is the nearest point. Ruling this out first lets the branch
    // below assume the perpendicular foot falls between a and b.
    if (e.Dot(fromB) > 0.0f)
        return radiusSquared > fromB.LengthSquared();
    const GVector3 fromA = center - a;
    const float along = fromA.Dot(e);
    if (along >= 0.0f)
    {
        // Squared distance to the line, scaled by |e|² to avoid dividing.
        const float lengthSquared = e.LengthSquared();
        // With a zero-length segment both sides are 0 and the strict comparison fails.
        return radiusSquared * lengthSquared > lengthSquared * fromA.LengthSquared() - along * along;
    }
    return radiusSquared > fromA.LengthSquared();
}

bool GSphere::IntersectsRaySegment(const GRaySegment& segment) const
{
    return IntersectsSegment(segment.origin, segment.origin + segment.direction * segment.length);
}

GPlane& GPlane::FromPoints(const GVector3& p0, const GVector3& p1, const GVector3& p2)
{
    GVector3 n = (p1 - p0).Cross(p2 - p0);
    const float lengthSquared = n.LengthSquared();
    if (lengthSquared > 1e-36f)
        n *= float(1.0 / std::sqrt(double(lengthSquared)));
    else
        n = GVector3(0.0f, 0.0f, 0.0f);
    a = n.x;
    b = n.y;
    c = n.z;
    // Makes the plane value zero at p0: a normal (0, 0, 1) through z = 5 gives d = -5.
    d = -n.Dot(p0);
    return *this;
}

GPlane& GPlane::Transform(GPlane& out, const GMatrix3& m) const
{
    const GVector3 normal(a, b, c);
    GVector3 mapped = m.TransformVector(normal);
    // A point of the plane: the foot of the perpendicular from the origin. A
    // degenerate plane has none; the origin stands in so nothing divides by 0.
    const float normalSquared = normal.LengthSquared();
    const GVector3 onPlane =
        normalSquared != 0.0f ? normal * (-d / normalSquared) : GVector3(0.0f, 0.0f, 0.0f);
    const GVector3 mappedPoint = m.TransformPoint(onPlane);
    const float mappedSquared = mapped.LengthSquared();
    if (mappedSquared > 1e-36f)
        mapped *= 1.0f / std::sqrt(mappedSquared);
    else
        mapped = GVector3(0.0f, 0.0f, 0.0f);
    // Written last, once a, b, c and d have been read, which is what lets out be this plane.
    out = GPlane(mapped.x, mapped.y, mapped.z, -mapped.Dot(mappedPoint));
    return out;
}
