/*
 * Keeps the state of a turned map view between drawings and draws it layer by layer. The setters
 * store values or append to arrays; Render sends the map-relative points through one GMapToScreen
 * and hands quads and lines to FramePainter, so later layers cover earlier ones. Now is shared:
 * Render refreshes it, AddMarker stamps new markers with it, and the marker loop measures ages
 * against it. Two setters read other state at the moment of the call, SetScanLine the view size
 * and SetOverlayAngle the map angle, so SetViewSize and SetAngle belong before them.
 */
#include "engine/2d/MinimapFrame.h"

#include <cmath>

#include "core/time/Timer.h"
#include "core/geometry/LineSection.h"
#include "core/math/Color.h"
#include "core/math/Elementary.h"
#include "engine/2d/FramePainter.h"
#include "engine/include/Engine.h"
#include "platform/Rand.h"

namespace
{
using GMath::kPi;
constexpr double kTwoPi = 6.283185307179586;
constexpr uint32 kOutlineColor = 0xC0FFFFC0u;
constexpr uint32 kScanLineColors[3] = {0x303FFF3Fu, 0x603FFF3Fu, 0x303FFF3Fu};
// In frame units, just inside the radius 86 of the default view of 172; it is fixed and does not
// follow SetViewSize.
constexpr float kMarkerClipRadius = 85.0f;

int64 ClockNow()
{
    // Without a timer the time stays 0, so pulses stand still and markers do not age.
    return GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0;
}

// The view-size square around the picture's centre, turned by the angle:
// texture coordinates of the corners (left, top), (left, bottom), (right,
// top), (right, bottom).
void TurnedSquare(GVertex2D (&corners)[4], float halfView, float angle, float vShift)
{
    // Half the square's diagonal in texture units. With halfView 86 and angle 0, c and s are both
    // 86 / 256 = 0.336, so U and V run from 0.164 to 0.836.
    const float r = std::sqrt(2.0f) * halfView / 256.0f;
    const float a = angle + kPi / 4.0f;
    const float c = r * GMath::Cos(a);
    const float s = r * GMath::Sin(a);
    const float us[4] = {0.5f - c, 0.5f - s, 0.5f + s, 0.5f + c};
    const float vs[4] = {0.5f - s, 0.5f + c, 0.5f - c, 0.5f + s};
    for (int i = 0; i < 4; ++i)
    {
        corners[i].U = us[i];
        corners[i].V = vs[i] - vShift;
    }
}

// Map-relative points to the screen for one drawing; the turn's cosine and
// sine are worked out once, not for every point.
struct GMapToScreen
{
    GMapToScreen(float angle, int width, int height, const GPlacement& q)
        : Cos(GMath::Cos(-angle)), Sin(GMath::Sin(-angle)), HalfWidth(float(width) / 2.0f),
          HalfHeight(float(height) / 2.0f), Placement(q)
    {
    }
    GVector2 operator()(float x, float y) const
    {
        return GVector2((x * Cos - y * Sin + HalfWidth) * Placement.ScaleX + Placement.X,
                        (x * Sin + y * Cos + HalfHeight) * Placement.ScaleY + Placement.Y);
    }

    float Cos, Sin, HalfWidth, HalfHeight;
    // A reference, so the object must not outlive the placement it was made with.
    const GPlacement& Placement;
};

GVertex2D Vertex(const GVector2& p, uint32 color)
{
    return FramePainter::Vertex(p.x, p.y, color);
}
} // namespace

GMinimapFrame::GMinimapFrame() : Now(ClockNow())
{
    Kind = KindMinimap;
}

GMinimapFrame::~GMinimapFrame()
{
    SetOverlaySheet(0);
}

void GMinimapFrame::SetViewSize(int view, int overlayView)
{
    ViewSize = view;
    OverlayViewSize = overlayView;
}

void GMinimapFrame::AddPoint(float x, float y, uint32 color)
{
    Points.Add(GMinimapPoint{x, y, color});
}

void GMinimapFrame::SetViewCorner(int index, float x, float y)
{
    if (index >= 0 && index < 4)
        ViewCorners[index] = GVector2(x, y);
}

