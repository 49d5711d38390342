// The parcel blocks' tables: layer resolution, the two passes per layer,
// decal cover, junction, road and decal blocks, every table of several
// parcels beside a plain build that walks every layer of every triangle,
// and the cell-flag overlay's mesh.

#include <algorithm>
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
        if (parcel == MeshParcel)
            meshes = Junctions;
    }
    void GetRoadMeshes(int parcel, std::vector<GParcelMesh>& meshes) override
    {
        if (parcel == MeshParcel)
            meshes = Roads;
    }
    void RenderDynamicDecals(GViewport&, int) override {}
    void RenderTracks(GViewport&) override {}
    void RenderDynamicStrips(GViewport&) override {}

    int Rebuilds = 0;
    int MeshParcel = 0; // the parcel the junctions and roads lie in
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

// --- a plain build: every layer of every triangle visited ---

// The shares of one vertex, each layer in turn: at its weight (drawn with
// alpha 0 when excluded, fully above 0.9), an opaque one scaling every share
// below it; then from the top a share under 0.0001 is not drawn and one
// under 0.1 is dropped, undoing its scaling when it applied one short of
// full cover.
GLayerShares PlainShares(const GTerrain& terrain, int px, int pz, int x, int z, const bool (&hasAlpha)[kTileLayers])
{
    GLayerShares s{};
    const int base = terrain.GetTiles()(px, pz).BlockByte;
    if (base >= kTileLayers)
        return s;
    s.A[base] = s.V[base] = 1.0f;
    for (int l = base + 1; l < kTileLayers; ++l)
    {
        const float w = float(terrain.GetLayers()(x, z).Weight[l - 1]) / 255.0f;
        s.V[l] = w;
        s.A[l] = (terrain.GetLayerFlags(l - 1) & kLayerFlagNotUsed) != 0 ? 0.0f : w > 0.9f ? 1.0f : w;
        if (!hasAlpha[l])
            for (int k = 0; k < l; ++k)
                s.V[k] *= 1.0f - s.A[l];
    }
    for (int l = kTileLayers - 1; l >= 0; --l)
    {
        if (s.V[l] >= 0.0001f && s.V[l] < 0.1f && !hasAlpha[l] && s.A[l] < 1.0f)
            for (int k = 0; k < l; ++k)
                s.V[k] /= 1.0f - s.A[l];
        if (s.V[l] < 0.1f)
            s.A[l] = 0.0f;
    }
    return s;
}

// Texture coordinates of a decal's eight orientations (x, z the fractions
// of its width and height from its first corner).
void PlainDecalUV(int dir, float x, float z, float& u, float& v)
{
    const float table[8][2] = {{x, 1.0f - z}, {z, x}, {1.0f - x, z}, {1.0f - z, 1.0f - x},
                               {1.0f - x, 1.0f - z}, {1.0f - z, x}, {x, z}, {z, 1.0f - x}};
    u = table[dir][0];
    v = table[dir][1];
}

struct PlainParcel
{
    std::vector<GBlockVertex> Vertices;
    std::vector<uint16> Indices;
    std::vector<GParcelBlock> Blocks;
};

