/*
 * Simulates particle systems. GPParticleEffect owns the emitters and the renderer's settings; each
 * GParticleEffect keeps its own queue of particles and emitter states. A step moves the particles,
 * frees finished ones at the bottom of the queue, emits new ones, updates the renderer and
 * rebuilds the bounding sphere that Render culls with. Particles go from alive to dead to
 * released, and the step from dead to released is left to the renderer when there is one.
 */
#include "engine/effect/ParticleEffect.h"

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectSite.h"

namespace
{
// A longer frame is cut to this length, so after a stall the system runs behind the clock instead
// of making one great leap.
constexpr float kParticleMaxStep = 0.1f;
constexpr float kParticlePi = 3.14159265358979323846f;
// Bits of the fine cell flags that mark concrete (and outside the map).
constexpr uint8 kParticleConcreteCells = 0x01 | 0x04;

// What every particle of one step of length d shares, worked out once for
// the walk instead of once a particle.
struct GParticleStepShared
{
    float D;
    // Ends each particle of the step whatever its age; Step sets it for a stopped system with
    // InstantDie.
    bool Kill;
    // The air resistance's factor over d, and gravity.
    float ResistanceOverD;
    GVector3 Gravity;
    // The effect's position and squared range (0: none).
    GVector3 Centre;
    float RangeSq;
    // The step's wind, unless it is asked at each particle.
    bool AskWind;
    GVector3 Wind;
    // A terrain deflector over a terrain; a water surface's effect.
    bool Ground;
    bool Water;
};

// The box of a step's particles while the walk runs: six floats that stay
// in registers, extended exactly as GBox3::Extend extends.
struct GParticleWalkBox
{
    // Loaded from a GBox3 and written back by Store; until then the box it came from is out of
    // date.
    float X0, X1, Y0, Y1, Z0, Z1;

