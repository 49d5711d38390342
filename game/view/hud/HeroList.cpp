/*
 * Shows a scrolling list of heroes through a fixed set of row widgets. Create takes the fonts and
 * builds one widget per visible row; items are added separately and kept in the chosen sort order.
 * On each Draw the rows are filled afresh from the items starting at Top, with MakeRow turning an
 * item into the texts, bar and skill cells of its row. Selection, Hover and Top are item indices,
 * so whatever reorders the items has to move them along. The destructor gives back the rows and
 * font references that Create took.
 */
#include "game/view/hud/HeroList.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/hud/GameResources.h"
#include "game/world/base/GameVariables.h"

namespace
{
// Callers index the array right after this check, so they depend on Panic not returning.
[[noreturn]] void InvalidIndex(const char* where)
{
    G_LOG_LOCATION("HeroList", where);
    GLogger::Panic("Invalid item index!");
}

// The share of the way to the next hero level, 0 to 100.
int32 BarWidth(int32 xp)
{
    const GGameVariables& variables = GetGameVariables();
    const int32 level = variables.GetHeroLevelForXp(xp);
    const int32 low = variables.GetHeroXpForLevel(level);
    // The bar covers only the current level. If the level starts at 100 and the next at 300, 150
    // XP gives 50 / 200, a quarter of kBarWidth.
    const int32 span = variables.GetHeroXpForLevel(level + 1) - low;
    const int32 gained = xp - low;
    double fraction = 0.0;
    if (gained >= 0)
        fraction = span <= 0 ? 1.0 : std::min(1.0, double(gained) / double(span));
    return int32(fraction * GHeroDrawItem::kBarWidth);
}
} // namespace

GWideString HeroSkillTooltip(const GPSkill& prototype, int32 minimumLevel)
{
    GWideString text = prototype.LocalizedName;
    text += u"\n";
    // The locale text is no format: its "%s" takes the level.
    if (minimumLevel > 0)
        text += GLocalizer::Fill(GLocalizer::Get().Lookup("KEY_Msg_MinimumHeroLevel"),
                                 GWideString::Formatted(u"%d", minimumLevel));
    // Added even without a minimum level, so a blank line then separates name and description.
    text += u"\n";
    text += prototype.LocalizedDescription;
    return text;
}

