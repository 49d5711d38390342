// The sound packer: a canonical 44-byte-header 16-bit PCM WAV at 44100,
// 22050 or 11025 Hz becomes an Ogg Vorbis stream. A refused WAV is logged
// as "Error loading '%s': %s." (a GPackError) and leaves no packed file.
//
// Differences from the plain reading of the header: a channel count of 0
// and a data size larger than the file are refused before anything is
// allocated.

#include "engine/cache/PackWave.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/cache/Packers.h"
#include "platform/Rand.h"
#include "platform/Vorbis.h"

namespace
{
constexpr const char* kPackWaveSource = "sound/PackWave";
constexpr uint32 kHeaderSize = 44;

// Puts the bytes together lowest first, as WAV stores them, whatever the host's byte order: 44 AC
// 00 00 in hex gives 44100.
uint32 Field32(const uint8* bytes)
{
    return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
}

uint16 Field16(const uint8* bytes)
{
    return uint16(bytes[0] | bytes[1] << 8);
}

// Samples are interleaved, Frames * Channels of them; a frame is one sample for each channel.
struct GWaveSource
{
    int Channels = 0;
    int Rate = 0;
    uint32 Frames = 0;
    std::vector<int16> Samples;
};

// Accepts one fixed layout only: a 16-byte format chunk with tag 1 (PCM) and the data chunk
// directly behind it at byte 36. A WAV with another chunk in between is refused as not a WAV file.
void ReadWave(GStream& stream, GWaveSource& wave)
{
    uint8 header[kHeaderSize];
    stream.Read(header, kHeaderSize);
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(header + 36, "data", 4) != 0 || Field32(header + 16) != 16 || Field16(header + 20) != 1)
        throw GError("Not a WAV file");
    const int rate = int(Field32(header + 24));
    if (rate != 44100 && rate != 22050 && rate != 11025)
        throw GError("WAV is not 44100, 22050 or 11025 Hz");
    if (Field16(header + 34) != 16)
        throw GError("WAV is not 16-bit");
    const int channels = Field16(header + 22);
    if (channels == 0)
        throw GError("WAV has no channels");
    const uint32 dataSize = Field32(header + 40);
    // Measures what is left by seeking to the end, then goes back, since the samples are read from
    // this position below. The check keeps a false size field from asking for up to 4 GB.
    const uint64 position = stream.Seek(0, GStream::SeekCurrent);
    const uint64 end = stream.Seek(0, GStream::SeekEnd);
    stream.Seek(int64(position), GStream::SeekStart);
    if (uint64(dataSize) > (end > position ? end - position : 0))
        throw GError("WAV data is larger than the file");

    wave.Channels = channels;
    wave.Rate = rate;
    // Rounds down to whole frames, dropping stray bytes at the end: 1003 bytes in stereo are 501
    // samples, so 250 frames, and 500 samples are read.
    wave.Frames = dataSize / 2 / uint32(channels);
    const uint32 count = wave.Frames * uint32(channels);
    std::vector<uint8> bytes(size_t(count) * 2);
    stream.Read(bytes.data(), uint32(bytes.size()));
    wave.Samples.resize(count);
    for (uint32 i = 0; i < count; ++i)
        wave.Samples[i] = int16(Field16(&bytes[size_t(i) * 2]));
}

// Callback for the encoder; the context must be the GStream that EncodeWave passes along with it.
void WriteToStream(void* context, const void* data, uint32 size)
{
    static_cast<GStream*>(context)->Write(data, size);
}
} // namespace

bool EncodeWave(GStream& out, const int16* samples, uint32 frames, int channels, int rate,
                GWaveFeedObserver observer, void* context)
{
    return Platform::EncodeVorbis(WriteToStream, &out, samples, frames, channels, rate, GRand(), kWaveFeedFrames,
                                  observer, context);
}

// Gathers each refusal as a text in failure and throws from one place at the end, so all of them
// share the same wording and location. Read errors inside ReadWave are turned into that form too.
void PackWave(GStream& out, const char* sourcePath)
{
    const std::unique_ptr<GStream> stream(GetFileSystem().OpenRead(sourcePath, nullptr));
    GWaveSource wave;
    const char* failure = nullptr;
    // Lives outside the try block because failure points into its text; the caught exception is
    // gone once the handler ends.
    GError error("");
    if (stream == nullptr)
        failure = "Couldn't open the file";
    else
    {
        try
        {
            ReadWave(*stream, wave);
        }
        catch (const GError& e)
        {
            error = e;
            failure = error.What();
        }
    }
    if (failure == nullptr)
    {
        // Stands outside the try block, so an error in writing to out passes through unchanged and
        // is not reported as a fault of the WAV.
        if (EncodeWave(out, wave.Samples.data(), wave.Frames, wave.Channels, wave.Rate))
            return;
        failure = "Failed: vorbis_encode_init_vbr()";
    }
    ThrowPackError(kPackWaveSource, __LINE__, "PackWave", "Error loading '%s': %s.", sourcePath, failure);
}
