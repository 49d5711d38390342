#pragma once
// GTerrain: the height field of the current map. The scene creates it (one
// per scene) and the world hands it the map's grids with SetGrids, sharing
// their buffers; the terrain then keeps derived data (normals, per-parcel
// bounds, edge kinds), answers height, normal, water and cell-flag queries,
// culls its parcels for each view and builds the ground's collision in the
// scene's physics scene.
//
// Differences from the obvious:
// - Sizes from outside are checked before anything is allocated: the
//   constructor, Resize and SetGrids throw GError with a clear message for
//   a size that is not a positive multiple of 16 up to kMaxTerrainCells, a
//   fine cell-flag grid above kMaxFineCells, or a grid whose size does not
//   match the terrain. A bad map never stops the
//   program.
// - Float queries take NaN positions as outside; GetWaterHeight at the last
//   half cell reads the last written column and row, not the vertex row
//   SetWaterHeight never writes.
// - Refresh stops its parcel loop at the last parcel.
// - Collision takes a height that is not finite as 0, so a damaged height
//   grid cannot make cooking fail.
// - The queries run in single precision in a fixed order of operations
//   (the game logic asks them in lock step on every machine).
//
// Main thread only.

#include <memory>
#include <vector>

#include "core/geometry/Bounds.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Field.h"
#include "engine/terrain/BlockMapParcel.h"
#include "engine/terrain/Flora.h"
#include "engine/terrain/ParcelBlocks.h"
#include "engine/terrain/Roads.h"
#include "engine/terrain/TerrainGrids.h"
#include "engine/terrain/TerrainIndices.h"
#include "engine/terrain/TerrainRenderSite.h"
#include "engine/terrain/TerrainTypes.h"
#include "engine/terrain/SurfaceFeatureTypes.h"
#include "platform/Types.h"

namespace Platform
{
class GPhysicsActor;
class GPhysicsTriangleMesh;
} // namespace Platform

class GIViewport;
class GViewport;

// The whole vertex grid as a plain triangle mesh, scaled by 1.5 (the
// factor its user expects).
struct GTerrainCollisionMesh
{
    struct Triangle
    {
        uint32 Index[3];
        uint32 Extra[5]; // always 0
    };
    GArray<GVector3> Points;
    GArray<Triangle> Triangles;
};

class GITerrain
{
public:
    // Declaration order follows the interface's slot order.
    virtual void SetGrids(const GField<float>& heights, const GField<float>& fineHeights,
                          const GField<uint32>& colours, const GLayerWeightGrid& layers,
                          const GField<GTile>& tiles, const GField<float>& waterLevels,
                          const GField<uint8>& fineCellFlags) = 0;
    virtual void SetLayerMaterial(int tileLayer, const char* name) = 0;
    virtual void SetRenderFlags(uint32 flags) = 0;
    virtual uint32 GetRenderFlags() const = 0;
    virtual void InvalidateRect(int x0, int z0, int x1, int z1) = 0;
    virtual void Refresh() = 0;
    virtual void SetLayerFlags(int layer, int flags) = 0;
    virtual GTerrainCollisionMesh* BuildCollisionMesh() = 0;
    virtual void Resize(int offsetX, int offsetZ, int newWidth, int newHeight) = 0;
    virtual void SetAuxFlag(bool value) = 0;
    virtual bool GetAuxFlag() const = 0;
    virtual bool IsVertexOnMap(int x, int z) const = 0;
    virtual bool IsCellInDrawnParcel(int x, int z) const = 0;
    virtual void BuildEdgeKinds() = 0;
    virtual void SetDrawWholeMap(bool value) = 0;
    virtual const GArray<GVector2>& GetEdgeCorners() const = 0;
    virtual void UpdatePhysics() = 0;

protected:
    ~GITerrain() = default;
};

