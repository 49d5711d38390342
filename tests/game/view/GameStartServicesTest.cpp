// The game's start-up, as the game view and the headless runner make it
// (the parts installed once, then a mission loaded through GViewMission),
// leaves none of the services the world, the units, the logic, the AI
// groups and the missions ask of one another to its stand-in.

#include "../AuthoredMapTestSupport.h"
#include "game/GameParts.h"
#include "game/view/ViewMission.h"
#include "support/GameServicesCheck.h"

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
    ExpectTheGamesOwnServices(*mission.GetWorld());

    // The services leave with the mission.
    mission.Unload();
    EXPECT_EQ(&GetWorldServices(), worldBefore);
    EXPECT_EQ(&GetCombatLogic(), combatBefore);
}
} // namespace
