// The enemy's AI on Alder Ridge (player 1, a computer player): riflemen
// defending the ridge line round the house, a patrol walking the route
// toward the player's start, a forward reserve that falls back to the
// target when it is beaten, and a supply base with its supply truck. The
// script gives the defenders their base path and the patrol its route on
// the first tick, and when the hold objective is met the patrol and the
// reserve attack the start.
#include "game/entities/Descriptors.h"
#include "game/script/ScriptProject.h"
#include "tools/mapcontent/MapContent.h"

namespace MapContent
{
namespace
{
constexpr const char* kRanger = "units/QZR - Infantry/Ranger.unit";
constexpr const char* kSupplyTruck = "units/QZR - Vehicles/Supply Truck.unit";

// Paths, in the order they are added to the map (their world indices).
enum AlderRidgePath : int32
{
    kRidgeLine = 0,
    kPatrolRoute = 1,
};

// The groups the script orders, by their slots in the archive's AI-group
// heap (added first, in this order; the supply base comes last).
enum AlderRidgeGroup : int32
{
    kDefenders = 0,
    kPatrol = 1,
    kReserve = 2,
};

// The scenario's second location (its first is the start).
constexpr int32 kTargetLocation = 1;

int32 AddGroup(GAWorld& archive, const char* name, int32 tactic, float defenseRange, uint32 helpTypes,
               int32 fallback)
{
    archive.AIGroupHeap.Add(1);
    GAAIGroup& group = archive.AIGroups[archive.AIGroups.AddEmpty()];
    group.Name = name;
    group.Tactic = tactic;
    group.MaxDefenseRange = defenseRange;
    group.HelpTypes = helpTypes;
    group.MaxHelpRange = 0.0f;
    group.FallbackLocation = fallback;
    return archive.AIGroups.GetCount() - 1;
}

void Member(GAWorld& archive, int32 group, const char* file, GPoint2 at, float dir)
{
    const int32 unit = Place(archive, false, file, at, dir, 1);
    archive.Units[unit].AIGroup = group;
}

void AddPath(GMapDescription& map, const char* name, std::initializer_list<GPoint2> points)
{
    GMapPath& path = map.Paths[map.Paths.AddEmpty()];
    path.Name = name;
    for (const GPoint2& point : points)
        path.Points.Add(point);
}
} // namespace

void AddAlderRidgeAI(GWorldDescription& world)
{
    GMapDescription& map = world.Map;
    GAWorld& archive = world.Archive;
    AddPath(map, "Ridge Line", {GPoint2(46.0f, 46.0f), GPoint2(56.0f, 44.0f), GPoint2(58.0f, 56.0f)});
    AddPath(map, "Patrol Route", {GPoint2(44.0f, 36.0f), GPoint2(32.0f, 28.0f), GPoint2(36.0f, 44.0f)});
    constexpr float kFacing = 3.92699f;

    const int32 defenders = AddGroup(archive, "Ridge Defenders", 0, 12.0f, 0x03, -1);
    for (const GPoint2& at : {GPoint2(47.0f, 50.0f), GPoint2(49.0f, 47.0f), GPoint2(52.0f, 46.0f)})
        Member(archive, defenders, kRanger, at, kFacing);
    const int32 patrol = AddGroup(archive, "Ridge Patrol", 2, 10.0f, 0x01, -1);
    for (const GPoint2& at : {GPoint2(44.0f, 38.0f), GPoint2(46.0f, 38.0f)})
        Member(archive, patrol, kRanger, at, kFacing);
    const int32 reserve = AddGroup(archive, "Ridge Reserve", 0, 10.0f, 0x01, kTargetLocation);
    Member(archive, reserve, kRanger, GPoint2(26.0f, 22.0f), kFacing);
    const int32 supply = AddGroup(archive, "Ridge Supply", 3, 8.0f, 0x00, -1);
    Member(archive, supply, kSupplyTruck, GPoint2(58.0f, 58.0f), kFacing);
}

void AddAlderRidgeAITriggers(Script::cProject& project)
{
    using namespace Script;
    auto constant = [](uint32 type, int32 data)
    {
        sParameter parameter;
        parameter.Source = 1;
        parameter.Value = sValue::Make(type, data);
        return parameter;
    };
    auto point = [](float x, float y)
    {
        sParameter parameter;
        parameter.Source = 1;
        parameter.Value = sValue::Point(x, y);
        return parameter;
    };
    auto action = [](uint32 opcode, std::vector<sParameter> params, int32 next)
    {
        cAction made;
        made.Opcode = opcode;
        made.Params = std::move(params);
        made.NextIfTrue = next;
        made.NextIfFalse = -1;
        return made;
    };
    auto trigger = [](const char* name, uint32 event, std::vector<cAction> actions)
    {
        cTrigger made;
        made.Name = name;
        made.EventKind = event;
        made.Enabled = 1;
        made.Actions = std::move(actions);
        return made;
    };
    // First tick, once: the defenders take the ridge line as their base and
    // the patrol sets off along its route (and round again).
    project.Triggers.push_back(trigger(
        "Enemy orders", 0,
        {action(54, {}, 1), action(38, {constant(VT_AIGroup, kDefenders), constant(VT_Path, kRidgeLine)}, 2),
         action(86, {constant(VT_AIGroup, kPatrol), constant(VT_Path, kPatrolRoute)}, -1)}));
    // The hold objective met (the timer ran out): the enemy counter-attacks
    // the start.
    project.Triggers.push_back(
        trigger("Counter-attack", 6,
                {action(84, {constant(VT_AIGroup, kPatrol), point(12.0f, 12.0f)}, 1),
                 action(84, {constant(VT_AIGroup, kReserve), point(12.0f, 12.0f)}, -1)}));
}
} // namespace MapContent
