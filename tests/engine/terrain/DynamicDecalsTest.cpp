// Dynamic decals as the renderer collects them: the grid range by angle,
// the texture mapping, ground, water and fine-height placement, which
// decals each pass takes, the batches and their limits, the layer-2 water
// warning, and the handle and reference rules.

#include <cmath>

#include "core/base/Logger.h"
#include "engine/terrain/TerrainTestSupport.h"
#include "support/TempDir.h"

namespace
{
// Creates decals on a 64 x 64 terrain and inspects the vertex and index batches that the terrain
// collects for a layer; nothing is drawn. The ground lies at 1, the water at 3 and the fine
// heights at 5, so the Y of a vertex tells which surface its decal was laid on. The test site
// supplies the texture sizes and counts the material references the terrain holds. Batches are
// gathered anew on each Collect, so a test collects again after it changes a decal.
constexpr uint32 kMarker = 70; // 64 x 64 texels: 2 x 2 cells at size 1
constexpr uint32 kScorch = 71;

class DynamicDecalsTest : public testing::Test
{
protected:
    DynamicDecalsTest() : Grids(64, 64)
    {
        Site.TextureSizes[kMarker] = {64, 64};
        Site.TextureSizes[kScorch] = {64, 64};
        for (int z = 0; z <= 64; ++z)
            for (int x = 0; x <= 64; ++x)
            {
                Grids.Heights(x, z) = 1.0f;
                Grids.WaterLevels(x, z) = 3.0f;
            }
        // The fine grid has two steps per cell, hence 0 to 128 for 64 cells, with the last vertex
        // included.
        for (int z = 0; z <= 128; ++z)
            for (int x = 0; x <= 128; ++x)
                Grids.FineHeights(x, z) = 5.0f;
        Grids.SetAllTiles(kTileOpen);
        Terrain = std::make_unique<GTerrain>(Site, 64, 64, 2);
        Grids.GiveTo(*Terrain);
        Terrain->BuildEdgeKinds();
        Terrain->Refresh();
    }
    GDynamicDecalHandle Make(float x, float z, GDynamicDecalDesc desc = {}, uint32 material = kMarker)
    {
        return Terrain->CreateDynamicDecal(material, x, z, desc);
    }
    std::vector<GDynamicDecalBatch> Collect(int layer = 0)
    {
        std::vector<GDynamicDecalBatch> batches;
        Terrain->CollectDynamicDecals(layer, batches);
        return batches;
    }

    // Members are destroyed in reverse order, so the terrain goes first, while the site and the
    // grids it works with still exist.
    TestTerrainSite Site;
    TestTerrainGrids Grids;
    std::unique_ptr<GTerrain> Terrain;
};
} // namespace

// At angle 0 the square reaches 1 cell from the centre, 9 to 11; at 45 degrees it reaches 1.414,
// 8.586 to 11.414. The range runs from the lower edge rounded down to one past the upper edge
// rounded down: 9 to 12 and 8 to 12.
TEST_F(DynamicDecalsTest, GridRangeGrowsWithTheAngle)
{
    const struct Case
    {
        float Angle;
        int Lo, Hi;
    } cases[] = {{0.0f, 9, 12}, {0.7853982f, 8, 12}, {1.5707964f, 9, 12}};
    for (const Case& c : cases)
    {
        GDynamicDecalDesc desc;
        desc.Angle = c.Angle;
        const GDynamicDecalHandle decal = Make(10.0f, 10.0f, desc);
        const std::vector<GDynamicDecalBatch> batches = Collect();
        ASSERT_EQ(batches.size(), 1u);
        const GDynamicDecalBatch& b = batches[0];
        // Counts vertices, not cells: 9 to 12 gives 4 a side, so 16 vertices and 3 x 3 cells of 6
        // indices, 54 in all.
        const int side = c.Hi - c.Lo + 1;
        ASSERT_EQ(b.Vertices.size(), size_t(side * side)) << "angle " << c.Angle;
        EXPECT_EQ(b.Indices.size(), size_t(6 * (side - 1) * (side - 1)));
        EXPECT_EQ(b.Vertices.front().X, float(c.Lo));
        EXPECT_EQ(b.Vertices.front().Z, float(c.Lo));
        EXPECT_EQ(b.Vertices.back().X, float(c.Hi));
        EXPECT_EQ(b.Vertices.back().Z, float(c.Hi));
        // Removed so that the next case again finds a single decal in its batch.
        Terrain->DestroyDynamicDecal(decal);
    }
}

