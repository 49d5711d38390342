#pragma once
// The parts of a particle effect file besides the effect itself: emitters
// (sphere, cylinder, a proxy mesh covering a model part once), the forces
// record, deflectors (destroy, absorb, bounce) and the renderer seam, with
// their live objects. When and how many particles an emitter emits is the
// particle effect's step (ParticleEffect.cpp); the emitters place and
// launch them.
//
// Random numbers come from the per-machine generator (platform/Rand.h),
// never from the world's.

#include <memory>

#include "core/dstruct/RTTI.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/DEQueue.h"
#include "engine/effect/Curve.h"
#include "platform/Types.h"

class GEffect;
class GIEffectSite;
class GIViewport;
class GParticleEffect;
struct GParticle;

enum GPParticleRendererDirection : int32
{
    PARTICLE_RENDER_DIRECTION_WORLD = 0,
    PARTICLE_RENDER_DIRECTION_LOCAL = 1,
};
G_RTTI_ENUM(GPParticleRendererDirection)

// One metre in world units (a world unit is 1.5 m): the default radius and
// height of the emitters, whose keys files write in metres.
constexpr float kParticleMetre = 1.0f / 1.5f;

// rnd(a): uniform in [−a, a) from the per-machine generator.
float ParticleRandom(float a);
// u: uniform in [0, 1).
float ParticleUnit();

// ---------------------------------------------------------------------------
// Emitters.

class GParticleEmitter;

class GPParticleEmitter
{
public:
    GPParticleEmitter();
    GPParticleEmitter(const GPParticleEmitter&) = delete;
    GPParticleEmitter& operator=(const GPParticleEmitter&) = delete;
    // Deletes the rate curve.
    virtual ~GPParticleEmitter();
    virtual std::unique_ptr<GParticleEmitter> CreateInstance(GEffect* effect) const = 0;
    // Null when the emitter can run (its rate curve present and usable).
    const char* GetProblem() const;

    float DelayTime = 0.0f;
    GPParticleRendererDirection Relative = PARTICLE_RENDER_DIRECTION_WORLD;
    GVector3 RelativePosition{0.0f, 0.0f, 0.0f};
    GVector3 RelativeDirection{0.0f, 0.0f, 0.0f};
    float LifeTime = 1.0f;
    float LifeTimeRandom = 0.0f;
    float NumInitialParticles = 10.0f;
    float NumBurstParticles = 0.0f;
    int32 NumBursts = 0;
    float BurstDelay = 1.0f;
    // Owned; a linear curve with the one key {0, 10} by default.
    GPCurveScalar* NumParticles;
    bool EmitFromTerrain = false;
    bool EmitFromWater = false;
    bool EmitOverWater = true;
    bool EmitInRain = true;
    bool EmitOnConcrete = true;
    float DirectionalVelocity = 8.0f;
    float DirectionalVelocityRandom = 4.0f;
    float OrthogonalVelocity = 1.0f;
    float OrthogonalVelocityRandom = 1.0f;
    bool RandomRotate = true;
    float Spin = 0.0f;
    float SpinRandom = 0.0f;
    float Size = 1.0f;
    float SizeRandom = 0.0f;
    float Depth = 1.0f;
    // The kind emits once by itself (the proxy mesh) instead of at a rate.
    bool EmitsOnce = false;
};
G_RTTI_CLASS(GPParticleEmitter)

class GPParticleEmitterSphere : public GPParticleEmitter
{
public:
    std::unique_ptr<GParticleEmitter> CreateInstance(GEffect* effect) const override;
    float Radius = kParticleMetre;
};
G_RTTI_CLASS(GPParticleEmitterSphere)

class GPParticleEmitterCylinder : public GPParticleEmitter
{
public:
    std::unique_ptr<GParticleEmitter> CreateInstance(GEffect* effect) const override;
    float Radius = kParticleMetre;
    float Height = kParticleMetre;
};
G_RTTI_CLASS(GPParticleEmitterCylinder)

class GPParticleEmitterProxyMesh : public GPParticleEmitter
{
public:
    GPParticleEmitterProxyMesh() { EmitsOnce = true; }
    std::unique_ptr<GParticleEmitter> CreateInstance(GEffect* effect) const override;
    // Spacing of the sample grid, and the jitter of each sample in steps.
    float SampleDistance = 100.0f;
    float SampleRandom = 0.5f;
};
G_RTTI_CLASS(GPParticleEmitterProxyMesh)

class GParticleEmitter
{
public:
    GParticleEmitter(GEffect* effect, const GPParticleEmitter* prototype);
    virtual ~GParticleEmitter() = default;
    // Places a particle born frac of the frame after its start, then the
    // common initialisation.
    virtual void InitParticle(GParticle& particle, float frac);
    // The proxy mesh's one emission; nothing for the others.
    virtual void EmitOnce(GDEQueue<GParticle>&, GIEffectSite*) {}
    virtual void UpdateProxy(bool) {}

    GEffect* Effect;
    const GPParticleEmitter* Prototype;
    std::unique_ptr<GCurveScalar> Rate;
    float Delay;
    float Accum;
    float BurstTimer = 0.0f;
    int32 BurstsLeft;

protected:
    // Launch speed, angle, spin, axis, size, life and alpha of any kind.
    void InitCommon(GParticle& particle) const;
    // The point plus RelativePosition, in world or the effect's axes, added
    // to the particle's position.
    void PlaceOffset(GParticle& particle, const GVector3& point) const;
};

