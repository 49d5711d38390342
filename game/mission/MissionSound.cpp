#include "game/mission/MissionSound.h"

#include "core/time/Timer.h"

namespace
{
// Speech at full volume is heard from 10 to 60 world units.
constexpr float kSpeechNear = 10.0f;
constexpr float kSpeechFar = 60.0f;
constexpr int kSpeech3DGroup = 1;
} // namespace

bool GMissionSoundPresentation::GetSoundLength(const char* path, float& seconds)
{
    const GSoundPrototypeHandle prototype = Sound.LoadSoundPrototype(path);
    if (prototype.IsNone())
        return false;
    seconds = Sound.GetSoundPrototypeDuration(prototype);
    Sound.ReleaseSoundPrototype(prototype);
    return true;
}

void GMissionSoundPresentation::PlaySound2D(const char* path, int32 group)
{
    const GSoundPrototypeHandle prototype = Sound.LoadSoundPrototype(path);
    if (prototype.IsNone())
        return;
    Sound.PlaySound2D(prototype, group, 1.0f, false, 0);
    Sound.ReleaseSoundPrototype(prototype);
}

void GMissionSoundPresentation::PlaySound3D(const char* path, float x, float y, float z)
{
    const GSoundPrototypeHandle prototype = Sound.LoadSoundPrototype(path);
    if (prototype.IsNone())
        return;
    Sound.PlaySound3D(prototype, kSpeech3DGroup, GVector3(x, y, z), 1.0f, kSpeechNear, kSpeechFar, false, 0);
    Sound.ReleaseSoundPrototype(prototype);
}

void GMissionSoundPresentation::SetMusicVolume(float volume)
{
    MusicVolume = volume;
    if (!MusicStream.IsNone())
        Sound.SetStreamingSoundVolume(MusicStream, volume);
}

void GMissionSoundPresentation::SetMusicStream(GStreamingHandle stream)
{
    MusicStream = stream;
    OwnsStream = false;
    SetMusicVolume(MusicVolume);
}

void GMissionSoundPresentation::StartMusicTrack(const char* path)
{
    if (OwnsStream && !MusicStream.IsNone())
        Sound.DestroyStreamingSound(MusicStream);
    SetMusicStream(Sound.CreateStreamingSound(path, 1.0f, false, true));
    OwnsStream = true;
}

bool GMissionSoundPresentation::IsMusicTrackPlaying()
{
    return !MusicStream.IsNone() && Sound.IsStreamingSoundPlaying(MusicStream);
}

GMissionSoundPresentation::~GMissionSoundPresentation()
{
    if (OwnsStream && !MusicStream.IsNone())
        Sound.DestroyStreamingSound(MusicStream);
}

double GMissionSoundPresentation::Now()
{
    return Clock.GetTime();
}
