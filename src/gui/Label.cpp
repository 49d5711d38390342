/*
 * Shows one text in a rectangle, and provides a panel with an optional border. The label's setters
 * store a value and mark the widget dirty; Draw then writes rectangle, colour and text to the text
 * frame made by Create.
 */
#include "gui/Label.h"

#include "engine/include/LayoutTypes.h"
#include "gui/SkinInfo.h"


GLabel::GLabel() : Colour(GetSkin().LabelColor) {}

void GLabel::Create(uint32 font)
{
    GWidget::Create();
    Font = font;
    // Made with no size; Draw gives it the label's rectangle.
    Layout().CreateFrame(TextFrame, GFrameKinds::KindText, Frame, 0, 0, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
    MarkDirty();
}

void GLabel::SetText(const GWChar* text)
{
    // Null is stored as an empty text.
    Text = GWideString(text != nullptr ? text : u"");
    MarkDirty();
}

void GLabel::SetColor(uint32 colour)
{
    Colour = colour;
    MarkDirty();
}

void GLabel::SetAlign(int32 alignment)
{
    Alignment = alignment;
    MarkDirty();
}

void GLabel::SetRect(int x, int y, int width, int height)
{
    GWidget::SetRect(x, y, width, height);
    MarkDirty();
}

void GLabel::SetSize(int width, int height)
{
    GWidget::SetSize(width, height);
    MarkDirty();
}

void GLabel::Draw()
{
    // Before Create there is no text frame to write to.
    if (Frame == 0 || TextFrame == 0)
        return;
    GILayout& layout = Layout();
    // A right-aligned text ends at the frame's x, so its frame stands at
    // the label's right edge.
    layout.SetRect(TextFrame, Alignment == 1 ? Width : 0, 0, Width, Height);
    layout.SetColor(TextFrame, Colour);
    layout.SetText(TextFrame, Font, Alignment, Text.CStr());
}

void GGroupBox::Create(bool border)
{
    SetSize(Width, Height);
    GWidget::Create();
    if (border)
        CreateBorder(this);
    MarkDirty();
}
