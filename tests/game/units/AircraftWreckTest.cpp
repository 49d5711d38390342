// A shot-down helicopter or assault aeroplane falls to its wreck: the
// fall frame by frame (this world's scene runs no physics, so the models'
// "*collision" bodies are never made and the logic moves them), command 15
// where it touched down and command 16 where it rests, each sent again
// every frame until it is carried out and ignored once its phase is over,
// the wreck with its loss counted once, and the fall through a save in the
// middle.

#include <cmath>
#include <vector>

#include "VehicleWorldTestSupport.h"
#include "core/io/Stream.h"
#include "engine/scene/Model.h"
#include "game/units/animation/AircraftAnimation.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/WorldStateHash.h"

using namespace VehicleWorld;

namespace
{
constexpr float kGravity = 0.01635f;
const char* const kHelicopter = "units/QZR - Aircraft/Transport Helicopter.unit";
const char* const kStrikePlane = "units/QZR - Aircraft/Strike Plane.unit";
} // namespace

class AircraftWreckTest : public VehicleWorldTest
{
protected:
    GUnit& Flying(const char* name, float height, const GVector3& speed)
    {
        GUnit& unit = Make(name, 60.0f, 60.0f);
        unit.InTheAir = height > 0.0f;
        unit.Pos.y = height;
        unit.Speed = speed;
        return unit;
    }
    static GWreckFallAnimation& Wreck(GUnit& unit)
    {
        auto* wreck = dynamic_cast<GWreckFallAnimation*>(unit.GetAnimation());
        EXPECT_NE(wreck, nullptr);
        return *wreck;
    }
    // What the game logic does with the commands sent in the last frame:
    // every machine carries them out.
    void Deliver()
    {
        const std::vector<FrameLogic::WreckPhaseSent> sent = std::move(Logic.WreckPhasesSent);
        Logic.WreckPhasesSent.clear();
        for (const auto& command : sent)
            if (GUnit* unit = World().GetUnit(command.Unit))
            {
                if (command.Phase == 1)
                    unit->GetAnimation()->MoveToPointAndLand(command.Point);
                else
                    unit->GetAnimation()->FinishWreckLanding(command.Point);
            }
    }
};

