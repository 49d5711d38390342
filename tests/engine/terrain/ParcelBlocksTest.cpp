// The parcel blocks' tables: layer resolution, the two passes per layer,
// decal cover, junction, road and decal blocks, and the cell-flag overlay's
// mesh.

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/terrain/TerrainTestSupport.h"

namespace
{
// Ground features from fixture data (the decal and road code fills the
// same interface).
class FixtureFeatures final : public GTerrainFeatures
{
public:
    void RebuildDirtyRoads() override { ++Rebuilds; }
    void GetStaticDecals(std::vector<GParcelDecal>& decals) override { decals = Decals; }
    void GetJunctionMeshes(int parcel, std::vector<GParcelMesh>& meshes) override
    {
        if (parcel == 0)
            meshes = Junctions;
    }
    void GetRoadMeshes(int parcel, std::vector<GParcelMesh>& meshes) override
    {
        if (parcel == 0)
            meshes = Roads;
    }
    void RenderDynamicDecals(GViewport&, int) override {}
    void RenderTracks(GViewport&) override {}
    void RenderDynamicStrips(GViewport&) override {}

    int Rebuilds = 0;
    std::vector<GParcelDecal> Decals;
    std::vector<GParcelMesh> Junctions;
    std::vector<GParcelMesh> Roads;
};

struct BlockSummary
{
    int TileLayer, Kind, Primitives, Vertices;
    bool operator==(const BlockSummary&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const BlockSummary& b)
{
    return out << "{layer " << b.TileLayer << " kind " << b.Kind << " " << b.Primitives << " tris " << b.Vertices
               << " verts}";
}

class ParcelBlocksTest : public testing::Test
{
protected:
    ParcelBlocksTest() : Grids(16, 16)
    {
        for (int l = 0; l < kTileLayers; ++l)
            Site.Available["tiles/layer" + std::to_string(l) + "_1.mat"] = uint32(100 + l);
    }
    // A one-parcel terrain with uniform weights of the given tile layers.
    std::vector<BlockSummary> Build(std::map<int, uint8> weights, uint8 base = 0)
    {
        Terrain.reset();
        Terrain = std::make_unique<GTerrain>(Site, 16, 16, 2);
        for (int z = 0; z <= 16; ++z)
            for (int x = 0; x <= 16; ++x)
            {
                Grids.Layers(x, z) = GLayerWeights{};
                for (auto [layer, w] : weights)
                    Grids.Layers(x, z).Weight[layer - 1] = w;
            }
        Grids.Tiles(0, 0).BlockByte = base;
        Grids.GiveTo(*Terrain);
        for (int l = 0; l < kTileLayers; ++l)
            Terrain->SetLayerMaterial(l, ("tiles/layer" + std::to_string(l)).c_str());
        for (auto [layer, flags] : LayerFlags)
            Terrain->SetLayerFlags(layer - 1, flags);
        Terrain->SetFeatures(&Features);
        Terrain->Refresh();
        return Summary();
    }
    std::vector<BlockSummary> Summary() const
    {
        std::vector<BlockSummary> out;
        for (const GParcelBlock& b : Terrain->GetParcelBlocks(0, 0)->GetBlocks())
            out.push_back({b.TileLayer, b.Kind, b.PrimitiveCount, b.VertexCount});
        return out;
    }

