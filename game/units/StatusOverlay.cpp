/*
 * Shows a health bar and group number over units, keeping a set of layout frames per world index.
 * Refresh asks the unit what to show and the places interface where, then creates missing frames,
 * updates existing ones and destroys those no longer wanted. A frame id of 0 means no frame.
 */
#include "game/units/StatusOverlay.h"

#include <cstdio>

#include "core/base/Logger.h"
#include "game/units/Unit.h"

namespace
{
// A plain rectangle of the frame's colour.
constexpr int kRectangleKind = 1;
constexpr int kTextKind = 3;
// The bar stands this far above the unit's rectangle.
constexpr int kBarGap = 4;
} // namespace

// Answering false makes Refresh drop the unit's frames; the place is left as it came.
bool GUnitOverlayPlacesStandIn::GetUnitScreenPlace(const GUnit&, GOverlayPlace&)
{
    if (!Logged)
        GLogger::Warning("Game view: not available in this build");
    Logged = true;
    return false;
}

GStatusOverlayFrames::GStatusOverlayFrames(GILayout& layout, uint32 parentFrame, uint32 font)
    : Layout(layout), Parent(parentFrame), Font(font)
{
    Layout.AddRef();
}

GStatusOverlayFrames::~GStatusOverlayFrames()
{
    // Release erases the entry it handles, so the first one is fetched afresh until none is left.
    // Destroying frames needs the layout, whose reference is therefore given up last.
    while (!ByUnit.empty())
        Release(ByUnit.begin()->first);
    Layout.Release();
}

void GStatusOverlayFrames::Destroy(uint32& frame)
{
    // Zeroing the id lets a later Refresh see that the frame must be created again, and makes a
    // second call harmless.
    if (frame != 0)
        Layout.DestroyFrame(frame);
    frame = 0;
}

void GStatusOverlayFrames::Release(int32 unit)
{
    auto found = ByUnit.find(unit);
    if (found == ByUnit.end())
        return;
    // The bar first: it is the background's child.
    Destroy(found->second.Bar);
    Destroy(found->second.Background);
    Destroy(found->second.Group);
    ByUnit.erase(found);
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
    const bool wanted = (overlay.HealthBar || overlay.GroupNumber > 0) && places.GetUnitScreenPlace(unit, place);
    if (!wanted)
    {
        Release(unit.WorldIdx);
        return;
    }
    Frames& frames = ByUnit[unit.WorldIdx];
    const GFrameRect& rect = place.Rect;
    // Rounded to a whole number and centred on the unit's rectangle: scale 2 and radius 20.3 give
    // a width of 41, which on a rectangle at X 100 and 61 wide starts at 110.
    const int full = int(place.Scale * unit.GetCollisionRadius() + 0.5f);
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
    // Without a font no label is made, and an existing one is removed.
    if (overlay.GroupNumber > 0 && Font != 0)
    {
        if (frames.Group == 0)
            Layout.CreateFrame(frames.Group, kTextKind, Parent, 0, 0, 0, 0, 0);
        // Room for any 32-bit number: at most 11 characters with the sign, plus the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%d", overlay.GroupNumber);
        Layout.SetTextA(frames.Group, Font, 0, text);
        Layout.SetPosition(frames.Group, rect.X, rect.Y);
    }
    else
        Destroy(frames.Group);
}
