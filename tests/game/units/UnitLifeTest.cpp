// The live unit on the authored unit set and its models: the model made
// with the unit and gone with it, the animation controller's names,
// timings and fog-of-war look, the saved records of units, orders and
// controllers, and the unit's small members.
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "AuthoredUnitsWorld.h"
#include "core/dstruct/Localizer.h"
#include "core/io/Stream.h"
#include "engine/scene/Model.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/UnitLogic.h"
#include "game/units/TwoRiflesUnit.h"

namespace
{
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
const char* const kTank = "units/QZR - Vehicles/Tank.unit";
const char* const kTruck = "units/QZR - Vehicles/Truck.unit";
const char* const kHouse = "buildings/house.unit";
const char* const kCover = "units/coverpoint.unit";
const char* const kBarrier = "units/misc/barrier_size_2.unit";

// The frame number is a plain member, so a test moves time by assigning Frame, and no point ever
// lies in smoke.
class FrameLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
    uint32 Frame = 1000;
};

// A record's text, as a saved game holds it.
template <typename T> std::string RecordText(const T& object)
{
    // Gives a comparable form of every member the type's description lists: two objects with equal
    // text have equal records, whatever else differs between them.
    GStreamBuffer stream;
    GRTTI::WriteVariablesAsText(&stream, &GRTTIClassInfo<T>::Desc, &object, nullptr);
    std::string text(stream.GetSize(), '\0');
    // Writing leaves the position at the end, so without the rewind the read would find nothing.
    // An empty record skips the read and gives an empty string.
    stream.Seek(0, 0);
    if (!text.empty())
        stream.Read(text.data(), uint32(text.size()));
    return text;
}

// Writes the source's record and reads it over the target.
template <typename T> void CopyRecord(const T& source, T& target)
{
    // Uses the chunk form rather than the text form of RecordText, so a comparison by RecordText
    // after a copy checks the result through a second, separate path.
    GStreamBuffer stream;
    GRTTI::WriteChunk(&stream, &GRTTIClassInfo<T>::Desc, &source, nullptr);
    stream.Seek(0, 0);
    GRTTI::ReadChunk(&stream, &GRTTIClassInfo<T>::Desc, &target, nullptr);
}
} // namespace

// Every test starts on a fresh 128 by 128 map with no units of its own, and reaches the logic's
// clock through Logic.Frame.
class UnitLifeTest : public AuthoredUnitsWorldTest<FrameLogic>
{
protected:
    void Started() override
    {
        AuthoredUnitsWorldTest::Started();
        WorldWithMap(128, 128);
    }

    // Goes through a descriptor as authored maps do: CreateUnit answers with a world index, which
    // is turned into the unit here. The pointer must not be used after RemoveUnit on that index.
    // The descriptor's second coordinate is the map's z.
    GUnit* Create(const char* name, float x, float z, int32 player = 0)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        return World().GetUnit(World().CreateUnit(descriptor));
    }

};

