/*
 * Shows armies as rows with a commander, his skills and his units, beside a column of buttons that
 * switch between them. AddArmy copies an army into Items, and a button press only moves Top. Draw
 * then fills the rows from Items, starting at Top, and tells the parents when another army has
 * come to the top. Rows therefore hold no army of their own and are reused for whichever item
 * falls on them. Create must run before the list draws anything; it also takes the reference to
 * the picture sheet that rows and buttons share and the destructor releases.
 */
#include "game/view/settings/ArmyList.h"

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/hud/GameResources.h"
#include "game/view/hud/HeroList.h"
#include "game/view/hud/InfoPanel.h"
#include "gui/SkinInfo.h"

namespace
{
constexpr uint32 kFrameAlign = ANCHOR_LEFT | ANCHOR_TOP;
// Glyphs of the skill widget sheet: the skill panel and a skill's slot.
constexpr int32 kPanelGlyph = 2;
constexpr int32 kSlotGlyph = 3;

// A prototype looked up for its pictures and names only: nothing is loaded.
const GPUnit* FindShown(const GBaseString<char>& name)
{
    // Null stands for an empty name, a missing registry or an unknown unit alike; the callers
    // treat all three as nothing to show.
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (prototypes == nullptr || name.IsEmpty())
        return nullptr;
    return prototypes->FindPrototype(name.CStr(), false, true);
}

const GPInfantryUnit* FindHero(const GBaseString<char>& name)
{
    const GPUnit* prototype = FindShown(name);
    // The static_cast checks nothing itself, so IsInfantry must come first. IsHero is not asked:
    // any infantry prototype is accepted as commander.
    return prototype != nullptr && prototype->IsInfantry() ? static_cast<const GPInfantryUnit*>(prototype) : nullptr;
}
} // namespace

// --- Rows --------------------------------------------------------------------

GArmyListRow::~GArmyListRow()
{
    // The row owns its icons. Each is taken out of the child list before it is deleted, so that
    // the list keeps no pointer to a dead widget; the parent test skips an icon that is not a
    // child of this row.
    for (GArmyListSkillIcon*& icon : SkillIcons)
    {
        if (icon != nullptr && icon->GetParent() == this)
            RemoveChild(icon);
        delete icon;
        icon = nullptr;
    }
    for (GInfoPanelIcon*& icon : UnitIcons)
    {
        if (icon != nullptr && icon->GetParent() == this)
            RemoveChild(icon);
        delete icon;
        icon = nullptr;
    }
}

