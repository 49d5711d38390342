// Equipment, supply and tools on units made in code: ammunition needs and
// resupply, repairs, the medic's and the supply truck's own searches,
// healing with its experience rule, laying and tripping tank mines, smoke
// clouds and fire bombs, taking and dropping equipment with its lent mount,
// cover choice, firing positions, civilians; and a squad scenario that runs
// in lock-step and through a save in the middle.

#include <cmath>
#include <set>
#include <vector>

#include "OrdersTestSupport.h"
#include "WorldStateHash.h"
#include "core/io/Stream.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/state/Smokes.h"

namespace
{
// The game logic as the units see it here: a clock, the smoke list, the
// repair pack and a record of equipment requests.
class EquipmentClock : public FakeLogic
{
public:
    // Units reach the list through GetSmokes, and the cases read the same object through
    // Equip.Smokes, so a cloud put in by a waster can be checked directly. It belongs to the
    // fixture and not to a world, so replacing the world does not by itself replace it.
    GSmokeList* GetSmokes() override { return &Smokes; }
    int32 GetRepairPack() override { return RepairPack; }
    // The answer is whatever Grant holds, false unless a case changes it, so a request is recorded
    // without anything being handed out. The record keeps the first unit of the list, or -1 for an
    // empty list, together with the item name.
    bool AssignEquipment(int32, const GArray<int32>& units, const char* name, bool) override
    {
        Requests.push_back({units.IsEmpty() ? -1 : units[0], name});
        return Grant;
    }
    GSmokeList Smokes;
    int32 RepairPack = 100;
    bool Grant = false;
    std::vector<std::pair<int32, std::string>> Requests;
};

// Line of fire only from points whose ground distance to the target point
// lies in [Near, Far]; every question is counted.
class RingCombatLogic : public FakeCombatLogic
{
public:
    using FakeCombatLogic::FakeCombatLogic;
    // Both ends of the band count as visible and height plays no part. Setting Near and Far to the
    // same negative number shuts all points out, because a distance is never below zero; the
    // firing position case ends with -1 for both.
    bool LineOfSight(const GPoint3& from, const GPoint3& to, int32, int32) override
    {
        ++Questions;
        const float d = std::sqrt((from.x - to.x) * (from.x - to.x) + (from.z - to.z) * (from.z - to.z));
        // Distances are kept rounded to whole units, so a set of them names the rings that were
        // tried without repeating each point. A point 30.067 away is stored as 30.
        Distances.insert(int(std::lround(d)));
        return d >= Near && d <= Far;
    }
    float Near = 0.0f;
    float Far = 1.0e9f;
    int Questions = 0;
    std::set<int> Distances;
};

// Fixture for the cases below. It adds the kinds they need to those of OrdersTest and answers the
// units' logic questions from Equip. Kinds are changed in place, so a case that edits a prototype
// or a game variable affects the units it makes afterwards.
class EquipmentTest : public OrdersTest
{
protected:
    // The base must start first: the engineer and medic kinds looked up by name below are not
    // added here, and the new mounts are hung on those existing prototypes.
    void Started() override
    {
        OrdersTest::Started();
        // Set after the base has started, so that from here on the units get the frame number, the
        // smoke list and the repair pack from Equip and not from a logic object set earlier.
        SetUnitLogic(&Equip);
        GGameVariables& variables = GetGameVariables();
        // One healing step gives 10 hit points, which is 0.1 of a soldier with 100. The experience
        // factors below are all 1, so whether a step earns anything depends on the healing rule
        // and not on a factor of zero.
        variables.HealPack = 10;
        variables.XpForHealingOneHp = 1.0f;
        variables.XpForRepairingOneHp = 1.0f;
        variables.XpForDeactivating = 5;
        variables.MedicXPModifier = 1.0f;
        variables.EngineerXPModifier = 1.0f;
        variables.RangerXPModifier = 1.0f;
        variables.MedicRange = 20.0f;
        variables.SupportRange = 30.0f;
        variables.SmokeCasterReloadTime = 5;
        variables.CoverSearchingRangeInHoldmove = 100.0f;
        for (float& value : variables.Visibility_ClosedVehicle)
            value = 1.0f;
        // With each level at 1 the expected shares follow from plain hit points: 30 points on a
        // carrier with 1000 are 0.03.
        for (float& value : variables.HPBonusLevel)
            value = 1.0f;

        GPUnit& engineer = *Prototypes.ByName["units/Engineer.unit"];
        // The repair case fetches an engineer's mount by its number, so adding, removing or
        // reordering mounts here changes which one it gets.
        GPGunner& handler = AddGunner(engineer, WEAPONTYPE_BULLET, 0.0f, 2.0f);
        handler.GunnerType = GUNNERTYPE_MINEHANDLER;
        handler.CanAttackGroundUnits = true;
        // Mines are laid at a point of the ground.
        handler.CanAttackGround = true;
        GPGunner& supply = AddGunner(engineer, WEAPONTYPE_BULLET, 0.0f, 2.0f);
        supply.GunnerType = GUNNERTYPE_SUPPLY;
        supply.CanAttackGroundUnits = true;
        Prototypes.ByName["units/Medic.unit"]->Gunners[0]->CanAttackGroundUnits = true;

        auto& pack = Prototypes.Add<GPEquipmentUnit>("units/Mine Pack.unit", 10.0f, ARMORTYPE_MANPOWER,
                                                     UNITTYPE_ERROR);
        // The pack is tied to the mine by file name only: UnitToDeployFileName must match the name
        // under which the mine kind is added below. Two pieces mean that the second mine laid uses
        // the pack up.
        pack.EquipmentType = EQUIPMENT_TYPE_TANKMINE;
        pack.Pieces = 2;
        pack.UnitSize = 0.5f;
        pack.Price = 50;
        pack.UnitToDeployFileName = "units/Tank Mine.unit";
        auto& mine = Prototypes.Add<GPMineUnit>("units/Tank Mine.unit", 10.0f, ARMORTYPE_MANPOWER,
                                                UNITTYPE_TANKMINE);
        // A small trigger range beside a larger blast radius of 3: a vehicle has to be practically
        // over the mine to set it off, while the blast reaches its neighbours. In the lock-step
        // scenario this is how one mine takes the other with it.
        mine.DetonationRange = 1.0f;
        mine.Damage = 300.0f;
        mine.DamageRadius = 3.0f;
        mine.UnitSize = 0.5f;
        auto& mask = Prototypes.Add<GPEquipmentUnit>("units/Gas Mask.unit", 1.0f, ARMORTYPE_MANPOWER,
                                                     UNITTYPE_ERROR);
        mask.EquipmentType = EQUIPMENT_TYPE_GASMASK;
        mask.Price = 30;
        auto& grenades = Prototypes.Add<GPEquipmentUnit>("units/Grenade Pack.unit", 1.0f, ARMORTYPE_MANPOWER,
                                                         UNITTYPE_ERROR);
        grenades.EquipmentType = EQUIPMENT_TYPE_HAND_GRENADE;
        grenades.Price = 40;
        GPGunner& throw_ = AddGunner(grenades, WEAPONTYPE_HE, 50.0f, 20.0f);
        throw_.CanAttackGroundUnits = true;
        throw_.GunnerType = GUNNERTYPE_HAND_GRENADE;
        // On a prototype Ammo is a number of rounds, here 4. On a unit's own mount it is a share
        // from 0 to 1, so the cases below write 0.5 for a half-used pack.
        throw_.Ammo = 4;

        auto& smoke = Prototypes.Add<GPWasterUnit>("units/Smoke.unit", 1.0f, ARMORTYPE_MANPOWER,
                                                   UNITTYPE_SMOKE_GRENADE);
        // A life of 160 frames gives a cloud that grows for 20 frames, holds and shrinks for the
        // last 20. The puff below, with a life of 7, is the short case in which no cloud appears
        // at all.
        smoke.LifeTime = 160;
        smoke.Sight = 6.0f;
        auto& puff = Prototypes.Add<GPWasterUnit>("units/Puff.unit", 1.0f, ARMORTYPE_MANPOWER,
                                                  UNITTYPE_SMOKE_GRENADE);
        puff.LifeTime = 7;
        puff.Sight = 6.0f;
        auto& fire = Prototypes.Add<GPWasterUnit>("units/Fire.unit", 1.0f, ARMORTYPE_MANPOWER, UNITTYPE_ERROR);
        fire.LifeTime = 30;
        // The fire belongs to a vehicle named by TargetUnit, which a case has to set before the
        // first refresh, since that refresh already counts the fire on the vehicle.
        fire.FollowUnit = true;

        auto& carrier = Prototypes.Add<GPVehicleUnit>("units/Carrier.unit", 1000.0f,
                                                      ARMORTYPE_LIGHTARMOURED_VEHICLE, UNITTYPE_APC);
        // The hull of 5 by 3 matters for the mine cases: its half width of 1.5 and half length of
        // 2.5 decide which vehicles stand over a mine. The 1000 hit points given above make 100
        // points of repair a share of 0.1.
        carrier.UnitSize = 4.0f;
        carrier.UnitLength = 5.0f;
        carrier.UnitWidth = 3.0f;
        carrier.SmokeGrenadeUnit = "units/Smoke.unit";
        // Two casters are the full count. A carrier with fewer grenades than this adds to its
        // ammunition need, so cases that look at the gun alone set SmokeGrenadeCount to 2 first.
        carrier.SmokeCasterCount = 2;
        GPGunner& gun = AddGunner(carrier, WEAPONTYPE_AP, 40.0f, 40.0f);
        gun.Ammo = 100;
        // One load is 25 of 100 rounds, or 0.25 of the gun. The load also sets the term of 0.24
        // that is taken off the ammunition need, so changing either number changes the expected
        // values of the first case.
        gun.AmmoLoad = 25;
        AddTankTracks(carrier);

        auto& mortar = Prototypes.Add<GPInfantryUnit>("units/Mortar.unit", 100.0f, ARMORTYPE_MANPOWER,
                                                      UNITTYPE_RANGER);
        mortar.UnitSize = 2.0f / 3.0f;
        mortar.Sight = 40.0f;
        AddWalking(mortar);
        GPGunner& tube = AddGunner(mortar, WEAPONTYPE_HE, 20.0f, 40.0f);
        // The minimum range of 10 and the range of 40 bound the rings that the search for a firing
        // position tries. The squaddies' own mounts are not touched here.
        tube.MinRange = 10.0f;
        tube.DirectDamage = true;
        tube.CanAttackGroundUnits = true;

        auto& source = Prototypes.Add<GPBasePointUnit>("units/Source.unit", 1.0f, ARMORTYPE_MANPOWER,
                                                       UNITTYPE_ERROR);
        // Civilians take this kind as the place to escape to, so a world without one gives them no
        // such goal.
        source.Type = BASEPOINTTYPE_SOURCEPOINT;
        Walker("units/Civilian.unit", UNITTYPE_CIVIL, false);
    }

