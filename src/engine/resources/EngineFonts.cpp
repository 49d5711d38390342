// The font domain: fonts by handle, their measuring rules, and the cursor set.

#include <cmath>
#include <cstring>
#include <memory>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"
#include "engine/cache/Cache.h"
#include "platform/Cursor.h"
#include "engine/resources/FontTable.h"

using EngineResourcesDetail::kSource;
using EngineResourcesDetail::IsEmptyName;

// --- Fonts and cursor sets ---------------------------------------------------

namespace
{
// The first font in use, from slot 1 upwards, named exactly name; 0 for
// none. Unnamed fonts (made from images in memory) never match.
int FindFont(const GHandleHeap<GFont*, GHandleKind::Font>& table, const char* name)
{
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
        if (table[i] != nullptr && !table[i]->Name.IsEmpty() && std::strcmp(table[i]->Name.CStr(), name) == 0)
            return i;
    return 0;
}

// The text after the last '.' that follows the last separator; empty for
// none. Compared with case by the callers.
const char* FontExtension(const char* name)
{
    // A separator forgets earlier dots, so a dot in a folder name is not taken for an extension:
    // "a.b/c" gives an empty text, "a.b/c.tga" gives "tga".
    const char* dot = nullptr;
    for (const char* c = name; *c != 0; ++c)
    {
        if (*c == '/' || *c == '\\')
            dot = nullptr;
        else if (*c == '.')
            dot = c;
    }
    return dot != nullptr ? dot + 1 : "";
}
} // namespace

