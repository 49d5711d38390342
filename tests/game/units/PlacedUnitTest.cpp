// Placed units: descriptions from a map's archive become live units when
// the map loads, through the map writer and the world's own loader; the
// descriptions' repairs, their stored units and selection, and the load
// steps that work on the live units.
#include <set>
#include <string>
#include <vector>

#include "../MapTestSupport.h"
#include "game/GameParts.h"
#include "game/world/base/RaceUnitPreload.h"
#include "game/entities/WorldBuilder.h"
#include "core/io/FileSystem.h"
#include "game/units/FakeUnitEngine.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/PGunner.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/WorldStateHash.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/WorldServices.h"
#include "support/SearchPaths.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
// Obstacles everywhere west of a line, and a sound system that records.
class FakeServices : public GWorldServicesWithoutGame
{
public:
    // Only x is compared; z, the radius and the mask are ignored. With the default line at -1
    // nothing on a map is blocked, so the cover point check has an effect just in the test that
    // moves the line east.
    bool IsCircleBlocked(float x, float, float, uint16) override { return x < BlockedWestOf; }
    bool HasSoundSystem() override { return Sound; }
    void PreloadStreamingSound(const char* fileName) override { Preloaded.push_back(fileName); }
    int32 GetSoundDeviceType() override { return DeviceType; }
    void SetSoundDeviceType(int32 type) override { DeviceType = type; }

    float BlockedWestOf = -1.0f;
    bool Sound = false;
    int32 DeviceType = 0;
    std::vector<std::string> Preloaded;
};

// The answer of the missing-asset callback, set by the test.
int32 g_MissingAnswer = kMissingAssetKeep;
// Kind and name of each question, in the order asked. It is global because the callback is a free
// function with no fixture to reach, so Started and the tests clear it by hand.
std::vector<std::pair<int32, std::string>> g_MissingAsked;

// Stands in for the question put to the player. The replacement name is filled in whatever the
// answer is, so a test can tell that the loader uses it for a replace and ignores it for a keep or
// a drop.
int32 AnswerMissing(int32 kind, const char* name, GBaseString<char>* replacement, int32)
{
    g_MissingAsked.emplace_back(kind, name);
    *replacement = "units/Rifleman.unit";
    return g_MissingAnswer;
}

constexpr const char* kRifleman = "units/Rifleman.unit";
// Not among the prototypes Started adds. The cover point test first loads without it and then adds
// it.
constexpr const char* kRanger = "units/QZR - Infantry/Ranger.unit";
} // namespace

class PlacedUnitTest : public MapLoadTest
{
protected:
    // Gives the tests one small prototype of several kinds, a flat 64 x 64 map and a callback that
    // keeps names. Test bodies add further prototypes to the same set before they load.
    void Started() override
    {
        MapLoadTest::Started();
        // The world reaches prototypes and services through global pointers, here to members of
        // this fixture. TearDown has to take them back before the members are destroyed.
        SetUnitPrototypes(&Prototypes);
        SetWorldServices(&Services);
        Prototypes.Add<GPInfantryUnit>(kRifleman, 1.0f);
        Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 4.0f);
        Prototypes.Add<GPBuildingUnit>("buildings/House.unit", 10.0f);
        Prototypes.Add<GPCoverpointUnit>("units/Cover.unit", 1.0f);
        Prototypes.Add<GPBasePointUnit>("units/Source.unit", 1.0f);
        Prototypes.Add<GPBasePointUnit>("units/Meeting.unit", 1.0f).Type = BASEPOINTTYPE_MEETINGPOINT;
        g_MissingAnswer = kMissingAssetKeep;
        g_MissingAsked.clear();
        Description.Map.Width = Description.Map.Height = 64;
        // There is one more height per side than the width and height say: 65 x 65 for a map of 64
        // x 64.
        Description.Map.Heights.Resize(65 * 65);
        Description.Map.Players[1].ControllerType = 1;
    }
    void TearDown() override
    {
        // Made is let go first, while the prototypes and services are still installed, so whatever
        // its destruction asks of them is still there. The pointers are cleared after that.
        Made.reset();
        SetUnitPrototypes(nullptr);
        SetWorldServices(nullptr);
        // The mission variables outlive the fixture. Putting the defaults back keeps a playlist or
        // civilian limit of one test's map from reaching the next test.
        GetMissionVariables() = GMissionVariables();
        MapLoadTest::TearDown();
    }

    // Appends a placed unit (or building) to the archive: its slot.
    int32 Place(const char* name, float x, float z, int32 player = 0, bool building = false, bool used = true)
    {
        // The archive's heap holds one entry for each slot, 1 for used and 0 for free, while the
        // record array holds used slots only. A free slot therefore takes a slot number but no
        // record, and the two numberings part from there on.
        GAWorld& archive = Description.Archive;
        (building ? archive.BuildingHeap : archive.UnitHeap).Add(used ? 1 : 0);
        if (used)
        {
            GArray<GAUnit>& records = building ? archive.Buildings : archive.Units;
            GAUnit& record = records[records.AddEmpty()];
            record.Name = name;
            record.Pos = GPoint2(x, z);
            record.Player = player;
        }
        // The slot is the heap entry's position, not the record's. Placing used, free, used
        // returns 0, 1 and 2, while the last one's record is number 1.
        return (building ? archive.BuildingHeap : archive.UnitHeap).GetCount() - 1;
    }
    // Takes a record number, not a slot. The value Place returned may be passed here only while no
    // free slot was placed before it.
    GAUnit& Record(int32 n) { return Description.Archive.Units[n]; }

    // Writes the description with the map writer and loads it into a
    // fresh world as a map from disk.
    bool LoadDescription()
    {
        // A fresh world for each load, so a test may change Description and load again without
        // remains of the load before. References and pointers into the former world must not be
        // used afterwards.
        Renew();
        GStreamBuffer map, text;
        GWorldBuilder::WriteMap(Description, map, text);
        // Writing leaves both streams at their end; the readers need them back at the start.
        map.Rewind();
        text.Rewind();
        // The archive is read back from the written text instead of being handed over from
        // Description, so the tests also cover what the writer puts out and the reader takes in.
        GAWorld archive;
        archive.LoadFromStream(text);
        return World().Load(&map, &archive, false, nullptr, nullptr, AnswerMissing, nullptr);
    }

    GHeap<GWUnit>& Units() { return World().GetPlacedUnits(); }
    // The slot must be one the heap can index. The result is null for a description whose live
    // unit was never made or was removed, which several tests check for.
    GUnit* LiveOf(int32 slot) { return World().GetUnit(Units()[slot].UnitIdx); }

    FakePrototypes Prototypes;
    FakeServices Services;
    GWorldDescription Description;
};

