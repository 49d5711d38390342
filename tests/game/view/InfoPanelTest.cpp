// The unit info panel and its icons on the game skin's sheets, in a real
// window: bar colours and labels, the hero portrait's hit flash and short
// name, the weapon indicators, the experience bar, groups, a container's
// seats, an infantry's gear and the order's team pages; then the info game
// panel: prices and limits of the choice row, pick mode, titles with their
// insignia and the strip the mouse passes through.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "game/units/unit/PUnit.h"
#include "game/view/hud/GameResources.h"
#include "game/view/mission/HudData.h"
#include "game/view/hud/InfoGamePanel.h"
#include "game/view/hud/InfoPanel.h"
#include "game/view/hud/InfoPanelRefresh.h"
#include "game/world/base/GameVariables.h"
#include "gui/GuiTestSupport.h"
#include "HudTestSupport.h"
#include "../units/FakeUnitPrototypes.h"

namespace
{
// Feeds hand-made stat rows and orders to the unit info widgets, then reads back the visibility,
// glyphs, colours, texts and codes that result. Rules that are plain functions, such as bar
// colours, short names, experience fractions and order pages, are checked on tables without a
// window. Widget checks first open the window and then call Start, which registers the prototypes
// and builds the widget tree under the logging holder. Some tests fill a widget directly, others
// go through Refresh as a whole. Codes collects what reaches the holder, so tests clear it before
// the presses they want to read.
GUnitGUIStat Row(float health, int32 icon = 2)
{
    GUnitGUIStat row;
    // This number comes back as the parameter of click codes, as in "IU00 7"; a test that needs to
    // tell two units apart must change it.
    row.Unit = 7;
    row.Icon = icon;
    row.Health = health;
    // Health is a fraction of this figure, so 0.5 stands for 60 hit points.
    row.MaxHitPoints = 120.0f;
    row.Name = u"Rifleman";
    row.PrototypeName = "units/Rifleman.unit";
    return row;
}

// Owns the widgets through smart pointers although they are also children in the holder's tree, so
// they have to be taken down explicitly and in order, not left to the member destructors.
class InfoPanelTest : public HudWidgetTest
{
protected:
    // Needs a running window, because StartHolder dereferences the current engine. Parents are
    // built before their children: holder, then Game, then the panel inside Game; the portraits go
    // straight into the holder.
    void Start()
    {
        auto& rifleman = Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit");
        rifleman.UnitIcon = 0;
        rifleman.DisplayName = u"Rifleman";
        auto& truck = Prototypes.Add<GPVehicleUnit>("units/Truck.unit");
        truck.UnitIcon = 2;
        // Fifteen items are one more than the choice row can show in pick mode, which lets a test
        // see the list cut off. Each entry of GearNames has the index of its item, so GearNames[4]
        // is "units/Gear4.unit" with icon 4; icons repeat after ten, so item 14 has icon 4 again.
        for (int32 i = 0; i < 15; ++i)
        {
            const std::string name = "units/Gear" + std::to_string(i) + ".unit";
            auto& gear = Prototypes.Add<GPEquipmentUnit>(name.c_str());
            gear.UnitIcon = i % 10;
            // The choice row's tooltips print this as "$ 300 K", and the money in those tests is
            // picked to lie above or below it.
            gear.Price = 300;
            gear.DisplayName = u"Gear";
            GearNames.Add(GBaseString<char>(name.c_str()));
        }
        // Registers the address of a fixture member, so it has to be withdrawn before the fixture
        // dies; TearDown does that.
        SetUnitPrototypes(&Prototypes);
        StartHolder(new GRecorder(&Codes, 0, 0, 1024, 768));
        Game = std::make_unique<GInfoGamePanel>();
        Panel = std::make_unique<GInfoPanel>();
        Portraits = std::make_unique<GInfoPanelIcon[]>(5);
        // A widget is inserted into its parent before Create is called on it, the same order
        // StartHolder uses for the holder.
        Holder->InsertChild(Game.get());
        Game->Create(GGamePanel::KindInfo, GGamePanel::GSheets{0, GameResources::GetSheet(GameResources::GameInfoWidgetInfo)});
        Game->SetPosition(300, 600);
        Game->InsertChild(Panel.get());
        Panel->SetPosition(23, 53);
        Panel->Create();
        for (int32 i = 0; i < 5; ++i)
        {
            Holder->InsertChild(&Portraits[i]);
            Portraits[i].Create(900, 70, false, GInfoPanelIcon::StylePortrait);
        }
    }
    // Children go before parents: the panel before Game that contains it, and both before the
    // holder. It also works when Start never ran, as in a test without a window: resetting an
    // empty pointer does nothing and RemoveHolder returns at once without a holder.
    void DeleteWidgets() override
    {
        // The widgets go while the layout their frames live in exists.
        Portraits.reset();
        Panel.reset();
        Game.reset();
        RemoveHolder();
    }
    // The base teardown comes first so that the prototype table is still registered while it runs.
    // Clearing the pointer afterwards keeps the next test from finding a table that died with this
    // fixture.
    void TearDown() override
    {
        HudWidgetTest::TearDown();
        SetUnitPrototypes(nullptr);
    }
    // Dereferences the current layout, so it may be called only once the window is up.
    static GILayout& L() { return *GLayout::GetCurrent(); }
    void Draw() { Window->RedrawDirty(); }
    // Takes the whole route from a HUD state to the widgets, then draws so that frame checks see
    // the result. A null order means no order page, and pending -1 means that no command is
    // waiting for a choice. The 5 must match the number of portraits Start allocates.
    void Refresh(const GHudState& state, const GOrderDisplay* order = nullptr, int32 pending = -1)
    {
        GInfoRefreshInputs inputs;
        inputs.Order = order;
        inputs.PendingCommand = pending;
        RefreshInfoPanel(state, inputs, *Panel, *Game, Portraits.get(), 5);
        Draw();
    }

