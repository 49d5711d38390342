// The effects that last while a unit is in a state, on the authored
// skirmish map with the game's logic frames: a driving tank raises its dust
// on its model and ends it when it stands, a hurt tank smokes and burns on
// its body by its damage stage, a wreck smokes on the wreck's model until it
// goes, the dig-in earth flies off the body, and the tank gun's direct hits
// burst where they strike. None of it changes the game: a run whose scene
// shows no effects hashes the same.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/AuthoredMapTestSupport.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/RunningGame.h"
#include "game/units/gunners/UnitEffects.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/UnitLastingEffects.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
using Lasting = GUnitLastingEffects;

class LastingEffectsTest : public AuthoredMapTest
{
protected:
    void TearDown() override
    {
        EndRun();
        // The prototypes give their resources back while the engine runs.
        Units.reset();
        AuthoredMapTest::TearDown();
    }
    // The held effects go back before the scene that owns them.
    void EndRun()
    {
        for (GEffect* kept : Kept)
            kept->Release();
        Kept.clear();
        Mission.reset();
        Logic.reset();
        Steps.reset();
        Hashes.clear();
        Frame = 0;
    }
    // The skirmish map with the game's logic; the index of player 0's tank.
    int32 Start(bool effectsShown = true)
    {
        EndRun();
        if (Units == nullptr)
            Units = UseAuthoredUnits();
        Renew();
        // Before the map loads, as the headless runner does.
        static_cast<GScene*>(GetWorldScene())->SetEffectsDrawn(effectsShown);
        EXPECT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        int32 soldier = -1, tank = -1;
        FindPlayersSoldierAndTank(world, soldier, tank);
        EXPECT_GE(tank, 0);
        Steps = std::make_unique<GGameLogicSteps>(world);
        StartLogicAndMission(world, Logic, Mission, Steps.get());
        return tank;
    }
    // Frames of the logic; their hashes join Hashes.
    void Play(int frames)
    {
        for (int i = 0; i < frames; ++i)
            PlayHashedFrame(World(), Logic, Mission, Frame++, -1, 20, Hashes, {}, Steps.get());
    }
    void Drive(GUnit& tank, float east)
    {
        GTarget* target = new GTarget(TARGET_TASK_MOVE);
        target->SetGroundPoint(World(), GPoint2(tank.Pos.x + east, tank.Pos.z));
        tank.AssignTarget(target, false);
        target->Release();
    }
    // A running effect of the group, held by the test so that it can be
    // looked at after the unit let it go.
    GEffect* Keep(const GUnit& unit, Lasting::Group group, int32 index = 0)
    {
        if (unit.LastingEffects == nullptr || unit.LastingEffects->GetRunning(group).GetCount() <= index)
            return nullptr;
        auto* effect = static_cast<GEffect*>(unit.LastingEffects->GetRunning(group)[index]);
        effect->AddRef();
        Kept.push_back(effect);
        return effect;
    }
    static std::string File(const GEffect* effect) { return effect->Prototype->FileName.CStr(); }
    static bool AllStopped(const GEffect& effect)
    {
        for (int i = effect.Components.FindNextUsed(-1); i >= 0; i = effect.Components.FindNextUsed(i))
            if (!effect.Components[i]->Stopped)
                return false;
        return true;
    }
    static int32 Count(const GUnit& unit, Lasting::Group group)
    {
        return unit.LastingEffects == nullptr ? 0 : unit.LastingEffects->GetRunning(group).GetCount();
    }

    std::unique_ptr<GAuthoredUnits> Units;
    std::unique_ptr<GGameLogicSteps> Steps;
    std::unique_ptr<GGameLogic> Logic;
    std::unique_ptr<GMission> Mission;
    std::vector<uint64> Hashes;
    std::vector<GEffect*> Kept;
    int Frame = 0;
};
} // namespace