    explicit GParticleWalkBox(const GBox3& b) : X0(b.x0), X1(b.x1), Y0(b.y0), Y1(b.y1), Z0(b.z0), Z1(b.z1) {}
    // A NaN coordinate fails both comparisons and leaves the box as it was.
    void Extend(const GVector3& p)
    {
        X0 = X0 > p.x ? p.x : X0;
        X1 = p.x > X1 ? p.x : X1;
        Y0 = Y0 > p.y ? p.y : Y0;
        Y1 = p.y > Y1 ? p.y : Y1;
        Z0 = Z0 > p.z ? p.z : Z0;
        Z1 = p.z > Z1 ? p.z : Z1;
    }
    void Store(GBox3& b) const
    {
        b.x0 = X0;
        b.x1 = X1;
        b.y0 = Y0;
        b.y1 = Y1;
        b.z0 = Z0;
        b.z1 = Z1;
    }
};

// What the particles of a step of length d share.
GParticleStepShared ShareParticleStep(GParticleEffect& self, float d, bool kill)
{
    const GPParticleEffect& pe = *self.ParticlePrototype;
    const float resistance = pe.Forces.AirResistance;
    // Every particle but the newborn steps by the frame's d: one power a
    // frame, not one a particle.
    if (d != self.ResistanceStep || resistance != self.ResistanceOf)
    {
        self.ResistanceStep = d;
        self.ResistanceOf = resistance;
        // The factor is the share of speed lost in d, as a negative number. With resistance 0.5
        // and d = 0.1 it is 0.5^0.1 - 1 = -0.067, so speed relative to the wind halves in a second
        // whatever the frame rate.
        self.ResistanceFactor = resistance >= 0.000001f ? GMath::Pow(1.0f - resistance, d) - 1.0f : 0.0f;
    }
    GParticleStepShared c;
    c.D = d;
    c.Kill = kill;
    // Divided by d because the result is used as an acceleration and multiplied by d again when
    // the velocity is updated. So d must not be 0.
    c.ResistanceOverD = self.ResistanceFactor / d;
    c.Gravity = GVector3(0.0f, pe.Forces.Gravity * -9.81f, 0.0f);
    c.Centre = self.Effect->World.GetTranslation();
    c.RangeSq = self.Effect->RangeSq;
    c.AskWind = pe.Wind && !self.FrameWindKnown;
    c.Wind = pe.Wind && self.FrameWindKnown ? self.FrameWind : GVector3(0.0f, 0.0f, 0.0f);
    const bool terrain = self.Scene->HasEffectTerrain();
    c.Ground = self.TerrainDeflector != nullptr && terrain;
    c.Water = pe.Water && terrain;
    return c;
}

// One particle's step (see GParticleEffect::StepParticle).
[[gnu::always_inline]] inline void AdvanceEffectParticle(GParticleEffect& self, GParticle& q,
                                                         const GParticleStepShared& c, GCurveScalarSampler& size,
                                                         GParticleWalkBox& box)
{
    const float d = c.D;
    q.Age += d;
    // A particle that ends here neither moves nor widens the box.
    if (c.Kill || q.Age > q.LifeTime)
    {
        q.State = GParticle::kDead;
        return;
    }
    const GVector3 old = q.Position;
    // Moves by the velocity of the step before; the new acceleration shows in the position from
    // the next step on.
    q.Position += q.Velocity * d;
    q.Angle += q.Spin * d;
    // One correction is enough while a step turns by no more than a full circle: 3.0 + 0.4 = 3.4
    // becomes -2.88.
    if (q.Angle > kParticlePi)
        q.Angle -= 2.0f * kParticlePi;
    else if (q.Angle < -kParticlePi)
        q.Angle += 2.0f * kParticlePi;
    if (c.RangeSq > 0.0f && (c.Centre - q.Position).LengthSquared() >= c.RangeSq)
    {
        q.State = GParticle::kDead;
        return;
    }
    const GVector3 wind = c.AskWind ? self.Scene->GetEffectWind(q.Position) : c.Wind;
    q.Acceleration = (q.Velocity - wind) * c.ResistanceOverD + c.Gravity;
    if (c.Ground)
    {
        GIEffectSite& site = *self.Scene;
        // Raised by half the particle's size, so its lower edge and not its centre meets the
        // ground.
        const float g = site.GetEffectGroundHeight(q.Position.x, q.Position.z) + q.Size * 0.5f;
        if (q.Position.y <= g)
        {
            const GVector3 contact(q.Position.x, g, q.Position.z);
            const GVector3 normal = site.GetEffectGroundNormal(q.Position.x, q.Position.z);
            // Tested after Deflect has had its turn at the particle. A speed below about 0.45 with
            // an acceleration below about 0.7 counts as rest, and zeroing both stops the velocity
            // update below from starting it again.
            if (self.TerrainDeflector->Deflect(q, contact, normal, d) && q.Velocity.LengthSquared() < 0.2f &&
                q.Acceleration.LengthSquared() < 0.5f)
            {
                q.Velocity = GVector3(0.0f, 0.0f, 0.0f);
                q.Acceleration = GVector3(0.0f, 0.0f, 0.0f);
            }
        }
    }
    q.Velocity += q.Acceleration * d;
    const GVector3 m = q.Position - old;
    // A move of a thousandth or less keeps the old Direction, which also avoids dividing by a
    // length near 0.
    if (m.LengthSquared() > 0.000001f)
        q.Direction = m * (1.0f / m.Length());
    if (c.Water)
    {
        // The height is taken at the particle's origin, not where it has drifted to. It comes
        // after the Direction above so that straight up wins, and before the box so that the box
        // holds the final height.
        q.Position.y = self.Scene->GetEffectWaterHeight(q.Origin.x, q.Origin.z);
        q.Direction = GVector3(0.0f, 1.0f, 0.0f);
    }
    const float s = q.Size * size.Sample(q.Age);
    // Widened by the full scaled size on each side, not by half of it.
    box.Extend(q.Position - GVector3(s, s, s));
    box.Extend(q.Position + GVector3(s, s, s));
}
} // namespace

// ---------------------------------------------------------------------------
// Prototype.

