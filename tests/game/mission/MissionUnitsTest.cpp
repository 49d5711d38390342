// The services on live units: filters, members and conditions.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "MissionTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/LogicSelection.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/map/Locations.h"
#include "game/world/map/MissionVariables.h"

using namespace Script;

namespace
{
// Three prototypes by file name.
class Prototypes : public GIUnitPrototypes
{
public:
    // Keys keep the exact spelling given here, and Create must use the same one. The first three
    // prototypes keep the unit type they were constructed with, while the van gets the type that
    // the media van test depends on.
    Prototypes()
    {
        Add(new GPInfantryUnit(), "units/Rifleman.unit");
        Add(new GPVehicleUnit(), "units/Tank.unit");
        Add(new GPBuildingUnit(), "buildings/House.unit");
        Add(new GPVehicleUnit(), "units/Media Van.unit")->UnitType = UNITTYPE_MEDIAVAN;
        // Voiced units: soldiers and vehicles that carry them.
        Voice(Add(new GPInfantryUnit(), "units/Ranger.unit"), SVUNIT_RANGER, UNITTYPE_RANGER);
        Voice(Add(new GPInfantryUnit(), "units/Medic.unit"), SVUNIT_MEDIC, UNITTYPE_MEDIC);
        Voice(Add(new GPInfantryUnit(), "units/Crew.unit"), SVUNIT_SOLDIER, UNITTYPE_CREW);
        Carrier(Add(new GPVehicleUnit(), "units/Battle Tank.unit"), SVUNIT_TANK, UNITTYPE_TANK);
        Carrier(Add(new GPVehicleUnit(), "units/Truck.unit"), SVUNIT_LIGHTVEHICLE, UNITTYPE_APC);
    }
    // Gives back the one reference each prototype got from new. The names in the constructor are
    // all different, so no map entry replaces another and none is missed.
    ~Prototypes() override
    {
        for (auto& entry : ByName)
            entry.second->Release();
    }
    // Looks up the exact name, case included, and answers null for an unknown one; the two flags
    // make no difference here. The tests that ignore case therefore exercise the mission's own
    // comparison of names, not this lookup.
    GPUnit* FindPrototype(const char* fileName, bool, bool) override
    {
        auto found = ByName.find(fileName);
        return found == ByName.end() ? nullptr : found->second;
    }

private:
    // Sets the faction, voice and unit type that decide whose recordings a unit uses. It hands the
    // prototype back so that Carrier can go on with it.
    static GPUnit* Voice(GPUnit* prototype, GSpeechVoiceUnit voice, GUnitType type)
    {
        prototype->VoiceFaction = SVFACT_QZR;
        prototype->VoiceUnit = voice;
        prototype->UnitType = type;
        return prototype;
    }
    static void Carrier(GPUnit* prototype, GSpeechVoiceUnit voice, GUnitType type)
    {
        // The static cast holds only because the constructor passes nothing but GPVehicleUnit
        // objects to Carrier. Room for 4 infantry is enough for the two passengers the speech test
        // puts aboard.
        auto* vehicle = static_cast<GPVehicleUnit*>(Voice(prototype, voice, type));
        vehicle->StorageCapacity = 4;
        vehicle->StorageType = STORAGETYPE_INFANTRY;
    }
    // Registers a prototype under its file name, which is also the text that script type names are
    // compared with. The 100 hit points set here are what a new rifleman reports through member 3.
    GPUnit* Add(GPUnit* prototype, const char* name)
    {
        prototype->FileName = name;
        prototype->UnitSize = 2.0f;
        prototype->HP = 100.0f;
        ByName[name] = prototype;
        return prototype;
    }
    std::map<std::string, GPUnit*> ByName;
};

class MissionUnitsTest : public MissionTest
{
protected:
    void Started() override
    {
        MissionTest::Started();
        // Installs the address of a fixture member, so TearDown has to take it out again before
        // the fixture is destroyed.
        SetUnitPrototypes(&Known);
    }
    void TearDown() override
    {
        // The mission and its logic go first, while the prototypes can still be found; only then
        // is the pointer to Known withdrawn.
        MissionTest::TearDown();
        SetUnitPrototypes(nullptr);
    }
    // Places a unit on the ground plane, the second coordinate being z, and returns its index in
    // the world. Tests check that the index is not below 0 before they rely on it.
    int32 Create(const char* name, float x, float z, int32 player)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        return World().CreateUnit(descriptor);
    }
    // A square location from (x0, z0) to (x1, z1) with the filter byte.
    int32 AddLocation(float x0, float z0, float x1, float z1, uint8 filter)
    {
        GWorld& world = World();
        const int32 index = world.Locations.Add();
        for (const GPoint2& corner : {GPoint2(x0, z0), GPoint2(x1, z0), GPoint2(x1, z1), GPoint2(x0, z1)})
        {
            // The corners are added in order around the square. Each vertex names its location and
            // the location lists the vertex, so both directions of the link have to be filled in.
            const int32 v = world.LocationVertices.Add();
            world.LocationVertices[v].Location = index;
            world.LocationVertices[v].X = corner.x;
            world.LocationVertices[v].Z = corner.y;
            world.Locations[index].Vertices.Add(v);
        }
        world.Locations[index].Kind = filter;
        // Edges are derived from the vertex list, so this has to wait until all four corners are
        // in place.
        GLocationRecords::BuildEdges(world.Locations[index], world.LocationVertices);
        return index;
    }
    Prototypes Known;
};