TEST_F(LastingEffectsTest, ADrivingTankRaisesDustOnItsModelUntilItStands)
{
    const int32 tankIdx = Start();
    GUnit& tank = *World().GetUnit(tankIdx);
    Play(5);
    EXPECT_EQ(Count(tank, Lasting::kMoveGroup), 0) << "a tank that stands raises none";

    Drive(tank, 24.0f);
    Play(30);
    ASSERT_NE(tank.LastingEffects, nullptr);
    EXPECT_EQ(tank.LastingEffects->GetMoveKind(), Lasting::kGroundMove);
    ASSERT_EQ(Count(tank, Lasting::kMoveGroup), 1);
    GEffect* dust = Keep(tank, Lasting::kMoveGroup);
    EXPECT_EQ(File(dust), "effects/vehicle dust.fx");
    EXPECT_EQ(static_cast<GIModel*>(dust->GetParent()), tank.GetModel());
    EXPECT_EQ(dust->GetNode(), 0);
    EXPECT_FALSE(AllStopped(*dust));
    EXPECT_EQ(tank.MoveEffectType, MOVE_EFFECT_TYPE_NONE) << "the game's own field stays as the logic left it";

    // Until it arrives: the dust it raised is stopped, none runs.
    for (int frame = 0; frame < 400 && tank.LastingEffects->GetMoveKind() != Lasting::kNoMove; ++frame)
        Play(1);
    EXPECT_EQ(tank.LastingEffects->GetMoveKind(), Lasting::kNoMove);
    EXPECT_EQ(Count(tank, Lasting::kMoveGroup), 0);
    EXPECT_TRUE(AllStopped(*dust));
}

// Hit points 0.6 and above show nothing, from 0.25 the damaged stage (smoke)
// and below it the badly damaged one (smoke and fire), each on the body
// node and each started once; the wreck stops them and smokes on the wreck's
// model, and a wreck that leaves the world stops its smoke.
TEST_F(LastingEffectsTest, DamageStagesBurnOnTheBodyAndAWreckSmokesUntilItGoes)
{
    const int32 tankIdx = Start();
    GWorld& world = World();
    auto& tank = static_cast<GVehicleUnit&>(*world.GetUnit(tankIdx));
    const int32 body = tank.GetModel()->FindNode("body");
    ASSERT_GE(body, 0);
    const struct
    {
        float HP;
        int32 Damaged;
        int32 Badly;
    } stages[] = {{1.0f, 0, 0}, {0.59f, 1, 0}, {0.4f, 1, 0}, {0.24f, 0, 2}, {0.1f, 0, 2}, {0.7f, 0, 0}};
    for (const auto& stage : stages)
    {
        SCOPED_TRACE(stage.HP);
        tank.HP = stage.HP;
        Play(2);
        ASSERT_EQ(Count(tank, Lasting::kDamagedGroup), stage.Damaged);
        ASSERT_EQ(Count(tank, Lasting::kBadlyDamagedGroup), stage.Badly);
        if (stage.Damaged > 0)
        {
            EXPECT_EQ(File(Keep(tank, Lasting::kDamagedGroup)), "effects/smoke.fx");
        }
        if (stage.Badly > 0)
        {
            EXPECT_EQ(File(Keep(tank, Lasting::kBadlyDamagedGroup, 1)), "effects/burning wreck.fx");
            GEffect* fire = Keep(tank, Lasting::kBadlyDamagedGroup, 1);
            EXPECT_EQ(fire->GetNode(), body);
            EXPECT_EQ(static_cast<GIModel*>(fire->GetParent()), tank.GetModel());
        }
    }

    tank.HP = 0.1f;
    Play(1);
    GEffect* burning = Keep(tank, Lasting::kBadlyDamagedGroup, 1);
    ASSERT_NE(burning, nullptr);
    tank.BecomeWreck(-1, true);
    Play(1);
    ASSERT_TRUE(tank.IsWreck);
    // The model now shows the wreck: it has no body node.
    ASSERT_LT(tank.GetModel()->FindNode("body"), 0);
    EXPECT_EQ(Count(tank, Lasting::kBadlyDamagedGroup), 0);
    EXPECT_TRUE(AllStopped(*burning));
    ASSERT_EQ(Count(tank, Lasting::kWreckGroup), 1);
    GEffect* smoke = Keep(tank, Lasting::kWreckGroup);
    EXPECT_EQ(File(smoke), "effects/smoke.fx");
    EXPECT_EQ(static_cast<GIModel*>(smoke->GetParent()), tank.GetModel());
    Play(20);
    EXPECT_EQ(Count(tank, Lasting::kWreckGroup), 1) << "started once, lasting";
    EXPECT_FALSE(AllStopped(*smoke));

    world.RemoveUnit(tankIdx);
    EXPECT_TRUE(AllStopped(*smoke));
}

