#include "gui/EditBox.h"

#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"


GEditBox::~GEditBox()
{
    // The window that runs the timer is remembered: a box taken out of the
    // tree before it is deleted (a form removed from the window, then
    // deleted with its children) no longer reaches it, and a timer left
    // behind would tick into a deleted widget.
    if (BlinkTimer >= 0 && BlinkWindow != nullptr)
        BlinkWindow->KillTimer(BlinkTimer);
}

void GEditBox::Create(uint32 font, bool background, bool darkText)
{
    Font = font;
    DarkText = darkText;
    const int h = GEngine::GetCurrent()->GetFontHeight(font);
    SetSize(Width, background ? h + 12 : h);
    GWidget::Create();
    GILayout& layout = Layout();
    if (background)
    {
        CreateBorder(this);
        layout.CreateFrame(TextFrame, GFrameKinds::KindText, Frame, 8, 6, Width - 12, h,
                           uint32(ANCHOR_LEFT_RIGHT | ANCHOR_TOP));
    }
    else
        layout.CreateFrame(TextFrame, GFrameKinds::KindText, Frame, 0, 0, Width, h,
                           uint32(ANCHOR_LEFT_RIGHT | ANCHOR_TOP));
    layout.CreateFrame(CaretFrame, GFrameKinds::KindText, TextFrame, 0, 0, 0, 0, uint32(ANCHOR_LEFT | ANCHOR_TOP));
    layout.SetText(CaretFrame, Font, 0, u"|");
    CaretOn = true;
    BlinkWindow = GetWindow();
    if (BlinkWindow != nullptr)
        BlinkTimer = BlinkWindow->SetTimer(this, kBlinkMilliseconds);
    MarkDirty();
}

void GEditBox::SetText(const GWChar* text)
{
    Text = text != nullptr ? text : u"";
    Caret = GetLength();
    MarkDirty();
}

bool GEditBox::CanFocus()
{
    return true;
}

bool GEditBox::OnKeyDown(uint32 virtualKey, int)
{
    const int32 length = GetLength();
    switch (virtualKey)
    {
    case Platform::VkBack:
        if (Caret >= 1)
        {
            Text = Text.Mid(0, Caret - 1) + Text.Mid(Caret, length - Caret);
            --Caret;
            MarkDirty();
        }
        return true;
    case Platform::VkTab:
    case Platform::VkReturn:
    case Platform::VkEscape:
    case Platform::VkPrior:
    case Platform::VkNext:
    case Platform::VkUp:
    case Platform::VkDown:
        return false;
    case Platform::VkEnd:
        Caret = length;
        MarkDirty();
        return true;
    case Platform::VkHome:
        Caret = 0;
        MarkDirty();
        return true;
    case Platform::VkLeft:
        if (Caret >= 1)
        {
            --Caret;
            MarkDirty();
        }
        return true;
    case Platform::VkRight:
        if (Caret < length)
        {
            ++Caret;
            MarkDirty();
        }
        return true;
    case Platform::VkDelete:
        if (Caret < length)
        {
            Text = Text.Mid(0, Caret) + Text.Mid(Caret + 1, length - Caret - 1);
            MarkDirty();
        }
        return true;
    default:
        return true;
    }
}

bool GEditBox::OnChar(uint32 character)
{
    const int32 length = GetLength();
    // Control characters are ignored, and so is anything that is not one
    // UTF-16 unit (the window delivers text as units).
    if (character < 32 || character > 0xFFFF)
        return true;
    if (length >= MaxLength || length >= kHardLimit || TextWidth(length) >= Width - 18)
        return true;
    const GWChar unit = GWChar(character);
    Text = Text.Mid(0, Caret) + GWideString(&unit, 1) + Text.Mid(Caret, length - Caret);
    ++Caret;
    MarkDirty();
    return true;
}

void GEditBox::OnMouseDown(int button, int x, int y)
{
    if (button == 0 && x >= 0 && y >= 0 && x < Width && y < Height)
        SetFocus();
}

void GEditBox::OnTimer(uint32 id)
{
    if (BlinkTimer < 0 || id != uint32(BlinkTimer))
        return;
    CaretOn = !CaretOn;
    MarkDirty();
}

void GEditBox::Draw()
{
    if (Frame == 0)
        return;
    GILayout& layout = Layout();
    const GSkinInfo& skin = GetSkin();
    const uint32 ink = DarkText ? skin.DisabledColor : skin.EditColor;
    layout.SetText(TextFrame, Font, 0, Text.CStr());
    layout.SetColor(TextFrame, Enabled ? ink : skin.NormalColor);
    int x = TextWidth(Caret);
    // A caret that would land past the right edge starts over at the
    // beginning rather than drawing outside the box.
    if (x > Width - 8)
    {
        Caret = 0;
        x = 1;
    }
    layout.SetPosition(CaretFrame, x - 1, 0);
    layout.SetColor(CaretFrame, ink);
    layout.SetVisible(CaretFrame, HasFocus() && CaretOn);
}

int GEditBox::TextWidth(int count) const
{
    if (count <= 0)
        return 0;
    return GEngine::GetCurrent()->GetTextWidth(Font, Text.CStr(), count);
}