GPParticleEffect::~GPParticleEffect()
{
    for (GPParticleEmitter* emitter : Emitters)
        delete emitter;
    if (Renderer != nullptr)
    {
        // Has to come before the delete, since a renderer's destructor need not release what it
        // loaded.
        Renderer->ReleaseResources();
        delete Renderer;
    }
}

GEffectComponent* GPParticleEffect::CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const
{
    return new GParticleEffect(scene, this, effect, index);
}

void GPParticleEffect::LoadResources()
{
    if (Renderer != nullptr)
        Renderer->LoadResources();
}

void GPParticleEffect::ReleaseResources()
{
    if (Renderer != nullptr)
        Renderer->ReleaseResources();
}

const char* GPParticleEffect::CheckAndClamp()
{
    for (const GPParticleEmitter* emitter : Emitters)
        if (emitter != nullptr)
            if (const char* problem = emitter->GetProblem())
                return problem;
    // (1 − r)^dt has a negative base above 1: the velocity would become a
    // NaN. At 1 a particle loses all its speed relative to the wind.
    if (Forces.AirResistance > 1.0f)
        Forces.AirResistance = 1.0f;
    // Comes after the clamp, so a resistance of plus infinity has already become 1; NaN and minus
    // infinity are refused.
    if (!std::isfinite(Forces.AirResistance) || !std::isfinite(Forces.Gravity))
        return "a particle effect's forces are not numbers";
    return nullptr;
}

// ---------------------------------------------------------------------------
// Live component.

GParticleEffect::GParticleEffect(GIEffectSite* scene, const GPParticleEffect* prototype, GEffect* effect, int32 index)
    : GEffectComponent(scene, prototype, effect, index), ParticlePrototype(prototype), Deflectors(&prototype->Deflectors)
{
    // A null emitter keeps its slot, because Step pairs both arrays by index. The raw pointers are
    // owned here and deleted in the destructor.
    for (const GPParticleEmitter* emitter : prototype->Emitters)
        Emitters.Add(emitter != nullptr ? emitter->CreateInstance(effect).release() : nullptr);
    if (prototype->Deflectors.TerrainDeflector != nullptr)
        TerrainDeflector = prototype->Deflectors.TerrainDeflector->CreateInstance(effect);
    if (prototype->Deflectors.WaterDeflector != nullptr)
        WaterDeflector = prototype->Deflectors.WaterDeflector->CreateInstance(effect);
    if (prototype->Renderer != nullptr)
        Renderer = prototype->Renderer->CreateInstance(effect);
    SizeSampler = prototype->Renderer != nullptr ? prototype->Renderer->GetSizeSampler() : GCurveScalarSampler(1.0f);
}

GParticleEffect::~GParticleEffect()
{
    Renderer.reset();
    for (GParticleEmitter* emitter : Emitters)
        delete emitter;
}

bool GParticleEffect::OnUpdate(GIViewport*)
{
    return Step(Scene->GetEffectFrameSeconds());
}

