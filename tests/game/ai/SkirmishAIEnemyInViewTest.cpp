// A computer player's main group that knows an enemy it never engages: the
// group stays in its fight while its player sees that enemy within the
// defence range and the flight radius, and the computer player orders
// only idle groups, so it waits there. It goes on to the open flag once
// the enemy is out of sight or out of that range.

#include <vector>

#include "AIGroupTestSupport.h"
#include "game/ai/SkirmishAI.h"
#include "game/world/base/GameVariables.h"

namespace
{
const char* const kRifleman = "units/Rifleman.unit";
const char* const kFlag = "units/Flag.unit";

class SkirmishAIEnemyInViewTest : public AIGroupTest
{
protected:
    void Started() override
    {
        AIGroupTest::Started();
        AddFlagKind(kFlag, 100);
        GGameVariables& v = GetGameVariables();
        v.AIGRoupDefenseRadius = 80.0f;
        v.AIGroupEnemyFledRadius = 100.0f;
        v.AIGroupEnemySearchRadius = 5.0f;
    }
    void TearDown() override
    {
        AI.reset();
        AIGroupTest::TearDown();
    }
    std::unique_ptr<GSkirmishAI> AI;
};

// The main group at (40, 40), an open flag at (150, 150) and an idle
// soldier of a third team that it learnt of when he fired on it: while
// its player sees him within 80 + 100 of the group, the group stays in
// the fight and keeps its start task; out of sight or out of that range,
// the fight ends after its ten quiet updates and the next idle second
// sends the group to the flag.
TEST_F(SkirmishAIEnemyInViewTest, AGroupThatSeesAnEnemyItNeverEngagesWaitsInItsFight)
{
    struct Case
    {
        const char* What;
        float EnemyX;
        bool Seen;
        bool Waits;
    };
    const std::vector<Case> cases = {
        {"seen within the range", 200.0f, true, true},
        {"out of sight", 200.0f, false, false},
        {"seen beyond the range", 230.0f, true, false},
    };
    for (const Case& c : cases)
    {
        AI.reset();
        Mission.reset();
        Logic.reset();
        Made.reset();
        GetAIGroupSet().ClearGroups();
        Start();
        GPlayer& own = World().GetPlayer(0);
        own.SlotState = 1;
        World().GetPlayer(2).ControllerType = CONTROLLER_HUMAN;
        World().GetPlayer(2).Team = 3;
        World().GetPlayer(2).SlotState = 1;
        Create(kRifleman, 38.0f, 40.0f);
        Create(kRifleman, 42.0f, 40.0f);
        const int32 flag = Create(kFlag, 150.0f, 150.0f, 1);
        Unit(flag).Abandoned = false;
        const int32 enemy = Create(kRifleman, c.EnemyX, 40.0f, 2);
        AI = std::make_unique<GSkirmishAI>(0);
        AI->Initialize();
        GWAIGroup& main = Group(AI->Slots[GSkirmishAI::kMainSlot].group);
        ASSERT_EQ(main.Task.task, AIC_SET_BASE) << c.What;
        // He fired on the group once: it marks him and fights.
        main.MarkEnemiesNear(enemy);
        main.Status = AIS_FIGHT;
        Unit(enemy).SeenByPlayer[0] = c.Seen;
        // A minute of group updates, the computer player's orders once a
        // second. The members stand on their base point, so a move there
        // ends at once (no logic frame runs here).
        bool leftTheFight = false;
        for (int32 second = 0; second < 60; ++second)
        {
            main.Update();
            leftTheFight = leftTheFight || main.Status != AIS_FIGHT;
            if (main.Task.task == AIC_SET_BASE)
                for (int32 member : main.Members)
                {
                    Unit(member).ClearPrimaryTarget();
                    Unit(member).ClearCurrentTarget();
                }
            AI->UpdateOrders();
        }
        EXPECT_EQ(leftTheFight, !c.Waits) << c.What;
        if (c.Waits)
        {
            EXPECT_EQ(main.Task.task, AIC_SET_BASE) << c.What;
            EXPECT_EQ(main.EnemyIndices.GetCount(), 1) << c.What;
        }
        else
        {
            EXPECT_EQ(main.Task.task, AIC_SET_BASE_COMBAT) << c.What;
            EXPECT_FLOAT_EQ(main.Task.target.x, 150.0f) << c.What;
            EXPECT_FLOAT_EQ(main.Task.target.y, 150.0f) << c.What;
        }
    }
}
} // namespace
