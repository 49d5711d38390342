// The walker animation on the authored soldier and its model: walking
// directions, idles and their counters, the aim layers' blends, stance
// transitions timed by the model and dying bodies sinking.

#include <cmath>
#include "core/math/Elementary.h"
#include <memory>
#include <vector>

#include "AuthoredUnitsWorld.h"
#include "core/dstruct/Localizer.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/animation/WalkerAnimation.h"
#include "game/world/base/UnitLogic.h"

namespace
{
using GMath::kPi;
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";

class EventLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
    void RaiseUnitEvent(uint32 kind, int32) override { Events.push_back(kind); }
    int32 GetUnitRelationToLocalPlayer(int32) override { return Relation; }
    uint32 Frame = 1000;
    int32 Relation = 3;
    std::vector<uint32> Events;
};
} // namespace

class WalkerAnimationTest : public AuthoredUnitsWorldTest<EventLogic>
{
protected:
    void Started() override
    {
        AuthoredUnitsWorldTest::Started();
        WorldWithMap(128, 128);
    }

    GUnit& Ranger(float x = 40.0f, float z = 40.0f)
    {
        GAUnit descriptor;
        descriptor.Name = kRanger;
        descriptor.Pos = GPoint2(x, z);
        GUnit* unit = World().GetUnit(World().CreateUnit(descriptor));
        EXPECT_NE(unit, nullptr);
        unit->ActiveDriver = 0;
        return *unit;
    }
    static GWalkerAnimation& Walker(GUnit& unit)
    {
        auto* walker = dynamic_cast<GWalkerAnimation*>(unit.GetAnimation());
        EXPECT_NE(walker, nullptr);
        return *walker;
    }

};

TEST_F(WalkerAnimationTest, TheWalkingDirectionBySector)
{
    struct Case
    {
        float Relative;
        int32 Direction;
    };
    const Case cases[] = {
        {0.0f, 0},          {0.78f, 0},          {0.79f, 1},        {kPi * 0.5f, 1}, {2.35f, 1},
        {2.36f, 2},         {kPi, 2},            {-2.36f, 2},       {-2.35f, 3},     {-kPi * 0.5f, 3},
        {-0.7854f, 3},      {-0.78f, 0},
    };
    for (const float facing : {0.0f, 2.5f, -3.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "facing " << facing << " relative " << c.Relative);
            EXPECT_EQ(GWalkerAnimation::MoveDirectionFor(facing, GUnit::WrapHeading(facing + c.Relative)),
                      c.Direction);
        }
}

TEST_F(WalkerAnimationTest, StartDrawsTheIdleAndRelaxCounters)
{
    GUnit& soldier = Ranger();
    GWalkerAnimation& walker = Walker(soldier);
    walker.Start(soldier.GetModel());
    EXPECT_GE(walker.IdleCounter, 60);
    EXPECT_LE(walker.IdleCounter, 119);
    EXPECT_GE(walker.RelaxCounter, walker.IdleCounter + 200);
    EXPECT_LE(walker.RelaxCounter, walker.IdleCounter + 299);
    // The soldier's rifle aims: the model carries the nine layers.
    EXPECT_TRUE(walker.LayersAdded);

    // A relaxing soldier's next idle is a relax idle.
    soldier.IsRelaxing = true;
    walker.Start(soldier.GetModel());
    EXPECT_EQ(walker.RelaxCounter, walker.IdleCounter);
}

TEST_F(WalkerAnimationTest, NoIdleWhileAimingOrJustAttacked)
{
    GUnit& soldier = Ranger();
    GWalkerAnimation& walker = Walker(soldier);
    soldier.RefreshAnimation();
    ASSERT_EQ(walker.AnimationMode, MOVESTATE_IDLE);

    // Attacked 10 frames ago with an idle due: the counter is drawn again.
    walker.IdleCounter = 1;
    soldier.LastAttackedFrameForAI = int32(Logic.Frame) - 10;
    soldier.RefreshAnimation();
    EXPECT_GE(walker.IdleCounter, 59);
    EXPECT_LE(walker.IdleCounter, 118);

    // Aiming at something: never an idle.
    soldier.LastAttackedFrameForAI = -10000;
    GTarget* target = new GTarget(TARGET_TASK_ATTACK);
    target->SetPoint(GPoint3(60.0f, 0.0f, 60.0f));
    soldier.GetGunners()[soldier.MainGunner]->SetTarget(target);
    target->Release();
    for (int frame = 0; frame < 200; ++frame)
    {
        soldier.RefreshAnimation();
        ASSERT_GE(walker.IdleCounter, 59) << frame;
    }

    // Left alone, the idle plays when the counter runs out.
    soldier.GetGunners()[soldier.MainGunner]->DropShotTarget();
    walker.IdleCounter = 1;
    soldier.RefreshAnimation();
    EXPECT_STREQ(soldier.GetModel()->GetSequenceName().CStr(), "normal_idle1");
    EXPECT_GE(walker.IdleCounter, 80);
}