void GArmyListRow::Create(GWidget* list, int x, int y, uint32 sheet)
{
    Sheet = sheet;
    list->InsertChild(this);
    SetRect(x, y, kWidth, kHeight);
    SetFillColor(kBackground);
    // The row stays hidden until Fill shows it, so lines without an army remain blank.
    Visible = false;
    GWidget::Create();
    GILayout& layout = Layout();
    const GameResources::GPublished& skin = GameResources::Get();
    const uint32 skillWidget = GameResources::GetSheet(GameResources::GameSkillWidgetInfo);
    // Creates a picture frame at 0 by 0 and writes its handle to frame. With no sheet (from is 0)
    // the size is kept, so the frame takes up no room.
    auto image = [&](uint32& frame, uint32 parent, int fx, int fy, uint32 from, int32 glyph)
    {
        layout.CreateFrame(frame, GFrameKinds::KindImage, parent, fx, fy, 0, 0, kFrameAlign);
        if (from != 0)
            layout.SetImage(frame, from, glyph);
        else
            layout.SetImageKeepSize(frame, 0, glyph);
    };
    auto text = [&](uint32& frame, int fx, int fy, int width)
    {
        layout.CreateFrame(frame, GFrameKinds::KindText, Frame, fx, fy, width, 24, kFrameAlign);
        layout.SetColor(frame, GetSkin().NormalColor);
    };
    image(Picture, Frame, 5, 5, sheet, 0);
    image(Commander, Frame, 9, 9, sheet, 1);
    // The texts start 15 past the hero icon's width: an icon 60 wide puts them at 75. Title and
    // name end 4 before the caption.
    const int textX = skin.HeroIconWidth + 15;
    text(Title, textX, 10, kCaptionX - textX - 4);
    text(Name, textX, 40, kCaptionX - textX - 4);
    text(Caption, kCaptionX, kCaptionY, kWidth - kCaptionX - 8);
    layout.SetText(Caption, GWidgetResources::GetFont(STD_FONT_MEDIUM), 0,
                   GLocalizer::Get().Lookup("KEY_GUI_Army").CStr());
    image(SkillPanel, Frame, kSkillPanelX, kSkillPanelY, skillWidget, kPanelGlyph);
    for (int32 c = 0; c < kSkills; ++c)
    {
        // Three cells to a line: c = 7 takes kSkillX[1] and kSkillY[2]. The cell is a child of the
        // panel frame and uses the offset as it is, while the icon is a child of the row and needs
        // the panel's position added.
        const int cx = kSkillX[c % 3], cy = kSkillY[c / 3];
        image(SkillCells[c], SkillPanel, cx, cy, skillWidget, kSlotGlyph);
        SkillIcons[c] = new GArmyListSkillIcon();
        InsertChild(SkillIcons[c]);
        SkillIcons[c]->SetRect(kSkillPanelX + cx, kSkillPanelY + cy, GHeroListSkillIcon::kSize,
                               GHeroListSkillIcon::kSize);
        SkillIcons[c]->SetImage(GameResources::GetSheet(GameResources::SkillIconsInfo), 0);
        SkillIcons[c]->GWidget::Create();
        SkillIcons[c]->Show(false);
    }
    for (int32 u = 0; u < kUnits; ++u)
    {
        UnitIcons[u] = new GInfoPanelIcon();
        InsertChild(UnitIcons[u]);
        UnitIcons[u]->Create(kUnitX + (u % 4) * (skin.UnitIconWidth + 1), kUnitY + (u / 4) * (skin.UnitIconHeight + 1),
                             false, GInfoPanelIcon::StyleSingle);
    }
}

