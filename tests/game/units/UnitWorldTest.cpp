// Live units in the world: creation and removal through the unit heap, the
// parcel grid and area searches, order targets and the unit's own
// arithmetic (headings, collision radius).
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <map>
#include <string>
#include <tuple>

#include "../WorldTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/UnitLogic.h"
#include "game/units/WorldStateHash.h"
#include "FakeUnitServices.h"

// Drives a real world against fake prototypes and a fake game logic, and checks the results
// through the unit heap, the parcel grid and the target objects. The fixture registers four
// prototypes by file name; the tests make units from them by that name and from then on work with
// the index the world hands back. A test that moves a unit by writing its position must then call
// UpdateUnitOnParcel with the old position, because the grid keeps its own lists of indices. The
// target tests at the end need no world until Refresh, which looks up the named unit and its
// owner.
class UnitWorldTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        // The last argument is a diameter: a rifleman of size 1 blocks 0.5 around its position.
        // The cell lists and search distances expected further down are worked out from these
        // sizes, so changing one moves those results.
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 4.0f);
        Prototypes.Add<GPBuildingUnit>("buildings/House.unit", 10.0f);
        Prototypes.Add<GPCoverpointUnit>("units/Cover.unit", 1.0f);
    }

    // A parcel is 16 units wide, so this map has 8 by 8 of them, columns and rows 0 to 7. Position
    // 40 falls in parcel 2, since 40 / 16 = 2.5.
    GWorld& Map() { return WorldWithMap(128, 128); }

    // The cells that list the unit, as (column, row) pairs.
    std::vector<std::pair<int, int>> CellsOf(int32 index)
    {
        // Scans the whole grid instead of asking the world for the unit's range, so an entry left
        // behind in an old parcel shows up too. Pairs come row by row, columns first within a row,
        // and the expected lists must be written in that order because vectors compare element by
        // element.
        std::vector<std::pair<int, int>> cells;
        GWorld& world = World();
        for (int row = 0; row < world.UnitGrid.GetHeight(); ++row)
            for (int column = 0; column < world.UnitGrid.GetWidth(); ++column)
            {
                // Counts the entries instead of stopping at the first, so that a double listing
                // fails here and not just in a search that happens to meet it.
                int count = 0;
                for (int32 listed : world.UnitGrid(column, row).Indices)
                    count += listed == index;
                EXPECT_LE(count, 1) << "listed twice in " << column << "," << row;
                if (count > 0)
                    cells.emplace_back(column, row);
            }
        return cells;
    }
};

TEST_F(UnitWorldTest, CreationMakesTheKindOfThePrototypeAndPlacesIt)
{
    GWorld& world = Map();
    GAUnit descriptor;
    descriptor.Name = "units/Tank.unit";
    descriptor.Pos = GPoint2(40.0f, 50.0f);
    // Outside the half circle on purpose: creation has to wrap it, 7 - 2π = 0.716815.
    descriptor.Dir = 7.0f;
    descriptor.HP = 0.5f;
    descriptor.Player = 1;
    descriptor.ScriptID = "Tank #1";
    const int32 index = world.CreateUnit(descriptor);
    ASSERT_EQ(index, 0);
    GUnit* unit = world.GetUnit(index);
    ASSERT_NE(unit, nullptr);
    EXPECT_NE(dynamic_cast<GVehicleUnit*>(unit), nullptr);
    EXPECT_EQ(unit->WorldIdx, 0);
    EXPECT_FLOAT_EQ(unit->Pos.x, 40.0f);
    EXPECT_FLOAT_EQ(unit->Pos.z, 50.0f);
    EXPECT_NEAR(unit->Dir, 0.716815f, 1e-5f);
    EXPECT_FLOAT_EQ(unit->HP, 0.5f);
    // HP is a fraction of the prototype's hit points, while this buffer holds absolute points: 0.5
    // of 100 is 50. One entry is sampled to show that creation fills the buffer.
    EXPECT_FLOAT_EQ(unit->HPBufferForHealingXP[3], 50.0f);
    EXPECT_EQ(unit->Player, 1);
    EXPECT_STREQ(unit->ScriptID.CStr(), "Tank #1");
    // One count belongs to the test's prototype table and one to the living unit. Removal must
    // give the second back, which the count of 1 below confirms.
    EXPECT_EQ(unit->GetPrototype()->GetRefCount(), 2);

    world.RemoveUnit(index);
    EXPECT_EQ(world.GetUnit(index), nullptr);
    EXPECT_EQ(Prototypes.ByName["units/Tank.unit"]->GetRefCount(), 1);
    EXPECT_TRUE(CellsOf(index).empty());
}

TEST_F(UnitWorldTest, MissingPrototypeCreatesNothing)
{
    GWorld& world = Map();
    // A failed creation answers -1 and must not leave a slot taken in the heap, hence the count of
    // 0.
    EXPECT_EQ(Create("units/Nothing.unit", 10.0f, 10.0f), -1);
    EXPECT_EQ(world.UnitHeap.GetCount(), 0);
    world.RemoveUnit(5); // an invalid index is ignored
    world.SafeRemoveUnit(-1);
}

TEST_F(UnitWorldTest, HeadingsAreBroughtIntoTheHalfOpenCircle)
{
    struct Case
    {
        // The range is open at -π and closed at π, so the two names of the same direction end up
        // as one value: -π becomes π. Other values shift by a full turn, as 4 - 2π = -2.283185.
        float in, out;
    } cases[] = {{4.0f, -2.283185f}, {7.0f, 0.716815f}, {-3.14159265f, 3.14159265f}, {0.5f, 0.5f},
                 {-7.0f, -0.716815f}};
    for (const Case& c : cases)
        EXPECT_NEAR(GUnit::WrapHeading(c.in), c.out, 1e-5f) << c.in;
}