    // Declared ahead of the widgets and therefore destroyed after them.
    FakePrototypes Prototypes;
    GArray<GBaseString<char>> GearNames;
    std::unique_ptr<GInfoGamePanel> Game;
    std::unique_ptr<GInfoPanel> Panel;
    std::unique_ptr<GInfoPanelIcon[]> Portraits;
};
} // namespace

// The limits belong to the better colour: 0.6 is still healthy and 0.25 still hurt. At zero or
// below BarColour returns false, and the colour is not looked at. The table comes before the
// window is asked for, so it is checked even where the window part is skipped.
TEST_F(InfoPanelTest, BarColourFollowsHealth)
{
    const struct
    {
        float Health;
        bool Coloured;
        uint32 Colour;
    } cases[] = {
        {1.0f, true, GInfoPanelIcon::kHealthy}, {0.6f, true, GInfoPanelIcon::kHealthy},
        {0.59f, true, GInfoPanelIcon::kHurt},   {0.25f, true, GInfoPanelIcon::kHurt},
        {0.24f, true, GInfoPanelIcon::kCritical}, {0.0f, false, 0}, {-1.0f, false, 0},
    };
    for (const auto& c : cases)
    {
        uint32 colour = 0;
        EXPECT_EQ(GInfoPanelIcon::BarColour(c.Health, colour), c.Coloured) << c.Health;
        if (c.Coloured)
        {
            EXPECT_EQ(colour, c.Colour) << c.Health;
        }
    }
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    // One icon is reused for all three rows on purpose, since the middle one checks a colour left
    // over from the row before.
    GInfoPanelIcon& icon = Panel->GetGroupIcon(0);
    // Health 0 keeps the red of 0.24 and shows an empty bar; -1 no bar.
    icon.SetFromStat(Row(0.24f), false);
    Draw();
    EXPECT_EQ(L().GetColor(icon.GetFillFrame()), GInfoPanelIcon::kCritical);
    icon.SetFromStat(Row(0.0f), false);
    Draw();
    EXPECT_EQ(L().GetColor(icon.GetFillFrame()), GInfoPanelIcon::kCritical);
    EXPECT_TRUE(L().IsVisible(icon.GetBarFrame()));
    // Starting at -1 makes sure the zero width checked below was really written by GetSize.
    int w = -1, h = -1;
    L().GetSize(icon.GetFillFrame(), w, h);
    EXPECT_EQ(w, 0);
    icon.SetFromStat(Row(-1.0f), false);
    Draw();
    EXPECT_FALSE(L().IsVisible(icon.GetBarFrame()));
    EXPECT_TRUE(icon.IsVisible());
}

TEST_F(InfoPanelTest, LargePictureLabelsItsHitPoints)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    const struct
    {
        float Health;
        const char* Label;
    } cases[] = {{0.5f, "60 / 120"}, {0.004f, "0 / 120"}, {1.0f, "120 / 120"}};
    for (const auto& c : cases)
    {
        Panel->GetSingle().SetFromStat(Row(c.Health), false);
        Draw();
        EXPECT_STREQ(Panel->GetSingle().GetLabel().CStr(), c.Label) << c.Health;
    }
}

