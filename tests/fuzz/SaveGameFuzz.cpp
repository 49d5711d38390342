// libFuzzer target: a whole saved-game file loaded as the game's view
// loads one. A header that names one of the build's maps loads that map
// first (its world, its mission and its script) and the file into a game
// of its kind: the skirmish map as the skirmish of SkirmishSaveSetup.h
// (computer players and rules, whose memory the "MUTA" chunk holds), any
// other map as the campaign or scenario the header's game type names. Any
// other file goes into a running mission on a small open map with four
// objectives, a game logic and a three-row mission table, no window. A
// damaged file must be refused cleanly: the mission is then torn down, and
// nothing reads outside a buffer. An accepted file runs a few logic frames,
// saves again, and that save loads into a fresh game of the same kind.

#include <fstream>
#include <memory>

#include "FuzzUnitWorld.h"
#include "SkirmishSaveSetup.h"
#include "core/dstruct/RTTI.h"
#include "engine/terrain/TerrainTypes.h"
#include "game/GameParts.h"
#include "game/GameServices.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/mission/Mission.h"
#include "game/view/mission/ViewMission.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"
#include "game/units/unit/Unit.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/World.h"

namespace
{
void WriteFile(const std::string& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
}

// The rows the seeds' dialogs name; a map's mission loads its own table,
// so the open map's is loaded again each time.
void LoadMissionTable()
{
    const std::string path = GFuzzEngine::Get().Path("mission.loc");
    static bool written = false;
    if (written)
    {
        GLocalizer::Get().LoadMission(path.c_str());
        return;
    }
    written = true;
    GLocaleData table;
    table.Type = "fuzz";
    for (const char* key : {"KEY_A", "KEY_B", "KEY_C"})
    {
        GLocaleRow& row = table.Table[table.Table.AddEmpty()];
        row.Key = GMissionText(GBaseString<char>(key));
        for (int language = 0; language < GLanguageCount; ++language)
            row.Text[language] = row.Key;
    }
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, table, GRTTIUnits()));
    const std::string text = FuzzContents(stream);
    WriteFile(path, text.data(), text.size());
    GLocalizer::Get().LoadMission(path.c_str());
}

// A running mission on an open 8 x 8 map: loads the named file from the
// scratch folder; true when it loaded. An accepted file runs on and is
// saved again as "again.save".
bool LoadIntoMission(const char* fileName, bool saveAgain)
{
    GFuzzEngine& host = GFuzzEngine::Get();
    GWorld world(0u, FuzzRootFrame(), 0u, 0);
    world.CreateGrids(8, 8);
    for (int i = 0; i < world.Tiles.GetSize(); ++i)
        world.Tiles.GetData()[i].Flags = kTileOpen;
    // The objectives of the seeds' map: the first aims at a place.
    const int32 place = world.Locations.Add();
    for (int32 type : {1, 3, 4, 2})
        world.Objectives[world.Objectives.Add()].Type = type;
    world.Objectives[0].Targets.Add(GAObjectiveTarget{place, 0, false});
    GGameLogic logic(world, nullptr, nullptr, nullptr);
    auto mission = std::make_unique<GMission>(world, logic, nullptr);
    ReplaceCurrentCampaign(new GScenario(""));
    GBaseString<char> reason;
    bool loaded = false;
    const bool settled = FuzzAccepts([&] { loaded = GetCurrentCampaign()->LoadGame(host.Folder().c_str(), fileName, &reason); });
    // A refusal is a return with its reason, never a stop.
    FUZZ_CHECK(settled);
    if (!loaded)
    {
        FUZZ_CHECK(reason.GetLength() > 0);
        mission.reset();
        ReplaceCurrentCampaign(nullptr);
        return false;
    }
    if (saveAgain)
    {
        for (int frame = 0; frame < 3; ++frame)
            logic.Update(2 * GGameLogic::kStepMicroseconds);
        FUZZ_CHECK(GetCurrentCampaign()->SaveGame(host.Folder().c_str(), "again.save", u"again"));
    }
    mission.reset();
    ReplaceCurrentCampaign(nullptr);
    return true;
}
constexpr int32 kSavedGameFuzzFrames = 8;

