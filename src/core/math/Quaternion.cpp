#include "core/math/Quaternion.h"

#include "core/math/Elementary.h"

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
