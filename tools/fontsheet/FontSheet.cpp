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

// The characters a sheet holds, each at its own code, in two panes of 512
// columns side by side: Latin-1 in the left pane, laid out as a Latin-1
// sheet alone would be, and the accented letters of Czech, Polish and
// Hungarian (Latin Extended-A) and the basic Cyrillic block in the right,
// so every language of the locale tables draws.
constexpr int kSheetPaneWidth = 512;
constexpr int kSheetWidth = 2 * kSheetPaneWidth;
constexpr struct
{
    int First;
    int Last;
    int Pane;
} kSheetCharacterRanges[] = {{32, 255, 0}, {0x100, 0x17F, 1}, {0x400, 0x45F, 1}};
// A shadowed sheet's drop shadow: moved by (2, 2) and blurred over 5 x 5, it
// reaches 4 pixels right of and below the glyph's own cell.
constexpr int kSheetShadowOffset = 2;
constexpr int kSheetShadowReach = 4;

} // namespace

bool GenerateFontSheet(const std::string& base, const char* family, int pixelHeight, bool bold,
                       std::string* failure, bool shadow)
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
    // neighbours. A shadowed glyph's quad is larger by the shadow's reach
    // while its advance stays the face's, so texts measure the same.
    const int reach = shadow ? kSheetShadowReach : 0;
    GFontInfo info;
    info.ResourceHeader = GBaseString<char>::Formatted("%s %d", family, pixelHeight);
    info.LineHeight = metrics.Height + metrics.ExternalLeading;
    int paneX[2] = {0, 0}, paneY[2] = {0, 0};
    for (const auto& range : kSheetCharacterRanges)
        for (int c = range.First; c <= range.Last; ++c)
        {
            int& x = paneX[range.Pane];
            int& y = paneY[range.Pane];
            const GWChar ch = GWChar(c);
            const int advance = Platform::MeasureFontText(*face, &ch, 1);
            if (advance < 0)
                return Fail(failure, "a glyph cannot be loaded");
            // The space keeps its plain size: it has no ink to shade, and its
            // height is the font's text height.
            const int extra = advance > 0 && c != ' ' ? reach : 0;
            if (x + advance + extra > kSheetPaneWidth)
            {
                x = 0;
                y += cellHeight + reach + 1;
            }
            GGlyphInfo glyph;
            glyph.X = range.Pane * kSheetPaneWidth + x;
            glyph.Y = y;
            glyph.Width = advance + extra;
            glyph.Height = cellHeight + (c != ' ' ? reach : 0);
            glyph.WidthAdjust = -extra;
            glyph.ResID = c;
            info.Glyphs.Add(glyph);
            x += advance + extra + 1;
        }
    const int sheetHeight = std::max(paneY[0], paneY[1]) + cellHeight + reach;
    std::vector<uint8> coverage(size_t(kSheetWidth) * size_t(sheetHeight), 0);
    for (int i = 0; i < info.Glyphs.GetCount(); ++i)
    {
        const GGlyphInfo& g = info.Glyphs[i];
        // Each glyph is drawn into its own cell (its advance wide) so
        // overhangs stay inside it.
        const int inkWidth = g.Width + g.WidthAdjust;
        std::vector<uint8> cell(size_t(std::max(1, inkWidth)) * size_t(cellHeight), 0);
        const GWChar ch = GWChar(g.ResID);
        if (!Platform::RenderFontText(*face, &ch, 1, 0, 0, cell.data(), std::max(1, inkWidth), cellHeight,
                                      std::max(1, inkWidth)))
            return Fail(failure, "a glyph cannot be rendered");
        for (int row = 0; row < cellHeight; ++row)
            for (int column = 0; column < inkWidth; ++column)
                coverage[size_t(g.Y + row) * kSheetWidth + size_t(g.X + column)] =
                    cell[size_t(row) * size_t(inkWidth) + size_t(column)];
    }
    // The coverage as grey levels: AlphaFromRed turns them into white text
    // with coverage as alpha.
    GImage image;
    image.Create(PF_A8R8G8B8, kSheetWidth, sheetHeight);
    for (int py = 0; py < sheetHeight; ++py)
        for (int px = 0; px < kSheetWidth; ++px)
            PutPixel(image, px, py, 0xFF000000u | 0x010101u * coverage[size_t(py) * kSheetWidth + size_t(px)]);
    if (shadow)
    {
        // White text over a blurred black copy of itself moved down and
        // right. The whole sheet is filtered at once: each glyph's shadow
        // stays inside its own grown cell, so neighbours never mix.
        GImage drop;
        drop.CreateFrom(PF_A8R8G8B8, image);
        drop.Blur(kSheetShadowOffset, kSheetShadowOffset);
        drop.AlphaFromRed(0);
        image.AlphaFromRed(0xFFFFFF);
        drop.Blend(image);
        image.Blit(0, 0, image.Width, image.Height, drop, 0, 0);
    }
    else
        image.AlphaFromRed(0xFFFFFF);
    return SheetFiles::SaveSheet(image, info, base, "GenerateSheet", failure);
}