TEST_F(UnitLifeTest, EachKindGetsItsModelAndControllerAndGivesThemBack)
{
    struct Case
    {
        const char* Name;
        bool HasModel;
    };
    // The last two kinds have no model, so the checks on placing and releasing one are skipped for
    // them; the prototype's count is checked for all six.
    const Case cases[] = {{kRanger, true}, {kTank, true},     {kTruck, true},
                          {kHouse, true},  {kCover, false}, {kBarrier, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GUnit* unit = Create(c.Name, 30.0f, 40.0f);
        ASSERT_NE(unit, nullptr);
        GPUnit* prototype = unit->GetPrototype();
        // One reference is the unit's own and the other outlasts it: after RemoveUnit the count is
        // back to 1.
        EXPECT_EQ(prototype->GetRefCount(), 2);
        // A controller exists exactly when the prototype has an animation description, whether or
        // not there is a model.
        EXPECT_EQ(unit->GetAnimation() != nullptr, prototype->Animation != nullptr);
        ASSERT_EQ(unit->GetModel() != nullptr, c.HasModel);
        if (c.HasModel)
        {
            GIModel* model = unit->GetModel();
            EXPECT_EQ(model->GetRefCount(), 1);
            // The controller (or, without one, nobody yet) places the model.
            if (unit->GetAnimation() != nullptr)
            {
                EXPECT_EQ(model->GetPosition().x, 30.0f);
                EXPECT_EQ(model->GetPosition().z, 40.0f);
            }
            // Held by a test reference past the unit's end: the unit gives
            // its own back.
            model->AddRef();
            // The index is copied first because the unit may not be touched once it is removed.
            const int32 index = unit->WorldIdx;
            World().RemoveUnit(index);
            // The count went from 1 to 2 with the test's AddRef; the 1 left is the test's, so the
            // Release below drops the last reference. A leak in the unit would leave 2 here.
            EXPECT_EQ(model->GetRefCount(), 1);
            model->Release();
        }
        else
            World().RemoveUnit(unit->WorldIdx);
        EXPECT_EQ(prototype->GetRefCount(), 1);
    }
}

TEST_F(UnitLifeTest, StanceNamesAndTheirTimingComeFromTheModel)
{
    GUnit* soldier = Create(kRanger, 20.0f, 20.0f);
    ASSERT_NE(soldier, nullptr);
    GUnitAnimation* animation = soldier->GetAnimation();
    ASSERT_NE(animation, nullptr);
    GIModel* model = soldier->GetModel();
    ASSERT_NE(model, nullptr);

    // The speed is drawn from the half-open range 0.8 to 1.2. It differs from run to run of the
    // generator, so the frame counts below are computed from it rather than written as numbers.
    EXPECT_GE(animation->AnimationSpeedMultiplier, 0.8f);
    EXPECT_LT(animation->AnimationSpeedMultiplier, 1.2f);
    EXPECT_EQ(animation->GetUnitStateByText(GBaseString<char>("kneel")), UNITSTATE_KNEEL);
    // An unknown stance name falls back to normal instead of failing, so a misspelt name in the
    // data cannot be told from "normal" by the result.
    EXPECT_EQ(animation->GetUnitStateByText(GBaseString<char>("no such stance")), UNITSTATE_NORMAL);

    // The sub-state is appended as it is to the finished sequence name, so it must bring its own
    // underscore.
    soldier->SubStateString = "_x";
    EXPECT_STREQ(animation->GetStandName().CStr(), "normal_stand_x");
    EXPECT_STREQ(animation->GetMoveName().CStr(), "normal_move_x");
    // Cleared again, since the suffix would otherwise be part of every sequence name looked up
    // below.
    soldier->SubStateString = "";
    EXPECT_TRUE(animation->GetUnitStateChangingText().IsEmpty());
    // Old and active stance are equal here, so there is no changing text and the stand's own intro
    // gives the time. Seconds become frames at 20 a second, divided by the speed and rounded up:
    // an intro of 0.5 s at speed 0.8 is 12.5, so 13 frames.
    EXPECT_EQ(animation->GetStateChangeFrames(), int32(std::ceil(model->GetSequenceBlendTime("normal_stand") * 20.0f /
                                                                  animation->AnimationSpeedMultiplier)));

    // Normal to kneel: the model has no "normal_to_kneel", so the intro of
    // "kneel_stand" times the change.
    GUnitStateProperties& states = soldier->UnitStateProperties;
    states.OldState = UNITSTATE_NORMAL;
    states.ActiveState = UNITSTATE_KNEEL;
    EXPECT_STREQ(animation->GetUnitStateChangingText().CStr(), "normal_to_kneel");
    // A sequence the model lacks has length 0 rather than raising an error; this is what lets the
    // controller turn to the stand's intro.
    EXPECT_EQ(model->GetSequenceLength("normal_to_kneel"), 0.0f);
    const float intro = model->GetSequenceBlendTime("kneel_stand");
    // With an intro of 0 the next check would compare 0 with 0 and could not show that the intro
    // was used.
    ASSERT_GT(intro, 0.0f);
    EXPECT_EQ(animation->GetStateChangeFrames(),
              int32(std::ceil(intro * 20.0f / animation->AnimationSpeedMultiplier)));

    animation->StartStand(false);
    EXPECT_STREQ(model->GetSequenceName().CStr(), "kneel_stand");
    // Starting a stand also draws the wait until the next idle movement, 60 to 119 frames, which
    // is 3 to just under 6 seconds.
    EXPECT_GE(animation->IdleCounter, 60);
    EXPECT_LE(animation->IdleCounter, 119);

    // A stance the prototype does not describe: no name, no wait, no draw.
    states.ActiveState = UNITSTATE_SUPPLYMODE;
    EXPECT_TRUE(animation->GetUnitStateStandText_From_Number(UNITSTATE_SUPPLYMODE).IsEmpty());
    // The seed is compared before and after because units share the world's generator: one extra
    // draw here would shift every later draw in the world.
    const int32 seed = World().GetRandomSeed();
    // 7 lies outside the 60 to 119 a fresh draw can give, so a redrawn counter could not pass for
    // an untouched one.
    animation->IdleCounter = 7;
    animation->StartStand(true);
    EXPECT_EQ(animation->IdleCounter, 7);
    EXPECT_EQ(World().GetRandomSeed(), seed);
}

TEST_F(UnitLifeTest, AStanceChangeTheModelDoesNotTimeEndsAtOnce)
{
    GUnit* soldier = Create(kRanger, 20.0f, 20.0f);
    ASSERT_NE(soldier, nullptr);
    GUnitStateProperties& states = soldier->UnitStateProperties;
    // No "normal_to_..." and no stand sequence whose intro could time it.
    states.OldState = UNITSTATE_NORMAL;
    // The prototype does not describe this stance, so neither the changing text nor the stand's
    // name leads to a sequence and the duration comes out as 0.
    states.ActiveState = UNITSTATE_SUPPLYMODE;
    EXPECT_EQ(soldier->GetAnimation()->GetStateChangeFrames(), 0);
    // The request is set by hand with no delay left. One refresh must both take it up and finish
    // it; a change of 0 frames that stayed open would hold the unit in StateChanging.
    states.StartStateChanging = true;
    soldier->ChangeUnitStateDelay = 0;
    soldier->RefreshStateChange();
    EXPECT_FALSE(states.StartStateChanging);
    EXPECT_FALSE(states.StateChanging);
}

TEST_F(UnitLifeTest, EachControllerDrawsItsOwnSpeed)
{
    // Units made one after the other draw one after the other from the
    // world's generator; a handful cannot all agree.
    float first = -1.0f;
    // Each multiplier is compared with the first one; a single difference among the six is enough.
    // The -1 in first marks it as not yet taken, which no drawn value can be.
    bool differs = false;
    for (int i = 0; i < 6; ++i)
    {
        GUnit* unit = Create(kRanger, 10.0f + float(i) * 3.0f, 10.0f);
        ASSERT_NE(unit, nullptr);
        const float multiplier = unit->GetAnimation()->AnimationSpeedMultiplier;
        EXPECT_GE(multiplier, 0.8f);
        EXPECT_LT(multiplier, 1.2f);
        if (first < 0.0f)
            first = multiplier;
        differs = differs || multiplier != first;
    }
    EXPECT_TRUE(differs);
}

TEST_F(UnitLifeTest, FogOfWarShowsHeardEnemiesAsAPulsingGhost)
{
    GWorld& world = World();
    // With either reveal switch on, fog of war would not hide the enemy and the ghost could not be
    // seen.
    world.RevealAll = world.RevealMap = false;
    // A team of its own makes player 1 an enemy of player 0, through whose eyes the visibility is
    // judged.
    world.GetPlayer(1).Team = 2;
    GetGameVariables().HearDuration = 40;
    GUnit* enemy = Create(kRanger, 50.0f, 50.0f, 1);
    GUnit* truck = Create(kTruck, 60.0f, 60.0f, 1);
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(truck, nullptr);
    GIModel* model = enemy->GetModel();
    ASSERT_NE(model, nullptr);
    GUnitAnimation* animation = enemy->GetAnimation();
    // The rifle in his hand shows as he does.
    GIModel* rifle = enemy->GetGunners()[0]->GetModel();
    ASSERT_NE(rifle, nullptr);

    // Unknown: invisible.
    animation->RefreshVisibility(model);
    EXPECT_EQ(model->GetAlpha(), 0.0f);
    EXPECT_EQ(rifle->GetAlpha(), 0.0f);

    // Heard but not seen: 0.3 + 0.1 sin(frame x pi / 10), within [0.2, 0.4].
    enemy->LastHeardFrame[0] = int32(Logic.Frame);
    // The three frames hit the middle, top and bottom of the pulse: at 1000 the sine is 0 and
    // alpha 0.3, at 1005 it is 1 and alpha 0.4, at 1015 it is -1 and alpha 0.2.
    for (uint32 frame : {1000u, 1005u, 1015u})
    {
        Logic.Frame = frame;
        // The hearing is renewed along with the clock, so its age is always 0 and the pulse alone
        // changes the alpha.
        enemy->LastHeardFrame[0] = int32(frame);
        animation->RefreshVisibility(model);
        EXPECT_NEAR(model->GetAlpha(), 0.3f + 0.1f * std::sin(float(frame) * 0.31415927f), 1e-4f) << frame;
        EXPECT_EQ(rifle->GetAlpha(), model->GetAlpha()) << frame;
    }
    // Stored in an unseen vehicle: nothing of it shows.
    enemy->OwnerUnitIdx = truck->WorldIdx;
    animation->RefreshVisibility(model);
    EXPECT_EQ(model->GetAlpha(), 0.0f);
    // -1 means carried by nobody; left set, the next check would be judged by the truck.
    enemy->OwnerUnitIdx = -1;

    // Seen: fully there.
    enemy->SeenByPlayer[0] = true;
    animation->RefreshVisibility(model);
    EXPECT_EQ(model->GetAlpha(), 1.0f);
    EXPECT_EQ(rifle->GetAlpha(), 1.0f);

    // An ally's unit is never a ghost: heard, it is there.
    GUnit* own = Create(kRanger, 20.0f, 20.0f, 0);
    own->LastHeardFrame[0] = int32(Logic.Frame);
    own->GetAnimation()->RefreshVisibility(own->GetModel());
    EXPECT_EQ(own->GetModel()->GetAlpha(), 1.0f);
}

TEST_F(UnitLifeTest, RecordsCarryEverySavedMemberOverAndLeaveTheRestAlone)
{
    // The same prototype but another player and another place, so the two records differ even
    // before the members below are set.
    GUnit* source = Create(kTank, 30.0f, 30.0f, 1);
    GUnit* target = Create(kTank, 60.0f, 60.0f, 2);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // The members are picked across kinds: numbers, vectors, nested structures, enums, a list,
    // per-player arrays, a string and bit flags. The fractions 0.25, 0.5 and -0.25 are exact in
    // binary.
    source->HP = 0.25f;
    source->XP = 140.0f;
    source->Speed = GVector3(0.5f, 0.0f, -0.25f);
    source->GuardPos = GPoint2(3.0f, 4.0f);
    source->GunnerChangeState.NeededMainGunner = 2;
    source->GunnerChangeState.IsChanging = true;
    source->UnitStateProperties.ActiveState = UNITSTATE_FIREPOSITION;
    source->HybridPositionState = HPS_ONLY_PARTIALLYACTIVE_GUNNER;
    source->CivilState = CIVILSTATE_RUNNING_TO_ESCAPE;
    source->KillerWeaponType = WEAPONTYPE_AP;
    source->NearUnits.Add(7);
    source->NearUnits.Add(9);
    source->SeenByPlayer[3] = true;
    source->LastHeardFrame[11] = 77;
    source->SubStateString = "_driver";
    source->PassiveEquipments.NightVision = true;
    source->SyncedSelection = 0x81u;
    // A precondition: if the records were already equal, their equality after the copy would prove
    // nothing.
    ASSERT_NE(RecordText(*source), RecordText(*target));

    // Remembered before the copy to show that reading a record does not replace the live model.
    GIModel* model = target->GetModel();
    CopyRecord(*source, *target);
    EXPECT_EQ(RecordText(*target), RecordText(*source));
    EXPECT_EQ(target->GunnerChangeState.NeededMainGunner, 2);
    EXPECT_EQ(target->CivilState, CIVILSTATE_RUNNING_TO_ESCAPE);
    // The list is replaced and not appended to, since exactly the source's two entries are there,
    // in their order.
    ASSERT_EQ(target->NearUnits.GetCount(), 2);
    EXPECT_EQ(target->NearUnits[1], 9);
    // What the record does not hold stays the target's own.
    EXPECT_EQ(target->GetModel(), model);
    EXPECT_EQ(target->GetGunners().GetCount(), source->GetGunners().GetCount());

    // The controller's four members.
    GUnitAnimation* from = source->GetAnimation();
    GUnitAnimation* to = target->GetAnimation();
    ASSERT_NE(from, nullptr);
    // These three are set by hand; the fourth, the speed, needs no setting because each controller
    // drew its own when it was made.
    from->IdleCounter = 33;
    from->StartFightAnimation = true;
    from->StartStateChangingAnimation = true;
    CopyRecord(*from, *to);
    EXPECT_EQ(to->IdleCounter, 33);
    EXPECT_TRUE(to->StartFightAnimation);
    EXPECT_TRUE(to->StartStateChangingAnimation);
    EXPECT_EQ(to->AnimationSpeedMultiplier, from->AnimationSpeedMultiplier);
}

TEST_F(UnitLifeTest, OrderRecordsKeepTasksByNumberAndEveryField)
{
    // The task names of the record stand for the numbers commands carry.
    const GRTTITypeDesc& tasks = GRTTIEnumInfo<GTargetTask>::Desc;
    int32 count = 0;
    // Walks the enum's table until an entry without a name. Value must equal position, so the
    // table has to list the tasks as 0, 1, 2 and so on without gap or reordering; a new task needs
    // its entry at the matching place, or the total below no longer agrees.
    for (const GRTTIEnumValue* value = tasks.Values; value != nullptr && value->Name != nullptr; ++value)
    {
        EXPECT_EQ(value->Value, count) << value->Name;
        ++count;
    }
    EXPECT_EQ(count, TARGET_TASK_COUNT);

    // A new order starts with one reference, the creator's, which is given back by Release at the
    // end.
    GTarget* order = new GTarget(TARGET_TASK_PATROL);
    order->SetPointAndDir(GPoint3(1.0f, 2.0f, 3.0f), 0.5f);
    order->Behavior = UNIT_BEHAVIOR_PARTISAN;
    order->StringParam = "units/misc/mine.unit";
    order->PatrolTime = 40;
    order->UseAlternativePoint = true;
    // Made with another task and no point, so the task, the type and the fields checked below can
    // only have come from the record.
    GTarget* copy = new GTarget(TARGET_TASK_STOP);
    CopyRecord(*order, *copy);
    EXPECT_EQ(RecordText(*copy), RecordText(*order));
    EXPECT_EQ(copy->Task, TARGET_TASK_PATROL);
    EXPECT_EQ(copy->Type, TARGET_TYPE_POINT_AND_DIR);
    EXPECT_STREQ(copy->StringParam.CStr(), "units/misc/mine.unit");
    // The count is no member of the record.
    EXPECT_EQ(copy->GetRefCount(), 1);
    order->Release();
    copy->Release();
}

TEST_F(UnitLifeTest, WreckAndIntactModelsSwapInPlace)
{
    GUnit* tank = Create(kTank, 40.0f, 40.0f);
    ASSERT_NE(tank, nullptr);
    GIModel* model = tank->GetModel();
    ASSERT_NE(model, nullptr);
    // The node count tells the two models apart, as the object itself stays the same through the
    // swap.
    const int32 intactNodes = model->GetNodeCount();
    tank->UseWreckModel();
    // The pointer is unchanged: the wreck is loaded into the same model object, so whoever holds
    // the model keeps a valid one.
    EXPECT_EQ(tank->GetModel(), model);
    EXPECT_NE(model->GetNodeCount(), intactNodes);
    tank->UseIntactModel();
    EXPECT_EQ(model->GetNodeCount(), intactNodes);

    // A dying unit is made with its wreck.
    tank->Dying = true;
    // CreateModel may put a new object in place of the old one, so the model is fetched again from
    // the unit instead of using the pointer from above.
    tank->CreateModel();
    ASSERT_NE(tank->GetModel(), nullptr);
    EXPECT_NE(tank->GetModel()->GetNodeCount(), intactNodes);
}

TEST_F(UnitLifeTest, AMissingHolsterIsOnlyAWarning)
{
    GUnit* tank = Create(kTank, 40.0f, 40.0f);
    ASSERT_NE(tank, nullptr);
    // The tank has no node of that name. The call must return normally and leave a line in the
    // log, even when given no model to attach.
    tank->AttachModelToHolster(nullptr);
    EXPECT_NE(Log().find("Unit has not got 'holster' mesh."), std::string::npos);
}

// A soldier trading one tool for another plays the stance's change
// ("normal_change" 0.75 s, "lay_change" 1.25 s in the authored model): the
// change lasts that long at his speed, in frames of 1/20 s rounded up, and
// the models swap at 0.4 of it. A hand grenade is taken without it.
TEST_F(UnitLifeTest, AWeaponChangeLastsItsAnimationAtTheSoldiersSpeed)
{
    GUnit* engineer = Create("units/QZR - Infantry/Engineer.unit", 40.0f, 40.0f);
    ASSERT_NE(engineer, nullptr);
    ASSERT_NE(engineer->GetModel(), nullptr);
    // The drawn speed is replaced by a fixed one so that the frames can be written down: 0.75 s x
    // 20 / 0.8 = 18.75, so 19, and 0.4 of that is 7.6, cut to 7. For lying, 1.25 s gives 31.25, so
    // 32, and 12.8 is cut to 12.
    engineer->GetAnimation()->AnimationSpeedMultiplier = 0.8f;
    const struct
    {
        GUnitState State;
        const char* Sequence;
        int32 Frames, ModelTime;
    } cases[] = {{UNITSTATE_NORMAL, "normal_change", 19, 7}, {UNITSTATE_LAY, "lay_change", 32, 12}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Sequence);
        engineer->UnitStateProperties.ActiveState = c.State;
        const int32 from = engineer->MainGunner;
        ASSERT_GE(from, 0);
        // 1 - from switches between gunners 0 and 1, so the second case changes back. The duration
        // of 1 asked for gives way to the length of the animation.
        engineer->StartGunnerChange(1 - from, 1, false);
        // A reference into the live unit, not a copy: the loop below depends on seeing each
        // refresh change it.
        const GGunnerChangeState& change = engineer->GunnerChangeState;
        EXPECT_EQ(change.ChangeCounter, c.Frames);
        EXPECT_EQ(change.ModelChangeTime, c.ModelTime);
        EXPECT_STREQ(engineer->GetModel()->GetSequenceName().CStr(), c.Sequence);
        int refreshes = 0;
        // The bound of 100 turns a change that never ends into a failed check instead of a hanging
        // test.
        while (change.IsChanging && refreshes < 100)
        {
            // While the change runs no gunner is the main one, so code reading MainGunner must
            // expect -1.
            EXPECT_EQ(engineer->MainGunner, -1);
            engineer->RefreshGunnerChanging();
            ++refreshes;
        }
        // The refresh that finds the counter at 0 completes the change, so a count of 19 takes 20
        // refreshes.
        EXPECT_EQ(refreshes, c.Frames + 1);
        EXPECT_EQ(engineer->MainGunner, 1 - from);
    }
    // Rifle to hand grenade: the duration asked, no animation; 0 is at once.
    GUnit* ranger = Create(kRanger, 50.0f, 40.0f);
    ASSERT_NE(ranger, nullptr);
    ASSERT_EQ(ranger->MainGunner, 0);
    ASSERT_TRUE(ranger->GetGunners()[1]->IsGrenadeOrCharge());
    ranger->StartGunnerChange(1, 3, false);
    EXPECT_EQ(ranger->GunnerChangeState.ChangeCounter, 3);
    // Asked for while the change to the grenade is still running: a duration of 0 replaces it and
    // is complete within the call, without any refresh.
    ranger->StartGunnerChange(0, 0, true);
    EXPECT_FALSE(ranger->GunnerChangeState.IsChanging);
    EXPECT_EQ(ranger->MainGunner, 0);
}