// The quoted part is used only if there is one pair of quotes and text follows the closing one. A
// name that ends with the quote stays whole, as does one with four quotes, while a quote at the
// very start is accepted.
TEST_F(InfoPanelTest, ShortNameTakesTheQuotedMiddle)
{
    const struct
    {
        const char16_t* Tooltip;
        const char16_t* Short;
    } cases[] = {
        {u"Sgt \"Hawk\" Miller", u"Hawk"},
        {u"Sgt \"Hawk\"", u"Sgt \"Hawk\""},
        {u"\"Hawk\" Miller", u"Hawk"},
        {u"Plain", u"Plain"},
        {u"a\"b\"c\"d", u"a\"b\"c\"d"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(GInfoPanelIcon::ShortName(GWideString(c.Tooltip)) == GWideString(c.Short))
            << std::string(GBaseString<char>(GWideString(c.Tooltip)).CStr());
}

// The blink is worked out from frame numbers by integer division: 105 / 5 = 21 is odd and lit, 110
// / 5 = 22 is even and dark. With 40 frames since the hit, frame 145 (29, odd) is lit at health
// 0.29 but dark at full health.
TEST_F(InfoPanelTest, PortraitFlashBlinksAfterAHit)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GInfoPanelIcon& portrait = Portraits[0];
    const struct
    {
        int32 Frame;
        int32 Hit;
        float Health;
        bool Flash;
    } cases[] = {
        // Hit 10 frames ago: on while (frame / 5) is odd.
        {105, 95, 1.0f, true},
        {110, 100, 1.0f, false},
        {115, 105, 0.1f, true},
        {110, 100, 0.1f, false},
        // 40 frames after the hit: only a badly hurt hero shows it.
        {145, 105, 1.0f, false},
        {145, 105, 0.29f, true},
        {140, 100, 0.3f, false},
    };
    for (const auto& c : cases)
    {
        // Health is set before the hit state, so the flash is judged on this row's health and not
        // on the previous one's. The last argument is the flag for unspent skill points, kept off
        // here.
        portrait.Set(3, 0, c.Health, 100.0f, GBaseString<char>(), false, GWideString(u"Hero"), false);
        portrait.SetHitState(c.Frame, c.Hit);
        Draw();
        EXPECT_EQ(L().IsVisible(portrait.GetFlashFrame()), c.Flash) << c.Frame << " " << c.Hit << " " << c.Health;
    }
    // The marker of unspent skill points follows the flag.
    portrait.Set(3, 0, 1.0f, 100.0f, GBaseString<char>(), false, GWideString(u"Hero"), true);
    Draw();
    EXPECT_TRUE(L().IsVisible(portrait.GetMarkerBox()));
}

// The glyph is 71 plus the record's index, so record 3 shows 74 and record 0 shows 71. Indicators
// are filled from the highest record down without gaps: records 0 and 2 give 73 and 71. With four
// records the three places go to 3, 2 and 1, and record 0 is left out.
TEST_F(InfoPanelTest, WeaponIndicatorsTakeTheHighestRecordsFirst)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    const struct
    {
        std::vector<int32> Records;
        std::vector<int32> Glyphs; // per indicator, -1 hidden
    } cases[] = {
        {{0, 1, 2, 3}, {74, 73, 72}},
        {{0, 2}, {73, 71, -1}},
        {{}, {-1, -1, -1}},
    };
    for (const auto& c : cases)
    {
        GUnitGUIStat row = Row(1.0f);
        for (int32 k : c.Records)
        {
            // A maximum other than zero is what makes a record count as a weapon; the records left
            // at their defaults get no indicator.
            row.Weapons[k].MaxAmmo = 30;
            row.Weapons[k].Ammo = 12;
        }
        Panel->ShowUnitDetails(row, true);
        for (int32 i = 0; i < 3; ++i)
        {
            GGunnerInfoPanel& indicator = Panel->GetWeapon(i);
            // A hidden indicator may still hold an old glyph, so it is read as -1 instead.
            EXPECT_EQ(indicator.IsVisible() ? indicator.GetGlyph() : -1, c.Glyphs[i]) << i;
        }
    }
    // Records 0 and 2: record 2 at (166, 4), record 0 at (166, 29).
    EXPECT_EQ(Panel->GetWeapon(0).GetX(), 166);
    // The last row of the table hid all the indicators, yet their places can still be read: hiding
    // does not move them. The second sits 25 pixels below the first.
    EXPECT_EQ(Panel->GetWeapon(0).GetY(), 4);
    EXPECT_EQ(Panel->GetWeapon(1).GetY(), 29);
}

// Record 3 is the higher one and so takes indicator 0, which leaves the counted weapon of record 0
// at indicator 1. The checks below depend on that order.
TEST_F(InfoPanelTest, AmmunitionTextOrPicture)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GUnitGUIStat row = Row(1.0f);
    row.Weapons[0].MaxAmmo = 30;
    row.Weapons[0].Ammo = 12;
    row.Weapons[0].Flags = 1;
    row.Weapons[0].Damage.Add(10.0f);
    // The bonus is a share of the damage and is printed as an amount: 10.0 times 0.5 gives the 5.0
    // in "10.0 + 5.0".
    row.Weapons[0].DamageBonus.Add(0.5f);
    // A maximum of -1 stands for unlimited ammunition: a picture takes the place of the count, and
    // the text stays empty.
    row.Weapons[3].MaxAmmo = -1;
    row.Weapons[3].Flags = 1;
    Panel->ShowUnitDetails(row, true);
    GGunnerInfoPanel& unlimited = Panel->GetWeapon(0);
    GGunnerInfoPanel& counted = Panel->GetWeapon(1);
    EXPECT_EQ(unlimited.GetPictureGlyph(), 75);
    EXPECT_TRUE(unlimited.GetText().IsEmpty());
    EXPECT_TRUE(L().IsVisible(unlimited.GetPictureFrame()));
    EXPECT_STREQ(counted.GetText().CStr(), "12 / 30");
    EXPECT_FALSE(L().IsVisible(counted.GetPictureFrame()));
    EXPECT_EQ(L().GetColor(counted.GetTextFrame()), GetSkin().NormalColor);
    // The damage line with its bonus.
    const GBaseString<char> tip(counted.GetTooltip());
    EXPECT_NE(std::string(tip.CStr()).find(": 10.0 + 5.0"), std::string::npos) << tip.CStr();
    // Out of rounds: the count turns red.
    row.Weapons[0].Ammo = 0;
    // The panel has to be given the row again after each change; altering the row alone does not
    // touch the widgets.
    Panel->ShowUnitDetails(row, true);
    EXPECT_EQ(L().GetColor(Panel->GetWeapon(1).GetTextFrame()), GGunnerInfoPanel::kEmptyColour);
    // Armour and supply.
    row.ArmourType = 4;
    // Armour type 4 gets glyph 76, while type 1 further down gets no indicator. Supply follows its
    // maximum in the same way: 50 shows "20 / 50", and 0 hides it.
    row.MaxSupply = 50;
    row.Supply = 20;
    Panel->ShowUnitDetails(row, true);
    EXPECT_EQ(Panel->GetArmour().GetGlyph(), 76);
    EXPECT_TRUE(Panel->GetSupply().IsVisible());
    EXPECT_STREQ(Panel->GetSupply().GetText().CStr(), "20 / 50");
    row.ArmourType = 1;
    row.MaxSupply = 0;
    Panel->ShowUnitDetails(row, true);
    EXPECT_FALSE(Panel->GetArmour().IsVisible());
    EXPECT_FALSE(Panel->GetSupply().IsVisible());
}