TEST_F(DynamicDecalsTest, TextureMapsTheSquareAroundTheCentre)
{
    GDynamicDecalDesc desc;
    desc.Colour = 0x123456;
    const GDynamicDecalHandle decal = Make(10.0f, 10.0f, desc);
    Terrain->SetDynamicDecalAlpha(decal, 0.5f);
    std::vector<GDynamicDecalBatch> batches = Collect();
    ASSERT_EQ(batches.size(), 1u);
    // Rows z = 9..12, columns x = 9..12: (9, 9) is the square's near-left
    // corner (u 0, v 1), (10, 10) its centre, (11, 11) the far-right one.
    const std::vector<GVertexPNDT>& v = batches[0].Vertices;
    // Vertices are stored row by row, 4 to a row, from (9, 9); (10, 10) is therefore number 5.
    auto at = [&v](int x, int z) -> const GVertexPNDT& { return v[size_t((z - 9) * 4 + (x - 9))]; };
    EXPECT_FLOAT_EQ(at(9, 9).U, 0.0f);
    EXPECT_FLOAT_EQ(at(9, 9).V, 1.0f);
    EXPECT_FLOAT_EQ(at(10, 10).U, 0.5f);
    EXPECT_FLOAT_EQ(at(10, 10).V, 0.5f);
    EXPECT_FLOAT_EQ(at(11, 11).U, 1.0f);
    EXPECT_FLOAT_EQ(at(11, 11).V, 0.0f);
    EXPECT_EQ(at(10, 10).Y, 1.0f) << "on the vertex heights";
    // Alpha sits in the top byte and is cut, not rounded: 0.5 x 255 = 127.5 becomes 0x7F.
    EXPECT_EQ(at(10, 10).Colour, 0x7F123456u);
    // Indices of the first cell: b, b + 1, b + r, b + r, b + 1, b + r + 1.
    EXPECT_EQ(std::vector<uint16>(batches[0].Indices.begin(), batches[0].Indices.begin() + 6),
              (std::vector<uint16>{0, 1, 4, 4, 1, 5}));

    // A quarter turn maps the near-left corner to the texture's far-left one.
    Terrain->SetDynamicDecalAngle(decal, 1.5707964f);
    // The new assignment replaces the batches that v and the lambda refer to, so neither may be
    // used from here on.
    batches = Collect();
    const std::vector<GVertexPNDT>& turned = batches[0].Vertices;
    EXPECT_NEAR(turned[0].U, 1.0f, 1e-5f);
    EXPECT_NEAR(turned[0].V, 1.0f, 1e-5f);
}

