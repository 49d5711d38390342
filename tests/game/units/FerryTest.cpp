// The ferry on the authored ferry, dock and tank: it docks by order, takes
// and lets off vehicles only at a live dock, and a crossing (a tank rolls
// aboard at one dock, the ferry sails to the other, the tank rolls ashore)
// comes out the same twice and across a save and load in its middle.

#include <algorithm>
#include <cmath>

#include "VehicleWorldTestSupport.h"
#include "WorldStateHash.h"
#include "core/math/Elementary.h"
#include "game/navigation/Obstacles.h"
#include "game/units/unit/Ferry.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitKinds.h"

using namespace VehicleWorld;

namespace
{
const char* const kFerry = "units/QZR - Watercraft/Ferry.unit";
const char* const kDock = "buildings/dock.unit";
const char* const kSoldier = "units/QZR - Infantry/Infantry.unit";
// The lake: x from 20 to 60 (an obstacle to land movers), land either side;
// ground and water both lie at 0.
constexpr float kWest = 20.0f, kEast = 60.0f;
} // namespace

class FerryTest : public VehicleWorldTest
{
protected:
    void Lake()
    {
        FreshWorld(0.0f, 0.0f, 0.0f);
        Routes.Blocks.Reset(256, 256);
        Routes.AddBox(kWest, 0.0f, kEast, 128.0f);
    }
    // A dock on each shore, its berth (behind its heading) on the water;
    // the ferry in the middle.
    void Place()
    {
        Lake();
        East = Make(kDock, kEast, 60.0f, kPi * 0.5f).WorldIdx;
        West = Make(kDock, kWest, 60.0f, -kPi * 0.5f).WorldIdx;
        Boat = Make(kFerry, 40.0f, 60.0f, kPi * 0.5f).WorldIdx;
    }
    // Dry land for boats beyond both shores and north of z = 100.
    void Shores()
    {
        const float land[][4] = {
            {0.0f, 0.0f, kWest, 128.0f}, {kEast, 0.0f, 128.0f, 128.0f}, {kWest, 100.0f, kEast, 128.0f}};
        for (const auto& box : land)
        {
            GArray<GLineSection> edges;
            edges.Add(GLineSection(box[0], box[1], box[2], box[1]));
            edges.Add(GLineSection(box[2], box[1], box[2], box[3]));
            edges.Add(GLineSection(box[2], box[3], box[0], box[3]));
            edges.Add(GLineSection(box[0], box[3], box[0], box[1]));
            Routes.Blocks.Add(kBlockOwnerWorld, -1, kObstacleDryLand, edges);
        }
    }
    GVehicleUnit& Ferry() { return dynamic_cast<GVehicleUnit&>(*World().GetUnit(Boat)); }
    GVehicleUnit& Crewed(const char* name, float x, float z, float dir)
    {
        auto& vehicle = dynamic_cast<GVehicleUnit&>(Make(name, x, z, dir));
        EXPECT_TRUE(vehicle.StoreUnit(Make(kCrew, x, z).WorldIdx));
        return vehicle;
    }
    void Order(GUnit& unit, GTargetTask task, int32 on)
    {
        GTarget* order = new GTarget(task);
        order->SetUnit(on);
        unit.AssignTarget(order, false);
        order->Release();
    }
    int32 East = -1, West = -1, Boat = -1;
};

// The HUD asks whether the selection holds a ferry: only a selected ferry
// (bit 0) counts, not a hover mark nor another selected unit.
TEST_F(FerryTest, TheWorldKnowsWhenAFerryIsSelected)
{
    Place();
    GUnit& soldier = Make(kSoldier, 10.0f, 60.0f);
    const struct
    {
        uint32 Ferry, Soldier;
        bool Selected;
    } cases[] = {{0, 0, false}, {0, 1, false}, {2, 1, false}, {1, 0, true}, {3, 1, true}};
    for (const auto& c : cases)
    {
        Ferry().ClientSelection = c.Ferry;
        soldier.ClientSelection = c.Soldier;
        EXPECT_EQ(World().IsFerrySelected(), c.Selected) << c.Ferry << " " << c.Soldier;
    }
}

