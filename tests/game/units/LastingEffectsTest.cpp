// The effects that last while a unit is in a state, on the authored
// skirmish map with the game's logic frames: a truck's engine breathes its
// exhaust while it stands intact and never again once hidden, a helicopter
// puts out its static effects at its landing place, a driving tank raises its dust
// on its model and ends it when it stands, a hurt tank smokes and burns on
// its body by its damage stage, a wreck smokes on the wreck's model until it
// goes, the dig-in earth flies off the body while the tank digs, and the
// tank gun's direct hits
// burst where they strike. None of it changes the game: a run whose scene
// shows no effects hashes the same.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/AuthoredMapTestSupport.h"
#include "core/math/Elementary.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "game/entities/Descriptors.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/RunningGame.h"
#include "game/units/drivers/AircraftDrivers.h"
#include "game/units/gunners/UnitEffects.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/UnitHitEffects.h"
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

// The truck's first static effect lent to another unit's prototype for a
// test (no authored aircraft has one), given back before the prototypes let
// their resources go.
struct GLentStaticEffect
{
    GLentStaticEffect(GUnit& borrower, const GUnit& lender)
        : List(borrower.GetPrototype()->StaticEffects), Count(List.GetCount())
    {
        List.Add(lender.GetPrototype()->StaticEffects[0]);
    }
    ~GLentStaticEffect()
    {
        while (List.GetCount() > Count)
            List.Remove(List.GetCount() - 1);
    }
    GArray<GPUnitEffect>& List;
    const int32 Count;
};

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

// The truck's exhaust starts once as the map places it, on the node its
// entry names; hidden it stops, shown again it starts afresh, and an entry
// whose node the model lacks stands at the unit's place and follows it. A
// wreck breathes no exhaust.
TEST_F(LastingEffectsTest, ATrucksExhaustRunsOnItsNodeWhileItStandsIntact)
{
    Start();
    GWorld& world = World();
    GUnit* found = nullptr;
    for (int32 i = 0; i < world.UnitHeap.GetCount() && found == nullptr; ++i)
        if (GUnit* unit = world.GetUnit(i); unit != nullptr && unit->Player == 0 &&
                                            std::string(unit->GetPrototype()->FileName.CStr()).find("Truck.unit") !=
                                                std::string::npos)
            found = unit;
    ASSERT_NE(found, nullptr);
    auto& truck = static_cast<GVehicleUnit&>(*found);
    Play(2);
    ASSERT_EQ(Count(truck, Lasting::kStaticGroup), 1);
    GEffect* exhaust = Keep(truck, Lasting::kStaticGroup);
    EXPECT_EQ(File(exhaust), "effects/exhaust.fx");
    EXPECT_EQ(static_cast<GIModel*>(exhaust->GetParent()), truck.GetModel());
    EXPECT_EQ(exhaust->GetNode(), truck.GetModel()->FindNode("body"));
    Play(20);
    ASSERT_EQ(Count(truck, Lasting::kStaticGroup), 1);
    EXPECT_EQ(Keep(truck, Lasting::kStaticGroup), exhaust) << "started once";
    EXPECT_FALSE(AllStopped(*exhaust));

    truck.Hidden = true;
    Play(1);
    EXPECT_EQ(Count(truck, Lasting::kStaticGroup), 0);
    EXPECT_TRUE(AllStopped(*exhaust));
    // Shown again (let out of a carrier): they stay out for good.
    truck.Hidden = false;
    Play(3);
    EXPECT_EQ(Count(truck, Lasting::kStaticGroup), 0);
    ASSERT_NE(truck.LastingEffects, nullptr);
    EXPECT_TRUE(truck.LastingEffects->IsStaticStopped());

    // The same entry naming a node the truck lacks, on a fresh map: at its
    // place.
    const int32 truckIdx = truck.WorldIdx;
    GPUnitEffect& entry = truck.GetPrototype()->StaticEffects[0];
    const GBaseString<char> node = entry.NodeName;
    entry.NodeName = "no such node";
    Start();
    ASSERT_NE(World().GetUnit(truckIdx), nullptr);
    auto& again = static_cast<GVehicleUnit&>(*World().GetUnit(truckIdx));
    ASSERT_NE(std::string(again.GetPrototype()->FileName.CStr()).find("Truck.unit"), std::string::npos);
    Play(1);
    entry.NodeName = node;
    ASSERT_EQ(Count(again, Lasting::kStaticGroup), 1);
    GEffect* free = Keep(again, Lasting::kStaticGroup);
    EXPECT_FALSE(free->IsAttached());
    EXPECT_FLOAT_EQ(free->GetPosition().x, again.Pos.x);
    const float startX = again.Pos.x;
    Drive(again, 12.0f);
    Play(30);
    ASSERT_GT(std::fabs(again.Pos.x - startX), 1.0f) << "the truck drove";
    EXPECT_FLOAT_EQ(free->GetPosition().x, again.Pos.x) << "it follows the unit";
    EXPECT_FLOAT_EQ(free->GetPosition().z, again.Pos.z);

    again.BecomeWreck(-1, true);
    Play(1);
    EXPECT_EQ(Count(again, Lasting::kStaticGroup), 0);
    EXPECT_TRUE(AllStopped(*free));
    Play(3);
    EXPECT_EQ(Count(again, Lasting::kStaticGroup), 0) << "a wreck's stay out";
}

