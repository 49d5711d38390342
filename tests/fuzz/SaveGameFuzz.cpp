// libFuzzer target: a whole saved-game file loaded into a running mission
// (a small open map with four objectives, a game logic and a mission with
// a three-row mission table, no window). A damaged file must be refused
// cleanly: the mission is then torn down, and nothing reads outside a
// buffer. An accepted file runs a few logic frames, saves again, and that
// save loads into a fresh mission.

#include <fstream>
#include <memory>

#include "FuzzUnitWorld.h"
#include "core/dstruct/RTTI.h"
#include "engine/terrain/TerrainTypes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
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

// The rows the seeds' dialogs name.
void LoadMissionTable()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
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
    const std::string path = GFuzzEngine::Get().Path("mission.loc");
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUnitPrototypes(&FuzzUnitRegistry());
    LoadMissionTable();
    WriteFile(GFuzzEngine::Get().Path("fuzz.save"), reinterpret_cast<const char*>(data), size);
    if (LoadIntoMission("fuzz.save", true))
        FUZZ_CHECK(LoadIntoMission("again.save", false));
    SetUnitPrototypes(nullptr);
    return 0;
}
