// The speeches of a running game on the first scenario, each through the
// code that asks for it (a vehicle lowered to the ground, a delivery's end,
// a helicopter's wreck landing, a loaded vehicle knocked out, an enemy's
// grenade, an attack order), the game logic and the mission, played by the
// mission's sound presentation through the sound system into its WAV
// recorder: each is heard, and is the line the build spoke for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "core/base/ByteOrder.h"
#include "engine/sound/SoundMixer.h"
#include "engine/sound/SoundSys.h"
#include "game/logic/frame/LogicSelection.h"
#include "game/mission/MissionSound.h"
#include "game/units/animation/AircraftAnimation.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/UnitKinds.h"
#include "support/FakeTimer.h"

namespace
{
class SpokenEventsTest : public AuthoredMapTest
{
protected:
    void TearDown() override
    {
        SetSelectionLogic(nullptr);
        Selection.reset();
        Mission.reset();
        Logic.reset();
        Presentation.reset();
        Mixer.reset();
        if (Sound != nullptr)
            Sound->Release();
        Units.reset();
        AuthoredMapTest::TearDown();
    }

    // The first scenario with its game logic and mission, the local
    // player 0 a human; the mission speaks through the sound system's WAV
    // recorder, mixed on this thread.
    void StartGame()
    {
        Units = UseAuthoredUnits();
        ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
        World().SetLocalPlayer(0);
        World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        Sound = new GSoundSys();
        Sound->SetOutputFormat(GSoundSys::DeviceWavRecorder, 2);
        Mixer = std::make_unique<GSoundMixer>(*Sound);
        ASSERT_TRUE(Mixer->Pass());
        Presentation = std::make_unique<GMissionSoundPresentation>(Sound, Clock.Timer);
        Logic = std::make_unique<GGameLogic>(World(), nullptr, nullptr, nullptr);
        Mission = std::make_unique<GMission>(World(), *Logic, Presentation.get());
        Mission->PreloadSpeechSounds();
        // Fire warnings come at least 300 frames apart (the first one 300
        // frames after the start): the last one here came 1,000 frames
        // before this frame 0. The selection speaks through the logic as the
        // game view installs it.
        Logic->LastFireWarningFrame = 0u - 1000u;
        Selection = std::make_unique<GLogicSelection>(*Logic);
        SetSelectionLogic(Selection.get());
    }

    // A unit on the ground at (x, z).
    int32 MakeUnit(const char* file, float x, float z, int32 player)
    {
        const int32 index = World().CreateUnitForPlayer(player, file, GPoint3(x, 0.0f, z), 0.0f, 1.0f, -1, nullptr);
        EXPECT_GE(index, 0) << file;
        return index;
    }

    // What the recorder hears over `seconds` after `speak` runs, the
    // listener standing at `at`; the mission's speech queue is played as
    // each rendered frame plays it. Every case starts past the time-outs of
    // the cases before.
    std::vector<double> Hear(const GPoint3& at, const std::function<void()>& speak, double seconds = 2.5)
    {
        Clock.Timer.AddOffset(30000000);
        Mission->SpeechQueue.clear();
        Sound->SetListener(GVector3(at.x, at.y, at.z), GVector3(0.0f, 0.0f, 1.0f), GVector3(0.0f, 1.0f, 0.0f));
        const std::string file = Dir / "heard.wav";
        Sound->Record2(file.c_str());
        speak();
        for (double t = 0.0; t < seconds; t += 0.05)
        {
            Mission->RefreshSpeechQueue();
            Sound->AdvanceTime(50000);
            Clock.Timer.AddOffset(50000);
            EXPECT_TRUE(Mixer->Pass());
        }
        Sound->Record2(nullptr);
        const std::string bytes = ReadWholeFile(file);
        std::vector<double> left;
        for (size_t at = 44; at + 3 < bytes.size(); at += 4)
            left.push_back(double(int16(LoadU16(reinterpret_cast<const uint8*>(bytes.data()) + at))));
        return left;
    }

