// The scenario's commander through the real window: the opening promotes
// him, a click selects him, the learn-skills button opens the skill panel
// (his tree with badges and greys), two presses learn two skills and the
// last point takes the page back to the command grid; then the supply
// truck's order button opens the buy panel with what the commander offers,
// two soldiers are ordered and dropped beside him. Everything the clicks
// wrote into the command stream, replayed by the headless runner, gives the
// window's state hash on every frame.
// Pictures: build/pictures/gameview_skill_panel.tga,
// build/pictures/gameview_skills_order.tga.

#include "frontend/GameViewGLFixture.h"

#include "game/view/hud/SkillPanel.h"
#include "gui/SkinInfo.h"

namespace
{
GUnit* FindUnit(GWorld& world, const std::function<bool(const GUnit&)>& match)
{
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        if (match(*world.UnitHeap[i]))
            return world.UnitHeap[i];
    return nullptr;
}

// The screen point at the middle of a widget.
void Middle(GWidget& widget, int& x, int& y)
{
    x = widget.GetWidth() / 2;
    y = widget.GetHeight() / 2;
    for (GWidget* w = &widget; w != nullptr && w->GetParent() != nullptr; w = w->GetParent())
    {
        x += w->GetX();
        y += w->GetY();
    }
}
} // namespace

using GameViewSkillsGLTest = GameViewGLTest;

