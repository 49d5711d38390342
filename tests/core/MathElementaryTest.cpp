// The project's elementary functions: their exact bits on a table of inputs
// (any change to a constant or an operation shows here), their accuracy
// against a higher-precision reference over sampled inputs, and the C
// library's conventions for special values. The C library appears only as
// the reference.

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/math/Elementary.h"

namespace
{
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr float InfF = std::numeric_limits<float>::infinity();
constexpr float NaNF = std::numeric_limits<float>::quiet_NaN();
// Any NaN is accepted where the table expects one: callers cannot tell
// NaN payloads apart.
constexpr uint64_t NaNBits = 0x7FF8000000000000ULL;
constexpr uint32_t NaNBitsF = 0x7FC00000U;

using Unary = double (*)(double);
using Binary = double (*)(double, double);
using UnaryF = float (*)(float);
using BinaryF = float (*)(float, float);

// One row per function name, holding its double and float forms. Either the two unary pointers or
// the two binary pointers are set and the other pair is null; the table tests look at the unary
// pointer to decide how to call, so a row with both pairs null would crash them.
struct Function
{
    const char* name;
    Unary unary;
    Binary binary;
    UnaryF unaryF;
    BinaryF binaryF;
};

// GMath overloads each name for double and float, and the type of the field being initialised
// picks the overload. Putting a function in the wrong column therefore fails to compile instead of
// testing the wrong form.
const Function Functions[] = {
    {"Sin", GMath::Sin, nullptr, GMath::Sin, nullptr},
    {"Cos", GMath::Cos, nullptr, GMath::Cos, nullptr},
    {"Tan", GMath::Tan, nullptr, GMath::Tan, nullptr},
    {"Asin", GMath::Asin, nullptr, GMath::Asin, nullptr},
    {"Acos", GMath::Acos, nullptr, GMath::Acos, nullptr},
    {"Atan", GMath::Atan, nullptr, GMath::Atan, nullptr},
    {"Atan2", nullptr, GMath::Atan2, nullptr, GMath::Atan2},
    {"Exp", GMath::Exp, nullptr, GMath::Exp, nullptr},
    {"Log", GMath::Log, nullptr, GMath::Log, nullptr},
    {"Pow", nullptr, GMath::Pow, nullptr, GMath::Pow},
};

const Function& Find(const std::string& name)
{
    for (const Function& f : Functions)
        if (name == f.name)
            return f;
    // ADD_FAILURE marks the test as failed but does not stop it. Returning the first row keeps the
    // reference valid, so the remaining cases still run; the misspelt row itself is then evaluated
    // with Sin, and its own mismatch message can be ignored.
    ADD_FAILURE() << "no function " << name;
    return Functions[0];
}

// Binary functions take (a, b) in call order: Atan2(y, x), Pow(x, y).
struct DoubleCase
{
    const char* name;
    // Unary functions ignore b, and their rows put 0.0 there.
    double a, b;
    // The expected result as raw IEEE bits, which also pins the sign of a zero. It belongs to the
    // exact double passed in: the double nearest π is not π, so Sin(0x1.921fb54442d18p+1) expects
    // a value near 1.2e-16, not zero.
    uint64_t bits;
};

// Same layout as DoubleCase for the float forms. These are pinned separately because nothing here
// requires a float form to be the rounded double form.
struct FloatCase
{
    const char* name;
    float a, b;
    uint32_t bits;
};

// Hard cases included: the double closest to a multiple of π/2
// (6381956970095103·2^797), arguments either side of the switch to the
// wide reduction (2^20), subnormals, overflow and underflow edges, exact
// powers, all atan2 quadrants with signed zeros and infinities.
const DoubleCase DoubleCases[] = {
    {"Sin", 0.0, 0.0, 0x0000000000000000ULL},
    {"Sin", -0.0, 0.0, 0x8000000000000000ULL},
    {"Sin", 0x0.0000000000001p-1022, 0.0, 0x0000000000000001ULL},
    {"Sin", 0x1.56e1fc2f8f359p-997, 0.0, 0x01A56E1FC2F8F359ULL},
    {"Sin", 0x1.0000000000000p-26, 0.0, 0x3E50000000000000ULL},
    {"Sin", 0x1.fffffffffffffp-27, 0.0, 0x3E4FFFFFFFFFFFFFULL},
    {"Sin", 0x1.0000000000000p-1, 0.0, 0x3FDEAEE8744B05F0ULL},
    {"Sin", 0x1.0000000000000p+0, 0.0, 0x3FEAED548F090CEEULL},
    {"Sin", -0x1.0000000000000p+0, 0.0, 0xBFEAED548F090CEEULL},
    {"Sin", 0x1.921fb54442d18p-1, 0.0, 0x3FE6A09E667F3BCCULL},
    {"Sin", 0x1.921fb54442d19p-1, 0.0, 0x3FE6A09E667F3BCDULL},
    {"Sin", 0x1.921fb54442d18p+0, 0.0, 0x3FF0000000000000ULL},
    {"Sin", 0x1.921fb54442d18p+1, 0.0, 0x3CA1A62633145C07ULL},
    {"Sin", 0x1.2d97c7f3321d2p+2, 0.0, 0xBFF0000000000000ULL},
    {"Sin", 0x1.921fb54442d18p+2, 0.0, 0xBCB1A62633145C07ULL},
    {"Sin", 0x1.4000000000000p+3, 0.0, 0xBFE1689EF5F34F52ULL},
    {"Sin", 0x1.9000000000000p+6, 0.0, 0xBFE03425B78C4DB8ULL},
    {"Sin", -0x1.f400000000000p+9, 0.0, 0xBFEA75CC150A206BULL},
    {"Sin", 0x1.e848000000000p+19, 0.0, 0xBFD6664B2568D867ULL},
    {"Sin", 0x1.fffffffffffffp+19, 0.0, 0x3FD526CCB2DE52A8ULL},
    {"Sin", 0x1.0000000000000p+20, 0.0, 0x3FD526CCB2FC8656ULL},
    {"Sin", 0x1.0f0cf064dd592p+73, 0.0, 0xBFEB453AB76BF397ULL},
    {"Sin", 0x1.6ac5b262ca1ffp+849, 0.0, 0x3FF0000000000000ULL},
    {"Sin", -0x1.6ac5b262ca1ffp+849, 0.0, 0xBFF0000000000000ULL},
    {"Sin", 0x1.0000000000000p+1023, 0.0, 0x3FE205248CBDB760ULL},
    {"Sin", 0x1.fffffffffffffp+1023, 0.0, 0x3F7452FC98B34E97ULL},
    {"Sin", 0x1.6300000000000p+8, 0.0, 0xBEFF9BD0307D1DE3ULL},
    {"Sin", 0x1.9639000000000p+16, 0.0, 0xBEF40EFDF1EB8DE7ULL},
    {"Sin", Inf, 0.0, NaNBits},
    {"Sin", -Inf, 0.0, NaNBits},
    {"Sin", NaN, 0.0, NaNBits},
    {"Cos", 0.0, 0.0, 0x3FF0000000000000ULL},
    {"Cos", -0.0, 0.0, 0x3FF0000000000000ULL},
    {"Cos", 0x0.0000000000001p-1022, 0.0, 0x3FF0000000000000ULL},
    {"Cos", 0x1.56e1fc2f8f359p-997, 0.0, 0x3FF0000000000000ULL},
    {"Cos", 0x1.0000000000000p-26, 0.0, 0x3FEFFFFFFFFFFFFFULL},
    {"Cos", 0x1.fffffffffffffp-27, 0.0, 0x3FEFFFFFFFFFFFFFULL},
    {"Cos", 0x1.0000000000000p-1, 0.0, 0x3FEC1528065B7D50ULL},
    {"Cos", 0x1.0000000000000p+0, 0.0, 0x3FE14A280FB5068CULL},
    {"Cos", -0x1.0000000000000p+0, 0.0, 0x3FE14A280FB5068CULL},
    {"Cos", 0x1.921fb54442d18p-1, 0.0, 0x3FE6A09E667F3BCDULL},
    {"Cos", 0x1.921fb54442d19p-1, 0.0, 0x3FE6A09E667F3BCCULL},
    {"Cos", 0x1.921fb54442d18p+0, 0.0, 0x3C91A62633145C07ULL},
    {"Cos", 0x1.921fb54442d18p+1, 0.0, 0xBFF0000000000000ULL},
    {"Cos", 0x1.2d97c7f3321d2p+2, 0.0, 0xBCAA79394C9E8A0AULL},
    {"Cos", 0x1.921fb54442d18p+2, 0.0, 0x3FF0000000000000ULL},
    {"Cos", 0x1.4000000000000p+3, 0.0, 0xBFEAD9AC890C6B1FULL},
    {"Cos", 0x1.9000000000000p+6, 0.0, 0x3FEB981DBF665FDFULL},
    {"Cos", -0x1.f400000000000p+9, 0.0, 0x3FE1FF026793F1BBULL},
    {"Cos", 0x1.e848000000000p+19, 0.0, 0x3FEDF9DF9906D32CULL},
    {"Cos", 0x1.fffffffffffffp+19, 0.0, 0x3FEE33ADA9352C61ULL},
    {"Cos", 0x1.0000000000000p+20, 0.0, 0x3FEE33ADA92FE2AEULL},
    {"Cos", 0x1.0f0cf064dd592p+73, 0.0, 0x3FE0BE2CEF01C8F4ULL},
    {"Cos", 0x1.6ac5b262ca1ffp+849, 0.0, 0xBC214AE72E6BA22FULL},
    {"Cos", -0x1.6ac5b262ca1ffp+849, 0.0, 0xBC214AE72E6BA22FULL},
    {"Cos", 0x1.0000000000000p+1023, 0.0, 0xBFEA719F26C232BFULL},
    {"Cos", 0x1.fffffffffffffp+1023, 0.0, 0xBFEFFFE62ECFAB75ULL},
    {"Cos", 0x1.6300000000000p+8, 0.0, 0xBFEFFFFFFFC18E4CULL},
    {"Cos", 0x1.9639000000000p+16, 0.0, 0x3FEFFFFFFFE6DA77ULL},
    {"Cos", Inf, 0.0, NaNBits},
    {"Cos", -Inf, 0.0, NaNBits},
    {"Cos", NaN, 0.0, NaNBits},
    {"Tan", 0.0, 0.0, 0x0000000000000000ULL},
    {"Tan", -0.0, 0.0, 0x8000000000000000ULL},
    {"Tan", 0x0.0000000000001p-1022, 0.0, 0x0000000000000001ULL},
    {"Tan", 0x1.56e1fc2f8f359p-997, 0.0, 0x01A56E1FC2F8F359ULL},
    {"Tan", 0x1.0000000000000p-26, 0.0, 0x3E50000000000000ULL},
    {"Tan", 0x1.fffffffffffffp-27, 0.0, 0x3E50000000000000ULL},
    {"Tan", 0x1.0000000000000p-1, 0.0, 0x3FE17B4F5BF3474AULL},
    {"Tan", 0x1.0000000000000p+0, 0.0, 0x3FF8EB245CBEE3A6ULL},
    {"Tan", -0x1.0000000000000p+0, 0.0, 0xBFF8EB245CBEE3A6ULL},
    {"Tan", 0x1.921fb54442d18p-1, 0.0, 0x3FEFFFFFFFFFFFFFULL},
    {"Tan", 0x1.921fb54442d19p-1, 0.0, 0x3FF0000000000001ULL},
    {"Tan", 0x1.921fb54442d18p+0, 0.0, 0x434D02967C31CDB5ULL},
    {"Tan", 0x1.921fb54442d18p+1, 0.0, 0xBCA1A62633145C07ULL},
    {"Tan", 0x1.2d97c7f3321d2p+2, 0.0, 0x4333570EFD768923ULL},
    {"Tan", 0x1.921fb54442d18p+2, 0.0, 0xBCB1A62633145C07ULL},
    {"Tan", 0x1.4000000000000p+3, 0.0, 0x3FE4BF5F34BE3782ULL},
    {"Tan", 0x1.9000000000000p+6, 0.0, 0xBFE2CA74D62B5D38ULL},
    {"Tan", -0x1.f400000000000p+9, 0.0, 0xBFF786729F34311AULL},
    {"Tan", 0x1.e848000000000p+19, 0.0, 0xBFD7E9768AB734C0ULL},
    {"Tan", 0x1.fffffffffffffp+19, 0.0, 0x3FD6692E575533F1ULL},
    {"Tan", 0x1.0000000000000p+20, 0.0, 0x3FD6692E5779206FULL},
    {"Tan", 0x1.0f0cf064dd592p+73, 0.0, 0xBFFA0F79C1B6B257ULL},
    {"Tan", 0x1.6ac5b262ca1ffp+849, 0.0, 0xC3BD9BA9A7975636ULL},
    {"Tan", -0x1.6ac5b262ca1ffp+849, 0.0, 0x43BD9BA9A7975636ULL},
    {"Tan", 0x1.0000000000000p+1023, 0.0, 0xBFE5CE6B4C0D02A3ULL},
    {"Tan", 0x1.fffffffffffffp+1023, 0.0, 0xBF74530CFE729484ULL},
    {"Tan", 0x1.6300000000000p+8, 0.0, 0x3EFF9BD030BACC16ULL},
    {"Tan", 0x1.9639000000000p+16, 0.0, 0xBEF40EFDF1FB5124ULL},
    {"Tan", Inf, 0.0, NaNBits},
    {"Tan", -Inf, 0.0, NaNBits},
    {"Tan", NaN, 0.0, NaNBits},
    {"Atan", 0.0, 0.0, 0x0000000000000000ULL},
    {"Atan", -0.0, 0.0, 0x8000000000000000ULL},
    {"Atan", 0x0.0000000000001p-1022, 0.0, 0x0000000000000001ULL},
    {"Atan", 0x1.b7cdfd9d7bdbbp-34, 0.0, 0x3DDB7CDFD9D7BDBBULL},
    {"Atan", 0x1.c000000000000p-2, 0.0, 0x3FDA64EEC3CC23FDULL},
    {"Atan", 0x1.0000000000000p-1, 0.0, 0x3FDDAC670561BB4FULL},
    {"Atan", -0x1.6000000000000p-1, 0.0, 0xBFE345F01CCE37BBULL},
    {"Atan", 0x1.0000000000000p+0, 0.0, 0x3FE921FB54442D18ULL},
    {"Atan", 0x1.3000000000000p+0, 0.0, 0x3FEBDE70ED439FE7ULL},
    {"Atan", 0x1.8000000000000p+0, 0.0, 0x3FEF730BD281F69BULL},
    {"Atan", 0x1.3800000000000p+1, 0.0, 0x3FF2E75728833A54ULL},
    {"Atan", 0x1.8000000000000p+1, 0.0, 0x3FF3FC176B7A8560ULL},
    {"Atan", 0x1.2a05f20000000p+33, 0.0, 0x3FF921FB543D4DE0ULL},
    {"Atan", 0x1.0000000000000p+61, 0.0, 0x3FF921FB54442D18ULL},
    {"Atan", 0x1.fffffffffffffp+1023, 0.0, 0x3FF921FB54442D18ULL},
    {"Atan", Inf, 0.0, 0x3FF921FB54442D18ULL},
    {"Atan", -Inf, 0.0, 0xBFF921FB54442D18ULL},
    {"Atan", NaN, 0.0, NaNBits},
    {"Asin", 0.0, 0.0, 0x0000000000000000ULL},
    {"Asin", -0.0, 0.0, 0x8000000000000000ULL},
    {"Asin", 0x0.0000000000001p-1022, 0.0, 0x0000000000000001ULL},
    {"Asin", 0x1.79ca10c924223p-67, 0.0, 0x3BC79CA10C924223ULL},
    {"Asin", 0x1.0000000000000p-1, 0.0, 0x3FE0C152382D7366ULL},
    {"Asin", -0x1.0000000000000p-1, 0.0, 0xBFE0C152382D7366ULL},
    {"Asin", 0x1.fffffffffffffp-1, 0.0, 0x3FF921FB50442D18ULL},
    {"Asin", -0x1.fffffffffffffp-1, 0.0, 0xBFF921FB50442D18ULL},
    {"Asin", 0x1.0000000000000p+0, 0.0, 0x3FF921FB54442D18ULL},
    {"Asin", -0x1.0000000000000p+0, 0.0, 0xBFF921FB54442D18ULL},
    {"Asin", 0x1.8000000000000p-1, 0.0, 0x3FEB235315C680DCULL},
    {"Asin", 0x1.0000000000001p+0, 0.0, NaNBits},
    {"Asin", 0x1.0000000000000p+1, 0.0, NaNBits},
    {"Asin", Inf, 0.0, NaNBits},
    {"Asin", NaN, 0.0, NaNBits},
    {"Acos", 0.0, 0.0, 0x3FF921FB54442D18ULL},
    {"Acos", -0.0, 0.0, 0x3FF921FB54442D18ULL},
    {"Acos", 0x0.0000000000001p-1022, 0.0, 0x3FF921FB54442D18ULL},
    {"Acos", 0x1.79ca10c924223p-67, 0.0, 0x3FF921FB54442D18ULL},
    {"Acos", 0x1.0000000000000p-1, 0.0, 0x3FF0C152382D7366ULL},
    {"Acos", -0x1.0000000000000p-1, 0.0, 0x4000C152382D7366ULL},
    {"Acos", 0x1.fffffffffffffp-1, 0.0, 0x3E50000000000000ULL},
    {"Acos", -0x1.fffffffffffffp-1, 0.0, 0x400921FB52442D18ULL},
    {"Acos", 0x1.0000000000000p+0, 0.0, 0x0000000000000000ULL},
    {"Acos", -0x1.0000000000000p+0, 0.0, 0x400921FB54442D18ULL},
    {"Acos", 0x1.8000000000000p-1, 0.0, 0x3FE720A392C1D955ULL},
    {"Acos", 0x1.0000000000001p+0, 0.0, NaNBits},
    {"Acos", 0x1.0000000000000p+1, 0.0, NaNBits},
    {"Acos", Inf, 0.0, NaNBits},
    {"Acos", NaN, 0.0, NaNBits},
    {"Exp", 0.0, 0.0, 0x3FF0000000000000ULL},
    {"Exp", -0.0, 0.0, 0x3FF0000000000000ULL},
    {"Exp", 0x1.0000000000000p+0, 0.0, 0x4005BF0A8B145769ULL},
    {"Exp", -0x1.0000000000000p+0, 0.0, 0x3FD78B56362CEF38ULL},
    {"Exp", 0x1.0000000000000p-60, 0.0, 0x3FF0000000000000ULL},
    {"Exp", 0x1.0000000000000p-1, 0.0, 0x3FFA61298E1E069CULL},
    {"Exp", 0x1.4000000000000p+3, 0.0, 0x40D5829DCF950560ULL},
    {"Exp", 0x1.9000000000000p+6, 0.0, 0x48F3494A9B171BF5ULL},
    {"Exp", 0x1.62e3d70a3d70ap+9, 0.0, 0x7FEFE9CE5C4C52B4ULL},
    {"Exp", 0x1.62e51eb851eb8p+9, 0.0, 0x7FF0000000000000ULL},
    {"Exp", -0x1.6233333333333p+9, 0.0, 0x000FF15B469EDF89ULL},
    {"Exp", -0x1.7200000000000p+9, 0.0, 0x0000000000000055ULL},
    {"Exp", -0x1.7490a3d70a3d7p+9, 0.0, 0x0000000000000001ULL},
    {"Exp", -0x1.7491eb851eb85p+9, 0.0, 0x0000000000000000ULL},
    {"Exp", -0x1.7500000000000p+9, 0.0, 0x0000000000000000ULL},
    {"Exp", Inf, 0.0, 0x7FF0000000000000ULL},
    {"Exp", -Inf, 0.0, 0x0000000000000000ULL},
    {"Exp", NaN, 0.0, NaNBits},
    {"Exp", 0x1.56e1fc2f8f359p-997, 0.0, 0x3FF0000000000000ULL},
    {"Exp", 0x1.62e42fefa39efp-1, 0.0, 0x4000000000000000ULL},
    {"Log", 0x1.0000000000000p+0, 0.0, 0x0000000000000000ULL},
    {"Log", 0x1.0000000000000p+1, 0.0, 0x3FE62E42FEFA39EFULL},
    {"Log", 0x1.0000000000000p-1, 0.0, 0xBFE62E42FEFA39EFULL},
    {"Log", 0x1.4000000000000p+3, 0.0, 0x40026BB1BBB55516ULL},
    {"Log", 0x1.5bf0a8b145769p+1, 0.0, 0x3FF0000000000000ULL},
    {"Log", 0x1.0000000000001p+0, 0.0, 0x3CAFFFFFFFFFFFFFULL},
    {"Log", 0x1.fffffffffffffp-1, 0.0, 0xBCA0000000000000ULL},
    {"Log", 0x0.0000000000001p-1022, 0.0, 0xC0874385446D71C3ULL},
    {"Log", 0x0.012688b70e62bp-1022, 0.0, 0xC0864E69394D9508ULL},
    {"Log", 0x1.fffffffffffffp+1023, 0.0, 0x40862E42FEFA39EFULL},
    {"Log", 0.0, 0.0, 0xFFF0000000000000ULL},
    {"Log", -0.0, 0.0, 0xFFF0000000000000ULL},
    {"Log", -0x1.0000000000000p+0, 0.0, NaNBits},
    {"Log", Inf, 0.0, 0x7FF0000000000000ULL},
    {"Log", -Inf, 0.0, NaNBits},
    {"Log", NaN, 0.0, NaNBits},
    {"Log", 0x1.56e1fc2f8f359p-997, 0.0, 0xC085963447F87FB5ULL},
    {"Log", 0x1.0000000000000p+10, 0.0, 0x401BB9D3BEB8C86BULL},
    {"Atan2", 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x3FE921FB54442D18ULL},
    {"Atan2", 0x1.0000000000000p+0, -0x1.0000000000000p+0, 0x4002D97C7F3321D2ULL},
    {"Atan2", -0x1.0000000000000p+0, -0x1.0000000000000p+0, 0xC002D97C7F3321D2ULL},
    {"Atan2", -0x1.0000000000000p+0, 0x1.0000000000000p+0, 0xBFE921FB54442D18ULL},
    {"Atan2", 0.0, 0x1.0000000000000p+0, 0x0000000000000000ULL},
    {"Atan2", -0.0, 0x1.0000000000000p+0, 0x8000000000000000ULL},
    {"Atan2", 0.0, -0x1.0000000000000p+0, 0x400921FB54442D18ULL},
    {"Atan2", -0.0, -0x1.0000000000000p+0, 0xC00921FB54442D18ULL},
    {"Atan2", 0.0, 0.0, 0x0000000000000000ULL},
    {"Atan2", -0.0, 0.0, 0x8000000000000000ULL},
    {"Atan2", 0.0, -0.0, 0x400921FB54442D18ULL},
    {"Atan2", -0.0, -0.0, 0xC00921FB54442D18ULL},
    {"Atan2", 0x1.0000000000000p+0, 0.0, 0x3FF921FB54442D18ULL},
    {"Atan2", 0x1.0000000000000p+0, -0.0, 0x3FF921FB54442D18ULL},
    {"Atan2", -0x1.0000000000000p+0, 0.0, 0xBFF921FB54442D18ULL},
    {"Atan2", Inf, Inf, 0x3FE921FB54442D18ULL},
    {"Atan2", Inf, -Inf, 0x4002D97C7F3321D2ULL},
    {"Atan2", -Inf, Inf, 0xBFE921FB54442D18ULL},
    {"Atan2", -Inf, -Inf, 0xC002D97C7F3321D2ULL},
    {"Atan2", 0x1.0000000000000p+0, Inf, 0x0000000000000000ULL},
    {"Atan2", 0x1.0000000000000p+0, -Inf, 0x400921FB54442D18ULL},
    {"Atan2", -0x1.0000000000000p+0, -Inf, 0xC00921FB54442D18ULL},
    {"Atan2", Inf, 0x1.0000000000000p+0, 0x3FF921FB54442D18ULL},
    {"Atan2", -Inf, -0x1.0000000000000p+0, 0xBFF921FB54442D18ULL},
    {"Atan2", 0x1.56e1fc2f8f359p-997, 0x1.7e43c8800759cp+996, 0x0000000000000000ULL},
    {"Atan2", 0x1.7e43c8800759cp+996, 0x1.56e1fc2f8f359p-997, 0x3FF921FB54442D18ULL},
    {"Atan2", -0x1.56e1fc2f8f359p-997, -0x1.7e43c8800759cp+996, 0xC00921FB54442D18ULL},
    {"Atan2", 0x0.0000000000001p-1022, 0x0.0000000000001p-1022, 0x3FE921FB54442D18ULL},
    {"Atan2", 0x0.0000000000001p-1022, -0x0.0000000000003p-1022, 0x40068F095FDF593CULL},
    {"Atan2", 0x1.8000000000000p+1, -0x1.0000000000000p+2, 0x4003FC176B7A8560ULL},
    {"Atan2", 0x1.fffffffffffffp+1023, 0x1.fffffffffffffp+1023, 0x3FE921FB54442D18ULL},
    {"Atan2", NaN, 0x1.0000000000000p+0, NaNBits},
    {"Atan2", 0x1.0000000000000p+0, NaN, NaNBits},
    {"Pow", 0x1.0000000000000p+1, 0x1.4000000000000p+3, 0x4090000000000000ULL},
    {"Pow", 0x1.0000000000000p+1, 0x1.0000000000000p-1, 0x3FF6A09E667F3BCDULL},
    {"Pow", 0x1.4000000000000p+3, 0x1.8000000000000p+1, 0x408F400000000000ULL},
    {"Pow", 0x1.4000000000000p+3, -0x1.8000000000000p+1, 0x3F50624DD2F1A9FCULL},
    {"Pow", -0x1.0000000000000p+1, 0x1.8000000000000p+1, 0xC020000000000000ULL},
    {"Pow", -0x1.0000000000000p+1, 0x1.0000000000000p+2, 0x4030000000000000ULL},
    {"Pow", -0x1.0000000000000p+1, 0x1.0000000000000p-1, NaNBits},
    {"Pow", 0.0, -0x1.0000000000000p+0, 0x7FF0000000000000ULL},
    {"Pow", -0.0, -0x1.0000000000000p+0, 0xFFF0000000000000ULL},
    {"Pow", -0.0, 0x1.8000000000000p+1, 0x8000000000000000ULL},
    {"Pow", 0.0, 0x1.8000000000000p+1, 0x0000000000000000ULL},
    {"Pow", -0.0, 0x1.0000000000000p+1, 0x0000000000000000ULL},
    {"Pow", 0.0, -Inf, 0x7FF0000000000000ULL},
    {"Pow", -0.0, -0x1.0000000000000p+1, 0x7FF0000000000000ULL},
    {"Pow", 0x1.0000000000000p+0, NaN, 0x3FF0000000000000ULL},
    {"Pow", NaN, 0.0, 0x3FF0000000000000ULL},
    {"Pow", -0x1.0000000000000p+0, Inf, 0x3FF0000000000000ULL},
    {"Pow", -0x1.0000000000000p+0, -Inf, 0x3FF0000000000000ULL},
    {"Pow", 0x1.0000000000000p-1, Inf, 0x0000000000000000ULL},
    {"Pow", 0x1.0000000000000p+1, Inf, 0x7FF0000000000000ULL},
    {"Pow", 0x1.0000000000000p-1, -Inf, 0x7FF0000000000000ULL},
    {"Pow", 0x1.0000000000000p+1, -Inf, 0x0000000000000000ULL},
    {"Pow", -Inf, 0x1.8000000000000p+1, 0xFFF0000000000000ULL},
    {"Pow", -Inf, -0x1.8000000000000p+1, 0x8000000000000000ULL},
    {"Pow", -Inf, 0x1.0000000000000p+1, 0x7FF0000000000000ULL},
    {"Pow", Inf, -0x1.0000000000000p+1, 0x0000000000000000ULL},
    {"Pow", Inf, 0x1.0000000000000p-1, 0x7FF0000000000000ULL},
    {"Pow", 0x1.000001ad7f29bp+0, 0x1.2a05f20000000p+33, 0x7FF0000000000000ULL},
    {"Pow", 0x1.0000000000000p+1, 0x1.0000000000000p+10, 0x7FF0000000000000ULL},
    {"Pow", 0x1.0000000000000p+1, -0x1.0cc0000000000p+10, 0x0000000000000000ULL},
    {"Pow", 0x1.0000000000000p+1, -0x1.0c80000000000p+10, 0x0000000000000001ULL},
    {"Pow", 0x1.4000000000000p+3, 0x1.3400000000000p+8, 0x7FE1CCF385EBC8A0ULL},
    {"Pow", 0x1.4000000000000p+3, -0x1.4300000000000p+8, 0x0000000000000002ULL},
    {"Pow", 0x1.8000000000000p+1, 0x1.5555555555555p-2, 0x3FF7137449123EF6ULL},
    {"Pow", 0x1.5bf0a8b145769p+1, 0x1.0000000000000p+0, 0x4005BF0A8B145769ULL},
    {"Pow", -0x1.0000000000000p+3, 0x1.5555555555555p-2, NaNBits},
    {"Pow", NaN, 0x1.0000000000000p+0, NaNBits},
    {"Pow", 0x1.56e1fc2f8f359p-997, -0x1.051eb851eb852p+0, 0x7F76C8E5CA239077ULL},
    {"Pow", 0x1.fffffffffffffp-1, 0x1.6345785d8a000p+56, 0x3EEF9F4ADC9092B5ULL},
    {"Pow", -0x1.0000000000000p+0, 0x1.0000000000000p+53, 0x3FF0000000000000ULL},
    {"Pow", 0x0.0000000000001p-1022, 0x1.0000000000000p-1, 0x1E60000000000000ULL},
};

// The literals are exact floats, so the expected bits follow from the rounded input.
// 0x1.921fb6p+0f lies just above π/2, which is why its Cos is a tiny negative number and its Tan a
// large negative one. The Exp rows bracket both ends of the range: about 88.7 is still finite and
// 88.8 gives infinity, while -103.9 gives the smallest subnormal and -104 gives zero.
const FloatCase FloatCases[] = {
    {"Sin", -0.0f, 0.0f, 0x80000000U},
    {"Sin", 0x1.0000000000000p+0f, 0.0f, 0x3F576AA4U},
    {"Sin", 0x1.921fb60000000p+0f, 0.0f, 0x3F800000U},
    {"Sin", 0x1.93e5940000000p+99f, 0.0f, 0xBF4A89B0U},
    {"Sin", 0x1.24f8000000000p+18f, 0.0f, 0x3DDB4430U},
    {"Sin", 0x1.0000000000000p-149f, 0.0f, 0x00000001U},
    {"Cos", 0.0f, 0.0f, 0x3F800000U},
    {"Cos", 0x1.0000000000000p+0f, 0.0f, 0x3F0A5140U},
    {"Cos", 0x1.921fb60000000p+0f, 0.0f, 0xB33BBD2EU},
    {"Cos", 0x1.93e5940000000p+99f, 0.0f, 0xBF1C9222U},
    {"Cos", -0x1.4000000000000p+1f, 0.0f, 0xBF4D17BFU},
    {"Tan", 0x1.0000000000000p-1f, 0.0f, 0x3F0BDA7BU},
    {"Tan", 0x1.921fb60000000p+0f, 0.0f, 0xCBAE8A4AU},
    {"Atan", 0x1.51eb860000000p-1f, 0.0f, 0x3F1557EFU},
    {"Atan", -0x1.5af1d80000000p+66f, 0.0f, 0xBFC90FDBU},
    {"Asin", 0x1.0000000000000p-1f, 0.0f, 0x3F060A92U},
    {"Asin", -0x1.0000000000000p+0f, 0.0f, 0xBFC90FDBU},
    {"Acos", 0x1.0000000000000p-1f, 0.0f, 0x3F860A92U},
    {"Acos", -0x1.0000000000000p-2f, 0.0f, 0x3FE967AEU},
    {"Exp", 0x1.0000000000000p+0f, 0.0f, 0x402DF854U},
    {"Exp", 0x1.62cccc0000000p+6f, 0.0f, 0x7F7A37FCU},
    {"Exp", 0x1.6333340000000p+6f, 0.0f, 0x7F800000U},
    {"Exp", -0x1.9f999a0000000p+6f, 0.0f, 0x00000001U},
    {"Exp", -0x1.a000000000000p+6f, 0.0f, 0x00000000U},
    {"Log", 0.0f, 0.0f, 0xFF800000U},
    {"Log", 0x1.0000000000000p-149f, 0.0f, 0xC2CE8ED0U},
    {"Log", 0x1.8000000000000p+1f, 0.0f, 0x3F8C9F54U},
    {"Log", 0x1.2ced320000000p+126f, 0.0f, 0x42AEFF18U},
    {"Atan2", -0.0f, -0x1.0000000000000p+0f, 0xC0490FDBU},
    {"Atan2", 0x1.0000000000000p+0f, -0x1.0000000000000p+0f, 0x4016CBE4U},
    {"Atan2", 0.0f, 0.0f, 0x00000000U},
    {"Pow", 0x1.0000000000000p+1f, 0x1.4000000000000p+3f, 0x44800000U},
    {"Pow", 0x1.0000000000000p-1f, 0x1.0000000000000p-1f, 0x3F3504F3U},
    {"Pow", -0x1.0000000000000p+1f, 0x1.8000000000000p+1f, 0xC1000000U},
    {"Pow", 0x1.4000000000000p+3f, 0x1.3400000000000p+5f, 0x7F6DE741U},
    {"Pow", 0x1.0000000000000p+1f, -0x1.2a00000000000p+7f, 0x00000001U},
};

// Prints a value in hexadecimal floating point, which loses no digits, so a number in a failure
// message can be pasted back into a table as a literal. Floats widen to double exactly and can go
// through here too. The longest finite form has 24 characters, well inside the buffer.
std::string Hex(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

TEST(MathElementary, DoubleResultsKeepTheirBits)
{
    for (const DoubleCase& c : DoubleCases)
    {
        const Function& f = Find(c.name);
        // Rows of unary functions never read the binary pointer, which is null for them, so the
        // test on the pointer has to come before the call.
        const double r = f.unary ? f.unary(c.a) : f.binary(c.a, c.b);
        // Comparing bits is stricter than comparing values: 0.0 == -0.0 holds, yet their bits
        // differ, and the table relies on that for rows such as Sin(-0.0) and Atan2(-0.0, 1).
        const uint64_t bits = std::bit_cast<uint64_t>(r);
        // A NaN row is a marker for the class, not a pattern to match, so the sign and payload of
        // the returned NaN do not matter.
        if (c.bits == NaNBits)
            EXPECT_TRUE(std::isnan(r)) << c.name << "(" << Hex(c.a) << ", " << Hex(c.b) << ") = " << Hex(r);
        else
            EXPECT_EQ(bits, c.bits) << c.name << "(" << Hex(c.a) << ", " << Hex(c.b) << ") = " << Hex(r)
                                    << ", pinned " << Hex(std::bit_cast<double>(c.bits));
    }
}

TEST(MathElementary, FloatResultsKeepTheirBits)
{
    for (const FloatCase& c : FloatCases)
    {
        const Function& f = Find(c.name);
        // The same dispatch as in the double test, but through the float pointers. b is unused for
        // unary rows.
        const float r = f.unaryF ? f.unaryF(c.a) : f.binaryF(c.a, c.b);
        const uint32_t bits = std::bit_cast<uint32_t>(r);
        if (c.bits == NaNBitsF)
            EXPECT_TRUE(std::isnan(r)) << c.name << "(" << Hex(c.a) << ", " << Hex(c.b) << ")";
        else
            EXPECT_EQ(bits, c.bits) << c.name << "(" << Hex(c.a) << ", " << Hex(c.b) << ") = " << Hex(r)
                                    << ", pinned " << Hex(std::bit_cast<float>(c.bits));
    }
}

// Zeros, infinities and NaNs land where the C library puts them: same class
// and sign, and the same value where it is exact (±0, ±inf, 1).
TEST(MathElementary, SpecialValuesFollowTheCLibrary)
{
    // The finite values are chosen for the branches of Pow and Atan2 as much as for their size: 2
    // is an even and 3 an odd integer exponent, 0.5 is not an integer, 1e308 can overflow, and
    // 1e-320 is subnormal. Fifteen values give 225 ordered pairs for each binary function.
    const double specials[] = {0.0, -0.0, Inf, -Inf, NaN, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 3.0, 1e308, -1e308, 1e-320};
    // Compares by the class of the reference. The arguments are not interchangeable: theirs
    // chooses the rule and ours has to satisfy it.
    auto same = [](double ours, double theirs) {
        if (std::isnan(theirs))
            return std::isnan(ours);
        // theirs == 0.0 is true for both zeros, so the bit comparison is what separates them. It
        // also tells +inf from -inf.
        if (std::isinf(theirs) || theirs == 0.0 || theirs == 1.0)
            return std::bit_cast<uint64_t>(ours) == std::bit_cast<uint64_t>(theirs);
        // For every other finite reference only the sign and being finite and non-zero are
        // checked, so two libraries that round the last bit differently still agree. Exp(2), for
        // example, only has to be positive and finite here; how close it is gets measured by the
        // accuracy tests below.
        return std::signbit(ours) == std::signbit(theirs) && std::isfinite(ours) && ours != 0.0;
    };
    for (double a : specials)
    {
        EXPECT_TRUE(same(GMath::Sin(a), std::sin(a))) << "Sin " << Hex(a);
        EXPECT_TRUE(same(GMath::Cos(a), std::cos(a))) << "Cos " << Hex(a);
        EXPECT_TRUE(same(GMath::Tan(a), std::tan(a))) << "Tan " << Hex(a);
        EXPECT_TRUE(same(GMath::Asin(a), std::asin(a))) << "Asin " << Hex(a);
        EXPECT_TRUE(same(GMath::Acos(a), std::acos(a))) << "Acos " << Hex(a);
        EXPECT_TRUE(same(GMath::Atan(a), std::atan(a))) << "Atan " << Hex(a);
        EXPECT_TRUE(same(GMath::Exp(a), std::exp(a))) << "Exp " << Hex(a);
        EXPECT_TRUE(same(GMath::Log(a), std::log(a))) << "Log " << Hex(a);
        // Both orders of each pair are visited, so every special value appears as y and as x for
        // Atan2, and as base and as exponent for Pow.
        for (double b : specials)
        {
            EXPECT_TRUE(same(GMath::Atan2(a, b), std::atan2(a, b))) << "Atan2 " << Hex(a) << " " << Hex(b);
            EXPECT_TRUE(same(GMath::Pow(a, b), std::pow(a, b))) << "Pow " << Hex(a) << " " << Hex(b);
        }
    }
}

// ---------------------------------------------------------------------------
// Accuracy: the error in units of the last place of the exact value, against
// the C library's long double functions (64-bit mantissa: their own error is
// about a thousandth of a double ulp) for the double forms, and against its
// double functions for the float forms.

// A small fixed generator so the samples are the same with every library.
struct Sampler
{
    // The whole state of the generator, set directly by the seed in braces. Any seed works,
    // including 0, because Next adds a step before it mixes.
    uint64_t state;

    uint64_t Next()
    {
        // The state itself only moves by a fixed odd step and wraps at 2^64, so it passes through
        // every 64-bit value before repeating. The mixing below works on a copy and is never fed
        // back. Changing any of these constants changes every sample in the accuracy tests.
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The shift keeps 53 bits, exactly what a double significand holds, so the conversion and the
    // scaling are both exact. The largest result is 1 - 2^-53.
    double Unit() { return double(Next() >> 11) * 0x1p-53; } // [0, 1)
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // |v| log-uniform in [2^lo, 2^hi) with a random sign
    double Magnitude(int lo, int hi)
    {
        // Unit fills in the significand and the remainder picks the exponent, from lo to hi - 1,
        // so each power of two is about equally likely. hi must be greater than lo, since equal
        // bounds would make the remainder divide by zero. With lo = -1074 the smallest results
        // round to subnormals with very few bits.
        const double v = std::ldexp(1.0 + Unit(), lo + int(Next() % uint64_t(hi - lo)));
        // A separate draw sets the sign. Callers that need a positive value wrap the result in
        // fabs.
        return (Next() & 1) ? -v : v;
    }
};

// Arguments tried per function. The float test uses the same number of rounds and checks all ten
// functions in each.
constexpr int Samples = 200000;

// Measures the distance from r to the unrounded reference, so even a perfectly rounded result
// scores up to 0.5 rather than 0. A result of the wrong class, such as a number where NaN is due,
// scores 1e9, far above the limit in ExpectWithinOneUlp.
long double UlpsOff(double r, long double exact)
{
    const double rounded = double(exact);
    if (std::isnan(exact))
        return std::isnan(r) ? 0 : 1e9;
    // The test is made on the rounded value because a long double can hold finite numbers beyond
    // the double range. e^709.79 is one: the exact value is finite, but the right double is
    // infinity, and the sign has to match as well.
    if (std::isinf(rounded))
        return r == rounded ? 0 : 1e9;
    int e;
    // frexp writes exact as m * 2^e with m in [0.5, 1), so one unit in the last of 53 bits is 2^(e
    // - 53). For exact = 1, e is 1 and the unit is 2^-52.
    std::frexp(exact, &e);
    // Subnormal doubles are all spaced 2^-1074 apart, so the unit must not shrink below that.
    // e^-745.2 is about 0.47 of that spacing, so a result of zero scores about 0.47; without the
    // lower bound it would count as a huge error.
    return std::fabs(static_cast<long double>(r) - exact) / std::ldexp(1.0L, std::max(e - 53, -1074));
}

// The same measure for floats, with 24 significand bits and a smallest spacing of 2^-149. For
// exact = 1 the unit is 2^-23. A double reference carries 29 more bits than a float, so its own
// rounding hardly shows.
double UlpsOffF(float r, double exact)
{
    const float rounded = float(exact);
    if (std::isnan(exact))
        return std::isnan(r) ? 0 : 1e9;
    if (std::isinf(rounded))
        return r == rounded ? 0 : 1e9;
    int e;
    std::frexp(exact, &e);
    return std::fabs(double(r) - exact) / std::ldexp(1.0, std::max(e - 24, -149));
}

// Keeps the largest error seen and the arguments that caused it, so that a failure can be
// reproduced from the message.
struct Worst
{
    long double ulps = 0;
    double a = 0, b = 0;
    void Note(long double u, double x, double y = 0)
    {
        // The strict comparison keeps the first of several equal errors. If no error is above
        // zero, the record stays at 0 with arguments (0, 0), which then does not mean that zero
        // was the worst input.
        if (u > ulps)
            *this = {u, x, y};
    }
};

void ExpectWithinOneUlp(const char* name, const Worst& w)
{
    // Printed on success too, so an error creeping from 0.6 towards 1 can be seen before the check
    // fails.
    std::printf("%s: largest error %.3Lf ulp at (%a, %a)\n", name, w.ulps, w.a, w.b);
    EXPECT_LT(w.ulps, 1.0L) << name << " at " << Hex(w.a) << ", " << Hex(w.b);
}

// Arguments for sin, cos and tan: the main range, small and huge
// magnitudes, and points just off multiples of π/2.
double TrigArgument(Sampler& s)
{
    // One draw picks the kind of argument, so each kind gets about a quarter of the samples. The
    // same function feeds sin, cos and tan, and also the float test.
    switch (s.Next() % 4)
    {
    case 0:
        return s.Uniform(-8.0, 8.0);
    case 1:
        // Stops at 2^20, where the table above places the switch to the wide reduction; the next
        // case starts there, so both sides of the switch are sampled.
        return s.Magnitude(-30, 20);
    case 2:
        return s.Magnitude(20, 1023);
    default:
        // Near a multiple of π/2 almost all leading digits cancel in the reduction, and a small
        // error there becomes a large relative error in a result close to zero. The multiples
        // reach about 314,000, below 2^20, so these samples stay on the near side of the switch.
        return std::floor(s.Uniform(-2e5, 2e5)) * 1.5707963267948966 + s.Uniform(-1e-9, 1e-9);
    }
}

// Draws a double, evaluates both functions on it and keeps the worst error. The argument is
// widened to long double only after it has been drawn, which is exact, so both sides work on the
// same number and the difference is purely the error of ours. argument may be a function or a
// lambda that takes the sampler by reference; passed a copy of it, each call would return the same
// sample.
template <class F, class R, class G>
void CheckUnary(const char* name, F ours, R reference, G argument, uint64_t seed)
{
    // The sampler is local, so each check starts from its own seed and does not depend on which
    // other tests ran or in what order.
    Sampler s{seed};
    Worst w;
    for (int i = 0; i < Samples; ++i)
    {
        const double x = argument(s);
        w.Note(UlpsOff(ours(x), reference(static_cast<long double>(x))), x);
    }
    ExpectWithinOneUlp(name, w);
}

TEST(MathElementary, SinWithinOneUlp)
{
    // The template deduces the type of ours, which an overloaded name alone cannot supply; the
    // cast picks the double form. The seeds differ between tests so that sin, cos and tan do not
    // all see the same arguments.
    CheckUnary("Sin", static_cast<Unary>(GMath::Sin), [](long double x) { return sinl(x); }, TrigArgument, 1);
}

TEST(MathElementary, CosWithinOneUlp)
{
    CheckUnary("Cos", static_cast<Unary>(GMath::Cos), [](long double x) { return cosl(x); }, TrigArgument, 2);
}

TEST(MathElementary, TanWithinOneUlp)
{
    // Close to odd multiples of π/2 the tangent becomes very large, about 1.6e16 at the double
    // nearest π/2. The error is measured in units of the exact result, so the same limit still
    // applies there.
    CheckUnary("Tan", static_cast<Unary>(GMath::Tan), [](long double x) { return tanl(x); }, TrigArgument, 3);
}

TEST(MathElementary, AtanWithinOneUlp)
{
    // Half of the samples lie in [-3, 3]. The others run from 2^-40, where atan(x) is almost x, to
    // 2^70, where the result has settled at ±π/2.
    CheckUnary("Atan", static_cast<Unary>(GMath::Atan), [](long double x) { return atanl(x); },
               [](Sampler& s) { return (s.Next() & 1) ? s.Uniform(-3.0, 3.0) : s.Magnitude(-40, 70); }, 4);
}

TEST(MathElementary, AsinAndAcosWithinOneUlp)
{
    // Uniform on [-1, 1], near ±1 and near 0.
    auto argument = [](Sampler& s) {
        switch (s.Next() % 3)
        {
        case 0:
            return s.Uniform(-1.0, 1.0);
        case 1:
        {
            // fabs keeps the value at or below 1; an argument outside [-1, 1] would give NaN on
            // both sides and test nothing. The smallest offset, 2^-53, gives the largest double
            // below 1, where acos is close to zero and asin changes fastest.
            const double v = 1.0 - std::fabs(s.Magnitude(-53, -1));
            // fabs has discarded the sign drawn by Magnitude, so a new draw decides between the
            // ends at 1 and -1.
            return (s.Next() & 1) ? -v : v;
        }
        default:
            return s.Magnitude(-60, -1);
        }
    };
    // Both functions share the generator of arguments, but different seeds give them different
    // samples.
    CheckUnary("Asin", static_cast<Unary>(GMath::Asin), [](long double x) { return asinl(x); }, argument, 5);
    CheckUnary("Acos", static_cast<Unary>(GMath::Acos), [](long double x) { return acosl(x); }, argument, 6);
}

// The uniform range goes slightly past both ends: from about 709.79 upwards the result is
// infinity, and from about -745.14 downwards it rounds to zero. The other half of the samples has
// magnitudes from 2^-60 to 8, which covers arguments so small that the result is 1 or next to it.
TEST(MathElementary, ExpWithinOneUlp)
{
    // The whole finite range, including subnormal results.
    CheckUnary("Exp", static_cast<Unary>(GMath::Exp), [](long double x) { return expl(x); },
               [](Sampler& s) { return (s.Next() & 1) ? s.Uniform(-745.2, 709.8) : s.Magnitude(-60, 3); }, 7);
}

TEST(MathElementary, LogWithinOneUlp)
{
    // All binades including subnormals, and around 1.
    CheckUnary("Log", static_cast<Unary>(GMath::Log), [](long double x) { return logl(x); },
               [](Sampler& s) {
                   switch (s.Next() % 3)
                   {
                   case 0:
                       // fabs keeps the argument in the domain of the logarithm, since a negative
                       // one would only compare NaN with NaN.
                       return std::fabs(s.Magnitude(-1074, 1024));
                   case 1:
                       // The logarithm goes to zero at 1, so an absolute error that is harmless
                       // elsewhere is large in units of the result here. Offsets go down to 2^-53:
                       // subtracting that gives the largest double below 1, and adding it rounds
                       // back to exactly 1, where the result must be zero.
                       return 1.0 + s.Magnitude(-53, -1);
                   default:
                       // Covers ordinary arguments on both sides of 1, which the first case rarely
                       // hits because it spreads over the whole exponent range.
                       return s.Uniform(0.5, 3.0);
                   }
               },
               8);
}

TEST(MathElementary, Atan2WithinOneUlp)
{
    Sampler s{9};
    Worst w;
    for (int i = 0; i < Samples; ++i)
    {
        double y, x;
        // Half of the pairs have similar sizes and fall in all four quadrants. The other half draw
        // y and x independently over the full range, so that y / x itself can overflow or
        // underflow: 2^1000 over 2^-1000 is 2^2000, yet the angle is an ordinary number near π/2.
        if (s.Next() & 1)
        {
            y = s.Uniform(-5.0, 5.0);
            x = s.Uniform(-5.0, 5.0);
        }
        else
        {
            y = s.Magnitude(-1074, 1024);
            x = s.Magnitude(-1074, 1024);
        }
        // The order is (y, x) throughout, also in the recorded worst case, so a reported pair can
        // be passed straight to Atan2.
        w.Note(UlpsOff(GMath::Atan2(y, x), atan2l(y, x)), y, x);
    }
    ExpectWithinOneUlp("Atan2", w);
}

TEST(MathElementary, PowWithinOneUlp)
{
    Sampler s{10};
    Worst w;
    for (int i = 0; i < Samples; ++i)
    {
        double x, y;
        switch (s.Next() % 4)
        {
        case 0: // results across the whole range
            x = std::fabs(s.Magnitude(-20, 20));
            // Dividing by |log(x)| bounds y * log(x) by 740 whatever the base, so results run from
            // e^-740, a subnormal, to beyond the overflow point near e^709.8. For x = 1024, whose
            // logarithm is about 6.93, y stays within about ±107.
            y = s.Uniform(-1.0, 1.0) * 740.0 / std::fabs(std::log(x));
            break;
        case 1: // bases near 1 with large exponents
            // Here log(x) is tiny and is multiplied by a large y, so any error in the logarithm is
            // magnified. The smallest offset, 2^-52, still changes 1.0, so x is never exactly 1
            // and the division below has a non-zero divisor.
            x = 1.0 + s.Magnitude(-52, -5);
            y = s.Magnitude(0, 60);
            // Without this limit most large exponents would give only infinity or zero. Replacing
            // y brings the product to +700 whichever side of 1 the base lies on. For x = 1 + 2^-10
            // and y = 2^40, y drops to about 717,000.
            if (std::fabs(y * std::log(x)) > 700.0)
                y = 700.0 / std::log(x);
            break;
        case 2: // negative bases with integer exponents
            x = s.Magnitude(-8, 8);
            // A negative base needs an integer exponent to have a real result, so the fraction is
            // cut off. Odd values must give a negative result and even ones a positive one. With
            // |x| below 2^8 and |y| at most 60 the result stays within about 2^±480, far from
            // overflow.
            y = std::trunc(s.Uniform(-60.0, 60.0));
            break;
        default: // all binades of the base
            x = std::fabs(s.Magnitude(-1074, 1024));
            // The scaling of the first case again, now for any base. For the smallest subnormal,
            // whose logarithm is about -744.4, y stays just inside ±1.
            y = s.Uniform(-1.0, 1.0) * 740.0 / std::fabs(std::log(x));
            break;
        }
        w.Note(UlpsOff(GMath::Pow(x, y), powl(x, y)), x, y);
    }
    ExpectWithinOneUlp("Pow", w);
}

// The float forms, against the C library's double functions.
TEST(MathElementary, FloatFormsWithinOneUlp)
{
    // All ten functions share this sampler, so adding, removing or moving a draw in the loop
    // changes every later sample.
    Sampler s{11};
    // The index is the only link between a record and its function; it has to match the order of
    // names below.
    Worst w[10];
    for (int i = 0; i < Samples; ++i)
    {
        // Each sample is narrowed to float before use and then widened exactly for the reference,
        // so both sides see the same argument. If an argument has become infinite, sin, cos and
        // tan give NaN on both sides, which UlpsOffF scores as 0.
        const float t = float(TrigArgument(s));
        const float a = float(s.Uniform(-1.0, 1.0));
        const float m = float(s.Magnitude(-60, 60));
        // Reaches just past both ends of the float range: e^88.8 is already infinity and e^-104
        // rounds to zero.
        const float e = float(s.Uniform(-104.0, 89.0));
        const float p = float(std::fabs(s.Magnitude(-126, 128)));
        // Uses the logarithm of the narrowed p, not of the original draw, so that q fits the base
        // really tested. It bounds q * log(p) by about 100, enough to pass the float overflow
        // point near 88.7 and to reach subnormal results on the other side.
        const float q = float(s.Uniform(-1.0, 1.0) * 100.0 / std::fabs(std::log(double(p))));
        w[0].Note(UlpsOffF(GMath::Sin(t), std::sin(double(t))), t);
        w[1].Note(UlpsOffF(GMath::Cos(t), std::cos(double(t))), t);
        w[2].Note(UlpsOffF(GMath::Tan(t), std::tan(double(t))), t);
        w[3].Note(UlpsOffF(GMath::Asin(a), std::asin(double(a))), a);
        w[4].Note(UlpsOffF(GMath::Acos(a), std::acos(double(a))), a);
        w[5].Note(UlpsOffF(GMath::Atan(m), std::atan(double(m))), m);
        // Reuses m as y and t as x, so no further draw is needed; the record keeps both in the
        // same order.
        w[6].Note(UlpsOffF(GMath::Atan2(m, t), std::atan2(double(m), double(t))), m, t);
        w[7].Note(UlpsOffF(GMath::Exp(e), std::exp(double(e))), e);
        w[8].Note(UlpsOffF(GMath::Log(p), std::log(double(p))), p);
        w[9].Note(UlpsOffF(GMath::Pow(p, q), std::pow(double(p), double(q))), p, q);
    }
    const char* names[10] = {"Sin", "Cos", "Tan", "Asin", "Acos", "Atan", "Atan2", "Exp", "Log", "Pow"};
    // The joined name is a temporary string that lives until the call returns, so the pointer from
    // c_str() stays valid while it is printed. The suffix tells these results from the double ones
    // of the same name.
    for (int i = 0; i < 10; ++i)
        ExpectWithinOneUlp((std::string(names[i]) + " (float)").c_str(), w[i]);
}
} // namespace