    // The samples of a speech line the build wrote (16-bit mono at 11,025
    // a second).
    static std::vector<double> Line(const std::string& path)
    {
        const std::string bytes = ReadWholeFile(kBuildData + "/" + path);
        std::vector<double> samples;
        for (size_t at = 44; at + 1 < bytes.size(); at += 2)
            samples.push_back(double(int16(LoadU16(reinterpret_cast<const uint8*>(bytes.data()) + at))));
        return samples;
    }

    // The game started, and the local player's first soldier and where he
    // stands.
    void StartBesideThePlayersSoldier(int32& soldier, GPoint3& place)
    {
        StartGame();
        int32 unused = -1;
        FindPlayersSoldierAndTank(World(), soldier, unused);
        ASSERT_GE(soldier, 0);
        place = World().GetUnit(soldier)->Pos;
    }

    FakeTimer Clock;
    std::unique_ptr<GAuthoredUnits> Units;
    GSoundSys* Sound = nullptr;
    std::unique_ptr<GSoundMixer> Mixer;
    std::unique_ptr<GMissionSoundPresentation> Presentation;
    std::unique_ptr<GGameLogic> Logic;
    std::unique_ptr<GLogicSelection> Selection;
    std::unique_ptr<GMission> Mission;
};

// How long the heard sound stays above a whisper, in seconds at the
// recorder's rate.
double HeardSeconds(const std::vector<double>& heard, double rate)
{
    size_t first = heard.size(), last = 0;
    for (size_t i = 0; i < heard.size(); ++i)
        if (std::abs(heard[i]) > 300.0)
        {
            first = std::min(first, i);
            last = i;
        }
    return first < heard.size() ? double(last - first) / rate : 0.0;
}

TEST_F(SpokenEventsTest, EachSpeechIsHeardThroughItsCaller)
{
    int32 soldier = -1;
    GPoint3 place;
    ASSERT_NO_FATAL_FAILURE(StartBesideThePlayersSoldier(soldier, place));
    const int32 tank = MakeUnit("units/QZR - Vehicles/Tank.unit", place.x + 25.0f, place.z, 0);
    const int32 rate = 44100;
    ASSERT_EQ(Sound->GetDeviceType(), GSoundSys::DeviceWavRecorder);

    struct Case
    {
        const char* Name;
        // The line's file under the build's data, and its caller.
        std::string Path;
        std::function<void()> Speak;
    };
    std::vector<Case> cases;
    std::string path;
    const auto side = [&path](const char* stem) {
        // The local player's side (race 0) hears its headquarters.
        EXPECT_TRUE(GMission::BuildSpeechPath(SVFACT_IRAQ, SVUNIT_NARRATOR, 0, GMission::FindSpeechEvent(stem), 1,
                                              path));
        return path;
    };
    const auto own = [&path](const GUnit& unit, const char* stem) {
        EXPECT_TRUE(GMission::BuildSpeechPath(unit.GetPrototype()->VoiceFaction, unit.GetPrototype()->VoiceUnit, 0,
                                              GMission::FindSpeechEvent(stem), 1, path));
        return path;
    };

    const int32 truck = MakeUnit("units/QZR - Vehicles/Truck.unit", place.x + 12.0f, place.z, 0);
    cases.push_back({"a vehicle lowered to the ground", side("VehicleDeployed"),
                     [&] { World().GetUnit(truck)->SayVehicleDeployed(); }});
    cases.push_back({"a delivery's last passenger down", side("DeploymentComplete"), [&] {
                         auto& vehicle = dynamic_cast<GVehicleUnit&>(*World().GetUnit(truck));
                         vehicle.PassengersDescendState = 0;
                         vehicle.NextDescendUnitIdx = -1;
                         vehicle.RefreshPassengersDescend();
                     }});
    const int32 loaded = MakeUnit("units/QZR - Vehicles/Truck.unit", place.x - 12.0f, place.z, 0);
    cases.push_back({"a loaded vehicle knocked out", side("VehicleLost"), [&] {
                         auto& vehicle = dynamic_cast<GVehicleUnit&>(*World().GetUnit(loaded));
                         const int32 crew = MakeUnit("units/QZR - Infantry/Crew.unit", vehicle.Pos.x, vehicle.Pos.z, 0);
                         ASSERT_TRUE(vehicle.StoreUnit(crew));
                         vehicle.BecomeNonUsable(-1, false);
                     }});
    const int32 grenadier = MakeUnit("units/QZR - Infantry/Infantry.unit", place.x, place.z + 20.0f, 1);
    cases.push_back({"an enemy's grenade", own(*World().GetUnit(soldier), "FC_Grenade"), [&] {
                         const GGunner* grenade = nullptr;
                         for (const GGunner* gunner : World().GetUnit(grenadier)->GetGunners())
                             if (gunner != nullptr && gunner->GetOwnPrototype()->GunnerType == GUNNERTYPE_HAND_GRENADE)
                                 grenade = gunner;
                         ASSERT_NE(grenade, nullptr);
                         grenade->WarnOfIncomingFire(*World().GetUnit(soldier));
                     }});
    cases.push_back({"an attack order", own(*World().GetUnit(tank), "Attack"), [&] {
                         GTarget* target = new GTarget(TARGET_TASK_ATTACK);
                         target->SetUnit(grenadier);
                         target->MouseTarget = true;
                         World().GetUnit(tank)->TakeOrder(target);
                         target->Release();
                     }});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Path.empty());
        const std::vector<double> line = Line(c.Path);
        ASSERT_GT(line.size(), 1000u) << c.Path;
        const GPoint3 at = c.Name == std::string("an enemy's grenade") ? World().GetUnit(soldier)->Pos : place;
        const std::vector<double> heard = Hear(at, c.Speak);
        // The line is heard as long as it lasts (give or take its quiet
        // ends): the whole of this line, not a click or another line.
        const double seconds = double(line.size()) / 11025.0;
        EXPECT_NEAR(HeardSeconds(heard, rate), HeardSeconds(line, 11025.0), 0.15 + 0.1 * seconds) << c.Path;
    }
}

