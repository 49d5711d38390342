// The command button driven through the window's input path on the game
// skin's command sheet: the codes an unavailable, a badge and a plain
// button send, the second state, the recharge clock and a tooltip that
// changes under the pointer; the small button's own code.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "engine/include/Engine.h"
#include "game/view/hud/CommandPanel.h"
#include "game/view/hud/GameResources.h"
#include "game/view/mission/HudData.h"
#include "gui/GuiTestSupport.h"
#include "HudTestSupport.h"

namespace
{
bool Begins(const GWideString& text, const GWideString& start)
{
    return !start.IsEmpty() && text.GetLength() >= start.GetLength() &&
           text.Mid(0, int(start.GetLength())) == start;
}

using Op = PointerOp;
using Step = PointerStep;

class CommandButtonTest : public HudWidgetTest
{
protected:
    void Start()
    {
        StartHolder(new GRecorder(&Codes));
        CommandGrid::InitCommandInfos(Infos);
        Button = new GCommandButton();
        Button->SetRect(10, 10, 0, 0);
        Holder->InsertChild(Button);
        Button->SetCommand(Infos[0]);
    }
    void DeleteWidgets() override
    {
        delete Button;
        Button = nullptr;
        RemoveHolder();
    }
    Lines Run(const std::vector<Step>& steps)
    {
        Codes.clear();
        Play(steps, Holder->GetX(), Holder->GetY());
        return Codes;
    }

    GCommandInfo Infos[CommandGrid::kInfoCount];
    GCommandButton* Button = nullptr;
};

// Points inside the button at (10, 10) of the holder, and far outside.
const Step kIn{Op::Move, 20, 20};
const Step kLeftDown{Op::Down, 20, 20, 0};
const Step kLeftUp{Op::Up, 20, 20, 0};
const Step kRightDown{Op::Down, 20, 20, 2};
const Step kRightUp{Op::Up, 20, 20, 2};
const Step kOut{Op::Move, 400, 300};
} // namespace

TEST_F(CommandButtonTest, CodesByState)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    Button->SetCommand(Infos[3]);
    Window->RedrawDirty();
    ASSERT_GT(Button->GetWidth(), 20);
    EXPECT_EQ(Run({kIn, kLeftDown, kLeftUp, kRightDown, kRightUp, kOut}),
              (Lines{"VB00 0", "TB00 3", "UB00 3", "WB00 3", "XB00 0"}));
    // Unavailable: the left press sends nothing, the release still clicks.
    Button->SetUnavailable(true);
    EXPECT_TRUE(Button->HasOverlay());
    EXPECT_EQ(Run({kIn, kLeftDown, kLeftUp, kOut}), (Lines{"VB00 0", "UB00 3", "XB00 0"}));
    // A badge counting 0: no right press; its release inside answers.
    Button->SetCommand(Infos[24]);
    Button->SetCountBadge(true);
    Button->SetCount(0);
    EXPECT_FALSE(Button->IsUnavailable());
    EXPECT_EQ(Run({kIn, kRightDown, kRightUp, kOut}), (Lines{"VB00 0", "YB00 24", "XB00 0"}));
    Button->SetCount(2);
    EXPECT_EQ(Run({kIn, kRightDown, kRightUp, kOut}), (Lines{"VB00 0", "WB00 24", "YB00 24", "XB00 0"}));
    // The empty record: nothing at all.
    Button->SetCommand(Infos[0]);
    EXPECT_FALSE(Button->HasBadge());
    EXPECT_EQ(Run({kIn, kLeftDown, kLeftUp, kRightDown, kRightUp, kOut}), (Lines{"XB00 0"}));
}

TEST_F(CommandButtonTest, SecondStateNeedsItsGlyphs)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    Button->SetCommand(Infos[11]);
    Button->SetToggled(true);
    Window->RedrawDirty();
    EXPECT_TRUE(Button->IsToggled());
    EXPECT_EQ(Button->CurrentIconGlyph(), 38);
    EXPECT_TRUE(Begins(Button->GetTooltipText(), Infos[11].SecondTooltip));
    // Stop has no second glyphs: it stays in its first state and text.
    Button->SetCommand(Infos[3]);
    Button->SetToggled(true);
    Window->RedrawDirty();
    EXPECT_FALSE(Button->IsToggled());
    EXPECT_EQ(Button->CurrentIconGlyph(), 8);
}