void GArmyListRow::Fill(const GArmyListItem& item)
{
    // Frame is 0 until the row is created, and there is nothing to fill before that.
    if (Frame == 0)
        return;
    Show(true);
    GILayout& layout = Layout();
    layout.SetColor(Frame, kBackground);
    if (Sheet != 0)
        layout.SetImage(Picture, Sheet, 0);
    const GPInfantryUnit* hero = FindHero(item.Commander);
    // A commander that can't be found hides his picture and both texts, and below also the skills;
    // the units are still shown.
    layout.SetVisible(Commander, hero != nullptr);
    layout.SetVisible(Name, hero != nullptr);
    layout.SetVisible(Title, hero != nullptr);
    const GLocalizer& localizer = GLocalizer::Get();
    const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM);
    if (hero != nullptr)
    {
        // Glyph 0 is the row's own picture, so the heroes start at glyph 1: HeroPicture 4 is glyph
        // 5.
        if (Sheet != 0)
            layout.SetImage(Commander, Sheet, hero->HeroPicture + 1);
        layout.SetText(Name, font, 0, hero->DisplayName.CStr());
        layout.SetText(Title, font, 0, localizer.LookupW(hero->DefaultHeroName).CStr());
    }
    // The commander's skill tree: three rows of up to three skills.
    const GGameVariables& variables = GetGameVariables();
    const uint32 skillSheet = GameResources::GetSheet(GameResources::SkillIconsInfo);
    for (int32 c = 0; c < kSkills; ++c)
    {
        // A line of cells is one branch: c = 5 is entry 2 of branch 1. A branch with a single
        // skill leaves its other two cells hidden, and a fourth skill or branch is not shown.
        const int32 branch = c / 3, entry = c % 3;
        const GSkill* skill = nullptr;
        if (hero != nullptr && branch < hero->Skills.Branches.GetCount() &&
            entry < hero->Skills.Branches[branch].Skills.GetCount())
            skill = &hero->Skills.Branches[branch].Skills[entry];
        layout.SetVisible(SkillCells[c], skill != nullptr);
        GArmyListSkillIcon& icon = *SkillIcons[c];
        icon.Show(skill != nullptr);
        if (skill == nullptr)
            continue;
        const int32 type = int32(skill->Type);
        // Stands in when the skill's type lies outside the prototype table. It must live as long
        // as the reference below, which may be bound to it.
        const GPSkill empty;
        const GPSkill& prototype = type >= 0 && type < SKILL_TYPE_COUNT ? variables.SkillPrototypes[type] : empty;
        if (icon.GetFrame() != 0)
        {
            layout.SetImageKeepSize(icon.GetFrame(), skillSheet, prototype.SkillIconIndex);
            layout.SetSize(icon.GetFrame(), GHeroListSkillIcon::kSize, GHeroListSkillIcon::kSize);
        }
        icon.SetSize(GHeroListSkillIcon::kSize, GHeroListSkillIcon::kSize);
        icon.SetTooltipText(HeroSkillTooltip(prototype, skill->MinimumHeroLevel).CStr());
        icon.SetTextColor(GetSkin().TooltipTextColor);
    }
    // The top-level units first, then what unit 0 carries, then unit 1's...
    GArray<const GMultiArmyUnit*> shown;
    // The list holds pointers into item, so it is good only during this call. Only one level of
    // carrying is followed: A with a1 and a2, then B with b1, gives A, B, a1, a2, b1, cut off at
    // kUnits.
    for (const GMultiArmyUnit& unit : item.Units)
        if (shown.GetCount() < kUnits)
            shown.Add(&unit);
    for (const GMultiArmyUnit& unit : item.Units)
        for (const GMultiArmyUnit& stored : unit.StoredUnits)
            if (shown.GetCount() < kUnits)
                shown.Add(&stored);
    // Every slot is set again, the unused ones to blank, because the row may have shown a larger
    // army before. A unit without a prototype leaves its slot blank, and the later ones don't move
    // up.
    for (int32 u = 0; u < kUnits; ++u)
    {
        GInfoPanelIcon& icon = *UnitIcons[u];
        const GPUnit* prototype = u < shown.GetCount() ? FindShown(shown[u]->UnitName) : nullptr;
        if (prototype == nullptr)
        {
            icon.Set(-1, -1, -1.0f, 0.0f, GBaseString<char>(), false, GWideString(), false);
            continue;
        }
        GWideString tooltip = prototype->DisplayName;
        // A hero's tooltip is his own name, not the name of his unit kind. IsInfantry is tested
        // first because the cast depends on it.
        if (prototype->IsInfantry() && prototype->IsHero())
            tooltip = localizer.LookupW(static_cast<const GPInfantryUnit*>(prototype)->DefaultHeroName);
        icon.Set(-1, prototype->UnitIcon, -1.0f, 0.0f, shown[u]->Gear, false, tooltip, false);
    }
    MarkDirty();
}

void GArmyListRow::Hide()
{
    Show(false);
}

// --- The list ----------------------------------------------------------------

