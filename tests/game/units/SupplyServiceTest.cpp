// A supply truck's service: the load a vehicle needs, what a load costs,
// which engineer goes, the cargo coming back, the supply box, and a whole
// service run frame by frame (repair and return aboard, and the call back
// when the truck packs up).
#include <vector>

#include "OrdersTestSupport.h"
#include "WorldStateHash.h"
#include "core/io/Stream.h"
#include "game/units/unit/UnitOrderHelpers.h"

namespace
{
// Stands in for the game logic the units ask, and fixes the hit points one repair pack restores.
// On the 100-point tank the default 20 is worth 0.2 of its health, the step behind the repair sums
// in these tests.
class RepairPackClock : public FakeLogic
{
public:
    int32 GetRepairPack() override { return RepairPack; }
    int32 RepairPack = 20;
};
} // namespace

// Sets up one truck's world of prototypes and rules. Tests either call a single service method on
// hand-set units or give the truck an order and run Step until the outcome shows. Prototypes are
// made once in Started, while FreshWorld starts each case without the units of the one before.
class SupplyServiceTest : public OrdersTest
{
protected:
    void Started() override
    {
        OrdersTest::Started();
        // Set after the base's Started, so that this logic is the one in place whatever the base
        // installed.
        SetUnitLogic(&Packs);
        GGameVariables& variables = GetGameVariables();
        // The distances in the tests are chosen around this range: from a truck at x 50, an
        // engineer at 75 is 25 away and counts, while one at 85 is 35 away and does not.
        variables.SupportRange = 30.0f;
        // Engineers already outside use up this limit, so a third one aboard has to wait while two
        // are working.
        variables.MaxControlledEngineersBySupport = 2;
        variables.XpForRepairingOneHp = 1.0f;
        variables.EngineerXPModifier = 1.0f;
        // A repair sent under the leader factor hands this 1.5 to the engineer as its
        // ForcedRepMod.
        variables.SkillPrototypes[SKILL_REPAIRS_LEADER].Modifier = 1.5f;

        GPGunner& kit = AddGunner(*Prototypes.ByName["units/Engineer.unit"], WEAPONTYPE_BULLET, 0.0f, 2.0f);
        // The kit's type must differ from that of the tank's gun, or the test of the automatic
        // switches could not tell which gunner a switch reached.
        kit.GunnerType = GUNNERTYPE_SUPPLY;
        kit.CanAttackGroundUnits = true;

        auto& truck = Prototypes.Add<GPVehicleUnit>("units/Supply Truck.unit", 300.0f, ARMORTYPE_SOFT_VEHICLE,
                                                    UNITTYPE_TCS);
        truck.UnitSize = 4.0f;
        // This is both the full load a supply box restores and the most that returning engineers
        // can bring the truck back to.
        truck.Cargo = 5;
        truck.StorageCapacity = 4;
        truck.StorageType = STORAGETYPE_INFANTRY;

        // A tank whose gun runs out: 100 rounds, loaded 25 at a time.
        auto& tank = Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 100.0f, ARMORTYPE_HEAVYARMOURED_VEHICLE,
                                                   UNITTYPE_TANK);
        tank.UnitSize = 4.0f;
        GPGunner& gun = AddGunner(tank, WEAPONTYPE_AP, 40.0f, 40.0f);
        gun.Ammo = 100;
        gun.AmmoLoad = 25;

        auto& box = Prototypes.Add<GPVehicleUnit>("units/Supply Box.unit", 10.0f, ARMORTYPE_SOFT_VEHICLE,
                                                  UNITTYPE_SUPPLYBOX);
        (void)box;

