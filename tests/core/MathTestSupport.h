/*
 * Builds matrices from flat row-by-row lists, compares results component by component against an
 * absolute tolerance, and computes plain reference values for affine expansion and quaternion
 * rotation. A failed comparison is recorded and the test carries on, so one call can report
 * several elements.
 */
#pragma once
// Comparison helpers shared by the maths tests.

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

namespace MathTest
{
inline void ExpectNear(const GVector3& actual, const GVector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Signs matter: q and -q are the same rotation but do not match here.
inline void ExpectNear(const GQuaternion& actual, const GQuaternion& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

inline void ExpectNear(const GMatrix3& actual, const GMatrix3& expected, float tolerance)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

inline void ExpectNear(const GMatrix4& actual, const GMatrix4& expected, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << "element " << i << "," << j;
}

// Pass exactly 12 values, three per row with the translation last; the list's length alone ends
// the loop.
inline GMatrix3 Matrix3(std::initializer_list<float> values)
{
    GMatrix3 m;
    int i = 0;
    for (float v : values)
        m.m[i++] = v;
    return m;
}

inline GMatrix4 Matrix4(std::initializer_list<float> values)
{
    GMatrix4 m;
    int i = 0;
    for (float v : values)
    {
        // Value 7 lands in row 1, column 3.
        m.m[i / 4][i % 4] = v;
        ++i;
    }
    return m;
}

// The 4x4 form of an affine matrix: rows (R0, 0), (R1, 0), (R2, 0), (T, 1).
inline GMatrix4 Expand(const GMatrix3& a)
{
    GMatrix4 m;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = a.m[i * 3 + j];
        m.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return m;
}

// Rotates v by q as q ⊗ v ⊗ q*, the reference for every matrix form.
inline GVector3 Rotate(const GQuaternion& q, const GVector3& v)
{
    // The conjugate is the inverse only for unit q; a q of length 2 returns the rotated vector 4
    // times as long.
    GQuaternion r = q * GQuaternion(v.x, v.y, v.z, 0.0f) * q.GetConjugate();
    return GVector3(r.x, r.y, r.z);
}
} // namespace MathTest
