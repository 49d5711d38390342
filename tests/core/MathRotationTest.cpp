// Quaternions, the fast arctangent and node transforms.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "MathTestSupport.h"
#include "core/math/FastAtan.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"

namespace
{
using MathTest::ExpectNear;
using MathTest::Rotate;

const float Pi = std::numbers::pi_v<float>;

GQuaternion AxisAngle(float x, float y, float z, float angle)
{
    GQuaternion q;
    return q.FromAxisAngle(GVector3(x, y, z), angle);
}

GVector3 MapRow(const GMatrix3& m, const GVector3& v)
{
    return m.TransformVector(v);
}

TEST(MathFastAtan, KnownValuesAndAccuracy)
{
    EXPECT_EQ(FastAtan(0.0f), 0.0);
    // The middle formula covers both ends of -1..1.
    EXPECT_DOUBLE_EQ(FastAtan(1.0f), 1.0 / (1.0 + 0.2808719873428345));
    EXPECT_NEAR(FastAtan(1.0f), 0.78072, 5e-6);
    EXPECT_DOUBLE_EQ(FastAtan(-1.0f), -FastAtan(1.0f));
    EXPECT_NEAR(FastAtan(1e6f), 1.5707963705062866, 1e-6);
    EXPECT_NEAR(FastAtan(-1e6f), -1.5707963705062866, 1e-6);

    // Odd and within 0.0048 rad of the true arctangent.
    double worst = 0.0;
    for (float x = -20.0f; x <= 20.0f; x += 0.001f)
    {
        double e = std::fabs(FastAtan(x) - std::atan(double(x)));
        worst = std::max(worst, e);
        ASSERT_DOUBLE_EQ(FastAtan(-x), -FastAtan(x)) << x;
    }
    EXPECT_LT(worst, 0.0048);
    EXPECT_GT(worst, 0.004) << "the approximation's known error near ±0.66";
    // Just above 1 the reflected formula takes over: the curve steps from
    // 0.78072 to about π/2 - 0.78072 there, each side within the error bound.
    EXPECT_NEAR(FastAtan(std::nextafter(1.0f, 2.0f)), 1.5707963705062866 - FastAtan(1.0f), 1e-6);
}

TEST(MathQuaternion, HamiltonProduct)
{
    const GQuaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one(0, 0, 0, 1);
    struct Case
    {
        GQuaternion p, q, product;
    } cases[] = {
        {i, j, k},
        {j, i, {0, 0, -1, 0}},
        {j, k, i},
        {k, i, j},
        {i, i, {0, 0, 0, -1}},
        {one, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // General case against the written-out formula.
        {{1, 2, 3, 4},
         {5, 6, 7, 8},
         {4 * 5 + 1 * 8 + 2 * 7 - 3 * 6, 4 * 6 - 1 * 7 + 2 * 8 + 3 * 5, 4 * 7 + 1 * 6 - 2 * 5 + 3 * 8,
          4 * 8 - 1 * 5 - 2 * 6 - 3 * 7}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.p * c.q, c.product);
        GQuaternion out;
        EXPECT_EQ(c.p.Multiply(out, c.q), c.product);
    }
    // out may be either operand.
    GQuaternion p(1, 2, 3, 4), q(5, 6, 7, 8);
    GQuaternion expected = p * q;
    GQuaternion a = p;
    a.Multiply(a, q);
    EXPECT_EQ(a, expected);
    GQuaternion b = q;
    p.Multiply(b, b);
    EXPECT_EQ(b, expected);
}

TEST(MathQuaternion, ProductAppliesRightOperandFirst)
{
    // p ⊗ q: q first. Turning +x by 90° about z gives +y; then 90° about x
    // carries +y to +z.
    GQuaternion aboutX = AxisAngle(1, 0, 0, Pi / 2), aboutZ = AxisAngle(0, 0, 1, Pi / 2);
    ExpectNear(Rotate(aboutX * aboutZ, GVector3(1, 0, 0)), GVector3(0, 0, 1), 1e-6f);
    ExpectNear(Rotate(aboutZ * aboutX, GVector3(1, 0, 0)), GVector3(0, 1, 0), 1e-6f);
}

TEST(MathQuaternion, FromAxisAngle)
{
    // Counter-clockwise seen from the axis tip.
    GQuaternion q = AxisAngle(0, 0, 1, Pi / 2);
    ExpectNear(q, GQuaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), 1e-7f);
    ExpectNear(Rotate(q, GVector3(1, 0, 0)), GVector3(0, 1, 0), 1e-6f);

    // The axis is used as given.
    GQuaternion longAxis = AxisAngle(0, 2, 0, 1.0f);
    float norm = std::sqrt(longAxis.x * longAxis.x + longAxis.y * longAxis.y + longAxis.z * longAxis.z +
                           longAxis.w * longAxis.w);
    EXPECT_GT(std::fabs(norm - 1.0f), 0.1f);
    EXPECT_EQ(longAxis.y, 2.0f * float(std::sin(0.5)));
}

TEST(MathQuaternion, FromEulerTurnsXThenYThenZ)
{
    GQuaternion q;
    EXPECT_EQ(q.FromEuler(0, 0, 0), GQuaternion(0, 0, 0, 1));
    ExpectNear(q.FromEuler(Pi, 0, 0), GQuaternion(1, 0, 0, 0), 1e-7f);

    // qz ⊗ qy ⊗ qx for a spread of angles.
    const float angles[][3] = {{0.3f, -1.2f, 2.5f}, {Pi / 2, Pi / 2, 0}, {-2.0f, 0.7f, -0.4f}, {0, 0, 1.0f}};
    for (const auto& a : angles)
    {
        GQuaternion composed = AxisAngle(0, 0, 1, a[2]) * AxisAngle(0, 1, 0, a[1]) * AxisAngle(1, 0, 0, a[0]);
        ExpectNear(q.FromEuler(a[0], a[1], a[2]), composed, 2e-7f);
        GQuaternion fromVector;
        EXPECT_EQ(fromVector.FromEulerVector(GVector3(a[0], a[1], a[2])), q);
    }

    // Order made visible: +y turned 90° about x is +z, then 90° about y is +x.
    q.FromEuler(Pi / 2, Pi / 2, 0);
    ExpectNear(Rotate(q, GVector3(0, 1, 0)), GVector3(1, 0, 0), 1e-6f);
    GMatrix3 m;
    q.ToMatrix(m);
    ExpectNear(MapRow(m, GVector3(0, 1, 0)), GVector3(1, 0, 0), 1e-6f);
}

TEST(MathQuaternion, MatrixRotatesRowVectorsLikeTheQuaternion)
{
    const GQuaternion rotations[] = {AxisAngle(0, 0, 1, Pi / 2), AxisAngle(0.6f, 0, 0.8f, 1.1f),
                                     AxisAngle(0, 1, 0, -2.8f), GQuaternion().FromEuler(0.4f, -0.9f, 2.2f)};
    const GVector3 vectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2.0f, 1.5f}};
    for (const GQuaternion& q : rotations)
    {
        GMatrix3 m;
        for (float& e : m.m)
            e = 99.0f;
        q.ToMatrix(m);
        EXPECT_EQ(m.GetTranslation(), GVector3(0, 0, 0));
        for (const GVector3& v : vectors)
            ExpectNear(MapRow(m, v), Rotate(q, v), 1e-5f);
        // A product of quaternions becomes the product of their matrices in
        // the opposite order: p ⊗ q applies q first, and so does Mq × Mp.
        GQuaternion p = AxisAngle(1, 0, 0, 0.7f);
        GMatrix3 mp, mq, mpq, product;
        p.ToMatrix(mp);
        q.ToMatrix(mq);
        (p * q).ToMatrix(mpq);
        mq.Multiply(product, mp);
        ExpectNear(product, mpq, 1e-6f);
    }
    // The quaternion is not normalised first: doubling it scales the
    // off-diagonal terms by four.
    GMatrix3 m;
    GQuaternion(0, 0, 1, 1).ToMatrix(m);
    EXPECT_EQ(m.m[1], 2.0f * (0.0f + 1.0f));
    EXPECT_EQ(m.m[0], -1.0f);
}