TEST_F(CommandButtonTest, RechargeClockGreysUntilCleared)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    Button->SetCommand(Infos[23]);
    CommandGrid::ApplySmokeRecharge(*Button, 0.5f);
    ASSERT_TRUE(Button->HasClock());
    EXPECT_TRUE(Button->IsUnavailable());
    EXPECT_TRUE(Layout().IsVisible(Button->GetClockFrame()));
    EXPECT_EQ(Run({kIn, kLeftDown, kLeftUp, kOut}), (Lines{"VB00 0", "UB00 23", "XB00 0"}));
    Button->SetProgress(1.0f);
    EXPECT_TRUE(Button->IsUnavailable());
    EXPECT_TRUE(Layout().IsVisible(Button->GetClockFrame()));
    Button->SetUnavailable(false);
    Button->SetProgress(1.0f);
    EXPECT_FALSE(Button->IsUnavailable());
    EXPECT_FALSE(Layout().IsVisible(Button->GetClockFrame()));
    // Only the button holding smoke gets the clock.
    Button->SetCommand(Infos[3]);
    Button->SetClockVisible(false);
    CommandGrid::ApplySmokeRecharge(*Button, 0.5f);
    EXPECT_FALSE(Button->HasClock());
}

TEST_F(CommandButtonTest, ChangedTooltipShowsAtOnceUnderThePointer)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    Button->SetCommand(Infos[12]);
    Window->RedrawDirty();
    Run({kIn});
    ASSERT_EQ(Window->GetHoverWidget(), Button);
    Window->ShowTooltip(Button);
    const uint32 before = Window->GetTooltipFrame();
    ASSERT_NE(before, 0u);
    const GWideString first = LineText(Window->GetTooltipLines()[0]);
    Button->SetToggled(true);
    ASSERT_NE(Window->GetTooltipFrame(), 0u);
    const GWideString second = LineText(Window->GetTooltipLines()[0]);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Begins(second, Infos[12].SecondTooltip));
}

TEST_F(CommandButtonTest, GridRefreshPutsThePlanOnTheButtons)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GCommandButton grid[CommandGrid::kCells];
    for (GCommandButton& cell : grid)
    {
        Holder->InsertChild(&cell);
        cell.SetCommand(Infos[0]);
    }
    GHudState state;
    for (uint8& shown : state.Shown)
        shown = 1;
    state.Availability[3] = 255;
    state.Availability[24] = 5;
    CommandGrid::ApplyGrid(Infos, grid, CommandGrid::PlanGrid(Infos, state));
    EXPECT_EQ(grid[CommandGrid::CellOf(0, 1)].GetCommand(), 3);
    GCommandButton& grenades = grid[CommandGrid::CellOf(2, 1)];
    EXPECT_EQ(grenades.GetCommand(), 24);
    EXPECT_TRUE(grenades.HasBadge());
    EXPECT_EQ(grenades.GetCount(), 5);
    EXPECT_TRUE(grenades.HasCorner());
    // The next frame without grenades: the cell is empty, its badge gone.
    state.Availability[24] = 0;
    CommandGrid::ApplyGrid(Infos, grid, CommandGrid::PlanGrid(Infos, state));
    EXPECT_EQ(grenades.GetCommand(), -1);
    EXPECT_FALSE(grenades.HasBadge());
    for (GCommandButton& cell : grid)
        Holder->RemoveChild(&cell);
}

TEST_F(CommandButtonTest, SimpleButtonSendsItsOwnCode)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GSimpleButton* pause = new GSimpleButton();
    pause->SetRect(10, 10, 0, 0);
    Holder->InsertChild(pause);
    pause->Create(GameResources::GetSheet(GameResources::GameUpperPanelWidgetInfo), 2, 4, 3, 17, nullptr);
    // Without a command it shows its idle look and sends nothing but the
    // pointer leaving.
    Window->RedrawDirty();
    EXPECT_EQ(Run({kIn, kLeftDown, kLeftUp, kOut}), (Lines{"XB00 0"}));
    pause->SetCommand(int32(GCode("CU00")), true, 0, GWideString(u"Pause"));
    Window->RedrawDirty();
    EXPECT_EQ(Run({kIn, kLeftDown, kLeftUp, kOut}), (Lines{"VB00 0", "CU00 0", "UB00 0", "XB00 0"}));
    delete pause;
}