// Runs one table through FilterUnits. Filter 0 compares the kind of unit, filter 1 the owning
// player, and filter 2 a prototype name picked by its index in ScriptNames2. Units that pass keep
// their order in the input list.
TEST_F(MissionUnitsTest, FiltersKeepMatchingUnitsAndRefuseBadLists)
{
    GMission& mission = MakeMission();
    const int32 rifleman = Create("units/Rifleman.unit", 40, 40, 0);
    const int32 tank = Create("units/Tank.unit", 60, 40, 1);
    const int32 house = Create("buildings/House.unit", 80, 40, 1);
    ASSERT_GE(house, 0);
    // Spelled in capitals although the prototype is "units/Tank.unit", so the match at index 0
    // succeeds only if case is ignored.
    World().ScriptNames2.Add(GBaseString<char>("UNITS/TANK.UNIT"));
    World().ScriptNames2.Add(GBaseString<char>(""));
    const std::vector<int> all = {rifleman, tank, house};
    struct Case
    {
        const char* What;
        uint32 Filter;
        int32 Value;
        // False turns the test round: with vehicles as the kind, the tank drops out and the
        // rifleman and the house stay.
        bool Matching;
        std::vector<int> Units;
        int Result;
        std::vector<int> Kept;
    };
    // The bad values pin the limits: kind 4 is refused, as are players 12 and -1, and name index 2
    // lies just past the two names added above. Each failure has its own code, so a script can
    // tell a wrong player from a wrong unit or a wrong name.
    const std::vector<Case> cases = {
        {"infantry", 0, 0, true, all, OK, {rifleman}},
        {"not vehicles", 0, 1, false, all, OK, {rifleman, house}},
        {"buildings", 0, 3, true, all, OK, {house}},
        {"kind 4", 0, 4, true, all, PARAM_Fail_InvalidValue, {}},
        {"player 1", 1, 1, true, all, OK, {tank, house}},
        {"player 12", 1, 12, true, all, PARAM_Fail_InvalidVariableIndex, {}},
        {"player -1", 1, -1, true, all, PARAM_Fail_InvalidVariableIndex, {}},
        {"prototype name, case ignored", 2, 0, true, all, OK, {tank}},
        {"empty prototype name", 2, 1, true, all, PARAM_Fail_InvalidVariableIndex, {}},
        {"name outside the list", 2, 2, true, all, PARAM_Fail_InvalidUnitTypeIndex, {}},
        {"a unit no longer used", 0, 0, true, {rifleman, 77}, PARAM_Fail_InvalidUnitIndex, {}},
    };
    for (const Case& c : cases)
    {
        // A fresh list for each row. In the last row the valid rifleman comes before the unused
        // unit 77, and the result must still be empty: a failure hands out no partial list.
        std::vector<int> kept;
        EXPECT_EQ(mission.FilterUnits(c.Filter, c.Value, c.Matching, c.Units, kept), c.Result) << c.What;
        EXPECT_EQ(kept, c.Kept) << c.What;
    }
}

TEST_F(MissionUnitsTest, MembersAndConditionsOfUnits)
{
    GMission& mission = MakeMission();
    const int32 unit = Create("units/Rifleman.unit", 40, 40, 3);
    ASSERT_GE(unit, 0);
    sValue value;
    // Member 3 reads the hit points as a whole number, here the 100 that Add gave the prototype;
    // member 5 reads the owner, typed as a player and not as an integer.
    ASSERT_EQ(mission.GetMember(VT_Unit, unit, 3, value), OK);
    EXPECT_EQ(value, sValue::Make(VT_Int, 100));
    ASSERT_EQ(mission.GetMember(VT_Unit, unit, 5, value), OK);
    EXPECT_EQ(value, sValue::Make(VT_Player, 3));
    struct Bad
    {
        int32 Member;
        bool Write;
        sValue Value;
        int Result;
    };
    // Reading and writing are refused separately. Member 1 is an invalid index when read but "not
    // implemented" when written. Members 6 and 13 exist, so only the type of the value is wrong: 6
    // wants a point, 13 a boolean.
    for (const Bad& b : std::vector<Bad>{{17, false, {}, PARAM_Fail_InvalidMemberIndex},
                                         {1, false, {}, PARAM_Fail_InvalidMemberIndex},
                                         {1, true, sValue::Make(VT_Int, 0), Fail_NotImplemented},
                                         {11, true, sValue::Make(VT_Bool, 1), PARAM_Fail_InvalidMemberIndex},
                                         {6, true, sValue::Make(VT_Int, 1), PARAM_Fail_InvalidValueType},
                                         {13, true, sValue::Point(1, 2), PARAM_Fail_InvalidValueType}})
    {
        const int result = b.Write ? mission.SetMember(VT_Unit, unit, b.Member, b.Value)
                                   : mission.GetMember(VT_Unit, unit, b.Member, value);
        EXPECT_EQ(result, b.Result) << b.Member << (b.Write ? " written" : " read");
    }
    // A point moves the unit at once; its height stays.
    const float height = World().GetUnit(unit)->Pos.y;
    // The point's two parts go to x and z. The comparisons below are exact, so the position must
    // be stored as given, without rounding or snapping.
    ASSERT_EQ(mission.SetMember(VT_Unit, unit, 6, sValue::Point(70.0f, 90.0f)), OK);
    EXPECT_EQ(World().GetUnit(unit)->Pos.x, 70.0f);
    EXPECT_EQ(World().GetUnit(unit)->Pos.z, 90.0f);
    EXPECT_EQ(World().GetUnit(unit)->Pos.y, height);
    ASSERT_EQ(mission.SetMember(VT_Unit, unit, 13, sValue::Make(VT_Bool, 1)), OK);
    ASSERT_EQ(mission.GetMember(VT_Unit, unit, 13, value), OK);
    EXPECT_EQ(value.Data, 1);
    // Crossing the terrain edge: allowed, the edge stops blocking the unit;
    // taken back, a unit clear of the edge is bound by it again.
    GUnit& soldier = *World().GetUnit(unit);
    // Bit 0 of the movement mask is the one watched below: it must be clear once member 14 is set
    // and back again once the permission is withdrawn.
    soldier.InitMovementMask(1);
    ASSERT_EQ(mission.SetMember(VT_Unit, unit, 14, sValue::Make(VT_Bool, 1)), OK);
    ASSERT_EQ(mission.GetMember(VT_Unit, unit, 14, value), OK);
    EXPECT_EQ(value.Data, 1);
    EXPECT_EQ(soldier.MovementMask & 1, 0);
    ASSERT_EQ(mission.SetMember(VT_Unit, unit, 14, sValue::Make(VT_Bool, 0)), OK);
    EXPECT_FALSE(soldier.CanMoveOn_VB_TERRAIN_EDGE_Flag);
    EXPECT_EQ(soldier.MovementMask & 1, 1);
    // At (70, 90) the soldier is clear of the edge, so taking the permission back binds him at
    // once and counts him as inside the playable area.
    EXPECT_TRUE(soldier.InsidePlayableArea);

    const sValue none;
    // Condition 12 asks whether the unit belongs to the player. The unit is owned by 3, so 3 is
    // true and 2 is false, while 12 is no player at all and gives an error instead of false.
    EXPECT_EQ(mission.TestCondition(12, sValue::Make(VT_Unit, unit), sValue::Make(VT_Player, 3), nullptr),
              COND_OK_True);
    EXPECT_EQ(mission.TestCondition(12, sValue::Make(VT_Unit, unit), sValue::Make(VT_Player, 2), nullptr),
              COND_OK_False);
    EXPECT_EQ(mission.TestCondition(12, sValue::Make(VT_Unit, unit), sValue::Make(VT_Player, 12), nullptr),
              PARAM_Fail_InvalidVariableIndex);
    EXPECT_EQ(mission.TestCondition(15, sValue::Make(VT_Unit, unit), none, nullptr), COND_OK_True);
    // The unit still has its slot, yet condition 15 turns false as soon as it is dying.
    World().GetUnit(unit)->Dying = true;
    EXPECT_EQ(mission.TestCondition(15, sValue::Make(VT_Unit, unit), none, nullptr), COND_OK_False);
    // Index 50 holds no unit. Condition 15 answers false for it and not with an index error, so a
    // script can go on asking about a unit that is gone.
    EXPECT_EQ(mission.TestCondition(15, sValue::Make(VT_Unit, 50), none, nullptr), COND_OK_False);
}