TEST(MathQuaternion, MatrixFromAxisAngleTurnsTheOtherWay)
{
    GMatrix3 fromAxis;
    fromAxis.FromAxisAngle(GVector3(0, 0, 1), Pi / 2);
    ExpectNear(MapRow(fromAxis, GVector3(1, 0, 0)), GVector3(0, -1, 0), 1e-6f);
    GMatrix3 fromQuaternion;
    AxisAngle(0, 0, 1, Pi / 2).ToMatrix(fromQuaternion);
    ExpectNear(MapRow(fromQuaternion, GVector3(1, 0, 0)), GVector3(0, 1, 0), 1e-6f);

    // In general one is the transpose of the other, and the matrix form
    // normalises its axis while the quaternion form does not.
    const GVector3 axes[] = {{1, 2, 3}, {0, -4, 0}, {0.1f, 0.1f, -0.2f}};
    for (const GVector3& axis : axes)
    {
        GMatrix3 a;
        a.FromAxisAngle(axis, 0.9f);
        GVector3 unit = axis.GetNormalized();
        GQuaternion q;
        q.FromAxisAngle(unit, 0.9f);
        GMatrix3 b;
        q.ToMatrix(b);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(a.m[i * 3 + j], b.m[j * 3 + i], 1e-6f);
        EXPECT_EQ(a.GetTranslation(), GVector3(0, 0, 0));
    }
}

