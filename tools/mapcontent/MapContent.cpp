#include "tools/mapcontent/MapContent.h"

#include <cstdio>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <memory>
#include <vector>

#include "core/base/Error.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "core/math/Elementary.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/script/ScriptProject.h"
#include "game/world/state/UniqueName.h"
#include "game/world/map/MapWriter.h"
#include "game/world/base/World.h"
#include "platform/Device.h"
#include "platform/RecordingDevice.h"
#include "tools/menucontent/MenuContent.h"
#include "tools/movies/MovieMaker.h"
#include "tools/support/ContentFiles.h"

namespace MapContent
{
namespace
{
// The water of the lake basin and the river lies one unit below the lowest
// surrounding ground the loader floods to (heights below it show as water).
constexpr float kWaterLevel = 1.0f;

float Bump(float x, float z, float cx, float cz, float radius, float height)
{
    const float dx = (x - cx) / radius;
    const float dz = (z - cz) / radius;
    return height * GMath::Exp(-(dx * dx + dz * dz));
}

uint8 ToWeight(float value)
{
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return uint8(value * 255.0f + 0.5f);
}

GMapLocation Square(const char* name, float cx, float cz, float half)
{
    GMapLocation location;
    location.Name = name;
    for (const GPoint2& corner : {GPoint2(cx - half, cz - half), GPoint2(cx + half, cz - half),
                                  GPoint2(cx + half, cz + half), GPoint2(cx - half, cz + half)})
        location.Corners.Add(corner);
    return location;
}

void UsePlayer(GMapPlayer& player, int32 controller, int32 team, int32 race, int32 colour)
{
    player.ControllerType = controller;
    player.Team = team;
    player.Race = race;
    player.Colour = colour;
    player.Money = 5000;
    player.TotalEarned = 5000;
}

// Three layers: grass everywhere, dirt in the valleys, rock on the heights
// (rock conceals units standing on it).
void UseLayers(GMapDescription& map)
{
    const char* names[3] = {"grass", "dirt", "rock"};
    const uint32 flags[3] = {0, 0, 2};
    for (int i = 0; i < 3; ++i)
    {
        GMapTileLayer& layer = map.Layers[map.Layers.AddEmpty()];
        layer.Material = names[i];
        layer.Flags = flags[i];
    }
}

void Blend(GMapDescription& map, float dirtBelow, float rockAbove)
{
    const int count = (map.Width + 1) * (map.Height + 1);
    map.Blend.Resize(count);
    for (int i = 0; i < count; ++i)
    {
        const float h = map.Heights[i];
        GLayerWeights& w = map.Blend[i];
        for (uint8& weight : w.Weight)
            weight = 0;
        w.Weight[0] = ToWeight((dirtBelow - h) / 2.0f);
        w.Weight[1] = ToWeight((h - rockAbove) / 3.0f);
    }
}

void Heights(GMapDescription& map, float (*height)(float x, float z, int seed), int seed)
{
    const int vw = map.Width + 1;
    map.Heights.Resize(vw * (map.Height + 1));
    for (int z = 0; z <= map.Height; ++z)
        for (int x = 0; x <= map.Width; ++x)
            map.Heights[z * vw + x] = height(float(x), float(z), seed);
}

float SkirmishHeight(float x, float z, int)
{
    float h = 4.0f;
    // Hills between the bases and on the flanks.
    h += Bump(x, z, 128.0f, 128.0f, 22.0f, 9.0f);
    h += Bump(x, z, 200.0f, 60.0f, 18.0f, 7.0f);
    h += Bump(x, z, 60.0f, 200.0f, 18.0f, 7.0f);
    h += Bump(x, z, 110.0f, 30.0f, 12.0f, 5.0f);
    // The lake basin.
    h -= Bump(x, z, 180.0f, 150.0f, 20.0f, 7.0f);
    // The river valley: a channel winding from the south edge to the north.
    const float centre = 70.0f + 18.0f * GMath::Sin(z / 40.0f);
    const float d = (x - centre) / 9.0f;
    h -= 6.0f * GMath::Exp(-d * d);
    return h;
}

float ScenarioHeight(float x, float z, int seed)
{
    const float phase = float(seed) * 1.7f;
    return 3.0f + 2.5f * GMath::Sin(x / 9.0f + phase) * GMath::Cos(z / 11.0f - phase) +
           Bump(x, z, 32.0f, 32.0f, 10.0f, 3.0f + float(seed));
}

float RollingHeight(float x, float z, int)
{
    return 5.0f + 3.0f * GMath::Sin(x / 23.0f) * GMath::Cos(z / 17.0f) + 1.5f * GMath::Sin((x + z) / 7.0f);
}

void Sectors(GMapDescription& map, const char* west, const char* east)
{
    for (const char* name : {west, east})
        map.Sectors[map.Sectors.AddEmpty()].Name = name;
    const int tw = map.Width / 16, th = map.Height / 16;
    map.Tiles.Resize(tw * th);
    for (int z = 0; z < th; ++z)
        for (int x = 0; x < tw; ++x)
        {
            GTile& tile = map.Tiles[z * tw + x];
            tile.Flags = kTileOpen;
            tile.Value = x < tw / 2 ? 0 : 1;
        }
}

void DefaultWeather(GAWorld& archive)
{
    archive.WeatherHeap.Add(1);
    archive.Weathers[archive.Weathers.AddEmpty()].Name = "Default";
    archive.WeatherSkyBox = "sky/default";
    archive.WeatherCloud = "sky/clouds.tga";
}

bool WriteBytes(const std::string& path, GStreamBuffer& bytes, std::string* failure)
{
    std::vector<char> data(bytes.GetSize());
    bytes.Rewind();
    if (!data.empty())
        bytes.Read(data.data(), uint32(data.size()));
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
    out.close();
    if (!out)
        return ContentFiles::Fail(failure, "cannot write " + path);
    return true;
}

// A row of a mission's locale: its key and English text (used in every
// language column until a translation exists).
using LocaleText = std::pair<const char*, const char*>;

bool WriteWorld(const std::string& root, const char* mapName, const GWorldDescription& world,
                const char* missionName, std::string* failure, const std::vector<LocaleText>& texts = {})
{
    const std::string map = root + mapName;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(map).parent_path(), error);
    GStreamBuffer mapBytes, archiveBytes;
    try
    {
        GWorldBuilder::WriteMap(world, mapBytes, archiveBytes);
    }
    catch (const GError& thrown)
    {
        return ContentFiles::Fail(failure, std::string(mapName) + ": " + thrown.What());
    }
    const std::string base = map.substr(0, map.size() - 4);
    if (!WriteBytes(map, mapBytes, failure) || !WriteBytes(base + ".ma2", archiveBytes, failure))
        return false;
    // The mission's own locale: its name in every language.
    GLocaleData locale;
    GLocaleRow& row = locale.Table[locale.Table.AddEmpty()];
    row.Key = GBaseString<GWChar>(GBaseString<char>(world.Archive.AMissionVariables.MissionNameKey.CStr()));
    for (GBaseString<GWChar>& text : row.Text)
        text = GBaseString<GWChar>(GBaseString<char>(missionName));
    for (const auto& [key, english] : texts)
    {
        GLocaleRow& added = locale.Table[locale.Table.AddEmpty()];
        added.Key = GBaseString<GWChar>(GBaseString<char>(key));
        for (GBaseString<GWChar>& text : added.Text)
            text = GBaseString<GWChar>(GBaseString<char>(english));
    }
    locale.Sort();
    GStreamBuffer localeBytes;
    GRTTI::WriteVariablesAsText(&localeBytes, GRTTIOf<GLocaleData>(), &locale, nullptr);
    return WriteBytes(base + ".loc", localeBytes, failure);
}

// The map's "SCRI" section: one script block, preceded by the block count
// and its byte count.
void AddScript(GMapDescription& map, const Script::cProject& project)
{
    GStreamBuffer block;
    if (project.Save(block) != Script::OK)
        throw GError("Script block could not be written");
    GStreamBuffer payload;
    payload.WriteU32(1);
    payload.WriteU32(block.GetSize());
    block.Rewind();
    std::vector<uint8> bytes(block.GetSize());
    block.Read(bytes.data(), uint32(bytes.size()));
    payload.Write(bytes.data(), uint32(bytes.size()));
    GMapSection& section = map.Sections[map.Sections.AddEmpty()];
    section.Tag = GStream::MakeTag("SCRI");
    payload.Rewind();
    section.Payload.Resize(int(payload.GetSize()));
    payload.Read(section.Payload.GetData(), payload.GetSize());
    // The script type usage beside it: two empty byte lists, as a map saved
    // with its scripts has (without it the loader asks for a resave).
    GMapSection& usage = map.Sections[map.Sections.AddEmpty()];
    usage.Tag = GStream::MakeTag("TUSG");
    usage.Payload.Resize(8);
    std::memset(usage.Payload.GetData(), 0, 8);
}

// A project with no triggers yet, under the map's name.
Script::cProject EmptyMission(const char* name)
{
    Script::cProject project;
    project.Name = name;
    return project;
}

// The skirmish map's script names the places that skirmish rules refer to;
// the references are bound to the map's objects when the mission starts.
Script::cProject SkirmishScript()
{
    Script::cProject project = EmptyMission("Marsh Crossing");
    const std::pair<const char*, uint32> places[] = {
        {"Base_P0", Script::VT_Location}, {"Base_P1", Script::VT_Location}, {"Patrol_Centre", Script::VT_Path}};
    for (const auto& [name, type] : places)
    {
        Script::cVariable reference;
        reference.Name = name;
        reference.Value = Script::sValue::Make(type, -1);
        project.References.push_back(reference);
    }
    return project;
}

} // namespace

