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
//   a size that is not a positive multiple of 16 up to kMaxTerrainCells, or
//   a grid whose size does not match the terrain. A bad map never stops the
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

#include <vector>

#include "core/geometry/Bounds.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Field.h"
#include "engine/terrain/TerrainIndices.h"
#include "engine/terrain/TerrainTypes.h"
#include "platform/Types.h"

namespace Platform
{
class GPhysicsActor;
class GPhysicsTriangleMesh;
} // namespace Platform

class GIViewport;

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
                          const GField<uint32>& colours, const GField<GLayerWeights>& layers,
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

class GTerrain final : public GITerrain
{
public:
    // Throws GError when the size is not a positive multiple of 16 up to
    // kMaxTerrainCells, or fineScale is not 1..16. The site, and the
    // physics scene it gives, must outlive the terrain.
    GTerrain(GTerrainSite& site, int width, int height, int fineScale);
    virtual ~GTerrain();
    GTerrain(const GTerrain&) = delete;
    GTerrain& operator=(const GTerrain&) = delete;

    // The size check of the constructor and Resize, without building: a
    // map loader may call it to refuse a map early.
    static void CheckSize(int width, int height);

    // --- construction and grids ---
    // Shares the world's grids. Throws GError, changing nothing, when a
    // grid's size does not match the terrain (fine cell flags may be empty).
    void SetGrids(const GField<float>& heights, const GField<float>& fineHeights,
                  const GField<uint32>& colours, const GField<GLayerWeights>& layers,
                  const GField<GTile>& tiles, const GField<float>& waterLevels,
                  const GField<uint8>& fineCellFlags) override;
    // Loads name + "_1.mat" .. "_6.mat" (to the first that fails) into the
    // rows of the tile layer's column, round robin; without a name or a
    // variant, every row gets the default material. Marks all dirty.
    void SetLayerMaterial(int tileLayer, const char* name) override;
    void SetRenderFlags(uint32 flags) override { RenderFlags = flags; }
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

    // --- physics ---
    // Rebuilds the terrain's static bodies in the site's physics scene: one
    // height field, or one cooked mesh per 16 x 16-cell block when the
    // physics runs on hardware. Nothing without a physics scene.
    void UpdatePhysics() override;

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
    const GField<GLayerWeights>& GetLayers() const { return Layers; }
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

private:
    // The size in cells and every size derived from it.
    void SetSizes(int width, int height);
    // Sizes every vertex and fine grid to the current size, the content
    // moved by the offset in cells.
    void SizeGrids(int offsetX, int offsetZ);
    void InitParcels();
    void RefreshNormals(int x0, int z0, int x1, int z1);
    void RefreshParcel(int px, int pz);
    void ReleaseActors();
    void ReleaseLayerMaterials();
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
    GField<GLayerWeights> Layers;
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
    std::vector<Platform::GPhysicsActor*> Actors;
    // The physics scene the actors live in (the scene must outlive them).
    Platform::GPhysicsScene* ActorScene = nullptr;
    // Cooked block meshes; released after the actors that use them.
    std::vector<Platform::GPhysicsTriangleMesh*> Meshes;
};