        // The convoy's carrier of a squad, and a field gun that deploys.
        auto& apc = Prototypes.Add<GPVehicleUnit>("units/APC.unit", 400.0f, ARMORTYPE_LIGHTARMOURED_VEHICLE,
                                                  UNITTYPE_APC);
        apc.UnitSize = 4.0f;
        apc.UnitLength = 5.0f;
        apc.UnitWidth = 3.0f;
        apc.StorageCapacity = 4;
        apc.StorageType = STORAGETYPE_INFANTRY;
        apc.UnloadDirection = UNLOAD_DIRECTION_RANDOM;
        auto& fieldGun = Prototypes.Add<GPVehicleUnit>("units/Field Gun.unit", 200.0f, ARMORTYPE_SOFT_VEHICLE,
                                                       UNITTYPE_ARTILLERY);
        fieldGun.UnitSize = 3.0f;
        // The field gun's prototype lists the firing stance that the convoy test later asks the
        // gun to change to.
        GUnitStateDescription deployed;
        deployed.State = UNITSTATE_FIREPOSITION;
        fieldGun.UnitStateDescriptions.Add(deployed);
        AddGunner(fieldGun, WEAPONTYPE_HE, 60.0f, 80.0f);
    }

    // One logic frame, the units' clock following the fixture's.
    void Step()
    {
        // The units' logic keeps a frame number of its own, so it is brought up to date before the
        // frame runs; otherwise the units would work with the number left by an earlier step.
        Packs.Frame = Clock.Frame;
        Frame();
    }

    // Puts the truck straight into its supply stance, without the change taking any frames. Tests
    // that need a truck on the move must set the normal state afterwards or make the truck
    // themselves.
    GContainerUnit& Truck(float x = 50.0f, float z = 50.0f)
    {
        auto& truck = static_cast<GContainerUnit&>(Make("units/Supply Truck.unit", x, z, 0));
        truck.SetUnitStateImmediately(UNITSTATE_SUPPLYMODE);
        return truck;
    }
    // Makes the engineer beside the truck and stores it through the normal boarding call. The unit
    // stays in the world while stored, so the returned reference can be used to watch it leave and
    // return.
    GUnit& EngineerAboard(GContainerUnit& truck)
    {
        GUnit& engineer = Make("units/Engineer.unit", truck.Pos.x + 3.0f, truck.Pos.z, 0);
        EXPECT_TRUE(truck.StoreUnit(engineer.WorldIdx));
        return engineer;
    }
    // Writes the order straight into the primary slot instead of giving it, so the unit counts as
    // busy with the task without any step having run. The slot holds the order from then on, and
    // the Release gives up only the reference held here.
    static void SetPrimary(GUnit& unit, GTargetTask task, const GUnit& on)
    {
        GTarget* order = UnitOrder(task, on);
        HoldTarget(unit.PrimaryTarget, order);
        order->Release();
    }

    RepairPackClock Packs;
};

// Checks the choice between repair and ammunition against the health expected once the engineers
// already on their way are done, not against the tank's present health.
TEST_F(SupplyServiceTest, TheServiceChosenCountsTheEngineersOnTheirWay)
{
    // RepairPack 20 of 100 hit points: two repairing engineers bring 0.4.
    struct Case
    {
        float HP;
        int32 Repairing;
        float Ammo;
        int32 Expected;
    };
    // Below an expected 0.8 repair comes first even when ammunition is missing: 0.3 + 2 x 0.2 =
    // 0.7. From 0.8 up ammunition goes first if any is missing, then what is left of the damage,
    // and at 1.0 with full ammunition the answer is 0.
    const Case cases[] = {
        {0.5f, 0, 1.0f, TARGET_TASK_REPAIR},  // 0.5 < 0.8
        {0.5f, 2, 0.5f, TARGET_TASK_AMMO},    // 0.9, ammunition missing
        {0.5f, 2, 1.0f, TARGET_TASK_REPAIR},  // 0.9, nothing else missing
        {0.6f, 2, 1.0f, 0},                   // 1.0: nothing
        {0.3f, 2, 0.5f, TARGET_TASK_REPAIR},  // 0.7 outranks the ammunition
    };
    for (const Case& c : cases)
    {
        FreshWorld();
        GContainerUnit& truck = Truck();
        GUnit& tank = Make("units/Tank.unit", 60.0f, 50.0f, 0);
        tank.HP = c.HP;
        tank.GetGunners()[0]->Ammo = c.Ammo;
        for (int32 i = 0; i < c.Repairing; ++i)
        {
            GUnit& engineer = Make("units/Engineer.unit", 58.0f, 52.0f + float(i), 0);
            SetPrimary(engineer, TARGET_TASK_REPAIR, tank);
            // An engineer needs both the repair order on this tank and the tie to this truck to
            // stand for one already on its way.
            engineer.AssignToSupplyUnit(truck.WorldIdx);
        }
        EXPECT_EQ(truck.ChooseServiceForTarget(tank.WorldIdx), c.Expected) << c.HP << " " << c.Repairing;
    }
}

