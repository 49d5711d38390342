#include <gtest/gtest.h>

#include "../units/FakeUnitServices.h"
#include "game/entities/Descriptors.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"
#include "game/navigation/UnitOccupancy.h"
#include "game/units/unit/Unit.h"

namespace
{
class UnitOccupancyTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        GPVehicleUnit& truck = Prototypes.Add<GPVehicleUnit>("units/Truck.unit", 3.0f);
        truck.UnitLength = 12.0f;
        truck.UnitWidth = 3.0f;
        Prototypes.Add<GPBarrierUnit>("units/Barrier.unit", 2.0f);
        Prototypes.Add<GPEquipmentUnit>("units/Crate.unit", 1.0f);
    }
    // The units the world's parcel grid lists around a circle.
    GArray<int32> Near(float x, float z, float r)
    {
        GArray<int32> units;
        World().GetUnitsInArea(x, z, r, false, nullptr, units, true);
        return units;
    }
};
} // namespace

// Vehicles pass infantry and equipment but not vehicles or barriers;
// infantry is stopped by everything, and by a long vehicle's footprint
// where its circle would miss.
TEST_F(UnitOccupancyTest, InfantryAndVehicleRules)
{
    WorldWithMap(128, 128);
    const int32 soldier = Create("units/Rifleman.unit", 20, 20);
    // Heading 0 points along +z: the truck reaches from z 54 to 66.
    const int32 truck = Create("units/Truck.unit", 60, 60);
    const int32 barrier = Create("units/Barrier.unit", 100, 20);
    const int32 crate = Create("units/Crate.unit", 100, 100);
    ASSERT_GE(crate, 0);
    const struct
    {
        const char* name;
        GVector2 at;
        float r;
        bool infantry;
        int32 hit;
        // Rectangles that only touch count as a hit; leave those out.
        bool rectToo = true;
    } cases[] = {
        {"vehicle through a soldier", {20, 20}, 1, false, -1},
        {"infantry into a soldier", {20.9f, 20}, 0.5f, true, soldier},
        {"soldiers just touching", {21, 20}, 0.5f, true, -1, false},
        {"vehicle into a barrier", {101.5f, 20}, 1, false, barrier},
        {"vehicle through a crate", {100, 100}, 1, false, -1},
        {"infantry into a crate", {100, 100}, 1, true, crate},
        {"vehicle beside the truck's tail", {60, 65}, 0.5f, false, -1},
        {"infantry at the truck's tail", {60, 65}, 0.5f, true, truck},
        {"vehicle at the truck's middle", {61, 60}, 1, false, truck},
        {"infantry clear of the truck", {62.1f, 60}, 0.5f, true, -1},
    };
    for (const auto& c : cases)
    {
        const GCircle circle(c.at, c.r);
        // The grid lists infantry and vehicles; equipment is the caller's
        // to add.
        GArray<int32> units = Near(c.at.x, c.at.y, 10.0f);
        units.Add(crate);
        EXPECT_EQ(FindUnitInCircle(World(), circle, units, c.infantry), c.hit) << c.name;
        EXPECT_EQ(IsCircleOccupied(World(), circle, 0xFFFF, units, c.infantry), c.hit >= 0) << c.name;
        if (!c.rectToo)
            continue;
        // A short corridor over the same spot meets the same unit.
        GOrientedRect rect;
        rect.SetFromSegment(c.at.x, c.at.y - 0.01f, c.at.x, c.at.y + 0.01f, 2.0f * c.r);
        EXPECT_EQ(FindUnitInRect(World(), rect, units, c.infantry), c.hit) << c.name;
        EXPECT_EQ(IsRectTouchingUnits(World(), rect, units, c.infantry), c.hit >= 0) << c.name;
    }
}