// Script names are made unique over both heaps as the world makes them.
int32 Place(GAWorld& archive, bool building, const char* file, GPoint2 position, float dir, int32 player)
{
    auto taken = [&archive](const char* name) {
        for (const GArray<GAUnit>* records : {&archive.Units, &archive.Buildings})
            for (const GAUnit& record : *records)
                if (record.ScriptID.CompareCStr(name, false) == 0)
                    return true;
        return false;
    };
    GAUnit record;
    record.Name = file;
    record.Pos = position;
    record.Dir = dir;
    record.Player = player;
    record.ScriptID = MakeUniqueName(building ? NAMED_BUILDING : NAMED_UNIT, "", file, taken);
    GArray<uint8>& used = building ? archive.BuildingHeap : archive.UnitHeap;
    GArray<GAUnit>& records = building ? archive.Buildings : archive.Units;
    used.Add(1);
    records.Add(record);
    return used.GetCount() - 1;
}

namespace
{
constexpr const char* kRanger = "units/QZR - Infantry/Ranger.unit";
constexpr const char* kCrew = "units/QZR - Infantry/Crew.unit";

// One side's force around its base (cx, cz), facing dir: two squads of
// three, a tank with its crew, a truck carrying two soldiers, a field gun and a house.
void PlaceSide(GAWorld& archive, int32 player, float cx, float cz, float dir, float toward)
{
    for (int squad = 0; squad < 2; ++squad)
        for (int i = 0; i < 3; ++i)
            Place(archive, false, kRanger, GPoint2(cx + toward * (4.0f + 2.0f * float(i)), cz + toward * 6.0f * float(squad)),
                  dir, player);
    const GPoint2 tankAt(cx + toward * 12.0f, cz + toward * 12.0f);
    const int32 tank = Place(archive, false, "units/QZR - Vehicles/Tank.unit", tankAt, dir, player);
    // Its crew of three rides inside: the driver's seat needs a crewman.
    for (int i = 0; i < 3; ++i)
    {
        const int32 crew = Place(archive, false, kCrew, tankAt, dir, player);
        archive.Units[tank].StoredUnits.Add(crew);
    }
    const int32 first = Place(archive, false, kRanger, GPoint2(cx, cz + toward * 10.0f), dir, player);
    const int32 second = Place(archive, false, kRanger, GPoint2(cx, cz + toward * 10.0f), dir, player);
    const int32 truck =
        Place(archive, false, "units/QZR - Vehicles/Truck.unit", GPoint2(cx, cz + toward * 10.0f), dir, player);
    archive.Units[truck].StoredUnits.Add(first);
    archive.Units[truck].StoredUnits.Add(second);
    Place(archive, false, "units/QZR - Vehicles/Field Gun.unit", GPoint2(cx + toward * 8.0f, cz - toward * 6.0f), dir,
          player);
    Place(archive, true, "buildings/house.unit", GPoint2(cx - toward * 8.0f, cz - toward * 8.0f), dir, player);
}

// Frost Valley's convoy: an armoured carrier with a driver and three
// riflemen who fire from its hatches, and a tank with its crew, facing a
// squad of the other side across the valley.
void PlaceConvoy(GAWorld& archive)
{
    const int32 carrier = Place(archive, false, "units/QZR - Vehicles/APC.unit", GPoint2(20.0f, 20.0f), 0.0f, 0);
    archive.Units[carrier].StoredUnits.Add(Place(archive, false, kCrew, GPoint2(20.0f, 20.0f), 0.0f, 0));
    for (int i = 0; i < 3; ++i)
        archive.Units[carrier].StoredUnits.Add(Place(archive, false, kRanger, GPoint2(20.0f, 20.0f), 0.0f, 0));
    const int32 tank = Place(archive, false, "units/QZR - Vehicles/Tank.unit", GPoint2(34.0f, 16.0f), 0.0f, 0);
    for (int i = 0; i < 3; ++i)
        archive.Units[tank].StoredUnits.Add(Place(archive, false, kCrew, GPoint2(34.0f, 16.0f), 0.0f, 0));
    for (int i = 0; i < 3; ++i)
        Place(archive, false, kRanger, GPoint2(16.0f + 4.0f * float(i), 40.0f), 3.14159f, 1);
}

// Alder Ridge: hold the ridge for two minutes. The first tick announces
// the objective, writes the briefing line and plays the radio dialog; when
// the timer runs out the objective is completed, the relief line shown and
// a hint given.
// Rows of the mission table, sorted by key, are numbered below.
const std::vector<LocaleText> kAlderRidgeTexts = {
    {"KEY_AR_Briefing", "Enemy patrols are closing on Alder Ridge."},
    {"KEY_AR_Hold", "Hold Alder Ridge"},
    {"KEY_AR_HoldDesc", "Keep the ridge for two minutes until the relief column arrives."},
    {"KEY_AR_Radio", "Command here. Dig in on the ridge, relief is on its way."},
    {"KEY_AR_Relief", "The relief column has reached the ridge."},
    {kScenarioTVClipKey, "Scouts' film: an enemy patrol on the ridge road."},
};
// The player's hero on Alder Ridge and the experience the opening gives him.
constexpr const char* kCommander = "units/QZR - Infantry/Commander Hero.unit";
constexpr const char* kCommanderName = "Commander";
constexpr int32 kCommanderExperience = 4000;
// The hint of the game variables' list that the relief shows.
constexpr int32 kHintHeroes = 3;
enum AlderRidgeRow : int32
{
    kRowBriefing = 0,
    kRowRadio = 3,
    kRowRelief = 4,
    kRowTVScouts = 5,
};

// The radio dialog's voice: an honest placeholder, not speech. Its length,
// not its text's, sets how long the dialog stays (and that is lock-step
// state): (3.2 + 1) x 20 = 84 frames against 112 by the characters.
constexpr float kAlderRidgeRadioSeconds = 3.2f;

// Bursts of a band-limited buzz with pauses between, like words over a
// radio, at 22,050 Hz.
bool WriteDialogVoice(const std::string& name, float seconds, std::string* failure)
{
    constexpr uint32 kRate = 22050;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::vector<int16> samples(size_t(float(kRate) * seconds));
    uint32 noise = 12345u;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Words of 0.18 s with 0.07 s gaps; a 180 Hz pitch under noise.
        const float t = float(i) / float(kRate);
        const float inWord = std::fmod(t, 0.25f);
        if (inWord > 0.18f)
            continue;
        noise = noise * 1664525u + 1013904223u;
        const float envelope = std::sin(3.14159265f * inWord / 0.18f);
        const float buzz = std::sin(2.0f * 3.14159265f * 180.0f * t) > 0.0f ? 1.0f : -1.0f;
        const float hiss = float(int32(noise >> 17) - 16384) / 16384.0f;
        samples[i] = int16(envelope * (6000.0f * buzz + 2500.0f * hiss));
    }
    return ContentFiles::WriteMonoWave(name, samples, kRate, failure);
}

