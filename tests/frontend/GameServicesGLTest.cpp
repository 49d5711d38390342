// The game started from the menus answers the questions of its world, units,
// logic, AI groups and missions itself: each service is the game's, not the
// stand-in that answers "not available", and what the log still names as
// not available belongs to the subsystems not built yet.

#include "frontend/GameViewGLFixture.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <typeinfo>

#include "game/ai/AIServices.h"
#include "game/logic/GameLogicCallback.h"
#include "game/world/AIGroupServices.h"
#include "game/world/CombatLogic.h"
#include "game/world/HeroPlacement.h"
#include "game/world/MapLoading.h"
#include "game/world/RouteServices.h"
#include "game/world/SelectionLogic.h"
#include "game/world/UnitLogic.h"
#include "game/world/WorldServices.h"

namespace
{
// What the log may still name: effects, multiplayer, sound and the scene;
// the sagging wires the world does not have yet and the mission's text
// layout, which the view does not give it yet.
constexpr const char* kOthersStandIns[] = {"Unit effects",   "Shot effects",     "Impact effects",
                                           "Night vision",   "Debug drawing",    "Money sound",
                                           "Mission sounds", "Music preloading", "Sound device type",
                                           "Multiplayer",    "Wires",            "Mission text layout"};

TEST_F(GameViewGLTest, TheRunningMissionAnswersWithTheGamesOwnServices)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    for (int i = 0; i < 100; ++i)
        Frame();
    const GWorld& world = *view->GetMission().GetWorld();
    GGameLogic& logic = *view->GetMission().GetLogic();

    struct Row
    {
        const char* Name;
        const std::type_info& Installed;
        const std::type_info& StandIn;
    };
    const Row rows[] = {
        {"world services", typeid(GetWorldServices()), typeid(GWorldServicesStandIn)},
        {"unit logic", typeid(GetUnitLogic()), typeid(GUnitLogicStandIn)},
        {"combat logic", typeid(GetCombatLogic()), typeid(GCombatLogicStandIn)},
        {"selection logic", typeid(GetSelectionLogic()), typeid(GSelectionLogicStandIn)},
        {"route services", typeid(GetRouteServices(world)), typeid(GRouteServicesStandIn)},
        {"AI groups", typeid(GetAIGroups()), typeid(GAIGroupsStandIn)},
        {"AI supports", typeid(GetAISupports()), typeid(GAISupportsStandIn)},
        {"hints and movies", typeid(logic.GetCallback()), typeid(GGameLogicCallbackStandIn)},
    };
    for (const Row& row : rows)
        EXPECT_NE(row.Installed, row.StandIn) << row.Name;
    EXPECT_TRUE(IsHeroPlacementInstalled());
    for (const char* tag : {"GRPH", "AIGP", "AIG2", "AIG3"})
        EXPECT_NE(GetMapSectionReader(GStream::MakeTag(tag)), nullptr) << tag;

    std::ifstream in(Dir / "gl.log", std::ios::binary);
    std::istringstream log(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    for (std::string line; std::getline(log, line);)
    {
        if (line.find("not available in this build") == std::string::npos)
            continue;
        bool others = false;
        for (const char* what : kOthersStandIns)
            others = others || line.find(std::string(what) + ": not available") != std::string::npos;
        EXPECT_TRUE(others) << line;
    }
}
} // namespace