TEST_F(UnitOccupancyTest, FirstListedHitWinsAndObstaclesStillCount)
{
    WorldWithMap(64, 64);
    const int32 a = Create("units/Rifleman.unit", 30, 30);
    const int32 b = Create("units/Rifleman.unit", 30.5f, 30);
    GArray<int32> units;
    units.Add(b);
    units.Add(a);
    EXPECT_EQ(FindUnitInCircle(World(), GCircle({30.2f, 30}, 0.5f), units, true), b);
    units.Add(12345); // no such unit: passed over
    EXPECT_EQ(FindUnitInCircle(World(), GCircle({10, 10}, 0.5f), units, true), -1);

    GArray<GLineSection> wall;
    wall.Add(GLineSection(8, 8, 12, 8));
    wall.Add(GLineSection(12, 8, 12, 12));
    wall.Add(GLineSection(12, 12, 8, 12));
    wall.Add(GLineSection(8, 12, 8, 8));
    World().GetObstacleBlocks().Add(kBlockOwnerWorld, -1, kObstacleLayer, wall);
    EXPECT_TRUE(IsCircleOccupied(World(), GCircle({10, 10}, 0.5f), kObstacleLayer, units, true));
    EXPECT_FALSE(IsCircleOccupied(World(), GCircle({10, 10}, 0.5f), kObstacleWater, units, true));
    GOrientedRect rect;
    rect.SetFromSegment(4, 10, 16, 10, 1.0f);
    EXPECT_TRUE(IsRectOccupied(World(), rect, kObstacleLayer, units, false));
    EXPECT_FALSE(IsRectOccupied(World(), rect, kObstacleWater, units, false));
}

// Placing a unit: a soldier or a crate keeps clear of a vehicle's whole
// footprint, a vehicle only of vehicles' circles; the free-space search
// with this spot test steps off the held spot.
TEST_F(UnitOccupancyTest, PlacingUnitsKeepsClearOfTheRightShapes)
{
    WorldWithMap(128, 128);
    const int32 truck = Create("units/Truck.unit", 60, 60); // z 54 to 66
    const int32 soldier = Create("units/Rifleman.unit", 30, 30);
    const int32 placedSoldier = Create("units/Rifleman.unit", 100, 100);
    const int32 placedCrate = Create("units/Crate.unit", 110, 100);
    const int32 placedTruck = Create("units/Truck.unit", 100, 10);
    GArray<int32> blockers;
    blockers.Add(truck);
    blockers.Add(soldier);
    const struct
    {
        const char* name;
        int32 unit;
        GVector2 at;
        bool overlaps;
    } cases[] = {
        {"soldier at the truck's tail", placedSoldier, {60, 65.5f}, true},
        {"crate at the truck's tail", placedCrate, {60, 65.5f}, true},
        {"vehicle at the truck's tail", placedTruck, {60, 65.5f}, false},
        {"vehicle at the truck's middle", placedTruck, {62, 60}, true},
        {"soldier on a soldier", placedSoldier, {30.5f, 30}, true},
        {"vehicle on a soldier", placedTruck, {30, 30}, false},
        {"soldier in the open", placedSoldier, {90, 90}, false},
    };
    for (const auto& c : cases)
    {
        const GUnit& unit = *World().GetUnit(c.unit);
        EXPECT_EQ(OverlapsUnits(World(), c.at, unit, blockers), c.overlaps) << c.name;
        EXPECT_EQ(IsPlaceFreeForUnit(World(), c.at, unit, true, blockers), !c.overlaps) << c.name;
        EXPECT_TRUE(IsPlaceFreeForUnit(World(), c.at, unit, false, blockers)) << c.name;
    }

    const GUnit& placing = *World().GetUnit(placedSoldier);
    const GUnitSpotTest test(World(), placing, true, blockers);
    GVector2 spot;
    ASSERT_TRUE(FindEmptySpace(GVector2(60, 60), 1.0f, test, spot));
    EXPECT_TRUE(IsPlaceFreeForUnit(World(), spot, placing, true, blockers));
    EXPECT_FALSE(UnitFootprint(*World().GetUnit(truck)).IntersectsCircle(GCircle(spot, 0.5f)));
    // Off the map is never free.
    EXPECT_FALSE(IsPlaceFreeForUnit(World(), GVector2(0.2f, 50), placing, false, blockers));
}