namespace
{
// Where a gunner's own model hangs on its unit's model: the node's name,
// "free" when it hangs nowhere, "none" without a model.
std::string HeldAt(GUnit& unit, int32 gunner)
{
    // A gunner without a model gives a null pointer, and the cast of null is null again, so that
    // case needs no check of its own before this.
    const GAttachable* model = dynamic_cast<GModel*>(unit.GetGunners()[gunner]->GetModel());
    if (model == nullptr)
        return "none";
    if (model->GetParent() == nullptr)
        return "free";
    // A weapon attached to something other than this unit's model gets its own answer, because its
    // node number would name the wrong node if looked up here.
    if (model->GetParent() != dynamic_cast<GModel*>(unit.GetModel()))
        return "another model";
    return unit.GetModel()->GetNodeName(model->GetNode());
}
} // namespace

// Every authored soldier who carries the rifle stands with it in his right
// hand from the start; a hand grenade is thrown without the rifle moving.
TEST_F(UnitLifeTest, OurSoldiersHoldTheirRiflesInHand)
{
    for (const char* name : {"units/QZR - Infantry/Infantry.unit", kRanger, "units/QZR - Infantry/Crew.unit",
                             "units/QZR - Infantry/Ranger Lookout.unit", "units/QZR - Infantry/Captain Hero.unit"})
    {
        SCOPED_TRACE(name);
        GUnit* soldier = Create(name, 40.0f, 40.0f);
        ASSERT_NE(soldier, nullptr);
        EXPECT_EQ(soldier->MainGunner, 0);
        EXPECT_EQ(HeldAt(*soldier, 0), "gun");
        // Soldiers with the rifle alone have nothing to change to and end with the check above.
        if (soldier->GetGunners().GetCount() > 1)
        {
            ASSERT_TRUE(soldier->GetGunners()[1]->IsGrenadeOrCharge());
            EXPECT_EQ(HeldAt(*soldier, 1), "none");
            soldier->StartGunnerChange(1, 3, false);
            // Four refreshes for a duration of 3: three count down to 0 and the fourth completes
            // the change.
            for (int frame = 0; frame < 4; ++frame)
                soldier->RefreshGunnerChanging();
            EXPECT_EQ(soldier->MainGunner, 1);
            EXPECT_EQ(HeldAt(*soldier, 0), "gun");
            // A duration of 0 takes the rifle back at once, so no refresh is needed before the
            // checks.
            soldier->StartGunnerChange(0, 0, false);
            EXPECT_EQ(soldier->MainGunner, 0);
            EXPECT_EQ(HeldAt(*soldier, 0), "gun");
        }
        World().RemoveUnit(soldier->WorldIdx);
    }
    // The log is looked at once for all five: a model without the hand or holster node would have
    // left its warning here.
    EXPECT_EQ(Log().find("Unit has not got"), std::string::npos) << Log();
}