// Clicks and the dock rules: a ferry docks at a dock it does not lie at; it
// takes a tank or a soldier only at a live dock, never a boat; away from a
// dock it lets nobody off.
TEST_F(FerryTest, TheFerryServesOnlyAtALiveDock)
{
    Place();
    GVehicleUnit& ferry = Ferry();
    GUnit& tank = Crewed(kTank, 70.0f, 60.0f, 0.0f);
    GUnit& soldier = Make(kSoldier, 70.0f, 70.0f);
    GUnit& boat = Make("units/QZR - Watercraft/Patrol Boat.unit", 30.0f, 30.0f);
    EXPECT_EQ(ferry.GetDefaultTaskOnUnit(East), TARGET_TASK_DOCK);
    EXPECT_EQ(ferry.GetDefaultTaskOnUnit(tank.WorldIdx), TARGET_TASK_RESTRICT);
    EXPECT_FALSE(ferry.CanStoreUnit(tank.WorldIdx)) << "no dock";
    EXPECT_FALSE(ferry.CanStoreUnit(soldier.WorldIdx)) << "no dock";

    ferry.DockUnitIdx = East;
    EXPECT_EQ(ferry.GetDefaultTaskOnUnit(East), TARGET_TASK_RESTRICT) << "it lies there";
    EXPECT_EQ(ferry.GetDefaultTaskOnUnit(West), TARGET_TASK_DOCK);
    EXPECT_TRUE(ferry.CanStoreUnit(tank.WorldIdx));
    EXPECT_TRUE(ferry.CanStoreUnit(soldier.WorldIdx));
    EXPECT_FALSE(ferry.CanStoreUnit(boat.WorldIdx));
    ASSERT_TRUE(ferry.StoreUnit(soldier.WorldIdx));
    EXPECT_TRUE(ferry.CanUnload());
    // He steps off beside the ferry on the dock's side (the dock lies
    // ahead: the ferry heads east), half the ferry and his size away.
    ASSERT_TRUE(ferry.Unload(soldier.WorldIdx));
    const float reach = (ferry.GetPrototype()->UnitLength + soldier.GetPrototype()->UnitSize + 0.1f) * 0.5f;
    EXPECT_NEAR(soldier.Pos.x, ferry.Pos.x + reach, 1e-3f);
    EXPECT_NEAR(soldier.Pos.z, ferry.Pos.z, 1e-3f);
    ASSERT_TRUE(ferry.StoreUnit(soldier.WorldIdx));

    World().RemoveUnit(East);
    EXPECT_FALSE(ferry.CanUnload()) << "the dock index names no live dock";
    EXPECT_FALSE(ferry.CanUnloadPassengers());
    EXPECT_EQ(FindFerryDock(ferry), nullptr);
}

// Unload orders ask the ferry when they are given: away from a live dock
// each is refused and the soldier stays aboard; at the dock the order
// naming him lets him off beside the ferry toward the dock.
TEST_F(FerryTest, AnUnloadOrderIsTakenOnlyAtALiveDock)
{
    Place();
    GVehicleUnit& ferry = Ferry();
    GUnit& soldier = Make(kSoldier, 70.0f, 70.0f);
    ferry.DockUnitIdx = East;
    ASSERT_TRUE(ferry.StoreUnit(soldier.WorldIdx));
    for (const int32 dock : {-1, West + East + Boat + 100})
    {
        ferry.DockUnitIdx = dock;
        for (const GTargetTask task : {TARGET_TASK_UNLOAD, TARGET_TASK_UNLOAD_AND_SELECT, TARGET_TASK_UNLOAD_ALL})
        {
            Order(ferry, task, soldier.WorldIdx);
            EXPECT_EQ(ferry.PrimaryTarget, nullptr) << "refused: dock " << dock << ", task " << int(task);
        }
        Step();
        EXPECT_TRUE(soldier.Stored);
    }

    ferry.DockUnitIdx = East;
    Order(ferry, TARGET_TASK_UNLOAD, soldier.WorldIdx);
    EXPECT_NE(ferry.PrimaryTarget, nullptr);
    Step();
    EXPECT_FALSE(soldier.Stored);
    const float reach = (ferry.GetPrototype()->UnitLength + soldier.GetPrototype()->UnitSize + 0.1f) * 0.5f;
    EXPECT_NEAR(soldier.Pos.x, ferry.Pos.x + reach, 1e-3f);
    EXPECT_EQ(ferry.PrimaryTarget, nullptr) << "done";
}

