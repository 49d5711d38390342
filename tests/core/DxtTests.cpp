#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ImageTestSupport.h"
#include "core/imagelib/Dxt.h"
#include "core/imagelib/Image.h"

namespace
{
using Block8 = std::vector<uint8>;

Block8 EncodeOpaque(const uint32 (&pixels)[16])
{
    uint8 out[8];
    DxtEncodeOpaqueBlock(pixels, out);
    return Bytes(out, 8);
}

Block8 EncodeAlpha(const uint32 (&pixels)[16])
{
    uint8 out[8];
    DxtEncodeAlphaBlock(pixels, out);
    return Bytes(out, 8);
}

Block8 EncodeDXT5(const uint32 (&pixels)[16])
{
    uint8 out[16];
    DxtEncodeDXT5Block(pixels, out);
    return Bytes(out, 16);
}

void Fill(uint32 (&pixels)[16], uint32 value)
{
    for (uint32& p : pixels)
        p = value;
}
} // namespace

// The reference blocks whose bytes follow from the encoder's rules by hand.
TEST(DxtEncoder, FlatBlocksTakeCandidateTwentyFive)
{
    uint32 pixels[16];
    Fill(pixels, 0xFF000000);
    // Candidates 0..25 all score 0; 25 (second offset (2, 2, 2)) wins, so
    // colour 0 is (2, 2, 2) and every pixel takes index 1.
    EXPECT_EQ(EncodeOpaque(pixels), (Block8{0x42, 0x10, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55}));

    Fill(pixels, 0xFFFFFFFF);
    EXPECT_EQ(EncodeOpaque(pixels), (Block8{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    // The one-bit-alpha path hands fully opaque blocks to the same search.
    Fill(pixels, 0xFF000000);
    EXPECT_EQ(EncodeAlpha(pixels), (Block8{0x42, 0x10, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55}));
}

TEST(DxtEncoder, AxisPathSplitsTwoColours)
{
    // Left half white, right half black: the axis is the grey diagonal, the
    // endpoints are exactly white and black, white is colour 0.
    uint32 pixels[16];
    for (int i = 0; i < 16; ++i)
        pixels[i] = (i % 4) < 2 ? 0xFFFFFFFF : 0xFF000000;
    EXPECT_EQ(EncodeOpaque(pixels), (Block8{0xFF, 0xFF, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50}));

    // Blue spanning 8 is no longer flat; the axis is pure blue and the ends
    // quantise to 12 and 13 (100 and 108 x 31/255, rounded).
    for (int i = 0; i < 16; ++i)
        pixels[i] = Argb(255, 0, 0, i < 8 ? 100 : 108);
    const Block8 block = EncodeOpaque(pixels);
    EXPECT_EQ(block[0] | block[1] << 8, 13);
    EXPECT_EQ(block[2] | block[3] << 8, 12);
    EXPECT_EQ(block[4], 0x55); // 100 -> colour 1 (expanded 99)
    EXPECT_EQ(block[7], 0x00); // 108 -> colour 0 (expanded 107)
}

TEST(DxtEncoder, OneBitAlphaBlocks)
{
    uint32 pixels[16];
    Fill(pixels, 0x7FFFFFFF); // every alpha below 128
    EXPECT_EQ(EncodeAlpha(pixels), (Block8{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // One opaque pixel: both endpoints from it, three-colour mode (first
    // word not above the second), index 0 for it and 3 for the others.
    Fill(pixels, 0x00123456);
    pixels[5] = Argb(200, 0x80, 0x40, 0x20);
    Block8 block = EncodeAlpha(pixels);
    const int c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    EXPECT_EQ(c0, c1);
    EXPECT_EQ(c0, (16 << 11) | (16 << 5) | 4);
    const uint32 bits = block[4] | block[5] << 8 | block[6] << 16 | uint32(block[7]) << 24;
    EXPECT_EQ(bits, 0xFFFFFFFFu & ~(3u << 10));

    // Black and white opaque pixels among transparent ones: black is the
    // first endpoint (its word is lower), white the second.
    for (int i = 0; i < 16; ++i)
        pixels[i] = i < 8 ? 0 : (i < 12 ? 0xFF000000 : 0xFFFFFFFF);
    block = EncodeAlpha(pixels);
    EXPECT_EQ(block, (Block8{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x55}));

    uint32 decoded[16];
    DxtDecodeDXT1Block(block.data(), decoded);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(decoded[i], i < 8 ? 0u : pixels[i]) << i;
}

TEST(DxtEncoder, Dxt5AlphaHalf)
{
    uint32 pixels[16];
    Fill(pixels, 0x5A808080);
    const Block8 equal = EncodeDXT5(pixels);
    EXPECT_EQ(Block8(equal.begin(), equal.begin() + 8), (Block8{0x5A, 0x5A, 0, 0, 0, 0, 0, 0}));

    // Alphas 0 and 255 only: byte 0 = 255, byte 1 = 0, codes 0 (255) and 1 (0).
    for (int i = 0; i < 16; ++i)
        pixels[i] = (i & 1) ? 0x00808080 : 0xFF808080;
    const Block8 split = EncodeDXT5(pixels);
    EXPECT_EQ(split[0], 255);
    EXPECT_EQ(split[1], 0);
    uint64 bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64(split[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((bits >> (3 * i)) & 7, (i & 1) ? 1u : 0u) << i;

    uint32 decoded[16];
    DxtDecodeDXT5Block(split.data(), decoded);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(decoded[i] >> 24, pixels[i] >> 24) << i;
}

TEST(DxtDecoder, PaletteModes)
{
    uint32 out[16];
    // Four colours: words 0xFFFF > 0x0000.
    const uint8 four[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4}; // indices 0, 1, 2, 3 per row
    DxtDecodeDXT1Block(four, out);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFFAAAAAAu); // (2 x 255 + 0 + 1) / 3 = 170
    EXPECT_EQ(out[3], 0xFF555555u); // (255 + 0 + 1) / 3 = 85

    // Three colours (words equal): P2 = truncated mean, index 3 transparent black.
    const uint8 equal[8] = {0x1F, 0x00, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    DxtDecodeDXT1Block(equal, out);
    EXPECT_EQ(out[0], 0xFF0000FFu);
    EXPECT_EQ(out[2], 0xFF0000FFu);
    EXPECT_EQ(out[3], 0u);
    const uint8 three[8] = {0x00, 0x00, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    DxtDecodeDXT1Block(three, out);
    EXPECT_EQ(out[2], 0xFF00007Fu); // (0 + 255) / 2 = 127

    // DXT5: eight-value and six-value alpha modes; the colour half is always
    // four-colour, whatever the order of its words.
    uint8 dxt5[16] = {200, 100, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    const uint64 codes = 2 | 7 << 3 | 1 << 6;
    for (int k = 0; k < 6; ++k)
        dxt5[2 + k] = uint8(codes >> (8 * k));
    DxtDecodeDXT5Block(dxt5, out);
    EXPECT_EQ(out[0] >> 24, (6u * 200 + 1 * 100 + 3) / 7);
    EXPECT_EQ(out[1] >> 24, (1u * 200 + 6 * 100 + 3) / 7);
    EXPECT_EQ(out[2] >> 24, 100u);
    EXPECT_EQ(out[3] >> 24, 200u);
    EXPECT_EQ(out[3] & 0xFFFFFF, 0x0000AAu); // four-colour P3 of words 0, 0x1F
    dxt5[0] = 10;
    dxt5[1] = 60;
    const uint64 six = 2 | 6 << 3 | 7 << 6 | 5 << 9;
    for (int k = 0; k < 6; ++k)
        dxt5[2 + k] = uint8(six >> (8 * k));
    DxtDecodeDXT5Block(dxt5, out);
    EXPECT_EQ(out[0] >> 24, (4u * 10 + 1 * 60 + 2) / 5);
    EXPECT_EQ(out[1] >> 24, 0u);
    EXPECT_EQ(out[2] >> 24, 255u);
    EXPECT_EQ(out[3] >> 24, (1u * 10 + 4 * 60 + 2) / 5);
}

TEST(DxtCodec, PartialBlocksRepeatEdgesAndDecodeOnlyInside)
{
    // A 2 x 2 picture is one block whose missing columns and rows repeat.
    GImage small;
    const uint32 colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    MakeImage32(small, PF_X8R8G8B8, 2, 2, [&](int32 x, int32 y) { return colours[y * 2 + x]; });
    GImage packed;
    packed.CreateFrom(PF_DXT1, small);
    ASSERT_EQ(packed.DataSize, 8);

    uint32 full[16];
    for (int i = 0; i < 16; ++i)
        full[i] = colours[(i / 4 < 1 ? 0 : 1) * 2 + (i % 4 < 1 ? 0 : 1)];
    EXPECT_EQ(Bytes(packed.Data, 8), EncodeOpaque(full));

    // Decoding into a 2 x 2 picture inside a larger buffer touches nothing
    // outside its rows.
    std::vector<uint32> canvas(4 * 4, 0xDEADBEEF);
    GImage view;
    view.Format = PF_A8R8G8B8;
    view.Width = 2;
    view.Height = 2;
    view.UpdatePixelSize();
    view.Pitch = 16;
    view.Data = reinterpret_cast<uint8*>(canvas.data());
    view.Blit(0, 0, 2, 2, packed, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            if (x >= 2 || y >= 2)
            {
                EXPECT_EQ(canvas[y * 4 + x], 0xDEADBEEFu) << x << "," << y;
            }
        }
    uint32 decoded[16];
    DxtDecodeDXT1Block(packed.Data, decoded);
    EXPECT_EQ(canvas[0], decoded[0]);
    EXPECT_EQ(canvas[5], decoded[5]);
}

// decode(encode(picture)) stays close to the picture on smooth content.
struct GradientCase
{
    const char* Name;
    GPixelFormat Packed;
    int MaxColourError;
    int MaxAlphaError;
};

class DxtGradient : public testing::TestWithParam<GradientCase>
{
};

TEST_P(DxtGradient, RoundTripErrorIsBounded)
{
    const GradientCase& c = GetParam();
    GImage source;
    // Two directions of gradient plus a diagonal mix over 64 x 48 pixels and
    // over a size with partial edge blocks.
    for (const auto& size : {std::pair<int32, int32>{64, 48}, std::pair<int32, int32>{37, 13}})
    {
        source.Free();
        MakeImage32(
            source, c.Packed == PF_DXT1 ? PF_X8R8G8B8 : PF_A8R8G8B8, size.first, size.second,
            [](int32 x, int32 y)
            { return Argb(uint32(x * 3 + y), uint32(x * 4), uint32(y * 5), uint32(255 - x * 2 - y * 2)); });
        GImage packed, back;
        packed.CreateFrom(c.Packed, source);
        back.CreateFrom(PF_A8R8G8B8, packed);
        int worstColour = 0, worstAlpha = 0;
        long total = 0;
        for (int32 y = 0; y < source.Height; ++y)
            for (int32 x = 0; x < source.Width; ++x)
            {
                const uint32 a = GetPixel32(source, x, y), b = GetPixel32(back, x, y);
                for (int shift = 0; shift < 24; shift += 8)
                {
                    const int d = std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
                    worstColour = std::max(worstColour, d);
                    total += d;
                }
                if (c.Packed == PF_DXT5)
                    worstAlpha = std::max(worstAlpha, std::abs(int(a >> 24) - int(b >> 24)));
                else
                    EXPECT_EQ(b >> 24, 255u);
            }
        EXPECT_LE(worstColour, c.MaxColourError) << c.Name;
        EXPECT_LE(worstAlpha, c.MaxAlphaError) << c.Name;
        EXPECT_LT(double(total) / (3.0 * source.Width * source.Height), 4.0) << c.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DxtGradient,
                         testing::Values(GradientCase{"DXT1", PF_DXT1, 12, 0},
                                         GradientCase{"DXT5", PF_DXT5, 12, 1}),
                         [](const testing::TestParamInfo<GradientCase>& info) { return info.param.Name; });

TEST(DxtCodec, OneBitAlphaRoundTrip)
{
    // Opaque pixels stay opaque and near their colour; transparent pixels
    // decode as transparent black.
    GImage source;
    MakeImage32(source, PF_A8R8G8B8, 16, 16,
                [](int32 x, int32 y)
                { return Argb((x + y) % 3 == 0 ? 0 : 255, uint32(x * 8), uint32(y * 8), 128); });
    GImage packed, back;
    packed.CreateFrom(PF_DXT1, source);
    back.CreateFrom(PF_A8R8G8B8, packed);
    for (int32 y = 0; y < 16; ++y)
        for (int32 x = 0; x < 16; ++x)
        {
            const uint32 a = GetPixel32(source, x, y), b = GetPixel32(back, x, y);
            if ((a >> 24) == 0)
            {
                EXPECT_EQ(b, 0u) << x << "," << y;
                continue;
            }
            EXPECT_EQ(b >> 24, 255u);
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_LE(std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)), 24) << x << "," << y;
        }
}