TEST_F(WalkerAnimationTest, AimLayerBlendsByStance)
{
    GUnit& soldier = Ranger();
    GWalkerAnimation& walker = Walker(soldier);
    GIModel& model = *soldier.GetModel();
    const float p = 0.4f, y = -0.6f;
    struct Case
    {
        const char* Name;
        GUnitState State;
        const char* Sub;
        float Speed;
        float Blends[GWalkerAnimation::kAimLayerCount];
    };
    const Case cases[] = {
        {"standing", UNITSTATE_NORMAL, "", 0.0f, {p, y, 0, 0, 0, 0, 0, 0, 0}},
        {"lying still", UNITSTATE_LAY, "", 0.0f, {0, 0, p, y, 0, 0, 0, 0, 0}},
        {"crawling", UNITSTATE_LAY, "", 0.05f, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"kneeling in a vehicle", UNITSTATE_VEHICLE, "_kneel", 0.0f, {0, 0, 0, 0, 0, 0, 0, p, y}},
        {"at a standing gun", UNITSTATE_VEHICLE, "_standgun", 0.0f, {0, 0, 0, 0, p, 0, 0, 0, 0}},
        {"at a helicopter gun", UNITSTATE_VEHICLE, "_mgheli", 0.0f, {0, 0, 0, 0, 0, p, y, 0, 0}},
        {"driving", UNITSTATE_VEHICLE, "_driver", 0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"kneeling", UNITSTATE_KNEEL, "", 0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        soldier.UnitStateProperties.ActiveState = c.State;
        soldier.SubStateString = c.Sub;
        soldier.MoveSpeed = c.Speed;
        soldier.MoveState = c.Speed > 0.0f ? MOVESTATE_MOVING : MOVESTATE_IDLE;
        float blends[GWalkerAnimation::kAimLayerCount];
        walker.ComputeAimBlends(p, y, blends);
        for (int i = 0; i < GWalkerAnimation::kAimLayerCount; ++i)
            EXPECT_FLOAT_EQ(blends[i], c.Blends[i]) << "layer " << i;
    }

    // Lying down: the standing layers fade out over the first half of the
    // transition, the lying ones in over the second; standing up the other
    // way round.
    soldier.SubStateString = "";
    soldier.MoveSpeed = 0.0f;
    soldier.MoveState = MOVESTATE_IDLE;
    soldier.UnitStateProperties.StateChanging = true;
    ASSERT_TRUE(model.PlaySequence("lay_stand", false));
    const float length = model.GetSequenceLength("lay_stand");
    struct Phase
    {
        GUnitState Into;
        float Progress;
        float Blends[4];
    };
    const Phase phases[] = {
        {UNITSTATE_LAY, 0.25f, {0.5f * p, 0.5f * y, 0, 0}},
        {UNITSTATE_LAY, 0.75f, {0, 0, 0.5f * p, 0.5f * y}},
        {UNITSTATE_NORMAL, 0.25f, {0, 0, 0.5f * p, 0.5f * y}},
        {UNITSTATE_NORMAL, 0.75f, {0.5f * p, 0.5f * y, 0, 0}},
        {UNITSTATE_KNEEL, 0.25f, {0, 0, 0, 0}},
    };
    for (const Phase& phase : phases)
    {
        SCOPED_TRACE(testing::Message() << "into " << phase.Into << " at " << phase.Progress);
        soldier.UnitStateProperties.ActiveState = phase.Into;
        model.RestartSequence(false);
        model.AdvanceSequence(phase.Progress * length);
        float blends[GWalkerAnimation::kAimLayerCount];
        walker.ComputeAimBlends(p, y, blends);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(blends[i], phase.Blends[i], 1e-4f) << "layer " << i;
        for (int i = 4; i < GWalkerAnimation::kAimLayerCount; ++i)
            EXPECT_EQ(blends[i], 0.0f) << "layer " << i;
    }
}

TEST_F(WalkerAnimationTest, AStanceChangeTakesTheModelsTimeAndEndsWithItsEvent)
{
    GUnit& soldier = Ranger();
    GWalkerAnimation& walker = Walker(soldier);
    soldier.ChangeUnitState(UNITSTATE_LAY, false);
    soldier.RefreshStateChange();
    // The model has no "normal_to_lay": the intro of "lay_stand" times it;
    // the first frame of it has passed.
    const int32 frames = soldier.UnitStateProperties.StateChangeCounter;
    EXPECT_EQ(frames + 1, walker.GetStateChangeFrames());
    ASSERT_GT(frames, 0);
    EXPECT_TRUE(walker.StartStateChangingAnimation);
    soldier.RefreshAnimation();
    EXPECT_FALSE(walker.StartStateChangingAnimation);
    EXPECT_STREQ(soldier.GetModel()->GetSequenceName().CStr(), "lay_stand");
    for (int frame = 0; frame < frames; ++frame)
    {
        soldier.RefreshStateChange();
        ASSERT_TRUE(Logic.Events.empty()) << frame;
    }
    soldier.RefreshStateChange();
    ASSERT_EQ(Logic.Events.size(), 1u);
    EXPECT_EQ(Logic.Events[0], 9u);
}

TEST_F(WalkerAnimationTest, TheBodyFacesTheAimWhileWalkingSideways)
{
    GUnit& soldier = Ranger();
    GWalkerAnimation& walker = Walker(soldier);
    soldier.Dir = 0.0f;
    walker.MoveDirection = 3;
    EXPECT_NEAR(walker.GetBodyYaw(), kPi * 0.5f, 1e-5f);
    walker.MoveDirection = 1;
    EXPECT_NEAR(walker.GetBodyYaw(), -kPi * 0.5f, 1e-5f);
}

TEST_F(WalkerAnimationTest, ADyingBodySinksInItsLastFiftyFrames)
{
    GUnit& soldier = Ranger();
    const float ground = World().GetGroundHeight(soldier.Pos.x, soldier.Pos.z);
    soldier.Dying = true;
    struct Case
    {
        int32 Counter;
        float Below;
    };
    const Case cases[] = {{10, 0.12f}, {49, 0.003f}, {50, 0.0f}, {120, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Counter);
        soldier.DyingCounter = c.Counter;
        soldier.Pos.y = 77.0f;
        soldier.RefreshAnimation();
        EXPECT_NEAR(soldier.Pos.y, ground - c.Below, 1e-4f);
    }
}

// The authored soldier holds every node of the ragdoll's ten bones, parents
// first: the walker builds a ragdoll for any model with "spin01", and a
// missing node would stop the game.
TEST_F(WalkerAnimationTest, TheSoldiersModelHoldsEveryRagdollNode)
{
    GUnit& soldier = Ranger();
    GIModel* model = soldier.GetModel();
    ASSERT_NE(model, nullptr);
    ASSERT_GE(model->FindNode("spin01"), 0);
    const GArray<GCharacterBoneDesc> bones = GWalkerAnimation::RagdollBones();
    ASSERT_EQ(bones.GetCount(), 10);
    for (int32 i = 0; i < bones.GetCount(); ++i)
    {
        EXPECT_GE(model->FindNode(bones[i].StartNode.CStr()), 0) << bones[i].StartNode.CStr();
        EXPECT_GE(model->FindNode(bones[i].EndNode.CStr()), 0) << bones[i].EndNode.CStr();
        EXPECT_LT(bones[i].Parent, i);
    }
}

// The push the root bone takes, away from the point of the killing blow:
// 400 for armour-piercing and explosive hits, 150 for the rest, none for
// gas or a blow at the chest itself.
TEST_F(WalkerAnimationTest, TheKillingBlowPushesTheRagdollByItsWeapon)
{
    const GVector3 chest(10.0f, 2.0f, 10.0f);
    const GVector3 blow(7.0f, 2.0f, 6.0f); // 5 away along (0.6, 0, 0.8)
    struct Case
    {
        GWeaponType Weapon;
        float Push;
    };
    const Case cases[] = {{WEAPONTYPE_AP, 400.0f},     {WEAPONTYPE_HE, 400.0f}, {WEAPONTYPE_BULLET, 150.0f},
                          {WEAPONTYPE_FIRE, 150.0f},   {WEAPONTYPE_GAS, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.Weapon));
        const GVector3 impulse = GWalkerAnimation::RagdollImpulse(chest, blow, c.Weapon);
        EXPECT_NEAR(impulse.x, 0.6f * c.Push, 1e-3f);
        EXPECT_NEAR(impulse.y, 0.0f, 1e-3f);
        EXPECT_NEAR(impulse.z, 0.8f * c.Push, 1e-3f);
    }
    const GVector3 none = GWalkerAnimation::RagdollImpulse(chest, chest, WEAPONTYPE_AP);
    EXPECT_EQ(none.x * none.x + none.y * none.y + none.z * none.z, 0.0f);
}