// The fraction is (experience - start) / (next - start), held between 0 and 1: 200 between 100 and
// 300 gives 0.5, 400 would give 1.5 and is cut to 1, 50 would be negative and becomes 0. When
// start equals next there is nothing to divide by, so the result is 1 for 310 against 300 and 0
// for 10.
TEST_F(InfoPanelTest, ExperienceBarMeasuresTheWayToTheNextLevel)
{
    const struct
    {
        float Experience;
        int32 Start, Next;
        float Fraction;
    } cases[] = {
        {100.0f, 100, 300, 0.0f}, {200.0f, 100, 300, 0.5f}, {400.0f, 100, 300, 1.0f},
        {50.0f, 100, 300, 0.0f},  {310.0f, 300, 300, 1.0f},  {10.0f, 300, 300, 0.0f}, {-1.0f, 0, 0, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GInfoPanel::ExperienceFraction(c.Experience, c.Start, c.Next), c.Fraction) << c.Experience;
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GGameVariables& variables = GetGameVariables();
    // The variables are reached by reference and outlive the test, so a full copy is kept and
    // written back at the end. The checks in between are EXPECTs, which do not leave the test
    // early, so the last line is reached even if one fails.
    const GGameVariables kept = variables;
    variables.XpLevel_1 = 100;
    variables.XpLevel_2 = 300;
    GUnitGUIStat row = Row(1.0f);
    // Level 1 makes the bar run from XpLevel_1 to XpLevel_2, here 100 to 300. Experience 200 is
    // halfway and fills 50 pixels.
    row.Level = 1;
    for (const auto& [experience, pixels] : {std::pair{100.0f, 0}, std::pair{200.0f, 50}})
    {
        row.Experience = experience;
        Panel->ShowUnitDetails(row, true);
        EXPECT_EQ(Panel->GetExperiencePixels(), pixels) << experience;
        // The bar itself stays visible at zero pixels; only its filling is gone.
        EXPECT_TRUE(L().IsVisible(Panel->GetExperienceBar()));
    }
    variables = kept;
}

// The seventeenth row has no picture to go to and must do no harm. The frame behind the pictures
// is opaque black while a group is shown and fully transparent once the selection is empty.
TEST_F(InfoPanelTest, GroupShowsSixteenAndNothingClears)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GHudState state;
    for (int32 i = 0; i < 17; ++i)
        state.Selection.Add(Row(1.0f));
    // The count is separate from the list and has to be set by hand; the list may be longer, since
    // rows of occupants follow the selected units.
    state.SelectedCount = 17;
    Refresh(state);
    for (int32 i = 0; i < 16; ++i)
        EXPECT_TRUE(Panel->GetGroupIcon(i).IsVisible()) << i;
    EXPECT_FALSE(Panel->GetSingle().IsVisible());
    EXPECT_EQ(L().GetColor(Panel->GetFrame()), 0xFF000000u);
    // A click on a group picture names its unit.
    Codes.clear();
    Panel->GetGroupIcon(2).OnMouseDown(0, 1, 1);
    EXPECT_EQ(Codes, (Lines{"IU00 7"}));
    Refresh(GHudState());
    for (int32 i = 0; i < 16; ++i)
        EXPECT_FALSE(Panel->GetGroupIcon(i).IsVisible()) << i;
    EXPECT_EQ(L().GetColor(Panel->GetFrame()), 0u);
}