class GTerrain final : public GITerrain, public GTerrainFeatures
{
public:
    // Throws GError when the size is not a positive multiple of 16 up to
    // kMaxTerrainCells, fineScale is not 1..16 or the fine grid would hold
    // more than kMaxFineCells sub-cells. The site, and the
    // physics scene it gives, must outlive the terrain.
    // With grids (the world's), the terrain shares them from the start, as
    // SetGrids would right after: it makes no grid of its own that they
    // replace. Throws GError, making nothing, when one's size does not match.
    GTerrain(GTerrainSite& site, int width, int height, int fineScale, const GTerrainGrids* grids = nullptr);
    virtual ~GTerrain();
    GTerrain(const GTerrain&) = delete;
    GTerrain& operator=(const GTerrain&) = delete;

    // The size check of the constructor and Resize, without building: a
    // map loader may call it to refuse a map early.
    // A fine scale above 1 also bounds the fine cell-flag grid.
    static void CheckSize(int width, int height, int fineScale = 1);

    // --- construction and grids ---
    // Shares the world's grids. Throws GError, changing nothing, when a
    // grid's size does not match the terrain (fine cell flags may be empty).
    void SetGrids(const GField<float>& heights, const GField<float>& fineHeights,
                  const GField<uint32>& colours, const GLayerWeightGrid& layers,
                  const GField<GTile>& tiles, const GField<float>& waterLevels,
                  const GField<uint8>& fineCellFlags) override;
    // Loads name + "_1.mat" .. "_6.mat" (to the first that fails) into the
    // rows of the tile layer's column, round robin; without a name or a
    // variant, every row gets the default material. Marks all dirty.
    void SetLayerMaterial(int tileLayer, const char* name) override;
    void SetRenderFlags(uint32 flags) override;
    uint32 GetRenderFlags() const override { return RenderFlags; }
    // Marks vertices [x0, x1) x [z0, z1) dirty (clamped to the grid).
    void InvalidateRect(int x0, int z0, int x1, int z1) override;
    // The whole terrain dirty.
    void InvalidateLodMap();
    // Rebuilds normals, parcel bounds and layer use of the dirty rectangle.
    void Refresh() override;
    void SetLayerFlags(int layer, int flags) override;
    GTerrainCollisionMesh* BuildCollisionMesh() override;
    // A new size with the old content moved by the offset (in cells; the
    // parcel grids move by offset / 16). BuildEdgeKinds must follow. Throws
    // GError, changing nothing, for a bad size.
    void Resize(int offsetX, int offsetZ, int newWidth, int newHeight) override;
    void SetAuxFlag(bool value) override { AuxFlag = value; }
    bool GetAuxFlag() const override { return AuxFlag; }
    void BuildEdgeKinds() override;
    void SetDrawWholeMap(bool value) override { DrawWholeMap = value; }
    const GArray<GVector2>& GetEdgeCorners() const override { return EdgeCorners; }

    // --- queries (single precision, fixed order of operations) ---
    float GetVertexHeight(int x, int z) const;
    float GetHeight(float x, float z) const;
    float GetTriangleHeight(float x, float z) const;
    float GetFineHeight(float x, float z) const;
    float GetFineHeightBilinear(float x, float z) const;
    GVector3 GetVertexNormal(int x, int z) const;
    GVector3 GetNormal(float x, float z) const;
    void SetWaterHeight(int x, int z, float h);
    float GetWaterHeight(float x, float z) const;
    // The edge-fade plane for a position; false when the position needs no
    // fading (an open parcel, and with borrow all its neighbours open).
    bool GetEdgeFadePlane(float plane[4], const GVector3& position, bool borrow) const;
    uint8 GetCellFlags(float x, float z) const;
    bool TestCellFlags(float x, float z, uint8 mask) const;
    bool IsVertexOnMap(int x, int z) const override;
    bool IsCellInDrawnParcel(int x, int z) const override;
    bool IsParcelVisibleAt(float x, float z) const;

    // --- culling ---
    // Visible, Far and SeamMask of every parcel for a camera and frustum
    // (inside where a x + b y + c z + d <= 0).
    void CullParcels(GIViewport& viewport, const GArray<GPlane>& planes);
    void CullParcels(const GVector3& camera, const GArray<GPlane>& planes);
    void SaveParcelVisibility();
    void RestoreParcelVisibility();
    void MarkAllParcelsVisible();
    // Saves the visibility and returns the lowest MinHeight of the visible
    // parcels (0 when none is visible).
    float GetLowestVisibleParcelLevel();