// Runs one pass of the service for each case and follows the cost from the truck's cargo to what
// the engineer carries, along with the orders and flags it leaves with.
TEST_F(SupplyServiceTest, ALoadCostsTwoUnderARepairsLeaderWithoutResourceManagement)
{
    struct Case
    {
        float HP;
        float Ammo;
        float ResourceFactor;
        int32 Cargo;
        GTargetTask Sent; // 0: nobody goes
        int32 CargoAfter;
        int32 Carried;
    };
    // Cargo before equals cargo after plus the load carried: in the last row 3 - 2 leaves 1 and
    // the engineer holds 2. In the first row the cost of 2 is more than the 1 in store, so nothing
    // is taken and the engineer stays aboard.
    const Case cases[] = {
        {0.5f, 1.0f, 0.0f, 1, GTargetTask(0), 1, 0},      // a repair costs 2
        {1.0f, 0.5f, 0.0f, 1, TARGET_TASK_AMMO, 0, 1},    // ammunition costs 1
        {0.5f, 1.0f, 1.0f, 1, TARGET_TASK_REPAIR, 0, 1},  // resource management: 1
        {0.5f, 1.0f, 0.0f, 3, TARGET_TASK_REPAIR, 1, 2},  // the engineer carries both
    };
    for (const Case& c : cases)
    {
        FreshWorld();
        GContainerUnit& truck = Truck();
        truck.Cargo = c.Cargo;
        // Factor 6 is on in every case, while factor 5 comes from the table and brings the price
        // of a repair down from 2 to 1.
        truck.ReceivedLeaderFactors[6] = 1.0f;
        truck.ReceivedLeaderFactors[5] = c.ResourceFactor;
        GUnit& engineer = EngineerAboard(truck);
        GUnit& tank = Make("units/Tank.unit", 60.0f, 50.0f, 0);
        tank.HP = c.HP;
        tank.GetGunners()[0]->Ammo = c.Ammo;
        GTarget* order = UnitOrder(TARGET_TASK_SUPPLY, tank);
        // The service is called directly rather than through a given order, so the checks see
        // exactly one pass.
        truck.RefreshSupplyService(order);
        order->Release();
        EXPECT_EQ(truck.Cargo, c.CargoAfter) << c.HP << " " << c.Cargo;
        // The cargo is checked before this point, so the case where nobody goes also proves that
        // no load was charged.
        if (c.Sent == 0)
        {
            EXPECT_TRUE(engineer.Stored);
            continue;
        }
        // These have to stop the test on failure, because the checks below read through the
        // engineer's order.
        ASSERT_FALSE(engineer.Stored);
        ASSERT_NE(engineer.PrimaryTarget, nullptr);
        EXPECT_EQ(engineer.PrimaryTarget->Task, c.Sent);
        EXPECT_EQ(engineer.PrimaryTarget->UnitIdx, tank.WorldIdx);
        EXPECT_TRUE(engineer.PrimaryTarget->GivenBySupplyUnit);
        // The way back is queued at the moment of sending, behind the service task, so the
        // engineer returns without a further order from the truck.
        ASSERT_EQ(engineer.OrderQueue.GetCount(), 1);
        EXPECT_EQ(engineer.OrderQueue[0]->Task, TARGET_TASK_GO_ABOARD);
        EXPECT_EQ(engineer.OrderQueue[0]->UnitIdx, truck.WorldIdx);
        EXPECT_EQ(engineer.OwnerSupplyUnitIdx, truck.WorldIdx);
        EXPECT_EQ(engineer.CarriedCargo, c.Carried);
        EXPECT_EQ(engineer.HasAmmoToLoad, c.Sent == TARGET_TASK_AMMO);
        EXPECT_EQ(engineer.HasStuffToRepair, c.Sent == TARGET_TASK_REPAIR);
        // A repair under the leader carries the leader's modifier.
        EXPECT_FLOAT_EQ(engineer.ForcedRepMod, c.Sent == TARGET_TASK_AMMO ? -1.0f : 1.5f);
    }
}

