/*
 * Turns effect file records into live emitters and deflectors, gives new particles their place and
 * launch values, and changes particles that touch a surface. GetProblem has to pass before an
 * emitter instance is made, because the live constructor uses the rate curve without a test. The
 * sphere and cylinder fill one particle per call, position first and common launch values last,
 * while the proxy mesh adds its whole set to the queue in one go. Deflectors edit the particle
 * they are given and report whether they handled the contact. Live objects hold plain pointers to
 * their effect and record, so both must outlive them.
 */
#include "engine/effect/ParticleParts.h"

#include <cmath>

#include "core/geometry/BSPTree.h"
#include "core/math/Elementary.h"
#include "engine/effect/Effect.h"
#include "engine/effect/ParticleEffect.h"
#include "platform/Rand.h"

namespace
{
constexpr float kParticleTwoPi = 6.28318530717958647692f;
// Particles per second, per start or per burst: a hundred times what any
// effect asks.
constexpr float kMaxParticleCount = 100000.0f;

// Vectors of length 1e-18 or less come back as zero, which avoids a division by zero; callers can
// therefore get a vector that is not of unit length.
GVector3 NormalizedParticleVector(const GVector3& v)
{
    const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (lengthSq <= 1e-36f)
        return GVector3(0.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / std::sqrt(lengthSq);
    return GVector3(v.x * inverse, v.y * inverse, v.z * inverse);
}

// Row vector convention: elements 0 to 2, 3 to 5 and 6 to 8 are the images of the x, y and z axes,
// and 9 to 11 the translation. The point (1, 0, 0) lands on elements 0 to 2 plus the translation.
GVector3 TransformParticlePoint(const GMatrix3& m, const GVector3& p)
{
    return GVector3(p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9],
                    p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
                    p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]);
}

// Leaves out the translation, as directions and offsets need; any scale in the matrix stays in the
// result.
GVector3 RotateParticleVector(const GMatrix3& m, const GVector3& p)
{
    return GVector3(p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7],
                    p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8]);
}
} // namespace

float ParticleUnit()
{
    return float(GRand()) / 32768.0f;
}

// With a = 4, a unit draw of 0 gives -4, 0.5 gives 0, and 4 itself is not reached. An a of 0 gives
// 0 but still uses up one draw.
float ParticleRandom(float a)
{
    return ParticleUnit() * a * 2.0f - a;
}

// ---------------------------------------------------------------------------
// Emitter prototypes.

GPParticleEmitter::GPParticleEmitter() : NumParticles(new GPCurveLinearScalar(10.0f)) {}

GPParticleEmitter::~GPParticleEmitter()
{
    delete NumParticles;
}

// Returns the first problem found as a constant text, so the caller has nothing to free.
const char* GPParticleEmitter::GetProblem() const
{
    if (NumParticles == nullptr)
        return "a particle emitter has no NumParticles curve";
    if (const char* problem = NumParticles->GetProblem())
        return problem;
    // The emission loop counts a float down by one: far beyond any effect's
    // count (or not a number) it would never end.
    const auto* linear = dynamic_cast<const GPCurveLinearScalar*>(NumParticles);
    // The keys belong to the concrete curve kinds, so a kind that is neither of these cannot be
    // checked and is refused.
    const auto* bezier = dynamic_cast<const GPCurveBezierScalar*>(NumParticles);
    if (linear == nullptr && bezier == nullptr)
        return "a particle emitter's rate curve is of an unknown kind";
    const GArray<GPCurveScalarKey>& keys = linear != nullptr ? linear->Keys : bezier->Keys;
    // Written as "within the limit" rather than "beyond it" because a comparison with NaN is
    // false, so NaN is refused too. Negative counts pass down to -100000.
    auto usable = [](float count) { return std::fabs(count) <= kMaxParticleCount; };
    for (const GPCurveScalarKey& key : keys)
        if (!usable(key.Value))
            return "a particle emitter's rate is out of range";
    // Helpers are measured at a third of their stored value, so one of 300000 still passes.
    if (bezier != nullptr)
        for (float helper : bezier->HelperKeys)
            if (!usable(helper / 3.0f))
                return "a particle emitter's rate is out of range";
    if (!usable(NumInitialParticles) || !usable(NumBurstParticles))
        return "a particle emitter's particle count is out of range";
    return nullptr;
}

// The instance keeps this record's address, and InitParticle later casts it back to the sphere's
// own type; each kind must be paired with its own live class for that cast to hold.
std::unique_ptr<GParticleEmitter> GPParticleEmitterSphere::CreateInstance(GEffect* effect) const
{
    return std::make_unique<GParticleEmitterSphere>(effect, this);
}

