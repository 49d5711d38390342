#pragma once
// The project's own elementary functions. Peers in lock step may link
// different C libraries, whose sin, exp, pow, ... are free to round
// differently; these give the same bits on every x86-64 build because they
// use only the four IEEE operations and sqrt (no libm, no long double, no
// fused multiply-add: the build has -ffp-contract=off).
//
// Every result is within one unit in the last place of the correctly
// rounded value over the whole domain (measured well below that; see
// MathElementaryTest). The float forms evaluate in double and round once,
// so they are the correctly rounded float in all but the rarest cases.
// Special values follow the C library: NaN in gives NaN; a domain error
// (sin of infinity, log of a negative number, asin of 2, pow of a negative
// number to a non-integer power) gives NaN; overflow gives infinity and
// underflow zero; signed zeros are kept where the C library keeps them.
// Nothing here sets errno or floating-point exception flags on purpose.
//
// Simulation code must call these, never the C library's versions; a test
// greps core and game code for stray calls.

namespace GMath
{
// The angles the geometry shares: one definition, so every file agrees on
// the bits.
inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;
inline constexpr float kHalfPi = 1.57079632679490f;

double Sin(double x);
double Cos(double x);
double Tan(double x);
double Asin(double x);
double Acos(double x);
double Atan(double x);
double Atan2(double y, double x);
double Exp(double x);
double Log(double x);
double Pow(double x, double y);

float Sin(float x);
float Cos(float x);
float Tan(float x);
float Asin(float x);
float Acos(float x);
float Atan(float x);
float Atan2(float y, float x);
float Exp(float x);
float Log(float x);
float Pow(float x, float y);
} // namespace GMath