PlainParcel PlainBuild(const GTerrain& terrain, TestTerrainSite& site, const FixtureFeatures& features, int px,
                       int pz)
{
    PlainParcel out;
    const int x0 = px * 16, z0 = pz * 16;
    const GTile& tile = terrain.GetTiles()(px, pz);
    const int row = tile.Variation % kLayerVariations;
    bool hasAlpha[kTileLayers];
    for (int l = 0; l < kTileLayers; ++l)
    {
        const uint32 material = terrain.GetLayerMaterial(row, l);
        hasAlpha[l] = l >= tile.BlockByte && material != 0 && site.GetMaterialAlpha(material) != 0;
    }
    GLayerShares shares[17][17];
    for (int z = 0; z <= 16; ++z)
        for (int x = 0; x <= 16; ++x)
            shares[z][x] = PlainShares(terrain, px, pz, x0 + x, z0 + z, hasAlpha);

    std::vector<GParcelDecal> decals;
    for (const GParcelDecal& d : features.Decals)
        if (d.X0 < x0 + 16 && d.X1 > x0 && d.Z0 < z0 + 16 && d.Z1 > z0)
            decals.push_back(d);
    bool covered[16][16] = {};
    for (const GParcelDecal& d : decals)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x)
                if (d.Opaque && x0 + x >= d.X0 && x0 + x < d.X1 && z0 + z >= d.Z0 && z0 + z < d.Z1)
                    covered[z][x] = true;

    // One block at a time, its vertices shared by position.
    std::map<std::pair<int, int>, int> shared;
    size_t firstVertex = 0, firstIndex = 0;
    auto start = [&]
    {
        shared.clear();
        firstVertex = out.Vertices.size();
        firstIndex = out.Indices.size();
    };
    auto add = [&](int x, int z, uint8 alpha, float u, float v)
    {
        auto [at, added] = shared.try_emplace({x, z}, int(out.Vertices.size()));
        if (added)
            out.Vertices.push_back(GBlockVertex{uint8(x), uint8(z), alpha, u, v});
        out.Indices.push_back(uint16(at->second));
    };
    auto finish = [&](uint32 material, int kind, int layer, int highlight)
    {
        GParcelBlock b;
        b.Material = material;
        b.Kind = kind;
        b.PrimitiveCount = int(out.Indices.size() - firstIndex) / 3;
        b.FirstVertex = int(firstVertex);
        b.VertexCount = int(out.Vertices.size() - firstVertex);
        b.Highlight = highlight;
        b.TileLayer = layer;
        out.Blocks.push_back(b);
    };

    const int corners[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {1, 0}, {1, 1}}};
    auto counts = [&](int x, int z, int t, int l)
    {
        bool any = false;
        for (const auto& c : corners[t])
            any = any || shares[z + c[1]][x + c[0]].A[l] >= 0.0001f;
        return any;
    };
    auto lowest = [&](int x, int z, int t)
    {
        for (int l = 0; l < kTileLayers; ++l)
            if (counts(x, z, t, l))
                return l;
        return -1;
    };
    for (int l = 0; l < kTileLayers; ++l)
        for (int pass = 0; pass < 2; ++pass)
        {
            start();
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    for (int t = 0; t < 2 && !covered[z][x]; ++t)
                        if (counts(x, z, t, l) && (lowest(x, z, t) == l) == (pass == 0))
                            for (const auto& c : corners[t])
                            {
                                const int vx = x + c[0], vz = z + c[1];
                                const float a = shares[vz][vx].A[l];
                                add(vx, vz, pass == 0 ? 255 : uint8(a * 255.0f + 0.5f), float(vx) / 16.0f,
                                    float(vz) / 16.0f);
                            }
            if (out.Indices.size() > firstIndex)
                finish(terrain.GetLayerMaterial(row, l), pass, l, 0);
        }

    if (px + pz * terrain.GetParcelsX() == features.MeshParcel)
        for (auto [kind, meshes] : {std::pair{int(kBlockDecal), &features.Junctions},
                                    std::pair{int(kBlockRoad), &features.Roads}})
            for (const GParcelMesh& mesh : *meshes)
            {
                start();
                for (int i = 0; i < mesh.VertexCount; ++i)
                {
                    const GVertexPNDT& v = mesh.Vertices[i];
                    out.Vertices.push_back(GBlockVertex{uint8(std::clamp(int(v.X) - x0, 0, 16)),
                                                        uint8(std::clamp(int(v.Z) - z0, 0, 16)), 255, v.U, v.V});
                }
                for (int i = 0; i < mesh.IndexCount; ++i)
                    out.Indices.push_back(
                        uint16(firstVertex + (mesh.Indices[i] < mesh.VertexCount ? mesh.Indices[i] : 0)));
                finish(mesh.Material, kind, -1, 0);
            }

    std::stable_sort(decals.begin(), decals.end(),
                     [](const GParcelDecal& a, const GParcelDecal& b) { return a.Order < b.Order; });
    for (size_t i = 0; i < decals.size(); ++i)
    {
        const GParcelDecal& d = decals[i];
        // A decal of the previous one's material and selection joins its
        // block; its vertices are its own.
        const bool join = i > 0 && decals[i - 1].Material == d.Material && decals[i - 1].Selected == d.Selected;
        if (join)
        {
            shared.clear();
            out.Blocks.pop_back();
        }
        else
            start();
        for (int z = std::max(d.Z0 - z0, 0); z < std::min(d.Z1 - z0, 16); ++z)
            for (int x = std::max(d.X0 - x0, 0); x < std::min(d.X1 - x0, 16); ++x)
                for (const auto& triangle : corners)
                    for (const auto& c : triangle)
                    {
                        const int vx = x + c[0], vz = z + c[1];
                        float u, v;
                        PlainDecalUV(d.Dir, float(x0 + vx - d.X0) / float(d.X1 - d.X0),
                                     float(z0 + vz - d.Z0) / float(d.Z1 - d.Z0), u, v);
                        add(vx, vz, 255, u, v);
                    }
        finish(d.Material, kBlockDecal, -1, d.Selected != 0 ? 1 : 0);
    }
    return out;
}