// The pilot-down line is asked for by the helicopter's wreck as it lands,
// for the wreck itself, which is dying: the queue removes every line of a
// dying unit before it plays (the queue's own rule), so only the side's
// "aircraft lost" line, asked for as the helicopter started dying, is
// heard, though the pilot-down recording is there.
TEST_F(SpokenEventsTest, APilotDownLineOfTheDyingWreckIsDroppedByTheQueue)
{
    int32 soldier = -1;
    GPoint3 place;
    ASSERT_NO_FATAL_FAILURE(StartBesideThePlayersSoldier(soldier, place));
    const int32 heli = MakeUnit("units/QZR - Aircraft/Transport Helicopter.unit", place.x, place.z + 30.0f, 0);
    GUnit& wreck = *World().GetUnit(heli);
    std::string pilotDown, aircraftLost;
    ASSERT_TRUE(GMission::BuildSpeechPath(wreck.GetPrototype()->VoiceFaction, wreck.GetPrototype()->VoiceUnit, 0,
                                          GMission::FindSpeechEvent("PilotDown"), 1, pilotDown));
    ASSERT_TRUE(GMission::BuildSpeechPath(SVFACT_IRAQ, SVUNIT_NARRATOR, 0, GMission::FindSpeechEvent("AircraftLost"),
                                          1, aircraftLost));
    EXPECT_GT(Line(pilotDown).size(), 1000u) << pilotDown;
    auto* fall = dynamic_cast<GWreckFallAnimation*>(wreck.GetAnimation());
    ASSERT_NE(fall, nullptr);
    const std::vector<double> heard = Hear(wreck.Pos, [&] {
        wreck.StartDying(-1);
        fall->WreckPhase = 2;
        fall->FinishWreckLanding(wreck.Pos);
        EXPECT_TRUE(wreck.Dying);
        std::vector<std::string> queued;
        for (const GSpeechQueueItem& item : Mission->SpeechQueue)
            queued.push_back(item.Path);
        EXPECT_EQ(queued, (std::vector<std::string>{aircraftLost, pilotDown})) << "both lines are asked for";
    });
    EXPECT_TRUE(Mission->SpeechQueue.empty());
    // One line heard, as long as the side's.
    EXPECT_NEAR(HeardSeconds(heard, 44100), HeardSeconds(Line(aircraftLost), 11025.0), 0.25);
}
} // namespace