// The unit-aware search: the legs from the start and to the goal keep off
// the listed units; with no units listed it is the plain search.
TEST_F(UnitOccupancyTest, SearchForAUnitKeepsItsEndLegsOffListedUnits)
{
    WorldWithMap(64, 64);
    // Across the row z = 40 between start and goal: x 30.5 to 33.5, z 34
    // to 46.
    const int32 truck = Create("units/Truck.unit", 32, 40);
    GArray<int32> units;
    units.Add(truck);
    GArray<GVector2> noPoints;
    GGraph* graph = BuildSearchGraph(World(), noPoints, 0.5f, kObstacleLayer);
    GArray<GPoint2> plain, aware;
    graph->FindPath(4, 40, 60, 40, World().GetObstacleBlocks(), plain);
    GArray<int32> none;
    graph->FindPathForUnit(World(), 4, 40, 60, 40, aware, none, true);
    ASSERT_EQ(aware.GetCount(), plain.GetCount());
    for (int i = 0; i < plain.GetCount(); ++i)
        EXPECT_TRUE(aware[i].x == plain[i].x && aware[i].y == plain[i].y) << i;

    graph->FindPathForUnit(World(), 4, 40, 60, 40, aware, units, true);
    ASSERT_GE(aware.GetCount(), 2);
    const auto legHits = [&](float x1, float z1, float x2, float z2)
    {
        GOrientedRect leg;
        leg.SetFromSegment(x1, z1, x2, z2, 1.0f);
        return FindUnitInRect(World(), leg, units, true) >= 0;
    };
    // The plain search's route runs straight through the truck.
    EXPECT_TRUE(legHits(4, 40, plain[0].x, plain[0].y) ||
                legHits(plain[plain.GetCount() - 2].x, plain[plain.GetCount() - 2].y, 60, 40));
    EXPECT_FALSE(legHits(4, 40, aware[0].x, aware[0].y));
    const GPoint2& last = aware[aware.GetCount() - 2];
    EXPECT_FALSE(legHits(last.x, last.y, 60, 40));
    DestroySearchGraph(graph);
}

// The placement test probes in the air and on the ground against vehicles
// and barriers and the landing obstacles; soldiers never keep a unit off,
// and a unit that got as far as the ground probe is left in the air.
TEST_F(UnitOccupancyTest, PlacementProbesTheAirAndTheGround)
{
    WorldWithMap(128, 128);
    const int32 placing = Create("units/Truck.unit", 10, 10);
    const int32 grounded = Create("units/Truck.unit", 40, 20);
    const int32 flying = Create("units/Truck.unit", 40, 60);
    World().GetUnit(flying)->InTheAir = true;
    Create("units/Rifleman.unit", 40, 100);
    Create("units/Barrier.unit", 80, 20);
    const auto square = [&](float x, float z, uint16 type) {
        GArray<GLineSection> edges;
        edges.Add(GLineSection(GVector2(x - 1, z - 1), GVector2(x + 1, z - 1)));
        edges.Add(GLineSection(GVector2(x + 1, z - 1), GVector2(x + 1, z + 1)));
        edges.Add(GLineSection(GVector2(x + 1, z + 1), GVector2(x - 1, z + 1)));
        edges.Add(GLineSection(GVector2(x - 1, z + 1), GVector2(x - 1, z - 1)));
        World().GetObstacleBlocks().Add(kBlockOwnerWorld, -1, type, edges);
    };
    square(80, 60, kObstacleWater);    // in the landing mask
    square(80, 100, kObstacleLayer16); // not in it
    const struct
    {
        const char* name;
        float x, z;
        bool freeFromGround, freeFromAir;
    } cases[] = {
        {"open ground", 100, 60, true, true},
        {"a vehicle on the ground", 41, 20, false, false},
        // The first probe looks where the unit is: only a unit in the air
        // meets the other flyers.
        {"a vehicle in the air", 41, 60, true, false},
        {"a soldier", 40, 100, true, true},
        {"a barrier", 81, 20, false, false},
        {"water", 80, 60, false, false},
        {"an obstacle outside the landing mask", 80, 100, true, true},
    };
    for (const auto& c : cases)
        for (bool air : {false, true})
        {
            World().GetUnit(placing)->InTheAir = air;
            EXPECT_EQ(CanPlaceUnitAt(World(), c.x, c.z, placing), air ? c.freeFromAir : c.freeFromGround)
                << c.name << " from the air " << air;
            // Set once the ground probe ran; a first probe that hits
            // answers at once.
            EXPECT_EQ(World().GetUnit(placing)->InTheAir, air || c.freeFromGround) << c.name;
        }
    EXPECT_FALSE(World().GetUnit(grounded)->InTheAir);

    // -1: the locally selected unit, when it is the only one.
    EXPECT_FALSE(CanPlaceUnitAt(World(), 100, 60, -1));
    World().GetUnit(placing)->ClientSelection = 1;
    EXPECT_TRUE(CanPlaceUnitAt(World(), 100, 60, -1));
    EXPECT_FALSE(CanPlaceUnitAt(World(), 41, 20, -1));
    World().GetUnit(grounded)->ClientSelection = 1;
    EXPECT_FALSE(CanPlaceUnitAt(World(), 100, 60, -1));
}