// The first difference between a built parcel and the plain one, or "".
std::string FirstDifference(const GParcelBlocks& built, const PlainParcel& plain)
{
    const auto& blocks = built.GetBlocks();
    if (blocks.size() != plain.Blocks.size())
        return "block count " + std::to_string(blocks.size()) + " vs " + std::to_string(plain.Blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const GParcelBlock& a = blocks[i];
        const GParcelBlock& b = plain.Blocks[i];
        if (a.Material != b.Material || a.Kind != b.Kind || a.PrimitiveCount != b.PrimitiveCount ||
            a.FirstVertex != b.FirstVertex || a.VertexCount != b.VertexCount || a.PrimitiveType != b.PrimitiveType ||
            a.Highlight != b.Highlight || a.TileLayer != b.TileLayer)
            return "block " + std::to_string(i) + " (layer " + std::to_string(b.TileLayer) + " kind " +
                   std::to_string(b.Kind) + ")";
    }
    const auto& vertices = built.GetVertices();
    if (vertices.size() != plain.Vertices.size())
        return "vertex count " + std::to_string(vertices.size()) + " vs " + std::to_string(plain.Vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const GBlockVertex& a = vertices[i];
        const GBlockVertex& b = plain.Vertices[i];
        if (a.X != b.X || a.Z != b.Z || a.Alpha != b.Alpha || a.U != b.U || a.V != b.V)
            return "vertex " + std::to_string(i) + " at (" + std::to_string(b.X) + ", " + std::to_string(b.Z) +
                   ") alpha " + std::to_string(a.Alpha) + " vs " + std::to_string(b.Alpha);
    }
    if (built.GetIndices() != plain.Indices)
        return "indices";
    return "";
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
                Grids.Layers.Set(x, z, GLayerWeights{});
                for (auto [layer, w] : weights)
                    Grids.Layers.At(x, z, layer - 1) = w;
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
    Grids.Layers.At(5, 5, 0) = 242; // 0.949
    Grids.Layers.At(6, 5, 0) = 128; // 0.502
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

// Six parcels (3 x 2) of eight weighted layers drawn at random around the
// thresholds, two tile bases and one past the last layer, two material
// variants (one translucent), an excluded and a translucent layer, opaque
// decals across parcel and map edges and over a whole parcel, joined and
// selected decals, and a junction and a road in one parcel: every table of
// every parcel equals the plain build's, and every vertex's shares equal the
// plain ones bit for bit.
TEST(ParcelBlocksPlainBuild, EveryTableOfSeveralParcels)
{
    constexpr int kWidth = 48, kHeight = 32;
    TestTerrainSite site;
    for (int l = 0; l < kTileLayers; ++l)
        site.Available["tiles/layer" + std::to_string(l) + "_1.mat"] = uint32(100 + l);
    site.Available["tiles/layer2_2.mat"] = 202;
    site.Available["tiles/layer5_2.mat"] = 205;
    site.Alpha[103] = 1; // layer 3 blends by its own alpha everywhere
    site.Alpha[205] = 1; // layer 5 only on odd variation rows
    TestTerrainGrids grids(kWidth, kHeight);
    GSRand(77);
    const uint8 palette[] = {1, 10, 24, 26, 40, 64, 128, 200, 224, 229, 230, 240, 250, 255};
    for (int z = 0; z <= kHeight; ++z)
        for (int x = 0; x <= kWidth; ++x)
            for (int w = 0; w < 8; ++w)
            {
                const bool none = GRand() % 100 < 45 || (x > 32 && z > 16); // parcel (2, 1): the base alone
                const uint8 weight = palette[GRand() % std::size(palette)];
                grids.Layers.At(x, z, w) = none ? 0 : weight;
            }
    const uint8 bases[6] = {0, 2, 30, 0, 0, 1};
    for (int p = 0; p < 6; ++p)
    {
        grids.Tiles(p % 3, p / 3).BlockByte = bases[p];
        grids.Tiles(p % 3, p / 3).Variation = uint8(p);
    }

    FixtureFeatures features;
    auto decal = [](uint32 material, bool opaque, int order, int x0, int z0, int x1, int z1, int dir,
                    uint8 selected = 0)
    {
        GParcelDecal d;
        d.Material = material, d.Opaque = opaque, d.Order = order, d.Dir = dir, d.Selected = selected;
        d.X0 = x0, d.Z0 = z0, d.X1 = x1, d.Z1 = z1;
        return d;
    };
    features.Decals = {
        decal(603, false, -1, 14, 14, 34, 18, 4),  // over four parcels, drawn first
        decal(600, true, 3, 12, 3, 20, 9, 1),      // a hole across two parcels
        decal(601, true, 0, 40, -2, 52, 5, 2),     // a hole past the map's edges
        decal(602, false, 1, 2, 20, 5, 23, 3),     // starts a block...
        decal(602, false, 2, 6, 18, 8, 30, 5),     // ...this one joins
        decal(602, false, 2, 9, 17, 10, 18, 7, 1), // selected: a block of its own
        decal(604, true, 5, 16, 16, 32, 32, 6),    // parcel (1, 1) all hole
        decal(603, false, 0, 0, 0, 1, 1, 0),       // one cell in the map's corner
    };
    const std::vector<GVertexPNDT> quad = {{17, 0, 17, 0, 1, 0, 0, 0, 0},
                                           {40, 0, 17, 0, 1, 0, 0, 1, 0},
                                           {17, 0, 18, 0, 1, 0, 0, 0, 1},
                                           {18, 0, 18, 0, 1, 0, 0, 1, 1}};
    const std::vector<uint16> indices = {0, 1, 2, 2, 1, 7};
    features.MeshParcel = 4;
    features.Junctions = {{501, quad.data(), 4, indices.data(), 6}};
    features.Roads = {{502, quad.data(), 4, indices.data(), 6}, {503, quad.data(), 3, indices.data(), 3}};

    GTerrain terrain(site, kWidth, kHeight, 2);
    grids.GiveTo(terrain);
    for (int l = 0; l < kTileLayers; ++l)
        terrain.SetLayerMaterial(l, ("tiles/layer" + std::to_string(l)).c_str());
    terrain.SetLayerFlags(3, kLayerFlagNotUsed); // layer 4
    terrain.SetFeatures(&features);
    terrain.Refresh();

    int blended = 0, shareDifferences = 0;
    for (int pz = 0; pz < 2; ++pz)
        for (int px = 0; px < 3; ++px)
        {
            const PlainParcel plain = PlainBuild(terrain, site, features, px, pz);
            EXPECT_EQ(FirstDifference(*terrain.GetParcelBlocks(px, pz), plain), "") << px << ", " << pz;
            for (const GParcelBlock& b : plain.Blocks)
                blended += b.Kind == kBlockBlendedLayer ? 1 : 0;

            bool hasAlpha[kTileLayers];
            GetLayerAlphaKinds(terrain, px, pz, hasAlpha);
            for (int z = 16 * pz; z <= 16 * pz + 16; ++z)
                for (int x = 16 * px; x <= 16 * px + 16; ++x)
                {
                    GLayerShares shares;
                    const uint32 present = GetLayerShares(terrain, px, pz, x, z, hasAlpha, shares);
                    const GLayerShares expected = PlainShares(terrain, px, pz, x, z, hasAlpha);
                    bool same = std::equal(shares.A, shares.A + kTileLayers, expected.A) &&
                                std::equal(shares.V, shares.V + kTileLayers, expected.V);
                    // A layer left out of the answer has no share.
                    for (int l = 0; l < kTileLayers; ++l)
                        if ((present >> l & 1) == 0)
                            same = same && expected.A[l] == 0.0f && expected.V[l] == 0.0f;
                    shareDifferences += same ? 0 : 1;
                }
        }
    EXPECT_EQ(shareDifferences, 0);
    // The fixture reaches what it is for: many blended layers over four
    // drawn parcels.
    EXPECT_GT(blended, 20);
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
