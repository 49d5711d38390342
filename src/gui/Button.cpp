/*
 * Turns mouse input into button state, notifications to the parents and a picture. The mouse
 * handlers set Pressed and Hover and mark the widget dirty; Draw later derives the glyph, and for
 * captioned buttons the text colour and offset, from those two plus Highlight. A press takes the
 * mouse capture and Release gives it back, sending the click only when the pointer is still
 * inside. The captioned and colour buttons build on GButton, whose Create must run first because
 * their extra frames are children of its Frame.
 */
#include "gui/Button.h"

#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "engine/include/LayoutTypes.h"
#include "gui/SkinInfo.h"

namespace
{

constexpr int kCaptionAlign = 2;

// The push buttons of the controls sheet by size value: 0 small, 1 medium,
// any other large.
struct GPushButtonLook
{
    int Normal, Hover, Down, CaptionTop;
};
constexpr GPushButtonLook kPushButtons[3] = {{6, 7, 8, 4}, {3, 4, 5, 11}, {0, 1, 2, 11}};
constexpr uint32 kFrameAlign = ANCHOR_LEFT | ANCHOR_TOP;
} // namespace

void GGenericButton::SetHighlight(bool highlight)
{
    if (Highlight == highlight)
        return;
    Highlight = highlight;
    MarkDirty();
}

// Hover and press are dropped only on a real change of visibility, so showing a visible button
// again does not break a press in progress.
void GGenericButton::Show(bool visible)
{
    if (visible != Visible)
    {
        Hover = false;
        Pressed = false;
    }
    GWidget::Show(visible);
}

void GGenericButton::OnMouseDown(int button, int, int)
{
    if (button == 0)
    {
        GWidgetResources::PlaySound(ClickSound);
        Pressed = true;
        SetCapture();
        MarkDirty();
        NotifyParents(ButtonCode::LeftPress, 0);
    }
    else if (button == 2)
        NotifyParents(ButtonCode::RightPress, 0);
}

void GGenericButton::OnMouseUp(int button, int x, int y)
{
    if (button != 0 || !Pressed)
        return;
    Release(x, y, ButtonCode::Click);
}

// The release point decides the click: dragging out before letting go cancels it. State and
// capture are settled before the parents hear of it.
void GGenericButton::Release(int x, int y, uint32 clickCode)
{
    Hover = Inside(x, y);
    Pressed = false;
    ReleaseCapture();
    MarkDirty();
    if (Hover)
        NotifyParents(clickCode, 0);
}

void GGenericButton::OnMouseMove(int x, int y)
{
    Hover = Inside(x, y);
    MarkDirty();
}

void GGenericButton::OnMouseEnter()
{
    GWidgetResources::PlaySound(HoverSound);
    Hover = true;
    MarkDirty();
    NotifyParents(ButtonCode::PointerEntered, 0);
}

void GGenericButton::OnMouseLeave()
{
    Hover = false;
    MarkDirty();
    NotifyParents(ButtonCode::PointerLeft, 0);
}

void GButton::Create(uint32 sheet, int normalGlyph, int downGlyph, int hoverGlyph)
{
    Sheet = sheet;
    NormalGlyph = normalGlyph;
    DownGlyph = downGlyph;
    HoverGlyph = hoverGlyph;
    SetImage(sheet, normalGlyph);
    GWidget::Create();
    MarkDirty();
}

// Only stores the new glyphs; the layout frame and the widget's size change at the next Draw.
void GButton::SetImages(uint32 sheet, int normalGlyph, int downGlyph, int hoverGlyph)
{
    Sheet = sheet;
    NormalGlyph = normalGlyph;
    DownGlyph = downGlyph;
    HoverGlyph = hoverGlyph;
    MarkDirty();
}

int GButton::CurrentGlyph() const
{
    // Highlight gives the down look whatever the pointer does.
    if ((Pressed && Hover) || Highlight)
        return DownGlyph;
    // Pressed with the pointer outside looks like hovering: the button
    // still answers a release back inside.
    if (Pressed != Hover && HoverGlyph != -1)
        return HoverGlyph;
    return NormalGlyph;
}

void GButton::Draw()
{
    if (Frame == 0)
        return;
    GILayout& layout = Layout();
    // The image goes in before the measuring, so the widget takes the size of the glyph now shown.
    layout.SetImage(Frame, Sheet, CurrentGlyph());
    int w = 0, h = 0;
    layout.GetSize(Frame, w, h);
    SetSize(w, h);
}

