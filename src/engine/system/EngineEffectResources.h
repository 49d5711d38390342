#pragma once
// The engine's services to effect prototypes and sound components: its
// material table, and the running sound system (the one the engine's
// start brought up, unless a caller hands another, as tests do).

#include "engine/effect/EffectResources.h"

class GEngine;
class GISoundSys;

class GEngineEffectResources final : public GIEffectResources
{
public:
    explicit GEngineEffectResources(GEngine& engine) : Engine(engine) {}

    // The sound system effects play through; null goes back to the
    // engine's own (EngineInit::GetSoundSys).
    void SetSoundSystem(GISoundSys* sound) { Sound = sound; }

    uint32 LoadEffectMaterial(const char* fileName) override;
    void ReleaseEffectMaterial(uint32 material) override;
    bool HasEffectSound() override { return CurrentSound() != nullptr; }
    uint32 LoadEffectSoundPrototype(const char* fileName) override;
    void ReleaseEffectSoundPrototype(uint32 prototype) override;
    uint32 CreateEffectSound3D(uint32 prototype, const GVector3& position, float volume, float minRange,
                               float maxRange, bool loop) override;
    uint32 CreateEffectSound2D(uint32 prototype, float volume, bool loop) override;
    void SetEffectSoundPosition(uint32 sound, const GVector3& position) override;
    void SetEffectSoundVolume(uint32 sound, float volume) override;
    void PauseEffectSound(uint32 sound) override;
    void ResumeEffectSound(uint32 sound) override;
    void StopEffectSound(uint32 sound) override;
    void ReleaseEffectSound(uint32 sound) override;

private:
    GISoundSys* CurrentSound() const;

    GEngine& Engine;
    GISoundSys* Sound = nullptr;
};