GArmyList::~GArmyList()
{
    // The rows go before the sheet is released below, since their pictures come from it.
    for (GArmyListRow* row : Rows)
    {
        RemoveChild(row);
        delete row;
    }
    Rows.Clear();
    // The buttons are members, so they are only unhooked, not deleted. They are destroyed before
    // the base class, whose child list must not point at them any more.
    for (GArmyButton& button : Buttons)
        if (button.GetParent() == this)
            RemoveChild(&button);
    if (Sheet != 0)
        if (GIEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(Sheet);
    Sheet = 0;
}

void GArmyList::Create(int32 visibleLines, uint32 armyButtonSheet)
{
    // Takes the list's own reference to the caller's sheet. This has to happen before the rows and
    // buttons are made, as both are handed the value of Sheet.
    if (GIEngine* engine = GEngine::GetCurrent(); engine != nullptr && armyButtonSheet != 0)
        engine->AddFontRef(Sheet, armyButtonSheet);
    GGenericListBox::Create(kLineHeight, visibleLines, false, true, true);
    int y = Margin;
    for (int32 r = 0; r < visibleLines; ++r)
    {
        auto* row = new GArmyListRow();
        row->Create(this, Margin, y, Sheet);
        y += row->GetHeight() + 1;
        Rows.Add(row);
    }
    // The buttons switch armies; the bar would only repeat them.
    ScrollBar.Show(false);
    // Keeps 3 free above and below and divides the rest evenly. With Height 306 and three buttons
    // each part is 100, and a button 80 high is centred at y = 13, 113 and 213.
    const int32 third = (Height - 6) / kButtons;
    for (int32 k = 0; k < kButtons; ++k)
    {
        GArmyButton& button = Buttons[k];
        InsertChild(&button);
        button.SetPosition(0, 0);
        button.Create(Sheet);
        // The final position depends on the button's width and height, so it is set after the
        // button's Create.
        button.SetPosition(Width - kButtonRightGap - button.GetWidth(),
                           3 + third * k + (third - button.GetHeight()) / 2);
    }
    Highlight(0);
    // Draw returns at once until this is set, so a half-built list is never filled.
    Created = true;
    MarkDirty();
    SetFocus();
}

void GArmyList::Highlight(int32 button)
{
    // At most one button is lit; an index that belongs to no button turns them all off.
    for (int32 k = 0; k < kButtons; ++k)
        Buttons[k].SetHighlight(k == button);
}

void GArmyList::AddArmy(const GMultiArmy& army)
{
    const int32 index = Items.Add(GArmyListItem());
    Items[index].Commander = army.Commander;
    Items[index].Units = army.Units;
    // The first army brings the list to the top; later ones leave it where the player has it.
    // Adding a third army while Top is 0 gives index 2 and shown 0, so the highlight stays.
    const int32 shown = index == 0 ? 0 : Top;
    // Armies beyond the number of buttons are kept in Items but get no picture and can't be chosen
    // by a button.
    if (index < kButtons)
        if (const GPInfantryUnit* hero = FindHero(army.Commander); hero != nullptr && Buttons[index].GetFrame() != 0)
            Buttons[index].SetPicture(hero->HeroPicture, Sheet);
    if (index == shown)
        Highlight(index);
    ScrollIntoView(shown);
    MarkDirty();
}

bool GArmyList::RemoveItemAt(int32 index)
{
    if (index < 0 || index >= Items.GetCount())
        return false;
    Items.Remove(index);
    MarkDirty();
    return true;
}

bool GArmyList::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    if (code != ButtonCode::LeftPress)
        return GGenericListBox::OnCommand(sender, code, parameter);
    // A button without an army does nothing, yet the press still counts as handled, as does a left
    // press from any other sender.
    for (int32 k = 0; k < kButtons; ++k)
        if (sender == &Buttons[k] && k < Items.GetCount())
        {
            ScrollIntoView(k);
            Highlight(k);
            MarkDirty();
        }
    return true;
}

void GArmyList::Draw()
{
    if (!Created)
        return;
    // The list's own enabled state is passed on at each draw, so the buttons follow it without a
    // separate call.
    for (GArmyButton& button : Buttons)
        button.Enable(Enabled);
    for (int32 r = 0; r < Rows.GetCount(); ++r)
    {
        // Row r shows item Top + r: with Top at 2 the first row shows the third army. Rows past
        // the last item are hidden.
        const int32 i = Top + r;
        if (i < Items.GetCount())
            Rows[r]->Fill(Items[i]);
        else
            Rows[r]->Hide();
    }
    // LastShown limits the notice to one per change of Top. Sending it from here covers every way
    // of scrolling, not just the buttons, and the second test keeps an empty list from reporting
    // an army.
    if (Top != LastShown && Top < Items.GetCount())
    {
        LastShown = Top;
        NotifyParents(ArmyListCode::Shown, uint32(Top));
    }
    GGenericListBox::Draw();
}
