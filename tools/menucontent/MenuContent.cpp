/*
 * Paints the front end's pictures pixel by pixel and synthesises its music sample by sample, then
 * writes them as .tga and .wav files. GenerateMenuContent makes the folders and then calls the
 * writers one after another, stopping at the first that fails. Each picture writer creates its own
 * image, paints from back to front with the small drawing helpers, so later shapes cover earlier
 * ones, and ends in Save. Each music writer supplies a table of four chords to WriteChordLoop,
 * which does the synthesis. The writers share no state beyond the constants, and report through a
 * bool and the failure string.
 */
#include "tools/menucontent/MenuContent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/imagelib/Image.h"
#include "tools/fontsheet/SheetFiles.h"
#include "tools/support/ContentFiles.h"

namespace
{
using ContentFiles::Fail;
using SheetFiles::PutPixel;

// Channel-wise blend of a towards b by t (0..256).
uint32 Mix(uint32 a, uint32 b, int t)
{
    // Only the three colour channels are blended; the result is opaque whatever alpha a and b
    // carry.
    uint32 out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        // Signed, because cb - ca is negative when a channel falls. Panel to Button at t = 128
        // takes red from 32 to 32 + 26 * 128 / 256 = 45. A t outside 0..256 could push a channel
        // out of its byte and into its neighbours.
        const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
        out |= uint32(ca + (cb - ca) * t / 256) << shift;
    }
    return out;
}

// Covers x0..x1 - 1 and y0..y1 - 1, so neighbouring rectangles can share an edge value without
// overlapping; an empty or reversed range paints nothing. It does no clipping of its own.
void FillRect(GImage& image, int x0, int y0, int x1, int y1, uint32 colour)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            PutPixel(image, x, y, colour);
}

// A frame one pixel wide inside the rectangle.
void Outline(GImage& image, int x0, int y0, int x1, int y1, uint32 colour)
{
    // x1 and y1 are exclusive as in FillRect, hence the - 1 on the far sides: the same four
    // numbers frame exactly what FillRect filled.
    for (int x = x0; x < x1; ++x)
    {
        PutPixel(image, x, y0, colour);
        PutPixel(image, x, y1 - 1, colour);
    }
    for (int y = y0; y < y1; ++y)
    {
        PutPixel(image, x0, y, colour);
        PutPixel(image, x1 - 1, y, colour);
    }
}

// The last step of every picture writer; its result becomes the writer's own and so decides
// whether GenerateMenuContent goes on.
bool Save(GImage& image, const std::string& fileName, std::string* failure)
{
    return ContentFiles::SaveImage(image, fileName, "menucontent", failure);
}
} // namespace

