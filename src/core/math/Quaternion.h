#pragma once
// Rotation quaternion (x, y, z, w), w the scalar part; identity (0, 0, 0, 1).
//
// A unit quaternion q rotates v to q ⊗ v ⊗ q* (right-handed: a positive
// angle turns counter-clockwise seen from the tip of the axis). The product
// is Hamilton's, and p ⊗ q applies q first, then p. ToMatrix gives the
// row-vector matrix of the same rotation.
//
// Sines and cosines are taken in double and stored as floats; the rest is
// plain float arithmetic in the order written, so every peer gets the same
// bits.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

struct GQuaternion
{
    float x, y, z, w;

    GQuaternion() = default;
    constexpr GQuaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    bool operator==(const GQuaternion& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const GQuaternion& b) const { return !(*this == b); }

    void SetIdentity()
    {
        x = y = z = 0.0f;
        w = 1.0f;
    }

    // out = this ⊗ b (b's rotation first, then this one); out may be this
    // or b.
    GQuaternion& Multiply(GQuaternion& out, const GQuaternion& b) const
    {
        out = *this * b;
        return out;
    }
    GQuaternion operator*(const GQuaternion& q) const
    {
        // clang-format off
        return GQuaternion(w * q.x + x * q.w + y * q.z - z * q.y,
                           w * q.y - x * q.z + y * q.w + z * q.x,
                           w * q.z + x * q.y - y * q.x + z * q.w,
                           w * q.w - x * q.x - y * q.y - z * q.z);
        // clang-format on
    }
    GQuaternion GetConjugate() const { return GQuaternion(-x, -y, -z, w); }

    // (axis·sin(angle/2), cos(angle/2)). The axis is taken as given: callers
    // pass unit axes, a longer axis gives a non-unit quaternion.
    GQuaternion& FromAxisAngle(const GVector3& axis, float angle);
    // qz(az) ⊗ qy(ay) ⊗ qx(ax): the turn about x first, then y, then z.
    GQuaternion& FromEuler(float ax, float ay, float az);
    GQuaternion& FromEulerVector(const GVector3& angles) { return FromEuler(angles.x, angles.y, angles.z); }

    // Interpolation for animation blends: the shorter arc, the angle from
    // FastAtan, plain linear weights when the two are within 0.99999899 of
    // each other; the result is not normalised.
    static GQuaternion SlerpFast(const GQuaternion& q0, const GQuaternion& q1, float t);
    // The rotation scaled by t along its own arc (through the shorter arc:
    // a quaternion past π/2 is taken as its opposite). Unchanged when w is
    // 0.99999899 or more.
    static GQuaternion Power(const GQuaternion& q, float t);

    // Rotation rows from the quaternion (not normalised first), T = 0:
    //   R0 = (1 - 2(y² + z²), 2(xy + wz), 2(xz - wy))
    //   R1 = (2(xy - wz), 1 - 2(x² + z²), 2(yz + wx))
    //   R2 = (2(xz + wy), 2(yz - wx), 1 - 2(x² + y²))
    void ToMatrix(GMatrix3& out) const
    {
        out.m[0] = 1.0f - 2.0f * (y * y + z * z);
        out.m[1] = 2.0f * (x * y + w * z);
        out.m[2] = 2.0f * (x * z - w * y);
        out.m[3] = 2.0f * (x * y - w * z);
        out.m[4] = 1.0f - 2.0f * (x * x + z * z);
        out.m[5] = 2.0f * (y * z + w * x);
        out.m[6] = 2.0f * (x * z + w * y);
        out.m[7] = 2.0f * (y * z - w * x);
        out.m[8] = 1.0f - 2.0f * (x * x + y * y);
        out.m[9] = 0.0f;
        out.m[10] = 0.0f;
        out.m[11] = 0.0f;
    }
};
