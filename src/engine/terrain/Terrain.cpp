/*
 * Keeps a height-field map in step with its source grids: vertex normals, per-parcel bounds and
 * layer use, edge fades and the materials of the tile layers. Creation and Resize check the size,
 * then derive all other sizes, then size the grids, because each later step indexes by those
 * sizes. Changes to the ground collect in one pending rectangle, which Refresh takes, widens and
 * turns into normals and rebuilt parcels. Edge kinds lie outside that path: they come from the
 * tiles and need BuildEdgeKinds after the tiles change. A nonzero entry of the layer material
 * table is released when it is replaced and at destruction.
 */
#include "engine/terrain/Terrain.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "engine/render/BufferTable.h"
#include "engine/resources/MaterialTable.h"
#include "engine/resources/TextureTable.h"
#include "platform/Format.h"
#include "platform/Rand.h"

namespace
{
// The largest finite float: the starting value of the minimum and maximum searches, and the bound
// of a parcel not yet measured.
constexpr float kFar = 3.4028235e38f;
constexpr float kParcelMargin = 2.0f;

// Scales a 15-bit random number to a row by multiplying before the shift: GRand() of 0 gives row 0
// and 32767 gives kLayerVariations - 1, so the result can index LayerMaterialTable directly.
uint8 DrawVariation()
{
    return uint8((GRand() * kLayerVariations) >> 15);
}
} // namespace

// Writes a plane whose value a * x + c * z + d, with x and z in cells, is 1 along the open side
// and falls to 0 across the parcel's 16 cells. For kEdgeLeft and px 3, a is -1/16 and d is 4: x =
// 48 gives 1 and x = 64 gives 0. Kinds without a case get an all-zero plane.
void GetEdgeFadePlaneOfKind(uint32 edgeKind, int px, int pz, float plane[4])
{
    const float step = 1.0f / 16.0f;
    const float x = float(px);
    const float z = float(pz);
    float a = 0.0f, c = 0.0f, d = 0.0f;
    switch (edgeKind)
    {
    case kEdgeLeft:
        a = -step;
        d = x + 1.0f;
        break;
    case kEdgeRight:
        a = step;
        d = -x;
        break;
    case kEdgeNear:
        c = -step;
        d = z + 1.0f;
        break;
    case kEdgeFar:
        c = step;
        d = -z;
        break;
    // Two adjacent open sides add their two ramps: the value is 2 at the corner they share, 1 at
    // the far end of either side and 0 at the opposite corner. The result is not limited to 1
    // here.
    case kEdgeLeft | kEdgeNear:
        a = -step;
        c = -step;
        d = x + z + 2.0f;
        break;
    case kEdgeRight | kEdgeNear:
        a = step;
        c = -step;
        d = z - x + 1.0f;
        break;
    case kEdgeLeft | kEdgeFar:
        a = -step;
        c = step;
        d = x - z + 1.0f;
        break;
    case kEdgeRight | kEdgeFar:
        a = step;
        c = step;
        d = -(x + z);
        break;
    // With just a diagonal neighbour open, the two ramps are added and 1 is taken off: the value
    // is 1 at the touching corner, 0 at the two corners beside it and -1 at the opposite one.
    case kEdgeCornerLeftFar:
        a = -step;
        c = step;
        d = x - z;
        break;
    case kEdgeCornerRightFar:
        a = step;
        c = step;
        d = -x - z - 1.0f;
        break;
    case kEdgeCornerRightNear:
        a = step;
        c = -step;
        d = z - x;
        break;
    case kEdgeCornerLeftNear:
        a = -step;
        c = -step;
        d = x + z + 1.0f;
        break;
    default:
        break; // closed, open, opposite sides, three or four sides
    }
    plane[0] = a;
    plane[1] = 0.0f;
    plane[2] = c;
    plane[3] = d;
}