namespace MenuContent
{
bool WriteSplash(const std::string& fileName, std::string* failure)
{
    // The gradient is laid in one-pixel rows. With 768 rows, y * 256 / 768 rises by one every
    // three rows and ends at 255, one step short of the pure Background.
    GImage image;
    image.Create(PF_A8R8G8B8, kSplashWidth, kSplashHeight);
    // A vertical fall from the panel blue to the deep background.
    for (int y = 0; y < kSplashHeight; ++y)
        FillRect(image, 0, y, kSplashWidth, y + 1, Mix(MenuPalette::Panel, MenuPalette::Background, y * 256 / kSplashHeight));
    // The mark: a mosaic of 7 x 7 tiles in the middle, gold on the
    // diagonals, button blue elsewhere, with a gold band below it.
    constexpr int kTile = 40, kGap = 6, kCount = 7;
    // 7 * 40 + 6 * 6 = 316 pixels, so left is (1024 - 316) / 2 = 354. Only the horizontal position
    // is centred; the mosaic covers rows 170 to 485.
    const int size = kCount * kTile + (kCount - 1) * kGap;
    const int left = (kSplashWidth - size) / 2, top = 170;
    for (int row = 0; row < kCount; ++row)
        for (int column = 0; column < kCount; ++column)
        {
            // Tested before the ring below, so the four corner tiles, which are both, come out
            // gold.
            const bool diagonal = row == column || row + column == kCount - 1;
            const bool ring = row == 0 || column == 0 || row == kCount - 1 || column == kCount - 1;
            const uint32 colour = diagonal ? MenuPalette::Gold
                                  : ring   ? Mix(MenuPalette::Button, MenuPalette::Title, 64)
                                           : MenuPalette::Button;
            const int x = left + column * (kTile + kGap), y = top + row * (kTile + kGap);
            FillRect(image, x, y, x + kTile, y + kTile, colour);
            // Drawn after the fill because it recolours the tile's own outermost pixels, 96/256 of
            // the way to black: gold's red drops from 204 to 128.
            Outline(image, x, y, x + kTile, y + kTile, Mix(colour, 0xFF000000u, 96));
        }
    // As wide as the mosaic and 8 rows high, from row 526 to 533.
    FillRect(image, left, top + size + 40, left + size, top + size + 48, MenuPalette::Gold);
    return Save(image, fileName, failure);
}

bool WritePanel(const std::string& fileName, std::string* failure)
{
    GImage image;
    image.Create(PF_A8R8G8B8, kPanelWidth, kPanelHeight);
    // The base coat; it must come first, since everything below is painted over it.
    FillRect(image, 0, 0, kPanelWidth, kPanelHeight, MenuPalette::Panel);
    // A title band, a gold rule under it and a light border.
    FillRect(image, 3, 3, kPanelWidth - 3, 60, Mix(MenuPalette::Panel, MenuPalette::Button, 128));
    FillRect(image, 12, 62, kPanelWidth - 12, 64, MenuPalette::Gold);
    // Two nested one-pixel frames make a border two pixels thick. The title band starts at 3,
    // which leaves one line of plain panel colour between them.
    Outline(image, 0, 0, kPanelWidth, kPanelHeight, 0xFFB0B8C8u);
    Outline(image, 1, 1, kPanelWidth - 1, kPanelHeight - 1, 0xFFB0B8C8u);
    return Save(image, fileName, failure);
}

namespace
{
// Four chords, one a second, each an arpeggio of its three notes over a
// soft drone; every frequency is a whole number of quarter hertz, so the
// four seconds loop without a seam.
bool WriteChordLoop(const std::string& fileName, const double (&chords)[4][3], std::string* failure)
{
    constexpr double kPi = 3.14159265358979323846;
    // 22050 * 4 = 88200 samples. The chord index below is the whole second, so kMusicSeconds must
    // not exceed the four rows of chords.
    const int frames = kMusicRate * kMusicSeconds;
    std::vector<int16> samples(size_t(frames), 0);
    const int noteFrames = kMusicRate / 4;
    for (int i = 0; i < frames; ++i)
    {
        // Time runs on through the whole loop instead of restarting with each note. A pitch of
        // 261.5 Hz makes 261.5 * 4 = 1046 full cycles, so its phase at the end meets the one at
        // the start; a pitch off the quarter-hertz grid would break that.
        const double t = double(i) / kMusicRate;
        const int chord = i / kMusicRate;
        const int note = (i / noteFrames) % 4;
        // The fourth note returns to the middle one: a chord of 220, 261.5 and 329.5 is played
        // 220, 261.5, 329.5, 261.5.
        const double pitch = chords[chord][note == 3 ? 1 : note];
        // Each note swells and fades within its quarter second.
        const double phase = double(i % noteFrames) / noteFrames;
        // Half a sine: 0 on a note's first frame, 1 in its middle and nearly 0 on its last, so the
        // jump in pitch between notes makes no click.
        const double envelope = std::sin(kPi * phase);
        double sample = 0.30 * envelope * std::sin(2.0 * kPi * pitch * t);
        sample += 0.12 * std::sin(2.0 * kPi * 110.0 * t) + 0.06 * std::sin(2.0 * kPi * 55.0 * t);
        // The amplitudes add up to at most 0.48, and 0.48 * 0.8 * 32767 is about 12583, so the
        // cast to int16 needs no clamp. Louder parts summing to more than 1.25 would overflow it.
        const int value = int(std::lround(sample * 32767.0 * 0.8));
        samples[size_t(i)] = int16(value);
    }
    return ContentFiles::WriteMonoWave(fileName, samples, kMusicRate, failure);
}
} // namespace

bool WriteMusic(const std::string& fileName, std::string* failure)
{
    // A slow minor progression.
    const double chords[4][3] = {{220.0, 261.5, 329.5}, {174.5, 220.0, 261.5}, {196.0, 247.0, 293.5},
                                 {164.75, 207.75, 247.0}};
    // Each row lasts one second and lists its notes from low to high. The chords are A minor, F, G
    // and E major, the last leading back to A minor when the loop restarts.
    return WriteChordLoop(fileName, chords, failure);
}

bool WriteCreditsMusic(const std::string& fileName, std::string* failure)
{
    // A brighter major progression for the closing roll.
    const double chords[4][3] = {{261.5, 329.5, 392.0}, {220.0, 261.5, 329.5}, {174.5, 220.0, 261.5},
                                 {196.0, 247.0, 293.5}};
    // C, A minor, F and G, which leads back to C.
    return WriteChordLoop(fileName, chords, failure);
}

bool WriteLoading(const std::string& fileName, std::string* failure)
{
    GImage image;
    // The same row-by-row gradient as the splash with its ends swapped, so this one brightens
    // downwards.
    image.Create(PF_A8R8G8B8, kSplashWidth, kSplashHeight);
    // Deep background rising to the panel blue, a gold rule under the
    // title's place and a row of mosaic tiles along the bottom.
    for (int y = 0; y < kSplashHeight; ++y)
        FillRect(image, 0, y, kSplashWidth, y + 1, Mix(MenuPalette::Background, MenuPalette::Panel, y * 256 / kSplashHeight));
    FillRect(image, 40, 76, 600, 79, MenuPalette::Gold);
    for (int i = 0; i < 16; ++i)
    {
        // Tiles 48 wide at a pitch of 60 leave gaps of 12; the last starts at 40 + 15 * 60 = 940
        // and ends before 988, inside the 1024 columns.
        const int x = 40 + i * 60;
        FillRect(image, x, 640, x + 48, 652, i % 4 == 0 ? MenuPalette::Gold : MenuPalette::Button);
    }
    return Save(image, fileName, failure);
}

// success changes nothing but the band's colour; the two pictures are otherwise identical.
bool WriteDebriefing(const std::string& fileName, bool success, std::string* failure)
{
    GImage image;
    image.Create(PF_A8R8G8B8, kSplashWidth, kSplashHeight);
    for (int y = 0; y < kSplashHeight; ++y)
        FillRect(image, 0, y, kSplashWidth, y + 1, Mix(MenuPalette::Panel, MenuPalette::Background, y * 256 / kSplashHeight));
    // The verdict's band under the title and a gold rule below it.
    FillRect(image, 30, 70, 520, 78, success ? kSuccessBand : kFailureBand);
    FillRect(image, 30, 80, 994, 82, MenuPalette::Gold);
    return Save(image, fileName, failure);
}

bool WriteMissionMusic(const std::string& fileName, bool success, std::string* failure)
{
    // Both progressions open and close on the same chord, so it sounds for two seconds across the
    // loop's restart.
    const double major[4][3] = {{196.0, 247.0, 293.5}, {261.5, 329.5, 392.0}, {220.0, 261.5, 329.5},
                                {196.0, 247.0, 293.5}};
    const double minor[4][3] = {{164.75, 196.0, 247.0}, {174.5, 207.75, 261.5}, {146.75, 174.5, 220.0},
                                {164.75, 196.0, 247.0}};
    // Both operands are arrays of the same type, so the conditional yields the array itself, which
    // the reference parameter of WriteChordLoop requires.
    return WriteChordLoop(fileName, success ? major : minor, failure);
}

bool WriteScenarioMusic(const std::string& fileName, int piece, std::string* failure)
{
    const double pieces[2][4][3] = {
        {{146.75, 174.5, 220.0}, {130.75, 164.75, 196.0}, {116.5, 146.75, 174.5}, {110.0, 138.5, 164.75}},
        {{164.75, 196.0, 247.0}, {174.5, 220.0, 261.5}, {146.75, 174.5, 220.0}, {123.5, 155.5, 185.0}},
    };
    // Any piece other than 0 selects the second table, so the index cannot leave the array.
    return WriteChordLoop(fileName, pieces[piece != 0 ? 1 : 0], failure);
}

bool WriteCreditsPicture(const std::string& fileName, std::string* failure)
{
    GImage image;
    image.Create(PF_A8R8G8B8, kCreditsPictureWidth, kCreditsPictureHeight);
    FillRect(image, 0, 0, kCreditsPictureWidth, kCreditsPictureHeight, MenuPalette::Panel);
    // The splash mark small: a 4 x 2 mosaic, gold at the ends.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // Tiles of 32 at a pitch of 36; the last column covers 116 to 147 and the last row 44
            // to 75, clear of the outline.
            const int x = 8 + column * 36, y = 8 + row * 36;
            FillRect(image, x, y, x + 32, y + 32, column == 0 || column == 3 ? MenuPalette::Gold : MenuPalette::Button);
        }
    Outline(image, 0, 0, kCreditsPictureWidth, kCreditsPictureHeight, MenuPalette::Title);
    return Save(image, fileName, failure);
}