std::unique_ptr<GParticleEmitter> GPParticleEmitterCylinder::CreateInstance(GEffect* effect) const
{
    return std::make_unique<GParticleEmitterCylinder>(effect, this);
}

std::unique_ptr<GParticleEmitter> GPParticleEmitterProxyMesh::CreateInstance(GEffect* effect) const
{
    return std::make_unique<GParticleEmitterProxyMesh>(effect, this);
}

// ---------------------------------------------------------------------------
// Live emitters.

GParticleEmitter::GParticleEmitter(GEffect* effect, const GPParticleEmitter* prototype)
    : Effect(effect), Prototype(prototype), Rate(prototype->NumParticles->CreateInstance()),
      Delay(prototype->DelayTime), Accum(prototype->NumInitialParticles), BurstsLeft(prototype->NumBursts)
{
}

// Ignores the fraction and sets no position: whatever the particle already holds becomes its
// origin.
void GParticleEmitter::InitParticle(GParticle& particle, float)
{
    InitCommon(particle);
}

// Adds to the position, so the caller must have put the particle at the effect's place first. In
// local mode only the rotation is applied, since the translation is already in that position.
void GParticleEmitter::PlaceOffset(GParticle& q, const GVector3& point) const
{
    const GVector3 o = Prototype->RelativePosition + point;
    if (Prototype->Relative == PARTICLE_RENDER_DIRECTION_LOCAL)
        q.Position += RotateParticleVector(Effect->World, o);
    else
        q.Position += o;
}

// Must run after placement because Origin is copied from Position. Direction, Acceleration and
// NewBorn are not touched here and are left to the callers.
void GParticleEmitter::InitCommon(GParticle& q) const
{
    const GPParticleEmitter& pe = *Prototype;
    q.Origin = q.Position;
    q.State = GParticle::kAlive;
    // The product is at most 32767 * 32767, which fits in 32 bits, and the division brings it down
    // to 32766.
    q.Random = GRand() * 32767 / 32768;
    const float vd = pe.DirectionalVelocity + ParticleRandom(pe.DirectionalVelocityRandom);
    const float vo = pe.OrthogonalVelocity + ParticleRandom(pe.OrthogonalVelocityRandom);
    const float a = ParticleUnit() * kParticleTwoPi;
    // Velocity is built in the effect's axes, vd along y and vo around it at the random angle a,
    // then turned into the world. With the defaults, vd lies between 4 and 12 and vo between 0 and
    // 2.
    q.Velocity = RotateParticleVector(Effect->World, GVector3(GMath::Sin(a) * vo, vd, GMath::Cos(a) * vo));
    q.Angle = -Effect->Angle;
    // Adds up to one full turn either way, on top of the effect's own angle.
    if (pe.RandomRotate)
        q.Angle += ParticleUnit() * 2.0f * kParticleTwoPi - kParticleTwoPi;
    q.Spin = pe.Spin + ParticleRandom(pe.SpinRandom);
    // Separate declarations fix the order of the three draws; as function arguments their order
    // would be unspecified.
    const float ax = ParticleRandom(1.0f), ay = ParticleRandom(1.0f), az = ParticleRandom(1.0f);
    q.Axis = NormalizedParticleVector(GVector3(ax, ay, az));
    q.Size = pe.Size + ParticleRandom(pe.SizeRandom);
    // Uses the size just drawn, so depth keeps its ratio to size for each particle.
    q.Depth = pe.Depth * q.Size;
    q.LifeTime = pe.LifeTime + ParticleRandom(pe.LifeTimeRandom);
    q.Age = 0.0f;
    q.Alpha = Effect->Alpha;
}

void GParticleEmitterSphere::InitParticle(GParticle& q, float frac)
{
    const GVector3 p = Effect->World.GetTranslation();
    // Spreads births along the path of the frame: fraction 0 is where the effect was, 1 where it
    // is now. With a motion of 4 and a fraction of 0.25 the particle starts 3 behind the present
    // place.
    q.Position = (p - Effect->Motion) + Effect->Motion * frac;
    q.Direction = Effect->World.GetYAxis();
    const float r = static_cast<const GPParticleEmitterSphere*>(Prototype)->Radius;
    float x, y, z;
    // Draws in the enclosing cube until the point falls in the sphere, which keeps the density
    // even; about 52% of draws are accepted. A radius of 0 ends at the first draw, as 0 > 0 is
    // false.
    do
    {
        x = ParticleRandom(r);
        y = ParticleRandom(r);
        z = ParticleRandom(r);
    } while (x * x + y * y + z * z > r * r);
    PlaceOffset(q, GVector3(x, y, z));
    InitCommon(q);
}

