#include "engine/2d/Frames.h"

#include <algorithm>
#include <cmath>

#include "engine/resources/Font.h"
#include "engine/2d/FramePainter.h"
#include "engine/include/Engine.h"

namespace
{
GFont* ValidFont(uint32 handle)
{
    GEngine* engine = GEngine::GetCurrent();
    return engine != nullptr && handle != 0 ? engine->GetFont(handle) : nullptr;
}

// The largest stretch, in pixels a texel, at which an opaque glyph's
// inner pixels read none of the texels round it.
constexpr float kMaxOpaqueStretch = 3.0f;

void ReleaseFontRef(uint32& handle)
{
    if (handle != 0)
        if (GEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(handle);
    handle = 0;
}

// The frame's rectangle by the common rule, with the sheet's glyph mapped
// onto it (fractions of the glyph's texture rectangle), or untextured.
void DrawFrameQuad(const GFrame& frame, const GPlacement& q, uint32 sheet, int glyph, float fx0, float fy0,
                   float fx1, float fy1)
{
    const float left = q.X - 0.5f;
    const float top = q.Y - 0.5f;
    const float right = left + float(frame.Width) * q.ScaleX;
    const float bottom = top + float(frame.Height) * q.ScaleY;
    GVertex2D corners[4];
    const GFont* font = ValidFont(sheet);
    if (font == nullptr)
    {
        FramePainter::RectQuad(corners, left, top, right, bottom, frame.Color, 0.0f, 0.0f, 0.0f, 0.0f);
        FramePainter::Quad(corners, 0);
        return;
    }
    // The sheet must have the glyph; one it lacks draws nothing.
    if (glyph < 0 || glyph >= font->Glyphs.GetCount())
        return;
    const GGlyph& g = font->Glyphs[glyph];
    const float du = g.U1 - g.U0;
    const float dv = g.V1 - g.V0;
    FramePainter::RectQuad(corners, left, top, right, bottom, frame.Color, g.U0 + fx0 * du, g.V0 + fy0 * dv,
                           g.U0 + fx1 * du, g.V0 + fy1 * dv);
    FramePainter::Quad(corners, font->Texture);
}
} // namespace

void GSimpleFrame::Render(GPlacement& q)
{
    DrawFrameQuad(*this, q, Sheet, Glyph, 0.0f, 0.0f, 1.0f, 1.0f);
}

bool GSimpleFrame::GetOpaqueRect(const GPlacement& q, Platform::GDeviceRect& rect) const
{
    if ((Color >> 24) != 0xFFu)
        return false;
    const float left = q.X - 0.5f;
    const float top = q.Y - 0.5f;
    const float right = left + float(Width) * q.ScaleX;
    const float bottom = top + float(Height) * q.ScaleY;
    if (!(left < right && top < bottom))
        return false;
    // A sheet that is gone draws a plain rectangle; a glyph the sheet lacks
    // draws nothing.
    if (const GFont* font = ValidFont(Sheet))
    {
        if (Glyph < 0 || Glyph >= font->Glyphs.GetCount() || !font->Glyphs[Glyph].Opaque)
            return false;
        // Bilinear filtering reads half a texel round a pixel's point, and
        // the pixels kept below lie at least 1.5 pixels inside the quad: up
        // to three pixels a texel no texel round the glyph is read.
        const GGlyph& g = font->Glyphs[Glyph];
        if (!(right - left <= kMaxOpaqueStretch * (g.X1 - g.X0)) ||
            !(bottom - top <= kMaxOpaqueStretch * (g.Y1 - g.Y0)))
            return false;
    }
    // The pixels whose centres lie 1.5 pixels or more inside the quad: the
    // edge pixels are left to the rasteriser's rules and the filter.
    const float x0 = std::ceil(left + 1.5f), x1 = std::floor(right - 1.5f) + 1.0f;
    const float y0 = std::ceil(top + 1.5f), y1 = std::floor(bottom - 1.5f) + 1.0f;
    // Far outside any target: nothing worth hiding, and no int overflow.
    constexpr float kLimit = 1 << 24;
    if (!(x0 < x1 && y0 < y1) || x0 < -kLimit || y0 < -kLimit || x1 > kLimit || y1 > kLimit)
        return false;
    rect = Platform::GDeviceRect{int32(x0), int32(y0), int32(x1), int32(y1)};
    return true;
}

GSimpleFrame::~GSimpleFrame()
{
    ReleaseFontRef(Sheet);
}

void GClipFrame::Render(GPlacement& q)
{
    DrawFrameQuad(*this, q, Sheet, Glyph, ClipLeft, ClipTop, ClipRight, ClipBottom);
}

GClipFrame::~GClipFrame()
{
    ReleaseFontRef(Sheet);
}

void GTextFrame::ReleaseTextImage()
{
    if (TextImage != nullptr)
        TextImage->Release();
    TextImage = nullptr;
}

GTextFrame::~GTextFrame()
{
    ReleaseFontRef(Font);
    ReleaseTextImage();
}

void GTextFrame::Render(GPlacement& q)
{
    const GFont* font = ValidFont(Font);
    if (font == nullptr)
        return;
    float x = q.X;
    if (Alignment == 1)
        x -= float(TextWidth) * q.ScaleX;
    else if (Alignment != 0)
        x -= float(TextWidth / 2) * q.ScaleX;
    if (TextImage != nullptr)
    {
        if (TextImage->Glyphs.GetCount() < 1)
            return;
        const GGlyph& g = TextImage->Glyphs[0];
        const float left = x - 0.5f;
        const float top = q.Y - 0.5f;
        GVertex2D corners[4];
        FramePainter::RectQuad(corners, left, top, left + float(Width) * q.ScaleX, top + float(Height) * q.ScaleY,
                               Color, g.U0, g.V0, g.U1, g.V1);
        FramePainter::Quad(corners, TextImage->Texture);
        return;
    }
    if (font->WindowsFont != 0)
        return;
    GLayout::GetCurrent()->ApplyBlock(font->Texture);
    GVertex2D corners[4];
    float pen = x - 0.5f;
    const float lineTop = q.Y - 0.5f;
    const int count = font->Glyphs.GetCount();
    const GWChar* chars = Text.CStr();
    for (uint32 i = 0; i < Text.GetLength(); ++i)
    {
        const int index = font->DrawnGlyph(chars[i]);
        if (index >= count || font->Glyphs[index].Advance == 0)
            continue;
        const GGlyph& g = font->Glyphs[index];
        FramePainter::RectQuad(corners, pen + g.X0 * q.ScaleX, lineTop + g.Y0 * q.ScaleY, pen + g.X1 * q.ScaleX,
                               lineTop + g.Y1 * q.ScaleY, Color, g.U0, g.V0, g.U1, g.V1);
        FramePainter::QuadAsApplied(corners);
        pen += float(g.Advance) * q.ScaleX;
    }
}

void GScaleFrame::Render(GPlacement& q)
{
    PlaceChildren(q);
}

void GScaleFrame::PlaceChildren(GPlacement& q) const
{
    q.ScaleX *= float(Width) * InverseWidth;
    q.ScaleY *= float(Height) * InverseHeight;
}

int BuildClockFan(float left, float top, float width, float height, float value, float xs[7], float ys[7])
{
    int n = 0;
    auto add = [&](float x, float y)
    {
        xs[n] = x;
        ys[n] = y;
        ++n;
    };
    const float v = value;
    add(left + width / 2.0f, top + height / 2.0f);
    add(left + width / 2.0f, top);
    add(left + width * std::max(0.0f, (v - 0.875f) * 4.0f), top);
    if (v < 0.875f)
        add(left, top + height * std::min(1.0f, (0.875f - v) * 4.0f));
    if (v < 0.625f)
        add(left + width * std::min(1.0f, (0.625f - v) * 4.0f), top + height);
    if (v < 0.375f)
        add(left + width, top + height * std::max(0.0f, (v - 0.125f) * 4.0f));
    if (v < 0.125f)
        add(left + width * (v * 4.0f + 0.5f), top);
    return n;
}

void GClockFrame::Render(GPlacement& q)
{
    float xs[7];
    float ys[7];
    const int n = BuildClockFan(q.X - 0.5f, q.Y - 0.5f, float(Width) * q.ScaleX, float(Height) * q.ScaleY, Value,
                                xs, ys);
    GVertex2D fan[7];
    for (int i = 0; i < n; ++i)
        fan[i] = FramePainter::Vertex(xs[i], ys[i], Color);
    GLayout::GetCurrent()->ApplyBlock(0);
    GLayout::DrawVertices(D3DPT_TRIANGLEFAN, uint32(n - 2), fan);
}