namespace
{
// Squared distance of a pixel's centre from the middle of a side-long
// square, in pixels.
float RadiusSquared(int x, int y, int side)
{
    // The half pixel makes the shape symmetric: with side 238 the middle is at 119, and pixels 118
    // and 119 both lie 0.5 from it.
    const float dx = float(x) + 0.5f - float(side) * 0.5f, dy = float(y) + 0.5f - float(side) * 0.5f;
    return dx * dx + dy * dy;
}
} // namespace

bool WriteMinimapPanel(const std::string& fileName, std::string* failure)
{
    GImage image;
    image.Create(PF_A8R8G8B8, kMinimapSide, kMinimapSide);
    // Comparing squares saves a root per pixel. Pixels outside the circle are written as 0, alpha
    // included, so the corners are transparent and the edge is hard.
    const float r = float(kMinimapSide) * 0.5f;
    for (int y = 0; y < kMinimapSide; ++y)
        for (int x = 0; x < kMinimapSide; ++x)
            PutPixel(image, x, y, RadiusSquared(x, y, kMinimapSide) < r * r ? MenuPalette::Background : 0u);
    return Save(image, fileName, failure);
}

bool WriteMinimapFrame(const std::string& fileName, std::string* failure)
{
    // The frame is drawn 6.5 pixels beyond the 238-pixel minimap on every
    // side: the picture's edge (radius 119) lies at about 121 of 128 here.
    GImage image;
    image.Create(PF_A8R8G8B8, kMinimapFrameSide, kMinimapFrameSide);
    for (int y = 0; y < kMinimapFrameSide; ++y)
        for (int x = 0; x < kMinimapFrameSide; ++x)
        {
            // The rings are bands of even width, so this needs the true distance. The frame's half
            // side of 128 stands for 119 + 6.5 = 125.5 minimap pixels, which puts the minimap's
            // edge at 119 * 128 / 125.5, about 121.4, under the gold band.
            const float d = std::sqrt(RadiusSquared(x, y, kMinimapFrameSide));
            // Stays transparent inside 120, where the minimap shows through, and from 128
            // outwards. Between 122 and 127 the blend factor runs from 0 to 199, within Mix's
            // range.
            uint32 colour = 0u;
            if (d >= 120.0f && d < 122.0f)
                colour = MenuPalette::Gold;
            else if (d >= 122.0f && d < 127.0f)
                colour = Mix(MenuPalette::Panel, MenuPalette::Button, int((d - 122.0f) * 40.0f));
            else if (d >= 127.0f && d < 128.0f)
                colour = 0xFFB0B8C8u;
            PutPixel(image, x, y, colour);
        }
    return Save(image, fileName, failure);
}

