/*
 * Builds axis-angle rotations and inverts affine and full 4x4 matrices. Both inverses compute the
 * determinant first and store it through det before testing for zero, so a caller can tell a
 * singular input from a real identity result. The result is built in a local and copied last,
 * which lets out be the matrix being inverted.
 */
#include "core/math/Matrix.h"

#include <cmath>

#include "core/math/Elementary.h"

void GMatrix3::FromAxisAngle(const GVector3& axis, float angle)
{
    float lengthSquared = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    // A freshly constructed matrix stays uninitialised on this return, so set it beforehand if the
    // axis may be near zero.
    if (lengthSquared < 1e-36f)
        return;
    float length = std::sqrt(lengthSquared);
    float x = axis.x / length;
    float y = axis.y / length;
    float z = axis.z / length;
    float c = GMath::Cos(angle);
    float s = GMath::Sin(angle);
    float t = 1.0f - c;

    // With axis (0, 0, 1) and a quarter turn, c = 0, s = 1 and t = 1, so R0 is about (0, -1, 0):
    // local x lands on -y.
    m[0] = t * x * x + c;
    m[1] = t * x * y - s * z;
    m[2] = t * x * z + s * y;
    m[3] = t * x * y + s * z;
    m[4] = t * y * y + c;
    m[5] = t * y * z - s * x;
    m[6] = t * x * z - s * y;
    m[7] = t * y * z + s * x;
    m[8] = t * z * z + c;
    m[9] = 0.0f;
    m[10] = 0.0f;
    m[11] = 0.0f;
}

GMatrix3& GMatrix3::Inverse(GMatrix3& out, float* det) const
{
    const float* a = m;
    float d = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[6] * a[5]) +
              a[2] * (a[3] * a[7] - a[6] * a[4]);
    if (det)
        *det = d;
    if (d == 0.0f)
    {
        out.SetIdentity();
        return out;
    }

    // No tolerance: any nonzero determinant is inverted, however small.
    GMatrix3 r;
    // Transposed cofactors over d: a diagonal of 2, 4, 5 gives d = 40 and r.m[0] = 20 / 40 = 0.5.
    r.m[0] = (a[4] * a[8] - a[5] * a[7]) / d;
    r.m[1] = (a[2] * a[7] - a[1] * a[8]) / d;
    r.m[2] = (a[1] * a[5] - a[2] * a[4]) / d;
    r.m[3] = (a[5] * a[6] - a[3] * a[8]) / d;
    r.m[4] = (a[0] * a[8] - a[2] * a[6]) / d;
    r.m[5] = (a[2] * a[3] - a[0] * a[5]) / d;
    r.m[6] = (a[3] * a[7] - a[4] * a[6]) / d;
    r.m[7] = (a[1] * a[6] - a[0] * a[7]) / d;
    r.m[8] = (a[0] * a[4] - a[1] * a[3]) / d;
    // T' = -T × (3x3 inverse), so that p × this × out = p.
    for (int j = 0; j < 3; ++j)
        r.m[9 + j] = -(a[9] * r.m[j] + a[10] * r.m[3 + j] + a[11] * r.m[6 + j]);
    out = r;
    return out;
}

namespace
{
// Determinant of the 3x3 minor of m without row `row` and column `column`,
// expanded along its first row, in double.
double Minor(const float (&m)[4][4], int row, int column)
{
    // Indices of the kept rows and columns, in ascending order: row = 1 gives r = {0, 2, 3}.
    int r[3], c[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != row)
            r[k++] = i;
    for (int j = 0, k = 0; j < 4; ++j)
        if (j != column)
            c[k++] = j;
    auto e = [&](int i, int j) { return double(m[r[i]][c[j]]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}
} // namespace

double GMatrix4::Determinant() const
{
    return double(m[0][0]) * Minor(m, 0, 0) - double(m[0][1]) * Minor(m, 0, 1) +
           double(m[0][2]) * Minor(m, 0, 2) - double(m[0][3]) * Minor(m, 0, 3);
}

GMatrix4& GMatrix4::Inverse(GMatrix4& out, float* det) const
{
    double d = Determinant();
    if (det)
        *det = float(d);
    // Tests the double, not the float stored in *det: a diagonal of 1e-12 gives d near 1e-48,
    // which is still inverted although *det reads 0.
    if (d == 0.0)
    {
        out.SetIdentity();
        return out;
    }

    // inverse[i][j] = cofactor[j][i] / det.
    GMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            double cofactor = Minor(m, j, i);
            // Cofactor signs alternate like a chessboard: entry [0][1] is -Minor(m, 1, 0) / d.
            if ((i + j) & 1)
                cofactor = -cofactor;
            r.m[i][j] = float(cofactor / d);
        }
    out = r;
    return out;
}
