// The army list in a created window with injected input: its buttons
// switch between the first three armies and "ARL0" reports each change
// once; a row shows the commander, his skills and the army's units with
// their stored units after them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../units/FakeUnitPrototypes.h"
#include "engine/2d/Frames.h"
#include "engine/include/Engine.h"
#include "game/view/settings/ArmyList.h"
#include "game/view/hud/GameResources.h"
#include "game/view/hud/InfoPanel.h"
#include "gui/GuiTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;
constexpr const char* kHero = "units/commander.unit";
constexpr const char* kTank = "units/tank.unit";

GMultiArmyUnit Unit(const char* name, const char* gear = "")
{
    GMultiArmyUnit unit;
    unit.UnitName = name;
    unit.Gear = gear;
    return unit;
}

GMultiArmy Army(const char* commander, int units)
{
    GMultiArmy army;
    army.Commander = commander;
    for (int i = 0; i < units; ++i)
        army.Units.Add(Unit(kTank));
    return army;
}

class ArmyListTest : public GuiFormTest<>
{
protected:
    static constexpr int kListX = 110, kListY = 110;

    void SetUp() override
    {
        GuiFormTest::SetUp();
        KeptVariables = GetGameVariables();
        GGameVariables& variables = GetGameVariables();
        for (int32 t = 1; t <= 3; ++t)
        {
            GPSkill& skill = variables.SkillPrototypes[t];
            skill.SkillIconIndex = 10 + t;
            skill.LocalizedName = GWideString::Formatted(u"Skill %d", t);
            skill.LocalizedDescription = u"Helps";
        }
        // Three branches: three skills, one, two; the first needs level 2.
        GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>(kHero);
        hero.HeroPicture = 4;
        hero.UnitIcon = 1;
        hero.DisplayName = u"Commander";
        hero.DefaultHeroName = u"KEY_Commander_Title";
        const int sizes[3] = {3, 1, 2};
        for (int b = 0; b < 3; ++b)
        {
            GSkillTreeBranch& branch = hero.Skills.Branches[hero.Skills.Branches.Add(GSkillTreeBranch())];
            for (int s = 0; s < sizes[b]; ++s)
            {
                GSkill& skill = branch.Skills[branch.Skills.Add(GSkill())];
                skill.Type = GSkillType(1 + s);
                skill.MinimumHeroLevel = b == 0 && s == 0 ? 2 : 0;
            }
        }
        GPVehicleUnit& tank = Prototypes.Add<GPVehicleUnit>(kTank);
        tank.UnitIcon = 3;
        tank.DisplayName = u"Tank";
        Prototypes.Add<GPInfantryUnit>("units/rifleman.unit").UnitIcon = 5;
        Prototypes.Add<GPInfantryUnit>("units/medic.unit").UnitIcon = 6;
        SetUnitPrototypes(&Prototypes);
    }
    void TearDown() override
    {
        GuiFormTest::TearDown();
        SetUnitPrototypes(nullptr);
        GetGameVariables() = KeptVariables;
    }
    void DeleteWidgets() override
    {
        delete List;
        List = nullptr;
        if (SheetsLoaded && GEngine::GetCurrent() != nullptr)
            GameResources::ReleaseTextures(*GEngine::GetCurrent());
        SheetsLoaded = false;
    }
    void Make()
    {
        MakeForm(1280, 720, 700, 400);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SheetsLoaded = true;
        List = new GArmyList();
        Owner->InsertChild(List);
        List->SetRect(10, 10, 560, 0);
        List->Create(1, GameResources::GetSheet(GameResources::MArmyButtonInfo));
    }
    void Redraw()
    {
        List->MarkDirty();
        Window->RedrawDirty();
    }
    // The list's own codes, without the buttons' on their way up.
    Lines Shown()
    {
        Lines out;
        for (const std::string& line : Commands())
            if (line.compare(0, 4, "ARL0") == 0)
                out.push_back(line);
        return out;
    }
    void ClickButton(int32 k)
    {
        GArmyButton& button = List->GetButton(k);
        Click(kListX + button.GetX() + button.GetWidth() / 2, kListY + button.GetY() + button.GetHeight() / 2);
        Window->RedrawDirty();
    }
    std::vector<bool> Highlights()
    {
        std::vector<bool> out;
        for (int32 k = 0; k < GArmyList::kButtons; ++k)
            out.push_back(List->GetButton(k).IsHighlighted());
        return out;
    }
    int32 Glyph(uint32 frame)
    {
        const auto* image = dynamic_cast<const GSimpleFrame*>(Frame(frame));
        return image != nullptr ? image->Glyph : -99;
    }

    GGameVariables KeptVariables;
    FakePrototypes Prototypes;
    GArmyList* List = nullptr;
    bool SheetsLoaded = false;
};
} // namespace

