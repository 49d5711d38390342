#pragma once
// The status overlay drawn into the 2D layer: per visible unit a health bar
// (a dark background with the coloured bar inside, three pixels high), the
// selection brackets, the ammunition and repair warning icons and its
// hot-key group number, placed over the screen rectangle that the game view
// gives. Frames are made on first use and destroyed when no longer
// wanted. The game view owns one and refreshes each unit it draws.

#include <map>

#include "engine/include/LayoutTypes.h"
#include "platform/Types.h"

class GUnit;

// The skin's overlay sheet, made at build time, and its glyphs.
constexpr const char* kStatusOverlaySheet = "menu/baseskin/overlay.gui";
constexpr int kOverlayGlyphLeftBracket = 0;
constexpr int kOverlayGlyphRightBracket = 1;
constexpr int kOverlayGlyphAmmo = 2;
constexpr int kOverlayGlyphRepair = 3;

// Where the game view shows a unit this frame.
struct GOverlayPlace
{
    GFrameRect Rect;
    // Screen pixels per world unit at the unit.
    float Scale = 1.0f;
};

// Served by the game view (GViewOverlayPlaces); tests place units themselves.
class GIUnitOverlayPlaces
{
public:
    virtual ~GIUnitOverlayPlaces() = default;
    // False when the unit is not on screen.
    virtual bool GetUnitScreenPlace(const GUnit& unit, GOverlayPlace& place) = 0;
};

class GStatusOverlayFrames
{
public:
    // The layout is held for the object's life; font 0 shows no numbers,
    // sheet 0 (no overlay sheet loaded) no brackets or icons.
    GStatusOverlayFrames(GILayout& layout, uint32 parentFrame, uint32 font, uint32 sheet = 0);
    ~GStatusOverlayFrames();
    GStatusOverlayFrames(const GStatusOverlayFrames&) = delete;
    GStatusOverlayFrames& operator=(const GStatusOverlayFrames&) = delete;

    // The unit's overlay for this drawn frame; timer in microseconds.
    void Refresh(GUnit& unit, GIUnitOverlayPlaces& places, int64 timer);
    // The frames of a unit that is gone.
    void Release(int32 unit);
    // Releases the frames of every unit no Refresh reached since the last
    // sweep (units gone from the world, stored or hidden).
    void Sweep();

    struct Frames
    {
        uint32 Background = 0;
        uint32 Bar = 0;
        uint32 Group = 0;
        uint32 LeftBracket = 0;
        uint32 RightBracket = 0;
        uint32 Ammo = 0;
        uint32 Repair = 0;
        // The sweep that last found the unit refreshed.
        uint32 Pass = 0;
    };
    // Zero handles for a unit without frames.
    Frames Get(int32 unit) const;

private:
    void Destroy(uint32& frame);
    // Makes the frame with the sheet's glyph when missing.
    void ShowImage(uint32& frame, int glyph);

    GILayout& Layout;
    uint32 Parent;
    uint32 Font;
    uint32 Sheet;
    uint32 Pass = 0;
    // Presentation only; ordered so that releases run in index order.
    std::map<int32, Frames> ByUnit;
};