// Conditions 14, 18, 19, 21 and 22 share one notion of a unit that counts. Those that do not count
// are left out before the question is asked, so they can neither fulfil a condition nor spoil it.
TEST_F(MissionUnitsTest, LocationConditionsCountOnlyConsideredUnits)
{
    GMission& mission = MakeMission();
    // Both locations cover the same square from 30 to 50 and differ only in the filter byte, so
    // any difference between their results comes from the filter.
    const int32 ground = AddLocation(30, 30, 50, 50, GLocationRecords::kGroundUnits);
    const int32 air = AddLocation(30, 30, 50, 50, GLocationRecords::kAirUnits);
    const int32 inside = Create("units/Rifleman.unit", 40, 40, 1);
    const int32 outside = Create("units/Rifleman.unit", 80, 80, 1);
    const int32 hidden = Create("units/Rifleman.unit", 41, 41, 1);
    const int32 dying = Create("units/Rifleman.unit", 42, 42, 1);
    const int32 flying = Create("units/Tank.unit", 43, 43, 2);
    const int32 abandoned = Create("units/Tank.unit", 44, 44, 2);
    ASSERT_GE(abandoned, 0);
    // Each flag takes one unit out of the count for a reason of its own. All four of these units
    // stand inside the square, so their position cannot explain a miss.
    World().GetUnit(hidden)->Hidden = true;
    World().GetUnit(dying)->Dying = true;
    World().GetUnit(flying)->InTheAir = true;
    World().GetUnit(abandoned)->Abandoned = true;
    auto unit = [](int32 i) { return sValue::Make(VT_Unit, i); };
    auto location = [](int32 i) { return sValue::Make(VT_Location, i); };
    auto player = [](int32 i) { return sValue::Make(VT_Player, i); };
    const std::vector<int> none;
    // Both units stand inside but neither counts, so this list must give the same answers as an
    // empty one.
    const std::vector<int> hiddenOnly = {hidden, dying};
    const std::vector<int> mixed = {inside, outside};
    // The hidden unit adds nothing: only the visible one is judged, and it is inside.
    const std::vector<int> insideOnly = {inside, hidden};
    // The valid unit comes first on purpose. Condition 19 finds it inside and is true before it
    // reaches 999; condition 18 has to look at the whole list, meets 999 and fails with an index
    // error.
    const std::vector<int> stale = {inside, 999};
    struct Case
    {
        const char* What;
        uint32 Kind;
        sValue P0, P1;
        const std::vector<int>* List;
        int Result;
    };
    // 14 judges one unit, 18 and 19 a list, 21 and 22 a player's units. 18 and 22 ask for all and
    // are true when nothing counts; 19 and 21 ask for at least one and are then false. Player 2
    // shows it: one tank flies and the other is abandoned, so 22 is true over nothing. When both
    // parameters of 14 are bad, the location's error is the one reported.
    const std::vector<Case> cases = {
        {"14 inside", 14, unit(inside), location(ground), nullptr, COND_OK_True},
        {"14 outside", 14, unit(outside), location(ground), nullptr, COND_OK_False},
        {"14 hidden does not count", 14, unit(hidden), location(ground), nullptr, COND_OK_False},
        {"14 ground unit, air filter", 14, unit(inside), location(air), nullptr, COND_OK_False},
        {"14 air unit, air filter", 14, unit(flying), location(air), nullptr, COND_OK_True},
        {"14 bad location first", 14, unit(999), location(7), nullptr, PARAM_Fail_InvalidLocationIndex},
        {"14 bad unit", 14, unit(999), location(ground), nullptr, PARAM_Fail_InvalidUnitIndex},
        {"18 empty list", 18, {}, location(ground), &none, COND_OK_True},
        {"19 empty list", 19, {}, location(ground), &none, COND_OK_False},
        {"18 none considered", 18, {}, location(ground), &hiddenOnly, COND_OK_True},
        {"19 none considered", 19, {}, location(ground), &hiddenOnly, COND_OK_False},
        {"18 one outside", 18, {}, location(ground), &mixed, COND_OK_False},
        {"19 one inside", 19, {}, location(ground), &mixed, COND_OK_True},
        {"18 every considered inside", 18, {}, location(ground), &insideOnly, COND_OK_True},
        {"19 unit no longer used", 19, {}, location(ground), &stale, COND_OK_True},
        {"18 unit no longer used", 18, {}, location(ground), &stale, PARAM_Fail_InvalidUnitIndex},
        {"21 some of player 1", 21, player(1), location(ground), nullptr, COND_OK_True},
        {"22 not every unit of player 1", 22, player(1), location(ground), nullptr, COND_OK_False},
        {"22 abandoned and flying skipped", 22, player(2), location(ground), nullptr, COND_OK_True},
        {"21 player without units", 21, player(5), location(ground), nullptr, COND_OK_False},
        {"22 player without units", 22, player(5), location(ground), nullptr, COND_OK_True},
        {"21 bad location", 21, player(1), location(-1), nullptr, PARAM_Fail_InvalidLocationIndex},
        {"22 player 12", 22, player(12), location(ground), nullptr, PARAM_Fail_InvalidVariableIndex},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mission.TestCondition(c.Kind, c.P0, c.P1, c.List), c.Result) << c.What;

    // Starts with a stray entry to prove that the list is replaced and not added to.
    std::vector<int> units = {77};
    ASSERT_EQ(mission.CollectUnitsInLocation(ground, false, units), OK);
    EXPECT_EQ(units, std::vector<int>({inside}));
    // With the flag set, dying and abandoned units are collected as well. The result follows the
    // order in which the units were created.
    ASSERT_EQ(mission.CollectUnitsInLocation(ground, true, units), OK);
    EXPECT_EQ(units, std::vector<int>({inside, dying, abandoned})) << "hidden and flying units still not";
    // Only locations 0 and 1 exist, so 9 is refused.
    EXPECT_EQ(mission.CollectUnitsInLocation(9, false, units), PARAM_Fail_InvalidLocationIndex);
}

