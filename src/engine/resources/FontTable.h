#pragma once
// The font domain: fonts by handle and the one cursor set (its description,
// its sheet as a grid font, the sheet image for hardware cursors). Owned by
// the engine.

#include <memory>

#include "core/dstruct/Handle.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"

struct GFontTable
{
    GHandleHeap<GFont*, GHandleKind::Font> Fonts;
    std::unique_ptr<GCursorSetInfo> CursorSet;
    uint32 CursorSheet = 0;
    std::unique_ptr<GImage> CursorImage;
};
