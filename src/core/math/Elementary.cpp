#include "core/math/Elementary.h"

#include <bit>
#include <cmath> // std::sqrt only: it is exact in IEEE arithmetic

#include "core/math/DoubleDouble.h"

// Method: every function reduces its argument exactly (or in double-double
// arithmetic), evaluates a short polynomial on the small remainder, and
// carries the leading terms as an unevaluated sum of two doubles so that the
// only sizeable error is the final rounding. Coefficients were fitted in
// 300-bit arithmetic (Chebyshev fits of the function with its leading terms
// removed) and rounded to double; tables hold values correctly rounded to
// double-double. Changing any constant or the order of any operation
// changes results: the bit-pattern table in MathElementaryTest will show it.
//
// The exponential, the logarithm and the power are in ElementaryExpLog.cpp.

using namespace GDoubleDouble;

namespace
{
constexpr double PiHi = 0x1.921fb54442d18p+1, PiLo = 0x1.1a62633145c07p-53;
constexpr double PiO2Hi = 0x1.921fb54442d18p+0, PiO2Lo = 0x1.1a62633145c07p-54;
constexpr double PiO4 = 0x1.921fb54442d18p-1;
constexpr double ThirdHi = 0x1.5555555555555p-2, ThirdLo = 0x1.5555555555555p-56;
constexpr double SixthHi = 0x1.5555555555555p-3, SixthLo = 0x1.5555555555555p-57;

// ---------------------------------------------------------------------------
// Fitted coefficients (ascending powers of x²) and tables.

// sin x = x - x³/6 + x⁵·S(x²)
constexpr double SinCoeffs[] = {
    0x1.1111111111111p-7, -0x1.a01a01a019ed6p-13, 0x1.71de3a550cac6p-19,
    -0x1.ae645534093d7p-26, 0x1.61225b1f9dae7p-33, -0x1.ab93e7b0c7603p-41,
};

// cos x = 1 - x²/2 + x⁴·C(x²)
constexpr double CosCoeffs[] = {
    0x1.5555555555555p-5, -0x1.6c16c16c16c16p-10, 0x1.a01a01a019d0ap-16,
    -0x1.27e4fb7712ca2p-22, 0x1.1eed8deb82809p-29, -0x1.9394b9eb4d56dp-37,
    0x1.ab78473be59d7p-45,
};

// tan x = x + x³/3 + x⁵·T(x²)
constexpr double TanCoeffs[] = {
    0x1.1111111111111p-3, 0x1.ba1ba1ba1ba2cp-5, 0x1.664f4882bffe8p-6,
    0x1.226e355edfd88p-7, 0x1.d6d3d0adfc5cap-9, 0x1.7da36b3268b00p-10,
    0x1.35578a63f61b8p-11, 0x1.f5900b86976a4p-13, 0x1.95b26f7c331e3p-14,
    0x1.4fcc22b64ba26p-15, 0x1.cd577e491732bp-17, 0x1.70c381ef891c1p-17,
    -0x1.15a174ef42e5bp-18, 0x1.09cd8c5284864p-17, -0x1.092bde2900801p-18,
    0x1.adcb2d0b8e186p-20,
};

// atan x = x + x³·A(x²), |x| <= 0.42
constexpr double AtanCoeffs[] = {
    -0x1.5555555555555p-2, 0x1.9999999999995p-3, -0x1.2492492491f6cp-3,
    0x1.c71c71c6cbd0ap-4, -0x1.745d1731455f1p-4, 0x1.3b13ae1b2d443p-4,
    -0x1.1110c2b619b9bp-4, 0x1.e1d78b8a61d16p-5, -0x1.aeb00d8575e46p-5,
    0x1.824a95a13ee38p-5, -0x1.4ef44a2c62eefp-5, 0x1.f014977d406e4p-6,
    -0x1.bc62c861213fbp-7,
};

// 2/π in binary, 1280 bits after the point.
constexpr uint64 TwoOverPiBits[] = {
    0xA2F9836E4E441529ULL, 0xFC2757D1F534DDC0ULL, 0xDB6295993C439041ULL, 0xFE5163ABDEBBC561ULL,
    0xB7246E3A424DD2E0ULL, 0x06492EEA09D1921CULL, 0xFE1DEB1CB129A73EULL, 0xE88235F52EBB4484ULL,
    0xE99C7026B45F7E41ULL, 0x3991D639835339F4ULL, 0x9C845F8BBDF9283BULL, 0x1FF897FFDE05980FULL,
    0xEF2F118B5A0A6D1FULL, 0x6D367ECF27CB09B7ULL, 0x4F463F669E5FEA2DULL, 0x7527BAC7EBE5F17BULL,
    0x3D0739F78A5292EAULL, 0x6BFB5FB11F8D5D08ULL, 0x56033046FC7B6BABULL, 0xF0CFBC209AF4361DULL,
};

// ---------------------------------------------------------------------------
// Trigonometric argument reduction: x = n·π/2 + r, |r| <= π/4 (a hair more
// after rounding n), r as a double-double accurate to far below an ulp even
// for the doubles closest to a multiple of π/2.

struct Reduced
{
    int n;
    double hi, lo;
};

// π/2 in pieces of 33, 33 and 33 bits and the rest: n times each of the
// first three is exact for |n| < 2^20.
constexpr double PiO2Part1 = 0x1.921fb54400000p+0;
constexpr double PiO2Part2 = 0x1.0b4611a600000p-34;
constexpr double PiO2Part3 = 0x1.3198a2e000000p-69;
constexpr double PiO2Part4 = 0x1.b839a252049c1p-104;
constexpr double InvPiO2 = 0x1.45f306dc9c883p-1;

// |x| >= 2^20, finite: x·2/π with the bits of 2/π that matter, in integers.
Reduced ReduceLarge(double x)
{
    const uint64 b = Bits(x);
    const int e = int((b >> 52) & 0x7FF) - 1075; // |x| = m·2^e
    const uint64 m = (b & 0x000FFFFFFFFFFFFFULL) | 0x0010000000000000ULL;
    // Bits of 2/π worth 2^(e-i) for i <= e - 2 give multiples of 4 and are
    // skipped; the window is 256 bits from word j.
    const int j = e >= 2 ? (e - 2) / 64 : 0;
    uint64 prod[5];
    unsigned __int128 carry = 0;
    for (int i = 0; i < 4; ++i)
    {
        carry += static_cast<unsigned __int128>(m) * TwoOverPiBits[j + 3 - i];
        prod[i] = uint64(carry);
        carry >>= 64;
    }
    prod[4] = uint64(carry);
    auto word = [&](int k) -> uint64 { return k >= 0 && k < 5 ? prod[k] : 0; };
    // The 64 bits of the product from bit position pos upward.
    auto bitsAt = [&](int pos) -> uint64 {
        const int k = pos >= 0 ? pos / 64 : -((63 - pos) / 64);
        const int s = pos - 64 * k;
        return s == 0 ? word(k) : (word(k) >> s) | (word(k + 1) << (64 - s));
    };
    const int point = 64 * j + 256 - e; // the binary point of x·2/π
    int n = int(bitsAt(point) & 7);
    uint64 f0 = bitsAt(point - 64), f1 = bitsAt(point - 128), f2 = bitsAt(point - 192);
    const bool negative = (f0 >> 63) != 0;
    if (negative) // round to the nearest n: the fraction becomes f - 1
    {
        ++n;
        f0 = ~f0;
        f1 = ~f1;
        f2 = ~f2;
        if (++f2 == 0 && ++f1 == 0)
            ++f0;
    }
    int shift = 0;
    while (f0 == 0 && shift < 192)
    {
        f0 = f1;
        f1 = f2;
        f2 = 0;
        shift += 64;
    }
    if (f0 == 0)
        return {x < 0 ? -n : n, 0.0, 0.0};
    const int lz = std::countl_zero(f0);
    if (lz != 0)
    {
        f0 = (f0 << lz) | (f1 >> (64 - lz));
        f1 = (f1 << lz) | (f2 >> (64 - lz));
        shift += lz;
    }
    // fraction = (f0 + f1·2^-64)·2^(-64-shift)
    const double hi = double(f0 >> 11) * Pow2(-53 - shift);
    const double lo = (double(f0 & 0x7FF) + double(f1) * 0x1p-64) * Pow2(-64 - shift);
    DD r = TwoProd(hi, PiO2Hi);
    r = FastTwoSum(r.hi, r.lo + (hi * PiO2Lo + lo * PiO2Hi));
    if (negative != (x < 0))
        r = {-r.hi, -r.lo};
    return {x < 0 ? -n : n, r.hi, r.lo};
}

Reduced Reduce(double x)
{
    const double ax = Abs(x);
    if (ax <= PiO4)
        return {0, x, 0.0};
    if (ax < 0x1p20)
    {
        const double fn = (x * InvPiO2 + RoundShift) - RoundShift;
        const double t = x - fn * PiO2Part1;
        const DD a = TwoSum(t, -(fn * PiO2Part2));
        const DD b = TwoSum(a.hi, -(fn * PiO2Part3));
        const DD r = TwoSum(b.hi, (a.lo + b.lo) - fn * PiO2Part4);
        return {int(fn), r.hi, r.lo};
    }
    return ReduceLarge(x);
}

// sin(x + y) for |x| <= π/4, |y| tiny: x - x³/6 in double-double.
double SinKernel(double x, double y)
{
    const DD z = TwoProd(x, x);
    DD cube = TwoProd(z.hi, x);
    cube.lo += z.lo * x;
    DD sixth = TwoProd(cube.hi, SixthHi);
    sixth.lo += cube.hi * SixthLo + cube.lo * SixthHi;
    const double rest = cube.hi * z.hi * Horner(SinCoeffs, z.hi);
    const DD s = TwoSum(x, -sixth.hi);
    return s.hi + (s.lo + ((rest - sixth.lo) + (y - 0.5 * z.hi * y)));
}

// cos(x + y): 1 - x²/2 is formed exactly, the rest is small.
double CosKernel(double x, double y)
{
    const DD z = TwoProd(x, x);
    const double hz = 0.5 * z.hi;
    const double w = 1.0 - hz;
    return w + ((((1.0 - w) - hz) - 0.5 * z.lo) + (z.hi * z.hi * Horner(CosCoeffs, z.hi) - x * y));
}

// tan(x + y), or -1/tan(x + y) when odd: x + x³/3 in double-double.
double TanKernel(double x, double y, bool odd)
{
    const DD z = TwoProd(x, x);
    DD cube = TwoProd(z.hi, x);
    cube.lo += z.lo * x;
    DD third = TwoProd(cube.hi, ThirdHi);
    third.lo += cube.hi * ThirdLo + cube.lo * ThirdHi;
    const double rest = cube.hi * z.hi * Horner(TanCoeffs, z.hi);
    const DD s = TwoSum(x, third.hi);
    double lo = s.lo + (third.lo + rest);
    lo += y + y * (s.hi * s.hi);
    if (!odd)
        return s.hi + lo;
    const DD t = FastTwoSum(s.hi, lo);
    const double q = -1.0 / t.hi;
    const DD p = TwoProd(q, t.hi);
    const double residual = ((-1.0 - p.hi) - p.lo) - q * t.lo; // -1 - q·t
    return q - q * residual;
}

// ---------------------------------------------------------------------------
// Arctangent of a double-double t >= 0 (finite), as a double-double: atan(c)
// from a table plus atan((t - c)/(1 + t·c)), the quotient in double-double.

constexpr double AtanOfHalf[2] = {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56};
constexpr double AtanOfOne[2] = {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55};
constexpr double AtanOfThreeHalves[2] = {0x1.f730bd281f69bp-1, 0x1.007887af0cbbdp-56};

DD AtanDD(double th, double tl)
{
    if (th > 0x1p60)
    {
        const DD r = FastTwoSum(PiO2Hi, PiO2Lo - 1.0 / th);
        return r;
    }
    double uh, ul;
    const double* base = nullptr;
    if (th < 0.4375)
    {
        uh = th;
        ul = tl;
    }
    else if (th >= 2.4375)
    {
        // atan(t) = π/2 + atan(-1/t)
        uh = -1.0 / th;
        const DD p = TwoProd(uh, th);
        ul = (((-1.0 - p.hi) - p.lo) - uh * tl) / th;
    }
    else
    {
        double c;
        if (th < 0.6875)
        {
            c = 0.5;
            base = AtanOfHalf;
        }
        else if (th < 1.1875)
        {
            c = 1.0;
            base = AtanOfOne;
        }
        else
        {
            c = 1.5;
            base = AtanOfThreeHalves;
        }
        const DD num = TwoSum(th - c, tl); // th - c is exact
        DD den = TwoProd(th, c);
        const DD one = TwoSum(1.0, den.hi);
        den = FastTwoSum(one.hi, one.lo + den.lo + tl * c);
        uh = num.hi / den.hi;
        const DD p = TwoProd(uh, den.hi);
        ul = (((num.hi - p.hi) - p.lo) + num.lo - uh * den.lo) / den.hi;
    }
    const double z = uh * uh;
    const double tail = uh * z * Horner(AtanCoeffs, z) + (ul - ul * z);
    double bh = 0.0, bl = 0.0;
    if (base)
    {
        bh = base[0];
        bl = base[1];
    }
    else if (th >= 2.4375)
    {
        bh = PiO2Hi;
        bl = PiO2Lo;
    }
    const DD s = TwoSum(bh, uh);
    return FastTwoSum(s.hi, s.lo + (bl + tail));
}

// Rounds the value of a double-double, carrying the sign of x.
inline double WithSign(DD r, double x)
{
    const double v = r.hi + r.lo;
    return x < 0 ? -v : v;
}

} // namespace