// A soldier with two firearms (our soldier and rifle, a second rifle added
// here): the change plays "normal_change" and, at its model time and not
// before, the weapon put away goes onto the back and the other comes into
// the hand; changing back swaps them again.
TEST_F(UnitLifeTest, AWeaponChangePutsTheOldWeaponOnTheBackAtTheModelTime)
{
    std::filesystem::create_directories(Dir / "units/test");
    WriteWholeFile(Dir / kTwoRiflesUnit, kTwoRiflesUnitText);
    // The file must be written and its prototype loaded before Create, which finds the unit by
    // this name.
    Registry->LoadPrototype(kTwoRiflesUnit);
    GUnit* soldier = Create(kTwoRiflesUnit, 40.0f, 40.0f);
    ASSERT_NE(soldier, nullptr);
    ASSERT_EQ(soldier->GetGunners().GetCount(), 3);
    ASSERT_EQ(HeldAt(*soldier, 0), "gun");
    // Places of gunners 0, 1 and 2 before and after each change. The second rifle starts "free",
    // as nothing has attached it yet, and only its first change brings it onto the model; the
    // grenade has no model throughout. The second row starts where the first one ended.
    const struct
    {
        int32 To;
        const char* Before[3];
        const char* After[3];
    } changes[] = {{2, {"gun", "none", "free"}, {"holster", "none", "gun"}},
                   {0, {"holster", "none", "gun"}, {"gun", "none", "holster"}}};
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.To);
        soldier->StartGunnerChange(change.To, 1, false);
        const GGunnerChangeState& state = soldier->GunnerChangeState;
        EXPECT_STREQ(soldier->GetModel()->GetSequenceName().CStr(), "normal_change");
        // With a model time of 0 the counter could never fall below it, and the loop would not see
        // the weapons in their new places.
        ASSERT_GT(state.ModelChangeTime, 0);
        int refreshes = 0;
        while (state.IsChanging && refreshes < 100)
        {
            // Strictly less: with a model time of 7, the old places still hold at 7 frames left
            // and the new ones from 6 on. The places are checked before each refresh, so the very
            // start of the change is covered too.
            const bool swapped = state.ChangeCounter < state.ModelChangeTime;
            for (int32 g = 0; g < 3; ++g)
                EXPECT_EQ(HeldAt(*soldier, g), swapped ? change.After[g] : change.Before[g])
                    << "gunner " << g << ", " << state.ChangeCounter << " frames left";
            soldier->RefreshGunnerChanging();
            ++refreshes;
        }
        EXPECT_EQ(soldier->MainGunner, change.To);
        for (int32 g = 0; g < 3; ++g)
            EXPECT_EQ(HeldAt(*soldier, g), change.After[g]) << "gunner " << g;
    }
    EXPECT_EQ(Log().find("Unit has not got"), std::string::npos) << Log();
}