// Conditions 13 and 23 compare a prototype's file name with an entry of ScriptNames2, 13 for the
// unit itself and 23 for the equipment it carries. Condition 25 asks whether one of a player's
// units has a recent script attack frame.
TEST_F(MissionUnitsTest, PrototypeEquipmentAndAttackConditions)
{
    GMission& mission = MakeMission();
    const int32 rifleman = Create("units/Rifleman.unit", 40, 40, 1);
    const int32 house = Create("buildings/House.unit", 60, 60, 1);
    ASSERT_GE(house, 0);
    // Unit-type names come from the map's "SCUT" list; "SCEN" holds the
    // effect names and must not be read for them.
    World().ScriptNames.Add(GBaseString<char>("units/Rifleman.unit"));
    // Two names here against one in ScriptNames: index 1 means the house only in this list, so
    // reading the wrong list would break the rows that use type 1.
    World().ScriptNames2.Add(GBaseString<char>("UNITS/RIFLEMAN.UNIT"));
    World().ScriptNames2.Add(GBaseString<char>("buildings/house.unit"));
    // The house merely serves as something to carry. Condition 23 follows this index to the
    // carried unit and compares that unit's name, not the rifleman's.
    World().GetUnit(rifleman)->EquipmentUnitIdx = house;
    World().GetUnit(house)->LastScriptAttackFrame = Logic->GetFrame() - 60;
    auto unit = [](int32 i) { return sValue::Make(VT_Unit, i); };
    auto type = [](int32 i) { return sValue::Make(VT_Int, i); };
    const sValue none;
    struct Case
    {
        const char* What;
        uint32 Kind;
        sValue P0, P1;
        int Result;
    };
    // Index 2 is just past the two names and fails, where a wrong but existing name is merely
    // false. A unit without equipment is false as well, not an error. For player 12, condition 25
    // reports an invalid value, unlike condition 12, which reports an invalid variable index.
    const std::vector<Case> cases = {
        {"13 same name, case ignored", 13, unit(rifleman), type(0), COND_OK_True},
        {"13 other name", 13, unit(rifleman), type(1), COND_OK_False},
        {"13 name outside the list", 13, unit(rifleman), type(2), PARAM_Fail_InvalidUnitTypeIndex},
        {"13 bad unit", 13, unit(500), type(0), PARAM_Fail_InvalidUnitIndex},
        {"23 carried equipment", 23, unit(rifleman), type(1), COND_OK_True},
        {"23 without equipment", 23, unit(house), type(1), COND_OK_False},
        {"25 attacked 60 frames ago", 25, sValue::Make(VT_Player, 1), none, COND_OK_True},
        {"25 nobody attacked", 25, sValue::Make(VT_Player, 0), none, COND_OK_False},
        {"25 player 12", 25, sValue::Make(VT_Player, 12), none, PARAM_Fail_InvalidValue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mission.TestCondition(c.Kind, c.P0, c.P1, nullptr), c.Result) << c.What;
    // One frame past the limit: 60 frames ago still counts, 61 no longer does.
    World().GetUnit(house)->LastScriptAttackFrame = Logic->GetFrame() - 61;
    EXPECT_EQ(mission.TestCondition(25, sValue::Make(VT_Player, 1), none, nullptr), COND_OK_False);
}

TEST_F(MissionUnitsTest, BehaviourHoldFireCoverSearchOwnerAndExperienceMembers)
{
    GMission& mission = MakeMission();
    const int32 index = Create("units/Rifleman.unit", 40, 40, 3);
    ASSERT_GE(index, 0);
    GUnit& unit = *World().GetUnit(index);
    // One write and the value that must be read back afterwards, which after a refused write is
    // the value from before.
    struct Write
    {
        int32 Member;
        sValue Value;
        int Result;
        sValue Read;
    };
    // The rows run in order on the same unit and build on each other. The integer offered to
    // member 7 is refused and leaves the 2 of the row above; player 12 is refused and leaves owner
    // 3, and then 4 is accepted. Member 0 takes the write of 50 without an error, yet still reads
    // 0 for this rifleman.
    const std::vector<Write> writes = {
        {7, sValue::Make(20, 2), OK, sValue::Make(20, 2)},
        {7, sValue::Make(VT_Int, 2), PARAM_Fail_InvalidValueType, sValue::Make(20, 2)},
        {8, sValue::Make(VT_Bool, 1), OK, sValue::Make(VT_Bool, 1)},
        {12, sValue::Make(VT_Bool, 0), OK, sValue::Make(VT_Bool, 0)},
        {5, sValue::Make(VT_Player, 12), PARAM_Fail_InvalidVariableIndex, sValue::Make(VT_Player, 3)},
        {5, sValue::Make(VT_Player, 4), OK, sValue::Make(VT_Player, 4)},
        {3, sValue::Make(VT_Int, 40), OK, sValue::Make(VT_Int, 40)},
        {0, sValue::Make(VT_Int, 50), OK, sValue::Make(VT_Int, 0)},
    };
    for (const Write& w : writes)
    {
        EXPECT_EQ(mission.SetMember(VT_Unit, index, w.Member, w.Value), w.Result) << "member " << w.Member;
        sValue read;
        ASSERT_EQ(mission.GetMember(VT_Unit, index, w.Member, read), OK) << "member " << w.Member;
        EXPECT_EQ(read, w.Read) << "member " << w.Member;
    }
    // Checks the unit itself, so that members 8 and 12 are known to reach its fields and not just
    // to repeat what was written.
    EXPECT_TRUE(unit.HoldFire);
    EXPECT_FALSE(unit.EnableSearchCover);

    // Experience never falls; a gain of less than 1 is nothing.
    unit.XP = 120.0f;
    // 100 is below the 120 already held, so the call succeeds and changes nothing.
    ASSERT_EQ(mission.SetMember(VT_Unit, index, 16, sValue::Make(VT_Int, 100)), OK);
    EXPECT_EQ(unit.XP, 120.0f);
    ASSERT_EQ(mission.SetMember(VT_Unit, index, 16, sValue::Make(VT_Int, 150)), OK);
    // The write asks for a gain of 30. The check is a lower bound, so it does not demand exactly
    // 150.
    EXPECT_GE(unit.XP, 150.0f);

    // An abandoned unit answers for the player who last held it, or 11.
    sValue read;
    unit.Abandoned = true;
    // With no earlier holder on record the answer falls back to 11, although the unit's owner was
    // set to 4 above.
    unit.LastControllingPlayer = -1;
    ASSERT_EQ(mission.GetMember(VT_Unit, index, 5, read), OK);
    EXPECT_EQ(read, sValue::Make(VT_Player, 11));
    unit.LastControllingPlayer = 2;
    ASSERT_EQ(mission.GetMember(VT_Unit, index, 5, read), OK);
    EXPECT_EQ(read, sValue::Make(VT_Player, 2));

    // Lying: the stance, not while it changes.
    unit.UnitStateProperties.ActiveState = UNITSTATE_LAY;
    ASSERT_EQ(mission.GetMember(VT_Unit, index, 10, read), OK);
    EXPECT_EQ(read, sValue::Make(VT_Bool, 1));
    // The active state is still lying; the change in progress alone makes the member read false.
    unit.UnitStateProperties.StateChanging = true;
    ASSERT_EQ(mission.GetMember(VT_Unit, index, 10, read), OK);
    EXPECT_EQ(read, sValue::Make(VT_Bool, 0));
}

// A script's named unit reference is bound to the first unit whose script
// name matches exactly (case counts); none matching binds -1.
TEST_F(MissionUnitsTest, NamedUnitReferencesBindByScriptName)
{
    GMission& mission = MakeMission();
    const int32 first = Create("units/Rifleman.unit", 40, 40, 0);
    const int32 second = Create("units/Rifleman.unit", 44, 40, 0);
    ASSERT_GE(second, 0);
    World().GetUnit(first)->ScriptID = "Scout";
    World().GetUnit(second)->ScriptID = "Commander";
    // Asks for the second unit first: the search must pass over a unit whose name differs, not
    // simply return the first one.
    EXPECT_EQ(mission.FindNamed(VT_Unit, "Commander"), second);
    EXPECT_EQ(mission.FindNamed(VT_Unit, "Scout"), first);
    EXPECT_EQ(mission.FindNamed(VT_Unit, "commander"), -1);
    EXPECT_EQ(mission.FindNamed(VT_Unit, "Nobody"), -1);
}

TEST_F(MissionUnitsTest, OnlyTheLocalPlayersLivingUnitsChatterWhenDue)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    const int32 own = Create("units/Rifleman.unit", 40, 40, 0);
    const int32 other = Create("units/Rifleman.unit", 50, 40, 1);
    const int32 dying = Create("units/Rifleman.unit", 60, 40, 0);
    const int32 later = Create("units/Rifleman.unit", 70, 40, 0);
    ASSERT_GE(later, 0);
    // Frame 0 makes these three due at once, so only ownership and life decide which of them is
    // scheduled again.
    for (int32 unit : {own, other, dying})
        World().GetUnit(unit)->NextIdleSpeechFrame = 0;
    World().GetUnit(dying)->Dying = true;
    World().GetUnit(later)->NextIdleSpeechFrame = 500;
    // Taken after the setup, so that only the update below could change it.
    const uint64 hash = Logic->HashState();
    // The lower bound checked below is 60 seconds of 20 frames, or 1200 frames. The unit due at
    // 500 must keep exactly that number, which shows that a turn is not renewed before it comes.
    mission.UpdatePerFrame();
    // The one due unit of the local player is scheduled again (one to two
    // minutes on); the others keep their turn.
    EXPECT_GE(World().GetUnit(own)->NextIdleSpeechFrame, 60 * 20);
    EXPECT_EQ(World().GetUnit(other)->NextIdleSpeechFrame, 0);
    EXPECT_EQ(World().GetUnit(dying)->NextIdleSpeechFrame, 0);
    EXPECT_EQ(World().GetUnit(later)->NextIdleSpeechFrame, 500);
    // Chatter depends on which player is local, and that differs between machines, so scheduling
    // it must leave the hashed state alone.
    EXPECT_EQ(Logic->HashState(), hash);
}