TEST_F(LastingEffectsTest, TheDigInEarthFliesOffTheBody)
{
    const int32 tankIdx = Start();
    GUnit& tank = *World().GetUnit(tankIdx);
    ASSERT_TRUE(GUnitEffects::StartList(tankIdx, "DigInEffects"));
    GEffect* earth = nullptr;
    static_cast<GScene*>(GetWorldScene())->ForEachEffect([&](GEffect& effect) {
        if (File(&effect) == "effects/dig in.fx")
            earth = &effect;
    });
    ASSERT_NE(earth, nullptr);
    EXPECT_EQ(static_cast<GIModel*>(earth->GetParent()), tank.GetModel());
    EXPECT_EQ(earth->GetNode(), tank.GetModel()->FindNode("body"));
}

// The same drive and wreck with the scene showing effects and without:
// every frame hashes the same.
TEST_F(LastingEffectsTest, ShownOrNotTheGameRunsTheSame)
{
    std::vector<std::vector<uint64>> runs;
    for (bool shown : {true, false})
    {
        SCOPED_TRACE(shown);
        const int32 tankIdx = Start(shown);
        auto& tank = static_cast<GVehicleUnit&>(*World().GetUnit(tankIdx));
        Drive(tank, 20.0f);
        Play(40);
        EXPECT_EQ(Count(tank, Lasting::kMoveGroup), shown ? 1 : 0);
        tank.HP = 0.3f;
        Play(10);
        tank.BecomeWreck(-1, true);
        Play(10);
        EXPECT_EQ(Count(tank, Lasting::kWreckGroup), shown ? 1 : 0);
        runs.push_back(Hashes);
    }
    ASSERT_EQ(runs[0].size(), 60u);
    EXPECT_EQ(runs[0], runs[1]);
}

// A scene that shows no effects: the walk after each logic frame gives no
// unit a record of lasting effects and starts nothing, through a drive, the
// damage stages and a wreck; a scene that shows them gives the tank one.
TEST_F(LastingEffectsTest, AnUndrawnSceneGivesNoUnitARecord)
{
    for (bool shown : {false, true})
    {
        SCOPED_TRACE(shown);
        const int32 tankIdx = Start(shown);
        GWorld& world = World();
        auto& tank = static_cast<GVehicleUnit&>(*world.GetUnit(tankIdx));
        Drive(tank, 20.0f);
        Play(30);
        tank.HP = 0.3f;
        Play(5);
        tank.BecomeWreck(-1, true);
        Play(5);
        int32 records = 0;
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (const GUnit* unit = world.GetUnit(i); unit != nullptr && unit->LastingEffects != nullptr)
                ++records;
        int32 effects = 0;
        static_cast<GScene*>(GetWorldScene())->ForEachEffect([&](GEffect&) { ++effects; });
        if (shown)
        {
            EXPECT_NE(tank.LastingEffects, nullptr);
            EXPECT_GT(effects, 0);
        }
        else
        {
            EXPECT_EQ(records, 0);
            EXPECT_EQ(effects, 0);
        }
    }
}

