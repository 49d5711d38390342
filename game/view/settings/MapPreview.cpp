/*
 * Turns an image into an engine sheet and shows its glyph 0 in one image frame, which Fit sizes so
 * that the picture keeps its proportions. Create makes that frame, and until then SetMap does
 * nothing. Sheet is the one reference the widget has to give back: SetMap releases it before it
 * asks for the next, and the destructor releases the last.
 */
#include "game/view/settings/MapPreview.h"

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"

// A 400 x 200 picture in a 100 x 100 box becomes 200 x 100 by the height step, then 100 x 50 by
// the width step, at X 2 and Y 27.
GMapPreview::GFit GMapPreview::Fit(int w, int h, int boxWidth, int boxHeight)
{
    boxWidth = boxWidth > 0 ? boxWidth : 0;
    boxHeight = boxHeight > 0 ? boxHeight : 0;
    int64 width = w > 0 ? w : 0, height = h > 0 ? h : 0;
    // The box sides are at least 0 here, so a height above boxHeight is never a zero divisor.
    if (height > boxHeight)
    {
        width = width * boxHeight / height;
        height = boxHeight;
    }
    if (width > boxWidth)
    {
        height = height * boxWidth / width;
        width = boxWidth;
    }
    GFit fit;
    fit.Width = int(width);
    fit.Height = int(height);
    fit.X = (boxWidth - fit.Width) / 2 + kMargin;
    fit.Y = (boxHeight - fit.Height) / 2 + kMargin;
    return fit;
}

GMapPreview::~GMapPreview()
{
    if (Sheet != 0)
        if (GIEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(Sheet);
    Sheet = 0;
    if (Picture != 0)
        Layout().DestroyFrame(Picture);
    Picture = 0;
}

void GMapPreview::Create()
{
    GWidget::Create();
    Layout().CreateFrame(Picture, GFrameKinds::KindImage, Frame, kMargin, kMargin, Width - 2 * kMargin,
                         Height - 2 * kMargin, ANCHOR_LEFT | ANCHOR_TOP);
    Layout().SetColor(Picture, kBlack);
    MarkDirty();
}

void GMapPreview::Clear()
{
    GILayout& layout = Layout();
    layout.SetImageKeepSize(Picture, 0, 0);
    layout.SetColor(Picture, kBlack);
    layout.SetRect(Picture, kMargin, kMargin, Width - 2 * kMargin, Height - 2 * kMargin);
}

void GMapPreview::SetMap(GImage* image)
{
    if (Picture == 0)
        return;
    GIEngine* engine = GEngine::GetCurrent();
    if (Sheet != 0 && engine != nullptr)
        engine->ReleaseFont(Sheet);
    Sheet = 0;
    if (engine == nullptr || image == nullptr || image->Width <= 0 || image->Height <= 0)
    {
        Clear();
        return;
    }
    engine->CreateFontFromImage(Sheet, image);
    int glyphWidth = 0, glyphHeight = 0;
    if (Sheet != 0)
        engine->GetGlyphSize(Sheet, 0, glyphWidth, glyphHeight);
    // A sheet without a usable glyph size counts as a failure and is given back at once.
    if (glyphWidth <= 0 || glyphHeight <= 0)
    {
        if (Sheet != 0)
            engine->ReleaseFont(Sheet);
        Sheet = 0;
        Clear();
        return;
    }
    GILayout& layout = Layout();
    // Undoes the black that Create or Clear left on the frame.
    layout.SetColor(Picture, 0xFFFFFFFFu);
    layout.SetImageKeepSize(Picture, Sheet, 0);
    const GFit fit = Fit(image->Width, image->Height, Width - 2 * kMargin, Height - 2 * kMargin);
    layout.SetRect(Picture, fit.X, fit.Y, fit.Width, fit.Height);
}
