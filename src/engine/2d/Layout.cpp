#include "engine/2d/Layout.h"

#include "core/base/Logger.h"

namespace
{
GLayout* CurrentLayout = nullptr;
}

GLayout::GLayout()
{
    CurrentLayout = this;
}

GLayout::~GLayout()
{
    if (CurrentLayout == this)
        CurrentLayout = nullptr;
}

GLayout* GLayout::GetCurrent()
{
    return CurrentLayout;
}

GFrame& GLayout::Checked(uint32 frame, const char* function)
{
    if (!Frames.IsValidIndex(int(frame)))
    {
        GLogger::SetLocation("2d/Layout", __LINE__, function);
        GLogger::Panic("invalid index (%d)", int(frame));
    }
    return Frames[int(frame)];
}

const GFrame* GLayout::GetFrame(uint32 frame) const
{
    return Frames.IsValidIndex(int(frame)) ? &Frames[int(frame)] : nullptr;
}

void GLayout::SetPosition(uint32 frame, int x, int y)
{
    GFrame& f = Checked(frame, "GLayout::SetPosition");
    f.X = x;
    f.Y = y;
}

void GLayout::SetSize(uint32 frame, int width, int height)
{
    GFrame& f = Checked(frame, "GLayout::SetSize");
    f.Width = width;
    f.Height = height;
}

void GLayout::SetColor(uint32 frame, uint32 color)
{
    Checked(frame, "GLayout::SetColor").Color = color;
}

void GLayout::SetImage(uint32 frame, uint32 texture, int glyph)
{
    GFrame& f = Checked(frame, "GLayout::SetImage");
    f.Texture = texture;
    f.Glyph = glyph;
}

uint32 GLayout::AllocFrame(uint32& handle, int width, int height, int kind)
{
    const int index = Frames.Add();
    GFrame& f = Frames[index];
    f.Kind = kind;
    f.Width = width;
    f.Height = height;
    handle = uint32(index);
    return handle;
}

void GLayout::DestroyFrame(uint32 frame)
{
    // Children first; a child's slot is freed before the walk goes on, so
    // the walk sees each remaining frame once.
    for (int i = Frames.FindNextUsed(0); i >= 0; i = Frames.FindNextUsed(i))
        if (Frames[i].Parent == frame && frame != 0)
            DestroyFrame(uint32(i));
    Frames.Remove(int(frame));
}

void GLayout::Render(uint32 frame)
{
    const GFrame& f = Checked(frame, "GLayout::Render");
    // Nothing to draw: a plain frame without colour is a container only.
    const bool visible = f.Kind != GFrame::KindPlain || (f.Color >> 24) != 0;
    if (visible)
    {
        GLogger::NotAvailable("2d/Layout", __LINE__, "GLayout::Render", "Drawing 2D frames");
    }
    for (int i = Frames.FindNextUsed(0); i >= 0; i = Frames.FindNextUsed(i))
        if (Frames[i].Parent == frame)
            Render(uint32(i));
}

void GLayout::ReleaseVideoFrames()
{
    // No frame kind shows a video yet, so there is nothing to release.
}

void GLayout::RecoverVideoFrames() {}
