// Unload orders naming one carried unit, on the authored truck: only that
// unit gets out, the selection passes to it only when the order asks, a
// truck under way brakes first, and an order the truck cannot carry out is
// refused when it is given.

#include "VehicleWorldTestSupport.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitKinds.h"

using namespace VehicleWorld;

namespace
{
const char* const kTruck = "units/QZR - Vehicles/Truck.unit";
const char* const kRifleman = "units/QZR - Infantry/Infantry.unit";
} // namespace

class UnloadOrderTest : public VehicleWorldTest
{
protected:
    // A truck with its driver and two riflemen aboard, selected here.
    void Load()
    {
        GVehicleUnit& truck = dynamic_cast<GVehicleUnit&>(Make(kTruck, 40.0f, 40.0f, 0.0f));
        Truck = truck.WorldIdx;
        ASSERT_TRUE(truck.StoreUnit(Make(kCrew, 40.0f, 40.0f).WorldIdx));
        for (int32* rifleman : {&First, &Second})
        {
            *rifleman = Make(kRifleman, 40.0f, 40.0f).WorldIdx;
            ASSERT_TRUE(truck.StoreUnit(*rifleman));
        }
        ASSERT_GE(truck.ActiveDriver, 0);
        truck.ClientSelection = 1;
    }
    GVehicleUnit& TheTruck() { return dynamic_cast<GVehicleUnit&>(*World().GetUnit(Truck)); }
    GUnit& Unit(int32 idx) { return *World().GetUnit(idx); }
    void Order(GTargetTask task, int32 on)
    {
        GTarget* order = new GTarget(task);
        order->SetUnit(on);
        TheTruck().AssignTarget(order, false);
        order->Release();
    }
    int32 Truck = -1, First = -1, Second = -1;
};

// Standing, the truck lets out the one rifleman named and no other; the
// order ends there. Unload keeps the truck selected, unload-and-select
// hands the selection to the rifleman.
TEST_F(UnloadOrderTest, OnlyTheNamedUnitGetsOutAndIsSelectedWhenAsked)
{
    const struct
    {
        GTargetTask Task;
        bool Selects;
    } cases[] = {{TARGET_TASK_UNLOAD, false}, {TARGET_TASK_UNLOAD_AND_SELECT, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.Task));
        FreshWorld(0.0f, 0.0f, 0.0f);
        Load();
        Order(c.Task, Second);
        ASSERT_NE(TheTruck().PrimaryTarget, nullptr) << "taken";
        Step();
        EXPECT_FALSE(Unit(Second).Stored);
        EXPECT_EQ(Unit(Second).OwnerUnitIdx, -1);
        EXPECT_TRUE(Unit(First).Stored) << "the other rifleman stays";
        EXPECT_EQ(TheTruck().StoredUnits.GetCount(), 2);
        EXPECT_EQ(TheTruck().PrimaryTarget, nullptr);
        EXPECT_EQ(TheTruck().CurrentTarget, nullptr);
        EXPECT_EQ((Unit(Second).ClientSelection & 1) != 0, c.Selects);
        EXPECT_EQ((TheTruck().ClientSelection & 1) != 0, !c.Selects);
    }
}

// Under way the truck brakes for the order and lets the rifleman out once
// it stands, not before.
TEST_F(UnloadOrderTest, ATruckUnderWayBrakesBeforeTheUnitGetsOut)
{
    Load();
    GTarget* drive = new GTarget(TARGET_TASK_MOVE);
    drive->SetPoint(GPoint3(40.0f, 0.0f, 120.0f));
    TheTruck().AssignTarget(drive, false);
    drive->Release();
    for (int frame = 0; frame < 40; ++frame)
        Step();
    ASSERT_GT(TheTruck().MoveSpeed, 0.0f) << "under way";

    Order(TARGET_TASK_UNLOAD, First);
    Step();
    EXPECT_TRUE(Unit(First).Stored) << "still rolling";
    int frames = 0;
    while (Unit(First).Stored && frames++ < 200)
        Step();
    EXPECT_FALSE(Unit(First).Stored);
    EXPECT_EQ(TheTruck().MoveSpeed, 0.0f) << "it stood when he got out";
    EXPECT_TRUE(Unit(Second).Stored);
    EXPECT_LT(TheTruck().Pos.z, 100.0f) << "the drive was given up";
}

// Refused when given: a unit index not in use; a truck whose unloading is
// switched off. A refused order leaves the truck's orders as they were.
TEST_F(UnloadOrderTest, AnOrderTheTruckCannotCarryOutIsRefused)
{
    Load();
    Order(TARGET_TASK_UNLOAD, 4000);
    EXPECT_EQ(TheTruck().PrimaryTarget, nullptr);
    TheTruck().PermitUnload = false;
    for (const GTargetTask task : {TARGET_TASK_UNLOAD, TARGET_TASK_UNLOAD_AND_SELECT})
        Order(task, First);
    GTarget* all = new GTarget(TARGET_TASK_UNLOAD_ALL);
    TheTruck().AssignTarget(all, false);
    all->Release();
    EXPECT_EQ(TheTruck().PrimaryTarget, nullptr);
    Step();
    EXPECT_TRUE(Unit(First).Stored);
    EXPECT_EQ(TheTruck().StoredUnits.GetCount(), 3);
}
