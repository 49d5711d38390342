// The hero list in a created window: what a row shows for a hero (portrait,
// names, experience bar, ranks, skills, markers), locked items, the sort
// modes, and the mended faults (sorting keeps the selection, hover and top
// on their heroes; a missing prototype is warned about once).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../units/FakeUnitPrototypes.h"
#include "engine/2d/Frames.h"
#include "game/view/hud/HeroList.h"
#include "game/world/base/GameVariables.h"
#include "gui/GuiTestSupport.h"

namespace
{
// Where the list sits in the window: the owner at (100, 100), the list at
// (10, 10) in it.
constexpr int kListX = 110, kListY = 110;

// Known skills stay empty here, so every skill in the unit's tree counts as not learned until a
// test adds flags itself.
GHeroBaseInfo Hero(const char* unit, const char16_t* name, int32 xp = 0, int32 points = 0, int32 rank = 0)
{
    GHeroBaseInfo hero;
    hero.UnitName = unit;
    hero.HeroName = GWideString(name);
    hero.XP = xp;
    hero.SkillPoints = points;
    hero.Rank = rank;
    return hero;
}

// Swaps the process-wide game variables and unit prototypes for small known ones while a test
// runs. A test first starts the window, then calls MakeList, adds items and calls Redraw before it
// reads what the rows show.
class HeroListTest : public GuiFormTest<>
{
protected:
    void SetUp() override
    {
        GuiFormTest::SetUp();
        // This must be a copy taken before the thresholds below are overwritten, because
        // GetGameVariables returns a reference to the one shared object and TearDown writes the
        // copy back.
        KeptVariables = GetGameVariables();
        GGameVariables& variables = GetGameVariables();
        // Level 0 starts at 100 XP, level 1 at 200, level 2 at 300 and so on up to 1000. The
        // levels are 100 apart, so XP gained within a level equals the percentage the bar should
        // show.
        variables.XpLevel_4 = 100;
        const int32 hero[9] = {200, 300, 400, 500, 600, 700, 800, 900, 1000};
        int32* levels[9] = {&variables.HeroXpLevel_1, &variables.HeroXpLevel_2, &variables.HeroXpLevel_3,
                            &variables.HeroXpLevel_4, &variables.HeroXpLevel_5, &variables.HeroXpLevel_6,
                            &variables.HeroXpLevel_7, &variables.HeroXpLevel_8, &variables.HeroXpLevel_9};
        for (int i = 0; i < 9; ++i)
            *levels[i] = hero[i];
        // All the ranger's skills use this one prototype, so each icon shown must have glyph 11
        // and a tooltip that starts with "Aim".
        GPSkill& aim = variables.SkillPrototypes[1];
        aim.SkillIconIndex = 11;
        aim.LocalizedName = u"Aim";
        aim.LocalizedDescription = u"Shoots better";
        // Two branches: three skills, then one (level 0).
        GPInfantryUnit& ranger = Prototypes.Add<GPInfantryUnit>("units/ranger.unit");
        // Add returns the new element's index, so the array is indexed again to get a reference.
        // That reference is no longer used once the second branch is added.
        GSkillTreeBranch& first = ranger.Skills.Branches[ranger.Skills.Branches.Add(GSkillTreeBranch())];
        for (int s = 0; s < 3; ++s)
        {
            GSkill& skill = first.Skills[first.Skills.Add(GSkill())];
            skill.Type = GSkillType(1);
            skill.MinimumHeroLevel = s + 1;
        }
        GSkillTreeBranch& second = ranger.Skills.Branches[ranger.Skills.Branches.Add(GSkillTreeBranch())];
        GSkill& lone = second.Skills[second.Skills.Add(GSkill())];
        lone.Type = GSkillType(1);
        lone.MinimumHeroLevel = 0;
        // A vehicle has a prototype but is not infantry, which is a different case from a
        // prototype that cannot be found.
        Prototypes.Add<GPVehicleUnit>("units/tank.unit");
        SetUnitPrototypes(&Prototypes);
    }
    void TearDown() override
    {
        // The base goes first, so the prototypes and variables are still installed while it tears
        // down. Prototypes is a member of the fixture, so the global pointer to it must be cleared
        // before the fixture dies.
        GuiFormTest::TearDown();
        SetUnitPrototypes(nullptr);
        GetGameVariables() = KeptVariables;
    }
    void DeleteWidgets() override
    {
        delete List;
        // With the pointer cleared, a second call deletes nothing, and a test that never made a
        // list passes through here too.
        List = nullptr;
    }
    void MakeList(int32 rows, int32 sortMode)
    {
        MakeForm(1280, 900, 800, 800);
        List = new GHeroList();
        Owner->InsertChild(List);
        // The height of 0 is only a placeholder, since Create works out the real one from the
        // number of visible rows.
        List->SetRect(10, 10, 344, 0);
        List->Create(0, rows, sortMode, true);
        // Entries logged while the form was built are dropped, so a test starts with an empty log.
        Log.clear();
    }
    // The list fills its rows from the items first, then the window repaints. Rows read without
    // this call may still show the state before the last change.
    void Redraw()
    {
        List->Draw();
        Window->RedrawDirty();
    }
    bool Visible(uint32 frame) { return Layout().IsVisible(frame); }
    int32 Glyph(uint32 frame)
    {
        const auto* image = dynamic_cast<const GSimpleFrame*>(Frame(frame));
        // -99 stands for a frame that is not a plain image, so a wrong frame type fails the
        // comparison instead of dereferencing null.
        return image != nullptr ? image->Glyph : -99;
    }
    // A point 40 pixels down the given visible row, in window coordinates: row 1 gives 110 + 6 +
    // 107 + 40 = 263. It counts rows on screen, not items, so a scrolled list has another item
    // there.
    int RowY(int32 row) { return kListY + GGenericListBox::Margin + GHeroList::kRowHeight * row + 40; }
    // A point on the row's skill icon of slot 0, and on its bare part.
    int IconX() { return kListX + GGenericListBox::Margin + 186 + 3; }
    // 120 lies left of the skill icons, which start at 186, so the pointer meets the row itself.
    int BareX() { return kListX + GGenericListBox::Margin + 120; }
    void Key(uint32 key)
    {
        List->OnKeyDown(key, 0);
    }
    // Joins the names of all items in list order, including those scrolled out of view.
    std::string Names()
    {
        std::string out;
        for (int32 i = 0; i < List->GetItemCount(); ++i)
            out += (i > 0 ? "," : "") + std::string(GBaseString<char>(List->GetItem(i).DisplayName).CStr());
        return out;
    }

