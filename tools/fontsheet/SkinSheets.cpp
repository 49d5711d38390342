#include "tools/fontsheet/SkinSheets.h"
#include "tools/fontsheet/SheetFiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Font.h"
#include "game/units/animation/StatusOverlay.h"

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
    // A white picture drawn over the piece (command icons, formations).
    GIconSymbol Symbol = GIconSymbol::None;
};

// White strokes on an icon, in the icon's own coordinates; nothing lands
// on its one-pixel frame.
class GIconPen
{
public:
    GIconPen(GImage& image, const GPiece& piece) : Image(image), Piece(piece) {}
    void Dot(int x, int y)
    {
        if (x > 0 && y > 0 && x < Piece.Width - 1 && y < Piece.Height - 1)
            PutPixel(Image, Piece.X + x, Piece.Y + y, 0xFFFFFFFFu);
    }
    // Corners included.
    void Box(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Dot(x, y);
    }
    // An outline two pixels wide.
    void Frame(int x0, int y0, int x1, int y1)
    {
        Box(x0, y0, x1, y0 + 1);
        Box(x0, y1 - 1, x1, y1);
        Box(x0, y0, x0 + 1, y1);
        Box(x1 - 1, y0, x1, y1);
    }
    // Pixels whose centre lies within inner..outer of (cx, cy), in
    // half-pixel units so even and odd centres both work.
    void Ring(int cx2, int cy2, int inner2, int outer2)
    {
        for (int y = 0; y < Piece.Height; ++y)
            for (int x = 0; x < Piece.Width; ++x)
            {
                const int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                const int d = dx * dx + dy * dy;
                if (d <= outer2 * outer2 && d >= inner2 * inner2)
                    Dot(x, y);
            }
    }
    void Disc(int cx, int cy, int r) { Ring(2 * cx + 1, 2 * cy + 1, 0, 2 * r); }
    // A stroke about two pixels wide from (x0, y0) to (x1, y1).
    void Line(int x0, int y0, int x1, int y1)
    {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i)
        {
            const int x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
            const int y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
            Box(x, y, x + 1, y + 1);
        }
    }
    // A filled triangle with its tip at (x, y), pointing the given way,
    // size rows deep.
    void Triangle(int x, int y, int size, GPiece::Direction way)
    {
        for (int along = 0; along < size; ++along)
            for (int across = -along; across <= along; ++across)
                switch (way)
                {
                case GPiece::Right: Dot(x - along, y + across); break;
                case GPiece::Left: Dot(x + along, y + across); break;
                case GPiece::Up: Dot(x + across, y + along); break;
                case GPiece::Down: Dot(x + across, y - along); break;
                }
    }
    // A soldier standing with his head at (x, y): head and body.
    void Standing(int x, int y, int height)
    {
        const int head = std::max(height / 6, 2);
        Disc(x, y + head, head);
        Box(x - head + 1, y + 2 * head + 1, x + head - 1, y + height);
    }

private:
    GImage& Image;
    const GPiece& Piece;
};

