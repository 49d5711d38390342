#pragma once
// The font domain: fonts by handle (image, sheet and system fonts, shared by
// name), the measuring rules the GUI lays text out with, and the one cursor
// set (its description, its sheet as a grid font, the sheet image for
// hardware cursors). Owned by the engine, which answers the font and cursor
// operations of its interface through it.

#include <memory>

#include "core/dstruct/Handle.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"

class GFontTable
{
public:
    GFontTable() = default;
    GFontTable(const GFontTable&) = delete;
    GFontTable& operator=(const GFontTable&) = delete;

    // The interface's font operations (GIEngine). The measuring operations
    // stop the program for a handle not in use.
    uint32 LoadFont(uint32& handle, const char* fileName);
    uint32 CreateFixedFont(uint32& handle, const char* imageFileName, int cellWidth, int cellHeight, int columns,
                           int glyphCount, int gapX, int gapY);
    uint32 CreateFontFromImage(uint32& handle, GImage* image);
    uint32 AddFontRef(uint32& handle, uint32 font);
    void ReleaseFont(uint32 handle);
    uint32 GetFontTexture(uint32 handle);
    int GetTextWidth(uint32 handle, const GWChar* text, int length);
    int GetFontHeight(uint32 handle);
    void BreakTextLine(GBaseString<GWChar>& line, uint32 handle, int maxWidth, GBaseString<GWChar>& text);
    int GetFontLineHeight(uint32 handle);
    void GetGlyphSize(uint32 handle, int glyph, int& width, int& height);
    void LoadCursorSet(const char* fileName);
    void ReleaseCursorSet();

    // The font of a handle, or null for an invalid one.
    GFont* GetFont(uint32 handle);
    // The cursor's description, or null without a cursor set or for an
    // index outside its list.
    GCursorInfo* GetCursorInfo(int cursor);
    // Shows the cursor's cell as the window's cursor, its colour multiplied
    // by the tint (0xAARRGGBB); false without a sheet, for an index outside
    // the list, or when the window system makes no cursor.
    bool SetHardwareCursor(int cursor, uint32 tint);
    uint32 GetCursorSheet() const { return CursorSheet; }

    GHandleHeap<GFont*, GHandleKind::Font> Fonts;

private:
    std::unique_ptr<GCursorSetInfo> CursorSet;
    uint32 CursorSheet = 0;
    std::unique_ptr<GImage> CursorImage;
};
