// Vectors, colours and their packed and streamed forms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "GeometryTestSupport.h"
#include "MathTestSupport.h"
#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "core/math/Color.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"

// The reflection layer, the packed files and the vertex buffers rely on
// these records being plain floats in the documented order.
template <typename T, size_t Floats>
constexpr bool IsPlainFloats = std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T> &&
                               sizeof(T) == Floats * sizeof(float);

static_assert(IsPlainFloats<GVector2, 2> && IsPlainFloats<GPoint2, 2> && IsPlainFloats<GTexCoords, 2>);
static_assert(IsPlainFloats<GVector3, 3> && IsPlainFloats<GPoint3, 3> && IsPlainFloats<GVector4, 4>);
static_assert(IsPlainFloats<GColor, 4> && IsPlainFloats<GQuaternion, 4>);
static_assert(IsPlainFloats<GMatrix2, 6> && IsPlainFloats<GMatrix3, 12> && IsPlainFloats<GMatrix4, 16>);
static_assert(IsPlainFloats<GTransform, 8>);
// Trivial default construction means a local declared without an initialiser holds indeterminate
// values, so it must be filled before it is read. Giving any member a default initialiser would
// break this assertion.
static_assert(std::is_trivially_default_constructible_v<GVector3> &&
              std::is_trivially_default_constructible_v<GMatrix3> &&
              std::is_trivially_default_constructible_v<GMatrix4>);
static_assert(offsetof(GColor, r) == 0 && offsetof(GColor, a) == 12);
static_assert(offsetof(GQuaternion, x) == 0 && offsetof(GQuaternion, w) == 12);
static_assert(offsetof(GTexCoords, v) == 4 && offsetof(GVector4, w) == 12);
// Offsets are in bytes: two floats precede m10, four precede tx, and ty at 20 is the last of the
// six.
static_assert(offsetof(GMatrix2, m10) == 8 && offsetof(GMatrix2, tx) == 16 && offsetof(GMatrix2, ty) == 20);
// Sixteen bytes lie between Rotation and Scale, room for four floats. Scale at 28 is therefore the
// eighth and last float of the record.
static_assert(offsetof(GTransform, Rotation) == 12 && offsetof(GTransform, Scale) == 28);

