// The build's maps each carry a trigger script that loads with the
// mission's services. With TESS_SAVE_GAME_SEEDS naming
// the fuzz corpus folder, the script blocks become ScriptRunFuzz's seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/RunningGame.h"
#include "game/script/ScriptProject.h"
#include "game/view/mission/ViewMission.h"
#include "logic/SaveGameTestSupport.h"
#include "tools/mapcontent/MapContent.h"

// Runs three scenario maps, two campaign maps and the skirmish map through the game's own mission
// loader, one after another. The first script block of a loaded map is handed to WriteFuzzSeed,
// and then a new logic and mission load the script from the same world. The fixture adds nothing
// to AuthoredMapTest but the suite's name.
class BuildMapScriptTest : public AuthoredMapTest
{
};

TEST_F(BuildMapScriptTest, EveryMapsScriptLoadsWithTheMissionsServices)
{
    const auto units = UseAuthoredUnits();
    const char* maps[] = {MapContent::kScenarioMaps[0], MapContent::kScenarioMaps[1], MapContent::kScenarioMaps[2],
                          MapContent::kCampaignMaps[0], MapContent::kCampaignMaps[1], MapContent::kSkirmishMap};
    for (const char* map : maps)
    {
        SCOPED_TRACE(map);
        Renew();
        // Lives until the end of the pass, so it outlasts the logic and mission that are reset by
        // hand below.
        const GRunningGameServices services;
        GViewMissionLoad load;
        load.MapPath = map;
        std::string error;
        ASSERT_TRUE(LoadMissionWorld(World(), load, error)) << error;
        ASSERT_GE(World().Scripts.GetCount(), 1);
        const GArray<uint8>& block = World().Scripts[0];
        // Folder, four-character extension and spaces go: "maps/Two Hills.abc" would become
        // "Two-Hills".
        std::string seed = std::string(map).substr(std::string(map).rfind('/') + 1);
        seed = seed.substr(0, seed.size() - 4);
        std::replace(seed.begin(), seed.end(), ' ', '-');
        WriteFuzzSeed("ScriptRunFuzz", seed.c_str(), Bytes(block.begin(), block.end()));
        auto logic = std::make_unique<GGameLogic>(World(), nullptr, nullptr, nullptr);
        auto mission = std::make_unique<GMission>(World(), *logic, nullptr);
        std::string message;
        EXPECT_TRUE(mission->LoadScript(message)) << message;
        // The mission was built on *logic, so it goes first.
        mission.reset();
        logic.reset();
    }
}
