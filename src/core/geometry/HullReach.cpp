// The world-side refusal of a segment by a hull's reach.

#include "core/geometry/HullReach.h"

#include <cmath>

bool GHullReach::OutsideSphere(const GVector3& a, const GVector3& b) const
{
    const double ax = double(a.x) - double(Centre.x), ay = double(a.y) - double(Centre.y),
                 az = double(a.z) - double(Centre.z);
    const double ex = double(b.x) - double(a.x), ey = double(b.y) - double(a.y), ez = double(b.z) - double(a.z);
    const double lengthSq = ex * ex + ey * ey + ez * ez;
    double t = lengthSq > 0.0 ? -(ax * ex + ay * ey + az * ez) / lengthSq : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double dx = ax + t * ex, dy = ay + t * ey, dz = az + t * ez;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The hull-frame test squares lengths as far as the farther end: its
    // cancellation is a relative 1e-3 of that distance at most, and the
    // ends' own coordinates carry the transform's rounding.
    const double farther = std::sqrt(std::fmax(ax * ax + ay * ay + az * az,
                                               (ax + ex) * (ax + ex) + (ay + ey) * (ay + ey) + (az + ez) * (az + ez)));
    const double ends = std::fabs(double(a.x)) + std::fabs(double(a.y)) + std::fabs(double(a.z)) +
                        std::fabs(double(b.x)) + std::fabs(double(b.y)) + std::fabs(double(b.z));
    const double bound = double(Reach) + double(Slack) + 2e-3 * farther + 1e-5 * ends;
    return distance > bound;
}
