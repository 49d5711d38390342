#include "LogicTestSupport.h"

namespace
{
using Step = GILogicSteps::Step;

std::vector<Step> StepsOfFrame(const RecordingSteps& steps, int32 frame)
{
    std::vector<Step> order;
    for (const auto& call : steps.Calls)
        if (call.second == frame)
            order.push_back(call.first);
    return order;
}

TEST_F(LogicTest, LogicFrameRunsItsStepsInTheBindingOrder)
{
    GGameLogic& logic = MakeLogic();
    for (int32 i = 0; i < 21; ++i)
        logic.Update(50000);
    const std::vector<Step> every = {
        GILogicSteps::kMusicFade,          GILogicSteps::kWeatherBlend,      GILogicSteps::kGroundHeights,
        GILogicSteps::kScriptClock,        GILogicSteps::kScriptTriggers,    GILogicSteps::kCiviliansObjective,
        GILogicSteps::kKeyFigureObjectives, GILogicSteps::kPositionHistory,
        GILogicSteps::kVisibility,         GILogicSteps::kPositionHistoryAndVans, GILogicSteps::kDebugDraw,
        // The units' own step runs here, in the world (not a hook).
        GILogicSteps::kAIGroups,           GILogicSteps::kUnitAnimations,
        GILogicSteps::kDoodadModes,        GILogicSteps::kDoodadAnimations,  GILogicSteps::kWires,
        GILogicSteps::kOrderStatus,        GILogicSteps::kGroundFlags,       GILogicSteps::kSearchGraph,
        GILogicSteps::kSectorChanges,
    };
    // No script second at frame 0; single player runs no mutators.
    EXPECT_EQ(StepsOfFrame(Steps, 0), every);
    EXPECT_EQ(StepsOfFrame(Steps, 1), every);
    std::vector<Step> second = every;
    second.insert(second.begin() + 3, GILogicSteps::kScriptSecond);
    EXPECT_EQ(StepsOfFrame(Steps, 20), second);
}

TEST_F(LogicTest, NetworkGameRunsTheSameHookedSteps)
{
    // The rules and computer players run inside the logic (see the rules'
    // tests); the hooked steps of a network frame are those of any frame.
    GLocalFrameExchange exchange(0);
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    for (int32 i = 0; i < 21; ++i)
        logic.Update(50000);
    for (const auto& call : Steps.Calls)
    {
        EXPECT_NE(call.first, GILogicSteps::kMutators);
        EXPECT_NE(call.first, GILogicSteps::kComputerPlayers);
    }
    EXPECT_EQ(StepsOfFrame(Steps, 0).size(), 20u);
    EXPECT_EQ(StepsOfFrame(Steps, 20).size(), 21u);
}

TEST_F(LogicTest, CooperativeGameRunsNoMutators)
{
    GLocalFrameExchange exchange(0, true);
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    logic.Update(50000);
    for (const auto& call : Steps.Calls)
        EXPECT_NE(call.first, GILogicSteps::kMutators);
}
} // namespace

// The map's loading reuses freed world indices at once; from the game
// logic's construction on, a freed index waits 100 logic frames, counted
// on the frame the logic stamps on the unit heap each frame.
TEST_F(LogicTest, FreedWorldIndicesWaitOneHundredLogicFrames)
{
    GHeapDRB<GUnit*>& heap = World().UnitHeap;
    EXPECT_EQ(heap.GetReuseDelay(), 0u);
    GGameLogic& logic = MakeLogic();
    EXPECT_EQ(heap.GetReuseDelay(), 100u);
    for (int32 i = 0; i < 10; ++i)
        logic.Update(50000);
    ASSERT_EQ(logic.GetFrame(), 10);
    EXPECT_EQ(heap.GetCurrentFrame(), 9u);
    // An empty slot freed now, at frame 9: taken again at frame 109, not
    // before.
    const int32 freed = heap.Add();
    heap.Remove(freed);
    struct Case
    {
        int32 RunTo;
        bool Reused;
    } cases[] = {{108, false}, {109, true}};
    for (const Case& c : cases)
    {
        while (logic.GetFrame() <= c.RunTo)
            logic.Update(50000);
        ASSERT_EQ(heap.GetCurrentFrame(), uint32(c.RunTo));
        const int32 index = heap.Add();
        EXPECT_EQ(index == freed, c.Reused) << "at frame " << c.RunTo;
        heap.Remove(index);
    }
}
