/*
 * Adds and compares headings with a single wrap by 2 pi, so both inputs must already lie in (-pi,
 * pi]: Add(3, 1) gives 4 - 6.283 = -2.283, and Distance(3, -3) gives 0.283.
 */
#include "game/world/map/Angle.h"
#include "core/math/Elementary.h"

namespace
{
using GMath::kPi;
using GMath::kTwoPi;
} // namespace

float GAngle::Add(float a, float b)
{
    float sum = a + b;
    if (sum > kPi)
        sum -= kTwoPi;
    else if (sum <= -kPi)
        sum += kTwoPi;
    return sum;
}

float GAngle::Distance(float a, float b)
{
    float difference = a - b;
    if (difference < 0.0f)
        difference = -difference;
    if (difference > kPi)
        difference = kTwoPi - difference;
    return difference;
}