TEST_F(ArmyListTest, ButtonsSwitchTheFirstThreeArmiesAndEachChangeIsReportedOnce)
{
    START_WINDOW_OR_SKIP(1280, 720);
    Make();
    List->AddArmy(Army(kHero, 2));
    List->AddArmy(Army(kTank, 1));
    Window->RedrawDirty();
    EXPECT_EQ(Shown(), Lines{"ARL0 0"});
    Redraw();
    EXPECT_EQ(Shown(), Lines{}) << "no change, no notice";
    EXPECT_EQ(Highlights(), (std::vector<bool>{true, false, false}));

    // The buttons sit on the right edge, one in each third.
    GArmyButton& first = List->GetButton(0);
    EXPECT_EQ(first.GetX() + first.GetWidth(), List->GetWidth() - GArmyList::kButtonRightGap);
    EXPECT_LT(first.GetY() + first.GetHeight(), List->GetButton(1).GetY());
    // The hero commander's picture on his button; the tank's button shows
    // none.
    EXPECT_EQ(Glyph(first.GetPictureFrame()), 4 + 1);
    EXPECT_NE(Glyph(List->GetButton(1).GetPictureFrame()), 4 + 1);

    ClickButton(1);
    EXPECT_EQ(List->GetShownArmy(), 1);
    EXPECT_EQ(Shown(), Lines{"ARL0 1"});
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, true, false}));

    // With two armies the third button does nothing.
    ClickButton(2);
    EXPECT_EQ(List->GetShownArmy(), 1);
    EXPECT_EQ(Shown(), Lines{});
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, true, false}));

    ClickButton(0);
    EXPECT_EQ(Shown(), Lines{"ARL0 0"});

    // A third and a fourth army: the third gets its button, the fourth
    // none, but scrolling shows it.
    List->AddArmy(Army(kHero, 1));
    List->AddArmy(Army(kHero, 3));
    EXPECT_EQ(Glyph(List->GetButton(2).GetPictureFrame()), 4 + 1);
    Window->RedrawDirty();
    EXPECT_EQ(Shown(), Lines{}) << "adding keeps the shown army";
    List->SetTopIndex(3);
    Redraw();
    EXPECT_EQ(Shown(), Lines{"ARL0 3"});

    // A disabled list dims its buttons; a press does nothing.
    List->Enable(false);
    Redraw();
    EXPECT_TRUE(Layout().IsVisible(List->GetButton(1).GetOverlayFrame()));
    EXPECT_FALSE(Layout().IsVisible(List->GetButton(0).GetOverlayFrame()) &&
                 List->GetButton(0).IsHighlighted());
}

TEST_F(ArmyListTest, RowShowsCommanderSkillsAndUnitsThenTheirPassengers)
{
    START_WINDOW_OR_SKIP(1280, 720);
    Make();
    // Eight units, each carrying a rifleman and a medic; one unknown name.
    GMultiArmy big;
    big.Commander = kHero;
    for (int i = 0; i < 8; ++i)
    {
        GMultiArmyUnit& unit = big.Units[big.Units.Add(Unit(i == 7 ? "units/unknown.unit" : kTank,
                                                            i == 0 ? "units/medic.unit" : ""))];
        unit.StoredUnits.Add(Unit("units/rifleman.unit"));
        unit.StoredUnits.Add(Unit("units/medic.unit"));
    }
    List->AddArmy(big);
    List->AddArmy(Army(kTank, 1));
    Window->RedrawDirty();
    GArmyListRow& row = *List->GetRow(0);

    ASSERT_TRUE(row.IsVisible());
    EXPECT_TRUE(Layout().IsVisible(row.GetCommanderFrame()));
    EXPECT_EQ(Glyph(row.GetCommanderFrame()), 4 + 1);
    EXPECT_EQ(LineText(row.GetNameFrame()), GWideString(u"Commander"));
    EXPECT_EQ(LineText(row.GetTitleFrame()), GWideString(u"KEY_Commander_Title"));
    // Skills by branch: 3, 1 and 2 of the nine cells.
    const bool cells[9] = {true, true, true, true, false, false, true, true, false};
    for (int32 c = 0; c < GArmyListRow::kSkills; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(row.GetSkillIcon(c).IsVisible(), cells[c]);
        EXPECT_EQ(Layout().IsVisible(row.GetSkillCellFrame(c)), cells[c]);
    }
    EXPECT_EQ(std::u16string(row.GetSkillIcon(0).GetTooltipText().CStr()).find(u"Skill 1\n"), 0u);
    EXPECT_NE(std::u16string(row.GetSkillIcon(0).GetTooltipText().CStr()), u"Skill 1\n\nHelps")
        << "the minimum level on the middle line";
    EXPECT_EQ(std::u16string(row.GetSkillIcon(1).GetTooltipText().CStr()), u"Skill 2\n\nHelps");
    EXPECT_EQ(Glyph(row.GetSkillIcon(1).GetFrame()), 12);

    // The eight units (the unknown one an empty cell), then unit 0's two
    // passengers and unit 1's.
    const int32 glyphs[12] = {3, 3, 3, 3, 3, 3, 3, -1, 5, 6, 5, 6};
    for (int32 u = 0; u < GArmyListRow::kUnits; ++u)
    {
        SCOPED_TRACE(u);
        EXPECT_EQ(row.GetUnitIcon(u).GetGlyph(), glyphs[u]);
        EXPECT_EQ(row.GetUnitIcon(u).IsVisible(), glyphs[u] >= 0);
    }
    EXPECT_EQ(row.GetUnitIcon(0).GetGearGlyph(), 6) << "unit 0's gear";
    EXPECT_EQ(row.GetUnitIcon(0).GetTooltip(), GWideString(u"Tank"));

    // A commander who is no infantry: no picture, names or skills.
    List->GetButton(1).SetHighlight(false);
    ClickButton(1);
    EXPECT_FALSE(Layout().IsVisible(row.GetCommanderFrame()));
    EXPECT_FALSE(Layout().IsVisible(row.GetNameFrame()));
    EXPECT_FALSE(Layout().IsVisible(row.GetTitleFrame()));
    for (int32 c = 0; c < GArmyListRow::kSkills; ++c)
        EXPECT_FALSE(row.GetSkillIcon(c).IsVisible()) << c;
    EXPECT_EQ(row.GetUnitIcon(0).GetGlyph(), 3);
    EXPECT_FALSE(row.GetUnitIcon(1).IsVisible());
}