void GTerrain::CheckSize(int width, int height, int fineScale)
{
    if (width <= 0 || height <= 0 || width > kMaxTerrainCells || height > kMaxTerrainCells)
        throw GError::Formatted("Terrain size out of range (%dx%d; 16 to %d cells a side)", width, height,
                                kMaxTerrainCells);
    // Whole parcels are required so that the divisions in SetSizes leave no remainder and no strip
    // of cells ends up without a parcel.
    if (width % kParcelCells != 0 || height % kParcelCells != 0)
        throw GError::Formatted("Plane should be multiple of parcels (%dx%d)", width, height);
    if (fineScale < 1 || fineScale > 16)
        throw GError::Formatted("Terrain fine scale out of range (%d)", fineScale);
    // The fine cell-flag grid has a byte per sub-cell (the world keeps a
    // second one of the same size): the largest map at the finest scale
    // would need a gigabyte for each.
    const int64 fine = int64(width) * fineScale * int64(height) * fineScale;
    // The product is formed in 64 bits, as four int factors could overflow before the comparison.
    if (fine > kMaxFineCells)
        throw GError::Formatted("Terrain fine grid too large (%dx%d sub-cells; at most %lld)", width * fineScale,
                                height * fineScale, static_cast<long long>(kMaxFineCells));
}

GTerrain::GTerrain(GTerrainSite& site, int width, int height, int fineScale, const GTerrainGrids* grids)
    : Site(site), PatchIndices(GTerrainPatchIndices::Get()), RenderSite(site.GetRenderSite())
{
    CheckSize(width, height, fineScale);
    // FineScale has to be stored before SetSizes, which multiplies by it, and the sizes have to be
    // set before CheckGridSizes compares the grids with them.
    FineScale = fineScale;
    SetSizes(width, height);
    if (grids != nullptr)
    {
        CheckGridSizes(grids->Heights, grids->FineHeights, grids->Colours, grids->Layers, grids->Tiles,
                       grids->WaterLevels, grids->FineCellFlags);
        // Making grids of the map's size only for the world's to replace
        // them (the colours filled white, every page written) grew faster
        // than the map's area.
        Heights = grids->Heights;
        FineHeights = grids->FineHeights;
        Colours = grids->Colours;
        Layers = grids->Layers;
        WaterLevels = grids->WaterLevels;
        FineCellFlags = grids->FineCellFlags;
        // Normals are derived, so the caller's grids hold none; the full dirty rectangle set
        // further down makes the first Refresh fill them.
        Normals.Resize(Width + 1, Height + 1, 0, 0, true, 0);
    }
    else
        SizeGrids(0, 0);
    Parcels.Resize(ParcelsX, ParcelsZ, 0, 0, true, 0);
    InitParcels();
    Tiles.Resize(ParcelsX, ParcelsZ, 0, 0, true, 0);
    // The outer ring of parcels is border, the rest open; the variation
    // rows are drawn in this order so a map looks the same every time.
    for (int px = 0; px < ParcelsX; ++px)
        for (int pz = 0; pz < ParcelsZ; ++pz)
        {
            GTile& tile = Tiles(px, pz);
            const bool ring = px == 0 || px == ParcelsX - 1 || pz == 0 || pz == ParcelsZ - 1;
            tile.Flags = ring ? kTileBorder : kTileOpen;
            tile.Variation = DrawVariation();
            tile.Value = -1;
        }
    // Reads the ring just written. On a map of 4 x 4 parcels, parcel (1, 0) gets kEdgeFar, while
    // (0, 0) has no open side and gets kEdgeCornerRightFar from the open parcel (1, 1).
    BuildEdgeKinds();
    // The offsets lie in [-0.5, 0.5) cell, the angle in [0, 2 pi) and the scale in [1, 1.5). The
    // four calls per entry share one random sequence with the tile variations, so adding or moving
    // a GRand() call changes how every map looks.
    FloraJitter.resize(kFloraJitterCount);
    for (FloraJitterEntry& entry : FloraJitter)
    {
        entry.Dx = float(GRand()) / 32768.0f - 0.5f;
        entry.Dz = float(GRand()) / 32768.0f - 0.5f;
        entry.Angle = float(GRand()) / 32768.0f * 6.2831855f;
        entry.Scale = float(GRand()) / 32768.0f * 0.5f + 1.0f;
    }
    InvalidateLodMap();
    for (GMatrix3& base : FloraBase)
        base.SetIdentity();
    ReleaseParcelData();
    CreatePatchBuffers();
    CellFlagOverlay = std::make_unique<GBlockMapParcel>(
        *this, FineScale, RenderSite != nullptr ? &RenderSite->GetBufferTable() : nullptr);
    // The world's tiles come in last, as SetGrids after creation gave them:
    // the edge kinds stay those of the fresh border ring, and the tiles'
    // variations are drawn as before (the flora's jitter follows them).
    if (grids != nullptr)
        Tiles = grids->Tiles;
}

