#pragma once
// The camera-shake component: each frame a smooth pseudo-random offset
// from six cosines with random phases, scaled by the amplitude curve and
// the strength and, unless global, weakened with the squared distance
// between the camera and the effect, is added to the shake offset of the
// viewport that updates the effects; the camera applies and clears it.

#include "engine/effect/Curve.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"

enum GPCameraShakeEffectPositional : int32
{
    CSE_POSITIONAL = 0,
    CSE_GLOBAL = 1,
};
G_RTTI_ENUM(GPCameraShakeEffectPositional)

class GPCameraShakeEffect : public GPEffectComponent
{
public:
    GPCameraShakeEffect();
    ~GPCameraShakeEffect() override;

    bool Init() override { return true; }
    GEffectComponent* CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const override;
    // Refuses a missing or unusable amplitude curve and strengths or
    // frequencies that are not numbers.
    const char* CheckAndClamp() override;

    GPCameraShakeEffectPositional Positional = CSE_POSITIONAL;
    float Strength = 1.0f;
    // Owned; read at the normalised life (at seconds when Duration ≤ 0).
    GPCurveScalar* Amplitude;
    // Waves per second.
    float Frequency = 5.3f;
};
G_RTTI_CLASS(GPCameraShakeEffect)

class GCameraShakeEffect : public GEffectComponent
{
public:
    // Draws the six phases from the per-machine generator.
    GCameraShakeEffect(GIEffectSite* scene, const GPCameraShakeEffect* prototype, GEffect* effect, int32 index);

    bool OnUpdate(GIViewport* viewport) override;

    // The distance factor 30 / d², held where the camera stands closer than
    // one world unit to the effect (at d = 0 it would be infinite).
    static float DistanceFactor(float distanceSquared);

    const GPCameraShakeEffect* ShakePrototype;
    float Elapsed = 0.0f;
    float Phase[6];
    float Angle = 0.0f;
    GVector3 Offset{0.0f, 0.0f, 0.0f};
};
