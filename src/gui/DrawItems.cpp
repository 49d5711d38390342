/*
 * Draws list lines and passes the mouse on from the widgets inside them. A list creates its hero
 * and mutator lines hidden, then calls Fill to put one record's data into a line's existing
 * frames, or Hide to take the line away, so the same frames can serve one record after another.
 * Press, release and move climb from icon or check box to line and from line to list, each step
 * adding the widget's own position. Fill does nothing until Create has made the frames. The army
 * button stands apart: it picks its glyph from its pointer state when drawn.
 */
#include "gui/DrawItems.h"

#include <algorithm>

#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/SkinInfo.h"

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
    // The size comes after the image, since SetImage gives the frame the glyph's own size. A
    // widget of 120 x 60 gets an image of 100 x 54.
    layout.SetImage(imageFrame, sheet, glyph + 1);
    layout.SetSize(imageFrame, width - 20, height - 6);
}
} // namespace

// X and Y are this widget's place in its parent. A press at (5, 4) on an icon at (186, 6) reaches
// the row as (191, 10), and the row adds its own place before the list gets it.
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

// Starting at x 14 and 20 narrower than the button, the picture leaves 6 free on the right.
void GArmyButton::SetPicture(int32 glyph, uint32 sheet)
{
    ShowInset(Frame, PictureFrame, 14, 3, Width, Height, sheet, glyph);
}

void GArmyButton::Create(uint32 sheet)
{
    Sheet = sheet;
    // The image is set before the widget's frame is made, so the size read back below is that of
    // glyph 0.
    SetImage(sheet, 0);
    GWidget::Create();
    GILayout& layout = Layout();
    layout.GetSize(Frame, Width, Height);
    layout.CreateFrame(PictureFrame, GFrameKinds::KindImage, Frame, 14, 3, 0, 0, kFrameAlign);
    layout.CreateFrame(OverlayFrame, GFrameKinds::KindImage, Frame, 0, 0, 0, 0, kFrameAlign);
    layout.SetImage(OverlayFrame, sheet, kOverlayGlyph);
    layout.SetVisible(OverlayFrame, false);
    MarkDirty();
}

// Highlight and press win over hover and show on a disabled button too; hover needs an enabled
// one.
int32 GArmyButton::CurrentGlyph() const
{
    if (Highlight || Pressed)
        return 2;
    return Hover && Enabled ? 1 : 0;
}

void GArmyButton::Draw()
{
    // Without its sheet (the game skin not loaded) the button's frame is a
    // plain one: nothing to draw into it.
    if (Frame == 0 || Sheet == 0)
        return;
    GILayout& layout = Layout();
    layout.SetImage(Frame, Sheet, CurrentGlyph());
    layout.SetVisible(OverlayFrame, !Enabled && !Highlight);
    // The glyphs may differ in size, so the widget follows the one just set.
    int w = 0, h = 0;
    layout.GetSize(Frame, w, h);
    SetSize(w, h);
}

// --- Hero rows ---------------------------------------------------------------

void GHeroListSkillIcon::Create(GWidget* parent, int x, int y, uint32 skillSheet)
{
    // The parent comes first because the widget's frame is made inside the parent's.
    parent->InsertChild(this);
    // Without a sheet the icon is still an image frame, so a later sheet
    // can be set on it.
    if (skillSheet != 0)
        SetImage(skillSheet, 0);
    else
        SetFillColor(0xFFFFFFFFu);
    SetRect(x, y, kSize, kSize);
    GWidget::Create();
    // Widget and frame are both put back to 29 x 29, whatever size the sheet's glyph has.
    SetSize(kSize, kSize);
    GILayout& layout = Layout();
    layout.SetSize(Frame, kSize, kSize);
    layout.CreateFrame(Overlay, GFrameKinds::KindImage, Frame, 0, 0, kSize, kSize, kFrameAlign);
    layout.SetColor(Overlay, kGreyColor);
}

void GHeroListSkillIcon::SetSkill(int32 glyph, bool learned, const GWChar* tooltip)
{
    ImageGlyph = glyph;
    if (Frame != 0)
    {
        GILayout& layout = Layout();
        layout.SetImageKeepSize(Frame, ImageSheet, glyph);
        layout.SetSize(Frame, kSize, kSize);
        // The grey overlay lies over the glyph, so a learned skill needs no other glyph, just the
        // overlay hidden.
        layout.SetVisible(Overlay, !learned);
    }
    SetSize(kSize, kSize);
    SetTooltipText(tooltip);
    SetTextColor(learned ? GetSkin().TooltipTextColor : kNotLearnedColor);
}

// Create makes the icons with new and the row owns them. Each leaves the child list before it is
// deleted, so the list keeps no dead pointer; the parent test passes over an icon that has already
// left this row.
GHeroDrawItem::~GHeroDrawItem()
{
    for (GHeroListSkillIcon*& icon : Icons)
    {
        if (icon != nullptr && icon->GetParent() == this)
            RemoveChild(icon);
        delete icon;
        icon = nullptr;
    }
}

