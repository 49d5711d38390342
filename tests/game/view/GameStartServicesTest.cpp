// The game's start-up, as the game view and the headless runner make it
// (the parts installed once, then a mission loaded through GViewMission),
// leaves none of the services the world, the units, the logic, the AI
// groups and the missions ask of one another to its stand-in, and gives
// the world its marker sprites.

#include <vector>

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

// The loading view hands the new world the marker sprites before the map
// loads: its sheet and the frames 84 to 87, the last one twice.
TEST_F(AuthoredMapTest, TheLoadedWorldHasTheMarkerSpritesOfTheGivenSheet)
{
    const auto units = UseAuthoredUnits();
    InstallGameParts();
    GViewMission mission;
    GViewMissionLoad load;
    load.MapPath = "maps/scenario/Alder Ridge.map";
    load.ParentFrame = RootFrame;
    load.MarkerSheet = 77;
    std::string error;
    ASSERT_TRUE(mission.Load(load, error)) << error;
    const GWorld& world = *mission.GetWorld();
    EXPECT_EQ(world.GetMarkerSheet(), 77u);
    const int32* images = world.GetMarkerImages();
    EXPECT_EQ(std::vector<int32>(images, images + 5), (std::vector<int32>{84, 85, 86, 87, 87}));
}
} // namespace