TEST_F(UnitLifeTest, LoadedUnitsAreRebuiltWithinTheirBounds)
{
    GUnit* tank = Create(kTank, 40.0f, 40.0f);
    ASSERT_NE(tank, nullptr);
    // Three values out of range, as a loaded record might hold them. Health and ammunition are
    // fractions and are cut to 1; the direction is wrapped by a full turn, 7.0 - 6.283185 =
    // 0.716815.
    tank->HP = 1.5f;
    tank->Dir = 7.0f;
    tank->GetGunners()[0]->Ammo = 3.0f;
    // One bit for each player. The rebuild takes the local player's bit into ClientSelection,
    // which is why that becomes 1 below.
    tank->SyncedSelection = 1u << World().GetLocalPlayer();
    tank->CreateModelAndPlatform();
    EXPECT_EQ(tank->HP, 1.0f);
    EXPECT_NEAR(tank->Dir, 0.716815f, 1e-5f);
    EXPECT_EQ(tank->GetGunners()[0]->Ammo, 1.0f);
    EXPECT_EQ(tank->ClientSelection, 1);
    EXPECT_NE(tank->GetModel(), nullptr);
}

TEST_F(UnitLifeTest, ScriptsAndGroupsAskWhetherAUnitIsLiveSelectableAndInBounds)
{
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(5).ControllerType = CONTROLLER_NONE;
    GUnit* soldier = Create(kRanger, 20.0f, 20.0f);
    GUnit* tank = Create(kTank, 40.0f, 40.0f);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(tank, nullptr);
    // Needed before asking for selection: the mask also decides whether the unit is inside the
    // playable area, and a unit outside it is not selectable.
    soldier->InitMovementMask(1);
    tank->InitMovementMask(1);

    const struct
    {
        const char* What;
        // A function object rather than a plain pointer, since the carried case captures the tank.
        std::function<void(GUnit&)> Change;
        bool Selectable, LiveUnhidden;
    } cases[] = {
        {"the player's own unit", [](GUnit&) {}, true, true},
        {"made unselectable", [](GUnit& u) { u.SetSelectable(false); }, false, true},
        {"hidden", [](GUnit& u) { u.Hidden = true; }, false, false},
        {"carried", [&](GUnit& u) { u.OwnerUnitIdx = tank->WorldIdx; }, false, true},
        {"dying", [](GUnit& u) { u.Dying = true; }, false, true},
    };
    for (const auto& c : cases)
    {
        // Everything a case may change is put back first, so each row shows the effect of one
        // change alone. Note that carried and dying units still count as live and unhidden, though
        // they cannot be selected.
        soldier->SetSelectable(true);
        soldier->Hidden = false;
        soldier->OwnerUnitIdx = -1;
        soldier->Dying = false;
        c.Change(*soldier);
        EXPECT_EQ(soldier->IsSelectableByPlayer(0), c.Selectable) << c.What;
        EXPECT_EQ(GUnit::IsLiveUnhiddenUnit(World(), soldier->WorldIdx), c.LiveUnhidden) << c.What;
        // Nobody, and a slot without a controller, selects nothing.
        EXPECT_FALSE(soldier->IsSelectableByPlayer(-1)) << c.What;
        EXPECT_FALSE(soldier->IsSelectableByPlayer(5)) << c.What;
    }
    soldier->Hidden = false;
    soldier->Dying = false;
    // Indices below and beyond the world's units are answered with false, so scripts may ask about
    // a unit that does not exist.
    EXPECT_FALSE(GUnit::IsLiveUnhiddenUnit(World(), -1));
    EXPECT_FALSE(GUnit::IsLiveUnhiddenUnit(World(), 100000));

    // Out of bounds: outside the map rectangle; a carried unit is where its
    // carrier is.
    soldier->OwnerUnitIdx = -1;
    EXPECT_FALSE(soldier->IsOutOfBounds());
    tank->Pos.x = -1.0f;
    EXPECT_TRUE(tank->IsOutOfBounds());
    // The soldier himself still stands at 20, 20 inside the map; the answer comes from the tank at
    // x = -1.
    soldier->OwnerUnitIdx = tank->WorldIdx;
    EXPECT_TRUE(soldier->IsOutOfBounds());
    soldier->OwnerUnitIdx = -1;
    // The far edge is outside: on a map of 128 the valid positions run from 0 up to but not
    // including 128.
    soldier->Pos.z = 128.0f;
    EXPECT_TRUE(soldier->IsOutOfBounds());
}