// The site and its render site are still called here for times, materials and textures, so both
// must be alive. Handles are set to 0 even when there is no render site to release them through.
GTerrain::~GTerrain()
{
    GLogger::Message(0, "GTerrain::~GTerrain(): PhysX ReleaseActor...");
    const double start = Site.GetTime();
    ReleaseActors();
    GLogger::Message(0, "GTerrain::~GTerrain(): PhysX ReleaseActor: done in %.1f ms.",
                     (Site.GetTime() - start) * 1000.0);
    if (LodMaterial != 0 && RenderSite != nullptr)
        RenderSite->GetMaterialTable().ReleaseMaterial(LodMaterial);
    LodMaterial = 0;
    ClearDecals();
    ReleaseLayerMaterials();
    ReleaseFloraModels();
    ReleaseParcelData();
    DestroyPatchBuffers();
    CellFlagOverlay.reset();
    if (SketchTexture != 0 && RenderSite != nullptr)
        RenderSite->GetTextureTable().ReleaseTexture(SketchTexture);
    SketchTexture = 0;
    DestroySurfaceFeatures();
}

// Needs FineScale already set and a size that passed CheckSize. For 64 x 32 cells at fine scale 2
// it gives 128 x 64 sub-cells, 65 vertices per row and 4 x 2 parcels.
void GTerrain::SetSizes(int width, int height)
{
    Width = width;
    Height = height;
    FineWidth = width * FineScale;
    FineHeight = height * FineScale;
    VerticesPerRow = width + 1;
    CellCount = width * height;
    ParcelsX = width / kParcelCells;
    ParcelsZ = height / kParcelCells;
    ParcelCount = ParcelsX * ParcelsZ;
}

// The offset is in cells and is scaled to the density of each grid: a move by 16 cells shifts the
// vertex grids by 16, the fine heights by 32 and the cell flags by 16 * FineScale. New colours are
// filled with 0xFF bytes, everything else with 0.
void GTerrain::SizeGrids(int offsetX, int offsetZ)
{
    const int vw = Width + 1;
    const int vh = Height + 1;
    Heights.Resize(vw, vh, offsetX, offsetZ, true, 0);
    FineHeights.Resize(2 * Width + 1, 2 * Height + 1, 2 * offsetX, 2 * offsetZ, true, 0);
    Layers.Resize(vw, vh, offsetX, offsetZ, true, 0);
    Colours.Resize(vw, vh, offsetX, offsetZ, true, 0xFF);
    Normals.Resize(vw, vh, offsetX, offsetZ, true, 0);
    WaterLevels.Resize(vw, vh, offsetX, offsetZ, true, 0);
    FineCellFlags.Resize(FineWidth, FineHeight, FineScale * offsetX, FineScale * offsetZ, true, 0);
}

void GTerrain::InitParcels()
{
    for (int pz = 0; pz < ParcelsZ; ++pz)
        for (int px = 0; px < ParcelsX; ++px)
            Parcels(px, pz) = GParcelInfo();
}

namespace
{
template <typename G> void CheckGrid(const G& grid, int width, int height, const char* name)
{
    if (grid.GetWidth() != width || grid.GetHeight() != height || grid.IsEmpty())
        throw GError::Formatted("Terrain %s grid is %dx%d, expected %dx%d", name, grid.GetWidth(),
                                grid.GetHeight(), width, height);
}
} // namespace

