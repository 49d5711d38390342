#pragma once
// Matrices, row-vector convention throughout: a point is a row vector
// multiplied on the left, and A × B applies A first, then B.
//
//   GMatrix2  2D affine: m00 m01 / m10 m11 / tx ty;
//             (x, y) -> (x·m00 + y·m10 + tx, x·m01 + y·m11 + ty).
//   GMatrix3  the 4x3 affine placement of everything in the world: twelve
//             floats, rows R0 (m[0..2]), R1 (m[3..5]), R2 (m[6..8]) and the
//             translation row T (m[9..11]); p -> x·R0 + y·R1 + z·R2 + T.
//             R0..R2 are the images of the local x, y and z axes. As a 4x4
//             matrix it has rows (R0, 0), (R1, 0), (R2, 0), (T, 1).
//   GMatrix4  m[row][column]; (x, y, z, 1) × M. Cameras and shader
//             constants (uploaded transposed).
//
// Plain records with no constructors (default construction leaves them
// uninitialised); products are straight-line float code, inline, and
// alias-safe: out may be this, b or both (each result is built in a local
// first).

#include "core/math/Vector.h"

struct GMatrix4;

struct GMatrix2
{
    float m00, m01, m10, m11, tx, ty;

    void SetIdentity()
    {
        m00 = 1.0f;
        m01 = 0.0f;
        m10 = 0.0f;
        m11 = 1.0f;
        tx = 0.0f;
        ty = 0.0f;
    }

    // out = this × b.
    GMatrix2& Multiply(GMatrix2& out, const GMatrix2& b) const
    {
        GMatrix2 r;
        r.m00 = m00 * b.m00 + m01 * b.m10;
        r.m01 = m00 * b.m01 + m01 * b.m11;
        r.m10 = m10 * b.m00 + m11 * b.m10;
        r.m11 = m10 * b.m01 + m11 * b.m11;
        r.tx = tx * b.m00 + ty * b.m10 + b.tx;
        r.ty = tx * b.m01 + ty * b.m11 + b.ty;
        out = r;
        return out;
    }

    GVector2 TransformPoint(const GVector2& p) const
    {
        return GVector2(p.x * m00 + p.y * m10 + tx, p.x * m01 + p.y * m11 + ty);
    }
    GVector2 TransformVector(const GVector2& v) const
    {
        return GVector2(v.x * m00 + v.y * m10, v.x * m01 + v.y * m11);
    }
};

struct GMatrix3
{
    float m[12];

    void SetIdentity()
    {
        m[0] = 1.0f;
        m[1] = 0.0f;
        m[2] = 0.0f;
        m[3] = 0.0f;
        m[4] = 1.0f;
        m[5] = 0.0f;
        m[6] = 0.0f;
        m[7] = 0.0f;
        m[8] = 1.0f;
        m[9] = 0.0f;
        m[10] = 0.0f;
        m[11] = 0.0f;
    }

    GVector3 GetXAxis() const { return GVector3(m[0], m[1], m[2]); }
    GVector3 GetYAxis() const { return GVector3(m[3], m[4], m[5]); }
    GVector3 GetZAxis() const { return GVector3(m[6], m[7], m[8]); }
    GVector3 GetTranslation() const { return GVector3(m[9], m[10], m[11]); }
    void SetTranslation(const GVector3& t)
    {
        m[9] = t.x;
        m[10] = t.y;
        m[11] = t.z;
    }

