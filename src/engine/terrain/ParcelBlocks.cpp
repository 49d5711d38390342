/*
 * Turns one terrain parcel of 16 x 16 cells into draw blocks: ground layers first, then junction
 * and road meshes, then decals. Build works out at each vertex which layers show, gives every
 * uncovered triangle to its layers, counts vertices and indices and then writes them into shared
 * tables through BlockWriter. The compact vertices hold only local position, alpha and texture
 * coordinates; Expand adds height, normal and colour from the terrain when they go to a buffer.
 * The index buffer is made in Build, the vertex buffer at the first full draw, and Release gives
 * back both along with the material references. Draw shows either all blocks or a simple patch
 * with the LOD material, and DrawOverlays just the junctions, roads and decals. The layer share
 * functions also serve the flora, which thereby follows what the ground shows.
 */
#include "engine/terrain/ParcelBlocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Vertices along a parcel's edge: 16 cells need 17, and neighbouring parcels both hold the shared
// edge.
constexpr int kSide = 17;
// Below this share or alpha a layer does not count at a vertex.
constexpr float kCountThreshold = 0.0001f;
// A layer with a smaller visible share than this is dropped, and the layers under it get their
// share back.
constexpr float kDropThreshold = 0.1f;
// An alpha above this is raised to 1, so a nearly full layer hides what lies under it.
constexpr float kFullThreshold = 0.9f;
static_assert(kTileLayers <= 32, "layer masks are 32 bits");

// Texture coordinates of a decal vertex by orientation (dx, dz from the
// decal's first corner, W x H cells).
void DecalUV(int dir, float dx, float dz, float w, float h, float& u, float& v)
{
    const float x = dx / w;
    const float z = dz / h;
    // Cases 4 to 7 are cases 0 to 3 with u replaced by 1 - u, that is, their mirror images. In
    // case 0 the decal's first corner gets (0, 1) and the opposite corner (1, 0).
    switch (dir)
    {
    case 0: u = x, v = 1.0f - z; break;
    case 1: u = z, v = x; break;
    case 2: u = 1.0f - x, v = z; break;
    case 3: u = 1.0f - z, v = 1.0f - x; break;
    case 4: u = 1.0f - x, v = 1.0f - z; break;
    case 5: u = 1.0f - z, v = x; break;
    case 6: u = x, v = z; break;
    case 7: u = z, v = 1.0f - x; break;
    default: u = 0.0f, v = 0.0f; break;
    }
}

// Collects the vertices and indices of one block; vertices are shared
// within the block through the local vertex map.
class BlockWriter
{
public:
    BlockWriter(std::vector<GBlockVertex>& vertices, std::vector<uint16>& indices)
        : Vertices(vertices), Indices(indices)
    {
    }
    // Call before each block. Forgetting the map keeps blocks from sharing vertices, as the same
    // grid point can have another alpha or texture coordinate in the next block.
    void Start()
    {
        std::fill(&Map[0][0], &Map[0][0] + kSide * kSide, -1);
        FirstVertex = int(Vertices.size());
        FirstIndex = int(Indices.size());
    }
    // Only the first call for a grid point stores its alpha and texture coordinates; later calls
    // just repeat its number. Within one block a point must therefore come with the same values
    // each time.
    void AddVertex(int x, int z, uint8 alpha, float u, float v)
    {
        int& number = Map[z][x];
        if (number < 0)
        {
            number = int(Vertices.size());
            Vertices.push_back(GBlockVertex{uint8(x), uint8(z), alpha, u, v});
        }
        // The number counts from the start of the parcel's whole vertex table, not from the block,
        // so all blocks can use one index buffer.
        Indices.push_back(uint16(number));
    }
    int AddedIndices() const { return int(Indices.size()) - FirstIndex; }
    int AddedVertices() const { return int(Vertices.size()) - FirstVertex; }
    int FirstVertex = 0;
    int FirstIndex = 0;

private:
    std::vector<GBlockVertex>& Vertices;
    std::vector<uint16>& Indices;
    // By [z][x], the number of the vertex already written for that point, or -1.
    int Map[kSide][kSide];
};

