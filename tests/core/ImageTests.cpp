/*
 * Checks GImage through its results: buffer sizes, clipped copies, block-compressed copies,
 * per-pixel colour changes and loading from a stream. Images are built from a function of x and y,
 * so an expected pixel can be worked out from its position. Sizes, formats and alignments that
 * GImage refuses end the process with code 1 and are tested in a child process. Load instead
 * throws GError, so its failures are caught in the test itself and the image can be inspected
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "core/base/Error.h"
#include "core/imagelib/Dxt.h"
#include "core/imagelib/Image.h"

TEST(Image, AllocationSizes)
{
    // Pitch is the byte length of one row, or of one row of 4 x 4 blocks for the DXT formats.
    // Packed is what GetDataSize must return, which equals DataSize in these cases.
    struct Case
    {
        GPixelFormat Format;
        int32 Width, Height;
        int32 Pitch, DataSize, Packed;
    };
    // Partial blocks count as whole ones: DXT1 at 5 x 5 needs 2 x 2 blocks of 8 bytes, so the
    // pitch is 16 and the size 32. Plain rows get no padding: R8G8B8 at width 3 has a pitch of 9,
    // not 12.
    const Case cases[] = {
        {PF_DXT1, 1, 1, 8, 8, 8},     {PF_DXT1, 2, 2, 8, 8, 8},        {PF_DXT5, 1, 1, 16, 16, 16},
        {PF_DXT5, 2, 2, 16, 16, 16},  {PF_DXT1, 5, 5, 16, 32, 32},     {PF_DXT5, 8, 12, 32, 96, 96},
        {PF_R8G8B8, 3, 2, 9, 18, 18}, {PF_A8R8G8B8, 5, 3, 20, 60, 60}, {PF_L8, 7, 1, 7, 7, 7},
    };
    for (const Case& c : cases)
    {
        GImage image;
        image.Create(c.Format, c.Width, c.Height);
        EXPECT_EQ(image.Pitch, c.Pitch) << c.Format << " " << c.Width;
        EXPECT_EQ(image.DataSize, c.DataSize) << c.Format << " " << c.Width;
        EXPECT_EQ(image.GetDataSize(), c.Packed) << c.Format << " " << c.Width;
        EXPECT_EQ(image.Data, image.Buffer);
        EXPECT_EQ(image.BlockCompressed, c.Format == PF_DXT1 || c.Format == PF_DXT5);
    }
}

TEST(ImageDeathTest, AllocationRefusesImpossibleSizes)
{
    GImage image;
    // 65536 x 65536 x 4 is 2^34 bytes. In 32-bit arithmetic that wraps to 0, so the size must be
    // checked before it is narrowed.
    EXPECT_EXIT(image.Create(PF_A8R8G8B8, 65536, 65536), testing::ExitedWithCode(1), "Invalid image size");
    EXPECT_EXIT(image.Create(PF_A8R8G8B8, -1, 4), testing::ExitedWithCode(1), "Invalid image size");
}

namespace
{
// A 10 x 10 destination of zeros and a 10 x 10 source whose pixel is
// 0xFF000000 | y << 8 | x, so every copied pixel names its origin.
struct BlitFixture : testing::Test
{
    GImage Destination, Source;
    void SetUp() override
    {
        MakeImage32(Destination, PF_A8R8G8B8, 10, 10, [](int32, int32) { return 0u; });
        // The 0xFF alpha makes even source pixel (0, 0) differ from the zeros of the destination,
        // so a copied pixel can always be told from an untouched one.
        MakeImage32(Source, PF_A8R8G8B8, 10, 10, [](int32 x, int32 y) { return 0xFF000000u | y << 8 | x; });
    }
    // Columns/rows of the destination that received something.
    void ExpectCopied(int32 x0, int32 y0, int32 x1, int32 y1, int32 shiftX, int32 shiftY)
    {
        // Visits all 100 pixels, so a write outside the expected rectangle fails as well as a
        // missing one. x1 and y1 are exclusive, and the shifts are source position minus
        // destination position.
        for (int32 y = 0; y < 10; ++y)
            for (int32 x = 0; x < 10; ++x)
            {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                const uint32 expected =
                    inside ? 0xFF000000u | uint32(y + shiftY) << 8 | uint32(x + shiftX) : 0u;
                EXPECT_EQ(GetPixel32(Destination, x, y), expected) << x << "," << y;
            }
    }
};
} // namespace

TEST_F(BlitFixture, ClipsAgainstTheTopLeftCorner)
{
    // dstX = -3: source columns 3.. land in column 0..
    Destination.Blit(-3, 0, 5, 4, Source, 1, 2);
    // Columns -3 to 1 are asked for and only 0 and 1 exist, so the width drops from 5 to 2. The
    // source start moves by the same 3 columns, from 1 to 4, which gives the shift of 4.
    ExpectCopied(0, 0, 2, 4, 4, 2);
}

TEST_F(BlitFixture, ClipsVerticallyToo)
{
    Destination.Blit(0, -3, 4, 10, Source, 0, 0);
    // Three of the ten rows lie above the image. Seven remain, and the first of them comes from
    // source row 3.
    ExpectCopied(0, 0, 4, 7, 0, 3);
}

TEST_F(BlitFixture, ClipsAgainstBothRightAndBottomEdges)
{
    // The destination edge limits the width, the source edge the height.
    Destination.Blit(7, 1, 100, 100, Source, 2, 4);
    // Width is min(10 - 7, 10 - 2) = 3 and height is min(10 - 1, 10 - 4) = 6, so the copy ends
    // before column 10 and row 7. The shifts are 2 - 7 = -5 and 4 - 1 = 3.
    ExpectCopied(7, 1, 10, 7, -5, 3);
    // Nothing at all when the rectangle lies outside.
    GImage untouched;
    MakeImage32(untouched, PF_A8R8G8B8, 10, 10, [](int32, int32) { return 0u; });
    // These three calls only touch an edge: the first starts at column 10, the second ends just
    // before column 0, and the third starts at the source's column 10. An off-by-one in the
    // clipping would copy a column here.
    untouched.Blit(10, 0, 5, 5, Source, 0, 0);
    untouched.Blit(-5, 0, 5, 5, Source, 0, 0);
    untouched.Blit(0, 0, 5, 5, Source, 10, 0);
    for (int32 y = 0; y < 10; ++y)
        for (int32 x = 0; x < 10; ++x)
            ASSERT_EQ(GetPixel32(untouched, x, y), 0u);
}

TEST_F(BlitFixture, NegativeSourceCoordinatesNeverReadOutside)
{
    // A negative source start pushes the destination start inwards by the same amount: source (0,
    // 0) lands at (2, 1), and the 5 x 5 rectangle shrinks to 3 x 4.
    Destination.Blit(0, 0, 5, 5, Source, -2, -1);
    ExpectCopied(2, 1, 5, 5, -2, -1);
}

TEST(ImageDeathTest, BlockAlignmentAndUnsupportedPairsStop)
{
    GImage source, packed;
    MakeImage32(source, PF_A8R8G8B8, 8, 8, [](int32 x, int32 y) { return Argb(255, x * 30, y * 30, 0); });
    packed.Create(PF_DXT1, 8, 8);
    // Offsets into a compressed image must be multiples of 4, because a block cannot be written in
    // part. Column 2 and row 1 each break this for the destination, and the blit from packed below
    // breaks it for the source.
    EXPECT_EXIT(packed.Blit(2, 0, 4, 4, source, 0, 0), testing::ExitedWithCode(1),
                "Invalid alignment for compressed format");
    EXPECT_EXIT(packed.Blit(0, 1, 4, 4, source, 0, 0), testing::ExitedWithCode(1),
                "Invalid alignment for compressed format");
    GImage back;
    back.Create(PF_A8R8G8B8, 8, 8);
    EXPECT_EXIT(back.Blit(0, 0, 4, 4, packed, 2, 0), testing::ExitedWithCode(1),
                "Invalid alignment for compressed format");

    GImage x1r5, argb;
    // The same format is tried on each side, since source and destination support are refused with
    // different messages.
    x1r5.Create(PF_X1R5G5B5, 2, 2);
    argb.Create(PF_A8R8G8B8, 2, 2);
    EXPECT_EXIT(argb.Blit(0, 0, 2, 2, x1r5, 0, 0), testing::ExitedWithCode(1),
                "Source pixel format not supported");
    EXPECT_EXIT(x1r5.Blit(0, 0, 2, 2, argb, 0, 0), testing::ExitedWithCode(1),
                "Destination pixel format not supported");
}

TEST(Image, BlitCompressesAlignedRectangles)
{
    GImage source, packed;
    MakeImage32(source, PF_A8R8G8B8, 8, 4, [](int32 x, int32 y) { return Argb(255, x * 30, y * 60, 200); });
    packed.Create(PF_DXT1, 12, 4);
    // The marker bytes show which of the three 8-byte blocks the blit writes. Column 4 is the
    // second block, so the first must keep its 0xAB.
    std::memset(packed.Data, 0xAB, size_t(packed.DataSize));
    // Width 6 at (4, 0): two blocks, the second from a 2-pixel remainder
    // whose missing columns repeat column 5.
    packed.Blit(4, 0, 6, 4, source, 0, 0);
    EXPECT_EQ(Bytes(packed.Data, 8), std::vector<uint8>(8, 0xAB));

    uint32 first[16], second[16];
    for (int i = 0; i < 16; ++i)
    {
        first[i] = GetPixel32(source, i % 4, i / 4);
        // The column is capped at 5: i % 4 of 0, 1, 2, 3 reads columns 4, 5, 5, 5.
        second[i] = GetPixel32(source, 4 + std::min(i % 4, 1), i / 4);
    }
    uint8 expected[8];
    // The expected bytes come from the encoder itself, so this test covers which pixels are
    // gathered and where the block is stored, not the quality of the compression.
    DxtEncodeAlphaBlock(first, expected);
    EXPECT_EQ(Bytes(packed.Data + 8, 8), Bytes(expected, 8));
    DxtEncodeAlphaBlock(second, expected);
    EXPECT_EQ(Bytes(packed.Data + 16, 8), Bytes(expected, 8));

    // Equal block formats copy whole blocks.
    GImage copy;
    copy.Create(PF_DXT1, 8, 4);
    // Source column 4 is block 1, so the copy starts 8 bytes into packed and takes two blocks, 16
    // bytes.
    copy.Blit(0, 0, 8, 4, packed, 4, 0);
    EXPECT_EQ(Bytes(copy.Data, 16), Bytes(packed.Data + 8, 16));
}

TEST(Image, CreateFromHandlesAlpha)
{
    GImage argb;
    MakeImage32(argb, PF_A8R8G8B8, 2, 1, [](int32 x, int32) { return x ? 0x12345678u : 0x00ABCDEFu; });
    GImage xrgb;
    // Going to X8R8G8B8 keeps the whole 32-bit word, so the top byte still holds the old alpha,
    // 0x12 in the second pixel.
    xrgb.CreateFrom(PF_X8R8G8B8, argb);
    EXPECT_EQ(GetPixel32(xrgb, 0, 0), 0x00ABCDEFu);
    EXPECT_EQ(GetPixel32(xrgb, 1, 0), 0x12345678u);
    GImage opaque;
    // Going back, the top byte of an X8R8G8B8 pixel does not count as alpha. It is replaced by
    // 0xFF, whatever it held.
    opaque.CreateFrom(PF_A8R8G8B8, xrgb);
    EXPECT_EQ(GetPixel32(opaque, 0, 0), 0xFFABCDEFu);
    EXPECT_EQ(GetPixel32(opaque, 1, 0), 0xFF345678u);
}

TEST(Image, PerPixelHelpers)
{
    GImage image;
    // Alpha varies with x and blue with y, so pixel (2, 1) starts with alpha 20 and blue 1. Only
    // the alpha may change in the next step.
    MakeImage32(image, PF_A8R8G8B8, 3, 2, [](int32 x, int32 y) { return Argb(x * 10, 0x81, 0x40, y); });
    image.SetAlphaOpaque();
    EXPECT_EQ(GetPixel32(image, 2, 1), 0xFF814001u);

    // Half of each byte plus half of the colour's, alpha kept.
    image.BlendWithColor(0x00FF0203);
    // Each half is rounded down before the sum: red is 0x40 + 0x7F = 0xBF, where halving the sum
    // would give 0xC0. Green is 0x20 + 0x01 and blue is 0 + 1.
    EXPECT_EQ(GetPixel32(image, 2, 1), 0xFFBF2101u);

    // The word is stored as given, alpha byte included.
    image.FillRaw32(0x01020304);
    EXPECT_EQ(GetPixel32(image, 0, 0), 0x01020304u);
    EXPECT_EQ(GetPixel32(image, 2, 1), 0x01020304u);

    // Formats the helpers do not handle are left as they are.
    GImage xrgb;
    MakeImage32(xrgb, PF_X8R8G8B8, 1, 1, [](int32, int32) { return 0x11223344u; });
    xrgb.SetAlphaOpaque();
    xrgb.BlendWithColor(0xFFFFFFFF);
    EXPECT_EQ(GetPixel32(xrgb, 0, 0), 0x11223344u);

    // Grey picture and white: alpha becomes the grey level.
    GImage grey;
    MakeImage32(grey, PF_A8R8G8B8, 2, 1, [](int32 x, int32) { return x ? 0xFF808080u : 0xFF202020u; });
    // The argument supplies the new colour and the old red the new alpha, so 0xFF202020 becomes
    // 0x20FFFFFF and the former alpha is lost.
    grey.AlphaFromRed(0xFFFFFF);
    EXPECT_EQ(GetPixel32(grey, 0, 0), 0x20FFFFFFu);
    EXPECT_EQ(GetPixel32(grey, 1, 0), 0x80FFFFFFu);
}

TEST(Image, BlendWithColorTintsOnlyTheColourWordsOfBlocks)
{
    // Two DXT5 blocks side by side plus a second block row.
    GImage packed;
    // 5 x 5 rounds up to 2 x 2 blocks of 16 bytes, which gives the four blocks checked below.
    packed.Create(PF_DXT5, 5, 5);
    for (int32 i = 0; i < packed.DataSize; ++i)
        packed.Data[i] = uint8(i * 7);
    std::vector<uint8> before = Bytes(packed.Data, size_t(packed.DataSize));
    // Red 0xFF, green 0x84, blue 0x10 -> 5:6:5 0xFC22 -> half 0x7E11 & 0x7BEF = 0x7A01.
    packed.BlendWithColor(0x00FF8410);
    for (int32 block = 0; block < 4; ++block)
        for (int32 k = 0; k < 16; ++k)
        {
            const int32 at = block * 16 + k;
            // In a DXT5 block the two 5:6:5 colour words start at bytes 8 and 10. The alpha data
            // before them and the colour indices after them must stay unchanged; bytes 9 and 11
            // are covered by the word comparison.
            if (k == 8 || k == 10)
            {
                const uint32 e = before[at] | before[at + 1] << 8;
                // After the shift, the lowest bit of red and of green sits in the field below it.
                // The mask 0x7BEF clears those bits, so each field is halved on its own.
                const uint32 v = ((e >> 1) & 0x7BEF) + 0x7A01;
                EXPECT_EQ(packed.Data[at] | packed.Data[at + 1] << 8, int(v & 0xFFFF)) << at;
            }
            else if (k != 9 && k != 11)
            {
                EXPECT_EQ(packed.Data[at], before[at]) << at;
            }
        }

    GImage dxt1;
    dxt1.Create(PF_DXT1, 4, 4);
    // A DXT1 block has no alpha part, so its colour words are at bytes 0 and 2: 0xF800 and 0x001F,
    // low byte first. Halved and masked they are 0x7800 and 0x000F, and adding 0x000F gives 0x780F
    // and 0x001E.
    const uint8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4};
    std::memcpy(dxt1.Data, block, 8);
    dxt1.BlendWithColor(0x000000FF); // blue: half = 0x000F
    EXPECT_EQ(Bytes(dxt1.Data, 8), (std::vector<uint8>{0x0F, 0x78, 0x1E, 0x00, 1, 2, 3, 4}));
}

TEST(ImageDeathTest, AlphaFromRedNeedsFormat2)
{
    GImage image;
    // The pixel format decides, not the pixel size: X8R8G8B8 also has 32 bits per pixel and is
    // still refused.
    image.Create(PF_X8R8G8B8, 1, 1);
    EXPECT_EXIT(image.AlphaFromRed(0), testing::ExitedWithCode(1), "Only 32 bit image can be converted");
}

namespace
{
// Builds a record of three 32-bit header fields followed by pixel bytes. pixelBytes is independent
// of the header, so a record can promise more data than it holds.
std::string ImageRecord(uint32 width, uint32 height, uint32 format, size_t pixelBytes)
{
    std::string bytes;
    PutU32(bytes, width);
    PutU32(bytes, height);
    PutU32(bytes, format);
    for (size_t i = 0; i < pixelBytes; ++i)
        bytes.push_back(char(i * 13));
    return bytes;
}
} // namespace

TEST(ImageLoad, ReadsHeaderAndPixels)
{
    // 3 x 2 pixels of 3 bytes make 18, so Load must work out the length from the header and stop
    // there.
    GTestMemoryStream stream(ImageRecord(3, 2, PF_R8G8B8, 18) + "tail");
    GImage image;
    image.Load(stream);
    EXPECT_EQ(image.Format, PF_R8G8B8);
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(image.Pitch, 9);
    EXPECT_EQ(image.Data[17], uint8(17 * 13));
    EXPECT_EQ(stream.ReadTotal, 12u + 18u); // the tail is left for the next reader

    GTestMemoryStream packed(ImageRecord(5, 5, PF_DXT1, 32));
    GImage dxt;
    dxt.Load(packed);
    EXPECT_EQ(dxt.DataSize, 32);
    EXPECT_TRUE(dxt.BlockCompressed);
}

// Images arrive inside maps from other players: a bad header is refused
// with a message before anything is allocated.
TEST(ImageLoad, RefusesBadHeadersWithoutAllocating)
{
    struct Case
    {
        const char* Name;
        std::string Bytes;
        const char* Message;
    };
    // Each message shows which check stops the load. The short header has 10 bytes, so width and
    // height are read and 2 bytes remain for the format. The short pixels case lacks one of 4 x 4
    // x 4 = 64 bytes. The format is printed unsigned, so 0xFFFFFFF0 appears as 4294967280 and not
    // as -16.
    const Case cases[] = {
        {"short pixels", ImageRecord(4, 4, PF_A8R8G8B8, 63), "Read failed: Expected 64 bytes, read 63."},
        {"short header", ImageRecord(4, 4, PF_A8R8G8B8, 0).substr(0, 10),
         "Read failed: Expected 4 bytes, read 2."},
        {"huge", ImageRecord(0x7FFFFFFF, 0x7FFFFFFF, PF_A8R8G8B8, 16),
         "Invalid image size (2147483647 x 2147483647)"},
        {"size over 2 GB", ImageRecord(65536, 65536, PF_A8R8G8B8, 16), "Invalid image size (65536 x 65536)"},
        {"inconsistent", ImageRecord(1000, 1000, PF_L8, 10), "Read failed: Expected 1000000 bytes, read 10."},
        {"zero width", ImageRecord(0, 16, PF_L8, 16), "Invalid image size (0 x 16)"},
        {"format 0", ImageRecord(1, 1, 0, 4), "Invalid image pixel format (0)"},
        {"unsized format", ImageRecord(1, 1, PF_YUY2, 4), "Invalid image pixel format (31)"},
        {"format out of range", ImageRecord(1, 1, 0xFFFFFFF0u, 4), "Invalid image pixel format (4294967280)"},
    };
    for (const Case& c : cases)
    {
        GTestMemoryStream stream(c.Bytes);
        GImage image;
        try
        {
            image.Load(stream);
            ADD_FAILURE() << c.Name << ": loaded";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), c.Message) << c.Name;
        }
        EXPECT_EQ(image.Buffer, nullptr) << c.Name;
        EXPECT_EQ(image.Data, nullptr) << c.Name;
        // At most the 12 header bytes may be consumed, so missing pixel data has to be noticed
        // before any of it is read.
        EXPECT_LE(stream.ReadTotal, 12u) << c.Name;
    }
}