// Runs once with the limit of two used up and once with nobody outside. The engineer aboard is the
// same in both, so only the count of those working can change the answer.
TEST_F(SupplyServiceTest, AnEngineerAboardIsNotSentPastTheTrucksLimit)
{
    for (int32 working : {2, 0})
    {
        FreshWorld();
        GContainerUnit& truck = Truck();
        GUnit& tank = Make("units/Tank.unit", 60.0f, 50.0f, 0);
        for (int32 i = 0; i < working; ++i)
        {
            GUnit& outside = Make("units/Engineer.unit", 58.0f, 52.0f + float(i), 0);
            SetPrimary(outside, TARGET_TASK_REPAIR, tank);
            outside.AssignToSupplyUnit(truck.WorldIdx);
        }
        GUnit& third = EngineerAboard(truck);
        EXPECT_EQ(truck.MayControlEngineer(third.WorldIdx), working < 2) << working;
        // The search for the next engineer has to agree with the permission check above: it gives
        // the engineer's index, or -1 when nobody may go.
        EXPECT_EQ(truck.NextServiceEngineer(0), working < 2 ? third.WorldIdx : -1) << working;
    }
}

// Boarding alone returns the load: 3 + 2 = 5 fits a truck that holds 5, but a truck that holds 4
// ends at 4 and the surplus is lost. The engineer is emptied either way.
TEST_F(SupplyServiceTest, LoadsComeBackAboardUpToTheTrucksCargo)
{
    for (int32 most : {5, 4})
    {
        FreshWorld();
        // The limit is read from the prototype, so it is changed there before the truck is made.
        Prototypes.ByName["units/Supply Truck.unit"]->Cargo = most;
        GContainerUnit& truck = Truck();
        truck.Cargo = 3;
        GUnit& engineer = Make("units/Engineer.unit", 53.0f, 50.0f, 0);
        engineer.AssignToSupplyUnit(truck.WorldIdx);
        engineer.CarriedCargo = 2;
        engineer.HasStuffToRepair = true;
        engineer.ForcedRepMod = 1.0f;
        ASSERT_TRUE(truck.StoreUnit(engineer.WorldIdx));
        EXPECT_EQ(truck.Cargo, most == 5 ? 5 : 4);
        // Boarding also clears the repair flag and the forced modifier and unties engineer and
        // truck on both sides, so the engineer no longer counts against the truck's limit.
        EXPECT_EQ(engineer.CarriedCargo, 0);
        EXPECT_FALSE(engineer.HasStuffToRepair);
        EXPECT_EQ(engineer.ForcedRepMod, -1.0f);
        EXPECT_EQ(engineer.OwnerSupplyUnitIdx, -1);
        EXPECT_TRUE(truck.ControlledEngineers.IsEmpty());
    }
    Prototypes.ByName["units/Supply Truck.unit"]->Cargo = 5;
}

TEST_F(SupplyServiceTest, ASupplyBoxFillsOnlyASupplyTruck)
{
    FreshWorld();
    GContainerUnit& truck = Truck();
    truck.Cargo = 0;
    GUnit& box = Make("units/Supply Box.unit", 55.0f, 50.0f, 0);
    // The index is kept apart because the box is removed from the world when it is picked up, and
    // its reference must not be used after that.
    const int32 boxIdx = box.WorldIdx;
    GUnit& tank = Make("units/Tank.unit", 60.0f, 50.0f, 0);
    // The tank is no supply truck: the box stays.
    tank.PickUpSupplyBox(boxIdx);
    ASSERT_NE(World().GetUnit(boxIdx), nullptr);
    // The truck is given the matching order first, so the test can also see that picking up the
    // box ends it.
    Give(truck, UnitOrder(TARGET_TASK_PICKUP_SUPPLYBOX, box));
    truck.PickUpSupplyBox(boxIdx);
    EXPECT_EQ(World().GetUnit(boxIdx), nullptr);
    EXPECT_EQ(truck.Cargo, 5);
    EXPECT_EQ(truck.PrimaryTarget, nullptr);
}