void GParticleEmitterCylinder::InitParticle(GParticle& q, float frac)
{
    const GVector3 p = Effect->World.GetTranslation();
    q.Position = (p - Effect->Motion) + Effect->Motion * frac;
    q.Direction = Effect->World.GetYAxis();
    const auto* pe = static_cast<const GPParticleEmitterCylinder*>(Prototype);
    float x, z;
    // The same rejection in a square around the circle, with about 79% accepted. Height needs none
    // and is centred on the effect, half above and half below.
    do
    {
        x = ParticleRandom(pe->Radius);
        z = ParticleRandom(pe->Radius);
    } while (x * x + z * z > pe->Radius * pe->Radius);
    const float y = ParticleRandom(pe->Height * 0.5f);
    PlaceOffset(q, GVector3(x, y, z));
    InitCommon(q);
}

void GParticleEmitterProxyMesh::EmitOnce(GDEQueue<GParticle>& queue, GIEffectSite* site)
{
    if (Emitted)
        return;
    // Set before the tests below, so an attempt that finds no parent, site or volume is not
    // repeated.
    Emitted = true;
    GModel* parent = Effect->GetParent();
    if (parent == nullptr || site == nullptr)
        return;
    GBox3 box;
    GMatrix3 world;
    const GBSPTree* volume = site->GetEffectNodeVolume(parent, Effect->GetNode(), box, world);
    if (volume == nullptr)
        return;
    const auto* pe = static_cast<const GPParticleEmitterProxyMesh*>(Prototype);
    const float d = pe->SampleDistance;
    if (!(d > 0.0f))
        return;
    const float size[3] = {box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0};
    const float low[3] = {box.x0, box.y0, box.z0};
    int32 n[3];
    float step[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // Rounding lets a side of 1.5 sample distances count as two. At least two samples also
        // keep the divisor n - 1 below from being zero; NaN fails the test as well.
        const float count = std::round(size[axis] / d);
        // A part smaller than two samples along an axis (or a grid past
        // any sensible size) gets none.
        if (!(count >= 2.0f) || count > 4096.0f)
            return;
        n[axis] = int32(count);
        // Stretches the spacing so the first and last samples sit half a distance from the box's
        // faces. A side of 10 with distance 3 gives 3 samples, a step of 3.5 and places 1.5, 5 and
        // 8.5.
        step[axis] = (size[axis] - d) / float(n[axis] - 1);
    }
    auto sample = [&](float ix, float iy, float iz) {
        return GVector3(low[0] + d * 0.5f + ix * step[0], low[1] + d * 0.5f + iy * step[1],
                        low[2] + d * 0.5f + iz * step[2]);
    };
    auto inside = [&](int32 ix, int32 iy, int32 iz) {
        return volume->ContainsPoint(sample(float(ix), float(iy), float(iz)));
    };
    for (int32 iy = 0; iy < n[1]; ++iy)
        for (int32 ix = 0; ix < n[0]; ++ix)
            for (int32 iz = 0; iz < n[2]; ++iz)
            {
                if (!inside(ix, iy, iz))
                    continue;
                // A sample whose six neighbours are all inside is interior and skipped, so
                // particles cover only the outer layer of the volume.
                if (inside(ix - 1, iy, iz) && inside(ix + 1, iy, iz) && inside(ix, iy - 1, iz) &&
                    inside(ix, iy + 1, iz) && inside(ix, iy, iz - 1) && inside(ix, iy, iz + 1))
                    continue;
                GParticle& q = queue[queue.AddTop()];
                // The jitter is in grid steps and comes after the inside test, so a particle may
                // end up slightly outside the volume.
                const float r = pe->SampleRandom;
                const GVector3 local = sample(float(ix) + ParticleRandom(r), float(iy) + ParticleRandom(r),
                                              float(iz) + ParticleRandom(r));
                q.Position = TransformParticlePoint(world, local);
                // Points away from the part's local origin, not along a surface normal.
                q.Direction = NormalizedParticleVector(RotateParticleVector(world, local));
                InitCommon(q);
                // Replaces the velocity from InitCommon, so the orthogonal part does not apply
                // here; it must stay after that call.
                q.Velocity = q.Direction * (pe->DirectionalVelocity + ParticleRandom(pe->DirectionalVelocityRandom));
                q.NewBorn = true;
            }
}