bool WriteTVFrame(const std::string& fileName, std::string* failure)
{
    GImage image;
    image.Create(PF_A8R8G8B8, kTVFrameWidth, kTVFrameHeight);
    // The bezel darkens towards the screen; the picture covers the black.
    for (int y = 0; y < kTVFrameHeight; ++y)
        for (int x = 0; x < kTVFrameWidth; ++x)
        {
            // Distance to the nearest side, 0 on the border itself. At 24 a pixel the blend would
            // reach 264 at distance 11, so it is capped at 256 and stays plain Panel from there
            // inwards.
            const int edge = std::min(std::min(x, kTVFrameWidth - 1 - x), std::min(y, kTVFrameHeight - 1 - y));
            PutPixel(image, x, y, Mix(MenuPalette::Button, MenuPalette::Panel, std::min(edge * 24, 256)));
        }
    Outline(image, 0, 0, kTVFrameWidth, kTVFrameHeight, MenuPalette::Gold);
    FillRect(image, 22, 17, 22 + 200, 17 + 150, 0xFF000000u);
    // One pixel outside the black on each side: columns 21 and 222, rows 16 and 167.
    Outline(image, 21, 16, 22 + 201, 17 + 151, MenuPalette::Gold);
    return Save(image, fileName, failure);
}