// Replaces the source grids without marking anything dirty or touching the edge kinds, so the
// derived data stays as it was until the caller invalidates and refreshes, and calls
// BuildEdgeKinds for new tiles.
void GTerrain::SetGrids(const GField<float>& heights, const GField<float>& fineHeights,
                        const GField<uint32>& colours, const GLayerWeightGrid& layers,
                        const GField<GTile>& tiles, const GField<float>& waterLevels,
                        const GField<uint8>& fineCellFlags)
{
    // Runs before the first assignment, so a mismatch throws while all the old grids are still in
    // place.
    CheckGridSizes(heights, fineHeights, colours, layers, tiles, waterLevels, fineCellFlags);
    Heights = heights;
    FineHeights = fineHeights;
    Colours = colours;
    Layers = layers;
    Tiles = tiles;
    WaterLevels = waterLevels;
    FineCellFlags = fineCellFlags;
}

void GTerrain::CheckGridSizes(const GField<float>& heights, const GField<float>& fineHeights,
                              const GField<uint32>& colours, const GLayerWeightGrid& layers,
                              const GField<GTile>& tiles, const GField<float>& waterLevels,
                              const GField<uint8>& fineCellFlags) const
{
    // Every query indexes these grids by the terrain's size: a grid of
    // another size would be read past its end.
    const int vw = Width + 1;
    const int vh = Height + 1;
    CheckGrid(heights, vw, vh, "height");
    CheckGrid(fineHeights, 2 * Width + 1, 2 * Height + 1, "fine height");
    CheckGrid(colours, vw, vh, "colour");
    CheckGrid(layers, vw, vh, "layer");
    CheckGrid(tiles, ParcelsX, ParcelsZ, "tile");
    CheckGrid(waterLevels, vw, vh, "water level");
    // An empty flag grid is accepted as a map without cell flags; SetCellFlagOverlay keeps the
    // overlay off in that case.
    if (!fineCellFlags.IsEmpty())
        CheckGrid(fineCellFlags, FineWidth, FineHeight, "fine cell flag");
}

// The loads give one reference per variant, and each table row takes its own on top. The load
// references are dropped at the end, leaving the rows as the owners.
void GTerrain::SetLayerMaterial(int tileLayer, const char* name)
{
    if (tileLayer < 0 || tileLayer >= kTileLayers)
        throw GError::Formatted("Terrain tile layer out of range (%d)", tileLayer);
    constexpr int kMaxVariants = 6;
    uint32 variants[kMaxVariants];
    int count = 0;
    if (name != nullptr && name[0] != '\0')
        for (int i = 1; i <= kMaxVariants; ++i)
        {
            char file[512];
            GFormat(file, int(sizeof file), "%s_%d.mat", name, i);
            const uint32 material = file[0] != '\0' ? Site.LoadMaterial(file) : 0;
            // Numbering must have no gaps: if _3 fails to load, _4 is not tried and two variants
            // remain.
            if (material == 0)
                break;
            variants[count++] = material;
        }
    for (int row = 0; row < kLayerVariations; ++row)
    {
        const uint32 old = LayerMaterialTable[row][tileLayer];
        uint32 material;
        if (count > 0)
        {
            // Round robin over the rows: with 3 variants, rows 0 to 4 get variants 0, 1, 2, 0, 1.
            material = variants[row % count];
            Site.AddMaterialRef(material);
        }
        else
            material = Site.GetDefaultMaterial();
        LayerMaterialTable[row][tileLayer] = material;
        // The old material is released after the new one is referenced, so setting the same
        // material again does not drop its last reference in between.
        if (old != 0)
            Site.ReleaseMaterial(old);
    }
    for (int i = 0; i < count; ++i)
        Site.ReleaseMaterial(variants[i]);
    InvalidateLodMap();
}

// Zeroing each entry makes a second call release nothing.
void GTerrain::ReleaseLayerMaterials()
{
    for (auto& row : LayerMaterialTable)
        for (uint32& material : row)
        {
            if (material != 0)
                Site.ReleaseMaterial(material);
            material = 0;
        }
}