// Each case that is not ready fails on one condition only: cargo, stance or the engineer's
// distance.
TEST_F(SupplyServiceTest, ATruckHasEngineersForServiceInItsStanceWithCargo)
{
    struct Case
    {
        const char* What;
        bool SupplyMode;
        int32 Cargo;
        float EngineerAt; // x of an engineer outside, 0 aboard
        bool Ready;
    };
    const Case cases[] = {
        {"engineer aboard", true, 1, 0.0f, true},
        {"no cargo", true, 0, 0.0f, false},
        {"not in its supply stance", false, 1, 0.0f, false},
        {"an engineer within the support range", true, 1, 75.0f, true},
        {"an engineer beyond it", true, 1, 85.0f, false},
    };
    for (const Case& c : cases)
    {
        FreshWorld();
        GContainerUnit& truck = Truck();
        if (!c.SupplyMode)
            truck.SetUnitStateImmediately(UNITSTATE_NORMAL);
        truck.Cargo = c.Cargo;
        // An engineer aboard needs no distance, so 0 can serve as the mark for it; the cases with
        // one outside use real x positions.
        if (c.EngineerAt == 0.0f)
            EngineerAboard(truck);
        else
            Make("units/Engineer.unit", c.EngineerAt, 50.0f, 0);
        EXPECT_EQ(truck.HasEngineersForService(), c.Ready) << c.What;
    }
}

// A soldier sent for equipment keeps the order while its supplier is
// ready: a unit that is no container always, a supply truck only while it
// has engineers for service, any other container never.
TEST_F(SupplyServiceTest, AnEquipmentOrderHoldsOnlyWhileItsSupplierIsReady)
{
    enum Supplier
    {
        kTruckWithEngineer,
        kTruckPackedUp,
        kTruckWithoutEngineer,
        kCarrier,
        kCrateOnTheGround,
    };
    const struct
    {
        const char* Name;
        Supplier Kind;
        bool Kept;
    } cases[] = {
        {"a truck in its supply stance with an engineer aboard", kTruckWithEngineer, true},
        {"a truck packed up", kTruckPackedUp, false},
        {"a truck with nobody to serve", kTruckWithoutEngineer, false},
        {"a troop carrier", kCarrier, false},
        {"a crate, no container", kCrateOnTheGround, true},
    };
    // Added here because only this test needs a supplier that is not a container.
    Prototypes.Add<GPEquipmentUnit>("units/Crate.unit", 10.0f, ARMORTYPE_MANPOWER, UNITTYPE_ERROR);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FreshWorld();
        GUnit* supplier = nullptr;
        if (c.Kind == kCarrier)
            supplier = &Make("units/APC.unit", 80.0f, 50.0f, 0);
        else if (c.Kind == kCrateOnTheGround)
            supplier = &Make("units/Crate.unit", 80.0f, 50.0f, 0);
        else
        {
            GContainerUnit& truck = Truck(80.0f, 50.0f);
            // The engineer boards before the truck packs up, so that case differs from the ready
            // truck in its stance alone.
            if (c.Kind != kTruckWithoutEngineer)
                EngineerAboard(truck);
            if (c.Kind == kTruckPackedUp)
                truck.SetUnitStateImmediately(UNITSTATE_NORMAL);
            supplier = &truck;
        }
        // The soldier starts 30 away from the supplier, so an order that holds is still open after
        // the two frames below.
        GUnit& soldier = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
        GTarget* swap = UnitOrder(TARGET_TASK_SWAP_EQUIPMENT, *supplier);
        swap->StringParam = "units/Grenade Pack.unit";
        Give(soldier, swap);
        Step();
        Step();
        if (c.Kept)
        {
            ASSERT_NE(soldier.PrimaryTarget, nullptr);
            EXPECT_EQ(soldier.PrimaryTarget->Task, TARGET_TASK_SWAP_EQUIPMENT);
        }
        else
        {
            EXPECT_EQ(soldier.PrimaryTarget, nullptr);
        }
    }
}