// A soldier killed by an anti-tank shot from the west falls as a ragdoll
// thrown east, further than one killed by a bullet; one killed by gas is
// not thrown. The unit's own place sinks in its last frames exactly as a
// body without a ragdoll does: the logic never reads the physics.
TEST_F(WalkerAnimationTest, AKilledSoldierFallsAsARagdollWhileItsUnitSinksAsBefore)
{
    // The game's scene has physics; the other tests' has none.
    Made.reset();
    Made = std::make_unique<GWorld>(0u, RootFrame, 0u, 1);
    WorldWithMap(128, 128);
    GIScene* scene = GetWorldScene();
    ASSERT_NE(scene, nullptr);
    const GWeaponType weapons[3] = {WEAPONTYPE_AP, WEAPONTYPE_BULLET, WEAPONTYPE_GAS};
    float thrown[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(int(weapons[k]));
        GUnit& soldier = Ranger(30.0f + 20.0f * float(k), 40.0f);
        soldier.RefreshAnimation();
        GIModel* model = soldier.GetModel();
        ASSERT_NE(model, nullptr);
        const int32 root = model->FindNode("root");
        const float before = model->GetNodePosition(root).x;
        const GPoint3 blow(soldier.Pos.x - 10.0f, soldier.Pos.y + 2.0f / 3.0f, soldier.Pos.z);
        soldier.TakeDamage(1.0e6f, weapons[k], -1, -1, blow, 2, 1.0f);
        ASSERT_TRUE(soldier.Dying);
        GWalkerAnimation& walker = Walker(soldier);
        ASSERT_TRUE(walker.RagdollActive);
        EXPECT_TRUE(model->HasRigidBody(root));
        for (int step = 0; step < 20; ++step)
            scene->StepPhysics(25000);
        thrown[k] = model->GetNodePosition(root).x - before;

        // A dead body has no driver: it only sinks from where it is.
        soldier.DyingCounter = 10;
        soldier.Pos.y = 77.0f;
        soldier.RefreshAnimation();
        EXPECT_NEAR(soldier.Pos.y, 77.0f - 0.12f, 1e-4f);
    }

    // Without the scene's physics the body plays its death alone, and the
    // unit's place sinks all the same.
    Made.reset();
    Made = std::make_unique<GWorld>(0u, RootFrame, 0u, 0);
    WorldWithMap(128, 128);
    GUnit& plain = Ranger();
    plain.TakeDamage(1.0e6f, WEAPONTYPE_AP, -1, -1, GPoint3(0.0f, 0.0f, 40.0f), 2, 1.0f);
    EXPECT_FALSE(Walker(plain).RagdollActive);
    plain.DyingCounter = 10;
    plain.Pos.y = 77.0f;
    plain.RefreshAnimation();
    EXPECT_NEAR(plain.Pos.y, 77.0f - 0.12f, 1e-4f);

    EXPECT_GT(thrown[1], 0.5f);
    EXPECT_GT(thrown[0], 2.0f * thrown[1]);
    EXPECT_LT(std::fabs(thrown[2]), 0.2f);
}