TEST(MathQuaternion, MatrixFromZeroAxisKeepsEverything)
{
    GMatrix3 m;
    for (int i = 0; i < 12; ++i)
        m.m[i] = float(i + 1);
    const GMatrix3 before = m;
    m.FromAxisAngle(GVector3(0, 0, 0), 1.0f);
    m.FromAxisAngle(GVector3(1e-19f, 0, 0), 1.0f); // squared length 1e-38 < 1e-36
    ExpectNear(m, before, 0.0f);
    // A translation is zeroed when an axis is usable.
    m.FromAxisAngle(GVector3(0, 0, 5), 0.0f);
    GMatrix3 identity;
    identity.SetIdentity();
    ExpectNear(m, identity, 0.0f);
}

TEST(MathTransform, IdentityAndMatrices)
{
    GTransform t;
    EXPECT_EQ(t.Position, GVector3(0, 0, 0));
    EXPECT_EQ(t.Rotation, GQuaternion(0, 0, 0, 1));
    EXPECT_EQ(t.Scale, 1.0f);

    t.Position = GVector3(1, 2, 3);
    t.Rotation.FromEuler(0.3f, 1.1f, -0.6f);
    t.Scale = 2.0f;
    GMatrix3 m, r;
    EXPECT_EQ(&t.ToMatrix(m), &m);
    t.Rotation.ToMatrix(r);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.m[i], r.m[i], 1e-6f);
    EXPECT_EQ(m.GetTranslation(), GVector3(1, 2, 3)) << "ToMatrix ignores the scale";

    GMatrix3 scaled;
    t.ToMatrixScaled(scaled);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(scaled.m[i], m.m[i] * 2.0f);
    EXPECT_EQ(scaled.GetTranslation(), GVector3(1, 2, 3));

    t.Scale = 0.0f;
    t.ToMatrixScaled(scaled);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(scaled.m[i], 0.0f);
    EXPECT_EQ(scaled.GetTranslation(), GVector3(1, 2, 3));

    t.SetIdentity();
    GMatrix3 identity;
    identity.SetIdentity();
    ExpectNear(t.ToMatrix(m), identity, 0.0f);
}

