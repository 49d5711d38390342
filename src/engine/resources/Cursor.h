#pragma once
// The mouse-cursor set: square cells of a sheet image, each with its hot
// spot, described by a reflection text file beside the sheet.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"

struct GCursorInfo
{
    int HotspotX = 0;
    int HotspotY = 0;
    // Always drawn as a 2D frame, never as a hardware cursor.
    bool ForceSoftware = false;
};
G_RTTI_STRUCT(GCursorInfo)

struct GCursorSetInfo
{
    GCursorSetInfo();

    int Size = 32;
    GArray<GCursorInfo> Cursors;
};
G_RTTI_STRUCT(GCursorSetInfo)

// Reads a cursor-set description over info; false when the file does not
// exist (nothing is read).
bool LoadCursorSetInfo(GCursorSetInfo& info, const char* fileName);

// The 32 x 32 colour cursor of a sheet cell: each pixel 0xAARRGGBB, fully
// transparent (0) where the sheet's pixel is at most 0x7F000000 in the
// sheet's A8B8G8R8 reading, otherwise opaque with its colour times the tint
// (0xAARRGGBB, alpha unused). The area copied is always 32 x 32 from the
// cell's corner; parts outside the sheet are transparent.
class GImage;
void BuildCursorPixels(const GImage& sheet, int cellX, int cellY, uint32 tint, uint32* pixels);