namespace
{
using MathTest::ExpectNear;

TEST(MathVector, ArithmeticAndAliasing)
{
    GVector3 v = GVector3(GVector2(1.0f, 2.0f), 3.0f);
    EXPECT_EQ(v, GVector3(1.0f, 2.0f, 3.0f));

    GVector3 out;
    // Comparing addresses shows that Add returns a reference to its out argument, not a copy, so
    // calls can be chained.
    EXPECT_EQ(&v.Add(out, GVector3(10.0f, 20.0f, 30.0f)), &out);
    EXPECT_EQ(out, GVector3(11.0f, 22.0f, 33.0f));
    v.Add(v, v); // out is both operands
    EXPECT_EQ(v, GVector3(2.0f, 4.0f, 6.0f));
    // Halving is exact in binary floating point, so the exact comparison with the starting values
    // holds.
    v.Scale(v, 0.5f);
    EXPECT_EQ(v, GVector3(1.0f, 2.0f, 3.0f));
    v.Zero();
    EXPECT_EQ(v, GVector3(0.0f, 0.0f, 0.0f));

    // Right-handed cross product.
    EXPECT_EQ(GVector3(1, 0, 0).Cross(GVector3(0, 1, 0)), GVector3(0, 0, 1));
    EXPECT_EQ(GVector3(0, 1, 0).Cross(GVector3(1, 0, 0)), GVector3(0, 0, -1));
    // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(GVector3(1, 2, 3).Dot(GVector3(4, -5, 6)), 12.0f);

    // Positions convert to and from vectors without loss.
    GPoint3 p(1.0f, 2.0f, 3.0f);
    GPoint3 q = p + GVector3(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(q - p, GVector3(1.0f, 1.0f, 1.0f));
}

// The cut-off is on the squared length: 2e-18 squares to 4e-36, above 1e-36, and gives a unit
// vector, while 1e-19 falls below it.
TEST(MathVector, NormalizeTreatsTinyVectorsAsDirectionless)
{
    GVector3 v(3.0f, 0.0f, 4.0f);
    v.Normalize();
    ExpectNear(v, GVector3(0.6f, 0.0f, 0.8f), 1e-7f);

    // Squared length 1e-38 (at most 1e-36): no direction, becomes zero.
    GVector3 tiny(1e-19f, 0.0f, 0.0f);
    EXPECT_EQ(tiny.GetNormalized(), GVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(tiny.x, 1e-19f) << "GetNormalized must not change the vector";
    // Just above the threshold it is still normalised.
    EXPECT_EQ(GVector3(2e-18f, 0.0f, 0.0f).GetNormalized(), GVector3(1.0f, 0.0f, 0.0f));

    // The 2D version differs from the 3D one, which yields zero. Code that calls it cannot take a
    // unit or zero result for granted.
    GVector2 flat(1e-19f, 0.0f);
    flat.Normalize();
    EXPECT_EQ(flat, GVector2(1e-19f, 0.0f)) << "a 2D vector too short to normalise is left as it is";
    GVector2 diagonal(3.0f, 4.0f);
    diagonal.Normalize();
    EXPECT_FLOAT_EQ(diagonal.x, 0.6f);
    EXPECT_FLOAT_EQ(diagonal.y, 0.8f);
}

TEST(MathColor, PackingTruncatesAndClamps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Alpha is the top byte, then red, green and blue. Each channel is clamped to 0..1, scaled by
    // 255 and truncated, so 0.999 gives 254.745 and then 0xFE. NaN must come out as 0.
    struct Case
    {
        GColor color;
        uint32 packed;
    } cases[] = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu},
        {{2.0f, -0.5f, 0.5f, 1.0f}, 0xFFFF007Fu},  // 127.5 truncates to 127
        {{0.999f, 0.0f, 0.0f, 0.0f}, 0x00FE0000u}, // truncation, not rounding
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000u},
        {{nan, nan, nan, nan}, 0x00000000u},
        {{inf, -inf, 1e30f, -1e30f}, 0x00FF00FFu},
        {{1.0f / 255.0f, 0.0f, 0.0f, 0.5f}, 0x7F010000u},
        {{0.0f, 0.0f, 0.003f, 1.0f}, 0xFF000000u}, // 0.765 truncates to 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.ToARGB(), c.packed)
            << std::hex << "expected 0x" << c.packed << " for (" << c.color.r << ", " << c.color.g << ", "
            << c.color.b << ", " << c.color.a << ")";
}

TEST(MathColor, UnpackingPutsEachByteInItsChannel)
{
    GColor c;
    EXPECT_EQ(c.FromARGB(0xFF000000u), GColor(0.0f, 0.0f, 0.0f, 1.0f));
    c.FromARGB(0x00FF0000u);
    EXPECT_EQ(c, GColor(1.0f, 0.0f, 0.0f, 0.0f));
    c.FromARGB(0x00008000u);
    // The byte 0x80 is 128, and the factor is the float nearest to 1/255. Multiplying by a power
    // of two adds no rounding, so exact equality is fair.
    EXPECT_EQ(c.g, 128.0f * 0.003921568859368563f);
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
}

TEST(MathColor, UnpackThenPackReturnsEveryValue)
{
    // Every byte in every channel, plus mixed values.
    for (uint32 byte = 0; byte < 256; ++byte)
        for (int shift = 0; shift < 32; shift += 8)
        {
            // The tested byte replaces one byte of a fixed pattern: byte 0x12 at shift 8 gives
            // 0x5A3C12E7. Because packing truncates, a channel unpacked slightly too low would
            // come back one less, which this loop would catch.
            uint32 packed = byte << shift | (0x5A3C01E7u & ~(255u << shift));
            GColor c;
            ASSERT_EQ(c.FromARGB(packed).ToARGB(), packed) << std::hex << packed;
        }
}

using GeometryTest::MemoryStream;

TEST(MathVector, StreamsAsThreeLittleEndianFloats)
{
    MemoryStream stream;
    GVector3(1.0f, -2.0f, 0.5f).Write(stream);
    EXPECT_EQ(stream.Writes, 3);
    // The low byte comes first: 1.0f is 0x3F800000, -2.0f is 0xC0000000 and 0.5f is 0x3F000000.
    const std::vector<uint8> expected = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
                                         0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(stream.Bytes, expected);

    GVector3 v;
    v.Read(stream);
    EXPECT_EQ(v, GVector3(1.0f, -2.0f, 0.5f));

    // A short read throws the stream's error; components before it were read.
    MemoryStream shortStream;
    // Six bytes hold a complete 1.0f for x and only half of y, so the second component is the one
    // that fails.
    shortStream.Bytes = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00};
    // The sevens are markers: a component that still holds 7 after the throw was not written.
    GVector3 partial(7.0f, 7.0f, 7.0f);
    try
    {
        partial.Read(shortStream);
        FAIL() << "reading 6 bytes as a vector must throw";
    }
    catch (const GError& e)
    {
        EXPECT_STREQ(e.What(), "Read failed: Expected 4 bytes, read 2.");
    }
    // A failed read leaves the vector partly overwritten, with x new and y and z old, so its value
    // is not usable as a whole.
    EXPECT_EQ(partial.x, 1.0f);
    EXPECT_EQ(partial.y, 7.0f);
    EXPECT_EQ(partial.z, 7.0f);
}
} // namespace
