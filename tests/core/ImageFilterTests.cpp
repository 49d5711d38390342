/*
 * Checks the image operations that compute new pixels: halving to the next mip level, blurring,
 * blending and building normal maps. Small images are filled with chosen bytes, the operation
 * rewrites its target in place, and the result is compared with values worked out by hand or with
 * a separate reference filter. Since the called image itself changes, tests that need several
 * results start from a fresh image or copy. The death tests pin down which formats and sizes make
 * an operation exit with code 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "core/imagelib/Dxt.h"
#include "core/imagelib/Image.h"

namespace
{
// Steps between rows by Pitch, not by width times pixel size, because mip rows can carry padding.
// Channel 0 is the lowest byte in memory, which is blue in the 32-bit and 24-bit colour formats.
uint8 Byte(const GImage& image, int32 x, int32 y, int32 bytes, int32 channel)
{
    return image.Data[int64(y) * image.Pitch + int64(x) * bytes + channel];
}

// The four-tap filter written directly as its 4 x 4 kernel, an independent
// check of the separable filter.
uint8 FourTapReference(const GImage& src, int32 x, int32 y, int32 channel, bool wrapX, bool wrapY)
{
    // The weights add up to 8 along one axis, so to 64 over the kernel, which the shift by 6 at
    // the end divides out.
    static const int32 w[4] = {-1, 5, 5, -1};
    int32 v = 0;
    for (int32 j = 0; j < 4; ++j)
        for (int32 i = 0; i < 4; ++i)
        {
            // Output x covers source columns 2x and 2x + 1, and the taps reach one further on both
            // sides. For width 8 and x = 3 they are 5, 6, 7 and 8; column 8 becomes 0 when
            // wrapping and 7 otherwise.
            int32 sx = 2 * x - 1 + i, sy = 2 * y - 1 + j;
            if (sx < 0)
                sx = wrapX ? src.Width - 1 : 0;
            if (sx >= src.Width)
                sx = wrapX ? 0 : src.Width - 1;
            if (sy < 0)
                sy = wrapY ? src.Height - 1 : 0;
            if (sy >= src.Height)
                sy = wrapY ? 0 : src.Height - 1;
            v += w[i] * w[j] * Byte(src, sx, sy, 4, channel);
        }
    // Rounds to nearest and clamps. 16352 is the first sum that would give 256, as (16352 + 32) >>
    // 6 shows, and sums of -32 or less are cut to 0 before the shift.
    return v <= -32 ? 0 : v >= 16352 ? 255 : uint8((v + 32) >> 6);
}
} // namespace

TEST(MipLevel, BoxAndPairFilters)
{
    // 2 x 2 32-bit: rounded mean of the four, every byte.
    GImage image;
    const uint32 quad[4] = {0x00000001, 0x10000002, 0x20FF0001, 0x30FF0002};
    MakeImage32(image, PF_A8R8G8B8, 2, 2, [&](int32 x, int32 y) { return quad[y * 2 + x]; });
    // At 2 x 2 the plain box is used even for a 32-bit image; the four-tap filter would give other
    // values.
    image.GenerateNextMipLevel(false, false);
    EXPECT_EQ(image.Width, 1);
    EXPECT_EQ(image.Height, 1);
    EXPECT_EQ(image.Pitch, 4);
    EXPECT_EQ(GetPixel32(image, 0, 0), 0x18800002u); // (0+16+32+48+2)>>2, (510+2)>>2, 6+2>>2

    // 2 x 1 and 1 x 2: pairs rounded up.
    GImage row;
    MakeImage32(row, PF_X8R8G8B8, 2, 1, [](int32 x, int32) { return x ? 0x01020304u : 0x02020202u; });
    row.GenerateNextMipLevel(false, false);
    // Byte pairs are averaged as (a + b + 1) >> 1: blue 2 and 4 give 3, green 2 and 3 give 3,
    // alpha 2 and 1 give 2.
    EXPECT_EQ(GetPixel32(row, 0, 0), 0x02020303u);
    GImage column;
    MakeImage32(column, PF_A8R8G8B8, 1, 2, [](int32, int32 y) { return y ? 0x01020304u : 0x02020202u; });
    // Wrapping has no effect on a pair: the result equals that of the row above, made without it.
    column.GenerateNextMipLevel(true, true);
    EXPECT_EQ(column.Height, 1);
    EXPECT_EQ(GetPixel32(column, 0, 0), 0x02020303u);

    // L8 8 x 1 halves to 4 x 1.
    GImage grey;
    grey.Create(PF_L8, 8, 1);
    const uint8 values[8] = {0, 1, 10, 20, 255, 254, 7, 7};
    std::memcpy(grey.Data, values, 8);
    grey.GenerateNextMipLevel(false, false);
    EXPECT_EQ(grey.Width, 4);
    EXPECT_EQ(grey.Pitch, 4);
    // The same rounding on single bytes: 0 and 1 give 1, 255 and 254 give 255.
    EXPECT_EQ(Bytes(grey.Data, 4), (std::vector<uint8>{1, 15, 255, 7}));

    // R8G8B8 uses the box even at 4 x 4; its rows are padded to 4 bytes, so
    // a 1-pixel-wide level has Pitch 4.
    GImage rgb;
    rgb.Create(PF_R8G8B8, 4, 4);
    for (int32 i = 0; i < rgb.DataSize; ++i)
        rgb.Data[i] = uint8(i);
    rgb.GenerateNextMipLevel(false, false);
    EXPECT_EQ(rgb.Pitch, 8);
    // Output pixel (1, 1) averages source pixels (2..3, 2..3). With 12 bytes a row, their third
    // bytes sit at offsets 32, 35, 44 and 47, and the fill made each byte equal to its offset.
    EXPECT_EQ(Byte(rgb, 1, 1, 3, 2), uint8((32 + 35 + 44 + 47 + 2) >> 2));
    rgb.GenerateNextMipLevel(false, false);
    EXPECT_EQ(rgb.Width, 1);
    EXPECT_EQ(rgb.Pitch, 4);
    // The data size leaves out the padding byte that Pitch includes.
    EXPECT_EQ(rgb.GetDataSize(), 3);
}

TEST(MipLevel, FourTapFilterMatchesItsKernel)
{
    GImage source;
    // A fixed seed makes the noise the same on each run, so a mismatch can be reproduced.
    // MakeImage32 asks for pixels row by row, which fixes the order of the sequence.
    uint32 seed = 12345;
    MakeImage32(source, PF_A8R8G8B8, 8, 6,
                [&](int32, int32)
                {
                    seed = seed * 1103515245u + 12345u;
                    return seed >> 3;
                });
    for (int wrap = 0; wrap < 4; ++wrap)
    {
        // Bit 0 of the counter selects wrapping across and bit 1 wrapping down, giving the four
        // combinations.
        const bool wrapX = wrap & 1, wrapY = wrap & 2;
        GImage level;
        // The level overwrites its own image, so a copy is shrunk and the source stays intact for
        // the reference filter.
        level.CreateFrom(PF_A8R8G8B8, source);
        level.GenerateNextMipLevel(wrapX, wrapY);
        ASSERT_EQ(level.Width, 4);
        ASSERT_EQ(level.Height, 3);
        for (int32 y = 0; y < 3; ++y)
            for (int32 x = 0; x < 4; ++x)
                for (int32 c = 0; c < 4; ++c)
                    ASSERT_EQ(Byte(level, x, y, 4, c), FourTapReference(source, x, y, c, wrapX, wrapY))
                        << x << "," << y << " channel " << c << " wrap " << wrap;
    }
}

TEST(MipLevel, FourTapEdgesAndClamping)
{
    // Uniform stays uniform (the weights sum to 64).
    GImage uniform;
    MakeImage32(uniform, PF_A8R8G8B8, 4, 4, [](int32, int32) { return 0x80FF3C01u; });
    uniform.GenerateNextMipLevel(true, false);
    for (int32 y = 0; y < 2; ++y)
        for (int32 x = 0; x < 2; ++x)
            EXPECT_EQ(GetPixel32(uniform, x, y), 0x80FF3C01u);

    // One bright pixel: 25 x 255 in its own output, clamped 0 beside it.
    GImage spot;
    MakeImage32(spot, PF_A8R8G8B8, 4, 4,
                [](int32 x, int32 y) { return x == 1 && y == 1 ? 0xFFFFFFFFu : 0u; });
    spot.GenerateNextMipLevel(false, false);
    // Source pixel (1, 1) is an inner tap on both axes here, weight 5 x 5. For the neighbouring
    // outputs it is an outer tap on one axis, weight -5, so their sums are negative and clamp to
    // 0.
    EXPECT_EQ(GetPixel32(spot, 0, 0), 0x64646464u); // (6375 + 32) >> 6 = 100
    EXPECT_EQ(GetPixel32(spot, 1, 0), 0u);
    EXPECT_EQ(GetPixel32(spot, 0, 1), 0u);

    // A bright right column: with wrapX the left column of the level sees
    // it (and the right column sees the left one); without, edges repeat.
    for (bool wrapX : {false, true})
    {
        GImage stripe;
        MakeImage32(stripe, PF_X8R8G8B8, 8, 4, [](int32 x, int32) { return x == 7 ? 200u : 100u; });
        stripe.GenerateNextMipLevel(wrapX, false);
        // Wrapped, the taps are 200, 100, 100, 100: -200 + 500 + 500 - 100 = 700, times 8 for the
        // uniform vertical pass is 5600, and (5600 + 32) >> 6 = 88.
        EXPECT_EQ(GetPixel32(stripe, 0, 1), wrapX ? 88u : 100u);
        // The taps are 100, 100, 200 and then 100 if wrapped or 200 if repeated. That gives 1300 x
        // 8 = 10400, so 163, or 1200 x 8 = 9600, so 150.
        EXPECT_EQ(GetPixel32(stripe, 3, 1), wrapX ? 163u : 150u);
    }
}

TEST(MipLevelDeathTest, UnsupportedSizesAndFormats)
{
    GImage image;
    MakeImage32(image, PF_A8R8G8B8, 6, 6, [](int32, int32) { return 0u; });
    // Even sizes needn't be powers of two: 6 x 6 halves to 3 x 3, and the odd result is what stops
    // the next step.
    image.GenerateNextMipLevel(false, false);
    EXPECT_EQ(image.Width, 3);
    EXPECT_EXIT(image.GenerateNextMipLevel(false, false), testing::ExitedWithCode(1),
                "Image size is unsupported \\(3 x 3\\)");

    GImage one;
    one.Create(PF_L8, 1, 1);
    EXPECT_EXIT(one.GenerateNextMipLevel(false, false), testing::ExitedWithCode(1),
                "1x1 image cannot be shrinked");
    GImage wide;
    wide.Create(PF_L16, 4, 4);
    EXPECT_EXIT(wide.GenerateNextMipLevel(false, false), testing::ExitedWithCode(1),
                "Unsupported pixel format");
}

TEST(Blur, SoftensAndShifts)
{
    GImage white;
    MakeImage32(white, PF_A8R8G8B8, 8, 8, [](int32, int32) { return 0xFFFFFFFFu; });
    // Pixels beyond the border add nothing. If the edge were repeated instead, a white image would
    // stay white right up to its corners.
    white.Blur(0, 0);
    EXPECT_EQ(white.Width, 8);
    EXPECT_EQ(white.Height, 8);
    // Inside, the weights add up to 1; the outer two rows and columns fade.
    EXPECT_GE(GetPixel32(white, 4, 4) & 0xFF, 254u);
    const uint32 corner = GetPixel32(white, 0, 0) & 0xFF; // 255 x 0.4952
    EXPECT_GE(corner, 125u);
    EXPECT_LE(corner, 126u);
    EXPECT_LT(GetPixel32(white, 1, 4) & 0xFF, GetPixel32(white, 2, 4) & 0xFF);
    EXPECT_LT(GetPixel32(white, 0, 4) & 0xFF, GetPixel32(white, 1, 4) & 0xFF);

    // A single pixel moved by (2, 1): its centre weight lands there.
    GImage dot;
    MakeImage32(dot, PF_X8R8G8B8, 8, 8, [](int32 x, int32 y) { return x == 3 && y == 3 ? 0xFFFFFFFFu : 0u; });
    dot.Blur(2, 1);
    // The shift moves the centre from (3, 3) to (5, 4), and (6, 4) is its direct neighbour.
    // Results are truncated, not rounded: 41.8 becomes 41.
    EXPECT_EQ(GetPixel32(dot, 5, 4), 0x29292929u); // trunc(0.164 x 255) = 41
    EXPECT_EQ(GetPixel32(dot, 6, 4), 0x19191919u); // trunc(0.1 x 255) = 25
    EXPECT_EQ(GetPixel32(dot, 1, 1), 0u);          // beyond the window's reach
    EXPECT_EQ(GetPixel32(dot, 7, 6), 0u);          // a corner of the window
}

TEST(BlurDeathTest, OnlyThirtyTwoBit)
{
    GImage image;
    image.Create(PF_R8G8B8, 4, 4);
    EXPECT_EXIT(image.Blur(1, 1), testing::ExitedWithCode(1), "Only 32 bit image can be blurred");
}

TEST(Blend, SourceOverDestination)
{
    struct Case
    {
        uint32 Source, Destination, Expected;
    };
    // Colour is stored unmultiplied by alpha: the last case keeps red at 0xFF although its alpha
    // is 0x80. When both alphas are 0 the colour is dropped altogether.
    const Case cases[] = {
        {0x00FFFFFF, 0x00123456, 0x00000000}, // both transparent: transparent black
        {0xFF102030, 0x80FFFFFF, 0xFF102030}, // opaque source replaces
        {0x80FFFFFF, 0xFF000000, 0xFF808080}, // half white over black
        {0x00FFFFFF, 0x80FF8000, 0x80FF8000}, // transparent source: the pixel, up to float precision
    };
    GImage source, target;
    // Pixel x holds case x, so one Blend call runs the whole table.
    MakeImage32(source, PF_A8R8G8B8, 4, 1, [&](int32 x, int32) { return cases[x].Source; });
    MakeImage32(target, PF_A8R8G8B8, 4, 1, [&](int32 x, int32) { return cases[x].Destination; });
    target.Blend(source);
    for (int32 x = 0; x < 4; ++x)
    {
        const uint32 got = GetPixel32(target, x, 0);
        // Bytes are compared one by one because a difference of 1 in the packed value could carry
        // into the next channel.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 255), int((cases[x].Expected >> shift) & 255), 1)
                << std::hex << cases[x].Source << " over " << cases[x].Destination << " gave " << got;
    }
    EXPECT_EQ(GetPixel32(target, 0, 0), 0u);
    EXPECT_EQ(GetPixel32(target, 1, 0), 0xFF102030u);
}

TEST(BlendDeathTest, FormatsAndSizes)
{
    GImage a, b, c;
    a.Create(PF_X8R8G8B8, 2, 2);
    b.Create(PF_A8R8G8B8, 2, 2);
    c.Create(PF_A8R8G8B8, 2, 3);
    // A target without an alpha channel is refused even though its pixels have 32 bits.
    EXPECT_EXIT(a.Blend(b), testing::ExitedWithCode(1), "Only 32 bit image can be blended");
    EXPECT_EXIT(b.Blend(c), testing::ExitedWithCode(1), "Source size doesn't match");
    // Both images are 2 x 2 here; the source's format differs, and that stops with the same
    // message.
    EXPECT_EXIT(b.Blend(a), testing::ExitedWithCode(1), "Source size doesn't match");
}

TEST(NormalMap, FlatHeights)
{
    GImage heights;
    heights.Create(PF_L8, 4, 4);
    std::memset(heights.Data, 77, 16);

    GImage argb;
    argb.Create(PF_A8R8G8B8, 4, 4);
    argb.MakeNormalMap(heights, 3.0f);
    // The height, 77 or 0x4D, is kept in alpha. A flat normal (0, 0, 1) is stored as 128, 128,
    // 255, and the scale doesn't matter because the height differences are 0.
    EXPECT_EQ(GetPixel32(argb, 2, 3), 0x4D8080FFu);

    GImage uv;
    uv.Create(PF_V8U8, 4, 4);
    uv.MakeNormalMap(heights, 3.0f);
    // This format holds signed bytes, so a flat slope is 0 and not 128.
    EXPECT_EQ(Bytes(uv.Data, 32), std::vector<uint8>(32, 0));

    GImage packed;
    packed.Create(PF_DXT5, 4, 4);
    packed.MakeNormalMap(heights, 3.0f);
    // Red goes to the alpha half, with both endpoints 128. Green goes to the colour half: bytes
    // 0x00, 0x04 are the 5-6-5 value 0x0400, which is green 32, or 128 >> 2.
    EXPECT_EQ(Bytes(packed.Data, 16),
              (std::vector<uint8>{128, 128, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0, 0, 0, 0, 0, 0}));
}

TEST(NormalMap, SlopesWrapAround)
{
    // Heights 0, 10, 20, 30 across; scale 0.05 gives dx = -1 in column 1
    // and +1 in column 0 (its left neighbour is column 3).
    GImage heights;
    heights.Create(PF_L8, 4, 2);
    for (int32 y = 0; y < 2; ++y)
        for (int32 x = 0; x < 4; ++x)
            heights.Data[y * 4 + x] = uint8(x * 10);
    GImage argb;
    argb.Create(PF_X8R8G8B8, 4, 2);
    argb.MakeNormalMap(heights, 0.05f);
    // The normal (-1, 0, 1) has length 1.414, so its parts are -0.707, 0 and 0.707. Around 128
    // with a reach of 127, they give 38.2, 128 and 217.8, truncated. Alpha 0x0A is the height 10.
    EXPECT_EQ(GetPixel32(argb, 1, 0), 0x0A2680D9u); // red 38, green 128, blue 217, alpha 10
    EXPECT_EQ(GetPixel32(argb, 0, 1), 0x00D980D9u); // red 217

    GImage uv;
    uv.Create(PF_V8U8, 4, 2);
    uv.MakeNormalMap(heights, 0.05f);
    // Two bytes per pixel, so byte 2 is U of column 1 and byte 3 its V: -0.707 x 127 = -89.8,
    // truncated towards 0.
    EXPECT_EQ(int8(uv.Data[2]), -89);
    EXPECT_EQ(uv.Data[3], 0);
    EXPECT_EQ(int8(uv.Data[0]), 89);
}

TEST(NormalMap, FromNormals)
{
    GImage rgb;
    rgb.Create(PF_R8G8B8, 2, 2);
    for (int32 i = 0; i < 12; ++i)
        rgb.Data[i] = uint8(10 + i);
    GImage argb;
    argb.Create(PF_A8R8G8B8, 2, 2);
    argb.MakeNormalMap2(rgb);
    // A created 24-bit image has unpadded 6-byte rows, so pixel (1, 1) starts at byte 9, with the
    // value 19 or 0x13.
    EXPECT_EQ(GetPixel32(argb, 1, 1), 0x00151413u); // 24-bit source: alpha 0
    GImage uv;
    uv.Create(PF_V8U8, 2, 2);
    uv.MakeNormalMap2(rgb);
    EXPECT_EQ(uv.Data[0], 12); // U = red
    EXPECT_EQ(uv.Data[1], 11); // V = green

    // DXT5: red 100 / 107 in the alpha half, green 0, 100, 150, 252 across
    // each row in the colour half.
    static const uint8 greens[4] = {0, 100, 150, 252};
    GImage normals;
    MakeImage32(normals, PF_A8R8G8B8, 4, 4,
                [](int32 x, int32 y) { return Argb(0, y < 2 ? 100 : 107, greens[x], 0); });
    GImage packed;
    packed.Create(PF_DXT5, 4, 4);
    packed.MakeNormalMap2(normals);
    // Red 107 is endpoint 0 and 100 endpoint 1, so the first eight 3-bit codes are 1 and the rest
    // 0. Green endpoints are 252 (0x07E0) and 0; 100 is nearest to 84 and 150 to 168, which makes
    // the codes of a row 1, 3, 2, 0, packed as 0x2D.
    EXPECT_EQ(Bytes(packed.Data, 16), (std::vector<uint8>{107, 100, 0x49, 0x92, 0x24, 0, 0, 0, 0xE0, 0x07,
                                                          0x00, 0x00, 0x2D, 0x2D, 0x2D, 0x2D}));
}

TEST(NormalMap, BlockEncoderRoundsHalvesToEven)
{
    // s = 7 / 14 = 0.5: 1 -> 0.5 -> 0, 3 -> 1.5 -> 2, 5 -> 2.5 -> 2, 7 -> 3.5 -> 4 ...
    const uint8 red[16] = {0, 1, 3, 5, 7, 9, 11, 13, 14, 14, 14, 14, 14, 14, 14, 14};
    const uint8 green[16] = {};
    // Steps count up from the minimum, but codes don't: step 0 is code 1, step 7 is code 0, and a
    // step n between them is code 8 - n. Red 3 rounds to step 2, hence code 6.
    const uint8 codes[16] = {1, 1, 6, 6, 4, 4, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8 out[16];
    DxtEncodeNormalMapBlock(red, green, out);
    EXPECT_EQ(out[0], 14);
    EXPECT_EQ(out[1], 0);
    // The 3-bit codes run across byte borders, so the six bytes are joined, lowest first, before
    // texel i is read at bit 3i.
    uint64 bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64(out[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((bits >> (3 * i)) & 7, codes[i]) << i;
    // Equal greens: the colour half is cmin, 0 and zero indices.
    EXPECT_EQ(Bytes(out + 8, 8), std::vector<uint8>(8, 0));
}

TEST(NormalMapDeathTest, Checks)
{
    GImage heights, heights3, rgbHeights, target, target3, wrongTarget;
    heights.Create(PF_L8, 4, 4);
    heights3.Create(PF_L8, 3, 4);
    rgbHeights.Create(PF_A8R8G8B8, 4, 4);
    target.Create(PF_A8R8G8B8, 4, 4);
    target3.Create(PF_A8R8G8B8, 3, 4);
    wrongTarget.Create(PF_R8G8B8, 4, 4);
    // The checks differ by one property at a time: a source that isn't L8, unequal sizes, a width
    // of 3 on both sides, and a target format that can't hold the result.
    EXPECT_EXIT(target.MakeNormalMap(rgbHeights, 1.0f), testing::ExitedWithCode(1), "Unsupported conversion");
    EXPECT_EXIT(target.MakeNormalMap(heights3, 1.0f), testing::ExitedWithCode(1), "Unsupported conversion");
    EXPECT_EXIT(target3.MakeNormalMap(heights3, 1.0f), testing::ExitedWithCode(1), "Must be power of 2");
    EXPECT_EXIT(wrongTarget.MakeNormalMap(heights, 1.0f), testing::ExitedWithCode(1),
                "Unsupported conversion");
    // This variant takes normals, so the L8 image that served as heights above is refused as a
    // source.
    EXPECT_EXIT(target.MakeNormalMap2(heights), testing::ExitedWithCode(1), "Unsupported conversion");
    EXPECT_EXIT(wrongTarget.MakeNormalMap2(rgbHeights), testing::ExitedWithCode(1), "Unsupported conversion");
}
