/*
 * Adds and compares angles in radians, correcting by one full turn at most, so inputs should
 * already lie within -pi to pi.
 */
#include "game/world/Angle.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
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
    // Angles 3 and -3 differ by 6, which becomes about 0.28.
    if (difference > kPi)
        difference = kTwoPi - difference;
    return difference;
}