// Fonts are shared by exact name: loading a name again adds a reference and returns the same
// handle, so each load needs its own ReleaseFont. An empty name gives handle 0. The extension
// picks the loader.
uint32 GFontTable::LoadFont(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    if (const int found = FindFont(Fonts, fileName); found > 0)
    {
        Fonts[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    const char* extension = FontExtension(fileName);
    const bool image = std::strcmp(extension, "tga") == 0;
    const bool sheet = std::strcmp(extension, "gui") == 0;
    const bool system = std::strcmp(extension, "ttfont") == 0;
    if (!image && !sheet && !system)
    {
        G_LOG_LOCATION(kSource, "GEngine::LoadFont");
        GLogger::Panic("Unsupported file extension: '%s'", extension);
    }
    G_LOG_LOCATION(kSource, "GEngine::LoadFont");
    GLogger::Message(1, "Loading font: %s", fileName);
    GFont* font = new GFont();
    font->Name = fileName;
    const int slot = Fonts.Add();
    Fonts[slot] = font;
    handle = uint32(slot);
    if (image)
        font->CreateFromImageFile(fileName);
    else if (sheet)
        font->CreateFromFontFile(fileName);
    else
        font->LoadTrueTypeInfo(fileName);
    return handle;
}

// Shares by image name in the same table as LoadFont. The grid arguments are not compared: a name
// already in use returns the existing font with the layout it was made with.
uint32 GFontTable::CreateFixedFont(uint32& handle, const char* imageFileName, int cellWidth, int cellHeight,
                                int columns, int glyphCount, int gapX, int gapY)
{
    handle = 0;
    if (IsEmptyName(imageFileName))
        return 0;
    if (const int found = FindFont(Fonts, imageFileName); found > 0)
    {
        Fonts[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    GFont* font = new GFont();
    font->Name = imageFileName;
    const int slot = Fonts.Add();
    Fonts[slot] = font;
    handle = uint32(slot);
    font->CreateFromImageFileFixed(imageFileName, cellWidth, cellHeight, columns, glyphCount, gapX, gapY);
    return handle;
}

// No name is given, so FindFont passes this font over and each call makes a new one. image must
// not be null.
uint32 GFontTable::CreateFontFromImage(uint32& handle, GImage* image)
{
    GFont* font = new GFont();
    const int slot = Fonts.Add();
    Fonts[slot] = font;
    handle = uint32(slot);
    font->InitFromInfo(*image);
    return handle;
}

uint32 GFontTable::AddFontRef(uint32& handle, uint32 font)
{
    if (GFont* object = GetFont(font))
        object->AddRef();
    handle = font;
    return font;
}

void GFontTable::ReleaseFont(uint32 handle)
{
    if (!Fonts.IsValidIndex(int(handle)))
        return;
    // A reference into the table, so writing null below clears the slot itself. While Release
    // reports references left, the handle stays valid for the other holders.
    GFont*& font = Fonts[int(handle)];
    if (font == nullptr || font->Release() == 0)
    {
        font = nullptr;
        Fonts.Remove(int(handle));
    }
}

GFont* GFontTable::GetFont(uint32 handle)
{
    return Fonts.IsValidIndex(int(handle)) ? Fonts[int(handle)] : nullptr;
}

uint32 GFontTable::GetFontTexture(uint32 handle)
{
    const GFont* font = GetFont(handle);
    return font != nullptr ? font->Texture : 0;
}

// Callers pass valid font handles to the measuring slots; one that is not
// in use is stopped here instead of reading a free slot.
static GFont& MeasuredFont(GHandleHeap<GFont*, GHandleKind::Font>& table, uint32 handle, int line,
                           const char* function)
{
    // line and function come from the measuring method, so the log names that call and not this
    // helper.
    if (!table.IsValidIndex(int(handle)) || table[int(handle)] == nullptr)
    {
        GLogger::SetLocation(kSource, line, function);
        GLogger::Panic("Invalid handle");
    }
    return *table[int(handle)];
}

int GFontTable::GetTextWidth(uint32 handle, const GWChar* text, int length)
{
    return MeasuredFont(Fonts, handle, __LINE__, "GEngine::GetTextWidth").GetTextWidth(text, length);
}

int GFontTable::GetFontHeight(uint32 handle)
{
    const GFont& font = MeasuredFont(Fonts, handle, __LINE__, "GEngine::GetFontHeight");
    // System fonts carry their height; sheet fonts take it from glyph 32, the space, cut to a
    // whole number: a glyph from 0 to 15.6 gives 15.
    if (font.WindowsFont != 0)
        return font.Height;
    // A sheet font without a space has no text height.
    if (font.Glyphs.GetCount() <= 32)
        return 0;
    return int(font.Glyphs[32].Y1 - font.Glyphs[32].Y0);
}

// Moves the whole words that fit in maxWidth from the front of text to line. With "one two three"
// and room for "one two", breakAt goes 3, 7, then all 13 characters are too wide, so line is "one
// two" and text "three". Non-empty text loses at least one character per call, so repeated calls
// come to an end.
void GFontTable::BreakTextLine(GBaseString<GWChar>& line, uint32 handle, int maxWidth, GBaseString<GWChar>& text)
{
    const GFont& font = MeasuredFont(Fonts, handle, __LINE__, "GEngine::BreakTextLine");
    const GWChar* chars = text.CStr();
    const int length = int(text.GetLength());
    int breakAt = 0;
    int i = 0;
    while (i < length)
    {
        while (i < length && chars[i] != u' ' && chars[i] != u'\n')
            ++i;
        // Measured from the start of text each time, so the spaces between words count towards the
        // width.
        if (font.GetTextWidth(chars, i) > maxWidth)
        {
            // Not even the first word fits: it is taken whole, and line is then wider than
            // maxWidth. Without this the line would be empty.
            if (breakAt == 0)
                breakAt = i;
            break;
        }
        breakAt = i;
        ++i;
        while (i < length && chars[i] == u' ')
            ++i;
    }
    line = text.Mid(0, breakAt);
    // The separator at breakAt is dropped with the spaces after it, so the next line does not
    // start with blanks. When all the text fitted, breakAt is length and text ends up empty.
    int rest = breakAt + 1;
    while (rest < length && chars[rest] == u' ')
        ++rest;
    if (rest >= length)
        text.Empty();
    else
        text = text.Mid(rest, -1);
}

int GFontTable::GetFontLineHeight(uint32 handle)
{
    return MeasuredFont(Fonts, handle, __LINE__, "GEngine::GetFontLineHeight").LineHeight;
}

void GFontTable::GetGlyphSize(uint32 handle, int glyph, int& width, int& height)
{
    width = 0;
    height = 0;
    const GFont& font = MeasuredFont(Fonts, handle, __LINE__, "GEngine::GetGlyphSize");
    if (glyph < 0 || glyph >= font.Glyphs.GetCount())
    {
        G_LOG_LOCATION(kSource, "GEngine::GetGlyphSize");
        GLogger::Panic("Invalid glyph %d", glyph);
    }
    const GGlyph& g = font.Glyphs[glyph];
    // Rounded to the nearest pixel, unlike the height in GetFontHeight, which is cut: 15.6 gives
    // 16 here and 15 there.
    width = int(std::lround(g.X1 - g.X0));
    height = int(std::lround(g.Y1 - g.Y0));
}

// An empty name leaves the present set alone; any other name drops it first, so a missing
// description ends with no set loaded. The sheet has the same name with extension tga.
void GFontTable::LoadCursorSet(const char* fileName)
{
    if (IsEmptyName(fileName))
        return;
    // A set loaded before is given back first, so nothing of it is lost.
    ReleaseCursorSet();
    auto info = std::make_unique<GCursorSetInfo>();
    if (!LoadCursorSetInfo(*info, fileName))
        return;
    if (info->Size <= 0)
    {
        G_LOG_LOCATION(kSource, "GEngine::LoadCursorSet");
        GLogger::Panic("%s: invalid cursor size %d", fileName, info->Size);
    }
    GBaseString<char> sheetName(fileName);
    sheetName.SetExtension("tga");
    auto image = std::make_unique<GImage>();
    if (!image->LoadTGA(sheetName.CStr(), "GEngine::LoadCursorSet"))
    {
        G_LOG_LOCATION(kSource, "GEngine::LoadCursorSet");
        GLogger::Panic("%s: the cursor sheet cannot be read", sheetName.CStr());
    }
    // Whole cells only: a sheet 100 wide with Size 32 has 3 columns. Size is above 0 here, and
    // SetHardwareCursor divides by the column count, so that must not be 0 either.
    const int columns = image->Width / info->Size;
    if (columns <= 0)
    {
        G_LOG_LOCATION(kSource, "GEngine::LoadCursorSet");
        GLogger::Panic("%s: the sheet is narrower than one cursor (%d)", sheetName.CStr(), info->Size);
    }
    // The sheet also becomes a font with one glyph per cursor and no gaps; the image is kept
    // beside it because SetHardwareCursor reads its pixels.
    CreateFixedFont(CursorSheet, sheetName.CStr(), info->Size, info->Size, columns, info->Cursors.GetCount(), 0, 0);
    CursorSet = std::move(info);
    CursorImage = std::move(image);
}

// Gives back the font reference taken by LoadCursorSet. Afterwards GetCursorInfo returns null and
// SetHardwareCursor false until a set is loaded.
void GFontTable::ReleaseCursorSet()
{
    ReleaseFont(CursorSheet);
    CursorSheet = 0;
    CursorSet.reset();
    CursorImage.reset();
    Platform::FreeColourCursor();
}

// The pointer leads into the set's own array and is good only until the set is released or another
// is loaded.
GCursorInfo* GFontTable::GetCursorInfo(int cursor)
{
    if (CursorSet == nullptr || CursorImage == nullptr || cursor < 0 || cursor >= CursorSet->Cursors.GetCount())
        return nullptr;
    return &CursorSet->Cursors[cursor];
}

bool GFontTable::SetHardwareCursor(int cursor, uint32 tint)
{
    const GCursorInfo* info = GetCursorInfo(cursor);
    if (info == nullptr)
        return false;
    const int size = CursorSet->Size;
    // Cursors are numbered row by row: with Size 32 and 4 columns, cursor 6 is column 2 of row 1,
    // so its corner is (64, 32).
    const int columns = CursorImage->Width / size;
    uint32 pixels[32 * 32];
    BuildCursorPixels(*CursorImage, size * (cursor % columns), size * (cursor / columns), tint, pixels);
    return Platform::SetColourCursor(pixels, 32, info->HotspotX, info->HotspotY);
}

// --- The engine's font and cursor interface ----------------------------------------

uint32 GEngine::LoadFont(uint32& handle, const char* fileName) { return FontTable->LoadFont(handle, fileName); }
// These members forward to FontTable, which must exist before they are called; the checks and
// sharing rules are in GFontTable.
uint32 GEngine::CreateFixedFont(uint32& handle, const char* imageFileName, int cellWidth, int cellHeight,
                                int columns, int glyphCount, int gapX, int gapY)
{
    return FontTable->CreateFixedFont(handle, imageFileName, cellWidth, cellHeight, columns, glyphCount, gapX, gapY);
}
uint32 GEngine::CreateFontFromImage(uint32& handle, GImage* image) { return FontTable->CreateFontFromImage(handle, image); }
uint32 GEngine::AddFontRef(uint32& handle, uint32 font) { return FontTable->AddFontRef(handle, font); }
void GEngine::ReleaseFont(uint32 handle) { FontTable->ReleaseFont(handle); }
GFont* GEngine::GetFont(uint32 handle) { return FontTable->GetFont(handle); }
uint32 GEngine::GetFontTexture(uint32 handle) { return FontTable->GetFontTexture(handle); }
int GEngine::GetTextWidth(uint32 handle, const GWChar* text, int length)
{
    return FontTable->GetTextWidth(handle, text, length);
}
int GEngine::GetFontHeight(uint32 handle) { return FontTable->GetFontHeight(handle); }
void GEngine::BreakTextLine(GBaseString<GWChar>& line, uint32 handle, int maxWidth, GBaseString<GWChar>& text)
{
    FontTable->BreakTextLine(line, handle, maxWidth, text);
}
int GEngine::GetFontLineHeight(uint32 handle) { return FontTable->GetFontLineHeight(handle); }
void GEngine::GetGlyphSize(uint32 handle, int glyph, int& width, int& height)
{
    FontTable->GetGlyphSize(handle, glyph, width, height);
}
void GEngine::LoadCursorSet(const char* fileName) { FontTable->LoadCursorSet(fileName); }
void GEngine::ReleaseCursorSet() { FontTable->ReleaseCursorSet(); }
GCursorInfo* GEngine::GetCursorInfo(int cursor) { return FontTable->GetCursorInfo(cursor); }
bool GEngine::SetHardwareCursor(int cursor, uint32 tint) { return FontTable->SetHardwareCursor(cursor, tint); }
uint32 GEngine::GetCursorSheet() const { return FontTable->GetCursorSheet(); }