TEST_F(GameViewSkillsGLTest, AHeroLearnsSkillsAndReinforcementsLandThroughTheHud)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    GHeadlessReplay replay;
    RecordUntilMissionShows(replay);
    GWorld& world = *GetWorld();
    GGameLogic& logic = *view->GetMission().GetLogic();
    const int32 local = world.GetLocalPlayer();
    GUnit* found = FindUnit(world, [](const GUnit& unit) { return unit.ScriptID.CompareCStr("Commander", false) == 0; });
    ASSERT_NE(found, nullptr);
    GUnit& commander = *found;
    ASSERT_TRUE(commander.IsHero());
    ASSERT_EQ(commander.Player, local);
    // The opening raised him to hero level 2: two points to spend.
    EXPECT_EQ(commander.GetHeroLevel(), 2);
    EXPECT_EQ(commander.SkillPoints, 2);

    auto clickWidget = [&](GWidget& widget)
    {
        int x = 0, y = 0;
        Middle(widget, x, y);
        ClickAt(x, y);
    };
    auto clickUnit = [&](const GUnit& unit)
    {
        int sx = 0, sy = 0;
        ASSERT_TRUE(OnScreen(*view, unit.Pos.x, unit.Pos.y + 0.2f, unit.Pos.z, sx, sy)) << sx << "," << sy;
        ClickAt(sx, sy);
        EXPECT_TRUE(world.IsUnitSelected(unit.WorldIdx));
    };
    LookAt(*view, commander.Pos.x, commander.Pos.z + 4.0f);

    // Selected, the commander's learn-skills button counts his points.
    clickUnit(commander);
    Frame();
    GCommandButton& learn = view->GetCommandButton(CommandGrid::kSkillCommand);
    ASSERT_EQ(learn.GetCommand(), CommandGrid::kSkillCommand);
    EXPECT_TRUE(learn.HasBadge());
    EXPECT_EQ(learn.GetCount(), 2);
    clickWidget(learn);
    Frame();
    GSkillGamePanel& panel = view->GetSkillPanel();
    ASSERT_TRUE(panel.IsVisible());
    EXPECT_FALSE(view->GetCommandPanel().IsVisible());
    EXPECT_EQ(panel.GetInfo().Hero, commander.WorldIdx);
    // His tree: calling soldiers and the bombardment known; the next skill
    // of their branches and the first of the second learnable; the
    // level-3 skill greyed, and so is the second skill of the second
    // branch until the first is learnt; no third button in a column of two.
    for (int32 known : {0, 6})
    {
        EXPECT_FALSE(panel.GetButton(known).HasBadge()) << known;
        EXPECT_FALSE(panel.GetButton(known).IsUnavailable()) << known;
    }
    for (int32 learnable : {1, 3, 7})
    {
        EXPECT_TRUE(panel.GetButton(learnable).HasBadge()) << learnable;
        EXPECT_EQ(panel.GetButton(learnable).GetCount(), 2) << learnable;
    }
    for (int32 greyed : {2, 4})
        EXPECT_TRUE(panel.GetButton(greyed).IsUnavailable()) << greyed;
    EXPECT_FALSE(panel.GetButton(5).IsVisible());
    EXPECT_FALSE(panel.GetButton(8).IsVisible());

    GImage shot;
    Shoot("gameview_skill_panel", shot);
    // Key pixels: the badge of a learnable skill in the tooltip colour, a
    // known skill's icon in the skill sheet's colour, and the greyed one
    // darker under its overlay; the branch's connector.
    const uint32 badge = GetSkin().TooltipBackgroundColor & 0xFFFFFFu;
    const int px = panel.GetX(), py = panel.GetY();
    GCommandButton& second = panel.GetButton(1);
    EXPECT_GT(CountNear(shot, px + second.GetX() + 2, py + second.GetY() + 2, px + second.GetX() + 14,
                        py + second.GetY() + 14, badge, 40),
              72);
    GCommandButton& known = panel.GetButton(0);
    // Below the icon's middle mark.
    const int kx = px + known.GetX() + 8, ky = py + known.GetY() + known.GetHeight() - 8;
    const int gx = px + panel.GetButton(2).GetX() + 8, gy = py + panel.GetButton(2).GetY() + known.GetHeight() - 8;
    // The skill sheet's purple (blue and red well above green), and the
    // grey overlay's near-equal channels.
    auto purple = [](uint32 c)
    {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return b - g > 30 && r - g > 10;
    };
    auto greyish = [](uint32 c)
    {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return std::abs(b - g) < 20 && std::abs(r - g) < 20;
    };
    const uint32 icon = At(shot, kx, ky) & 0xFFFFFFu, grey = At(shot, gx, gy) & 0xFFFFFFu;
    EXPECT_TRUE(purple(icon)) << std::hex << icon;
    EXPECT_TRUE(greyish(grey)) << std::hex << grey;
    int cx = 0, cy = 0;
    SkillGrid::ConnectorPlace(0, cx, cy);
    EXPECT_EQ(CountNear(shot, px + cx + 1, py + cy + 2, px + cx + 3, py + cy + 10, 0xD0B040u, 40), 16);
    // The second column has two skills: no connector under the second.
    SkillGrid::ConnectorPlace(3, cx, cy);
    EXPECT_EQ(CountNear(shot, px + cx + 1, py + cy + 2, px + cx + 3, py + cy + 10, 0xD0B040u, 40), 0);

    // Two presses learn two skills in the logic frame; the last point
    // takes the page back to the command grid.
    clickWidget(panel.GetButton(1));
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_TRUE(commander.Skills.Branches[0].Skills[1].Available);
    EXPECT_EQ(commander.SkillPoints, 1);
    ASSERT_TRUE(panel.IsVisible());
    EXPECT_EQ(panel.GetButton(3).GetCount(), 1);
    clickWidget(panel.GetButton(3));
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_TRUE(commander.Skills.Branches[1].Skills[0].Available);
    EXPECT_EQ(commander.SkillPoints, 0);
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_TRUE(view->GetCommandPanel().IsVisible());

    // The supply truck opens the order page: what the commander offers.
    GUnit* truck = FindUnit(world, [&](const GUnit& unit)
                            { return unit.Player == local && unit.GetPrototype()->UnitType == UNITTYPE_TCS; });
    ASSERT_NE(truck, nullptr);
    clickUnit(*truck);
    Frame();
    // Two teams, one at a time: two riflemen, then two soldiers, each
    // dropped on the ground beside the commander and paid; then they come.
    auto soldiersOnFoot = [&]
    {
        int32 count = 0;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            const GUnit& unit = *world.UnitHeap[i];
            count += unit.Player == local && unit.GetPrototype()->IsInfantry() && !unit.Stored && !unit.Hidden &&
                     !unit.Dying;
        }
        return count;
    };
    const int32 before = soldiersOnFoot();
    for (int32 entry : {0, 1})
    {
        SCOPED_TRACE(entry);
        GCommandButton& order = view->GetCommandButton(20);
        ASSERT_EQ(order.GetCommand(), 20);
        clickWidget(order);
        Frame();
        ASSERT_TRUE(view->GetBuyPanel().IsVisible());
        const GHudState& hud = view->GetHudState();
        ASSERT_EQ(hud.Reinforcements.GetCount(), 2);
        EXPECT_STREQ(hud.Reinforcements[0].UnitName.CStr(), "units/QZR - Infantry/Ranger.unit");
        // The known bombardment is called from the last button.
        ASSERT_EQ(hud.Supports.GetCount(), 1);
        EXPECT_EQ(view->GetBuyButton(19).GetCommand(), hud.Supports[0].Command);
        GCommandButton& team = view->GetBuyButton(entry);
        ASSERT_EQ(team.GetCommand(), entry);
        const int32 money = int32(world.GetPlayer(local).Money);
        clickWidget(team);
        clickWidget(team);
        Frame();
        EXPECT_EQ(logic.LocalPendingUnits, 2);
        EXPECT_EQ(team.GetCount(), 2);
        const int32 bill = view->GetPurchaseRecord().Bill;
        EXPECT_GT(bill, 0);
        ASSERT_TRUE(view->GetOrderLabel(0).IsShown());
        if (entry == 0)
        {
            GImage ordered;
            Shoot("gameview_skills_order", ordered);
            GInfoGamePanel& info = view->GetInfoPanel();
            const GFrameRect label = GLayout::GetCurrent()->GetRect(view->GetOrderLabel(1).GetBox());
            EXPECT_GT(CountNear(ordered, info.GetX() + label.X, info.GetY() + label.Y,
                                info.GetX() + label.X + label.Width, info.GetY() + label.Y + label.Height, badge, 40),
                      label.Width * label.Height / 3);
        }
        int sx = 0, sy = 0;
        const float side = entry == 0 ? 4.0f : -4.0f;
        ASSERT_TRUE(OnScreen(*view, commander.Pos.x + side, commander.Pos.y, commander.Pos.z, sx, sy));
        ClickAt(sx, sy);
        for (int i = 0; i < 20; ++i)
            Frame();
        EXPECT_EQ(view->GetPurchaseRecord().OrderedLines(), 0);
        EXPECT_EQ(int32(world.GetPlayer(local).Money), money - bill);
        EXPECT_EQ(view->GetMouse().PendingCommand, 0);
    }
    // The four are flown in and stand on the ground; K fast-forwards the
    // wait (four logic frames a view's frame). The wait checks the world
    // alone: nothing is drawn meanwhile.
    PressKey(0x25);
    ASSERT_EQ(logic.GetSpeed(), 2);
    for (int i = 0; i < 400 && soldiersOnFoot() < before + 4; ++i)
        StepUndrawn(200000);
    EXPECT_EQ(soldiersOnFoot(), before + 4);

    Replay = nullptr;
    replay.Stop();
    EXPECT_GE(replay.CommandFrames(), 3);
    replay.Check(TESS_HEADLESS, "maps/scenario/Alder Ridge.map", TESS_SOURCE_DIR "/data", Dir.Path());
}