// Half the diagonal of length and width is the radius of a vehicle: sqrt(6² + 3²) / 2 = 3.354102.
// Infantry with the same length and width ignores both and takes half its UnitSize, 2 / 2 = 1.
TEST_F(UnitWorldTest, VehiclesBlockByTheirDiagonal)
{
    GWorld& world = Map();
    GPVehicleUnit& truck = Prototypes.Add<GPVehicleUnit>("units/Truck.unit", 2.0f);
    truck.UnitLength = 6.0f;
    truck.UnitWidth = 3.0f;
    GPInfantryUnit& giant = Prototypes.Add<GPInfantryUnit>("units/Giant.unit", 2.0f);
    giant.UnitLength = 6.0f;
    giant.UnitWidth = 3.0f;
    EXPECT_NEAR(world.GetUnit(Create("units/Truck.unit", 20, 20))->GetCollisionRadius(), 3.354102f, 1e-5f);
    EXPECT_FLOAT_EQ(world.GetUnit(Create("units/Giant.unit", 20, 20))->GetCollisionRadius(), 1.0f);
}

TEST_F(UnitWorldTest, CivilianInfantryIsCounted)
{
    GWorld& world = Map();
    // Three units tell the two conditions apart: the tank belongs to the civilian player but is no
    // infantry, and the last rifleman is infantry of a player who is not set to civilian. The
    // first rifleman alone meets both.
    world.GetPlayer(2).ControllerType = CONTROLLER_CIVILIAN;
    const int32 civilian = Create("units/Rifleman.unit", 10, 10, 2);
    Create("units/Tank.unit", 10, 10, 2);
    Create("units/Rifleman.unit", 10, 10, 0);
    EXPECT_EQ(world.GetCivilianCount(), 1);
    world.RemoveUnit(civilian);
    EXPECT_EQ(world.GetCivilianCount(), 0);
}

TEST_F(UnitWorldTest, AUnitIsListedOnceInEveryCellItsSquareTouches)
{
    GWorld& world = Map();
    // The square reaches one collision radius to each side. A rifleman at x = 15.8 ends at 16.3
    // and so touches column 1 as well, while a tank centred on the corner at 16, 16 touches four
    // parcels. Bounds beyond the map are cut to the outer parcels: 127.9 + 0.5 lies past 128 but
    // stays in row 7.
    struct Case
    {
        const char* name;
        float x, z;
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {"units/Rifleman.unit", 8.0f, 8.0f, {{0, 0}}},
        {"units/Rifleman.unit", 15.8f, 8.0f, {{0, 0}, {1, 0}}},
        {"units/Tank.unit", 16.0f, 16.0f, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"units/Rifleman.unit", 0.2f, 127.9f, {{0, 7}}},        // low and high edges
        {"units/Rifleman.unit", 127.8f, 72.0f, {{7, 4}}}, // last column
        {"buildings/House.unit", 40.0f, 40.0f, {}},             // buildings are not listed
        {"units/Cover.unit", 40.0f, 40.0f, {}},
        // Positions from a damaged map: listed nowhere, nothing read outside.
        {"units/Rifleman.unit", 1.0e30f, 8.0f, {}},
        {"units/Rifleman.unit", -1.0e30f, 8.0f, {}},
        {"units/Rifleman.unit", NAN, 8.0f, {}},
    };
    for (const Case& c : cases)
    {
        const int32 index = Create(c.name, c.x, c.z);
        EXPECT_EQ(CellsOf(index), c.cells) << c.name << " at " << c.x << "," << c.z;
        // Removal has to clear the same parcels that creation filled, also for a unit that was
        // listed nowhere.
        world.RemoveUnit(index);
        EXPECT_TRUE(CellsOf(index).empty());
    }
}