    GGameVariables KeptVariables;
    FakePrototypes Prototypes;
    GHeroList* List = nullptr;
};
} // namespace

TEST_F(HeroListTest, CreateSizesTheListAndPlacesOneRowPerVisibleRow)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(3, GHeroList::SortNone);
    // Three rows of 107 plus a margin of 6 above and below make 333. A row is 106 high, which
    // leaves one pixel between neighbours.
    EXPECT_EQ(List->GetHeight(), 3 * 107 + 12);
    EXPECT_EQ(List->GetWidth(), 344);
    for (int32 r = 0; r < 3; ++r)
    {
        SCOPED_TRACE(r);
        GHeroDrawItem* row = List->GetRow(r);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetX(), 6);
        EXPECT_EQ(row->GetY(), 6 + 107 * r);
        EXPECT_EQ(row->GetWidth(), 310);
        EXPECT_EQ(row->GetHeight(), 106);
        // The row widgets exist from the start but stay hidden as long as no item fills them.
        EXPECT_FALSE(row->IsVisible());
    }
    EXPECT_EQ(List->GetRow(3), nullptr);
    EXPECT_TRUE(List->HasFocus());
}

// The cases run one after another through the same row, so each also proves that nothing of the
// previous hero is left showing.
TEST_F(HeroListTest, ARowShowsWhatItsHeroHas)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(1, GHeroList::SortNone);
    struct Case
    {
        const char* Name;
        GHeroBaseInfo Hero;
        // The portrait is 8 for a hero with a name of his own and 25 without one, whatever the
        // unit is.
        int32 Portrait;
        bool Details, Bar;
        int32 BarWidth;
        // Rank 1 shows glyph 6, rank 2 glyphs 6 and 7, and rank 4 all four. Rank 7 shows no more
        // than rank 4.
        bool Ranks[4];    // glyphs 5, 6, 7, 8
        // One marker for each unspent skill point, up to the nine slots, so 12 points still show
        // 9.
        int32 Markers;    // the first n markers shown
    };
    // The bar is 100 wide and spans the current level: 250 XP is 50 of the 100 between 200 and
    // 300, so 50 wide. 5000 XP is past the last threshold and stops at 100, while 40 XP is below
    // the first and stops at 0.
    const Case cases[] = {
        {"empty slot", GHeroBaseInfo(), 25, false, false, 0, {}, 0},
        {"no hero name: names, skills, rank and markers but no bar", Hero("units/ranger.unit", u"", 250, 2, 1), 25,
         true, false, 50, {false, true, false, false}, 2},
        {"half way from level 1 to 2", Hero("units/ranger.unit", u"KEY_Wren", 250, 0, 0), 8, true, true, 50,
         {false, false, false, false}, 0},
        {"top level: full", Hero("units/ranger.unit", u"KEY_Wren", 5000, 4, 2), 8, true, true, 100,
         {false, true, true, false}, 4},
        {"below its own level's threshold: empty", Hero("units/ranger.unit", u"KEY_Wren", 40, 9, 4), 8, true, true, 0,
         {true, true, true, true}, 9},
        {"more points than slots", Hero("units/ranger.unit", u"KEY_Wren", 100, 12, 7), 8, true, true, 0,
         {true, true, true, true}, 9},
        {"not infantry", Hero("units/tank.unit", u"KEY_Tank", 100, 3, 2), 8, false, false, 0, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        List->Clear();
        List->AddHero(7, u"Ranger", 0, c.Hero, false);
        Redraw();
        GHeroDrawItem& row = *List->GetRow(0);
        ASSERT_TRUE(row.IsVisible());
        EXPECT_TRUE(Visible(row.GetPhotoFrame()));
        EXPECT_EQ(Glyph(row.GetPhotoFrame()), 0);
        EXPECT_EQ(Glyph(row.GetPortraitFrame()), c.Portrait);
        EXPECT_EQ(Visible(row.GetNameFrame()), c.Details);
        EXPECT_EQ(Visible(row.GetHeroNameFrame()), c.Details);
        EXPECT_EQ(Visible(row.GetPanelFrame()), c.Details);
        EXPECT_EQ(Visible(row.GetCaptionFrame()), c.Bar);
        EXPECT_EQ(Visible(row.GetBarFrame()), c.Bar);
        // The width counts only while the bar shows, so the 50 listed for the unnamed hero is not
        // compared.
        if (c.Bar)
        {
            EXPECT_EQ(Frame(row.GetBarFillFrame())->Width, c.BarWidth);
        }
        for (int32 i = 0; i < 4; ++i)
        {
            EXPECT_EQ(Visible(row.GetRankFrame(i)), c.Ranks[i]) << "rank glyph " << 5 + i;
            // Each rank frame keeps its own glyph, and only its visibility changes with the rank.
            EXPECT_EQ(Glyph(row.GetRankFrame(i)), 5 + i);
        }
        for (int32 s = 0; s < 9; ++s)
            EXPECT_EQ(Visible(row.GetMarkerFrame(s)), s < c.Markers) << "marker " << s;
        if (c.Details)
        {
            // The name line shows the display name given to AddHero, not the hero name in the
            // record.
            EXPECT_EQ(LineText(row.GetNameFrame()), GWideString(u"Ranger"));
        }
    }
}

