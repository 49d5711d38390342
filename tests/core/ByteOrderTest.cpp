/*
 * Checks the load and store helpers by comparing raw bytes with the values they stand for, first
 * integers, then floats and doubles. The expected bytes are spelt out lowest first, so the result
 * does not rest on the byte order of the host.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/ByteOrder.h"

// Byte patterns in file order against the values they hold, read and
// written at an odd address.
TEST(ByteOrderTest, LoadsAndStoresAreLittleEndianAtAnyAddress)
{
    const uint8 pattern[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    uint8 buffer[1 + sizeof pattern] = {};
    std::memcpy(buffer + 1, pattern, sizeof pattern);
    const uint8* at = buffer + 1;
    EXPECT_EQ(LoadU16(at), 0x0201u);
    EXPECT_EQ(LoadU32(at), 0x04030201u);
    EXPECT_EQ(LoadU64(at), 0x8807060504030201ull);

    uint8 out[1 + sizeof pattern] = {};
    StoreU64(out + 1, 0x8807060504030201ull);
    EXPECT_EQ(std::memcmp(out + 1, pattern, 8), 0);
    // The two stores fill bytes 1 to 4 and 5 to 6; out[0] must stay 0, as nothing may be written
    // before the given address.
    StoreU32(out + 1, 0xA1B2C3D4u);
    StoreU16(out + 5, 0xE5F6u);
    const uint8 mixed[] = {0xD4, 0xC3, 0xB2, 0xA1, 0xF6, 0xE5};
    EXPECT_EQ(std::memcmp(out + 1, mixed, sizeof mixed), 0);
    EXPECT_EQ(out[0], 0);
}

TEST(ByteOrderTest, FloatsTravelAsTheirBitPatterns)
{
    const struct
    {
        float Value;
        uint8 Bytes[4];
    } floats[] = {{1.0f, {0x00, 0x00, 0x80, 0x3F}}, {-2.5f, {0x00, 0x00, 0x20, 0xC0}}, {-0.0f, {0, 0, 0, 0x80}}};
    for (const auto& c : floats)
    {
        uint8 out[4];
        StoreFloat(out, c.Value);
        EXPECT_EQ(std::memcmp(out, c.Bytes, 4), 0) << c.Value;
        // Bits are compared because -0.0f and 0.0f are equal as values.
        EXPECT_EQ(std::bit_cast<uint32>(LoadFloat(c.Bytes)), std::bit_cast<uint32>(c.Value));
    }
    const uint8 one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(LoadDouble(one), 1.0);
    uint8 out[8];
    StoreDouble(out, 1.0);
    EXPECT_EQ(std::memcmp(out, one, 8), 0);
    // A quiet NaN keeps its payload bits.
    const uint8 nan[4] = {0x01, 0x00, 0xC0, 0x7F};
    // A NaN is unequal even to itself, so only the bytes can be compared.
    StoreFloat(out, LoadFloat(nan));
    EXPECT_EQ(std::memcmp(out, nan, 4), 0);
}
