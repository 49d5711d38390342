// A helicopter and an assault aeroplane shot down over the authored
// skirmish map fall to their wrecks through the game logic's commands 15
// and 16: two runs give the same state hashes frame by frame, and so does
// a run saved and loaded while the wrecks fall.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Model.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/animation/AircraftAnimation.h"
#include "game/units/unit/Unit.h"
#include "game/units/WorldStateHash.h"
#include "game/view/mission/ViewMission.h"
#include "AuthoredMapTestSupport.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int kFrames = 200;
// A body comes to rest on its own: the wreck waits for that, up to 200
// frames after touching down.
constexpr int kBodyFrames = 500;
constexpr int kShotDownAt = 4;

class AircraftWreckLockStepTest : public AuthoredMapTest
{
protected:
    struct Run
    {
        std::vector<uint64> Hashes;
        // The frame each aircraft became a wreck, and where.
        int WreckFrame[2] = {-1, -1};
        GPoint3 WreckAt[2];
        bool Dead[2] = {false, false};
        // The frame each touched down (command 15 carried out), and whether
        // its model had a falling body then.
        int LandedFrame[2] = {-1, -1};
        bool FellAsBody[2] = {false, false};
    };

    // physics: the world's scene runs physics, as the game's view has it
    // (the aircraft's "*collision" bodies exist); else the wrecks fall in
    // the logic.
    void Play(Run& out, int saveAt, bool physics = false)
    {
        Renew();
        if (physics)
        {
            Made.reset();
            Made = std::make_unique<GWorld>(0u, RootFrame, 0u, 1);
        }
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        // As the game's view goes on after loading: the terrain joins the
        // physics, so falling bodies land on it.
        if (physics)
            world.Initialize();
        int32 soldier = -1, tankIdx = -1;
        FindPlayersSoldierAndTank(world, soldier, tankIdx);
        ASSERT_GE(tankIdx, 0);
        const GPoint3 base = world.GetUnit(tankIdx)->Pos;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        const char* const names[2] = {"units/QZR - Aircraft/Transport Helicopter.unit",
                                      "units/QZR - Aircraft/Strike Plane.unit"};
        int32 aircraft[2];
        for (int i = 0; i < 2; ++i)
        {
            const GPoint3 at(base.x + 12.0f + 8.0f * float(i), 0.0f, base.z + 10.0f);
            aircraft[i] = world.CreateUnitForPlayer(i, names[i], at, 0.5f, 1.0f, -1, "");
            GUnit* unit = world.GetUnit(aircraft[i]);
            ASSERT_NE(unit, nullptr) << names[i];
            unit->InTheAir = true;
            unit->Pos.y = world.GetGroundHeight(at.x, at.z) + 14.0f + 4.0f * float(i);
            unit->Speed = GVector3(0.15f, 0.0f, 0.1f * float(i));
        }
        // The game view's presentation steps the scene's physics in lock
        // step with the logic, twice a logic frame.
        GViewPresentation presentation;
        auto logic = std::make_unique<GGameLogic>(world, nullptr, nullptr, physics ? &presentation : nullptr);
        auto mission = std::make_unique<GMission>(world, *logic, nullptr);
        std::string message;
        ASSERT_TRUE(mission->LoadScript(message)) << message;
        for (int frame = 0; frame < (physics ? kBodyFrames : kFrames); ++frame)
        {
            if (frame == saveAt)
            {
                auto* wreck = dynamic_cast<GWreckFallAnimation*>(world.GetUnit(aircraft[0])->GetAnimation());
                ASSERT_NE(wreck, nullptr);
                EXPECT_EQ(wreck->WreckPhase, 1) << "saved while falling";
                SaveAndRestartLogic(world, logic, mission, nullptr, physics ? &presentation : nullptr);
                ASSERT_FALSE(HasFatalFailure());
            }
            if (frame == kShotDownAt)
                for (int i = 0; i < 2; ++i)
                {
                    GUnit& unit = *world.GetUnit(aircraft[i]);
                    const GPoint3 from(unit.Pos.x - 20.0f, unit.Pos.y - 5.0f, unit.Pos.z);
                    unit.TakeDamage(1.0e6f, WEAPONTYPE_HE, -1, -1, from, 2, 1.0f);
                    ASSERT_TRUE(unit.Dying) << names[i];
                }
            logic->Update(2 * GGameLogic::kStepMicroseconds);
            out.Hashes.push_back(logic->HashState() ^ WorldStateHash(world, frame % 10 == 0));
            for (int i = 0; i < 2; ++i)
            {
                const GUnit* unit = world.GetUnit(aircraft[i]);
                if (unit != nullptr && out.LandedFrame[i] < 0)
                    if (auto* wreck = dynamic_cast<GWreckFallAnimation*>(unit->GetAnimation()))
                    {
                        if (wreck->WreckPhase == 1 && unit->GetModel() != nullptr && wreck->CollisionNode >= 0)
                            out.FellAsBody[i] = out.FellAsBody[i] || unit->GetModel()->HasRigidBody(wreck->CollisionNode);
                        if (wreck->WreckPhase >= 2)
                            out.LandedFrame[i] = frame;
                    }
                if (unit != nullptr && unit->IsWreck && out.WreckFrame[i] < 0)
                {
                    out.WreckFrame[i] = frame;
                    out.WreckAt[i] = unit->Pos;
                }
                out.Dead[i] = unit == nullptr || unit->Dead;
            }
        }
    }
};
} // namespace