// ---------------------------------------------------------------------------
// Deflectors.

GPParticleDeflectors::~GPParticleDeflectors()
{
    delete TerrainDeflector;
    delete WaterDeflector;
}

std::unique_ptr<GParticleDeflector> GPParticleDeflectorDestroy::CreateInstance(GEffect* effect) const
{
    return std::make_unique<GParticleDeflectorDestroy>(effect, this);
}

std::unique_ptr<GParticleDeflector> GPParticleDeflectorBounce::CreateInstance(GEffect* effect) const
{
    return std::make_unique<GParticleDeflectorBounce>(effect, this);
}

std::unique_ptr<GParticleDeflector> GPParticleDeflectorAbsorb::CreateInstance(GEffect* effect) const
{
    return std::make_unique<GParticleDeflectorAbsorb>(effect, this);
}

// Moves the particle to the contact before marking it dead, so it ends on the surface rather than
// below it. Dead is not yet released: the renderer does that.
bool GParticleDeflectorDestroy::Deflect(GParticle& q, const GVector3& contact, const GVector3&, float)
{
    q.Position = contact;
    q.State = GParticle::kDead;
    return true;
}

// The power of dt makes the loss independent of frame rate: a coefficient of 0.5 halves the
// velocity over one second of contact, however many steps that takes. Position stays as it is.
bool GParticleDeflectorAbsorb::Deflect(GParticle& q, const GVector3&, const GVector3&, float dt)
{
    const auto* pe = static_cast<const GPParticleDeflectorAbsorb*>(Prototype);
    q.Velocity *= GMath::Pow(1.0f - pe->AbsorptionCoefficient, dt);
    return true;
}

bool GParticleDeflectorBounce::Deflect(GParticle& q, const GVector3& contact, const GVector3& n, float dt)
{
    const auto* pe = static_cast<const GPParticleDeflectorBounce*>(Prototype);
    q.Position = contact;
    if (std::fabs(q.Velocity.x) < 1e-18f && std::fabs(q.Velocity.y) < 1e-18f && std::fabs(q.Velocity.z) < 1e-18f)
        return true;
    float s = 0.0f;
    // Cancels the acceleration that presses into the surface and keeps its strength in s for the
    // friction below. Acceleration away from the surface gives a negative s, clamped to 0, and is
    // kept.
    if (q.Acceleration.LengthSquared() >= 0.1f)
    {
        s = -q.Acceleration.Dot(n);
        if (s < 0.0f)
            s = 0.0f;
        q.Acceleration += n * s;
    }
    // Speed into the surface. A particle already moving away is reported as not handled, though
    // its position and acceleration have been changed by then.
    const float vn = -q.Velocity.Dot(n);
    if (vn < 0.0f)
        return false;
    // Pressure strengthens friction: with a coefficient of 0.5, s = 9 and dt = 0.1 the exponent is
    // 1 and f is 0.5.
    const float f = GMath::Pow(1.0f - pe->FrictionCoefficient, (1.0f + s) * dt);
    // Adding vn once stops the approach, and the bounce share sends it back. An approach of 4 with
    // a coefficient of 0.5 becomes 2 outward, then 1 after an f of 0.5.
    q.Velocity += n * (vn * (1.0f + pe->BounceCoefficient));
    q.Velocity *= f;
    q.Spin = q.Spin * pe->BounceCoefficient * f;
    return true;
}

// ---------------------------------------------------------------------------
// Class records. Lengths are metres in files.

G_RTTI_DESCRIBE_ENUM(GPParticleRendererDirection)
{
    G_RTTI_VALUE(PARTICLE_RENDER_DIRECTION_WORLD, "World");
    G_RTTI_VALUE(PARTICLE_RENDER_DIRECTION_LOCAL, "Local");
}

