#pragma once
// The sound component: one sound per component, chosen at random among the
// prototypes that loaded, started on the first frame with a time step, 3D
// at the effect (or 2D, heard everywhere), kept at the effect's position,
// silent while the effect's alpha is 0.1 or less and paused while the
// effect is hidden. When the component ends a looping sound stops; a
// one-shot sound is let go and plays to its end.

#include "core/math/Vector.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/effect/ParticleParts.h"

enum GPSoundEffectPositional : int32
{
    SE_POSITIONAL = 0,
    SE_GLOBAL = 1,
};
G_RTTI_ENUM(GPSoundEffectPositional)

class GPSoundEffect : public GPEffectComponent
{
public:
    GPSoundEffect() = default;
    // Releases the sound prototypes.
    ~GPSoundEffect() override;

    bool Init() override { return true; }
    GEffectComponent* CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const override;
    // With a sound system: loads every named sound; the ones that do not
    // load are skipped.
    void LoadResources() override;
    void ReleaseResources() override;

    GPParticleRendererDirection Relative = PARTICLE_RENDER_DIRECTION_WORLD;
    // Metres from the effect's position.
    GVector3 RelativePosition{0.0f, 0.0f, 0.0f};
    GArray<GBaseString<char>> SoundFileNames;
    GPSoundEffectPositional Positional = SE_POSITIONAL;
    bool Looping = false;
    float Volume = 1.0f;
    // The positional sound's distances, world units.
    float MinRange = 4.0f;
    float MaxRange = 200.0f;

    // One handle per sound that loaded, in order.
    GArray<uint32> SoundHandles;
};
G_RTTI_CLASS(GPSoundEffect)

class GSoundEffect : public GEffectComponent
{
public:
    GSoundEffect(GIEffectSite* scene, const GPSoundEffect* prototype, GEffect* effect, int32 index);
    // Stops a looping sound and lets the handle go.
    ~GSoundEffect() override;

    bool OnUpdate(GIViewport* viewport) override;

    const GPSoundEffect* SoundPrototype;
    // The sound system's handle; 0 while there is none.
    uint32 Sound = 0;
    float Elapsed = 0.0f;
};