// A helicopter's static effects end for good at its landing place: at
// once when it is ordered to land on a point, and for a called-in
// helicopter delivering troops once it is nearer its held drop place than
// its size (running while it is still far).
TEST_F(LastingEffectsTest, AHelicopterPutsOutItsStaticEffectsAtItsLandingPlace)
{
    const struct
    {
        bool Land;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases)
    {
        Start();
        GWorld& world = World();
        GUnit* truck = nullptr;
        for (int32 i = 0; i < world.UnitHeap.GetCount() && truck == nullptr; ++i)
            if (GUnit* unit = world.GetUnit(i);
                unit != nullptr &&
                std::string(unit->GetPrototype()->FileName.CStr()).find("Truck.unit") != std::string::npos)
                truck = unit;
        ASSERT_NE(truck, nullptr);
        ASSERT_FALSE(truck->GetPrototype()->StaticEffects.IsEmpty());
        GAUnit descriptor;
        descriptor.Name = "units/QZR - Aircraft/Transport Helicopter.unit";
        descriptor.Pos = GPoint2(truck->Pos.x + 20.0f, truck->Pos.z);
        descriptor.Player = 0;
        const int32 heliIdx = world.CreateUnit(descriptor);
        GUnit* made = world.GetUnit(heliIdx);
        ASSERT_NE(made, nullptr);
        GUnit& heli = *made;
        heli.ActiveDriver = 0;
        auto* rotor = dynamic_cast<GHelicopterDriver*>(heli.GetActiveDriver());
        ASSERT_NE(rotor, nullptr);
        rotor->StartInTheAir();
        // The truck's exhaust lent to the helicopter for the test; given
        // back before the prototypes let their resources go.
        const GLentStaticEffect loan(heli, *truck);
        const int32 lent = loan.Count;

        Play(2);
        ASSERT_EQ(Count(heli, Lasting::kStaticGroup), lent + 1) << c.Land;
        GEffect* lamp = Keep(heli, Lasting::kStaticGroup, lent);

        const GPoint2 place(heli.Pos.x + 40.0f, heli.Pos.z);
        GTarget* order = new GTarget(c.Land ? TARGET_TASK_LAND : TARGET_TASK_MOVE);
        order->SetGroundPoint(world, place);
        heli.AssignTarget(order, false);
        order->Release();
        if (c.Land)
        {
            Play(1);
            EXPECT_EQ(Count(heli, Lasting::kStaticGroup), 0);
            EXPECT_TRUE(AllStopped(*lamp));
        }
        else
        {
            heli.OrderedUnit = true;
            heli.DeliveringInfantry = true;
            rotor->DropPoint = place;
            rotor->PlaceBarrier = true;
            Play(1);
            const GUnit* barrier = world.GetUnit(heli.BarrierIdx);
            ASSERT_NE(barrier, nullptr) << "its drop place is held";
            const float size = heli.GetPrototype()->UnitSize;
            auto near = [&] {
                return std::hypot(barrier->Pos.x - heli.Pos.x, barrier->Pos.z - heli.Pos.z) < size;
            };
            int frames = 0;
            while (!near() && frames < 600)
            {
                ASSERT_EQ(Count(heli, Lasting::kStaticGroup), lent + 1) << "still far, frame " << frames;
                Play(1);
                ++frames;
            }
            ASSERT_TRUE(near()) << "it reached its drop place";
            // The driver measures before it moves: the next frame sees it.
            Play(1);
            EXPECT_EQ(Count(heli, Lasting::kStaticGroup), 0);
            EXPECT_TRUE(AllStopped(*lamp));
        }
        Play(100);
        EXPECT_EQ(Count(heli, Lasting::kStaticGroup), 0) << "never started again " << c.Land;
        EndRun();
    }
}

