#pragma once
// The decal component: one dynamic decal of the terrain at the effect's
// ground position (a scorch mark, a crater, a ripple ring), with a material
// chosen at random among those that loaded and, if asked, a random angle.
// It follows the effect and takes its alpha and size each frame from two
// curves read at the component's own age; the terrain draws it.

#include <memory>

#include "core/math/Color.h"
#include "core/math/Vector.h"
#include "engine/effect/Curve.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/effect/ParticleRenderMode.h"

class GPDecalEffect : public GPEffectComponent
{
public:
    GPDecalEffect();
    // Releases the materials and deletes the curves.
    ~GPDecalEffect() override;

    bool Init() override { return true; }
    GEffectComponent* CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const override;
    // Loads every named material; the ones the engine cannot load are
    // skipped.
    void LoadResources() override;
    void ReleaseResources() override;
    // Refuses missing or unusable curves and a render mode other than
    // solid, blend or add.
    const char* CheckAndClamp() override;

    // Kept for the files; the decal lies at the effect's position.
    GVector2 RelativePosition{0.0f, 0.0f};
    bool RandomRotate = true;
    bool PlaceOnPlatform = false;
    bool ForceBright = false;
    // Age with the real frame time instead of the scene's.
    bool RealTime = false;
    bool Water = false;
    float WaterWave = 0.0f;
    float WaterWaveFrequency = 1.0f;
    float WaterWaveSpeed = 0.0f;
    float WaterOffset = 0.0f;
    float WaterOffsetSpeed = 0.0f;
    float WaterRotation = 0.0f;
    float WaterRotationSpeed = 0.0f;
    GArray<GBaseString<char>> Materials;
    GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_SOLID;
    // The tint; its alpha is not used.
    GColor Color{1.0f, 1.0f, 1.0f, 1.0f};
    // Owned.
    GPCurveScalar* Alpha;
    GPCurveScalar* Size;

    // One handle per material that loaded, in order.
    GArray<uint32> MaterialHandles;
};
G_RTTI_CLASS(GPDecalEffect)

class GDecalEffect : public GEffectComponent
{
public:
    GDecalEffect(GIEffectSite* scene, const GPDecalEffect* prototype, GEffect* effect, int32 index);
    // Takes the decal off the terrain.
    ~GDecalEffect() override;

    bool OnUpdate(GIViewport* viewport) override;

    const GPDecalEffect* DecalPrototype;
    std::unique_ptr<GCurveScalar> Alpha;
    std::unique_ptr<GCurveScalar> Size;
    // The terrain's decal; 0 while there is none.
    uint32 Decal = 0;
    float Elapsed = 0.0f;
};