TEST_F(PlacedUnitTest, ArchivedUnitsBecomeLiveUnitsInTheirSlots)
{
    Place(kRifleman, 10.0f, 12.0f, 0);
    Place(kRifleman, 0.0f, 0.0f, 0, false, false);
    const int32 tank = Place("units/Tank.unit", 30.0f, 40.0f, 1);
    // Record 1 is the tank, although its slot is 2: the free slot before it has no record.
    Record(1).Dir = 7.0f;
    Record(1).HP = 0.25f;
    Record(1).ScriptID = "Tank #1";
    Place("buildings/House.unit", 50.0f, 50.0f, 1, true);

    ASSERT_TRUE(LoadDescription()) << Log();
    GWorld& world = World();
    ASSERT_TRUE(Units().IsValidIndex(0));
    EXPECT_FALSE(Units().IsValidIndex(1));
    ASSERT_TRUE(Units().IsValidIndex(tank));
    EXPECT_EQ(Units().Add(), 1); // the archived free slot is free again

    GUnit* rifleman = LiveOf(0);
    ASSERT_NE(rifleman, nullptr);
    EXPECT_NE(dynamic_cast<GInfantryUnit*>(rifleman), nullptr);
    EXPECT_FLOAT_EQ(rifleman->Pos.x, 10.0f);
    EXPECT_FLOAT_EQ(rifleman->Pos.z, 12.0f);
    GUnit* tankUnit = LiveOf(tank);
    ASSERT_NE(tankUnit, nullptr);
    // The direction is brought into one turn: 7 - 2 x 3.141593 = 0.716815.
    EXPECT_NEAR(tankUnit->Dir, 0.716815f, 1e-5f);
    EXPECT_FLOAT_EQ(tankUnit->HP, 0.25f);
    EXPECT_EQ(tankUnit->Player, 1);
    EXPECT_STREQ(tankUnit->ScriptID.CStr(), "Tank #1");

    ASSERT_TRUE(world.GetPlacedBuildings().IsValidIndex(0));
    const GUnit* house = world.GetUnit(world.GetPlacedBuildings()[0].UnitIdx);
    ASSERT_NE(house, nullptr);
    EXPECT_TRUE(house->GetPrototype()->IsBuilding());
    // The rifleman, the tank and the house. The description added above to try the free slot was
    // never refreshed, so it has no live unit to count.
    EXPECT_EQ(world.UnitHeap.GetUsedCount(), 3);
}

TEST_F(PlacedUnitTest, NamesAreCompletedAndMissingPrototypesAskTheLoader)
{
    // Each case is a map with a single record in slot 0. The table pairs the stored name with the
    // callback's answer and the name the description should end up with.
    struct Case
    {
        const char* name;
        int32 answer;
        const char* kept; // null: the record is dropped
    } cases[] = {
        {"Rifleman", kMissingAssetKeep, kRifleman},
        {kRifleman, kMissingAssetKeep, kRifleman},
        // A '.' in a folder is no extension.
        {"odd.folder/Rifleman", kMissingAssetReplace, kRifleman},
        {"units/Ghost.unit", kMissingAssetReplace, kRifleman},
        {"units/Ghost.unit", kMissingAssetDrop, nullptr},
        // Kept as it is, the name still names nothing: dropped, not fatal.
        {"units/Ghost.unit", kMissingAssetKeep, nullptr},
    };
    for (const Case& c : cases)
    {
        // Starting from an empty archive puts the next record in slot 0 again.
        Description.Archive = GAWorld();
        Place(c.name, 5.0f, 5.0f);
        g_MissingAnswer = c.answer;
        // Cleared for each case, so that the check after the loop sees the questions of the last
        // case alone.
        g_MissingAsked.clear();
        ASSERT_TRUE(LoadDescription()) << c.name << Log();
        if (c.kept == nullptr)
        {
            // A dropped record must free its slot as well as make no live unit; a slot left in use
            // would be a description without a unit.
            EXPECT_FALSE(Units().IsValidIndex(0)) << c.name;
            EXPECT_EQ(World().UnitHeap.GetUsedCount(), 0) << c.name;
            continue;
        }
        ASSERT_TRUE(Units().IsValidIndex(0)) << c.name;
        EXPECT_STREQ(Units()[0].Name.CStr(), c.kept) << c.name;
        EXPECT_NE(LiveOf(0), nullptr) << c.name;
    }
    EXPECT_TRUE(LogHas("Placed unit \"units/Ghost.unit\" dropped: no such unit"));
    // The last case answers with keep. The name stays unknown, yet the loader asks once and does
    // not repeat the question before it drops the record.
    ASSERT_EQ(g_MissingAsked.size(), 1u);
    EXPECT_EQ(g_MissingAsked[0].first, 5);

    // A building asks with the building kind.
    Description.Archive = GAWorld();
    // The first argument pair goes to the building heap here, so the question must carry another
    // kind than the one for units just above.
    Place("buildings/Ghost.unit", 5.0f, 5.0f, 0, true);
    g_MissingAsked.clear();
    ASSERT_TRUE(LoadDescription()) << Log();
    ASSERT_EQ(g_MissingAsked.size(), 1u);
    EXPECT_EQ(g_MissingAsked[0].first, 6);

    // The player may abort the load at the question.
    g_MissingAnswer = kMissingAssetAbort;
    // The ghost building is still in the description, so the same question comes up again. This
    // answer fails the whole load, where a drop costs one record.
    EXPECT_FALSE(LoadDescription());
    EXPECT_TRUE(LogHas("Error loading status stream: Map loading aborted"));
}