// Killed in the air it keeps its speed over the ground and falls under the
// ground's gravity, the height after n frames h - g n (n + 1) / 2; the
// frame it reaches the ground it asks for command 15 at that point. On the
// ground it asks at once.
TEST_F(AircraftWreckTest, AKilledAircraftFallsUnderGravityAndTouchesDownWhereItReachesTheGround)
{
    const struct
    {
        const char* Name;
        float Height;
        GVector3 Speed;
    } cases[] = {
        {kHelicopter, 20.0f, GVector3(0.2f, 0.0f, 0.0f)},
        {kStrikePlane, 12.0f, GVector3(0.0f, 0.1f, 0.5f)},
        {kHelicopter, 0.0f, GVector3(0.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        FreshWorld(0.0f, 0.0f, 0.0f);
        Logic.WreckPhasesSent.clear();
        GUnit& unit = Flying(c.Name, c.Height, c.Speed);
        unit.StartDying(-1);
        ASSERT_EQ(Wreck(unit).WreckPhase, 1) << c.Name;
        EXPECT_EQ(unit.DyingCounter, -1) << "dying until the wreck rests";
        int frames = 0;
        float vy = c.Speed.y, y = c.Height;
        while (Logic.WreckPhasesSent.empty() && frames < 300)
        {
            Step();
            ++frames;
            vy -= kGravity;
            y = std::max(0.0f, y + vy);
            if (Logic.WreckPhasesSent.empty())
            {
                ASSERT_NEAR(unit.Pos.y, y, 1e-3f) << c.Name << " frame " << frames;
                ASSERT_NEAR(unit.Pos.x, 60.0f + c.Speed.x * float(frames), 1e-3f);
                ASSERT_NEAR(unit.Pos.z, 60.0f + c.Speed.z * float(frames), 1e-3f);
                ASSERT_NEAR(unit.GetModel()->GetPosition().y, unit.Pos.y, 1e-4f) << "the model falls with it";
            }
        }
        ASSERT_EQ(Logic.WreckPhasesSent.size(), 1u) << c.Name;
        const auto& sent = Logic.WreckPhasesSent[0];
        EXPECT_EQ(sent.Phase, 1);
        EXPECT_EQ(sent.Unit, unit.WorldIdx);
        EXPECT_FLOAT_EQ(sent.Point.y, 0.0f) << "on the ground";
        EXPECT_NEAR(sent.Point.x, 60.0f + c.Speed.x * float(frames), 1e-3f);
        EXPECT_EQ(y, 0.0f) << c.Name << " reached the ground in frame " << frames;
        if (c.Height == 0.0f)
        {
            EXPECT_EQ(frames, 1);
        }
    }
}

// The commands go out every frame until they come back; a repeated one
// finds its phase over. The wreck: rotors hidden, a wreck of the vehicle
// kind, the loss counted once, dead 100 frames later.
TEST_F(AircraftWreckTest, CommandsFifteenAndSixteenEndTheFallOnceAndLeaveAWreck)
{
    GUnit& heli = Flying(kHelicopter, 6.0f, GVector3(0.1f, 0.0f, 0.0f));
    GWreckFallAnimation& wreck = Wreck(heli);
    const int32 before = World().GetPlayer(0).VehiclesLost;
    heli.StartDying(-1);
    while (Logic.WreckPhasesSent.empty())
        Step();
    // Two frames pass before the command comes back: it goes out in each.
    Step();
    Step();
    ASSERT_EQ(Logic.WreckPhasesSent.size(), 3u);
    for (const auto& sent : Logic.WreckPhasesSent)
        EXPECT_EQ(sent.Phase, 1);
    const GVector3 landing = Logic.WreckPhasesSent[0].Point;
    Deliver();
    EXPECT_EQ(wreck.WreckPhase, 2);
    EXPECT_EQ(heli.Pos.x, landing.x);
    EXPECT_EQ(heli.Pos.y, landing.y);
    EXPECT_EQ(heli.Speed.y, 0.0f);
    wreck.MoveToPointAndLand(GPoint3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(heli.Pos.x, landing.x) << "a repeated command 15 changes nothing";
    EXPECT_EQ(wreck.WreckPhase, 2);

    // Without a body nothing moves on: the next frame asks for command 16.
    Step();
    ASSERT_EQ(Logic.WreckPhasesSent.size(), 1u);
    EXPECT_EQ(Logic.WreckPhasesSent[0].Phase, 2);
    Deliver();
    EXPECT_EQ(wreck.WreckPhase, 3);
    EXPECT_TRUE(heli.IsWreck);
    EXPECT_EQ(heli.DyingCounter, 100);
    EXPECT_EQ(World().GetPlayer(0).VehiclesLost, before + 1) << "the loss counted once";
    wreck.FinishWreckLanding(GPoint3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(World().GetPlayer(0).VehiclesLost, before + 1) << "not again";
    GIModel& model = *heli.GetModel();
    for (const char* rotor : {"rotor1", "rotor2"})
        if (const int32 node = model.FindNode(rotor); node >= 0)
        {
            EXPECT_FALSE(model.IsNodeVisible(node)) << rotor;
        }
    wreck.FinishWreckLanding(GPoint3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(heli.Pos.x, landing.x) << "a repeated command 16 changes nothing";
    // Once dead the wreck is taken off the world (the unit is gone: ask the
    // world by index).
    const int32 index = heli.WorldIdx;
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_EQ(World().GetUnit(index), nullptr);
    EXPECT_TRUE(Logic.WreckPhasesSent.empty()) << "nothing more goes out";
}

// The fall is lock-step state: two runs agree frame by frame, and a game
// saved while the wreck falls goes on as the one never saved.
TEST_F(AircraftWreckTest, AFallingWreckRunsTheSameTwiceAndThroughASave)
{
    constexpr int kFrames = 90;
    constexpr int kSaveAt = 15;
    auto start = [&]() {
        FreshWorld(2.0f, 0.02f, 0.0f);
        World().SetRandomSeed(77);
        Logic.Frame = 1000;
        Logic.WreckPhasesSent.clear();
        GUnit& heli = Flying(kHelicopter, 25.0f, GVector3(0.3f, 0.05f, -0.1f));
        Flying(kStrikePlane, 18.0f, GVector3(-0.4f, 0.0f, 0.2f)).StartDying(-1);
        heli.StartDying(-1);
    };
    auto frames = [&](std::vector<uint64>& hashes, int from, int to) {
        for (int frame = from; frame < to; ++frame)
        {
            Deliver();
            Step();
            hashes.push_back(WorldStateHash(World()));
        }
    };
    std::vector<uint64> first, second, resumed;
    for (auto* run : {&first, &second})
    {
        start();
        frames(*run, 0, kFrames);
    }
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(first[size_t(i)], second[size_t(i)]) << "frame " << i;
    for (int32 i = 0; i < 2; ++i)
        EXPECT_TRUE(World().GetUnit(i) != nullptr && World().GetUnit(i)->IsWreck) << "unit " << i;

    start();
    frames(resumed, 0, kSaveAt);
    ASSERT_EQ(Wreck(*World().GetUnit(0)).WreckPhase, 1) << "saved while falling";
    const auto pending = Logic.WreckPhasesSent;
    GWorld& loaded = SaveAndReloadUnits(2.0f, 0.02f, 0.0f, [&] { Logic.WreckPhasesSent = pending; });
    EXPECT_EQ(WorldStateHash(loaded), resumed.back());
    frames(resumed, kSaveAt, kFrames);
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(resumed[size_t(i)], first[size_t(i)]) << "frame " << i;
}
