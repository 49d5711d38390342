// The LOD map's 2-second rule on a fake clock, the sketch padding, and
// flora: model choice, placement by weight, quadrants and the cache order.

#include <cstring>
#include <fstream>
#include <vector>

#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/render/Viewport.h"
#include "engine/terrain/TerrainTestSupport.h"
#include "support/TempDir.h"

TEST(TerrainLodMap, RebuildsTwoSecondsAfterTheLastChangeOnlyWithAutoUpdate)
{
    TestTerrainSite site;
    site.Time = 10.0;
    GTerrain terrain(site, 32, 32, 2);
    terrain.SetRenderFlags(kDefaultRenderFlags | kRenderLodAutoUpdate);
    terrain.Refresh();
    site.Time = 11.0;
    terrain.InvalidateRect(0, 0, 4, 4);
    terrain.Update();
    EXPECT_EQ(terrain.GetLodStamp(), 11.0);
    site.Time = 12.5;
    terrain.InvalidateRect(5, 5, 6, 6); // pushes the stamp forward
    site.Time = 14.4;
    terrain.Update();
    EXPECT_EQ(terrain.GetLodStamp(), 12.5);
    site.Time = 14.5;
    terrain.Update();
    EXPECT_EQ(terrain.GetLodStamp(), 0.0);

    // Without the auto-update bit only an explicit rebuild clears it.
    terrain.SetRenderFlags(kDefaultRenderFlags);
    terrain.InvalidateRect(0, 0, 4, 4);
    site.Time = 100.0;
    terrain.Update();
    EXPECT_EQ(terrain.GetLodStamp(), 14.5);
    terrain.UpdateLodMap();
    EXPECT_EQ(terrain.GetLodStamp(), 0.0);
}

TEST(TerrainLodMap, FarParcelsAreCoarseOnlyWhileTheMapIsCurrent)
{
    TestTerrainSite site;
    site.Time = 1.0;
    GTerrain terrain(site, 32, 16, 2);
    terrain.Refresh();
    terrain.GetParcel(1, 0).Far = 1;
    EXPECT_FALSE(terrain.IsParcelCoarse(1, 0)); // flag off
    terrain.SetRenderFlags(kDefaultRenderFlags | kRenderFarLodMap);
    EXPECT_FALSE(terrain.IsParcelCoarse(1, 0)); // stamp set at construction
    terrain.UpdateLodMap();
    EXPECT_TRUE(terrain.IsParcelCoarse(1, 0));
    EXPECT_FALSE(terrain.IsParcelCoarse(0, 0)); // near
    terrain.InvalidateRect(0, 0, 2, 2);
    EXPECT_FALSE(terrain.IsParcelCoarse(1, 0));
}

TEST(TerrainSketch, PaddedToPowersOfTwoAgainstTheLastRows)
{
    struct Case
    {
        int Width, Height, PaddedWidth, PaddedHeight;
    } cases[] = {{300, 200, 512, 256}, {256, 64, 256, 64}, {1, 3, 1, 4}};
    for (const Case& c : cases)
    {
        GImage image;
        image.Create(PF_A8R8G8B8, c.Width, c.Height);
        image.FillRaw32(0xFF336699u);
        GImage padded;
        GTerrain::PadSketchImage(image, padded);
        ASSERT_EQ(padded.Width, c.PaddedWidth);
        ASSERT_EQ(padded.Height, c.PaddedHeight);
        const int top = c.PaddedHeight - c.Height;
        for (int y : {0, top - 1, top, c.PaddedHeight - 1})
            for (int x : {0, c.Width - 1, c.Width, c.PaddedWidth - 1})
            {
                if (y < 0 || x >= c.PaddedWidth)
                    continue;
                uint32 pixel;
                std::memcpy(&pixel, padded.PixelAddress(x, y), 4);
                const bool inside = y >= top && x < c.Width;
                EXPECT_EQ(pixel, inside ? 0xFF336699u : 0u) << c.Width << "x" << c.Height << " at " << x << "," << y;
            }
    }
}

