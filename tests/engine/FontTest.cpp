// The engine's font table (sharing by name, references, the makers by
// extension), measuring and line breaking of sheet and system fonts, and the
// cursor set with its sheet, on the recording device.

#include <cstring>
#include <fstream>
#include <string>

#include "StartedEngineSupport.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"
#include "engine/resources/Texture.h"
#include "platform/FontFace.h"

namespace
{
// Runs a started engine against small font and cursor files that each test writes itself, then
// compares handles, glyph tables, widths and exit messages with hand-computed values. Helpers
// build a sheet image and a matching description in the fixture's directory, and both must be on
// disk before the engine is asked to load the name. A load hands back a handle, which the tests
// use to reach the font object and the measuring calls. Handles count references, so tests pair
// loads with releases, and several then check that the object is gone. Refusals end the process
// and are therefore checked in child processes.
std::u16string Wide(const char* text)
{
    // The cast through uint8 keeps a byte above 0x7F from being sign-extended where char is
    // signed: 0xE9 becomes 0x00E9, not 0xFFE9.
    std::u16string out;
    for (const char* c = text; *c != 0; ++c)
        out.push_back(char16_t(uint8(*c)));
    return out;
}

// Adds writers for the input files to the started engine. Names are relative to Dir, and a name
// with a folder in it needs that folder created first.
class FontTest : public StartedEngineTest
{
protected:
    void PutFile(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the engine can open the complete file straight away. Binary mode keeps line feeds as
        // given.
        std::ofstream((Dir / name).c_str(), std::ios::binary) << text;
    }

    // Writes a record in the engine's own text form, so the record's type must be known to
    // GRTTIOf. A failed ASSERT leaves only this helper; the calling test goes on.
    template <typename Record> void PutRecord(const std::string& name, const Record& record)
    {
        ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / name).c_str(), GRTTIOf<Record>(), &record, nullptr));
    }

    // The rectangle is in sheet pixels and the id becomes the glyph's index in the loaded font's
    // table, which is also the character code when text is measured.
    static GGlyphInfo Glyph(int x, int y, int width, int height, int id, int xOffset = 0, int yOffset = 0,
                            int adjust = 0)
    {
        GGlyphInfo g;
        g.X = x;
        g.Y = y;
        g.Width = width;
        g.Height = height;
        g.ResID = id;
        g.XOffset = xOffset;
        g.YOffset = yOffset;
        g.WidthAdjust = adjust;
        return g;
    }

    // An A8R8G8B8 sheet whose pixel (x, y) is pixel(x, y).
    template <typename Pixel> void PutTga(const std::string& name, int width, int height, Pixel pixel)
    {
        GImage image;
        image.Create(PF_A8R8G8B8, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The callback gives 0xAARRGGBB values, and their four bytes are copied unchanged
                // into the image.
                const uint32 value = pixel(x, y);
                std::memcpy(image.PixelAddress(x, y), &value, 4);
            }
        ASSERT_TRUE(image.SaveTGA((Dir / name).c_str(), "test"));
    }

    // A ".gui" text font on a 128 x 16 sheet: every printable character
    // 32..126 is 8 pixels wide (advance 8 - adjust), the space 12 tall.
    void PutTextFont(const std::string& name, int adjust = 0)
    {
        PutTga(name + ".tga", 128, 16, [](int, int) { return 0xFFFFFFFFu; });
        GFontInfo info;
        info.ResourceHeader = "test font";
        info.LineHeight = 14;
        // The column is (c % 16) * 8, so 'A' (65) starts at x = 8 and the last column ends at 128,
        // the sheet's width. Characters 16 apart share a rectangle, which does no harm because the
        // sheet is plain white and the tests look at sizes only.
        for (int c = 32; c < 127; ++c)
            info.Glyphs.Add(Glyph(c % 16 * 8, 0, 8, c == 32 ? 12 : 10, c, 0, 0, adjust));
        PutRecord(name + ".gui", info);
    }
};

