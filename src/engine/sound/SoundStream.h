#pragma once
// Streaming sounds: preloaded records (the whole compressed file in memory
// under its name) and the decoders of live streams, which decode the Ogg
// Vorbis data block by block while the mixer plays them.
//
// Each decoder reads through its own position: over a preloaded record's
// memory (the record stays while any decoder uses it), or over a cached
// file stream the decoder owns.

#include <memory>

#include "core/templates/BaseString.h"
#include "platform/Types.h"
#include "platform/Vorbis.h"

class GStream;

// Reads a GStream for the Vorbis decoder (not owned).
class GStreamVorbisSource : public Platform::GVorbisSource
{
public:
    explicit GStreamVorbisSource(GStream& stream);
    size_t Read(void* buffer, size_t count) override;
    bool Seek(uint64 position) override;
    uint64 Tell() override;
    uint64 Size() override;

private:
    GStream& Stream;
    uint64 Length;
};

// Reads a memory block through a position of its own.
class GMemoryVorbisSource : public Platform::GVorbisSource
{
public:
    GMemoryVorbisSource(const uint8* data, uint32 size)
        : Data(data)
        , Length(size)
    {
    }
    size_t Read(void* buffer, size_t count) override;
    bool Seek(uint64 position) override;
    uint64 Tell() override { return Position; }
    uint64 Size() override { return Length; }

private:
    const uint8* Data;
    uint64 Length;
    uint64 Position = 0;
};

// A preloaded file.
struct GStreamingSound
{
    GBaseString<char> Name;
    int32 UseCount = 1;
    // Live decoders reading from this record; it is "locked" while any do.
    int32 Readers = 0;
    uint8* Data = nullptr;
    uint32 Size = 0;

    ~GStreamingSound();
};

// One live streaming sound.
struct GStreamingDecoder
{
    std::unique_ptr<Platform::GVorbisSource> Source;
    // The cached file of a stream that was not preloaded.
    GStream* OwnStream = nullptr;
    std::unique_ptr<Platform::GVorbisDecoder> Decoder;
    const float* const* Block = nullptr;
    int BlockFrames = 0;
    int BlockPosition = 0;
    uint8 Playing = 0;
    uint8 Paused = 0;
    uint8 Loop = 0;
    float Volume = 1.0f;
    int Record = -1;
    // The mixer decodes it outside the lock; Destroyed defers the free.
    bool Busy = false;
    bool Destroyed = false;

    ~GStreamingDecoder();
    // Decodes the next block; 0 frames at the end of the stream.
    int DecodeNext();
    // Back to the first frame; false when that fails.
    bool Rewind();
    int GetChannels() const { return Decoder->GetChannels(); }
};