void GComplexButton::Create(int size, const GWChar* caption)
{
    const GPushButtonLook& look = kPushButtons[size == 0 ? 0 : size == 1 ? 1 : 2];
    CaptionTop = look.CaptionTop;
    // The table lists hover before down, but Create takes down before hover: size 1 passes 3, 5,
    // 4.
    GButton::Create(GWidgetResources::GetWidgetSheet(), look.Normal, look.Down, look.Hover);
    // The caption's line sits in the middle of the button's picture,
    // whatever the skin's sizes; the fixed top only without a font.
    const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
    GIEngine* engine = GEngine::GetCurrent();
    const int line = font != 0 && engine != nullptr ? engine->GetFontLineHeight(font) : 0;
    int width = 0, height = 0;
    if (Frame != 0)
        Layout().GetSize(Frame, width, height);
    // A picture 40 high with a line of 16 puts the caption at 12. A line as tall as the picture or
    // taller keeps the fixed top.
    if (line > 0 && height > line)
        CaptionTop = (height - line) / 2;
    Layout().CreateFrame(CaptionFrame, GFrameKinds::KindText, Frame, Width / 2, CaptionTop, 0, 0, kFrameAlign);
    SetText(caption);
}

void GComplexButton::SetText(const GWChar* caption)
{
    // A null caption counts as empty text.
    Caption = GWideString(caption != nullptr ? caption : u"");
    if (CaptionFrame != 0)
        Layout().SetText(CaptionFrame, GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED), kCaptionAlign,
                         Caption.CStr());
    MarkDirty();
}

void GComplexButton::Draw()
{
    if (Frame == 0 || CaptionFrame == 0)
        return;
    // Runs first because it refreshes Width, from which the caption's centre is taken below.
    GButton::Draw();
    const GSkinInfo& skin = GetSkin();
    uint32 colour = skin.NormalColor;
    int shift = 0;
    // Disabled wins over highlight and press for the colour, and leaves the caption unshifted.
    if (!Enabled)
        colour = skin.DisabledColor;
    else if ((Pressed && Hover) || Highlight)
    {
        colour = skin.ActiveColor;
        // The caption moves one pixel right and down along with the down glyph.
        shift = 1;
    }
    else if (Hover || Pressed)
        colour = skin.ActiveColor;
    GILayout& layout = Layout();
    layout.SetColor(CaptionFrame, colour);
    layout.SetPosition(CaptionFrame, Width / 2 + shift, CaptionTop + shift);
}

void GColorButton::Create(uint32 sheet, int normalGlyph, int downGlyph, int hoverGlyph, int selectedGlyph)
{
    SelectedGlyph = selectedGlyph;
    GButton::Create(sheet, normalGlyph, downGlyph, hoverGlyph);
    int x = 0, y = 0, w = 0, h = 0;
    GetRect(x, y, w, h);
    GILayout& layout = Layout();
    // The border is inset by 5 and the swatch by 6, so a black rim one pixel wide surrounds the
    // colour: a button 40 wide gets a border of 30 and a swatch of 28.
    layout.CreateFrame(BorderFrame, GFrameKinds::KindImage, Frame, 5, 5, w - 10, h - 10, kFrameAlign);
    layout.SetColor(BorderFrame, 0xFF000000u);
    layout.CreateFrame(SwatchFrame, GFrameKinds::KindImage, Frame, 6, 6, w - 12, h - 12, kFrameAlign);
}

void GColorButton::SetColor(uint32 colour)
{
    Colour = colour;
    MarkDirty();
}

void GColorButton::OnMouseDown(int button, int, int)
{
    // A selected button ignores presses. Otherwise both left and right presses take the capture
    // here, so that either can end in its own click code.
    if (Selected || (button != 0 && button != 2))
        return;
    Pressed = true;
    SetCapture();
    MarkDirty();
    NotifyParents(button == 0 ? ButtonCode::LeftPress : ButtonCode::RightPress, 0);
}

void GColorButton::OnMouseUp(int button, int x, int y)
{
    if (Selected || (button != 0 && button != 2) || !Pressed)
        return;
    Release(x, y, button == 0 ? ButtonCode::Click : ButtonCode::RightClick);
}

void GColorButton::OnMouseEnter()
{
    if (Selected)
        return;
    GGenericButton::OnMouseEnter();
}

void GColorButton::Draw()
{
    if (Frame == 0)
        return;
    GILayout& layout = Layout();
    // The swatch is coloured before the branch because both the selected and the normal look show
    // it.
    if (SwatchFrame != 0)
        layout.SetColor(SwatchFrame, Colour);
    if (!Selected)
    {
        GButton::Draw();
        return;
    }
    // The selected look bypasses CurrentGlyph, so hover and highlight do not alter it.
    layout.SetImage(Frame, Sheet, SelectedGlyph);
    int w = 0, h = 0;
    layout.GetSize(Frame, w, h);
    SetSize(w, h);
}