TEST(TerrainSketch, MissingFileWarnsAndKeepsTheOldSketch)
{
    TempDir dir;
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(dir.Path().c_str()));
    GetFileSystem().SetSearchPaths(paths, dir.Path().c_str());
    TestTerrainSite site;
    GTerrain terrain(site, 16, 16, 2);
    GImage image;
    image.Create(PF_A8R8G8B8, 300, 200);
    image.FillRaw32(0xFF102030u);
    ASSERT_TRUE(image.SaveTGA("sketch.tga", "test"));
    terrain.LoadSketchTexture("sketch.tga");
    EXPECT_EQ(terrain.GetSketchWidth(), 512);
    EXPECT_EQ(terrain.GetSketchHeight(), 256);
    terrain.LoadSketchTexture("missing.tga");
    EXPECT_EQ(terrain.GetSketchWidth(), 512);
}

namespace
{
class FloraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    }
    void Touch(const std::string& name) { std::ofstream(Dir / name) << "model"; }

    TempDir Dir;
    TestTerrainSite Site;
};
} // namespace

TEST_F(FloraTest, ModelFileNumberGivesInstancesPerVertex)
{
    Touch("grass_2.4dp");
    Touch("bush_1.4dp");
    Touch("bush_4.4dp");
    GTerrain terrain(Site, 16, 16, 2);
    terrain.SetFloraModel(0, "grass", 1.0f / 150.0f);
    terrain.SetFloraModel(1, "bush", 1.0f / 150.0f);
    terrain.SetFloraModel(2, "none", 1.0f / 150.0f);
    EXPECT_EQ(terrain.GetFloraKind(0).PerVertex, 2);
    EXPECT_EQ(terrain.GetFloraKind(1).PerVertex, 1);
    EXPECT_EQ(terrain.GetFloraKind(2).ModelCount, 0);
    EXPECT_EQ(Site.ModelLoads, (std::vector<std::string>{"grass_2.4dp", "bush_1.4dp"}));
    // A new model releases the old one; no name leaves the layer bare.
    terrain.SetFloraModel(0, nullptr, 0.0f);
    EXPECT_EQ(terrain.GetFloraKind(0).ModelCount, 0);
    EXPECT_EQ(Site.ReleasedModels, (std::vector<uint32>{1}));
}

// Flora grows by the share of the ground its layer shows: an opaque layer
// painted over it (snow over grass) takes its flora with it, one that blends
// by its own alpha hides nothing.
TEST_F(FloraTest, ALayerPaintedOverAnotherTakesItsShareOfTheFlora)
{
    Touch("grass_2.4dp");
    struct Case
    {
        int X;
        uint8 Above; // the weight of the layer above the grass
        int Count;   // grass instances at the vertex
        float Size;  // their size share f
    };
    const Case cases[] = {
        {1, 0, 2, 1.0f},                        // bare grass
        {3, 255, 0, 0.0f},                      // covered
        {5, 128, 0, 0.0f},                      // 127 of 255 left: under one half
        {7, 100, 2, (155.0f - 128.0f) / 127.0f}, // 155 left
    };
    for (bool blendsByAlpha : {false, true})
    {
        TestTerrainGrids grids(16, 16);
        for (const Case& c : cases)
        {
            grids.Layers.At(c.X, 4, 0) = 255;
            grids.Layers.At(c.X, 4, 1) = c.Above;
        }
        GTerrain terrain(Site, 16, 16, 2);
        grids.GiveTo(terrain);
        if (blendsByAlpha)
        {
            Site.Available["glaze_1.mat"] = 40;
            Site.Alpha[40] = 2;
            terrain.SetLayerMaterial(2, "glaze");
        }
        terrain.SetFloraModel(0, "grass", 0.01f);
        terrain.Refresh();
        terrain.BuildFloraCache(0, 0, 0, 2);
        const std::vector<GFloraInstance>& grass = terrain.GetFloraCache(0, 0, 0).Instances;
        size_t next = 0;
        for (const Case& c : cases)
        {
            const int count = blendsByAlpha ? 2 : c.Count;
            const float size = blendsByAlpha ? 1.0f : c.Size;
            for (int k = 0; k < count; ++k, ++next)
            {
                ASSERT_LT(next, grass.size()) << "vertex " << c.X << (blendsByAlpha ? " under a glaze" : "");
                const auto& j = terrain.GetFloraJitter((c.X + 16 * k) + 128 * 4);
                EXPECT_NEAR(grass[next].X(), float(c.X), 1.5f);
                EXPECT_NEAR(grass[next].Row[1][1], 0.01f * j.Scale * size, 1e-6f) << "vertex " << c.X;
            }
        }
        EXPECT_EQ(grass.size(), next) << (blendsByAlpha ? "under a glaze" : "under an opaque layer");
        terrain.SetLayerMaterial(2, nullptr);
    }
}

