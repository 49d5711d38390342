/*
 * Exercises a world from construction to destruction: its defaults, damage table, map queries,
 * shared grids, linked heaps and overlay resources. The fixture's World() constructs the world on
 * first call and returns that same one until Made is reset, so anything the constructor should see
 * has to be set up before that call. Map tests go through WorldWithMap, which also creates the
 * grids. The last test needs no world and checks an objective's text lookup alone.
 */
#include <limits>

#include "WorldTestSupport.h"

#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"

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
    for (int heapUsed : {world.Sectors.GetUsedCount(), world.PathNodes.GetUsedCount(),
                         world.Paths.GetUsedCount(), world.LocationVertices.GetUsedCount(),
                         world.Locations.GetUsedCount(), world.Objectives.GetUsedCount()})
        EXPECT_EQ(heapUsed, 0);
    EXPECT_EQ(world.Sectors.GetFreeHead(), -1);
    EXPECT_EQ(world.Paths.GetFreeHead(), -1);
    // Asserted rather than expected, because the next check indexes preset 0.
    ASSERT_EQ(world.WeatherPresets.GetUsedCount(), 1);
    EXPECT_EQ(world.WeatherPresets[0].Name, "Default");
    EXPECT_EQ(world.GetCurrentWeather(), 0);
    EXPECT_EQ(world.GetWeatherBlendFactor(), 0.0f);
    EXPECT_EQ(world.GetWeatherBlendTime(), 0.0f);
    EXPECT_EQ(world.GetLocalPlayer(), 0);
    EXPECT_TRUE(world.RevealAll);
    EXPECT_FALSE(world.RevealMap);
    // Degrees become radians through pi/180, so -65 degrees is about -1.134. The distance limit
    // below is two thirds of 80, about 53.33; both are compared with a tolerance because they are
    // rounded products.
    EXPECT_NEAR(world.GetCamera().MinPitch, -65.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(world.GetCamera().MaxDistance, 80.0f * 2.0f / 3.0f, 1e-5f);
    EXPECT_NE(Log().find("World created"), std::string::npos);
}

TEST_F(WorldTest, AWorldCanBeMadeAgainAfterTheFirstIsGone)
{
    World();
    // Without this reset the later World() call would return the first world again instead of
    // constructing another.
    Made.reset();
    EXPECT_EQ(GetWorld(), nullptr);
    EXPECT_EQ(GetWorldScene(), nullptr);
    GWorld& second = World();
    EXPECT_EQ(GetWorld(), &second);
}

TEST_F(WorldTest, ASecondWorldStopsTheProgram)
{
    World();
    // Constructs directly, since World() would just return the existing world. The death check
    // runs the statement in a child process, so the first world survives for the fixture to tear
    // down.
    EXPECT_DEATH(GWorld(0u, RootFrame, 0u, 0), "Duplicate World creation");
}