// EmitsOnce is not listed, since the kind's constructor decides it and not the file. A new emitter
// kind has to join the children here.
G_RTTI_DESCRIBE(GPParticleEmitter)
{
    rtti.Children<GPParticleEmitterSphere, GPParticleEmitterCylinder, GPParticleEmitterProxyMesh>();
    G_RTTI_MEMBER(DelayTime).Range(0, 10, 0.1);
    G_RTTI_MEMBER(Relative);
    G_RTTI_MEMBER(RelativePosition);
    G_RTTI_MEMBER(RelativeDirection);
    G_RTTI_MEMBER(LifeTime).Range(0, 60, 0.1);
    G_RTTI_MEMBER(LifeTimeRandom).Range(0, 60, 0.1);
    G_RTTI_MEMBER(NumInitialParticles).Range(0, 1000, 1);
    G_RTTI_MEMBER(NumBurstParticles).Range(0, 1000, 1);
    G_RTTI_MEMBER(NumBursts).Range(0, 100, 1);
    G_RTTI_MEMBER(BurstDelay).Range(0.1, 10, 0.1);
    G_RTTI_MEMBER(NumParticles);
    G_RTTI_MEMBER(EmitFromTerrain);
    G_RTTI_MEMBER(EmitFromWater);
    G_RTTI_MEMBER(EmitOverWater);
    G_RTTI_MEMBER(EmitInRain);
    G_RTTI_MEMBER(EmitOnConcrete);
    G_RTTI_MEMBER(DirectionalVelocity).Range(-100, 100, 0.1);
    G_RTTI_MEMBER(DirectionalVelocityRandom).Range(0, 100, 0.1);
    G_RTTI_MEMBER(OrthogonalVelocity).Range(-100, 100, 0.1);
    G_RTTI_MEMBER(OrthogonalVelocityRandom).Range(0, 100, 0.1);
    G_RTTI_MEMBER(RandomRotate);
    G_RTTI_MEMBER(Spin).Range(-100, 100, 0.1);
    G_RTTI_MEMBER(SpinRandom).Range(0, 100, 0.1);
    G_RTTI_MEMBER(Size, GRTTIKind::FloatM).Range(0, 100, 0.1);
    G_RTTI_MEMBER(SizeRandom, GRTTIKind::FloatM).Range(0, 100, 0.1);
    G_RTTI_MEMBER(Depth).Range(0, 10, 0.1);
}

G_RTTI_DESCRIBE(GPParticleEmitterSphere)
{
    rtti.Base<GPParticleEmitter>();
    G_RTTI_MEMBER(Radius, GRTTIKind::FloatM).Range(0, 100, 0.1);
}

G_RTTI_DESCRIBE(GPParticleEmitterCylinder)
{
    rtti.Base<GPParticleEmitter>();
    G_RTTI_MEMBER(Radius, GRTTIKind::FloatM).Range(0, 100, 0.1);
    G_RTTI_MEMBER(Height, GRTTIKind::FloatM).Range(0, 100, 0.1);
}

// SampleDistance carries no metre kind, unlike the radius and height of the other emitters.
G_RTTI_DESCRIBE(GPParticleEmitterProxyMesh)
{
    rtti.Base<GPParticleEmitter>();
    G_RTTI_MEMBER(SampleDistance).Range(0, 1000, 10);
    G_RTTI_MEMBER(SampleRandom).Range(0, 1, 0.1);
}

G_RTTI_DESCRIBE(GPParticleForceField)
{
    G_RTTI_MEMBER(FIXME);
}

G_RTTI_DESCRIBE(GPParticleForces)
{
    G_RTTI_MEMBER(Gravity).Range(-10, 10, 0.1);
    // This range is wider than what the simulation takes: the effect's CheckAndClamp brings the
    // value down to at most 1.
    G_RTTI_MEMBER(AirResistance).Range(-10, 10, 0.1);
    G_RTTI_MEMBER(ForceFields);
}

G_RTTI_DESCRIBE(GPParticleDeflector)
{
    rtti.Children<GPParticleDeflectorDestroy, GPParticleDeflectorBounce, GPParticleDeflectorAbsorb>();
}

G_RTTI_DESCRIBE(GPParticleDeflectorDestroy)
{
    rtti.Base<GPParticleDeflector>();
}

// Within these ranges the base of the friction power stays between 0.5 and 1, and a bounce returns
// at most half the approach speed.
G_RTTI_DESCRIBE(GPParticleDeflectorBounce)
{
    rtti.Base<GPParticleDeflector>();
    G_RTTI_MEMBER(BounceCoefficient).Range(0, 0.5, 0.01);
    G_RTTI_MEMBER(FrictionCoefficient).Range(0, 0.5, 0.01);
}

G_RTTI_DESCRIBE(GPParticleDeflectorAbsorb)
{
    rtti.Base<GPParticleDeflector>();
    G_RTTI_MEMBER(AbsorptionCoefficient).Range(0, 0.5, 0.01);
}

// Either deflector may be absent, as both start out null; those present are owned and deleted by
// this record.
G_RTTI_DESCRIBE(GPParticleDeflectors)
{
    G_RTTI_MEMBER(TerrainDeflector);
    G_RTTI_MEMBER(WaterDeflector);
}
