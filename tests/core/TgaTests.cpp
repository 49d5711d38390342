/*
 * Checks how GImage reads and writes TGA files, first with byte strings built by hand and then,
 * where it is installed, with ImageMagick. Load tests build a file from a header description and
 * counting bytes, load it, and compare format, pitch and rows. Save tests read the written file
 * back as raw bytes or as an image. Warnings are checked in the log file, which the fixture opens
 * before the test body and closes after it. The ImageMagick tests bring both sides to R, G, B, A
 * bytes, top row first, before comparing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ImageTestSupport.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "support/TempDir.h"

namespace
{
// The tests fill this by position, as in {0, 0, 2, 0, 0, 2, 2, 32, 0x08}, so moving or inserting a
// field would silently change what those lists mean.
struct TgaHeader
{
    uint8 IdLength = 0;
    uint8 ColourMapType = 0;
    uint8 ImageType = 2;
    uint16 ColourMapLength = 0;
    uint16 XOrigin = 0;
    uint16 Width = 2;
    uint16 Height = 2;
    uint8 Depth = 32;
    // The low four bits count alpha bits, 0x10 means right-to-left and 0x20 means top row first.
    // So 0x08 is 8 alpha bits with the bottom row first, and 0x28 the same with the top row first.
    uint8 Descriptor = 0x08;
};

std::string TgaFile(const TgaHeader& h, const std::string& pixels)
{
    std::string out(18, '\0');
    out[0] = char(h.IdLength);
    out[1] = char(h.ColourMapType);
    out[2] = char(h.ImageType);
    out[5] = char(h.ColourMapLength);
    out[6] = char(h.ColourMapLength >> 8);
    out[8] = char(h.XOrigin);
    // TGA stores 16-bit numbers low byte first: a width of 4000 (0x0FA0) puts A0 at 12 and 0F at
    // 13.
    out[12] = char(h.Width);
    out[13] = char(h.Width >> 8);
    out[14] = char(h.Height);
    out[15] = char(h.Height >> 8);
    out[16] = char(h.Depth);
    out[17] = char(h.Descriptor);
    // With IdLength 20 the pixels start at byte 38. A loader that did not skip the field would
    // find 'I' (73) where the test expects 1.
    out += std::string(h.IdLength, 'I');
    return out + pixels;
}

// count bytes 1, 2, 3, ...
std::string Counting(size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s.push_back(char(i + 1));
    return s;
}

// Each test logs into its own scratch folder, so warnings can be read back.
class TgaTest : public testing::Test
{
protected:
    void SetUp() override { GLogger::OpenLogFile((Dir / "test.log").c_str(), nullptr, 1); }
    void TearDown() override { GLogger::CloseLogFile(); }
    // Closes the log so that its text is in the file before reading, then opens it again, because
    // the test may log more and TearDown closes it.
    std::string Log()
    {
        GLogger::CloseLogFile();
        std::string text = ReadWholeFile(Dir / "test.log");
        GLogger::OpenLogFile((Dir / "test.log").c_str(), nullptr, 1);
        return text;
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = Dir / name;
        WriteWholeFile(path, bytes);
        return path;
    }
    // Google Test builds a new fixture object for each test, so no test sees another's files.
    TempDir Dir;
};
} // namespace

TEST_F(TgaTest, LoadsTheUncompressedVariants)
{
    struct Case
    {
        const char* Name;
        TgaHeader Header;
        GPixelFormat Format;
        // Bytes from one picture row to the row below it. It is negative for a bottom-up file,
        // where Data points at the last stored row and lower picture rows lie at lower addresses.
        int32 Pitch;
        int RowOfTopInFile; // which stored row is the picture's top row
    };
    const Case cases[] = {
        {"32-bit bottom-up with alpha", {0, 0, 2, 0, 0, 2, 2, 32, 0x08}, PF_A8R8G8B8, -8, 1},
        {"32-bit top-down without alpha", {0, 0, 2, 0, 0, 2, 2, 32, 0x20}, PF_X8R8G8B8, 8, 0},
        {"24-bit, right-to-left flag ignored", {0, 0, 2, 0, 0, 2, 2, 24, 0x30}, PF_R8G8B8, 6, 0},
        {"16-bit", {0, 0, 2, 0, 0, 2, 2, 16, 0x21}, PF_X1R5G5B5, 4, 0},
        {"grey bottom-up", {0, 0, 3, 0, 0, 2, 2, 8, 0x00}, PF_L8, -2, 1},
        {"image-ID field skipped", {20, 0, 2, 0, 0, 2, 2, 24, 0x20}, PF_R8G8B8, 6, 0},
    };
    for (const Case& c : cases)
    {
        const int32 rowBytes = 2 * c.Header.Depth / 8;
        const std::string path = Write("v.tga", TgaFile(c.Header, Counting(size_t(rowBytes) * 2)));
        GImage image;
        ASSERT_TRUE(image.LoadTGA(path.c_str(), "TgaTest")) << c.Name;
        EXPECT_EQ(image.Format, c.Format) << c.Name;
        EXPECT_EQ(image.Width, 2) << c.Name;
        EXPECT_EQ(image.Pitch, c.Pitch) << c.Name;
        // The top row holds the bytes of the stored row the origin names.
        EXPECT_EQ(image.Data[0], uint8(1 + rowBytes * c.RowOfTopInFile)) << c.Name;
        // One step of Pitch must reach the other stored row in either direction. In the bottom-up
        // 32-bit case Data[0] is 1 + 8 * 1 = 9 and Data[-8] is 1 + 8 * 0 = 1.
        EXPECT_EQ(image.Data[image.Pitch], uint8(1 + rowBytes * (1 - c.RowOfTopInFile))) << c.Name;
    }
    EXPECT_EQ(Log().find("Warning"), std::string::npos);
}

TEST_F(TgaTest, RefusesWithWarnings)
{
    // Exactly the pixels of a 2 x 2 picture at 32 bits, 2 * 2 * 4 = 16 bytes, so 32-bit cases of
    // that size with a bad header cannot fail for missing data instead.
    const std::string pixels16 = Counting(16);
    struct Case
    {
        const char* Name;
        std::string Bytes;
        std::string Message; // after the file name (or caller name)
    };
    // Descriptor 0x18 is refused because 16 + 8 is read as a count of 24 alpha bits. The 65535 x
    // 65535 picture would need about 17 GB, while 4000 * 4000 * 4 = 64000000 bytes is an
    // acceptable size, so that case gets past the header and fails when the data runs out.
    const Case cases[] = {
        {"4 alpha bits", TgaFile({0, 0, 2, 0, 0, 2, 2, 32, 0x04}, pixels16), ": Invalid TGA file format"},
        {"right-to-left 32-bit reads 24 alpha bits", TgaFile({0, 0, 2, 0, 0, 2, 2, 32, 0x18}, pixels16),
         ": Invalid TGA file format"},
        {"grey 16-bit", TgaFile({0, 0, 3, 0, 0, 2, 2, 16, 0x00}, pixels16), ": Invalid TGA file format"},
        {"run-length", TgaFile({0, 0, 10, 0, 0, 2, 2, 32, 0x08}, pixels16), ": Invalid TGA header format"},
        {"colour map", TgaFile({0, 1, 2, 0, 0, 2, 2, 32, 0x08}, pixels16), ": Invalid TGA header format"},
        {"colour-map length", TgaFile({0, 0, 2, 4, 0, 2, 2, 32, 0x08}, pixels16),
         ": Invalid TGA header format"},
        {"x origin", TgaFile({0, 0, 2, 0, 3, 2, 2, 32, 0x08}, pixels16), ": Invalid TGA header format"},
        {"zero width", TgaFile({0, 0, 2, 0, 0, 0, 2, 32, 0x08}, pixels16), ": Invalid TGA header format"},
        {"over 2 GB", TgaFile({0, 0, 2, 0, 0, 65535, 65535, 32, 0x08}, pixels16),
         ": Invalid TGA header format"},
        {"truncated pixels", TgaFile({0, 0, 2, 0, 0, 2, 2, 32, 0x08}, Counting(10)),
         "Read failed: Expected 16 bytes, read 10."},
        {"header promises much more", TgaFile({0, 0, 2, 0, 0, 4000, 4000, 32, 0x08}, pixels16),
         "Read failed: Expected 64000000 bytes, read 16."},
        {"truncated header", std::string(10, '\0'), "Read failed: Expected 18 bytes, read 10."},
    };
    for (const Case& c : cases)
    {
        const std::string path = Write("bad.tga", c.Bytes);
        GImage image;
        EXPECT_FALSE(image.LoadTGA(path.c_str(), "TgaTest")) << c.Name;
        EXPECT_EQ(image.Buffer, nullptr) << c.Name;
        const std::string log = Log();
        // rfind at position 0 can match at the start alone, so this is a prefix test. Read
        // failures name the caller and quote the path; header and format refusals begin with the
        // path.
        const bool readError = c.Message.rfind("Read failed", 0) == 0;
        const std::string expected =
            readError ? "<Warning> TgaTest: Error loading file \"" + path + "\": " + c.Message
                      : "<Warning> " + path + c.Message;
        EXPECT_NE(log.find(expected + "\r\n"), std::string::npos) << c.Name << "\n" << log;
        EXPECT_NE(log.find("GImage::LoadTGA: <Warning>"), std::string::npos) << c.Name;
    }
}

TEST_F(TgaTest, MissingFileWithoutCallerIsAQuietFalse)
{
    GImage image;
    // With a null caller name, a file that is not there gives false and no warning, so callers can
    // probe for optional files.
    EXPECT_FALSE(image.LoadTGA((Dir / "missing.tga").c_str(), nullptr));
    EXPECT_EQ(Log().find("Warning"), std::string::npos);
}

TEST_F(TgaTest, SavesTopDownAndLoadsBack)
{
    struct Case
    {
        GPixelFormat Format;
        uint8 Type, Depth, Descriptor;
        GPixelFormat LoadsAs;
    };
    const Case cases[] = {
        {PF_R8G8B8, 2, 24, 0x20, PF_R8G8B8},
        {PF_A8R8G8B8, 2, 32, 0x28, PF_A8R8G8B8},
        {PF_X8R8G8B8, 2, 32, 0x20, PF_X8R8G8B8},
        {PF_L8, 3, 8, 0x20, PF_L8},
        // 5:6:5 is written as 16-bit true colour and reads back as 1:5:5:5.
        {PF_R5G6B5, 2, 16, 0x20, PF_X1R5G5B5},
    };
    for (const Case& c : cases)
    {
        GImage image;
        image.Create(c.Format, 3, 2);
        // The largest case has 3 * 2 * 4 = 24 bytes and ends in 23 * 11 + 1 = 254, so no value
        // repeats and a moved byte shows up.
        for (int32 i = 0; i < image.DataSize; ++i)
            image.Data[i] = uint8(i * 11 + 1);
        const std::string path = Dir / "out.tga";
        ASSERT_TRUE(image.SaveTGA(path.c_str(), "TgaTest")) << c.Format;
        const std::string file = ReadWholeFile(path);
        ASSERT_EQ(file.size(), 18u + size_t(image.DataSize)) << c.Format;
        std::string header(18, '\0');
        header[2] = char(c.Type);
        header[12] = 3; // width
        header[14] = 2; // height
        header[16] = char(c.Depth);
        header[17] = char(c.Descriptor);
        EXPECT_EQ(file.substr(0, 18), header) << c.Format;
        EXPECT_EQ(file.substr(18), std::string(reinterpret_cast<char*>(image.Data), size_t(image.DataSize)));

        GImage back;
        ASSERT_TRUE(back.LoadTGA(path.c_str(), "TgaTest")) << c.Format;
        EXPECT_EQ(back.Format, c.LoadsAs);
        // The raw bytes must survive even where the format does not: 5:6:5 pixels come back with
        // the same bits as PF_X1R5G5B5.
        EXPECT_EQ(Bytes(back.Data, size_t(back.DataSize)), Bytes(image.Data, size_t(image.DataSize)));
    }
    EXPECT_FALSE(std::filesystem::exists(Dir / "out.tga.tmp"));
}

TEST_F(TgaTest, BottomUpImagesRoundTripInPictureOrder)
{
    // A bottom-up file loads with a negative Pitch; saving writes it
    // top-down, and the rows read in the same top-to-bottom order.
    const std::string path = Write("up.tga", TgaFile({0, 0, 2, 0, 0, 2, 3, 32, 0x08}, Counting(24)));
    GImage image;
    ASSERT_TRUE(image.LoadTGA(path.c_str(), "TgaTest"));
    ASSERT_LT(image.Pitch, 0);
    const std::string copy = Dir / "copy.tga";
    ASSERT_TRUE(image.SaveTGA(copy.c_str(), "TgaTest"));
    const std::string file = ReadWholeFile(copy);
    EXPECT_EQ(uint8(file[17]), 0x28);
    // The file stores bytes 1-8, 9-16 and 17-24 from the bottom row up, so the top-down copy must
    // hold 17-24, 9-16, 1-8.
    EXPECT_EQ(file.substr(18),
              Counting(24).substr(16, 8) + Counting(24).substr(8, 8) + Counting(24).substr(0, 8));
    GImage back;
    ASSERT_TRUE(back.LoadTGA(copy.c_str(), "TgaTest"));
    for (int32 y = 0; y < 3; ++y)
        for (int32 x = 0; x < 2; ++x)
            EXPECT_EQ(GetPixel32(back, x, y), GetPixel32(image, x, y));
}

TEST_F(TgaTest, SaveRefusals)
{
    GImage packed;
    packed.Create(PF_DXT1, 4, 4);
    EXPECT_FALSE(packed.SaveTGA((Dir / "p.tga").c_str(), "TgaTest"));
    EXPECT_NE(Log().find("<Warning> TgaTest: Invalid pixel format\r\n"), std::string::npos);

    GImage image;
    image.Create(PF_L8, 2, 2);
    const std::string unwritable = Dir / "no/such/folder/x.tga";
    EXPECT_FALSE(image.SaveTGA(unwritable.c_str(), nullptr));
    // A null caller name silences the load of a missing file, but a failed save still warns, with
    // nothing before the colon.
    EXPECT_NE(Log().find("<Warning> : Can't save file \"" + unwritable + "\"\r\n"), std::string::npos);

    // An existing file is replaced whole.
    const std::string existing = Write("old.tga", std::string(1000, 'x'));
    ASSERT_TRUE(image.SaveTGA(existing.c_str(), "TgaTest"));
    EXPECT_EQ(ReadWholeFile(existing).size(), 18u + 4u);
}

TEST_F(TgaTest, SavingNeverWritesThroughALinkAtTheOldTemporaryName)
{
    const std::string victim = Write("victim.txt", "precious");
    const std::string path = Dir / "shot.tga";
    // Writing through this link would put the picture into victim.txt, and renaming the link into
    // place would make the saved file itself a link. The checks below rule out both.
    std::filesystem::create_symlink(victim, path + ".tmp");
    GImage image;
    image.Create(PF_L8, 2, 2);
    ASSERT_TRUE(image.SaveTGA(path.c_str(), "TgaTest"));
    EXPECT_EQ(ReadWholeFile(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadWholeFile(path).size(), 18u + 4u);
}

// ---------------------------------------------------------------- ImageMagick

namespace
{
bool HaveImageMagick()
{
    return std::system("command -v convert >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0;
}

// Runs a shell command; returns its standard output, or fails the test.
std::string RunTool(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
    {
        // ADD_FAILURE and EXPECT_EQ record a failure and go on. The ASSERT macros return without a
        // value, so they cannot be used in a function that returns a string.
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    size_t n;
    // Appends by count, because raw pixel output may contain zero bytes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

// Compares two RGBA byte strings, naming the first differing pixel.
void ExpectSamePixels(const std::string& got, const std::string& expected, const char* label)
{
    // Equal sizes keep expected[i] in range below. A fatal failure here leaves this helper but not
    // the calling test.
    ASSERT_EQ(got.size(), expected.size()) << label;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
        {
            ADD_FAILURE() << label << ": pixel " << i / 4 << " channel " << i % 4 << " is "
                          << int(uint8(got[i])) << ", expected " << int(uint8(expected[i]));
            return;
        }
}

// A picture's pixels as R, G, B, A bytes, top row first.
std::string Rgba(const GImage& image)
{
    std::string out;
    for (int32 y = 0; y < image.Height; ++y)
        for (int32 x = 0; x < image.Width; ++x)
        {
            // Data points at the top row, so this works for both signs of Pitch: with Pitch -20,
            // row 2 starts at Data - 40.
            const uint8* p = image.Data + int64(y) * image.Pitch + int64(x) * image.PixelSize;
            // Colour bytes lie in memory as B, G, R, A, hence the order 2, 1, 0. Formats without
            // alpha get 255, which is how ImageMagick writes an opaque pixel.
            switch (image.Format)
            {
            case PF_L8:
                out += std::string(3, char(p[0])) + char(255);
                break;
            case PF_R8G8B8:
            case PF_X8R8G8B8:
                out += std::string{char(p[2]), char(p[1]), char(p[0]), char(255)};
                break;
            // Reads a fourth byte as alpha, so a format that lands here must have 32 bits per
            // pixel.
            default:
                out += std::string{char(p[2]), char(p[1]), char(p[0]), char(p[3])};
            }
        }
    return out;
}
} // namespace

TEST_F(TgaTest, ReadsFilesWrittenByImageMagick)
{
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not on PATH";

    // A 5 x 3 picture with distinct colours and alphas, as a PAM file.
    std::string pam = "P7\nWIDTH 5\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::string source;
    for (int i = 0; i < 15; ++i)
        source += std::string{char(i * 17), char(255 - i * 9), char(i * 5 + 3), char(i * 16 + 15)};
    const std::string in = Write("in.pam", pam + source);
    std::string pgm = "P5\n5 3\n255\n";
    for (int i = 0; i < 15; ++i)
        pgm.push_back(char(i * 18));
    const std::string grey = Write("in.pgm", pgm);

    struct Variant
    {
        const char* Name;
        std::string Command;
        GPixelFormat Format;
    };
    const Variant variants[] = {
        {"32-bit", "convert " + in + " " + (Dir / "a32.tga"), PF_A8R8G8B8},
        {"32-bit top-left", "convert " + in + " -orient TopLeft " + (Dir / "a32top.tga"), PF_A8R8G8B8},
        {"24-bit", "convert " + in + " -alpha off " + (Dir / "a24.tga"), PF_R8G8B8},
        {"grey", "convert " + grey + " " + (Dir / "g8.tga"), PF_L8},
    };
    bool sawBottomUp = false;
    for (const Variant& v : variants)
    {
        RunTool(v.Command);
        // The output path is the last word of the command, provided that it contains no space.
        const std::string file = v.Command.substr(v.Command.rfind(' ') + 1);
        GImage image;
        ASSERT_TRUE(image.LoadTGA(file.c_str(), "TgaTest")) << v.Name;
        EXPECT_EQ(image.Format, v.Format) << v.Name;
        EXPECT_EQ(image.Width, 5) << v.Name;
        EXPECT_EQ(image.Height, 3) << v.Name;
        sawBottomUp |= image.Pitch < 0;
        // ImageMagick's own reading of the file, turned to the picture's
        // true orientation.
        const std::string reference = RunTool("convert " + file + " -auto-orient -depth 8 rgba:-");
        ExpectSamePixels(Rgba(image), reference, v.Name);
        // These files can also be compared with the original bytes. The 24-bit file has lost its
        // alpha and the grey one comes from another picture, so neither could match source.
        if (v.Format == PF_A8R8G8B8 && image.Pitch > 0)
        {
            ExpectSamePixels(Rgba(image), source, v.Name);
        }
    }
    // At least one file must have been bottom-up, or this test never exercised a negative Pitch.
    EXPECT_TRUE(sawBottomUp);
}

TEST_F(TgaTest, FilesWeWriteOpenInImageMagick)
{
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not on PATH";

    struct Case
    {
        GPixelFormat Format;
        const char* Type;
    };
    // More than 256 colours, so identify does not call it a palette picture.
    // (X8R8G8B8 is left out: ImageMagick reads a 32-bit file with 0 alpha
    // bits as having alpha anyway.)
    for (const Case& c :
         {Case{PF_A8R8G8B8, "TrueColorAlpha"}, Case{PF_R8G8B8, "TrueColor"}, Case{PF_L8, "Grayscale"}})
    {
        GImage argb, image;
        // One channel follows x and another follows y, so the 40 * 17 = 680 pixels all differ. The
        // first three values reach at most 155, 234 and 240; the last can reach 321 and is masked
        // to a byte.
        MakeImage32(argb, PF_A8R8G8B8, 40, 17,
                    [](int32 x, int32 y) {
                        return Argb(uint32(100 + x + y), uint32(x * 6), uint32(y * 15),
                                    uint32((x * 7 + y * 3) & 255));
                    });
        if (c.Format == PF_L8)
        {
            image.Create(PF_L8, 40, 17);
            for (int32 y = 0; y < 17; ++y)
                for (int32 x = 0; x < 40; ++x)
                    image.Data[y * 40 + x] = uint8(x * 6 + y);
        }
        else
        {
            image.CreateFrom(c.Format, argb);
        }
        const std::string path = Dir / "ours.tga";
        ASSERT_TRUE(image.SaveTGA(path.c_str(), "TgaTest"));
        EXPECT_EQ(RunTool("identify -format \"%w %h %[type]\" " + path), std::string("40 17 ") + c.Type)
            << c.Type;
        ExpectSamePixels(RunTool("convert " + path + " -auto-orient -depth 8 rgba:-"), Rgba(image), c.Type);
    }
}
