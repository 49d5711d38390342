#pragma once
// The front end's seams to the running sound system: the menu music's
// streaming operations (GIMenuSound), what the profiles and the audio
// options set (GIProfileSound), and the audio options the main window
// applies when the front end starts. Null sound system: nothing is set.

#include "frontend/MenuMusic.h"
#include "frontend/Settings.h"

class GISoundSys;
class GProfile;

class GShellSound : public GIMenuSound, public GIProfileSound
{
public:
    explicit GShellSound(GISoundSys& sound) : Sound(sound) {}

    void PreloadStreamingSound(const char* name) override;
    uint32 CreateStreamingSound(const char* name, float volume, int value, bool flag) override;
    void DestroyStreamingSound(uint32 handle) override;
    void CollectFinishedSounds() override;
    void UnloadStreamingSound(const char* name) override;
    void SetStreamingSoundVolume(uint32 handle, float volume) override;
    uint32 PlaySound2D(const char* name, int channel, float volume) override;
    void StopSound(uint32 handle) override;

    void SetVolume(int channel, float volume) override;
    // The sound system's flags word (bit 0x20 reverse stereo).
    uint32 GetDeviceType() override;
    void SetDeviceType(uint32 flags) override;
    void SetOutputFormat(int channels) override;

private:
    GISoundSys& Sound;
};

// The profile's audio options on the sound system: channel 0 and 4 the
// effect volume, 1 to 3 the voice volume, 5 the music; the speaker layout
// (2 stereo, 3 quad, 5 5.1); the reverse-stereo flag, the other flags kept.
void ApplyAudioOptions(GISoundSys& sound, const GProfile& options);