    // --- drawing (TerrainRender.cpp) ---
    // Mode 0 normal, 1 shadow buffer, 2 distance buffer; any other mode
    // stops the program. Nothing without a render site.
    void Render(GViewport& viewport, int mode);
    // After the opaque geometry: the layer-2 dynamic decals and the strips
    // in the normal pass; nothing in the others.
    void RenderLayer2(GViewport& viewport, int mode);
    // An external per-vertex byte grid (the vertex grid's layout) drawn over
    // the ground, or null; the caller keeps it alive while it is set.
    void SetOverlayGrid(const uint8* grid) { OverlayGrid = grid; }
    void SetOverlayInverted(bool inverted) { OverlayInverted = inverted; }
    // On only when asked and the fine cell-flag grid is not empty.
    void SetCellFlagOverlay(bool on) { CellFlagOverlayOn = on && !FineCellFlags.IsEmpty(); }
    bool IsCellFlagOverlayOn() const { return CellFlagOverlayOn; }
    // The ground features' code: the terrain's own (the default), another
    // (a test's fixture), or null for none.
    void SetFeatures(GTerrainFeatures* features) { Features = features; }
    GTerrainFeatures* GetFeatures() const { return Features; }
    // A parcel counts as drawn when visible and (DrawWholeMap ? its tile's
    // flags : its edge kind) is not zero; coarse when far while the LOD map
    // is current and far parcels may use it.
    bool IsParcelDrawn(int px, int pz) const;
    bool IsParcelCoarse(int px, int pz) const;
    // The parcel's blocks, null before its first refresh.
    GParcelBlocks* GetParcelBlocks(int px, int pz) const { return ParcelBlocks[size_t(pz * ParcelsX + px)].get(); }
    GTerrainRenderSite* GetRenderSite() const { return RenderSite; }
    GTerrainSite& GetSite() const { return Site; }
    // The patch index buffers uploaded at construction (0 without a render
    // site).
    struct PatchBuffers
    {
        uint32 Coarse = 0;
        uint32 Seam[16] = {};
        uint32 Full = 0;
        uint32 FineGrid = 0;
        uint32 Outline = 0;
        uint32 Edge = 0;
    };
    const PatchBuffers& GetPatchBuffers() const { return Buffers; }
    const GBlockMapParcel& GetCellFlagOverlay() const { return *CellFlagOverlay; }

    // --- level-of-detail map and sketch (TerrainLodMap.cpp) ---
    // Rebuilds the LOD map when auto-update is on and the last change is
    // at least 2 seconds old.
    void Update();
    void UpdateLodMap();
    uint32 GetLodMaterial() const { return LodMaterial; }
    // A TGA image padded to powers of two, the picture against the last
    // rows; a missing file leaves the old sketch with a warning.
    void LoadSketchTexture(const char* fileName);
    void SetSketchOffset(int x, int z)
    {
        SketchOffsetX = x;
        SketchOffsetZ = z;
    }
    void GetSketchOffset(int& x, int& z) const
    {
        x = SketchOffsetX;
        z = SketchOffsetZ;
    }
    // The sketch image padded to powers of two, the picture against the
    // last rows, the rest zero.
    static void PadSketchImage(const class GImage& image, class GImage& padded);
    uint32 GetSketchTexture() const { return SketchTexture; }
    int GetSketchWidth() const { return SketchWidth; }
    int GetSketchHeight() const { return SketchHeight; }

    // --- flora (Flora.cpp) ---
    // The model of a weighted layer: name + "_1.4dp", "_2.4dp" or "_4.4dp",
    // the first that loads, with that many instances per vertex; none
    // without a name.
    void SetFloraModel(int layer, const char* name, float loadArgument);
    void RenderFlora(GViewport& viewport);
    const GFloraKind& GetFloraKind(int layer) const { return FloraKinds[layer]; }
    const GFloraCache& GetFloraCache(int px, int pz, int layer) const
    {
        return FloraCaches[size_t((pz * ParcelsX + px) * kWeightedLayers + layer)];
    }
    int GetFloraQuadrant() const { return FloraQuadrant; }
    // The view quadrant of a camera's first angle (radians).
    static int FloraQuadrantOf(float yaw);
    // The parcel order of a flora pass for a quadrant and the camera's
    // parcel (px + pz * ParcelsX).
    void GetFloraParcelOrder(int quadrant, int cx, int cz, std::vector<int>& order) const;
    // Rebuilds one cache in the quadrant's vertex order.
    void BuildFloraCache(int px, int pz, int layer, int quadrant);