TEST_F(InfoPanelTest, SingleUnitShowsSeatsGearAndTitle)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    // A truck with a driver seat taken and a free passenger seat; the
    // occupant's row follows the truck's.
    GHudState state;
    GUnitGUIStat truck = Row(0.8f);
    truck.PrototypeName = "units/Truck.unit";
    truck.Name = u"Truck";
    // The first value tells whether the seat is taken. The taken one gets the picture of its
    // occupant, and the free passenger seat shows just its slot frame.
    truck.Seats.Add(GStoreInfo{true, POSITION_DRIVER});
    truck.Seats.Add(GStoreInfo{false, POSITION_GUNNER});
    truck.Seats.Add(GStoreInfo{false, POSITION_PASSENGER});
    state.Selection.Add(truck);
    GUnitGUIStat driver = Row(1.0f, 5);
    // Differs from the truck's 7, so the seat check and the click code prove that the occupant was
    // meant and not the vehicle.
    driver.Unit = 9;
    state.Selection.Add(driver);
    // Stays 1 although two rows are in the list: that marks the second as an occupant and not as a
    // second selected unit.
    state.SelectedCount = 1;
    state.SingleSelection = true;
    Refresh(state);
    EXPECT_TRUE(Panel->GetSingle().IsVisible());
    EXPECT_TRUE(Panel->GetSeatIcon(0).IsVisible());
    EXPECT_EQ(Panel->GetSeatIcon(0).GetUnitIndex(), 9);
    EXPECT_FALSE(Panel->GetSeatIcon(1).IsVisible());
    EXPECT_TRUE(L().IsVisible(Panel->GetSeatSlotFrame(2)));
    // The truck has three seats, so the fourth slot has no frame.
    EXPECT_FALSE(L().IsVisible(Panel->GetSeatSlotFrame(3)));
    EXPECT_TRUE(Game->GetTitle() == GWideString(u"Truck"));
    // A right click on the occupant's seat asks to let him out.
    Codes.clear();
    Panel->GetSeatIcon(0).OnMouseDown(2, 1, 1);
    EXPECT_EQ(Codes, (Lines{"LU00 9"}));

    // A soldier: gear in seat 3, equipment from seat 7 down; an unknown
    // name shows nothing.
    GUnitGUIStat soldier = Row(1.0f);
    // Gear4 has icon 4, and the seat's glyph is 83 + 3 * 4 = 95. The small gear picture on the
    // single unit shows the plain icon number, 4.
    soldier.LinkedItem = "units/Gear4.unit";
    soldier.EquipmentNames.Add(GBaseString<char>("units/Gear1.unit"));
    // This name would land in seat 6, the next one down from 7; with no prototype behind it the
    // seat stays without a picture, though its slot frame is still drawn.
    soldier.EquipmentNames.Add(GBaseString<char>("units/Nothing.unit"));
    state.Selection.Clear();
    state.Selection.Add(soldier);
    Refresh(state);
    EXPECT_TRUE(Panel->GetSeatIcon(3).IsVisible());
    EXPECT_EQ(Panel->GetSeatIcon(3).GetGlyph(), 83 + 3 * 4);
    EXPECT_TRUE(Panel->GetSeatIcon(7).IsVisible());
    EXPECT_FALSE(Panel->GetSeatIcon(6).IsVisible());
    EXPECT_EQ(Panel->GetSingle().GetGearGlyph(), 4);
    for (int32 seat = 3; seat < 8; ++seat)
        EXPECT_TRUE(L().IsVisible(Panel->GetSeatSlotFrame(seat))) << seat;
    EXPECT_EQ(FindShownPrototype("units/Nothing.unit"), nullptr);
}

