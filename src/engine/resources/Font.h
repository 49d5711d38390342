#pragma once
// Fonts of the 2D layer as the engine keeps them in its font table: a
// texture with a table of glyph rectangles, or a system font measured by
// the font renderer. Declared here for the engine's table; the font
// operations are built with the 2D layer.

#include "core/dstruct/BaseObject.h"
#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GImage;

struct GGlyph
{
    float U0 = 0.0f;
    float V0 = 0.0f;
    float U1 = 0.0f;
    float V1 = 0.0f;
    float X0 = 0.0f;
    float X1 = 0.0f;
    float Y0 = 0.0f;
    float Y1 = 0.0f;
    int Advance = 0;
    // Every texel of the glyph's rectangle has alpha 255: drawn at full
    // alpha, the glyph hides what lies under it, but for the pixels along
    // its edges, which may filter in texels round it.
    bool Opaque = false;
};

class GFont : public GBaseObject
{
public:
    // An empty font: no texture, no glyphs, not a system font, count 1.
    GFont();
    ~GFont() override;

    // Fill the font from a TGA image, a ".gui" sprite-sheet description, a
    // "ttfont" system-font description, a fixed grid of cells, or an image.
    // A missing file or image stops the program through its reader; a
    // damaged image stops it here. gapX and gapY are the spaces between
    // cells of a fixed grid.
    bool CreateFromImageFile(const char* fileName);
    bool CreateFromFontFile(const char* fileName);
    bool LoadTrueTypeInfo(const char* fileName);
    bool CreateFromImageFileFixed(const char* fileName, int cellWidth, int cellHeight, int columns,
                                  int glyphCount, int gapX, int gapY);
    bool InitFromInfo(GImage& image);

    GBaseString<char> Name;
    uint32 Texture = 0;
    GArray<GGlyph> Glyphs;
    int LineHeight = 0;
    uint8 WindowsFont = 0;
    // A system font: its face (Platform::GFontFace) opened at three times
    // its height, its height in pixels, and whether texts get a shadow.
    void* DeviceContext = nullptr;
    int Height = 0;
    uint8 Shadow = 0;

    // Width in pixels of the first `length` characters (stopping at a NUL
    // for a sheet font): a Latin-1 sheet font adds the advances of the
    // glyphs of each character's low eight bits, a larger sheet those of
    // the glyphs it draws (DrawnGlyph); a system font measures at three
    // times its size and rounds the third up.
    int GetTextWidth(const GWChar* text, int length) const;
    // The glyph a sheet font draws for a character: Latin-1 and every
    // character the sheet has a glyph for at its own code (our sheets add
    // the Central European and Cyrillic letters), any other as "_".
    int DrawnGlyph(GWChar c) const;

private:
    bool FillFromImage(const char* textureName, GImage& image);
    // Sets every glyph's Opaque from the sheet's pixels.
    void MarkOpaqueGlyphs(const GImage& image);
};
G_TYPE_NAME(GFont, "class GFont")

// The ".gui" description of a sheet or bitmap font.
struct GGlyphInfo
{
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int ResID = 0;
    int XOffset = 0;
    int YOffset = 0;
    int WidthAdjust = 0;
};
G_RTTI_STRUCT(GGlyphInfo)

struct GFontInfo
{
    GBaseString<char> ResourceHeader;
    int LineHeight = 0;
    GArray<GGlyphInfo> Glyphs;
};
G_RTTI_STRUCT(GFontInfo)

// The "ttfont" description of a system font.
struct GTrueTypeFontInfo
{
    GBaseString<char> Name;
    uint32 Charset = 0;
    int Height = 0;
    bool Shadow = false;
    bool Bold = false;
};
G_RTTI_STRUCT(GTrueTypeFontInfo)