// Does nothing when no time has passed except report whether the system still runs. It returns
// false once the system is stopped and its queue is empty, so a stopped system lives on until its
// last particle has been removed.
bool GParticleEffect::Step(float dt)
{
    const GPParticleEffect& pe = *ParticlePrototype;
    if (dt > 0.0f)
    {
        dt = dt < kParticleMaxStep ? dt : kParticleMaxStep;
        // A uniform wind is asked for once at the effect's position; otherwise each particle asks
        // at its own.
        FrameWindKnown = pe.Wind && Scene->IsEffectWindUniform();
        if (FrameWindKnown)
            FrameWind = Scene->GetEffectWind(Effect->World.GetTranslation());
        SizeSampler = pe.Renderer != nullptr ? pe.Renderer->GetSizeSampler() : GCurveScalarSampler(1.0f);
        Bounds.Reset();
        const GParticleStepShared shared = ShareParticleStep(*this, dt, Stopped && pe.InstantDie);
        GParticleWalkBox box(Bounds);
        // Copies the compiler keeps in registers across the particles.
        GCurveScalarSampler size = SizeSampler;
        const bool linked = pe.Linked;
        const GVector3 motion = Effect->Motion;
        for (int32 p = Particles.GetBottom(), top = Particles.GetTop(); p <= top; ++p)
        {
            GParticle& q = Particles[p];
            if (q.State == GParticle::kReleased)
                continue;
            // Shifted before the particle's own step, so being carried along does not turn its
            // Direction.
            if (linked)
                q.Position += motion;
            AdvanceEffectParticle(*this, q, shared, size, box);
            q.NewBorn = false;
        }
        // Must come before emission: StepParticle starts from Bounds for each newborn and would
        // otherwise lose the walk's box.
        box.Store(Bounds);
        // Frees from the bottom alone. With released, released, alive, released, two go and the
        // last waits until the living one below it is gone.
        while (!Particles.IsEmpty() && Particles[Particles.GetBottom()].State == GParticle::kReleased)
            Particles.RemoveBottom();

        const float duration = pe.Duration;
        // Age is still that of the step's start. A duration of 0 emits without limit, and a hidden
        // effect emits nothing while its particles go on moving.
        if (!Stopped && Effect->Visible && (duration == 0.0f || Age < duration))
        {
            float emitDt = dt;
            // The last step emits for the rest of the duration alone: with duration 1, Age 0.95
            // and dt 0.1, emitters get 0.05.
            if (duration > 0.0f && duration - Age <= dt)
                emitDt = duration - Age;
            if (emitDt > 0.0f)
            {
                if (Emitters.GetCount() != pe.Emitters.GetCount())
                {
                    G_LOG_LOCATION("effect/ParticleEffect", "GParticleEffect::OnUpdate");
                    GLogger::Panic("Emitters.Size != Prototype->Emitters.Size");
                }
                for (int32 i = 0; i < Emitters.GetCount(); ++i)
                    if (Emitters[i] != nullptr && pe.Emitters[i] != nullptr)
                        Emit(*Emitters[i], *pe.Emitters[i], emitDt, dt);
            }
        }
        if (Renderer != nullptr)
            Renderer->Update(*this);
        else
            // Nothing else would ever release a dead particle: the queue
            // would grow and the component never end.
            for (int32 p = Particles.GetBottom(); p <= Particles.GetTop(); ++p)
                if (Particles[p].State == GParticle::kDead)
                    Particles[p].State = GParticle::kReleased;
        // An inverted box means that no particle widened it in this step.
        if (Bounds.x0 > Bounds.x1)
            Sphere = GSphere();
        else
            Sphere.FromBox(Bounds);
        Age += dt;
        if (duration > 0.0f && Age >= duration)
            Stopped = true;
        // Cleared after emission, since newborns use the frame's wind too; a StepParticle call
        // outside a step then asks for it at the particle.
        FrameWindKnown = false;
    }
    return !(Stopped && Particles.IsEmpty());
}

