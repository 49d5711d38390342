#pragma once
// The tape renderer: every particle trails a ribbon, a chain of points laid
// along its path a fixed distance apart (smoke and vapour trails, tracer
// streaks, exhaust). The newest point rides on the particle, the oldest
// fade and drop off after their decay time, and a dead particle is
// released only when its tape has faded. Each segment between two points
// is two quads (twelve vertices) left and right of the centre line; the
// vertex shader turns them to face the viewer.

#include <deque>
#include <memory>

#include "core/templates/DEQueue.h"
#include "engine/effect/QuadRenderer.h"

struct GParticleTapePoint
{
    GVector3 Position;
    // Unit vector from the previous point (zero where they coincide).
    GVector3 Direction;
    // Alpha: the tape colour's alpha × the Alpha curve when laid.
    GColor Color;
    float Size;
    float DecayTime;
    // Seconds since the point was laid.
    float Age;
    // Length along the tape from its first point.
    float Distance;
};
G_RELOCATABLE(GParticleTapePoint)
G_TYPE_NAME(GParticleTapePoint, "struct GParticleTapePoint")

class GPParticleRendererTape : public GPParticleRenderer
{
public:
    GPParticleRendererTape();
    ~GPParticleRendererTape() override;

    std::unique_ptr<GParticleRenderer> CreateInstance(GEffect* effect) const override;
    // The tapes' points bound the system (Update), not a size.
    GCurveScalarSampler GetSizeSampler() const override { return GCurveScalarSampler(0.0f); }
    void LoadResources() override;
    void ReleaseResources() override;

    GBaseString<char> Particle;
    GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_SOLID;
    // Its alpha multiplies the tape's.
    GColor Color{1.0f, 1.0f, 1.0f, 1.0f};
    // Owned. Alpha and Size of new points over the particle's normalised
    // age; DecayAlpha and DecaySize over a point's age / decay time.
    GPCurveScalar* Alpha;
    GPCurveScalar* Size;
    // Spacing of the points, world units (metres in files).
    float Tesselation = 1.0f / 3.0f;
    // Tape length over which the texture repeats once.
    float TextureScale = 1.0f;
    // Life of a point, seconds.
    float DecayTime = 1.0f;
    GPCurveScalar* DecayAlpha;
    GPCurveScalar* DecaySize;
    GParticleSheet Sheet;
};
G_RTTI_CLASS(GPParticleRendererTape)

class GParticleRendererTape : public GParticleRenderer
{
public:
    using Tape = GDEQueue<GParticleTapePoint>;

    GParticleRendererTape(GEffect* effect, const GPParticleRendererTape* prototype)
        : Effect(effect), Prototype(prototype)
    {
    }
    // Ages, lays and drops points with the scene's frame time.
    void Update(GParticleEffect& effect) override;
    void Render(GIViewport* viewport, GParticleEffect& effect) override;
    // Update with the frame time dt, seconds.
    void UpdateTapes(GParticleEffect& effect, float dt);
    // Twelve vertices a segment of every tape of two points or more, from
    // the start of out (grown, never shrunk); returns how many.
    int32 FillTapes(const GParticleEffect& effect, GArray<GVertexVolumetricParticle>& out) const;
    // The tape of the particle at queue position index, or null.
    const Tape* GetTape(int32 index) const;

    GEffect* Effect;
    const GPParticleRendererTape* Prototype;

private:
    Tape* FindTape(int32 index);
    // A point on the particle with the curves at normalised age tn.
    GParticleTapePoint NewPoint(const GParticle& q, float tn) const;
    void MoveHead(Tape& tape, const GParticle& q);

    // Tapes by particle position, the first one's position TapeBase. Tapes
    // of particles that have left the queue are dropped.
    std::deque<Tape> Tapes;
    int32 TapeBase = 0;
};