// The soldier's model is drawn by the tint pass in its side's colour as the
// local player sees it (where other geometry hides it): own green, allied
// yellow, hostile red; a soldier of no known side, or a hidden one, is left
// out of the pass.
TEST_F(WalkerAnimationTest, TheTintPassShowsTheSoldiersSide)
{
    GUnit& soldier = Ranger();
    auto* model = dynamic_cast<GModel*>(soldier.GetModel());
    ASSERT_NE(model, nullptr);
    const struct
    {
        int32 Relation;
        bool Hidden;
        bool Flagged;
        uint32 Argb;
    } cases[] = {
        {1, false, true, 0xFF00FF00u},  {0, false, true, 0xFFFFFF00u}, {-1, false, true, 0xFFFF0000u},
        {3, false, false, 0u},          {1, true, false, 0u},
    };
    for (const auto& c : cases)
    {
        Logic.Relation = c.Relation;
        soldier.Hidden = c.Hidden;
        Walker(soldier).Refresh();
        EXPECT_EQ((model->GetFlags() & GModel::FlagTintPass) != 0, c.Flagged) << c.Relation << " " << c.Hidden;
        if (!c.Flagged)
            continue;
        GColor expected;
        expected.FromARGB(c.Argb);
        const GColor& tint = model->GetTint();
        EXPECT_FLOAT_EQ(tint.r, expected.r) << c.Relation;
        EXPECT_FLOAT_EQ(tint.g, expected.g) << c.Relation;
        EXPECT_FLOAT_EQ(tint.b, expected.b) << c.Relation;
        EXPECT_FLOAT_EQ(tint.a, expected.a) << c.Relation;
    }
}
