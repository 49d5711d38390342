// What the game logic's start does to the loaded map's units before the
// first frame: the orders they were given are checked and taken.
#include <gtest/gtest.h>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Target.h"
#include "tools/mapcontent/MapContent.h"

TEST_F(AuthoredMapTest, TheLogicsStartTakesTheUnitsQueuedOrdersBeforeTheFirstFrame)
{
    const auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    GWorld& world = World();
    int32 soldierIdx = -1, tankIdx = -1;
    FindPlayersSoldierAndTank(world, soldierIdx, tankIdx);
    ASSERT_GE(soldierIdx, 0);
    GUnit& soldier = *world.GetUnit(soldierIdx);
    // An order waiting in the queue before the logic starts.
    GTarget* move = new GTarget(TARGET_TASK_MOVE);
    move->SetPoint(GPoint3(soldier.Pos.x + 6.0f, soldier.Pos.y, soldier.Pos.z));
    soldier.AssignTarget(move, true);
    move->Release();
    ASSERT_EQ(soldier.PrimaryTarget, nullptr);

    GGameLogic logic(world, nullptr, nullptr, nullptr);
    EXPECT_EQ(logic.GetFrame(), 0u);
    ASSERT_NE(soldier.PrimaryTarget, nullptr);
    EXPECT_EQ(soldier.PrimaryTarget->Task, TARGET_TASK_MOVE);
    EXPECT_EQ(soldier.OrderQueue.GetCount(), 0);
    // Only a frame moves the unit.
    EXPECT_EQ(soldier.LastRefreshFrame, -1);
}
