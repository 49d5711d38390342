#pragma once
// Float colour (channels nominally 0 to 1) and its packed 32-bit form
// 0xAARRGGBB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
// A plain record; packing runs per pixel and per vertex, so it is inline.

#include "platform/Types.h"

struct GColor
{
    float r, g, b, a;

    GColor() = default;
    constexpr GColor(float ar, float ag, float ab, float aa) : r(ar), g(ag), b(ab), a(aa) {}

    bool operator==(const GColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const GColor& o) const { return !(*this == o); }

    // One channel: c × 255 in float, truncated toward zero (0.999 gives
    // 254, not 255), clamped to 0..255. The clamp is taken on the float so
    // that huge values never reach an out-of-range integer conversion, and
    // a NaN fails both tests and gives 0.
    static uint32 PackChannel(float c)
    {
        float n = c * 255.0f;
        if (n >= 255.0f)
            return 255;
        if (!(n > 0.0f))
            return 0;
        return uint32(n);
    }

    uint32 ToARGB() const
    {
        return PackChannel(a) << 24 | PackChannel(r) << 16 | PackChannel(g) << 8 | PackChannel(b);
    }

    // Sets this colour from a packed value. The factor is the float nearest
    // 1/255, chosen so that packing again returns every value unchanged.
    GColor& FromARGB(uint32 argb)
    {
        const float k = 0.003921568859368563f;
        r = float((argb >> 16) & 255) * k;
        g = float((argb >> 8) & 255) * k;
        b = float(argb & 255) * k;
        a = float(argb >> 24) * k;
        return *this;
    }
};
