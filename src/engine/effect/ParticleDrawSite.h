#pragma once
// What the particle renderers ask of the scene and the engine. The
// renderers build their vertex lists here, in the effects folder, which
// includes nothing of the renderer, the device or the engine; the scene
// turns a list into one render block and its draws (SceneParticles.cpp) and
// the engine loads textures and models for the renderer prototypes
// (EngineParticles.cpp); the model renderer's nodes are drawn beside the
// models' (ModelRender.cpp).

#include "core/dstruct/RTTI.h"
#include "core/geometry/Bounds.h"
#include "core/math/Color.h"
#include "core/math/Vector.h"
#include "engine/effect/ParticleRenderMode.h"
#include "platform/Types.h"

class GIViewport;
struct GVertexVolumetricParticle;


// How the vertex shader places the corners: the first entry of the particle
// vertex shaders' table.
enum GParticleShape : int32
{
    kParticleShapeSprite = 0,
    kParticleShapeCloud = 1,
    kParticleShapeBillboard = 2,
    kParticleShapeTrail = 3,
    kParticleShapeTape = 4,
};

// One particle system's draw: everything of its render block besides the
// viewport's matrices and the scene's fog.
struct GParticleDraw
{
    GParticleShape Shape = kParticleShapeSprite;
    GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_SOLID;
    uint32 Texture = 0;
    // A water surface's particles: drawn a hair nearer the camera than the
    // surface they lie on, and never faded by the distance buffer.
    bool Water = false;
    // The quad axes (vertex registers 7 to 9; w is 0).
    float Axes[3][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
};

// One particle shown as one node of a model.
struct GParticleModelInstance
{
    int32 Node;
    // Uniform scale, then the turn by Angle about Axis, then Position.
    float Scale;
    float Angle;
    GVector3 Axis;
    GVector3 Position;
    float Alpha;
    // Drawn with the model transparency at Alpha; otherwise opaque.
    bool Translucent;
};

// One corner of a flare's quad: the flare's world position, colour
// (0xAARRGGBB), uv, corner (x, y) of ±0.5 and size in pixels.
struct GFlareVertex
{
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
    uint32 Colour = 0;
    float U = 0.0f, V = 0.0f;
    float CornerX = 0.0f, CornerY = 0.0f;
    float Size = 0.0f;
};
constexpr uint32 kFlareQuadVertices = 6;

// One flare's draw: the visibility test (counted by a query, nothing
// written but the count) or the flare itself, added onto the picture.
struct GFlareDraw
{
    uint32 Texture = 0;
    bool Occlusion = false;
    // The effect's up row (vertex register 7).
    GVector3 Up{0.0f, 1.0f, 0.0f};
};

class GIParticleDrawSite
{
public:
    // Ambient plus sun light (r, g, b; alpha unused).
    virtual GColor GetParticleLight() = 0;
    // The vertices as a triangle list under one render block. A list longer
    // than the engine's dynamic ring holds is drawn in several draws.
    virtual void DrawParticles(GIViewport* viewport, const GParticleDraw& draw,
                               const GVertexVolumetricParticle* vertices, uint32 count) = 0;
    // Each instance's node of a model prototype, once for every light that
    // reaches bounds; false when nothing was drawn (no model, no light).
    virtual bool DrawParticleModels(GIViewport* viewport, uint32 model, const GBox3& bounds,
                                    const GParticleModelInstance* instances, int32 count) = 0;
    // Flares' occlusion queries: a new one (0 when the device has none), its
    // count of visible pixels (waits until the device has it) and its end.
    virtual uint32 CreateFlareQuery() = 0;
    virtual uint32 ReadFlareQuery(uint32 query) = 0;
    virtual void DestroyFlareQuery(uint32 query) = 0;
    // Six vertices, two triangles; a query (0 none) counts the draw's pixels.
    virtual void DrawFlare(GIViewport* viewport, const GFlareDraw& draw, const GFlareVertex* quad,
                           uint32 query) = 0;

protected:
    ~GIParticleDrawSite() = default;
};

class GIParticleResources
{
public:
    // The tape's textures wrap in both directions; the quads' are clamped.
    virtual uint32 LoadParticleTexture(const char* name, bool wrap) = 0;
    virtual void ReleaseParticleTexture(uint32 texture) = 0;
    virtual void GetParticleTextureSize(uint32 texture, int32& width, int32& height) = 0;
    // A model prototype and its node count; 0 when it cannot be loaded.
    virtual uint32 LoadParticleModel(const char* name, int32& nodes) = 0;
    virtual void ReleaseParticleModel(uint32 model) = 0;

protected:
    ~GIParticleResources() = default;
};

// The running engine's resources (stops the program when there is none).
GIParticleResources& GetParticleResources();
