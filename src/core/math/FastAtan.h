#pragma once
// Approximate arctangent for the inner loops (quaternion interpolation,
// slope tilts): x / (1 + k·x²) on -1..1 and the reflection ±π/2 - atan(1/x)
// beyond. Largest error about 0.0047 rad near ±0.66; FastAtan(1) = 0.78072.
// Evaluated in double from a float argument; the constants are the float
// values the game was tuned with, so results match on every peer.

inline double FastAtan(float x)
{
    const double k = 0.2808719873428345;
    const double halfPi = 1.5707963705062866; // π/2 rounded to float
    double d = x;
    if (d > 1.0)
    {
        double r = 1.0 / d;
        return halfPi - r / (1.0 + r * r * k);
    }
    if (d < -1.0)
    {
        double r = 1.0 / d;
        return -halfPi - r / (1.0 + r * r * k);
    }
    return d / (d * d * k + 1.0);
}