// Items of an ordinary entry share pages of TeamSize, so six items with size 4 take a page of four
// and one of two. Each item of a filled entry takes a page of its own, and a new entry starts a
// new page: with the filled entry first, its two items are pages 0 and 1 and the team begins on
// page 2.
TEST_F(InfoPanelTest, OrderFillsTeamPages)
{
    // Team size 4, an entry ordered six times: pages 0 and 1.
    GOrderDisplay order;
    order.TeamSize = 4;
    GOrderEntry team;
    team.Glyph = 1;
    team.Count = 6;
    GOrderEntry filled;
    filled.Glyph = 2;
    filled.Count = 2;
    filled.Filled = true;
    const struct
    {
        const char* What;
        std::vector<GOrderEntry> Entries;
        int32 Pages;
        std::vector<int32> PageOfItem; // in list order
    } cases[] = {
        {"team only", {team}, 2, {0, 0, 0, 0, 1, 1}},
        {"filled after", {team, filled}, 4, {0, 0, 0, 0, 1, 1, 2, 3}},
        {"filled before", {filled, team}, 4, {0, 1, 2, 2, 2, 2, 3, 3}},
    };
    for (const auto& c : cases)
    {
        order.Entries.Clear();
        for (const GOrderEntry& entry : c.Entries)
            order.Entries.Add(entry);
        GArray<GOrderPlacement> placements;
        EXPECT_EQ(LayoutOrderPages(order, placements), c.Pages) << c.What;
        // Has to stop the test on a mismatch, because the loop below uses the placement index to
        // read the expected pages.
        ASSERT_EQ(placements.GetCount(), int32(c.PageOfItem.size())) << c.What;
        for (int32 i = 0; i < placements.GetCount(); ++i)
            EXPECT_EQ(placements[i].Page, c.PageOfItem[size_t(i)]) << c.What << " item " << i;
    }
    // Team sizes outside 1-8 are clamped.
    for (const auto& [size, clamped] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{12, 8}, std::pair{4, 4}})
        EXPECT_EQ(ClampTeamSize(size), clamped) << size;

    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GHudState state;
    state.Selection.Add(Row(1.0f));
    state.SelectedCount = 1;
    state.SingleSelection = true;
    // The order still holds the entries of the table's last case and would lay out more pages than
    // the seats below expect.
    order.Entries.Clear();
    order.Entries.Add(team);
    // Matches the six items of the entry. Page 1 then holds items 4 and 5, which fill seats 0 and
    // 1 and leave two of the four places free.
    order.ItemCount = 6;
    order.Glyph = 3;
    order.Page = 1;
    Refresh(state, &order, GInfoGamePanel::kOrdering);
    // Page 1: two seat pictures, seats 2 and 3 free places.
    EXPECT_TRUE(Panel->GetSeatIcon(0).IsVisible());
    EXPECT_TRUE(Panel->GetSeatIcon(1).IsVisible());
    EXPECT_FALSE(Panel->GetSeatIcon(2).IsVisible());
    EXPECT_TRUE(L().IsVisible(Panel->GetSeatSlotFrame(2)));
    EXPECT_TRUE(L().IsVisible(Panel->GetSeatSlotFrame(3)));
    EXPECT_FALSE(L().IsVisible(Panel->GetSeatSlotFrame(4)));
    // The second item of the page is item 5 of entry 0.
    EXPECT_EQ(Panel->GetSeatIcon(1).GetUnitIndex(), (5 << 16) | 0);
    EXPECT_EQ(Panel->GetSingle().GetGlyph(), 3);
    // Team size 20 never passes seat 7.
    order.TeamSize = 20;
    order.Page = 0;
    Refresh(state, &order, GInfoGamePanel::kOrdering);
    for (int32 i = 0; i < 6; ++i)
        EXPECT_TRUE(Panel->GetSeatIcon(i).IsVisible()) << i;
}

// With money for the item, the tooltip ends in the price times the count of 2: 300 * 2 = 600. With
// 200 the button is greyed and the total is dropped. Pick mode does not grey the same item, since
// there a press only marks it.
TEST_F(InfoPanelTest, ChoiceRowPricesAndLimits)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GArray<GBaseString<char>> one;
    one.Add(GearNames[0]);
    const struct
    {
        int32 Money;
        bool PickMode;
        bool Greyed;
        const char16_t* Tail;
    } cases[] = {
        {1000, false, false, u" $ 300 K \u00D7 2 = $ 600 K"},
        {200, false, true, u" $ 300 K"},
        {200, true, false, u" $ 300 K"},
    };
    for (const auto& c : cases)
    {
        // Hiding the row first forces a rebuild; a second show in the same mode would keep the old
        // buttons and tooltips.
        Game->ShowChoices(false, false, false, false, 1.0f, nullptr, 0);
        // Set while the row is hidden, so the rebuild that follows already works with the new
        // amount.
        Game->SetMoney(c.Money);
        Game->ShowChoices(true, false, false, c.PickMode, 1.0f, &one, 2);
        GCommandButton& button = Game->GetChoice(1);
        EXPECT_TRUE(button.IsVisible());
        EXPECT_EQ(button.IsUnavailable(), c.Greyed) << c.Money;
        const GWideString& tip = button.GetTooltip();
        const GWideString tail(c.Tail);
        // Keeps the start position passed to Mid from going below zero.
        ASSERT_GE(tip.GetLength(), tail.GetLength());
        EXPECT_TRUE(tip.Mid(int(tip.GetLength() - tail.GetLength()), int(tail.GetLength())) == tail)
            << GBaseString<char>(tip).CStr();
        EXPECT_FALSE(Game->GetChoice(2).IsVisible());
    }
    // A name no prototype has gets no choice; the row closes up over it.
    GArray<GBaseString<char>> mixed;
    mixed.Add(GBaseString<char>("units/Unknown.unit"));
    mixed.Add(GearNames[4]);
    Game->ShowChoices(false, false, false, false, 1.0f, nullptr, 0);
    Game->ShowChoices(true, false, false, true, 1.0f, &mixed, 0);
    EXPECT_TRUE(Game->GetChoice(1).IsVisible());
    EXPECT_FALSE(Game->GetChoice(2).IsVisible());
    ASSERT_EQ(Game->GetChoiceNames().GetCount(), 1);
    EXPECT_STREQ(Game->GetChoiceNames()[0].CStr(), "units/Gear4.unit");
}

