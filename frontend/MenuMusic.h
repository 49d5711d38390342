#pragma once
// The menu music's seam to the sound system: the few streaming-sound
// operations the main menu calls, behind an interface the main window sets
// when a sound system runs (none is set without one, and then no music
// starts). A music file that is missing or that is not a readable WAV file
// is refused here with a warning in the log, before the sound system sees
// it: the sound system would stop the program on it.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GIMenuSound
{
public:
    virtual ~GIMenuSound() = default;
    // Opens the stream in advance.
    virtual void PreloadStreamingSound(const char* name) = 0;
    // Starts a preloaded stream; the handle, 0 when none started.
    virtual uint32 CreateStreamingSound(const char* name, float volume, int value, bool flag) = 0;
    virtual void DestroyStreamingSound(uint32 handle) = 0;
    // Releases finished sounds and prototypes nothing uses.
    virtual void CollectFinishedSounds() = 0;
    virtual void UnloadStreamingSound(const char* name) = 0;
    virtual void SetStreamingSoundVolume(uint32 handle, float volume) = 0;
    // A one-shot 2D sound of a file on a volume channel (the briefing
    // speech); the handle, 0 when none started.
    virtual uint32 PlaySound2D(const char* name, int channel, float volume) = 0;
    virtual void StopSound(uint32 handle) = 0;
};

namespace MenuMusic
{
// The sound the menus play through; null when no sound system runs.
GIMenuSound* GetSound();
void SetSound(GIMenuSound* sound);

// True when the file exists and starts as a RIFF "WAVE" file with a format
// and a data chunk; otherwise false and a warning in the log naming why.
bool IsPlayable(const char* name);

// Preloads and starts the music at volume 1.0 (value 1, flag 1); 0 without
// a sound or with a file that IsPlayable refuses.
uint32 Start(const char* name);
// Destroys the stream (when one plays), collects finished sounds and
// unloads the name; nothing without a sound.
void Stop(uint32 handle, const char* name);
} // namespace MenuMusic
