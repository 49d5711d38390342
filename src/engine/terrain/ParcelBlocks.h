#pragma once
// GParcelBlocks: the ground of one parcel as a list of draw blocks, built
// once and rebuilt only when the parcel's area is marked dirty. The list
// holds the texture layers (each layer in two passes: the triangles it is
// the first layer of, drawn opaque, then those it blends over, with
// per-vertex alpha from the layer weights), then the parcel's junction and
// road meshes, then its static decals. Cells under an opaque decal get no
// layer triangles.
//
// Vertices are kept in 12 bytes (local column and row, alpha, u, v) and
// expanded into one static vertex buffer on the first Draw; the indices of
// all blocks lie one after the other in one index buffer. Without a render
// site (a terrain that never draws) only the tables are built.
//
// Differences from the obvious:
// - A layer dropped for showing less than 0.1 undoes the attenuation of the
//   layers below it only when it applied one (an opaque material), and a
//   layer that covered them fully cannot be undone (the lower weights stay
//   0 rather than becoming infinite).
// - Decals of equal order keep their slot order (a stable sort).
//
// Main thread only.

#include <memory>
#include <vector>

#include "engine/terrain/TerrainTypes.h"
#include "platform/Types.h"

class GTerrain;
class GViewport;

struct GBlockVertex
{
    uint8 X;     // local column 0..16
    uint8 Z;     // local row 0..16
    uint8 Alpha; // 0..255
    float U, V;
};

enum GParcelBlockKind : int
{
    kBlockBaseLayer = 0,    // a layer's own triangles, opaque
    kBlockBlendedLayer = 1, // a layer over lower ones, vertex alpha
    kBlockDecal = 2,        // a junction or a static decal
    kBlockRoad = 3,
};

struct GParcelBlock
{
    uint32 Material = 0; // referenced while the block lives
    int Kind = kBlockBaseLayer;
    int PrimitiveCount = 0;
    int FirstVertex = 0;
    int VertexCount = 0;
    int PrimitiveType = 4; // triangle list; anything else a strip
    int Highlight = 0;     // 1: a selected static decal
    int TileLayer = -1;    // the layer of a layer block, -1 otherwise

    int IndexCount() const { return PrimitiveType == 4 ? 3 * PrimitiveCount : PrimitiveCount + 2; }
};

// How much of each tile layer one vertex shows: A the alpha a layer is
// drawn with, V the share of the ground it covers once the layers above it
// are drawn (both 0..1, tile layers 0..19). The flora grows by V, so a
// layer painted over another hides that one's flora too.
struct GLayerShares
{
    float A[kTileLayers];
    float V[kTileLayers];
};

// Which layers of a parcel's tile blend by their own material alpha (they
// hide nothing below them); layers under the tile's base are false.
void GetLayerAlphaKinds(GTerrain& terrain, int px, int pz, bool (&hasAlpha)[kTileLayers]);
// The shares of one vertex of parcel (px, pz) with the given alpha kinds;
// returns the layers that may have a share (a bit each): A and V of every
// other layer are 0.
uint32 GetLayerShares(const GTerrain& terrain, int px, int pz, int x, int z, const bool (&hasAlpha)[kTileLayers],
                      GLayerShares& shares);

// Colours of the block-count debug view (engine option 17).
constexpr uint32 kBlockCountColours[5] = {0x0000C0FF, 0x0020FF00, 0x00FFFF00, 0x00FFA000, 0x00FF0000};

class GParcelBlocks
{
public:
    // Builds parcel (px, pz) of the terrain from its grids, layer materials
    // and features; a reference is taken on every block's material.
    static std::unique_ptr<GParcelBlocks> Build(GTerrain& terrain, int px, int pz);
    // Release.
    ~GParcelBlocks();
    GParcelBlocks(const GParcelBlocks&) = delete;
    GParcelBlocks& operator=(const GParcelBlocks&) = delete;

    // Destroys the buffers and releases every block's material.
    void Release();

    // The parcel lit by every light that reaches it. useLodMap draws it as
    // one grid with the LOD material (coarse or seamed by seamMask).
    void Draw(GViewport& viewport, bool useLodMap, uint32 seamMask);
    // Only the junction, road and decal blocks (sketch mode).
    void DrawOverlays(GViewport& viewport);

    const std::vector<GBlockVertex>& GetVertices() const { return Vertices; }
    const std::vector<uint16>& GetIndices() const { return Indices; }
    const std::vector<GParcelBlock>& GetBlocks() const { return Blocks; }
    uint32 GetDebugColour() const { return DebugColour; }
    uint32 GetColour(int x, int z) const { return ColourTable[z][x]; }
    uint32 GetIndexBuffer() const { return IndexBuffer; }
    uint32 GetVertexBuffer() const { return VertexBuffer; }

private:
    GParcelBlocks() = default;
    // The expanded (lit-format) vertex of a block vertex.
    void Expand(const GBlockVertex& vertex, struct GVertexPNDT& out) const;
    void DrawBlocks(GViewport& viewport, bool overlaysOnly);

    std::vector<GBlockVertex> Vertices;
    std::vector<uint16> Indices;
    uint32 IndexBuffer = 0;
    uint32 VertexBuffer = 0;
    std::vector<GParcelBlock> Blocks;
    uint32 DebugColour = 0;
    uint32 ColourTable[17][17] = {};
    int X0 = 0;
    int Z0 = 0;
    GTerrain* Terrain = nullptr;
    float MinHeight = 0.0f;
    float MaxHeight = 0.0f;
};