    // --- physics ---
    // Rebuilds the terrain's static bodies in the site's physics scene: one
    // height field, or one cooked mesh per 16 x 16-cell block when the
    // physics runs on hardware. Nothing without a physics scene.
    void UpdatePhysics() override;

    // --- roads and junctions (Roads.cpp, RoadJunctions.cpp) ---
    // Both live in plain heaps: an index is a slot number and 0 is a valid
    // road or junction. Create and Set store a description (copied) and
    // mark it for the next Refresh, which builds its parcel meshes; a
    // description a map must not hold is refused with GError before
    // anything changes (CheckRoad, CheckRoadJunction).
    int CreateRoad(const GArray<GRoadMaterial>& materials, int seed, const GArray<GRoadNodeRecord>& nodes,
                   float scale, uint32 flags);
    // An index not in use stops the program ("Invalid index specified.").
    void SetRoad(int road, const GArray<GRoadMaterial>& materials, int seed, const GArray<GRoadNodeRecord>& nodes,
                 float scale, uint32 flags);
    // Heights and normals of the built vertices from the current ground.
    void ReprojectRoad(int road);
    void DestroyRoad(int road);
    // Builds the road now; an index not in use stops the program.
    void UpdateRoad(int road);
    // Marks the parcels of the road's meshes dirty.
    void InvalidateRoadParcels(int road);
    int CreateRoadJunction(const GArray<GRoadMaterial>& materials, int seed, float x, float z, float dirX, float dirZ,
                           uint32 flags);
    // An index not in use is a warning and changes nothing.
    void SetRoadJunction(int junction, const GArray<GRoadMaterial>& materials, int seed, float x, float z,
                         float dirX, float dirZ, uint32 flags);
    void DestroyRoadJunction(int junction);
    // Builds the junction now; an index not in use is a warning.
    void UpdateRoadJunction(int junction);
    void InvalidateJunctionParcels(int junction);
    // Throw GError with the reason for a description that would hang or
    // break the build.
    static void CheckRoad(const GArray<GRoadMaterial>& materials, const GArray<GRoadNodeRecord>& nodes);
    static void CheckRoadJunction(const GArray<GRoadMaterial>& materials, float x, float z, float dirX, float dirZ);
    // Null when the slot is not in use.
    const GRoad* GetRoad(int road) const { return Roads.IsValidIndex(road) ? &Roads[road] : nullptr; }
    const GRoadJunction* GetRoadJunction(int junction) const
    {
        return Junctions.IsValidIndex(junction) ? &Junctions[junction] : nullptr;
    }
    // The parcel blocks' side (GTerrainFeatures).
    void RebuildDirtyRoads() override;
    void GetJunctionMeshes(int parcel, std::vector<GParcelMesh>& meshes) override;
    void GetRoadMeshes(int parcel, std::vector<GParcelMesh>& meshes) override;

private:
    void StoreRoad(GRoad& road, const GArray<GRoadMaterial>& materials, int seed, const GArray<GRoadNodeRecord>& nodes,
                   float scale, uint32 flags);
    void StoreRoadJunction(GRoadJunction& junction, const GArray<GRoadMaterial>& materials, int seed, float x,
                           float z, float dirX, float dirZ, uint32 flags);
    // Marks each record's parcel dirty; Clear also removes the records.
    void InvalidateParcelRecords(const GHeap<GRoadParcel>& parcels);
    void ClearRoadParcels(GHeap<GRoadParcel>& parcels);
    // A mesh vertex on the grid vertex (x, z): position, normal and colour.
    GVertexPNDT GroundVertex(int x, int z) const;
    void BuildRoadSections(GRoad& road);
    void BuildRoadMesh(GRoad& road, const GRoadSection& section);
    GHeap<GRoad> Roads;             // plain heap: slot 0 is a road
    GHeap<GRoadJunction> Junctions; // plain heap: slot 0 is a junction

public:
    // --- state ---
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    int GetFineScale() const { return FineScale; }
    int GetParcelsX() const { return ParcelsX; }
    int GetParcelsZ() const { return ParcelsZ; }
    int GetParcelCount() const { return ParcelCount; }
    GParcelInfo& GetParcel(int px, int pz) { return Parcels(px, pz); }
    const GParcelInfo& GetParcel(int px, int pz) const { return Parcels(px, pz); }
    const GField<float>& GetHeights() const { return Heights; }
    const GField<float>& GetFineHeights() const { return FineHeights; }
    const GField<uint32>& GetColours() const { return Colours; }
    const GLayerWeightGrid& GetLayers() const { return Layers; }
    const GField<GVector3>& GetNormals() const { return Normals; }
    const GField<float>& GetWaterLevels() const { return WaterLevels; }
    const GField<GTile>& GetTiles() const { return Tiles; }
    const GField<uint8>& GetFineCellFlags() const { return FineCellFlags; }
    bool GetDrawWholeMap() const { return DrawWholeMap; }
    int GetLayerFlags(int layer) const { return LayerFlags[layer]; }
    uint32 GetLayerMaterial(int variation, int tileLayer) const
    {
        return LayerMaterialTable[variation][tileLayer];
    }
    // The pending dirty rectangle; false when none is pending.
    bool GetDirtyRect(int& x0, int& z0, int& x1, int& z1) const;
    double GetLodStamp() const { return LodStamp; }
    // Placement jitter of flora, entry x + 128 z.
    struct FloraJitterEntry
    {
        float Dx, Dz, Angle, Scale;
    };
    const FloraJitterEntry& GetFloraJitter(int i) const { return FloraJitter[size_t(i)]; }
    static constexpr int kFloraJitterCount = 128 * 128;
    const GTerrainPatchIndices& GetPatchIndices() const { return PatchIndices; }
    int GetActorCount() const { return int(Actors.size()); }

