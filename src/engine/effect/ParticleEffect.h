#pragma once
// The particle effect component: smoke, dust, fire, sparks, debris,
// splashes. Each frame the live component moves and ages its particles
// (explicit Euler, position first by the old velocity), lets the terrain
// deflector act on those that reach the ground, removes the released ones
// from the bottom of its queue, lets the emitters add new ones and hands
// the queue to its renderer. Time is seconds, up is y, positions are world
// positions.

#include <memory>

#include "core/geometry/Bounds.h"
#include "core/templates/Array.h"
#include "core/templates/DEQueue.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/effect/ParticleParts.h"

struct GParticle
{
    enum : uint32
    {
        kReleased = 0,
        kDead = 1,
        kAlive = 2,
    };

    uint32 State;
    // 0 to 32766, drawn at birth (texture variation).
    int32 Random;
    GVector3 Position;
    GVector3 Origin;
    GVector3 Direction;
    GVector3 Velocity;
    GVector3 Acceleration;
    float Angle;
    float Spin;
    GVector3 Axis;
    float Size;
    float Depth;
    float LifeTime;
    float Age;
    float Alpha;
    bool NewBorn;
};

class GPParticleEffect : public GPEffectComponent
{
public:
    GPParticleEffect() = default;
    // Deletes the emitters and the renderer (after releasing its resources).
    ~GPParticleEffect() override;

    bool Init() override { return true; }
    GEffectComponent* CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const override;
    void LoadResources() override;
    void ReleaseResources() override;
    // Refuses emitters without a usable rate curve; clamps AirResistance
    // to at most 1 (beyond it the per-step power has a negative base).
    const char* CheckAndClamp() override;

    bool DirectionUp = false;
    // Live particles move along with the effect.
    bool Linked = false;
    bool Wind = true;
    // A water surface's effect: emitted only at water, held on it.
    bool Water = false;
    // Stopped, every particle dies at once.
    bool InstantDie = false;
    GArray<GPParticleEmitter*> Emitters;
    GPParticleForces Forces;
    GPParticleDeflectors Deflectors;
    GPParticleRenderer* Renderer = nullptr;
};
G_RTTI_CLASS(GPParticleEffect)

class GParticleEffect : public GEffectComponent
{
public:
    GParticleEffect(GIEffectSite* scene, const GPParticleEffect* prototype, GEffect* effect, int32 index);
    ~GParticleEffect() override;

    bool OnUpdate(GIViewport* viewport) override;
    void Render(GIViewport* viewport, const GArray<GPlane>* planes) override;

    // One frame of the simulation with frame time dt (seconds, capped at
    // 0.1); OnUpdate takes dt from the scene.
    bool Step(float dt);
    // Advances one particle by d; kill marks it dead at once.
    void StepParticle(GParticle& particle, float d, bool kill);

    const GPParticleEffect* ParticlePrototype;
    float Age = 0.0f;
    GArray<GParticleEmitter*> Emitters;
    std::unique_ptr<GParticleDeflector> TerrainDeflector;
    std::unique_ptr<GParticleDeflector> WaterDeflector;
    const GPParticleDeflectors* Deflectors;
    std::unique_ptr<GParticleRenderer> Renderer;
    GDEQueue<GParticle> Particles;
    GBox3 Bounds;
    GSphere Sphere;
    // The air resistance's factor for the last step length.
    float ResistanceStep = -1.0f;
    float ResistanceOf = 0.0f;
    float ResistanceFactor = 0.0f;
    // The renderer's size factor over the particles' ages, for Bounds;
    // made afresh at every step.
    GCurveScalarSampler SizeSampler{1.0f};
    // While a step runs under a wind that is the same everywhere: that wind,
    // asked once for the frame instead of once a particle.
    bool FrameWindKnown = false;
    GVector3 FrameWind{0.0f, 0.0f, 0.0f};

private:
    void Emit(GParticleEmitter& emitter, const GPParticleEmitter& prototype, float emitDt, float dt);
};