TEST_F(FontTest, SheetFontIsSharedByNameAndFreedAtTheLastRelease)
{
    PutTextFont("sans");
    uint32 first = 0;
    uint32 second = 0;
    EXPECT_NE(Engine->LoadFont(first, "sans.gui"), 0u);
    // The second load finds the name in the table and adds a reference instead of reading the file
    // again, hence the same handle and a count of 2.
    EXPECT_EQ(Engine->LoadFont(second, "sans.gui"), first);
    GFont* font = Engine->GetFont(first);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetRefCount(), 2);
    EXPECT_NE(Log().find("Loading font: sans.gui"), std::string::npos);
    // The table runs from 0 to the highest ResID, 126, which makes 127 entries. Indexes the
    // description does not name, such as 31, stay in it with an advance of 0.
    EXPECT_EQ(font->Glyphs.GetCount(), 127);
    EXPECT_EQ(font->Glyphs[31].Advance, 0);
    EXPECT_EQ(Engine->GetFontLineHeight(first), 14);
    // 12 is the height of the space, the tallest glyph here; the others are 10. It is separate
    // from the line height of 14, which comes from the record.
    EXPECT_EQ(Engine->GetFontHeight(first), 12);
    const uint32 texture = Engine->GetFontTexture(first);
    EXPECT_NE(texture, 0u);
    int width = 0, height = 0;
    Engine->GetTextureSize(texture, width, height);
    EXPECT_EQ(width, 128);

    uint32 third = 0;
    Engine->AddFontRef(third, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(font->GetRefCount(), 3);
    // The three references are interchangeable: releasing the same handle three times gives back
    // those of first, second and third. The font has to survive the first two releases and go with
    // the last.
    Engine->ReleaseFont(first);
    Engine->ReleaseFont(first);
    EXPECT_EQ(Engine->GetFont(first), font);
    Engine->ReleaseFont(first);
    EXPECT_EQ(Engine->GetFont(first), nullptr);
    EXPECT_EQ(Engine->GetFontTexture(first), 0u);
    // The font gave its texture back with it.
    EXPECT_EQ(Engine->GetTextureObject(texture), nullptr);

    // Invalid handles are ignored by the reference operations.
    uint32 none = 7;
    EXPECT_EQ(Engine->AddFontRef(none, 0), 0u);
    Engine->ReleaseFont(0);
    Engine->ReleaseFont(99);
    // An empty or null name yields handle 0 and lets the process run on, unlike the name of a
    // missing file, which stops it.
    EXPECT_EQ(Engine->LoadFont(none, ""), 0u);
    EXPECT_EQ(Engine->LoadFont(none, nullptr), 0u);
}

TEST_F(FontTest, GuiGlyphRectanglesAndLaterDuplicatesWin)
{
    PutTga("sheet.tga", 300, 200, [](int, int) { return 0x80FF0000u; });
    GFontInfo info;
    info.LineHeight = 20;
    // Traced through the checks below: U runs from 10 / 300 to (10 + 30) / 300, the quad from the
    // offset 1 to 1 + 30 = 31, and the advance is the width plus the adjustment, 30 - 2 = 28.
    info.Glyphs.Add(Glyph(10, 20, 30, 40, 5, 1, 2, -2));
    info.Glyphs.Add(Glyph(0, 0, 3, 3, 2));
    // Takes the place of the 3 x 3 glyph with the same ResID. Its XOffset of -1 shifts the quad
    // but not the advance, which stays at the width of 15.
    info.Glyphs.Add(Glyph(60, 100, 15, 50, 2, -1));
    PutRecord("sheet.gui", info);
    uint32 handle = 0;
    Engine->LoadFont(handle, "sheet.gui");
    const GFont* font = Engine->GetFont(handle);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->Glyphs.GetCount(), 6);
    const GGlyph& g = font->Glyphs[5];
    EXPECT_FLOAT_EQ(g.U0, 10.0f / 300);
    EXPECT_FLOAT_EQ(g.U1, 40.0f / 300);
    EXPECT_FLOAT_EQ(g.V0, 20.0f / 200);
    EXPECT_FLOAT_EQ(g.V1, 60.0f / 200);
    EXPECT_EQ(g.X0, 1.0f);
    EXPECT_EQ(g.X1, 31.0f);
    EXPECT_EQ(g.Y0, 2.0f);
    EXPECT_EQ(g.Y1, 42.0f);
    EXPECT_EQ(g.Advance, 28);
    EXPECT_EQ(font->Glyphs[2].Advance, 15);
    int width = 0, height = 0;
    Engine->GetGlyphSize(handle, 2, width, height);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(height, 50);
    Engine->ReleaseFont(handle);
}