// Without a list of its own the row offers the equipment of the local
// player's side: race 1 the QZR list, any other the OPF list.
TEST_F(InfoPanelTest, WithoutAListTheRaceChoosesItsSidesEquipment)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GGameVariables& variables = GetGameVariables();
    // Copies of the shared lists, written back at the end so that later tests see the usual
    // equipment.
    const GArray<GBaseString<char>> qzr = variables.QZREquipments, opf = variables.OPFEquipments;
    variables.QZREquipments.Clear();
    variables.QZREquipments.Add(GearNames[1]);
    variables.QZREquipments.Add(GearNames[2]);
    variables.OPFEquipments.Clear();
    variables.OPFEquipments.Add(GearNames[3]);
    const struct
    {
        bool Race;
        std::vector<std::string> Names;
    } cases[] = {
        {true, {"units/Gear1.unit", "units/Gear2.unit"}},
        {false, {"units/Gear3.unit"}},
    };
    for (const auto& c : cases)
    {
        // Both cases use pick mode, so without hiding the row the second would still offer the
        // first side's list.
        Game->ShowChoices(false, false, false, false, 1.0f, nullptr, 0);
        Game->ShowChoices(true, c.Race, false, true, 1.0f, nullptr, 0);
        std::vector<std::string> names;
        for (const GBaseString<char>& name : Game->GetChoiceNames())
            names.emplace_back(name.CStr());
        EXPECT_EQ(names, c.Names) << c.Race;
    }
    variables.QZREquipments = qzr;
    variables.OPFEquipments = opf;
}

// Button 0 means no choice, and button i carries command i - 1, the index into the names: button 3
// sends 2, which is Gear2. A pick moves the single highlight and is remembered in the panel, but
// nothing is sent to the holder.
TEST_F(InfoPanelTest, PickModeChoicesAndTheSelectedName)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    Game->ShowChoices(true, false, false, true, 1.0f, &GearNames, 0);
    // Fifteen names show fourteen choices.
    for (int32 i = 1; i < GInfoGamePanel::kChoices; ++i)
        EXPECT_TRUE(Game->GetChoice(i).IsVisible()) << i;
    EXPECT_TRUE(Game->GetChoice(0).IsHighlighted());
    EXPECT_EQ(Game->GetChoice(3).GetCommand(), 2);
    Codes.clear();
    Game->OnCommand(&Game->GetChoice(3), ButtonCode::LeftPress, 2);
    for (int32 i = 0; i < GInfoGamePanel::kChoices; ++i)
        EXPECT_EQ(Game->GetChoice(i).IsHighlighted(), i == 3) << i;
    EXPECT_STREQ(Game->GetSelectedName().CStr(), "units/Gear2.unit");
    Game->OnCommand(&Game->GetChoice(0), ButtonCode::LeftPress, GInfoGamePanel::kNoChoice);
    EXPECT_TRUE(Game->GetChoice(0).IsHighlighted());
    EXPECT_FALSE(Game->GetChoice(3).IsHighlighted());
    EXPECT_TRUE(Game->GetSelectedName().IsEmpty());
    EXPECT_TRUE(Codes.empty());
    // The same show and pick mode again: nothing is rebuilt.
    GArray<GBaseString<char>> other;
    other.Add(GearNames[5]);
    Game->ShowChoices(true, false, false, true, 1.0f, &other, 0);
    EXPECT_TRUE(Game->GetChoice(14).IsVisible());
    EXPECT_EQ(Game->GetChoiceNames().GetCount(), 14);
    // Outside pick mode a press asks for the item; the panel's buttons
    // become the view's codes.
    Game->ShowChoices(true, false, false, false, 1.0f, &other, 1);
    Game->OnCommand(&Game->GetChoice(1), ButtonCode::LeftPress, 0);
    Game->OnCommand(&Game->GetNextTeam(), ButtonCode::LeftPress, GInfoGamePanel::kNextTeam);
    Game->OnCommand(&Game->GetPreviousTeam(), ButtonCode::LeftPress, GInfoGamePanel::kPreviousTeam);
    Game->OnCommand(&Game->GetFormation(1), ButtonCode::LeftPress, GInfoGamePanel::kFormation + 1);
    Game->OnCommand(&Game->GetEquipmentButton(), ButtonCode::LeftPress, GInfoGamePanel::kEquipment);
    // A right press on a choice is reported as handled but sends nothing, which is why six presses
    // leave five lines in the log.
    EXPECT_TRUE(Game->OnCommand(&Game->GetChoice(1), ButtonCode::RightPress, 0));
    EXPECT_EQ(Codes, (Lines{"CE00 0", "ST00 1", "ST00 -1", "TB00 38", "TB00 41"}));
}