TEST_F(UnitLifeTest, SmallMembersOfHealthAndMovement)
{
    GUnit* soldier = Create(kRanger, 20.0f, 20.0f);
    GUnit* tank = Create(kTank, 40.0f, 40.0f);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(tank, nullptr);

    // Hit points: a dead unit stays dead; healing mends soldiers only.
    soldier->HP = 0.0f;
    soldier->SetHP(0.5f);
    EXPECT_EQ(soldier->HP, 0.0f);
    // HP is a fraction of the maximum while healing is given in hit points, hence the factor
    // GetMaxHP. 0.95 + 0.1 would be 1.05 and is held at 1.
    soldier->HP = 0.95f;
    soldier->AddHealing(0.1f * soldier->GetMaxHP());
    EXPECT_EQ(soldier->HP, 1.0f);
    tank->HP = 0.5f;
    tank->AddHealing(tank->GetMaxHP());
    EXPECT_EQ(tank->HP, 0.5f);
    // The need is the missing fraction, 1 - 0.5 for the tank, and 0 for the soldier, who was just
    // healed to full.
    EXPECT_FLOAT_EQ(tank->GetRepairNeed(), 0.5f);
    EXPECT_EQ(soldier->GetRepairNeed(), 0.0f);

    // The move state from speed, turning and stance change.
    struct Move
    {
        float MoveSpeed;
        GVector3 Speed;
        float TurnSpeed;
        bool Changing;
        int32 State;
    };
    // The rows fix the limits and the precedence. A speed of even 1e-17 counts as moving, while a
    // turn of 0.000005 is too small to count and 0.001 is not; the sign of the turn gives its
    // side. In the last row the stance change wins over a move speed of 0.5.
    const Move moves[] = {
        {0.0f, GVector3(0.0f, 0.0f, 0.0f), 0.0f, false, MOVESTATE_IDLE},
        {0.1f, GVector3(0.0f, 0.0f, 0.0f), 0.0f, false, MOVESTATE_MOVING},
        {0.0f, GVector3(0.0f, 1e-17f, 0.0f), 0.0f, false, MOVESTATE_MOVING},
        {0.0f, GVector3(0.0f, 0.0f, 0.0f), 0.001f, false, MOVESTATE_TURNING_LEFT},
        {0.0f, GVector3(0.0f, 0.0f, 0.0f), -0.001f, false, MOVESTATE_TURNING_RIGHT},
        {0.0f, GVector3(0.0f, 0.0f, 0.0f), 0.000005f, false, MOVESTATE_IDLE},
        {0.5f, GVector3(0.0f, 0.0f, 0.0f), 0.0f, true, MOVESTATE_CHANGING_STANCE},
    };
    for (const Move& move : moves)
    {
        // All four inputs are written for each row, so no state is left over from the row before.
        tank->MoveSpeed = move.MoveSpeed;
        tank->Speed = move.Speed;
        tank->TurnSpeed = move.TurnSpeed;
        tank->UnitStateProperties.StateChanging = move.Changing;
        tank->UpdateMoveState();
        EXPECT_EQ(tank->MoveState, move.State) << move.MoveSpeed << " " << move.TurnSpeed;
    }

    // Outside the playable area a unit cannot be selected until bound.
    tank->InitMovementMask(2);
    EXPECT_EQ(tank->MovementMask, tank->GetPrototype()->GetDefaultMovementMask());
    EXPECT_FALSE(tank->IsSelectable());
    tank->InitMovementMask(1);
    EXPECT_TRUE(tank->IsSelectable());
    EXPECT_TRUE(tank->InsidePlayableArea);

    // Beside and behind: half the widths (or lengths) and a little apart.
    tank->Pos = GPoint3(40.0f, 0.0f, 40.0f);
    tank->Dir = 0.0f;
    const GPUnit& p = *tank->GetPrototype();
    const float soldierSize = soldier->GetPrototype()->UnitSize;
    GPoint2 out;
    // Returns the direction from the tank to the point and writes the point itself to out, whose y
    // is the map's z. With a width of 3 and a soldier's size of 1 the offset is (3 + 1 + 0.1) / 2
    // = 2.05, so x = 42.05.
    EXPECT_NEAR(tank->GetPointAround(*soldier, out, 1), 1.5707964f, 1e-5f);
    EXPECT_NEAR(out.x, 40.0f + (p.UnitWidth + soldierSize + 0.1f) / 2.0f, 1e-4f);
    EXPECT_NEAR(out.y, 40.0f, 1e-4f);
    EXPECT_NEAR(tank->GetPointAround(*soldier, out, 0), 3.1415927f, 1e-5f);
    EXPECT_NEAR(out.y, 40.0f - (p.UnitLength + soldierSize + 0.1f) / 2.0f, 1e-4f);
}