// Slots are numbered down the columns, one column of three per branch. Slot 3 is therefore the
// first skill of branch 1, at x 186 + 42 = 228 and y 6.
TEST_F(HeroListTest, SkillGridFollowsThePrototypesTreeAndTheKnownSkills)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(1, GHeroList::SortNone);
    GHeroBaseInfo hero = Hero("units/ranger.unit", u"KEY_Wren", 250);
    // Branch 0 knows its first and third skill; branch 1 has no entry at
    // all, so its one skill counts as not learned.
    GKnownTreeBranch& known = hero.KnownSkills[hero.KnownSkills.Add(GKnownTreeBranch())];
    // The flags run parallel to the skills of the prototype's branch, so the false in the middle
    // belongs to slot 1.
    known.KnownSkills.Add(true);
    known.KnownSkills.Add(false);
    known.KnownSkills.Add(true);
    List->AddHero(7, u"Ranger", 0, hero, false);
    Redraw();
    GHeroDrawItem& row = *List->GetRow(0);
    struct Slot
    {
        int32 Index;
        bool Shown, Learned;
    };
    const Slot slots[] = {{0, true, true},   {1, true, false},  {2, true, true},  {3, true, false}, {4, false, false},
                          {5, false, false}, {6, false, false}, {7, false, false}, {8, false, false}};
    for (const Slot& slot : slots)
    {
        SCOPED_TRACE(slot.Index);
        GHeroListSkillIcon& icon = *row.GetSkillIcon(slot.Index);
        EXPECT_EQ(icon.IsVisible(), slot.Shown);
        EXPECT_EQ(Visible(row.GetSlotFrame(slot.Index)), slot.Shown);
        EXPECT_EQ(icon.GetX(), 186 + 42 * (slot.Index / 3));
        EXPECT_EQ(icon.GetY(), 6 + 33 * (slot.Index % 3));
        // Hidden slots are still checked for their place above, but their glyph and tooltip are
        // not.
        if (!slot.Shown)
            continue;
        EXPECT_EQ(icon.GetGlyph(), 11);
        // The overlay covers a skill that is not learned, and its tooltip changes colour as well.
        EXPECT_EQ(Visible(icon.GetOverlayFrame()), !slot.Learned);
        EXPECT_EQ(icon.GetTooltipTextColor(), slot.Learned ? GetSkin().TooltipTextColor : 0xFFFF2020u);
        EXPECT_TRUE(icon.IsTooltipAlwaysOn());
    }
    // The minimum level has a line of its own; a skill of level 0 leaves it
    // empty, two line breaks in a row.
    const std::u16string levelled(row.GetSkillIcon(1)->GetTooltipText().CStr());
    EXPECT_EQ(levelled.substr(0, 4), u"Aim\n");
    EXPECT_NE(levelled.find(u"\nShoots better"), std::u16string::npos);
    // Cuts off the 4 characters of "Aim" with its line break and the 14 of the last line with its
    // own. What remains is the level line, which must not be empty but whose wording is left open.
    EXPECT_NE(levelled.substr(4, levelled.size() - 4 - 14), u"");
    EXPECT_EQ(std::u16string(row.GetSkillIcon(3)->GetTooltipText().CStr()), u"Aim\n\nShoots better");
}