// The player's automatic switches reach only the units that have the
// behaviour or the gunner type; the others keep their state. Equipment is
// handed out by units that are no container and by a supply truck that
// stands in its supply stance.
TEST_F(SupplyServiceTest, AutomaticSwitchesAndHandingOutFollowTheUnitsKind)
{
    FreshWorld();
    // Made directly and not through Truck(), because the truck has to be outside its supply stance
    // until the last check.
    auto& truck = static_cast<GContainerUnit&>(Make("units/Supply Truck.unit", 50.0f, 50.0f, 0));
    auto& apc = static_cast<GContainerUnit&>(Make("units/APC.unit", 60.0f, 50.0f, 0));
    auto& fieldGun = static_cast<GVehicleUnit&>(Make("units/Field Gun.unit", 70.0f, 50.0f, 0));
    GUnit& engineer = Make("units/Engineer.unit", 80.0f, 50.0f, 0);
    GUnit& tank = Make("units/Tank.unit", 90.0f, 50.0f, 0);
    ASSERT_FALSE(engineer.GetGunners().IsEmpty());
    ASSERT_FALSE(tank.GetGunners().IsEmpty());
    const GGunnerType kit = engineer.GetGunners()[0]->GetGunnerType();
    const GGunnerType gun = tank.GetGunners()[0]->GetGunnerType();
    // Were the two types equal, the checks that a switch leaves the other type alone would prove
    // nothing.
    ASSERT_NE(kit, gun);

    // Supply: containers only.
    truck.AutoSupply = apc.AutoSupply = false;
    // The engineer is in the list to show that the call can be made on a soldier too; nothing is
    // checked on it afterwards. The carrier takes the switch although it is no supply truck.
    for (GUnit* unit : {static_cast<GUnit*>(&truck), static_cast<GUnit*>(&apc), &engineer})
        unit->SetAutoSupply(true);
    EXPECT_TRUE(truck.AutoSupply);
    EXPECT_TRUE(apc.AutoSupply);

    // Fire position: vehicles only; a soldier ignores it.
    fieldGun.AutoFirePosition = false;
    fieldGun.SetAutoFirePosition(true);
    engineer.SetAutoFirePosition(true);
    EXPECT_TRUE(fieldGun.AutoFirePosition);
    fieldGun.SetAutoFirePosition(false);
    EXPECT_FALSE(fieldGun.AutoFirePosition);

    // A gunner type switches the gunners of that type only; a container
    // remembers it for gunners it does not have.
    engineer.SetGunnerTypeAutoUse(kit, false);
    // The tank has no gunner of the kit's type, so its gun stays on while the container's table
    // records the type as off.
    tank.SetGunnerTypeAutoUse(kit, false);
    EXPECT_FALSE(engineer.GetGunners()[0]->AutoUsage);
    EXPECT_TRUE(tank.GetGunners()[0]->AutoUsage);
    EXPECT_FALSE(static_cast<GContainerUnit&>(tank).AutoUsageOfGunnerTypes[kit]);
    tank.SetGunnerTypeAutoUse(gun, false);
    EXPECT_FALSE(tank.GetGunners()[0]->AutoUsage);
    // The engineer's kit was switched off above, so asking for on would show if a foreign type
    // reached it.
    engineer.SetGunnerTypeAutoUse(gun, true);
    EXPECT_FALSE(engineer.GetGunners()[0]->AutoUsage) << "the soldier has no gunner of the tank's type";

    // Handing out equipment.
    const struct
    {
        const char* What;
        const GUnit& Unit;
        bool HandsOut;
    } suppliers[] = {
        {"a soldier", engineer, true},
        {"a tank", tank, false},
        {"a carrier", apc, false},
        {"a supply truck on the move", truck, false},
    };
    // The table holds references, so each row asks the unit as it stands now. The tank is refused
    // like the carrier because vehicles are containers here.
    for (const auto& c : suppliers)
        EXPECT_EQ(c.Unit.CanHandOutEquipment(), c.HandsOut) << c.What;
    truck.SetUnitStateImmediately(UNITSTATE_SUPPLYMODE);
    EXPECT_TRUE(truck.CanHandOutEquipment()) << "a supply truck in its supply stance";
}