void GHeroDrawItem::Create(GWidget* list, int x, int y, const GHeroRowSheets& sheets, const GWChar* caption)
{
    Sheets = sheets;
    list->InsertChild(this);
    SetRect(x, y, kWidth, kHeight);
    SetFillColor(kNormalColor);
    // Set before the frame is made, so the row stays out of sight until its first Fill.
    Visible = false;
    GWidget::Create();
    GILayout& layout = Layout();
    const int hiw = sheets.HeroIconWidth;
    auto image = [&](uint32& frame, uint32 parent, int fx, int fy, uint32 sheet, int32 glyph)
    {
        layout.CreateFrame(frame, GFrameKinds::KindImage, parent, fx, fy, 0, 0, kFrameAlign);
        if (sheet != 0)
            layout.SetImage(frame, sheet, glyph);
        else
            layout.SetImageKeepSize(frame, 0, glyph);
    };
    auto text = [&](uint32& frame, int fx, int fy, int width)
    {
        layout.CreateFrame(frame, GFrameKinds::KindText, Frame, fx, fy, width, 20, kFrameAlign);
        layout.SetColor(frame, GetSkin().NormalColor);
    };
    image(Photo, Frame, 2, 2, sheets.Heroes, 0);
    // Placed inside the photo frame, so (8, 9) here is (10, 11) in the row.
    image(Portrait, Photo, 8, 9, sheets.Heroes, kEmptyPortrait);
    // The name ends where the skill panel begins: with a portrait cell 60 wide it starts at 67 and
    // is 111 wide, up to 178.
    text(Name, hiw + 7, 0, 178 - hiw - 7);
    // The hero's name below the photo, its line ending at the row's edge.
    const uint32 small = GWidgetResources::GetFont(STD_FONT_SMALL);
    // Without a small font the line height is taken as 16, which puts the hero's name at 106 - 16
    // = 90.
    const int heroLine = small != 0 ? GEngine::GetCurrent()->GetFontHeight(small) : 16;
    text(HeroName, 7, kHeight - heroLine, 170);
    static constexpr int kRankX[4] = {7, 18, 24, 30};
    for (int32 i = 0; i < 4; ++i)
        image(Ranks[i], Frame, hiw + kRankX[i], 30, sheets.SkillWidget, kRankGlyphs[i]);
    text(Caption, hiw + 7, 63, 120);
    layout.SetText(Caption, small, 0, caption != nullptr ? caption : u"");
    layout.CreateFrame(Bar, GFrameKinds::KindImage, Frame, hiw + 7, 80, kBarWidth, 7, kFrameAlign);
    layout.SetColor(Bar, kBarColor);
    layout.CreateFrame(BarFill, GFrameKinds::KindImage, Bar, 0, 0, 0, 7, kFrameAlign);
    layout.SetColor(BarFill, kBarFillColor);
    image(Panel, Frame, 178, 0, sheets.SkillWidget, 2);
    // Slots run down the columns. Slot 5 is column 1, row 2: its icon is at (228, 72) and its
    // marker at (148, 48), both in the row's space. Its background is at (49, 68), because that
    // frame is placed within the panel, whose left edge is at 178.
    for (int32 s = 0; s < GHeroRow::kSlots; ++s)
    {
        const int column = s / 3, row = s % 3;
        const int ix = 186 + 42 * column, iy = 6 + 33 * row;
        image(Slots[s], Panel, ix - 1 - 178, iy - 4, sheets.SkillWidget, 3);
        image(Markers[s], Frame, 134 + 14 * column, 22 + 13 * row, sheets.SkillWidget, 4);
        // The icon is a child widget of the row and not of the panel, so hiding the panel does not
        // hide it; Fill shows or hides it separately.
        Icons[s] = new GHeroListSkillIcon();
        Icons[s]->Create(this, ix, iy, sheets.SkillIcons);
    }
}