TEST_F(UnitWorldTest, MovingUpdatesOnlyWhenTheCellRangeChanges)
{
    GWorld& world = Map();
    const int32 index = Create("units/Rifleman.unit", 8.0f, 8.0f);
    GUnit* unit = world.GetUnit(index);
    // Another unit's entry in the cell shows whether the lists were touched.
    const int32 other = Create("units/Rifleman.unit", 4.0f, 4.0f);

    GPoint3 previous = unit->Pos;
    // From 8 to 10 the square runs from 9.5 to 10.5 and stays in column 0, so the range is the
    // same and the lists should not be touched. Taking the unit out and adding it again would put
    // it behind the other one.
    unit->Pos.x = 10.0f;
    world.UpdateUnitOnParcel(index, previous);
    ASSERT_EQ(world.UnitGrid(0, 0).Indices.GetCount(), 2);
    EXPECT_EQ(world.UnitGrid(0, 0).Indices[0], index); // order unchanged: not re-added

    // Same x and z: returns before the ranges are compared, even with a
    // new radius.
    unit->SetCollisionRadius(20.0f);
    // With radius 20 the square would now reach 30 and touch four parcels, so a result of one
    // parcel proves the early return. The radius is put back afterwards to match the listing
    // before the real move.
    world.UpdateUnitOnParcel(index, unit->Pos);
    EXPECT_EQ(CellsOf(index), (std::vector<std::pair<int, int>>{{0, 0}}));
    unit->SetCollisionRadius(0.5f);

    previous = unit->Pos;
    // Now the column changes from 0 to 2. The unit must leave its old parcel as well as enter the
    // new one, and its neighbour's entry must survive that.
    unit->Pos.x = 40.0f;
    world.UpdateUnitOnParcel(index, previous);
    EXPECT_EQ(CellsOf(index), (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(CellsOf(other), (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(UnitWorldTest, NonFinitePositionStops)
{
    GWorld& world = Map();
    const int32 index = Create("units/Rifleman.unit", 8.0f, 8.0f);
    GUnit* unit = world.GetUnit(index);
    const GPoint3 previous = unit->Pos;
    unit->Pos.z = NAN;
    // Unlike creation, which lists a unit with such a position nowhere, an update stops the
    // program. The death test runs the call in a child process, so the unit here still holds the
    // bad position and gets its old one back before the fixture ends.
    EXPECT_DEATH(world.UpdateUnitOnParcel(index, previous), "Unit Pos is not finite:0");
    unit->Pos = previous;
}

TEST_F(UnitWorldTest, AreaSearchFiltersAndListsEachUnitOnce)
{
    GWorld& world = Map();
    // Each unit but the last two differs from a plain match in one respect: hidden, dying, moving,
    // in the air or left out by the caller. That way a filter that stops working adds a single
    // recognisable index to the result.
    const int32 near = Create("units/Tank.unit", 20.0f, 20.0f); // spans four cells
    const int32 hidden = Create("units/Rifleman.unit", 21.0f, 20.0f);
    const int32 dying = Create("units/Rifleman.unit", 22.0f, 20.0f);
    const int32 moving = Create("units/Rifleman.unit", 23.0f, 20.0f);
    const int32 air = Create("units/Rifleman.unit", 24.0f, 20.0f);
    const int32 left = Create("units/Rifleman.unit", 25.0f, 20.0f);
    const int32 far = Create("units/Rifleman.unit", 60.0f, 60.0f);
    // Reach is the search radius plus the unit's own. The centre is 10.4 away, outside the radius
    // of 10, yet the rifleman's 0.5 brings it in; the far unit is more than 56 away.
    const int32 touching = Create("units/Rifleman.unit", 20.0f, 30.4f); // 0.5 + 10 > 10.4
    world.GetUnit(hidden)->Hidden = true;
    world.GetUnit(dying)->Dying = true;
    world.GetUnit(moving)->MoveState = MOVESTATE_MOVING;
    world.GetUnit(air)->InTheAir = true;
    GArray<int32> leaveOut;
    leaveOut.Add(left);

    GArray<int32> found;
    // The first flag picks between units on the ground and units in the air, the last one lets
    // moving units in. The result is sorted before the comparison because this test is about
    // membership; order has its own test below.
    world.GetUnitsInArea(20.0f, 20.0f, 10.0f, false, &leaveOut, found, false);
    std::vector<int32> got(found.begin(), found.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32>{near, touching}));

    GArray<int32> withMoving;
    world.GetUnitsInArea(20.0f, 20.0f, 10.0f, false, nullptr, withMoving, true);
    EXPECT_EQ(withMoving.GetCount(), 4); // near, moving, left, touching
    GArray<int32> inAir;
    // The air flag selects and does not add: the ground units that matched before are gone from
    // this answer.
    world.GetUnitsInArea(20.0f, 20.0f, 10.0f, true, nullptr, inAir, true);
    ASSERT_EQ(inAir.GetCount(), 1);
    EXPECT_EQ(inAir[0], air);
    (void)far;
}

// A square partly off the map's low side covers column and row 0 as the
// integer part of its far bound gives, so a search centred just outside
// finds the units standing at the edge; a square a whole cell or more off
// the map touches no cell.
TEST_F(UnitWorldTest, AreaSearchCentredJustOffTheLowEdgeFindsTheUnitsAtTheEdge)
{
    GWorld& world = Map();
    const int32 west = Create("units/Rifleman.unit", 0.2f, 40.0f);
    const int32 south = Create("units/Rifleman.unit", 40.0f, 0.2f);
    const struct
    {
        const char* Name;
        float X, Z;
        // First and last column, then first and last row, both ends included. A last value below
        // the first means an empty range, so a loop over it does nothing. At x = -0.6 the far
        // bound is -0.1, whose parcel number cuts to 0; at -16.6 it is -16.1, which gives -1.
        std::array<int32, 4> Range;
        std::vector<int32> Found;
    } cases[] = {
        {"west of the edge", -0.6f, 40.0f, {0, 0, 2, 2}, {west}},
        {"south of the edge", 40.0f, -0.6f, {2, 2, 0, 0}, {south}},
        {"a cell off the map", -16.6f, 40.0f, {0, -1, 2, 2}, {}},
        {"not a number", NAN, 40.0f, {0, -1, 2, 2}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::array<int32, 4> range{};
        // The range is checked apart from the search, since an empty search result alone would not
        // tell whether the parcels or the distance test ruled the unit out.
        world.GetParcelRange(c.X, c.Z, 0.5f, range.data());
        EXPECT_EQ(range, c.Range);
        GArray<int32> found;
        world.GetUnitsInArea(c.X, c.Z, 0.5f, false, nullptr, found, true);
        EXPECT_EQ(std::vector<int32>(found.begin(), found.end()), c.Found);
    }
}

// A parcel keeps its units in the order they moved in; a saved game makes
// them again in index order. The search answers in index order either way,
// so a loaded game picks the same unit where the first found counts.
TEST_F(UnitWorldTest, AreaSearchAnswersInIndexOrderWhateverTheOrderUnitsMovedIn)
{
    GWorld& world = Map();
    // b starts inside the search area while a and c stand in another parcel. After the walk the
    // parcel lists b, c, a, the reverse of no simple order, and the answer still has to be a, b,
    // c.
    const int32 a = Create("units/Rifleman.unit", 60.0f, 20.0f);
    const int32 b = Create("units/Rifleman.unit", 21.0f, 20.0f);
    const int32 c = Create("units/Rifleman.unit", 60.0f, 24.0f);
    // a and c walk in after b, c first.
    for (const auto& [index, x, z] : {std::tuple{c, 22.0f, 21.0f}, std::tuple{a, 20.0f, 22.0f}})
    {
        GUnit& unit = *world.GetUnit(index);
        const GPoint3 previous = unit.Pos;
        unit.Pos.x = x;
        unit.Pos.z = z;
        world.UpdateUnitOnParcel(index, previous);
    }
    GArray<int32> found;
    // An entry that names no unit here. The search must append behind it and sort its own part
    // only, or 99 would move to the end.
    found.Add(99);
    world.GetUnitsInArea(20.0f, 20.0f, 5.0f, false, nullptr, found, true);
    // What the caller had stays first.
    EXPECT_EQ(std::vector<int32>(found.begin(), found.end()), (std::vector<int32>{99, a, b, c}));
}

// A crowd of tanks and soldiers packed across many parcels, so most units
// are listed in several: every search lists each unit in reach once, in
// index order, after what the caller had, leaving out the ones the caller
// already listed, as a plain walk of every unit would.
TEST_F(UnitWorldTest, AreaSearchListsEachUnitOnceAfterTheCallersOwn)
{
    GWorld& world = Map();
    std::vector<int32> units;
    for (int32 i = 0; i < 150; ++i)
    {
        // 61 and 59 are primes, so the two remainders do not repeat as a pair within 150 steps and
        // no two units share a position. The spread is fixed, x from 30 to 90 and z from 30 to 88,
        // which makes a failure repeatable.
        const float x = 30.0f + float((i * 37) % 61);
        const float z = 30.0f + float((i * 53) % 59);
        units.push_back(Create(i % 3 == 0 ? "units/Tank.unit" : "units/Rifleman.unit", x, z));
        ASSERT_GE(units.back(), 0);
    }
    const struct
    {
        float X, Z, Radius;
        // What the output array holds before the search. The third case has a duplicate and an
        // index without a unit: both must stay as they are, and units 5 and 140 must not be added
        // again. The fourth search reaches nobody, so the caller's entry is the whole answer.
        std::vector<int32> Before;
    } cases[] = {
        {60.0f, 60.0f, 40.0f, {}},
        {60.0f, 60.0f, 12.0f, {}},
        {45.0f, 70.0f, 25.0f, {units[5], 99999, units[140], units[5]}},
        {10.0f, 10.0f, 3.0f, {units[0]}},
    };
    for (const auto& c : cases)
    {
        std::vector<int32> expected = c.Before;
        std::vector<int32> inReach;
        for (const int32 index : units)
        {
            const GUnit& unit = *world.GetUnit(index);
            const float dx = unit.Pos.x - c.X, dz = unit.Pos.z - c.Z;
            const float reach = unit.GetCollisionRadius() + c.Radius;
            // Strictly greater, so a unit whose edge just touches the circle is out of reach. The
            // comparison uses squares and needs no root.
            if (reach * reach > dx * dx + dz * dz &&
                std::find(c.Before.begin(), c.Before.end(), index) == c.Before.end())
                inReach.push_back(index);
        }
        std::sort(inReach.begin(), inReach.end());
        expected.insert(expected.end(), inReach.begin(), inReach.end());
        GArray<int32> found;
        for (const int32 index : c.Before)
            found.Add(index);
        world.GetUnitsInArea(c.X, c.Z, c.Radius, false, nullptr, found, true);
        EXPECT_EQ(std::vector<int32>(found.begin(), found.end()), expected) << c.X << "," << c.Z << " r " << c.Radius;
    }
}

TEST_F(UnitWorldTest, RemovalAtTheDelayReusesTheIndex)
{
    GWorld& world = Map();
    world.UnitHeap.SetReuseDelay(100);
    world.UnitHeap.SetCurrentFrame(1000);
    const int32 index = Create("units/Rifleman.unit", 8.0f, 8.0f);
    world.RemoveUnit(index);
    // 99 frames after the removal the old index is still held back and the next unit gets 1. At
    // frame 1100 the full delay of 100 has passed and the index is free, so the limit itself
    // counts as enough.
    world.UnitHeap.SetCurrentFrame(1099);
    EXPECT_EQ(Create("units/Rifleman.unit", 8.0f, 8.0f), 1);
    world.UnitHeap.SetCurrentFrame(1100);
    EXPECT_EQ(Create("units/Rifleman.unit", 8.0f, 8.0f), index);
}

TEST_F(UnitWorldTest, BarriersAreChosenBySizeAndNeedAVehicleOwner)
{
    GWorld& world = Map();
    const char* files[] = {"units/misc/barrier_size_0.unit", "units/misc/barrier_size_10.unit",
                           "units/misc/barrier_size_36.unit"};
    for (const char* file : files)
    {
        GPBarrierUnit& barrier = Prototypes.Add<GPBarrierUnit>(file, 3.0f);
        barrier.UnitType = UNITTYPE_BARRIER;
    }
    const int32 tank = Create("units/Tank.unit", 30.0f, 30.0f);
    const int32 soldier = Create("units/Rifleman.unit", 40.0f, 40.0f);
    struct Case
    {
        // Index 99 names no unit, and the soldier is a unit but no vehicle; both must be refused
        // although size 4 has a matching file. The sizes 4.9 and 5.0 sit on either side of a step
        // in the file choice.
        int32 owner;
        float size;
        const char* file; // null: no barrier
    } cases[] = {
        {tank, 4.9f, "units/misc/barrier_size_0.unit"},  {tank, 5.0f, "units/misc/barrier_size_10.unit"},
        {tank, 11.9f, "units/misc/barrier_size_10.unit"}, {tank, 40.0f, "units/misc/barrier_size_36.unit"},
        {tank, 13.0f, nullptr}, // "barrier_size_14" is missing
        {soldier, 4.0f, nullptr},                         {99, 4.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        const int32 index = world.CreateBarrier(c.owner, 20.0f, 24.0f, c.size);
        // Refusal and a missing prototype give the same answer, -1, so such cases end here with
        // nothing to remove.
        if (c.file == nullptr)
        {
            EXPECT_EQ(index, -1) << c.size;
            continue;
        }
        ASSERT_GE(index, 0) << c.size;
        GUnit* barrier = world.GetUnit(index);
        EXPECT_NE(dynamic_cast<GBarrierUnit*>(barrier), nullptr);
        EXPECT_STREQ(barrier->GetPrototype()->FileName.CStr(), c.file);
        EXPECT_FLOAT_EQ(barrier->Pos.z, 24.0f);
        // At x = 20 and z = 24 the centre lies in parcel 1, 1. This sets barriers apart from the
        // buildings and cover points, which the grid leaves out.
        EXPECT_TRUE(world.IsUnitInParcel(1, 1, index)); // barriers are on the grid
        world.RemoveUnit(index);
    }
}

TEST_F(UnitWorldTest, UnitForPlayerIsHeldByItsOwner)
{
    GWorld& world = Map();
    const int32 tank = Create("units/Tank.unit", 30.0f, 30.0f);
    const int32 crew =
        world.CreateUnitForPlayer(3, "units/Rifleman.unit", GPoint3(31.0f, 2.0f, 32.0f), 1.0f, 0.75f, tank, "Crew");
    ASSERT_GE(crew, 0);
    const GUnit* unit = world.GetUnit(crew);
    EXPECT_EQ(unit->OwnerUnitIdx, tank);
    EXPECT_EQ(unit->Player, 3);
    // The height of the given point, its y of 2, is kept as the unit's relative height.
    EXPECT_FLOAT_EQ(unit->Yrel, 2.0f);
    EXPECT_FLOAT_EQ(unit->HP, 0.75f);
    EXPECT_STREQ(unit->ScriptID.CStr(), "Crew");
    EXPECT_EQ(world.CreateUnitForPlayer(3, "units/None.unit", GPoint3(1, 0, 1), 0, 1, tank, ""), -1);
}

TEST_F(UnitWorldTest, LevelsFollowTheExperienceThresholds)
{
    GWorld& world = Map();
    GGameVariables& variables = GetGameVariables();
    variables.XpLevel_1 = 10;
    variables.XpLevel_2 = 20;
    variables.XpLevel_3 = 30;
    variables.XpLevel_4 = 40;
    GUnit* unit = world.GetUnit(Create("units/Rifleman.unit", 10, 10));
    struct Case
    {
        float xp;
        int32 level;
    } cases[] = {{0.0f, 0}, {9.99f, 0}, {10.0f, 1}, {19.0f, 1}, {20.0f, 2}, {39.9f, 3}, {40.0f, 4}, {1.0e6f, 4}};
    // A level is reached at its threshold, not past it: 9.99 is still level 0 and 10 is level 1.
    // Above the last threshold the level stays at 4.
    for (const Case& c : cases)
    {
        unit->XP = c.xp;
        EXPECT_EQ(unit->GetLevel(), c.level) << c.xp;
    }
    for (int32 level = 0; level <= 4; ++level)
    {
        // Setting a level writes experience, from which GetLevel works the level out again, so the
        // two must agree on the thresholds. A level above 4 is cut to 4, which leaves the
        // experience at 40.
        unit->SetLevel(level);
        EXPECT_EQ(unit->GetLevel(), level);
    }
    unit->SetLevel(9);
    EXPECT_FLOAT_EQ(unit->XP, 40.0f);
}

TEST_F(UnitWorldTest, StateHashSeesEveryBitOfTheUnits)
{
    GWorld& world = Map();
    const int32 tank = Create("units/Tank.unit", 30.0f, 30.0f, 1);
    const int32 soldier = Create("units/Rifleman.unit", 10.0f, 12.0f, 0);
    const uint64 start = WorldStateHash(world);
    // Taken twice without a change in between: hashing must not alter the world or depend on
    // anything that differs from call to call.
    EXPECT_EQ(WorldStateHash(world), start);

    GUnit* unit = world.GetUnit(tank);
    const float heading = unit->Dir;
    // The smallest step a float can take, to show that the hash reads the exact value and no
    // rounded one. Each change is undone before the next, so every difference has a single cause.
    unit->Dir = std::nextafter(heading, 10.0f);
    EXPECT_NE(WorldStateHash(world), start);
    unit->Dir = heading;
    EXPECT_EQ(WorldStateHash(world), start);

    world.GetUnit(soldier)->Player = 2;
    EXPECT_NE(WorldStateHash(world), start);
    world.GetUnit(soldier)->Player = 0;

    // The random seed belongs to the state as well: two worlds with equal units but different
    // seeds would go on to draw different numbers.
    world.SetRandomSeed(world.GetRandomSeed() + 1);
    EXPECT_NE(WorldStateHash(world), start);
    world.SetRandomSeed(world.GetRandomSeed() - 1);

    world.RemoveUnit(soldier);
    EXPECT_NE(WorldStateHash(world), start);
}

TEST_F(UnitWorldTest, CancelledAttacksLeaveOtherOrdersAlone)
{
    GWorld& world = Map();
    const int32 enemy = Create("units/Tank.unit", 60.0f, 60.0f, 1);
    struct Case
    {
        int32 player;
        GTargetTask task;
        int32 on;
        // Puts the unit inside the enemy by making that one its owner; such a unit keeps its
        // order.
        bool stored;
        bool cancelled;
    } cases[] = {
        {0, TARGET_TASK_ATTACK, enemy, false, true},
        {0, TARGET_TASK_ATTACK_HOLDMOVE, enemy, false, true},
        {0, TARGET_TASK_ATTACK_MOVE, enemy, false, false},
        {0, TARGET_TASK_ATTACK, enemy + 100, false, false},
        {2, TARGET_TASK_ATTACK, enemy, false, false}, // another player
        {0, TARGET_TASK_ATTACK, enemy, true, false},  // stored in a container
    };
    for (const Case& c : cases)
    {
        const int32 index = Create("units/Rifleman.unit", 10.0f, 10.0f, c.player);
        GUnit* unit = world.GetUnit(index);
        unit->OwnerUnitIdx = c.stored ? enemy : -1;
        // Each slot gets a target of its own, because the unit releases both of them separately.
        for (GTarget** slot : {&unit->PrimaryTarget, &unit->CurrentTarget})
        {
            *slot = new GTarget(c.task);
            (*slot)->SetUnit(c.on);
        }
        // The second argument is the player whose units lose the order, which is why the unit of
        // player 2 keeps its attack. Where targets are dropped, CalcAI must be set too, and where
        // they stay it must remain clear.
        world.CancelAttacksOnUnit(enemy, 0);
        EXPECT_EQ(unit->PrimaryTarget == nullptr, c.cancelled) << c.task;
        EXPECT_EQ(unit->CurrentTarget == nullptr, c.cancelled) << c.task;
        EXPECT_EQ(unit->CalcAI, c.cancelled) << c.task;
        world.RemoveUnit(index); // releases what is left
    }
}

TEST_F(UnitWorldTest, UpdateCopiesTheDescriptionOntoTheLivingUnit)
{
    GWorld& world = Map();
    // The description carries no colour here, so the unit has to take it from its new player.
    world.GetPlayer(4).Colour = 9;
    const int32 index = Create("units/Rifleman.unit", 8.0f, 8.0f);
    GAUnit descriptor;
    descriptor.Pos = GPoint2(40.0f, 8.0f);
    descriptor.Dir = 7.0f;
    descriptor.HP = 0.25f;
    descriptor.XP = 12.0f;
    descriptor.Player = 4;
    descriptor.ScriptID = "Rifleman #2";
    descriptor.Hidden = true;
    GUnit* unit = world.GetUnit(index);
    unit->Update(descriptor);
    EXPECT_NEAR(unit->Dir, 0.717f, 1e-3f);
    EXPECT_FLOAT_EQ(unit->HP, 0.25f);
    // The buffer must follow the new health, 0.25 of 100, or it would still hold the points from
    // creation.
    EXPECT_FLOAT_EQ(unit->HPBufferForHealingXP[11], 25.0f);
    EXPECT_FLOAT_EQ(unit->XP, 12.0f);
    EXPECT_EQ(unit->Color, 9);
    EXPECT_TRUE(unit->Hidden);
    EXPECT_STREQ(unit->ScriptID.CStr(), "Rifleman #2");
    // Moved in the grid with it.
    EXPECT_EQ(CellsOf(index), (std::vector<std::pair<int, int>>{{2, 0}}));

    descriptor.Dir = -3.14159265f;
    unit->Update(descriptor);
    EXPECT_NEAR(unit->Dir, 3.14159265f, 1e-5f);
}

TEST_F(UnitWorldTest, ReplacementKeepsTheIndexAndChargesTheMountedEquipment)
{
    GWorld& world = Map();
    Prototypes.Add<GPEquipmentUnit>("units/equip/Mortar.unit").Price = 300;
    // The crew names its equipment by file, and the price is looked up on that equipment's
    // prototype, not on the crew's.
    Prototypes.Add<GPInfantryUnit>("units/MortarCrew.unit").MountedEquipment = "units/equip/Mortar.unit";
    struct Case
    {
        const char* to;
        bool pay;
        int32 money;
        const char* result;
        int32 moneyAfter;
    } cases[] = {
        {"units/MortarCrew.unit", true, 500, "units/MortarCrew.unit", 200},
        {"units/MortarCrew.unit", true, 299, "units/Rifleman.unit", 299}, // cannot pay: unchanged
        {"units/MortarCrew.unit", false, 0, "units/MortarCrew.unit", 0},
        {"units/Missing.unit", true, 500, "units/Rifleman.unit", 500},   // missing: unchanged
        {"units/Tank.unit", true, 500, "units/Tank.unit", 500},          // no equipment: free
    };
    for (const Case& c : cases)
    {
        const int32 index = Create("units/Rifleman.unit", 20.0f, 20.0f, 1);
        GUnit* old = world.GetUnit(index);
        // Marks that the replacement must carry over. The colour is set by hand so that it does
        // not just come from the player again.
        old->ScriptID = "Team #1";
        old->GroupID = 3;
        old->Color = 6;
        // Set afresh for each case, as a paid replacement takes 300 away: 500 leaves 200, while
        // 299 is one short and changes neither unit nor money.
        world.GetPlayer(1).Money = c.money;
        world.ReplaceUnitByPrototype(index, c.to, c.pay);
        // Looked up again by index, because a replacement may put another object there and the old
        // pointer must not be used after it.
        GUnit* unit = world.GetUnit(index);
        ASSERT_NE(unit, nullptr);
        EXPECT_STREQ(unit->GetPrototype()->FileName.CStr(), c.result) << c.to;
        EXPECT_EQ(world.GetPlayer(1).Money, c.moneyAfter) << c.to << " " << c.money;
        EXPECT_STREQ(unit->ScriptID.CStr(), "Team #1");
        EXPECT_EQ(unit->GroupID, 3);
        EXPECT_EQ(unit->Color, 6);
        EXPECT_EQ(CellsOf(index), (std::vector<std::pair<int, int>>{{1, 1}})) << c.to;
        world.RemoveUnit(index);
    }
}

// --- Targets ---------------------------------------------------------------

namespace
{
// Takes over the count that a new target starts with and gives it back at the end of the scope,
// also when an assertion leaves the test early. Use it by reference: a copy would release the same
// count a second time.
struct TargetRef
{
    explicit TargetRef(GTargetTask task) : Target(new GTarget(task)) {}
    ~TargetRef() { Target->Release(); }
    GTarget* operator->() const { return Target; }
    GTarget* Target;
};
} // namespace

TEST(TargetTest, TaskNumbersAreThoseOfCommandsAndSaves)
{
    // Samples spread over the enum. A task inserted or dropped in between shifts the numbers
    // behind it, so the next sample fails; the count catches one added at the end.
    EXPECT_EQ(TARGET_TASK_UNSPECIFIED, 0);
    EXPECT_EQ(TARGET_TASK_STOP, 4);
    EXPECT_EQ(TARGET_TASK_GO_ABOARD, 16);
    EXPECT_EQ(TARGET_TASK_UNLOAD_AND_SELECT, 21);
    EXPECT_EQ(TARGET_TASK_DISAPPEAR, 30);
    EXPECT_EQ(TARGET_TASK_ACTIVATE_MILITIA, 42);
    EXPECT_EQ(TARGET_TASK_MOVEOUT_FROM_GAS, 49);
    EXPECT_EQ(TARGET_TASK_COUNT, 50);
}

TEST(TargetTest, Equality)
{
    TargetRef a(TARGET_TASK_MOVE), b(TARGET_TASK_MOVE);
    a->SetPoint(GPoint3(10.0f, 0.0f, 10.0f));
    // Points compare with a small tolerance: a difference of 0.00005 passes and one of 0.0002 does
    // not.
    b->SetPoint(GPoint3(10.00005f, 0.0f, 10.0f));
    EXPECT_TRUE(a->IsEqual(b.Target, false));
    b->SetPoint(GPoint3(10.0002f, 0.0f, 10.0f));
    EXPECT_FALSE(a->IsEqual(b.Target, false));
    EXPECT_FALSE(a->IsEqual(nullptr, false));

    TargetRef c(TARGET_TASK_MOVE), d(TARGET_TASK_MOVE);
    c->SetPointAndDir(GPoint3(1.0f, 0.0f, 1.0f), 0.5f);
    d->SetPointAndDir(GPoint3(90.0f, 0.0f, 5.0f), 2.0f);
    EXPECT_TRUE(c->IsEqual(d.Target, false)); // compared without point or facing
    EXPECT_FALSE(c->IsEqual(a.Target, false)); // different type

    TargetRef move(TARGET_TASK_MOVE), attack(TARGET_TASK_ATTACK);
    move->SetUnit(7);
    attack->SetUnit(7);
    EXPECT_FALSE(move->IsEqual(attack.Target, false));
    // With the flag set the task is left out of the comparison, but the unit still counts, as the
    // change to 8 shows.
    EXPECT_TRUE(move->IsEqual(attack.Target, true));
    attack->SetUnit(8);
    EXPECT_FALSE(move->IsEqual(attack.Target, true));
    attack->SetUnit(7);
    attack->Task = TARGET_TASK_MOVE;
    // Type, unit and task are equal again by now, so the patrol time is what makes these two
    // differ.
    attack->PatrolTime = 40;
    EXPECT_FALSE(move->IsEqual(attack.Target, false));
}

TEST(TargetTest, CopyHasItsOwnCountAndNoText)
{
    GTarget* original = new GTarget(TARGET_TASK_SWAP_EQUIPMENT);
    original->StringParam = "units/equip/Mask.unit";
    original->SetUnit(3);
    // Raises the original to two counts, so a copy that took the count along would show 2 instead
    // of 1.
    original->AddRef();
    GTarget* copy = new GTarget(*original);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->UnitIdx, 3);
    EXPECT_EQ(copy->Task, TARGET_TASK_SWAP_EQUIPMENT);
    EXPECT_TRUE(copy->StringParam.IsEmpty());
    copy->Release();
    original->Release();
    EXPECT_EQ(original->GetRefCount(), 1);
    original->Release();
}

TEST(TargetDeathTest, ReleasingAnUnheldTargetStops)
{
    // Releasing a target once more than it was held never frees it twice:
    // the count check stops the program (under AddressSanitizer the second
    // release is caught as a use after free first).
    GTarget* target = new GTarget(TARGET_TASK_MOVE);
    target->AddRef();
    target->Release();
    // The block runs in a child process: the first release gives up the last count and the second
    // is one too many. The parent's target is untouched by that and keeps its one count, which the
    // final release gives back.
    EXPECT_DEATH(
        {
            target->Release();
            target->Release();
        },
        "no holder left|heap-use-after-free");
    target->Release();
}

TEST(TargetTest, UnitContactTasks)
{
    // Walks the whole enum, so a new task counts as needing no contact until it is added to the
    // list here.
    for (int task = 0; task < TARGET_TASK_COUNT; ++task)
    {
        TargetRef target{GTargetTask(task)};
        target->SetUnit(1);
        const bool contact = task == TARGET_TASK_MOVE || task == TARGET_TASK_REPAIR || task == TARGET_TASK_AMMO ||
                             task == TARGET_TASK_MEDIC || task == TARGET_TASK_EXECUTE_MODDING ||
                             task == TARGET_TASK_DEACTIVATE;
        EXPECT_EQ(target->NeedsUnitContact(), contact) << task;
        // The same task aimed at a point has no unit to touch, so the answer must turn to no for
        // each of them.
        target->SetPoint(GPoint3(0, 0, 0));
        EXPECT_FALSE(target->NeedsUnitContact());
    }
}

TEST_F(UnitWorldTest, RefreshFollowsTheUnitAndEndsImpossibleOrders)
{
    GWorld& world = Map();
    const int32 owner = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    const int32 enemy = Create("units/Tank.unit", 30.0f, 30.0f, 1);
    const int32 house = Create("buildings/House.unit", 50.0f, 50.0f, 1);
    GUnit* target = world.GetUnit(enemy);

    struct Case
    {
        const char* what;
        GTargetTask task;
        int32 unit;
        bool seen, heard, hidden, dying, smoke;
        bool valid;
    } cases[] = {
        {"seen", TARGET_TASK_ATTACK, enemy, true, false, false, false, false, true},
        {"unseen", TARGET_TASK_ATTACK, enemy, false, false, false, false, false, false},
        {"heard", TARGET_TASK_ATTACK, enemy, false, true, false, false, false, true},
        {"hidden", TARGET_TASK_ATTACK, enemy, true, false, true, false, false, false},
        {"hidden, unload", TARGET_TASK_UNLOAD, enemy, true, false, true, false, false, true},
        {"dying", TARGET_TASK_ATTACK, enemy, true, false, false, true, false, false},
        {"in smoke", TARGET_TASK_ATTACK, enemy, true, false, false, false, true, false},
        {"gone", TARGET_TASK_ATTACK, 77, true, false, false, false, false, false},
        {"building unseen", TARGET_TASK_ASSAULT_BUILDING, house, false, false, false, false, false, true},
    };
    // Hearing lasts this many frames. With the fake logic at frame 1000, a sound at 950 is 50
    // frames old and still counts, while one at -10000 is long past.
    GetGameVariables().HearDuration = 100;
    for (const Case& c : cases)
    {
        // Index 0 is the owner's player, whose knowledge decides. These flags go on the tank
        // alone; the house in the last case keeps what its creation gave it.
        target->SeenByPlayer[0] = c.seen;
        target->LastHeardFrame[0] = c.heard ? 950 : -10000;
        target->Hidden = c.hidden;
        target->Dying = c.dying;
        // The fake reports smoke from this x onwards: 0 covers the tank at 30, and 1.0e9 lies far
        // beyond the map.
        Logic.SmokeFromX = c.smoke ? 0.0f : 1.0e9f;
        TargetRef order(c.task);
        order->SetUnit(c.unit);
        // A leftover value that a valid refresh must reset to -1, along with copying the unit's
        // position into the target.
        order->SubUnitIdx = 99;
        EXPECT_EQ(order->Refresh(world, owner), c.valid) << c.what;
        if (c.valid)
        {
            const GUnit* named = world.GetUnit(c.unit);
            EXPECT_FLOAT_EQ(order->Point.x, named->Pos.x) << c.what;
            EXPECT_EQ(order->SubUnitIdx, -1) << c.what;
        }
    }
    Logic.SmokeFromX = 1.0e9f;

    TargetRef point(TARGET_TASK_MOVE);
    point->SetPoint(GPoint3(-5.0f, 0.0f, 500.0f));
    EXPECT_TRUE(point->Refresh(world, owner));
    EXPECT_GE(point->Point.x, 0.0f); // clamped into the map
    EXPECT_LE(point->Point.z, 128.0f);
    // A target whose counter has run down to 0 is over, although its point is still valid.
    point->Counter = 0;
    EXPECT_FALSE(point->Refresh(world, owner));

    TargetRef facing(TARGET_TASK_MOVE);
    facing->SetDir(1.0f);
    EXPECT_TRUE(facing->Refresh(world, owner));

    TargetRef broken(TARGET_TASK_MOVE);
    broken->SetPoint(GPoint3(INFINITY, 0.0f, 0.0f));
    EXPECT_DEATH(broken->Refresh(world, owner), "Target Point is not finite!");
    broken->SetPoint(GPoint3(0.0f, 0.0f, 0.0f));
}