TEST_F(FontTest, ImageFixedGridAndInMemoryFonts)
{
    PutTga("cells.tga", 64, 32, [](int x, int) { return x < 32 ? 0xFF000000u : 0xFFFFFFFFu; });
    uint32 image = 0;
    Engine->LoadFont(image, "cells.tga");
    const GFont* whole = Engine->GetFont(image);
    ASSERT_NE(whole, nullptr);
    // An image loaded as a font is a single glyph at index 0 covering the whole picture, with the
    // image's width as advance and its height as line height.
    ASSERT_EQ(whole->Glyphs.GetCount(), 1);
    EXPECT_EQ(whole->Glyphs[0].Advance, 64);
    EXPECT_EQ(whole->LineHeight, 32);

    // Shared with the image font: same name.
    uint32 grid = 0;
    // The name is looked up before the grid matters: the font already loaded comes back with one
    // more reference and keeps its single glyph, whatever cell sizes are passed. The release after
    // it undoes that reference, so one is left for the loop at the end.
    EXPECT_EQ(Engine->CreateFixedFont(grid, "cells.tga", 16, 16, 4, 8, 0, 0), image);
    Engine->ReleaseFont(grid);

    PutTga("grid.tga", 40, 30, [](int, int) { return 0xFFFFFFFFu; });
    // Cells of 8 x 10 in 3 columns, 5 glyphs, starting at (2, 4). Glyph 4 is in column 4 % 3 = 1
    // and row 4 / 3 = 1, so its corner is (2 + 8, 4 + 10).
    Engine->CreateFixedFont(grid, "grid.tga", 8, 10, 3, 5, 2, 4);
    const GFont* cells = Engine->GetFont(grid);
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->Glyphs.GetCount(), 5);
    // Glyph 4: column 1, row 1 -> (10, 14).
    EXPECT_FLOAT_EQ(cells->Glyphs[4].U0, 10.0f / 40);
    EXPECT_FLOAT_EQ(cells->Glyphs[4].U1, 18.0f / 40);
    EXPECT_FLOAT_EQ(cells->Glyphs[4].V0, 14.0f / 30);
    EXPECT_FLOAT_EQ(cells->Glyphs[4].V1, 24.0f / 30);
    EXPECT_EQ(cells->Glyphs[4].Advance, 8);
    // A grid font gets no line height of its own, unlike the whole-image font above.
    EXPECT_EQ(cells->LineHeight, 0);

    GImage memory;
    memory.Create(PF_A8R8G8B8, 5, 7);
    uint32 a = 0, b = 0;
    // Fonts made from memory are not shared: the same image gives two handles. Its pixels are
    // never filled in, as only the sizes and the name are looked at.
    Engine->CreateFontFromImage(a, &memory);
    Engine->CreateFontFromImage(b, &memory);
    EXPECT_NE(a, b);
    ASSERT_NE(Engine->GetFont(a), nullptr);
    EXPECT_EQ(Engine->GetTextureObject(Engine->GetFontTexture(a))->Name, GBaseString<char>("*unnamed*"));
    int width = 0, height = 0;
    Engine->GetGlyphSize(a, 0, width, height);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 7);
    // Each handle holds exactly one reference here, so a single release has to free its font.
    for (uint32 h : {image, grid, a, b})
    {
        Engine->ReleaseFont(h);
        EXPECT_EQ(Engine->GetFont(h), nullptr);
    }
}

