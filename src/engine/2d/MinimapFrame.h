#pragma once
// The minimap frame (frame kind 6): a picture of the map turned by an
// angle, with coloured dots, pulsing sector rectangles, a sweeping scan
// line, a closed four-cornered view outline, short-lived spinning markers
// clipped to the circle of the view, and an overlay image on top.
//
// It is an image frame: the layout's SetImage gives it the map picture's
// sheet (its glyph is not used); everything else goes through
// GIMinimapFrame, which the layout's GetMinimap hands out. Coordinates of what lies on the picture are
// map-relative: frame pixels from the frame's centre, before the turn. A
// point (x, y) is drawn at
//   X = (x cos f - y sin f + w / 2) scaleX + placement x
//   Y = (x sin f + y cos f + h / 2) scaleY + placement y,   f = -angle.
// Markers live two seconds by the process clock (GTimer, microseconds)
// and are removed by the first drawing after that.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "engine/2d/Frames.h"

struct GMinimapPoint
{
    float x, y;
    uint32 color; // 0xAARRGGBB
};
G_RELOCATABLE(GMinimapPoint)
G_TYPE_NAME(GMinimapPoint, "struct GMinimapPoint")

struct GMinimapMarker
{
    float x, y;
    uint32 color;
    int64 creationTime; // microseconds of the process clock
    float phase;        // radians
};
G_RELOCATABLE(GMinimapMarker)
G_TYPE_NAME(GMinimapMarker, "struct GMinimapMarker")

struct GSectorMark
{
    float left, top, right, bottom;
};
G_RELOCATABLE(GSectorMark)
G_TYPE_NAME(GSectorMark, "struct GSectorMark")

// What the game logic and the HUD fill the minimap through; the layout's
// GetMinimap hands it out.
class GIMinimapFrame
{
public:
    // Sides of the shown square of the map and of the overlay, in texels
    // of a 256-texel picture.
    virtual void SetViewSize(int view, int overlayView) = 0;
    virtual int GetViewSize() = 0;
    virtual void SetAngle(float radians) = 0;
    // The overlay turns by the current angle plus the offset.
    virtual void SetOverlayAngle(float offset) = 0;
    // Hidden: the picture's square is drawn black; everything else stays.
    virtual void SetMapVisible(bool visible) = 0;
    virtual void AddPoint(float x, float y, uint32 color) = 0;
    virtual void ClearPoints() = 0;
    // Index 0..3; other indices are ignored.
    virtual void SetViewCorner(int index, float x, float y) = 0;
    // y counts from the top of the view.
    virtual void SetScanLine(float y) = 0;
    virtual void SetScanLineVisible(bool visible) = 0;
    virtual void ClearMarkers() = 0;
    // Lives two seconds from the frame's last drawing, turning from a
    // random phase.
    virtual void AddMarker(float x, float y, uint32 color) = 0;
    virtual void AddSectorMark(const GVector2& leftTop, const GVector2& rightBottom) = 0;
    virtual void ClearSectorMarks() = 0;
    // Takes a reference to the new sheet and releases the old one.
    virtual void SetOverlaySheet(uint32 sheet) = 0;

protected:
    ~GIMinimapFrame() = default;
};

class GMinimapFrame : public GSimpleFrame, public GIMinimapFrame
{
public:
    static constexpr int64 MarkerLifetime = 2000000; // microseconds

    GMinimapFrame();
    // Releases the overlay sheet (the image frame releases the map's).
    ~GMinimapFrame() override;

    void SetViewSize(int view, int overlayView) override;
    int GetViewSize() override { return ViewSize; }
    void SetAngle(float radians) override { Angle = radians; }
    void SetOverlayAngle(float offset) override { OverlayAngle = Angle + offset; }
    void SetMapVisible(bool visible) override { MapVisible = visible; }
    void AddPoint(float x, float y, uint32 color) override;
    void ClearPoints() override { Points.Clear(); }
    void SetViewCorner(int index, float x, float y) override;
    void SetScanLine(float y) override;
    void SetScanLineVisible(bool visible) override { ScanLineVisible = visible; }
    void ClearMarkers() override { Markers.Clear(); }
    void AddMarker(float x, float y, uint32 color) override;
    void AddSectorMark(const GVector2& leftTop, const GVector2& rightBottom) override;
    void ClearSectorMarks() override { SectorMarks.Clear(); }
    void SetOverlaySheet(uint32 sheet) override;

    // Draws the map, dots, marks, scan line, outline, markers and overlay
    // in that order, and removes the markers that have expired.
    void Render(GPlacement& q) override;
    GIMinimapFrame* GetMinimapInterface() override { return this; }

    int GetMarkerCount() const { return Markers.GetCount(); }
    const GArray<GMinimapPoint>& GetPoints() const { return Points; }
    const GVector2& GetViewCorner(int index) const { return ViewCorners[index & 3]; }
    float GetScanLine() const { return ScanLineY; }
    bool IsScanLineVisible() const { return ScanLineVisible; }
    uint32 GetOverlaySheet() const { return OverlaySheet; }

private:
    // A line from a to b (screen), clipped to the circle; nothing when it
    // misses.
    static void ClippedLine(const GVector2& a, const GVector2& b, const GVector2& centre, float radius, uint32 color);

    float Angle = 0.0f;
    float OverlayAngle = 0.0f;
    bool MapVisible = true;
    bool ScanLineVisible = false;
    uint32 OverlaySheet = 0;
    int ViewSize = 172;
    int OverlayViewSize = 0;
    GArray<GMinimapPoint> Points;
    GVector2 ViewCorners[4] = {};
    float ScanLineY = 0.0f;
    GArray<GMinimapMarker> Markers;
    GArray<GSectorMark> SectorMarks;
    int64 Now = 0;
};
G_TYPE_NAME(GMinimapFrame, "class GMinimapFrame")
