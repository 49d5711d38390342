// The game's start-up, as the game view and the headless runner make it
// (the parts installed once, then a mission loaded through GViewMission),
// leaves none of the services the world, the units, the logic, the AI
// groups and the missions ask of one another to its stand-in.

#include <typeinfo>

#include "../AuthoredMapTestSupport.h"
#include "game/GameParts.h"
#include "game/ai/AIServices.h"
#include "game/view/ViewMission.h"
#include "game/world/AIGroupServices.h"
#include "game/world/CombatLogic.h"
#include "game/world/HeroPlacement.h"
#include "game/world/RouteServices.h"
#include "game/world/UnitLogic.h"
#include "game/world/WorldServices.h"

namespace
{
TEST_F(AuthoredMapTest, TheGamesStartLeavesNoServiceOfItsOwnToAStandIn)
{
    const auto units = UseAuthoredUnits();
    InstallGameParts();
    GIWorldServices* worldBefore = &GetWorldServices();
    GICombatLogic* combatBefore = &GetCombatLogic();
    GViewMission mission;
    GViewMissionLoad load;
    load.MapPath = "maps/scenario/Alder Ridge.map";
    load.ParentFrame = RootFrame;
    std::string error;
    ASSERT_TRUE(mission.Load(load, error)) << error;
    const GWorld& world = *mission.GetWorld();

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
        {"route services", typeid(GetRouteServices(world)), typeid(GRouteServicesStandIn)},
        {"AI groups", typeid(GetAIGroups()), typeid(GAIGroupsStandIn)},
        {"AI supports", typeid(GetAISupports()), typeid(GAISupportsStandIn)},
    };
    for (const Row& row : rows)
        EXPECT_NE(row.Installed, row.StandIn) << row.Name;
    EXPECT_TRUE(IsHeroPlacementInstalled());
    for (uint32 tag : {GStream::MakeTag("GRPH"), GStream::MakeTag("AIGP"), GStream::MakeTag("AIG2"),
                       GStream::MakeTag("AIG3")})
        EXPECT_NE(GetMapSectionReader(tag), nullptr) << tag;

    // The services leave with the mission.
    mission.Unload();
    EXPECT_EQ(&GetWorldServices(), worldBefore);
    EXPECT_EQ(&GetCombatLogic(), combatBefore);
}
} // namespace