TEST_F(UnitLifeTest, HiddenUnitsComeBackWhereTheyAreSentAndAreKnownAgain)
{
    GWorld& world = World();
    // With the map revealed the soldier would be known regardless of who has seen him, and the
    // checks for false could not hold.
    world.RevealAll = world.RevealMap = false;
    GUnit* soldier = Create(kRanger, 20.0f, 20.0f);
    ASSERT_NE(soldier, nullptr);
    soldier->SeenByPlayer[world.GetLocalPlayer()] = true;
    EXPECT_TRUE(soldier->IsKnownToLocalPlayer());
    soldier->Hide();
    EXPECT_TRUE(soldier->Hidden);
    EXPECT_FALSE(soldier->IsKnownToLocalPlayer());

    // Stored: known where its container is, whatever it saw of itself.
    GUnit* truck = Create(kTruck, 30.0f, 30.0f);
    // The flag is cleared directly instead of through Unhide, so the soldier is not placed anew
    // and his being carried alone decides.
    soldier->Hidden = false;
    soldier->OwnerUnitIdx = truck->WorldIdx;
    EXPECT_FALSE(soldier->IsKnownToLocalPlayer());
    truck->SeenByPlayer[world.GetLocalPlayer()] = true;
    EXPECT_TRUE(soldier->IsKnownToLocalPlayer());
    // A hidden container hides its contents even though the container is still marked as seen.
    truck->Hidden = true;
    EXPECT_FALSE(soldier->IsKnownToLocalPlayer());
    // Back to a hidden unit that nobody carries, the state from which Unhide is tried.
    soldier->OwnerUnitIdx = -1;
    soldier->Hidden = true;

    soldier->Unhide(GPoint2(70.0f, 90.0f), 1.0f);
    EXPECT_FALSE(soldier->Hidden);
    EXPECT_EQ(soldier->Pos.x, 70.0f);
    EXPECT_EQ(soldier->Pos.z, 90.0f);
    EXPECT_EQ(soldier->Dir, 1.0f);
    // The last position jumps along with the new one, so the two do not span the way from the old
    // place.
    EXPECT_EQ(soldier->LastPos.x, 70.0f);
    EXPECT_EQ(soldier->GetModel()->GetPosition().z, 90.0f);
    // Parcels are 16 wide and the division is by whole numbers: 70 / 16 = 4 and 90 / 16 = 5. The
    // unit must be entered there and taken out of parcel 1, 1, or searches by area would find it
    // in its old place.
    EXPECT_TRUE(world.IsUnitInParcel(70 / 16, 90 / 16, soldier->WorldIdx));
    EXPECT_FALSE(world.IsUnitInParcel(20 / 16, 20 / 16, soldier->WorldIdx));
    EXPECT_TRUE(soldier->IsKnownToLocalPlayer());
}