// The pictures, drawn for a 44 x 44 command icon or a 26 x 26 formation
// button about its middle.
void DrawSymbol(GImage& image, const GPiece& p)
{
    GIconPen pen(image, p);
    const int cx = p.Width / 2, cy = p.Height / 2;
    auto crosshair = [&pen](int x, int y, int r)
    {
        pen.Ring(2 * x + 1, 2 * y + 1, 2 * r - 4, 2 * r);
        pen.Box(x - r - 3, y, x - r / 3, y + 1);
        pen.Box(x + r / 3 + 1, y, x + r + 3, y + 1);
        pen.Box(x, y - r - 3, x + 1, y - r / 3);
        pen.Box(x, y + r / 3 + 1, x + 1, y + r + 3);
    };
    switch (p.Symbol)
    {
    case GIconSymbol::None:
        break;
    case GIconSymbol::Stop:
        pen.Box(cx - 10, cy - 10, cx + 9, cy + 9);
        break;
    case GIconSymbol::Attack:
        crosshair(cx, cy, 12);
        break;
    case GIconSymbol::AttackGround:
        crosshair(cx, cy - 5, 9);
        pen.Box(8, cy + 12, p.Width - 9, cy + 14);
        break;
    case GIconSymbol::HoldFire:
        pen.Ring(2 * cx + 1, 2 * cy + 1, 20, 24);
        pen.Line(cx - 9, cy + 8, cx + 8, cy - 9);
        break;
    case GIconSymbol::FreeFire:
        pen.Ring(2 * cx + 1, 2 * cy + 1, 20, 24);
        pen.Disc(cx, cy, 4);
        break;
    case GIconSymbol::FreeMove:
        pen.Triangle(cx, 7, 7, GPiece::Up);
        pen.Triangle(cx, p.Height - 8, 7, GPiece::Down);
        pen.Triangle(7, cy, 7, GPiece::Left);
        pen.Triangle(p.Width - 8, cy, 7, GPiece::Right);
        pen.Disc(cx, cy, 3);
        break;
    case GIconSymbol::HoldMove:
        // Feet planted: an upright on a wide base.
        pen.Box(cx - 2, 9, cx + 1, cy + 10);
        pen.Box(9, cy + 10, p.Width - 10, cy + 13);
        break;
    case GIconSymbol::StandUp:
        pen.Standing(cx, 7, 28);
        break;
    case GIconSymbol::DropProne:
        pen.Disc(10, cy + 6, 4);
        pen.Box(15, cy + 4, p.Width - 8, cy + 8);
        pen.Box(6, cy + 12, p.Width - 7, cy + 13);
        break;
    case GIconSymbol::UnloadPassengers:
        pen.Standing(cx - 7, 8, 24);
        pen.Triangle(cx + 10, cy + 10, 7, GPiece::Down);
        break;
    case GIconSymbol::UnloadAll:
        pen.Standing(cx - 10, 8, 22);
        pen.Standing(cx + 2, 8, 22);
        pen.Triangle(cx + 13, cy + 12, 6, GPiece::Down);
        break;
    case GIconSymbol::DropGear:
        pen.Frame(cx - 9, cy - 2, cx + 8, cy + 14);
        pen.Triangle(cx, cy - 5, 7, GPiece::Down);
        break;
    case GIconSymbol::TreatInjuries:
        pen.Box(cx - 3, cy - 12, cx + 2, cy + 11);
        pen.Box(cx - 12, cy - 3, cx + 11, cy + 2);
        break;
    case GIconSymbol::Supply:
        pen.Frame(cx - 12, cy - 9, cx + 11, cy + 10);
        pen.Box(cx - 12, cy - 1, cx + 11, cy + 1);
        break;
    case GIconSymbol::HideGunners:
        pen.Box(7, 9, p.Width - 8, 12);
        pen.Standing(cx, 15, 20);
        break;
    case GIconSymbol::ShowGunners:
        pen.Standing(cx, 6, 20);
        pen.Box(7, cy + 11, p.Width - 8, cy + 14);
        break;
    case GIconSymbol::Land:
        pen.Triangle(cx, cy + 6, 10, GPiece::Down);
        pen.Box(7, cy + 10, p.Width - 8, cy + 13);
        break;
    case GIconSymbol::TakeOff:
        pen.Triangle(cx, 7, 10, GPiece::Up);
        pen.Box(7, cy + 10, p.Width - 8, cy + 13);
        break;
    case GIconSymbol::Mobile:
        pen.Box(8, cy - 6, p.Width - 9, cy + 2);
        pen.Disc(cx - 8, cy + 8, 5);
        pen.Disc(cx + 7, cy + 8, 5);
        break;
    case GIconSymbol::DigIn:
        // A trench dug into the ground, seen from the side.
        pen.Box(6, cy - 2, 11, cy + 1);
        pen.Box(p.Width - 12, cy - 2, p.Width - 7, cy + 1);
        pen.Box(10, cy, 12, cy + 12);
        pen.Box(p.Width - 13, cy, p.Width - 11, cy + 12);
        pen.Box(10, cy + 10, p.Width - 11, cy + 12);
        break;
    case GIconSymbol::FirePosition:
        pen.Box(10, cy, 12, cy + 12);
        pen.Box(p.Width - 13, cy, p.Width - 11, cy + 12);
        pen.Box(10, cy + 10, p.Width - 11, cy + 12);
        pen.Disc(cx, cy + 4, 5);
        pen.Line(cx + 2, cy + 1, p.Width - 9, 8);
        break;
    case GIconSymbol::Reinforcements:
        pen.Standing(cx - 11, 12, 20);
        pen.Standing(cx, 8, 24);
        pen.Standing(cx + 11, 12, 20);
        break;
    case GIconSymbol::Smoke:
        pen.Disc(cx - 8, cy + 4, 7);
        pen.Disc(cx + 7, cy + 4, 7);
        pen.Disc(cx, cy - 5, 8);
        break;
    case GIconSymbol::HandGrenade:
        pen.Disc(cx, cy + 4, 10);
        pen.Box(cx - 3, cy - 11, cx + 2, cy - 6);
        pen.Ring(2 * (cx + 6) + 1, 2 * (cy - 10) + 1, 4, 8);
        break;
    case GIconSymbol::AntiTankMissile:
        pen.Box(7, cy - 3, p.Width - 16, cy + 2);
        pen.Triangle(p.Width - 7, cy, 9, GPiece::Right);
        pen.Triangle(12, cy - 4, 5, GPiece::Up);
        pen.Triangle(12, cy + 3, 5, GPiece::Down);
        break;
    case GIconSymbol::AntiAircraftMissile:
        pen.Box(cx - 3, 16, cx + 2, p.Height - 7);
        pen.Triangle(cx, 6, 10, GPiece::Up);
        pen.Triangle(cx - 4, p.Height - 12, 5, GPiece::Left);
        pen.Triangle(cx + 3, p.Height - 12, 5, GPiece::Right);
        break;
    case GIconSymbol::GrenadeLauncher:
        pen.Line(9, p.Height - 12, p.Width - 14, 13);
        pen.Line(10, p.Height - 11, p.Width - 13, 14);
        pen.Disc(p.Width - 11, 10, 4);
        break;
    case GIconSymbol::Explosive:
        pen.Box(8, cy - 2, p.Width - 9, cy + 10);
        pen.Line(cx, cy - 3, cx + 8, 8);
        break;
    case GIconSymbol::Detonate:
        for (int k = 0; k < 8; ++k)
        {
            static const int kRay[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
            pen.Line(cx + 5 * kRay[k][0], cy + 5 * kRay[k][1], cx + 14 * kRay[k][0], cy + 14 * kRay[k][1]);
        }
        pen.Disc(cx, cy, 4);
        break;
    case GIconSymbol::Thermite:
        pen.Triangle(cx, 6, 18, GPiece::Up);
        pen.Disc(cx, cy + 9, 8);
        break;
    case GIconSymbol::Molotov:
        pen.Box(cx - 3, 6, cx + 2, 16);
        pen.Box(cx - 8, 17, cx + 7, p.Height - 7);
        break;
    case GIconSymbol::TankMine:
        // A flat round case with its pressure plate on top, seen from the
        // side.
        pen.Disc(11, cy + 4, 4);
        pen.Disc(p.Width - 12, cy + 4, 4);
        pen.Box(11, cy, p.Width - 12, cy + 8);
        pen.Box(cx - 5, cy - 5, cx + 4, cy - 2);
        break;
    case GIconSymbol::FormationLine:
        for (int k = -1; k <= 1; ++k)
            pen.Disc(cx + 7 * k, cy, 2);
        break;
    case GIconSymbol::FormationBlock:
        for (int k = 0; k < 4; ++k)
            pen.Disc(cx - 4 + 8 * (k % 2), cy - 4 + 8 * (k / 2), 2);
        break;
    case GIconSymbol::FormationFree:
        pen.Disc(cx - 7, cy - 5, 2);
        pen.Disc(cx + 6, cy - 2, 2);
        pen.Disc(cx - 2, cy + 6, 2);
        break;
    }
}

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
            // Two pixels thick, so that it reads at a glance.
            const int y = i < p.Width / 2 ? p.Height / 2 + (i - 3) / 2 : p.Height - 4 - (i - p.Width / 2);
            for (int t = 0; t < 2; ++t)
                if (y - t > 0 && y - t < p.Height - 1)
                    PutPixel(image, p.X + i, p.Y + y - t, 0xFFFFFFFFu);
        }
    DrawSymbol(image, p);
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
    // Radio marks 17-20 and check marks 21-24, as the controls read them:
    // off, on, off disabled, on disabled. A check mark that is on carries a
    // tick, so on and off differ by more than a shade.
    const uint32 radio = 0xFFC07020u, check = 0xFF40A040u;
    const uint32 radios[4] = {Shade(radio, 50), radio, Shade(radio, 25), Shade(radio, 45)};
    const uint32 checks[4] = {Shade(check, 45), check, Shade(check, 25), Shade(check, 40)};
    for (int i = 0; i < 4; ++i)
    {
        pieces.push_back({17 + i, 16, 16, radios[i], GPiece::Circle});
        pieces.push_back({21 + i, 16, 16, checks[i], i % 2 == 0 ? GPiece::Panel : GPiece::Tick});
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
    // Colour button 56-59: normal, under the pointer, pressed and locked,
    // as large as the place the settings forms keep for a player's colour
    // (the swatch is drawn inside it).
    const uint32 swatch = 0xFF606878u;
    pieces.push_back({56, 40, 24, swatch, GPiece::Panel});
    pieces.push_back({57, 40, 24, Shade(swatch, 140), GPiece::Panel});
    pieces.push_back({58, 40, 24, Shade(swatch, 70), GPiece::Inset});
    pieces.push_back({59, 40, 24, Shade(swatch, 50), GPiece::Panel});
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

GIconSymbol GetCommandIconSymbol(int glyph)
{
    struct GCommandIconRow
    {
        int Glyph;
        GIconSymbol Symbol;
    };
    static const GCommandIconRow kCommandIconRows[] = {
        {8, GIconSymbol::Stop},
        {11, GIconSymbol::Attack},
        {17, GIconSymbol::UnloadAll},
        {20, GIconSymbol::UnloadPassengers},
        {23, GIconSymbol::StandUp},
        {26, GIconSymbol::DropProne},
        {29, GIconSymbol::FreeFire},
        {32, GIconSymbol::HoldFire},
        {35, GIconSymbol::FreeMove},
        {38, GIconSymbol::HoldMove},
        {41, GIconSymbol::TakeOff},
        {44, GIconSymbol::Land},
        {47, GIconSymbol::Mobile},
        {50, GIconSymbol::DigIn},
        {65, GIconSymbol::ShowGunners},
        {68, GIconSymbol::HideGunners},
        {71, GIconSymbol::AttackGround},
        {74, GIconSymbol::TreatInjuries},
        {77, GIconSymbol::Supply},
        {80, GIconSymbol::Reinforcements},
        {83, GIconSymbol::DropGear},
        {86, GIconSymbol::AntiTankMissile},
        {89, GIconSymbol::AntiAircraftMissile},
        {92, GIconSymbol::HandGrenade},
        {95, GIconSymbol::GrenadeLauncher},
        {98, GIconSymbol::Explosive},
        {101, GIconSymbol::Thermite},
        {104, GIconSymbol::Smoke},
        {107, GIconSymbol::Molotov},
        {110, GIconSymbol::TankMine},
        {128, GIconSymbol::Detonate},
        {205, GIconSymbol::Mobile},
        {208, GIconSymbol::FirePosition},
    };
    for (const GCommandIconRow& row : kCommandIconRows)
        if (row.Glyph == glyph)
            return row.Symbol;
    return GIconSymbol::None;
}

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
    if (!WriteSheet(base + "overlay", overlay, failure))
        return false;
    return GenerateGameSkinSheets(folder, failure);
}

