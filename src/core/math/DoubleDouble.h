#pragma once
// What the elementary functions' files share (Elementary.cpp,
// ElementaryExpLog.cpp) and nobody else needs: double-double arithmetic,
// the bits of a double, a polynomial's evaluation and two constants.

#include <bit>
#include <limits>

#include "platform/Types.h"

namespace GDoubleDouble
{
// ---------------------------------------------------------------------------
// Double-double building blocks (exact with round-to-nearest and no
// contraction into fused multiply-add).

struct DD
{
    double hi, lo;
};

// s + e == a + b exactly.
inline DD TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// As TwoSum, for |a| >= |b| or a == 0.
inline DD FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

inline void Split(double a, double& high, double& low)
{
    const double c = 134217729.0 * a; // 2^27 + 1
    high = c - (c - a);
    low = a - high;
}

// p + e == a * b exactly (for |a|, |b| below 2^995 and no underflow).
inline DD TwoProd(double a, double b)
{
    const double p = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

constexpr uint64 SignBit = 0x8000000000000000ULL;

inline uint64 Bits(double x)
{
    return std::bit_cast<uint64>(x);
}

inline double FromBits(uint64 b)
{
    return std::bit_cast<double>(b);
}

inline double Abs(double x)
{
    return FromBits(Bits(x) & ~SignBit);
}

// 2^k for a normal power, -1022 <= k <= 1023.
inline double Pow2(int k)
{
    return FromBits(uint64(k + 1023) << 52);
}

inline bool IsFinite(double x)
{
    return (Bits(x) & 0x7FF0000000000000ULL) != 0x7FF0000000000000ULL;
}

inline bool IsNaN(double x)
{
    return (Bits(x) & ~SignBit) > 0x7FF0000000000000ULL;
}

template <int N>
inline double Horner(const double (&c)[N], double z)
{
    double p = c[N - 1];
    for (int i = N - 2; i >= 0; --i)
        p = c[i] + z * p;
    return p;
}

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double RoundShift = 0x1.8p52; // adding and subtracting rounds to an integer
} // namespace GDoubleDouble
