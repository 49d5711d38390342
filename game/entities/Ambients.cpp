// Ambient sounds: loops of the map's places through the world's sound
// system.
#include "core/io/FileSystem.h"
#include "core/base/Logger.h"
#include "engine/sound/SoundSys.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/World.h"

namespace
{
// Ambient loops follow the effects' volume.
constexpr int kAmbientChannel = 0;

// Null without a world or without sound; the methods below then play nothing.
GISoundSys* WorldSound()
{
    GWorld* world = GetWorld();
    return world != nullptr ? world->GetSoundSystem() : nullptr;
}
} // namespace

// Loads the sound once; a prototype already held or an empty name ends it. It has to run before
// Start, which does nothing while SoundPrototype is 0.
void GWAmbient::InitializeInternal(int32 slot)
{
    GISoundSys* sound = WorldSound();
    if (sound == nullptr || SoundPrototype != 0 || Name.IsEmpty())
        return;
    if (!GetFileSystem().FileExists(Name.CStr()))
    {
        GLogger::Warning("Ambient %d: sound \"%s\" not found", int(slot), Name.CStr());
        return;
    }
    const GSoundPrototypeHandle prototype = sound->LoadSoundPrototype(Name.CStr());
    SoundPrototype = prototype.Value;
    // A stereo recording is heard everywhere alike.
    if (SoundPrototype != 0 && sound->GetSoundPrototypeChannels(prototype) > 1)
        Positional = false;
}

void GWAmbient::Start()
{
    GISoundSys* sound = WorldSound();
    GWorld* world = GetWorld();
    // A nonzero Sound is a loop already running; a second start would lose its handle.
    if (sound == nullptr || world == nullptr || SoundPrototype == 0 || Sound != 0)
        return;
    const GSoundPrototypeHandle prototype(SoundPrototype);
    if (Positional)
    {
        // Pos lies on the map plane, so its y becomes the world's z. Yrel counts from the ground:
        // ground at 12 and Yrel 3 place the sound at 15.
        const GVector3 at(Pos.x, world->GetGroundHeight(Pos.x, Pos.y) + Yrel, Pos.y);
        Sound = sound->CreateSound3D(prototype, kAmbientChannel, at, Volume, MinRange, MaxRange, true, 0).Value;
    }
    else
        Sound = sound->CreateSound2D(prototype, kAmbientChannel, 1.0f, true, 0).Value;
}

void GWAmbient::Refresh()
{
    GISoundSys* sound = WorldSound();
    GWorld* world = GetWorld();
    if (sound == nullptr || world == nullptr || Sound == 0)
        return;
    const GSoundHandle playing(Sound);
    sound->SetSoundVolume(playing, Volume);
    // A sound without a place has only its volume to update.
    if (!Positional)
        return;
    sound->SetSoundPosition(playing, GVector3(Pos.x, world->GetGroundHeight(Pos.x, Pos.y) + Yrel, Pos.y));
    sound->SetSoundRange(playing, MinRange, MaxRange);
}

// Releases the playing sound before the prototype it was made from. Zeroing both handles keeps a
// second call from releasing them again and lets InitializeInternal load anew.
void GWAmbient::Destroy()
{
    GISoundSys* sound = WorldSound();
    if (sound != nullptr && Sound != 0)
    {
        sound->StopSound(GSoundHandle(Sound));
        sound->ReleaseSound(GSoundHandle(Sound));
    }
    if (sound != nullptr && SoundPrototype != 0)
        sound->ReleaseSoundPrototype(GSoundPrototypeHandle(SoundPrototype));
    Sound = 0;
    SoundPrototype = 0;
}

void GWorld::StartAmbientSounds()
{
    GHeap<GWAmbient>& ambients = GetMapEntities().Ambients;
    // Ambients whose sound did not load are skipped by Start itself.
    for (int32 i = ambients.FindNextUsed(-1); i >= 0; i = ambients.FindNextUsed(i))
        ambients[i].Start();
}