// The corners of a cell's two triangles, (dx, dz) from the cell.
constexpr int kTriangles[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {1, 0}, {1, 1}}};

// The set bits of a layer mask: one or two as a rule, so one step a bit
// (the build assumes no population-count instruction).
int BitCount(uint32 mask)
{
    int count = 0;
    // Each step clears the lowest set bit: 1010 becomes 1000, then 0, which makes two steps.
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

// X1 and Z1 are exclusive. For a parcel at 16, a decal from 10 to 17 meets it in one column of
// cells, while one ending at 16 only touches its edge and does not count.
bool DecalMeetsParcel(const GParcelDecal& decal, int x0, int z0)
{
    return decal.X0 - x0 < 16 && decal.X1 - x0 >= 1 && decal.Z0 - z0 < 16 && decal.Z1 - z0 >= 1;
}
} // namespace

// Tells which layers, from the parcel's base layer up, have a material with alpha. GetLayerShares
// needs this, and as it holds for the whole parcel, callers work it out once and pass it in for
// each vertex.
void GetLayerAlphaKinds(GTerrain& terrain, int px, int pz, bool (&hasAlpha)[kTileLayers])
{
    GTerrainSite& site = terrain.GetSite();
    const GTile& tile = terrain.GetTiles()(px, pz);
    const int base = tile.BlockByte;
    const int row = tile.Variation % kLayerVariations;
    for (int l = 0; l < kTileLayers; ++l)
    {
        const uint32 material = terrain.GetLayerMaterial(row, l);
        hasAlpha[l] = l >= base && material != 0 && site.GetMaterialAlpha(material) != 0;
    }
}

// Fills in two values per tile layer at a vertex: A, the alpha the layer is drawn with over lower
// ones, and V, the share of it that remains visible. The mask returned names the layers that took
// part, including those whose A ended at 0, so a caller has to test A as well.
uint32 GetLayerShares(const GTerrain& terrain, int px, int pz, int x, int z, const bool (&hasAlpha)[kTileLayers],
                      GLayerShares& shares)
{
    float* a = shares.A;
    float* v = shares.V;
    std::fill(a, a + kTileLayers, 0.0f);
    std::fill(v, v + kTileLayers, 0.0f);
    // A base byte past the last layer draws nothing.
    const int base = terrain.GetTiles()(px, pz).BlockByte;
    if (base >= kTileLayers)
        return 0;
    a[base] = v[base] = 1.0f;
    // Only the base and the layers with a weight take part: every other
    // share stays 0 through the products and quotients below, and a layer
    // drawn with alpha 0 scales the others by exactly 1. Each share still
    // takes its factors in layer order, so the results are those of the
    // full loops over every layer.
    int shown[kTileLayers];
    int count = 0;
    shown[count++] = base;
    uint32 mask = 1u << base;
    const GLayerWeights weights = terrain.GetLayers()(x, z);
    for (int l = base + 1; l < kTileLayers; ++l)
    {
        // The base tile layer 0 has no stored weight, so layer l finds its weight at l - 1.
        if (weights.Weight[l - 1] == 0)
            continue;
        a[l] = v[l] = float(weights.Weight[l - 1]) / 255.0f;
        // Such a layer is not drawn and, with alpha 0, takes nothing from the layers below, but
        // its V keeps the weight.
        if ((terrain.GetLayerFlags(l - 1) & kLayerFlagNotUsed) != 0)
            a[l] = 0.0f;
        // A weight of 230 gives 0.902 and so alpha 1, which brings the V of lower layers to 0
        // unless this layer's material has alpha.
        if (a[l] > kFullThreshold)
            a[l] = 1.0f;
        // A layer without alpha in its material covers what is below: at weight 128 its alpha is
        // 0.502 and a base share of 1 falls to 0.498. A layer with alpha lets the lower ones show
        // through, so they keep their share.
        if (!hasAlpha[l] && a[l] != 0.0f)
            for (int i = 0; i < count; ++i)
                v[shown[i]] *= 1.0f - a[l];
        shown[count++] = l;
        mask |= 1u << l;
    }
    // From the top down, so that the share a dropped layer gives back reaches the lower layers
    // before they are tested themselves.
    for (int i = count - 1; i >= 0; --i)
    {
        const int l = shown[i];
        if (v[l] < kCountThreshold)
            a[l] = 0.0f;
        else if (v[l] < kDropThreshold)
        {
            // Undo what this layer took from the lower ones, when it took
            // anything and that can be undone.
            if (!hasAlpha[l] && a[l] != 0.0f && a[l] < 1.0f)
                for (int k = 0; k < i; ++k)
                    v[shown[k]] /= 1.0f - a[l];
            // With a weight of 20 over the base, V is 0.078 and the base had fallen to 0.922;
            // dividing by 0.922 brings the base back to 1. An alpha of 1 left nothing to divide
            // back and would mean a division by zero.
            a[l] = 0.0f;
        }
    }
    return mask;
}