// What units ask of the game while a mission runs comes from the game
// logic and its mission, not from the stand-in (which knows every unit,
// pays nothing for a kill, keeps no warning frame, always stares and says
// nothing).
TEST_F(MissionUnitsTest, UnitsQuestionsAreAnsweredByTheLogicAndItsMission)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    World().GetPlayer(0).Race = 0; // narrator of faction 1
    const int32 own = Create("units/Rifleman.unit", 40, 40, 0);
    const int32 enemy = Create("units/Tank.unit", 60, 40, 1);
    ASSERT_GE(enemy, 0);
    // Fetched once the mission exists; the same reference is used to the end of the test, even
    // after the mission is gone.
    GICombatLogic& units = GetCombatLogic();

    // A unit is known to the sides that see it; an empty slot to none, and
    // with no side asking the slot in use is enough.
    EXPECT_FALSE(units.IsUnitKnown(0, enemy));
    // Only side 0 sees the tank, so side 2 must go on not knowing it.
    World().GetUnit(enemy)->SeenByPlayer[0] = true;
    EXPECT_TRUE(units.IsUnitKnown(0, enemy));
    EXPECT_FALSE(units.IsUnitKnown(2, enemy));
    EXPECT_TRUE(units.IsUnitKnown(-1, enemy));
    EXPECT_FALSE(units.IsUnitKnown(0, 999));

    // The bounty rule's share pays for kills; the fire warnings' frame is
    // the logic's.
    Logic->BountyFactor = 0.25f;
    EXPECT_EQ(units.GetKillRewardFactor(), 0.25f);
    // Written through the interface and read both from the logic's own field and back through the
    // interface, so both must share one value.
    units.SetLastFireWarningFrame(77);
    EXPECT_EQ(Logic->LastFireWarningFrame, 77u);
    EXPECT_EQ(units.GetLastFireWarningFrame(), 77u);

    // The script's gunner rule switches idle staring.
    EXPECT_TRUE(units.IsIdleStaringOn());
    mission.GunnerRule = 0;
    EXPECT_FALSE(units.IsIdleStaringOn());

    // An enemy's hit after a quiet spell turns the music tense.
    mission.SecondsSinceAttack = 9;
    // The unit hit comes first, the attacker second. The mood goes from calm to 1, tension, and
    // the count of quiet seconds starts again from 0.
    units.OnUnitAttacked(own, enemy);
    EXPECT_EQ(mission.MusicMood, 1);
    EXPECT_EQ(mission.SecondsSinceAttack, 0);

    // Speech by the table's name, from units, and by number, from the
    // selection, goes into the mission's queue; an unknown name says
    // nothing.
    mission.IndexSpeechRecordings({"iraqi/Narrator/RepairsComplete_1.wav", "iraqi/Narrator/NewObjective_1.wav"});
    // A name missing from the speech table must be ignored quietly; the queue stays empty, so the
    // two entries counted later come from the two valid requests.
    units.PlaySpeech(-1, "NoSuchEvent");
    EXPECT_TRUE(mission.SpeechQueue.empty());
    units.PlaySpeech(-1, "RepairsComplete");
    GLogicSelection selection(*Logic);
    // The selection asks by number, the units by name. Both requests reach one queue in the order
    // made: 52 for the finished repairs, then 36.
    selection.Speech(-1, 36);
    ASSERT_EQ(mission.SpeechQueue.size(), 2u);
    EXPECT_EQ(mission.SpeechQueue[0].Event, 52);
    EXPECT_EQ(mission.SpeechQueue[1].Event, 36);
    // Without the mission the logic says nothing and stares.
    Mission.reset();
    // The local mission reference is dead from here on, and only units may be used. The gunner
    // rule of 0 went with the mission, so idle staring is on again.
    units.PlaySpeech(-1, "RepairsComplete");
    EXPECT_TRUE(units.IsIdleStaringOn());
}

