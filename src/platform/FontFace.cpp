// System fonts through fontconfig (finding a file by family) and FreeType
// (metrics, advances, kerning and rasterising).

#include "platform/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Platform
{
// Finds a font file for a family and weight, opens it at one pixel height, and measures or draws
// UTF-16 text with it. OpenFontFace passes the file and index from FindFontFile to FreeType, and
// CloseFontFace undoes it. MeasureFontText and RenderFontText both run WalkText, which keeps the
// pen position and hands each loaded glyph to a callback. Loading a glyph overwrites the face's
// single glyph slot, so a face must not be used by two threads at once.
struct GFontFace
{
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
};

namespace
{
// Guards FontConfigReady, which is written only inside the call_once and read after it.
std::once_flag FontConfigOnce;
bool FontConfigReady = false;

// The next code point of UTF-16 text; a lone surrogate stands for itself.
uint32 NextCodePoint(const GWChar* text, int length, int& i)
{
    const uint32 unit = text[i++];
    // The length check keeps a high surrogate at the end of the text from reading past it.
    if (unit >= 0xD800 && unit < 0xDC00 && i < length)
    {
        const uint32 low = text[i];
        if (low >= 0xDC00 && low < 0xE000)
        {
            ++i;
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

// The file of the best match for the family and weight, or empty.
std::string FindFontFile(const char* family, bool bold, int& index)
{
    std::call_once(FontConfigOnce,
                   []
                   {
                       FontConfigReady = FcInit() == FcTrue;
                       // The library keeps its configuration until told to
                       // let it go; the process's end is the place.
                       if (FontConfigReady)
                           std::atexit(FcFini);
                   });
    // A failed start is not retried: later calls also end here with an empty name.
    if (!FontConfigReady)
        return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family != nullptr && family[0] != 0 ? family : "sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch needs both substitutions done first, the configuration's rules before the
    // defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // This is a nearest match, so a family that is not installed normally yields a substitute
    // rather than a failure.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    if (match != nullptr)
    {
        // The path points into match, so it is copied to file before match is destroyed.
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
            file = reinterpret_cast<const char*>(path);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternDestroy(match);
    }
    return file;
}

// Rounds FreeType's 26.6 fixed point (64 units to a pixel) to whole pixels: 96, or 1.5 pixels,
// gives 128 >> 6 = 2.
int Pixels26(FT_Pos value)
{
    return int((value + 32) >> 6);
}
} // namespace

GFontFace* OpenFontFace(const char* family, int pixelHeight, bool bold, std::string* failure)
{
    auto fail = [failure](const std::string& why) -> GFontFace*
    {
        if (failure != nullptr)
            *failure = why;
        return nullptr;
    };
    if (pixelHeight <= 0)
        return fail("the pixel height must be positive");
    int index = 0;
    const std::string file = FindFontFile(family, bold, index);
    if (file.empty())
        return fail("no font matches the family");
    auto* face = new GFontFace();
    if (FT_Init_FreeType(&face->Library) != 0)
    {
        delete face;
        return fail("the font renderer cannot start");
    }
    if (FT_New_Face(face->Library, file.c_str(), index, &face->Face) != 0 ||
        FT_Set_Pixel_Sizes(face->Face, 0, FT_UInt(pixelHeight)) != 0)
    {
        // Both handles start as null, so this also cleans up when only the library was opened.
        CloseFontFace(face);
        return fail("cannot open the font file " + file);
    }
    return face;
}

void CloseFontFace(GFontFace* face)
{
    if (face == nullptr)
        return;
    // The face goes first, because closing the library destroys the faces still open in it.
    if (face->Face != nullptr)
        FT_Done_Face(face->Face);
    if (face->Library != nullptr)
        FT_Done_FreeType(face->Library);
    delete face;
}

void GetFontFaceMetrics(const GFontFace& face, GFontFaceMetrics& metrics)
{
    const FT_Size_Metrics& size = face.Face->size->metrics;
    metrics.Ascent = Pixels26(size.ascender);
    // The descender is negative below the baseline: 768 and -192 give 960, or 15 pixels. The sum
    // is rounded once, so it can differ from adding rounded parts.
    metrics.Height = Pixels26(size.ascender - size.descender);
    metrics.ExternalLeading = std::max(0, Pixels26(size.height) - metrics.Height);
}

namespace
{
// Walks the pen over the text; draw is called with each loaded glyph slot
// and the pen's x in pixels. False when a glyph cannot be loaded.
template <typename Draw>
bool WalkText(GFontFace& face, const GWChar* text, int length, FT_Int32 flags, int& penX, Draw draw)
{
    FT_Face ft = face.Face;
    const bool kerning = FT_HAS_KERNING(ft);
    FT_UInt previous = 0;
    // Kept in 26.6 units and rounded only when handed out, so rounding errors do not add up along
    // the text.
    FT_Pos pen = 0;
    for (int i = 0; i < length;)
    {
        // A character the font lacks gives glyph 0, which is still loaded and advances the pen but
        // takes no kerning.
        const FT_UInt glyph = FT_Get_Char_Index(ft, NextCodePoint(text, length, i));
        if (kerning && previous != 0 && glyph != 0)
        {
            FT_Vector delta{};
            if (FT_Get_Kerning(ft, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0)
                pen += delta.x;
        }
        if (FT_Load_Glyph(ft, glyph, flags) != 0)
            return false;
        // The callback must finish with the slot here, since the next load replaces it.
        if (!draw(ft->glyph, Pixels26(pen)))
            return false;
        pen += ft->glyph->advance.x;
        previous = glyph;
    }
    penX = Pixels26(pen);
    return true;
}
} // namespace

int MeasureFontText(GFontFace& face, const GWChar* text, int length)
{
    int width = 0;
    if (!WalkText(face, text, length, FT_LOAD_DEFAULT, width, [](FT_GlyphSlot, int) { return true; }))
        return -1;
    return width;
}

bool RenderFontText(GFontFace& face, const GWChar* text, int length, int x, int y, uint8* coverage, int width,
                    int height, int pitch)
{
    int ascent = Pixels26(face.Face->size->metrics.ascender);
    int end = 0;
    return WalkText(face, text, length, FT_LOAD_RENDER, end,
                    [&](FT_GlyphSlot slot, int penX)
                    {
                        const FT_Bitmap& bitmap = slot->bitmap;
                        // An empty bitmap, as for a space, is accepted in any mode. Other non-grey
                        // bitmaps end the walk with false, leaving the glyphs already drawn in
                        // place.
                        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
                            return bitmap.rows == 0 || bitmap.width == 0;
                        const int left = x + penX + slot->bitmap_left;
                        // bitmap_top counts upwards from the baseline: with y 0, ascent 12 and
                        // bitmap_top 9, the glyph starts at row 3.
                        const int top = y + ascent - slot->bitmap_top;
                        for (int row = 0; row < int(bitmap.rows); ++row)
                        {
                            const int py = top + row;
                            if (py < 0 || py >= height)
                                continue;
                            const uint8* source = bitmap.buffer + int64(row) * bitmap.pitch;
                            for (int column = 0; column < int(bitmap.width); ++column)
                            {
                                const int px = left + column;
                                if (px < 0 || px >= width)
                                    continue;
                                uint8& target = coverage[int64(py) * pitch + px];
                                // Overlapping glyphs add up but stop at full coverage: 200 + 100
                                // is stored as 255 instead of wrapping to 44.
                                target = uint8(std::min(255, int(target) + int(source[column])));
                            }
                        }
                        return true;
                    });
}
} // namespace Platform