// ---------------------------------------------------------------------------

double GMath::Sin(double x)
{
    const double ax = Abs(x);
    if (ax < 0x1p-26)
        return x; // sin x = x - x³/6 rounds to x; keeps -0
    if (!IsFinite(x))
        return x - x;
    const Reduced r = Reduce(x);
    switch (r.n & 3)
    {
    case 0:
        return SinKernel(r.hi, r.lo);
    case 1:
        return CosKernel(r.hi, r.lo);
    case 2:
        return -SinKernel(r.hi, r.lo);
    default:
        return -CosKernel(r.hi, r.lo);
    }
}

double GMath::Cos(double x)
{
    const double ax = Abs(x);
    if (ax < 0x1p-27)
        return 1.0;
    if (!IsFinite(x))
        return x - x;
    const Reduced r = Reduce(x);
    switch (r.n & 3)
    {
    case 0:
        return CosKernel(r.hi, r.lo);
    case 1:
        return -SinKernel(r.hi, r.lo);
    case 2:
        return -CosKernel(r.hi, r.lo);
    default:
        return SinKernel(r.hi, r.lo);
    }
}

double GMath::Tan(double x)
{
    const double ax = Abs(x);
    if (ax < 0x1p-27)
        return x;
    if (!IsFinite(x))
        return x - x;
    const Reduced r = Reduce(x);
    return TanKernel(r.hi, r.lo, (r.n & 1) != 0);
}

