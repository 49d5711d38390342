#pragma once
// GHeroList: the scrolling list of the hero screens (the hero pool and the
// promotion view each own two). Every visible row is a GHeroDrawItem
// showing one hero: portrait, names, rank, experience bar, the skill tree
// of the hero's prototype and the unspent skill points. Items are copies of
// hero records that the owner fills in and reads back; the list holds no
// game state. A locked item cannot be selected (by click, arrows or call).
//
// Deliberate differences from the plain behaviour:
// - Sorting after an add keeps the selection, the hovered item and the
//   first visible item on the same heroes, not on the same positions.
// - A hero whose prototype is missing is warned about once per name, not
//   at every redraw of its row.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "game/world/base/HeroInfo.h"
#include "gui/DrawItems.h"
#include "gui/GenericListBox.h"
#include "gui/Widget.h"

struct GPSkill;

// A skill's tooltip in the hero and army lists: its name, the minimum hero
// level when it has one, and its description, always on three lines.
GWideString HeroSkillTooltip(const GPSkill& prototype, int32 minimumLevel);

struct GHeroListItem
{
    // Glyph of the portrait in the hero icon sheet; -1 in an empty slot.
    int32 HeroPicture = -1;
    GWideString DisplayName;
    // The hero's index in the owner's roster.
    int32 RosterIndex = 0;
    GHeroBaseInfo Hero;
    bool Locked = false;

    // An item without a unit name is an empty slot.
    bool IsEmptySlot() const { return Hero.UnitName.IsEmpty(); }
};
G_RELOCATABLE(GHeroListItem)

// The bordered highlight behind the selected row.
class GHeroSelection : public GWidget
{
};

class GHeroList : public GGenericListBox
{
public:
    static constexpr int32 kRowHeight = 107;
    enum SortMode : int32
    {
        SortNone = 0,
        SortByName = 1,
        SortByRoster = 2,
    };

    GHeroList() = default;
    ~GHeroList() override;

    // The rows' unit-name font.
    static constexpr const char* kNameFontFile = "menu/fonts/sans_serif_12.gui";

    // After SetRect: keeps the position and width, sets the height to
    // 107 x rows + 12; holds a reference on the hero icon sheet and loads
    // the unit-name font. Called once.
    void Create(uint32 sheet, int32 visibleRows, int32 sortMode, bool selectable);

    void AddHero(int32 heroPicture, const GWChar* displayName, int32 rosterIndex, const GHeroBaseInfo& hero,
                 bool locked);
    void AddItem(const GHeroListItem& item);
    void AddEmptySlot(int32 rosterIndex);
    // 0 <= index < count; another index stops the program.
    GHeroListItem& GetItem(int32 index);
    // Overwrites without sorting and scrolls the item into view.
    void SetItem(int32 index, const GHeroListItem& item);
    bool RemoveItemAt(int32 index) override;
    int32 GetItemCount() override { return Items.GetCount(); }
    int32 GetHeroCount() const;
    int32 GetLockedCount() const;
    // A locked item is refused; -1 always clears.
    bool SetSelectionSilent(int32 index) override;
    bool CanFocus() override { return true; }
    void Draw() override;

    int32 GetSortMode() const { return Sort; }
    GHeroDrawItem* GetRow(int32 row) const { return row >= 0 && row < Rows.GetCount() ? Rows[row] : nullptr; }
    GHeroSelection& GetHighlight() { return Highlight; }
    // What a row shows for an item (the rows' content, for the tests too).
    GHeroRow MakeRow(const GHeroListItem& item);

private:
    void SortItems();

    GArray<GHeroListItem> Items;
    GArray<GHeroDrawItem*> Rows;
    GHeroSelection Highlight;
    uint32 Sheet = 0;
    uint32 NameFont = 0;
    int32 Sort = SortNone;
    bool Created = false;
    // Unit names already warned about as missing.
    GArray<GBaseString<char>> WarnedNames;
};
