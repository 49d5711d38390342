/*
 * Loads authored maps, or worlds described in memory, into a GWorld and checks what arrives there,
 * from terrain, places and scripts to the state after many game updates. The fixture gives the
 * world, the loader and the captured log; some tests call RestoreData or the builder directly to
 * reach a single rule of loading. Where the game runs, the map is loaded first, GGameLogic is
 * built on the world, GMission on both, and the script is loaded before the first Update.
 * Repeatability is judged by comparing state hashes between runs. Unit prototypes and the race
 * preload hook are shared beyond one world, so the tests that set them also put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Error.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "core/imagelib/Image.h"
#include "engine/terrain/Terrain.h"
#include "game/GameServices.h"
#include "game/entities/WorldBuilder.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/GameLogicCallback.h"
#include "game/mission/Mission.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/NavigationRouteServices.h"
#include "game/navigation/Obstacles.h"
#include "game/script/ScriptServices.h"
#include "game/script/ScriptStorage.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/WorldStateHash.h"
#include "game/view/mission/HudData.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/Locations.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/RaceUnitPreload.h"
#include "AuthoredMapTestSupport.h"
#include "MapTestSupport.h"
#include "navigation/NavigationTestSupport.h"
#include "units/FakeUnitServices.h"
#include "support/SearchPaths.h"
#include "tools/mapcontent/MapContent.h"

TEST_F(AuthoredMapTest, SkirmishMapLoadsWithItsPlayersPlacesAndPreview)
{
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    GWorld& world = World();
    EXPECT_EQ(world.GetWidth(), 256);
    EXPECT_EQ(world.TileLayers.GetCount(), 3);
    EXPECT_EQ(world.Sectors.GetUsedCount(), 2);
    EXPECT_EQ(world.Tiles(0, 0).Value, 0);
    EXPECT_EQ(world.Tiles(15, 0).Value, 1);
    // Teams count from 1 while players count from 0: player 0 is in team 1 and player 1 in team 2.
    for (int p = 0; p < 2; ++p)
    {
        EXPECT_EQ(world.GetPlayer(p).ControllerType, 0) << p;
        EXPECT_EQ(world.GetPlayer(p).Team, p + 1) << p;
    }
    EXPECT_EQ(world.GetPlayer(2).ControllerType, 2);

    // The base locations and the patrol.
    int base0 = -1;
    // FindNextUsed(-1) starts before the first slot and a negative result ends the walk, so free
    // slots between used ones are skipped.
    for (int i = world.Locations.FindNextUsed(-1); i >= 0; i = world.Locations.FindNextUsed(i))
        if (world.Locations[i].Name.CompareCStr("Base_P0", false) == 0)
            base0 = i;
    // Fatal, because base0 is still -1 when no location had the name, and it is used as an index
    // next.
    ASSERT_GE(base0, 0);
    EXPECT_TRUE(GLocationRecords::ContainsPoint(world.Locations[base0], 36.0f, 36.0f));
    EXPECT_FALSE(GLocationRecords::ContainsPoint(world.Locations[base0], 220.0f, 220.0f));
    // The patrol, the four start positions of a skirmish game and the four
    // landing zones' paths (a landing point and the heading's second point).
    ASSERT_EQ(world.Paths.GetUsedCount(), 9);
    for (int32 n = 1; n <= 4; ++n)
    {
        const GWPath& start = world.Paths[n];
        EXPECT_EQ(start.Name.CompareCStr(("Player " + std::to_string(n)).c_str(), false), 0) << n;
        EXPECT_EQ(start.Nodes.GetCount(), 1) << n;
        // Player n's landing lies four slots after its start: n = 1 reads slot 5, n = 4 reads slot
        // 8.
        const GWPath& landing = world.Paths[4 + n];
        EXPECT_EQ(landing.Name.CompareCStr(("Landing " + std::to_string(n)).c_str(), false), 0) << n;
        EXPECT_EQ(landing.Nodes.GetCount(), 2) << n;
    }
    EXPECT_EQ(world.Paths[0].Kind, 2);
    // NodeCount and the size of Nodes are different numbers. This path counts 4 nodes but stores
    // 6, so code walking a path must not take one for the other.
    EXPECT_EQ(world.Paths[0].NodeCount, 4);
    EXPECT_EQ(world.Paths[0].Nodes.GetCount(), 6);

    // The lake basin lies lower than the hill between the bases, and the
    // water map follows the ground.
    EXPECT_LT(world.GetTerrainHeight(180.0f, 150.0f), 0.0f);
    EXPECT_GT(world.GetTerrainHeight(128.0f, 128.0f), 10.0f);
    EXPECT_FLOAT_EQ(world.GetWaterHeight(180.0f, 150.0f), world.GetTerrainHeight(180.0f, 150.0f) - 1.0f);
    // Rock on the hill conceals: its ground cells carry flag 1.
    EXPECT_EQ(world.GroundFlags(256, 256) & 1, 1);

    ASSERT_NE(world.GetPreviewImage(), nullptr);
    EXPECT_EQ(world.GetPreviewImage()->Width, 128);
    EXPECT_EQ(world.GetWeatherPresets().GetUsedCount(), 1);

    // The mission's locale came with the map.
    EXPECT_STREQ(GetMissionVariables().MissionNameKey.CStr(), "KEY_MAP_MarshCrossing");
    EXPECT_GE(GLocalizer::Get().GetMissionRowCount(), 1);
    EXPECT_EQ(GBaseString<char>(GLocalizer::Get().Lookup("KEY_MAP_MarshCrossing")),
              GBaseString<char>("Marsh Crossing"));

    // Its script names the bases and the patrol.
    Script::cProject project(&Script::GetServicesWithoutMission());
    std::string message;
    ASSERT_EQ(Script::LoadMapProject(world.Scripts, project, message), Script::OK) << message;
    EXPECT_EQ(project.Name, "Marsh Crossing");
    // Two bases and the patrol make three. Fatal, since the last one is read by index.
    ASSERT_EQ(project.References.size(), 3u);
    EXPECT_EQ(project.References[2].Name, "Patrol_Centre");
}

TEST_F(AuthoredMapTest, ScenarioMapsLoad)
{
    // The name is compared with kScenarioMaps[0] as a pointer further down. That works because it
    // is copied out of the same array; an equal text from elsewhere need not match.
    for (const char* name : MapContent::kScenarioMaps)
    {
        // Each map gets a fresh start, so that the counts below are its own and not added to those
        // of the map before.
        Renew();
        // Not fatal, so one map that fails to load does not keep the others from being tried.
        EXPECT_TRUE(LoadFromData(name)) << name << Log();
        EXPECT_EQ(World().GetWidth(), 64) << name;
        // The first scenario also has two locations its scripts watch.
        const bool first = name == MapContent::kScenarioMaps[0];
        // The first scenario has 2 + 2 = 4 locations, and only the two extra ones have Flag set,
        // which the count below confirms.
        EXPECT_EQ(World().Locations.GetUsedCount(), first ? 4 : 2) << name;
        int32 watched = 0;
        for (int32 i = World().Locations.FindNextUsed(-1); i >= 0; i = World().Locations.FindNextUsed(i))
            watched += World().Locations[i].Flag ? 1 : 0;
        EXPECT_EQ(watched, first ? 2 : 0) << name;
        Script::cProject project;
        std::string message;
        EXPECT_EQ(Script::LoadMapProject(World().Scripts, project, message), Script::OK) << name << message;
        // The first scenario carries its mission; the others start empty.
        EXPECT_EQ(project.Triggers.empty(), name != MapContent::kScenarioMaps[0]) << name;
    }
}

TEST_F(AuthoredMapTest, AlderRidgeMissionPlaysToTheRelief)
{
    ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
    World().SetLocalPlayer(0);
    GGameLogic logic(World(), nullptr, nullptr, nullptr);
    GMission mission(World(), logic, nullptr);
    std::string message;
    ASSERT_TRUE(mission.LoadScript(message)) << message;
    // Read before the first update, so that the reward can be checked as a difference whatever the
    // map's starting money is.
    const int32 money = World().GetPlayer(0).Money;
    // 21 updates of 50000 microseconds are 1.05 seconds of game time, enough for the script to set
    // the objective and queue its two dialogs.
    for (int32 frame = 0; frame <= 20; ++frame)
        logic.Update(50000);
    ASSERT_EQ(World().Objectives.GetUsedCount(), 1);
    EXPECT_EQ(World().Objectives[0].Status, 1);
    ASSERT_EQ(mission.DialogQueue.size(), 2u);
    // Two minutes after the radio dialog and the pause, the relief comes.
    for (int32 frame = 0; frame < 2600 && World().Objectives[0].Status != 2; ++frame)
        logic.Update(50000);
    // The loop above stops at status 2 or after 2600 updates, which is 130 seconds: 120 for the
    // timer and 10 to spare for the dialog and the pause. This check tells the two endings apart.
    EXPECT_EQ(World().Objectives[0].Status, 2);
    EXPECT_EQ(World().GetPlayer(0).Money, money + 500);
    EXPECT_EQ(World().GetPlayer(0).SlotState, 2);
    bool relief = false;
    // The text is searched for among all the lines, so other messages may come before or after it.
    for (const GMessageLine& line : mission.MessageLines)
        relief = relief || GBaseString<char>(line.Text) == GBaseString<char>("The relief column has reached the ridge.");
    EXPECT_TRUE(relief);
}

// The scenario's own content round its mission: the radio dialog lasts as
// long as its voice file says (read from the file's header: no sound system
// here, as in the headless runner), and the relief gives the hint on heroes.
TEST_F(AuthoredMapTest, AlderRidgeHasItsVoiceAndHint)
{
    // Only hints are recorded. They are copied into strings, so the list does not depend on the
    // caller's text staying alive, and IsMoviePlaying answers false so that nothing has a movie to
    // wait for.
    struct Hints : GGameLogicCallback
    {
        std::vector<std::string> Shown;
        void ShowHint(const char* text) override { Shown.emplace_back(text); }
        void PlayMovie(const char*) override {}
        void StopMovie() override {}
        bool IsMoviePlaying() override { return false; }
        void ShowSubtitle(const char*) override {}
    } view;
    GGameVariables::Load();
    ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
    World().SetLocalPlayer(0);
    GGameLogic logic(World(), nullptr, nullptr, nullptr);
    // Set before the script is loaded, so that no hint can pass unrecorded. The view is declared
    // before the logic and therefore outlives it.
    logic.SetCallback(&view);
    GMission mission(World(), logic, nullptr);
    std::string message;
    ASSERT_TRUE(mission.LoadScript(message)) << message;
    for (int32 frame = 0; frame <= 20; ++frame)
        logic.Update(50000);
    ASSERT_FALSE(mission.DialogQueue.empty());
    // Durations are in updates, 20 to the second: 4.2 seconds give 84. Going by the text would
    // give 2 for each character, 56 x 2 = 112, so the number shows which rule was used.
    EXPECT_EQ(mission.DialogQueue[0].Duration, 84u) << "(3.2 s + 1) x 20, not 112 by its 56 characters";
    EXPECT_TRUE(view.Shown.empty());

    // The two minutes' timer runs out.
    Script::cEvent timer(6);
    timer.AddParam(Script::VT_Timer, 0);
    logic.GetScript().RaiseEvent(timer);
    EXPECT_EQ(World().Objectives[0].Status, 2);
    // Comparing the whole list also proves that the hint came once and alone. The view receives
    // the key, not the translated text.
    EXPECT_EQ(view.Shown, std::vector<std::string>{"KEY_HINT_HEROES"});
    // The hint's text is in the shipped locale table.
    EXPECT_NE(ReadWholeFile(TESS_SOURCE_DIR "/data/locales/common.loc").find("Key = \"KEY_HINT_HEROES\""),
              std::string::npos);
}

TEST_F(AuthoredMapTest, MapRecordServiceReadsTheArchiveBesideTheMap)
{
    GGameServices services;
    EXPECT_TRUE(services.LoadMapWorldRecord("maps/scenario/Frost Valley.map"));
    EXPECT_STREQ(GetMissionVariables().MissionNameKey.CStr(), "KEY_MAP_FrostValley");
    // A well-formed name with no file behind it simply fails. The two names after it are turned
    // down for their form.
    EXPECT_FALSE(services.LoadMapWorldRecord("maps/scenario/Nowhere.map"));
    EXPECT_FALSE(services.LoadMapWorldRecord("../maps/scenario/Frost Valley.map"));
    EXPECT_FALSE(services.LoadMapWorldRecord("/etc/passwd.map"));
    // The return value is false for a missing file too, so the log is what shows that a name was
    // refused rather than not found.
    EXPECT_TRUE(LogHas("refused: not a relative name inside the data folders"));
}

TEST_F(AuthoredMapTest, MissionLocaleOutsideTheDataFoldersIsRefused)
{
    GAWorld archive;
    archive.AMissionVariables.LocaleFileName = "../../secret.loc";
    // The name makes a round trip through the text form, because the refusal belongs to
    // LoadFromStream and setting the member directly would not reach it.
    GStreamBuffer text;
    GRTTI::WriteVariablesAsText(&text, GRTTIOf<GAWorld>(), &archive, nullptr);
    GAWorld read;
    read.LoadFromStream(text);
    EXPECT_TRUE(LogHas("Mission locale \"../../secret.loc\" refused"));
}

TEST_F(AuthoredMapTest, BuilderGivesTheDescribedWorld)
{
    GWorldDescription description;
    GMapDescription& map = description.Map;
    map.Width = 32;
    map.Height = 16;
    // Heights belong to tile corners, one more than the tiles in each direction: 32 x 16 tiles
    // need 33 x 17 = 561 values.
    map.Heights.Resize(33 * 17);
    // Rows are 33 values long, so index 33 * 2 + 5 = 71 is column 5 of row 2. The height is read
    // back at 5, 2 below.
    map.Heights[33 * 2 + 5] = 6.0f;
    GMapLocation& triangle = map.Locations[map.Locations.AddEmpty()];
    triangle.Name = "Triangle";
    for (const GPoint2& p : {GPoint2(0, 0), GPoint2(10, 0), GPoint2(0, 10)})
        triangle.Corners.Add(p);
    GMapPath& route = map.Paths[map.Paths.AddEmpty()];
    route.Name = "Route";
    for (const GPoint2& p : {GPoint2(1, 1), GPoint2(2, 2), GPoint2(3, 3)})
        route.Points.Add(p);
    map.Players[3].Team = 4;
    GMapSection& extra = map.Sections[map.Sections.AddEmpty()];
    extra.Tag = GStream::MakeTag("SCEN");
    // Low byte first: 1, 0, 0, 0 is a count of one name, 2, 0 is its length, and the two letters
    // follow. It comes out as the single script name "hi".
    for (int b : {1, 0, 0, 0, 2, 0, int('h'), int('i')})
        extra.Payload.Add(uint8(b));
    // The heap array says which slots are in use, and the records stand in a separate array beside
    // it. Both must be filled for the preset to arrive.
    description.Archive.WeatherHeap.Add(1);
    description.Archive.Weathers.AddEmpty();
    description.Archive.Weathers[0].Name = "Dusk";
    // Zero is not accepted as a detection value: the restore replaces it with 100 and logs the
    // repair, as checked at the end.
    description.Archive.Weathers[0].DetectionMod = 0;

    ASSERT_TRUE(GWorldBuilder::Build(World(), description)) << Log();
    GWorld& world = World();
    EXPECT_EQ(world.GetWidth(), 32);
    EXPECT_EQ(world.GetTerrainHeight(5.0f, 2.0f), 6.0f);
    // The triangle's long side runs where x + y = 10, so 2, 2 with a sum of 4 is well inside.
    EXPECT_TRUE(GLocationRecords::ContainsPoint(world.Locations[0], 2.0f, 2.0f));
    EXPECT_EQ(world.Paths[0].NodeCount, 3);
    EXPECT_EQ(world.GetPlayer(3).Team, 4);
    ASSERT_EQ(world.ScriptNames.GetCount(), 1);
    EXPECT_STREQ(world.ScriptNames[0].CStr(), "hi");
    // The archive's weather preset, its detection repaired once.
    ASSERT_TRUE(world.GetWeatherPresets().IsValidIndex(0));
    EXPECT_STREQ(world.GetWeatherPresets()[0].Name.CStr(), "Dusk");
    EXPECT_EQ(world.GetWeatherPresets()[0].DetectionMod, 100);
    EXPECT_TRUE(LogHas("Weather[0]: \"Dusk\": Fixed invalid WeatherMod value."));
}

TEST_F(AuthoredMapTest, WriterRefusesDescriptionsTheTerrainCannotTake)
{
    // The last case fails on its heights: 16 x 16 tiles have 17 x 17 = 289 corners, and only 5
    // values are given.
    const struct
    {
        int W, H, Heights;
    } cases[] = {{0, 16, 0}, {20, 16, 0}, {4096, 16, 0}, {16, 16, 5}};
    for (const auto& c : cases)
    {
        GWorldDescription description;
        description.Map.Width = c.W;
        description.Map.Height = c.H;
        description.Map.Heights.Resize(c.Heights);
        GStreamBuffer map, text;
        EXPECT_THROW(GWorldBuilder::WriteMap(description, map, text), GError) << c.W << " x " << c.H;
        // The refusal has to come before the first byte is written, so a caller never holds the
        // beginning of a map that cannot be finished.
        EXPECT_EQ(map.GetSize(), 0u);
    }
}

TEST_F(AuthoredMapTest, RestoreLeavesHeapsAnOlderSectionFilled)
{
    GWorld& world = World();
    // Objectives an older map section gave the world.
    world.Objectives[world.Objectives.Add()].ShortName = "OLD";
    GAWorld archive;
    // The flags describe slots 0, 1 and 2 as used, free, used. Objectives holds records for the
    // used slots only, so its record 1, named "NEW", belongs to slot 2.
    archive.ObjectiveHeap.Add(1);
    archive.ObjectiveHeap.Add(0);
    archive.ObjectiveHeap.Add(1);
    archive.Objectives.AddEmpty();
    archive.Objectives.AddEmpty();
    archive.Objectives[1].ShortName = "NEW";
    archive.RestoreData();
    // A heap that already has entries is left as it is, neither replaced nor extended.
    EXPECT_EQ(world.Objectives.GetCount(), 1);
    EXPECT_STREQ(world.Objectives[0].ShortName.CStr(), "OLD");

    // On an empty heap the archive's slots come back as archived.
    world.Objectives.Clear();
    archive.RestoreData();
    EXPECT_TRUE(world.Objectives.IsValidIndex(0));
    EXPECT_FALSE(world.Objectives.IsValidIndex(1));
    EXPECT_STREQ(world.Objectives[2].ShortName.CStr(), "NEW");
    // The gap is a real free slot and the next Add takes it. Without that, the new objective would
    // land at 3 and indices would drift from those of the archived game.
    EXPECT_EQ(world.Objectives.Add(), 1);
}

namespace
{
struct PreloadCall
{
    int32 Total = 0;
    int32 Stage = 0;
};
// The hook receives only the world and the total, with no place for a context, so the calls are
// gathered here and the test clears the list before use.
std::vector<PreloadCall> g_PreloadCalls;
void RecordPreload(GWorld& world, int32 total)
{
    // The step is copied during the call because the world moves on: it reads 3 here and 5 once
    // the restore is done.
    g_PreloadCalls.push_back({total, world.ProgressStep});
}
} // namespace

// The race tables' prototypes are preloaded once, inside stage 3 right
// after the placed units, whose step count covers both.
TEST_F(AuthoredMapTest, RestorePreloadsTheRaceUnitsAfterThePlacedUnits)
{
    GWorld& world = World();
    GAWorld archive;
    for (int i = 0; i < 3; ++i)
    {
        archive.UnitHeap.Add(1);
        archive.Units.AddEmpty();
    }
    // Whatever was installed is kept and put back before the first fatal check, so a failure
    // cannot leave the recorder in place for later tests.
    const GRaceUnitPreload previous = GetRaceUnitPreload();
    g_PreloadCalls.clear();
    SetRaceUnitPreload(nullptr);
    archive.RestoreData();
    EXPECT_TRUE(g_PreloadCalls.empty()) << "nothing installed, nothing preloaded";

    SetRaceUnitPreload(&RecordPreload);
    world.LoadProgress = [](const GLoadProgress*, void*) {};
    // Puts the world at stage 2, as the loading before a restore would, so that the restore itself
    // enters stage 3.
    world.ReportLoadProgress(2, 1, false);
    archive.RestoreData();
    world.LoadProgress = nullptr;
    SetRaceUnitPreload(previous);
    ASSERT_EQ(g_PreloadCalls.size(), 1u);
    // The total is 3 placed units plus the fixed steps of the preload, announced as one figure so
    // the progress of the stage covers both.
    EXPECT_EQ(g_PreloadCalls[0].Total, 3 + kRaceUnitPreloadSteps);
    EXPECT_EQ(g_PreloadCalls[0].Stage, 3);
    EXPECT_EQ(world.ProgressStep, 5) << "the later stages still follow";
}

TEST_F(AuthoredMapTest, KindsWithoutTheirOwnerOnlyWarn)
{
    // Called for its effect alone: RestoreData takes no world, so one has to be in place before it
    // runs.
    World();
    GAWorld archive;
    archive.UnitHeap.Add(1);
    archive.Units.AddEmpty();
    archive.RestoreData();
    EXPECT_TRUE(LogHas("Placed units: 1 archived records skipped, no restorer installed"));
    // A kind with no archived records stays silent, so a warning always means that something was
    // skipped.
    EXPECT_FALSE(LogHas("Doodads:"));
}

// Units placed on the loaded map the same way twice give the same state,
// their saved records included; one saved member changed shows.
TEST_F(AuthoredMapTest, TwoLoadsWithTheSameUnitsHashTheSame)
{
    UseScratchSearchPaths(Dir, {kBuildData.c_str(), TESS_SOURCE_DIR "/data"});
    GLocalizer::Get().SetLanguage(0);
    GUnitPrototypeRegistry registry(*Engine);
    SetUnitPrototypes(&registry);
    struct Placed
    {
        const char* Name;
        float X, Z;
        int32 Player;
    };
    const Placed placed[] = {{"units/QZR - Infantry/Ranger.unit", 40.0f, 40.0f, 0},
                             {"units/QZR - Infantry/Ranger.unit", 42.0f, 40.0f, 0},
                             {"units/QZR - Vehicles/Tank.unit", 50.0f, 44.0f, 0},
                             {"units/QZR - Vehicles/Truck.unit", 210.0f, 212.0f, 1},
                             {"buildings/house.unit", 200.0f, 200.0f, 1}};
    // The lambda returns a value, and the fatal gtest checks only work in functions returning
    // void, so the checks inside are EXPECT.
    auto loadAndHash = [&](bool changeOne) {
        Renew();
        EXPECT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        for (const Placed& p : placed)
            EXPECT_GE(World().CreateUnitForPlayer(p.Player, p.Name, GPoint3(p.X, 0.0f, p.Z), 1.0f, 1.0f, -1, ""), 0)
                << p.Name;
        // No update runs after this, so the hash can differ only if it covers this saved member
        // itself.
        if (changeOne)
            World().GetUnit(2)->LastSpeechFrame = 5;
        return WorldStateHash(World());
    };
    const uint64 first = loadAndHash(false);
    EXPECT_EQ(loadAndHash(false), first);
    EXPECT_NE(loadAndHash(true), first);
    // What the fixture made goes first, while the prototypes can still be reached. The registry is
    // a local, so the shared pointer to it is cleared before it is destroyed.
    Made.reset();
    SetUnitPrototypes(nullptr);
}

// Loading a saved game takes the released track marks off the ground at
// once; marks still being laid stay.
TEST_F(AuthoredMapTest, LoadingAGameClearsTheReleasedTrackMarks)
{
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    GWorld& world = World();
    GTerrain* terrain = world.GetTerrain();
    ASSERT_NE(terrain, nullptr);
    // The tank's own track mark.
    uint32 material = 0;
    GEngine::GetCurrent()->LoadMaterial(material, "decals/track.mat");
    ASSERT_NE(material, 0u);
    // Both tracks get the same settings and points and differ only in being released, so nothing
    // else can explain why one disappears.
    const GTrackHandle released = terrain->CreateTrack(material, 0.25f, 30.0f, 0.5f, 0.5f, nullptr);
    const GTrackHandle laid = terrain->CreateTrack(material, 0.25f, 30.0f, 0.5f, 0.5f, nullptr);
    for (const GTrackHandle track : {released, laid})
        for (int i = 0; i < 4; ++i)
            terrain->AddTrackPoint(track, GVector2(40.0f, 40.0f + float(i)), 0.0f);
    terrain->ReleaseTrack(released);
    // Held by unique_ptr because SaveAndRestartLogic replaces both objects. The mission is
    // declared last and so is destroyed before the logic it refers to.
    auto logic = std::make_unique<GGameLogic>(world, nullptr, nullptr, nullptr);
    auto mission = std::make_unique<GMission>(world, *logic, nullptr);
    SaveAndRestartLogic(world, logic, mission);
    EXPECT_EQ(terrain->GetTrack(released), nullptr);
    ASSERT_NE(terrain->GetTrack(laid), nullptr);
    EXPECT_FALSE(terrain->GetTrack(laid)->Released);
    GEngine::GetCurrent()->ReleaseMaterial(material);
}

// Four soldiers bought on the scenario map are flown in by the race's
// transport helicopter, rope down at the order point and walk off; the
// helicopter then leaves and disappears. The run gives the same hashes
// twice, and a game saved and loaded while they rope down goes on with
// the same hashes as the uninterrupted one.

TEST_F(AuthoredMapTest, BoughtSoldiersAreFlownInAndRopeDownAlikeAcrossASave)
{
    const auto units = UseAuthoredUnits();
    const GPoint2 drop(20.0f, 44.0f);
    constexpr int kFrames = 420;
    struct Run
    {
        std::vector<uint64> Hashes;
        int Landed = 0;
        float Farthest = 0.0f;
        bool HeliSeenFlying = false;
        bool HeliGone = false;
        // The first frame in which the passengers were seen descending, or -1 if never. The third
        // run takes its moment of saving from it.
        int Roping = -1;
    };
    const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
    auto run = [&](Run& out, int saveAt) {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
        GWorld& world = World();
        // The map has units of its own. Remembering their slots lets the checks below look only at
        // units that came with the order.
        std::vector<int32> before;
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (world.GetUnit(i) != nullptr)
                before.push_back(i);
        auto isNew = [&](int32 i) { return std::find(before.begin(), before.end(), i) == before.end(); };
        auto logic = std::make_unique<GGameLogic>(world, nullptr, nullptr, nullptr);
        auto mission = std::make_unique<GMission>(world, *logic, nullptr);
        std::string message;
        ASSERT_TRUE(mission->LoadScript(message)) << message;
        GArray<GReinforcementEntry> order;
        GReinforcementEntry& line = order[order.AddEmpty()];
        line.UnitName = kRanger;
        line.Count = 4;
        logic->CmdOrderReinforcements(order, 0, 0, drop.x, drop.y);
        int32 heli = -1;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Saving happens between two updates and adds no hash, so entry i means the same frame
            // in a run with a save and one without. With saveAt -1 it never happens.
            if (frame == saveAt)
            {
                SaveAndRestartLogic(world, logic, mission);
                // A fatal check inside the helper leaves only the helper. Without this line the
                // loop would go on with a logic that may not have been restored.
                ASSERT_FALSE(HasFatalFailure());
            }
            logic->Update(2 * GGameLogic::kStepMicroseconds);
            // The flag is true on frames 0, 20, 40 and so on. It depends on the frame number
            // alone, so runs being compared are hashed the same way.
            out.Hashes.push_back(logic->HashState() ^ WorldStateHash(world, frame % 20 == 0));
            for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            {
                // The cast gives null for an empty slot as well as for a unit that is no vehicle,
                // so one test covers both.
                const auto* unit = dynamic_cast<const GVehicleUnit*>(world.GetUnit(i));
                if (unit == nullptr || !isNew(i) || unit->GetPrototype()->UnitType != UNITTYPE_TRANSPORT_HELICOPTER)
                    continue;
                heli = i;
                out.HeliSeenFlying = out.HeliSeenFlying || unit->InTheAir;
                if (out.Roping < 0 && unit->PassengersDescend)
                    out.Roping = frame;
            }
            // The slot is remembered from the frames in which the helicopter was seen, so an empty
            // slot now means it left, not that it has yet to come.
            if (heli >= 0 && world.GetUnit(heli) == nullptr)
                out.HeliGone = true;
        }
        out.Landed = 0;
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
        {
            const GUnit* unit = world.GetUnit(i);
            if (unit == nullptr || !isNew(i) || std::strcmp(unit->GetPrototype()->FileName.CStr(), kRanger) != 0)
                continue;
            // Soldiers still stored or hidden have not reached the ground and do not count as
            // landed.
            if (unit->Stored || unit->Hidden)
                continue;
            ++out.Landed;
            // Standing at ground height shows that the descent was finished and nobody was left
            // hanging. The distance after it ignores height.
            EXPECT_NEAR(unit->Pos.y, world.GetGroundHeight(unit->Pos.x, unit->Pos.z), 1e-3f);
            out.Farthest = std::max(out.Farthest, (GPoint2(unit->Pos.x, unit->Pos.z) - drop).Length());
        }
        // Taken down against the order of building: the mission refers to the logic and the logic
        // to the world, whose search graphs go last.
        mission.reset();
        logic.reset();
        ReleaseSearchGraphs(world);
    };
    Run first, second;
    run(first, -1);
    run(second, -1);
    EXPECT_TRUE(first.HeliSeenFlying);
    EXPECT_GE(first.Roping, 0);
    EXPECT_EQ(first.Landed, 4);
    EXPECT_LT(first.Farthest, 8.0f);
    EXPECT_TRUE(first.HeliGone);
    // The sizes must agree before the loop indexes both lists. The loop is fatal as well, so it
    // names the first frame that differs instead of repeating every later one.
    ASSERT_EQ(first.Hashes.size(), second.Hashes.size());
    for (size_t i = 0; i < first.Hashes.size(); ++i)
        ASSERT_EQ(first.Hashes[i], second.Hashes[i]) << "frame " << i;

    // Saved while the soldiers are on the rope.
    Run resumed;
    // Ten frames into the descent: had it begun at frame 200, the game would be saved just before
    // update 210. The hashes from there on are what test the loaded state.
    run(resumed, first.Roping + 10);
    ASSERT_EQ(resumed.Hashes.size(), first.Hashes.size());
    for (size_t i = 0; i < first.Hashes.size(); ++i)
        ASSERT_EQ(resumed.Hashes[i], first.Hashes[i]) << "frame " << i;
    EXPECT_EQ(resumed.Landed, 4);
    Made.reset();
}