    // out = this × b. Only the translation row picks up b's translation.
    GMatrix3& Multiply(GMatrix3& out, const GMatrix3& b) const
    {
        const float* a = m;
        GMatrix3 r;
        r.m[0] = a[0] * b.m[0] + a[1] * b.m[3] + a[2] * b.m[6];
        r.m[1] = a[0] * b.m[1] + a[1] * b.m[4] + a[2] * b.m[7];
        r.m[2] = a[0] * b.m[2] + a[1] * b.m[5] + a[2] * b.m[8];
        r.m[3] = a[3] * b.m[0] + a[4] * b.m[3] + a[5] * b.m[6];
        r.m[4] = a[3] * b.m[1] + a[4] * b.m[4] + a[5] * b.m[7];
        r.m[5] = a[3] * b.m[2] + a[4] * b.m[5] + a[5] * b.m[8];
        r.m[6] = a[6] * b.m[0] + a[7] * b.m[3] + a[8] * b.m[6];
        r.m[7] = a[6] * b.m[1] + a[7] * b.m[4] + a[8] * b.m[7];
        r.m[8] = a[6] * b.m[2] + a[7] * b.m[5] + a[8] * b.m[8];
        r.m[9] = a[9] * b.m[0] + a[10] * b.m[3] + a[11] * b.m[6] + b.m[9];
        r.m[10] = a[9] * b.m[1] + a[10] * b.m[4] + a[11] * b.m[7] + b.m[10];
        r.m[11] = a[9] * b.m[2] + a[10] * b.m[5] + a[11] * b.m[8] + b.m[11];
        out = r;
        return out;
    }
    // this = this × b.
    void MultiplyInPlace(const GMatrix3& b) { Multiply(*this, b); }

    // out = this (as 4x4) × b.
    GMatrix4& MultiplyByMatrix4(GMatrix4& out, const GMatrix4& b) const;

    // Sets the rotation rows to a turn about axis (normalised here) and
    // zeroes T. Applied to row vectors this turns by -angle: the opposite
    // sense of GQuaternion::FromAxisAngle + ToMatrix for the same pair. An
    // axis with squared length below 1e-36 writes nothing at all.
    void FromAxisAngle(const GVector3& axis, float angle);

    // Inverse affine transform. det (optional) receives the determinant of
    // the 3x3 part; an exactly zero determinant gives the identity.
    GMatrix3& Inverse(GMatrix3& out, float* det = nullptr) const;

    GVector3 TransformPoint(const GVector3& p) const
    {
        return GVector3(p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9],
                        p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                        p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]);
    }
    GVector3 TransformVector(const GVector3& v) const
    {
        return GVector3(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                        v.x * m[2] + v.y * m[5] + v.z * m[8]);
    }
};

struct GMatrix4
{
    float m[4][4];

