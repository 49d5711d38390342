// The battle map: four computer players of 250 units each (infantry,
// tanks, trucks, field guns and helicopters, the vehicles' crews inside
// them) round the middle of a generated 512 x 512 map of rolling hills,
// each on a team of its own. The script sends every AI group on an attack
// move to the middle on the first tick, so the armies fight from the first
// minute to the end of a long run. It is what the battle benchmark and the
// headless runner play to measure a whole game at 1,000 units.

#include <initializer_list>
#include <vector>

#include "core/base/Error.h"
#include "game/script/ScriptProject.h"
#include "tools/mapcontent/MapContent.h"

namespace MapContent
{
namespace
{
constexpr const char* kBattleInfantry = "units/QZR - Infantry/Infantry.unit";
constexpr const char* kBattleRanger = "units/QZR - Infantry/Ranger.unit";
constexpr const char* kBattleCrew = "units/QZR - Infantry/Crew.unit";
constexpr const char* kBattleTank = "units/QZR - Vehicles/Tank.unit";
constexpr const char* kBattleTruck = "units/QZR - Vehicles/Truck.unit";
constexpr const char* kBattleGun = "units/QZR - Vehicles/Field Gun.unit";
constexpr const char* kBattleHelicopter = "units/QZR - Aircraft/Transport Helicopter.unit";

constexpr float kBattleMiddle = float(kBattleMapSide) / 2.0f;
// Each army's centre lies this far from the middle along both axes: the
// infantry fronts start about 50 m apart, inside the rifles' sight.
constexpr float kBattleArmyOffset = 45.0f;

// Opcodes and events of the battle's one trigger.
enum : uint32
{
    kBattleOnTick = 0,
    kBattleDisableTrigger = 54,
    kBattleAttackMoveToPoint = 84,
};

int32 AddBattleGroup(GAWorld& archive, const char* name)
{
    archive.AIGroupHeap.Add(1);
    GAAIGroup& group = archive.AIGroups[archive.AIGroups.AddEmpty()];
    group.Name = name;
    group.Tactic = 0;
    group.MaxDefenseRange = 40.0f;
    // Help against infantry and vehicles.
    group.HelpTypes = 0x03;
    group.MaxHelpRange = 0.0f;
    group.FallbackLocation = -1;
    return archive.AIGroups.GetCount() - 1;
}

// A vehicle with crew men inside, in the given AI group; its units counted
// into placed.
void PlaceCrewed(GAWorld& archive, const char* file, int32 crew, GPoint2 at, float dir, int32 player, int32 group,
                 int32& placed)
{
    const int32 vehicle = Place(archive, false, file, at, dir, player);
    archive.Units[vehicle].AIGroup = group;
    for (int32 i = 0; i < crew; ++i)
    {
        // Placed first: placing may move the vehicle's record.
        const int32 man = Place(archive, false, kBattleCrew, at, dir, player);
        archive.Units[vehicle].StoredUnits.Add(man);
    }
    placed += 1 + crew;
}

// One player's army round (cx, cz), the middle toward (sx, sz): three
// infantry groups of 50 in front, the armour (ten tanks with three crew,
// ten trucks with a driver) and the support (ten field guns with two crew,
// five helicopters with a pilot) behind: 250 units.
void PlaceBattleArmy(GAWorld& archive, int32 player, float sx, float sz, float dir)
{
    const float cx = kBattleMiddle - sx * kBattleArmyOffset;
    const float cz = kBattleMiddle - sz * kBattleArmyOffset;
    int32 placed = 0;
    int32 infantry[3];
    for (int32& group : infantry)
        group = AddBattleGroup(archive, "Battle Infantry");
    for (int32 i = 0; i < 150; ++i)
    {
        const GPoint2 at(cx - 17.5f + 2.5f * float(i % 15), cz + sz * (10.0f - 2.5f * float(i / 15)));
        const int32 unit = Place(archive, false, i % 3 == 2 ? kBattleRanger : kBattleInfantry, at, dir, player);
        archive.Units[unit].AIGroup = infantry[i / 50];
        ++placed;
    }
    const int32 armour = AddBattleGroup(archive, "Battle Armour");
    const int32 support = AddBattleGroup(archive, "Battle Support");
    for (int32 i = 0; i < 10; ++i)
    {
        const float x = cx - 27.0f + 6.0f * float(i);
        PlaceCrewed(archive, kBattleTank, 3, GPoint2(x, cz - sz * 22.0f), dir, player, armour, placed);
        PlaceCrewed(archive, kBattleTruck, 1, GPoint2(x, cz - sz * 30.0f), dir, player, armour, placed);
        PlaceCrewed(archive, kBattleGun, 2, GPoint2(x, cz - sz * 38.0f), dir, player, support, placed);
    }
    for (int32 i = 0; i < 5; ++i)
        PlaceCrewed(archive, kBattleHelicopter, 1, GPoint2(cx - 24.0f + 12.0f * float(i), cz - sz * 48.0f), dir,
                    player, support, placed);
    if (placed != kBattleUnitsEach)
        throw GError("the battle army does not hold its 250 units");
}

Script::sParameter BattleConstant(uint32 type, int32 data)
{
    Script::sParameter parameter;
    parameter.Source = 1;
    parameter.Value = Script::sValue::Make(type, data);
    return parameter;
}

// First tick, once: every group attack-moves to the middle.
Script::cProject BattleScript(int32 groups)
{
    Script::cProject project;
    project.Name = "Battle";
    Script::cTrigger trigger;
    trigger.Name = "Battle orders";
    trigger.EventKind = kBattleOnTick;
    trigger.Enabled = 1;
    auto add = [&trigger](uint32 opcode, std::vector<Script::sParameter> params) {
        Script::cAction action;
        action.Opcode = opcode;
        action.Params = std::move(params);
        action.NextIfFalse = -1;
        trigger.Actions.push_back(action);
    };
    add(kBattleDisableTrigger, {});
    Script::sParameter middle;
    middle.Source = 1;
    middle.Value = Script::sValue::Point(kBattleMiddle, kBattleMiddle);
    for (int32 group = 0; group < groups; ++group)
        add(kBattleAttackMoveToPoint, {BattleConstant(Script::VT_AIGroup, group), middle});
    for (size_t i = 0; i < trigger.Actions.size(); ++i)
        trigger.Actions[i].NextIfTrue = i + 1 < trigger.Actions.size() ? int32(i + 1) : -1;
    project.Triggers.push_back(trigger);
    return project;
}
} // namespace

void DescribeBattle(GWorldDescription& world)
{
    DescribeGenerated(world, kBattleMapSide);
    GMapDescription& map = world.Map;
    // Facing the middle from each corner: toward +x+z, -x-z, +x-z, -x+z.
    const float toward[4][3] = {
        {1.0f, 1.0f, 0.785398f}, {-1.0f, -1.0f, -2.356194f}, {1.0f, -1.0f, 2.356194f}, {-1.0f, 1.0f, -0.785398f}};
    for (int32 p = 0; p < kBattlePlayers; ++p)
    {
        GMapPlayer& player = map.Players[p];
        player.ControllerType = 1;
        player.Team = p + 1;
        player.Race = p % 2;
        player.Colour = p;
        player.Money = player.TotalEarned = 5000;
        PlaceBattleArmy(world.Archive, p, toward[p][0], toward[p][1], toward[p][2]);
    }
}

bool GenerateBattle(const std::string& root, uint32 rootFrame, const MapWriters& writers, std::string* failure)
{
    GWorldDescription world;
    try
    {
        DescribeBattle(world);
    }
    catch (const GError& error)
    {
        if (failure != nullptr)
            *failure = error.What();
        return false;
    }
    writers.AddScript(world.Map, BattleScript(world.Archive.AIGroups.GetCount()));
    writers.Mission(world.Archive, kBattleMap, "KEY_MAP_Battle");
    // Stored, a graph is copied when the orders first need it instead of
    // being made in that frame.
    if (!AddSearchGraphs(world, rootFrame, failure, kBattleGraphs))
        return false;
    return writers.WriteWorld(root, kBattleMap, world, "Battle", failure, {});
}
} // namespace MapContent