// Stores the flags without marking anything dirty; a parcel's LayerUsed follows when RefreshParcel
// next runs for it.
void GTerrain::SetLayerFlags(int layer, int flags)
{
    if (layer < 0 || layer >= kWeightedLayers)
        throw GError::Formatted("Terrain layer out of range (%d)", layer);
    LayerFlags[layer] = flags;
}

// Coordinates are vertices with the upper ends excluded, so the limit is Width + 1: a row has one
// vertex more than it has cells.
void GTerrain::InvalidateRect(int x0, int z0, int x1, int z1)
{
    if (x0 < 0)
        x0 = 0;
    if (z0 < 0)
        z0 = 0;
    if (x1 > Width + 1)
        x1 = Width + 1;
    if (z1 > Height + 1)
        z1 = Height + 1;
    // An empty or reversed rectangle marks nothing.
    if (x1 <= x0 || z1 <= z0)
        return;
    // The pending area is a single bounding box. Marking [0, 4) and then [40, 44) on both axes
    // leaves [0, 44), so distant small edits between two refreshes cost a rebuild of all that lies
    // between them.
    if (DirtyPending)
    {
        if (x0 < DirtyX0)
            DirtyX0 = x0;
        if (z0 < DirtyZ0)
            DirtyZ0 = z0;
        if (x1 > DirtyX1)
            DirtyX1 = x1;
        if (z1 > DirtyZ1)
            DirtyZ1 = z1;
    }
    else
    {
        DirtyPending = true;
        DirtyX0 = x0;
        DirtyZ0 = z0;
        DirtyX1 = x1;
        DirtyZ1 = z1;
    }
    // Each accepted change restarts the wait that Update observes before it redraws the LOD map; a
    // rectangle that clips to nothing returns earlier and does not.
    LodStamp = Site.GetTime();
}

void GTerrain::InvalidateLodMap()
{
    DirtyPending = true;
    DirtyX0 = 0;
    DirtyZ0 = 0;
    DirtyX1 = Width + 1;
    DirtyZ1 = Height + 1;
    LodStamp = Site.GetTime();
}

// The outputs are written even when nothing is pending and then hold the last rectangle, so the
// return value has to be tested first.
bool GTerrain::GetDirtyRect(int& x0, int& z0, int& x1, int& z1) const
{
    x0 = DirtyX0;
    z0 = DirtyZ0;
    x1 = DirtyX1;
    z1 = DirtyZ1;
    return DirtyPending;
}

void GTerrain::Refresh()
{
    // Roads come before the test of DirtyPending, so parcels they mark while being built are
    // handled in this same call.
    if (Features != nullptr)
        Features->RebuildDirtyRoads();
    if (!DirtyPending)
        return;
    // Cleared before the work starts: anything invalidated during the rebuild begins a new
    // rectangle for the next Refresh instead of being lost.
    DirtyPending = false;
    int x0 = DirtyX0, z0 = DirtyZ0, x1 = DirtyX1, z1 = DirtyZ1;
    // One more vertex on every side: a height change moves the normals of
    // its neighbours too.
    if (x0 > 0)
        --x0;
    // x1 is exclusive and may reach Width + 1, so it grows only while it is at most Width. A
    // change at vertex 16 alone, [16, 17), becomes [15, 18) and so refreshes parcels 0 and 1,
    // which share that column.
    if (Width >= x1)
        ++x1;
    if (z0 > 0)
        --z0;
    if (Height >= z1)
        ++z1;
    RefreshNormals(x0, z0, x1, z1);
    // The last vertex column belongs to the last parcel; a rectangle that
    // reaches it must not reach a parcel past the end.
    const int px1 = x1 / kParcelCells < ParcelsX - 1 ? x1 / kParcelCells : ParcelsX - 1;
    const int pz1 = z1 / kParcelCells < ParcelsZ - 1 ? z1 / kParcelCells : ParcelsZ - 1;
    for (int pz = z0 / kParcelCells; pz <= pz1; ++pz)
        for (int px = x0 / kParcelCells; px <= px1; ++px)
            RefreshParcel(px, pz);
}