Script::cProject AlderRidgeScript()
{
    using namespace Script;
    auto constant = [](uint32 type, int32 data) {
        sParameter parameter;
        parameter.Source = 1;
        parameter.Value = sValue::Make(type, data);
        return parameter;
    };
    auto action = [](uint32 opcode, std::vector<sParameter> params, int32 next) {
        cAction made;
        made.Opcode = opcode;
        made.Params = std::move(params);
        made.NextIfTrue = next;
        made.NextIfFalse = -1;
        return made;
    };
    auto trigger = [](const char* name, uint32 event, std::vector<cAction> actions) {
        cTrigger made;
        made.Name = name;
        made.EventKind = event;
        made.Enabled = 1;
        made.Actions = std::move(actions);
        return made;
    };
    cProject project = EmptyMission("Alder Ridge");
    project.Timers.emplace_back();
    cVariable commander;
    commander.Name = kCommanderName;
    commander.Value = sValue::Make(VT_Unit, -1);
    project.References.push_back(commander);
    // Member 16 of a unit: its experience, raised to hero level 2.
    sParameter experience;
    experience.Source = 7;
    experience.Index = 0;
    experience.Member = 16;
    // Opening: once, on the first tick.
    project.Triggers.push_back(trigger(
        "Opening", 0,
        {action(54, {}, 1), action(78, {constant(VT_Objective, 0)}, 2),
         action(127, {constant(VT_MissionText, kRowBriefing)}, 3),
         action(125, {constant(VT_MissionText, kRowRadio)}, 4), action(144, {constant(VT_Int, 1500)}, 5),
         action(150, {}, 6), action(72, {constant(VT_Timer, 0), constant(VT_Int, 120000)}, -1)}));
    // Promotion: once, on the first tick, in a trigger of its own (the
    // opening's radio dialog waits for its end).
    project.Triggers.push_back(
        trigger("Promotion", 0, {action(54, {}, 1), action(17, {experience, constant(VT_Int, kCommanderExperience)}, -1)}));
    // Relief: the timer ran out. The hint on heroes (the game's fourth)
    // comes as the mission ends: they take their experience on.
    project.Triggers.push_back(trigger("Relief", 6,
                                       {action(80, {constant(VT_Objective, 0)}, 1),
                                        action(127, {constant(VT_MissionText, kRowRelief)}, 2),
                                        action(166, {constant(VT_Int, kHintHeroes)}, -1)}));
    // Field report: 20 seconds after the radio dialog, the TV shows the
    // commander for five seconds, then the scouts' film of the enemy's
    // patrol while the satellite sweeps the map for it; the window closes
    // after the film.
    sParameter commanderUnit;
    commanderUnit.Source = 6;
    commanderUnit.Index = 0;
    project.Triggers.push_back(trigger("Field report", 0,
                                       {action(54, {}, 1), action(150, {}, 2), action(16, {constant(VT_Int, 20000)}, 3),
                                        action(154, {commanderUnit}, 4), action(16, {constant(VT_Int, 5000)}, 5),
                                        action(156, {}, 6), action(152, {constant(VT_MissionText, kRowTVScouts)}, 7),
                                        action(158, {}, 8), action(149, {}, -1)}));
    AddAlderRidgeAITriggers(project);
    return project;
}