// Plays a whole service through to its end: two engineers go out, come back, and one more trip
// closes the last gap.
TEST_F(SupplyServiceTest, EngineersRepairAndComeBackAboard)
{
    FreshWorld();
    GContainerUnit& truck = Truck();
    GUnit& first = EngineerAboard(truck);
    GUnit& second = EngineerAboard(truck);
    GUnit& tank = Make("units/Tank.unit", 62.0f, 50.0f, 0);
    tank.HP = 0.5f;
    // Giving the order already runs the first pass, so the checks below need no Step. Without a
    // leader factor each load costs 1, and 5 - 2 leaves 3.
    Give(truck, UnitOrder(TARGET_TASK_SUPPLY, tank));
    // Two loads at once: 0.5 -> 0.7 -> 0.9 expected, both repairs.
    EXPECT_EQ(truck.Cargo, 3);
    EXPECT_FALSE(first.Stored);
    EXPECT_FALSE(second.Stored);
    EXPECT_EQ(truck.ControlledEngineers.GetCount(), 2);
    ASSERT_NE(first.PrimaryTarget, nullptr);
    EXPECT_EQ(first.PrimaryTarget->Task, TARGET_TASK_REPAIR);
    // Back aboard at 0.9 one goes out again for the last 0.1; then the
    // service is over and both stay aboard.
    int32 frame = 0;
    // Both engineers can be aboard between two trips while the truck still has its order, so the
    // loop also waits for the truck to have no current target.
    for (; frame < 1200 && !(first.Stored && second.Stored && truck.CurrentTarget == nullptr); ++frame)
        Step();
    // Reaching 1200 means the loop gave up, not that the service ended.
    EXPECT_LT(frame, 1200);
    EXPECT_FLOAT_EQ(tank.HP, 1.0f);
    EXPECT_TRUE(first.Stored);
    EXPECT_TRUE(second.Stored);
    EXPECT_EQ(first.OwnerUnitIdx, truck.WorldIdx);
    EXPECT_TRUE(truck.ControlledEngineers.IsEmpty());
    EXPECT_EQ(truck.PrimaryTarget, nullptr);
    // Three loads were used in all, two for 0.5 to 0.9 and one for the last 0.1: 5 - 3 = 2.
    EXPECT_EQ(truck.Cargo, 2);
}

TEST_F(SupplyServiceTest, PackingUpCallsTheEngineersBackAndEndsTheOrder)
{
    FreshWorld();
    GContainerUnit& truck = Truck();
    GUnit& engineer = EngineerAboard(truck);
    // At 25 away the tank is inside the support range, yet far enough that the engineer is still
    // on its way when the truck packs up.
    GUnit& tank = Make("units/Tank.unit", 75.0f, 50.0f, 0);
    tank.HP = 0.5f;
    Give(truck, UnitOrder(TARGET_TASK_SUPPLY, tank));
    ASSERT_FALSE(engineer.Stored);
    Step();
    truck.SetUnitStateImmediately(UNITSTATE_NORMAL);
    // The change of stance is acted on in the next frame, which ends the truck's order and turns
    // the engineer round.
    Step();
    EXPECT_EQ(truck.CurrentTarget, nullptr);
    EXPECT_EQ(truck.PrimaryTarget, nullptr);
    ASSERT_NE(engineer.CurrentTarget, nullptr);
    EXPECT_EQ(engineer.CurrentTarget->Task, TARGET_TASK_GO_ABOARD);
    for (int32 frame = 0; frame < 600 && !engineer.Stored; ++frame)
        Step();
    EXPECT_TRUE(engineer.Stored);
    // Sending the engineer took one load, leaving 4, and boarding with it unused makes 5 again.
    EXPECT_EQ(truck.Cargo, 5) << "the unused load came back";
}