void GMinimapFrame::SetScanLine(float y)
{
    // Moves the origin from the top of the view to its centre, where the other map coordinates
    // start: with a view of 172, y = 0 becomes -86. A later SetViewSize does not shift the stored
    // value.
    ScanLineY = y - float(ViewSize) / 2.0f;
}

void GMinimapFrame::AddMarker(float x, float y, uint32 color)
{
    const float phase = float(double(GRand()) / 32768.0 * kTwoPi);
    Markers.Add(GMinimapMarker{x, y, color, Now, phase});
}

void GMinimapFrame::AddSectorMark(const GVector2& leftTop, const GVector2& rightBottom)
{
    SectorMarks.Add(GSectorMark{leftTop.x, leftTop.y, rightBottom.x, rightBottom.y});
}

void GMinimapFrame::SetOverlaySheet(uint32 sheet)
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
    {
        // With the engine gone there is no one to return the reference to, so the handle is just
        // forgotten.
        OverlaySheet = 0;
        return;
    }
    uint32 held = 0;
    // The new reference is taken before the old one is given back, so setting the same sheet again
    // cannot drop its last reference in between.
    engine->AddFontRef(held, sheet);
    engine->ReleaseFont(OverlaySheet);
    OverlaySheet = held;
}

void GMinimapFrame::ClippedLine(const GVector2& a, const GVector2& b, const GVector2& centre, float radius,
                                uint32 color)
{
    // The clipping works on screen points, so the centre and radius must already be in screen
    // units too.
    GLineSection line(a, b);
    if (!line.ClipToCircle(centre, radius))
        return;
    FramePainter::Line(Vertex(line.GetStart(), color), Vertex(line.GetEnd(), color));
}

