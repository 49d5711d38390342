/*
 * Checks the pixel format table and the conversions built on it: bytes per pixel or block, the
 * mapping to and from Direct3D format values, and the converters that run when one image is
 * created from another. Sizes and mappings are queried directly, while conversions go through
 * CreateFrom and are judged by the raw bytes of the target. Values without a size or a counterpart
 * must exit with code 1, so those calls sit in death tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "core/imagelib/Image.h"
#include "core/imagelib/PixelFormat.h"

TEST(PixelFormat, SizesAndBlockFlags)
{
    struct Case
    {
        GPixelFormat Format;
        int32 Size;
        bool Block;
    };
    const Case cases[] = {
        {PF_R8G8B8, 3, false}, {PF_A8R8G8B8, 4, false},     {PF_R5G6B5, 2, false},
        {PF_A8, 1, false},     {PF_A16B16G16R16, 8, false}, {PF_L8, 1, false},
        {PF_V8U8, 2, false},   {PF_DXT1, 8, true},          {PF_DXT3, 16, true},
        {PF_DXT5, 16, true},   {PF_L16, 2, false},          {PF_A32B32G32R32F, 16, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected answer, so a call that left the flag untouched
        // would fail.
        bool block = !c.Block; // must be overwritten
        EXPECT_EQ(GetPixelFormatSize(c.Format, &block), c.Size) << c.Format;
        EXPECT_EQ(block, c.Block) << c.Format;
        // Without a flag the block formats answer 0.
        EXPECT_EQ(GetPixelFormatSize(c.Format), c.Block ? 0 : c.Size) << c.Format;
    }
}

TEST(PixelFormatDeathTest, FormatsWithoutSizeStop)
{
    for (GPixelFormat format : {0, 29, 40, 47, 48, -1})
    {
        bool block = true;
        EXPECT_EXIT(GetPixelFormatSize(format, &block), testing::ExitedWithCode(1),
                    "Pixel format unsupported")
            << format;
    }
    // Format 47 has a Direct3D equivalent but no size: no image of it.
    GImage image;
    EXPECT_EXIT(image.Create(PF_CxV8U8, 4, 4), testing::ExitedWithCode(1), "Pixel format unsupported");
}

TEST(PixelFormat, Direct3DMappingRoundTrips)
{
    // Going out and back must return the same number, which also proves that no two of these
    // formats share a Direct3D value.
    for (GPixelFormat f = 1; f <= 47; ++f)
        EXPECT_EQ(GetPixelFormatFromD3D(GetD3DFromPixelFormat(f)), f) << f;
    EXPECT_EQ(GetD3DFromPixelFormat(PF_A8R8G8B8), 21u);
    EXPECT_EQ(GetD3DFromPixelFormat(PF_L8), 50u);
    EXPECT_EQ(GetD3DFromPixelFormat(PF_CxV8U8), 117u);
    // These values are four characters packed lowest byte first: 0x44, 0x58, 0x54, 0x35 read
    // "DXT5".
    EXPECT_EQ(GetPixelFormatFromD3D(0x35545844u), PF_DXT5);         // "DXT5"
    EXPECT_EQ(GetPixelFormatFromD3D(0x3154454Du), PF_MULTI2_ARGB8); // "MET1"
}

TEST(PixelFormatDeathTest, UnknownDirect3DValuesStop)
{
    EXPECT_EXIT(GetD3DFromPixelFormat(PF_UNKNOWN), testing::ExitedWithCode(1), "Invalid conversion");
    // 48 lies just past the last format that has a mapping.
    EXPECT_EXIT(GetD3DFromPixelFormat(48), testing::ExitedWithCode(1), "Invalid conversion");
    EXPECT_EXIT(GetPixelFormatFromD3D(0), testing::ExitedWithCode(1), "Invalid conversion");
    EXPECT_EXIT(GetPixelFormatFromD3D(80), testing::ExitedWithCode(1), "Invalid conversion"); // D16
}

// One pixel through each converter of the table.
TEST(PixelFormat, ConvertersFollowTheBitRules)
{
    struct Case
    {
        GPixelFormat From;
        std::vector<uint8> In;
        GPixelFormat To;
        std::vector<uint8> Out;
    };
    // Bytes are listed in memory order, lowest first. In the first case 0x34, 0x12 is 0x1234: red
    // 2, green 17, blue 20. Replication gives blue 20 << 3 | 20 >> 2 = 0xA5, green 17 << 2 | 17 >>
    // 4 = 0x45 and red 0x10. With one alpha bit the top bit decides: 0x80 gives 1 and 0x7F gives
    // 0.
    const Case cases[] = {
        // R5G6B5 widens by bit replication, alpha 255.
        {PF_R5G6B5, {0x34, 0x12}, PF_A8R8G8B8, {0xA5, 0x45, 0x10, 0xFF}},
        {PF_R5G6B5, {0xFF, 0xFF}, PF_X8R8G8B8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {PF_R8G8B8, {1, 2, 3}, PF_A8R8G8B8, {1, 2, 3, 255}},
        {PF_R8G8B8, {1, 2, 3}, PF_X8R8G8B8, {1, 2, 3, 255}},
        {PF_A8R8G8B8, {1, 2, 3, 4}, PF_R8G8B8, {1, 2, 3}},
        {PF_X8R8G8B8, {1, 2, 3, 4}, PF_R8G8B8, {1, 2, 3}},
        // 2 -> 3 carries the alpha byte; 3 -> 2 makes it opaque.
        {PF_A8R8G8B8, {1, 2, 3, 4}, PF_X8R8G8B8, {1, 2, 3, 4}},
        {PF_X8R8G8B8, {1, 2, 3, 4}, PF_A8R8G8B8, {1, 2, 3, 255}},
        // Narrowing truncates: blue 0xFF -> 31, green 0x87 -> 33, red 0x0F -> 1.
        {PF_A8R8G8B8, {0xFF, 0x87, 0x0F, 0x80}, PF_R5G6B5, {0x3F, 0x0C}},
        {PF_A8R8G8B8, {0xFF, 0x87, 0x0F, 0x80}, PF_A1R5G5B5, {0x1F, 0x86}},
        {PF_A8R8G8B8, {0xFF, 0x87, 0x0F, 0x7F}, PF_A1R5G5B5, {0x1F, 0x06}},
        {PF_A8R8G8B8, {0xFF, 0x87, 0x0F, 0xC3}, PF_A4R4G4B4, {0x8F, 0xC0}},
        {PF_A8R8G8B8, {1, 2, 3, 4}, PF_A8B8G8R8, {3, 2, 1, 4}},
    };
    for (const Case& c : cases)
    {
        GImage source, target;
        // One pixel per image keeps row length and padding out of the comparison.
        source.Create(c.From, 1, 1);
        std::memcpy(source.Data, c.In.data(), c.In.size());
        target.CreateFrom(c.To, source);
        EXPECT_EQ(Bytes(target.Data, c.Out.size()), c.Out) << c.From << " -> " << c.To;
    }
}

TEST(PixelFormat, ConvertersWalkNegativePitch)
{
    // A bottom-up R8G8B8 source (rows stored last first) converts to the
    // same top-down picture.
    const uint8 stored[2][6] = {{7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6}};
    GImage source;
    // The image is set up by hand, without Create, to get a negative Pitch. Format has to be set
    // before UpdatePixelSize, which takes no argument and works from the fields.
    source.Format = PF_R8G8B8;
    source.Width = 2;
    source.Height = 2;
    source.UpdatePixelSize();
    source.Pitch = -6;
    // Data points at the top row, which is stored last; adding the Pitch of -6 then leads back to
    // stored[0] for row 1.
    source.Data = const_cast<uint8*>(stored[1]);
    GImage target;
    target.CreateFrom(PF_A8R8G8B8, source);
    EXPECT_EQ(GetPixel32(target, 0, 0), 0xFF030201u);
    // Pixel (1, 1) comes from bytes 10, 11, 12 of the row stored first, with alpha set to 255.
    EXPECT_EQ(GetPixel32(target, 1, 1), 0xFF0C0B0Au);
}