TEST_F(WorldTest, DamageTableTakesTheGameVariablesItNames)
{
    // The variables are filled in before World() constructs the world, so they are in place from
    // its constructor on.
    GGameVariables& vars = GetGameVariables();
    vars.Damage_Gas_To_ManPower = 0.7f;
    vars.Damage_HB_To_LightArmour = 0.3f;
    vars.Damage_B_To_ExposedCrew = 0.9f;
    vars.Damage_Incendiary_To_LightArmour = 0.6f;
    vars.Damage_Bullet_To_Wood = 0.2f;
    GWorld& world = World();
    struct Case
    {
        int Row, Column;
        float Expected;
    };
    // The 0.6 set for incendiary against light armour is expected not to appear in the fire
    // column, which stays 0.
    const Case cases[] = {
        {ARMORTYPE_STONE, WEAPONTYPE_BULLET, 0.0f},
        {ARMORTYPE_MANPOWER, WEAPONTYPE_GAS, 0.7f},
        {ARMORTYPE_LIGHTARMOURED_VEHICLE, WEAPONTYPE_HB, 0.3f},
        {ARMORTYPE_LIGHTARMOURED_VEHICLE, WEAPONTYPE_FIRE, 0.0f},
        {kDamageRowExposedCrew, WEAPONTYPE_BULLET, 0.9f},
        {ARMORTYPE_WOOD, WEAPONTYPE_BULLET, 0.2f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.GetDamageFactor(c.Row, c.Column), c.Expected) << c.Row << "," << c.Column;
}

TEST_F(WorldTest, ClampToMapKeepsPointsOnTheMap)
{
    GWorld& world = WorldWithMap(256, 256);
    // Each axis is clamped separately: -5 rises to 0 and 300 drops to 256. The far edge itself is
    // a valid result, unlike in IsInsideMap, which excludes it.
    const GVector2 clamped = world.ClampToMap(GVector2(-5.0f, 300.0f));
    EXPECT_EQ(clamped.x, 0.0f);
    EXPECT_EQ(clamped.y, 256.0f);
    const GVector2 inside = world.ClampToMap(GVector2(12.5f, 256.0f));
    EXPECT_EQ(inside.x, 12.5f);
    EXPECT_EQ(inside.y, 256.0f);
}

TEST_F(WorldTest, HeightsBlendTheirOwnGridsOnTheMapAndAreZeroOffIt)
{
    GWorld& world = WorldWithMap(16, 16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Vertex heights and water levels every unit, the ground grid every
    // half unit; each query reads its own grid.
    world.Heights.GetData()[1] = 2.0f;               // vertex (1, 0)
    // Rows follow one another, and 16 cells need 17 vertices per row, so index 17 starts row 1.
    // The ground grid has 2 * 16 + 1 = 33 points per row, so 33 + 1 is column 1 of row 1.
    world.WaterHeights.GetData()[17] = 4.0f;         // vertex (0, 1)
    world.GroundHeights.GetData()[33 + 1] = 8.0f;    // point (0.5, 0.5)
    struct Case
    {
        float X, Z;
        bool Inside;
        float Terrain, Water, Ground;
    };
    // At (0.25, 0.25) the raised terrain vertex weighs 0.75 * 0.25, giving 2 * 0.1875 = 0.375, and
    // the water vertex weighs the same, giving 0.75. That point is halfway into a ground cell on
    // both axes, so its corner weighs 0.25 and gives 2. The later rows show that 16 is already
    // outside and that NaN must count as outside too.
    const Case cases[] = {
        {0.5f, 0.0f, true, 1.0f, 0.0f, 0.0f},
        {0.0f, 0.5f, true, 0.0f, 2.0f, 0.0f},
        {0.5f, 0.5f, true, 0.5f, 1.0f, 8.0f},
        {0.25f, 0.25f, true, 0.375f, 0.75f, 2.0f},
        {15.99f, 15.99f, true, 0.0f, 0.0f, 0.0f},
        {16.0f, 0.5f, false, 0.0f, 0.0f, 0.0f},
        {0.5f, 16.0f, false, 0.0f, 0.0f, 0.0f},
        {-0.01f, 0.5f, false, 0.0f, 0.0f, 0.0f},
        {nan, 0.5f, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(world.IsInsideMap(c.X, c.Z), c.Inside) << c.X << "," << c.Z;
        EXPECT_FLOAT_EQ(world.GetTerrainHeight(c.X, c.Z), c.Terrain) << c.X << "," << c.Z;
        EXPECT_FLOAT_EQ(world.GetWaterHeight(c.X, c.Z), c.Water) << c.X << "," << c.Z;
        EXPECT_FLOAT_EQ(world.GetGroundHeight(c.X, c.Z), c.Ground) << c.X << "," << c.Z;
    }
    GVector3 out;
    // The ground point holds 8 and the offset adds 1.5, hence 9.5. The result is both returned and
    // written to the first argument.
    const GVector3 placed = world.PlaceOnGround(out, 0.5f, 0.5f, 1.5f);
    EXPECT_EQ(placed.x, 0.5f);
    EXPECT_FLOAT_EQ(placed.y, 9.5f);
    EXPECT_EQ(placed.z, 0.5f);
    EXPECT_EQ(out.y, placed.y);
}

TEST_F(WorldTest, DestructionLogsItsStepsInOrder)
{
    World();
    Made.reset();
    const std::string log = Log();
    size_t at = 0;
    for (const char* line : {"World created", "GWorld::~GWorld", "releasing scene", "World destroyed"})
    {
        // Searching from the previous match makes the order count: a line logged too early is not
        // found.
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
}

TEST_F(WorldTest, GridsAreSharedWithTheTerrain)
{
    GWorld& world = WorldWithMap(64, 32);
    // For 64 by 32 cells, vertices number one more than cells, ground points 2 * 32 + 1 = 65 down,
    // and ground flags two per cell. Tiles span 16 cells, giving 4 by 2 and so 8 vector blocks.
    EXPECT_EQ(world.Heights.GetWidth(), 65);
    EXPECT_EQ(world.GroundHeights.GetHeight(), 65);
    EXPECT_EQ(world.Tiles.GetWidth(), 4);
    EXPECT_EQ(world.Tiles.GetHeight(), 2);
    EXPECT_EQ(world.GroundFlags.GetWidth(), 128);
    EXPECT_EQ(world.UnitGrid.GetWidth(), 4);
    EXPECT_EQ(world.TileVectorBlocks.GetCount(), 8);
    world.Terrain = GetWorldScene()->CreateTerrain(64, 32, 2);
    // Called once the terrain exists; afterwards each checked grid has two holders, and a flag
    // written through the world is read back through the terrain.
    world.SetGrids();
    EXPECT_EQ(world.Tiles.GetReferenceCount(), 2);
    EXPECT_EQ(world.Heights.GetReferenceCount(), 2);
    world.Tiles(2, 1).Flags = kTileBorder;
    EXPECT_EQ(world.GetTerrain()->GetTiles()(2, 1).Flags, kTileBorder);
}

TEST_F(WorldTest, RemovingVerticesAndNodesTakesEmptiedOwnersAlong)
{
    GWorld& world = World();
    const int32 location = world.Locations.Add();
    for (int i = 0; i < 2; ++i)
    {
        const int32 v = world.LocationVertices.Add();
        // The link is kept on both sides: the vertex names its location and the location lists the
        // vertex. Removal depends on both to find and shrink the owner.
        world.LocationVertices[v].Location = location;
        world.Locations[location].Vertices.Add(v);
    }
    world.RemoveLocationVertex(0);
    EXPECT_EQ(world.Locations[location].Vertices.GetCount(), 1);
    world.RemoveLocationVertex(0); // free now: nothing happens
    world.RemoveLocationVertex(17);
    // This was the last vertex, so the location goes with it.
    world.RemoveLocationVertex(1);
    EXPECT_EQ(world.Locations.GetUsedCount(), 0);
    EXPECT_EQ(world.LocationVertices.GetUsedCount(), 0);

    // A back-and-forth path of four nodes: 0 1 2 3 2 1.
    const int32 path = world.Paths.Add();
    GWPath& route = world.Paths[path];
    route.Kind = GWPath::kBackAndForth;
    route.NodeCount = 4;
    for (int i = 0; i < 4; ++i)
    {
        const int32 n = world.PathNodes.Add();
        world.PathNodes[n].Path = path;
    }
    // The way back repeats only the inner nodes, so neither end appears twice.
    for (int32 n : {0, 1, 2, 3, 2, 1})
        route.Nodes.Add(n);
    auto entries = [&]
    {
        std::vector<int32> list;
        for (int i = 0; i < world.Paths[path].Nodes.GetCount(); ++i)
            list.push_back(world.Paths[path].Nodes[i]);
        return list;
    };
    // Node 1 becomes the new end, so its entry on the way back goes as well: 1 2 3 2 1 would visit
    // it twice in a row when the route repeats.
    world.RemovePathNode(0);
    EXPECT_EQ(entries(), (std::vector<int32>{1, 2, 3, 2}));
    // With the turning point gone, 1 2 2 shrinks to 1 2, as a path of two nodes has no inner node
    // to repeat.
    world.RemovePathNode(3);
    EXPECT_EQ(entries(), (std::vector<int32>{1, 2}));
    world.RemovePathNode(1);
    world.RemovePathNode(2);
    EXPECT_EQ(world.Paths.GetUsedCount(), 0);
    EXPECT_EQ(world.PathNodes.GetUsedCount(), 0);
}

TEST_F(WorldTest, PerFrameUpdateLeavesTheDisplaysEmpty)
{
    GWorld& world = World();
    world.Initialize();
    EXPECT_NE(world.GetPathLineGroup(), 0u);
    world.UpdatePerFrame(0);
    world.RefreshMarkerDisplays(1);
    EXPECT_FALSE(world.ShowPaths);
    EXPECT_FALSE(world.ShowLocations);
    EXPECT_EQ(world.GetMarkerDisplayMode(), 0);
}

TEST_F(WorldTest, OverlayResourcesComeFromTheProjectsData)
{
    // Must precede World(), so that the search paths already reach the project's data when the
    // world is constructed.
    UseProjectData();
    GWorld& world = World();
    EXPECT_NE(world.GetSelectionFont(), 0u);
    for (int i = 0; i < kWorldDecalCount; ++i)
    {
        const bool empty = i == kDecalHeroEmpty1 || i == kDecalHeroEmpty2 || i == kDecalHeroEmpty3;
        // Comparing the two truths checks both directions: the three empty hero decals must have
        // no material, and every other decal must have one.
        EXPECT_EQ(world.GetDecalMaterial(i) == 0, empty) << i;
    }
    for (int i = 0; i < kWorldIconCount; ++i)
        EXPECT_NE(world.GetIconPrototype(i), 0u) << i;
    for (int i = 0; i < kRangeMaterialCount; ++i)
        EXPECT_NE(world.GetRangeMaterial(i), 0u) << i;
    EXPECT_EQ(Log().find("World resource not found"), std::string::npos);
    for (int i = 0; i < kOverlayFrameCount; ++i)
        EXPECT_NE(world.GetOverlayFrame(i), 0u) << i;
    world.HideOverlayFrames();
    EXPECT_FALSE(Engine->GetLayoutObject()->IsVisible(world.GetOverlayFrame(0)));
}

TEST(ObjectiveTest, RefreshLooksTheKeysUpAndFallsBackToTheKeys)
{
    GWObjective objective;
    objective.ShortName = "KEY_Obj_HoldBridge";
    objective.Description = "";
    objective.Refresh();
    // With no table entry for the key, the key itself is expected as the text, widened to GWChar.
    EXPECT_TRUE(objective.LocalizedShortName == GBaseString<GWChar>(u"KEY_Obj_HoldBridge"));
    EXPECT_TRUE(objective.LocalizedDescription.IsEmpty());
}
