// The game logic as the world's selection reaches it: a selection change
// of a unit becomes command 2 or 3 with its 16-bit world index.

#include "LogicTestSupport.h"
#include "game/logic/frame/LogicSelection.h"

namespace
{
class LogicSelectionTest : public LogicTest
{
};

TEST_F(LogicSelectionTest, SelectionChangesBecomeCommands)
{
    GGameLogic& logic = MakeLogic();
    GLogicSelection link(logic);
    SetSelectionLogic(&link);
    logic.BeginCommandFrame();
    GetSelectionLogic().CmdSelectUnit(5);
    GetSelectionLogic().CmdDeselectUnit(300);
    SetSelectionLogic(nullptr);
    EXPECT_EQ(Commands(), (std::vector<uint8>{2, 5, 0, 3, 44, 1}));
    EXPECT_TRUE(link.HasGameLogic());
    EXPECT_FALSE(link.IsCooperative());
    // Without the link the stand-in writes nothing.
    logic.BeginCommandFrame();
    GetSelectionLogic().CmdSelectUnit(5);
    EXPECT_FALSE(GetSelectionLogic().HasGameLogic());
    EXPECT_TRUE(Commands().empty());
}
} // namespace
