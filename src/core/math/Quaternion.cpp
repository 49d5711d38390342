#include "core/math/Quaternion.h"

#include <cmath>

GQuaternion& GQuaternion::FromAxisAngle(const GVector3& axis, float angle)
{
    float half = angle * 0.5f;
    float s = float(std::sin(double(half)));
    float c = float(std::cos(double(half)));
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
    float sa = float(std::sin(double(ax * 0.5f)));
    float ca = float(std::cos(double(ax * 0.5f)));
    float sb = float(std::sin(double(ay * 0.5f)));
    float cb = float(std::cos(double(ay * 0.5f)));
    float sc = float(std::sin(double(az * 0.5f)));
    float cc = float(std::cos(double(az * 0.5f)));
    x = cc * cb * sa - sc * sb * ca;
    y = cc * sb * ca + sc * cb * sa;
    z = sc * cb * ca - cc * sb * sa;
    w = cc * cb * ca + sc * sb * sa;
    return *this;
}
