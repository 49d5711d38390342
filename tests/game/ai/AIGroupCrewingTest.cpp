// Crewing abandoned vehicles: the group's free infantry first, then
// walkers taken from its own vehicles that carry more than their crew.

#include "AIGroupTestSupport.h"

namespace
{
class AIGroupCrewingTest : public AIGroupTest
{
protected:
    void Started() override
    {
        AIGroupTest::Started();
        GPVehicleUnit& tank = Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 3.0f);
        tank.UnitType = UNITTYPE_TANK;
        tank.StorageCapacity = 6;
        tank.CrewCount = 3;
        tank.StorageType = STORAGETYPE_INFANTRY;
    }
    static GAIGroupMember Entry(int32 unit)
    {
        GAIGroupMember member;
        member.idx = unit;
        member.efficiency = 1.0f;
        member.efficiency2 = 1.0f;
        return member;
    }
    static GAIGroupVehicle Vehicle(int32 unit, int32 crew)
    {
        GAIGroupVehicle vehicle;
        vehicle.idx = unit;
        vehicle.crewcount = crew;
        return vehicle;
    }
};

TEST_F(AIGroupCrewingTest, TwoFreeSoldiersThenACarriersSpareWalkersCrewAnAbandonedTank)
{
    Start();
    int32 soldiers[5];
    for (int32 i = 0; i < 5; ++i)
        soldiers[i] = Create("units/Rifleman.unit", 100.0f + 2.0f * float(i), 100.0f);
    const int32 tank = Create("units/Tank.unit", 110.0f, 110.0f, 2);
    const int32 carrier = Create("units/Tank.unit", 90.0f, 110.0f);
    const int32 g = AddGroup({soldiers[0], soldiers[1], soldiers[2], soldiers[3], soldiers[4], carrier});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);

    // Pass 1: the tank needs three and finds two free soldiers; it stays
    // listed. Pass 2: a carrier of three walkers with a crew of one gives
    // up walkers while it carries more than its crew: two more.
    GArray<GAIGroupVehicle> abandoned, vehicles;
    abandoned.Add(Vehicle(tank, 3));
    vehicles.Add(Vehicle(carrier, 1));
    for (int32 i = 2; i < 5; ++i)
        vehicles[0].walkersinside.Add(Entry(soldiers[i]));
    GArray<GAIGroupMember> infantry;
    infantry.Add(Entry(soldiers[0]));
    infantry.Add(Entry(soldiers[1]));
    EXPECT_TRUE(group.CrewVehicles(abandoned, vehicles, infantry, false));
    EXPECT_EQ(group.Status, AIS_BOARD);
    EXPECT_TRUE(infantry.IsEmpty());
    ASSERT_EQ(abandoned.GetCount(), 1);
    ASSERT_EQ(abandoned[0].walkersinside.GetCount(), 4);
    const int32 expected[4] = {soldiers[0], soldiers[1], soldiers[2], soldiers[3]};
    for (int32 k = 0; k < 4; ++k)
        EXPECT_EQ(abandoned[0].walkersinside[k].idx, expected[k]) << k;
    ASSERT_EQ(vehicles[0].walkersinside.GetCount(), 1);
    EXPECT_EQ(vehicles[0].walkersinside[0].idx, soldiers[4]);
    for (int32 k = 0; k < 4; ++k)
    {
        ASSERT_NE(Unit(expected[k]).PrimaryTarget, nullptr) << k;
        EXPECT_EQ(Unit(expected[k]).PrimaryTarget->Task, TARGET_TASK_GO_ABOARD) << k;
    }

    // Enough free soldiers: the tank is crewed in pass 1 and moves to the
    // vehicles; silent orders leave the status.
    group.Status = AIS_EASE;
    abandoned.Clear();
    abandoned.Add(Vehicle(tank, 2));
    vehicles.Clear();
    infantry.Clear();
    for (int32 i = 0; i < 3; ++i)
        infantry.Add(Entry(soldiers[i]));
    EXPECT_FALSE(group.CrewVehicles(abandoned, vehicles, infantry, true));
    EXPECT_EQ(group.Status, AIS_EASE);
    EXPECT_TRUE(abandoned.IsEmpty());
    ASSERT_EQ(vehicles.GetCount(), 1);
    EXPECT_EQ(vehicles[0].walkersinside.GetCount(), 2);
    ASSERT_EQ(infantry.GetCount(), 1);
    EXPECT_EQ(infantry[0].idx, soldiers[2]);
}
} // namespace
