// The tutorial's first map, "Training Ground": three recruits learn to
// select, to move and to attack. Each lesson is an objective; the script
// looks once a second whether the player has done what it asks, then
// completes it and opens the next. The enemy is one wounded rifleman, far
// enough from the marked place that the recruits fire only when they are
// sent at him.

#include <string>
#include <utility>
#include <vector>

#include "game/entities/Descriptors.h"
#include "game/script/ScriptProject.h"
#include "game/world/base/World.h"
#include "game/world/map/MapWriter.h"
#include "tools/mapcontent/MapContent.h"

namespace MapContent
{
// Its own namespace: the batch this file compiles in holds the campaign's
// script helpers under the same short names.
namespace
{
namespace Training
{
using namespace Script;
using Texts = std::vector<std::pair<const char*, const char*>>;

constexpr const char* kMissionKey = "KEY_MAP_TrainingGround";
// The mission's rows; the script names a text by its row in the written
// table, which holds the mission's name too, sorted by key.
const Texts kTexts = {
    {"KEY_TR_Attack", "Attack the enemy soldier"},
    {"KEY_TR_AttackDesc", "Right-click the enemy soldier to the north-east: your selected soldiers go after him and open fire."},
    {"KEY_TR_Done", "Well done. You can select your soldiers, move them and attack. The training is over."},
    {"KEY_TR_Move", "Move to the marked place"},
    {"KEY_TR_MoveDesc", "With your soldiers selected, right-click the ground inside the marked place to send them there."},
    {"KEY_TR_Select", "Select your soldiers"},
    {"KEY_TR_SelectDesc", "Left-click one of your soldiers, or drag a box around all three with the left button."},
    {"KEY_TR_Welcome", "Welcome to the training ground. Three recruits wait for your orders."},
};
int32 Row(const char* key)
{
    int32 before = std::string(kMissionKey) < key ? 1 : 0;
    for (const auto& text : kTexts)
        before += std::string(text.first) < key ? 1 : 0;
    return before;
}

// The recruits' line, the marked place and the enemy (x, z).
constexpr float kSquadX = 10.0f, kSquadZ = 9.0f;
constexpr float kRallyX = 18.0f, kRallyZ = 20.0f, kRallyHalf = 4.0f;
constexpr float kEnemyX = 54.0f, kEnemyZ = 54.0f;
constexpr int32 kRecruits = 3;

// The script's named references, in this order.
enum Reference : int32
{
    kRefRecruit0 = 0,
    kRefRally = kRecruits,
    kRefEnemy,
};
// The lessons (objective indices) and the triggers that check them.
enum Lesson : int32
{
    kSelect = 0,
    kMove = 1,
    kAttack = 2,
};
enum TriggerIndex : int32
{
    kOpening = 0,
    kSelected = 1,
    kMoved = 2,
    kEnemyDown = 3,
};
constexpr uint32 kOnSecond = 0;
enum : uint32
{
    kIf = 1,
    kEnableTrigger = 28,
    kDisableThisTrigger = 54,
    kActivateObjective = 78,
    kCompleteObjective = 80,
    kMessage = 127,
};
// Condition kinds: p0 is not 0; some unit of a player is inside a
// location; a unit lives.
enum : uint32
{
    kNotZero = 11,
    kPlayerInLocation = 21,
    kUnitAlive = 15,
};
// The unit member that says whether the local player has it selected.
constexpr int32 kMemberSelected = 11;
// Condition edges that end the test true or false.
constexpr int32 kTrue = -1, kFalse = -2;

sParameter Constant(uint32 type, int32 data)
{
    sParameter parameter;
    parameter.Source = 1;
    parameter.Value = sValue::Make(type, data);
    return parameter;
}
sParameter Named(int32 reference, int32 member = -1)
{
    sParameter parameter;
    parameter.Source = member < 0 ? 6 : 7;
    parameter.Index = reference;
    parameter.Member = member < 0 ? 0 : member;
    return parameter;
}
cAction Step(uint32 opcode, std::vector<sParameter> params)
{
    cAction step;
    step.Opcode = opcode;
    step.Params = std::move(params);
    return step;
}
cCondition Test(uint32 kind, std::vector<sParameter> params, int32 ifTrue, int32 ifFalse)
{
    cCondition test;
    test.Kind = kind;
    test.Params = std::move(params);
    test.NextIfTrue = ifTrue;
    test.NextIfFalse = ifFalse;
    return test;
}
// A trigger whose steps run one after the other; a first step that tests
// ends the run when its test fails.
cTrigger Trigger(const char* name, bool enabled, std::vector<cAction> steps, std::vector<cCondition> test = {})
{
    if (!test.empty())
    {
        cAction check = Step(kIf, {});
        check.Conditions = std::move(test);
        steps.insert(steps.begin(), std::move(check));
    }
    for (size_t i = 0; i < steps.size(); ++i)
    {
        steps[i].NextIfTrue = i + 1 < steps.size() ? int32(i + 1) : -1;
        steps[i].NextIfFalse = -1;
    }
    cTrigger made;
    made.Name = name;
    made.EventKind = kOnSecond;
    made.Enabled = enabled ? 1 : 0;
    made.Actions = std::move(steps);
    return made;
}
// Completes one lesson, opens the next and wakes the trigger that checks it.
std::vector<cAction> Advance(Lesson done, Lesson next, TriggerIndex checker)
{
    return {Step(kDisableThisTrigger, {}), Step(kCompleteObjective, {Constant(VT_Objective, done)}),
            Step(kActivateObjective, {Constant(VT_Objective, next)}),
            Step(kEnableTrigger, {Constant(VT_Trigger, checker)})};
}

cProject TrainingScript()
{
    cProject project;
    project.Name = "Training Ground";
    auto reference = [&project](std::string name, uint32 type) {
        cVariable named;
        named.Name = std::move(name);
        named.Value = sValue::Make(type, -1);
        project.References.push_back(named);
    };
    for (int32 i = 0; i < kRecruits; ++i)
        reference("Recruit " + std::to_string(i + 1), VT_Unit);
    reference("Rally", VT_Location);
    reference("Enemy", VT_Unit);

    project.Triggers.push_back(Trigger("Opening", true,
                                       {Step(kDisableThisTrigger, {}),
                                        Step(kMessage, {Constant(VT_MissionText, Row("KEY_TR_Welcome"))}),
                                        Step(kActivateObjective, {Constant(VT_Objective, kSelect)})}));
    // Any recruit selected: each test that fails asks about the next one.
    std::vector<cCondition> selected;
    for (int32 i = 0; i < kRecruits; ++i)
        selected.push_back(Test(kNotZero, {Named(kRefRecruit0 + i, kMemberSelected)}, kTrue,
                                i + 1 < kRecruits ? i + 1 : kFalse));
    project.Triggers.push_back(Trigger("Selected", true, Advance(kSelect, kMove, kMoved), selected));
    project.Triggers.push_back(
        Trigger("Moved", false, Advance(kMove, kAttack, kEnemyDown),
                {Test(kPlayerInLocation, {Constant(VT_Player, 0), Named(kRefRally)}, kTrue, kFalse)}));
    project.Triggers.push_back(Trigger("Enemy down", false,
                                       {Step(kDisableThisTrigger, {}),
                                        Step(kMessage, {Constant(VT_MissionText, Row("KEY_TR_Done"))}),
                                        Step(kCompleteObjective, {Constant(VT_Objective, kAttack)})},
                                       {Test(kUnitAlive, {Named(kRefEnemy)}, kFalse, kTrue)}));
    return project;
}

void AddLesson(GAWorld& archive, const char* shortName, const char* description, int32 location)
{
    archive.ObjectiveHeap.Add(1);
    GAObjective& objective = archive.Objectives[archive.Objectives.AddEmpty()];
    objective.ShortName = shortName;
    objective.Description = description;
    objective.Type = 0;
    objective.Reward = 0;
    if (location >= 0)
    {
        GAObjectiveTarget& target = objective.Targets[objective.Targets.AddEmpty()];
        target.Type = 0;
        target.Indx = location;
    }
}

void DescribeTrainingGround(GWorldDescription& world, const MapWriters& writers)
{
    DescribeScenario(world, 0, kMissionKey);
    GMapDescription& map = world.Map;
    // A gentle field: the scenario's hills at a quarter of their height, so
    // nothing hides the enemy from a recruit who goes after him.
    for (float& h : map.Heights)
        h = 3.0f + (h - 3.0f) * 0.25f;
    GMapWriter::ShadePreview(map, 64, 1.0f);
    const int32 rally = map.Locations.GetCount();
    GMapLocation& place = map.Locations[map.Locations.AddEmpty()];
    place.Name = "Rally";
    // Its filter: units on the ground count in it.
    place.Kind = 1;
    for (const GPoint2& corner :
         {GPoint2(kRallyX - kRallyHalf, kRallyZ - kRallyHalf), GPoint2(kRallyX + kRallyHalf, kRallyZ - kRallyHalf),
          GPoint2(kRallyX + kRallyHalf, kRallyZ + kRallyHalf), GPoint2(kRallyX - kRallyHalf, kRallyZ + kRallyHalf)})
        place.Corners.Add(corner);

    GAWorld& archive = world.Archive;
    for (int32 i = 0; i < kRecruits; ++i)
    {
        const int32 recruit = writers.Place(archive, false, "units/QZR - Infantry/Ranger.unit",
                                            GPoint2(kSquadX + 2.0f * float(i), kSquadZ), 0.0f, 0);
        archive.Units[recruit].ScriptID = GBaseString<char>::Formatted("Recruit %d", int(i + 1));
    }
    const int32 enemy = writers.Place(archive, false, "units/QZR - Infantry/Infantry.unit",
                                      GPoint2(kEnemyX, kEnemyZ), 3.92699f, 1);
    archive.Units[enemy].ScriptID = "Enemy";
    archive.Units[enemy].HP = 0.25f;
    AddLesson(archive, "KEY_TR_Select", "KEY_TR_SelectDesc", -1);
    AddLesson(archive, "KEY_TR_Move", "KEY_TR_MoveDesc", rally);
    AddLesson(archive, "KEY_TR_Attack", "KEY_TR_AttackDesc", -1);
    writers.AddScript(map, TrainingScript());
    AddOpeningCamera(map, kSquadX + 4.0f, kSquadZ + 4.0f);
    writers.Mission(archive, kTutorialMap, kMissionKey);
}
} // namespace Training
} // namespace

bool GenerateTutorial(const std::string& root, uint32 rootFrame, const MapWriters& writers, std::string* failure)
{
    GWorldDescription world;
    Training::DescribeTrainingGround(world, writers);
    return AddSearchGraphs(world, rootFrame, failure) &&
           writers.WriteWorld(root, kTutorialMap, world, "Training Ground", failure, Training::kTexts);
}
} // namespace MapContent
