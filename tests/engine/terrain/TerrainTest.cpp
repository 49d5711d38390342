// Construction, grids, edge kinds, the dirty rectangle and Refresh, layer
// materials and Resize of the terrain.

#include <climits>
#include <cstring>
#include <string>

#include "core/base/Error.h"
#include "engine/terrain/TerrainTestSupport.h"

namespace
{
std::string ConstructionError(int width, int height, int fineScale = 2)
{
    TestTerrainSite site;
    try
    {
        GTerrain terrain(site, width, height, fineScale);
    }
    catch (const GError& error)
    {
        return error.What();
    }
    return "";
}

// The fade value a x + b y + c z + d of a plane at ground point (x, z).
float Fade(const float plane[4], float x, float z)
{
    return plane[0] * x + plane[2] * z + plane[3];
}
} // namespace

TEST(TerrainConstruction, BadSizesThrowBeforeAllocating)
{
    struct Case
    {
        int Width, Height, FineScale;
        const char* Message;
    } cases[] = {
        {17, 16, 2, "Plane should be multiple of parcels (17x16)"},
        {16, 40, 2, "Plane should be multiple of parcels (16x40)"},
        {0, 16, 2, "Terrain size out of range (0x16; 16 to 2048 cells a side)"},
        {-16, 16, 2, "Terrain size out of range (-16x16; 16 to 2048 cells a side)"},
        {2064, 16, 2, "Terrain size out of range (2064x16; 16 to 2048 cells a side)"},
        {16, INT_MAX - 15, 2, "Terrain size out of range"},
        {16, 16, 0, "Terrain fine scale out of range (0)"},
        {16, 16, 17, "Terrain fine scale out of range (17)"},
        // A gigabyte of fine cell flags.
        {2048, 2048, 16, "Terrain fine grid too large (32768x32768 sub-cells; at most 67108864)"},
        {1024, 2048, 8, "Terrain fine grid too large (8192x16384 sub-cells; at most 67108864)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstructionError(c.Width, c.Height, c.FineScale).rfind(c.Message, 0), 0u)
            << c.Width << "x" << c.Height << ": " << ConstructionError(c.Width, c.Height, c.FineScale);
    EXPECT_EQ(ConstructionError(2048, 16), "");
    // The largest fine grids accepted, checked without building them.
    EXPECT_NO_THROW(GTerrain::CheckSize(2048, 2048, 4));
    EXPECT_NO_THROW(GTerrain::CheckSize(512, 512, 16));
    EXPECT_THROW(GTerrain::CheckSize(528, 512, 16), GError);
}

TEST(TerrainConstruction, GridsTilesAndJitterFollowTheGenerator)
{
    TestTerrainSite site;
    site.Time = 12.5;
    GSRand(77);
    GTerrain terrain(site, 64, 48, 2);
    EXPECT_EQ(terrain.GetParcelsX(), 4);
    EXPECT_EQ(terrain.GetParcelsZ(), 3);
    EXPECT_EQ(terrain.GetHeights().GetWidth(), 65);
    EXPECT_EQ(terrain.GetHeights().GetHeight(), 49);
    EXPECT_EQ(terrain.GetFineHeights().GetWidth(), 129);
    EXPECT_EQ(terrain.GetFineHeights().GetHeight(), 97);
    EXPECT_EQ(terrain.GetFineCellFlags().GetWidth(), 128);
    EXPECT_EQ(terrain.GetFineCellFlags().GetHeight(), 96);
    EXPECT_EQ(terrain.GetColours()(64, 48), 0xFFFFFFFFu);
    EXPECT_EQ(terrain.GetRenderFlags(), 5u);
    EXPECT_TRUE(terrain.GetAuxFlag());

    // Tiles are drawn column by column (px outer), then the jitter table.
    GSRand(77);
    for (int px = 0; px < 4; ++px)
        for (int pz = 0; pz < 3; ++pz)
        {
            const GTile& tile = terrain.GetTiles()(px, pz);
            const bool ring = px == 0 || px == 3 || pz == 0 || pz == 2;
            EXPECT_EQ(tile.Flags, ring ? kTileBorder : kTileOpen) << px << "," << pz;
            EXPECT_EQ(tile.Variation, (GRand() * 60) >> 15);
            EXPECT_EQ(tile.Value, -1);
        }
    for (int k = 0; k < 2; ++k)
    {
        const GTerrain::FloraJitterEntry& entry = terrain.GetFloraJitter(k);
        EXPECT_EQ(entry.Dx, float(GRand()) / 32768.0f - 0.5f);
        EXPECT_EQ(entry.Dz, float(GRand()) / 32768.0f - 0.5f);
        EXPECT_EQ(entry.Angle, float(GRand()) / 32768.0f * 6.2831855f);
        EXPECT_EQ(entry.Scale, float(GRand()) / 32768.0f * 0.5f + 1.0f);
    }
    // The whole terrain waits for its first refresh, stamped now.
    int x0, z0, x1, z1;
    ASSERT_TRUE(terrain.GetDirtyRect(x0, z0, x1, z1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(z0, 0);
    EXPECT_EQ(x1, 65);
    EXPECT_EQ(z1, 49);
    EXPECT_EQ(terrain.GetLodStamp(), 12.5);
    const GParcelInfo& parcel = terrain.GetParcel(3, 2);
    EXPECT_EQ(parcel.Visible, 1);
    EXPECT_EQ(parcel.MinHeight, -3.4028235e38f);
    EXPECT_EQ(parcel.MaxHeight, 3.4028235e38f);
}

namespace
{
// Cells (and spare cells) of a grid whose bytes are not all `byte`.
template <typename T> int64 CellsNotOfByte(const GField<T>& grid, uint8 byte)
{
    const size_t cells = size_t(grid.GetHeight() + 1) * size_t(grid.GetWidth()) + 1;
    const uint8* bytes = reinterpret_cast<const uint8*>(grid.GetData());
    const size_t spare = size_t(grid.GetSize()) * sizeof(T);
    int64 wrong = 0;
    for (size_t i = 0; i < cells * sizeof(T); ++i)
        wrong += bytes[i] != (i < spare ? byte : 0) ? 1 : 0;
    return wrong;
}

// The layer weights: every byte of every plane.
int64 CellsNotOfByte(const GLayerWeightGrid& grid, uint8 byte)
{
    int64 wrong = 0;
    for (int k = 0; k < kWeightedLayers; ++k)
        for (int i = 0; i < grid.GetSize(); ++i)
            wrong += grid.GetPlane(k)[i] != byte ? 1 : 0;
    return wrong;
}
} // namespace

// A large terrain's grids come as untouched zero pages where they start at
// zero: every cell still reads as its fill, and writes land and stay.
TEST(TerrainConstruction, LargeTerrainGridsHoldTheirFills)
{
    TestTerrainSite site;
    GTerrain terrain(site, 1024, 1024, 2);
    EXPECT_EQ(CellsNotOfByte(terrain.GetHeights(), 0), 0);
    EXPECT_EQ(CellsNotOfByte(terrain.GetFineHeights(), 0), 0);
    EXPECT_EQ(CellsNotOfByte(terrain.GetLayers(), 0), 0);
    EXPECT_EQ(CellsNotOfByte(terrain.GetNormals(), 0), 0);
    EXPECT_EQ(CellsNotOfByte(terrain.GetWaterLevels(), 0), 0);
    EXPECT_EQ(CellsNotOfByte(terrain.GetFineCellFlags(), 0), 0);
    EXPECT_EQ(CellsNotOfByte(terrain.GetColours(), 0xFF), 0);
    // A slope along x: after the refresh every normal leans the same way.
    GField<float> heights = terrain.GetHeights();
    for (int z = 0; z <= 1024; ++z)
        for (int x = 0; x <= 1024; ++x)
            heights(x, z) = float(x) * 0.5f;
    terrain.Refresh();
    const GVector3 slope = terrain.GetNormals()(512, 700);
    EXPECT_GT(slope.y, 0.8f);
    EXPECT_LT(slope.x, -0.4f);
    int64 differ = 0;
    for (int z = 0; z <= 1024; ++z)
        for (int x = 1; x < 1024; ++x)
        {
            const GVector3& n = terrain.GetNormals()(x, z);
            differ += n.x != slope.x || n.y != slope.y || n.z != slope.z ? 1 : 0;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(terrain.GetParcel(63, 63).MinHeight, 504.0f);
}

TEST(TerrainConstruction, DefaultTilesGiveOpenInsideAndCornersOnTheRing)
{
    TestTerrainSite site;
    GTerrain terrain(site, 64, 48, 2);
    // Inner parcels (1, 1) and (2, 1) are open; the ring looks at them.
    EXPECT_EQ(terrain.GetParcel(1, 1).EdgeKind, uint32(kEdgeOpen));
    EXPECT_EQ(terrain.GetParcel(1, 0).EdgeKind, uint32(kEdgeFar));
    EXPECT_EQ(terrain.GetParcel(0, 1).EdgeKind, uint32(kEdgeRight));
    EXPECT_EQ(terrain.GetParcel(0, 0).EdgeKind, uint32(kEdgeCornerRightFar));
    EXPECT_EQ(terrain.GetParcel(3, 2).EdgeKind, uint32(kEdgeCornerLeftNear));
    const GArray<GVector2>& corners = terrain.GetEdgeCorners();
    ASSERT_EQ(corners.GetCount(), 4);
    EXPECT_EQ(corners[0].x, 0.5f);
    EXPECT_EQ(corners[0].y, 0.5f);

    // A single-parcel map is border and closed.
    GTerrain small(site, 16, 16, 2);
    EXPECT_EQ(small.GetTiles()(0, 0).Flags, kTileBorder);
    EXPECT_EQ(small.GetParcel(0, 0).EdgeKind, uint32(kEdgeClosed));
    EXPECT_EQ(small.GetEdgeCorners().GetCount(), 0);
}

TEST(TerrainConstruction, EdgeKindsAndFadePlanes)
{
    // The centre parcel (1, 1) of a 3 x 3 map, closed (border), with the
    // given neighbours open. Where the plane is not zero, its fade value is
    // 1 at `one` (on the edge or corner touching the open area) and 0 at
    // `zero` (one parcel further from it).
    struct Case
    {
        std::vector<std::pair<int, int>> Open;
        uint32 Kind;
        float One[2];
        float Zero[2];
    } cases[] = {
        {{{0, 1}}, kEdgeLeft, {16, 24}, {32, 24}},
        {{{2, 1}}, kEdgeRight, {32, 24}, {16, 24}},
        {{{1, 0}}, kEdgeNear, {24, 16}, {24, 32}},
        {{{1, 2}}, kEdgeFar, {24, 32}, {24, 16}},
        // Two sides: a diagonal ramp, 1 at the corners next to the open
        // corner and 0 at the corner opposite it.
        {{{0, 1}, {1, 0}}, kEdgeLeft | kEdgeNear, {32, 16}, {32, 32}},
        {{{2, 1}, {1, 0}}, kEdgeRight | kEdgeNear, {16, 16}, {16, 32}},
        {{{0, 1}, {1, 2}}, kEdgeLeft | kEdgeFar, {32, 32}, {32, 16}},
        {{{2, 1}, {1, 2}}, kEdgeRight | kEdgeFar, {16, 32}, {16, 16}},
        {{{0, 2}}, kEdgeCornerLeftFar, {16, 32}, {24, 24}},
        {{{2, 2}}, kEdgeCornerRightFar, {32, 32}, {24, 24}},
        {{{2, 0}}, kEdgeCornerRightNear, {32, 16}, {24, 24}},
        {{{0, 0}}, kEdgeCornerLeftNear, {16, 16}, {24, 24}},
        // Only the first corner in the order counts.
        {{{0, 0}, {2, 2}}, kEdgeCornerLeftNear, {16, 16}, {24, 24}},
        // Opposite sides, three sides: no plane.
        {{{0, 1}, {2, 1}}, kEdgeLeft | kEdgeRight, {0, 0}, {0, 0}},
        {{{0, 1}, {2, 1}, {1, 2}}, kEdgeLeft | kEdgeRight | kEdgeFar, {0, 0}, {0, 0}},
    };
    TestTerrainSite site;
    for (const Case& c : cases)
    {
        GTerrain terrain(site, 48, 48, 2);
        TestTerrainGrids grids(48, 48);
        grids.SetAllTiles(kTileBorder);
        for (const auto& open : c.Open)
            grids.Tiles(open.first, open.second).Flags = kTileOpen;
        grids.GiveTo(terrain);
        terrain.BuildEdgeKinds();
        const GParcelInfo& parcel = terrain.GetParcel(1, 1);
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind);
        EXPECT_EQ(parcel.EdgeKind, c.Kind);
        const bool corner = c.Kind >= kEdgeCornerLeftFar;
        bool listed = false;
        const GArray<GVector2>& corners = terrain.GetEdgeCorners();
        for (int i = 0; i < corners.GetCount(); ++i)
            listed = listed || (corners[i].x == 1.5f && corners[i].y == 1.5f);
        EXPECT_EQ(listed, corner);
        if (c.One[0] == 0)
        {
            for (float value : parcel.EdgeFadePlane)
                EXPECT_EQ(value, 0.0f);
            continue;
        }
        EXPECT_EQ(parcel.EdgeFadePlane[1], 0.0f);
        EXPECT_FLOAT_EQ(Fade(parcel.EdgeFadePlane, c.One[0], c.One[1]), 1.0f);
        if (corner)
            EXPECT_LT(Fade(parcel.EdgeFadePlane, c.Zero[0], c.Zero[1]), 1.0f);
        else
            EXPECT_FLOAT_EQ(Fade(parcel.EdgeFadePlane, c.Zero[0], c.Zero[1]), 0.0f);
    }
}

TEST(TerrainConstruction, OpenDisabledAndFlaglessTiles)
{
    TestTerrainSite site;
    GTerrain terrain(site, 48, 48, 2);
    TestTerrainGrids grids(48, 48);
    grids.SetAllTiles(kTileOpen);
    // An open tile whose sector is disabled counts as closed; a tile
    // without flags stays closed whatever its neighbours.
    grids.Tiles(1, 1).Flags = kTileOpen | kTileDisabledSector;
    grids.Tiles(2, 2).Flags = 0;
    grids.GiveTo(terrain);
    terrain.BuildEdgeKinds();
    EXPECT_EQ(terrain.GetParcel(1, 1).EdgeKind, uint32(kEdgeLeft | kEdgeRight | kEdgeNear | kEdgeFar));
    EXPECT_EQ(terrain.GetParcel(2, 2).EdgeKind, uint32(kEdgeClosed));
    EXPECT_EQ(terrain.GetParcel(0, 0).EdgeKind, uint32(kEdgeOpen));
    EXPECT_EQ(terrain.GetParcel(2, 1).EdgeKind, uint32(kEdgeOpen));
}

namespace
{
// Twice the signed area of a triangle of patch vertices (row * stride +
// column).
int TwiceArea(const uint16* t, int stride)
{
    const int ax = t[0] % stride, az = t[0] / stride;
    const int bx = t[1] % stride, bz = t[1] / stride;
    const int cx = t[2] % stride, cz = t[2] / stride;
    return (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
}

// Every triangle wound alike and the patch covered once: the areas add up
// to the whole patch.
void ExpectCovers(const std::vector<uint16>& list, int stride, int cells)
{
    ASSERT_EQ(list.size() % 3, 0u);
    int total = 0;
    for (size_t i = 0; i < list.size(); i += 3)
    {
        for (int k = 0; k < 3; ++k)
            ASSERT_LT(list[i + k], stride * stride);
        const int area = TwiceArea(&list[i], stride);
        ASSERT_GT(area, 0) << "triangle " << i / 3 << " is degenerate or wound the other way";
        total += area;
    }
    EXPECT_EQ(total, 2 * cells * cells);
}
} // namespace

TEST(TerrainIndices, PatchListsHaveTheirSizesAndCoverThePatch)
{
    const GTerrainPatchIndices& indices = GTerrainPatchIndices::Get();
    EXPECT_EQ(indices.Coarse.size(), 32u * 3);
    ExpectCovers(indices.Coarse, 5, 4);
    EXPECT_EQ(indices.Full.size(), 512u * 3);
    ExpectCovers(indices.Full, 17, 16);
    for (uint32 mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        const int bits = int(mask & 1) + int((mask >> 1) & 1) + int((mask >> 2) & 1) + int((mask >> 3) & 1);
        EXPECT_EQ(indices.GetSeamTriangles(mask), 64 + 12 * bits);
        ExpectCovers(indices.Seam[mask], 17, 16);
    }
    // A split side uses every vertex of that edge; an unsplit one only the
    // block corners.
    auto usesVertex = [](const std::vector<uint16>& list, int v)
    { return std::find(list.begin(), list.end(), uint16(v)) != list.end(); };
    EXPECT_TRUE(usesVertex(indices.Seam[1], 17 * 1));
    EXPECT_FALSE(usesVertex(indices.Seam[0], 17 * 1));
    EXPECT_TRUE(usesVertex(indices.Seam[2], 17 * 1 + 16));
    EXPECT_TRUE(usesVertex(indices.Seam[4], 1));
    EXPECT_TRUE(usesVertex(indices.Seam[8], 16 * 17 + 1));
    EXPECT_FALSE(usesVertex(indices.Seam[7], 16 * 17 + 1));

    // Lines: the fine grid's are unit steps along x then z.
    ASSERT_EQ(indices.FineGrid.size(), 2048u * 2);
    for (size_t i = 0; i < indices.FineGrid.size(); i += 2)
    {
        const int step = indices.FineGrid[i + 1] - indices.FineGrid[i];
        EXPECT_TRUE(step == (i % 4 == 0 ? 1 : 33)) << i;
        EXPECT_LT(indices.FineGrid[i] % 33, 32);
        EXPECT_LT(indices.FineGrid[i] / 33, 32);
    }
    ASSERT_EQ(indices.Outline.size(), 32u * 2);
    EXPECT_EQ(indices.Outline[30], 15);
    EXPECT_EQ(indices.Outline[31], 16);
    EXPECT_EQ(indices.Outline[32], 0);
    EXPECT_EQ(indices.Outline[33], 17);
    EXPECT_EQ(indices.Outline[63], 16 * 17);
    ASSERT_EQ(indices.Edge.size(), 16u * 2);
    EXPECT_EQ(indices.Edge[31], 16);
}

TEST(TerrainGrids, SetGridsSharesBuffersAndRefusesWrongSizes)
{
    TestTerrainSite site;
    GTerrain terrain(site, 32, 16, 2);
    TestTerrainGrids grids(32, 16);
    grids.GiveTo(terrain);
    EXPECT_EQ(grids.Heights.GetReferenceCount(), 2);
    grids.Heights(3, 4) = 6.5f;
    EXPECT_EQ(terrain.GetVertexHeight(3, 4), 6.5f);

    struct Case
    {
        const char* Grid;
        int Width, Height;
    } cases[] = {{"height", 32, 33}, {"fine height", 65, 16}, {"colour", 33, 16},        {"layer", 1, 1},
                 {"tile", 1, 1},     {"water level", 16, 17}, {"fine cell flag", 64, 31}};
    for (const Case& c : cases)
    {
        TestTerrainGrids wrong(32, 16);
        const std::string name = c.Grid;
        if (name == "height")
            wrong.Heights.Resize(c.Width, c.Height, 0, 0, true, 0);
        else if (name == "fine height")
            wrong.FineHeights.Resize(c.Width, c.Height, 0, 0, true, 0);
        else if (name == "colour")
            wrong.Colours.Resize(c.Width, c.Height, 0, 0, true, 0);
        else if (name == "layer")
            wrong.Layers.Resize(c.Width, c.Height, 0, 0, true, 0);
        else if (name == "tile")
            wrong.Tiles.Resize(c.Width, c.Height + 1, 0, 0, true, 0);
        else if (name == "water level")
            wrong.WaterLevels.Resize(c.Width, c.Height, 0, 0, true, 0);
        else
            wrong.FineCellFlags.Resize(c.Width, c.Height, 0, 0, true, 0);
        try
        {
            wrong.GiveTo(terrain);
            ADD_FAILURE() << c.Grid << " grid accepted";
        }
        catch (const GError& error)
        {
            EXPECT_EQ(std::string(error.What()).rfind(std::string("Terrain ") + c.Grid + " grid is", 0), 0u)
                << error.What();
        }
        // Nothing changed: the terrain still shares the first grids.
        EXPECT_EQ(terrain.GetVertexHeight(3, 4), 6.5f);
    }
    // Without a fine flag grid there are no flags.
    TestTerrainGrids noFlags(32, 16);
    noFlags.FineCellFlags = GField<uint8>();
    noFlags.GiveTo(terrain);
    EXPECT_EQ(terrain.GetCellFlags(1.0f, 1.0f), 0);
}

// Made on the world's grids, the terrain shares them from the start and is
// what a terrain given them right after creation is: the same edge kinds of
// its fresh border ring and the same draws from the run-time generator.
TEST(TerrainGrids, MadeOnGivenGridsSharesThemAsSetGridsAfterCreation)
{
    TestTerrainSite site;
    TestTerrainGrids world(32, 16);
    world.Heights(3, 4) = 6.5f;
    world.Colours(1, 1) = 0x12345678u;
    world.SetAllTiles(kTileOpen);
    const GTerrainGrids grids = {world.Heights, world.FineHeights, world.Colours, world.Layers,
                                 world.Tiles,   world.WaterLevels, world.FineCellFlags};
    GSRand(77);
    GTerrain made(site, 32, 16, 2, &grids);
    const int drawnAfterMade = GRand();
    GSRand(77);
    GTerrain given(site, 32, 16, 2);
    const int drawnAfterGiven = GRand();
    world.GiveTo(given);

    EXPECT_EQ(drawnAfterMade, drawnAfterGiven);
    EXPECT_EQ(made.GetHeights().GetData(), world.Heights.GetData());
    EXPECT_EQ(made.GetFineHeights().GetData(), world.FineHeights.GetData());
    EXPECT_EQ(made.GetColours().GetData(), world.Colours.GetData());
    EXPECT_EQ(made.GetLayers().GetData(), world.Layers.GetData());
    EXPECT_EQ(made.GetTiles().GetData(), world.Tiles.GetData());
    EXPECT_EQ(made.GetWaterLevels().GetData(), world.WaterLevels.GetData());
    EXPECT_EQ(made.GetFineCellFlags().GetData(), world.FineCellFlags.GetData());
    EXPECT_EQ(made.GetVertexHeight(3, 4), 6.5f);
    EXPECT_EQ(made.GetNormals().GetWidth(), 33);
    EXPECT_EQ(made.GetNormals().GetHeight(), 17);
    for (int pz = 0; pz < made.GetParcelsZ(); ++pz)
        for (int px = 0; px < made.GetParcelsX(); ++px)
            EXPECT_EQ(made.GetParcel(px, pz).EdgeKind, given.GetParcel(px, pz).EdgeKind) << px << "," << pz;

    // A grid of another size is refused before the terrain is made.
    TestTerrainGrids wrong(32, 16);
    wrong.Colours.Resize(33, 16, 0, 0, true, 0);
    const GTerrainGrids wrongGrids = {wrong.Heights, wrong.FineHeights, wrong.Colours, wrong.Layers,
                                      wrong.Tiles,   wrong.WaterLevels, wrong.FineCellFlags};
    try
    {
        GTerrain refused(site, 32, 16, 2, &wrongGrids);
        ADD_FAILURE() << "a colour grid of another size was taken";
    }
    catch (const GError& error)
    {
        EXPECT_EQ(std::string(error.What()).rfind("Terrain colour grid is", 0), 0u) << error.What();
    }
    // The grid's holders are its own and the set's: the refused terrain kept none.
    EXPECT_EQ(wrong.Colours.GetReferenceCount(), 2);
}

TEST(TerrainDirtyRect, ClampsGrowsAndIgnoresEmptyRectangles)
{
    TestTerrainSite site;
    GTerrain terrain(site, 32, 32, 2);
    terrain.Refresh();
    int x0, z0, x1, z1;
    EXPECT_FALSE(terrain.GetDirtyRect(x0, z0, x1, z1));

    site.Time = 3.0;
    terrain.InvalidateRect(5, 7, 5, 20); // x0 = x1
    terrain.InvalidateRect(5, 7, 3, 20); // reversed
    EXPECT_FALSE(terrain.GetDirtyRect(x0, z0, x1, z1));
    EXPECT_EQ(terrain.GetLodStamp(), 0.0);

    terrain.InvalidateRect(-4, 10, 6, 12);
    ASSERT_TRUE(terrain.GetDirtyRect(x0, z0, x1, z1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(z0, 10);
    EXPECT_EQ(x1, 6);
    EXPECT_EQ(z1, 12);
    EXPECT_EQ(terrain.GetLodStamp(), 3.0);
    site.Time = 4.0;
    terrain.InvalidateRect(20, -9, 1000, 11);
    ASSERT_TRUE(terrain.GetDirtyRect(x0, z0, x1, z1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(z0, 0);
    EXPECT_EQ(x1, 33);
    EXPECT_EQ(z1, 12);
    EXPECT_EQ(terrain.GetLodStamp(), 4.0);
}

TEST(TerrainRefresh, NormalsOnlyInTheGrownRectangleAndOneSidedAtTheEdges)
{
    TestTerrainSite site;
    GTerrain terrain(site, 32, 32, 2);
    TestTerrainGrids grids(32, 32);
    grids.GiveTo(terrain);
    terrain.Refresh();
    // A bowl: central and one-sided differences differ everywhere.
    for (int z = 0; z <= 32; ++z)
        for (int x = 0; x <= 32; ++x)
            grids.Heights(x, z) = 0.1f * float(x * x) + 0.05f * float(z * z);
    auto expected = [&](int x, int z)
    {
        auto h = [&](int hx, int hz) { return grids.Heights(hx, hz); };
        const float nx = x == 0    ? h(0, z) - h(1, z)
                         : x == 32 ? h(31, z) - h(32, z)
                                   : (h(x - 1, z) - h(x + 1, z)) * 0.5f;
        const float nz = z == 0    ? h(x, 0) - h(x, 1)
                         : z == 32 ? h(x, 31) - h(x, 32)
                                   : (h(x, z - 1) - h(x, z + 1)) * 0.5f;
        return GVector3(nx, 1.0f, nz).GetNormalized();
    };
    terrain.InvalidateRect(10, 10, 12, 11);
    terrain.Refresh();
    // Grown by one vertex: x 9..12, z 9..11.
    for (int z = 8; z <= 12; ++z)
        for (int x = 8; x <= 13; ++x)
        {
            const bool inside = x >= 9 && x <= 12 && z >= 9 && z <= 11;
            EXPECT_EQ(terrain.GetNormals()(x, z), inside ? expected(x, z) : GVector3(0, 1, 0))
                << x << "," << z;
        }
    // The last column and row: one-sided, and the grid's edge is not grown past.
    terrain.InvalidateRect(31, 0, 33, 33);
    terrain.InvalidateRect(0, 31, 33, 33);
    terrain.Refresh();
    for (int i = 0; i <= 32; ++i)
    {
        EXPECT_EQ(terrain.GetNormals()(32, i), expected(32, i)) << i;
        EXPECT_EQ(terrain.GetNormals()(i, 32), expected(i, 32)) << i;
        EXPECT_EQ(terrain.GetNormals()(0, i), expected(0, i)) << i;
    }
}

TEST(TerrainRefresh, ParcelBoundsWithWaterAndTheMargin)
{
    TestTerrainSite site;
    GTerrain terrain(site, 32, 32, 2);
    TestTerrainGrids grids(32, 32);
    grids.GiveTo(terrain);
    for (int z = 0; z <= 16; ++z)
        for (int x = 16; x <= 32; ++x)
            grids.Heights(x, z) = float(x - 20);
    grids.WaterLevels(20, 3) = 30.0f; // above the highest vertex (12)
    grids.WaterLevels(0, 20) = -5.0f; // below the ground: no effect
    terrain.Refresh();
    const GParcelInfo& wet = terrain.GetParcel(1, 0);
    EXPECT_EQ(wet.MinHeight, -4.0f);
    EXPECT_EQ(wet.MaxHeight, 32.0f);
    EXPECT_EQ(wet.Center, GVector3(24.0f, 13.0f, 8.0f));
    // Parcel (0, 0) shares column 16, whose lowest height is -4.
    EXPECT_EQ(terrain.GetParcel(0, 0).MinHeight, -4.0f);
    EXPECT_EQ(terrain.GetParcel(0, 0).MaxHeight, 2.0f);
    // Parcel (0, 1) shares only the corner (16, 16); its water lies below
    // the ground.
    const GParcelInfo& dry = terrain.GetParcel(0, 1);
    EXPECT_EQ(dry.MinHeight, -4.0f);
    EXPECT_EQ(dry.MaxHeight, 2.0f);
    EXPECT_EQ(dry.Center, GVector3(8.0f, -2.0f, 24.0f));
}

TEST(TerrainRefresh, StopsAtTheLastParcel)
{
    TestTerrainSite site;
    GTerrain terrain(site, 32, 32, 2);
    terrain.Refresh();
    // The rectangle reaches the last vertex column (x1 = Width + 1). One
    // parcel past the end of row 0 is parcel (0, 1) in memory.
    terrain.GetParcel(0, 1).MinHeight = 77.0f;
    terrain.GetParcel(1, 0).MinHeight = 77.0f;
    terrain.InvalidateRect(32, 0, 33, 1);
    terrain.Refresh();
    EXPECT_EQ(terrain.GetParcel(1, 0).MinHeight, 0.0f);
    EXPECT_EQ(terrain.GetParcel(0, 1).MinHeight, 77.0f);
}

TEST(TerrainRefresh, LayerUseCountsSharedVerticesAndHonoursTheExclusionFlag)
{
    TestTerrainSite site;
    GTerrain terrain(site, 48, 16, 2);
    TestTerrainGrids grids(48, 16);
    grids.GiveTo(terrain);
    grids.Layers.At(16, 5, 3) = 1; // on the edge shared by parcels 0 and 1
    grids.Layers.At(40, 16, 18) = 200;
    terrain.Refresh();
    EXPECT_EQ(terrain.GetParcel(0, 0).LayerUsed[3], 1);
    EXPECT_EQ(terrain.GetParcel(1, 0).LayerUsed[3], 1);
    EXPECT_EQ(terrain.GetParcel(2, 0).LayerUsed[3], 0);
    EXPECT_EQ(terrain.GetParcel(2, 0).LayerUsed[18], 1);
    EXPECT_EQ(terrain.GetParcel(0, 0).LayerUsed[18], 0);

    terrain.SetLayerFlags(3, kLayerFlagNotUsed | 1);
    EXPECT_EQ(terrain.GetLayerFlags(3), kLayerFlagNotUsed | 1);
    terrain.InvalidateRect(0, 0, 49, 17);
    terrain.Refresh();
    EXPECT_EQ(terrain.GetParcel(0, 0).LayerUsed[3], 0);
    EXPECT_EQ(terrain.GetParcel(1, 0).LayerUsed[3], 0);
    EXPECT_EQ(terrain.GetParcel(2, 0).LayerUsed[18], 1);
    EXPECT_THROW(terrain.SetLayerFlags(19, 0), GError);
    EXPECT_THROW(terrain.SetLayerFlags(-1, 0), GError);
}

TEST(TerrainMaterials, VariantsRoundRobinAndReferencesBalance)
{
    TestTerrainSite site;
    site.Available = {{"tiles/grass_1.mat", 11},
                      {"tiles/grass_2.mat", 12},
                      {"tiles/grass_3.mat", 13},
                      {"tiles/rock_1.mat", 21}};
    {
        GTerrain terrain(site, 16, 16, 2);
        terrain.Refresh();
        site.Time = 8.0;
        terrain.SetLayerMaterial(2, "tiles/grass");
        EXPECT_EQ(site.Loads.size(), 4u); // _1 to _3, and _4 fails
        for (int row = 0; row < 60; ++row)
            EXPECT_EQ(terrain.GetLayerMaterial(row, 2), uint32(11 + row % 3)) << row;
        EXPECT_EQ(site.References[11], 20);
        EXPECT_EQ(site.References[13], 20);
        int x0, z0, x1, z1;
        EXPECT_TRUE(terrain.GetDirtyRect(x0, z0, x1, z1));
        EXPECT_EQ(terrain.GetLodStamp(), 8.0);

        // Replacing releases the old materials.
        terrain.SetLayerMaterial(2, "tiles/rock");
        EXPECT_EQ(site.References[11], 0);
        EXPECT_EQ(site.References[21], 60);
        // No name, or no first variant: the default material.
        terrain.SetLayerMaterial(0, nullptr);
        terrain.SetLayerMaterial(19, "tiles/missing");
        EXPECT_EQ(terrain.GetLayerMaterial(59, 0), TestTerrainSite::kDefaultMaterial);
        EXPECT_EQ(terrain.GetLayerMaterial(0, 19), TestTerrainSite::kDefaultMaterial);
        EXPECT_EQ(site.References[TestTerrainSite::kDefaultMaterial], 120);
        EXPECT_THROW(terrain.SetLayerMaterial(20, "tiles/grass"), GError);
    }
    EXPECT_EQ(site.HeldReferences(), 0);
}

TEST(TerrainResize, MovesContentAndRebuildsTheWholeTerrain)
{
    TestTerrainSite site;
    GTerrain terrain(site, 32, 16, 2);
    TestTerrainGrids grids(32, 16);
    grids.Heights(0, 0) = 1.0f;
    grids.Heights(31, 15) = 2.0f;
    grids.FineHeights(1, 1) = 3.0f;
    grids.FineCellFlags(1, 0) = 9;
    grids.Colours(2, 2) = 0x123456;
    grids.Tiles(0, 0).Flags = kTileBorder;
    grids.Tiles(1, 0).Flags = kTileOpen;
    grids.Tiles(1, 0).Variation = 42;
    grids.GiveTo(terrain);
    terrain.Refresh();

    terrain.Resize(16, 0, 48, 32);
    EXPECT_EQ(terrain.GetWidth(), 48);
    EXPECT_EQ(terrain.GetParcelsX(), 3);
    EXPECT_EQ(terrain.GetParcelsZ(), 2);
    EXPECT_EQ(terrain.GetVertexHeight(16, 0), 1.0f);
    EXPECT_EQ(terrain.GetVertexHeight(47, 15), 2.0f);
    EXPECT_EQ(terrain.GetFineHeights()(33, 1), 3.0f);
    EXPECT_EQ(terrain.GetFineCellFlags()(33, 0), 9);
    EXPECT_EQ(terrain.GetColours()(18, 2), 0x123456u);
    EXPECT_EQ(terrain.GetColours()(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(terrain.GetTiles()(2, 0).Flags, kTileOpen);
    EXPECT_EQ(terrain.GetTiles()(2, 0).Variation, 42);
    EXPECT_EQ(terrain.GetTiles()(0, 1).Value, -1);
    EXPECT_EQ(terrain.GetTiles()(0, 1).Flags, 0);
    EXPECT_EQ(terrain.GetParcel(2, 1).MinHeight, -3.4028235e38f);
    int x0, z0, x1, z1;
    ASSERT_TRUE(terrain.GetDirtyRect(x0, z0, x1, z1));
    EXPECT_EQ(x1, 49);
    EXPECT_EQ(z1, 33);
    // The world's grid is no longer shared.
    EXPECT_EQ(grids.Heights.GetReferenceCount(), 1);
    terrain.BuildEdgeKinds();
    terrain.Refresh();
    EXPECT_EQ(terrain.GetParcel(2, 0).MinHeight, 0.0f);

    // Shrinking left and a refused size.
    terrain.Resize(-16, 0, 16, 16);
    EXPECT_EQ(terrain.GetVertexHeight(0, 0), 1.0f);
    EXPECT_EQ(terrain.GetTiles()(0, 0).Flags, kTileBorder);
    terrain.Refresh();
    EXPECT_THROW(terrain.Resize(0, 0, 20, 16), GError);
    EXPECT_THROW(terrain.Resize(INT_MAX, 0, 16, 16), GError);
    EXPECT_EQ(terrain.GetWidth(), 16);
    EXPECT_EQ(terrain.GetVertexHeight(0, 0), 1.0f);
    // A size whose fine grid the terrain's fine scale makes too large.
    GTerrain fine(site, 16, 16, 16);
    EXPECT_THROW(fine.Resize(0, 0, 528, 512), GError);
    EXPECT_EQ(fine.GetWidth(), 16);
}
