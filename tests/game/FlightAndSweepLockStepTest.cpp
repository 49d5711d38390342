// A mission script on the first campaign map that flies the camera along a
// curve, waits for the flight to end and then starts a satellite sweep: the
// flight's frames ("CFLT") and the sweep's ("SWEP") are saved with the game,
// so a game saved during the flight or during the sweep goes on with the
// same state hashes, frame by frame, as the uninterrupted run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/script/ScriptProject.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int32 kFlightMs = 4000;
constexpr int32 kFlightFrames = kFlightMs * 20 / 1000;
// The sweep ends when its band has left the minimap, 224 frames on.
constexpr int kSweepFrames = 224;
// The script's first tick comes at the end of the first second.
constexpr int kFirstTick = 19;
constexpr int kFrames = kFirstTick + kFlightFrames + kSweepFrames + 40;

Script::sParameter Constant(uint32 type, int32 data)
{
    Script::sParameter parameter;
    parameter.Source = 1;
    parameter.Value = Script::sValue::Make(type, data);
    return parameter;
}

Script::cAction Step(uint32 opcode, std::vector<Script::sParameter> params, int32 next)
{
    Script::cAction step;
    step.Opcode = opcode;
    step.Params = std::move(params);
    step.NextIfTrue = next;
    step.NextIfFalse = -1;
    return step;
}

// Once, on the first tick: fly curve 0 for four seconds (133), wait until
// the flight ends (164), start the sweep (149).
GArray<uint8> FlightThenSweepScript()
{
    Script::cProject project;
    project.Name = "Flight and sweep";
    Script::cTrigger opening;
    opening.Name = "Opening";
    opening.EventKind = 0;
    opening.Enabled = 1;
    opening.Actions = {Step(54, {}, 1),
                       Step(133, {Constant(Script::VT_CameraCurve, 0), Constant(Script::VT_Int, -1),
                                  Constant(Script::VT_Int, kFlightMs)},
                            2),
                       Step(164, {}, 3), Step(149, {}, -1)};
    project.Triggers.push_back(opening);
    GStreamBuffer block;
    EXPECT_EQ(project.Save(block), Script::OK);
    GArray<uint8> bytes;
    bytes.Resize(int32(block.GetSize()));
    block.Rewind();
    block.Read(bytes.GetData(), uint32(bytes.GetCount()));
    return bytes;
}

class FlightAndSweepLockStepTest : public AuthoredMapTest
{
protected:
    struct Run
    {
        std::vector<uint64> Hashes;
        int32 FlightStart = -1;
        int32 FlightLeftAtQuarter = -1;
        int32 SweepStart = -1;
        bool SweepOverAtEnd = false;
    };

    void Play(Run& out, int saveAt)
    {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kCampaignMaps[0])) << Log();
        GWorld& world = World();
        // The map's camera curve, as the curve library reads it with the map.
        const int32 curve = world.CameraCurves.Add();
        ASSERT_EQ(curve, 0);
        world.CameraCurves[curve].Duration = 10.0f;
        world.Scripts.Clear();
        world.Scripts.Add(FlightThenSweepScript());
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        for (int frame = 0; frame < kFrames; ++frame)
        {
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, saveAt, 20, out.Hashes));
            if (out.FlightStart < 0 && mission->CameraCurveTimeLeftMs() > 0)
                out.FlightStart = frame;
            if (out.FlightStart >= 0 && frame == out.FlightStart + kFlightFrames / 4)
                out.FlightLeftAtQuarter = mission->CameraCurveTimeLeftMs();
            if (out.SweepStart < 0 && logic->IsSatelliteSweepActive())
                out.SweepStart = frame;
        }
        out.SweepOverAtEnd = !logic->IsSatelliteSweepActive();
    }
};
} // namespace

TEST_F(FlightAndSweepLockStepTest, SavedDuringTheFlightOrTheSweepGoesOnAlike)
{
    const auto units = UseAuthoredUnits();
    Run first, again, inFlight, inSweep;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1));
    ASSERT_NO_FATAL_FAILURE(Play(again, -1));
    ASSERT_NO_FATAL_FAILURE(Play(inFlight, kFirstTick + kFlightFrames / 2));
    ASSERT_NO_FATAL_FAILURE(Play(inSweep, kFirstTick + kFlightFrames + kSweepFrames / 2));
    // The first tick flew the curve; the script waited for the four-second
    // flight, then the sweep ran its frames and ended within the run.
    EXPECT_GE(first.FlightStart, kFirstTick);
    EXPECT_LE(first.FlightStart, kFirstTick + 1);
    EXPECT_GT(first.FlightLeftAtQuarter, kFlightMs * 3 / 4 - 100);
    EXPECT_LE(first.FlightLeftAtQuarter, kFlightMs * 3 / 4);
    EXPECT_GE(first.SweepStart, first.FlightStart + kFlightFrames - 1);
    EXPECT_LE(first.SweepStart, first.FlightStart + kFlightFrames + 1);
    EXPECT_TRUE(first.SweepOverAtEnd);
    EXPECT_EQ(first.Hashes, again.Hashes);
    EXPECT_EQ(first.Hashes, inFlight.Hashes);
    EXPECT_EQ(first.Hashes, inSweep.Hashes);
    EXPECT_EQ(inFlight.SweepStart, first.SweepStart);
    EXPECT_EQ(inFlight.FlightLeftAtQuarter, first.FlightLeftAtQuarter);
}