void AlderRidgeObjectives(GAWorld& archive)
{
    archive.ObjectiveHeap.Add(1);
    GAObjective& hold = archive.Objectives[archive.Objectives.AddEmpty()];
    hold.ShortName = "KEY_AR_Hold";
    hold.Description = "KEY_AR_HoldDesc";
    hold.Type = 0;
    hold.Reward = 500;
}

std::string& AuthoredData()
{
    static std::string folder;
    return folder;
}

// An engine for loading the maps into worlds: the running one when there
// is one (a test's), else one on the recording back end (nothing is drawn).
// That engine searches a scratch folder for its options file (removed
// afterwards), then the maps' folder and the authored data; the search
// paths before are put back when it goes. (Keeping whatever paths were set
// made a second generation in one process, after an engine of another
// folder had set them, load the new maps against the old folder and stop
// on a missing doodad stand-in.)
class GraphEngine
{
public:
    explicit GraphEngine(const std::string& root)
    {
        Engine = GEngine::GetCurrent();
        if (Engine == nullptr)
            Start(root);
        if (Engine != nullptr)
            Engine->GetLayoutObject()->AllocFrame(Root, 64, 64, 0);
    }
    ~GraphEngine()
    {
        if (Engine != nullptr)
            Engine->GetLayoutObject()->FreeFrame(Root);
        if (Owned)
        {
            Engine->Release();
            GEngine::SetPlatform(GEnginePlatform::Default());
        }
        if (SearchPathsSet)
            GetFileSystem().SetSearchPaths(PreviousPaths, PreviousHome.CStr());
        std::error_code ignored;
        if (!Scratch.empty())
            std::filesystem::remove_all(Scratch, ignored);
    }
    bool IsStarted() const { return Engine != nullptr; }
    uint32 GetRoot() const { return Root; }

private:
    void Start(const std::string& root)
    {
        GFileSystem& files = GetFileSystem();
        char name[] = "/tmp/mapcontent_XXXXXX";
        if (mkdtemp(name) == nullptr)
            return;
        Scratch = name;
        for (int i = 0; i < files.GetSearchPathCount(); ++i)
            PreviousPaths.Add(files.GetSearchPath(i).Path);
        const char* home = files.GetHomePath();
        PreviousHome = home != nullptr ? home : "";
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Scratch.c_str()));
        paths.Add(GBaseString<char>(root.c_str()));
        if (!AuthoredData().empty())
            paths.Add(GBaseString<char>(AuthoredData().c_str()));
        files.SetSearchPaths(paths, Scratch.c_str());
        SearchPathsSet = true;
        EngineInit::RegisterHandleKinds();
        GEnginePlatform platform = GEnginePlatform::Default();
        std::shared_ptr<Platform::GRecording> recording = std::make_shared<Platform::GRecording>();
        platform.CreateGraphics = [recording](std::string*) { return Platform::CreateRecordingGraphics(recording); };
        GEngine::SetPlatform(platform);
        Engine = new GEngine();
        Owned = true;
        uint32 width = 0, height = 0;
        if (Engine->Initialize(nullptr, 0, true, true, nullptr, false, false, width, height) != 0)
        {
            Engine->Release();
            Engine = nullptr;
            Owned = false;
            GEngine::SetPlatform(GEnginePlatform::Default());
        }
    }

    std::string Scratch;
    GArray<GBaseString<char>> PreviousPaths;
    GBaseString<char> PreviousHome;
    bool SearchPathsSet = false;
    GEngine* Engine = nullptr;
    bool Owned = false;
    uint32 Root = 0;
};

