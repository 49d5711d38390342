#pragma once
// GMutatorList: the list of optional game rules of the multiplayer game
// settings: one row per rule with its check box, localised name and an
// information text; the description of the rule under the mouse shows as
// the list's tooltip. Ticking a box of an unlocked item changes the item
// and notifies "LM00" with its index. Items can be locked for good or
// for a while (warning colour, the box has no effect).
//
// Deliberate difference from the plain behaviour: an index outside the
// items given to SetItemInfo, SetItemCheck, GetItemCheck or SetItemTmpLock
// is logged and refused (false, nothing changed) instead of stopping the
// program: the settings form passes indices that come from the host.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "game/world/base/GameVariables.h"
#include "gui/DrawItems.h"
#include "gui/GenericListBox.h"

namespace MutatorListCode
{
// The item's tick changed; the parameter is its index.
inline constexpr uint32 Changed = GCode("LM00");
} // namespace MutatorListCode

struct GMutatorListItem
{
    GMutatorDefault Definition;
    GWideString Info;
    uint8 Ticked = 0;
    uint8 Locked = 0;
    uint8 TmpLocked = 0;
};
G_RELOCATABLE(GMutatorListItem)

class GMutatorList : public GGenericListBox
{
public:
    static constexpr int32 kLineHeight = 22;
    static constexpr uint32 kNormalBackground = 0xFF202010u;
    static constexpr uint32 kHoverBackground = 0xFFA99A7Eu;
    static constexpr uint32 kSelectedBackground = 0xFFD9CAAEu;
    static constexpr uint32 kLockedColor = 0xFFCA4324u;

    ~GMutatorList() override;
    // After SetRect: the list box and one row per visible line.
    void Create(int32 visibleLines, bool selectable);

    void AddItem(const GMutatorDefault& definition, bool ticked, bool locked);
    bool SetItemInfo(int32 index, const GWChar* text);
    bool SetItemCheck(int32 index, bool ticked);
    // False for an index outside the items as for an unticked one.
    bool GetItemCheck(int32 index) const;
    bool SetItemTmpLock(int32 index, bool locked);
    const GMutatorListItem& GetItem(int32 index) const { return Items[index]; }

    bool RemoveItemAt(int32 index) override;
    int32 GetItemCount() override { return Items.GetCount(); }
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    void Draw() override;

    GMutatorDrawItem* GetRow(int32 row) const { return row >= 0 && row < Rows.GetCount() ? Rows[row] : nullptr; }

private:
    bool IsItem(int32 index, const char* what) const;

    GArray<GMutatorListItem> Items;
    GArray<GMutatorDrawItem*> Rows;
};