TEST_F(HeroListTest, RowsPastTheLastItemAreHiddenWithoutTooltips)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(3, GHeroList::SortNone);
    List->AddHero(7, u"A", 0, Hero("units/ranger.unit", u"KEY_A", 250), false);
    List->AddHero(7, u"B", 1, Hero("units/ranger.unit", u"KEY_B", 250), false);
    Redraw();
    EXPECT_TRUE(List->GetRow(1)->IsVisible());
    // Row 1 must have a tooltip before the removal, or finding none afterwards would prove
    // nothing.
    EXPECT_FALSE(List->GetRow(1)->GetSkillIcon(0)->GetTooltipText().IsEmpty());
    ASSERT_TRUE(List->RemoveItemAt(1));
    Redraw();
    EXPECT_TRUE(List->GetRow(0)->IsVisible());
    // Row 1 has just lost its hero and row 2 never had one, and both must look the same.
    for (int32 r : {1, 2})
    {
        EXPECT_FALSE(List->GetRow(r)->IsVisible());
        for (int32 s = 0; s < 9; ++s)
            EXPECT_TRUE(List->GetRow(r)->GetSkillIcon(s)->GetTooltipText().IsEmpty());
    }
}

TEST_F(HeroListTest, SelectionHighlightAndRowColoursFollowTheState)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(3, GHeroList::SortNone);
    for (int i = 0; i < 3; ++i)
        List->AddEmptySlot(i);
    Click(BareX(), RowY(1));
    EXPECT_EQ(List->GetSelection(), 1);
    EXPECT_EQ(Commands(), std::vector<std::string>{"BL00 1"});
    MoveTo(IconX(), RowY(2)); // over a row's icon: the list's hover
    Redraw();
    EXPECT_EQ(List->GetHover(), 2);
    EXPECT_TRUE(List->GetHighlight().IsVisible());
    EXPECT_EQ(List->GetHighlight().GetY(), 6 + 107);
    // Three states give three colours: row 0 is plain, row 2 is under the pointer, and the
    // selected row 1 has colour 0 where the highlight lies.
    EXPECT_EQ(Layout().GetColor(List->GetRow(0)->GetFrame()), GHeroDrawItem::kNormalColor);
    EXPECT_EQ(Layout().GetColor(List->GetRow(1)->GetFrame()), 0u);
    EXPECT_EQ(Layout().GetColor(List->GetRow(2)->GetFrame()), GHeroDrawItem::kHoverColor);
}

