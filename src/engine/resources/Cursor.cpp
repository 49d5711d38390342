/*
 * Fills a cursor set from its text description and cuts single cursors out of the sheet image as
 * 32-bit pixels. The RTTI blocks name the members the text reader can set, so a new member needs
 * its line there. BuildCursorPixels copies the cell first, in the sheet's channel order, then
 * tints it and swaps red and blue into the caller's array of 32 x 32 values.
 */
#include "engine/resources/Cursor.h"

#include <cstring>

#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"

G_RTTI_DESCRIBE(GCursorInfo)
{
    G_RTTI_MEMBER(HotspotX);
    G_RTTI_MEMBER(HotspotY);
    G_RTTI_MEMBER(ForceSoftware);
}

G_RTTI_DESCRIBE(GCursorSetInfo)
{
    G_RTTI_MEMBER(Size);
    G_RTTI_MEMBER(Cursors);
}

GCursorSetInfo::GCursorSetInfo()
{
    // One default cursor, hot spot (0, 0), is present before anything is read.
    Cursors.Add(GCursorInfo());
}

bool LoadCursorSetInfo(GCursorSetInfo& info, const char* fileName)
{
    if (!GetFileSystem().FileExists(fileName))
        return false;
    // The description is the game's own data: what the reader reports is
    // left to its log lines.
    GRTTI::LoadVariablesAsText(fileName, GRTTIOf<GCursorSetInfo>(), &info, nullptr);
    return true;
}

void BuildCursorPixels(const GImage& sheet, int cellX, int cellY, uint32 tint, uint32* pixels)
{
    constexpr int kSize = 32;
    GImage cell;
    cell.Create(PF_A8B8G8R8, kSize, kSize);
    // Cleared because the copy skips positions outside the sheet; those stay 0 and come out
    // transparent.
    for (int y = 0; y < kSize; ++y)
        std::memset(cell.PixelAddress(0, y), 0, kSize * 4);
    GImage converted;
    converted.CreateFrom(PF_A8B8G8R8, sheet);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int sx = cellX + x;
            const int sy = cellY + y;
            if (sx >= 0 && sy >= 0 && sx < converted.Width && sy < converted.Height)
                std::memcpy(cell.PixelAddress(x, y), converted.PixelAddress(sx, sy), 4);
        }
    const float tr = float((tint >> 16) & 0xFF) / 255.0f;
    const float tg = float((tint >> 8) & 0xFF) / 255.0f;
    const float tb = float(tint & 0xFF) / 255.0f;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            uint32 value;
            std::memcpy(&value, cell.PixelAddress(x, y), 4);
            uint32& out = pixels[y * kSize + x];
            // Compares the whole word, not just alpha: 0x7F000000 is dropped, 0x7F000001 becomes
            // opaque.
            if (value <= 0x7F000000u)
            {
                out = 0;
                continue;
            }
            // A8B8G8R8: red in the low byte.
            const uint32 r = uint32(float(value & 0xFF) * tr);
            const uint32 g = uint32(float((value >> 8) & 0xFF) * tg);
            const uint32 b = uint32(float((value >> 16) & 0xFF) * tb);
            out = 0xFF000000u | r << 16 | g << 8 | b;
        }
}
