// The services on live units: filters, members and conditions.

#include <map>

#include "MissionTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/units/PUnit.h"
#include "game/units/Unit.h"
#include "game/units/UnitRegistry.h"

using namespace Script;

namespace
{
// Three prototypes by file name.
class Prototypes : public GIUnitPrototypes
{
public:
    Prototypes()
    {
        Add(new GPInfantryUnit(), "units/Rifleman.unit");
        Add(new GPVehicleUnit(), "units/Tank.unit");
        Add(new GPBuildingUnit(), "buildings/House.unit");
    }
    ~Prototypes() override
    {
        for (auto& entry : ByName)
            entry.second->Release();
    }
    GPUnit* FindPrototype(const char* fileName, bool, bool) override
    {
        auto found = ByName.find(fileName);
        return found == ByName.end() ? nullptr : found->second;
    }

private:
    void Add(GPUnit* prototype, const char* name)
    {
        prototype->FileName = name;
        prototype->UnitSize = 2.0f;
        prototype->HP = 100.0f;
        ByName[name] = prototype;
    }
    std::map<std::string, GPUnit*> ByName;
};

class MissionUnitsTest : public MissionTest
{
protected:
    void Started() override
    {
        MissionTest::Started();
        SetUnitPrototypes(&Known);
    }
    void TearDown() override
    {
        MissionTest::TearDown();
        SetUnitPrototypes(nullptr);
    }
    int32 Create(const char* name, float x, float z, int32 player)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        return World().CreateUnit(descriptor);
    }
    Prototypes Known;
};

TEST_F(MissionUnitsTest, FiltersKeepMatchingUnitsAndRefuseBadLists)
{
    GMission& mission = MakeMission();
    const int32 rifleman = Create("units/Rifleman.unit", 40, 40, 0);
    const int32 tank = Create("units/Tank.unit", 60, 40, 1);
    const int32 house = Create("buildings/House.unit", 80, 40, 1);
    ASSERT_GE(house, 0);
    World().ScriptNames.Add(GBaseString<char>("UNITS/TANK.UNIT"));
    World().ScriptNames.Add(GBaseString<char>(""));
    const std::vector<int> all = {rifleman, tank, house};
    struct Case
    {
        const char* What;
        uint32 Filter;
        int32 Value;
        bool Matching;
        std::vector<int> Units;
        int Result;
        std::vector<int> Kept;
    };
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
    ASSERT_EQ(mission.SetMember(VT_Unit, unit, 6, sValue::Point(70.0f, 90.0f)), OK);
    EXPECT_EQ(World().GetUnit(unit)->Pos.x, 70.0f);
    EXPECT_EQ(World().GetUnit(unit)->Pos.z, 90.0f);
    EXPECT_EQ(World().GetUnit(unit)->Pos.y, height);
    ASSERT_EQ(mission.SetMember(VT_Unit, unit, 13, sValue::Make(VT_Bool, 1)), OK);
    ASSERT_EQ(mission.GetMember(VT_Unit, unit, 13, value), OK);
    EXPECT_EQ(value.Data, 1);

    const sValue none;
    EXPECT_EQ(mission.TestCondition(12, sValue::Make(VT_Unit, unit), sValue::Make(VT_Player, 3), nullptr),
              COND_OK_True);
    EXPECT_EQ(mission.TestCondition(12, sValue::Make(VT_Unit, unit), sValue::Make(VT_Player, 2), nullptr),
              COND_OK_False);
    EXPECT_EQ(mission.TestCondition(12, sValue::Make(VT_Unit, unit), sValue::Make(VT_Player, 12), nullptr),
              PARAM_Fail_InvalidVariableIndex);
    EXPECT_EQ(mission.TestCondition(15, sValue::Make(VT_Unit, unit), none, nullptr), COND_OK_True);
    World().GetUnit(unit)->Dying = true;
    EXPECT_EQ(mission.TestCondition(15, sValue::Make(VT_Unit, unit), none, nullptr), COND_OK_False);
    EXPECT_EQ(mission.TestCondition(15, sValue::Make(VT_Unit, 50), none, nullptr), COND_OK_False);
}
} // namespace