TEST_F(HeroListTest, LockedItemsCannotBeSelected)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(4, GHeroList::SortNone);
    List->AddHero(7, u"Key", 0, Hero("units/ranger.unit", u"KEY_K"), true);
    List->AddHero(7, u"A", 1, Hero("units/ranger.unit", u"KEY_A"), false);
    List->AddHero(7, u"Key2", 2, Hero("units/ranger.unit", u"KEY_L"), true);
    List->AddHero(7, u"B", 3, Hero("units/ranger.unit", u"KEY_B"), false);
    EXPECT_EQ(List->GetLockedCount(), 2);
    // Locked heroes still count as heroes.
    EXPECT_EQ(List->GetHeroCount(), 4);

    Click(BareX(), RowY(0));
    EXPECT_EQ(List->GetSelection(), -1);
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(List->SetSelectionSilent(2));
    ASSERT_TRUE(List->SetSelectionSilent(1));
    // Neither arrow moves onto a locked item, nor past it.
    Key(Platform::VkUp);
    EXPECT_EQ(List->GetSelection(), 1);
    Key(Platform::VkDown);
    // Item 3 is free, but the locked item 2 in between stops the arrow instead of being skipped.
    EXPECT_EQ(List->GetSelection(), 1);
    EXPECT_TRUE(Commands().empty());
    // -1 still clears, though item 0 is locked.
    EXPECT_TRUE(List->SetSelectionSilent(-1));
    EXPECT_EQ(List->GetSelection(), -1);
    // Index 4 is one past the last item and is refused like a locked one.
    EXPECT_FALSE(List->SetSelectionSilent(4));
}

TEST_F(HeroListTest, SortModes)
{
    START_WINDOW_OR_SKIP(1280, 900);
    struct Case
    {
        int32 Mode;
        const char* Expected;
    };
    // Added in this order with roster indices 3, 1, 2, 0. By name, two
    // names that differ only in case are equal and keep their order.
    const Case cases[] = {
        {GHeroList::SortNone, "delta,Bravo,alpha,bravo"},
        {GHeroList::SortByName, "alpha,Bravo,bravo,delta"},
        {GHeroList::SortByRoster, "bravo,Bravo,alpha,delta"},
        {7, "delta,Bravo,alpha,bravo"},
    };
    // "Bravo" is added before "bravo" but has the higher roster index, so the two sorted modes
    // must put this pair in opposite orders.
    const char16_t* names[4] = {u"delta", u"Bravo", u"alpha", u"bravo"};
    const int32 roster[4] = {3, 1, 2, 0};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Mode);
        // The form of the previous round has to go before MakeList builds the next one.
        Finish();
        MakeList(2, c.Mode);
        for (int i = 0; i < 4; ++i)
            List->AddHero(7, names[i], roster[i], Hero("units/ranger.unit", u"KEY_A"), false);
        EXPECT_EQ(Names(), c.Expected);
    }
    // An empty slot sorts by its roster index too.
    Finish();
    MakeList(2, GHeroList::SortByRoster);
    List->AddHero(7, u"c", 2, Hero("units/ranger.unit", u"KEY_A"), false);
    List->AddEmptySlot(1);
    EXPECT_TRUE(List->GetItem(0).IsEmptySlot());
    // The empty slot is an item in the list but does not count as a hero.
    EXPECT_EQ(List->GetHeroCount(), 1);
}

