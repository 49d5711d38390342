#pragma once
// The sound packer's encoder: interleaved signed 16-bit samples to one Ogg
// Vorbis stream (libvorbis at quality 0.5, comment "VERSION" = "1", serial
// number from the run time's rand(), the three header packets flushed into
// their own pages, input fed in blocks of 1024 frames). PackWave
// (Packers.h) reads the WAV source and calls it.

#include "core/io/Stream.h"
#include "platform/Types.h"

// Frames handed to the encoder at a time.
constexpr uint32 kWaveFeedFrames = 1024;

// Called with the frame count of every block given to the encoder, 0 for
// the end of the data (for tests and tools; may be null).
using GWaveFeedObserver = void (*)(void* context, uint32 frames);

// Writes the Ogg Vorbis stream of frames x channels samples into out; false,
// with nothing written, when the encoder refuses the channel count or the
// rate. Write errors of out are raised as they come.
bool EncodeWave(GStream& out, const int16* samples, uint32 frames, int channels, int rate,
                GWaveFeedObserver observer = nullptr, void* context = nullptr);