// The reach of the flora shows no hard edge: instances keep their size up
// to 70 units from the camera and shrink to nothing at 100.
TEST(FloraFade, InstancesShrinkIntoTheGroundTowardsTheReach)
{
    const struct
    {
        float Distance, Scale;
    } cases[] = {{0.0f, 1.0f}, {70.0f, 1.0f}, {85.0f, 0.5f}, {100.0f, 0.0f}, {120.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(FloraFadeAt(c.Distance), c.Scale, 1e-5f) << c.Distance;
    GFloraInstance instance = {{{1, 2, 3, 10}, {4, 5, 6, 20}, {7, 8, 9, 30}}};
    ShrinkFloraInstance(instance, 0.5f);
    const GFloraInstance expected = {{{0.5f, 1, 1.5f, 10}, {2, 2.5f, 3, 20}, {3.5f, 4, 4.5f, 30}}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(instance.Row[r][k], expected.Row[r][k]) << r << " " << k;
}

TEST_F(FloraTest, WeightsAboveHalfPlaceInstancesSizedByTheExcess)
{
    Touch("grass_2.4dp");
    Touch("tuft_1.4dp");
    TestTerrainGrids grids(16, 16);
    grids.Layers.At(3, 4, 0) = 128; // size 0
    grids.Layers.At(5, 4, 0) = 127; // none
    grids.Layers.At(7, 4, 0) = 255; // full size
    grids.Layers.At(9, 4, 1) = 255;
    FillRandomHeights(grids.Heights, 9, 3.0f);
    GTerrain terrain(Site, 16, 16, 2);
    grids.GiveTo(terrain);
    terrain.SetFloraModel(0, "grass", 0.01f);
    terrain.SetFloraModel(1, "tuft", 0.01f);
    terrain.Refresh();
    terrain.BuildFloraCache(0, 0, 0, 2);
    terrain.BuildFloraCache(0, 0, 1, 2);
    const GFloraCache& grass = terrain.GetFloraCache(0, 0, 0);
    ASSERT_TRUE(grass.Built);
    ASSERT_EQ(grass.Instances.size(), 4u); // two vertices, two each
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grass.Instances[0].Row[k][c], 0.0f);
    EXPECT_NE(grass.Instances[2].Row[1][1], 0.0f);
    // Standing on the ground at a jittered spot near its vertex.
    for (const GFloraInstance& instance : grass.Instances)
    {
        EXPECT_NEAR(instance.Z(), 4.0f, 1.5f);
        EXPECT_FLOAT_EQ(instance.Y(), terrain.GetHeight(instance.X(), instance.Z()));
    }
    // One instance per vertex at (x + dx, z + dz), scaled by the model scale,
    // the jitter scale and f = 1.
    const GFloraCache& tuft = terrain.GetFloraCache(0, 0, 1);
    ASSERT_EQ(tuft.Instances.size(), 1u);
    const auto& j = terrain.GetFloraJitter(9 + 128 * 4);
    EXPECT_FLOAT_EQ(tuft.Instances[0].X(), 9.0f + j.Dx);
    EXPECT_FLOAT_EQ(tuft.Instances[0].Z(), 4.0f + j.Dz);
    EXPECT_NEAR(tuft.Instances[0].Row[1][1], 0.01f * j.Scale, 1e-6f);
    // A refresh of the parcel empties its caches.
    terrain.InvalidateRect(0, 0, 2, 2);
    terrain.Refresh();
    EXPECT_FALSE(terrain.GetFloraCache(0, 0, 0).Built);
    EXPECT_TRUE(terrain.GetFloraCache(0, 0, 0).Instances.empty());
}

TEST_F(FloraTest, QuadrantsAndParcelOrder)
{
    struct Case
    {
        float Yaw;
        int Quadrant;
    } cases[] = {{0.0f, 0}, {0.3f, 0}, {0.7f, 1}, {0.8f, 1}, {1.5708f, 1}, {3.1416f, 2}, {-1.5708f, 3}, {-0.3f, 0}, {2.4f, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(GTerrain::FloraQuadrantOf(c.Yaw), c.Quadrant) << c.Yaw;

    GTerrain terrain(Site, 48, 32, 2); // 3 x 2 parcels
    std::vector<int> order;
    terrain.GetFloraParcelOrder(0, 1, 0, order);
    EXPECT_EQ(order, (std::vector<int>{3, 5, 4, 0, 2, 1}));
    terrain.GetFloraParcelOrder(1, 1, 1, order);
    EXPECT_EQ(order, (std::vector<int>{2, 5, 1, 4, 0, 3}));
    terrain.GetFloraParcelOrder(2, 2, 0, order);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    terrain.GetFloraParcelOrder(3, 0, 1, order);
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 4, 2, 5}));
}

TEST_F(FloraTest, CacheOrderFollowsTheQuadrant)
{
    Touch("tuft_1.4dp");
    TestTerrainGrids grids(16, 16);
    grids.Layers.At(2, 1, 0) = 200;
    grids.Layers.At(9, 6, 0) = 200;
    GTerrain terrain(Site, 16, 16, 2);
    grids.GiveTo(terrain);
    terrain.SetFloraModel(0, "tuft", 0.01f);
    terrain.Refresh();
    // Quadrant 0 visits rows from the far end, quadrant 2 from the near.
    terrain.BuildFloraCache(0, 0, 0, 0);
    EXPECT_NEAR(terrain.GetFloraCache(0, 0, 0).Instances[0].Z(), 6.0f, 0.5f);
    terrain.BuildFloraCache(0, 0, 0, 2);
    EXPECT_NEAR(terrain.GetFloraCache(0, 0, 0).Instances[0].Z(), 1.0f, 0.5f);
}

TEST_F(FloraTest, QuadrantChangeRebuildsEvenTheCachesItPassedOver)
{
    Touch("tuft_1.4dp");
    TestTerrainGrids grids(32, 16);
    grids.SetAllTiles(kTileOpen);
    for (int x : {3, 20})
    {
        grids.Layers.At(x, 2, 0) = 200;
        grids.Layers.At(x, 9, 0) = 200;
    }
    GTerrain terrain(Site, 32, 16, 2);
    grids.GiveTo(terrain);
    terrain.BuildEdgeKinds();
    terrain.SetFloraModel(0, "tuft", 0.01f);
    terrain.Refresh();
    GViewport view(nullptr, 0, 0, 800, 600);
    auto firstZ = [&](int px) { return terrain.GetFloraCache(px, 0, 0).Instances.at(0).Z(); };

    view.SetCamera(GVector3(16.0f, 10.0f, 8.0f), 0.0f, 0.0f, 0.0f); // quadrant 0: far rows first
    terrain.RenderFlora(view);
    EXPECT_EQ(terrain.GetFloraQuadrant(), 0);
    EXPECT_NEAR(firstZ(0), 9.0f, 0.5f);
    EXPECT_NEAR(firstZ(1), 9.0f, 0.5f);

    // Parcel 1 is not drawn while the view turns to quadrant 2.
    terrain.GetParcel(1, 0).Visible = 0;
    view.SetCamera(GVector3(16.0f, 10.0f, 8.0f), 3.1415927f, 0.0f, 0.0f);
    terrain.RenderFlora(view);
    EXPECT_EQ(terrain.GetFloraQuadrant(), 2);
    EXPECT_NEAR(firstZ(0), 2.0f, 0.5f);
    EXPECT_FALSE(terrain.GetFloraCache(1, 0, 0).Built);
    // Drawn again in the same quadrant, it is rebuilt in that quadrant's
    // order rather than kept in the old one.
    terrain.GetParcel(1, 0).Visible = 1;
    terrain.RenderFlora(view);
    EXPECT_TRUE(terrain.GetFloraCache(1, 0, 0).Built);
    EXPECT_NEAR(firstZ(1), 2.0f, 0.5f);
}
