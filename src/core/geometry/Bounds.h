#pragma once
// 3D bounds and volumes: the axis-aligned box, the bounding sphere, rays,
// bounded ray segments and planes. Scene culling, picking, model bounds,
// frustum planes and BSP volumes are built from them. No axis has a special
// meaning here. The tests allocate nothing.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class GStream;
struct GSphere;

// A ray from origin along direction. The sphere test expects a unit
// direction; the box test takes any direction.
struct GRay
{
    GVector3 origin;
    GVector3 direction;

    GRay() = default;
    GRay(const GVector3& o, const GVector3& d) : origin(o), direction(d) {}

    // Squared distance from p to the ray's line, for a unit direction. A
    // point behind the origin is no hit at all: the largest float.
    float DistanceSqrToPoint(const GVector3& p) const
    {
        const GVector3 w = p - origin;
        const float along = w.Dot(direction);
        if (along < 0.0f)
            return 3.4028235e38f;
        return w.Dot(w) - along * along;
    }
};

// The segment from origin to origin + direction·length (unit direction).
struct GRaySegment
{
    GVector3 origin;
    GVector3 direction;
    float length;

    GRaySegment() = default;
    GRaySegment(const GVector3& o, const GVector3& d, float l) : origin(o), direction(d), length(l) {}
};

// Axis-aligned box, half-open: [x0, x1) × [y0, y1) × [z0, z1). Fields in the
// stored order (minimum and maximum interleaved per axis). A box is empty
// when any minimum is not below its maximum, so a box of one point is empty.
struct GBox3
{
    float x0, x1, y0, y1, z0, z1;

    GBox3() { Reset(); }
    GBox3(float ax0, float ax1, float ay0, float ay1, float az0, float az1)
        : x0(ax0), x1(ax1), y0(ay0), y1(ay1), z0(az0), z1(az1)
    {
    }

    // The empty box: minima at the largest float and maxima at its negative,
    // so that the first Extend sets both ends.
    void Reset()
    {
        x0 = y0 = z0 = 3.4028235e38f;
        x1 = y1 = z1 = -3.4028235e38f;
    }

    bool IsEmpty() const { return x0 >= x1 || y0 >= y1 || z0 >= z1; }

    void Extend(const GVector3& p)
    {
        if (x0 > p.x)
            x0 = p.x;
        if (p.x > x1)
            x1 = p.x;
        if (y0 > p.y)
            y0 = p.y;
        if (p.y > y1)
            y1 = p.y;
        if (z0 > p.z)
            z0 = p.z;
        if (p.z > z1)
            z1 = p.z;
    }

    float GetVolume() const { return IsEmpty() ? 0.0f : (z1 - z0) * (y1 - y0) * (x1 - x0); }

    GVector3 GetMin() const { return GVector3(x0, y0, z0); }
    GVector3 GetMax() const { return GVector3(x1, y1, z1); }

    // Minimum faces included, maximum faces excluded.
    bool ContainsPoint(const GVector3& p) const
    {
        return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1 && z0 <= p.z && p.z < z1;
    }

    // Not symmetric for touching boxes: a box whose x1 equals o.x0 says false, o says true about it.
    bool Intersects(const GBox3& o) const
    {
        return o.x1 >= x0 && x1 > o.x0 && o.y1 >= y0 && y1 > o.y0 && o.z1 >= z0 && z1 > o.z0;
    }

    // True when the cube around the sphere (centre ± radius) overlaps the box.
    bool OverlapsSphereBounds(const GSphere& s) const;

    // Tests one face only: the face of the first axis (x, y, z) on which the origin lies outside.
    bool IntersectsRay(const GRay& ray) const;

    // Extends this box (not reset first) by the eight corners of in, each
    // mapped by m.
    void TransformBounds(const GBox3& in, const GMatrix3& m);

    // The stored form: the six fields as little-endian floats, 24 bytes,
    // moved in one stream call. A short read throws and leaves the box as it
    // was.
    void Read(GStream& stream);
    void Write(GStream& stream) const;
};

// Bounding sphere. The tests use only the squared radius.
struct GSphere
{
    GVector3 center;
    float radius;
    float radiusSquared;

    GSphere() : center(0.0f, 0.0f, 0.0f), radius(0.0f), radiusSquared(0.0f) {}

    // The sphere through the corners of b.
    void FromBox(const GBox3& b);

    // Expects a unit direction. A sphere behind the origin is hit only when
    // the origin lies inside it.
    bool IntersectsRay(const GRay& ray) const;
    // False for a zero-length segment.
    bool IntersectsSegment(const GVector3& a, const GVector3& b) const;
    bool IntersectsRaySegment(const GRaySegment& segment) const;
};

// The plane a·x + b·y + c·z + d = 0 with (a, b, c) of unit length, or all
// zero when degenerate. The value is the signed distance; the front is the
// side where it is positive.
struct GPlane
{
    float a, b, c, d;

    GPlane() = default;
    constexpr GPlane(float pa, float pb, float pc, float pd) : a(pa), b(pb), c(pc), d(pd) {}

    float GetDistance(const GVector3& p) const { return a * p.x + b * p.y + c * p.z + d; }
    GVector3 GetNormal() const { return GVector3(a, b, c); }

    // The plane through three points whose front is the side toward which
    // (p1 - p0) × (p2 - p0) points; collinear points give (0, 0, 0, 0).
    GPlane& FromPoints(const GVector3& p0, const GVector3& p1, const GVector3& p2);

    // This plane mapped by m into out (out may be this). The normal goes
    // through the rotation rows themselves: exact for rotations and uniform
    // scales.
    GPlane& Transform(GPlane& out, const GMatrix3& m) const;
};
