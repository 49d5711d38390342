#pragma once
// What the terrain's drawing needs from outside the terrain folder:
//
// - GTerrainRenderSite: the scene's render services (the engine's domain
//   objects the terrain draws with, light gathering, material preparation
//   per light, the overlay block, the scene fog, off-screen pictures). The
//   scene implements it; the terrain reaches it through
//   GTerrainSite::GetRenderSite, which is null for a terrain that never
//   draws (tests of the data model, tools that only query heights). The
//   terrain never holds the whole engine: each domain comes from its own
//   getter, options through the engine's interface.
// - GTerrainFeatures: the ground features laid on the parcels (static
//   decals, roads and junctions) and the moving ones projected anew each
//   frame (dynamic decals, tracks, strips). Their code fills this interface;
//   until it exists the terrain has none and draws none.
//
// Lights are addressed by their position in the list the last GatherLights
// made: the sun, when it reaches the box, is entry 0.

#include <functional>
#include <vector>

#include "core/geometry/Bounds.h"
#include "platform/Types.h"

class GBufferTable;
class GIEngine;
class GMaterialTable;
class GModelTable;
class GRenderQueue;
class GRenderTarget;
class GShaderRecords;
class GTextureTable;
class GViewport;
struct GRenderBlock;
namespace Platform
{
class GDevice;
}

// The 36-byte lit vertex: position, normal, diffuse colour 0xAARRGGBB, u, v.
struct GVertexPNDT
{
    float X, Y, Z;
    float NX, NY, NZ;
    uint32 Colour;
    float U, V;
};
static_assert(sizeof(GVertexPNDT) == 36, "the engine's PNDT format is 36 bytes");

// The line vertex: position and colour.
struct GVertexPD
{
    float X, Y, Z;
    uint32 Colour;
};
static_assert(sizeof(GVertexPD) == 16, "the engine's PD format is 16 bytes");

// The steps of a picture the terrain draws of itself into an off-screen
// target (the LOD map), called in this order by RenderOffscreen.
struct GTerrainOffscreenPass
{
    // The target's viewport, before the target is selected.
    std::function<void(GViewport&)> Aim;
    // The target selected, before the render starts.
    std::function<void()> Prepare;
    // The render started (skipped when another one runs), with the scene
    // fog, the fill mode and the shadow method off: clear, draw, flush.
    std::function<void(GViewport&)> Draw;
    // The target unselected and the options back, but for the mip-level
    // colouring, which stays off until the target is gone.
    std::function<void(GRenderTarget&)> Read;
};

class GTerrainRenderSite
{
public:
    // The engine's domain objects the terrain draws with.
    virtual GBufferTable& GetBufferTable() = 0;
    virtual GMaterialTable& GetMaterialTable() = 0;
    virtual GTextureTable& GetTextureTable() = 0;
    virtual GModelTable& GetModelTable() = 0;
    virtual GShaderRecords& GetShaderRecords() = 0;
    virtual GRenderQueue& GetRenderQueue() = 0;
    virtual Platform::GDevice& GetDevice() = 0;
    // The engine's option words, through its interface.
    virtual GIEngine& GetOptions() = 0;
    // The uniform scale of model nodes drawn straight from a prototype.
    virtual float GetModelScale() = 0;
    // Makes a square off-screen target of side pixels, runs the pass's
    // steps on it (the mip-level colouring off throughout) and destroys it.
    virtual void RenderOffscreen(uint32 side, const GTerrainOffscreenPass& pass) = 0;
    // Gathers the lights reaching the box, the sun first; their count.
    virtual int GatherLights(const GBox3& box) = 0;
    // Whether entry `light` of the last gathering is the sun's base pass.
    virtual bool IsBaseLight(int light) = 0;
    // A layer material for one light of the last gathering; blended asks
    // for the alpha-blended form (a layer drawn over lower ones).
    virtual void PrepareMaterial(GRenderBlock& block, uint32 material, GViewport& viewport, int light,
                                 bool blended) = 0;
    // The lit sketch pass of one texture for one light.
    virtual void PrepareSketch(GRenderBlock& block, uint32 texture, GViewport& viewport, int light) = 0;
    // The terrain's shadow-map pass.
    virtual void PrepareTerrainShadow(GRenderBlock& block, GViewport& viewport) = 0;
    // The coloured-vertex overlay block: fogged when the scene fog is on,
    // the projection's depth scale lowered by depthBias, alpha blended
    // without depth writes.
    virtual void PrepareOverlay(GRenderBlock& block, GViewport& viewport, float depthBias) = 0;
    // Flora for one light: texture in stage 0, low selects the per-vertex
    // shading path.
    virtual void PrepareFlora(GRenderBlock& block, GViewport& viewport, int light, uint32 texture, bool low) = 0;
    // The edge fade state of the material passes: on with a plane, or off.
    virtual void SetEdgeFade(bool on, const float plane[4]) = 0;
    // The scene fog for render blocks (off while the LOD map is drawn).
    virtual void SetSceneFog(bool on) = 0;

    // --- for the surface features ---
    // Gathers the sun alone (tracks are lit by the sun only); its count.
    virtual int GatherSunLight() { return 0; }
    // Gathers every light of the scene; their count.
    virtual int GatherAllLights() { return 0; }
    // An unlit decal pass: the material's diffuse texture in stage 0, the
    // scene fog, the blend of the texture's alpha kind, alpha mode 2
    // (reference 128), the projection's depth scale lowered by depthBias.
    virtual void PrepareUnlitDecal(GRenderBlock&, uint32, GViewport&, float) {}

protected:
    ~GTerrainRenderSite() = default;
};

// A static decal as the parcel blocks see it: covered cells X0 <= x < X1,
// Z0 <= z < Z1, one of eight orientations, stacking order (lower first).
struct GParcelDecal
{
    uint32 Material = 0;
    bool Opaque = false; // the material reports no alpha: hides the layers
    int Order = 0;
    int X0 = 0, Z0 = 0, X1 = 0, Z1 = 0;
    int Dir = 0;
    uint8 Selected = 0;
};

// One parcel's share of a road or junction mesh (vertex positions in
// terrain coordinates, a triangle list into them) with the material it is
// drawn with.
struct GParcelMesh
{
    uint32 Material = 0;
    const GVertexPNDT* Vertices = nullptr;
    int VertexCount = 0;
    const uint16* Indices = nullptr;
    int IndexCount = 0;
};

class GTerrainFeatures
{
public:
    // Rebuilds flagged junctions and then flagged roads (first step of the
    // terrain's Refresh).
    virtual void RebuildDirtyRoads() = 0;
    // Every used static decal, in slot order.
    virtual void GetStaticDecals(std::vector<GParcelDecal>& decals) = 0;
    // The junction and road meshes of a parcel (px + pz * ParcelsX), in slot
    // order; the pointers stay valid until the next rebuild.
    virtual void GetJunctionMeshes(int parcel, std::vector<GParcelMesh>& meshes) = 0;
    virtual void GetRoadMeshes(int parcel, std::vector<GParcelMesh>& meshes) = 0;
    // The features projected every frame.
    virtual void RenderDynamicDecals(GViewport& viewport, int layer) = 0;
    virtual void RenderTracks(GViewport& viewport) = 0;
    virtual void RenderDynamicStrips(GViewport& viewport) = 0;

protected:
    ~GTerrainFeatures() = default;
};