TEST_F(DynamicDecalsTest, WaterAndPlatformDecalsLieOnTheirSurfaces)
{
    GDynamicDecalDesc water;
    water.Water = true;
    Make(10.0f, 10.0f, water);
    GDynamicDecalDesc platform;
    platform.PlaceOnPlatform = true;
    Make(10.0f, 10.0f, platform);

    std::vector<GDynamicDecalBatch> normal = Collect(0);
    ASSERT_EQ(normal.size(), 1u) << "the platform decal waits for the second layer";
    EXPECT_EQ(normal[0].Vertices[0].Y, 3.0f) << "on the water level";
    EXPECT_EQ(normal[0].Vertices[0].NY, 1.0f);

    // Half cells: the centre is (20, 20), the extent 2: grid 18..23.
    std::vector<GDynamicDecalBatch> layer2 = Collect(2);
    ASSERT_EQ(layer2.size(), 1u);
    // 18 to 23 is 6 half-cell steps a side, so 36 vertices; in world units that is 18 / 2 = 9 to
    // 23 / 2 = 11.5.
    ASSERT_EQ(layer2[0].Vertices.size(), 36u);
    EXPECT_EQ(layer2[0].Vertices.front().X, 9.0f);
    EXPECT_EQ(layer2[0].Vertices.back().Z, 11.5f);
    EXPECT_EQ(layer2[0].Vertices[0].Y, 5.0f) << "on the fine heights";

    // Not while the scene draws its water buffers.
    Site.DrawingWaterBuffer = true;
    EXPECT_TRUE(Collect(2).empty());
    // Only the second layer is held back; the water decal in layer 0 is still collected.
    EXPECT_EQ(Collect(0).size(), 1u);
}

TEST_F(DynamicDecalsTest, WaterInTheSecondLayerIsRepairedWithOneWarning)
{
    TempDir dir;
    GLogger::OpenLogFile((dir / "decals.log").c_str(), "DynamicDecalsTest", 1);
    GDynamicDecalDesc desc;
    desc.Water = true;
    desc.PlaceOnPlatform = true;
    const GDynamicDecalHandle decal = Make(10.0f, 10.0f, desc);
    ASSERT_EQ(Collect(2).size(), 1u);
    // Collected twice on purpose: the first pass clears the decal's water flag, so the second has
    // nothing left to warn about.
    ASSERT_EQ(Collect(2).size(), 1u);
    EXPECT_FALSE(Terrain->GetDynamicDecal(decal)->Water);
    // The log is closed before it is read back.
    GLogger::CloseLogFile();
    const std::string log = ReadWholeFile(dir / "decals.log");
    const std::string warning = "Layer2 decals can not be placed on water!";
    const size_t first = log.find(warning);
    // Has to stop the test here: with nothing found, first + 1 would wrap round to 0 and the next
    // search would start from the beginning.
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << "once per decal";
}

TEST_F(DynamicDecalsTest, InvisibleFadedAndUnmappableDecalsCostNothing)
{
    const GDynamicDecalHandle faded = Make(10.0f, 10.0f);
    Terrain->SetDynamicDecalAlpha(faded, 0.0f);
    GDynamicDecalDesc huge;
    huge.Size = 1.0e4f; // far past what 16-bit indices can reach
    Make(30.0f, 30.0f, huge);
    // Creation accepts a position that is not a number; the decal just never reaches a batch.
    Make(std::nanf(""), 10.0f);
    Make(10.0f, 10.0f, {}, 72); // a material without a texture size
    // On a parcel that is not visible.
    Make(40.0f, 40.0f);
    Terrain->GetParcel(2, 2).Visible = 0;
    EXPECT_TRUE(Collect().empty());
    // One corner on a visible parcel is enough.
    Make(47.5f, 40.0f);
    // The square around 47.5 runs from 46.5 to 48.5. Parcels are 16 cells wide, so it crosses the
    // border at 48 into the next, visible parcel.
    EXPECT_EQ(Collect().size(), 1u);
}

