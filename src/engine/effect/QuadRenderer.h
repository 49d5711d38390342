#pragma once
// The quad renderers: each particle a textured, coloured quad cut from a
// sprite sheet. The four kinds (sprite, cloud, billboard, trail) differ only
// in the vertex shader that places the corners; here every particle gives
// six vertices that all carry its whole state, with the corner offsets and
// texture coordinates the only difference. One system is one draw.

#include <memory>

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/effect/Curve.h"
#include "engine/effect/ParticleDrawSite.h"
#include "engine/effect/ParticleParts.h"
#include "engine/effect/ParticleVertex.h"


// A particle properties file: where the sprite sheet lies in its texture.
struct GParticleProperties
{
    GBaseString<char> Texture;
    int32 X = 0;
    int32 Y = 0;
    int32 Width = 256;
    int32 Height = 256;
    int32 Variations = 1;
    int32 Columns = 1;

    // Reads the file (reflection text); false when it cannot be read.
    bool Load(const char* fileName);
};
G_RTTI_STRUCT(GParticleProperties)

// The sheet of a loaded texture in texture coordinates.
struct GParticleSheet
{
    uint32 Texture = 0;
    float SU = 0.0f, SV = 0.0f;
    float SW = 1.0f, SH = 1.0f;
    int32 Variations = 1;
    int32 Columns = 1;

    // Reads the properties file and loads its texture (wrapped for tapes);
    // an unreadable file stops the program. Nothing for an empty name.
    void Load(const GBaseString<char>& particle, bool wrap);
    void Release();
};

class GPParticleRendererQuad : public GPParticleRenderer
{
public:
    GPParticleRendererQuad();
    ~GPParticleRendererQuad() override;

    // The Size curve; 0 without one.
    GCurveScalarSampler GetSizeSampler() const override;
    void LoadResources() override;
    void ReleaseResources() override;

    GPParticleRendererDirection Direction = PARTICLE_RENDER_DIRECTION_WORLD;
    GBaseString<char> Particle;
    bool Animation = false;
    GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_SOLID;
    // Its alpha is not used: the Alpha curve gives it.
    GColor Color{1.0f, 1.0f, 1.0f, 1.0f};
    // Owned; over the particle's normalised age.
    GPCurveScalar* Alpha;
    GPCurveScalar* Size;
    GParticleSheet Sheet;

protected:
    std::unique_ptr<GParticleRenderer> MakeQuad(GEffect* effect, GParticleShape shape) const;
};
G_RTTI_CLASS(GPParticleRendererQuad)

class GPParticleRendererSprite : public GPParticleRendererQuad
{
public:
    std::unique_ptr<GParticleRenderer> CreateInstance(GEffect* effect) const override;
};
G_RTTI_CLASS(GPParticleRendererSprite)

class GPParticleRendererCloud : public GPParticleRendererQuad
{
public:
    std::unique_ptr<GParticleRenderer> CreateInstance(GEffect* effect) const override;
    // Carried for the file; nothing reads it.
    bool Water = false;
};
G_RTTI_CLASS(GPParticleRendererCloud)

class GPParticleRendererBillboard : public GPParticleRendererQuad
{
public:
    std::unique_ptr<GParticleRenderer> CreateInstance(GEffect* effect) const override;
};
G_RTTI_CLASS(GPParticleRendererBillboard)

class GPParticleRendererTrail : public GPParticleRendererQuad
{
public:
    std::unique_ptr<GParticleRenderer> CreateInstance(GEffect* effect) const override;
};
G_RTTI_CLASS(GPParticleRendererTrail)

// Six vertices a particle for every particle of the queue that is not
// released, written from the start of out (grown when too small, never
// shrunk or cleared: its elements are not touched twice); returns how many
// were written. light is ambient plus sun (not applied in add mode).
int32 FillParticleQuads(const GPParticleRendererQuad& prototype, const GDEQueue<GParticle>& particles,
                        const GColor& light, GArray<GVertexVolumetricParticle>& out);

// The quad axes of a draw: world axes, or the effect's rows Y, X, Z. Any
// other direction stops the program.
void SetParticleQuadAxes(GParticleDraw& draw, GPParticleRendererDirection direction, const GEffect& effect);

class GParticleRendererQuad : public GParticleRenderer
{
public:
    GParticleRendererQuad(GEffect* effect, const GPParticleRendererQuad* prototype, GParticleShape shape)
        : Effect(effect), Prototype(prototype), Shape(shape)
    {
    }
    // Releases every dead particle.
    void Update(GParticleEffect& effect) override;
    void Render(GIViewport* viewport, GParticleEffect& effect) override;
    // False when nothing was drawn.
    bool RenderParticles(GIViewport* viewport, GParticleEffect& effect);

    GEffect* Effect;
    const GPParticleRendererQuad* Prototype;
    GParticleShape Shape;
};

// The vertex list the quad and tape renderers fill from its start, reused
// between draws and never shrunk.
GArray<GVertexVolumetricParticle>& GetParticleVertexArray();