TEST_F(HeroListTest, SortingKeepsSelectionHoverAndTopOnTheirHeroes)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(2, GHeroList::SortByName);
    for (const char16_t* name : {u"b", u"d", u"f", u"h"})
        List->AddHero(7, name, 0, Hero("units/ranger.unit", u"KEY_A"), false);
    // With item 1 on top, visible row 0 is item 1, which is why the hover below must be 1 and not
    // 0.
    List->SetTopIndex(1);                // "d"
    ASSERT_TRUE(List->SetSelectionSilent(2)); // "f"
    MoveTo(BareX(), RowY(0));            // hover on "d"
    ASSERT_EQ(List->GetHover(), 1);
    // "a" sorts to the front and moves every item down by one: "f" goes from 2 to 3 and "d" from 1
    // to 2. Indices left as they were would now point at "d" and "b".
    List->AddHero(7, u"a", 0, Hero("units/ranger.unit", u"KEY_A"), false);
    EXPECT_EQ(Names(), "a,b,d,f,h");
    EXPECT_EQ(List->GetItem(List->GetSelection()).DisplayName, GWideString(u"f"));
    EXPECT_EQ(List->GetItem(List->GetHover()).DisplayName, GWideString(u"d"));
    EXPECT_EQ(List->GetItem(List->GetTopIndex()).DisplayName, GWideString(u"d"));
}

TEST_F(HeroListTest, SetItemOverwritesWithoutSortingAndScrollsToIt)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(2, GHeroList::SortByName);
    for (const char16_t* name : {u"a", u"b", u"c", u"d"})
        List->AddHero(7, name, 0, Hero("units/ranger.unit", u"KEY_A"), false);
    GHeroListItem item = List->GetItem(0);
    item.DisplayName = u"z";
    List->SetItem(3, item);
    EXPECT_EQ(Names(), "a,b,c,z");
    // Two rows are visible, so item 3 comes into view with item 2 on top.
    EXPECT_EQ(List->GetTopIndex(), 2);
    EXPECT_EQ(Commands(), std::vector<std::string>{"CL00 0"});
}

TEST_F(HeroListTest, AMissingPrototypeIsWarnedAboutOncePerName)
{
    START_WINDOW_OR_SKIP(1280, 900);
    MakeList(3, GHeroList::SortNone);
    List->AddHero(7, u"Ghost", 0, Hero("units/ghost.unit", u"KEY_G"), false);
    // The two names differ only in case and must count as one name for the warning.
    List->AddHero(7, u"Ghost 2", 1, Hero("units/GHOST.unit", u"KEY_H"), false);
    for (int i = 0; i < 3; ++i)
    {
        // Three rounds with two such rows each give six chances to warn, and only one warning may
        // reach the log.
        List->MarkDirty();
        Redraw();
    }
    // Photo and portrait only.
    GHeroDrawItem& row = *List->GetRow(0);
    EXPECT_TRUE(row.IsVisible());
    EXPECT_EQ(Glyph(row.GetPortraitFrame()), 8);
    EXPECT_FALSE(Visible(row.GetNameFrame()));
    EXPECT_FALSE(Visible(row.GetPanelFrame()));
    const std::string log = ReadWholeFile(Dir / "gui.log");
    size_t count = 0;
    for (size_t at = log.find("No unit prototype found for"); at != std::string::npos;
         at = log.find("No unit prototype found for", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST_F(HeroListTest, ItemAccessOutsideTheItemsStopsTheProgram)
{
    // The list is never created in a window here, as adding and counting items work without one.
    GHeroList list;
    list.AddEmptySlot(0);
    // EXPECT_DEATH runs its statement in a child process, so this process goes on and its list
    // still holds one item at the end.
    EXPECT_DEATH(list.GetItem(1), "Invalid item index!");
    EXPECT_DEATH(list.GetItem(-1), "Invalid item index!");
    EXPECT_DEATH(list.SetItem(1, GHeroListItem()), "Invalid item index!");
    // Removing a bad index is refused with false, unlike reading or overwriting one.
    EXPECT_FALSE(list.RemoveItemAt(1));
    EXPECT_EQ(list.GetItemCount(), 1);
}