void GParticleEffect::Emit(GParticleEmitter& e, const GPParticleEmitter& pe, float emitDt, float dt)
{
    // The step that uses up the delay emits nothing; emission begins with the next one.
    if (e.Delay > 0.0f)
    {
        e.Delay -= emitDt;
        return;
    }
    // Emitters of this kind skip the terrain, water and rain tests below and are called on each
    // step after the delay.
    if (pe.EmitsOnce)
    {
        e.EmitOnce(Particles, Scene);
        return;
    }
    const GVector3 p = Effect->World.GetTranslation();
    // Each refusal returns before Accum grows, so no backlog builds up to burst out once
    // conditions allow it. Without terrain none of these tests apply.
    if (Scene->HasEffectTerrain())
    {
        const float wh = Scene->GetEffectWaterHeight(p.x, p.z);
        const float h = Scene->GetEffectGroundHeight(p.x, p.z);
        if (!pe.EmitFromWater && wh > p.y)
            return;
        if (!pe.EmitOverWater && p.y > wh + 1.0f)
            return;
        if (!pe.EmitOnConcrete && (Scene->TestEffectCellFlags(p.x, p.z, kParticleConcreteCells) ||
                                   wh > Scene->GetEffectFineGroundHeight(p.x, p.z)))
            return;
        if (ParticlePrototype->Water && h - wh >= 0.5f)
            return;
        // Stricter than the test above: with water at 10 and ground at 10.3, the system emits with
        // the option off and not with it on.
        if (ParticlePrototype->Water && Scene->GetEffectWaterOption() && h - wh >= 0.0f)
            return;
    }
    float rainFactor = 1.0f;
    if (!pe.EmitInRain)
    {
        const float rain = Scene->GetEffectRain();
        if (rain > 100.0f)
            return;
        // Thins the newborns' alpha: rain of 25 leaves 0.75 of it. Their number stays the same.
        rainFactor = 1.0f - rain * 0.01f;
    }
    e.Accum += e.Rate->AdvanceScaled(emitDt);
    if (e.BurstsLeft > 0)
    {
        e.BurstTimer += dt;
        if (e.BurstTimer > pe.BurstDelay)
        {
            e.Accum += pe.NumBurstParticles;
            // The delay is subtracted instead of resetting the timer, so the excess counts towards
            // the next burst. One burst at most is added per step.
            e.BurstTimer -= pe.BurstDelay;
            e.BurstsLeft -= 1;
        }
    }
    if (e.Accum >= 1.0f)
    {
        // Spreads the births over the step. Accum 2.5 with emitDt 0.1 gives a spacing of 0.04,
        // births near 0.04 and 0.08, and 0.5 left over for the next step.
        const float step = emitDt / e.Accum;
        // Held just short of the full spacing: with Accum exactly 1 and emitDt equal to dt, the
        // birth would fall on the step's end and StepParticle would get a d of 0, by which
        // ShareParticleStep divides.
        float t = step * 0.999999f;
        while (e.Accum >= 1.0f)
        {
            GParticle& q = Particles[Particles.AddTop()];
            e.InitParticle(q, t / dt);
            // Catches up from the birth time to the end of the step, so particles born in one step
            // do not sit in a clump.
            StepParticle(q, dt - t, false);
            q.Alpha *= rainFactor;
            // Stays set until the next step's walk clears it.
            q.NewBorn = true;
            t += step;
            e.Accum -= 1.0f;
        }
    }
    e.UpdateProxy(ParticlePrototype->Enabled);
}

void GParticleEffect::StepParticle(GParticle& q, float d, bool kill)
{
    // Starts from the current Bounds and writes it back, so the newborn is added to the box the
    // walk left.
    GParticleWalkBox box(Bounds);
    AdvanceEffectParticle(*this, q, ShareParticleStep(*this, d, kill), SizeSampler, box);
    box.Store(Bounds);
}

void GParticleEffect::Render(GIViewport* viewport, const GArray<GPlane>* planes)
{
    if (ParticlePrototype->Water && Scene->IsDrawingEffectWaterImage())
        return;
    if (planes != nullptr)
        for (const GPlane& plane : *planes)
            if (plane.GetDistance(Sphere.center) > Sphere.radius)
                return;
    if (Renderer != nullptr)
        Renderer->Render(viewport, *this);
}

// ---------------------------------------------------------------------------
// Class record.

G_RTTI_DESCRIBE(GPParticleEffect)
{
    // Duration and Enabled, which the code above reads, come with the base record.
    rtti.Base<GPEffectComponent>();
    G_RTTI_MEMBER(DirectionUp);
    G_RTTI_MEMBER(Linked);
    G_RTTI_MEMBER(Wind);
    G_RTTI_MEMBER(Water);
    G_RTTI_MEMBER(InstantDie);
    G_RTTI_MEMBER(Emitters);
    G_RTTI_MEMBER(Forces);
    G_RTTI_MEMBER(Deflectors);
    G_RTTI_MEMBER(Renderer);
}
