#pragma once
// GArmyList: the army choice of the multiplayer and skirmish game settings.
// It shows one army at a time as a large row (commander picture, name and
// title, the commander's nine skills, up to twelve unit icons) and three
// GArmyButtons on its right edge that switch to the first three armies.
// Whenever the shown army changes the list notifies "ARL0" with its index,
// once per change, from its draw.
//
// Deliberate difference from the plain behaviour: a unit the registry does
// not know leaves its cell empty (the army data are the host's).

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "game/world/base/GameVariables.h"
#include "gui/DrawItems.h"
#include "gui/GenericListBox.h"

class GInfoPanelIcon;

namespace ArmyListCode
{
// The shown army changed; the parameter is its index.
inline constexpr uint32 Shown = GCode("ARL0");
} // namespace ArmyListCode

struct GArmyListItem
{
    GBaseString<char> Commander;
    GArray<GMultiArmyUnit> Units;
};
G_RELOCATABLE(GArmyListItem)

// One army's row, 400 x 189. Its frames and cells are filled from an item
// by the list.
class GArmyListRow : public GArmyDrawItem
{
public:
    static constexpr int32 kWidth = 400;
    static constexpr int32 kHeight = 189;
    static constexpr uint32 kBackground = 0xFF202010u;
    static constexpr int32 kSkills = 9;
    static constexpr int32 kUnits = 12;
    static constexpr int32 kSkillPanelX = 25, kSkillPanelY = 73;
    static constexpr int32 kSkillX[3] = {7, 49, 91};
    static constexpr int32 kSkillY[3] = {2, 35, 68};
    static constexpr int32 kUnitX = 197, kUnitY = 39;
    static constexpr int32 kCaptionX = 198, kCaptionY = 10;

    ~GArmyListRow() override;
    // Inserted into the list at (x, y), hidden.
    void Create(GWidget* list, int x, int y, uint32 sheet);
    void Fill(const GArmyListItem& item);
    void Hide();

    uint32 GetPictureFrame() const { return Picture; }
    uint32 GetCommanderFrame() const { return Commander; }
    uint32 GetNameFrame() const { return Name; }
    uint32 GetTitleFrame() const { return Title; }
    uint32 GetCaptionFrame() const { return Caption; }
    uint32 GetSkillCellFrame(int32 cell) const { return SkillCells[cell]; }
    GArmyListSkillIcon& GetSkillIcon(int32 cell) { return *SkillIcons[cell]; }
    GInfoPanelIcon& GetUnitIcon(int32 cell) { return *UnitIcons[cell]; }

private:
    uint32 Sheet = 0;
    uint32 Picture = 0, Commander = 0, Name = 0, Title = 0, Caption = 0, SkillPanel = 0;
    uint32 SkillCells[kSkills] = {};
    GArmyListSkillIcon* SkillIcons[kSkills] = {};
    GInfoPanelIcon* UnitIcons[kUnits] = {};
};

class GArmyList : public GGenericListBox
{
public:
    static constexpr int32 kLineHeight = 190;
    static constexpr int32 kButtons = 3;
    static constexpr int32 kButtonRightGap = 3;

    ~GArmyList() override;
    // After SetRect: takes a reference on the army button sheet, the list
    // box with one row per visible line, the three buttons along the right
    // edge (button 0 highlighted); the list takes the keyboard focus.
    void Create(int32 visibleLines, uint32 armyButtonSheet);
    // Appends a copy; the first army becomes the shown one, and each of the
    // first three shows its commander on the button of its index.
    void AddArmy(const GMultiArmy& army);
    const GArmyListItem& GetItem(int32 index) const { return Items[index]; }

    bool RemoveItemAt(int32 index) override;
    int32 GetItemCount() override { return Items.GetCount(); }
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    void Draw() override;

    GArmyButton& GetButton(int32 index) { return Buttons[index]; }
    GArmyListRow* GetRow(int32 row) const { return row >= 0 && row < Rows.GetCount() ? Rows[row] : nullptr; }
    int32 GetShownArmy() const { return LastShown; }

private:
    void Highlight(int32 button);

    GArray<GArmyListItem> Items;
    GArray<GArmyListRow*> Rows;
    GArmyButton Buttons[kButtons];
    uint32 Sheet = 0;
    int32 LastShown = -1;
    bool Created = false;
};
