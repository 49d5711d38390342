#include "tools/fontsheet/FontSheet.h"
#include "tools/fontsheet/SheetFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"
#include "platform/FontFace.h"

namespace
{
using SheetFiles::Fail;
using SheetFiles::PutPixel;

constexpr int kSheetWidth = 512;
constexpr int kFirst = 32;
constexpr int kLast = 255;

} // namespace

bool GenerateFontSheet(const std::string& base, const char* family, int pixelHeight, bool bold,
                       std::string* failure)
{
    std::string why;
    std::unique_ptr<Platform::GFontFace, void (*)(Platform::GFontFace*)> face(
        Platform::OpenFontFace(family, pixelHeight, bold, &why), Platform::CloseFontFace);
    if (!face)
        return Fail(failure, why);
    Platform::GFontFaceMetrics metrics;
    Platform::GetFontFaceMetrics(*face, metrics);
    const int cellHeight = std::max(1, metrics.Height);

    // Lay the glyphs out in rows, one pixel apart so filtering never mixes
    // neighbours.
    GFontInfo info;
    info.ResourceHeader = GBaseString<char>::Formatted("%s %d", family, pixelHeight);
    info.LineHeight = metrics.Height + metrics.ExternalLeading;
    int x = 0, y = 0;
    for (int c = kFirst; c <= kLast; ++c)
    {
        const GWChar ch = GWChar(c);
        const int advance = Platform::MeasureFontText(*face, &ch, 1);
        if (advance < 0)
            return Fail(failure, "a glyph cannot be loaded");
        if (x + advance > kSheetWidth)
        {
            x = 0;
            y += cellHeight + 1;
        }
        GGlyphInfo glyph;
        glyph.X = x;
        glyph.Y = y;
        glyph.Width = advance;
        glyph.Height = cellHeight;
        glyph.ResID = c;
        info.Glyphs.Add(glyph);
        x += advance + 1;
    }
    const int sheetHeight = y + cellHeight;
    std::vector<uint8> coverage(size_t(kSheetWidth) * size_t(sheetHeight), 0);
    for (int i = 0; i < info.Glyphs.GetCount(); ++i)
    {
        const GGlyphInfo& g = info.Glyphs[i];
        // Each glyph is drawn into its own cell so overhangs stay inside it.
        std::vector<uint8> cell(size_t(std::max(1, g.Width)) * size_t(cellHeight), 0);
        const GWChar ch = GWChar(g.ResID);
        if (!Platform::RenderFontText(*face, &ch, 1, 0, 0, cell.data(), std::max(1, g.Width), cellHeight,
                                      std::max(1, g.Width)))
            return Fail(failure, "a glyph cannot be rendered");
        for (int row = 0; row < cellHeight; ++row)
            for (int column = 0; column < g.Width; ++column)
                coverage[size_t(g.Y + row) * kSheetWidth + size_t(g.X + column)] =
                    cell[size_t(row) * size_t(g.Width) + size_t(column)];
    }
    GImage image;
    image.Create(PF_A8R8G8B8, kSheetWidth, sheetHeight);
    for (int py = 0; py < sheetHeight; ++py)
        for (int px = 0; px < kSheetWidth; ++px)
            PutPixel(image, px, py, uint32(coverage[size_t(py) * kSheetWidth + size_t(px)]) << 24 | 0xFFFFFFu);
    return SheetFiles::SaveSheet(image, info, base, "GenerateSheet", failure);
}

bool GenerateCursorSet(const std::string& base, std::string* failure)
{
    constexpr int kSize = 32;
    constexpr int kCount = 4;
    GImage image;
    image.Create(PF_A8R8G8B8, 8 * kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < 8 * kSize; ++x)
            PutPixel(image, x, y, 0);
    const uint32 white = 0xFFFFFFFFu;
    const uint32 black = 0xFF000000u;
    // 0: an arrow, white with a black edge, tip at (0, 0).
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x <= y / 2 + y / 4 && x < 14; ++x)
            PutPixel(image, x, y, x == 0 || x == y / 2 + y / 4 || y == 19 ? black : white);
    // 1: a cross hair; 3: a move sign (a thicker cross).
    for (int i = 2; i < 30; ++i)
    {
        PutPixel(image, kSize + 15, i, white);
        PutPixel(image, kSize + i, 15, white);
        for (int t = 14; t <= 16; ++t)
        {
            PutPixel(image, 3 * kSize + t, i, black);
            PutPixel(image, 3 * kSize + i, t, black);
        }
    }
    // 2: a busy ring, half transparent, so it is drawn in software.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int dx = x - 15, dy = y - 15, d = dx * dx + dy * dy;
            if (d >= 100 && d <= 196)
                PutPixel(image, 2 * kSize + x, y, 0x80FFC040u);
        }
    if (!SheetFiles::SaveImage(image, base + ".tga", "GenerateSheet", failure))
        return false;

    GCursorSetInfo info;
    info.Size = kSize;
    info.Cursors.Clear(kCount);
    info.Cursors[1].HotspotX = info.Cursors[1].HotspotY = 15;
    info.Cursors[2].HotspotX = info.Cursors[2].HotspotY = 15;
    info.Cursors[2].ForceSoftware = true;
    info.Cursors[3].HotspotX = info.Cursors[3].HotspotY = 15;
    if (!GRTTI::SaveVariablesAsText((base + ".crs").c_str(), GRTTIOf<GCursorSetInfo>(), &info, nullptr))
        return Fail(failure, "cannot write " + base + ".crs");
    return true;
}