namespace
{
// An icon grid sheet: cells of the size, spacing apart, each a framed
// panel in a colour of its own with a lighter mark, so neighbouring glyphs
// never look alike.
bool WriteIconGrid(const std::string& name, int cellWidth, int cellHeight, int perRow, int count, int space,
                   uint32 base, std::string* failure)
{
    const int rows = (count + perRow - 1) / perRow;
    GImage image;
    image.Create(PF_A8R8G8B8, perRow * (cellWidth + space), rows * (cellHeight + space));
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            PutPixel(image, x, y, 0);
    for (int n = 0; n < count; ++n)
    {
        const int ox = (n % perRow) * (cellWidth + space), oy = (n / perRow) * (cellHeight + space);
        const uint32 fill = Shade(base, 55 + (n * 37) % 90);
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
            {
                const bool edge = x == 0 || y == 0 || x == cellWidth - 1 || y == cellHeight - 1;
                // A bar whose length tells the glyph apart from the next.
                const bool mark = y > cellHeight / 2 - 3 && y < cellHeight / 2 + 3 && x > 3 &&
                                  x < 4 + (cellWidth - 8) * (n % 8 + 1) / 8;
                PutPixel(image, ox + x, oy + y, edge ? 0xFF101010u : mark ? Shade(fill, 180) : fill);
            }
    }
    return SheetFiles::SaveImage(image, name, "GenerateGameSkinSheets", failure);
}
} // namespace

