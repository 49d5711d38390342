/*
 * Keeps a set of 2D frames for each unit in step with the overlay that the unit reports. Refresh
 * reads the overlay and the unit's screen place, then creates, updates or destroys each frame; a
 * zero handle means there is none. It also stamps the unit's entry with the current Pass, and
 * Sweep releases the entries with another stamp before it raises Pass. Sweep therefore belongs
 * after the refreshes of a drawn frame: a second Sweep with no Refresh between would remove every
 * entry.
 */
#include "game/units/animation/StatusOverlay.h"

#include <cstdio>

#include "game/units/unit/Unit.h"

namespace
{
// A plain rectangle of the frame's colour.
constexpr int kRectangleKind = 1;
constexpr int kTextKind = 3;
// The bar stands this far above the unit's rectangle, the warning icons as
// far above the bar.
constexpr int kBarGap = 4;
} // namespace

GStatusOverlayFrames::GStatusOverlayFrames(GILayout& layout, uint32 parentFrame, uint32 font, uint32 sheet)
    : Layout(layout), Parent(parentFrame), Font(font), Sheet(sheet)
{
    // Paired with the Release at the end of the destructor, which must come after the frames are
    // destroyed because that still goes through the layout.
    Layout.AddRef();
}

GStatusOverlayFrames::~GStatusOverlayFrames()
{
    // Release erases the entry it is given, so the loop takes the first one anew each time until
    // the map is empty.
    while (!ByUnit.empty())
        Release(ByUnit.begin()->first);
    Layout.Release();
}

// Zeroing the caller's handle makes a second call harmless and tells Refresh to create the frame
// again when it is next wanted.
void GStatusOverlayFrames::Destroy(uint32& frame)
{
    if (frame != 0)
        Layout.DestroyFrame(frame);
    frame = 0;
}

void GStatusOverlayFrames::Release(int32 unit)
{
    // An unknown unit is no error: Refresh calls this for any unit with nothing to show, whether
    // or not it has frames.
    auto found = ByUnit.find(unit);
    if (found == ByUnit.end())
        return;
    // The bar first: it is the background's child.
    Destroy(found->second.Bar);
    Destroy(found->second.Background);
    Destroy(found->second.Group);
    Destroy(found->second.LeftBracket);
    Destroy(found->second.RightBracket);
    Destroy(found->second.Ammo);
    Destroy(found->second.Repair);
    ByUnit.erase(found);
}

void GStatusOverlayFrames::Sweep()
{
    for (auto it = ByUnit.begin(); it != ByUnit.end();)
    {
        const int32 unit = it->first;
        const bool stale = it->second.Pass != Pass;
        // The iterator moves on before Release erases the entry it stood on; erasing from a map
        // leaves iterators to other entries valid.
        ++it;
        if (stale)
            Release(unit);
    }
    ++Pass;
}

void GStatusOverlayFrames::ShowImage(uint32& frame, int glyph)
{
    // The glyph is set only at creation, so a handle must be used with the same glyph on every
    // call.
    if (frame != 0)
        return;
    Layout.CreateFrame(frame, kRectangleKind, Parent, 0, 0, 0, 0, 0);
    Layout.SetImage(frame, Sheet, glyph);
}

GStatusOverlayFrames::Frames GStatusOverlayFrames::Get(int32 unit) const
{
    auto found = ByUnit.find(unit);
    return found != ByUnit.end() ? found->second : Frames();
}

