/*
 * Shows a team's title and insignia, with a strip of buttons above them that holds either the
 * equipment and formation orders or a row of equipment choices. Refresh takes the HUD state, turns
 * the order buttons on or off and opens or closes the row through ShowChoices. That fills the
 * buttons and ChoiceNames in step, so a button's command is an index into the names. Clicks arrive
 * in OnCommand, which passes orders to the parent and records a choice in SelectedChoice, from
 * where GetSelectedName finds its name.
 */
#include "game/view/hud/InfoGamePanel.h"

#include "core/dstruct/Localizer.h"
#include "engine/2d/Layout.h"
#include "engine/include/LayoutTypes.h"
#include "game/units/unit/PUnit.h"
#include "game/view/hud/GameResources.h"
#include "game/view/mission/HudData.h"
#include "game/view/hud/InfoPanel.h"
#include "game/world/base/GameVariables.h"
#include "gui/SkinInfo.h"

namespace
{
constexpr uint32 kTopLeft = ANCHOR_LEFT | ANCHOR_TOP;
// Glyphs of the info sheet.
constexpr int32 kIdle = 13;
constexpr int32 kEquipmentGlyphs[3] = {68, 70, 69};
constexpr int32 kPreviousGlyphs[3] = {62, 64, 63};
constexpr int32 kNextGlyphs[3] = {65, 67, 66};
constexpr int32 kIconBase = 17;
constexpr int32 kChoiceBackground[3] = {14, 16, 15};
// Hot-key slots of the profile's bindings.
constexpr int32 kEquipmentSlot = 79;
constexpr int32 kFormationSlot = 56;
constexpr const char* kFormationTips[3] = {"KEY_Tooltip_FormLine", "KEY_Tooltip_FormBlock",
                                           "KEY_Tooltip_FormFree"};
// The view's codes the formation and equipment buttons stand for.
constexpr int32 kFormationCommand = 37;
// Insignia: x and glyph of the skill sheet, all at y 38.
constexpr int32 kInsigniaX[GInfoGamePanel::kInsignia] = {400, 411, 417, 423, 417, 423};
// Entries 2 and 4 share an x, as do 3 and 5. ShowTitle never shows both of a pair, since the last
// two need rank 0.
constexpr int32 kInsigniaGlyph[GInfoGamePanel::kInsignia] = {5, 6, 7, 8, 9, 9};

uint32 InfoSheet()
{
    return GameResources::GetSheet(GameResources::GameInfoWidgetInfo);
}

GWideString Localised(const char* key)
{
    return GLocalizer::Get().Lookup(key);
}

void SetupChoice(GCommandButton& button, int32 command, int32 icon, const GWideString& tooltip)
{
    // Each icon owns three glyphs in a row, passed as first, third, second: icon 2 gives 23, 25,
    // 24.
    button.Setup(command, 0, 3 * icon + kIconBase, 3 * icon + kIconBase + 2, 3 * icon + kIconBase + 1, InfoSheet(),
                 tooltip, GWideString(), -1, -1, -1, false);
}
} // namespace

GInfoGamePanel::~GInfoGamePanel()
{
    TitleText = 0;
    for (uint32& frame : Insignia)
        frame = 0;
    // The buttons are members of this panel, so they are unlinked before they are destroyed. Each
    // removal changes the list, hence the fresh GetFirstChild.
    for (GWidget* child = GetFirstChild(); child != nullptr; child = GetFirstChild())
        RemoveChild(child);
}

