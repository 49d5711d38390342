#pragma once
// Fonts of the 2D layer as the engine keeps them in its font table: a
// texture with a table of glyph rectangles, or a system font measured by
// the font renderer. Declared here for the engine's table; the font
// operations are built with the 2D layer.

#include "core/dstruct/BaseObject.h"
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
};

class GFont : public GBaseObject
{
public:
    // An empty font: no texture, no glyphs, not a system font, count 1.
    GFont();
    ~GFont() override;

    // Fill the font from a TGA image, a ".gui" sprite-sheet description, a
    // "ttfont" system-font description, a fixed grid of cells, or an image.
    bool CreateFromImageFile(const char* fileName);
    bool CreateFromFontFile(const char* fileName);
    bool LoadTrueTypeInfo(const char* fileName);
    bool CreateFromImageFileFixed(const char* fileName, int cellWidth, int cellHeight, int columns,
                                  int glyphCount, int value1, int value2);
    bool InitFromInfo(GImage& image);

    GBaseString<char> Name;
    uint32 Texture = 0;
    GArray<GGlyph> Glyphs;
    int LineHeight = 0;
    uint8 WindowsFont = 0;
    // A system font: the renderer's context holding it at three times its
    // height, and its height in pixels.
    void* DeviceContext = nullptr;
    int Height = 0;
};
G_TYPE_NAME(GFont, "class GFont")

struct GCursorSetInfo;
// Reads a cursor-set description; false when the file does not exist.
bool LoadCursorSetInfo(GCursorSetInfo& info, const char* fileName);
