#pragma once
// Headings in radians as the simulation combines them.

namespace GAngle
{
// The sum brought into (-pi, pi] by one addition or subtraction of 2 pi.
float Add(float a, float b);
// The absolute difference the short way round, in [0, pi].
float Distance(float a, float b);
} // namespace GAngle