// Builds the blocks in two rounds, first counting and then writing, so the conditions of both have
// to stay in step. The result keeps a pointer to the terrain, which must outlive it or be released
// from it first.
std::unique_ptr<GParcelBlocks> GParcelBlocks::Build(GTerrain& terrain, int px, int pz)
{
    std::unique_ptr<GParcelBlocks> blocks(new GParcelBlocks());
    GParcelBlocks& self = *blocks;
    GTerrainSite& site = terrain.GetSite();
    const GParcelInfo& parcel = terrain.GetParcel(px, pz);
    const int row = terrain.GetTiles()(px, pz).Variation % kLayerVariations;
    self.Terrain = &terrain;
    self.X0 = px * kParcelCells;
    self.Z0 = pz * kParcelCells;
    self.MinHeight = parcel.MinHeight;
    self.MaxHeight = parcel.MaxHeight;

    bool hasAlpha[kTileLayers] = {};
    GetLayerAlphaKinds(terrain, px, pz, hasAlpha);

    // Per vertex: the layers it counts in (a bit each) and their alphas as
    // drawn over lower layers.
    uint32 vertexLayers[kSide * kSide];
    uint8 vertexAlpha[kSide * kSide][kTileLayers];
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
        {
            // The vertices of the far edge, 16, are worked out with this parcel's base layer and
            // materials, not with the neighbour's.
            GLayerShares shares;
            const uint32 present = GetLayerShares(terrain, px, pz, self.X0 + x, self.Z0 + z, hasAlpha, shares);
            const int vertex = z * kSide + x;
            // The alpha of a layer under the threshold rounds to 0.
            uint8* alpha = vertexAlpha[vertex];
            std::fill(alpha, alpha + kTileLayers, uint8(0));
            uint32 mask = 0;
            for (uint32 layers = present; layers != 0; layers &= layers - 1)
            {
                const int l = std::countr_zero(layers);
                if (shares.A[l] < kCountThreshold)
                    continue;
                mask |= 1u << l;
                // Rounded to the nearest byte: an alpha of 0.5 gives 128.
                alpha[l] = uint8(shares.A[l] * 255.0f + 0.5f);
            }
            vertexLayers[vertex] = mask;
        }

    // Cells under an opaque decal show no layer.
    std::vector<GParcelDecal> decals;
    if (GTerrainFeatures* features = terrain.GetFeatures())
    {
        features->GetStaticDecals(decals);
        // After this each decal with a positive size overlaps the parcel by at least one cell,
        // which the size counts below rely on.
        std::erase_if(decals, [&](const GParcelDecal& decal) { return !DecalMeetsParcel(decal, self.X0, self.Z0); });
    }
    bool covered[16][16] = {};
    for (const GParcelDecal& decal : decals)
    {
        if (!decal.Opaque)
            continue;
        // The decal's cells clipped to the parcel: from 10 to 20 in a parcel at 16 gives cells 0
        // to 3.
        const int cx0 = std::max(decal.X0 - self.X0, 0), cx1 = std::min(decal.X1 - self.X0, 16);
        const int cz0 = std::max(decal.Z0 - self.Z0, 0), cz1 = std::min(decal.Z1 - self.Z0, 16);
        for (int z = cz0; z < cz1; ++z)
            for (int x = cx0; x < cx1; ++x)
                covered[z][x] = true;
    }

    // Each uncovered triangle is drawn by every layer any corner counts in:
    // opaque by the lowest, blended by the others. Its layers, and for the
    // vertex counts the layers each vertex is drawn opaque or blended by.
    uint32 triangleLayers[16][16][2] = {};
    // One bit per layer, kept apart for opaque and blended because the two passes write separate
    // blocks. A vertex used by several triangles of one block sets its bit once, just as
    // BlockWriter stores it once.
    uint32 opaqueAt[kSide * kSide] = {};
    uint32 blendedAt[kSide * kSide] = {};
    uint32 allLayers = 0;
    int layerIndices = 0;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
        {
            if (covered[z][x])
                continue;
            for (int t = 0; t < 2; ++t)
            {
                // One corner is enough for a layer to draw the triangle. If layer 2 counts at all
                // three corners and layer 5 at one, layer 2 draws it opaque and layer 5 blends
                // over it, fading to alpha 0 at the other two.
                uint32 mask = 0;
                for (const auto& corner : kTriangles[t])
                    mask |= vertexLayers[(z + corner[1]) * kSide + x + corner[0]];
                if (mask == 0)
                    continue;
                triangleLayers[z][x][t] = mask;
                allLayers |= mask;
                layerIndices += 3 * BitCount(mask);
                // Isolates the lowest set bit: 10100 gives 00100.
                const uint32 lowest = mask & (~mask + 1);
                for (const auto& corner : kTriangles[t])
                {
                    const int vertex = (z + corner[1]) * kSide + x + corner[0];
                    opaqueAt[vertex] |= lowest;
                    blendedAt[vertex] |= mask & ~lowest;
                }
            }
        }
    // Each bit stands for one vertex that the layer passes below will write.
    int layerVertices = 0;
    for (int vertex = 0; vertex < kSide * kSide; ++vertex)
        layerVertices += BitCount(opaqueAt[vertex]) + BitCount(blendedAt[vertex]);

    // The junction and road meshes of the parcel: their vertices are terrain
    // vertices.
    std::vector<GParcelMesh> junctions, roads;
    if (GTerrainFeatures* features = terrain.GetFeatures())
    {
        const int parcelNumber = px + pz * terrain.GetParcelsX();
        features->GetJunctionMeshes(parcelNumber, junctions);
        features->GetRoadMeshes(parcelNumber, roads);
    }

    // Every vertex and index is counted before any is written: the two
    // tables are allocated once, at their final size.
    size_t vertexTotal = size_t(layerVertices), indexTotal = size_t(layerIndices);
    for (const std::vector<GParcelMesh>* meshes : {&junctions, &roads})
        for (const GParcelMesh& mesh : *meshes)
        {
            // A negative count adds nothing, matching the loops in addMeshes, which then do not
            // run.
            vertexTotal += size_t(std::max(mesh.VertexCount, 0));
            indexTotal += size_t(std::max(mesh.IndexCount, 0));
        }
    for (const GParcelDecal& decal : decals)
    {
        const int cells = std::min(decal.X1 - self.X0, 16) - std::max(decal.X0 - self.X0, 0);
        const int rows = std::min(decal.Z1 - self.Z0, 16) - std::max(decal.Z0 - self.Z0, 0);
        // Decals do not share vertices with each other, even when they are merged into one block,
        // so each counts its full grid of corners.
        vertexTotal += size_t((cells + 1) * (rows + 1));
        indexTotal += size_t(6 * cells * rows);
    }
    self.Vertices.reserve(vertexTotal);
    self.Indices.reserve(indexTotal);
    // At most two blocks a layer, one opaque and one blended.
    self.Blocks.reserve(size_t(2 * BitCount(allLayers)) + junctions.size() + roads.size() + decals.size());

    BlockWriter writer(self.Vertices, self.Indices);
    // Describes as one block whatever was written since the last Start, so it has to run before
    // the next Start. The reference it takes on a material other than 0 is given back in Release.
    auto addBlock = [&](uint32 material, int kind, int tileLayer, int highlight)
    {
        GParcelBlock block;
        block.Material = material;
        if (material != 0)
            site.AddMaterialRef(material);
        block.Kind = kind;
        block.PrimitiveCount = writer.AddedIndices() / 3;
        block.FirstVertex = writer.FirstVertex;
        block.VertexCount = writer.AddedVertices();
        block.PrimitiveType = D3DPT_TRIANGLELIST;
        block.Highlight = highlight;
        block.TileLayer = tileLayer;
        self.Blocks.push_back(block);
    };

    // Layer blocks, lowest layer first, each in two passes: the triangles
    // it is the first layer of, then those it blends over.
    for (uint32 layers = allLayers; layers != 0; layers &= layers - 1)
    {
        const int l = std::countr_zero(layers);
        const uint32 bit = 1u << l;
        // The pass number is also stored as the block's Kind, by which DrawBlocks recognises the
        // blended layers.
        for (int pass = 0; pass < 2; ++pass)
        {
            writer.Start();
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    for (int t = 0; t < 2; ++t)
                    {
                        const uint32 mask = triangleLayers[z][x][t];
                        // Keeps a triangle that has this layer, in pass 0 if no lower layer draws
                        // it and in pass 1 if one does. Together the passes take each such
                        // triangle exactly once.
                        if ((mask & bit) == 0 || ((mask & (bit - 1)) == 0) != (pass == 0))
                            continue;
                        for (const auto& corner : kTriangles[t])
                        {
                            const int vx = x + corner[0], vz = z + corner[1];
                            // The lowest layer has nothing beneath it to blend with, so it is
                            // written with full alpha even where its own alpha is less.
                            const uint8 alpha = pass == 0 ? 255 : vertexAlpha[vz * kSide + vx][l];
                            writer.AddVertex(vx, vz, alpha, float(vx) / 16.0f, float(vz) / 16.0f);
                        }
                    }
            if (writer.AddedIndices() > 0)
                addBlock(terrain.GetLayerMaterial(row, l), pass, l, 0);
        }
    }

    auto addMeshes = [&](const std::vector<GParcelMesh>& meshes, int kind)
    {
        for (const GParcelMesh& mesh : meshes)
        {
            // Start is called only for the first vertex and index that addBlock reads. The
            // vertices go in unshared and in the mesh's order, so its indices need just an offset.
            writer.Start();
            for (int i = 0; i < mesh.VertexCount; ++i)
            {
                const GVertexPNDT& v = mesh.Vertices[i];
                // World positions become whole steps within the parcel. The clamp keeps them
                // inside the 17 x 17 colour table that Expand reads. The mesh's own height is not
                // kept, as Expand takes it from the terrain.
                const int x = std::clamp(int(v.X - float(self.X0)), 0, 16);
                const int z = std::clamp(int(v.Z - float(self.Z0)), 0, 16);
                self.Vertices.push_back(GBlockVertex{uint8(x), uint8(z), 255, v.U, v.V});
            }
            for (int i = 0; i < mesh.IndexCount; ++i)
            {
                // An index past the mesh's vertices would read past the
                // parcel's buffer when drawn: it becomes the first vertex.
                const int index = mesh.Indices[i] < mesh.VertexCount ? mesh.Indices[i] : 0;
                self.Indices.push_back(uint16(writer.FirstVertex + index));
            }
            addBlock(mesh.Material, kind, -1, 0);
        }
    };
    addMeshes(junctions, kBlockDecal);
    addMeshes(roads, kBlockRoad);

    // Static decals by order; neighbours of one material and selection
    // share a block.
    std::stable_sort(decals.begin(), decals.end(),
                     [](const GParcelDecal& a, const GParcelDecal& b) { return a.Order < b.Order; });
    const GParcelDecal* previous = nullptr;
    for (const GParcelDecal& decal : decals)
    {
        // Only direct neighbours in the sorted list may merge, since joining others would change
        // which decal lies on top: materials A, B, A give three blocks.
        const bool merge = previous != nullptr && previous->Material == decal.Material &&
                           previous->Selected == decal.Selected && !self.Blocks.empty();
        // A merged block keeps its first vertex, so the vertex count set below spans the earlier
        // decals and this one.
        const int firstVertex = merge ? self.Blocks.back().FirstVertex : int(self.Vertices.size());
        const int firstIndex = int(self.Indices.size());
        // Needed for merged decals too: where two of them meet, the same grid point has different
        // texture coordinates in each.
        writer.Start();
        const int cx0 = std::max(decal.X0 - self.X0, 0), cx1 = std::min(decal.X1 - self.X0, 16);
        const int cz0 = std::max(decal.Z0 - self.Z0, 0), cz1 = std::min(decal.Z1 - self.Z0, 16);
        // The full size, not the part inside the parcel, so a decal across several parcels
        // continues its picture from one to the next.
        const float w = float(decal.X1 - decal.X0), h = float(decal.Z1 - decal.Z0);
        for (int z = cz0; z < cz1; ++z)
            for (int x = cx0; x < cx1; ++x)
                for (const auto& triangle : kTriangles)
                    for (const auto& corner : triangle)
                    {
                        const int vx = x + corner[0], vz = z + corner[1];
                        float u, v;
                        DecalUV(decal.Dir, float(self.X0 + vx - decal.X0), float(self.Z0 + vz - decal.Z0), w, h, u,
                                v);
                        writer.AddVertex(vx, vz, 255, u, v);
                    }
        if (merge)
        {
            GParcelBlock& block = self.Blocks.back();
            // Adds only this decal's triangles, counted from the indices written since firstIndex.
            block.PrimitiveCount += (int(self.Indices.size()) - firstIndex) / 3;
            block.VertexCount = int(self.Vertices.size()) - firstVertex;
        }
        else
            addBlock(decal.Material, kBlockDecal, -1, decal.Selected != 0 ? 1 : 0);
        previous = &decal;
    }

    // The block-count debug view, else the parcel's vertex colours.
    const int count = int(self.Blocks.size());
    // Seven blocks take the first colour, and eleven or more the fifth.
    if (site.ShowBlockCounts() && count >= 7)
        self.DebugColour = kBlockCountColours[std::min(count, 11) - 7];
    // The top byte of a terrain colour is masked off because Expand puts the vertex's alpha there.
    const GField<uint32>& colours = terrain.GetColours();
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            self.ColourTable[z][x] =
                self.DebugColour != 0 ? self.DebugColour : colours(self.X0 + x, self.Z0 + z) & 0x00FFFFFFu;

    // Without a render site or any index, IndexBuffer stays 0, and DrawBlocks then draws nothing.
    if (GTerrainRenderSite* render = terrain.GetRenderSite(); render != nullptr && !self.Indices.empty())
    {
        GBufferTable& buffers = render->GetBufferTable();
        buffers.CreateIndexBuffer(self.IndexBuffer, uint32(self.Indices.size()));
        uint16* data = buffers.LockIndexBuffer(self.IndexBuffer, 0);
        std::memcpy(data, self.Indices.data(), self.Indices.size() * sizeof(uint16));
        buffers.UnlockIndexBuffer(self.IndexBuffer);
    }
    return blocks;
}