// Compares a hash of the world after every frame over three runs: one for reference, one repeated
// from the start, and one saved, loaded and carried on.
TEST_F(SupplyServiceTest, AConvoyRunsTheSameTwiceAndThroughASave)
{
    // The carrier lets its squad out, the supply truck's engineers repair
    // the tank and come back, the field gun deploys.
    constexpr int kFrames = 400;
    // Early in the run, so orders and movement are still open when the units are saved and 360
    // frames remain to show a difference.
    constexpr int kSaveAt = 40;
    // Builds the same scene each time. The seed, the clock and the order in which units are made
    // and ordered must not vary between calls, or the runs could not be compared.
    auto start = [&]() {
        GWorld& world = FreshWorld();
        world.SetRandomSeed(777);
        // Units made now read the frame (their idle-speech schedule).
        Clock.Frame = 1000;
        // Units are made before the first Step copies the clock over, so the units' logic needs
        // the starting frame set by hand.
        Packs.Frame = 1000;
        // Made first in a fresh world and therefore unit 0, the index by which the checks below
        // find it.
        auto& apc = static_cast<GContainerUnit&>(Make("units/APC.unit", 40.0f, 40.0f, 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(apc.StoreUnit(Make("units/Squaddie.unit", 30.0f, 30.0f, 0).WorldIdx));
        GContainerUnit& truck = Truck(60.0f, 40.0f);
        EngineerAboard(truck);
        EngineerAboard(truck);
        GUnit& tank = Make("units/Tank.unit", 72.0f, 40.0f, 0);
        tank.HP = 0.5f;
        tank.GetGunners()[0]->Ammo = 0.5f;
        GUnit& gun = Make("units/Field Gun.unit", 50.0f, 60.0f, 0);
        Give(apc, new GTarget(TARGET_TASK_UNLOAD_ALL));
        Give(truck, UnitOrder(TARGET_TASK_SUPPLY, tank));
        gun.ChangeUnitState(UNITSTATE_FIREPOSITION, false);
    };
    // Appends one hash after each frame, so a list filled in two parts, 0 to 40 and 40 to 400,
    // still has its index equal to the frame number.
    auto run = [&](std::vector<uint64>& hashes, int from, int to) {
        for (int frame = from; frame < to; ++frame)
        {
            Step();
            hashes.push_back(WorldStateHash(World()));
        }
    };
    std::vector<uint64> first, second, resumed;
    start();
    run(first, 0, kFrames);
    // What the convoy did.
    const GContainerUnit& apc = static_cast<const GContainerUnit&>(*World().GetUnit(0));
    EXPECT_TRUE(apc.StoredUnits.IsEmpty());
    const GUnit* tank = nullptr;
    const GUnit* gun = nullptr;
    const GContainerUnit* truck = nullptr;
    // The heap can have empty slots, which are skipped. Only one unit of each type sought is made,
    // so the last match is the right one.
    for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
        if (const GUnit* unit = World().GetUnit(i))
        {
            const GUnitType type = unit->GetPrototype()->UnitType;
            tank = type == UNITTYPE_TANK ? unit : tank;
            gun = type == UNITTYPE_ARTILLERY ? unit : gun;
            truck = type == UNITTYPE_TCS ? static_cast<const GContainerUnit*>(unit) : truck;
        }
    ASSERT_TRUE(tank != nullptr && gun != nullptr && truck != nullptr);
    EXPECT_GT(tank->HP, 0.5f);
    EXPECT_LT(truck->Cargo, 5) << "loads went out";
    EXPECT_EQ(gun->UnitStateProperties.ActiveState, UNITSTATE_FIREPOSITION);
    EXPECT_FALSE(gun->UnitStateProperties.StateChanging);

    start();
    run(second, 0, kFrames);
    // Stops here if the repeat differs, since a run that is not repeatable says nothing about
    // saving.
    ASSERT_EQ(first, second);

    start();
    run(resumed, 0, kSaveAt);
    GStreamBuffer saved;
    World().SaveUnits(saved);
    // The seed is carried over by hand and has to be read before FreshWorld replaces the world;
    // otherwise the random numbers after loading would not continue the first run's.
    const int32 seed = World().GetRandomSeed();
    GWorld& loaded = FreshWorld();
    loaded.SetRandomSeed(seed);
    // The stream stands at its end after writing and has to go back to the start to be read.
    saved.Seek(0, 0);
    ASSERT_EQ(loaded.LoadUnits(saved).GetCount(), 0);
    // Compares the loaded world with the hash of the last frame before the save, so a loss in
    // saving or loading shows before any further frame runs.
    EXPECT_EQ(WorldStateHash(loaded), resumed.back());
    run(resumed, kSaveAt, kFrames);
    // Compared one by one rather than as a whole, so a failure names the first frame at which the
    // loaded run parts from the reference.
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], first[i]) << "frame " << i;
}