    // --- surface features: static decals (Decals.cpp), dynamic decals
    // (DynamicDecals.cpp), tracks (Tracks.cpp), strips (DynamicStrips.cpp).
    // Invalid indices and handles are ignored (queries answer false or
    // null); a null material at creation of a dynamic decal, track or strip
    // stops the program. ---
    // Runs Refresh first, then adds the decal with a reference on the
    // material; marks its rectangle dirty. CreateDecal and UpdateDecal
    // throw GError, changing nothing, for a position off the map by more
    // than the terrain's reach (CheckDecal).
    GDecalIndex CreateDecal(uint32 material, int x, int z, int order, int dir);
    static void CheckDecal(int x, int z);
    void DestroyDecal(GDecalIndex index);
    // Both far edges included.
    bool IsPointInDecal(GDecalIndex index, float x, float z) const;
    void SetDecalSelected(GDecalIndex index, int selected);
    // Note the order of the arguments.
    void UpdateDecal(GDecalIndex index, int x, int order, int z, int dir);
    // Rectangles and outlines of every decal, nothing marked dirty (after a
    // render-flag change).
    void RebuildDecalOutlines();
    // Removes every decal and marks the whole terrain dirty.
    void ClearDecals();
    // The decal of a used slot, else null.
    const GDecalProp* GetDecal(GDecalIndex index) const;
    void GetStaticDecals(std::vector<GParcelDecal>& decals) override;