// Who says an order's answer, and whether over the radio: a soldier on
// foot speaks for himself; a crew answers in its vehicle's voice, over the
// radio; passengers without a crew answer through their most important
// member (the first on ties). The radio line is the one asked for, and a
// voice without radio lines stays silent rather than speaking plainly.
TEST_F(MissionUnitsTest, SpeakersInsideContainersAnswerOverTheRadio)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    // Each voice gets both a plain and a radio recording, so the path chosen depends on the
    // speaker and never on a file that happens to be absent.
    std::vector<std::string> recordings;
    for (const char* voice : {"Ranger", "Medic", "Soldier", "Tank", "Lightvehicle"})
        for (const char* folder : {"/", "/radio/"})
            recordings.push_back(std::string("qzr/") + voice + folder + "Ready_1.wav");
    mission.IndexSpeechRecordings(recordings);

    struct Case
    {
        const char* Name;
        const char* Unit;
        std::vector<const char*> Aboard;
        int32 Speaker; // -1 the unit itself, else its passenger at that place
        const char* Path;
    };
    // In the truck of passengers the medic is at place 0 and the ranger at 1; the ranger ranks
    // higher, so place 1 speaks with his own voice, not the truck's. In the last row ranger and
    // crew member rank alike, so the one at place 0 speaks.
    const Case cases[] = {
        {"a ranger on foot", "units/Ranger.unit", {}, -1, "qzr/Ranger/Ready_1.wav"},
        {"an empty tank", "units/Battle Tank.unit", {}, -1, "qzr/Tank/Ready_1.wav"},
        {"a tank with its crew", "units/Battle Tank.unit", {"units/Crew.unit", "units/Ranger.unit"}, -1,
         "qzr/Tank/radio/Ready_1.wav"},
        {"a truck of passengers", "units/Truck.unit", {"units/Medic.unit", "units/Ranger.unit"}, 1,
         "qzr/Ranger/radio/Ready_1.wav"},
        {"two equal passengers", "units/Truck.unit", {"units/Ranger.unit", "units/Ranger.unit"}, 0,
         "qzr/Ranger/radio/Ready_1.wav"},
        {"a crew behind a passenger as good", "units/Truck.unit", {"units/Ranger.unit", "units/Crew.unit"}, 0,
         "qzr/Ranger/radio/Ready_1.wav"},
    };
    float x = 10.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const int32 unit = Create(c.Unit, x, 40, 0);
        // Moves on before the passengers are created, so they do not start on top of their
        // vehicle.
        x += 10.0f;
        ASSERT_GE(unit, 0);
        std::vector<int32> aboard;
        for (const char* name : c.Aboard)
        {
            aboard.push_back(Create(name, x, 40, 0));
            // Boarding has to succeed, or the vehicle would answer as an empty one and the row
            // would test something else.
            ASSERT_TRUE(World().GetUnit(unit)->StoreUnit(aboard.back()));
        }
        // Ten seconds pass and the queue is emptied, which keeps a row apart from the speech of
        // the row before it.
        Shown.Clock += 10.0;
        mission.SpeechQueue.clear();
        // Event 13 is the one answered by the "Ready" recordings.
        mission.Speech(unit, 13, false);
        ASSERT_EQ(mission.SpeechQueue.size(), 1u);
        const GSpeechQueueItem& item = mission.SpeechQueue[0];
        const int32 speaker = c.Speaker < 0 ? unit : aboard[size_t(c.Speaker)];
        EXPECT_EQ(item.Path, std::string("sounds/speech/") + c.Path);
        EXPECT_EQ(item.Radio, c.Aboard.empty() ? 0 : 1);
        // The queue entry keeps both: Unit is the one that was addressed, the vehicle if there is
        // one, while Speaker may be a passenger inside it.
        EXPECT_EQ(item.Unit, unit);
        EXPECT_EQ(item.Speaker, speaker);
        // The voice is remembered on the speaker and not on the vehicle that carries him.
        EXPECT_EQ(World().GetUnit(speaker)->LastSpeechVoice, item.Voice);
    }

    // Without the tank's radio lines its crew says nothing: no plain line
    // stands in for the radio.
    recordings.erase(std::find(recordings.begin(), recordings.end(), "qzr/Tank/radio/Ready_1.wav"));
    // Indexing again replaces the earlier index; otherwise the erased radio line would still be
    // found. The plain tank line stays in the list, so silence cannot come from a lack of tank
    // recordings.
    mission.IndexSpeechRecordings(recordings);
    const int32 tank = Create("units/Battle Tank.unit", 200, 40, 0);
    ASSERT_TRUE(World().GetUnit(tank)->StoreUnit(Create("units/Crew.unit", 200, 40, 0)));
    Shown.Clock += 10.0;
    mission.SpeechQueue.clear();
    mission.Speech(tank, 13, false);
    EXPECT_TRUE(mission.SpeechQueue.empty());
}