void GMinimapFrame::Render(GPlacement& q)
{
    Now = ClockNow();
    GEngine& engine = *GEngine::GetCurrent();
    const GMapToScreen Turn(Angle, Width, Height, q);

    GVertex2D quad[4];
    FramePainter::FrameQuad(quad, q, Width, Height, MapVisible ? 0xFFFFFFFFu : 0xFF000000u);
    // Replaces just the texture coordinates; the quad's positions and colour from FrameQuad stay.
    // The frame itself stays upright and the picture turns inside it.
    TurnedSquare(quad, float(ViewSize) / 2.0f, Angle, 0.0f);
    FramePainter::Quad(quad, engine.GetFontTexture(Sheet));

    for (int i = 0; i < Points.GetCount(); ++i)
    {
        const GMinimapPoint& point = Points[i];
        const GVector2 p = Turn(point.x, point.y);
        // The dot is two screen pixels wide and high whatever the placement's scale, since the
        // offsets are added after the turn and scaling.
        const GVector2 corners[4] = {{p.x - 1, p.y - 1}, {p.x - 1, p.y + 1}, {p.x + 1, p.y - 1}, {p.x + 1, p.y + 1}};
        for (int k = 0; k < 4; ++k)
            quad[k] = Vertex(corners[k], point.color);
        FramePainter::Quad(quad, 0);
    }

    if (SectorMarks.GetCount() > 0)
    {
        // A pulse of about 1.26 s between alpha 0.015 and 0.315.
        const float pulse = float(std::fmod(double(Now) * 0.000005, kTwoPi));
        // The sine plus 1.1 lies between 0.1 and 2.1, so the alpha never reaches zero and the
        // marks stay faintly visible.
        const uint32 color = GColor(1.0f, 0.0f, 0.0f, (GMath::Sin(pulse) + 1.1f) * 0.15f).ToARGB();
        for (int i = 0; i < SectorMarks.GetCount(); ++i)
        {
            const GSectorMark& mark = SectorMarks[i];
            const GVector2 corners[4] = {Turn(mark.left, mark.top), Turn(mark.left, mark.bottom),
                                         Turn(mark.right, mark.top), Turn(mark.right, mark.bottom)};
            for (int k = 0; k < 4; ++k)
                quad[k] = Vertex(corners[k], color);
            FramePainter::Quad(quad, 0);
        }
    }

    const GVector2 centre(q.X + float(Width) * q.ScaleX / 2.0f, q.Y + float(Height) * q.ScaleY / 2.0f);
    // The clip circle in screen pixels: a view of 172 at scale 1 gives a radius of 86.
    const float viewRadius = float(ViewSize) * q.ScaleX / 2.0f;
    if (ScanLineVisible)
    {
        const float half = float(ViewSize) / 2.0f;
        // Three neighbouring lines, one map unit apart, make one soft beam: the middle colour has
        // twice the alpha of the outer two. Each spans the whole view and is cut to the circle,
        // and one that lies beyond the circle is not drawn.
        for (int i = 0; i < 3; ++i)
        {
            const float y = ScanLineY - float(i);
            ClippedLine(Turn(-half, y), Turn(half, y), centre, viewRadius, kScanLineColors[i]);
        }
    }

    for (int i = 0; i < 4; ++i)
    {
        const GVector2& from = ViewCorners[i];
        // The modulo joins the last corner to the first and so closes the outline.
        const GVector2& to = ViewCorners[(i + 1) % 4];
        ClippedLine(Turn(from.x, from.y), Turn(to.x, to.y), centre, viewRadius, kOutlineColor);
    }

    // The index moves on just for markers that stay. After a removal the same index is looked at
    // again, because it may now hold another marker.
    for (int i = 0; i < Markers.GetCount();)
    {
        const GMinimapMarker& marker = Markers[i];
        const int64 age = Now - marker.creationTime;
        if (age > MarkerLifetime)
        {
            Markers.Remove(i);
            continue;
        }
        // The triangle shrinks with the time left: 2,000,000 microseconds give a radius of 30, one
        // second gives 15, and at exactly two seconds it is 0.
        const float radius = float(marker.creationTime + MarkerLifetime - Now) * 0.000015f;
        // About 2.09 radians, a third of a turn, per second. The map's angle moves the marker's
        // centre but does not enter its spin.
        const float turn = float(age) * 2.0943951e-06f + marker.phase;
        const GVector2 p = Turn(marker.x, marker.y);
        GVector2 corners[3];
        for (int k = 0; k < 3; ++k)
        {
            const float a = turn + float(k) * 2.0f * kPi / 3.0f;
            corners[k] = GVector2(p.x + radius * GMath::Cos(a) * q.ScaleX, p.y + radius * GMath::Sin(a) * q.ScaleY);
        }
        for (int k = 0; k < 3; ++k)
            ClippedLine(corners[k], corners[(k + 1) % 3], centre, kMarkerClipRadius * q.ScaleX,
                        marker.color);
        ++i;
    }

    // Without an overlay picture there is nothing to lay over the map (a
    // plain quad would hide it).
    const uint32 overlayTexture = engine.GetFontTexture(OverlaySheet);
    if (overlayTexture != 0)
    {
        GVertex2D overlay[4];
        // The overlay reaches 6.5 frame units past each side of the map. The half pixel taken off
        // is in screen units, so it is not scaled; it lines texels up with pixels in Direct3D 9.
        const float left = q.X - 6.5f * q.ScaleX - 0.5f;
        const float top = q.Y - 6.5f * q.ScaleY - 0.5f;
        const float right = q.X + (float(Width) + 6.5f) * q.ScaleX - 0.5f;
        const float bottom = q.Y + (float(Height) + 6.5f) * q.ScaleY - 0.5f;
        const GVector2 corners[4] = {{left, top}, {left, bottom}, {right, top}, {right, bottom}};
        for (int k = 0; k < 4; ++k)
            overlay[k] = Vertex(corners[k], 0xFFFFFFFFu);
        // The integer division drops an odd half: a view of 173 is shown like 172. The last
        // argument samples one texel higher in a 256-texel picture.
        TurnedSquare(overlay, float(OverlayViewSize / 2), OverlayAngle, 1.0f / 256.0f);
        FramePainter::Quad(overlay, overlayTexture);
    }
}
