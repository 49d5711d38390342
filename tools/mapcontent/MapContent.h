#pragma once
// The maps we author: a 256 x 256 skirmish map under "maps/multi/" and the
// small maps of the three scenario names under "maps/scenario/", described
// in code and written through the map writer (".map", ".ma2" and the
// mission locale ".loc").

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/entities/WorldBuilder.h"
#include "game/units/unit/UnitTypes.h"

namespace Script
{
class cProject;
}

namespace MapContent
{
// The skirmish map's name under the data folder.
constexpr const char* kSkirmishMap = "maps/multi/Marsh Crossing.map";
constexpr const char* kScenarioMaps[3] = {"maps/scenario/Alder Ridge.map", "maps/scenario/Frost Valley.map",
                                          "maps/scenario/coastal Watch.map"};

// The skirmish map: hills, a lake basin, a river valley, three blended
// layers, two sectors, players 0 and 1 on teams 1 and 2 with their base
// locations, a back-and-forth patrol path and a preview from the heights.
void DescribeSkirmish(GWorldDescription& world);
// The skirmish map's roads, junction and doodads (SkirmishEntities.cpp).
void AddSkirmishEntities(GWorldDescription& world);
// The skirmish map's capture flags, landing zones and "Landing" paths
// (SupplyPlaces.cpp).
void AddSkirmishSupplies(GWorldDescription& world);
// The first scenario's "Start 1", "Exit 1" and "Landing 1" paths, its
// landing zone and its two active locations (SupplyPlaces.cpp).
void AddScenarioLandings(GWorldDescription& world);
// A small scenario map (64 x 64) whose hills follow the seed.
void DescribeScenario(GWorldDescription& world, int seed, const char* missionKey);
// A generated side x side map of rolling hills (for benchmarks).
void DescribeGenerated(GWorldDescription& world, int side);

// The movers whose search graphs the authored maps store: infantry
// (UnitSize 1) and the vehicles of the authored unit set (3, 5 and 6).
struct StoredGraphClass
{
    float Radius;
    uint16 Mask;
};
constexpr StoredGraphClass kStoredGraphs[] = {{0.5f, 0x1EA}, {1.5f, 0x1FA}, {2.5f, 0x1FA}, {3.0f, 0x1FA}};

// Loads the map into a world as the game does (on an engine of the
// recording back end that the caller has started, under the root frame),
// builds the graphs of the given classes from its obstacles and adds them
// as the map's "GRPH" section. False with the reason when the map does not
// load or a graph cannot be built.
bool AddSearchGraphs(GWorldDescription& world, uint32 rootFrame, std::string* failure,
                     std::span<const StoredGraphClass> classes = kStoredGraphs);

// The folder searched after root for what the maps place, when the tool
// starts its own engine (the source tree's data/).
void SetAuthoredData(const std::string& folder);

// Places a unit (or, with building, a building) in the archive: its slot
// in its heap. Script names are made unique over both heaps.
int32 Place(GAWorld& archive, bool building, const char* file, GPoint2 position, float dir, int32 player);
// The enemy's AI groups on Alder Ridge with their paths and units
// (AlderRidgeAI.cpp), and the triggers that order them.
void AddAlderRidgeAI(GWorldDescription& world);
void AddAlderRidgeAITriggers(Script::cProject& project);

// --- Sounds of the authored maps (ScenarioSounds.cpp) ------------------------
// A speaking voice: the faction and voice folders of its speech lines.
struct SpeechVoice
{
    GSpeechVoiceFaction Faction;
    GSpeechVoiceUnit Voice;
};
// The voices the authored maps speak in: the headquarters of both players'
// sides (races 0 and 1 speak as factions 1 and 0) and the authored units'
// voices.
constexpr SpeechVoice kSpeechVoices[] = {
    {SVFACT_IRAQ, SVUNIT_NARRATOR},  {SVFACT_QZR, SVUNIT_NARRATOR}, {SVFACT_QZR, SVUNIT_RANGER},
    {SVFACT_QZR, SVUNIT_SOLDIER},    {SVFACT_QZR, SVUNIT_LIGHTVEHICLE}, {SVFACT_QZR, SVUNIT_TANK},
};
// The first scenario's outro sound track and its length (the outro's
// pictures: 50 at 25 a second).
constexpr const char* kScenarioOutroTrack = "sounds/ingame/alder_ridge_outro.wav";
constexpr double kScenarioOutroSeconds = 2.0;
// Writes under root every speech line (variant 1 of each speech event) of
// the voices above, the units' voices also over the radio, the radio click
// and noises, and the outro's track.
bool WriteScenarioSounds(const std::string& root, std::string* failure);

// --- Sounds of the authored effects (BattleSounds.cpp) ------------------------
// An explosion's sound that an authored effect names (under the data root).
struct BattleSound
{
    const char* File;
    bool Bomb;
    uint32 Seed;
};
constexpr BattleSound kBattleSounds[] = {
    {"sounds/effects/shell_explosion_1.wav", false, 31u},
    {"sounds/effects/shell_explosion_2.wav", false, 47u},
    {"sounds/effects/bomb_explosion_1.wav", true, 59u},
};
// Writes the sounds above under root.
bool WriteBattleSounds(const std::string& root, std::string* failure);

// Writes every authored map under root (ending in '/').
bool Generate(const std::string& root, std::string* failure);

// --- Campaign maps (CampaignMaps.cpp) ---------------------------------------
constexpr const char* kCampaignMaps[2] = {"maps/campaign/01 Landing.map", "maps/campaign/02 River Crossing.map"};
// What Generate writes a map with, handed to the makers in other files: the
// map files with the mission's locale rows (key, English text), the "SCRI"
// section, a placed unit or building (its heap slot), the mission's name and
// locale file.
struct MapWriters
{
    bool (*WriteWorld)(const std::string& root, const char* mapName, const GWorldDescription& world,
                       const char* missionName, std::string* failure,
                       const std::vector<std::pair<const char*, const char*>>& texts);
    void (*AddScript)(GMapDescription& map, const Script::cProject& project);
    int32 (*Place)(GAWorld& archive, bool building, const char* file, GPoint2 position, float dir, int32 player);
    void (*Mission)(GAWorld& archive, const char* mapName, const char* key);
};
// The two maps of the single-player campaign, with their search graphs.
bool GenerateCampaign(const std::string& root, uint32 rootFrame, const MapWriters& writers, std::string* failure);
// The camera a map opens with ("CAM " section), on (x, z) looking north
// (CampaignMaps.cpp).
void AddOpeningCamera(GMapDescription& map, float x, float z);

// --- The tutorial's first map (TutorialMap.cpp) ------------------------------
// Its name is the game variables' TutorialMap.
constexpr const char* kTutorialMap = "maps/tutorial/Training Ground.map";
// Three recruits taught to select, move and attack by its script, one
// lesson (objective) after the other, with its search graphs.
bool GenerateTutorial(const std::string& root, uint32 rootFrame, const MapWriters& writers, std::string* failure);

// --- The battle map (BattleMap.cpp) ------------------------------------------
// Four computer players of 250 units each fighting round the middle of a
// generated 512 x 512 map, for measuring a whole game at 1,000 units.
constexpr const char* kBattleMap = "maps/battle/Battle.map";
constexpr int kBattleMapSide = 512;
constexpr int32 kBattlePlayers = 4;
constexpr int32 kBattleUnitsEach = 250;
// The classes of the battle's ground movers, radius and movement mask, in
// world units of 1.5 m: riflemen and crews (2/3 across), field guns (2),
// trucks (10/3, over what a medium vehicle crushes) and tanks (4, over what
// a heavy one crushes). Its helicopters fly. The masks hold the playable
// area's bit (0x1), as a unit inside the area searches: a graph of the
// searched mask is copied as it is, while one stored without the bit has
// every edge tested again, which costs as much as a build.
constexpr StoredGraphClass kBattleGraphs[] = {
    {1.0f / 3.0f, 0x1EB}, {1.0f, 0x1FB}, {5.0f / 3.0f, 0x0FB}, {2.0f, 0x07B}};
// The map without its script (which sends every AI group to the middle).
void DescribeBattle(GWorldDescription& world);
// The map with its script and the search graphs of its movers.
bool GenerateBattle(const std::string& root, uint32 rootFrame, const MapWriters& writers, std::string* failure);
} // namespace MapContent
