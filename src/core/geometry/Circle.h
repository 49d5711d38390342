#pragma once
// A circle on the ground plane. Placement, collision and line-of-sight code
// rely on the exact boundary rules: the rim counts as inside a circle, and
// two circles that only touch do not intersect.

#include <cmath>

#include "core/math/Vector.h"

struct GCircle
{
    float x, y; // centre
    float radius;

    GCircle() = default;
    constexpr GCircle(const GVector2& centre, float r) : x(centre.x), y(centre.y), radius(r) {}

    // The circle through the corners of bounds = {minX, maxX, minY, maxY}:
    // centred on the middle, radius half the diagonal.
    void FromBounds(const float bounds[4])
    {
        const float width = bounds[1] - bounds[0];
        const float height = bounds[3] - bounds[2];
        x = (bounds[0] + bounds[1]) / 2.0f;
        y = (bounds[2] + bounds[3]) / 2.0f;
        radius = float(std::sqrt(double((width * width + height * height) * 0.25f)));
    }

    GVector2 GetCenter() const { return GVector2(x, y); }

    // Inclusive: a point on the rim is contained.
    bool Contains(const GVector2& p) const
    {
        const float dx = p.x - x;
        const float dy = p.y - y;
        return radius * radius >= dx * dx + dy * dy;
    }

    // Strict: circles that only touch do not intersect.
    bool Intersects(const GCircle& other) const
    {
        const float dx = other.x - x;
        const float dy = other.y - y;
        const float reach = radius + other.radius;
        return reach * reach > dx * dx + dy * dy;
    }
};
