#pragma once
// The light component: one dynamic light of the scene for the life of the
// component (a muzzle flash, an explosion's glare, a fire's glow). The
// light is made on the first frame with a time step, follows the effect,
// takes its colour each frame from Color × the brightness curve × the
// effect's alpha (0 while the effect is hidden), and goes with the
// component.

#include <memory>

#include "core/math/Color.h"
#include "engine/effect/Curve.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/effect/ParticleParts.h"

enum GPLightEffectType : int32
{
    LE_OMNI = 0,
    LE_SPOT = 1,
    LE_PROJECTED_SPOT = 2,
};
G_RTTI_ENUM(GPLightEffectType)

enum GPLightEffectAttenuationType : int32
{
    LE_ATTENUATION_CONSTANT = 0,
    LE_ATTENUATION_INVERSE = 1,
    LE_ATTENUATION_INVERSE_SQUARE = 2,
};
G_RTTI_ENUM(GPLightEffectAttenuationType)

class GPLightEffect : public GPEffectComponent
{
public:
    GPLightEffect();
    ~GPLightEffect() override;

    bool Init() override { return true; }
    GEffectComponent* CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const override;
    // Refuses a missing or unusable brightness curve.
    const char* CheckAndClamp() override;

    GPParticleRendererDirection Relative = PARTICLE_RENDER_DIRECTION_WORLD;
    // Metres from the effect's position.
    GVector3 RelativePosition{0.0f, 0.0f, 0.0f};
    // Kept for the files; the light points along the effect's row Y.
    GVector3 RelativeDirection{0.0f, 0.0f, 0.0f};
    GPLightEffectType LightType = LE_OMNI;
    GColor Color{1.0f, 1.0f, 1.0f, 1.0f};
    // Owned; a factor over the component's life.
    GPCurveScalar* Brightness;
    // The image of a projected spot.
    GBaseString<char> Texture;
    float Theta = 0.5f;
    float Phi = 0.5f;
    GPLightEffectAttenuationType AttenuationType = LE_ATTENUATION_INVERSE_SQUARE;
    float MinRange;
    float MaxRange;
};
G_RTTI_CLASS(GPLightEffect)

class GLightEffect : public GEffectComponent
{
public:
    GLightEffect(GIEffectSite* scene, const GPLightEffect* prototype, GEffect* effect, int32 index);
    // Removes the light from the scene.
    ~GLightEffect() override;

    bool OnUpdate(GIViewport* viewport) override;

    const GPLightEffect* LightPrototype;
    std::unique_ptr<GCurveScalar> Brightness;
    // The scene's light slot; −1 while there is none.
    int32 LightIndex = -1;
    float Elapsed = 0.0f;
};