class GParticleEmitterSphere : public GParticleEmitter
{
public:
    using GParticleEmitter::GParticleEmitter;
    void InitParticle(GParticle& particle, float frac) override;
};

class GParticleEmitterCylinder : public GParticleEmitter
{
public:
    using GParticleEmitter::GParticleEmitter;
    void InitParticle(GParticle& particle, float frac) override;
};

class GParticleEmitterProxyMesh : public GParticleEmitter
{
public:
    using GParticleEmitter::GParticleEmitter;
    void EmitOnce(GDEQueue<GParticle>& queue, GIEffectSite* site) override;
    bool Emitted = false;
};

// ---------------------------------------------------------------------------
// Forces.

struct GPParticleForceField
{
    bool FIXME = false;
};
G_RTTI_STRUCT(GPParticleForceField)

struct GPParticleForces
{
    // Multiplier of the downward 9.81.
    float Gravity = 1.0f;
    // Fraction of the velocity relative to the wind lost per second.
    float AirResistance = 0.0f;
    GArray<GPParticleForceField> ForceFields;
};
G_RTTI_STRUCT(GPParticleForces)

// ---------------------------------------------------------------------------
// Deflectors.

class GParticleDeflector;

class GPParticleDeflector
{
public:
    virtual ~GPParticleDeflector() = default;
    virtual std::unique_ptr<GParticleDeflector> CreateInstance(GEffect* effect) const = 0;
};
G_RTTI_CLASS(GPParticleDeflector)

class GPParticleDeflectorDestroy : public GPParticleDeflector
{
public:
    std::unique_ptr<GParticleDeflector> CreateInstance(GEffect* effect) const override;
};
G_RTTI_CLASS(GPParticleDeflectorDestroy)

class GPParticleDeflectorBounce : public GPParticleDeflector
{
public:
    std::unique_ptr<GParticleDeflector> CreateInstance(GEffect* effect) const override;
    float BounceCoefficient = 0.5f;
    float FrictionCoefficient = 0.5f;
};
G_RTTI_CLASS(GPParticleDeflectorBounce)

class GPParticleDeflectorAbsorb : public GPParticleDeflector
{
public:
    std::unique_ptr<GParticleDeflector> CreateInstance(GEffect* effect) const override;
    float AbsorptionCoefficient = 0.5f;
};
G_RTTI_CLASS(GPParticleDeflectorAbsorb)

class GPParticleDeflectors
{
public:
    GPParticleDeflectors() = default;
    GPParticleDeflectors(const GPParticleDeflectors&) = delete;
    GPParticleDeflectors& operator=(const GPParticleDeflectors&) = delete;
    ~GPParticleDeflectors();

    GPParticleDeflector* TerrainDeflector = nullptr;
    GPParticleDeflector* WaterDeflector = nullptr;
};
G_RTTI_CLASS(GPParticleDeflectors)

class GParticleDeflector
{
public:
    GParticleDeflector(GEffect* effect, const GPParticleDeflector* prototype) : Effect(effect), Prototype(prototype) {}
    virtual ~GParticleDeflector() = default;
    // The particle reached the ground at contact with the surface's normal;
    // true when the deflector handled the contact.
    virtual bool Deflect(GParticle& particle, const GVector3& contact, const GVector3& normal, float dt) = 0;

    GEffect* Effect;
    const GPParticleDeflector* Prototype;
};

class GParticleDeflectorDestroy : public GParticleDeflector
{
public:
    using GParticleDeflector::GParticleDeflector;
    bool Deflect(GParticle& particle, const GVector3& contact, const GVector3& normal, float dt) override;
};

class GParticleDeflectorBounce : public GParticleDeflector
{
public:
    using GParticleDeflector::GParticleDeflector;
    bool Deflect(GParticle& particle, const GVector3& contact, const GVector3& normal, float dt) override;
};

class GParticleDeflectorAbsorb : public GParticleDeflector
{
public:
    using GParticleDeflector::GParticleDeflector;
    bool Deflect(GParticle& particle, const GVector3& contact, const GVector3& normal, float dt) override;
};

// ---------------------------------------------------------------------------
// Renderers. The kinds (sprites, clouds, billboards, trails, tapes,
// models) derive from these two, list themselves among the record's
// children and draw the queue the step leaves them.

class GParticleRenderer;

class GPParticleRenderer
{
public:
    virtual ~GPParticleRenderer() = default;
    virtual std::unique_ptr<GParticleRenderer> CreateInstance(GEffect* effect) const = 0;
    // The size factor over a particle's age (for the effect's bounds), read
    // by the step once a particle: 1 unless the kind says otherwise.
    virtual GCurveScalarSampler GetSizeSampler() const { return GCurveScalarSampler(1.0f); }
    float GetSizeAt(float age) const { return GetSizeSampler().Sample(age); }
    virtual void LoadResources() {}
    virtual void ReleaseResources() {}
};
G_RTTI_CLASS(GPParticleRenderer)

class GParticleRenderer
{
public:
    virtual ~GParticleRenderer() = default;
    // Once per step after the simulation: releases dead particles (State 1
    // to 0) when it no longer needs them.
    virtual void Update(GParticleEffect& effect) = 0;
    virtual void Render(GIViewport* viewport, GParticleEffect& effect) = 0;
};