GParcelBlocks::~GParcelBlocks()
{
    Release();
}

// A null Terrain marks the blocks as released, so a second call, such as the destructor's, does
// nothing. Buffers are destroyed through the render site and materials returned through the
// terrain's site, which is why the pointer is cleared last.
void GParcelBlocks::Release()
{
    if (Terrain == nullptr)
        return;
    if (GTerrainRenderSite* render = Terrain->GetRenderSite())
    {
        GBufferTable& buffers = render->GetBufferTable();
        if (VertexBuffer != 0)
            buffers.DestroyVertexBuffer(VertexBuffer);
        if (IndexBuffer != 0)
            buffers.DestroyIndexBuffer(IndexBuffer);
    }
    VertexBuffer = IndexBuffer = 0;
    for (GParcelBlock& block : Blocks)
        if (block.Material != 0)
            Terrain->GetSite().ReleaseMaterial(block.Material);
    Blocks.clear();
    Vertices.clear();
    Indices.clear();
    Terrain = nullptr;
}

// Makes a full vertex from a compact one, with the terrain's height and normal at the time of the
// call. Terrain must not be null here.
void GParcelBlocks::Expand(const GBlockVertex& b, GVertexPNDT& out) const
{
    const int x = X0 + b.X, z = Z0 + b.Z;
    out.X = float(x);
    out.Y = Terrain->GetHeights()(x, z);
    out.Z = float(z);
    const GVector3& n = Terrain->GetNormals()(x, z);
    out.NX = n.x;
    out.NY = n.y;
    out.NZ = n.z;
    // Alpha 128 over the colour 0x00406080 gives 0x80406080.
    out.Colour = (uint32(b.Alpha) << 24) + ColourTable[b.Z][b.X];
    out.U = b.U;
    out.V = b.V;
}