bool GenerateMenuContent(const std::string& root, std::string* failure)
{
    // With an error code, create_directories reports failure here instead of throwing; folders
    // that already exist are no error, so the tool can be run again over its own output.
    std::error_code error;
    for (const char* folder : {"menu/backgrounds", "menu/panel", "menu/credits", "music"})
    {
        // Paths are joined by plain concatenation: a root of "data" without its slash would give
        // "datamenu/panel".
        std::filesystem::create_directories(root + folder, error);
        if (error)
            return Fail(failure, "cannot make " + root + folder);
    }
    // The chain stops at the first writer that returns false, leaving failure as that writer set
    // it; files written before it stay on disk.
    return WriteSplash(root + "menu/backgrounds/splash screen.tga", failure) &&
           WritePanel(root + "menu/panel/ingame_menu_success_fail.tga", failure) &&
           WriteMusic(root + "music/menu.wav", failure) &&
           WriteLoading(root + "menu/backgrounds/loading.tga", failure) &&
           WriteCreditsPicture(root + "menu/credits/mosaic.tga", failure) &&
           WriteCreditsMusic(root + "music/credits.wav", failure) &&
           WriteMinimapPanel(root + "menu/panel/minimap.tga", failure) &&
           WriteMinimapFrame(root + "menu/panel/minimap_frame.tga", failure) &&
           WriteTVFrame(root + "menu/panel/tv_frame.tga", failure) &&
           WriteDebriefing(root + "menu/backgrounds/success.tga", true, failure) &&
           WriteDebriefing(root + "menu/backgrounds/failure.tga", false, failure) &&
           WriteMissionMusic(root + "music/mission success.wav", true, failure) &&
           WriteMissionMusic(root + "music/mission failed.wav", false, failure) &&
           WriteScenarioMusic(root + kScenarioMusic[0], 0, failure) &&
           WriteScenarioMusic(root + kScenarioMusic[1], 1, failure);
}
} // namespace MenuContent
