/*
 * Shakes the camera of a viewport with a smooth pseudo-random offset. GPCameraShakeEffect holds
 * the settings and creates GCameraShakeEffect instances, which keep their own clock and phases but
 * read the settings through a pointer, so the prototype must outlive them. Each update advances
 * the clock, builds a raw offset from cosines, scales it by the Amplitude curve and Strength, and
 * hands it to the site, either as it is or scaled by distance.
 */
#include "engine/effect/CameraShakeEffect.h"

#include <cmath>

#include "core/math/Elementary.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectSite.h"
#include "platform/Rand.h"

namespace
{
// At 30 / d² = 1, d ≈ 5.48 world units, the shake has its full amplitude.
constexpr float kShakeDistanceScale = 30.0f;
// Closer than one world unit the factor stays at 30: a camera at the
// effect would otherwise get an infinite (and then NaN) offset.
constexpr float kShakeNearestDistanceSquared = 1.0f;
} // namespace

// ---------------------------------------------------------------------------
// Prototype.

GPCameraShakeEffect::GPCameraShakeEffect() : Amplitude(new GPCurveLinearScalar(1.0f)) {}

GPCameraShakeEffect::~GPCameraShakeEffect()
{
    delete Amplitude;
}

GEffectComponent* GPCameraShakeEffect::CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const
{
    return new GCameraShakeEffect(scene, this, effect, index);
}

// The null test has to come first because the last step calls into the curve, whose own complaint
// is passed on as the result.
const char* GPCameraShakeEffect::CheckAndClamp()
{
    if (Amplitude == nullptr)
        return "a camera shake has no Amplitude curve";
    if (!std::isfinite(Strength) || !std::isfinite(Frequency))
        return "a camera shake's strength or frequency is not a number";
    return Amplitude->GetProblem();
}

// ---------------------------------------------------------------------------
// Live component.

GCameraShakeEffect::GCameraShakeEffect(GIEffectSite* scene, const GPCameraShakeEffect* prototype, GEffect* effect,
                                       int32 index)
    : GEffectComponent(scene, prototype, effect, index), ShakePrototype(prototype)
{
    // Scales the random number to an angle, 16384 giving half a turn. Separate phases keep shakes
    // that start together from moving in step.
    for (float& phase : Phase)
        phase = float(GRand()) / 32768.0f * 2.0f * GMath::kPi;
}

// The comparison is negated so that a NaN distance also falls back to the nearest one. A squared
// distance of 60 gives 0.5; 0.25 is raised to 1 and gives 30.
float GCameraShakeEffect::DistanceFactor(float distanceSquared)
{
    if (!(distanceSquared >= kShakeNearestDistanceSquared))
        distanceSquared = kShakeNearestDistanceSquared;
    return kShakeDistanceScale / distanceSquared;
}

bool GCameraShakeEffect::OnUpdate(GIViewport* viewport)
{
    const GPCameraShakeEffect& p = *ShakePrototype;
    Elapsed += Scene->GetEffectFrameSeconds();
    // The angle in radians: a Frequency of 2 after 0.25 seconds gives pi, half a cycle.
    const float w = p.Frequency * Elapsed * 2.0f * GMath::kPi;
    Angle = w;
    // Each axis sums two cosines of different speeds, so it stays within -2 to 2 before scaling
    // and the axes do not move together.
    Offset = GVector3(GMath::Cos(1.714f * w + Phase[3]) + GMath::Cos(w + Phase[0]),
                      GMath::Cos(1.367f * w + Phase[1]) + GMath::Cos(0.571f * w + Phase[4]),
                      GMath::Cos(0.812f * w + Phase[2]) + GMath::Cos(1.113f * w + Phase[5]));
    // The curve is read at the fraction of the lifetime when there is a Duration, 1 second of 4
    // giving 0.25, and at plain seconds otherwise. An expired shake returns before it adds an
    // offset.
    float t = Elapsed;
    if (p.Duration > 0.0f)
    {
        if (Elapsed >= p.Duration)
            return false;
        t = Elapsed / p.Duration;
    }
    Offset *= p.Amplitude->Evaluate(t) * p.Strength;
    if (p.Positional == CSE_GLOBAL)
        Scene->AddEffectShakeOffset(viewport, Offset);
    else if (p.Positional == CSE_POSITIONAL)
    {
        // Only the squared length of this vector is used, so its direction does not matter and no
        // root is needed.
        const GVector3 d = Scene->GetEffectCameraPosition(viewport) - Effect->World.GetTranslation();
        Scene->AddEffectShakeOffset(viewport, Offset * DistanceFactor(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    // Checked last, so a stopped shake still adds its offset in this update.
    return !Stopped;
}

// ---------------------------------------------------------------------------
// Class records.

G_RTTI_DESCRIBE_ENUM(GPCameraShakeEffectPositional)
{
    G_RTTI_VALUE(CSE_POSITIONAL, "Positional");
    G_RTTI_VALUE(CSE_GLOBAL, "Global");
}

G_RTTI_DESCRIBE(GPCameraShakeEffect)
{
    rtti.Base<GPEffectComponent>();
    G_RTTI_MEMBER(Positional);
    G_RTTI_MEMBER(Strength).Range(0, 0, 0.5);
    G_RTTI_MEMBER(Amplitude);
    G_RTTI_MEMBER(Frequency).Range(0, 0, 0.5);
}
