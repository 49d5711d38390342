// The single-player campaign's two maps: "Landing", where the player holds
// a beachhead until the column has come ashore (an airfield's hangar and
// watch platform stand behind it), and "River Crossing", where
// the heroes carried over from the landing take the far bank. Both are
// small scenario maps; the first names the second as the next map.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "game/entities/Descriptors.h"
#include "game/script/ScriptProject.h"
#include "game/world/base/World.h"
#include "game/world/map/MapWriter.h"
#include "tools/mapcontent/MapContent.h"

namespace MapContent
{
namespace
{
using Texts = std::vector<std::pair<const char*, const char*>>;

constexpr const char* kRanger = "units/QZR - Infantry/Ranger.unit";
constexpr const char* kInfantry = "units/QZR - Infantry/Infantry.unit";

// Opcodes and events of the trigger scripts these maps use.
enum : uint32
{
    kOnTick = 0,
    kOnTimer = 6,
    kWait = 16,
    kDisableTrigger = 54,
    kStartTimer = 72,
    kActivateObjective = 78,
    kCompleteObjective = 80,
    kAttackPoint = 84,
    kMessage = 127,
};

// A mission that opens with its one objective and a briefing line, and
// completes the objective (winning the map) when its timer has run out.
class TimedObjectiveScript
{
public:
    TimedObjectiveScript(const char* name, int32 briefingRow, int32 doneRow, int32 milliseconds)
    {
        Project.Name = name;
        Project.Timers.emplace_back();
        Project.Triggers.push_back(Trigger("Opening", kOnTick,
                                           {Step(kDisableTrigger, {}), Step(kActivateObjective, {Objective()}),
                                            Step(kMessage, {Text(briefingRow)}),
                                            Step(kStartTimer, {Constant(Script::VT_Timer, 0),
                                                               Constant(Script::VT_Int, milliseconds)})}));
        Project.Triggers.push_back(
            Trigger("Done", kOnTimer, {Step(kCompleteObjective, {Objective()}), Step(kMessage, {Text(doneRow)})}));
    }
    const Script::cProject& Get() const { return Project; }
    // A trigger that waits, once, then sends an AI group to attack a point.
    TimedObjectiveScript& AttackAfter(int32 milliseconds, int32 group, float x, float z)
    {
        Script::sParameter point;
        point.Source = 1;
        point.Value = Script::sValue::Point(x, z);
        Project.Triggers.push_back(Trigger("Enemy attack", kOnTick,
                                           {Step(kDisableTrigger, {}),
                                            Step(kWait, {Constant(Script::VT_Int, milliseconds)}),
                                            Step(kAttackPoint, {Constant(Script::VT_AIGroup, group), point})}));
        return *this;
    }

private:
    static Script::sParameter Constant(uint32 type, int32 data)
    {
        Script::sParameter parameter;
        parameter.Source = 1;
        parameter.Value = Script::sValue::Make(type, data);
        return parameter;
    }
    static Script::sParameter Objective() { return Constant(Script::VT_Objective, 0); }
    static Script::sParameter Text(int32 row) { return Constant(Script::VT_MissionText, row); }
    static Script::cAction Step(uint32 opcode, std::vector<Script::sParameter> params)
    {
        Script::cAction step;
        step.Opcode = opcode;
        step.Params = std::move(params);
        step.NextIfFalse = -1;
        return step;
    }
    // The steps run one after the other.
    static Script::cTrigger Trigger(const char* name, uint32 event, std::vector<Script::cAction> steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
            steps[i].NextIfTrue = i + 1 < steps.size() ? int32(i + 1) : -1;
        Script::cTrigger made;
        made.Name = name;
        made.EventKind = event;
        made.Enabled = 1;
        made.Actions = std::move(steps);
        return made;
    }

