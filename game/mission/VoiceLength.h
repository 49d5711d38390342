#pragma once
// The length of a voice file as its RIFF WAVE header gives it, read
// without decoding or playing the sound. The dialog rule turns this length
// into lock-step frames, so the window and the headless runner (which has
// no sound system) must both read it, and from the same bytes.

#include <cstddef>

#include "platform/Types.h"

// Seconds of PCM samples in a WAVE file's bytes (at least its chunks up to
// the "data" chunk's header): data bytes / bytes per frame / sample rate.
// False for anything but PCM with a rate and a frame size, or chunks that
// run past the bytes given.
bool ParseWaveLength(const uint8* bytes, size_t size, float& seconds);

// Reads the header of a file of the game's folders; false when the file is
// missing, refused (a name leaving the game's folders) or not such a WAVE.
bool ReadVoiceLength(const char* path, float& seconds);