void Mission(GAWorld& archive, const char* mapName, const char* key)
{
    GBaseString<char> locale(mapName);
    locale.SetExtension("loc");
    archive.AMissionVariables.LocaleFileName = locale;
    archive.AMissionVariables.MissionNameKey = key;
}
} // namespace

void DescribeSkirmish(GWorldDescription& world)
{
    GMapDescription& map = world.Map;
    map.Width = map.Height = 256;
    Heights(map, SkirmishHeight, 0);
    UseLayers(map);
    Blend(map, 2.5f, 9.0f);
    Sectors(map, "West", "East");
    UsePlayer(map.Players[0], 0, 1, 0, 0);
    UsePlayer(map.Players[1], 0, 2, 1, 1);
    map.Locations.Add(Square("Base_P0", 36.0f, 36.0f, 14.0f));
    map.Locations.Add(Square("Base_P1", 220.0f, 220.0f, 14.0f));
    GMapPath& patrol = map.Paths[map.Paths.AddEmpty()];
    patrol.Name = "Patrol_Centre";
    patrol.Kind = 2;
    for (const GPoint2& point : {GPoint2(100, 100), GPoint2(128, 90), GPoint2(156, 100), GPoint2(160, 128)})
        patrol.Points.Add(point);
    // The start positions of a four-player game, one in each corner; the
    // set-up places team mates on neighbouring corners.
    const GPoint2 starts[4] = {GPoint2(36, 36), GPoint2(220, 220), GPoint2(36, 220), GPoint2(220, 36)};
    for (int32 i = 0; i < 4; ++i)
    {
        GMapPath& start = map.Paths[map.Paths.AddEmpty()];
        char name[16];
        std::snprintf(name, sizeof name, "Player %d", int(i + 1));
        start.Name = name;
        start.Points.Add(starts[i]);
    }
    GMapWriter::ShadePreview(map, 128, kWaterLevel);
    AddScript(map, SkirmishScript());
    PlaceSide(world.Archive, 0, 36.0f, 36.0f, 0.785398f, 1.0f);
    PlaceSide(world.Archive, 1, 220.0f, 220.0f, -2.356194f, -1.0f);
    AddSkirmishEntities(world);
    DefaultWeather(world.Archive);
    Mission(world.Archive, kSkirmishMap, "KEY_MAP_MarshCrossing");
}