// A dock order: the ferry sails to the dock's berth and records the dock
// there; any later order makes it leave the dock.
TEST_F(FerryTest, ADockOrderBringsTheFerryToTheBerth)
{
    Place();
    Order(Ferry(), TARGET_TASK_DOCK, East);
    EXPECT_EQ(Ferry().DockUnitIdx, -1);
    int frames = 0;
    while (Ferry().DockUnitIdx != East && frames++ < 1000)
        Step();
    ASSERT_EQ(Ferry().DockUnitIdx, East);
    const GPoint2 berth = static_cast<const GDockUnit&>(*World().GetUnit(East)).GetDockPosition(10.0f);
    EXPECT_NEAR(Ferry().Pos.x, berth.x, 2.5f);
    EXPECT_NEAR(Ferry().Pos.z, berth.y, 2.5f);
    Order(Ferry(), TARGET_TASK_DOCK, West);
    EXPECT_EQ(Ferry().DockUnitIdx, -1) << "under way";
}

// A dock behind the ferry (more than 90 degrees off its heading) is backed
// to, the ferry keeping its heading, rather than turned round for; a dock
// ahead is sailed to forwards.
TEST_F(FerryTest, AFerryBacksToADockBehindIt)
{
    const struct
    {
        float Dir;
        bool Backward;
    } cases[] = {{kPi * 0.5f, true}, {-kPi * 0.5f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Dir);
        Place();
        Ferry().Dir = c.Dir;
        Order(Ferry(), TARGET_TASK_DOCK, West);
        ASSERT_NE(Ferry().CurrentTarget, nullptr);
        EXPECT_EQ(Ferry().CurrentTarget->MoveBackward, c.Backward);
        int frames = 0;
        while (Ferry().DockUnitIdx != West && frames++ < 1500)
            Step();
        ASSERT_EQ(Ferry().DockUnitIdx, West);
        if (c.Backward)
        {
            EXPECT_NEAR(Ferry().Dir, kPi * 0.5f, 0.2f) << "it kept its heading";
        }
    }
}

// A dock ahead but far off the bow, with the shore close ahead: the ferry
// cannot sweep round for it, so it makes a three-point turn (it gives up
// its dock order for a turn and backs and fills) and docks without running
// aground. Two runs, and runs saved and loaded in the turn, come out the
// same.
TEST_F(FerryTest, AFerryMakesAThreePointTurnWhereItCannotSweepRound)
{
    auto run = [&](int saveAt, std::vector<uint64>& hashes) {
        Logic.Frame = 1000;
        Place();
        Shores();
        const int32 north = Make(kDock, 54.0f, 100.0f, 0.0f).WorldIdx;
        Ferry().Pos.x = 48.0f;
        World().UpdateUnitOnParcel(Boat, GPoint3(40.0f, 0.0f, 60.0f));
        Order(Ferry(), TARGET_TASK_DOCK, north);
        ASSERT_NE(Ferry().CurrentTarget, nullptr);
        EXPECT_FALSE(Ferry().CurrentTarget->MoveBackward) << "the dock lies within 90 degrees of the bow";
        bool turned = false;
        float bow = 0.0f;
        for (int frame = 0; frame < 2000 && Ferry().DockUnitIdx != north; ++frame)
        {
            Step();
            hashes.push_back(WorldStateHash(World()));
            if (frame == saveAt)
                SaveAndReloadUnits(0.0f, 0.0f, 0.0f);
            turned = turned || Ferry().InterruptedMoveTarget != nullptr;
            bow = std::max(bow, Ferry().Pos.x + GMath::Sin(Ferry().Dir) * Ferry().GetPrototype()->UnitLength * 0.5f);
        }
        EXPECT_EQ(Ferry().DockUnitIdx, north)
            << "at " << Ferry().Pos.x << " " << Ferry().Pos.z << " heading " << Ferry().Dir;
        EXPECT_TRUE(turned);
        EXPECT_LT(bow, kEast + 0.5f) << "aground";
    };
    std::vector<uint64> first, second, saved, savedLater;
    run(-1, first);
    run(-1, second);
    run(30, saved);
    run(90, savedLater);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, saved);
    EXPECT_EQ(first, savedLater);
}