TEST_F(FontTest, GlyphsAreOpaqueWhenEveryTexelOfTheirRectangleIsFullAlpha)
{
    // Opaque but for one texel at (12, 3) and the columns from 24 on.
    PutTga("plates.tga", 32, 16, [](int x, int y)
           { return x >= 24 ? 0x00FFFFFFu : x == 12 && y == 3 ? 0xFE808080u : 0xFF808080u; });
    GFontInfo info;
    info.Glyphs.Add(Glyph(0, 0, 8, 16, 0));  // opaque
    info.Glyphs.Add(Glyph(8, 0, 8, 8, 1));   // holds the 254
    info.Glyphs.Add(Glyph(8, 8, 8, 8, 2));   // beside it: opaque
    info.Glyphs.Add(Glyph(16, 0, 8, 16, 3)); // ends where the clear columns start: opaque
    info.Glyphs.Add(Glyph(20, 0, 8, 8, 4));  // reaches into them
    info.Glyphs.Add(Glyph(30, 0, 8, 8, 5));  // runs off the sheet
    PutRecord("plates.gui", info);
    uint32 sheet = 0;
    Engine->LoadFont(sheet, "plates.gui");
    const GFont* font = Engine->GetFont(sheet);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->Glyphs.GetCount(), 6);
    // Glyph 1 fails on a single texel of alpha 254, so the test is for exactly 255. Glyph 3 covers
    // columns 16 to 23 and passes, while glyph 4 covers 20 to 27 and takes in clear texels.
    const bool expected[] = {true, false, true, true, false, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(font->Glyphs[i].Opaque, expected[i]) << "glyph " << i;

    // A whole image and a fixed grid are judged the same way; an in-memory
    // image of zeros is clear.
    uint32 grid = 0;
    Engine->CreateFixedFont(grid, "plates.tga", 8, 8, 4, 8, 0, 0);
    ASSERT_NE(Engine->GetFont(grid), nullptr);
    // With 8 x 8 cells in 4 columns, cell 1 contains the texel at (12, 3), and cells 3 and 7 are
    // the clear columns 24 to 31 in the two rows.
    const bool cells[] = {true, false, true, false, true, true, true, false};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Engine->GetFont(grid)->Glyphs[i].Opaque, cells[i]) << "cell " << i;
    PutTga("solid.tga", 4, 4, [](int, int) { return 0xFF000000u; });
    uint32 solid = 0;
    Engine->LoadFont(solid, "solid.tga");
    ASSERT_NE(Engine->GetFont(solid), nullptr);
    EXPECT_TRUE(Engine->GetFont(solid)->Glyphs[0].Opaque);
    GImage zeros;
    zeros.Create(PF_A8R8G8B8, 4, 4);
    // Sets each alpha to 0 explicitly, so the result does not depend on what Create leaves in the
    // buffer.
    std::memset(zeros.Data, 0, size_t(zeros.GetDataSize()));
    uint32 memory = 0;
    Engine->CreateFontFromImage(memory, &zeros);
    ASSERT_NE(Engine->GetFont(memory), nullptr);
    EXPECT_FALSE(Engine->GetFont(memory)->Glyphs[0].Opaque);
    for (uint32 h : {sheet, grid, solid, memory})
        Engine->ReleaseFont(h);
}

TEST_F(FontTest, SheetWidthsUseTheLowByteAndStopAtNul)
{
    // The adjustment is added to the glyph width, so each character advances 8 - 2 = 6 pixels and
    // "abc" measures 18.
    PutTextFont("narrow", -2);
    uint32 font = 0;
    Engine->LoadFont(font, "narrow.gui");
    const std::u16string abc = Wide("abc");
    EXPECT_EQ(Engine->GetTextWidth(font, abc.c_str(), 3), 18);
    EXPECT_EQ(Engine->GetTextWidth(font, abc.c_str(), 2), 12);
    EXPECT_EQ(Engine->GetTextWidth(font, abc.c_str(), 0), 0);
    const char16_t high[] = {0x0141, 0};
    const char16_t low[] = {0x0041, 0};
    // Only the low byte picks the glyph: 0x0141 & 0xFF is 0x41, the same entry as 'A'.
    EXPECT_EQ(Engine->GetTextWidth(font, high, 1), Engine->GetTextWidth(font, low, 1));
    const char16_t nul[] = {u'a', 0, u'b', 0};
    // The count of 3 is an upper limit. Measuring ends at the zero after 'a', so 'b' is not added
    // and the width is 6.
    EXPECT_EQ(Engine->GetTextWidth(font, nul, 3), 6);
    // Characters past the glyph table add nothing.
    const char16_t outside[] = {0xFF, u'a', 0};
    EXPECT_EQ(Engine->GetTextWidth(font, outside, 2), 6);
    Engine->ReleaseFont(font);
}

