#pragma once
// The terrain's shared records: the world's tile, the per-vertex layer
// weights, the per-parcel record, the edge kinds with their fade planes,
// and the services the terrain needs of the scene that owns it.
//
// Terrain coordinates: one cell is one ground unit; x runs along a grid's
// rows, z across them, y is height. A map of Width x Height cells has
// (Width + 1) x (Height + 1) vertices and parcels of 16 x 16 cells whose
// edge vertices are shared with their neighbours.

#include "core/math/Vector.h"
#include "platform/Types.h"

namespace Platform
{
class GPhysicsScene;
}
class GTerrainRenderSite;
class GIModel;

// Cells per parcel edge.
constexpr int kParcelCells = 16;
// Tile layers 1..19 carry per-vertex weights; layer 0 is the base.
constexpr int kWeightedLayers = 19;
constexpr int kTileLayers = 20;
// Rows of the layer material table: one per tile variation byte.
constexpr int kLayerVariations = 60;
// The largest map side the terrain accepts, in cells. A 2048 x 2048 map
// already needs about a quarter of a gigabyte of grids; a larger size in a
// map file is refused before anything is allocated.
constexpr int kMaxTerrainCells = 2048;
// The largest fine cell-flag grid, in sub-cells (one byte each): the
// largest map at fine scale 4, or a 512 x 512 map at 16.
constexpr int64 kMaxFineCells = int64(8192) * 8192;

// One cell of the world's 16-unit tile grid (one tile per parcel).
struct GTile
{
    uint8 BlockByte = 0; // read by the parcel blocks
    uint8 Variation = 0; // row of the layer material table, 0..59
    uint8 Flags = 0;     // kTileOpen | kTileBorder | kTileDisabledSector | 8
    uint8 Unused = 0;
    int32 Value = -1;
};
enum GTileFlag : uint8
{
    kTileOpen = 1,
    kTileBorder = 2,
    kTileDisabledSector = 4,
};
// Open: flag 1 set and flag 4 clear.
inline bool IsTileOpen(const GTile& tile)
{
    return (tile.Flags & (kTileOpen | kTileDisabledSector)) == kTileOpen;
}

// Per vertex, the weight 0..255 of each weighted layer (byte k belongs to
// tile layer k + 1).
struct GLayerWeights
{
    uint8 Weight[kWeightedLayers];
};

// Edge kinds of a parcel: 0 closed, 1 open, else the open neighbours.
enum GEdgeKind : uint32
{
    kEdgeClosed = 0,
    kEdgeOpen = 1,
    kEdgeLeft = 2,
    kEdgeRight = 4,
    kEdgeNear = 8, // pz - 1
    kEdgeFar = 16, // pz + 1
    kEdgeCornerLeftFar = 0x20,
    kEdgeCornerRightFar = 0x40,
    kEdgeCornerRightNear = 0x80,
    kEdgeCornerLeftNear = 0x100,
};

// The fade plane (a, b, c, d) of an edge kind for parcel (px, pz): a x + b y
// + c z + d is 1 on the parcel edge or corner touching the open area and 0
// one parcel further out. Kinds with two opposite sides, three or four
// sides, and the closed and open kinds have the zero plane.
void GetEdgeFadePlaneOfKind(uint32 edgeKind, int px, int pz, float plane[4]);

// Render-flag bits (default kRenderDraw | kRenderParcelBlocks).
enum GTerrainRenderFlag : uint32
{
    kRenderDraw = 1,
    kRenderFineGrid = 2,
    kRenderParcelBlocks = 4,
    kRenderSketch = 8,
    kRenderOutlines = 32,
    kRenderNoBorderLines = 64,
    kRenderLodAutoUpdate = 0x80,
    kRenderFarLodMap = 0x80000000u,
};
constexpr uint32 kDefaultRenderFlags = kRenderDraw | kRenderParcelBlocks;
// A weighted layer whose flag word has this bit never counts as used.
constexpr int kLayerFlagNotUsed = 0x80;

// The per-parcel record.
struct GParcelInfo
{
    uint8 Visible = 1;
    uint8 SavedVisible = 0;
    uint32 EdgeKind = kEdgeClosed;
    uint8 Far = 0;
    uint32 SeamMask = 0;              // 1 left, 2 right, 4 near, 8 far neighbour at full detail
    float MinHeight = -3.4028235e38f; // until the first refresh
    float MaxHeight = 3.4028235e38f;  // highest vertex or water level plus 2.0
    GVector3 Center{0.0f, 0.0f, 0.0f};
    uint8 LayerUsed[kWeightedLayers] = {};
    float EdgeFadePlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// What the terrain needs of the scene that owns it. The scene implements
// it; tests give a small stand-in of their own.
class GTerrainSite
{
public:
    // Seconds of the game's global timer.
    virtual double GetTime() = 0;
    // The scene's physics scene, null when it has none.
    virtual Platform::GPhysicsScene* GetPhysicsScene() = 0;
    // Per parcel (pz * ParcelsX + px), the top height of the objects
    // standing on it (very low where there are none); null when the scene
    // keeps none.
    virtual const float* GetParcelObjectTops() = 0;
    // Material handles: a loaded material (0 when the file cannot be
    // loaded) with one reference for the caller, one more reference on a
    // material, the release of one reference, and the engine's default
    // material (a reference for the caller, like a load).
    virtual uint32 LoadMaterial(const char* name) = 0;
    virtual void AddMaterialRef(uint32 material) = 0;
    virtual void ReleaseMaterial(uint32 material) = 0;
    virtual uint32 GetDefaultMaterial() = 0;
    // The scene's render services; null for a terrain that never draws.
    virtual GTerrainRenderSite* GetRenderSite() { return nullptr; }
    // The alpha kind of a material (0 none, 1 tested, 2 blended).
    virtual uint32 GetMaterialAlpha(uint32) { return 0; }
    // The block-count debug view (engine option 17) is on.
    virtual bool ShowBlockCounts() { return false; }
    // Flora model prototypes: a loaded prototype (0 when the file is missing
    // or does not load) and its release.
    virtual uint32 LoadModel(const char*, float) { return 0; }
    virtual void ReleaseModel(uint32) {}

    // --- for the surface features (decals, tracks, strips) ---
    // The texel size of a material's diffuse texture; 0 x 0 without one.
    virtual void GetMaterialTextureSize(uint32, int& width, int& height) { width = height = 0; }
    // The scene's time counter in microseconds (tracks age by it).
    virtual int64 GetSceneMicroseconds() { return 0; }
    // Flat debug rectangles over the ground (static decal outlines): a new
    // one's handle (-1 when the scene keeps none), its removal, colour and
    // bounds.
    virtual int AddDebugRect(uint32, int, int, int, int) { return -1; }
    virtual void RemoveDebugRect(int) {}
    virtual void SetDebugRectColour(int, uint32) {}
    virtual void MoveDebugRect(int, int, int, int, int) {}
    // A model's fade value (1 for a model that is fully shown).
    virtual float GetModelFade(GIModel*) { return 1.0f; }
    // The scene is drawing its water reflection or refraction buffer.
    virtual bool IsDrawingWaterBuffer() { return false; }

protected:
    ~GTerrainSite() = default;
};