// Takes the slope from the heights of the neighbouring vertices: halved differences across two
// cells inside the map, one-sided differences at the border, where a neighbour is missing. The
// upper ends are excluded and must not pass Width + 1 and Height + 1.
void GTerrain::RefreshNormals(int x0, int z0, int x1, int z1)
{
    const float* h = Heights.GetData();
    const int row = VerticesPerRow;
    for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x)
        {
            const float* v = h + z * row + x;
            float nx, nz;
            if (x == 0)
                nx = v[0] - v[1];
            else if (x == Width)
                nx = v[-1] - v[0];
            else
                nx = (v[-1] - v[1]) * 0.5f;
            if (z == 0)
                nz = v[0] - v[row];
            else if (z == Height)
                nz = v[-row] - v[0];
            else
                nz = (v[-row] - v[row]) * 0.5f;
            // With 1 as the upward part, the normal leans away from rising ground: neighbours of
            // height 2 on the left and 4 on the right give nx = -1, a tilt of 45 degrees towards
            // -x.
            GVector3 normal(nx, 1.0f, nz);
            normal.Normalize();
            Normals(x, z) = normal;
        }
}

void GTerrain::RefreshParcel(int px, int pz)
{
    float lowest = kFar;
    float highest = -kFar;
    uint8 used[kWeightedLayers] = {};
    // Both ends are included, 17 x 17 vertices, because the border vertices belong to the
    // neighbouring parcel as well.
    for (int z = pz * kParcelCells; z <= (pz + 1) * kParcelCells; ++z)
        for (int x = px * kParcelCells; x <= (px + 1) * kParcelCells; ++x)
        {
            const float h = Heights(x, z);
            if (h < lowest)
                lowest = h;
            if (h > highest)
                highest = h;
            const float w = WaterLevels(x, z);
            // Water can raise the upper bound but does not lower the lower one, which stays that
            // of the ground.
            if (w > highest)
                highest = w;
            for (int l = 0; l < kWeightedLayers; ++l)
                used[l] |= Layers.At(x, z, l);
        }
    GParcelInfo& parcel = Parcels(px, pz);
    parcel.MinHeight = lowest;
    parcel.MaxHeight = highest + kParcelMargin;
    // The centre uses the heights without the margin: a lowest of 10 and a highest of 20 give
    // MaxHeight 22 but a centre height of 15.
    parcel.Center =
        GVector3(float(px * kParcelCells + 8), (lowest + highest) / 2.0f, float(pz * kParcelCells + 8));
    for (int l = 0; l < kWeightedLayers; ++l)
        parcel.LayerUsed[l] = (LayerFlags[l] & kLayerFlagNotUsed) != 0 || used[l] == 0 ? 0 : 1;
    // Comes last, when the parcel's bounds and layer use, and the normals of the whole dirty
    // rectangle, are up to date.
    RebuildParcelBlocks(px, pz);
}

