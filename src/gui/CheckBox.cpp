/*
 * Keeps a tick and a caption and lets one pass rebuild the look. The setters and the click handler
 * store the new value and mark the box dirty; Draw later turns the enabled, checked, hover and
 * pressed flags into glyph and ink, measures both frames and places them. Create has to run first,
 * since Draw does nothing while a frame is missing.
 */
#include "gui/CheckBox.h"

#include <algorithm>

#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/SkinInfo.h"

namespace
{

constexpr int kGap = 5;
} // namespace

GCheckBox::GCheckBox() : Text(u"CheckBox")
{
    ClickSound = 3;
}

void GCheckBox::Create()
{
    GWidget::Create();
    GILayout& layout = Layout();
    layout.CreateFrame(MarkFrame, GFrameKinds::KindImage, Frame, 0, 0, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
    layout.CreateFrame(TextFrame, GFrameKinds::KindText, Frame, 0, 0, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
    MarkDirty();
}

void GCheckBox::SetText(const GWChar* text)
{
    Text = GWideString(text != nullptr ? text : u"");
    MarkDirty();
}

void GCheckBox::SetChecked(bool checked)
{
    Checked = checked;
    MarkDirty();
}

bool GCheckBox::OnCommand(GWidget* sender, uint32 code, uint32)
{
    // The sender test keeps a click on some other widget from toggling this box.
    if (sender == this && code == ButtonCode::Click)
    {
        Checked = !Checked;
        MarkDirty();
    }
    return false;
}

void GCheckBox::Draw()
{
    if (Frame == 0 || MarkFrame == 0 || TextFrame == 0)
        return;
    const GSkinInfo& skin = GetSkin();
    int glyph = 0;
    uint32 colour = 0;
    if (!Enabled)
    {
        colour = skin.DisabledColor;
        glyph = Checked ? GLYPH_DISABLED_CHECKED : GLYPH_DISABLED_UNCHECKED;
    }
    else
    {
        glyph = Checked ? GLYPH_CHECKED : GLYPH_UNCHECKED;
        colour = Pressed || Hover ? skin.ActiveColor : skin.NormalColor;
    }
    const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
    GILayout& layout = Layout();
    layout.SetImage(MarkFrame, GWidgetResources::GetWidgetSheet(), glyph);
    layout.SetColor(TextFrame, colour);
    layout.SetText(TextFrame, font, 0, Text.CStr());
    // Measured after image and text are set, as both sizes depend on them.
    int tw = 0, th = 0, mw = 0, mh = 0;
    layout.GetSize(TextFrame, tw, th);
    layout.GetSize(MarkFrame, mw, mh);
    SetSize(mw + tw + kGap, std::max(th, mh));
    const int lh = GEngine::GetCurrent()->GetFontLineHeight(font);
    // A mark 16 high beside a line of 20 goes down by (20 - 16) / 2 = 2, while the text stays at
    // 0.
    layout.SetPosition(TextFrame, mw + kGap, mh > lh ? (mh - lh) / 2 : 0);
    layout.SetPosition(MarkFrame, 0, lh > mh ? (lh - mh) / 2 : 0);
}
