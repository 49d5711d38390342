#include "LogicTestSupport.h"

namespace
{
struct ClockCase
{
    int32 Speed;
    int64 Elapsed;
    int32 Frames;        // logic frames run
    int64 Accumulator;   // left over
    int32 StepPhase;
};

TEST_F(LogicTest, ClockScalesRealTimeIntoStepsAndCaps)
{
    const ClockCase cases[] = {
        {1, 50000, 1, 0, 0},
        {1, 37500, 0, 12500, 1},
        {2, 50000, 2, 0, 0},
        // A long stall yields at most Speed x 4 steps.
        {1, 5000000, 2, 0, 0},
        {8, 5000000, 16, 0, 0},
        {2, 1000000, 4, 0, 0},
    };
    for (const ClockCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "speed " << c.Speed << " elapsed " << c.Elapsed);
        Logic.reset();
        GGameLogic& logic = MakeLogic();
        logic.SetSpeed(c.Speed);
        Presentation = RecordingPresentation();
        logic.Update(c.Elapsed);
        EXPECT_EQ(logic.GetFrame(), c.Frames);
        EXPECT_EQ(logic.GetAccumulator(), c.Accumulator);
        EXPECT_EQ(logic.GetStepPhase(), c.StepPhase);
        // Physics once per step; the scene gets the whole scaled time.
        EXPECT_EQ(Presentation.Physics, c.Frames * 2 + c.StepPhase);
        EXPECT_EQ(Presentation.SceneTime, c.Elapsed * c.Speed);
        EXPECT_EQ(Presentation.Camera, 1);
    }
}

TEST_F(LogicTest, PausedClockRunsTheNetworkButNoStep)
{
    GGameLogic& logic = MakeLogic();
    logic.SetSpeed(0);
    const int32 processed = logic.GetProcessedFrames();
    logic.CmdSetShareVision(true);
    logic.Update(100000);
    // The command is applied at once, but no logic frame runs.
    EXPECT_EQ(logic.GetProcessedFrames(), processed + 1);
    EXPECT_EQ(World().GetPlayer(World().GetLocalPlayerField()).SharedControl, 1);
    EXPECT_EQ(logic.GetFrame(), 0);
    EXPECT_EQ(Presentation.Physics, 0);
    EXPECT_EQ(Presentation.SceneTime, 0);
    EXPECT_EQ(Presentation.Camera, 1);
}

// A change of speed asked with the sounds and the video clock hands the
// pause, or its end, to the presentation once; the same speed again, or a
// change without them (a map or saved game just loaded), hands nothing.
TEST_F(LogicTest, ASpeedChangeTakesTheSoundsAndTheVideoClockAlongOnlyWhenAsked)
{
    GGameLogic& logic = MakeLogic();
    struct Case
    {
        const char* What;
        int32 Speed;
        bool Along;
        std::vector<bool> Handed;
    } const cases[] = {
        {"pause", 0, true, {true}},
        {"paused again", 0, true, {}},
        {"resumed without them", 1, false, {}},
        {"paused without them", 0, false, {}},
        {"fast forward out of the pause", 2, true, {false}},
        {"from one running speed to another", 1, true, {false}},
        {"the same speed", 1, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Presentation.Pauses.clear();
        logic.SetSpeed(c.Speed, c.Along);
        EXPECT_EQ(logic.GetSpeed(), c.Speed);
        EXPECT_EQ(Presentation.Pauses, c.Handed);
    }
}

// The pause key steps a paused game by hand: each step is half a logic
// frame with one physics step, two make the frame, and the game stays
// paused.
TEST_F(LogicTest, APausedGameStepsByHandHalfALogicFrameAtATime)
{
    GGameLogic& logic = MakeLogic();
    logic.SetSpeed(0);
    Presentation = RecordingPresentation();
    const struct
    {
        int32 Frame, Phase, Physics;
    } after[] = {{0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {2, 0, 4}};
    for (const auto& a : after)
    {
        EXPECT_TRUE(logic.Step());
        EXPECT_EQ(logic.GetFrame(), a.Frame);
        EXPECT_EQ(logic.GetStepPhase(), a.Phase);
        EXPECT_EQ(Presentation.Physics, a.Physics);
    }
    EXPECT_EQ(logic.GetSpeed(), 0);
}

TEST_F(LogicTest, WaitingNetworkStepKeepsOnePendingStepAndRunsDialogsOnce)
{
    GLocalFrameExchange exchange(0);
    exchange.AddRecordedPeer(1);
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    // Frame 0 of the peer has not arrived: the second half waits.
    logic.Update(50000);
    EXPECT_EQ(logic.GetFrame(), 0);
    EXPECT_EQ(logic.GetAccumulator(), GGameLogic::kStepMicroseconds);
    EXPECT_EQ(logic.GetStepPhase(), 1);
    EXPECT_EQ(Presentation.Physics, 1);
    logic.Update(10000);
    logic.Update(10000);
    EXPECT_EQ(logic.GetFrame(), 0);
    // Retried half-steps do not send the local frame again, nor run the
    // dialog queue again.
    EXPECT_EQ(exchange.GetSentFrames().size(), 1u);
    EXPECT_EQ(Presentation.Dialogs, 1);
}
} // namespace