// A transport aeroplane's first pass holds its drop zone with a barrier and
// puts out its static effects for good.
TEST_F(LastingEffectsTest, ATransportPlanesFirstPassPutsOutItsStaticEffects)
{
    Start();
    GWorld& world = World();
    GUnit* truck = nullptr;
    for (int32 i = 0; i < world.UnitHeap.GetCount() && truck == nullptr; ++i)
        if (GUnit* unit = world.GetUnit(i);
            unit != nullptr && std::string(unit->GetPrototype()->FileName.CStr()).find("Truck.unit") != std::string::npos)
            truck = unit;
    ASSERT_NE(truck, nullptr);
    GAUnit descriptor;
    descriptor.Name = "units/QZR - Aircraft/Transport Plane.unit";
    descriptor.Pos = GPoint2(truck->Pos.x - 60.0f, truck->Pos.z);
    descriptor.Dir = GMath::kPi * 0.5f;
    descriptor.Player = 0;
    GUnit* made = world.GetUnit(world.CreateUnit(descriptor));
    ASSERT_NE(made, nullptr);
    GUnit& plane = *made;
    plane.ActiveDriver = 0;
    ASSERT_NE(dynamic_cast<GTransportAirplaneDriver*>(plane.GetActiveDriver()), nullptr);
    const GLentStaticEffect loan(plane, *truck);
    const int32 lent = loan.Count;

    Play(2);
    ASSERT_EQ(Count(plane, Lasting::kStaticGroup), lent + 1);
    GEffect* lamp = Keep(plane, Lasting::kStaticGroup, lent);
    GTarget* pass = new GTarget(TARGET_TASK_MOVE);
    pass->SetPointAndDir(GPoint3(truck->Pos.x + 60.0f, 0.0f, truck->Pos.z), GMath::kPi * 0.5f);
    plane.AssignTarget(pass, false);
    pass->Release();
    const int32 planeIdx = plane.WorldIdx;
    for (int frame = 0; frame < 5 && world.GetUnit(plane.BarrierIdx) == nullptr; ++frame)
        Play(1);
    ASSERT_NE(world.GetUnit(plane.BarrierIdx), nullptr) << "its drop zone is held";
    EXPECT_EQ(Count(plane, Lasting::kStaticGroup), 0);
    EXPECT_TRUE(AllStopped(*lamp));
    Play(20);
    ASSERT_NE(world.GetUnit(planeIdx), nullptr);
    EXPECT_EQ(Count(plane, Lasting::kStaticGroup), 0) << "never started again";
    EndRun();
}

