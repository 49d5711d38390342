// Height, normal, water, fade-plane, cell-flag and tile queries.

#include <cmath>
#include <limits>

#include "engine/terrain/TerrainTestSupport.h"

namespace
{
class TerrainQueries : public testing::Test
{
public:
    TerrainQueries() : Terrain(Site, 32, 32, 2), Grids(32, 32) { Grids.GiveTo(Terrain); }

    TestTerrainSite Site;
    GTerrain Terrain;
    TestTerrainGrids Grids;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST_F(TerrainQueries, HeightsOnTheCellAndItsTriangles)
{
    // Cell (4, 6): h00 = 1, h10 = 2, h01 = 3, h11 = 5; vertex (5, 6) sits on
    // the diagonal from (ix + 1, iz) to (ix, iz + 1).
    Grids.Heights(4, 6) = 1.0f;
    Grids.Heights(5, 6) = 2.0f;
    Grids.Heights(4, 7) = 3.0f;
    Grids.Heights(5, 7) = 5.0f;
    Grids.Heights(32, 32) = 9.0f;
    struct Case
    {
        float X, Z, Bilinear, Triangle;
    } cases[] = {
        {4.0f, 6.0f, 1.0f, 1.0f},       {4.5f, 6.5f, 2.75f, 2.5f}, // the centre is on the upper triangle
        {4.25f, 6.25f, 1.8125f, 1.75f}, {4.75f, 6.75f, 3.8125f, 3.75f}, {4.5f, 6.0f, 1.5f, 1.5f},
        {4.0f, 6.5f, 2.0f, 2.0f},       {32.0f, 5.0f, 0.0f, 0.0f}, // the last vertex column counts as outside
        {5.0f, 32.0f, 0.0f, 0.0f},      {-0.001f, 5.0f, 0.0f, 0.0f},    {kNaN, 5.0f, 0.0f, 0.0f},
        {5.0f, kNaN, 0.0f, 0.0f},       {kInf, 5.0f, 0.0f, 0.0f},       {-kInf, 5.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Terrain.GetHeight(c.X, c.Z), c.Bilinear) << c.X << "," << c.Z;
        EXPECT_EQ(Terrain.GetTriangleHeight(c.X, c.Z), c.Triangle) << c.X << "," << c.Z;
    }
    EXPECT_EQ(Terrain.GetVertexHeight(32, 32), 9.0f);
    EXPECT_EQ(Terrain.GetVertexHeight(33, 32), 0.0f);
    EXPECT_EQ(Terrain.GetVertexHeight(-1, 0), 0.0f);
    // Just inside the last cell.
    EXPECT_NEAR(Terrain.GetHeight(31.999f, 31.999f), 9.0f, 0.05f);
}

TEST_F(TerrainQueries, FineHeightsUseTheHalfCellGrid)
{
    // Fine cell (2, 4) spans cells x 1..1.5, z 2..2.5.
    Grids.FineHeights(2, 4) = 1.0f;
    Grids.FineHeights(3, 4) = 2.0f;
    Grids.FineHeights(2, 5) = 3.0f;
    Grids.FineHeights(3, 5) = 5.0f;
    EXPECT_EQ(Terrain.GetFineHeight(1.25f, 2.25f), 2.5f);
    EXPECT_EQ(Terrain.GetFineHeightBilinear(1.25f, 2.25f), 2.75f);
    EXPECT_EQ(Terrain.GetFineHeight(1.125f, 2.125f), 1.75f);
    EXPECT_EQ(Terrain.GetFineHeight(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Terrain.GetFineHeight(32.0f, 1.0f), 0.0f);
    EXPECT_EQ(Terrain.GetFineHeightBilinear(1.0f, kNaN), 0.0f);
}

TEST_F(TerrainQueries, NormalsFromTheHeights)
{
    // Flat: straight up inside, nothing outside.
    EXPECT_EQ(Terrain.GetNormal(3.3f, 7.9f), GVector3(0, 1, 0));
    EXPECT_EQ(Terrain.GetNormal(31.5f, 31.5f), GVector3(0, 1, 0));
    EXPECT_EQ(Terrain.GetNormal(-0.001f, 5.0f), GVector3(0, 0, 0));
    EXPECT_EQ(Terrain.GetNormal(kNaN, 5.0f), GVector3(0, 0, 0));

    // Central differences inside, one-sided at 0; the column before the
    // last reads column Width; the last column and row give zero.
    Grids.Heights(32, 5) = 4.0f;
    Grids.Heights(1, 0) = 2.0f;
    EXPECT_EQ(Terrain.GetVertexNormal(31, 5), GVector3(-2.0f, 1.0f, 0.0f).GetNormalized());
    EXPECT_EQ(Terrain.GetVertexNormal(32, 5), GVector3(0, 0, 0));
    EXPECT_EQ(Terrain.GetVertexNormal(5, 32), GVector3(0, 0, 0));
    EXPECT_EQ(Terrain.GetVertexNormal(0, 0), GVector3(-2.0f, 1.0f, 0.0f).GetNormalized());
    EXPECT_EQ(Terrain.GetVertexNormal(2, 0), GVector3(1.0f, 1.0f, 0.0f).GetNormalized());
    EXPECT_EQ(Terrain.GetVertexNormal(1, 1), GVector3(0.0f, 1.0f, 1.0f).GetNormalized());
    // The blend of the corners leans on the others where one is zero.
    const GVector3 edge = Terrain.GetNormal(31.5f, 5.0f);
    const GVector3 inner = Terrain.GetVertexNormal(31, 5);
    EXPECT_NEAR(edge.x, inner.x, 1e-6f);
    EXPECT_NEAR(edge.y, inner.y, 1e-6f);
    EXPECT_NEAR(edge.z, inner.z, 1e-6f);
    // A blend of two normals, renormalised.
    const GVector3 half = Terrain.GetNormal(0.5f, 0.0f);
    EXPECT_NEAR(half.Length(), 1.0f, 1e-6f);
    const GVector3 sum = Terrain.GetVertexNormal(0, 0) * 0.5f + Terrain.GetVertexNormal(1, 0) * 0.5f;
    EXPECT_NEAR(half.x, sum.GetNormalized().x, 1e-6f);
    EXPECT_NEAR(half.z, sum.GetNormalized().z, 1e-6f);
}

TEST_F(TerrainQueries, WaterAtTheNearestWrittenVertex)
{
    for (int x = 0; x < 32; ++x)
        Terrain.SetWaterHeight(x, 0, float(x));
    Terrain.SetWaterHeight(32, 0, 99.0f); // outside the written range: ignored
    Terrain.SetWaterHeight(-1, 0, 99.0f);
    Terrain.SetWaterHeight(3, 32, 99.0f);
    EXPECT_EQ(Grids.WaterLevels(32, 0), 0.0f);
    EXPECT_EQ(Grids.WaterLevels(3, 32), 0.0f);
    struct Case
    {
        float X, Expected;
    } cases[] = {{2.5f, 2.0f},
                 {3.5f, 4.0f},
                 {2.49f, 2.0f},
                 {2.51f, 3.0f},
                 {0.0f, 0.0f},
                 // The last half cell reads the last written column.
                 {31.5f, 31.0f},
                 {31.99f, 31.0f},
                 {32.0f, 0.0f},
                 {kNaN, 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(Terrain.GetWaterHeight(c.X, 0.0f), c.Expected) << c.X;
    Terrain.SetWaterHeight(7, 31, 5.0f);
    EXPECT_EQ(Terrain.GetWaterHeight(7.0f, 31.7f), 5.0f);
}

TEST(TerrainFadePlane, OutsideOpenAndBorrowed)
{
    TestTerrainSite site;
    GTerrain terrain(site, 80, 80, 2); // 5 x 5 parcels: 3 x 3 open inside
    float plane[4] = {9, 9, 9, 9};
    EXPECT_TRUE(terrain.GetEdgeFadePlane(plane, GVector3(-16.0f, 0.0f, 8.0f), false));
    EXPECT_EQ(plane[3], 0.0f);
    EXPECT_TRUE(terrain.GetEdgeFadePlane(plane, GVector3(8.0f, 0.0f, 80.0f), true));
    EXPECT_TRUE(terrain.GetEdgeFadePlane(plane, GVector3(kNaN, 0.0f, 8.0f), true));
    for (float value : plane)
        EXPECT_EQ(value, 0.0f);
    // Just left of the terrain still belongs to parcel 0 (truncation).
    EXPECT_TRUE(terrain.GetEdgeFadePlane(plane, GVector3(-8.0f, 0.0f, 24.0f), false));
    EXPECT_EQ(plane[0], 1.0f / 16.0f); // parcel (0, 1): its right neighbour is open
    // A bordering parcel gives its own plane.
    EXPECT_TRUE(terrain.GetEdgeFadePlane(plane, GVector3(40.0f, 0.0f, 8.0f), false));
    EXPECT_EQ(plane[2], 1.0f / 16.0f);
    // Open parcel (1, 2): no fading, or its left neighbour's plane.
    EXPECT_FALSE(terrain.GetEdgeFadePlane(plane, GVector3(24.0f, 0.0f, 40.0f), false));
    ASSERT_TRUE(terrain.GetEdgeFadePlane(plane, GVector3(24.0f, 0.0f, 40.0f), true));
    EXPECT_EQ(plane[0], 1.0f / 16.0f);
    EXPECT_EQ(plane[3], -0.0f);
    // Open parcel (2, 1): left is open, near (2, 0) borders.
    ASSERT_TRUE(terrain.GetEdgeFadePlane(plane, GVector3(40.0f, 0.0f, 24.0f), true));
    EXPECT_EQ(plane[2], 1.0f / 16.0f);
    // The centre (2, 2) has four open neighbours.
    EXPECT_FALSE(terrain.GetEdgeFadePlane(plane, GVector3(40.0f, 0.0f, 40.0f), true));
}

TEST_F(TerrainQueries, CellFlagsOnTheFineGrid)
{
    Grids.FineCellFlags(1, 0) = 0x12;
    Grids.FineCellFlags(63, 63) = 4;
    EXPECT_EQ(Terrain.GetCellFlags(0.5f, 0.0f), 0x12);
    EXPECT_EQ(Terrain.GetCellFlags(0.49f, 0.0f), 0);
    EXPECT_EQ(Terrain.GetCellFlags(31.9f, 31.9f), 4);
    EXPECT_TRUE(Terrain.TestCellFlags(0.7f, 0.3f, 0x02));
    EXPECT_FALSE(Terrain.TestCellFlags(0.7f, 0.3f, 0x01));
    struct Case
    {
        float X, Z;
    } outside[] = {{32.0f, 0.0f}, {0.0f, 32.0f}, {-0.01f, 0.0f}, {kNaN, 0.0f}, {1e30f, 0.0f}, {-kInf, 1.0f}};
    for (const Case& c : outside)
    {
        EXPECT_EQ(Terrain.GetCellFlags(c.X, c.Z), 0xFF) << c.X << "," << c.Z;
        EXPECT_TRUE(Terrain.TestCellFlags(c.X, c.Z, 0)) << c.X << "," << c.Z;
    }
}

TEST(TerrainTiles, VertexOnMapConsultsTheTilesTouchingTheVertex)
{
    TestTerrainSite site;
    GTerrain terrain(site, 48, 48, 2);
    TestTerrainGrids grids(48, 48);
    grids.Tiles(0, 0).Flags = kTileOpen;
    grids.Tiles(2, 2).Flags = kTileBorder;
    grids.GiveTo(terrain);
    struct Case
    {
        int X, Z;
        bool OnMap;
    } cases[] = {
        {0, 0, true},    {15, 15, true},  {16, 0, true},  // left tile (0, 0)
        {0, 16, true},   {16, 16, true},  {17, 0, false}, // only tile (1, 0)
        {32, 32, true},  {31, 31, false}, {48, 48, true}, // the last vertex: tile (2, 2) only
        {48, 20, false}, {32, 31, false}, {-1, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terrain.IsVertexOnMap(c.X, c.Z), c.OnMap) << c.X << "," << c.Z;
}

TEST(TerrainTiles, CellInDrawnParcelAndParcelVisibleAt)
{
    TestTerrainSite site;
    GTerrain terrain(site, 48, 48, 2);
    TestTerrainGrids grids(48, 48);
    grids.Tiles(1, 1).Flags = kTileOpen;
    grids.Tiles(2, 2).Flags = kTileBorder; // only diagonal to the open tile
    grids.GiveTo(terrain);
    terrain.BuildEdgeKinds();
    EXPECT_TRUE(terrain.IsCellInDrawnParcel(20, 20));
    EXPECT_TRUE(terrain.IsCellInDrawnParcel(40, 40));
    EXPECT_FALSE(terrain.IsCellInDrawnParcel(20, 40)); // flags 0: closed
    EXPECT_FALSE(terrain.IsCellInDrawnParcel(48, 20));
    EXPECT_FALSE(terrain.IsCellInDrawnParcel(-1, 20));

    EXPECT_TRUE(terrain.IsParcelVisibleAt(20.0f, 20.0f));
    EXPECT_FALSE(terrain.IsParcelVisibleAt(8.0f, 8.0f)); // edge kind 0
    EXPECT_FALSE(terrain.IsParcelVisibleAt(48.0f, 8.0f));
    terrain.SetDrawWholeMap(true);
    EXPECT_FALSE(terrain.IsParcelVisibleAt(8.0f, 8.0f)); // its tile has no flags
    grids.Tiles(0, 0).Flags = 8;
    EXPECT_TRUE(terrain.IsParcelVisibleAt(8.0f, 8.0f));
    terrain.GetParcel(0, 0).Visible = 0;
    EXPECT_FALSE(terrain.IsParcelVisibleAt(8.0f, 8.0f));
}