GHeroList::~GHeroList()
{
    for (GHeroDrawItem* row : Rows)
    {
        // Rows are created with new in Create and owned here; each is detached before deletion so
        // the parent keeps no pointer to it.
        RemoveChild(row);
        delete row;
    }
    Rows.Clear();
    if (Sheet != 0)
        if (GIEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(Sheet);
    Sheet = 0;
    if (NameFont != 0)
        if (GIEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(NameFont);
    NameFont = 0;
    // Highlight is a member and is not deleted, only detached, and only if Create had attached it.
    if (Highlight.GetParent() == this)
        RemoveChild(&Highlight);
}

void GHeroList::Create(uint32 sheet, int32 visibleRows, int32 sortMode, bool selectable)
{
    if (GIEngine* engine = GEngine::GetCurrent(); engine != nullptr)
    {
        if (sheet != 0)
            engine->AddFontRef(Sheet, sheet);
        // Without it the rows fall back to the small font.
        if (engine->LoadFont(NameFont, kNameFontFile) == 0)
            GLogger::Warning("Hero list: no font %s", kNameFontFile);
    }
    GGenericListBox::Create(kRowHeight, visibleRows, selectable, true, true);
    InsertChild(&Highlight);
    Highlight.SetRect(Margin, Margin, GHeroDrawItem::kWidth, GHeroDrawItem::kHeight);
    Highlight.Show(false);
    Highlight.GWidget::Create();
    CreateBorder(&Highlight);
    const GameResources::GPublished& skin = GameResources::Get();
    GHeroRowSheets sheets;
    // Uses the list's own reference, so the font calls above have to come first.
    sheets.Heroes = Sheet;
    sheets.SkillWidget = GameResources::GetSheet(GameResources::GameSkillWidgetInfo);
    sheets.SkillIcons = GameResources::GetSheet(GameResources::SkillIconsInfo);
    sheets.HeroIconWidth = skin.HeroIconWidth;
    sheets.HeroIconHeight = skin.HeroIconHeight;
    sheets.NameFont = NameFont;
    const GWideString caption = GLocalizer::Get().Lookup("KEY_GUI_NextLevel");
    int y = Margin;
    for (int32 r = 0; r < visibleRows; ++r)
    {
        auto* row = new GHeroDrawItem();
        row->Create(this, Margin, y, sheets, caption.CStr());
        // Draw places the highlight at kRowHeight per row, so the row height plus this 1 must
        // equal kRowHeight for the highlight to sit on its row.
        y += row->GetHeight() + 1;
        Rows.Add(row);
    }
    Sort = sortMode;
    // Draw does nothing until this is set.
    Created = true;
    MarkDirty();
    SetFocus();
}

void GHeroList::AddHero(int32 heroPicture, const GWChar* displayName, int32 rosterIndex, const GHeroBaseInfo& hero,
                        bool locked)
{
    GHeroListItem item;
    item.HeroPicture = heroPicture;
    // A null name is stored as an empty one.
    item.DisplayName = GWideString(displayName != nullptr ? displayName : u"");
    item.RosterIndex = rosterIndex;
    item.Hero = hero;
    item.Locked = locked;
    AddItem(item);
}

void GHeroList::AddItem(const GHeroListItem& item)
{
    Items.Add(item);
    // Sorting after each addition means that item indices a caller holds may be out of date once
    // this returns.
    SortItems();
    MarkDirty();
}

void GHeroList::AddEmptySlot(int32 rosterIndex)
{
    GHeroListItem item;
    // Only the roster index is set, which lets SortByRoster place the empty slot between the
    // heroes around it.
    item.RosterIndex = rosterIndex;
    AddItem(item);
}

// The reference is good only until the next AddItem, since sorting replaces the array. Changes
// made through it neither sort the list nor mark it dirty.
GHeroListItem& GHeroList::GetItem(int32 index)
{
    if (index < 0 || index >= Items.GetCount())
        InvalidIndex("GHeroList::GetItem");
    return Items[index];
}

void GHeroList::SetItem(int32 index, const GHeroListItem& item)
{
    if (index < 0 || index >= Items.GetCount())
        InvalidIndex("GHeroList::SetItem");
    // The list is not sorted here: the item stays at index, which ScrollIntoView depends on, until
    // the next AddItem sorts it.
    Items[index] = item;
    ScrollIntoView(index);
    MarkDirty();
}

bool GHeroList::RemoveItemAt(int32 index)
{
    // A bad index is an ordinary false here, unlike in GetItem and SetItem, where it is fatal.
    if (index < 0 || index >= Items.GetCount())
        return false;
    Items.Remove(index);
    MarkDirty();
    return true;
}

// Empty slots are items as well, so this can be less than the number of items.
int32 GHeroList::GetHeroCount() const
{
    int32 count = 0;
    for (const GHeroListItem& item : Items)
        count += item.IsEmptySlot() ? 0 : 1;
    return count;
}

int32 GHeroList::GetLockedCount() const
{
    int32 count = 0;
    for (const GHeroListItem& item : Items)
        count += item.Locked ? 1 : 0;
    return count;
}

bool GHeroList::SetSelectionSilent(int32 index)
{
    // Locked items cannot be selected and the old selection stays. Indices outside the list are
    // passed on for the base class to decide.
    if (index >= 0 && index < Items.GetCount() && Items[index].Locked)
        return false;
    return GGenericListBox::SetSelectionSilent(index);
}

void GHeroList::SortItems()
{
    // Any other mode keeps the order of insertion.
    if (Sort != SortByName && Sort != SortByRoster)
        return;
    const int32 count = Items.GetCount();
    std::vector<int32> order(static_cast<size_t>(count));
    // Indices are sorted instead of the items, because the old positions are needed afterwards to
    // move Selection, Hover and Top.
    std::iota(order.begin(), order.end(), 0);
    // A stable sort: equal keys keep their order of insertion on every
    // machine alike.
    if (Sort == SortByName)
        std::stable_sort(order.begin(), order.end(), [this](int32 a, int32 b)
                         { return Items[a].DisplayName.Compare(Items[b].DisplayName, true) < 0; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [this](int32 a, int32 b) { return Items[a].RosterIndex < Items[b].RosterIndex; });
    GArray<GHeroListItem> sorted;
    // The inverse of order: from old index to new. Roster indices 3, 1, 2 give order {1, 2, 0} and
    // newIndex {2, 0, 1}, so a selection on item 0 moves to 2.
    std::vector<int32> newIndex(static_cast<size_t>(count));
    for (int32 i = 0; i < count; ++i)
    {
        sorted.Add(Items[order[size_t(i)]]);
        newIndex[size_t(order[size_t(i)])] = i;
    }
    Items = sorted;
    // Values outside the list, such as a negative one for no item, pass through unchanged.
    auto follow = [&](int32 index) { return index >= 0 && index < count ? newIndex[size_t(index)] : index; };
    Selection = follow(Selection);
    Hover = follow(Hover);
    Top = follow(Top);
}

// Fills the row in stages: the portrait first, then the details, which need a known infantry
// prototype. Each early return hands back a row with just the portrait set.
GHeroRow GHeroList::MakeRow(const GHeroListItem& item)
{
    GHeroRow row;
    const GHeroBaseInfo& hero = item.Hero;
    // Portraits are shifted by one against the item's picture number: picture 4 becomes portrait
    // 5.
    row.Portrait = hero.HeroName.IsEmpty() ? GHeroDrawItem::kEmptyPortrait : item.HeroPicture + 1;
    if (hero.UnitName.IsEmpty())
        return row;
    const GPUnit* prototype = nullptr;
    if (GIUnitPrototypes* prototypes = GetUnitPrototypes())
        prototype = prototypes->FindPrototype(hero.UnitName.CStr(), false, false);
    if (prototype == nullptr)
    {
        // Draw builds rows again and again, so each unknown unit name is remembered and logged
        // once per list.
        bool warned = false;
        for (const GBaseString<char>& name : WarnedNames)
            warned = warned || name.Compare(hero.UnitName, true) == 0;
        if (!warned)
        {
            GLogger::Warning("No unit prototype found for '%s'", hero.UnitName.CStr());
            WarnedNames.Add(hero.UnitName);
        }
        return row;
    }
    // The cast below is valid only for infantry, so this test must stay ahead of it.
    if (!prototype->IsInfantry())
        return row;
    const GSkillTree& tree = static_cast<const GPInfantryUnit*>(prototype)->Skills;
    row.Details = true;
    row.DisplayName = item.DisplayName;
    row.HeroName = GLocalizer::Get().LookupW(hero.HeroName);
    row.ShowBar = !hero.HeroName.IsEmpty();
    row.BarWidth = BarWidth(hero.XP);
    row.Rank = hero.Rank;
    row.SkillPoints = hero.SkillPoints;
    const GGameVariables& variables = GetGameVariables();
    for (int32 b = 0; b < 3; ++b)
        for (int32 e = 0; e < 3; ++e)
        {
            // Three cells per branch: branch 1, skill 2 is cell 3 * 1 + 2 = 5. Where the tree has
            // fewer branches or skills, the cell keeps its defaults.
            GHeroRowSkill& cell = row.Skills[3 * b + e];
            if (b >= tree.Branches.GetCount() || e >= tree.Branches[b].Skills.GetCount())
                continue;
            const GSkill& skill = tree.Branches[b].Skills[e];
            const int32 type = int32(skill.Type);
            const GPSkill empty;
            // A type outside the prototype table falls back to an empty prototype, so the cell is
            // still shown but the table is not read out of range.
            const GPSkill& prototypeSkill = type >= 0 && type < SKILL_TYPE_COUNT ? variables.SkillPrototypes[type] : empty;
            cell.Shown = true;
            cell.Glyph = prototypeSkill.SkillIconIndex;
            // The hero's known skills can be shorter than the tree; the bounds are tested first,
            // and a missing entry counts as not learned.
            cell.Learned = b < hero.KnownSkills.GetCount() && e < hero.KnownSkills[b].KnownSkills.GetCount() &&
                           hero.KnownSkills[b].KnownSkills[e];
            cell.Tooltip = HeroSkillTooltip(prototypeSkill, skill.MinimumHeroLevel);
        }
    return row;
}

void GHeroList::Draw()
{
    if (!Created)
        return;
    // Hidden first and shown again only if the selected item falls on a visible row, so it
    // disappears when the selection is scrolled out of view.
    Highlight.Show(false);
    for (int32 r = 0; r < Rows.GetCount(); ++r)
    {
        // From row to item: with Top 2 and Selection 4 the highlight goes to row 2, at Margin + 2
        // * kRowHeight.
        const int32 i = Top + r;
        if (i == Selection)
        {
            Highlight.SetPosition(Margin, Margin + kRowHeight * r);
            Highlight.Show(true);
        }
        // Rows beyond the last item are hidden, as they may still hold an item from an earlier
        // draw.
        if (i < Items.GetCount())
        {
            // Selected is tested first, so a selected row under the mouse keeps the selected look.
            const int32 state = i == Selection ? GHeroDrawItem::StateSelected
                                : i == Hover   ? GHeroDrawItem::StateHovered
                                               : GHeroDrawItem::StateNormal;
            Rows[r]->Fill(MakeRow(Items[i]), state);
        }
        else
            Rows[r]->Hide();
    }
    // Runs last, once rows and highlight are up to date for this frame.
    GGenericListBox::Draw();
}