// A direct hit of the tank's gun (which names its shell for the pictures) on
// a unit the local player sees: the shell's burst for the unit's armour at
// the unit, on the shooter's side; an unseen unit shows none.
TEST_F(LastingEffectsTest, ADirectHitBurstsWhereItStrikesASeenUnit)
{
    const int32 tankIdx = Start();
    GWorld& world = World();
    world.SetLocalPlayer(0);
    GUnit& tank = *world.GetUnit(tankIdx);
    GUnit* victim = nullptr;
    for (int32 i = 0; i < world.UnitHeap.GetCount() && victim == nullptr; ++i)
        if (GUnit* unit = world.GetUnit(i); unit != nullptr && unit->Player != 0 && unit->OwnerUnitIdx == -1 &&
                                            unit->GetModel() != nullptr &&
                                            (unit->GetPrototype()->IsVehicle() || unit->GetPrototype()->IsInfantry()))
            victim = unit;
    ASSERT_NE(victim, nullptr);
    auto bursts = [&] {
        std::vector<GEffect*> found;
        static_cast<GScene*>(GetWorldScene())->ForEachEffect([&](GEffect& effect) {
            if (File(&effect) == "effects/shell explosion.fx")
                found.push_back(&effect);
        });
        return found;
    };
    victim->HP = 1.0f;
    victim->SeenByPlayer[0] = false;
    victim->TakeDamage(1.0f, WEAPONTYPE_AP, tankIdx, 0, tank.Pos, 0, 1.0f);
    EXPECT_TRUE(bursts().empty()) << "the local player does not see it";

    victim->SeenByPlayer[0] = true;
    victim->TakeDamage(1.0f, WEAPONTYPE_AP, tankIdx, 0, tank.Pos, 0, 1.0f);
    const std::vector<GEffect*> found = bursts();
    ASSERT_EQ(found.size(), 1u);
    const GVector3 at = found[0]->GetPosition();
    const auto distance = [](const GVector3& a, const GPoint3& b) {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return std::sqrt(dx * dx + dz * dz);
    };
    EXPECT_LT(distance(at, victim->Pos), victim->GetPrototype()->UnitSize + 1.0f);
    EXPECT_LT(distance(at, tank.Pos), distance(GVector3(victim->Pos.x, 0.0f, victim->Pos.z), tank.Pos) + 0.01f);
    EXPECT_FALSE(found[0]->IsAttached()) << "a burst stays where it struck";

    // A hit by a gunner that names no projectile (or no gunner at all) shows nothing.
    victim->TakeDamage(1.0f, WEAPONTYPE_AP, tankIdx, -1, tank.Pos, 0, 1.0f);
    EXPECT_EQ(bursts().size(), 1u);
}

// The skirmish map places smoke over its crater: it starts on the scene as
// the map loads, where the map puts it, and a scene that shows no effects
// keeps the entity with none running.
TEST_F(LastingEffectsTest, TheMapsPlacedSmokeStartsAsTheMapLoads)
{
    for (bool shown : {true, false})
    {
        SCOPED_TRACE(shown);
        Start(shown);
        GWorld& world = World();
        const GHeap<GWEffect>& placed = world.GetMapEntities().Effects;
        ASSERT_EQ(placed.GetUsedCount(), 1);
        const GWEffect& smoke = placed[placed.FindNextUsed(-1)];
        EXPECT_STREQ(smoke.Name.CStr(), "effects/smoke.fx");
        EXPECT_NE(smoke.EffectPrototype, 0u);
        if (!shown)
        {
            EXPECT_EQ(smoke.Live, nullptr);
            continue;
        }
        ASSERT_NE(smoke.Live, nullptr);
        auto* live = static_cast<GEffect*>(smoke.Live);
        EXPECT_EQ(File(live), "effects/smoke.fx");
        const GVector3 at = live->GetPosition();
        EXPECT_FLOAT_EQ(at.x, 160.5f);
        EXPECT_FLOAT_EQ(at.z, 92.5f);
        EXPECT_FLOAT_EQ(at.y, world.GetGroundHeight(160.5f, 92.5f));
        EXPECT_FALSE(AllStopped(*live));
    }
}