    void SetIdentity()
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = i == j ? 1.0f : 0.0f;
    }

    // out = this × b.
    GMatrix4& Multiply(GMatrix4& out, const GMatrix4& b) const
    {
        const float(&a)[4][4] = m;
        GMatrix4 r;
        r.m[0][0] = a[0][0] * b.m[0][0] + a[0][1] * b.m[1][0] + a[0][2] * b.m[2][0] + a[0][3] * b.m[3][0];
        r.m[0][1] = a[0][0] * b.m[0][1] + a[0][1] * b.m[1][1] + a[0][2] * b.m[2][1] + a[0][3] * b.m[3][1];
        r.m[0][2] = a[0][0] * b.m[0][2] + a[0][1] * b.m[1][2] + a[0][2] * b.m[2][2] + a[0][3] * b.m[3][2];
        r.m[0][3] = a[0][0] * b.m[0][3] + a[0][1] * b.m[1][3] + a[0][2] * b.m[2][3] + a[0][3] * b.m[3][3];
        r.m[1][0] = a[1][0] * b.m[0][0] + a[1][1] * b.m[1][0] + a[1][2] * b.m[2][0] + a[1][3] * b.m[3][0];
        r.m[1][1] = a[1][0] * b.m[0][1] + a[1][1] * b.m[1][1] + a[1][2] * b.m[2][1] + a[1][3] * b.m[3][1];
        r.m[1][2] = a[1][0] * b.m[0][2] + a[1][1] * b.m[1][2] + a[1][2] * b.m[2][2] + a[1][3] * b.m[3][2];
        r.m[1][3] = a[1][0] * b.m[0][3] + a[1][1] * b.m[1][3] + a[1][2] * b.m[2][3] + a[1][3] * b.m[3][3];
        r.m[2][0] = a[2][0] * b.m[0][0] + a[2][1] * b.m[1][0] + a[2][2] * b.m[2][0] + a[2][3] * b.m[3][0];
        r.m[2][1] = a[2][0] * b.m[0][1] + a[2][1] * b.m[1][1] + a[2][2] * b.m[2][1] + a[2][3] * b.m[3][1];
        r.m[2][2] = a[2][0] * b.m[0][2] + a[2][1] * b.m[1][2] + a[2][2] * b.m[2][2] + a[2][3] * b.m[3][2];
        r.m[2][3] = a[2][0] * b.m[0][3] + a[2][1] * b.m[1][3] + a[2][2] * b.m[2][3] + a[2][3] * b.m[3][3];
        r.m[3][0] = a[3][0] * b.m[0][0] + a[3][1] * b.m[1][0] + a[3][2] * b.m[2][0] + a[3][3] * b.m[3][0];
        r.m[3][1] = a[3][0] * b.m[0][1] + a[3][1] * b.m[1][1] + a[3][2] * b.m[2][1] + a[3][3] * b.m[3][1];
        r.m[3][2] = a[3][0] * b.m[0][2] + a[3][1] * b.m[1][2] + a[3][2] * b.m[2][2] + a[3][3] * b.m[3][2];
        r.m[3][3] = a[3][0] * b.m[0][3] + a[3][1] * b.m[1][3] + a[3][2] * b.m[2][3] + a[3][3] * b.m[3][3];
        out = r;
        return out;
    }
    // this = this × b.
    void MultiplyInPlace(const GMatrix4& b) { Multiply(*this, b); }

    // out = this × b with b as 4x4; out's column 3 is this's column 3
    // (b's column 3 is (0, 0, 0, 1)).
    GMatrix4& MultiplyByMatrix3(GMatrix4& out, const GMatrix3& b) const
    {
        const float(&a)[4][4] = m;
        GMatrix4 r;
        r.m[0][0] = a[0][0] * b.m[0] + a[0][1] * b.m[3] + a[0][2] * b.m[6] + a[0][3] * b.m[9];
        r.m[0][1] = a[0][0] * b.m[1] + a[0][1] * b.m[4] + a[0][2] * b.m[7] + a[0][3] * b.m[10];
        r.m[0][2] = a[0][0] * b.m[2] + a[0][1] * b.m[5] + a[0][2] * b.m[8] + a[0][3] * b.m[11];
        r.m[0][3] = a[0][3];
        r.m[1][0] = a[1][0] * b.m[0] + a[1][1] * b.m[3] + a[1][2] * b.m[6] + a[1][3] * b.m[9];
        r.m[1][1] = a[1][0] * b.m[1] + a[1][1] * b.m[4] + a[1][2] * b.m[7] + a[1][3] * b.m[10];
        r.m[1][2] = a[1][0] * b.m[2] + a[1][1] * b.m[5] + a[1][2] * b.m[8] + a[1][3] * b.m[11];
        r.m[1][3] = a[1][3];
        r.m[2][0] = a[2][0] * b.m[0] + a[2][1] * b.m[3] + a[2][2] * b.m[6] + a[2][3] * b.m[9];
        r.m[2][1] = a[2][0] * b.m[1] + a[2][1] * b.m[4] + a[2][2] * b.m[7] + a[2][3] * b.m[10];
        r.m[2][2] = a[2][0] * b.m[2] + a[2][1] * b.m[5] + a[2][2] * b.m[8] + a[2][3] * b.m[11];
        r.m[2][3] = a[2][3];
        r.m[3][0] = a[3][0] * b.m[0] + a[3][1] * b.m[3] + a[3][2] * b.m[6] + a[3][3] * b.m[9];
        r.m[3][1] = a[3][0] * b.m[1] + a[3][1] * b.m[4] + a[3][2] * b.m[7] + a[3][3] * b.m[10];
        r.m[3][2] = a[3][0] * b.m[2] + a[3][1] * b.m[5] + a[3][2] * b.m[8] + a[3][3] * b.m[11];
        r.m[3][3] = a[3][3];
        out = r;
        return out;
    }
    void MultiplyByMatrix3InPlace(const GMatrix3& b) { MultiplyByMatrix3(*this, b); }

    // out[i][j] = this[j][i].
    GMatrix4& Transpose(GMatrix4& out) const
    {
        GMatrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[i][j] = m[j][i];
        out = r;
        return out;
    }

    // Cofactor expansion along the first row, in double precision.
    double Determinant() const;
    // Adjugate divided by the determinant; det (optional) receives the
    // determinant as a float. An exactly zero determinant gives the identity.
    GMatrix4& Inverse(GMatrix4& out, float* det = nullptr) const;

    GVector4 Transform(const GVector4& v) const
    {
        return GVector4(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0],
                        v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1],
                        v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2],
                        v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3]);
    }
    // (x, y, z, 1) × M.
    GVector4 TransformPoint(const GVector3& p) const
    {
        return GVector4(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                        p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                        p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2],
                        p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3]);
    }
};