// A row can be filled again for another hero, so each part is shown or hidden anew and nothing of
// the former hero stays in view. The portrait is set even without details. A state outside the
// three keeps the last background.
void GHeroDrawItem::Fill(const GHeroRow& row, int32 state)
{
    if (Frame == 0)
        return;
    Show(true);
    GILayout& layout = Layout();
    if (state == StateNormal)
        layout.SetColor(Frame, kNormalColor);
    else if (state == StateHovered)
        layout.SetColor(Frame, kHoverColor);
    else if (state == StateSelected)
        layout.SetColor(Frame, 0);
    if (Sheets.Heroes != 0)
        layout.SetImage(Portrait, Sheets.Heroes, row.Portrait);
    else
        layout.SetImageKeepSize(Portrait, 0, row.Portrait);
    layout.SetVisible(Name, row.Details);
    layout.SetVisible(HeroName, row.Details);
    layout.SetVisible(Panel, row.Details);
    const bool bar = row.Details && row.ShowBar;
    layout.SetVisible(Caption, bar);
    layout.SetVisible(Bar, bar);
    layout.SetVisible(BarFill, bar);
    // Emblems add up with the rank: rank 2 shows those at index 1 and 2, rank 4 shows all four, as
    // index 0 starts at rank 4.
    for (int32 i = 0; i < 4; ++i)
        layout.SetVisible(Ranks[i], row.Details && row.Rank >= kRankFrom[i]);
    for (int32 s = 0; s < GHeroRow::kSlots; ++s)
    {
        const GHeroRowSkill& skill = row.Skills[s];
        const bool shown = row.Details && skill.Shown;
        layout.SetVisible(Slots[s], shown);
        Icons[s]->Show(shown);
        // The empty tooltip replaces that of the skill this cell showed before.
        if (shown)
            Icons[s]->SetSkill(skill.Glyph, skill.Learned, skill.Tooltip.CStr());
        else
            Icons[s]->SetTooltipText(u"");
        // One marker for each unspent point, in slot order: 4 points show the first column and the
        // top of the second, and from 9 points on all nine show.
        layout.SetVisible(Markers[s], row.Details && s < row.SkillPoints);
    }
    // The old texts may stay as they are, since their frames were hidden above.
    if (!row.Details)
        return;
    const uint32 font = GWidgetResources::GetFont(STD_FONT_SMALL);
    layout.SetText(Name, Sheets.NameFont != 0 ? Sheets.NameFont : font, 0, row.DisplayName.CStr());
    layout.SetText(HeroName, font, 0, row.HeroName.CStr());
    // Keeps the fill inside its bar: -5 gives 0 and 140 gives 100.
    const int32 width = row.BarWidth < 0 ? 0 : row.BarWidth > kBarWidth ? kBarWidth : row.BarWidth;
    layout.SetSize(BarFill, width, 7);
}

void GHeroDrawItem::Hide()
{
    Show(false);
    // The icon pointers are null until Create fills them.
    for (GHeroListSkillIcon* icon : Icons)
        if (icon != nullptr)
            icon->SetTooltipText(u"");
}

// --- Mutator rows --------------------------------------------------------------

void GListCheckBox::OnMouseDown(int button, int x, int y)
{
    GCheckBox::OnMouseDown(button, x, y);
    if (Parent != nullptr)
        Parent->OnMouseDown(button, x + X, y + Y);
}

void GListCheckBox::OnMouseUp(int button, int x, int y)
{
    // The box acts first, so a release that completes a click has toggled the tick before the row,
    // and through it the list, gets the same release.
    GCheckBox::OnMouseUp(button, x, y);
    if (Parent != nullptr)
        Parent->OnMouseUp(button, x + X, y + Y);
}

void GListCheckBox::OnMouseMove(int x, int y)
{
    GCheckBox::OnMouseMove(x, y);
    if (Parent != nullptr)
        Parent->OnMouseMove(x + X, y + Y);
}

void GListCheckBox::OnMouseLeave()
{
    GCheckBox::OnMouseLeave();
    if (Parent != nullptr)
        Parent->OnMouseLeave();
}

// The box is a member of the row, not a heap object. It has to leave the child list here, before
// the members are destroyed, or the base class would be left with a pointer to a destroyed widget.
GMutatorDrawItem::~GMutatorDrawItem()
{
    if (CheckBox.GetParent() == this)
        RemoveChild(&CheckBox);
}

void GMutatorDrawItem::Create(GWidget* list, int x, int y)
{
    list->InsertChild(this);
    SetRect(x, y, kWidth, kHeight);
    SetFillColor(0xFF202010u);
    Visible = false;
    GWidget::Create();
    InsertChild(&CheckBox);
    // Replaces the default caption, so the box shows just its mark.
    CheckBox.SetText(u"");
    CheckBox.SetPosition(kCheckX, 0);
    CheckBox.Create();
    GILayout& layout = Layout();
    layout.CreateFrame(NameFrame, GFrameKinds::KindText, Frame, 7, 2, kInfoX - 7, kHeight, kFrameAlign);
    layout.CreateFrame(InfoFrame, GFrameKinds::KindText, Frame, kInfoX, 2, kCheckX - kInfoX, kHeight, kFrameAlign);
}

void GMutatorDrawItem::Fill(int32 index, const GWChar* name, const GWChar* info, bool ticked, uint32 background,
                            uint32 font, uint32 textColour)
{
    if (Frame == 0)
        return;
    Show(true);
    ItemIndex = index;
    GILayout& layout = Layout();
    layout.SetColor(Frame, background);
    layout.SetText(NameFrame, font, 0, name != nullptr ? name : u"");
    layout.SetText(InfoFrame, font, 0, info != nullptr ? info : u"");
    // The information keeps its column unless it would run into the check
    // box; then it starts further left, where the rules with values have
    // short names.
    int infoWidth = 0, infoHeight = 0;
    layout.GetSize(InfoFrame, infoWidth, infoHeight);
    layout.SetPosition(InfoFrame, std::min(kInfoX, kCheckX - kInfoGap - infoWidth), 2);
    layout.SetColor(NameFrame, textColour);
    layout.SetColor(InfoFrame, textColour);
    // SetChecked stores the tick without sending a code, so filling a row does not pass for a
    // click.
    CheckBox.SetChecked(ticked);
}

void GMutatorDrawItem::Hide()
{
    Show(false);
    ItemIndex = -1;
}
