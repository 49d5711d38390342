/*
 * Looks for a spot near a wanted point that passes the caller's test. FindFreePosition turns an
 * angle into a second point, and FindEmptySpaceFrom walks the line through both, using the rings
 * of FindEmptySpace when the points coincide. The first spot to pass ends the search, so changing
 * the order of candidates changes the result.
 */
#include "game/navigation/FreeSpace.h"

#include <cmath>
#include <initializer_list>

#include "core/math/Elementary.h"

namespace
{
using GMath::kTwoPi;
}

bool FindEmptySpace(const GVector2& point, float unitSize, const GISpotTest& test, GVector2& out)
{
    if (test.IsFree(point))
    {
        out = point;
        return true;
    }
    for (int32 k = 1; k <= 5; ++k)
    {
        // Ring 1 has 4 candidates a quarter turn apart at 1.1 unit sizes, ring 5 has 20 at 5.5.
        const float step = kTwoPi / float(4 * k);
        const float distance = float(k) * unitSize * 1.1f;
        // 4k candidates, the angle summed in single precision as every peer
        // does (a sum compared with 2 pi would drift below it and try
        // angle 0 twice on some rings).
        float a = 0.0f;
        for (int32 i = 0; i < 4 * k; ++i, a += step)
        {
            const GVector2 candidate(point.x + GMath::Sin(a) * distance, point.y + GMath::Cos(a) * distance);
            if (test.IsFree(candidate))
            {
                out = candidate;
                return true;
            }
        }
    }
    out = point;
    return false;
}

int32 FreeSpaceSteps(float unitSize)
{
    // Cut to a whole number: size 1.25 gives 12 steps, size 0.5 gives 5 and is raised to 10.
    const int32 n = int32(unitSize * 10.0f);
    return n < 10 ? 10 : n;
}

GVector2 FindEmptySpaceFrom(const GVector2& first, const GVector2& from, float unitSize,
                            const GISpotTest& test)
{
    const int32 n = FreeSpaceSteps(unitSize);
    // Two equal points give no direction to walk in. The result of the ring search can be ignored,
    // since out is set either way.
    if (first.x == from.x && first.y == from.y)
    {
        GVector2 out;
        FindEmptySpace(first, unitSize, test, out);
        return out;
    }
    if (test.IsFree(first))
        return first;
    GVector2 d(from.x - first.x, from.y - first.y);
    const float lengthSq = d.x * d.x + d.y * d.y;
    if (lengthSq > 0.000001f)
    {
        const float length = std::sqrt(lengthSq);
        d = GVector2(d.x / length, d.y / length);
    }
    const GVector2 p(d.y, -d.x);
    for (int32 s : {1, -1})
        for (int32 j = 1; j <= n; ++j)
        {
            const GVector2 base(first.x + float(s * j) * d.x, first.y + float(s * j) * d.y);
            // The dot product turns negative once the walk has passed from: if that is 3 units
            // away, step 3 is still tested and step 4 stops. The break ends only this direction;
            // the walk away from it follows.
            if (s > 0 && (from.x - base.x) * d.x + (from.y - base.y) * d.y < 0.0f)
                break;
            if (test.IsFree(base))
                return base;
            for (int32 k = 1; k <= j; ++k)
            {
                const GVector2 left(base.x + float(k) * p.x, base.y + float(k) * p.y);
                if (test.IsFree(left))
                    return left;
                const GVector2 right(base.x - float(k) * p.x, base.y - float(k) * p.y);
                if (test.IsFree(right))
                    return right;
            }
        }
    return test.IsFree(from) ? from : first;
}

GVector2 FindFreePosition(float x, float z, float angle, float unitSize, const GISpotTest& test)
{
    const float n = float(FreeSpaceSteps(unitSize));
    // The steps are one unit long, so a distance of n lets the last step land on this point.
    const GVector2 from(x + GMath::Sin(angle) * n, z + GMath::Cos(angle) * n);
    return FindEmptySpaceFrom(GVector2(x, z), from, unitSize, test);
}