    // One logic frame, the units' clock following the fixture's.
    void Step()
    {
        // Units read the frame from Equip, while the fixture's stepping works with Clock. The copy
        // has to come before Frame, or the units would work through the step with the number of an
        // earlier one.
        Equip.Frame = Clock.Frame;
        Frame();
    }

    // The caller owns one reference to the result and has to release it. HoldTarget takes another
    // for the slot it fills, so an order stays alive in a slot after the caller's Release. Point
    // is a copy of the unit's position at this moment and does not follow it when it moves.
    static GTarget* UnitTask(GTargetTask task, const GUnit& unit)
    {
        GTarget* order = new GTarget(task);
        order->SetUnit(unit.WorldIdx);
        order->Point = unit.Pos;
        return order;
    }

    EquipmentClock Equip;
};

// --- Ammunition, repairs and smoke ------------------------------------------------

TEST_F(EquipmentTest, AmmunitionNeedDeliveryAndResupply)
{
    // The gun's load term is (25 - 1) / 100 = 0.24 off the need.
    struct Case
    {
        // GunAmmo is a share of the gun's 100 rounds, while Grenades is a count out of the two
        // casters.
        float GunAmmo;
        int32 Grenades;
        float Need;
        float AmmoAfter;
        int32 GrenadesAfter;
    };
    // The need is the missing share of the gun, plus a whole 1 when grenades are short, less 0.24,
    // and never below 0. One missing grenade weighs as much as two. The last row gives 0.1 + 1 -
    // 0.24 = 0.86, the first gives -0.24 and so 0.
    const Case cases[] = {
        {1.0f, 2, 0.0f, 1.0f, 2},          // full: nothing (negative need raised to 0)
        {1.0f, 1, 0.76f, 1.0f, 2},         // a grenade short: 1 - 0.24, the casters filled
        {0.5f, 2, 0.26f, 0.75f, 2},        // half a gun: one load of 25 rounds
        {0.9f, 0, 0.0f + 0.1f + 1.0f - 0.24f, 1.0f, 2}, // capped at full, every grenade
    };
    for (const Case& c : cases)
    {
        // Each row starts in a new world, so that nothing of the row before can influence it.
        // References to units of the previous world must not be used after this call.
        FreshWorld();
        GUnit& carrier = Make("units/Carrier.unit", 50.0f, 50.0f, 0);
        carrier.GetGunners()[0]->Ammo = c.GunAmmo;
        carrier.SmokeGrenadeCount = c.Grenades;
        EXPECT_NEAR(carrier.GetAmmoNeed(), c.Need, 1e-5f) << c.GunAmmo << " " << c.Grenades;
        // Two loads of 25 out of 100 rounds are 0.5, and filling short casters counts 1 more. The
        // amount does not depend on how empty the gun is: the full gun of the first row also gives
        // 0.5.
        EXPECT_NEAR(carrier.GetAmmoDelivered(2), 0.5f + (c.Grenades < 2 ? 1.0f : 0.0f), 1e-5f);
        // A resupply adds a single load to the gun but fills the casters completely. From 0.5 the
        // gun goes to 0.75; from 0.9 it would reach 1.15 and is held at 1.
        carrier.Resupply();
        EXPECT_NEAR(carrier.GetGunners()[0]->Ammo, c.AmmoAfter, 1e-5f);
        EXPECT_EQ(carrier.SmokeGrenadeCount, c.GrenadesAfter);
    }
    // Soldiers and machine guns never need a truck's ammunition.
    FreshWorld();
    GUnit& rifleman = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    // Nine tenths of the rounds are gone, far beyond the 0.24 that a load term could hide, so a
    // need of exactly 0 shows that the kind of unit decides and not the amount.
    rifleman.GetGunners()[0]->Ammo = 0.1f;
    EXPECT_EQ(rifleman.GetAmmoNeed(), 0.0f);
}

TEST_F(EquipmentTest, RepairsRestoreVehiclesAndClearNonUsable)
{
    struct Case
    {
        float Before;
        float Amount;
        bool NonUsable;
        float After;
        bool StillNonUsable;
    };
    // Amounts are hit points and are divided by the carrier's 1000: 0.03 + 30 / 1000 = 0.06. The
    // flag clears only above 0.05, so the second row, with an amount of 0, stays exactly on the
    // limit. The last row would come to 1.05.
    const Case cases[] = {
        {0.03f, 30.0f, true, 0.06f, false}, // past 0.05: usable again
        {0.05f, 0.0f, true, 0.05f, true},   // left at 0.05: not yet
        {1.0f, 30.0f, true, 1.0f, false},   // nothing to repair, the flag still clears
        {0.95f, 100.0f, false, 1.0f, false}, // capped at full
    };
    for (const Case& c : cases)
    {
        FreshWorld();
        GUnit& carrier = Make("units/Carrier.unit", 50.0f, 50.0f, 0);
        carrier.HP = c.Before;
        carrier.NonUsable = c.NonUsable;
        carrier.Repair(c.Amount);
        EXPECT_NEAR(carrier.HP, c.After, 1e-5f) << c.Before;
        EXPECT_EQ(carrier.NonUsable, c.StillNonUsable) << c.Before;
    }
    // Soldiers are not repaired.
    GUnit& soldier = Make("units/Squaddie.unit", 60.0f, 50.0f, 0);
    // This soldier stands in the world of the last row, beside its carrier; no new world is
    // needed, as nothing of that carrier is checked again.
    soldier.HP = 0.5f;
    soldier.Repair(50.0f);
    // An exact comparison is right here because the value must not be written at all. Even a small
    // repair of a soldier with few hit points would show.
    EXPECT_EQ(soldier.HP, 0.5f);
}

TEST_F(EquipmentTest, SmokeCasterReadinessAfterACast)
{
    FreshWorld();
    GUnit& carrier = Make("units/Carrier.unit", 50.0f, 50.0f, 0);
    carrier.SmokeGrenadeCount = 2;
    // Minus one is no possible readiness, so the checks below also prove that CanCastSmoke writes
    // its output.
    float readiness = -1.0f;
    EXPECT_TRUE(carrier.CanCastSmoke(readiness));
    EXPECT_EQ(readiness, 1.0f);
    // A cast takes one grenade and starts the reload. No frame passes before the next question, so
    // readiness is 0 although the answer is still true: the answer tells that a grenade is left,
    // and readiness tells how far the reload has come.
    carrier.CastSmoke();
    EXPECT_EQ(carrier.SmokeGrenadeCount, 1);
    EXPECT_TRUE(carrier.CanCastSmoke(readiness));
    EXPECT_EQ(readiness, 0.0f);
}

// --- What is carried --------------------------------------------------------------------

TEST_F(EquipmentTest, PassiveItemsAreFlagsAndMinePacksCountPieces)
{
    FreshWorld();
    GUnit& engineer = Make("units/Engineer.unit", 50.0f, 50.0f, 0);
    // A gas mask held as an equipment unit is not the passive item.
    const int32 mask = World().CreateUnitForPlayer(0, "units/Gas Mask.unit", engineer.Pos, 0.0f, 1.0f, -1, "");
    // Taking the mask fills the single equipment slot and leaves the passive flags alone. That is
    // why the kind is not found until the flag is set by hand below, and why taking the pack later
    // pushes the mask out.
    engineer.TakeEquipment(mask);
    EXPECT_FALSE(engineer.HasEquipment(EQUIPMENT_TYPE_GASMASK));
    engineer.PassiveEquipments.GasMask = true;
    EXPECT_TRUE(engineer.HasEquipment(EQUIPMENT_TYPE_GASMASK));
    EXPECT_TRUE(engineer.HasPassiveEquipmentOfUnit("units/Gas Mask.unit"));

    const int32 pack = World().CreateUnitForPlayer(0, "units/Mine Pack.unit", engineer.Pos, 0.0f, 1.0f, -1, "");
    engineer.TakeEquipment(pack);
    EXPECT_EQ(World().GetUnit(mask)->OwnerUnitIdx, -1) << "the mask was dropped for the pack";
    EXPECT_TRUE(engineer.HasEquipment(EQUIPMENT_TYPE_TANKMINE));
    // One piece of two is left, which is where the ratio of 0.5 and the count of 1 below come
    // from. The pack kind has no mount of its own, so the count for the tank mine gunner type has
    // to come from the pieces.
    dynamic_cast<GEquipmentUnit&>(*World().GetUnit(pack)).ActualPieces = 1;
    // Pieces left of pieces, whatever name is asked.
    EXPECT_EQ(engineer.GetEquipmentAmmoRatio("units/Anything.unit"), 0.5f);
    EXPECT_EQ(engineer.GetGunnerAmmoCount(GUNNERTYPE_TANKMINE), 1);
    EXPECT_STREQ(engineer.GetEquipmentName().CStr(), "units/Mine Pack.unit");

    // The prototype of an item of a kind: the held one, or the passive one
    // whose flag is set (the game variables name its file); none for a kind
    // the unit lacks.
    GetGameVariables().GasMaskEquipFileName = "units/Gas Mask.unit";
    // The answer is the shared prototype itself, so pointers can be compared. The mask unit lies
    // on the ground by now and serves only to name its prototype; the engineer's flag is what
    // makes the question succeed.
    EXPECT_EQ(engineer.GetEquipmentPUnit(EQUIPMENT_TYPE_TANKMINE), World().GetUnit(pack)->GetPrototype());
    EXPECT_EQ(engineer.GetEquipmentPUnit(EQUIPMENT_TYPE_GASMASK), World().GetUnit(mask)->GetPrototype());
    // With the flag gone the answer is null, although the variable still names the file. Callers
    // have to expect null for a kind that the unit does not have.
    engineer.PassiveEquipments.GasMask = false;
    EXPECT_EQ(engineer.GetEquipmentPUnit(EQUIPMENT_TYPE_GASMASK), nullptr);
}

TEST_F(EquipmentTest, ALentMountJoinsTheCarrierAndGoesBackWithTheItem)
{
    FreshWorld();
    GUnit& soldier = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    // The number is read before anything is taken, so the checks do not depend on how many mounts
    // a squaddie has. A lent mount is appended, which puts it at index own.
    const int32 own = soldier.GetGunners().GetCount();
    const int32 pack = World().CreateUnitForPlayer(0, "units/Grenade Pack.unit", soldier.Pos, 0.0f, 1.0f, -1, "");
    GUnit& item = *World().GetUnit(pack);
    item.GetGunners()[0]->Ammo = 0.5f;
    soldier.TakeEquipment(pack);
    ASSERT_EQ(soldier.GetGunners().GetCount(), own + 1);
    // The mount is lent and not copied: carrier and item list the same object while the item is
    // carried, and only its owner changes. Ammunition fired by the carrier is therefore gone from
    // the item when it is dropped.
    EXPECT_EQ(soldier.GetGunners()[own], item.GetGunners()[0]);
    EXPECT_EQ(soldier.GetGunners()[own]->GetOwnerUnit(), &soldier);
    EXPECT_EQ(soldier.GetEquipmentAmmoRatio("units/grenade pack.unit"), 0.5f) << "names compare without case";
    // A carried item stays a unit of the world with its index. These two flags take it out of
    // sight, and dropping it has to clear both.
    EXPECT_TRUE(item.Hidden && item.Stored);

    soldier.DropEquipment();
    EXPECT_EQ(soldier.GetGunners().GetCount(), own);
    EXPECT_EQ(soldier.EquipmentUnitIdx, -1);
    // The owner must go back to the item. Otherwise the mount would still point to a soldier who
    // may leave the world before the item does.
    EXPECT_EQ(item.GetGunners()[0]->GetOwnerUnit(), &item);
    EXPECT_FALSE(item.Hidden);
    EXPECT_FALSE(item.Stored);
    EXPECT_EQ(item.OwnerUnitIdx, -1);

    // A carrier that leaves the world takes its item and the mount once.
    soldier.TakeEquipment(pack);
    // The index is copied out because the soldier, and the item he carries, no longer exist after
    // the removal. The references soldier and item must not be used from here on.
    const int32 soldierIdx = soldier.WorldIdx;
    // Carrier and item both list the lent mount at this point, so a removal that freed the mounts
    // of both without giving it back first would free it twice.
    World().RemoveUnit(soldierIdx);
    EXPECT_EQ(World().GetUnit(pack), nullptr);
    // An item removed while carried leaves its carrier with its own mounts.
    GUnit& other = Make("units/Squaddie.unit", 60.0f, 50.0f, 0);
    const int32 second = World().CreateUnitForPlayer(0, "units/Grenade Pack.unit", other.Pos, 0.0f, 1.0f, -1, "");
    other.TakeEquipment(second);
    // The opposite order of removal: the carrier survives and must be left neither with a pointer
    // to the freed mount nor with the index of an item that is gone.
    World().RemoveUnit(second);
    EXPECT_EQ(other.GetGunners().GetCount(), own);
    EXPECT_EQ(other.EquipmentUnitIdx, -1);
}

TEST_F(EquipmentTest, ArrivingAtASupplierTakesAndPaysForTheItem)
{
    struct Case
    {
        const char* Item;
        int32 Money;
        int32 Controller;
        bool Taken;
        int32 MoneyAfter;
    };
    // A human pays the price or goes without: 100 - 30 = 70 for the mask and 100 - 40 = 60 for the
    // grenades, while 10 is too little and stays untouched. The computer player gets the item with
    // no money at all, and his account stays at 0.
    const Case cases[] = {
        {"units/Gas Mask.unit", 100, CONTROLLER_HUMAN, true, 70},
        {"units/Grenade Pack.unit", 100, CONTROLLER_HUMAN, true, 60},
        {"units/Grenade Pack.unit", 10, CONTROLLER_HUMAN, false, 10},
        {"units/Grenade Pack.unit", 0, CONTROLLER_COMPUTER, true, 0},
    };
    for (const Case& c : cases)
    {
        GWorld& world = FreshWorld();
        world.GetPlayer(0).ControllerType = c.Controller;
        world.GetPlayer(0).Money = c.Money;
        GUnit& soldier = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
        GTarget* order = new GTarget(TARGET_TASK_SWAP_EQUIPMENT);
        order->StringParam = c.Item;
        // The arrival is called directly, so no walking and no supplier are needed. The order only
        // has to carry the item's file name.
        soldier.ArriveForEquipment(*order);
        order->Release();
        // Both places have to be looked at: the mask becomes a passive flag and leaves the slot
        // empty, while the grenade pack fills the slot.
        const bool taken = soldier.PassiveEquipments.GasMask || soldier.EquipmentUnitIdx >= 0;
        EXPECT_EQ(taken, c.Taken) << c.Item << " " << c.Money;
        EXPECT_EQ(world.GetPlayer(0).Money, c.MoneyAfter) << c.Item << " " << c.Money;
    }
    // A half-used item of the same name costs half.
    GWorld& world = FreshWorld();
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    world.GetPlayer(0).Money = 100;
    GUnit& soldier = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    const int32 used = world.CreateUnitForPlayer(0, "units/Grenade Pack.unit", soldier.Pos, 0.0f, 1.0f, -1, "");
    // Half the rounds are left, so the exchange costs 40 * 0.5 = 20 and leaves 80 of 100. The
    // soldier ends up with a new unit and not with the old one refilled, which is why the indexes
    // are compared afterwards.
    world.GetUnit(used)->GetGunners()[0]->Ammo = 0.5f;
    soldier.TakeEquipment(used);
    GTarget* order = new GTarget(TARGET_TASK_SWAP_EQUIPMENT);
    order->StringParam = "units/Grenade Pack.unit";
    soldier.ArriveForEquipment(*order);
    order->Release();
    EXPECT_EQ(world.GetPlayer(0).Money, 80);
    EXPECT_NE(soldier.EquipmentUnitIdx, used);
    // A missing prototype is warned about and nothing is made or paid.
    GTarget* missing = new GTarget(TARGET_TASK_SWAP_EQUIPMENT);
    missing->StringParam = "units/Nowhere.unit";
    soldier.ArriveForEquipment(*missing);
    missing->Release();
    EXPECT_EQ(world.GetPlayer(0).Money, 80);
}

// --- The medic and the supply truck ----------------------------------------------------

TEST_F(EquipmentTest, TheMedicPicksTheLaterOfTwoNearlyEqualWounded)
{
    GWorld& world = FreshWorld();
    GUnit& medic = Make("units/Medic.unit", 50.0f, 50.0f, 0);
    // The squared distances are 10 and 10.1, close enough to count as equal, and then the later
    // candidate wins. Both have the same hit points, so the difference in distance is all that
    // could separate them.
    GUnit& first = Make("units/Squaddie.unit", 50.0f + std::sqrt(10.0f), 50.0f, 0);
    GUnit& second = Make("units/Squaddie.unit", 50.0f, 50.0f + std::sqrt(10.1f), 0);
    // Two units that are nearer than both wounded but must be passed over: this one has all his
    // hit points, and the enemy is wounded but belongs to another player.
    GUnit& whole = Make("units/Squaddie.unit", 51.0f, 51.0f, 0);
    GUnit& enemy = Make("units/Squaddie.unit", 49.0f, 50.0f, 1);
    first.HP = second.HP = enemy.HP = 0.5f;
    (void)whole;
    // The search looks through the list of near units, so it has to be filled first. Its radius of
    // 30 is wider than MedicRange, which leaves the range test to the search itself.
    medic.RefreshNearUnits(30.0f);
    // Minus seven is neither a unit nor the usual -1 for none, so a search that finds nothing and
    // still writes its output would be noticed.
    int32 target = -7;
    GTargetTask task = TARGET_TASK_UNSPECIFIED;
    GGunnerType type = GUNNERTYPE_DEFAULT;
    medic.FindWoundedToHeal(target, task, type);
    EXPECT_EQ(target, second.WorldIdx);
    EXPECT_EQ(task, TARGET_TASK_MEDIC);
    EXPECT_EQ(type, GUNNERTYPE_MEDIC);
    // Out of MedicRange nothing is found and the outputs stay.
    GetGameVariables().MedicRange = 1.0f;
    target = -7;
    medic.FindWoundedToHeal(target, task, type);
    EXPECT_EQ(target, -7);
    (void)world;
}

TEST_F(EquipmentTest, ASupplyVehicleServesTheGreatestRepairNeedFirst)
{
    struct Case
    {
        float Own;
        float Friend;
        float FriendAmmo;
        bool ChoosesFriend;
    };
    // Needs are compared as missing shares. In the second row the friend lacks 0.5 and the truck
    // 0.2; in the third it is the other way round. In the last row a repair need of 0.1 wins over
    // an ammunition need of 0.8 - 0.24 = 0.56, so the kind of need comes before its size.
    const Case cases[] = {
        {0.8f, 1.0f, 1.0f, false}, // only itself lacks hit points
        {0.8f, 0.5f, 1.0f, true},  // a friend needs more repair
        {0.5f, 0.8f, 1.0f, false}, // less than its own need
        {1.0f, 1.0f, 0.2f, true},  // nobody hurt: ammunition
        {0.9f, 1.0f, 0.2f, false}, // repair outranks ammunition
    };
    for (const Case& c : cases)
    {
        FreshWorld();
        GUnit& truck = Make("units/Carrier.unit", 50.0f, 50.0f, 0);
        GUnit& other = Make("units/Carrier.unit", 60.0f, 50.0f, 0);
        truck.HP = c.Own;
        other.HP = c.Friend;
        // Full casters on both sides remove the grenade part of the ammunition need. Without this
        // a friend with a full gun would still ask for ammunition.
        truck.SmokeGrenadeCount = other.SmokeGrenadeCount = 2;
        other.GetGunners()[0]->Ammo = c.FriendAmmo;
        truck.RefreshNearUnits(40.0f);
        int32 target = -1;
        GTargetTask task = TARGET_TASK_UNSPECIFIED;
        truck.FindUnitToSupply(target, task);
        // The inner choice tells the truck serving itself from nobody being served. A truck below
        // full hit points names its own index, so callers must accept the searching unit as its
        // own target.
        EXPECT_EQ(target, c.ChoosesFriend ? other.WorldIdx : (c.Own < 1.0f ? truck.WorldIdx : -1))
            << c.Own << " " << c.Friend << " " << c.FriendAmmo;
    }
}

TEST_F(EquipmentTest, HealingPaysOnlyOnceTheSidesOwnDamageIsHealedBack)
{
    FreshWorld();
    GUnit& medic = Make("units/Medic.unit", 50.0f, 50.0f, 0);
    GUnit& patient = Make("units/Squaddie.unit", 51.0f, 50.0f, 0);
    GGunner& kit = *medic.GetGunners()[0];
    GTarget* order = UnitTask(TARGET_TASK_MEDIC, patient);
    // 0.95 of 100 hit points is whole after one step of 10.
    patient.HP = 0.95f;
    // The step is 10 of 100 points, so 0.95 would become 1.05 and is held at 1. Experience is paid
    // although only half of the step was needed.
    kit.Heal(order);
    EXPECT_EQ(patient.HP, 1.0f);
    EXPECT_TRUE(kit.ContinuousShootingStarted);
    EXPECT_GT(medic.XP, 0.0f);
    const float paid = medic.XP;
    kit.Heal(order);
    EXPECT_EQ(medic.XP, paid) << "a whole soldier is not healed again";

    // The player's side dealt 30 points: the first three steps earn nothing.
    patient.HP = 0.1f;
    // The balance records hit points taken by a side as negative. Each step of 10 raises it: -20,
    // -10, then exactly 0, and none of these earns anything; the fourth step makes it positive and
    // pays. This keeps a side from earning by wounding its own soldiers and healing them.
    patient.HPBalanceForHealingXP[0] = -30.0f;
    std::vector<bool> earned;
    for (int step = 0; step < 5; ++step)
    {
        // Experience is compared around each step, so the case fixes which steps pay and not how
        // much. Hit points rise in all five steps, from 0.1 to 0.6, whether a step is paid or not.
        const float before = medic.XP;
        kit.Heal(order);
        earned.push_back(medic.XP > before);
    }
    EXPECT_EQ(earned, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_NEAR(patient.HP, 0.6f, 1e-5f);
    order->Release();
}

TEST_F(EquipmentTest, ARepairRestoresThePackTimesTheBonusAndEndsTheOrder)
{
    struct Case
    {
        float Forced;
        int32 Pack;
        float Expected;
    };
    // A negative forced modifier means none: it never takes hit points.
    const Case cases[] = {{-1.0f, 100, 0.6f}, {1.5f, 100, 0.65f}, {1.0f, 200, 0.7f}};
    for (const Case& c : cases)
    {
        FreshWorld();
        Equip.RepairPack = c.Pack;
        GUnit& engineer = Make("units/Engineer.unit", 50.0f, 50.0f, 0);
        GUnit& carrier = Make("units/Carrier.unit", 52.0f, 50.0f, 0);
        carrier.HP = 0.5f;
        // The modifier serves one repair. Afterwards it must be back at -1, or the next repair
        // would use it as well.
        engineer.ForcedRepMod = c.Forced;
        engineer.HasStuffToRepair = true;
        engineer.CarriedCargo = 3;
        GTarget* order = UnitTask(TARGET_TASK_REPAIR, carrier);
        // One and the same order sits in both slots, and the repair has to empty both. The local
        // reference is released only after the call, so the order passed in cannot vanish while
        // its slots are being cleared.
        HoldTarget(engineer.PrimaryTarget, order);
        HoldTarget(engineer.CurrentTarget, order);
        engineer.GetGunners()[1]->Repair(order);
        order->Release();
        EXPECT_NEAR(carrier.HP, c.Expected, 1e-5f) << c.Forced << " " << c.Pack;
        EXPECT_FALSE(engineer.HasStuffToRepair);
        EXPECT_EQ(engineer.PrimaryTarget, nullptr);
        EXPECT_EQ(engineer.CurrentTarget, nullptr);
        EXPECT_EQ(engineer.CarriedCargo, 0);
        EXPECT_EQ(engineer.ForcedRepMod, -1.0f);
    }
}

TEST_F(EquipmentTest, AModdingOrderHeldTwiceConvertsOnce)
{
    GWorld& world = FreshWorld();
    world.GetPlayer(0).Money = 1000;
    // This changes the shared prototype, so that a conversion to it has something to charge for:
    // the mine pack's price of 50.
    static_cast<GPUnit*>(Prototypes.ByName["units/Carrier.unit"])->MountedEquipment = "units/Mine Pack.unit";
    GUnit& engineer = Make("units/Engineer.unit", 50.0f, 50.0f, 0);
    GUnit& tank = Make("units/Battle Tank.unit", 53.0f, 50.0f, 0);
    const int32 tankIdx = tank.WorldIdx;
    // Two separate orders with equal contents, unlike the repair case, where both slots share one
    // object. Comparing pointers would not show that they mean the same job, and carrying out both
    // would charge twice: 1000 - 100 = 900 where 950 is expected.
    GTarget* primary = UnitTask(TARGET_TASK_EXECUTE_MODDING, tank);
    GTarget* current = UnitTask(TARGET_TASK_EXECUTE_MODDING, tank);
    primary->StringParam = current->StringParam = "units/Carrier.unit";
    HoldTarget(engineer.PrimaryTarget, primary);
    HoldTarget(engineer.CurrentTarget, current);
    primary->Release();
    current->Release();
    engineer.FinishModdingTask();
    EXPECT_EQ(engineer.PrimaryTarget, nullptr);
    EXPECT_EQ(engineer.CurrentTarget, nullptr);
    // The tank is looked up again by its index, because the conversion may put another object
    // there and the reference tank may no longer be valid. Orders that name the vehicle by index
    // stay meaningful for the same reason.
    ASSERT_NE(world.GetUnit(tankIdx), nullptr);
    EXPECT_STREQ(world.GetUnit(tankIdx)->GetPrototype()->FileName.CStr(), "units/Carrier.unit");
    // The mounted equipment is paid for once.
    EXPECT_EQ(world.GetPlayer(0).Money, 950);
}

// --- Mines ------------------------------------------------------------------------------

TEST_F(EquipmentTest, LayingMinesUsesUpThePack)
{
    FreshWorld();
    GUnit& engineer = Make("units/Engineer.unit", 50.0f, 50.0f, 0, 0.0f);
    const int32 pack = World().CreateUnitForPlayer(0, "units/Mine Pack.unit", engineer.Pos, 0.0f, 1.0f, -1, "");
    engineer.TakeEquipment(pack);
    // The name stands for gear that the soldier owns. It has to be emptied together with the slot
    // when the last mine is laid, which the end of this case checks.
    engineer.OwnedGear = "units/Mine Pack.unit";
    auto mines = [&] {
        std::vector<int32> found;
        // The usual walk over a heap with gaps: starting from -1 gives the first used slot, and a
        // negative result ends it. Mines are counted afresh on each call, so the result is not
        // kept across a deployment.
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
            if (World().GetUnit(i)->GetPrototype()->IsTankMine())
                found.push_back(i);
        return found;
    };
    engineer.DeployMine();
    ASSERT_EQ(mines().size(), 1u);
    const GUnit& laid = *World().GetUnit(mines()[0]);
    // 0.7 m ahead of the soldier, who faces +z.
    EXPECT_NEAR(laid.Pos.x, 50.0f, 1e-4f);
    // 2/3 * 0.7 is about 0.467, so the mine is expected at z = 50.467. Direction 0 points along
    // +z, so x does not change.
    EXPECT_NEAR(laid.Pos.z, 50.0f + 2.0f / 3.0f * 0.7f, 1e-4f);
    EXPECT_EQ(laid.Player, 0);
    EXPECT_EQ(engineer.EquipmentUnitIdx, pack);
    EXPECT_EQ(dynamic_cast<GEquipmentUnit&>(*World().GetUnit(pack)).ActualPieces, 1);
    // The second mine takes the last piece. The pack then leaves the world, and slot and owned
    // gear are cleared; an index left in the slot would point to a unit that no longer exists.
    engineer.DeployMine();
    EXPECT_EQ(mines().size(), 2u);
    EXPECT_EQ(engineer.EquipmentUnitIdx, -1);
    EXPECT_EQ(World().GetUnit(pack), nullptr);
    EXPECT_TRUE(engineer.OwnedGear.IsEmpty());
}

TEST_F(EquipmentTest, TankMineTriggerRules)
{
    struct Case
    {
        const char* Name;
        const char* Kind;
        int32 Player;
        int32 MineTeam;
        int32 VehicleTeam;
        bool InTheAir;
        bool Deactivated;
        bool Blows;
    };
    // Team 0 means no team: in the first row both players have team 0 and are still enemies. Equal
    // teams protect only when they are not 0, as in the row with 2 and 2. The same player is
    // spared whatever the teams are.
    const Case cases[] = {
        {"enemy vehicle", "units/Carrier.unit", 1, 0, 0, false, false, true},
        {"infantry", "units/Squaddie.unit", 1, 0, 0, false, false, false},
        {"in the air", "units/Carrier.unit", 1, 0, 0, true, false, false},
        {"own player", "units/Carrier.unit", 0, 0, 0, false, false, false},
        {"team mate", "units/Carrier.unit", 1, 2, 2, false, false, false},
        {"other team", "units/Carrier.unit", 1, 2, 3, false, false, true},
        {"disarmed", "units/Carrier.unit", 1, 0, 0, false, true, false},
    };
    for (const Case& c : cases)
    {
        GWorld& world = FreshWorld();
        world.GetPlayer(0).Team = c.MineTeam;
        world.GetPlayer(1).Team = c.VehicleTeam;
        auto& mine = dynamic_cast<GMineUnit&>(Make("units/Tank Mine.unit", 50.0f, 50.0f, 0));
        mine.Deactivated = c.Deactivated;
        // The vehicle faces along z and is 5 long, so its hull reaches from 49 to 54 and covers
        // the mine at 50, although its centre is 1.5 away. The infantry row uses the same spot to
        // show that the kind of unit matters.
        GUnit& victim = Make(c.Kind, 50.0f, 51.5f, c.Player);
        victim.InTheAir = c.InTheAir;
        mine.RefreshMisc();
        EXPECT_EQ(mine.Dying, c.Blows) << c.Name;
        // The record of blasts starts empty with each new world, which allows exact counts: a row
        // that blows leaves nothing behind for the next one.
        EXPECT_EQ(Logic->AreaHits.size(), c.Blows ? 1u : 0u) << c.Name;
    }
    // Two enemy vehicles over one mine: both hit, two blasts, each sparing
    // its own victim.
    FreshWorld();
    auto& mine = dynamic_cast<GMineUnit&>(Make("units/Tank Mine.unit", 50.0f, 50.0f, 0));
    // With a width of 3 the hulls reach from 47 to 50 and from 50 to 53, so both touch the mine.
    // Blasts are recorded in the order of the vehicles, the one made first coming first.
    GUnit& a = Make("units/Carrier.unit", 48.5f, 50.0f, 1);
    GUnit& b = Make("units/Carrier.unit", 51.5f, 50.0f, 1);
    mine.RefreshMisc();
    ASSERT_EQ(Logic->AreaHits.size(), 2u);
    EXPECT_EQ(Logic->AreaHits[0].Excluded, a.WorldIdx);
    EXPECT_EQ(Logic->AreaHits[1].Excluded, b.WorldIdx);
    EXPECT_EQ(Logic->AreaHits[0].Weapon, WEAPONTYPE_AP);
}

TEST_F(EquipmentTest, TheGridFindsTheSameTriggersAsTheFullScan)
{
    GWorld& world = FreshWorld();
    // A fixed seed keeps the layout the same from run to run, so a difference between the two
    // searches can be reproduced.
    world.SetRandomSeed(4242);
    for (int i = 0; i < 60; ++i)
        Make("units/Carrier.unit", 20.0f + world.RandomFloat(200.0f), 20.0f + world.RandomFloat(200.0f), 1,
             world.RandomFloatSigned(3.0f));
    // The first five mines lie 1 unit from the centre of a carrier. Its hull reaches at least 1.5
    // in all directions, so they are under it however it is turned. This relies on the carriers
    // being the first units of the world, with indexes from 0.
    std::vector<GMineUnit*> mines;
    // A few right under vehicles, the rest anywhere.
    for (int32 i = 0; i < 5; ++i)
        mines.push_back(&dynamic_cast<GMineUnit&>(
            Make("units/Tank Mine.unit", World().GetUnit(i)->Pos.x + 1.0f, World().GetUnit(i)->Pos.z, 0)));
    for (int i = 0; i < 95; ++i)
        mines.push_back(&dynamic_cast<GMineUnit&>(
            Make("units/Tank Mine.unit", 20.0f + world.RandomFloat(200.0f), 20.0f + world.RandomFloat(200.0f), 0)));
    int triggered = 0;
    for (GMineUnit* mine : mines)
    {
        // The scan looks at all vehicles and serves as the measure for the quicker grid search.
        // Order is compared as well as content, because the order of the victims is the order of
        // the blasts and so affects lock-step.
        GArray<int32> grid, scan;
        mine->CollectTriggeringVehicles(grid);
        mine->CollectTriggeringVehiclesByScan(scan);
        ASSERT_EQ(grid.GetCount(), scan.GetCount());
        for (int32 i = 0; i < grid.GetCount(); ++i)
            EXPECT_EQ(grid[i], scan[i]);
        triggered += scan.GetCount();
    }
    // Without this check two searches that both find nothing would pass.
    EXPECT_GT(triggered, 0) << "the layout puts some vehicles over mines";
}

// --- Wasters ------------------------------------------------------------------------------

TEST_F(EquipmentTest, ASmokeCloudGrowsHoldsAndShrinks)
{
    // LifeTime 160: L = 20.
    const std::pair<int32, float> table[] = {{160, 0.0f}, {150, 0.5f}, {140, 1.0f}, {80, 1.0f},
                                             {20, 1.0f},  {10, 0.5f},  {0, 0.0f}};
    // The first number is the frames left. With 150 of 160 left, 10 of the 20 growing frames are
    // done, giving half the radius; with 10 left, half of the shrinking is done.
    for (const auto& [t, share] : table)
        EXPECT_NEAR(GWasterUnit::CloudRadius(t, 160, 6.0f), 6.0f * share, 1e-5f) << t;
    EXPECT_EQ(GWasterUnit::CloudRadius(3, 7, 6.0f), 0.0f);

    FreshWorld();
    auto& smoke = dynamic_cast<GWasterUnit&>(Make("units/Smoke.unit", 50.0f, 50.0f, 0));
    // The radius is taken from the unit and not from the 6 in its prototype, so the checks hold if
    // the sight range is scaled on the way.
    const float r = smoke.GetSightRange(0);
    ASSERT_GT(r, 0.0f);
    std::vector<float> radii;
    // The limit of 170 lies above the life of 160, so a cloud that never ended would show up as a
    // wrong number of entries and not as an endless loop.
    for (int frame = 0; frame < 170 && !smoke.Dying; ++frame)
    {
        smoke.RefreshMisc();
        const GSmokeCloud* cloud = Equip.Smokes.Get(smoke.SmokeGrenadeIdx);
        // Minus one marks a frame without a cloud. Entry i belongs to 159 - i frames left, so
        // entry 9 stands for 150 and entry 149 for 10.
        radii.push_back(cloud != nullptr ? cloud->Radius : -1.0f);
        if (cloud != nullptr)
        {
            EXPECT_NEAR(cloud->Top, smoke.Pos.y + 2.0f / 3.0f * 5.0f, 1e-5f);
        }
    }
    // Frames left after each refresh: 159, 158, ..., 0.
    ASSERT_EQ(radii.size(), 160u);
    EXPECT_NEAR(radii[9], r * 0.5f, 1e-4f);   // t = 150
    EXPECT_NEAR(radii[19], r, 1e-4f);         // t = 140
    EXPECT_NEAR(radii[149], r * 0.5f, 1e-4f); // t = 10
    EXPECT_EQ(radii[159], -1.0f);             // t = 0: gone
    EXPECT_TRUE(smoke.Dying);
    EXPECT_EQ(Equip.Smokes.GetUsedCount(), 0);

    // LifeTime 7 never makes a cloud and ends after 7 frames.
    auto& puff = dynamic_cast<GWasterUnit&>(Make("units/Puff.unit", 60.0f, 50.0f, 0));
    int frames = 0;
    // The bound stops a waster that never dies; the count of 7 below would then fail with 20.
    while (!puff.Dying && frames < 20)
    {
        puff.RefreshMisc();
        ++frames;
        EXPECT_EQ(puff.SmokeGrenadeIdx, -1);
    }
    EXPECT_EQ(frames, 7);
    EXPECT_FALSE(smoke.IsSelectable());

    // A cloud whose waster leaves the world early is given back.
    auto& early = dynamic_cast<GWasterUnit&>(Make("units/Smoke.unit", 70.0f, 50.0f, 0));
    for (int frame = 0; frame < 30; ++frame)
        early.RefreshMisc();
    // After 30 frames 130 are left and the cloud has its full size. The list would keep it after
    // its waster is gone unless the removal gives it back, as the next lines check.
    ASSERT_EQ(Equip.Smokes.GetUsedCount(), 1);
    World().RemoveUnit(early.WorldIdx);
    EXPECT_EQ(Equip.Smokes.GetUsedCount(), 0);
}

TEST_F(EquipmentTest, TwoFireBombsOnOneVehicleBurnOutTogether)
{
    FreshWorld();
    GUnit& carrier = Make("units/Carrier.unit", 50.0f, 50.0f, 1);
    auto& first = dynamic_cast<GWasterUnit&>(Make("units/Fire.unit", 50.0f, 50.0f, 0));
    first.TargetUnit = carrier.WorldIdx;
    first.RefreshMisc();
    EXPECT_EQ(carrier.NumOfAttachedMolotovs, 1);
    EXPECT_EQ(carrier.MolotovAttackCounter, 40);
    // A value that the fire itself would not set: a restart by the second fire would bring back 40
    // and be noticed.
    carrier.MolotovAttackCounter = 25;
    auto& second = dynamic_cast<GWasterUnit&>(Make("units/Fire.unit", 50.0f, 50.0f, 0));
    second.TargetUnit = carrier.WorldIdx;
    // The life is changed on this unit only, before its first refresh. It outlasts the first fire,
    // so the count can be seen to go from 2 to 1 and then to 0.
    second.LifeTime = 40;
    second.RefreshMisc();
    EXPECT_EQ(carrier.NumOfAttachedMolotovs, 2);
    EXPECT_EQ(carrier.MolotovAttackCounter, 25) << "the second does not restart the duck countdown";
    while (!first.Dying)
        first.RefreshMisc();
    EXPECT_EQ(carrier.NumOfAttachedMolotovs, 1);
    // One fire is still attached, so the countdown has to survive the end of the other. It goes to
    // -1, meaning none, only when the last fire is gone.
    EXPECT_EQ(carrier.MolotovAttackCounter, 25);
    while (!second.Dying)
        second.RefreshMisc();
    EXPECT_EQ(carrier.NumOfAttachedMolotovs, 0);
    EXPECT_EQ(carrier.MolotovAttackCounter, -1);
}

// --- Cover and firing positions ------------------------------------------------------------

TEST_F(EquipmentTest, CoverIsChosenOnlyWhenTheCurrentOneDoesNotProtect)
{
    struct Case
    {
        const char* Name;
        // At 75 the enemy is in front of cover A, at 25 behind it and in front of cover B. Both
        // are 25 from the soldier, so the direction is what differs between the rows.
        float EnemyZ;
        bool InCoverA;
        bool WithB;
        int Expected; // 0 none, 1 cover A, 2 cover B
    };
    // Cover A faces +z at (50, 55), cover B faces -z at (50, 45); the
    // soldier stands at (50, 50).
    const Case cases[] = {
        {"enemy ahead, free cover", 75.0f, false, false, 1},
        {"enemy ahead, in cover", 75.0f, true, true, 0},
        {"enemy behind, in the wrong cover", 25.0f, true, true, 2},
        {"enemy behind, no other cover", 25.0f, true, false, 0},
    };
    for (const Case& c : cases)
    {
        FreshWorld();
        // The covers differ by half a turn: direction 0 faces +z, and the pi given to cover B
        // faces it towards -z.
        GUnit& coverA = Make("units/Cover.unit", 50.0f, 55.0f, 0, 0.0f);
        int32 coverB = -1;
        if (c.WithB)
            coverB = Make("units/Cover.unit", 50.0f, 45.0f, 0, 3.14159265f).WorldIdx;
        GUnit& soldier = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
        GUnit& enemy = Make("units/Squaddie.unit", 50.0f, c.EnemyZ, 1);
        if (c.InCoverA)
            soldier.EnterCover(coverA.WorldIdx);
        // Cover points are not in the parcel grid: the full scan.
        soldier.CollectNearUnitsByScan(60.0f, soldier.NearUnits);
        // These three variables are input and output at once. They hold the attack that the
        // soldier would carry out, and ChooseCover replaces them only if a better cover exists;
        // the attack otherwise goes on unchanged.
        int32 target = enemy.WorldIdx;
        GTargetTask task = TARGET_TASK_ATTACK;
        int32 gunner = 0;
        soldier.ChooseCover(target, task, GUNNERTYPE_DEFAULT, gunner);
        const int expected = c.Expected;
        if (expected == 0)
        {
            EXPECT_EQ(task, TARGET_TASK_ATTACK) << c.Name;
            EXPECT_EQ(target, enemy.WorldIdx) << c.Name;
            EXPECT_EQ(gunner, 0) << c.Name;
        }
        else
        {
            EXPECT_EQ(task, TARGET_TASK_MOVE_TO_COVER) << c.Name;
            EXPECT_EQ(target, expected == 1 ? coverA.WorldIdx : coverB) << c.Name;
            // Going to cover is no attack, so no gunner is chosen, and the 0 set above must have
            // been replaced by -1.
            EXPECT_EQ(gunner, -1) << c.Name;
        }
    }
}

TEST_F(EquipmentTest, AFiringPositionIsTheNearestHitOnFourRingsAndIsKept)
{
    GWorld& world = FreshWorld();
    auto ring = std::make_unique<RingCombatLogic>(world);
    // The reference is taken before the pointer moves into Logic. It stays valid, because the
    // object itself is not moved, and it gives access to members that the base type does not have.
    RingCombatLogic& sight = *ring;
    Logic = std::move(ring);
    // The assignment above destroys the former logic, so the new one has to be registered before
    // any unit asks about a line of fire.
    SetCombatLogic(Logic.get());
    // Only the ring at 30 sees the target.
    sight.Near = 25.0f;
    sight.Far = 35.0f;
    GUnit& mortar = Make("units/Mortar.unit", 100.0f, 40.0f, 0);
    GUnit& target = Make("units/Squaddie.unit", 100.0f, 100.0f, 1);
    // He is neither shooter nor target. He is there so that a change among the near units can be
    // tried later without touching the two that matter.
    GUnit& bystander = Make("units/Squaddie.unit", 120.0f, 50.0f, 0);
    GTarget* order = UnitTask(TARGET_TASK_ATTACK, target);
    order->MainAttackerGunner = 0;
    HoldTarget(mortar.CurrentTarget, order);
    order->Release();

    // Rings around the target are tried, and of the visible points the one nearest to the mortar
    // wins. The mortar stands straight below the target on the z axis, so the expected point lies
    // on the line between them: 100 - 30.067 = 69.933.
    mortar.FindFiringPosition();
    EXPECT_EQ(sight.Distances, (std::set<int>{10, 20, 30, 40}));
    ASSERT_TRUE(mortar.CurrentTarget->UseAlternativePoint);
    EXPECT_NEAR(mortar.CurrentTarget->AlternativePoint.x, 100.0f, 1e-3f);
    // The ring is 30.067 out: the range keeps its 0.1 margin.
    EXPECT_NEAR(mortar.CurrentTarget->AlternativePoint.z, 70.0f, 0.1f);
    // The mortar is still 60 from the target with a range of 40, so the order says that it has to
    // move first.
    EXPECT_EQ(mortar.CurrentTarget->TargetRange, TARGET_RANGE_TOOFAR);

    // The same question again: the same answer without a new search.
    const int asked = sight.Questions;
    // Cleared by hand so that the kept answer has to be written into the order again. The
    // unchanged number of questions proves that no line of fire was asked for.
    mortar.CurrentTarget->UseAlternativePoint = false;
    mortar.FindFiringPosition();
    EXPECT_EQ(sight.Questions, asked);
    EXPECT_TRUE(mortar.CurrentTarget->UseAlternativePoint);
    EXPECT_NEAR(mortar.CurrentTarget->AlternativePoint.z, 70.0f, 0.1f);
    // A near unit that moves asks again, with the same result here.
    bystander.Pos.x += 1.0f;
    mortar.FindFiringPosition();
    EXPECT_GT(sight.Questions, asked);
    EXPECT_NEAR(mortar.CurrentTarget->AlternativePoint.z, 70.0f, 0.1f);
    // Nothing in sight: no firing position, the order untouched.
    sight.Near = sight.Far = -1.0f;
    mortar.CurrentTarget->UseAlternativePoint = false;
    // The earlier search left this at too far. Another value is put in so that a search without a
    // result which still wrote to the order would be noticed.
    mortar.CurrentTarget->TargetRange = TARGET_RANGE_OK;
    target.Pos.x += 1.0f;
    mortar.FindFiringPosition();
    EXPECT_FALSE(mortar.CurrentTarget->UseAlternativePoint);
    EXPECT_EQ(mortar.CurrentTarget->TargetRange, TARGET_RANGE_OK);
}

// --- Civilians --------------------------------------------------------------------------------

TEST_F(EquipmentTest, CiviliansWaitThenWanderAndKeepFleeing)
{
    GWorld& world = FreshWorld();
    world.GetPlayer(5).ControllerType = CONTROLLER_CIVILIAN;
    GUnit& source = Make("units/Source.unit", 150.0f, 50.0f, 0);
    GUnit& civilian = Make("units/Civilian.unit", 50.0f, 50.0f, 5);
    civilian.CivilState = CIVILSTATE_WAITING;
    civilian.CivilWaitingCounter = 3;
    // The random numbers are part of the world's state and all machines must draw the same ones. A
    // waiting civilian therefore has to leave the seed exactly as it was.
    const int32 seed = world.GetRandomSeed();
    for (int i = 0; i < 3; ++i)
        civilian.RefreshCivilian();
    EXPECT_EQ(civilian.CivilWaitingCounter, 0);
    EXPECT_EQ(world.GetRandomSeed(), seed) << "waiting draws nothing";
    // Once the counter is at 0, leaving the waiting state depends on chance, so several tries are
    // allowed. The bound keeps a civilian who never leaves from hanging the case.
    for (int i = 0; i < 50 && civilian.CivilState == CIVILSTATE_WAITING; ++i)
        civilian.RefreshCivilian();
    EXPECT_EQ(civilian.CivilState, CIVILSTATE_WALKING_TO_ESCAPE);
    ASSERT_NE(civilian.PrimaryTarget, nullptr);
    EXPECT_EQ(civilian.PrimaryTarget->Task, TARGET_TASK_MOVE);
    // The source is the only such point in this world, so an escape can lead nowhere else.
    EXPECT_NEAR(civilian.PrimaryTarget->Point.x, source.Pos.x, 1e-4f);

    // Attacked while already running to escape: the order stays.
    civilian.CivilState = CIVILSTATE_RUNNING_TO_ESCAPE;
    civilian.IsAttacked = true;
    // The pointer is compared, not the goal: an attack on someone already fleeing must not even
    // replace the order with an equal one, which would start the way anew in each frame of fire.
    const GTarget* kept = civilian.PrimaryTarget;
    civilian.RefreshCivilian();
    EXPECT_EQ(civilian.PrimaryTarget, kept);
    // Attacked while walking: runs to the nearest source point.
    civilian.CivilState = CIVILSTATE_WALKING_TO_POINT;
    civilian.RefreshCivilian();
    EXPECT_EQ(civilian.CivilState, CIVILSTATE_RUNNING_TO_ESCAPE);
}

// --- Lock-step and saved games -------------------------------------------------------------------

TEST_F(EquipmentTest, AMinefieldAMedicAndAHandOutRunInLockStepAndThroughASave)
{
    // An engineer lays two mines in front of him and an enemy carrier
    // drives over them; a medic heals a wounded soldier; a soldier takes a
    // grenade pack from a supplier.
    int32 patientIdx = -1, takerIdx = -1;
    // Builds the same scene for both runs. Units must be made in this order, because the later
    // orders address the engineer as unit 0, and indexes, seed and clock all go into what is
    // compared. Seed and clock are set here so that the second run does not go on from the end of
    // the first.
    auto start = [&] {
        GWorld& world = FreshWorld();
        // The list belongs to the fixture and outlives the world, so clouds of the first run would
        // otherwise be left in the second.
        Equip.Smokes.Clear();
        world.SetRandomSeed(99);
        Clock.Frame = Equip.Frame = 2000;
        GUnit& engineer = Make("units/Engineer.unit", 60.0f, 60.0f, 0, 0.0f);
        const int32 pack = world.CreateUnitForPlayer(0, "units/Mine Pack.unit", engineer.Pos, 0.0f, 1.0f, -1, "");
        engineer.TakeEquipment(pack);
        Give(engineer, PointOrder(TARGET_TASK_DEPLOYMINE, 60.0f, 61.0f));
        GUnit& medic = Make("units/Medic.unit", 100.0f, 60.0f, 0);
        GUnit& patient = Make("units/Squaddie.unit", 100.0f, 70.0f, 0);
        patient.HP = 0.3f;
        patientIdx = patient.WorldIdx;
        Give(medic, UnitOrder(TARGET_TASK_MEDIC, patient));
        // A pack on the ground hands out its kind; a troop carrier, as a
        // container other than a supply truck, would hand out nothing.
        GUnit& supplier = Make("units/Grenade Pack.unit", 140.0f, 80.0f, 0);
        GUnit& taker = Make("units/Squaddie.unit", 140.0f, 60.0f, 0);
        takerIdx = taker.WorldIdx;
        world.GetPlayer(0).Money = 500;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        GTarget* swap = UnitOrder(TARGET_TASK_SWAP_EQUIPMENT, supplier);
        swap->StringParam = "units/Grenade Pack.unit";
        Give(taker, swap);
        Make("units/Carrier.unit", 60.0f, 100.0f, 1, 3.14159265f);
    };
    // Orders depend on the frame number alone and look the units up each time, so the same
    // function works for either run and for a loaded world. At 90 the engineer leaves the area
    // before the carrier is sent over the mines at 110.
    auto orders = [&](int frame) {
        if (frame == 60)
            Give(*World().GetUnit(0), PointOrder(TARGET_TASK_DEPLOYMINE, 61.0f, 60.0f));
        if (frame == 90)
            Give(*World().GetUnit(0), PointOrder(TARGET_TASK_MOVE, 40.0f, 60.0f));
        if (frame == 110)
        {
            // The carrier drives down over the mines.
            for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
                if (GUnit* unit = World().GetUnit(i); unit->Player == 1)
                    Give(*unit, PointOrder(TARGET_TASK_MOVE, 61.0f, 20.0f));
        }
    };
    // The save comes after half of these, at 200. By then all orders have been given, so what
    // happens afterwards must come from the orders and targets stored with the units.
    const int frames = 400;
    std::vector<uint64> uninterrupted, resumed;
    start();
    for (int frame = 0; frame < frames; ++frame)
    {
        orders(frame);
        Step();
        // One hash is kept for each frame and not just one at the end, so a difference can be
        // placed at the frame where it first appears.
        uninterrupted.push_back(WorldStateHash(World()));
    }
    // Things did happen: the patient was healed, the taker holds a pack,
    // a mine went off under the carrier and took the other with it.
    int mines = 0;
    for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
        mines += World().GetUnit(i)->GetPrototype()->IsTankMine() ? 1 : 0;
    EXPECT_EQ(mines, 0);
    EXPECT_EQ(World().GetUnit(0)->EquipmentUnitIdx, -1) << "the pack is used up";
    // The carrier comes over both mines, but one blast can destroy the other mine, so at least one
    // is asked for and not two.
    EXPECT_GE(Logic->AreaHits.size(), 1u) << "a blast";
    EXPECT_EQ(World().GetUnit(patientIdx)->HP, 1.0f) << "the medic healed the patient";
    EXPECT_GE(World().GetUnit(takerIdx)->EquipmentUnitIdx, 0) << "the taker holds his pack";
    EXPECT_LT(World().GetPlayer(0).Money, 500);

    start();
    for (int frame = 0; frame < frames / 2; ++frame)
    {
        orders(frame);
        Step();
        resumed.push_back(WorldStateHash(World()));
    }
    GStreamBuffer saved;
    World().SaveUnits(saved);
    // Seed, money and kind of controller are carried over by hand here, apart from the saved
    // units. They have to be read before the next line, which replaces the world they belong to.
    const int32 seed = World().GetRandomSeed();
    const int32 money = World().GetPlayer(0).Money;
    GWorld& loaded = FreshWorld();
    loaded.SetRandomSeed(seed);
    loaded.GetPlayer(0).Money = money;
    loaded.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    // Writing left the position at the end of the buffer; loading has to start at its beginning.
    saved.Seek(0, 0);
    ASSERT_EQ(loaded.LoadUnits(saved).GetCount(), 0);
    // Checked before any step, so an error in saving or loading shows here and is not mistaken for
    // a later difference in behaviour.
    EXPECT_EQ(WorldStateHash(loaded), resumed.back());
    // The clock is left alone after loading, so the frames go on from where the save was made, as
    // in the run without a break.
    for (int frame = frames / 2; frame < frames; ++frame)
    {
        orders(frame);
        Step();
        resumed.push_back(WorldStateHash(World()));
    }
    ASSERT_EQ(resumed.size(), uninterrupted.size());
    // The first half compares two runs from the same start and so tests lock-step; the second half
    // tests the loaded world. Stopping at the first difference is deliberate, as later frames
    // would differ merely as a consequence.
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
}
} // namespace