    TestTerrainSite Site;
    TestTerrainGrids Grids;
    FixtureFeatures Features;
    std::map<int, int> LayerFlags;
    std::unique_ptr<GTerrain> Terrain;
};
} // namespace

TEST_F(ParcelBlocksTest, LayerResolutionTable)
{
    struct Case
    {
        const char* Name;
        std::map<int, uint8> Weights;
        uint8 Base;
        std::vector<BlockSummary> Expected;
    } cases[] = {
        {"base layer only", {}, 0, {{0, 0, 512, 289}}},
        {"layers below the base are never drawn", {{1, 255}, {4, 80}}, 3, {{3, 0, 512, 289}, {4, 1, 512, 289}}},
        // Layer 2 at 0.5 halves layer 1 (0.157 -> 0.078): layer 1 drops out.
        {"opaque half drops a weak layer", {{1, 40}, {2, 128}}, 0, {{0, 0, 512, 289}, {2, 1, 512, 289}}},
        // At 0.25 layer 1 keeps 0.118 and is drawn.
        {"opaque quarter keeps it",
         {{1, 40}, {2, 64}},
         0,
         {{0, 0, 512, 289}, {1, 1, 512, 289}, {2, 1, 512, 289}}},
        // Layers 1 (0.878) and 2 (0.898) leave the base 0.012; layer 1 falls
        // under 0.1 and its own attenuation is undone, so the base (0.102)
        // stays the first layer.
        {"a dropped layer undoes its attenuation",
         {{1, 224}, {2, 229}},
         0,
         {{0, 0, 512, 289}, {2, 1, 512, 289}}},
        // Above 0.9 a layer is drawn fully opaque and hides the base.
        {"full cover replaces the base", {{3, 250}}, 0, {{3, 0, 512, 289}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build(c.Weights, c.Base), c.Expected) << c.Name;
}

TEST_F(ParcelBlocksTest, TranslucentLayerAttenuatesNothing)
{
    // Layer 2's material blends by its own alpha: layer 1 keeps 0.157 under
    // a half-weight layer 2 and is drawn.
    Site.Alpha[102] = 2;
    EXPECT_EQ(Build({{1, 40}, {2, 128}}),
              (std::vector<BlockSummary>{{0, 0, 512, 289}, {1, 1, 512, 289}, {2, 1, 512, 289}}));
}

TEST_F(ParcelBlocksTest, AlphaFollowsTheWeightAndRoundsUpAboveNineTenths)
{
    Build({});
    Grids.Layers(5, 5).Weight[0] = 242; // 0.949
    Grids.Layers(6, 5).Weight[0] = 128; // 0.502
    Terrain->InvalidateRect(0, 0, 17, 17);
    Terrain->Refresh();
    const GParcelBlocks& blocks = *Terrain->GetParcelBlocks(0, 0);
    ASSERT_EQ(blocks.GetBlocks().size(), 2u);
    const GParcelBlock& layer = blocks.GetBlocks()[1];
    ASSERT_EQ(layer.TileLayer, 1);
    ASSERT_EQ(layer.Kind, kBlockBlendedLayer);
    std::map<std::pair<int, int>, int> alpha;
    for (int i = layer.FirstVertex; i < layer.FirstVertex + layer.VertexCount; ++i)
    {
        const GBlockVertex& v = blocks.GetVertices()[size_t(i)];
        alpha[{v.X, v.Z}] = v.Alpha;
    }
    EXPECT_EQ(alpha[std::make_pair(5, 5)], 255);
    EXPECT_EQ(alpha[std::make_pair(6, 5)], 128);
    EXPECT_EQ(alpha[std::make_pair(7, 5)], 0);
    // The triangles touching (5, 5) or (6, 5): 6 each, 2 shared.
    EXPECT_EQ(layer.PrimitiveCount, 10);
}

TEST_F(ParcelBlocksTest, ExcludedLayerIsNeverDrawnAndHidesNothing)
{
    LayerFlags[1] = kLayerFlagNotUsed;
    EXPECT_EQ(Build({{1, 255}}), (std::vector<BlockSummary>{{0, 0, 512, 289}}));
}

TEST_F(ParcelBlocksTest, FeatureBlocksFollowTheLayersInOrder)
{
    // A junction mesh of one cell, a road of one cell, then decals: an opaque
    // one over the whole parcel and two of one material that share a block.
    const std::vector<GVertexPNDT> quad = {{0, 0, 0, 0, 1, 0, 0, 0, 0},
                                           {1, 0, 0, 0, 1, 0, 0, 1, 0},
                                           {0, 0, 1, 0, 1, 0, 0, 0, 1},
                                           {1, 0, 1, 0, 1, 0, 0, 1, 1}};
    const std::vector<uint16> indices = {0, 1, 2, 2, 1, 9}; // 9 is past the mesh
    Features.Junctions = {{501, quad.data(), 4, indices.data(), 6}};
    Features.Roads = {{502, quad.data(), 4, indices.data(), 6}};
    GParcelDecal whole;
    whole.Material = 503;
    whole.Opaque = true;
    whole.Order = 5;
    whole.X0 = -4, whole.Z0 = -4, whole.X1 = 20, whole.Z1 = 20;
    GParcelDecal small = whole;
    small.Opaque = false;
    small.Material = 504;
    small.Order = 1;
    small.X0 = 2, small.Z0 = 2, small.X1 = 4, small.Z1 = 3;
    GParcelDecal next = small;
    next.Order = 2;
    next.X0 = 10, next.X1 = 11;
    GParcelDecal away = small;
    away.X0 = 16, away.X1 = 20; // touches the parcel's edge only
    Features.Decals = {whole, next, small, away};
    for (uint32 material : {501u, 502u, 503u, 504u})
        Site.References[material] = 1;
    EXPECT_EQ(Build({{1, 200}}), (std::vector<BlockSummary>{{-1, kBlockDecal, 2, 4},
                                                              {-1, kBlockRoad, 2, 4},
                                                              {-1, kBlockDecal, 6, 10},
                                                              {-1, kBlockDecal, 512, 289}}));
    const GParcelBlocks& blocks = *Terrain->GetParcelBlocks(0, 0);
    EXPECT_EQ(blocks.GetBlocks()[2].Material, 504u);
    EXPECT_EQ(Features.Rebuilds, 1);
    // Every index lies inside its block's vertices.
    size_t start = 0;
    for (const GParcelBlock& b : blocks.GetBlocks())
    {
        for (size_t i = start; i < start + size_t(b.IndexCount()); ++i)
        {
            EXPECT_GE(blocks.GetIndices()[i], b.FirstVertex);
            EXPECT_LT(blocks.GetIndices()[i], b.FirstVertex + b.VertexCount);
        }
        start += size_t(b.IndexCount());
    }
    EXPECT_EQ(start, blocks.GetIndices().size());
    // Orientation 0: u = dx / W, v = 1 - dz / H; the parcel's corner lies at
    // (4, 4) from the whole decal's origin, 24 cells a side.
    const GParcelBlock& cover = blocks.GetBlocks()[3];
    const GBlockVertex& first = blocks.GetVertices()[size_t(cover.FirstVertex)];
    EXPECT_EQ(first.X, 0);
    EXPECT_FLOAT_EQ(first.U, 4.0f / 24.0f);
    EXPECT_FLOAT_EQ(first.V, 1.0f - 4.0f / 24.0f);
    // Each block holds one reference on its material until the terrain goes.
    EXPECT_EQ(Site.References[504], 2);
    EXPECT_EQ(Site.References[503], 2);
    Terrain.reset();
    for (uint32 material : {501u, 502u, 503u, 504u})
        EXPECT_EQ(Site.References[material], 1) << material;
}

TEST_F(ParcelBlocksTest, BlockCountColoursAndVertexColours)
{
    Grids.Colours(3, 4) = 0xAB123456u;
    Build({});
    EXPECT_EQ(Terrain->GetParcelBlocks(0, 0)->GetDebugColour(), 0u);
    EXPECT_EQ(Terrain->GetParcelBlocks(0, 0)->GetColour(3, 4), 0x00123456u);
    // With the debug view on, seven or more blocks colour the parcel.
    Site.BlockCounts = true;
    for (uint32 material = 101; material <= 106; ++material)
        Site.Alpha[material] = 2; // translucent: no layer drops another
    EXPECT_EQ(Build({{1, 40}, {2, 40}, {3, 40}, {4, 40}, {5, 40}, {6, 40}}).size(), 7u);
    EXPECT_EQ(Terrain->GetParcelBlocks(0, 0)->GetDebugColour(), 0x0000C0FFu);
    EXPECT_EQ(Terrain->GetParcelBlocks(0, 0)->GetColour(3, 4), 0x0000C0FFu);
}

TEST(BlockMapParcel, CountsAndFlagColours)
{
    for (int n : {1, 2, 3})
    {
        TestTerrainSite site;
        TestTerrainGrids grids(32, 16, n);
        FillRandomHeights(grids.Heights, 5, 4.0f);
        grids.FineCellFlags(16 * n + 1, 0) = 1; // parcel 1, first sub-cell row
        grids.FineCellFlags(16 * n + 2, 3) = 4 | 8;
        grids.FineCellFlags(16 * n + 3, 3) = 1 | 4;
        GTerrain terrain(site, 32, 16, n);
        grids.GiveTo(terrain);
        const GBlockMapParcel& overlay = terrain.GetCellFlagOverlay();
        const int r = 16 * n + 1;
        EXPECT_EQ(overlay.GetVertexCount(), r * r);
        EXPECT_EQ(overlay.GetTriangleCount(), 512 * n * n);
        ASSERT_EQ(overlay.GetIndices().size(), size_t(3 * 512 * n * n));
        EXPECT_EQ(overlay.GetIndices()[0], r);
        EXPECT_EQ(overlay.GetIndices()[5], r + 1);
        std::vector<GBlockMapParcel::Vertex> vertices;
        overlay.BuildVertices(16, 0, vertices);
        ASSERT_EQ(vertices.size(), size_t(r * r));
        // Row j >= 1 takes the colour of fine cell (i, j - 1).
        EXPECT_EQ(vertices[size_t(1 * r + 1)].Colour, kCellFlagColourOpen);
        EXPECT_EQ(vertices[size_t(4 * r + 2)].Colour, kCellFlagColourBlocked);
        EXPECT_EQ(vertices[size_t(4 * r + 3)].Colour, kCellFlagColourOpen);
        EXPECT_EQ(vertices[size_t(1)].Colour, 0u);         // first row
        EXPECT_EQ(vertices[size_t(r + r - 1)].Colour, 0u); // last column
        // Heights: the triangle height plus 0.005, by either route; on the
        // map's last column the vertex height (the query answers 0 there).
        for (int k : {0, r + 1, 3 * r + 5, 5 * r + 2})
        {
            const GBlockMapParcel::Vertex& v = vertices[size_t(k)];
            EXPECT_NEAR(v.Y, terrain.GetTriangleHeight(v.X, v.Z) + 0.005f, 1e-4f) << n << " " << k;
        }
        EXPECT_NEAR(vertices[size_t(r * r - 1)].Y, grids.Heights(32, 16) + 0.005f, 1e-4f);
        // A parcel with no flags is transparent everywhere.
        overlay.BuildVertices(0, 0, vertices);
        for (const auto& v : vertices)
            ASSERT_EQ(v.Colour, 0u);
    }
}

TEST(BlockMapParcel, TooFineForShortIndicesHasNoOverlay)
{
    TestTerrainSite site;
    GTerrain terrain(site, 16, 16, 16);
    EXPECT_EQ(terrain.GetCellFlagOverlay().GetTriangleCount(), 0);
    EXPECT_TRUE(terrain.GetCellFlagOverlay().GetIndices().empty());
}