namespace
{
// A cursor drawn as a white shape with a black edge, so that a tint
// colours it and it reads on any ground. inside(x, y) tells the cell's
// pixels of the shape.
template <typename Inside> void DrawShape(GImage& image, int cellX, int cellY, int size, Inside&& inside)
{
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            if (inside(x, y))
            {
                PutPixel(image, cellX + x, cellY + y, 0xFFFFFFFFu);
                continue;
            }
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    edge = x + dx >= 0 && y + dy >= 0 && x + dx < size && y + dy < size && inside(x + dx, y + dy);
            if (edge)
                PutPixel(image, cellX + x, cellY + y, 0xFF000000u);
        }
}

int Sq(int v) { return v * v; }
bool Ring(int x, int y, int r0, int r1)
{
    const int d = Sq(x - 15) + Sq(y - 15);
    return d >= r0 * r0 && d <= r1 * r1;
}
bool Bar(int v, int centre, int half) { return v >= centre - half && v <= centre + half; }
// A triangle pointing from the cell's centre towards (dx, dy), its tip at
// the cell's edge.
bool Pointer(int x, int y, int dx, int dy)
{
    const float fx = float(x - 15), fy = float(y - 15);
    const float length = dx != 0 && dy != 0 ? 1.4142f : 1.0f;
    const float ux = float(dx) / length, uy = float(dy) / length;
    const float along = fx * ux + fy * uy, across = fx * -uy + fy * ux;
    return along >= -2.0f && along <= 14.0f && (across < 0 ? -across : across) <= (14.0f - along) * 0.6f;
}
// Four arrows out from the centre.
bool FourWay(int x, int y)
{
    return (Bar(x, 15, 1) && y >= 4 && y <= 26) || (Bar(y, 15, 1) && x >= 4 && x <= 26) ||
           (y < 9 && Sq(x - 15) <= Sq(y - 3) && y >= 3) || (y > 21 && Sq(x - 15) <= Sq(27 - y) && y <= 27) ||
           (x < 9 && Sq(y - 15) <= Sq(x - 3) && x >= 3) || (x > 21 && Sq(y - 15) <= Sq(27 - x) && x <= 27);
}
bool Plus(int x, int y) { return (Bar(x, 15, 3) && y >= 5 && y <= 25) || (Bar(y, 15, 3) && x >= 5 && x <= 25); }
bool DownArrow(int x, int y)
{
    return (Bar(x, 15, 2) && y >= 4 && y <= 18) || (y >= 16 && y <= 26 && Sq(x - 15) <= Sq(26 - y));
}
bool UpArrow(int x, int y) { return DownArrow(x, 30 - y); }

} // namespace