TEST_F(UnitLifeTest, NegativeStatesAreBrokenInvariants)
{
    GUnit* soldier = Create(kRanger, 20.0f, 20.0f);
    ASSERT_NE(soldier, nullptr);
    GUnitAnimation* animation = soldier->GetAnimation();
    ASSERT_NE(animation, nullptr);
    struct Case
    {
        GUnitState Active;
        GUnitState Old;
        const char* Message;
    };
    // Each row has one bad stance and one valid one, so the message shows which of the two checks
    // stopped the program.
    const Case cases[] = {{GUnitState(-1), UNITSTATE_NORMAL, "bad UnitStateProperties.ActiveState"},
                          {UNITSTATE_KNEEL, GUnitState(-2), "bad UnitStateProperties.OldState"}};
    for (const Case& c : cases)
    {
        soldier->UnitStateProperties.ActiveState = c.Active;
        soldier->UnitStateProperties.OldState = c.Old;
        // The call runs in a child process, which is the one that dies; this process keeps its
        // soldier and goes on to the next row. The message is matched as a pattern against what
        // the child wrote to its error output.
        EXPECT_DEATH(animation->GetUnitStateChangingText(), c.Message);
    }
    // Here the bad number is passed as an argument instead of being read from the unit, and the
    // message is recognised by the function's name.
    EXPECT_DEATH(animation->GetUnitStateStandText_From_Number(GUnitState(-1)), "GetUnitStateStandText_From_Number");
}