// A hero's second name goes in front of the first, and a unit without a first name falls back on
// the second. Rank and level share the insignia: rank 2 lights frames 1 and 2, rank 4 lights
// frames 0 to 3, and the level's frames 4 and 5 appear only at rank 0, one at level 3 and both at
// level 4.
TEST_F(InfoPanelTest, TitleAndInsignia)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    const struct
    {
        int32 Kind, Rank, Level;
        const char16_t* Name;
        const char16_t* Second;
        const char16_t* Title;
        std::vector<bool> Shown; // x 400, 411, 417, 423, 417 (9), 423 (9)
    } cases[] = {
        {GUnitGUIStat::KindHero, 2, 0, u"Ranger", u"Hawk", u"Hawk - Ranger", {false, true, true, false, false, false}},
        {GUnitGUIStat::KindUnit, 0, 4, u"Rifleman", u"", u"Rifleman", {false, false, false, false, true, true}},
        {GUnitGUIStat::KindUnit, 0, 3, u"Rifleman", u"", u"Rifleman", {false, false, false, false, true, false}},
        {GUnitGUIStat::KindUnit, 4, 4, u"", u"Hawk", u"Hawk", {true, true, true, true, false, false}},
    };
    for (const auto& c : cases)
    {
        GUnitGUIStat row = Row(1.0f);
        row.StatKind = c.Kind;
        row.Rank = c.Rank;
        row.Level = c.Level;
        row.Name = c.Name;
        row.SecondName = c.Second;
        // Titles are shown one over the other without clearing, so each call also has to hide the
        // insignia of the row before.
        Game->ShowTitle(row);
        EXPECT_TRUE(Game->GetTitle() == GWideString(c.Title)) << GBaseString<char>(Game->GetTitle()).CStr();
        for (int32 i = 0; i < GInfoGamePanel::kInsignia; ++i)
            EXPECT_EQ(L().IsVisible(Game->GetInsigniaFrame(i)), c.Shown[size_t(i)]) << c.Rank << " " << i;
    }
    Game->ClearTitle();
    for (int32 i = 0; i < GInfoGamePanel::kInsignia; ++i)
        EXPECT_FALSE(L().IsVisible(Game->GetInsigniaFrame(i)));
}

// Three names plus the no-choice button make four buttons starting at x 26, each b wide. The
// fourth begins at 26 + 3 * b, so 2 pixels further is a hit, and 26 + 5 * b + 5 lies beyond the
// last one.
TEST_F(InfoPanelTest, TopStripLetsTheMouseThrough)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GArray<GBaseString<char>> three;
    for (int32 i = 0; i < 3; ++i)
        three.Add(GearNames[i]);
    Game->ShowChoices(true, false, false, true, 1.0f, &three, 0);
    Draw();
    const int gx = Game->GetX(), gy = Game->GetY();
    const int32 b = Game->GetChoice(0).GetWidth();
    ASSERT_GT(b, 0);
    const struct
    {
        const char* What;
        int X, Y;
        bool Hit;
    } cases[] = {
        {"body", 200, 60, true},
        {"left of the strip", 10, 10, true},
        {"strip right of the shown buttons", 26 + 5 * b + 5, 10, false},
        {"a choice button", 26 + 3 * b + 2, 10, true},
        {"strip below the buttons", 26 + 3 * b + 2, 28, false},
        {"outside", -5, 60, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Game->HitTest(gx + c.X, gy + c.Y), c.Hit) << c.What;
    int32 left = 0, right = 0;
    Game->GetNextTeamSpan(left, right);
    // The span is in the holder's coordinates, hence gx, and reaches 20 pixels past the button on
    // both sides.
    EXPECT_EQ(left, gx + Game->GetNextTeam().GetX() - 20);
    EXPECT_EQ(right, gx + Game->GetNextTeam().GetX() + Game->GetNextTeam().GetWidth() + 20);
}

// The refresh gives the formation and equipment buttons their commands
// while the group can take them and no choice is pending.
TEST_F(InfoPanelTest, RefreshGivesFormationAndEquipmentButtonsTheirCommands)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GHudState state;
    state.Availability[HudCommand::kFormationLine] = 255;
    state.Availability[HudCommand::kFormationBlock] = 255;
    // The active order decides the highlight on its own: formation 1 stays lit in all three cases,
    // even when its command is withdrawn. The third formation has no availability set and so gets
    // -1 throughout.
    state.ActiveOrder[HudCommand::kFormationBlock] = 1;
    state.Availability[GInfoGamePanel::kChoosingEquipment] = 255;
    const struct
    {
        int32 Pending;
        int32 Commands[3];
        int32 Equipment;
        bool Row;
    } cases[] = {
        {-1, {GInfoGamePanel::kFormation, GInfoGamePanel::kFormation + 1, -1}, GInfoGamePanel::kEquipment, false},
        {GInfoGamePanel::kOrdering, {-1, -1, -1}, -1, false},
        {GInfoGamePanel::kChoosingEquipment, {-1, -1, -1}, -1, true},
    };
    // The states follow one another on the same panel, so commands given in the first case must be
    // taken back in the second. Only a pending equipment choice opens the row.
    for (const auto& c : cases)
    {
        Game->Refresh(state, c.Pending, GInfoGamePanel::GChoiceInputs());
        for (int32 j = 0; j < 3; ++j)
            EXPECT_EQ(Game->GetFormation(j).GetCommand(), c.Commands[j]) << c.Pending << " " << j;
        EXPECT_TRUE(Game->GetFormation(1).IsHighlighted());
        EXPECT_EQ(Game->GetEquipmentButton().GetCommand(), c.Equipment) << c.Pending;
        EXPECT_EQ(Game->IsChoiceRowShown(), c.Row) << c.Pending;
    }
}