TEST_F(DynamicDecalsTest, BatchesFollowMaterialAndLightingAndTheirLimits)
{
    // Lighting separates batches as material does: the unlit marker gets its own, while the first
    // and fourth decals share one although others were made between them.
    GDynamicDecalDesc unlit;
    unlit.Unlit = true;
    Make(10.0f, 10.0f);
    Make(20.0f, 10.0f, {}, kScorch);
    Make(30.0f, 10.0f, unlit);
    Make(40.0f, 10.0f);
    std::vector<GDynamicDecalBatch> batches = Collect();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].Material, kMarker);
    EXPECT_EQ(batches[0].Vertices.size(), 32u) << "both lit markers, in heap order";
    // Vertex 16 is the first one of the second marker, whose square begins at 40 - 1 = 39.
    EXPECT_EQ(batches[0].Vertices[16].X, 39.0f);
    EXPECT_EQ(batches[1].Material, kScorch);
    EXPECT_TRUE(batches[2].Unlit);

    // 16 vertices and 54 indices a decal: the 304th reaches 16384 indices
    // and closes the batch.
    for (int i = 0; i < 400; ++i)
        Make(float(4 + i % 56), float(4 + (i / 56) * 8), {}, kScorch);
    // 303 decals make 16362 indices, still below 16384; the 304th makes 16416. With the scorch
    // made earlier there are 401, so 97 go into a second scorch batch, between the lit and the
    // unlit markers.
    batches = Collect();
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[1].Indices.size(), 304u * 54u);
    EXPECT_EQ(batches[2].Indices.size(), (401u - 304u) * 54u);
    // Indices count from the start of their own batch, so each must stay below that batch's vertex
    // count.
    for (const GDynamicDecalBatch& batch : batches)
        for (uint16 index : batch.Indices)
            ASSERT_LT(index, batch.Vertices.size());
}

TEST_F(DynamicDecalsTest, SettersAndReferencesFollowTheHandleRules)
{
    const int held = Site.HeldReferences();
    const GDynamicDecalHandle decal = Make(10.0f, 10.0f);
    EXPECT_EQ(decal.Value, 1u) << "handle 0 is never handed out";
    Terrain->SetDynamicDecalPosition(decal, 12.0f, 14.0f);
    Terrain->SetDynamicDecalSize(decal, 2.0f);
    Terrain->SetDynamicDecalColor(decal, 0xFF0000);
    const GDynamicDecalProp& d = *Terrain->GetDynamicDecal(decal);
    EXPECT_EQ(d.X, 12.0f);
    EXPECT_EQ(d.Z, 14.0f);
    EXPECT_EQ(d.Size, 2.0f);
    EXPECT_EQ(d.Colour, 0xFF0000u);
    EXPECT_EQ(d.Alpha, 1.0f);

    // Setting the material a decal already has must leave the count at 1, neither adding a
    // reference nor dropping the only one.
    Terrain->SetDynamicDecalMaterial(decal, kMarker); // the same one again
    EXPECT_EQ(Site.References[kMarker], 1);
    Terrain->SetDynamicDecalMaterial(decal, kScorch);
    EXPECT_EQ(Site.References[kMarker], 0);
    EXPECT_EQ(Site.References[kScorch], 1);

    // Handle 0 and a handle that was never given out: every call has to ignore them. The material
    // call must not take a reference either, which the count of 0 after the loop confirms.
    for (GDynamicDecalHandle bad : {GDynamicDecalHandle(), GDynamicDecalHandle(9)})
    {
        Terrain->SetDynamicDecalPosition(bad, 1.0f, 1.0f);
        Terrain->SetDynamicDecalAlpha(bad, 0.0f);
        Terrain->SetDynamicDecalMaterial(bad, kMarker);
        Terrain->DestroyDynamicDecal(bad);
    }
    EXPECT_EQ(Site.References[kMarker], 0);
    Make(20.0f, 20.0f);
    // Two decals are still alive here, one scorch and one marker, so the count returns to its
    // starting value only if the destructor releases both.
    Terrain.reset();
    EXPECT_EQ(Site.HeldReferences(), held) << "the terrain's end releases every decal";
    // A death test runs the statement in a child process, so the abort doesn't end this run.
    // Material 0 is refused at creation, unlike a material that merely has no texture size.
    EXPECT_DEATH(GTerrain(Site, 16, 16, 2).CreateDynamicDecal(0, 1.0f, 1.0f, {}), "Invalid material.");
}
