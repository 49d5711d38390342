#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iterator>

#include "game/navigation/PathRepair.h"

namespace
{
// |from p| + |p to| as the repair works it out, in floats.
float WaySum(const GPoint2& from, const GPoint2& to, float x, float z)
{
    const float ax = x - from.x, az = z - from.y, bx = to.x - x, bz = to.y - z;
    return std::sqrt(ax * ax + az * az) + std::sqrt(bx * bx + bz * bz);
}

// The least sum over points within reach of (x, z): sampled on the circle
// of that radius (the corners of any ring lie within it), with the point
// nearest the way's middle among them, where a short way's sum is least.
float LeastSumOnCircle(const GPoint2& from, const GPoint2& to, float x, float z, float reach)
{
    float least = FLT_MAX;
    for (int32 k = 0; k < 96; ++k)
    {
        const float angle = float(k) * (6.2831853f / 96.0f);
        least = std::fmin(least, WaySum(from, to, x + reach * std::cos(angle), z + reach * std::sin(angle)));
    }
    const float mx = (from.x + to.x) * 0.5f, mz = (from.y + to.y) * 0.5f;
    const float dx = mx - x, dz = mz - z, length = std::sqrt(dx * dx + dz * dz);
    if (length > reach)
        least = std::fmin(least, WaySum(from, to, x + dx * (reach / length), z + dz * (reach / length)));
    return least;
}
} // namespace

// The cheap exclusion of rings far beyond the way passes a ring over only
// when every point within its reach lies beyond the bound by more than the
// repair's allowance (so the exact test would pass it over too), and it
// does pass over the rings clearly beyond. Centres are laid round the
// way's middle in every direction, from well inside the bound's ellipse to
// far outside, most densely where the exclusion starts: a bound a little
// too tight is caught there.
TEST(PathRepairRingsTest, FarBeyondWayPassesOverOnlyRingsBeyondTheBound)
{
    const struct
    {
        const char* name;
        GPoint2 from, to;
    } ways[] = {
        {"no length", {40, 40}, {40, 40}},
        {"short", {40, 40}, {40.5f, 40.2f}},
        {"a crowd's leg", {20, 30}, {32, 39}},
        {"long and slanting", {10, 80}, {70, 5}},
        {"far from the origin", {3000, 2800}, {3006, 2801}},
    };
    // Room above the straight way, as the repair's parts widen it.
    const float slacks[] = {0.0f, 0.001f, 1.0f, 4.0f, 25.0f};
    // A soldier's hexagon, a tank's and a truck's footprint corners.
    const float reaches[] = {0.5f, 2.9f, 7.2f};
    int32 excluded = 0, kept = 0;
    for (const auto& way : ways)
    {
        const float direct = std::sqrt((way.to.x - way.from.x) * (way.to.x - way.from.x) +
                                       (way.to.y - way.from.y) * (way.to.y - way.from.y));
        const float mx = (way.from.x + way.to.x) * 0.5f, mz = (way.from.y + way.to.y) * 0.5f;
        for (const float slack : slacks)
            for (const float reach : reaches)
            {
                const float beyond = direct + slack;
                // Where a centre on the way's line begins to be excluded.
                const float edge = (beyond + 2.0f * reach) * 0.5f;
                for (int32 turn = 0; turn < 16; ++turn)
                {
                    const float angle = float(turn) * (6.2831853f / 16.0f) + 0.1f;
                    const float c = std::cos(angle), s = std::sin(angle);
                    for (int32 step = -40; step <= 200; ++step)
                    {
                        // Steps of a ten-thousandth round the edge, then of
                        // a tenth out to far beyond it.
                        const float distance = step <= 80 ? edge + 1e-4f * float(step - 20) : edge + 0.1f * float(step - 80);
                        const float x = mx + distance * s, z = mz + distance * c;
                        const bool far = IsFarBeyondWay(way.from, way.to, x, z, reach, beyond);
                        const float least = LeastSumOnCircle(way.from, way.to, x, z, reach);
                        if (far)
                        {
                            ++excluded;
                            ASSERT_GT(least, beyond + 1e-3f + 1e-5f * least)
                                << way.name << ", slack " << slack << ", reach " << reach << ", at " << x << ", " << z;
                        }
                        else
                            ++kept;
                        // Clearly beyond: twice the centre's distance from
                        // the middle a hundredth above the bound and twice
                        // the reach.
                        if (2.0f * distance > (beyond + 2.0f * reach) * 1.01f + 0.01f)
                        {
                            EXPECT_TRUE(far) << way.name << ", slack " << slack << ", reach " << reach << ", at "
                                             << distance;
                        }
                    }
                }
            }
    }
    EXPECT_GT(excluded, 10000);
    EXPECT_GT(kept, 10000);
}

// Bounds no ring can be beyond, and input that is not finite, exclude
// nothing: the exact test decides there.
TEST(PathRepairRingsTest, FarBeyondWayExcludesNothingItCannotBound)
{
    const GPoint2 from(10, 10), to(20, 10);
    const struct
    {
        const char* name;
        GPoint2 from, to;
        float x, z, reach, beyond;
    } cases[] = {
        {"nothing left out yet", from, to, 900, 900, 1, FLT_MAX},
        {"an infinite bound", from, to, 900, 900, 1, INFINITY},
        {"a bound not a number", from, to, 900, 900, 1, NAN},
        {"a centre not a number", from, to, NAN, 900, 1, 12},
        {"a reach not a number", from, to, 900, 900, NAN, 12},
        {"a way's end not a number", GPoint2(NAN, 10), to, 900, 900, 1, 12},
        {"a way's end at infinity", GPoint2(INFINITY, 10), to, 900, 900, 1, 12},
        {"a bound far below zero", from, to, 15, 40, 1, -1000},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(IsFarBeyondWay(c.from, c.to, c.x, c.z, c.reach, c.beyond)) << c.name;
    // The same ring with a bound it is beyond is passed over.
    EXPECT_TRUE(IsFarBeyondWay(from, to, 900, 900, 1, 12));
}
