// Mouse picking of live units (a ray against each unit's sphere when it has
// no model), selection by ray, the counts of selected non-buildings and of
// selected buildings, and a unit's relation to a player.

#include <vector>

#include "../WorldTestSupport.h"
#include "FakeUnitServices.h"
#include "core/geometry/Bounds.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/roster/SelectionCounts.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/SelectionLogic.h"

namespace
{
class PickingTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        Prototypes.Add<GPBuildingUnit>("buildings/House.unit", 6.0f);
        GWorld& world = WorldWithMap(128, 128);
        world.RevealAll = false;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        world.GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
        world.GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    }
    int32 Soldier(float x, float z, int32 player = 0)
    {
        const int32 index = Create("units/Rifleman.unit", x, z, player);
        GUnit& unit = *World().GetUnit(index);
        unit.MovementMask = 1;
        unit.SeenByPlayer[0] = true;
        return index;
    }
};

// A ray along +x at height y, from x = 0.
GRay AlongX(float y, float z) { return GRay(GVector3(0.0f, y, z), GVector3(1.0f, 0.0f, 0.0f)); }

TEST_F(PickingTest, TheNearestUnitAlongTheRay)
{
    GWorld& world = World();
    const int32 far = Soldier(40.0f, 20.0f), near = Soldier(20.0f, 20.0f), aside = Soldier(30.0f, 25.0f);
    const float y = world.GetUnit(near)->Pos.y;
    struct Case
    {
        GRay Ray;
        int32 Unit;
    } const cases[] = {
        {AlongX(y, 20.0f), near},          // the first of two on the ray
        {AlongX(y, 20.55f), near},         // within 0.4 x 1.5 of its centre
        {AlongX(y, 20.65f), -1},           // just outside
        {AlongX(y, 25.0f), aside},         //
        {GRay(GVector3(30.0f, y, 20.0f), GVector3(1.0f, 0.0f, 0.0f)), far}, // the one behind the origin is not hit
        {GRay(GVector3(50.0f, y, 20.0f), GVector3(1.0f, 0.0f, 0.0f)), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.FindNearestUnit(c.Ray), c.Unit) << c.Ray.origin.x << "," << c.Ray.origin.z;
    // Units the local player cannot point at are passed over.
    world.GetUnit(near)->Hidden = true;
    EXPECT_EQ(world.FindNearestUnit(AlongX(y, 20.0f)), far);
}

TEST_F(PickingTest, SelectionByRay)
{
    GWorld& world = World();
    const int32 a = Soldier(20.0f, 20.0f), b = Soldier(20.0f, 30.0f), enemy = Soldier(20.0f, 40.0f, 1);
    const float y = world.GetUnit(a)->Pos.y;
    EXPECT_EQ(world.SelectUnitWithRay(AlongX(y, 20.0f), 0x10), a);
    EXPECT_TRUE(world.IsUnitSelected(a));
    // Toggle keeps the others: b joins, then a leaves.
    EXPECT_EQ(world.SelectUnitWithRay(AlongX(y, 30.0f), 0x11), b);
    EXPECT_EQ(world.SelectUnitWithRay(AlongX(y, 20.0f), 0x11), a);
    EXPECT_FALSE(world.IsUnitSelected(a));
    EXPECT_TRUE(world.IsUnitSelected(b));
    EXPECT_EQ(world.CountSelectedNonBuildings(), 1);
    // An enemy is not selectable: a replace on it selects nothing.
    EXPECT_EQ(world.SelectUnitWithRay(AlongX(y, 40.0f), 0x10), -1);
    EXPECT_FALSE(world.IsUnitSelected(enemy));
    EXPECT_FALSE(world.IsUnitSelected(b));
    EXPECT_EQ(world.CountSelectedNonBuildings(), 0);
}

// Records the selection replies; no game logic, so no commands.
struct RecordingReplies : GISelectionLogic
{
    std::vector<int32> Replies;
    bool HasGameLogic() override { return false; }
    void CmdSelectUnit(int32) override {}
    void CmdDeselectUnit(int32) override {}
    void Speech(int32 unit, int32 event) override { Replies.push_back(event == 13 ? unit : -100 - event); }
    bool IsCooperative() override { return false; }
};

// A click answers with the clicked unit's selection reply when its code
// sets or toggles the unit into the selection and the unit is the local
// player's own; a click that takes it out, a code that only keeps, a miss
// and an ally's unit under shared control say nothing.
TEST_F(PickingTest, AClickedOwnUnitAnswersWhenTheClickPutsItIntoTheSelection)
{
    GWorld& world = World();
    world.GetPlayer(0).Team = 1;
    world.GetPlayer(2).Team = 1;
    world.GetPlayer(2).SharedControl = 1;
    const int32 own = Soldier(20.0f, 20.0f), ally = Soldier(20.0f, 30.0f, 2);
    const float y = world.GetUnit(own)->Pos.y;
    RecordingReplies replies;
    struct Installed
    {
        explicit Installed(GISelectionLogic* logic) { SetSelectionLogic(logic); }
        ~Installed() { SetSelectionLogic(nullptr); }
    } installed(&replies);
    const struct
    {
        const char* What;
        float Z;
        int32 Before, Code;
        int32 Hit;
        std::vector<int32> Replies;
    } cases[] = {
        {"toggled in", 20.0f, 0, 0x10, own, {own}},
        {"toggled in again after a lone click", 20.0f, 1, 0x10, own, {own}},
        {"toggled out", 20.0f, 1, 0x11, own, {}},
        {"set", 20.0f, 0, 0x04, own, {own}},
        {"added", 20.0f, 0, 0x05, own, {own}},
        {"only kept", 20.0f, 1, 0x01, own, {}},
        {"a miss", 60.0f, 0, 0x10, -1, {}},
        {"an ally's unit", 30.0f, 0, 0x10, ally, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        world.GetUnit(own)->ClientSelection = c.Before;
        world.GetUnit(ally)->ClientSelection = 0;
        replies.Replies.clear();
        EXPECT_EQ(world.SelectUnitWithRay(AlongX(y, c.Z), c.Code), c.Hit);
        EXPECT_EQ(replies.Replies, c.Replies);
    }
    EXPECT_TRUE(world.IsUnitSelected(ally)) << "the ally's unit is selected, silently";
}

// The HUD's counts split the selection by the prototype's kind; units not
// selected (bit 0 clear, a hover mark only) count in neither.
TEST_F(PickingTest, SelectedUnitsCountAsBuildingsOrNot)
{
    GWorld& world = World();
    const int32 soldier = Soldier(20.0f, 20.0f), marked = Soldier(20.0f, 30.0f);
    const int32 house = Create("buildings/House.unit", 60.0f, 60.0f, 0);
    const int32 otherHouse = Create("buildings/House.unit", 90.0f, 60.0f, 0);
    struct Case
    {
        uint32 Soldier, Marked, House, OtherHouse;
        int32 NonBuildings, Buildings;
    } const cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 2, 0, 0, 1, 0},
        {0, 0, 1, 3, 0, 2},
        {1, 3, 3, 2, 2, 1},
    };
    for (const Case& c : cases)
    {
        world.GetUnit(soldier)->ClientSelection = c.Soldier;
        world.GetUnit(marked)->ClientSelection = c.Marked;
        world.GetUnit(house)->ClientSelection = c.House;
        world.GetUnit(otherHouse)->ClientSelection = c.OtherHouse;
        EXPECT_EQ(world.CountSelectedNonBuildings(), c.NonBuildings) << c.Soldier << c.Marked << c.House << c.OtherHouse;
        EXPECT_EQ(CountSelectedBuildings(world), c.Buildings) << c.Soldier << c.Marked << c.House << c.OtherHouse;
    }
}

