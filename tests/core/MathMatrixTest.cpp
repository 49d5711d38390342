// Matrix products, inverses and the affine/4x4 conversions.

#include <gtest/gtest.h>

#include <cmath>

#include "MathTestSupport.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"

namespace
{
using MathTest::Expand;
using MathTest::ExpectNear;
using MathTest::Matrix3;
using MathTest::Matrix4;

// A general affine placement: rotation, uneven scale, shear and translation.
GMatrix3 Placement()
{
    return Matrix3({0.8f, 0.3f, -0.2f, -0.4f, 1.5f, 0.6f, 0.1f, -0.7f, 2.0f, 3.0f, -4.0f, 5.0f});
}

GMatrix3 Other()
{
    return Matrix3({0.0f, 1.0f, 0.5f, -1.0f, 0.2f, 0.0f, 0.3f, 0.0f, 1.0f, -2.0f, 1.0f, 0.25f});
}

GMatrix4 Projection()
{
    return Matrix4(
        {1.2f, 0.1f, 0.0f, 0.3f, -0.2f, 0.9f, 0.4f, 0.0f, 0.0f, 0.5f, 1.1f, 1.0f, 2.0f, -1.0f, -0.5f, 0.7f});
}

// The reference product of two 4x4 matrices, in double.
GMatrix4 Reference(const GMatrix4& a, const GMatrix4& b)
{
    GMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += double(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = float(s);
        }
    return r;
}

GMatrix4 Identity4()
{
    GMatrix4 m;
    m.SetIdentity();
    return m;
}

GMatrix3 Identity3()
{
    GMatrix3 m;
    m.SetIdentity();
    return m;
}

TEST(MathMatrix, Matrix2MapsPointsAndComposesLeftFirst)
{
    // a: scale by 2, then move by (1, 0); b: quarter turn (x -> y).
    GMatrix2 a{2, 0, 0, 2, 1, 0};
    GMatrix2 b{0, 1, -1, 0, 0, 5};
    GVector2 p(3, 4);
    EXPECT_EQ(a.TransformPoint(p), GVector2(7, 8));
    EXPECT_EQ(a.TransformVector(p), GVector2(6, 8));
    GMatrix2 ab;
    EXPECT_EQ(&a.Multiply(ab, b), &ab);
    EXPECT_EQ(ab.TransformPoint(p), b.TransformPoint(a.TransformPoint(p)));
    a.Multiply(a, a); // out aliasing both operands
    EXPECT_EQ(a.TransformPoint(p), GVector2(15, 16));
    GMatrix2 identity;
    identity.SetIdentity();
    EXPECT_EQ(identity.TransformPoint(p), p);
}

TEST(MathMatrix, Matrix3ProductAppliesLeftFirst)
{
    const GMatrix3 a = Placement(), b = Other();
    GMatrix3 ab;
    EXPECT_EQ(&a.Multiply(ab, b), &ab);
    const GVector3 points[] = {{1, 0, 0}, {0, 0, 0}, {-2.5f, 1.25f, 4.0f}};
    for (const GVector3& p : points)
        ExpectNear(ab.TransformPoint(p), b.TransformPoint(a.TransformPoint(p)), 1e-5f);
    // Agrees with the 4x4 product of the expanded forms.
    ExpectNear(Expand(ab), Reference(Expand(a), Expand(b)), 1e-6f);

    // Aliasing: out = this, out = b, and this = this × this.
    GMatrix3 c = a;
    c.Multiply(c, b);
    ExpectNear(c, ab, 0.0f);
    GMatrix3 d = b;
    a.Multiply(d, d);
    ExpectNear(d, ab, 0.0f);
    GMatrix3 e = a;
    e.MultiplyInPlace(b);
    ExpectNear(e, ab, 0.0f);
    GMatrix3 square, f = a;
    a.Multiply(square, a);
    f.MultiplyInPlace(f);
    ExpectNear(f, square, 0.0f);

    // Directions ignore the translation row.
    ExpectNear(a.TransformVector(GVector3(1, 0, 0)), a.GetXAxis(), 0.0f);
    ExpectNear(a.TransformVector(GVector3(0, 0, 1)), a.GetZAxis(), 0.0f);
}

TEST(MathMatrix, MixedProductsTreatMatrix3AsAffine4x4)
{
    const GMatrix3 a = Placement();
    const GMatrix4 p = Projection();

    GMatrix4 out;
    EXPECT_EQ(&a.MultiplyByMatrix4(out, p), &out);
    ExpectNear(out, Reference(Expand(a), p), 1e-6f);

    GMatrix4 pa;
    EXPECT_EQ(&p.MultiplyByMatrix3(pa, a), &pa);
    ExpectNear(pa, Reference(p, Expand(a)), 1e-6f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pa.m[i][3], p.m[i][3]) << "column 3 is copied";

    GMatrix4 inPlace = p;
    inPlace.MultiplyByMatrix3InPlace(a);
    ExpectNear(inPlace, pa, 0.0f);

    // b = identity returns this unchanged, exactly.
    GMatrix4 same;
    p.MultiplyByMatrix3(same, Identity3());
    ExpectNear(same, p, 0.0f);
}

TEST(MathMatrix, Matrix4ProductTransposeAndTransform)
{
    const GMatrix4 a = Projection();
    GMatrix4 b;
    a.Transpose(b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(b.m[i][j], a.m[j][i]);
    GMatrix4 self = a;
    self.Transpose(self); // safe even in place
    ExpectNear(self, b, 0.0f);

    GMatrix4 ab;
    EXPECT_EQ(&a.Multiply(ab, b), &ab);
    ExpectNear(ab, Reference(a, b), 1e-6f);
    GMatrix4 c = a;
    c.MultiplyInPlace(b);
    ExpectNear(c, ab, 0.0f);
    GMatrix4 d = b;
    a.Multiply(d, d);
    ExpectNear(d, ab, 0.0f);

    // (x, y, z, 1) × M, and the product applies the left matrix first.
    GVector3 point(1.5f, -2.0f, 0.5f);
    GVector4 v = a.TransformPoint(point);
    GVector4 w = a.Transform(GVector4(point, 1.0f));
    EXPECT_EQ(v, w);
    GVector4 viaProduct = ab.Transform(GVector4(point, 1.0f));
    GVector4 stepwise = b.Transform(v);
    EXPECT_NEAR(viaProduct.x, stepwise.x, 1e-5f);
    EXPECT_NEAR(viaProduct.w, stepwise.w, 1e-5f);
    EXPECT_NEAR(v.x, 1.5f * 1.2f + 2.0f * 0.2f + 2.0f, 1e-6f);
}

TEST(MathMatrix, Matrix3InverseUndoesThePlacement)
{
    const GMatrix3 matrices[] = {Placement(), Other(), Identity3()};
    for (const GMatrix3& a : matrices)
    {
        GMatrix3 inverse, product;
        float det = -1.0f;
        EXPECT_EQ(&a.Inverse(inverse, &det), &inverse);
        const float* m = a.m;
        EXPECT_FLOAT_EQ(det, m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[6] * m[5]) +
                                 m[2] * (m[3] * m[7] - m[6] * m[4]));
        a.Multiply(product, inverse);
        ExpectNear(product, Identity3(), 1e-5f);
        inverse.Multiply(product, a);
        ExpectNear(product, Identity3(), 1e-5f);
        // In place, and without a determinant pointer.
        GMatrix3 self = a;
        self.Inverse(self, nullptr);
        ExpectNear(self, inverse, 0.0f);
    }
}

TEST(MathMatrix, Matrix3InverseOfSingularIsIdentity)
{
    // Rank 2 (third row = first + second) with a translation; out starts
    // with garbage to prove every element is written.
    const GMatrix3 singular = Matrix3({1, 2, 3, 4, 5, 6, 5, 7, 9, 10, 20, 30});
    GMatrix3 out = Other();
    float det = 5.0f;
    singular.Inverse(out, &det);
    EXPECT_EQ(det, 0.0f);
    ExpectNear(out, Identity3(), 0.0f);

    GMatrix3 zero = Matrix3({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
    zero.Inverse(zero, nullptr);
    ExpectNear(zero, Identity3(), 0.0f);

    // No tolerance: a determinant of 1e-30 is inverted.
    const GMatrix3 tiny = Matrix3({1e-10f, 0, 0, 0, 1e-10f, 0, 0, 0, 1e-10f, 1e-10f, 0, 0});
    tiny.Inverse(out, &det);
    EXPECT_NEAR(det, 1e-30f, 1e-36f);
    EXPECT_NEAR(out.m[0], 1e10f, 1e4f);
    EXPECT_NEAR(out.m[9], -1.0f, 1e-6f);
}

TEST(MathMatrix, Matrix4DeterminantAndInverse)
{
    struct Case
    {
        GMatrix4 m;
        double det;
    } cases[] = {
        {Matrix4({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5}), 120.0},
        {Matrix4({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), -1.0},
        {Matrix4({1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2}), 72.0},
        {Expand(Placement()), 0.0}, // filled in below from the 3x3 part
    };
    float det3 = 0.0f;
    GMatrix3 unused;
    Placement().Inverse(unused, &det3);
    cases[3].det = det3;

    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.m.Determinant(), c.det, 1e-5 * std::fabs(c.det));
        GMatrix4 inverse;
        float det = 0.0f;
        EXPECT_EQ(&c.m.Inverse(inverse, &det), &inverse);
        EXPECT_FLOAT_EQ(det, float(c.m.Determinant()));
        GMatrix4 product;
        c.m.Multiply(product, inverse);
        ExpectNear(product, Identity4(), 1e-5f);
        GMatrix4 self = c.m;
        self.Inverse(self, nullptr);
        ExpectNear(self, inverse, 0.0f);
    }

    // The affine inverse and the 4x4 inverse agree.
    GMatrix3 affine;
    Placement().Inverse(affine, nullptr);
    GMatrix4 full;
    Expand(Placement()).Inverse(full, nullptr);
    ExpectNear(full, Expand(affine), 1e-5f);
}

TEST(MathMatrix, Matrix4InverseOfSingularIsIdentity)
{
    const GMatrix4 singular = Matrix4({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5});
    EXPECT_EQ(singular.Determinant(), 0.0);
    GMatrix4 out = Projection();
    float det = 9.0f;
    singular.Inverse(out, &det);
    EXPECT_EQ(det, 0.0f);
    ExpectNear(out, Identity4(), 0.0f);
}

TEST(MathMatrix, Matrix4DeterminantIsComputedInDouble)
{
    // The float products would cancel to a wrong value; in double the
    // exact determinant of this integer matrix survives.
    const GMatrix4 m = Matrix4({16777216, 1, 0, 0, 16777215, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(m.Determinant(), 1.0);
}
} // namespace
