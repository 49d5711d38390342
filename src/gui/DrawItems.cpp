#include "gui/DrawItems.h"

#include "engine/2d/Layout.h"

namespace
{
constexpr uint32 kFrameAlign = ANCHOR_LEFT | ANCHOR_TOP;

// Shows glyph + 1 of the sheet in the image frame under the widget's frame,
// making the image frame at (x, y) when there is none yet, and sizes it to
// the widget less 20 by 6.
void ShowInset(uint32 widgetFrame, uint32& imageFrame, int x, int y, int width, int height, uint32 sheet,
               int32 glyph)
{
    if (widgetFrame == 0)
        return;
    GILayout& layout = *GLayout::GetCurrent();
    if (imageFrame == 0)
        layout.CreateFrame(imageFrame, GFrameKinds::KindImage, widgetFrame, x, y, 0, 0, kFrameAlign);
    layout.SetImage(imageFrame, sheet, glyph + 1);
    layout.SetSize(imageFrame, width - 20, height - 6);
}
} // namespace

void GListDrawWidget::OnMouseDown(int button, int x, int y)
{
    if (Parent != nullptr)
        Parent->OnMouseDown(button, x + X, y + Y);
}

void GListDrawWidget::OnMouseUp(int button, int x, int y)
{
    if (Parent != nullptr)
        Parent->OnMouseUp(button, x + X, y + Y);
}

void GListDrawWidget::OnMouseMove(int x, int y)
{
    if (Parent != nullptr)
        Parent->OnMouseMove(x + X, y + Y);
}

void GListDrawWidget::OnMouseLeave()
{
    if (Parent != nullptr)
        Parent->OnMouseLeave();
}

void GArmyListSkillIcon::SetIcon(int32 icon, uint32 sheet)
{
    ShowInset(Frame, IconFrame, 10, 3, Width, Height, sheet, icon);
}

void GArmyButton::SetPicture(int32 glyph, uint32 sheet)
{
    ShowInset(Frame, PictureFrame, 14, 3, Width, Height, sheet, glyph);
}