void GInfoGamePanel::Create(int32 kind, const GSheets& sheets)
{
    // Must come first: the title and insignia below are created under this widget's frame.
    GGamePanel::Create(kind, sheets);
    const uint32 sheet = InfoSheet();
    InsertChild(&EquipmentButton);
    EquipmentButton.Create(sheet, kEquipmentGlyphs[0], kEquipmentGlyphs[1], kEquipmentGlyphs[2], kIdle, nullptr);
    EquipmentButton.SetPosition(26, 2);
    EquipmentButton.SetCommand(kEquipment, false, kEquipmentSlot, Localised("KEY_Tooltip_Equip"));
    // The equipment button's width is the step for the whole strip. At a width of 30 the
    // formations sit at 56, 86 and 116, and the choices start again at 26, over the order buttons.
    const int32 b = EquipmentButton.GetWidth();
    for (int32 j = 0; j < 3; ++j)
    {
        InsertChild(&Formations[j]);
        Formations[j].Create(sheet, 4 + 3 * j, 6 + 3 * j, 5 + 3 * j, kIdle, nullptr);
        Formations[j].SetPosition(26 + (j + 1) * b, 2);
    }
    for (int32 i = 0; i < kChoices; ++i)
    {
        InsertChild(&Choices[i]);
        Choices[i].SetRect(26 + i * b, 2, 0, 0);
        Choices[i].SetBackground(sheet, kChoiceBackground[0], kChoiceBackground[1], kChoiceBackground[2]);
        SetupChoice(Choices[i], kNoChoice, 0, Localised("KEY_GUI_None"));
        Choices[i].Show(false);
    }
    InsertChild(&PreviousTeam);
    PreviousTeam.Create(sheet, kPreviousGlyphs[0], kPreviousGlyphs[1], kPreviousGlyphs[2], kIdle, nullptr);
    PreviousTeam.SetPosition(Width - 14, 38);
    // Both arrows start with command -1; ShowChoices gives them their paging commands while the
    // choices are up.
    PreviousTeam.SetCommand(-1, false, 0, Localised("KEY_GUI_PreviousTeam"));
    InsertChild(&NextTeam);
    NextTeam.Create(sheet, kNextGlyphs[0], kNextGlyphs[1], kNextGlyphs[2], kIdle, nullptr);
    NextTeam.SetPosition(Width - 14, Height - 15);
    NextTeam.SetCommand(-1, false, 0, Localised("KEY_GUI_NextTeam"));
    GILayout& layout = Layout();
    layout.CreateFrame(TitleText, GFrameKinds::KindText, GetFrame(), 25, 35, 0, 0, kTopLeft);
    const uint32 skills = GameResources::GetSheet(GameResources::GameSkillWidgetInfo);
    for (int32 i = 0; i < kInsignia; ++i)
    {
        layout.CreateFrame(Insignia[i], GFrameKinds::KindImage, GetFrame(), kInsigniaX[i], 38, 0, 0, kTopLeft);
        layout.SetImage(Insignia[i], skills, kInsigniaGlyph[i]);
        layout.SetVisible(Insignia[i], false);
    }
}

bool GInfoGamePanel::OnCommand(GWidget*, uint32 code, uint32 parameter)
{
    if (code == ButtonCode::RightPress)
        return true;
    if (code != ButtonCode::LeftPress)
        return false;
    const int32 p = int32(parameter);
    // Sent from the parent on: this panel's own handler would take a
    // "TB00" for a choice.
    GWidget* up = GetParent();
    switch (p)
    {
    case kPreviousTeam:
    case kNextTeam:
        // The step travels unsigned: back is 0xFFFFFFFF, which the receiver has to read as int32
        // to get -1.
        if (up != nullptr)
            up->NotifyParents(InfoGameCode::TeamPage, p == kPreviousTeam ? uint32(-1) : 1u);
        return true;
    case kFormation:
    case kFormation + 1:
    case kFormation + 2:
        if (up != nullptr)
            up->NotifyParents(ButtonCode::LeftPress, uint32(kFormationCommand + p - kFormation));
        return true;
    case kEquipment:
        if (up != nullptr)
            up->NotifyParents(ButtonCode::LeftPress, uint32(kChoosingEquipment));
        return true;
    default:
        break;
    }
    // Whatever is not an order or an arrow counts as a choice. In pick mode it is only stored and
    // highlighted, without telling the parent. Button 0 stands for none and button i carries i -
    // 1, so p = 2 lights Choices[3].
    SelectedChoice = p;
    if (PickMode)
    {
        Choices[0].SetHighlight(p == kNoChoice);
        for (int32 i = 1; i < kChoices; ++i)
            Choices[i].SetHighlight(p == i - 1);
    }
    else if (up != nullptr)
        up->NotifyParents(InfoGameCode::Choice, parameter);
    return true;
}

