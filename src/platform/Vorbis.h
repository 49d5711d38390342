#pragma once
// Ogg Vorbis behind our own interface: the decoder that sound prototypes
// and streaming sounds read through, and the encoder of the sound packer.
// Both work on byte sources and sinks that the caller supplies, so that no
// codec header reaches beyond the platform layer.
//
// Errors are thrown as GError-compatible texts by the caller's choice: the
// decoder reports them as a GVorbisError carrying one of the fixed texts
// below, which the sound system turns into its own messages.

#include <cstddef>
#include <memory>

#include "platform/Types.h"

namespace Platform
{
// Where a decoder reads its compressed bytes from. Read returns the bytes
// it gave (0 at the end); Seek moves to an absolute position and returns
// false when it cannot; Size is the whole length.
class GVorbisSource
{
public:
    virtual ~GVorbisSource() = default;
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual bool Seek(uint64 position) = 0;
    virtual uint64 Tell() = 0;
    virtual uint64 Size() = 0;
};

// A failure to open a stream, with the fixed text that names it.
struct GVorbisError
{
    const char* Text;
};

// The fixed texts of GVorbisError.
inline constexpr const char* kVorbisEmpty = "End of file before finding Ogg header.";
inline constexpr const char* kVorbisNotOgg = "Input does not appear to be an Ogg bitstream";
inline constexpr const char* kVorbisNotVorbis = "This Ogg bitstream does not contain Vorbis audio data.";
inline constexpr const char* kVorbisBadHeader = "Corrupt secondary header.";
inline constexpr const char* kVorbisShortHeaders = "End of file before finding all Vorbis headers.";

class GVorbisDecoder
{
public:
    // Reads the three headers from source (not owned; it must outlive the
    // decoder). Throws GVorbisError when they cannot be read.
    explicit GVorbisDecoder(GVorbisSource& source);
    ~GVorbisDecoder();
    GVorbisDecoder(const GVorbisDecoder&) = delete;
    GVorbisDecoder& operator=(const GVorbisDecoder&) = delete;

    int GetChannels() const { return Channels; }
    int GetRate() const { return Rate; }
    // The nominal bit rate of the identification header (bits per second).
    long GetNominalBitrate() const { return NominalBitrate; }

    // Decodes the next piece: *planar points at one float array per
    // channel, valid until the next call. Returns the frames in it; 0 at
    // the end of the stream. A gap in the pages is skipped; holes counts
    // how many were skipped (for the caller's log).
    int Decode(const float* const** planar, int maxFrames, int& holes);
    // Back to the first frame; false when the source cannot seek.
    bool Rewind();

private:
    struct GState;
    std::unique_ptr<GState> State;
    int Channels = 0;
    int Rate = 0;
    long NominalBitrate = 0;
};

// Called with the frame count of every block given to the encoder, 0 for
// the end of the data (may be null).
using GVorbisFeedObserver = void (*)(void* context, uint32 frames);
// Receives the encoded bytes as they come; write errors are the sink's to
// throw.
using GVorbisSink = void (*)(void* context, const void* data, uint32 size);

// Encodes frames x channels interleaved 16-bit samples at quality 0.5 with
// the comment "VERSION" = "1", the three header packets flushed into their
// own pages and the input fed feedFrames at a time. False, with nothing
// written, when the encoder refuses the channel count or the rate.
bool EncodeVorbis(GVorbisSink sink, void* sinkContext, const int16* samples, uint32 frames, int channels,
                  int rate, int serial, uint32 feedFrames, GVorbisFeedObserver observer, void* observerContext);
} // namespace Platform