// The earth flies off the body from the frame the tank starts to dig until
// it has dug in, and again while it digs out; an order that ends the
// change before it is done ends the earth with it.
TEST_F(LastingEffectsTest, TheDigInEarthFliesWhileTheTankDigs)
{
    const int32 tankIdx = Start();
    auto& tank = static_cast<GVehicleUnit&>(*World().GetUnit(tankIdx));
    const GUnitStateProperties& states = tank.UnitStateProperties;
    for (GUnitState to : {UNITSTATE_DUG_IN_GROUND, UNITSTATE_NORMAL})
    {
        SCOPED_TRACE(int(to));
        tank.ChangeUnitState(to, false);
        GEffect* earth = nullptr;
        int digging = 0;
        for (int frame = 0; frame < 600 && (states.StateChanging || states.StartStateChanging); ++frame)
        {
            Play(1);
            if (states.StateChanging && states.StateChangePhase >= 1)
            {
                ++digging;
                ASSERT_EQ(Count(tank, Lasting::kDigInGroup), 1) << "frame " << frame;
                if (earth == nullptr)
                    earth = Keep(tank, Lasting::kDigInGroup);
                EXPECT_FALSE(AllStopped(*earth));
            }
        }
        ASSERT_FALSE(states.StateChanging) << "the change ends";
        ASSERT_NE(earth, nullptr);
        // Far longer than the earth's old second and a half.
        EXPECT_GT(digging, 40);
        EXPECT_EQ(File(earth), "effects/dig in.fx");
        EXPECT_EQ(earth->GetNode(), tank.GetModel()->FindNode("body"));
        EXPECT_EQ(Count(tank, Lasting::kDigInGroup), 0);
        EXPECT_TRUE(AllStopped(*earth));
    }
    EXPECT_FALSE(tank.IsDugIn());

    // Interrupted: the tank that dies while it digs stops throwing earth.
    tank.ChangeUnitState(UNITSTATE_DUG_IN_GROUND, false);
    for (int frame = 0; frame < 100 && Count(tank, Lasting::kDigInGroup) == 0; ++frame)
        Play(1);
    GEffect* earth = Keep(tank, Lasting::kDigInGroup);
    ASSERT_NE(earth, nullptr);
    tank.BecomeWreck(-1, true);
    Play(1);
    EXPECT_EQ(Count(tank, Lasting::kDigInGroup), 0);
    EXPECT_TRUE(AllStopped(*earth));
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

// The scatter lands on the circle of the spread across the direction, the
// side first; a direction straight up has no side and keeps the point.
TEST(HitScatterTest, ThePointMovesByTheSpreadAcrossTheDirection)
{
    const GVector3 at(10.0f, 2.0f, 20.0f);
    const struct
    {
        GVector3 Direction;
        int32 R;
        GVector3 Expected;
    } cases[] = {
        {GVector3(1.0f, 0.0f, 0.0f), 0, GVector3(10.0f, 2.0f, 22.0f)},
        {GVector3(1.0f, 0.0f, 0.0f), 8192, GVector3(10.0f, 0.0f, 20.0f)},
        {GVector3(0.0f, 0.0f, 2.0f), 16384, GVector3(12.0f, 2.0f, 20.0f)},
        {GVector3(0.0f, 1.0f, 0.0f), 5000, at},
    };
    for (const auto& c : cases)
    {
        const GVector3 got = GUnitHitEffects::ScatterPoint(at, c.Direction, 2.0f, c.R);
        EXPECT_NEAR(got.x, c.Expected.x, 1e-4f) << c.R;
        EXPECT_NEAR(got.y, c.Expected.y, 1e-4f) << c.R;
        EXPECT_NEAR(got.z, c.Expected.z, 1e-4f) << c.R;
    }
    // Any draw: the spread away, square to a slanted direction.
    GVector3 slant(0.6f, 0.5f, -0.8f);
    slant.Normalize();
    for (int32 r = 0; r < 32768; r += 977)
    {
        const GVector3 offset = GUnitHitEffects::ScatterPoint(at, slant, 1.5f, r) - at;
        EXPECT_NEAR(offset.Length(), 1.5f, 1e-4f) << r;
        EXPECT_NEAR(offset.Dot(slant), 0.0f, 1e-4f) << r;
    }
}

// A gun with an incidence spread scatters its hits' bursts about the point
// it strikes, no farther than the spread; the scatter draws from this
// machine's generator, so the world (its generator included) hashes the
// same as before the hits.
TEST_F(LastingEffectsTest, ADirectHitsBurstIsScatteredWithinItsWeaponsSpread)
{
    const int32 tankIdx = Start();
    GWorld& world = World();
    world.SetLocalPlayer(0);
    GUnit& tank = *world.GetUnit(tankIdx);
    GUnit* victim = nullptr;
    for (int32 i = 0; i < world.UnitHeap.GetCount() && victim == nullptr; ++i)
        if (GUnit* unit = world.GetUnit(i);
            unit != nullptr && unit->Player != 0 && unit->OwnerUnitIdx == -1 && unit->GetModel() != nullptr &&
            unit->GetPrototype()->IsVehicle() && unit->GetPrototype()->UnitSize > 0.0f)
            victim = unit;
    ASSERT_NE(victim, nullptr);
    victim->SeenByPlayer[0] = true;
    auto& gun = const_cast<GPGunner&>(*tank.GetGunners()[0]->GetOwnPrototype());
    const float spread = 1.5f;
    auto bursts = [&] {
        std::vector<GVector3> found;
        static_cast<GScene*>(GetWorldScene())->ForEachEffect([&](GEffect& effect) {
            if (File(&effect) == "effects/shell explosion.fx")
                found.push_back(effect.GetPosition());
        });
        return found;
    };
    GUnitHitEffects::Start(*victim, tankIdx, 0);
    ASSERT_EQ(bursts().size(), 1u);
    const GVector3 unscattered = bursts()[0];

    gun.IncidenceEffectSpread = spread;
    const int32 seed = world.GetRandomSeed();
    const uint64 hash = WorldStateHash(world, true);
    for (int hit = 0; hit < 12; ++hit)
        GUnitHitEffects::Start(*victim, tankIdx, 0);
    gun.IncidenceEffectSpread = 0.0f;
    const std::vector<GVector3> found = bursts();
    ASSERT_EQ(found.size(), 13u);
    int moved = 0;
    for (size_t i = 1; i < found.size(); ++i)
    {
        const float dx = found[i].x - unscattered.x, dz = found[i].z - unscattered.z;
        EXPECT_LE(std::sqrt(dx * dx + dz * dz), spread + 1e-3f) << i;
        EXPECT_GE(found[i].y, world.GetGroundHeight(found[i].x, found[i].z) - 1e-3f) << i;
        if (dx * dx + dz * dz > 0.01f)
            ++moved;
    }
    EXPECT_GE(moved, 10) << "the bursts are scattered";
    EXPECT_EQ(world.GetRandomSeed(), seed);
    EXPECT_EQ(WorldStateHash(world, true), hash);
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
