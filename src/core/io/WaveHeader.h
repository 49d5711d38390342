#pragma once
// The 44-byte header of a RIFF WAVE file of PCM samples, as the sound
// recorder and the content makers write it: one "fmt " chunk, then the
// "data" chunk's header.

#include <cstring>

#include "core/base/ByteOrder.h"

constexpr uint32 kWaveHeaderSize = 44;

// Fills the header for dataBytes of interleaved PCM samples.
inline void StoreWaveHeader(uint8* out, uint16 channels, uint32 sampleRate, uint16 bitsPerSample,
                            uint32 dataBytes)
{
    const uint32 frameBytes = uint32(channels) * bitsPerSample / 8;
    std::memcpy(out, "RIFF", 4);
    StoreU32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    StoreU32(out + 16, 16);
    StoreU16(out + 20, 1); // PCM
    StoreU16(out + 22, channels);
    StoreU32(out + 24, sampleRate);
    StoreU32(out + 28, frameBytes * sampleRate);
    StoreU16(out + 32, uint16(frameBytes));
    StoreU16(out + 34, bitsPerSample);
    std::memcpy(out + 36, "data", 4);
    StoreU32(out + 40, dataBytes);
}