TEST(MathTransform, RotationFromAnglesTurnsZThenX)
{
    GTransform t;
    t.Position = GVector3(5, 6, 7);
    t.Scale = 3.0f;
    t.SetRotationFromAngles(Pi / 2, Pi / 2);
    ExpectNear(t.Rotation, AxisAngle(1, 0, 0, Pi / 2) * AxisAngle(0, 0, 1, Pi / 2), 0.0f);
    // +x: about z to +y, then about x to +z.
    GMatrix3 m;
    ExpectNear(MapRow(t.ToMatrix(m), GVector3(1, 0, 0)), GVector3(0, 0, 1), 1e-6f);
    EXPECT_EQ(t.Position, GVector3(5, 6, 7));
    EXPECT_EQ(t.Scale, 3.0f);
}

TEST(MathTransform, HeadingOnAFlatSlopeIsAPureTurn)
{
    GTransform t;
    const float slopes[][2] = {{0, 0}, {0.0009f, 0.0f}, {0.0f, -0.0007f}};
    for (const auto& s : slopes)
    {
        t.SetRotationHeadingSlopeZ(0.8f, s[0], s[1]);
        EXPECT_EQ(t.Rotation, AxisAngle(0, 0, 1, 0.8f));
        t.SetRotationHeadingSlopeY(0.8f, s[0], s[1]);
        EXPECT_EQ(t.Rotation, AxisAngle(0, 1, 0, 0.8f));
    }
    // Just above the flat threshold the tilt applies.
    t.SetRotationHeadingSlopeZ(0.8f, 0.0011f, 0.0f);
    EXPECT_NE(t.Rotation, AxisAngle(0, 0, 1, 0.8f));
}

TEST(MathTransform, SlopeZTiltsUpAxisTowardsTheSlope)
{
    GTransform t;
    // Slope (1, 0): tilt about +y by FastAtan(1) = 0.78072.
    t.SetRotationHeadingSlopeZ(0.0f, 1.0f, 0.0f);
    const float tilt = float(FastAtan(1.0f));
    ExpectNear(t.Rotation, AxisAngle(0, 1, 0, tilt), 1e-7f);
    ExpectNear(Rotate(t.Rotation, GVector3(0, 0, 1)), GVector3(std::sin(tilt), 0, std::cos(tilt)), 1e-6f);

    // Heading is applied first: local +x turns to +y, on the tilt axis.
    t.SetRotationHeadingSlopeZ(Pi / 2, 1.0f, 0.0f);
    ExpectNear(Rotate(t.Rotation, GVector3(1, 0, 0)), GVector3(0, 1, 0), 1e-6f);

    // Up goes to the slope normal, within the arctangent's error.
    const float slopes[][2] = {{0.3f, -0.4f}, {-2.0f, 1.0f}, {0.05f, 0.02f}};
    for (const auto& s : slopes)
    {
        t.SetRotationHeadingSlopeZ(1.3f, s[0], s[1]);
        GVector3 up = Rotate(t.Rotation, GVector3(0, 0, 1));
        GVector3 normal = GVector3(s[0], s[1], 1.0f).GetNormalized();
        EXPECT_LT(std::acos(std::min(1.0f, up.Dot(normal))), 0.005f);
        // The heading turns about the local up axis and leaves it alone.
        GTransform other;
        other.SetRotationHeadingSlopeZ(-0.4f, s[0], s[1]);
        ExpectNear(Rotate(other.Rotation, GVector3(0, 0, 1)), up, 1e-5f);
    }
}