    GDynamicDecalHandle CreateDynamicDecal(uint32 material, float x, float z, const GDynamicDecalDesc& desc);
    void DestroyDynamicDecal(GDynamicDecalHandle handle);
    void SetDynamicDecalPosition(GDynamicDecalHandle handle, float x, float z);
    void SetDynamicDecalAngle(GDynamicDecalHandle handle, float angle);
    void SetDynamicDecalMaterial(GDynamicDecalHandle handle, uint32 material);
    void SetDynamicDecalAlpha(GDynamicDecalHandle handle, float alpha);
    void SetDynamicDecalColor(GDynamicDecalHandle handle, uint32 colour);
    void SetDynamicDecalSize(GDynamicDecalHandle handle, float size);
    const GDynamicDecalProp* GetDynamicDecal(GDynamicDecalHandle handle) const;
    // layer 0: the normal pass (ground and water); otherwise the second
    // layer pass (fine heights, decals placed on platforms).
    void RenderDynamicDecals(GViewport& viewport, int layer) override;
    // What RenderDynamicDecals draws for a layer: the selected decals
    // projected into batches (a decal too large for 16-bit indices, without
    // texture size or off the visible parcels is left out).
    void CollectDynamicDecals(int layer, std::vector<GDynamicDecalBatch>& batches);

    GTrackHandle CreateTrack(uint32 material, float minStep, float lifetime, float halfWidth, float halfWidth2,
                             GIModel* owner);
    void DestroyTrack(GTrackHandle handle);
    void AddTrackPoint(GTrackHandle handle, const GVector2& position, float angle);
    void ReleaseTrack(GTrackHandle handle);
    void DestroyReleasedTracks();
    const GTrackProp* GetTrack(GTrackHandle handle) const;
    // Drops the segments older than their lifetime; a released track left
    // empty is destroyed.
    void AgeTracks();
    // Ages the tracks and draws what is left, lit by the sun.
    void RenderTracks(GViewport& viewport) override;

    GStripIndex CreateDynamicStrip(uint32 material, const GVector2& position, uint32 colour,
                                   const GArray<GVector2>& points, float width, bool closed);
    void DestroyDynamicStrip(GStripIndex index);
    void SetDynamicStripPosition(GStripIndex index, const GVector2& position);
    void SetDynamicStripAngle(GStripIndex index, float angle);
    // Rebuilds the band; fewer than 2 points (3 closed) leave it as it was.
    // The width comes from the texture, not from the argument.
    void UpdateDynamicStrip(GStripIndex index, const GArray<GVector2>& points, float width, bool closed);
    const GDynamicStripProp* GetDynamicStrip(GStripIndex index) const;
    // Where a strip vertex lies this frame (x, z after the turn).
    GVector2 PlaceStripVertex(const GDynamicStripProp& strip, const GDynamicStripVertex& vertex) const;
    void RenderDynamicStrips(GViewport& viewport) override;

private:
    // Surface features: the decal rectangle and outline, and the release
    // of everything at destruction.
    void ComputeDecalRect(GDecalProp& decal);
    void InvalidateDecal(const GDecalProp& decal);
    bool AddDynamicDecalToBatch(GDynamicDecalProp& decal, bool layer2, float t, GDynamicDecalBatch& batch);
    void DestroySurfaceFeatures();
    GHeap<GDecalProp> Decals;
    GHandleHeap<GDynamicDecalProp, GHandleKind::DynamicDecal> DynamicDecals;
    GHeap<GDynamicStripProp> DynamicStrips;
    GHandleHeap<GTrackProp, GHandleKind::TerrainTrack> Tracks;

