#pragma once
// What effect prototypes and the sound component ask of the engine and the
// sound system: materials for decals, textures for flares, sound
// prototypes and the sounds played from them. Prototypes load their
// resources when the engine reads them, with no scene at hand, so this is
// reached through one process-wide pointer: the engine installs its own
// services while it exists (engine/system/EngineEffectResources.cpp); with
// none installed nothing loads and no sound plays.
//
// Handles are the engine's and the sound system's numbers; 0 is none.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GIEffectResources
{
public:
    virtual uint32 LoadEffectMaterial(const char* fileName) = 0;
    virtual void ReleaseEffectMaterial(uint32 material) = 0;

    // True while a sound system runs.
    virtual bool HasEffectSound() = 0;
    virtual uint32 LoadEffectSoundPrototype(const char* fileName) = 0;
    virtual void ReleaseEffectSoundPrototype(uint32 prototype) = 0;
    // Started at offset 0 on channel 0.
    virtual uint32 CreateEffectSound3D(uint32 prototype, const GVector3& position, float volume, float minRange,
                                       float maxRange, bool loop) = 0;
    virtual uint32 CreateEffectSound2D(uint32 prototype, float volume, bool loop) = 0;
    virtual void SetEffectSoundPosition(uint32 sound, const GVector3& position) = 0;
    virtual void SetEffectSoundVolume(uint32 sound, float volume) = 0;
    virtual void PauseEffectSound(uint32 sound) = 0;
    virtual void ResumeEffectSound(uint32 sound) = 0;
    virtual void StopEffectSound(uint32 sound) = 0;
    // The handle goes; a sound that was not stopped plays to its end.
    virtual void ReleaseEffectSound(uint32 sound) = 0;

protected:
    ~GIEffectResources() = default;
};

// The installed services, or null.
GIEffectResources* GetEffectResources();
// Installs services (null: none); the previous ones are returned.
GIEffectResources* SetEffectResources(GIEffectResources* resources);
