// The hero skill panel: which skills show, which have a badge or are
// greyed, the connectors of each branch and the tooltips, as a table of
// trees; then the panel in a window, pressed through the window's input
// path: a badged skill asks to learn it, a learnt one sends nothing, a
// right press anywhere closes the page.

#include <gtest/gtest.h>

#include <string>

#include "engine/include/Engine.h"
#include "game/view/hud/GameResources.h"
#include "game/view/hud/SkillPanel.h"
#include "game/world/base/GameVariables.h"
#include "gui/GuiTestSupport.h"
#include "HudTestSupport.h"

namespace
{
// Skill types 1-3 with glyphs 11-13, on a sheet of 20 icons.
constexpr int32 kIcons = 20;
struct GPrototypes
{
    GPSkill Skills[4];
    GPrototypes()
    {
        const char16_t* names[4] = {u"", u"Aim", u"Stealth", u"Tough"};
        for (int32 i = 1; i < 4; ++i)
        {
            Skills[i].SkillIconIndex = 10 + i;
            Skills[i].LocalizedName = names[i];
            Skills[i].LocalizedDescription = u"Does it better";
        }
    }
};

GSkill Skill(int32 type, int32 level, bool known)
{
    GSkill skill;
    skill.Type = GSkillType(type);
    skill.MinimumHeroLevel = level;
    skill.Available = known;
    return skill;
}

// Branch 0: three skills, the first known (levels 0, 2, 4); branch 1: one
// skill of level 0; no branch 2.
GSkillInfo Hero(int32 points, int32 level)
{
    GSkillInfo info;
    info.Hero = 7;
    info.Points = points;
    info.Level = level;
    GSkillTreeBranch& first = info.Tree.Branches[info.Tree.Branches.Add(GSkillTreeBranch())];
    first.Skills.Add(Skill(1, 0, true));
    first.Skills.Add(Skill(2, 2, false));
    first.Skills.Add(Skill(3, 4, false));
    GSkillTreeBranch& second = info.Tree.Branches[info.Tree.Branches.Add(GSkillTreeBranch())];
    second.Skills.Add(Skill(3, 0, false));
    return info;
}
} // namespace