bool GenerateCursorSet(const std::string& base, std::string* failure)
{
    constexpr int kSize = 32;
    constexpr int kColumns = 8;
    constexpr int kCount = 30;
    constexpr int kRows = (kCount + kColumns - 1) / kColumns;
    GImage image;
    image.Create(PF_A8R8G8B8, kColumns * kSize, kRows * kSize);
    for (int y = 0; y < kRows * kSize; ++y)
        for (int x = 0; x < kColumns * kSize; ++x)
            PutPixel(image, x, y, 0);
    const uint32 white = 0xFFFFFFFFu;
    const uint32 black = 0xFF000000u;
    // 0: an arrow, white with a black edge, tip at (0, 0).
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x <= y / 2 + y / 4 && x < 14; ++x)
            PutPixel(image, x, y, x == 0 || x == y / 2 + y / 4 || y == 19 ? black : white);
    // 1: a cross hair (attack); 3: a thicker cross (repair).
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
    // The game view's entries from 4 on.
    auto cell = [&](int index, auto&& inside)
    { DrawShape(image, (index % kColumns) * kSize, (index / kColumns) * kSize, kSize, inside); };
    // 4: a hand's square (spare), 5: move, 6: heal, 7: pick up, 8: board.
    cell(4, [](int x, int y) { return Bar(x, 15, 5) && Bar(y, 15, 5); });
    cell(5, FourWay);
    cell(6, Plus);
    cell(7, [](int x, int y) { return DownArrow(x, y) || (y >= 27 && y <= 29 && x >= 6 && x <= 24); });
    cell(8, [](int x, int y) { return UpArrow(x, y) || (y >= 1 && y <= 3 && x >= 6 && x <= 24); });
    // 9: not possible, a ring with a slash.
    cell(9, [](int x, int y) { return Ring(x, y, 10, 13) || (Sq(x - 15) + Sq(y - 15) <= 169 && Bar(x - y, 0, 1)); });
    // 10: rotate, an open ring with a pointer.
    cell(10, [](int x, int y) { return (Ring(x, y, 8, 11) && !(x > 15 && y < 12)) || (x >= 16 && x <= 24 && y >= 1 && y <= 9 && x - 16 >= Sq(y - 5) / 4); });
    // 11: the selection rectangle's corner marks and a centre dot.
    cell(11, [](int x, int y)
         { return ((x <= 2 || x >= 28) && (y <= 8 || y >= 22)) || ((y <= 2 || y >= 28) && (x <= 8 || x >= 22)) || (Bar(x, 15, 1) && Bar(y, 15, 1)); });
    // 12-19: the edge arrows, left, top-left, top, top-right, right,
    // bottom-right, bottom, bottom-left.
    const int directions[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (int i = 0; i < 8; ++i)
    {
        const int dx = directions[i][0], dy = directions[i][1];
        cell(12 + i, [dx, dy](int x, int y) { return Pointer(x, y, dx, dy); });
    }
    // 20: a target, 21: pan, 22: a dot (spare), 23: attack the ground,
    // 24: move target, 25: place a unit, 26: supply, 27: heal target,
    // 28: a mine, 29: drop.
    cell(20, [](int x, int y) { return Ring(x, y, 9, 11) || (Bar(x, 15, 0) && (y < 8 || y > 22)) || (Bar(y, 15, 0) && (x < 8 || x > 22)); });
    cell(21, FourWay);
    cell(22, [](int x, int y) { return Ring(x, y, 0, 3); });
    cell(23, [](int x, int y) { return Ring(x, y, 9, 11) || (Sq(x - 15) + Sq(y - 15) <= 64 && (Bar(x - y, 0, 1) || Bar(x + y, 30, 1))); });
    cell(24, [](int x, int y) { return Ring(x, y, 11, 13) || (DownArrow(x, y) && y >= 8 && y <= 22); });
    cell(25, [](int x, int y) { return (Bar(x, 15, 11) && Bar(y, 15, 11)) && !(Bar(x, 15, 8) && Bar(y, 15, 8)); });
    cell(26, [](int x, int y) { return ((Bar(x, 15, 9) && Bar(y, 17, 7)) && !(Bar(x, 15, 7) && Bar(y, 17, 5))) || (Bar(x, 15, 1) && Bar(y, 17, 7)); });
    cell(27, [](int x, int y) { return Ring(x, y, 12, 14) || (Plus(x, y) && Ring(x, y, 0, 9)); });
    cell(28, [](int x, int y) { return Ring(x, y, 0, 6) || Ring(x, y, 10, 12); });
    cell(29, [](int x, int y) { return DownArrow(x, y) || (y >= 27 && y <= 29 && Bar(x, 15, 12)); });
    if (!SheetFiles::SaveImage(image, base + ".tga", "GenerateSheet", failure))
        return false;

    GCursorSetInfo info;
    info.Size = kSize;
    info.Cursors.Clear(kCount);
    for (int i = 1; i < kCount; ++i)
        info.Cursors[i].HotspotX = info.Cursors[i].HotspotY = 15;
    info.Cursors[2].ForceSoftware = true;
    // The edge arrows point with their tips.
    for (int i = 0; i < 8; ++i)
    {
        info.Cursors[12 + i].HotspotX = 15 + directions[i][0] * 14;
        info.Cursors[12 + i].HotspotY = 15 + directions[i][1] * 14;
    }
    if (!GRTTI::SaveVariablesAsText((base + ".crs").c_str(), GRTTIOf<GCursorSetInfo>(), &info, nullptr))
        return Fail(failure, "cannot write " + base + ".crs");
    return true;
}
