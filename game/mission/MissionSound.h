#pragma once
// The mission's sounds through the sound system: voice lengths, speech and
// dialog voices played once, the music stream's volume, and the core
// timer's clock for speech time-outs. Text layout still goes to the
// stand-in until the game view provides it.

#include "engine/sound/SoundSys.h"
#include "game/mission/Mission.h"

class GTimer;

class GMissionSoundPresentation : public GMissionPresentationStandIn
{
public:
    GMissionSoundPresentation(GISoundSys& sound, const GTimer& clock) : Sound(sound), Clock(clock) {}

    bool HasSound() override { return true; }
    bool GetSoundLength(const char* path, float& seconds) override;
    void PlaySound2D(const char* path, int32 group) override;
    void PlaySound3D(const char* path, float x, float y, float z) override;
    void SetMusicVolume(float volume) override;
    double Now() override;

    // The stream the per-frame update plays the play list on (0: none);
    // it gets the current volume at once.
    void SetMusicStream(GStreamingHandle stream);
    void StartMusicTrack(const char* path) override;
    bool IsMusicTrackPlaying() override;
    ~GMissionSoundPresentation() override;
    float GetMusicVolume() const { return MusicVolume; }

private:
    GISoundSys& Sound;
    const GTimer& Clock;
    GStreamingHandle MusicStream{};
    // The stream was made by StartMusicTrack (and goes with it).
    bool OwnsStream = false;
    float MusicVolume = 0.0f;
};