// Two glyphs of the largest advance: the width saturates instead of wrapping
// round to a negative number.
TEST_F(FontTest, SheetWidthsSaturate)
{
    PutTga("grid.tga", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
    uint32 font = 0;
    // A grid takes this cell width, whereas a ".gui" glyph of the same width is refused. Two such
    // advances sum to 4294967294, which would be -2 in a 32-bit int.
    Engine->CreateFixedFont(font, "grid.tga", 2147483647, 4, 1, 2, 0, 0);
    const char16_t two[] = {1, 1, 0};
    EXPECT_EQ(Engine->GetTextWidth(font, two, 2), 2147483647);
    EXPECT_EQ(Engine->GetTextWidth(font, two, 1), 2147483647);
    Engine->ReleaseFont(font);
}

TEST_F(FontTest, BreakTextLineSplitsAtBlanksAndLineFeeds)
{
    PutTextFont("mono");
    uint32 font = 0;
    Engine->LoadFont(font, "mono.gui");
    // Line is the part taken and Rest what stays in the text. Seven characters at 8 pixels fill 56
    // exactly and still fit. A first word wider than the limit is taken whole: "aaa" is 24 pixels
    // at a width of 16. Blanks at the break belong to neither part. A line feed is a place where a
    // break may fall, not a forced one: "aaa\nbbb" stays together at 56 and is split at 40.
    struct Case
    {
        const char* Text;
        int Width;
        const char* Line;
        const char* Rest;
    };
    // Every character is 8 pixels wide.
    const Case cases[] = {
        {"aaa bbb ccc", 56, "aaa bbb", "ccc"},
        {"aaa bbb ccc", 16, "aaa", "bbb ccc"},
        {"aaa bbb ccc", 200, "aaa bbb ccc", ""},
        {"aaa   bbb", 40, "aaa", "bbb"},
        {"aaa\nbbb ccc", 56, "aaa\nbbb", "ccc"},
        {"aaa\nbbb", 40, "aaa", "bbb"},
        {"aaa ", 100, "aaa", ""},
        {"", 100, "", ""},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, because the call cuts the taken line off the front of the
        // text it is given.
        GBaseString<GWChar> text(Wide(c.Text).c_str());
        GBaseString<GWChar> line;
        Engine->BreakTextLine(line, font, c.Width, text);
        EXPECT_EQ(std::u16string(line.CStr()), Wide(c.Line)) << c.Text << " / " << c.Width;
        EXPECT_EQ(std::u16string(text.CStr()), Wide(c.Rest)) << c.Text << " / " << c.Width;
    }
    Engine->ReleaseFont(font);
}

TEST_F(FontTest, SystemFontMeasuresAtATriple)
{
    GTrueTypeFontInfo info;
    info.Name = "DejaVu Sans";
    info.Height = 12;
    info.Shadow = true;
    PutRecord("plain.ttfont", info);
    info.Shadow = false;
    info.Bold = true;
    PutRecord("bold.ttfont", info);
    uint32 plain = 0, bold = 0;
    Engine->LoadFont(plain, "plain.ttfont");
    Engine->LoadFont(bold, "bold.ttfont");
    const GFont* font = Engine->GetFont(plain);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->WindowsFont, 1);
    EXPECT_EQ(font->Shadow, 1);
    // A system font has no sheet, so its texture handle is 0 and its sizes come from the font
    // face.
    EXPECT_EQ(font->Texture, 0u);
    // The face is held at 36 pixels; heights are its metrics divided by 3.
    Platform::GFontFace* face = Platform::OpenFontFace("DejaVu Sans", 36, false);
    ASSERT_NE(face, nullptr);
    Platform::GFontFaceMetrics metrics;
    Platform::GetFontFaceMetrics(*face, metrics);
    Platform::CloseFontFace(face);
    // Adding 2 before dividing by 3 rounds the height up, while adding 1 below rounds the line
    // height to the nearest pixel: 43 gives 15 by the first rule and 14 by the second.
    EXPECT_EQ(Engine->GetFontHeight(plain), (metrics.Height + 2) / 3);
    EXPECT_EQ(Engine->GetFontLineHeight(plain), (metrics.Height + metrics.ExternalLeading + 1) / 3);
    EXPECT_GE(Engine->GetFontHeight(plain), 12);
    EXPECT_LE(Engine->GetFontHeight(plain), 16);
    const std::u16string word = Wide("Tessellation");
    const int width = Engine->GetTextWidth(plain, word.c_str(), int(word.size()));
    EXPECT_GT(width, 50);
    EXPECT_LT(width, 100);
    EXPECT_GT(Engine->GetTextWidth(bold, word.c_str(), int(word.size())), width);
    // Longer texts are wider; a blank is a break for wrapping.
    const std::u16string two = Wide("Tessellation Tessellation");
    EXPECT_GT(Engine->GetTextWidth(plain, two.c_str(), int(two.size())), 2 * width);
    GBaseString<GWChar> text(two.c_str());
    GBaseString<GWChar> line;
    // The width has room for one word but not for two, so the split falls at the blank and leaves
    // one word on each side.
    Engine->BreakTextLine(line, plain, width + 5, text);
    EXPECT_EQ(std::u16string(line.CStr()), word);
    EXPECT_EQ(std::u16string(text.CStr()), word);
    Engine->ReleaseFont(plain);
    Engine->ReleaseFont(bold);
}