void DescribeScenario(GWorldDescription& world, int seed, const char* missionKey)
{
    GMapDescription& map = world.Map;
    map.Width = map.Height = 64;
    Heights(map, ScenarioHeight, seed);
    UseLayers(map);
    Blend(map, 2.0f, 6.0f);
    Sectors(map, "Start", "Target");
    UsePlayer(map.Players[0], 0, 1, 0, 0);
    UsePlayer(map.Players[1], 1, 2, 1, 1);
    map.Locations.Add(Square("Start", 12.0f, 12.0f, 8.0f));
    map.Locations.Add(Square("Target", 52.0f, 52.0f, 8.0f));
    GMapWriter::ShadePreview(map, 64, kWaterLevel);
    DefaultWeather(world.Archive);
    world.Archive.AMissionVariables.MissionNameKey = missionKey;
}

void DescribeGenerated(GWorldDescription& world, int side)
{
    GMapDescription& map = world.Map;
    map.Width = map.Height = side;
    Heights(map, RollingHeight, 0);
    UseLayers(map);
    Blend(map, 3.0f, 7.0f);
    Sectors(map, "West", "East");
    DefaultWeather(world.Archive);
}

bool AddSearchGraphs(GWorldDescription& description, uint32 rootFrame, std::string* failure,
                     std::span<const StoredGraphClass> classes)
{
    GArray<GGraph*> graphs;
    std::string reason;
    {
        GWorld world(0u, rootFrame, 0u, 0);
        if (!GWorldBuilder::Build(world, description))
            reason = "the map does not load";
        else
        {
            // What the game does at the end of loading: every terrain
            // block made.
            world.InitializeMapEntities();
            world.SetUpdateFlags(0xFFF);
            UpdateSearchGraph(world, false);
            GArray<GVector2> navigationPoints;
            for (const GANavPoint& point : description.Archive.NavPoints)
                navigationPoints.Add(GVector2(point.Pos.x, point.Pos.y));
            try
            {
                for (const StoredGraphClass& kind : classes)
                    graphs.Add(BuildSearchGraph(world, navigationPoints, kind.Radius, kind.Mask));
            }
            catch (const GError& error)
            {
                reason = error.What();
            }
        }
    }
    if (reason.empty())
        description.Map.Sections.Add(MakeSearchGraphSection(graphs));
    for (GGraph* graph : graphs)
        DestroySearchGraph(graph);
    if (!reason.empty())
        return ContentFiles::Fail(failure, "search graphs: " + reason);
    return true;
}

