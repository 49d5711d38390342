/*
 * Builds rotations from half-angle sines and cosines, and blends or scales them along an arc. The
 * two builders overwrite the object and return it, while SlerpFast and Power return a new value.
 * Both of these test for a cosine near 1 before dividing by a sine.
 */
#include "core/math/Quaternion.h"

#include "core/math/Elementary.h"
#include "core/math/FastAtan.h"

#include <cmath>

GQuaternion& GQuaternion::FromAxisAngle(const GVector3& axis, float angle)
{
    float half = angle * 0.5f;
    float s = GMath::Sin(half);
    float c = GMath::Cos(half);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = c;
    return *this;
}

GQuaternion& GQuaternion::FromEuler(float ax, float ay, float az)
{
    // Closed form of qz(az) ⊗ qy(ay) ⊗ qx(ax) with half-angle sines and
    // cosines.
    float sa = GMath::Sin(ax * 0.5f);
    float ca = GMath::Cos(ax * 0.5f);
    float sb = GMath::Sin(ay * 0.5f);
    float cb = GMath::Cos(ay * 0.5f);
    float sc = GMath::Sin(az * 0.5f);
    float cc = GMath::Cos(az * 0.5f);
    x = cc * cb * sa - sc * sb * ca;
    y = cc * sb * ca + sc * cb * sa;
    z = sc * cb * ca - cc * sb * sa;
    w = cc * cb * ca + sc * sb * sa;
    return *this;
}

namespace
{
// The threshold of "already the same rotation" as the animation data was
// tuned with.
constexpr float kNearlyOne = 0.99999899f;
using GMath::kHalfPi;
using GMath::kPi;
} // namespace

GQuaternion GQuaternion::SlerpFast(const GQuaternion& q0, const GQuaternion& q1, float t)
{
    float c = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    GQuaternion b = q1;
    // q and -q are the same rotation, so negating q1 on a negative dot product selects the shorter
    // arc.
    if (c < 0.0f)
    {
        b = GQuaternion(-q1.x, -q1.y, -q1.z, -q1.w);
        c = -c;
    }
    float w0 = 1.0f - t;
    float w1 = t;
    if (c <= kNearlyOne)
    {
        const float s = std::sqrt(1.0f - c * c);
        // Dividing the smaller value by the larger keeps FastAtan's argument between 0 and 1. With
        // c = 0.5, s is 0.866 and the angle is π/2 - π/6 = π/3.
        const float angle = c > s ? float(FastAtan(s / c)) : kHalfPi - float(FastAtan(c / s));
        w0 = GMath::Sin((1.0f - t) * angle) / s;
        w1 = GMath::Sin(t * angle) / s;
    }
    return GQuaternion(w0 * q0.x + w1 * b.x, w0 * q0.y + w1 * b.y, w0 * q0.z + w1 * b.z, w0 * q0.w + w1 * b.w);
}

GQuaternion GQuaternion::Power(const GQuaternion& q, float t)
{
    if (q.w >= kNearlyOne)
        return q;
    float angle = GMath::Acos(q.w);
    float factor;
    // The opposite quaternion has its vector part negated, hence the minus sign in factor. For w =
    // -0.5 and t = 0.5 the angle goes from 2π/3 to π/3, and the result's w is cos(π/6) = 0.866.
    if (angle > kHalfPi)
    {
        angle = kPi - angle;
        factor = -GMath::Sin(t * angle) / GMath::Sin(angle);
    }
    else
    {
        factor = GMath::Sin(t * angle) / GMath::Sin(angle);
    }
    return GQuaternion(q.x * factor, q.y * factor, q.z * factor, GMath::Cos(t * angle));
}