TEST_F(AircraftWreckLockStepTest, ShotDownAircraftFallToTheSameWrecksAcrossASave)
{
    const auto units = UseAuthoredUnits();
    Run first, again, saved;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1));
    ASSERT_NO_FATAL_FAILURE(Play(again, -1));
    ASSERT_NO_FATAL_FAILURE(Play(saved, kShotDownAt + 15));
    for (int i = 0; i < 2; ++i)
    {
        // Falls of 14 and 18 units take about 40 and 47 frames; the two
        // commands follow in the frames after.
        EXPECT_GT(first.WreckFrame[i], kShotDownAt + 30) << i;
        EXPECT_LT(first.WreckFrame[i], kShotDownAt + 60) << i;
        EXPECT_TRUE(first.Dead[i]) << "dead 100 frames after the wreck";
        EXPECT_EQ(saved.WreckFrame[i], first.WreckFrame[i]);
        EXPECT_EQ(saved.WreckAt[i].x, first.WreckAt[i].x);
        EXPECT_EQ(saved.WreckAt[i].y, first.WreckAt[i].y);
    }
    EXPECT_EQ(first.Hashes, again.Hashes);
    EXPECT_EQ(first.Hashes, saved.Hashes);
}

// With the scene's physics, as in the game's view, the authored aircraft
// fall as their "*collision" bodies: each touches the ground well before
// the fall's 200 frames run out, becomes a wreck on the ground and is dead
// 100 frames later; two runs agree frame by frame. A game saved while they
// fall starts their bodies again at rest (the physics is not saved): they
// fall from there, touch down and become wrecks all the same.
TEST_F(AircraftWreckLockStepTest, ShotDownAircraftFallAsTheirBodies)
{
    const auto units = UseAuthoredUnits();
    constexpr int kSaveAt = kShotDownAt + 15;
    Run first, again, saved;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1, true));
    ASSERT_NO_FATAL_FAILURE(Play(again, -1, true));
    ASSERT_NO_FATAL_FAILURE(Play(saved, kSaveAt, true));
    GWorld& world = World();
    for (const Run* run : {&first, &saved})
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(std::string(run == &first ? "unsaved, " : "saved, ") + std::to_string(i));
            EXPECT_TRUE(run->FellAsBody[i]);
            ASSERT_GT(run->LandedFrame[i], kShotDownAt);
            EXPECT_LT(run->LandedFrame[i], (run == &first ? kShotDownAt : kSaveAt) + 150)
                << "touched down, not timed out";
            ASSERT_GT(run->WreckFrame[i], run->LandedFrame[i]);
            EXPECT_NEAR(run->WreckAt[i].y, world.GetGroundHeight(run->WreckAt[i].x, run->WreckAt[i].z), 2.5f);
            EXPECT_TRUE(run->Dead[i]) << "dead 100 frames after the wreck";
        }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(again.LandedFrame[i], first.LandedFrame[i]);
        EXPECT_EQ(again.WreckAt[i].x, first.WreckAt[i].x);
        EXPECT_EQ(again.WreckAt[i].z, first.WreckAt[i].z);
    }
    EXPECT_EQ(first.Hashes, again.Hashes);
}