TEST_F(FontTest, RefusalsStopWithClearMessages)
{
    // This is a readable image, so its refusal below comes from the extension alone: it is
    // compared with regard to case.
    PutTga("caps.TGA", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
    PutFile("broken.tga", "not an image at all, just some text of enough length");
    GFontInfo info;
    info.Glyphs.Add(Glyph(0, 0, 4, 4, 1));
    PutRecord("broken.gui", info);
    // The same record is changed and saved again for each file, so the order of edits and saves
    // decides what each file holds.
    info.Glyphs[0].ResID = -3;
    PutRecord("negative.gui", info);
    PutTga("negative.tga", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
    // Rectangle sums beyond int: refused when the sheet loads.
    info.Glyphs[0] = Glyph(1, 0, 2147483647, 4, 1);
    PutRecord("wide.gui", info);
    PutTga("wide.tga", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
    // The lowest int is written as a subtraction because 2147483648 is itself no int literal.
    // Glyph 0 is made valid again on the next line, so that the message has to name glyph 1.
    info.Glyphs.Add(Glyph(0, 0, 4, 4, 2, 0, 0, -2147483647 - 1));
    info.Glyphs[0] = Glyph(0, 0, 4, 4, 1);
    PutRecord("adjust.gui", info);
    PutTga("adjust.tga", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
    struct Case
    {
        const char* Name;
        const char* Message;
    };
    const Case cases[] = {
        {"caps.TGA", "Unsupported file extension: 'TGA'"},
        {"menu/fonts/plain", "Unsupported file extension: ''"},
        {"broken.tga", "broken.tga: the font image cannot be read"},
        {"broken.gui", "broken.tga: the font image cannot be read"},
        {"negative.gui", "negative.gui: glyph 0 has the invalid ResID -3"},
        {"wide.gui", "wide.gui: glyph 0 has the Width 2147483647, outside -1048576..1048576"},
        {"adjust.gui", "adjust.gui: glyph 1 has the WidthAdjust -2147483648, outside"},
        {"missing.gui", "missing.gui"},
        {"missing.tga", "missing.tga"},
    };
    for (const Case& c : cases)
    {
        uint32 handle = 0;
        // The load runs in a child process, so its exit leaves this engine and its font table as
        // they were. The message is a pattern searched for in the error output, so a part of the
        // full text is enough.
        EXPECT_EXIT(Engine->LoadFont(handle, c.Name), testing::ExitedWithCode(1), c.Message) << c.Name;
    }
    uint32 handle = 0;
    // Measuring with a handle that names no font ends the process, whereas GetFont answers nullptr
    // for one.
    EXPECT_EXIT(Engine->GetTextWidth(5, u"a", 1), testing::ExitedWithCode(1), "Invalid handle");
    EXPECT_EXIT(Engine->CreateFixedFont(handle, "negative.tga", 0, 4, 1, 1, 0, 0), testing::ExitedWithCode(1),
                "negative.tga: invalid grid");
}

TEST_F(FontTest, CursorSetLoadsItsSheetAsAGrid)
{
    // Missing: no cursor set, nothing else happens.
    Engine->LoadCursorSet("menu/cursor.crs");
    EXPECT_EQ(Engine->GetCursorInfo(0), nullptr);
    EXPECT_EQ(Engine->GetCursorSheet(), 0u);
    EXPECT_FALSE(Engine->SetHardwareCursor(0, 0xFFFFFFFF));

    std::filesystem::create_directories(Dir / "menu");
    // Each 32-pixel cell carries its own number in the blue channel: (40, 40) lies in cell 1 + 8 *
    // 1 = 9.
    PutTga("menu/cursor.tga", 256, 64, [](int x, int y) { return 0xFF000000u | uint32(x / 32 + 8 * (y / 32)); });
    GCursorSetInfo set;
    // A new record already holds one cursor, which would otherwise come first and shift the ten
    // added here by one place.
    set.Cursors.Clear();
    for (int i = 0; i < 10; ++i)
    {
        GCursorInfo cursor;
        cursor.HotspotX = i;
        cursor.HotspotY = 3;
        cursor.ForceSoftware = i == 9;
        set.Cursors.Add(cursor);
    }
    PutRecord("menu/cursor.crs", set);
    Engine->LoadCursorSet("menu/cursor.crs");
    ASSERT_NE(Engine->GetCursorInfo(9), nullptr);
    EXPECT_EQ(Engine->GetCursorInfo(9)->HotspotX, 9);
    EXPECT_TRUE(Engine->GetCursorInfo(9)->ForceSoftware);
    EXPECT_EQ(Engine->GetCursorInfo(10), nullptr);
    EXPECT_EQ(Engine->GetCursorInfo(-1), nullptr);
    const GFont* sheet = Engine->GetFont(Engine->GetCursorSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Name, GBaseString<char>("menu/cursor.tga"));
    // The grid gets one glyph per described cursor, 10, and not one for each of the 16 cells that
    // fit on the sheet.
    ASSERT_EQ(sheet->Glyphs.GetCount(), 10);
    // Cursor 9 is the second cell of the second row.
    EXPECT_FLOAT_EQ(sheet->Glyphs[9].U0, 32.0f / 256);
    EXPECT_FLOAT_EQ(sheet->Glyphs[9].V0, 32.0f / 64);

    // A second load gives the first set back instead of leaking it.
    Engine->LoadCursorSet("menu/cursor.crs");
    // The sheet is shared by name, so a reference kept from the first load would make this count
    // 2.
    EXPECT_EQ(Engine->GetFont(Engine->GetCursorSheet())->GetRefCount(), 1);

    // Taken before the release, so that the sheet's font can still be looked up by its old handle
    // afterwards.
    const uint32 handle = Engine->GetCursorSheet();
    Engine->ReleaseCursorSet();
    EXPECT_EQ(Engine->GetCursorInfo(0), nullptr);
    EXPECT_EQ(Engine->GetFont(handle), nullptr);
}

TEST_F(FontTest, CursorSetDefaultsAndDamagedSheets)
{
    std::filesystem::create_directories(Dir / "menu");
    // Only the size is given, so the cursor list keeps its single default entry with a hotspot of
    // (0, 0). The sheet has room for 96 / 48 = 2 cells, but the list decides how many cursors
    // there are.
    PutFile("menu/only.crs", "{\n    int Size = 48;\n}\n");
    PutTga("menu/only.tga", 96, 48, [](int, int) { return 0xFFFFFFFFu; });
    Engine->LoadCursorSet("menu/only.crs");
    ASSERT_NE(Engine->GetCursorInfo(0), nullptr);
    EXPECT_EQ(Engine->GetCursorInfo(0)->HotspotX, 0);
    EXPECT_EQ(Engine->GetCursorInfo(0)->HotspotY, 0);
    EXPECT_EQ(Engine->GetCursorInfo(1), nullptr);
    Engine->ReleaseCursorSet();

    PutFile("menu/nosheet.crs", "{\n    int Size = 32;\n}\n");
    PutFile("menu/bad.crs", "{\n    int Size = 32;\n}\n");
    PutFile("menu/bad.tga", "garbage bytes that are no image header at all");
    PutFile("menu/wide.crs", "{\n    int Size = 64;\n}\n");
    PutTga("menu/wide.tga", 32, 32, [](int, int) { return 0xFFFFFFFFu; });
    // No sheet is written for this one. The message names the description and not a missing image,
    // which shows that the size is checked before the sheet is opened.
    PutFile("menu/zero.crs", "{\n    int Size = 0;\n}\n");
    EXPECT_EXIT(Engine->LoadCursorSet("menu/nosheet.crs"), testing::ExitedWithCode(1), "menu/nosheet.tga");
    EXPECT_EXIT(Engine->LoadCursorSet("menu/bad.crs"), testing::ExitedWithCode(1),
                "menu/bad.tga: the cursor sheet cannot be read");
    EXPECT_EXIT(Engine->LoadCursorSet("menu/wide.crs"), testing::ExitedWithCode(1),
                "menu/wide.tga: the sheet is narrower than one cursor");
    EXPECT_EXIT(Engine->LoadCursorSet("menu/zero.crs"), testing::ExitedWithCode(1),
                "menu/zero.crs: invalid cursor size 0");
}

TEST_F(FontTest, HardwareCursorPixelsKeepOpaqueTintedPixels)
{
    // Sheet 64 x 32: cell 1 holds the test pixels.
    GImage sheet;
    sheet.Create(PF_A8R8G8B8, 64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            uint32 value = 0;
            if (x == 32)
                value = 0x80FF8040u; // alpha 0x80: drawn
            else if (x == 33)
                value = 0x7EFFFFFFu; // alpha 0x7E: transparent
            else if (x == 34)
                value = 0x7F000000u; // alpha 0x7F, black: transparent
            else if (x == 35)
                value = 0x7F000001u; // alpha 0x7F with colour: drawn
            std::memcpy(sheet.PixelAddress(x, y), &value, 4);
        }
    uint32 pixels[32 * 32];
    // The 32 and 0 are the corner of the cell in the sheet, so pixels[0] comes from (32, 0). The
    // result is a 32 x 32 block, row by row, in which drawn pixels get full alpha and the others
    // become 0.
    BuildCursorPixels(sheet, 32, 0, 0xFFFFFFFFu, pixels);
    EXPECT_EQ(pixels[0], 0xFFFF8040u);
    EXPECT_EQ(pixels[1], 0u);
    EXPECT_EQ(pixels[2], 0u);
    EXPECT_EQ(pixels[3], 0xFF000001u);
    EXPECT_EQ(pixels[31 * 32 + 10], 0u);
    // Half the red, none of the green, all of the blue.
    BuildCursorPixels(sheet, 32, 0, 0xFF8000FFu, pixels);
    // The expected red uses the same float arithmetic and truncation as a tint of 128 / 255 would,
    // instead of a rounded constant. Green 0x80 times 0 vanishes and blue 0x40 stays.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, (uint32(255 * (128 / 255.0f)) << 16) | 0x40u);
}
} // namespace

TEST_F(FontTest, CursorSetDescriptionsAreReadOverTheRecordAndOnlyAMissingFileFails)
{
    GCursorSetInfo info;
    info.Size = 40;
    // A missing file is reported by the return value alone, and the record keeps what the caller
    // put in it, here the size of 40.
    EXPECT_FALSE(LoadCursorSetInfo(info, "menu/none.crs"));
    EXPECT_EQ(info.Size, 40);
    EXPECT_EQ(info.Cursors.GetCount(), 1);

    // What the reader reports about a description does not change the
    // answer; members the file does not name keep their values.
    std::filesystem::create_directories(Dir / "menu");
    // Unknown is no member of the record. The reader passes over it and still takes the Size that
    // follows, so the call succeeds and 40 becomes 48.
    PutFile("menu/size.crs", "{\n    int Unknown = 3;\n    int Size = 48;\n}\n");
    EXPECT_TRUE(LoadCursorSetInfo(info, "menu/size.crs"));
    EXPECT_EQ(info.Size, 48);
    EXPECT_EQ(info.Cursors.GetCount(), 1);
}
