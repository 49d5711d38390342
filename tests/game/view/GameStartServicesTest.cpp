// The game's start-up, as the game view and the headless runner make it
// (the parts installed once, then a mission loaded through GViewMission),
// leaves none of the services the world, the units, the logic, the AI
// groups and the missions ask of one another to its stand-in, and gives
// the world its marker sprites.

#include <functional>
#include <vector>

#include "../AuthoredMapTestSupport.h"
#include "engine/scene/IScene.h"
#include "game/GameParts.h"
#include "game/units/unit/Unit.h"
#include "game/view/mission/ViewMission.h"
#include "support/GameServicesCheck.h"

namespace
{
// The authored scenario loaded as the game view loads it.
void LoadScenario(GViewMission& mission, uint32 parentFrame, uint32 markerSheet = 0)
{
    GViewMissionLoad load;
    load.MapPath = "maps/scenario/Alder Ridge.map";
    load.ParentFrame = parentFrame;
    load.MarkerSheet = markerSheet;
    std::string error;
    ASSERT_TRUE(mission.Load(load, error)) << error;
}

TEST_F(AuthoredMapTest, TheGamesStartLeavesNoServiceOfItsOwnToAStandIn)
{
    const auto units = UseAuthoredUnits();
    InstallGameParts();
    GIWorldServices* worldBefore = &GetWorldServices();
    GICombatLogic* combatBefore = &GetCombatLogic();
    GViewMission mission;
    ASSERT_NO_FATAL_FAILURE(LoadScenario(mission, RootFrame));
    ExpectTheGamesOwnServices(*mission.GetWorld());
    // Sight ranges are lock-step: the logic answers the scene's factor,
    // full sight on our maps; nothing of the start says it is missing.
    ASSERT_NE(GetWorldScene(), nullptr);
    EXPECT_EQ(GetWorldScene()->GetNightVisionFactor(), 1.0f);
    EXPECT_EQ(GetCombatLogic().GetNightVisionFactor(), 1.0f);
    EXPECT_FALSE(LogHas("not available"));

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
    ASSERT_NO_FATAL_FAILURE(LoadScenario(mission, RootFrame, 77));
    const GWorld& world = *mission.GetWorld();
    EXPECT_EQ(world.GetMarkerSheet(), 77u);
    const int32* images = world.GetMarkerImages();
    EXPECT_EQ(std::vector<int32>(images, images + 5), (std::vector<int32>{84, 85, 86, 87, 87}));
}
// The load gives every unit of the local player its first idle remark,
// 60 to 119 seconds of 20 frames after the logic's frame; other players'
// units get none.
TEST_F(AuthoredMapTest, TheLocalPlayersUnitsAreGivenTheirFirstIdleRemark)
{
    const auto units = UseAuthoredUnits();
    InstallGameParts();
    GViewMission mission;
    ASSERT_NO_FATAL_FAILURE(LoadScenario(mission, RootFrame));
    GWorld& world = *mission.GetWorld();
    const int32 frame = int32(mission.GetLogic()->GetFrame());
    auto each = [&](const std::function<void(GUnit&, bool)>& visit)
    {
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            if (GUnit* unit = world.GetUnit(i))
                visit(*unit, world.IsLocalPlayer(unit->Player));
    };
    int local = 0, others = 0;
    each([&](GUnit& unit, bool own) {
        (own ? local : others) += 1;
        unit.NextIdleSpeechFrame = -1;
    });
    ASSERT_GT(local, 0);
    ASSERT_GT(others, 0);
    ScheduleFirstIdleRemarks(world);
    each([&](GUnit& unit, bool own) {
        if (!own)
            EXPECT_EQ(unit.NextIdleSpeechFrame, -1) << unit.WorldIdx;
        else
        {
            EXPECT_GE(unit.NextIdleSpeechFrame, frame + 60 * 20) << unit.WorldIdx;
            EXPECT_LE(unit.NextIdleSpeechFrame, frame + 119 * 20) << unit.WorldIdx;
        }
    });
}
} // namespace