TEST_F(PickingTest, RelationsToAPlayer)
{
    GWorld& world = World();
    world.GetPlayer(0).Team = 1;
    world.GetPlayer(2).Team = 1;
    world.GetPlayer(1).Team = 2;
    GGameLogic logic(world, nullptr, nullptr, nullptr);
    const int32 own = Soldier(10.0f, 10.0f, 0), ally = Soldier(20.0f, 10.0f, 2), enemy = Soldier(30.0f, 10.0f, 1);
    const int32 civil = Soldier(40.0f, 10.0f, 1), abandoned = Soldier(50.0f, 10.0f, 1);
    world.GetUnit(civil)->SeemsToBeCivilByPlayer[0] = true;
    world.GetUnit(abandoned)->Abandoned = true;
    const int32 house = Create("buildings/House.unit", 60.0f, 60.0f, 1);
    struct Case
    {
        int32 Unit, Relation;
    } const cases[] = {
        {own, 1}, {ally, 0}, {enemy, -1}, {civil, 3}, {abandoned, 3},
        {house, 3}, // a building nobody has seen
        {999, 0},   // a free slot
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic.GetUnitRelationToLocalPlayer(c.Unit), c.Relation) << c.Unit;
    world.GetUnit(house)->SeenByPlayer[0] = true;
    EXPECT_EQ(logic.GetUnitRelationToLocalPlayer(house), -1);
    EXPECT_EQ(logic.GetUnitRelation(own, -1), 3);
    // Nothing selected: no common task.
    EXPECT_EQ(logic.GetSelectionTaskOnUnit(enemy), 0);
}
// The task the local selection would carry out on a unit under the
// pointer: the one every selected unit with a task there agrees on, else 0.
TEST_F(PickingTest, TheSelectionsCommonTaskOnAUnit)
{
    Prototypes.Add<GPInfantryUnit>("units/Medic.unit", 1.0f).UnitType = UNITTYPE_MEDIC;
    GWorld& world = World();
    GGameLogic logic(world, nullptr, nullptr, nullptr);
    const int32 rifleman = Soldier(10.0f, 10.0f), second = Soldier(12.0f, 10.0f);
    const int32 medic = Create("units/Medic.unit", 14.0f, 10.0f, 0);
    const int32 wounded = Soldier(20.0f, 20.0f);
    world.GetUnit(wounded)->HP = 0.5f;
    struct Case
    {
        const char* Name;
        std::vector<int32> Selected;
        int32 Task;
    } const cases[] = {
        {"two riflemen walk there", {rifleman, second}, TARGET_TASK_MOVE},
        {"the medic alone treats", {medic}, TARGET_TASK_MEDIC},
        {"the unit itself has no task there", {medic, wounded}, TARGET_TASK_MEDIC},
        {"a rifleman and the medic disagree", {rifleman, medic}, 0},
        {"nothing selected", {}, 0},
    };
    for (const Case& c : cases)
    {
        for (const int32 unit : {rifleman, second, medic, wounded})
            world.GetUnit(unit)->ClientSelection = 0;
        for (const int32 unit : c.Selected)
            world.GetUnit(unit)->ClientSelection = 1;
        EXPECT_EQ(logic.GetSelectionTaskOnUnit(wounded), c.Task) << c.Name;
    }
}
} // namespace