void GStatusOverlayFrames::Refresh(GUnit& unit, GIUnitOverlayPlaces& places, int64 timer)
{
    const GUnitStatusOverlay overlay = unit.GetStatusOverlay(timer);
    GOverlayPlace place;
    const bool images = Sheet != 0;
    // The screen place is asked for last, and only when there is something to show; a unit off the
    // screen loses its frames just as one with an empty overlay does.
    const bool wanted = (overlay.HealthBar || overlay.GroupNumber > 0 ||
                         (images && (overlay.Brackets || overlay.AmmoIcon || overlay.RepairIcon))) &&
                        places.GetUnitScreenPlace(unit, place);
    if (!wanted)
    {
        Release(unit.WorldIdx);
        return;
    }
    // A unit seen for the first time gets a new entry with all handles zero.
    Frames& frames = ByUnit[unit.WorldIdx];
    frames.Pass = Pass;
    const GFrameRect& rect = place.Rect;
    // Adding 0.5 rounds to the nearest pixel: scale 20 and radius 2.03 give 40.6, so 41.
    const int full = int(place.Scale * unit.GetCollisionRadius() + 0.5f);
    // Centres the bar on the rectangle: X 100, width 61 and a bar of 41 give 110.
    const int left = rect.X + (rect.Width - full) / 2;
    const int top = rect.Y - kBarGap - kHealthBarHeight;
    if (overlay.HealthBar && full > 0)
    {
        if (frames.Background == 0)
        {
            Layout.CreateFrame(frames.Background, kRectangleKind, Parent, 0, 0, 0, 0, 0);
            Layout.SetImage(frames.Background, 0, 0);
            Layout.SetColor(frames.Background, kHealthBarBackground);
            Layout.CreateFrame(frames.Bar, kRectangleKind, frames.Background, 0, 0, 0, 0, 0);
            Layout.SetImage(frames.Bar, 0, 0);
        }
        Layout.SetRect(frames.Background, left, top, full, kHealthBarHeight);
        // Scaled and rounded like the full width. The bar's rectangle starts at 0, 0 because its
        // position is relative to the background.
        const int length = int(overlay.BarLength * place.Scale + 0.5f);
        Layout.SetRect(frames.Bar, 0, 0, length, kHealthBarHeight);
        Layout.SetColor(frames.Bar, overlay.BarColour);
    }
    else
    {
        // The bar is the background's child and goes with it.
        frames.Bar = 0;
        Destroy(frames.Background);
    }
    if (overlay.GroupNumber > 0 && Font != 0)
    {
        if (frames.Group == 0)
            Layout.CreateFrame(frames.Group, kTextKind, Parent, 0, 0, 0, 0, 0);
        char text[16];
        // Sixteen characters hold any 32-bit number with its sign and the closing zero.
        std::snprintf(text, sizeof text, "%d", overlay.GroupNumber);
        Layout.SetTextA(frames.Group, Font, 0, text);
        Layout.SetPosition(frames.Group, rect.X, rect.Y);
    }
    else
        Destroy(frames.Group);

    if (images && overlay.Brackets)
    {
        // Stretched to the rectangle's height at its two sides, in the
        // colour that tells who selected the unit.
        ShowImage(frames.LeftBracket, kOverlayGlyphLeftBracket);
        ShowImage(frames.RightBracket, kOverlayGlyphRightBracket);
        int width = 0, height = 0;
        // Only the width is taken from the frame; the height comes from the unit's rectangle.
        Layout.GetSize(frames.LeftBracket, width, height);
        Layout.SetRect(frames.LeftBracket, rect.X, rect.Y, width, rect.Height);
        Layout.GetSize(frames.RightBracket, width, height);
        // The frame's own width is taken off so that it ends at the rectangle's right edge: X 100,
        // width 61 and a bracket 5 wide give 156.
        Layout.SetRect(frames.RightBracket, rect.X + rect.Width - width, rect.Y, width, rect.Height);
        Layout.SetColor(frames.LeftBracket, overlay.BracketColour);
        Layout.SetColor(frames.RightBracket, overlay.BracketColour);
    }
    else
    {
        Destroy(frames.LeftBracket);
        Destroy(frames.RightBracket);
    }
    // The icons sit above the bar: ammunition at the rectangle's left end,
    // repair at its right end. A blinking icon's frame goes while it is off.
    if (images && overlay.AmmoIcon)
    {
        ShowImage(frames.Ammo, kOverlayGlyphAmmo);
        int width = 0, height = 0;
        Layout.GetSize(frames.Ammo, width, height);
        // Measured from the bar's place even when no bar is shown, so the icon does not jump when
        // the bar comes or goes.
        Layout.SetPosition(frames.Ammo, rect.X, top - kBarGap - height);
    }
    else
        Destroy(frames.Ammo);
    if (images && overlay.RepairIcon)
    {
        ShowImage(frames.Repair, kOverlayGlyphRepair);
        int width = 0, height = 0;
        Layout.GetSize(frames.Repair, width, height);
        Layout.SetPosition(frames.Repair, rect.X + rect.Width - width, top - kBarGap - height);
    }
    else
        Destroy(frames.Repair);
}
