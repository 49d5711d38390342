// The sound packer: a canonical 44-byte-header 16-bit PCM WAV at 44100,
// 22050 or 11025 Hz becomes an Ogg Vorbis stream. A refused WAV is logged
// as "Error loading '%s': %s." and leaves no packed file (GPackRefused).
//
// Differences from the plain reading of the header: a channel count of 0
// and a data size larger than the file are refused before anything is
// allocated.

#include "engine/cache/PackWave.h"

#include <vorbis/vorbisenc.h>

#include <cstring>
#include <vector>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/cache/Packers.h"
#include "platform/Rand.h"

namespace
{
constexpr const char* kSource = "sound/PackWave";
constexpr uint32 kHeaderSize = 44;

uint32 Field32(const uint8* bytes)
{
    return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
}

uint16 Field16(const uint8* bytes)
{
    return uint16(bytes[0] | bytes[1] << 8);
}

// The encoder's state, cleared in the order libvorbis expects whatever
// way the encoding ends.
struct GVorbisEncoder
{
    vorbis_info Info;
    vorbis_comment Comment;
    vorbis_dsp_state Dsp;
    vorbis_block Block;
    ogg_stream_state Stream;
    bool HasComment = false;
    bool HasDsp = false;
    bool HasBlock = false;
    bool HasStream = false;

    GVorbisEncoder() { vorbis_info_init(&Info); }
    ~GVorbisEncoder()
    {
        if (HasStream)
            ogg_stream_clear(&Stream);
        if (HasBlock)
            vorbis_block_clear(&Block);
        if (HasDsp)
            vorbis_dsp_clear(&Dsp);
        if (HasComment)
            vorbis_comment_clear(&Comment);
        vorbis_info_clear(&Info);
    }
    GVorbisEncoder(const GVorbisEncoder&) = delete;
    GVorbisEncoder& operator=(const GVorbisEncoder&) = delete;
};

void WritePage(GStream& out, const ogg_page& page)
{
    out.Write(page.header, uint32(page.header_len));
    out.Write(page.body, uint32(page.body_len));
}

struct GWaveSource
{
    int Channels = 0;
    int Rate = 0;
    uint32 Frames = 0;
    std::vector<int16> Samples;
};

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
    const uint64 position = stream.Seek(0, GStream::SeekCurrent);
    const uint64 end = stream.Seek(0, GStream::SeekEnd);
    stream.Seek(int64(position), GStream::SeekStart);
    if (uint64(dataSize) > (end > position ? end - position : 0))
        throw GError("WAV data is larger than the file");

    wave.Channels = channels;
    wave.Rate = rate;
    wave.Frames = dataSize / 2 / uint32(channels);
    const uint32 count = wave.Frames * uint32(channels);
    std::vector<uint8> bytes(size_t(count) * 2);
    stream.Read(bytes.data(), uint32(bytes.size()));
    wave.Samples.resize(count);
    for (uint32 i = 0; i < count; ++i)
        wave.Samples[i] = int16(Field16(&bytes[size_t(i) * 2]));
}
} // namespace

bool EncodeWave(GStream& out, const int16* samples, uint32 frames, int channels, int rate,
                GWaveFeedObserver observer, void* context)
{
    GVorbisEncoder encoder;
    if (vorbis_encode_init_vbr(&encoder.Info, channels, rate, 0.5f) != 0)
        return false;
    vorbis_comment_init(&encoder.Comment);
    encoder.HasComment = true;
    vorbis_comment_add_tag(&encoder.Comment, "VERSION", "1");
    vorbis_analysis_init(&encoder.Dsp, &encoder.Info);
    encoder.HasDsp = true;
    vorbis_block_init(&encoder.Dsp, &encoder.Block);
    encoder.HasBlock = true;
    ogg_stream_init(&encoder.Stream, GRand());
    encoder.HasStream = true;

    ogg_packet identification, comment, setup;
    vorbis_analysis_headerout(&encoder.Dsp, &encoder.Comment, &identification, &comment, &setup);
    ogg_stream_packetin(&encoder.Stream, &identification);
    ogg_stream_packetin(&encoder.Stream, &comment);
    ogg_stream_packetin(&encoder.Stream, &setup);
    ogg_page page;
    while (ogg_stream_flush(&encoder.Stream, &page) != 0)
        WritePage(out, page);

    uint32 frame = 0;
    bool endOfData = false;
    while (!endOfData)
    {
        if (frame < frames)
        {
            float** buffer = vorbis_analysis_buffer(&encoder.Dsp, int(kWaveFeedFrames));
            const uint32 n = frames - frame < kWaveFeedFrames ? frames - frame : kWaveFeedFrames;
            for (uint32 f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    buffer[c][f] = float(samples[(size_t(frame) + f) * size_t(channels) + size_t(c)]) / 32768.0f;
            vorbis_analysis_wrote(&encoder.Dsp, int(n));
            frame += n;
            if (observer != nullptr)
                observer(context, n);
        }
        else
        {
            vorbis_analysis_wrote(&encoder.Dsp, 0);
            endOfData = true;
            if (observer != nullptr)
                observer(context, 0);
        }
        while (vorbis_analysis_blockout(&encoder.Dsp, &encoder.Block) == 1)
        {
            vorbis_analysis(&encoder.Block, nullptr);
            vorbis_bitrate_addblock(&encoder.Block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&encoder.Dsp, &packet) != 0)
            {
                ogg_stream_packetin(&encoder.Stream, &packet);
                while (ogg_stream_pageout(&encoder.Stream, &page) != 0)
                    WritePage(out, page);
            }
        }
    }
    return true;
}

void PackWave(GStream& out, const char* sourcePath)
{
    GStream* stream = GetFileSystem().OpenRead(sourcePath, nullptr);
    GWaveSource wave;
    const char* failure = nullptr;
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
        delete stream;
    }
    if (failure == nullptr)
    {
        if (EncodeWave(out, wave.Samples.data(), wave.Frames, wave.Channels, wave.Rate))
            return;
        failure = "Failed: vorbis_encode_init_vbr()";
    }
    GLogger::SetLocation(kSource, __LINE__, "PackWave");
    GLogger::Warning("Error loading '%s': %s.", sourcePath, failure);
    throw GPackRefused();
}