bool GenerateGameSkinSheets(const std::string& folder, std::string* failure)
{
    const std::string panel = folder + "menu/panel/", icons = folder + "menu/icons/";
    std::error_code error;
    std::filesystem::create_directories(panel, error);
    std::filesystem::create_directories(icons, error);
    const uint32 steel = 0xFF38424Au, frame = 0xFF5A6A50u, mark = 0xFFD0B040u;
    // The panels: glyph 0 the panel itself; the minimap sheet also holds
    // the minimap's marks (1-6, 16-20, 41) and the view buttons (7-14), the
    // info sheet the world's selection markers (84-87), the upper sheet
    // the button panel (1), the five small buttons (2-16) and their idle
    // look (17), the skill sheet the connector (1).
    std::vector<GPiece> minimap = {{0, 262, 256, steel, GPiece::Panel}};
    for (int glyph : {1, 2, 3, 4, 5, 6, 12, 16, 19, 20, 41})
        minimap.push_back({glyph, 9, 9, mark, GPiece::Circle});
    for (int glyph = 7; glyph <= 14; ++glyph)
        if (glyph != 12)
            minimap.push_back({glyph, 40, 40, Shade(frame, 80 + 10 * (glyph % 3)), GPiece::Panel});
    // Tall enough for the unit info panel at (23, 53) with its 98 rows.
    std::vector<GPiece> info = {{0, 420, 152, steel, GPiece::Panel}};
    for (int glyph = 84; glyph <= 87; ++glyph)
        info.push_back({glyph, 16, 16, Shade(mark, 60 + 15 * (glyph - 84)), GPiece::Circle});
    // The info panel's controls: the three formation buttons (4-12, each
    // normal, hover, pressed), a button's idle look (13), the choice
    // button background (14-16), the unit and gear icons of icon number
    // k (3k + 17 normal, 3k + 18 hover, 3k + 19 pressed, k 0-14), the team
    // buttons (62-67), the equipment button (68-70), the weapon pictures
    // (71-74), unlimited ammunition ready and empty (75, 78), light and
    // heavy armour (76, 77), the slot backgrounds (79 taken, 80 driver,
    // 81 gunner, 82 free) and the supply (83). The icons go on after the
    // selection markers for k 24-31 (89-112), where the equipment's icon
    // numbers begin: k 15-23 would fall on the glyphs above.
    const GIconSymbol formations[3] = {GIconSymbol::FormationLine, GIconSymbol::FormationBlock,
                                       GIconSymbol::FormationFree};
    for (int j = 0; j < 3; ++j)
    {
        const uint32 colour = Shade(frame, 90 + 20 * j);
        info.push_back({4 + 3 * j, 26, 26, colour, GPiece::Panel, 0, 0, GPiece::Right, formations[j]});
        info.push_back({5 + 3 * j, 26, 26, Shade(colour, 140), GPiece::Panel, 0, 0, GPiece::Right, formations[j]});
        info.push_back({6 + 3 * j, 26, 26, Shade(colour, 70), GPiece::Inset, 0, 0, GPiece::Right, formations[j]});
    }
    info.push_back({13, 26, 26, Shade(steel, 70), GPiece::Flat});
    info.push_back({14, 26, 26, Shade(steel, 120), GPiece::Panel});
    info.push_back({15, 26, 26, Shade(steel, 150), GPiece::Panel});
    info.push_back({16, 26, 26, Shade(steel, 90), GPiece::Inset});
    const uint32 gearColours[] = {0xFFB04A3Au, 0xFF3A7AB0u, 0xFFB09A3Au, 0xFF6A3AB0u, 0xFF3AB08Au};
    auto addGearIcons = [&](int from, int to)
    {
        for (int k = from; k <= to; ++k)
        {
            const uint32 colour = Shade(gearColours[k % 5], 80 + 8 * (k % 15));
            info.push_back({3 * k + 17, 26, 26, colour, GPiece::Panel});
            info.push_back({3 * k + 18, 26, 26, Shade(colour, 135), GPiece::Panel});
            info.push_back({3 * k + 19, 26, 26, Shade(colour, 70), GPiece::Inset});
        }
    };
    addGearIcons(0, 14);
    for (int g = 62; g <= 67; ++g)
        info.push_back({g, 12, 12, Shade(mark, g % 3 == 1 ? 70 : g % 3 == 0 ? 100 : 130),
                        GPiece::Arrow, 0, 0, g < 65 ? GPiece::Left : GPiece::Right});
    info.push_back({68, 26, 26, 0xFF8A6A3Au, GPiece::Panel});
    info.push_back({69, 26, 26, Shade(0xFF8A6A3Au, 135), GPiece::Panel});
    info.push_back({70, 26, 26, Shade(0xFF8A6A3Au, 70), GPiece::Inset});
    for (int k = 0; k < 4; ++k)
        info.push_back({71 + k, 58, 24, Shade(0xFF4A5A6Au, 80 + 15 * k), GPiece::Panel});
    info.push_back({75, 10, 10, 0xFF40C040u, GPiece::Circle});
    info.push_back({78, 10, 10, 0xFFC04040u, GPiece::Circle});
    info.push_back({76, 58, 14, 0xFF7A7A6Au, GPiece::Panel});
    info.push_back({77, 58, 14, 0xFF5A5A4Au, GPiece::Inset});
    info.push_back({79, 48, 48, 0xFF2A3440u, GPiece::Inset});
    info.push_back({80, 48, 48, 0xFF40342Au, GPiece::Inset});
    info.push_back({81, 48, 48, 0xFF402A2Au, GPiece::Inset});
    info.push_back({82, 48, 48, 0xFF1E2228u, GPiece::Flat});
    info.push_back({83, 58, 40, 0xFF4A6A4Au, GPiece::Panel});
    // Last, so that the pieces above keep their places on the sheet.
    addGearIcons(24, 31);
    std::vector<GPiece> command = {{0, 330, 190, steel, GPiece::Panel}};
    // The command buttons: the background (1 normal, 2 hover, 3 pressed,
    // 4 the active order), the icons at their glyphs (g normal, g + 1
    // hover, g + 2 pressed), the corner markers (200 automatic mode off,
    // 201 on) and the learn-skills icon (202).
    command.push_back({1, 48, 48, Shade(steel, 120), GPiece::Panel});
    command.push_back({2, 48, 48, Shade(steel, 150), GPiece::Panel});
    command.push_back({3, 48, 48, Shade(steel, 90), GPiece::Inset});
    command.push_back({4, 48, 48, 0xFF4A8A3Au, GPiece::Panel});
    const uint32 palette[] = {0xFFB04A3Au, 0xFF3A7AB0u, 0xFFB09A3Au, 0xFF6A3AB0u, 0xFF3AB08Au, 0xFFB03A8Au,
                              0xFF8AB03Au, 0xFF3A4AB0u, 0xFFB0703Au};
    const int commandIcons[] = {5,  8,  11, 14, 17, 20, 23, 26,  29,  32,  35,  38,  41,  44,  47,  50,  65, 68,
                         71, 74, 77, 80, 83, 86, 89, 92, 95, 98, 101, 104, 107, 110, 128, 202, 205, 208};
    for (size_t n = 0; n < sizeof commandIcons / sizeof commandIcons[0]; ++n)
    {
        const int g = commandIcons[n];
        const uint32 colour = palette[n % (sizeof palette / sizeof palette[0])];
        // Move and move back point the way they go; the rest are plates.
        const GPiece::Shape shape = g == 5 || g == 14 ? GPiece::Arrow : g == 202 ? GPiece::Tick : GPiece::Panel;
        const GPiece::Direction way = g == 14 ? GPiece::Left : GPiece::Right;
        const GIconSymbol symbol = GetCommandIconSymbol(g);
        command.push_back({g, 44, 44, colour, shape, 0, 0, way, symbol});
        command.push_back({g + 1, 44, 44, Shade(colour, 135), shape, 0, 0, way, symbol});
        command.push_back({g + 2, 44, 44, Shade(colour, 70), shape == GPiece::Panel ? GPiece::Inset : shape, 0, 0, way,
                           symbol});
    }
    command.push_back({200, 9, 9, 0xFF808080u, GPiece::Circle});
    command.push_back({201, 9, 9, 0xFF40E040u, GPiece::Circle});
    std::vector<GPiece> buy = {{0, 330, 240, steel, GPiece::Panel}};
    // The skill sheet: the panel, the connector (1), the skill grid's panel
    // (2) and a skill slot (3) of the hero lists, the marker of unspent skill
    // points (4), the four rank bars (5-8) and a level pip (9).
    std::vector<GPiece> skill = {{0, 300, 240, steel, GPiece::Panel}, {1, 4, 12, mark, GPiece::Flat},
                                 {2, 128, 104, Shade(steel, 80), GPiece::Panel},
                                 {3, 31, 33, Shade(steel, 60), GPiece::Inset},
                                 {4, 9, 9, mark, GPiece::Circle}, {5, 9, 24, mark, GPiece::Panel},
                                 {6, 5, 24, mark, GPiece::Flat}, {7, 5, 24, mark, GPiece::Flat},
                                 {8, 5, 24, mark, GPiece::Flat}, {9, 5, 8, 0xFFC0C0C0u, GPiece::Flat}};
    std::vector<GPiece> upper = {{0, 260, 60, steel, GPiece::Panel}, {1, 300, 44, steel, GPiece::Panel}};
    for (int i = 0; i < 5; ++i)
    {
        const int width = i < 3 ? 28 : 88;
        upper.push_back({3 * i + 2, width, 24, frame, GPiece::Panel});
        upper.push_back({3 * i + 3, width, 24, Shade(frame, 140), GPiece::Panel});
        upper.push_back({3 * i + 4, width, 24, Shade(frame, 70), GPiece::Inset});
    }
    upper.push_back({17, 28, 24, Shade(frame, 50), GPiece::Flat});
    std::vector<GPiece> side = {{0, 480, 100, Shade(steel, 80), GPiece::Panel}};
    // The hero photos: 0 a photo's frame, 1-24 the portraits, 25 the empty
    // slot's silhouette.
    // In a 106-pixel hero row the frame stands at (2, 2) and the portrait
    // at (8, 9) in it; the frame ends above the hero's name (at the skin's
    // HeroIconHeight - 3) and left of the unit's name (at HeroIconWidth +
    // 7), which leaves that name the room of the longest unit name. In the
    // game the portrait (at (9, 9)) ends above the name the frame shows
    // 17 pixels above its bottom.
    std::vector<GPiece> heroes = {{0, 58, 86, Shade(frame, 120), GPiece::Panel}};
    for (int i = 1; i <= 24; ++i)
        heroes.push_back({i, 42, 58, Shade(0xFF7A4A3Au, 70 + 5 * i), GPiece::Panel});
    heroes.push_back({25, 42, 58, 0xFF303030u, GPiece::Inset});
    std::vector<GPiece> speakers, army;
    for (int i = 0; i < 8; ++i)
        speakers.push_back({i, 64, 64, Shade(0xFF806040u, 60 + 10 * i), GPiece::Panel});
    // The army buttons stand beside the army list's 400-pixel row, a
    // commander's portrait in each: 60 wide leaves the row its room in the
    // 470-pixel list, 60 high lets three share its 200 pixels.
    for (int i = 0; i < 6; ++i)
        army.push_back({i, 60, 60, Shade(frame, 60 + 15 * i), GPiece::Panel});
    const struct
    {
        const char* Name;
        std::vector<GPiece>& Pieces;
    } sheets[] = {{"menu/panel/minimappanel", minimap}, {"menu/panel/infopanel", info},
                  {"menu/panel/commandpanel", command},  {"menu/panel/buypanel", buy},
                  {"menu/panel/skillpanel", skill},      {"menu/panel/upperpanel", upper},
                  {"menu/panel/widescreen_sidepanel", side},
                  {"menu/icons/interface_heroes_messages", speakers}, {"menu/icons/heroes_photos", heroes},
                  {"menu/panel/multiplayer hero frames", army}};
    for (const auto& sheet : sheets)
        if (!WriteSheet(folder + sheet.Name, sheet.Pieces, failure))
            return false;
    if (!WriteTVNoiseSheet(folder + "menu/panel/ingame-tvnoise", failure))
        return false;
    // The icon grids at the skin's default cell sizes.
    return WriteIconGrid(icons + "units_small_panel.tga", 48, 48, 20, 100, 1, 0xFF4A7A3Au, failure) &&
           WriteIconGrid(icons + "units_infopanel.tga", 166, 100, 6, 44, 0, 0xFF3A5A7Au, failure) &&
           WriteIconGrid(icons + "units_infantry_infopanel.tga", 166, 100, 6, 8, 0, 0xFF6A5A3Au, failure) &&
           WriteIconGrid(icons + "skill_icons.tga", 48, 48, 10, 40, 1, 0xFF5A3A7Au, failure);
}