    Script::cProject Project;
};

// The Landing's enemy: riflemen of player 1 massed behind the held house
// (AI group 0, the group's first slot in the heap) who, a minute into the
// mission, attack the beachhead; the hold objective then has to be earned.
constexpr int32 kLandingAttackDelayMs = 60000;
void AddLandingAttackers(GAWorld& archive, const MapWriters& writers)
{
    archive.AIGroupHeap.Add(1);
    GAAIGroup& group = archive.AIGroups[archive.AIGroups.AddEmpty()];
    group.Name = "Landing Counter-attack";
    group.Tactic = 0;
    group.MaxDefenseRange = 12.0f;
    group.HelpTypes = 0x01;
    group.MaxHelpRange = 0.0f;
    group.FallbackLocation = -1;
    const int32 index = archive.AIGroups.GetCount() - 1;
    for (const GPoint2& at : {GPoint2(44.0f, 42.0f), GPoint2(46.0f, 42.0f), GPoint2(48.0f, 42.0f), GPoint2(50.0f, 42.0f)})
    {
        const int32 unit = writers.Place(archive, false, kInfantry, at, 3.92699f, 1);
        archive.Units[unit].AIGroup = index;
    }
}

void AddObjective(GAWorld& archive, const char* shortName, const char* description, int32 reward)
{
    archive.ObjectiveHeap.Add(1);
    GAObjective& objective = archive.Objectives[archive.Objectives.AddEmpty()];
    objective.ShortName = shortName;
    objective.Description = description;
    objective.Type = 0;
    objective.Reward = reward;
}

// Rows of each mission's locale; the script names a text by its row in the
// written table, which holds the mission's name too, sorted by key.
const Texts kLandingTexts = {
    {"KEY_LD_Briefing", "The boats are in. Hold the beach until the column is ashore."},
    {"KEY_LD_Done", "The column is ashore. The beachhead is ours."},
    {"KEY_LD_Hold", "Hold the beachhead"},
    {"KEY_LD_HoldDesc", "Keep the landing site for three minutes while the column unloads."},
};
const Texts kCrossingTexts = {
    {"KEY_RC_Briefing", "The bridge is down. Find a ford and take the far bank."},
    {"KEY_RC_Cross", "Take the far bank"},
    {"KEY_RC_CrossDesc", "Hold the far bank for four minutes until the engineers have a bridge up."},
    {"KEY_RC_Done", "The engineers have their bridge. The campaign is won."},
};
int32 Row(const Texts& texts, const char* missionKey, const char* key)
{
    int32 before = std::strcmp(missionKey, key) < 0 ? 1 : 0;
    for (const auto& text : texts)
        before += std::strcmp(text.first, key) < 0 ? 1 : 0;
    return before;
}

// The places where the heroes of the squad appear: soldiers whose script
// names are the hero slots "Hero 0" to "Hero 2" (the hero placement turns
// each into a hero; an unused one fights as he is).
void PlaceHeroSlots(GAWorld& archive, const MapWriters& writers, float x, float z)
{
    for (int32 i = 0; i < 3; ++i)
    {
        const int32 slot = writers.Place(archive, false, kRanger, GPoint2(x + 2.0f * float(i), z), 0.0f, 0);
        archive.Units[slot].ScriptID = GBaseString<char>::Formatted("Hero %d", int(i));
    }
}

void DescribeLanding(GWorldDescription& world, const MapWriters& writers)
{
    DescribeScenario(world, 3, "KEY_MAP_Landing");
    GAWorld& archive = world.Archive;
    // The landing party, a veteran among them, and their truck; a gun and
    // a house held inland.
    for (int i = 0; i < 3; ++i)
        writers.Place(archive, false, kRanger, GPoint2(12.0f + 2.0f * float(i), 10.0f), 0.0f, 0);
    const int32 veteran = writers.Place(archive, false, kRanger, GPoint2(18.0f, 10.0f), 0.0f, 0);
    archive.Units[veteran].XP = 900.0f;
    writers.Place(archive, false, kInfantry, GPoint2(12.0f, 13.0f), 0.0f, 0);
    PlaceHeroSlots(archive, writers, 14.0f, 7.0f);
    writers.Place(archive, false, "units/QZR - Vehicles/Truck.unit", GPoint2(10.0f, 16.0f), 0.0f, 0);
    writers.Place(archive, true, "buildings/house.unit", GPoint2(52.0f, 50.0f), 3.14159f, 1);
    writers.Place(archive, false, "units/QZR - Vehicles/Field Gun.unit", GPoint2(48.0f, 54.0f), 3.14159f, 1);
    // The airfield behind the beach, neutral: a hangar shut by its door and
    // a watch platform with its ladder. Placed after every other unit, so
    // the indices of those stay as they were.
    writers.Place(archive, true, "buildings/hangar.unit", GPoint2(46.0f, 16.0f), 0.0f, -1);
    writers.Place(archive, true, "buildings/platform.unit", GPoint2(28.0f, 38.0f), 0.0f, -1);
    AddLandingAttackers(archive, writers);
    AddObjective(archive, "KEY_LD_Hold", "KEY_LD_HoldDesc", 400);
    GMissionVariables& mission = archive.AMissionVariables;
    mission.MaxHeroes = 2;
    mission.NextCampaignMap = kCampaignMaps[1];
    mission.CongratsKey = "KEY_CAMPAIGN_Congrats";
    mission.NoCongratsKey = "KEY_CAMPAIGN_NoCongrats";
    writers.AddScript(world.Map, TimedObjectiveScript("Landing", Row(kLandingTexts, "KEY_MAP_Landing", "KEY_LD_Briefing"),
                                                      Row(kLandingTexts, "KEY_MAP_Landing", "KEY_LD_Done"), 180000)
                                     .AttackAfter(kLandingAttackDelayMs, 0, 14.0f, 11.0f)
                                     .Get());
    AddOpeningCamera(world.Map, 14.0f, 11.0f);
    writers.Mission(archive, kCampaignMaps[0], "KEY_MAP_Landing");
}

// River Crossing's river: it winds across the map from west to east
// between the squad's bank (south) and the enemy's (north), in a channel
// cut below its water, with one ford where the bed rises to just under the
// surface. The preview, shaded again, shows the channel as water.
constexpr float kCrossingRiverLevel = 2.0f;
constexpr float kCrossingFordX = 40.0f;
float CrossingRiverCentre(float x) { return 31.0f + 3.0f * GMath::Sin(x / 9.0f); }

void AddCrossingRiver(GWorldDescription& world)
{
    GMapDescription& map = world.Map;
    const int vw = map.Width + 1;
    for (int z = 0; z <= map.Height; ++z)
        for (int x = 0; x <= map.Width; ++x)
        {
            float& h = map.Heights[z * vw + x];
            const float d = std::fabs(float(z) - CrossingRiverCentre(float(x))) / 4.0f;
            const bool ford = std::fabs(float(x) - kCrossingFordX) < 3.0f;
            if (d < 1.0f)
                h = kCrossingRiverLevel - (ford ? 0.3f : 1.6f * (1.0f - d * d) + 0.2f);
            else
            {
                // The valley: gentle banks up from the water, through the
                // hills, never lower than just above the surface.
                h = std::min(h, kCrossingRiverLevel + 0.3f + (d - 1.0f) * 1.6f);
                if (d < 1.75f)
                    h = std::max(h, kCrossingRiverLevel + 0.2f);
            }
        }
    GMapWriter::ShadePreview(map, 64, 1.0f);
    GAWorld& archive = world.Archive;
    archive.RiverHeap.Add(1);
    const int32 river = archive.RiverHeap.GetCount() - 1;
    GARiver& water = archive.Rivers[archive.Rivers.AddEmpty()];
    water.Name = "Crossing";
    water.WaterMaterialName = "water/greenwater.fluid";
    water.Altitude = kCrossingRiverLevel;
    for (float x = 0.0f; x <= float(map.Width); x += 8.0f)
    {
        archive.RiverNodeHeap.Add(1);
        GARiverNode& node = archive.RiverNodes[archive.RiverNodes.AddEmpty()];
        node.Pos = GPoint2(x, CrossingRiverCentre(x));
        node.WRiverIdx = river;
        water.WRiverNodeIndices.Add(archive.RiverNodeHeap.GetCount() - 1);
    }
}

void DescribeCrossing(GWorldDescription& world, const MapWriters& writers)
{
    DescribeScenario(world, 4, "KEY_MAP_RiverCrossing");
    AddCrossingRiver(world);
    GAWorld& archive = world.Archive;
    for (int i = 0; i < 4; ++i)
        writers.Place(archive, false, kInfantry, GPoint2(10.0f + 2.0f * float(i), 12.0f), 0.0f, 0);
    writers.Place(archive, false, "units/QZR - Vehicles/Tank.unit", GPoint2(16.0f, 18.0f), 0.0f, 0);
    PlaceHeroSlots(archive, writers, 10.0f, 8.0f);
    writers.Place(archive, false, kRanger, GPoint2(50.0f, 50.0f), 3.14159f, 1);
    writers.Place(archive, false, kRanger, GPoint2(53.0f, 49.0f), 3.14159f, 1);
    AddObjective(archive, "KEY_RC_Cross", "KEY_RC_CrossDesc", 600);
    GMissionVariables& mission = archive.AMissionVariables;
    mission.MaxHeroes = 3;
    mission.LastCampaign = true;
    mission.CongratsKey = "KEY_CAMPAIGN_Congrats";
    mission.NoCongratsKey = "KEY_CAMPAIGN_NoCongrats";
    writers.AddScript(world.Map,
                      TimedObjectiveScript("River Crossing",
                                           Row(kCrossingTexts, "KEY_MAP_RiverCrossing", "KEY_RC_Briefing"),
                                           Row(kCrossingTexts, "KEY_MAP_RiverCrossing", "KEY_RC_Done"), 240000).Get());
    AddOpeningCamera(world.Map, 13.0f, 12.0f);
    writers.Mission(archive, kCampaignMaps[1], "KEY_MAP_RiverCrossing");
}
} // namespace

// The camera the map opens with ("CAM " section: target x and z, yaw,
// pitch, zoom): on the squad, looking north at half the allowed tilt and
// distance, so a new player starts with his soldiers in the middle of the
// screen.
void AddOpeningCamera(GMapDescription& map, float x, float z)
{
    constexpr float kOpeningPitch = -0.872665f; // -50 degrees
    constexpr float kOpeningZoom = 60.0f;
    GStreamBuffer payload;
    for (float value : {x, z, 0.0f, kOpeningPitch, kOpeningZoom})
        payload.WriteFloat(value);
    GMapSection& section = map.Sections[map.Sections.AddEmpty()];
    section.Tag = GStream::MakeTag("CAM ");
    payload.Rewind();
    section.Payload.Resize(int(payload.GetSize()));
    payload.Read(section.Payload.GetData(), payload.GetSize());
}

bool GenerateCampaign(const std::string& root, uint32 rootFrame, const MapWriters& writers, std::string* failure)
{
    GWorldDescription landing;
    DescribeLanding(landing, writers);
    if (!AddSearchGraphs(landing, rootFrame, failure) ||
        !writers.WriteWorld(root, kCampaignMaps[0], landing, "Landing", failure, kLandingTexts))
        return false;
    GWorldDescription crossing;
    DescribeCrossing(crossing, writers);
    return AddSearchGraphs(crossing, rootFrame, failure) &&
           writers.WriteWorld(root, kCampaignMaps[1], crossing, "River Crossing", failure, kCrossingTexts);
}
} // namespace MapContent
