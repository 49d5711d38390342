#pragma once
// Shared by the geometry and vector tests: a memory stream and a
// little-endian byte builder for stored forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/base/Error.h"
#include "core/geometry/ConvexPoly.h"
#include "core/io/Stream.h"
#include "core/math/Vector.h"
#include "platform/Types.h"
#include "MathTestSupport.h"

namespace GeometryTest
{
// A growable memory stream that counts the write calls it receives.
class MemoryStream : public GStream
{
public:
    std::vector<uint8> Bytes;
    size_t Position = 0;
    int Writes = 0;

    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8> bytes) : Bytes(std::move(bytes)) {}

    void Read(void* buffer, uint32 count) override
    {
        const uint32 got = ReadSome(buffer, count);
        if (got != count)
            throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(count), int(got));
    }
    uint32 ReadSome(void* buffer, uint32 count) override
    {
        const size_t n = std::min<size_t>(count, Bytes.size() - Position);
        if (n)
            std::memcpy(buffer, Bytes.data() + Position, n);
        Position += n;
        return uint32(n);
    }
    void Write(const void* buffer, uint32 count) override
    {
        ++Writes;
        const uint8* p = static_cast<const uint8*>(buffer);
        Bytes.insert(Bytes.end(), p, p + count);
    }
    uint64 Seek(int64 offset, int origin) override
    {
        Position = size_t(origin == SeekEnd       ? int64(Bytes.size()) + offset
                          : origin == SeekCurrent ? int64(Position) + offset
                                                  : offset);
        return Position;
    }
};

// Appends little-endian fields.
class ByteWriter
{
public:
    std::vector<uint8> Data;

    ByteWriter& U16(uint16 v)
    {
        Data.push_back(uint8(v));
        Data.push_back(uint8(v >> 8));
        return *this;
    }
    ByteWriter& U32(uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            Data.push_back(uint8(v >> (8 * i)));
        return *this;
    }
    ByteWriter& F32(float v) { return U32(std::bit_cast<uint32>(v)); }
};

// Signed volume of a polyhedron from its live faces (fans), positive when
// they face outward.
inline double ConvexVolume(const GConvexPoly& poly)
{
    double volume = 0.0;
    for (const GConvexPolyFace& face : poly.Faces)
    {
        if (face.Deleted)
            continue;
        const GVector3& p0 = poly.Vertices[face.Vertices[0]].Point;
        for (int j = 1; j + 1 < face.Count; ++j)
        {
            const GVector3& p1 = poly.Vertices[face.Vertices[j]].Point;
            const GVector3& p2 = poly.Vertices[face.Vertices[j + 1]].Point;
            const double cx = double(p1.y) * p2.z - double(p1.z) * p2.y;
            const double cy = double(p1.z) * p2.x - double(p1.x) * p2.z;
            const double cz = double(p1.x) * p2.y - double(p1.y) * p2.x;
            volume += (p0.x * cx + p0.y * cy + p0.z * cz) / 6.0;
        }
    }
    return volume;
}

inline void ExpectNear(const GVector2& actual, const GVector2& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The maths tests' comparison serves here too (one definition, so a file
// that uses both helpers' namespaces sees one function).
using MathTest::ExpectNear;
} // namespace GeometryTest