// This machine's own requests say nothing for another side's unit it does
// not see; synchronised requests speak alike on every machine.
TEST_F(MissionUnitsTest, AnUnseenEnemySpeaksOnlyWhenEveryMachineAsks)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    // One recording is enough, as event 15 uses "Move"; an empty queue then means that the request
    // was held back and not that a file is absent.
    mission.IndexSpeechRecordings({"qzr/Ranger/Move_1.wav"});
    const int32 enemy = Create("units/Ranger.unit", 60, 40, 1);
    struct Case
    {
        const char* Name;
        bool Seen, Synchronised;
        size_t Queued;
    };
    const Case cases[] = {
        {"unseen, this machine's request", false, false, 0},
        {"unseen, synchronised", false, true, 1},
        {"seen, this machine's request", true, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Set anew for each row, because the same enemy unit serves all three.
        World().GetUnit(enemy)->SeenByPlayer[0] = c.Seen;
        Shown.Clock += 10.0;
        mission.SpeechQueue.clear();
        mission.Speech(enemy, 15, c.Synchronised);
        EXPECT_EQ(mission.SpeechQueue.size(), c.Queued);
    }
}

// The music's mood follows who attacks: the local player's attack is
// combat, anyone else's raises calm to tension; each change fades over a
// second from the volume of the moment. An attack without a valid attacker
// changes nothing.
TEST_F(MissionUnitsTest, AttacksSetTheMusicsMoodAndItsFade)
{
    // The playlist is not part of the fixture, so it is emptied before use and again at the end,
    // to keep this track out of other tests.
    GetMissionVariables().MusicPlaylist.Clear();
    GetMissionVariables().MusicPlaylist.Add(GBaseString<char>("music/battle.wav"));
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    const int32 own = Create("units/Ranger.unit", 40, 40, 0);
    const int32 enemy = Create("units/Ranger.unit", 60, 40, 1);
    struct Case
    {
        const char* Name;
        int32 Mood;
        int32 Attacker;
        int32 NewMood;
        float Target; // -1: no new fade
    };
    // Moods are 0 calm, 1 tension and 2 combat. Entering tension fades to 0.3 and entering combat
    // to 1.0. Rows whose mood stays the same expect no new fade, and an enemy attack never lowers
    // combat to tension.
    const Case cases[] = {
        {"calm, the enemy attacks", 0, enemy, 1, 0.3f},
        {"calm, we attack", 0, own, 2, 1.0f},
        {"tension, we attack", 1, own, 2, 1.0f},
        {"tension, the enemy attacks again", 1, enemy, 1, -1.0f},
        {"combat, the enemy attacks", 2, enemy, 2, -1.0f},
        {"combat, we attack again", 2, own, 2, -1.0f},
        {"no attacker", 1, -1, 1, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Sets known values before each attack. The target 0.5 belongs to neither mood, so finding
        // it unchanged proves that no fade was started.
        mission.MusicMood = c.Mood;
        mission.MusicVolume = 0.15f;
        mission.MusicFadeTarget = 0.5f;
        mission.MusicFadeDuration = 0.0f;
        mission.SecondsSinceAttack = 4;
        mission.OnUnitAttacked(own, c.Attacker);
        EXPECT_EQ(mission.MusicMood, c.NewMood);
        // The quiet time restarts with each valid attack, even one that leaves the mood alone;
        // without an attacker the 4 seconds stand.
        EXPECT_EQ(mission.SecondsSinceAttack, c.Attacker < 0 ? 4 : 0);
        if (c.Target < 0.0f)
        {
            EXPECT_EQ(mission.MusicFadeTarget, 0.5f);
            continue;
        }
        EXPECT_EQ(mission.MusicFadeTarget, c.Target);
        // The fade begins at the current 0.15 and not at the old target of 0.5, so the volume does
        // not jump.
        EXPECT_EQ(mission.MusicFadeStart, 0.15f);
        EXPECT_EQ(mission.MusicFadeDuration, 1.0f);
        EXPECT_EQ(mission.MusicVolume, 0.15f) << "the first step starts where the volume was";
    }
    GetMissionVariables().MusicPlaylist.Clear();
}

// Each logic frame keeps where every unit stood and faced at its start (both
// history entries), and notes whether a media van stands that is not
// abandoned.
TEST_F(MissionUnitsTest, EachFrameKeepsWhereUnitsStoodAndWhetherAMediaVanStands)
{
    // Called for the logic it sets up; the mission itself is not used here.
    MakeMission();
    const int32 soldier = Create("units/Rifleman.unit", 40, 40, 0);
    const int32 van = Create("units/Media Van.unit", 60, 40, 1);
    ASSERT_GE(van, 0);
    GUnit& unit = *World().GetUnit(soldier);
    // Moved and turned by hand after creation, so the history checked below can only hold these
    // values if the frame copied them.
    unit.Pos.x = 41.0f;
    unit.Dir = 0.5f;
    // The van already stands, but the flag is worked out during a logic frame and none has run
    // since it was created.
    EXPECT_FALSE(Logic->MediaVanPresent);
    // Both history entries receive 41 and 0.5 in this single frame, so the older one does not lag
    // behind the newer.
    Logic->RefreshLogic();
    EXPECT_FLOAT_EQ(unit.LastPos.x, 41.0f);
    EXPECT_FLOAT_EQ(unit.PreLastPos.x, 41.0f);
    EXPECT_FLOAT_EQ(unit.LastDir, 0.5f);
    EXPECT_FLOAT_EQ(unit.PreLastDir, 0.5f);
    EXPECT_TRUE(Logic->MediaVanPresent);
    // The flag is worked out afresh in the next frame, so leaving the van clears it although the
    // unit still exists.
    World().GetUnit(van)->Abandoned = true;
    Logic->RefreshLogic();
    EXPECT_FALSE(Logic->MediaVanPresent);
}
} // namespace