    // The size in cells and every size derived from it.
    void SetSizes(int width, int height);
    // Sizes every vertex and fine grid to the current size, the content
    // moved by the offset in cells.
    void SizeGrids(int offsetX, int offsetZ);
    // Throws GError when a grid's size does not match the terrain's.
    void CheckGridSizes(const GField<float>& heights, const GField<float>& fineHeights,
                        const GField<uint32>& colours, const GLayerWeightGrid& layers,
                        const GField<GTile>& tiles, const GField<float>& waterLevels,
                        const GField<uint8>& fineCellFlags) const;
    void InitParcels();
    void RefreshNormals(int x0, int z0, int x1, int z1);
    void RefreshParcel(int px, int pz);
    void ReleaseActors();
    void ReleaseLayerMaterials();
    // Drawing, step by step (TerrainRender.cpp).
    void CreatePatchBuffers();
    void DestroyPatchBuffers();
    void RebuildParcelBlocks(int px, int pz);
    void ReleaseParcelData();
    void RenderNormal(GViewport& viewport);
    void RenderShadow(GViewport& viewport);
    void RenderDistance(GViewport& viewport);
    void DrawPatch(int x0, int z0, bool useColours, uint32 colour, float uScale, float vScale, bool coarse,
                   uint32 seamMask);
    void DrawParcelLit(GViewport& viewport, int px, int pz, bool useColours, uint32 colour, float uScale,
                       float vScale);
    void OverlayBlock(GViewport& viewport);
    void DrawOverlayPatch(int x0, int z0);
    void DrawFineGrid(int x0, int z0, uint32 colour);
    void DrawParcelOutline(int x0, int z0, uint32 colour);
    void DrawEdgeLine(int x0, int z0, int side, uint32 colour);
    void ReleaseFloraModels();
    void DrawFloraInstances(GViewport& viewport, class GPModel& model,
                            const std::vector<GFloraInstance>& near, int lights);
    void AddHeightField(Platform::GPhysicsScene& scene);
    void AddBlockMeshes(Platform::GPhysicsScene& scene);
    void AddActor(Platform::GPhysicsActor* actor);
    float CollisionHeight(int x, int z) const;
    // The fine cell flags under (x, z); -1 outside the fine grid.
    int GetFineCellFlags(float x, float z) const;
    // Inside the cells of the grid; NaN is outside.
    bool IsInside(float x, float z) const
    {
        return x >= 0.0f && x < float(Width) && z >= 0.0f && z < float(Height);
    }

    GArray<GVector2> EdgeCorners;
    GTerrainSite& Site;
    int Width = 0;
    int Height = 0;
    int FineWidth = 0;
    int FineHeight = 0;
    int FineScale = 0;
    int VerticesPerRow = 0;
    int CellCount = 0;
    GField<float> Heights;
    GField<float> FineHeights;
    GLayerWeightGrid Layers;
    GField<uint32> Colours; // 0x00RRGGBB
    GField<GVector3> Normals;
    GField<float> WaterLevels;
    int ParcelsX = 0;
    int ParcelsZ = 0;
    int ParcelCount = 0;
    GField<GParcelInfo> Parcels;
    double LodStamp = 0.0;
    GField<GTile> Tiles;
    uint32 LayerMaterialTable[kLayerVariations][kTileLayers] = {};
    int LayerFlags[kWeightedLayers] = {};
    std::vector<FloraJitterEntry> FloraJitter;
    bool DirtyPending = false;
    int DirtyX0 = 0;
    int DirtyZ0 = 0;
    int DirtyX1 = 0;
    int DirtyZ1 = 0;
    uint32 RenderFlags = kDefaultRenderFlags;
    bool DrawWholeMap = false;
    GField<uint8> FineCellFlags;
    bool AuxFlag = true;
    const GTerrainPatchIndices& PatchIndices;
    GTerrainRenderSite* RenderSite = nullptr;
    GTerrainFeatures* Features = this;
    PatchBuffers Buffers;
    std::unique_ptr<GBlockMapParcel> CellFlagOverlay;
    bool CellFlagOverlayOn = false;
    const uint8* OverlayGrid = nullptr;
    bool OverlayInverted = false;
    // Per parcel (pz * ParcelsX + px): the blocks, and per layer the flora.
    std::vector<std::unique_ptr<GParcelBlocks>> ParcelBlocks;
    std::vector<GFloraCache> FloraCaches;
    GFloraKind FloraKinds[kWeightedLayers];
    // Per layer, the model's own transform before the instance's.
    GMatrix3 FloraBase[kWeightedLayers];
    int FloraQuadrant = -1;
    uint32 LodMaterial = 0;
    // While the LOD map draws itself no parcel may use it.
    bool DrawingLodMap = false;
    uint32 SketchTexture = 0;
    int SketchWidth = 0;
    int SketchHeight = 0;
    int SketchOffsetX = 0;
    int SketchOffsetZ = 0;
    std::vector<Platform::GPhysicsActor*> Actors;
    // The physics scene the actors live in (the scene must outlive them).
    Platform::GPhysicsScene* ActorScene = nullptr;
    // Cooked block meshes; released after the actors that use them.
    std::vector<Platform::GPhysicsTriangleMesh*> Meshes;
};