void SetAuthoredData(const std::string& folder)
{
    AuthoredData() = folder;
}

bool Generate(const std::string& root, std::string* failure)
{
    const GraphEngine engine(root);
    if (!engine.IsStarted())
        return ContentFiles::Fail(failure, "the engine did not start for the search graphs");
    GWorldDescription skirmish;
    DescribeSkirmish(skirmish);
    if (!AddSearchGraphs(skirmish, engine.GetRoot(), failure) ||
        !WriteWorld(root, kSkirmishMap, skirmish, "Marsh Crossing", failure))
        return false;
    const char* keys[3] = {"KEY_MAP_AlderRidge", "KEY_MAP_FrostValley", "KEY_MAP_CoastalWatch"};
    const char* names[3] = {"Alder Ridge", "Frost Valley", "Coastal Watch"};
    for (int i = 0; i < 3; ++i)
    {
        GWorldDescription scenario;
        DescribeScenario(scenario, i, keys[i]);
        AddScript(scenario.Map, EmptyMission(names[i]));
        if (i == 0)
        {
            // A patrol of two and its truck at the start, a held house and
            // gun at the target.
            Place(scenario.Archive, false, kRanger, GPoint2(14.0f, 10.0f), 0.0f, 0);
            Place(scenario.Archive, false, kRanger, GPoint2(16.0f, 10.0f), 0.0f, 0);
            Place(scenario.Archive, false, "units/QZR - Vehicles/Truck.unit", GPoint2(12.0f, 16.0f), 0.0f, 0);
            // Their commander: a hero who calls in soldiers, and whom the
            // opening promotes so that he has skills to learn.
            const int32 commander = Place(scenario.Archive, false, kCommander, GPoint2(9.0f, 7.0f), 0.0f, 0);
            scenario.Archive.Units[commander].ScriptID = kCommanderName;
            // The supply truck: selected, it opens the order page.
            Place(scenario.Archive, false, "units/QZR - Vehicles/Supply Truck.unit", GPoint2(6.0f, 14.0f), 0.0f, 0);
            Place(scenario.Archive, true, "buildings/house.unit", GPoint2(50.0f, 54.0f), 3.14159f, 1);
            Place(scenario.Archive, false, "units/QZR - Vehicles/Field Gun.unit", GPoint2(54.0f, 48.0f), 3.14159f, 1);
            AddScenarioLandings(scenario);
            AddAlderRidgeAI(scenario);
        }
        else if (i == 1)
            PlaceConvoy(scenario.Archive);
        // The first scenario has its mission; the others have none.
        AddScript(scenario.Map, i == 0 ? AlderRidgeScript() : EmptyMission(names[i]));
        if (i == 0)
        {
            AlderRidgeObjectives(scenario.Archive);
            // Its battle music (made by the menu content's maker).
            for (const char* track : MenuContent::kScenarioMusic)
                scenario.Archive.AMissionVariables.MusicPlaylist.Add(GBaseString<char>(track));
        }
        Mission(scenario.Archive, kScenarioMaps[i], keys[i]);
        if (!AddSearchGraphs(scenario, engine.GetRoot(), failure) ||
            !WriteWorld(root, kScenarioMaps[i], scenario, names[i], failure,
                        i == 0 ? kAlderRidgeTexts : std::vector<LocaleText>{}))
            return false;
    }
    if (!WriteDialogVoice(root + "sounds/dialog/KEY_AR_Radio.wav", kAlderRidgeRadioSeconds, failure) ||
        !WriteScenarioSounds(root, failure) || !WriteBattleSounds(root, failure))
        return false;
    if (!GenerateCampaign(root, engine.GetRoot(), {WriteWorld, AddScript, Place, Mission}, failure))
        return false;
    if (!GenerateBattle(root, engine.GetRoot(), {WriteWorld, AddScript, Place, Mission}, failure))
        return false;
    if (!GenerateTutorial(root, engine.GetRoot(), {WriteWorld, AddScript, Place, Mission}, failure))
        return false;
    return true;
}
} // namespace MapContent
