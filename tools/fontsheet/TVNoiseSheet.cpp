// The TV window's animation sheet: fifty glyphs the size of the window's
// picture, glyph = row x 10 + step. Rows 0-2 are interference drawn
// additively (black adds nothing), row 3 the signal lost, drawn over the
// picture, row 4 the eight closing steps, glyph 48 the second damage overlay
// (drawn normally: cracks on clear) and 49 the first (additive scratches).
// A fixed generator makes the same sheet on every build.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tools/fontsheet/SheetFiles.h"
#include "tools/fontsheet/SkinSheets.h"

namespace
{
using SheetFiles::PutPixel;

constexpr int kSheetWidth = 512;

class Noise
{
public:
    explicit Noise(uint32 seed) : State(seed) {}
    uint32 Next()
    {
        State = State * 1664525u + 1013904223u;
        return State >> 8;
    }
    int Below(int n) { return int(Next() % uint32(n)); }

private:
    uint32 State;
};

uint32 Grey(int v, int alpha = 255)
{
    const uint32 c = uint32(v < 0 ? 0 : v > 255 ? 255 : v);
    return uint32(alpha) << 24 | c << 16 | c << 8 | c;
}

// A glyph's pixels before they go into the sheet.
struct Cell
{
    std::vector<uint32> Pixels = std::vector<uint32>(size_t(kTVNoiseGlyphWidth) * kTVNoiseGlyphHeight, 0xFF000000u);
    uint32& At(int x, int y) { return Pixels[size_t(y) * kTVNoiseGlyphWidth + size_t(x)]; }
    void Line(int x0, int y0, int x1, int y1, uint32 colour)
    {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
        for (int i = 0; i <= steps; ++i)
        {
            const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            if (x >= 0 && y >= 0 && x < kTVNoiseGlyphWidth && y < kTVNoiseGlyphHeight)
                At(x, y) = colour;
        }
    }
};

// Row 0: sparse snow; row 1: a bright band rolling down the picture;
// row 2: torn lines at random heights.
Cell Interference(int row, int step, Noise& noise)
{
    Cell cell;
    const int w = kTVNoiseGlyphWidth, h = kTVNoiseGlyphHeight;
    if (row == 0)
        for (int i = 0; i < w * h / 25; ++i)
            cell.At(noise.Below(w), noise.Below(h)) = Grey(60 + noise.Below(120));
    else if (row == 1)
    {
        const int top = step * h / 10, band = h / 8;
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < w; ++x)
                cell.At(x, (top + y) % h) = Grey(40 + 40 * (band / 2 - std::abs(y - band / 2)) / (band / 2) +
                                                 noise.Below(30));
    }
    else
        for (int tear = 0; tear < 3 + step % 4; ++tear)
        {
            const int y = noise.Below(h), from = noise.Below(w / 2), length = w / 3 + noise.Below(w / 2);
            for (int x = from; x < from + length && x < w; ++x)
                for (int dy = 0; dy < 2 && y + dy < h; ++dy)
                    cell.At(x, y + dy) = Grey(90 + noise.Below(100));
        }
    return cell;
}

// Dense grey snow over the picture, a darker bar where the sync rolls.
Cell SignalLost(int step, Noise& noise)
{
    Cell cell;
    const int bar = step * kTVNoiseGlyphHeight / 10;
    for (int y = 0; y < kTVNoiseGlyphHeight; ++y)
        for (int x = 0; x < kTVNoiseGlyphWidth; ++x)
        {
            const bool inBar = y >= bar && y < bar + 12;
            cell.At(x, y) = Grey(noise.Below(inBar ? 70 : 200) + (inBar ? 10 : 40));
        }
    return cell;
}