inline GMatrix4& GMatrix3::MultiplyByMatrix4(GMatrix4& out, const GMatrix4& b) const
{
    // The implicit column (0, 0, 0, 1) adds nothing to the rotation rows and
    // exactly b's row 3 to the translation row.
    const float* a = m;
    GMatrix4 r;
    r.m[0][0] = a[0] * b.m[0][0] + a[1] * b.m[1][0] + a[2] * b.m[2][0];
    r.m[0][1] = a[0] * b.m[0][1] + a[1] * b.m[1][1] + a[2] * b.m[2][1];
    r.m[0][2] = a[0] * b.m[0][2] + a[1] * b.m[1][2] + a[2] * b.m[2][2];
    r.m[0][3] = a[0] * b.m[0][3] + a[1] * b.m[1][3] + a[2] * b.m[2][3];
    r.m[1][0] = a[3] * b.m[0][0] + a[4] * b.m[1][0] + a[5] * b.m[2][0];
    r.m[1][1] = a[3] * b.m[0][1] + a[4] * b.m[1][1] + a[5] * b.m[2][1];
    r.m[1][2] = a[3] * b.m[0][2] + a[4] * b.m[1][2] + a[5] * b.m[2][2];
    r.m[1][3] = a[3] * b.m[0][3] + a[4] * b.m[1][3] + a[5] * b.m[2][3];
    r.m[2][0] = a[6] * b.m[0][0] + a[7] * b.m[1][0] + a[8] * b.m[2][0];
    r.m[2][1] = a[6] * b.m[0][1] + a[7] * b.m[1][1] + a[8] * b.m[2][1];
    r.m[2][2] = a[6] * b.m[0][2] + a[7] * b.m[1][2] + a[8] * b.m[2][2];
    r.m[2][3] = a[6] * b.m[0][3] + a[7] * b.m[1][3] + a[8] * b.m[2][3];
    r.m[3][0] = a[9] * b.m[0][0] + a[10] * b.m[1][0] + a[11] * b.m[2][0] + b.m[3][0];
    r.m[3][1] = a[9] * b.m[0][1] + a[10] * b.m[1][1] + a[11] * b.m[2][1] + b.m[3][1];
    r.m[3][2] = a[9] * b.m[0][2] + a[10] * b.m[1][2] + a[11] * b.m[2][2] + b.m[3][2];
    r.m[3][3] = a[9] * b.m[0][3] + a[10] * b.m[1][3] + a[11] * b.m[2][3] + b.m[3][3];
    out = r;
    return out;
}