TEST_F(PlacedUnitTest, StoredUnitsAreCheckedAndFollowTheirContainer)
{
    // Slots 0 to 4 in this order, without free ones, so slot and record numbers agree and the
    // returned values serve for both.
    const int32 first = Place(kRifleman, 1.0f, 1.0f);
    const int32 ghost = Place("units/Ghost.unit", 2.0f, 2.0f);
    // Two missing units stand next to each other on purpose. A loop that removes an entry and then
    // steps on would skip the one that moved into its place.
    const int32 second = Place("units/Ghost.unit", 3.0f, 3.0f);
    const int32 third = Place(kRifleman, 4.0f, 4.0f);
    const int32 truck = Place("units/Tank.unit", 20.0f, 30.0f);
    for (int32 stored : {first, ghost, second, third})
        Record(truck).StoredUnits.Add(stored);
    g_MissingAnswer = kMissingAssetDrop;

    ASSERT_TRUE(LoadDescription()) << Log();
    // Both dropped neighbours go, each with its warning; the rest keep
    // their order.
    const GWUnit& container = Units()[truck];
    // The stored list 0, 1, 2, 3 becomes 0, 3. Slot numbers are not renumbered when neighbours are
    // dropped, so the entries left still name the same descriptions.
    ASSERT_EQ(container.StoredUnits.GetCount(), 2);
    EXPECT_EQ(container.StoredUnits[0], first);
    EXPECT_EQ(container.StoredUnits[1], third);
    size_t warnings = 0;
    // Looking on from one past the last hit counts the occurrences, where LogHas could tell only
    // that there is one.
    for (size_t at = Log().find("Invalid stored unit removed!"); at != std::string::npos;
         at = Log().find("Invalid stored unit removed!", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
    for (int32 stored : {first, third})
    {
        // Stored units take the container's place over their own: the third unit was placed at (4,
        // 4) and ends at (20, 30). The y of this two-part position is the map's z.
        EXPECT_FLOAT_EQ(Units()[stored].Pos.x, 20.0f);
        EXPECT_FLOAT_EQ(Units()[stored].Pos.y, 30.0f);
    }
}

TEST_F(PlacedUnitTest, StoredUnitCycleIsALoadError)
{
    // Each tank holds the other, so following the stored units down from either never reaches an
    // end. The load has to fail, and it must not leave one of the two alive.
    const int32 a = Place("units/Tank.unit", 1.0f, 1.0f);
    const int32 b = Place("units/Tank.unit", 2.0f, 2.0f);
    Record(a).StoredUnits.Add(b);
    Record(b).StoredUnits.Add(a);
    EXPECT_FALSE(LoadDescription());
    EXPECT_EQ(World().UnitHeap.GetUsedCount(), 0);
}

TEST_F(PlacedUnitTest, HiddenDescriptionMakesNoLiveUnitAndRefreshHandsOverItsValues)
{
    GWorld& world = WorldWithMap(64, 64);
    GHeap<GWUnit>& units = world.GetPlacedUnits();
    GWUnit& hidden = units[units.Add()];
    hidden.Name = kRifleman;
    hidden.Hidden = true;
    hidden.Refresh();
    // -1 is the index of a description without a live unit. The refresh of a hidden one succeeds
    // quietly and takes no place in the unit heap.
    EXPECT_EQ(hidden.UnitIdx, -1);
    EXPECT_EQ(world.UnitHeap.GetUsedCount(), 0);

    GWUnit& shown = units[units.Add()];
    shown.Name = "units/Tank.unit";
    shown.Pos = GPoint2(10.0f, 10.0f);
    shown.Refresh();
    ASSERT_NE(shown.GetLiveUnit(), nullptr);
    shown.Dir = 7.0f;
    shown.Player = 3;
    // The live unit exists already, so this refresh passes the new direction and player to it. The
    // count of 1 below shows that no second unit is made.
    shown.Refresh();
    EXPECT_NEAR(shown.GetLiveUnit()->Dir, 0.716815f, 1e-5f);
    EXPECT_EQ(shown.GetLiveUnit()->Player, 3);
    EXPECT_EQ(world.UnitHeap.GetUsedCount(), 1);

    // Moving the description moves the live unit in the parcel grid.
    const int32 live = shown.UnitIdx;
    // x goes from 10 to 40 while z stays at 10, so the unit must leave the grid's column 0 and
    // turn up in column 2 of the same row. Being listed in both would make searches find it at its
    // old place.
    shown.Move(GVector2(30.0f, 0.0f), false, true, false);
    EXPECT_FALSE(world.IsUnitInParcel(0, 0, live));
    EXPECT_TRUE(world.IsUnitInParcel(2, 0, live));

    // The argument is the description's slot, 1, not the live unit's index. Both the description
    // and its live unit go, and the log names player 3, the value handed over by the second
    // refresh.
    world.RemoveWorldUnit(1);
    EXPECT_EQ(world.GetUnit(live), nullptr);
    EXPECT_FALSE(units.IsValidIndex(1));
    EXPECT_TRUE(LogHas("Remove world unit from player 3 class units/Tank.unit WorldIdx 1"));
}

TEST_F(PlacedUnitTest, SelectionReachesStoredUnitsOfStoredUnits)
{
    // Descriptions alone are enough here: none of the three is refreshed, as the selection runs
    // along the stored lists 0 to 1 to 2.
    GWorld& world = WorldWithMap(64, 64);
    GHeap<GWUnit>& units = world.GetPlacedUnits();
    for (int i = 0; i < 3; ++i)
        units[units.Add()].Name = kRifleman;
    units[0].AddStoredUnit(1);
    units[1].AddStoredUnit(2);

    // The container is not selected yet, so there is nothing to pass down and the innermost unit
    // stays unselected.
    units[0].PropagateSelection();
    EXPECT_FALSE(units[2].IsSelected());
    units[0].Flags = GEntity::FlagSelected;
    units[0].PropagateSelection();
    EXPECT_TRUE(units[1].IsSelected());
    EXPECT_TRUE(units[2].IsSelected());
    // Clearing goes as deep as selecting did: unit 2 is reached through unit 1, not from unit 0
    // directly.
    units[0].ClearChildSelection();
    EXPECT_FALSE(units[2].IsSelected());

    // One unit is stored, so positions 5 and -1 both lie outside the list. Neither call may
    // lengthen it or change entry 0.
    units[0].SetStoredUnitIdx(5, 2);
    units[0].SetStoredUnitIdx(-1, 2);
    ASSERT_EQ(units[0].GetStoredUnitCount(), 1);
    EXPECT_EQ(units[0].GetStoredUnitIdx(0), 1);
}

TEST_F(PlacedUnitTest, CarriedDescriptionsComeAliveBeforeTheirContainer)
{
    GWorld& world = WorldWithMap(64, 64);
    GWTmpUnit truck;
    truck.Name = "units/Tank.unit";
    truck.Pos = GPoint2(20.0f, 20.0f);
    // The references crew and passenger stay good because nothing more is added to the list either
    // one lives in.
    GWTmpUnit& crew = truck.StoredTmpUnits[truck.StoredTmpUnits.AddEmpty()];
    crew.Name = kRifleman;
    crew.Player = 2;
    GWTmpUnit& passenger = crew.StoredTmpUnits[crew.StoredTmpUnits.AddEmpty()];
    passenger.Name = kRifleman;

    // The tree is walked from the inside out: the passenger gets index 0, the crew 1 and the truck
    // 2. A container can then refer to units that exist already.
    const int32 index = world.InitializeWUnitTree(truck);
    EXPECT_EQ(index, 2);
    EXPECT_STREQ(world.GetUnit(0)->GetPrototype()->FileName.CStr(), kRifleman);
    // Player 2 was set on the crew alone, which tells it from the passenger of the same kind at
    // index 0.
    EXPECT_EQ(world.GetUnit(1)->Player, 2);
    EXPECT_TRUE(truck.IsActive());
    // What the truck carries is in StoredTmpUnits; asking for a stored unit's index gives -1 here
    // even though it has a crew.
    EXPECT_EQ(truck.GetStoredUnitIdx(0), -1);
}

TEST_F(PlacedUnitTest, HeroesStartAtLevelFourAndKindsFollowThePrototype)
{
    // Must be set before the refreshes below, which take the starting level from it.
    GetGameVariables().XpLevel_4 = 900;
    GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>("units/Hero.unit", 1.0f);
    // The picture and the skill branch are what set this prototype apart from the rifleman, which
    // keeps its 100 points in the table below.
    hero.HeroPicture = 0;
    hero.Skills.Branches.AddEmpty();
    // A vehicle prototype with a helicopter's unit type answers to both kinds, vehicle and
    // aircraft.
    Prototypes.Add<GPVehicleUnit>("units/Heli.unit", 4.0f).UnitType = UNITTYPE_ASSAULT_HELICOPTER;
    Prototypes.Add<GPDockUnit>("units/Dock.unit", 4.0f);
    GWorld& world = WorldWithMap(64, 64);
    GHeap<GWUnit>& units = world.GetPlacedUnits();
    // A hero starts with the larger of his own points and the 900 of level four: 100 becomes 900,
    // while 1500 stays. A start value of -1 marks the name without a prototype, which is not
    // refreshed.
    const struct
    {
        const char* name;
        float xp, startXp;
        bool infantry, vehicle, aircraft, building, cover, dock;
    } cases[] = {
        {"units/Hero.unit", 100.0f, 900.0f, true, false, false, false, false, false},
        {"units/Hero.unit", 1500.0f, 1500.0f, true, false, false, false, false, false},
        {kRifleman, 100.0f, 100.0f, true, false, false, false, false, false},
        {"units/Heli.unit", 0.0f, 0.0f, false, true, true, false, false, false},
        {"buildings/House.unit", 0.0f, 0.0f, false, false, false, true, false, false},
        {"units/Cover.unit", 0.0f, 0.0f, false, false, false, false, true, false},
        {"units/Dock.unit", 0.0f, 0.0f, false, false, false, false, false, true},
        {"units/Ghost.unit", 0.0f, -1.0f, false, false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        GWUnit& description = units[units.Add()];
        description.Name = c.name;
        description.XP = c.xp;
        // The kinds are asked before the refresh, so there is no live unit yet and the answers
        // come from the prototype found by name. An unknown name is of no kind.
        EXPECT_EQ(description.IsInfantry(), c.infantry) << c.name;
        EXPECT_EQ(description.IsVehicle(), c.vehicle) << c.name;
        EXPECT_EQ(description.IsAircraft(), c.aircraft) << c.name;
        EXPECT_EQ(description.IsBuilding(), c.building) << c.name;
        EXPECT_EQ(description.IsCoverpoint(), c.cover) << c.name;
        EXPECT_EQ(description.IsDock(), c.dock) << c.name;
        // Cover points are the one kind in the table not counted as placed by the user. A name
        // without a prototype still counts as placed.
        EXPECT_EQ(description.IsUserPlaced(), !c.cover) << c.name;
        if (c.startXp < 0.0f)
            continue;
        description.Refresh();
        ASSERT_NE(description.GetLiveUnit(), nullptr) << c.name;
        // The raised points are written back to the description too, so description and live unit
        // do not disagree after the refresh.
        EXPECT_FLOAT_EQ(description.XP, c.startXp) << c.name;
        EXPECT_FLOAT_EQ(description.GetLiveUnit()->XP, c.startXp) << c.name;
    }
}

// A refreshed description brings what its live unit has become into line:
// a vehicle's wreck and knocked-out states follow the hit points, the
// stance is the description's, a soldier carries the description's
// equipment (the same name keeps the unit he holds) and the unit starts
// unselected on this machine.
TEST_F(PlacedUnitTest, RefreshBringsWreckStanceEquipmentAndSelectionIntoLine)
{
    GWorld& world = WorldWithMap(64, 64);
    Prototypes.Add<GPEquipmentUnit>("units/Grenades.unit", 0.5f);
    GHeap<GWUnit>& units = world.GetPlacedUnits();
    GWUnit& tank = units[units.Add()];
    tank.Name = "units/Tank.unit";
    tank.Pos = GPoint2(10.0f, 10.0f);
    tank.Refresh();
    // Fetched once and used for all steps: a refresh changes the live unit in place, so the
    // pointer stays good through the loop.
    auto* vehicle = dynamic_cast<GVehicleUnit*>(tank.GetLiveUnit());
    ASSERT_NE(vehicle, nullptr);
    // The order matters, since each step starts from the state the one before left. 0.005 of 100
    // points is half a point and makes a wreck; 0.03 has to undo that. The limit for knocked out
    // lies between 0.04 and 0.06, and a wreck does not count as knocked out as well.
    const struct
    {
        float HP;
        bool Wreck;
        bool NonUsable;
    } steps[] = {
        {0.005f, true, false}, // below one of 100 hit points
        {0.03f, false, true},  // a wreck given hit points again, knocked out
        {0.5f, false, false},  // usable again
        {0.04f, false, true},  // knocked out
        {0.06f, false, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.HP);
        tank.HP = step.HP;
        tank.Refresh();
        EXPECT_EQ(vehicle->IsWreck, step.Wreck);
        EXPECT_EQ(vehicle->NonUsable, step.NonUsable);
        EXPECT_FALSE(vehicle->IsTemporaryWreck) << "a description makes no wreck that ends by itself";
    }

    GWUnit& soldier = units[units.Add()];
    soldier.Name = kRifleman;
    soldier.Pos = GPoint2(20.0f, 20.0f);
    soldier.Refresh();
    GUnit& man = *soldier.GetLiveUnit();
    // Set by hand so that the next refresh has a selection to clear.
    man.ClientSelection = 1;
    soldier.ActiveUnitState = UNITSTATE_LAY;
    soldier.OwnedGear = "units/Grenades.unit";
    soldier.Refresh();
    EXPECT_EQ(man.UnitStateProperties.ActiveState, UNITSTATE_LAY);
    EXPECT_EQ(man.ClientSelection, 0);
    EXPECT_STREQ(man.OwnedGear.CStr(), "units/Grenades.unit");
    // The index is remembered to tell a kept equipment unit from a newly made one, and to look for
    // it after it was dropped.
    const int32 carried = man.EquipmentUnitIdx;
    ASSERT_NE(world.GetUnit(carried), nullptr);
    // The link runs both ways: the soldier holds the equipment's index and the equipment names the
    // soldier as its owner.
    EXPECT_EQ(world.GetUnit(carried)->OwnerUnitIdx, man.WorldIdx);
    soldier.Refresh();
    EXPECT_EQ(man.EquipmentUnitIdx, carried) << "the same name keeps the unit carried";
    soldier.OwnedGear = "";
    soldier.Refresh();
    EXPECT_EQ(man.EquipmentUnitIdx, -1);
    EXPECT_EQ(world.GetUnit(carried), nullptr) << "the dropped equipment leaves the world";
    EXPECT_TRUE(man.OwnedGear.IsEmpty());
}

TEST_F(PlacedUnitTest, CreatedDescriptionsGetUniqueScriptNames)
{
    GWorld& world = WorldWithMap(64, 64);
    // The script name is the prototype's file name without folder and extension, followed by the
    // first free number for that name. The house therefore starts at 1 again after two tanks.
    const int32 a = world.CreateWUnit(0, "units/Tank.unit", GPoint2(5.0f, 5.0f), 0.0f, 1.0f);
    const int32 b = world.CreateWUnit(0, "units/Tank.unit", GPoint2(9.0f, 5.0f), 0.0f, 1.0f);
    const int32 house = world.CreateWUnit(1, "buildings/House.unit", GPoint2(30.0f, 30.0f), 0.0f, 1.0f);
    EXPECT_STREQ(world.GetPlacedUnits()[a].ScriptID.CStr(), "Tank #1");
    EXPECT_STREQ(world.GetPlacedUnits()[b].ScriptID.CStr(), "Tank #2");
    // For a building prototype the returned index belongs to the building heap; for other kinds it
    // belongs to the unit heap. Looking it up in the wrong one finds another description or none.
    EXPECT_STREQ(world.GetPlacedBuildings()[house].ScriptID.CStr(), "House #1");
    EXPECT_STREQ(world.GetUnit(world.GetPlacedUnits()[b].UnitIdx)->ScriptID.CStr(), "Tank #2");
    // An unknown prototype is refused with -1, so callers have to check the index before they use
    // it.
    EXPECT_EQ(world.CreateWUnit(0, "units/Ghost.unit", GPoint2(5.0f, 5.0f), 0.0f, 1.0f), -1);
}

TEST_F(PlacedUnitTest, CiviliansAreSharedAmongSourcePoints)
{
    // The share is the whole part of civilians divided by sources, but at least 1: 10 / 3 gives 3,
    // 10 / 20 would give 0 and becomes 1, 30 / 4 gives 7.
    struct Case
    {
        int sources, civilians, share;
    } cases[] = {{3, 10, 3}, {20, 10, 1}, {4, 30, 7}};
    for (const Case& c : cases)
    {
        Description.Archive = GAWorld();
        for (int i = 0; i < c.sources; ++i)
            Place("units/Source.unit", 2.0f + float(i), 2.0f);
        // Placed after the sources, which therefore hold slots 0 to sources - 1. It must not count
        // as a source: with it the first case would give 10 / 4 = 2, not 3.
        const int32 meeting = Place("units/Meeting.unit", 40.0f, 40.0f);
        Description.Archive.AMissionVariables.MaxNumberOfCivilsOnMap = c.civilians;
        ASSERT_TRUE(LoadDescription()) << Log();
        for (int i = 0; i < c.sources; ++i)
            EXPECT_EQ(static_cast<GBasePointUnit*>(LiveOf(i))->CivilianShare, c.share) << c.sources;
        EXPECT_EQ(static_cast<GBasePointUnit*>(LiveOf(meeting))->CivilianShare, 0);
    }
}

TEST_F(PlacedUnitTest, CoverPointsOnBlockedGroundAreRemoved)
{
    // The line at 20 blocks the first point at x = 10 and leaves the one at x = 40. The soldier
    // stands on the same blocked spot to show that the removal concerns cover points and not
    // whatever stands there.
    const int32 blocked = Place("units/Cover.unit", 10.0f, 10.0f);
    const int32 free = Place("units/Cover.unit", 40.0f, 10.0f);
    const int32 soldier = Place(kRifleman, 10.0f, 10.0f);
    Services.BlockedWestOf = 20.0f;

    // Without the soldier whose footprint is tested nothing is checked.
    ASSERT_TRUE(LoadDescription()) << Log();
    EXPECT_NE(LiveOf(blocked), nullptr);
    EXPECT_TRUE(LogHas("Cover points not checked: \"units/QZR - Infantry/Ranger.unit\" is missing"));

    // The same map is loaded again with the one missing prototype added, so the different outcome
    // is due to that alone.
    Prototypes.Add<GPInfantryUnit>(kRanger, 1.0f);
    ASSERT_TRUE(LoadDescription()) << Log();
    EXPECT_EQ(LiveOf(blocked), nullptr);
    EXPECT_NE(LiveOf(free), nullptr);
    EXPECT_NE(LiveOf(soldier), nullptr);
}

TEST_F(PlacedUnitTest, MusicIsPreloadedAndEnvironmentalSoundFollowsTheMission)
{
    Services.Sound = true;
    // Bits 4 and 1 together make 5. A mission without environmental sound clears bit 4 and has to
    // leave the other one, so 1 remains.
    Services.DeviceType = 4 | 1;
    GArray<GBaseString<char>>& playlist = Description.Archive.AMissionVariables.MusicPlaylist;
    playlist.Add("music/first.ogg");
    // This path climbs out of its folder and is refused. The track after it must still be
    // preloaded: one refused entry does not end the list.
    playlist.Add("../../outside.ogg");
    playlist.Add("music/second.ogg");
    ASSERT_TRUE(LoadDescription()) << Log();
    EXPECT_EQ(Services.Preloaded, (std::vector<std::string>{"music/first.ogg", "music/second.ogg"}));
    EXPECT_TRUE(LogHas("Music track \"../../outside.ogg\" refused"));
    EXPECT_EQ(Services.DeviceType, 1);

    // The services outlive the load, so this one starts from the 1 left above, and setting bit 4
    // gives 5 again.
    Description.Archive.AMissionVariables.EnvironmentalSoundFx = true;
    ASSERT_TRUE(LoadDescription()) << Log();
    EXPECT_EQ(Services.DeviceType, 5);
}

TEST_F(PlacedUnitTest, DocksStandOnTheHigherOfWaterAndGround)
{
    Prototypes.Add<GPDockUnit>("units/Dock.unit", 4.0f);
    GWorld& world = WorldWithMap(64, 64);
    // Ground is 2 everywhere; water is 5 in the west and -1 in the east. The docks stand at x = 10
    // and x = 50, well away from the border between the two.
    for (int z = 0; z < world.Heights.GetHeight(); ++z)
        for (int x = 0; x < world.Heights.GetWidth(); ++x)
        {
            world.Heights(x, z) = 2.0f;
            world.WaterHeights(x, z) = x < 32 ? 5.0f : -1.0f;
        }
    const int32 wet = world.CreateUnitForPlayer(0, "units/Dock.unit", GPoint3(10.0f, 0.0f, 10.0f), 0, 1, -1, "");
    const int32 dry = world.CreateUnitForPlayer(0, "units/Dock.unit", GPoint3(50.0f, 0.0f, 10.0f), 0, 1, -1, "");
    const int32 tank = world.CreateUnitForPlayer(0, "units/Tank.unit", GPoint3(10.0f, 0.0f, 10.0f), 0, 1, -1, "");
    // Reads the heights set above, so it has to come after them. The wet dock goes to the larger
    // of 5 and 2, the dry one to the larger of -1 and 2.
    world.UpdateDockHeights();
    EXPECT_FLOAT_EQ(world.GetUnit(wet)->Pos.y, 5.0f);
    EXPECT_FLOAT_EQ(world.GetUnit(dry)->Pos.y, 2.0f);
    // The tank shares the wet dock's spot and keeps its height of 0: the step moves docks and
    // leaves other units alone.
    EXPECT_FLOAT_EQ(world.GetUnit(tank)->Pos.y, 0.0f);
}

TEST_F(PlacedUnitTest, LoadingGivesBackUnusedPrototypesFirst)
{
    ASSERT_TRUE(LoadDescription()) << Log();
    // The description is empty, so the one unload comes from the load itself and not from any unit
    // in it.
    EXPECT_EQ(Prototypes.Unloads, 1);
}

TEST_F(PlacedUnitTest, TwoLoadsGiveTheSameWorld)
{
    // Eight units of two kinds for players 0 to 2, spread over the map. Odd numbers are tanks, so
    // the two records changed below are both tanks.
    for (int i = 0; i < 8; ++i)
        Place(i % 2 == 0 ? kRifleman : "units/Tank.unit", 3.0f + 7.0f * float(i), 60.0f - 6.0f * float(i), i % 3);
    Record(3).Dir = -2.5f;
    Record(5).HP = 0.4f;
    ASSERT_TRUE(LoadDescription()) << Log();
    // The hash is kept as a number because the next load replaces the world it was taken from.
    const uint64 first = WorldStateHash(World());
    ASSERT_TRUE(LoadDescription()) << Log();
    EXPECT_EQ(WorldStateHash(World()), first);
    // A change of one hundredth in one unit must change the hash. Without this check, equal hashes
    // above could also come from a hash that overlooks the units.
    Record(5).HP = 0.41f;
    ASSERT_TRUE(LoadDescription()) << Log();
    EXPECT_NE(WorldStateHash(World()), first);
}

// The authored maps with the authored unit files.
class AuthoredPlacedUnitsTest : public MapLoadTest
{
protected:
    void Started() override
    {
        MapLoadTest::Started();
        // Set before the registry is made, so that the unit files are looked up in these folders.
        UseScratchSearchPaths(Dir, {TESS_SOURCE_DIR "/data", TESS_BINARY_DIR "/data"});
        Registry = std::make_unique<GUnitPrototypeRegistry>(Engine);
        // Maps place no projectiles, only the guns' own load, and no
        // aircraft (they are flown in): the fake's handles count its
        // models, which must stay within the scene's prototypes.
        std::set<std::string> fired;
        // A pass of its own, since a projectile may stand before the gun that fires it in the
        // registry. The names have to be complete before the second pass decides which projectiles
        // to leave out.
        for (int i = 0; i < Registry->GetCount(); ++i)
            if (!Registry->GetPrototype(i)->IsAircraft())
                for (const GPGunner* gunner : Registry->GetPrototype(i)->Gunners)
                    for (const GBaseString<char>& projectile : gunner->ProjectileNames)
                        fired.insert(projectile.CStr());
        for (int i = 0; i < Registry->GetCount(); ++i)
        {
            const GPUnit* unit = Registry->GetPrototype(i);
            if ((unit->IsProjectile() && fired.count(unit->FileName.CStr()) == 0) || unit->IsAircraft())
                continue;
            // Nor equipment, mines, smoke or supply crates (dropped by a
            // rule), nor boats (the lake has only its ferry and docks):
            // what a map does not place.
            if (unit->IsEquipment() || unit->IsTankMine() || unit->IsWaster() || unit->UnitType == UNITTYPE_EQBOX ||
                unit->UnitType == UNITTYPE_BOAT)
                continue;
            // Units without a wreck model have an empty name there, which is skipped. Every model
            // gets the same gun nodes, whether its unit has that many guns or not.
            for (const GBaseString<char>* name : {&unit->ModelName, &unit->WreckModelName})
                if (!name->IsEmpty())
                    Engine.AddModel(name->CStr(), {"gun0h", "gun0v", "gun0m0", "gun0m1", "gun1m0"});
        }
        SetUnitPrototypes(Registry.get());
        // The flag, the landing zone, the ferry, the dock and the
        // transformer hut the skirmish map places, and one for each of the
        // carrier's, the supply truck's, the hangar's, the platform's and the
        // cover point's models the fake also counts: the scene holds as many
        // prototypes as the fake hands out handles.
        for (const char* model : {"models/buildings/flag.4dp", "models/buildings/landing_pad.4dp",
                                  "models/units/ferry.4dp", "models/buildings/dock.4dp",
                                  "models/buildings/transformer.4dp", "models/units/apc.4dp",
                                  "models/units/supply_truck.4dp", "models/buildings/hangar.4dp",
                                  "models/buildings/platform.4dp", "models/units/coverpoint.4dp"})
        {
            uint32 handle = 0;
            // Named in full because this class has an Engine of its own that hides the base's.
            // These models are loaded into the base's engine and must be released there.
            WorldTest::Engine->LoadModelPrototype(handle, model, 1.0f / 150.0f, nullptr, 0, false);
            // A handle is noted even if it stayed 0; TearDown passes over those.
            Padding.push_back(handle);
        }
    }
    void TearDown() override
    {
        // The order follows who uses whom: first Made, then the global pointer to the registry,
        // then the registry itself. The extra model handles are given back after that.
        Made.reset();
        SetUnitPrototypes(nullptr);
        Registry.reset();
        for (uint32 handle : Padding)
            if (handle != 0)
                WorldTest::Engine->ReleaseModelPrototype(handle);
        GetMissionVariables() = GMissionVariables();
        MapLoadTest::TearDown();
    }
    // The archive lies beside the map under the same name with another extension. False is
    // returned when either is missing, just as when the load itself fails. No callback for missing
    // assets is given, unlike in LoadDescription.
    bool LoadFromData(const char* mapName)
    {
        Renew();
        std::unique_ptr<GStream> map(GetFileSystem().OpenRead(mapName, nullptr));
        GBaseString<char> archiveName(mapName);
        archiveName.SetExtension("ma2");
        std::unique_ptr<GStream> text(GetFileSystem().OpenRead(archiveName.CStr(), nullptr));
        if (map == nullptr || text == nullptr)
            return false;
        GAWorld archive;
        archive.LoadFromStream(*text);
        return World().Load(map.get(), &archive, false, nullptr, nullptr, nullptr, nullptr);
    }

    // Declared before Registry, which is made with it, so it is destroyed after the registry.
    FakeUnitEngine Engine;
    std::unique_ptr<GUnitPrototypeRegistry> Registry;
    std::vector<uint32> Padding;
};

TEST_F(AuthoredPlacedUnitsTest, SkirmishForcesOfBothPlayersComeAlive)
{
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    GWorld& world = World();
    const GHeap<GWUnit>& units = world.GetPlacedUnits();
    int infantry[2] = {}, vehicles[2] = {}, carried[2] = {};
    // Starting from -1 gives the first used slot; free slots are passed over and a negative index
    // ends the walk.
    for (int i = units.FindNextUsed(-1); i >= 0; i = units.FindNextUsed(i))
    {
        const GWUnit& description = units[i];
        const GUnit* live = world.GetUnit(description.UnitIdx);
        // Stops the test here, since the unit is used right below.
        ASSERT_NE(live, nullptr) << description.Name.CStr();
        // The player is an index into the arrays of two, so any other value has to end the test
        // before the counting.
        ASSERT_TRUE(description.Player == 0 || description.Player == 1);
        EXPECT_EQ(live->Player, description.Player);
        // Everything but the lake crossing's ferry stands on land.
        if (description.Name.CompareCStr("units/QZR - Watercraft/Ferry.unit", false) != 0)
        {
            EXPECT_GT(world.GetGroundHeight(live->Pos.x, live->Pos.z), world.GetWaterHeight(live->Pos.x, live->Pos.z))
                << description.ScriptID.CStr() << " stands in water";
        }
        // A carried soldier has a description of his own, so he is counted here as infantry and
        // once more in carried through his container.
        infantry[description.Player] += description.IsInfantry() ? 1 : 0;
        vehicles[description.Player] += description.IsVehicle() ? 1 : 0;
        if (description.GetStoredUnitCount() > 0)
        {
            carried[description.Player] += description.GetStoredUnitCount();
            EXPECT_TRUE(description.Name.CompareCStr("units/QZR - Vehicles/Truck.unit", false) == 0 ||
                        description.Name.CompareCStr("units/QZR - Vehicles/Tank.unit", false) == 0)
                << description.Name.CStr();
            // The live container carries the described units, in order.
            const auto& container = static_cast<const GContainerUnit&>(*live);
            // Asserted before the loop, because it uses one position for both lists.
            ASSERT_EQ(container.StoredUnits.GetCount(), description.GetStoredUnitCount());
            for (int32 s = 0; s < description.GetStoredUnitCount(); ++s)
            {
                EXPECT_EQ(units[description.GetStoredUnitIdx(s)].Pos.x, description.Pos.x);
                // The two lists hold different numbers: the description stores slots of placed
                // units, the live container stores live indices. UnitIdx leads from the first to
                // the second.
                EXPECT_EQ(container.StoredUnits[s].Idx, units[description.GetStoredUnitIdx(s)].UnitIdx);
            }
        }
    }
    // Each side's force; the first side also has the lake crossing's ferry
    // and tank with its crew of three.
    for (int p = 0; p < 2; ++p)
    {
        // The first side's surplus is the lake crossing: 14 - 11 = 3 for the tank's crew, 5 - 3 =
        // 2 vehicles for ferry and tank, and the same crew again in 8 - 5 = 3 carried.
        EXPECT_EQ(infantry[p], p == 0 ? 14 : 11) << p;
        EXPECT_EQ(vehicles[p], p == 0 ? 5 : 3) << p;
        EXPECT_EQ(carried[p], p == 0 ? 8 : 5) << p;
    }
    // Two houses, three capture flags, four landing zones, the lake's two
    // docks and the two transformer huts.
    ASSERT_EQ(world.GetPlacedBuildings().GetUsedCount(), 13);
    // Script names follow the world's unique-name rule.
    EXPECT_STREQ(units[0].ScriptID.CStr(), "Ranger #1");
    EXPECT_STREQ(units[1].ScriptID.CStr(), "Ranger #2");
    EXPECT_STREQ(world.GetPlacedBuildings()[1].ScriptID.CStr(), "house #2");

    // The load below renews the world, so the references world and units must not be used after
    // it; the last check asks World() again.
    const uint64 first = WorldStateHash(world);
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    EXPECT_EQ(WorldStateHash(World()), first);
}

// A case before this one in the process played a map through the game
// parts and took them back: nothing of them is left to preload the race
// units (aircraft among them) through these prototypes, whose engine has
// none of those models, and the skirmish comes alive as when run alone.
TEST_F(AuthoredPlacedUnitsTest, TheSkirmishLoadsAfterTheGamePartsAreTakenBack)
{
    // Done inside the test, so that it does not depend on which case ran before it in the process.
    InstallGameParts();
    RemoveGameParts();
    EXPECT_EQ(GetRaceUnitPreload(), nullptr);
    for (uint32 tag : {GStream::MakeTag("GRPH"), GStream::MakeTag("AIGP"), GStream::MakeTag("AIG2"),
                       GStream::MakeTag("AIG3")})
        EXPECT_EQ(GetMapSectionReader(tag), nullptr) << tag;
    // The groups are back to the kind that does nothing, which a load can call without any AI
    // installed.
    EXPECT_NE(dynamic_cast<GAIGroupsWithoutAI*>(&GetAIGroups()), nullptr);
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    EXPECT_GT(World().GetPlacedUnits().GetUsedCount(), 0);
}

// Once a map's units are alive their links are drawn: the AI groups take
// their members as the last step.
TEST_F(AuthoredPlacedUnitsTest, LoadingAMapLinksItsUnits)
{
    class CountingGroups : public GAIGroupsWithoutAI
    {
    public:
        void InitializeGroups() override { ++Initialized; }
        int Initialized = 0;
    } groups;
    SetAIGroups(&groups);
    // The result is kept and checked later: a failed ASSERT_TRUE returns at once, and the global
    // pointer would then still lead to the local groups after they are gone.
    const bool loaded = LoadFromData(MapContent::kScenarioMaps[0]);
    SetAIGroups(nullptr);
    ASSERT_TRUE(loaded) << Log();
    // Exactly one call: none would leave the groups without members, and a second would mean the
    // step runs again within a single load.
    EXPECT_EQ(groups.Initialized, 1);
}

TEST_F(AuthoredPlacedUnitsTest, ScenarioMapPlacesUnitsOfBothSides)
{
    ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
    GWorld& world = World();
    // The player's patrol and truck, his commander and supply truck, the
    // enemy's gun, and the seven members of the enemy's AI groups; the held
    // house and the player's landing zone.
    EXPECT_EQ(world.GetPlacedUnits().GetUsedCount(), 13);
    EXPECT_EQ(world.GetPlacedBuildings().GetUsedCount(), 2);
    // 13 units and 2 buildings make 15, so each description has its live unit and the load adds
    // nothing beyond them.
    EXPECT_EQ(world.UnitHeap.GetUsedCount(), 15);
}