// With useLodMap the parcel is one patch in the terrain's LOD material, and without such a
// material nothing is drawn. Otherwise all blocks are drawn.
void GParcelBlocks::Draw(GViewport& viewport, bool useLodMap, uint32 seamMask)
{
    GTerrainRenderSite* render = Terrain != nullptr ? Terrain->GetRenderSite() : nullptr;
    if (render == nullptr)
        return;
    GBufferTable& buffers = render->GetBufferTable();
    if (useLodMap)
    {
        const uint32 material = Terrain->GetLodMaterial();
        if (material == 0)
            return;
        const int lights = render->GatherLights(GBox3(float(X0), float(X0 + 16), MinHeight, MaxHeight, float(Z0),
                                                      float(Z0 + 16)));
        // With no seam to match, every fourth vertex is enough: 5 x 5 vertices and 4 x 4 x 2 = 32
        // triangles. With a seam the full 17 x 17 grid is written, and the index buffer chosen by
        // the mask's low four bits decides which vertices are used.
        const bool coarse = seamMask == 0;
        const int step = coarse ? 4 : 1;
        const int side = coarse ? 5 : 17;
        const int count = side * side;
        const float width = float(Terrain->GetWidth()), height = float(Terrain->GetHeight());
        auto* v = static_cast<GVertexPNDT*>(buffers.LockDynamicVB(buffers.FormatPNDT, uint32(count)));
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i, ++v)
            {
                // The texture spans the whole terrain, so u and v come from the world position. v
                // runs against z, and both get the same small offset.
                const int x = X0 + i * step, z = Z0 + j * step;
                const GVector3& n = Terrain->GetNormals()(x, z);
                *v = GVertexPNDT{float(x), Terrain->GetHeights()(x, z), float(z), n.x, n.y, n.z,
                                 ColourTable[j * step][i * step], float(x) / width + 1.0f / 4096.0f,
                                 1.0f - float(z) / height + 1.0f / 4096.0f};
            }
        buffers.UnlockDynamicVB();
        const GTerrain::PatchBuffers& patches = Terrain->GetPatchBuffers();
        const uint32 indices = coarse ? patches.Coarse : patches.Seam[seamMask & 15];
        const uint32 triangles =
            coarse ? 32u : uint32(Terrain->GetPatchIndices().GetSeamTriangles(seamMask));
        buffers.SetIndexSource(indices);
        for (int light = 0; light < lights; ++light)
        {
            GRenderBlock block;
            render->PrepareMaterial(block, material, viewport, light, false);
            block.Apply();
            buffers.DrawIndexedDynamicVB(D3DPT_TRIANGLELIST, 0, uint32(count), 0, triangles);
        }
        // After the last light, since each light draws the same vertices again.
        buffers.AdvanceDynamicVB(uint32(count));
        return;
    }
    DrawBlocks(viewport, false);
}