// A vehicle already standing at the boarding point, lined up within 20
// degrees, rolls on at once: no drive, set on the ferry's axis facing its
// stern. One 40 degrees off drives there first.
TEST_F(FerryTest, AVehicleAtTheBoardingPointRollsOnAtOnce)
{
    for (const float off : {0.3f, 0.7f})
    {
        SCOPED_TRACE(off);
        Place();
        GVehicleUnit& ferry = Ferry();
        ferry.DockUnitIdx = East;
        ferry.SeenByPlayer[0] = true;
        GVehicleUnit& tank = Crewed(kTank, 0.0f, 0.0f, 0.0f);
        const GPoint2 at = GetFerryBoardingPoint(ferry, tank);
        EXPECT_GT(at.x, ferry.Pos.x) << "on the dock's side";
        tank.Pos.x = at.x + 0.5f;
        tank.Pos.z = at.y + 0.4f;
        tank.Dir = -kPi * 0.5f + off;
        World().UpdateUnitOnParcel(tank.WorldIdx, GPoint3(0.0f, 0.0f, 0.0f));
        Order(tank, TARGET_TASK_GO_ABOARD, Boat);
        if (off < 0.349f)
        {
            EXPECT_EQ(tank.RollingToFerry, 0) << "it faces the deck";
            EXPECT_TRUE(ferry.IsVehicleRolling);
            EXPECT_NEAR(tank.Pos.z, ferry.Pos.z, 1e-3f) << "on the ferry's axis";
            EXPECT_NEAR(tank.Dir, -kPi * 0.5f, 1e-5f);
        }
        else
            EXPECT_EQ(tank.RollingToFerry, -1) << "it turns first";
    }
}

// The roll-off lane: a tank (a land vehicle) in it blocks the roll and the
// ferry says it cannot move (an order to let it off with the selection
// leaves the selection with the ferry); a soldier there does not block it.
TEST_F(FerryTest, ALandVehicleInTheLaneKeepsTheVehicleAboard)
{
    Place();
    GVehicleUnit& ferry = Ferry();
    ferry.DockUnitIdx = East;
    GVehicleUnit& tank = Crewed(kTank, 70.0f, 60.0f, 0.0f);
    ASSERT_TRUE(ferry.StoreUnit(tank.WorldIdx));
    Step();
    GUnit& blocker = Crewed(kTank, tank.Pos.x + 4.0f, tank.Pos.z, 0.0f);
    EXPECT_TRUE(IsFerryLaneBlocked(ferry, tank));
    EXPECT_FALSE(ferry.Unload(tank.WorldIdx));
    EXPECT_TRUE(tank.Stored);
    ASSERT_FALSE(Combat->Speech.empty());
    EXPECT_EQ(Combat->Speech.back(), std::make_pair(ferry.WorldIdx, std::string("CantMove")));
    // Ordered off with the selection, it stays aboard, the order ends and
    // the ferry keeps the selection.
    ferry.ClientSelection = 1;
    Order(ferry, TARGET_TASK_UNLOAD_AND_SELECT, tank.WorldIdx);
    Step();
    EXPECT_TRUE(tank.Stored);
    EXPECT_EQ(ferry.PrimaryTarget, nullptr);
    EXPECT_EQ(ferry.ClientSelection & 1u, 1u);
    EXPECT_EQ(tank.ClientSelection & 1u, 0u);

    World().RemoveUnit(blocker.WorldIdx);
    Make(kSoldier, tank.Pos.x + 4.0f, tank.Pos.z);
    EXPECT_FALSE(IsFerryLaneBlocked(ferry, tank)) << "soldiers step aside";
    ASSERT_TRUE(ferry.Unload(tank.WorldIdx));
    EXPECT_EQ(tank.RollingFromFerry, 1) << "the dock lies ahead, the tank faces astern: it backs off";
    EXPECT_TRUE(ferry.IsVehicleRolling);
    EXPECT_NEAR(tank.Dir, -kPi * 0.5f, 1e-5f);
}