double GMath::Atan(double x)
{
    const double ax = Abs(x);
    if (ax < 0x1p-27)
        return x;
    if (IsNaN(x))
        return x + x;
    return WithSign(AtanDD(ax, 0.0), x);
}

double GMath::Atan2(double y, double x)
{
    if (IsNaN(x) || IsNaN(y))
        return x + y;
    const double ay = Abs(y), ax = Abs(x);
    const bool left = (Bits(x) & SignBit) != 0; // includes -0
    DD r;
    if (ay == 0.0)
        return left ? ((Bits(y) & SignBit) != 0 ? -PiHi : PiHi) : y;
    if (ax == 0.0 || (!IsFinite(y) && IsFinite(x)))
        r = {PiO2Hi, PiO2Lo};
    else if (!IsFinite(x))
    {
        if (IsFinite(y))
            r = {0.0, 0.0};
        else
            r = {PiO4, 0x1.1a62633145c07p-55};
    }
    else
    {
        const int ey = int(Bits(ay) >> 52), ex = int(Bits(ax) >> 52);
        if (ey - ex > 60)
            r = {PiO2Hi, PiO2Lo - ax / ay};
        else if (ex - ey > 60)
        {
            if (!left)
            {
                const double q = ay / ax; // atan(q) = q to within far below an ulp
                return y < 0 ? -q : q;
            }
            r = {ay / ax, 0.0};
        }
        else
        {
            // Bring both near 1 (exactly) so that the double-double steps
            // neither overflow nor underflow.
            double sx = ax, sy = ay;
            if (ex == 0 || ey == 0)
            {
                sx *= 0x1p600;
                sy *= 0x1p600;
            }
            const int scale = int(Bits(sx) >> 52) - 1023;
            const double half = Pow2(-(scale / 2)), rest = Pow2(scale / 2 - scale);
            sx = sx * half * rest;
            sy = sy * half * rest;
            const double th = sy / sx;
            const DD p = TwoProd(th, sx);
            const double tl = ((sy - p.hi) - p.lo) / sx;
            r = AtanDD(th, tl);
        }
    }
    if (left)
    {
        const DD d = TwoSum(PiHi, -r.hi);
        r = FastTwoSum(d.hi, d.lo + (PiLo - r.lo));
    }
    return WithSign(r, y);
}