TEST(SkillPanelTest, BadgesGreysAndConnectorsFollowTheTree)
{
    const GPrototypes prototypes;
    // Cells 0-2 are branch 0, cell 3 branch 1; -1 no badge.
    struct Case
    {
        int32 Points, Level;
        int32 Badges[4];
        bool Greyed[4];
    };
    const Case cases[] = {
        // Two points at level 2: the second of branch 0 and the lone skill
        // may be learnt; the third needs level 4 and its predecessor.
        {2, 2, {-1, 2, -1, 2}, {false, false, true, false}},
        // No points: the learnable skills are greyed without a badge.
        {0, 2, {-1, -1, -1, -1}, {false, true, true, true}},
        // Level 1: the second skill of branch 0 asks a higher level.
        {3, 1, {-1, -1, -1, 3}, {false, true, true, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Points << " points, level " << c.Level);
        const SkillGrid::GSkillPlan plan = SkillGrid::Plan(Hero(c.Points, c.Level), prototypes.Skills, 4, kIcons);
        for (int32 i = 0; i < 4; ++i)
        {
            const int32 cell = i < 3 ? i : 3;
            EXPECT_TRUE(plan.Cells[cell].Shown) << cell;
            EXPECT_EQ(plan.Cells[cell].Badge, c.Badges[i]) << cell;
            EXPECT_EQ(plan.Cells[cell].Unavailable, c.Greyed[i]) << cell;
        }
        for (int32 cell = 4; cell < SkillGrid::kButtons; ++cell)
            EXPECT_FALSE(plan.Cells[cell].Shown) << cell;
        // A branch of three has both connectors; of one, none.
        const bool connectors[SkillGrid::kConnectors] = {true, true, false, false, false, false};
        for (int32 i = 0; i < SkillGrid::kConnectors; ++i)
            EXPECT_EQ(plan.Connectors[i], connectors[i]) << i;
    }
    // Glyphs and tooltips from the skill's type: the minimum level only
    // when it is above 0; a type outside the table shows nothing.
    const SkillGrid::GSkillPlan plan = SkillGrid::Plan(Hero(1, 2), prototypes.Skills, 4, kIcons);
    EXPECT_EQ(plan.Cells[0].Glyph, 11);
    EXPECT_EQ(plan.Cells[1].Glyph, 12);
    EXPECT_EQ(GBaseString<char>(plan.Cells[0].Tooltip), GBaseString<char>("Aim\n\nDoes it better"));
    // Level 2: the minimum-level line stands between name and description.
    const std::string levelled = GBaseString<char>(plan.Cells[1].Tooltip).CStr();
    EXPECT_EQ(levelled.rfind("Stealth\n", 0), 0u) << levelled;
    EXPECT_GT(levelled.size(), std::string("Stealth\n\nDoes it better").size()) << levelled;
    EXPECT_EQ(levelled.substr(levelled.size() - 15), "\nDoes it better") << levelled;
    GSkillInfo odd = Hero(1, 2);
    odd.Tree.Branches[1].Skills[0].Type = GSkillType(40);
    EXPECT_EQ(SkillGrid::Plan(odd, prototypes.Skills, 4, kIcons).Cells[3].Glyph, -1);
    EXPECT_TRUE(SkillGrid::Plan(odd, prototypes.Skills, 4, kIcons).Cells[3].Tooltip.IsEmpty());
    // A glyph beyond the icon sheet shows no icon (the sheet would refuse
    // it), the tooltip still tells the skill.
    const SkillGrid::GSkillPlan small = SkillGrid::Plan(Hero(1, 2), prototypes.Skills, 4, 12);
    EXPECT_EQ(small.Cells[0].Glyph, 11);
    EXPECT_EQ(small.Cells[1].Glyph, -1);
    EXPECT_FALSE(small.Cells[1].Tooltip.IsEmpty());
}

namespace
{
using Op = PointerOp;

class SkillPanelWindowTest : public HudWidgetTest
{
protected:
    void Start()
    {
        StartHolder(new GRecorder(&Codes));
        Panel = new GSkillGamePanel();
        Holder->InsertChild(Panel);
        Panel->SetIconSheet(GameResources::GetSheet(GameResources::SkillIconsInfo), GameResources::Get().SkillIconCount);
        GGamePanel::GSheets sheets;
        sheets.Skill = GameResources::GetSheet(GameResources::GameSkillWidgetInfo);
        Panel->Create(GGamePanel::KindSkill, sheets);
    }
    void DeleteWidgets() override
    {
        delete Panel;
        Panel = nullptr;
        RemoveHolder();
    }
    // A press and release of a button at the middle of cell n, or at a
    // bare point of the panel.
    Lines Press(int32 cell, int button)
    {
        int x = 150, y = 20;
        if (cell >= 0)
        {
            SkillGrid::ButtonPlace(cell, x, y);
            x += 10;
            y += 10;
        }
        Codes.clear();
        Play({{Op::Move, x, y}, {Op::Down, x, y, button}, {Op::Up, x, y, button}, {Op::Move, 500, 380}},
             Holder->GetX(), Holder->GetY());
        Lines posted;
        for (const std::string& line : Codes)
            if (line.compare(1, 3, "B00") != 0)
                posted.push_back(line);
        return posted;
    }

    GSkillGamePanel* Panel = nullptr;
};
} // namespace

TEST_F(SkillPanelWindowTest, PressesAskToLearnOrCloseThroughTheWindow)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    const GPrototypes prototypes;
    Panel->Refresh(Hero(2, 2), prototypes.Skills, 4);
    Window->RedrawDirty();
    EXPECT_EQ(Panel->GetInfo().Hero, 7);
    EXPECT_TRUE(Panel->GetButton(1).IsVisible());
    EXPECT_FALSE(Panel->GetButton(4).IsVisible());
    EXPECT_TRUE(Panel->GetButton(1).HasBadge());
    EXPECT_EQ(Panel->GetButton(1).GetCount(), 2);
    EXPECT_TRUE(Layout().IsVisible(Panel->GetConnector(0)));
    EXPECT_FALSE(Layout().IsVisible(Panel->GetConnector(2)));

    // The badged second skill of branch 0 and the lone skill of branch 1.
    EXPECT_EQ(Press(1, 0), (Lines{"UL00 1"}));
    EXPECT_EQ(Press(3, 0), (Lines{"UL00 3"}));
    // Learnt already, and greyed for its level: nothing.
    EXPECT_EQ(Press(0, 0), Lines{});
    EXPECT_EQ(Press(2, 0), Lines{});
    // A right press on a button or on the bare panel closes the page.
    EXPECT_EQ(Press(0, 2), (Lines{"VL00 0"}));
    EXPECT_EQ(Press(-1, 2), (Lines{"VL00 0"}));

    // Without points the learnable skills grey and lose their badge.
    Panel->Refresh(Hero(0, 2), prototypes.Skills, 4);
    Window->RedrawDirty();
    EXPECT_FALSE(Panel->GetButton(1).HasBadge());
    EXPECT_TRUE(Panel->GetButton(1).IsUnavailable());
    EXPECT_EQ(Press(1, 0), Lines{});
}