// The crossing: the ferry docks east, the tank drives to the boarding point,
// rolls aboard and is stored; the ferry sails west (leaving its dock: no
// unloading on the way), docks and the tank rolls ashore on the west bank.
// A second run gives the same world every frame, and a save and load in the
// middle of each roll changes nothing after it.
TEST_F(FerryTest, ACrossingComesOutTheSameTwiceAndAcrossASave)
{
    enum Save
    {
        kNoSave,
        kSaveRollingOn,
        kSaveSailing,
        kSaveRollingOff
    };
    auto run = [&](Save save, std::vector<uint64>& hashes) {
        Logic.Frame = 1000;
        Place();
        const int32 tankIdx = Crewed(kTank, 75.0f, 62.0f, kPi).WorldIdx;
        auto tank = [&]() -> GVehicleUnit& { return dynamic_cast<GVehicleUnit&>(*World().GetUnit(tankIdx)); };
        // The lake's obstacle lives in the route services, outside the
        // world the load makes afresh.
        auto reload = [&]() { SaveAndReloadUnits(0.0f, 0.0f, 0.0f); };
        auto step = [&]() {
            Step();
            hashes.push_back(WorldStateHash(World()));
        };
        auto until = [&](const std::function<bool()>& done) {
            for (int frame = 0; frame < 1500; ++frame)
            {
                step();
                if (done())
                    return true;
            }
            return false;
        };

        // The ferry lies at the east dock, its stern to it.
        const GPoint2 berth = static_cast<const GDockUnit&>(*World().GetUnit(East)).GetDockPosition(10.0f);
        Ferry().Pos.x = berth.x;
        Ferry().Pos.z = berth.y;
        Ferry().Dir = -kPi * 0.5f;
        Ferry().DockUnitIdx = East;
        World().UpdateUnitOnParcel(Boat, GPoint3(40.0f, 0.0f, 60.0f));
        World().GetUnit(Boat)->SeenByPlayer[0] = true;
        step();

        Order(tank(), TARGET_TASK_GO_ABOARD, Boat);
        EXPECT_TRUE(until([&]() { return tank().RollingToFerry >= 0; })) << "the tank reaches the boarding point";
        EXPECT_EQ(tank().RollingToFerry, 1) << "it backs onto the deck from astern";
        EXPECT_TRUE(Ferry().IsVehicleRolling);
        step();
        if (save == kSaveRollingOn)
            reload();
        EXPECT_TRUE(until([&]() { return tank().Stored; })) << "the tank rolls aboard";
        EXPECT_EQ(tank().OwnerUnitIdx, Boat);
        EXPECT_FALSE(Ferry().IsVehicleRolling);

        Order(Ferry(), TARGET_TASK_DOCK, West);
        step();
        EXPECT_EQ(Ferry().DockUnitIdx, -1) << "under way";
        EXPECT_FALSE(Ferry().CanUnload());
        // Under way an unload order is refused: the ferry sails on.
        Order(Ferry(), TARGET_TASK_UNLOAD, tankIdx);
        ASSERT_NE(Ferry().PrimaryTarget, nullptr);
        EXPECT_EQ(Ferry().PrimaryTarget->Task, TARGET_TASK_DOCK);
        // Loaded under way, the crewless ferry still sails on its own driver.
        for (int frame = 0; frame < 20; ++frame)
            step();
        if (save == kSaveSailing)
            reload();
        EXPECT_GE(Ferry().ActiveDriver, 0);
        EXPECT_TRUE(until([&]() { return Ferry().DockUnitIdx == West; })) << "the ferry docks west";
        const GPoint2 west = static_cast<const GDockUnit&>(*World().GetUnit(West)).GetDockPosition(10.0f);
        EXPECT_NEAR(Ferry().Pos.x, west.x, 2.5f);
        EXPECT_NEAR(Ferry().Pos.z, west.y, 2.5f);
        // At the dock the order naming the tank lets it off.
        Order(Ferry(), TARGET_TASK_UNLOAD, tankIdx);
        EXPECT_TRUE(until([&]() { return !tank().Stored; })) << "the tank is let off";
        EXPECT_GE(tank().RollingFromFerry, 0);
        step();
        if (save == kSaveRollingOff)
            reload();
        EXPECT_TRUE(until([&]() { return tank().RollingFromFerry < 0; })) << "the tank rolls ashore";
        EXPECT_LT(tank().Pos.x, kWest) << "on the west bank";
        EXPECT_FALSE(Ferry().IsVehicleRolling);
        EXPECT_FALSE(tank().Stored);
    };
    std::vector<uint64> first, second, savedOn, savedSailing, savedOff;
    run(kNoSave, first);
    run(kNoSave, second);
    run(kSaveRollingOn, savedOn);
    run(kSaveSailing, savedSailing);
    run(kSaveRollingOff, savedOff);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, savedOn);
    EXPECT_EQ(first, savedSailing);
    EXPECT_EQ(first, savedOff);
}
