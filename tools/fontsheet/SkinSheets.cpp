#include "tools/fontsheet/SkinSheets.h"
#include "tools/fontsheet/SheetFiles.h"

#include <cstring>
#include <vector>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Font.h"
#include "game/units/StatusOverlay.h"

namespace
{
using SheetFiles::Fail;

using SheetFiles::PutPixel;

uint32 Shade(uint32 colour, int percent)
{
    auto channel = [percent](uint32 c) {
        const int v = int(c) * percent / 100;
        return uint32(v > 255 ? 255 : v);
    };
    return (colour & 0xFF000000u) | channel(colour >> 16 & 0xFF) << 16 | channel(colour >> 8 & 0xFF) << 8 |
           channel(colour & 0xFF);
}

// One glyph of a sheet: its place, its number and how it is drawn.
struct GPiece
{
    int Glyph;
    int Width;
    int Height;
    uint32 Colour;
    enum Shape
    {
        Panel,  // filled, outlined
        Inset,  // filled, dark outline top-left (pressed)
        Circle, // round mark
        Tick,   // box with a tick
        Arrow,  // panel with a triangle pointing the way of Points
        Flat,   // plain fill (stretched border pieces)
        Bracket, // white corner bracket open the way of Points, clear elsewhere
        Shell,   // panel with a white upright round: the ammunition warning
        Spanner, // panel with a white cross: the repair warning
    } Form;
    int X = 0;
    int Y = 0;
    enum Direction
    {
        Right,
        Left,
        Up,
        Down,
    } Points = Right;
};

void DrawPiece(GImage& image, const GPiece& p)
{
    const uint32 light = Shade(p.Colour, 150);
    const uint32 dark = Shade(p.Colour, 45);
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
        {
            uint32 value = p.Colour;
            const bool edge = x == 0 || y == 0 || x == p.Width - 1 || y == p.Height - 1;
            switch (p.Form)
            {
            case GPiece::Panel:
            case GPiece::Arrow:
                if (edge)
                    value = light;
                break;
            case GPiece::Inset:
                if (x == 0 || y == 0)
                    value = dark;
                else if (edge)
                    value = light;
                break;
            case GPiece::Circle:
            {
                const int dx = 2 * x + 1 - p.Width, dy = 2 * y + 1 - p.Height, r = p.Width - 1;
                const int d = dx * dx + dy * dy;
                value = d > r * r ? 0 : d > (r - 3) * (r - 3) ? light : p.Colour;
                break;
            }
            case GPiece::Tick:
                if (edge)
                    value = light;
                break;
            case GPiece::Flat:
                break;
            case GPiece::Bracket:
            {
                // Two-pixel strokes: the upright on the closed side and the
                // top and bottom arms; the white is tinted by the frame.
                const int side = p.Points == GPiece::Right ? x : p.Width - 1 - x;
                value = side < 2 || y < 2 || y >= p.Height - 2 ? 0xFFFFFFFFu : 0;
                break;
            }
            case GPiece::Shell:
            case GPiece::Spanner:
                if (edge)
                    value = light;
                break;
            }
            PutPixel(image, p.X + x, p.Y + y, value);
        }
    if (p.Form == GPiece::Arrow)
    {
        // A triangle centred in a square at the piece's end it points to
        // (its middle for a square piece): an odd base so the tip is one
        // pixel on the axis.
        const int square = p.Height < p.Width ? p.Height : p.Width;
        const int base = square / 2 | 1, depth = base / 2 + 1;
        const int cx =
            p.Points == GPiece::Down && p.Width > p.Height ? p.Width - square : (p.Width - square) / 2;
        const int ox = cx + (square - base) / 2, oy = (p.Height - square) / 2 + (square - base) / 2;
        for (int along = 0; along < depth; ++along)
            for (int across = along; across < base - along; ++across)
            {
                // along runs from the triangle's base to its tip.
                int x = 0, y = 0;
                switch (p.Points)
                {
                case GPiece::Right:
                    x = (base - depth) / 2 + along, y = across;
                    break;
                case GPiece::Left:
                    x = base - 1 - (base - depth) / 2 - along, y = across;
                    break;
                case GPiece::Down:
                    x = across, y = (base - depth) / 2 + along;
                    break;
                case GPiece::Up:
                    x = across, y = base - 1 - (base - depth) / 2 - along;
                    break;
                }
                PutPixel(image, p.X + ox + x, p.Y + oy + y, 0xFFFFFFFFu);
            }
    }
    if (p.Form == GPiece::Shell)
    {
        // A body with a pointed nose, standing in the middle.
        const int cx = p.Width / 2, body = p.Width / 4;
        for (int y = 3; y < p.Height - 3; ++y)
        {
            const int half = y < 3 + body ? y - 3 : body;
            for (int x = cx - half; x < cx + half; ++x)
                PutPixel(image, p.X + x, p.Y + y, 0xFFFFFFFFu);
        }
    }
    if (p.Form == GPiece::Spanner)
        for (int i = 3; i < p.Width - 3; ++i)
            for (int t = -1; t <= 0; ++t)
            {
                PutPixel(image, p.X + i, p.Y + p.Height / 2 + t, 0xFFFFFFFFu);
                PutPixel(image, p.X + p.Width / 2 + t, p.Y + i, 0xFFFFFFFFu);
            }
    if (p.Form == GPiece::Tick)
        for (int i = 3; i < p.Width - 3; ++i)
        {
            const int y = i < p.Width / 2 ? p.Height / 2 + (i - 3) / 2 : p.Height - 4 - (i - p.Width / 2);
            if (y > 0 && y < p.Height - 1)
                PutPixel(image, p.X + i, p.Y + y, 0xFFFFFFFFu);
        }
}

bool WriteSheet(const std::string& base, std::vector<GPiece>& pieces, std::string* failure)
{
    // Rows of pieces, one pixel apart so filtering never mixes neighbours.
    constexpr int kSheetWidth = 512;
    int x = 0, y = 0, rowHeight = 0;
    for (GPiece& p : pieces)
    {
        if (x + p.Width > kSheetWidth)
        {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        p.X = x;
        p.Y = y;
        x += p.Width + 1;
        rowHeight = rowHeight > p.Height ? rowHeight : p.Height;
    }
    int height = 1;
    while (height < y + rowHeight)
        height *= 2;
    GImage image;
    image.Create(PF_A8R8G8B8, kSheetWidth, height);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < kSheetWidth; ++px)
            PutPixel(image, px, py, 0);
    GFontInfo info;
    info.ResourceHeader = "widget sheet";
    info.LineHeight = 0;
    for (const GPiece& p : pieces)
    {
        DrawPiece(image, p);
        GGlyphInfo glyph;
        glyph.X = p.X;
        glyph.Y = p.Y;
        glyph.Width = p.Width;
        glyph.Height = p.Height;
        glyph.ResID = p.Glyph;
        info.Glyphs.Add(glyph);
    }
    return SheetFiles::SaveSheet(image, info, base, "GenerateSkinSheets", failure);
}

std::vector<GPiece> ControlsPieces()
{
    std::vector<GPiece> pieces;
    // Push buttons 0-8: three sizes, each normal, hover and down. Glyphs
    // 6-8 are the small ones (size value 0, caption 4 below the top): the
    // message box sets two of them side by side 142 units apart.
    const int sizes[3][2] = {{240, 36}, {180, 30}, {120, 30}};
    for (int size = 0; size < 3; ++size)
    {
        const uint32 base = 0xFF3A5A8Cu;
        pieces.push_back({size * 3, sizes[size][0], sizes[size][1], base, GPiece::Panel});
        pieces.push_back({size * 3 + 1, sizes[size][0], sizes[size][1], Shade(base, 140), GPiece::Panel});
        pieces.push_back({size * 3 + 2, sizes[size][0], sizes[size][1], Shade(base, 70), GPiece::Inset});
    }
    // Drop list 10-16: the box closed, under the pointer, open and
    // disabled, an item row normal and under the pointer, and the end piece
    // under the open column.
    const uint32 drop = 0xFF2E7D6Eu;
    // The box's arrow points down at its right end, clear of the text.
    pieces.push_back({10, 160, 22, drop, GPiece::Arrow, 0, 0, GPiece::Down});
    pieces.push_back({11, 160, 22, Shade(drop, 140), GPiece::Arrow, 0, 0, GPiece::Down});
    pieces.push_back({12, 160, 22, Shade(drop, 60), GPiece::Inset});
    pieces.push_back({13, 160, 22, Shade(drop, 35), GPiece::Panel});
    pieces.push_back({14, 160, 20, Shade(drop, 50), GPiece::Flat});
    pieces.push_back({15, 160, 20, Shade(drop, 120), GPiece::Flat});
    pieces.push_back({16, 160, 6, Shade(drop, 50), GPiece::Panel});
    // Radio marks 17-20: off, on, off disabled, on disabled. Check marks
    // 21-24: off, off hovered, on, on hovered.
    const uint32 radio = 0xFFC07020u, check = 0xFF40A040u;
    const uint32 radios[4] = {Shade(radio, 50), radio, Shade(radio, 25), Shade(radio, 45)};
    for (int i = 0; i < 4; ++i)
    {
        const int percent = i % 2 == 0 ? 100 : 140;
        pieces.push_back({17 + i, 16, 16, radios[i], GPiece::Circle});
        pieces.push_back({21 + i, 16, 16, Shade(check, percent), i < 2 ? GPiece::Panel : GPiece::Tick});
    }
    // Horizontal slider 25-32: a 200-pixel track, a 20-pixel thumb, and the
    // left and right arrows normal, under the pointer and pressed.
    const uint32 slider = 0xFF7A4AA0u;
    pieces.push_back({25, 200, 14, Shade(slider, 60), GPiece::Inset});
    pieces.push_back({26, 20, 18, slider, GPiece::Panel});
    const int arrowPercents[3] = {100, 140, 70};
    for (int i = 0; i < 6; ++i)
        pieces.push_back({27 + i, 16, 22, Shade(slider, arrowPercents[i % 3]), GPiece::Arrow, 0, 0,
                          i < 3 ? GPiece::Left : GPiece::Right});
    // Scroll bar 33-46: arrows up and down (as high as the bar's arrow
    // places) in normal, hover, down and disabled; the track's top, middle
    // and bottom, dark and as wide as the bar's track; the thumb's top,
    // middle and bottom, light. The middles are stretched to length, so
    // only the thumb's length tells how much of the list shows.
    const uint32 scroll = 0xFFA08A30u;
    for (int i = 0; i < 8; ++i)
    {
        const int percents[4] = {100, 140, 70, 45};
        pieces.push_back({33 + i, 20, 20, Shade(scroll, percents[i % 4]), GPiece::Arrow, 0, 0,
                          i < 4 ? GPiece::Up : GPiece::Down});
    }
    pieces.push_back({41, 18, 2, Shade(scroll, 30), GPiece::Flat});
    pieces.push_back({42, 18, 8, Shade(scroll, 40), GPiece::Flat});
    pieces.push_back({43, 18, 2, Shade(scroll, 30), GPiece::Flat});
    pieces.push_back({44, 16, 2, Shade(scroll, 150), GPiece::Flat});
    pieces.push_back({45, 16, 8, Shade(scroll, 120), GPiece::Flat});
    pieces.push_back({46, 16, 2, Shade(scroll, 150), GPiece::Flat});
    // Bordered panel 47-55: light corners and edges, a dark translucent
    // centre.
    for (int i = 47; i <= 55; ++i)
        pieces.push_back({i, 3, 3, i == 51 ? 0xC0141820u : 0xFFB0B8C8u, GPiece::Flat});
    return pieces;
}

// A see-through rectangle of a background (none when empty).
struct GWindowRect
{
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

bool WriteBackground(const std::string& name, int width, int height, uint32 colour, const GWindowRect& window,
                     std::string* failure)
{
    GImage image;
    image.Create(PF_A8R8G8B8, width, height);
    GPiece piece{0, width, height, colour, GPiece::Panel};
    DrawPiece(image, piece);
    // A band across the top where a header sits.
    for (int y = 4; y < 40 && y < height - 4; ++y)
        for (int x = 4; x < width - 4; ++x)
            PutPixel(image, x, y, Shade(colour, 130));
    // What lies under the background shows through the window (the credits
    // roll under the full-screen background).
    for (int y = window.Y0; y < window.Y1; ++y)
        for (int x = window.X0; x < window.X1; ++x)
            PutPixel(image, x, y, 0x00000000u);
    return SheetFiles::SaveImage(image, name, "GenerateSkinSheets", failure);
}
} // namespace

bool GenerateSkinSheets(const std::string& folder, std::string* failure)
{
    const std::string base = folder + "menu/baseskin/";
    std::vector<GPiece> controls = ControlsPieces();
    if (!WriteSheet(base + "controls", controls, failure))
        return false;
    // The second sheet: a small set of its own colour, so a widget that
    // draws from the wrong sheet shows it.
    std::vector<GPiece> extra;
    for (int i = 0; i < 8; ++i)
        extra.push_back({i, 24, 24, Shade(0xFF8C3A5Au, 60 + 15 * i), GPiece::Panel});
    if (!WriteSheet(base + "controls_ex", extra, failure))
        return false;
    struct Background
    {
        const char* Name;
        int Width, Height;
        uint32 Colour;
        GWindowRect Window;
    };
    const Background backgrounds[] = {
        {"medium_menu.tga", 512, 384, 0xF0202A40u, {}},
        {"buttons_menu.tga", 256, 384, 0xF0283020u, {}},
        // Room for seven lines of text from y = 50 and, with buttons, for
        // the buttons at (210, 240) and (352, 240).
        {"message.tga", 480, 300, 0xF0302028u, {}},
        {"message_buttonless.tga", 480, 260, 0xF0302820u, {}},
        {"fullscreen_menu.tga", 1024, 768, 0xFF101418u, {112, 64, 912, 704}},
    };
    for (const Background& b : backgrounds)
        if (!WriteBackground(base + b.Name, b.Width, b.Height, b.Colour, b.Window, failure))
            return false;
    // The status overlay's sheet: the selection brackets (white, tinted by
    // the frame's colour) and the ammunition and repair warning icons.
    std::vector<GPiece> overlay = {
        {kOverlayGlyphLeftBracket, 6, 24, 0xFFFFFFFFu, GPiece::Bracket, 0, 0, GPiece::Right},
        {kOverlayGlyphRightBracket, 6, 24, 0xFFFFFFFFu, GPiece::Bracket, 0, 0, GPiece::Left},
        {kOverlayGlyphAmmo, 16, 16, 0xFFC08020u, GPiece::Shell},
        {kOverlayGlyphRepair, 16, 16, 0xFFC03030u, GPiece::Spanner},
    };
    return WriteSheet(base + "overlay", overlay, failure);
}