TEST(MathTransform, SlopeYTiltsUpAxisTowardsTheSlope)
{
    GTransform t;
    t.SetRotationHeadingSlopeY(0.0f, 1.0f, 0.0f);
    const float tilt = float(FastAtan(1.0f));
    ExpectNear(t.Rotation, AxisAngle(0, 0, -1, tilt), 1e-7f);
    ExpectNear(Rotate(t.Rotation, GVector3(0, 1, 0)), GVector3(std::sin(tilt), std::cos(tilt), 0), 1e-6f);

    const float slopes[][2] = {{0.3f, -0.4f}, {-2.0f, 1.0f}, {0.0f, 0.5f}};
    for (const auto& s : slopes)
    {
        t.SetRotationHeadingSlopeY(2.1f, s[0], s[1]);
        GVector3 up = Rotate(t.Rotation, GVector3(0, 1, 0));
        GVector3 normal = GVector3(s[0], 1.0f, s[1]).GetNormalized();
        EXPECT_LT(std::acos(std::min(1.0f, up.Dot(normal))), 0.005f);
        // Heading first: the rotation is the tilt after a turn about y.
        GTransform flat;
        flat.SetRotationHeadingSlopeY(2.1f, 0.0f, 0.0f);
        GTransform tiltOnly;
        tiltOnly.SetRotationHeadingSlopeY(0.0f, s[0], s[1]);
        ExpectNear(t.Rotation, tiltOnly.Rotation * flat.Rotation, 1e-6f);
    }
}
} // namespace

TEST(MathQuaternion, SlerpFastTakesTheShorterArcWithinTheFastArctangentsError)
{
    const GQuaternion from = AxisAngle(0, 1, 0, 0.0f);
    const GQuaternion to = AxisAngle(0, 1, 0, Pi / 2);
    struct Case
    {
        GQuaternion To;
        float T;
        float Angle; // about y
    };
    // The opposite quaternion is the same turn: the shorter arc is taken.
    const GQuaternion opposite(-to.x, -to.y, -to.z, -to.w);
    for (const Case& c : {Case{to, 0.5f, Pi / 4}, Case{to, 0.25f, Pi / 8}, Case{opposite, 0.5f, Pi / 4},
                          Case{to, 0.0f, 0.0f}, Case{to, 1.0f, Pi / 2}})
    {
        const GQuaternion q = GQuaternion::SlerpFast(from, c.To, c.T);
        const GQuaternion expected = AxisAngle(0, 1, 0, c.Angle);
        // Not normalised, and FastAtan is within 0.0047 rad: the length is
        // near 1 and the direction near the true one.
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        EXPECT_NEAR(length, 1.0f, 0.01f) << c.T;
        EXPECT_NEAR(q.y / length, expected.y, 0.004f) << c.T;
        EXPECT_NEAR(q.w / length, expected.w, 0.004f) << c.T;
        EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    }
    // Nearly the same rotation: plain linear weights.
    const GQuaternion near = AxisAngle(0, 1, 0, 1e-4f);
    const GQuaternion mid = GQuaternion::SlerpFast(from, near, 0.5f);
    EXPECT_EQ(mid.y, 0.5f * near.y);
}

TEST(MathQuaternion, PowerScalesTheTurnAlongTheShorterArc)
{
    const GQuaternion third = AxisAngle(1, 0, 0, 2 * Pi / 3);
    ExpectNear(Rotate(GQuaternion::Power(third, 0.5f), GVector3(0, 1, 0)),
               Rotate(AxisAngle(1, 0, 0, Pi / 3), GVector3(0, 1, 0)), 1e-5f);
    // Past a quarter turn of w (an angle beyond 180°) the opposite is used:
    // -q is the same 120° turn, and half of it is still 60°.
    const GQuaternion negated(-third.x, -third.y, -third.z, -third.w);
    ExpectNear(Rotate(GQuaternion::Power(negated, 0.5f), GVector3(0, 1, 0)),
               Rotate(AxisAngle(1, 0, 0, Pi / 3), GVector3(0, 1, 0)), 1e-5f);
    // No turn stays no turn; power 0 is the identity.
    const GQuaternion none = AxisAngle(0, 0, 1, 0.0f);
    EXPECT_EQ(GQuaternion::Power(none, 0.7f), none);
    const GQuaternion zero = GQuaternion::Power(third, 0.0f);
    EXPECT_NEAR(zero.w, 1.0f, 1e-6f);
}