bool GInfoGamePanel::HitTest(int px, int py)
{
    if (!IsVisible() || !IsEnabled())
        return false;
    const int x = px - GetX(), y = py - GetY();
    const bool inside = x >= 0 && x < Width && y >= 0 && y < Height;
    // The middle of the top strip lets the mouse through except where a child is hit; its two
    // ends, kStripInset wide, still belong to the panel. Children are tested in panel coordinates.
    const bool strip = y < kStripHeight && x >= kStripInset && x < Width - kStripInset;
    if (inside && !strip)
        return true;
    for (GWidget* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (child->HitTest(x, y))
            return true;
    return false;
}

void GInfoGamePanel::ShowChoices(bool show, bool race, bool linked, bool pickMode, float priceFactor,
                                 const GArray<GBaseString<char>>* names, int32 maxCount)
{
    // Refresh asks for the same state again and again; returning here keeps the player's selection
    // and highlight. The other arguments are not compared, so an open list keeps the values it was
    // built with.
    if (show == ChoicesShown && (!show || pickMode == PickMode))
        return;
    ChoicesShown = show;
    if (!show)
    {
        // SelectedChoice and ChoiceNames stay as they are, so GetSelectedName still answers after
        // the row is hidden.
        for (GCommandButton& choice : Choices)
            choice.Show(false);
        PreviousTeam.SetCommand(-1, false, 0, GWideString());
        NextTeam.SetCommand(-1, false, 0, GWideString());
        return;
    }
    Race = race;
    PickMode = pickMode;
    Choices[0].Show(true);
    Choices[0].SetHighlight(pickMode);
    SelectedChoice = kNoChoice;
    const GGameVariables& variables = GetGameVariables();
    ChoiceNames.Clear();
    const GArray<GBaseString<char>>& source =
        names != nullptr ? *names : race ? variables.QZREquipments : variables.OPFEquipments;
    int32 shown = 0;
    // Button 0 is taken by none, which leaves kChoices - 1 for names. A name without a shown
    // prototype uses up no button: if the second of three is skipped, the third gets Choices[2],
    // command 1 and ChoiceNames[1].
    for (int32 n = 0; n < source.GetCount() && shown < kChoices - 1; ++n)
    {
        const GPUnit* prototype = FindShownPrototype(source[n].CStr());
        // When linked, the price, name and icon come from the mounted equipment, while ChoiceNames
        // still records the source name.
        if (prototype != nullptr && linked)
            prototype = FindShownPrototype(prototype->MountedEquipment.CStr());
        if (prototype == nullptr)
            continue;
        // The fraction is dropped: 25 at a factor of 0.5 costs 12.
        const int32 price = int32(float(prototype->Price) * priceFactor);
        GWideString tooltip = prototype->DisplayName;
        tooltip += GWideString::Formatted(u"\n $ %d K", price);
        // Stays 1 in pick mode and for a price of 0, which also avoids dividing by zero. With
        // money 100, price 30 and maxCount 2, 3 are affordable and the tooltip says 2 for 60; at
        // price 120 the result is 0 and the button becomes unavailable.
        int32 affordable = 1;
        if (!pickMode && price != 0)
        {
            affordable = Money / price;
            if (affordable != 0)
            {
                const int32 count = affordable < maxCount ? affordable : maxCount;
                tooltip += GWideString::Formatted(u" \u00D7 %d = $ %d K", count, count * price);
            }
        }
        ChoiceNames.Add(source[n]);
        ++shown;
        GCommandButton& button = Choices[shown];
        SetupChoice(button, shown - 1, prototype->UnitIcon, tooltip);
        button.SetUnavailable(affordable == 0);
        button.Show(true);
        button.SetHighlight(false);
    }
    // Buttons past the new list may still hold entries of an earlier, longer one.
    for (int32 i = shown + 1; i < kChoices; ++i)
        Choices[i].Show(false);
    PreviousTeam.SetCommand(kPreviousTeam, false, 0, GWideString());
    NextTeam.SetCommand(kNextTeam, false, 0, GWideString());
}

GBaseString<char> GInfoGamePanel::GetSelectedName() const
{
    // No choice, or an index outside the current names, gives an empty name.
    if (SelectedChoice == kNoChoice || SelectedChoice < 0 || SelectedChoice >= ChoiceNames.GetCount())
        return GBaseString<char>();
    return ChoiceNames[SelectedChoice];
}

void GInfoGamePanel::ShowTitle(const GUnitGUIStat& row)
{
    if (row.Name.IsEmpty())
        Title = row.SecondName;
    else if (row.StatKind == GUnitGUIStat::KindHero && !row.SecondName.IsEmpty())
    {
        // A hero with both names reads second name first, as in "Second - Name"; other units show
        // SecondName only when Name is empty.
        Title = row.SecondName;
        Title += u" - ";
        Title += row.Name;
    }
    else
        Title = row.Name;
    GILayout& layout = Layout();
    layout.SetText(TitleText, GWidgetResources::GetFont(STD_FONT_MEDIUM), 0, Title.CStr());
    layout.SetVisible(TitleText, true);
    // Ranks add up: rank 2 shows entries 1 and 2, rank 3 adds entry 3, and rank 4 adds entry 0 to
    // their left.
    const int32 rank = row.Rank;
    layout.SetVisible(Insignia[0], rank >= 4);
    layout.SetVisible(Insignia[1], rank >= 1);
    layout.SetVisible(Insignia[2], rank >= 2);
    layout.SetVisible(Insignia[3], rank >= 3);
    // Without a rank the unit's level shows instead.
    layout.SetVisible(Insignia[4], rank == 0 && row.Level >= 3);
    layout.SetVisible(Insignia[5], rank == 0 && row.Level >= 4);
}

void GInfoGamePanel::ClearTitle()
{
    Title = GWideString();
    Layout().SetText(TitleText, GWidgetResources::GetFont(STD_FONT_MEDIUM), 0, u"");
    for (uint32 frame : Insignia)
        Layout().SetVisible(frame, false);
}

void GInfoGamePanel::GetNextTeamSpan(int32& left, int32& right) const
{
    // The button's x is relative to the panel, so the panel's own is added. With the panel at 312
    // and a button 14 wide at 386, the span is 678 to 732.
    const int32 x = GetX() + NextTeam.GetX();
    left = x - 20;
    right = x + NextTeam.GetWidth() + 20;
}

void GInfoGamePanel::Refresh(const GHudState& state, int32 pendingCommand, const GChoiceInputs& choices)
{
    // While choices are pending the order buttons lose their commands, because the choices use the
    // same strip.
    const bool choosing = pendingCommand == kOrdering || pendingCommand == kChoosingEquipment;
    for (int32 j = 0; j < 3; ++j)
    {
        // Availability and ActiveOrder are indexed by the view's command codes, here 37 to 39.
        const int32 command = kFormationCommand + j;
        if (state.Availability[command] != 0 && !choosing)
            Formations[j].SetCommand(kFormation + j, false, kFormationSlot + j, Localised(kFormationTips[j]));
        else
            Formations[j].SetCommand(-1, false, 0, GWideString());
        Formations[j].SetHighlight(state.ActiveOrder[command] != 0);
    }
    if (state.Availability[kChoosingEquipment] != 0 && !choosing)
        EquipmentButton.SetCommand(kEquipment, false, kEquipmentSlot, Localised("KEY_Tooltip_Equip"));
    else
        EquipmentButton.SetCommand(-1, false, 0, GWideString());
    // Comes before ShowChoices, which divides Money by each price.
    SetMoney(state.Money);
    // Ordering picks at the order's price factor with no count. If choices.Ordering is false, the
    // row is closed although the order buttons stay without commands.
    if (pendingCommand == kOrdering && choices.Ordering)
        ShowChoices(true, choices.Race, false, true, choices.PriceFactor, nullptr, 0);
    else if (pendingCommand == kChoosingEquipment)
        ShowChoices(true, choices.Race, choices.Linked, false, 1.0f, choices.Equipment, choices.CountLimit);
    else
        ShowChoices(false, false, false, false, 1.0f, nullptr, 0);
}