// Classifies every parcel by its open neighbours and stores the matching fade plane. EdgeCorners
// is rebuilt from empty on each call, so repeated calls do not pile up entries.
void GTerrain::BuildEdgeKinds()
{
    EdgeCorners.Clear();
    // Positions off the map count as not open, so parcels on the rim need no checks of their own.
    auto open = [this](int px, int pz)
    { return px >= 0 && px < ParcelsX && pz >= 0 && pz < ParcelsZ && IsTileOpen(Tiles(px, pz)); };
    for (int px = 0; px < ParcelsX; ++px)
        for (int pz = 0; pz < ParcelsZ; ++pz)
        {
            GParcelInfo& parcel = Parcels(px, pz);
            const GTile& tile = Tiles(px, pz);
            uint32 kind = kEdgeClosed;
            if (IsTileOpen(tile))
                kind = kEdgeOpen;
            else if ((tile.Flags & (kTileOpen | kTileBorder | kTileDisabledSector)) != 0)
            {
                if (open(px - 1, pz))
                    kind |= kEdgeLeft;
                if (open(px + 1, pz))
                    kind |= kEdgeRight;
                if (open(px, pz - 1))
                    kind |= kEdgeNear;
                if (open(px, pz + 1))
                    kind |= kEdgeFar;
                // Diagonals matter only when no side is open. The first open one in this order
                // wins, so a parcel between two open diagonals fades towards one of them.
                if (kind == kEdgeClosed)
                {
                    if (open(px - 1, pz - 1))
                        kind = kEdgeCornerLeftNear;
                    else if (open(px - 1, pz + 1))
                        kind = kEdgeCornerLeftFar;
                    else if (open(px + 1, pz - 1))
                        kind = kEdgeCornerRightNear;
                    else if (open(px + 1, pz + 1))
                        kind = kEdgeCornerRightFar;
                    if (kind != kEdgeClosed)
                        EdgeCorners.Add(GVector2(float(px) + 0.5f, float(pz) + 0.5f));
                }
            }
            parcel.EdgeKind = kind;
            GetEdgeFadePlaneOfKind(kind, px, pz, parcel.EdgeFadePlane);
        }
}

void GTerrain::Resize(int offsetX, int offsetZ, int newWidth, int newHeight)
{
    // Both range checks stand before the first change, so a throw leaves the terrain as it was.
    CheckSize(newWidth, newHeight, FineScale);
    if (offsetX < -kMaxTerrainCells || offsetX > kMaxTerrainCells || offsetZ < -kMaxTerrainCells ||
        offsetZ > kMaxTerrainCells)
        throw GError::Formatted("Terrain offset out of range (%d, %d)", offsetX, offsetZ);
    // The blocks and flora of the old parcels go first: they point into the
    // old grids.
    for (auto& blocks : ParcelBlocks)
        blocks.reset();
    SetSizes(newWidth, newHeight);
    SizeGrids(offsetX, offsetZ);
    // The division drops the remainder: an offset of 24 moves the vertices by 24 cells but the
    // parcels by 1, or 16 cells. Only offsets that are multiples of 16 keep the two aligned.
    const int parcelOffsetX = offsetX / kParcelCells;
    const int parcelOffsetZ = offsetZ / kParcelCells;
    Parcels.Resize(ParcelsX, ParcelsZ, parcelOffsetX, parcelOffsetZ, true, 0);
    // Built in a separate grid because Tiles, still in the old layout, is the source of the copy
    // below.
    GField<GTile> tiles;
    tiles.Resize(ParcelsX, ParcelsZ, 0, 0, true, 0);
    for (int px = 0; px < ParcelsX; ++px)
        for (int pz = 0; pz < ParcelsZ; ++pz)
        {
            // Every tile draws a variation, even those the copy then overwrites, so the count of
            // random numbers used depends on the new size alone.
            tiles(px, pz).Variation = DrawVariation();
            tiles(px, pz).Value = -1;
        }
    // The block is clipped to both grids; a negative offset shortens it.
    tiles.CopyRect(parcelOffsetX, parcelOffsetZ, 2 * kMaxTerrainCells, 2 * kMaxTerrainCells, Tiles, 0, 0);
    Tiles = tiles;
    for (int pz = 0; pz < ParcelsZ; ++pz)
        for (int px = 0; px < ParcelsX; ++px)
        {
            GParcelInfo& parcel = Parcels(px, pz);
            parcel.Visible = 1;
            // The widest possible bounds stand until Refresh measures the parcel; those moved over
            // from the old grid may no longer fit the ground.
            parcel.MinHeight = -kFar;
            parcel.MaxHeight = kFar;
        }
    // Per-parcel lists are indexed by pz * ParcelsX + px, and ParcelsX may have changed, so old
    // entries would be taken for other parcels.
    ReleaseParcelData();
    // A rectangle still pending from the old size may lie outside the new
    // grids: the whole new terrain is rebuilt instead.
    InvalidateLodMap();
}
