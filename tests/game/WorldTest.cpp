#include "WorldTestSupport.h"

#include "engine/scene/IScene.h"

TEST_F(WorldTest, ConstructionLeavesAnEmptyWorldWithTheDefaultWeather)
{
    GWorld& world = World();
    EXPECT_EQ(GetWorld(), &world);
    EXPECT_NE(GetWorldScene(), nullptr);
    EXPECT_EQ(world.GetWidth(), 0);
    EXPECT_EQ(world.GetHeight(), 0);
    EXPECT_EQ(world.GetTerrain(), nullptr);
    EXPECT_EQ(world.GetMarkerDisplayMode(), 0);
    EXPECT_FALSE(world.IsEditMode());
    for (int heapUsed : {world.Sectors.GetUsedCount(), world.PathNodes.GetUsedCount(), world.Paths.GetUsedCount(),
                         world.LocationVertices.GetUsedCount(), world.Locations.GetUsedCount(),
                         world.Objectives.GetUsedCount()})
        EXPECT_EQ(heapUsed, 0);
    EXPECT_EQ(world.Sectors.GetFreeHead(), -1);
    EXPECT_EQ(world.Paths.GetFreeHead(), -1);
    ASSERT_EQ(world.WeatherPresets.GetUsedCount(), 1);
    EXPECT_EQ(world.WeatherPresets[0].Name, "Default");
    EXPECT_EQ(world.GetCurrentWeather(), 0);
    EXPECT_EQ(world.GetWeatherBlendFactor(), 0.0f);
    EXPECT_EQ(world.GetWeatherBlendTime(), 0.0f);
    EXPECT_EQ(world.GetLocalPlayer(), 0);
    EXPECT_TRUE(world.RevealAll);
    EXPECT_FALSE(world.RevealMap);
    EXPECT_NEAR(world.GetCamera().MinPitch, -65.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(world.GetCamera().MaxDistance, 80.0f * 2.0f / 3.0f, 1e-5f);
    EXPECT_NE(Log().find("World created"), std::string::npos);
}

TEST_F(WorldTest, AWorldCanBeMadeAgainAfterTheFirstIsGone)
{
    World();
    Made.reset();
    EXPECT_EQ(GetWorld(), nullptr);
    EXPECT_EQ(GetWorldScene(), nullptr);
    GWorld& second = World();
    EXPECT_EQ(GetWorld(), &second);
}

TEST_F(WorldTest, ASecondWorldStopsTheProgram)
{
    World();
    EXPECT_DEATH(GWorld(0u, RootFrame, 0u, 0), "Duplicate World creation");
}