namespace
{
// sqrt(1 - a²) as a double-double for 0 <= a < 1.
DD Cosine(double a)
{
    const DD sq = TwoProd(a, a);
    const DD d0 = TwoSum(1.0, -sq.hi);
    const DD d = FastTwoSum(d0.hi, d0.lo - sq.lo);
    const double s = std::sqrt(d.hi);
    const DD ss = TwoProd(s, s);
    return {s, (((d.hi - ss.hi) - ss.lo) + d.lo) / (2.0 * s)};
}
} // namespace

double GMath::Asin(double x)
{
    const double ax = Abs(x);
    if (ax < 0x1p-27)
        return x;
    if (!(ax <= 1.0)) // also NaN
        return (x - x) / (x - x);
    if (ax == 1.0)
        return x < 0 ? -PiO2Hi : PiO2Hi;
    // asin a = atan(a / sqrt(1 - a²))
    const DD c = Cosine(ax);
    const double th = ax / c.hi;
    const DD p = TwoProd(th, c.hi);
    const double tl = (((ax - p.hi) - p.lo) - th * c.lo) / c.hi;
    return WithSign(AtanDD(th, tl), x);
}

double GMath::Acos(double x)
{
    const double ax = Abs(x);
    if (!(ax <= 1.0))
        return (x - x) / (x - x);
    if (ax < 0x1p-57)
        return PiO2Hi + (PiO2Lo - x);
    if (x == 1.0)
        return 0.0;
    if (x == -1.0)
        return PiHi;
    // acos a = atan(sqrt(1 - a²) / a), and π minus that for negative a
    const DD c = Cosine(ax);
    const double th = c.hi / ax;
    const DD p = TwoProd(th, ax);
    const double tl = (((c.hi - p.hi) - p.lo) + c.lo) / ax;
    DD r = AtanDD(th, tl);
    if (x < 0)
    {
        const DD d = TwoSum(PiHi, -r.hi);
        r = FastTwoSum(d.hi, d.lo + (PiLo - r.lo));
    }
    return r.hi + r.lo;
}