void GParcelBlocks::DrawOverlays(GViewport& viewport)
{
    DrawBlocks(viewport, true);
}

// Draws the blocks in the order Build wrote them, which puts blended layers over opaque ones and
// decals on top. With overlaysOnly the layer blocks are passed over.
void GParcelBlocks::DrawBlocks(GViewport& viewport, bool overlaysOnly)
{
    GTerrainRenderSite* render = Terrain != nullptr ? Terrain->GetRenderSite() : nullptr;
    if (render == nullptr || Blocks.empty() || IndexBuffer == 0)
        return;
    GBufferTable& buffers = render->GetBufferTable();
    const int lights =
        render->GatherLights(GBox3(float(X0), float(X0 + 16), MinHeight, MaxHeight, float(Z0), float(Z0 + 16)));
    if (overlaysOnly)
    {
        // The overlays lie on a ground drawn by someone else: their vertices
        // go through the dynamic buffer every time.
        auto* v =
            static_cast<GVertexPNDT*>(buffers.LockDynamicVB(buffers.FormatPNDT, uint32(Vertices.size())));
        // The layer vertices are written as well, though not drawn, because the indices count from
        // the start of the whole table.
        for (const GBlockVertex& b : Vertices)
            Expand(b, *v++);
        buffers.UnlockDynamicVB();
    }
    else
    {
        // Filled once at the first full draw and kept until Release, so later changes to the
        // terrain's heights or normals do not reach it.
        if (VertexBuffer == 0)
        {
            buffers.CreateVertexBuffer(VertexBuffer, buffers.FormatPNDT, uint32(Vertices.size()));
            auto* v = static_cast<GVertexPNDT*>(buffers.LockVertexBuffer(VertexBuffer, 0));
            for (const GBlockVertex& b : Vertices)
                Expand(b, *v++);
            buffers.UnlockVertexBuffer(VertexBuffer);
        }
        buffers.SetVertexSource(VertexBuffer, 0);
    }
    buffers.SetIndexSource(IndexBuffer);
    // Blocks do not store their first index; it is the sum of the index counts before them. It
    // must therefore grow for skipped blocks too, or the next one would draw the wrong triangles.
    uint32 start = 0;
    for (const GParcelBlock& block : Blocks)
    {
        const uint32 indices = uint32(block.IndexCount());
        const bool skip = overlaysOnly && block.Kind != kBlockDecal && block.Kind != kBlockRoad;
        if (!skip && block.PrimitiveCount > 0)
            for (int light = 0; light < lights; ++light)
            {
                GRenderBlock state;
                render->PrepareMaterial(state, block.Material, viewport, light, block.Kind == kBlockBlendedLayer);
                state.Apply();
                const uint32 type = block.PrimitiveType == D3DPT_TRIANGLELIST ? uint32(D3DPT_TRIANGLELIST)
                                                                              : uint32(D3DPT_TRIANGLESTRIP);
                if (overlaysOnly)
                    buffers.DrawIndexedDynamicVB(type, uint32(block.FirstVertex), uint32(block.VertexCount),
                                                 start, uint32(block.PrimitiveCount));
                else
                    buffers.DrawBoundIndexedPrimitive(type, uint32(block.FirstVertex),
                                                      uint32(block.VertexCount), start,
                                                      uint32(block.PrimitiveCount));
            }
        start += indices;
    }
    if (overlaysOnly)
        buffers.AdvanceDynamicVB(uint32(Vertices.size()));
}