bool SavedGameMapExists(const GBaseString<char>& mapName)
{
    GBaseString<char> archiveName(mapName);
    archiveName.SetExtension("ma2");
    std::unique_ptr<GStream> map(GetFileSystem().OpenRead(mapName.CStr(), nullptr));
    std::unique_ptr<GStream> archive(GetFileSystem().OpenRead(archiveName.CStr(), nullptr));
    return map != nullptr && archive != nullptr;
}

// The game of the map the header names, made as the game's view makes it
// for a saved game, and the named file loaded into it; true when it
// loaded. An accepted file runs on and is saved again as "again.save".
bool LoadIntoMapGame(const char* fileName, const GBaseString<char>& mapName, int32 gameType, bool saveAgain)
{
    GFuzzEngine& host = GFuzzEngine::Get();
    const GRunningGameServices services;
    GGameVariables::Load();
    GWorld world(0u, FuzzRootFrame(), 0u, 0);
    GViewMissionLoad load;
    load.MapPath = mapName.CStr();
    std::string error;
    bool loaded = false;
    FUZZ_CHECK(FuzzAccepts([&] { loaded = LoadMissionWorld(world, load, error); }));
    // A file of the data folders that is no map is refused with its reason.
    if (!loaded)
    {
        FUZZ_CHECK(!error.empty());
        return false;
    }
    const bool skirmish = mapName.Compare(GBaseString<char>(SkirmishSaveSetup::kMap), true) == 0;
    std::unique_ptr<GLocalFrameExchange> exchange = skirmish ? SkirmishSaveSetup::MakeExchange() : nullptr;
    GGameLogicSteps steps(world);
    auto logic = std::make_unique<GGameLogic>(world, exchange.get(), &steps, nullptr);
    auto mission = std::make_unique<GMission>(world, *logic, nullptr);
    // The build's maps' scripts load.
    std::string message;
    FUZZ_CHECK(mission->LoadScript(message));
    ReplaceCurrentCampaign(GetGameServices().CreateCampaign(
        gameType == 2 ? GCampaign::KindSinglePlayer : GCampaign::KindScenario, mapName.CStr()));
    GBaseString<char> reason;
    loaded = false;
    FUZZ_CHECK(FuzzAccepts([&] { loaded = GetCurrentCampaign()->LoadGame(host.Folder().c_str(), fileName, &reason); }));
    FUZZ_CHECK(loaded || reason.GetLength() > 0);
    if (loaded && saveAgain)
    {
        for (int32 frame = 0; frame < kSavedGameFuzzFrames; ++frame)
            logic->Update(2 * GGameLogic::kStepMicroseconds);
        FUZZ_CHECK(GetCurrentCampaign()->SaveGame(host.Folder().c_str(), "again.save", u"again"));
    }
    mission.reset();
    ReplaceCurrentCampaign(nullptr);
    logic.reset();
    return loaded;
}

// What a game leaves behind in the process's globals, gone before the
// next input.
void ForgetSavedGame()
{
    GetAIGroupSet().ClearGroups();
    GetMissionVariables() = GMissionVariables();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        // The maps' search graphs, AI groups and wires, as the game has them.
        InstallGameParts();
        return true;
    }();
    (void)installed;
    SetUnitPrototypes(&FuzzUnitRegistry());
    GFuzzEngine& host = GFuzzEngine::Get();
    WriteFile(host.Path("fuzz.save"), reinterpret_cast<const char*>(data), size);
    GBaseString<char> mapName;
    const int32 gameType = GCampaign::ReadSaveHeader(host.Folder().c_str(), "fuzz.save", nullptr, &mapName, nullptr);
    if (gameType != 0 && !mapName.IsEmpty() && SavedGameMapExists(mapName))
    {
        if (LoadIntoMapGame("fuzz.save", mapName, gameType, true))
        {
            ForgetSavedGame();
            FUZZ_CHECK(LoadIntoMapGame("again.save", mapName, gameType, false));
        }
    }
    else
    {
        LoadMissionTable();
        if (LoadIntoMission("fuzz.save", true))
        {
            ForgetSavedGame();
            FUZZ_CHECK(LoadIntoMission("again.save", false));
        }
    }
    ForgetSavedGame();
    SetUnitPrototypes(nullptr);
    return 0;
}