namespace
{
// The float sine and cosine are what simulation code calls most: for
// |x| < 2^20 they reduce and evaluate in plain double, whose error (below
// 2^-35 relative) is far under half a float ulp, so the one rounding to
// float is the only sizeable error.
constexpr double SinFloatCoeffs[] = {
    -0x1.555555545d0dap-3, 0x1.11110decc73fdp-7, -0x1.a013a455bd213p-13, 0x1.6dbcfb4dee452p-19,
};
constexpr double CosFloatCoeffs[] = {
    -0x1.fffffffffe677p-2, 0x1.555555514b595p-5, -0x1.6c16bae0eeeadp-10,
    0x1.a01295104b6a7p-16, -0x1.24740198bcf0bp-22,
};
constexpr double PiO2Rest = 0x1.0b4611a626331p-34; // π/2 - PiO2Part1

// sin (cos when odd) of r, |r| <= π/4 (and a hair).
inline double SinCosFloatKernel(double r, bool odd)
{
    const double z = r * r;
    return odd ? 1.0 + z * Horner(CosFloatCoeffs, z) : r + r * z * Horner(SinFloatCoeffs, z);
}

// x = n·π/2 + r for a float x with |x| < 2^20: x - n·PiO2Part1 is exact.
inline double ReduceFloat(double x, int& n)
{
    const double fn = (x * InvPiO2 + RoundShift) - RoundShift;
    n = int(fn);
    return (x - fn * PiO2Part1) - fn * PiO2Rest;
}
} // namespace

float GMath::Sin(float x)
{
    const double d = x;
    const double ad = Abs(d);
    if (ad < 0x1p-12)
        return x; // sin x rounds to x; keeps -0
    if (!(ad < 0x1p20)) // also inf and NaN
        return float(Sin(d));
    int n;
    const double r = ReduceFloat(d, n);
    const double v = SinCosFloatKernel(r, (n & 1) != 0);
    return float((n & 2) != 0 ? -v : v);
}

float GMath::Cos(float x)
{
    const double d = x;
    const double ad = Abs(d);
    if (ad < 0x1p-12)
        return 1.0f;
    if (!(ad < 0x1p20))
        return float(Cos(d));
    int n;
    const double r = ReduceFloat(d, n);
    const double v = SinCosFloatKernel(r, (n & 1) == 0);
    return float(((n + 1) & 2) != 0 ? -v : v);
}

float GMath::Tan(float x)
{
    return float(Tan(double(x)));
}

float GMath::Asin(float x)
{
    return float(Asin(double(x)));
}

float GMath::Acos(float x)
{
    return float(Acos(double(x)));
}

float GMath::Atan(float x)
{
    return float(Atan(double(x)));
}

float GMath::Atan2(float y, float x)
{
    return float(Atan2(double(y), double(x)));
}

float GMath::Exp(float x)
{
    return float(Exp(double(x)));
}

float GMath::Log(float x)
{
    return float(Log(double(x)));
}

float GMath::Pow(float x, float y)
{
    return float(Pow(double(x), double(y)));
}