// The picture squeezed to a bright line and then a dot: black closes in
// from the edges, the opening in the middle stays clear (the picture shows
// through) until the last steps, which hold only a white line or dot.
Cell Closing(int step)
{
    Cell cell;
    const int w = kTVNoiseGlyphWidth, h = kTVNoiseGlyphHeight;
    // Steps 0-3 close the height to a line, 4-7 the line to a dot.
    const int halfHeight = step < 4 ? (h / 2) * (4 - step) / 4 : 1;
    const int halfWidth = step < 4 ? w / 2 : (w / 2) * (8 - step) / 5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int dx = std::abs(2 * x + 1 - w) / 2, dy = std::abs(2 * y + 1 - h) / 2;
            if (dx < halfWidth && dy < halfHeight)
                cell.At(x, y) = halfHeight <= 1 ? Grey(255) : 0x00000000u;
        }
    return cell;
}

// Cracks running out from a hit below the middle, clear elsewhere.
Cell Cracks(Noise& noise)
{
    Cell cell;
    std::fill(cell.Pixels.begin(), cell.Pixels.end(), 0x00000000u);
    const int cx = kTVNoiseGlyphWidth * 3 / 5, cy = kTVNoiseGlyphHeight * 3 / 5;
    for (int crack = 0; crack < 9; ++crack)
    {
        int x = cx, y = cy;
        const int dx = noise.Below(41) - 20, dy = noise.Below(31) - 15;
        for (int leg = 0; leg < 4; ++leg)
        {
            const int nx = x + dx + noise.Below(17) - 8, ny = y + dy + noise.Below(13) - 6;
            cell.Line(x, y, nx, ny, Grey(20, 230));
            x = nx;
            y = ny;
        }
    }
    return cell;
}

// Light scratches and dust on black.
Cell Scratches(Noise& noise)
{
    Cell cell;
    for (int i = 0; i < 14; ++i)
    {
        const int x = noise.Below(kTVNoiseGlyphWidth), y = noise.Below(kTVNoiseGlyphHeight);
        cell.Line(x, y, x + noise.Below(31) - 15, y + 20 + noise.Below(60), Grey(70 + noise.Below(60)));
    }
    for (int i = 0; i < 300; ++i)
        cell.At(noise.Below(kTVNoiseGlyphWidth), noise.Below(kTVNoiseGlyphHeight)) = Grey(50 + noise.Below(60));
    return cell;
}
} // namespace

bool WriteTVNoiseSheet(const std::string& base, std::string* failure)
{
    constexpr int kPerRow = kSheetWidth / (kTVNoiseGlyphWidth + 1);
    constexpr int kRows = (kTVNoiseGlyphs + kPerRow - 1) / kPerRow;
    int height = 1;
    while (height < kRows * (kTVNoiseGlyphHeight + 1))
        height *= 2;
    GImage image;
    image.Create(PF_A8R8G8B8, kSheetWidth, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < kSheetWidth; ++x)
            PutPixel(image, x, y, 0);
    GFontInfo info;
    info.ResourceHeader = "widget sheet";
    info.LineHeight = 0;
    Noise noise(0x7E1E7u);
    for (int glyph = 0; glyph < kTVNoiseGlyphs; ++glyph)
    {
        const int row = glyph / 10, step = glyph % 10;
        Cell cell = glyph == 48   ? Cracks(noise)
                    : glyph == 49 ? Scratches(noise)
                    : row < 3     ? Interference(row, step, noise)
                    : row == 3    ? SignalLost(step, noise)
                                  : Closing(step);
        GGlyphInfo place;
        place.X = (glyph % kPerRow) * (kTVNoiseGlyphWidth + 1);
        place.Y = (glyph / kPerRow) * (kTVNoiseGlyphHeight + 1);
        place.Width = kTVNoiseGlyphWidth;
        place.Height = kTVNoiseGlyphHeight;
        place.ResID = glyph;
        info.Glyphs.Add(place);
        for (int y = 0; y < kTVNoiseGlyphHeight; ++y)
            for (int x = 0; x < kTVNoiseGlyphWidth; ++x)
                PutPixel(image, place.X + x, place.Y + y, cell.At(x, y));
    }
    return SheetFiles::SaveSheet(image, info, base, "GenerateGameSkinSheets", failure);
}
