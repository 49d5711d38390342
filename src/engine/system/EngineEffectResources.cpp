/*
 * Forwards what effects ask for, materials and sounds, to the engine's material calls and the
 * current sound system. The sound calls look the system up afresh through CurrentSound, so it may
 * appear or go away between them. Handles travel as plain uint32 values and are wrapped in the
 * sound system's own types here. Without a sound system, loads and creations give 0 and the other
 * sound calls do nothing.
 */
#include "engine/system/EngineEffectResources.h"

#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/sound/SoundSys.h"

// A system set through SetSoundSystem wins over the engine's own. Handles are not tied to the
// system that made them, so a switch while sounds are held would send old handles to the new
// system.
GISoundSys* GEngineEffectResources::CurrentSound() const
{
    return Sound != nullptr ? Sound : EngineInit::GetSoundSys();
}

// The handle starts at 0, so 0 is returned if LoadMaterial does not set one.
uint32 GEngineEffectResources::LoadEffectMaterial(const char* fileName)
{
    uint32 handle = 0;
    Engine.LoadMaterial(handle, fileName);
    return handle;
}

// 0 stands for no material, so the result of a failed load may be passed here.
void GEngineEffectResources::ReleaseEffectMaterial(uint32 material)
{
    if (material != 0)
        Engine.ReleaseMaterial(material);
}

uint32 GEngineEffectResources::LoadEffectSoundPrototype(const char* fileName)
{
    GISoundSys* sound = CurrentSound();
    return sound != nullptr ? sound->LoadSoundPrototype(fileName).Value : 0;
}

void GEngineEffectResources::ReleaseEffectSoundPrototype(uint32 prototype)
{
    if (GISoundSys* sound = CurrentSound(); sound != nullptr && prototype != 0)
        sound->ReleaseSoundPrototype(GSoundPrototypeHandle(prototype));
}

uint32 GEngineEffectResources::CreateEffectSound3D(uint32 prototype, const GVector3& position, float volume,
                                                   float minRange, float maxRange, bool loop)
{
    GISoundSys* sound = CurrentSound();
    if (sound == nullptr)
        return 0;
    return sound->CreateSound3D(GSoundPrototypeHandle(prototype), 0, position, volume, minRange, maxRange, loop, 0)
        .Value;
}

uint32 GEngineEffectResources::CreateEffectSound2D(uint32 prototype, float volume, bool loop)
{
    GISoundSys* sound = CurrentSound();
    return sound != nullptr ? sound->CreateSound2D(GSoundPrototypeHandle(prototype), 0, volume, loop, 0).Value : 0;
}

// A handle of 0, as creation gives without a sound system, is ignored, so callers need not test
// for it.
void GEngineEffectResources::SetEffectSoundPosition(uint32 handle, const GVector3& position)
{
    if (GISoundSys* sound = CurrentSound(); sound != nullptr && handle != 0)
        sound->SetSoundPosition(GSoundHandle(handle), position);
}

void GEngineEffectResources::SetEffectSoundVolume(uint32 handle, float volume)
{
    if (GISoundSys* sound = CurrentSound(); sound != nullptr && handle != 0)
        sound->SetSoundVolume(GSoundHandle(handle), volume);
}

void GEngineEffectResources::PauseEffectSound(uint32 handle)
{
    if (GISoundSys* sound = CurrentSound(); sound != nullptr && handle != 0)
        sound->PauseSound(GSoundHandle(handle));
}

void GEngineEffectResources::ResumeEffectSound(uint32 handle)
{
    if (GISoundSys* sound = CurrentSound(); sound != nullptr && handle != 0)
        sound->ResumeSound(GSoundHandle(handle));
}

void GEngineEffectResources::StopEffectSound(uint32 handle)
{
    if (GISoundSys* sound = CurrentSound(); sound != nullptr && handle != 0)
        sound->StopSound(GSoundHandle(handle));
}

void GEngineEffectResources::ReleaseEffectSound(uint32 handle)
{
    if (GISoundSys* sound = CurrentSound(); sound != nullptr && handle != 0)
        sound->ReleaseSound(GSoundHandle(handle));
}
