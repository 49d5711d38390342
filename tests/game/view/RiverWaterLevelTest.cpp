// The skirmish map's river and lake in the logic's water: the window's load
// and the headless runner's load give the same water levels, the river's
// bed holds water at the river's altitude and the lake's basin at the
// lake's level, and drawing the river changes no level.

#include <vector>

#include "../AuthoredMapTestSupport.h"
#include "engine/scene/IScene.h"
#include "game/GameParts.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/RunningGame.h"
#include "game/view/mission/ViewMission.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
std::vector<float> WaterLevels(const GWorld& world)
{
    std::vector<float> levels;
    for (int32 z = 0; z < world.GetHeight(); ++z)
        for (int32 x = 0; x < world.GetWidth(); ++x)
            levels.push_back(world.GetWaterHeight(float(x), float(z)));
    return levels;
}

TEST_F(AuthoredMapTest, TheWindowAndTheRunnerLoadTheSkirmishRiversWaterAlike)
{
    const auto units = UseAuthoredUnits();
    InstallGameParts();
    std::vector<float> window;
    {
        GViewMission mission;
        GViewMissionLoad load;
        load.MapPath = MapContent::kSkirmishMap;
        load.ParentFrame = RootFrame;
        std::string error;
        ASSERT_TRUE(mission.Load(load, error)) << error;
        GWorld& world = *mission.GetWorld();
        const GHeap<GWRiver>& rivers = world.GetMapEntities().Rivers;
        ASSERT_EQ(rivers.GetUsedCount(), 1);
        const GWRiver& river = rivers[rivers.FindNextUsed(-1)];
        // The bed lies below the river; beside the valley the water is
        // below the ground, as everywhere off the lake and the river.
        EXPECT_EQ(world.GetWaterHeight(65.4f, 136.0f), river.Altitude);
        EXPECT_LT(world.GetGroundHeight(65.4f, 136.0f), river.Altitude - 1.0f);
        EXPECT_LT(world.GetWaterHeight(40.0f, 136.0f), world.GetGroundHeight(40.0f, 136.0f));
        window = WaterLevels(world);
        // Drawing builds the scene's river.
        ASSERT_GE(river.SceneRiver, 0);
        EXPECT_GT(GetWorldScene()->GetRiverLength(river.SceneRiver), 60.0f);
        EXPECT_EQ(WaterLevels(world), window);
    }
    // The runner's world: no window, nothing drawn.
    const GRunningGameServices services;
    GWorld world(0u, RootFrame, 0u, 0);
    GViewMissionLoad load;
    load.MapPath = MapContent::kSkirmishMap;
    std::string error;
    ASSERT_TRUE(LoadMissionWorld(world, load, error)) << error;
    EXPECT_EQ(WaterLevels(world), window);
    // The lake's water too: its basin holds water at the lake's level, 1.
    EXPECT_FLOAT_EQ(world.GetWaterHeight(180.0f, 150.0f), 1.0f);
    EXPECT_LT(world.GetGroundHeight(180.0f, 150.0f), 0.0f);
}
} // namespace
