// The sound packer: WAV sources through the cache to Ogg Vorbis, decoded
// back with the reference decoder; the feed blocks; refused WAVs.

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "StartedEngineSupport.h"
#include "engine/cache/Cache.h"
#include "engine/cache/PackWave.h"
#include "engine/cache/Packers.h"

namespace fs = std::filesystem;

namespace
{
// The defaults describe a 16-bit stereo PCM file at 22050 Hz that the packer accepts. A test
// changes single fields, so a refusal can be put down to the field it changed.
struct GWavHeader
{
    std::string Riff = "RIFF";
    // Holds the form type and the id of the first chunk together, as the two are adjacent in the
    // file.
    std::string WaveFmt = "WAVEfmt ";
    uint32 FmtSize = 16;
    uint16 FormatTag = 1;
    uint16 Channels = 2;
    uint32 Rate = 22050;
    uint16 Bits = 16;
    std::string Data = "data";
    // Added to the data size written in the header but not to the samples themselves, so the
    // header can claim more than the file holds.
    int64 DataSizeAdjust = 0;
    std::string Between; // bytes put between the fmt chunk and "data"
};

// Writes the low byte first, as WAV requires whatever the machine's byte order, and drops bits
// above 16.
void Put16(std::string& out, uint32 value)
{
    out.push_back(char(value));
    out.push_back(char(value >> 8));
}

// Low half first, so 22050 (0x5622) comes out as the bytes 22 56 00 00.
void Put32(std::string& out, uint32 value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A WAV of frames x channels samples of a sine per channel.
std::string MakeWav(const GWavHeader& h, uint32 frames)
{
    // The samples are made first because two size fields ahead of them depend on their length.
    std::string samples;
    // Channel c runs at c + 1 times the base frequency, so the channels carry different signals.
    // The peak of 8000 stays well inside 16 bits, and the cast through int16 keeps the bit pattern
    // of negative samples.
    for (uint32 f = 0; f < frames; ++f)
        for (uint32 c = 0; c < h.Channels; ++c)
            Put16(samples, uint16(int16(8000.0 * std::sin(double(f) * 0.05 * double(c + 1)))));
    std::string out = h.Riff;
    // The 36 bytes that follow this field before the samples are "WAVE" (4), the fmt chunk (8 +
    // 16) and the data chunk's header (8).
    Put32(out, uint32(36 + samples.size()));
    out += h.WaveFmt;
    Put32(out, h.FmtSize);
    Put16(out, h.FormatTag);
    Put16(out, h.Channels);
    Put32(out, h.Rate);
    // This and the block size below assume two bytes a sample even when Bits says otherwise, so
    // the 8-bit case differs from a good file in that one field.
    Put32(out, h.Rate * h.Channels * 2);
    Put16(out, h.Channels * 2);
    Put16(out, h.Bits);
    out += h.Between;
    out += h.Data;
    // Summed in 64 bits and only then narrowed, so the adjustment cannot overflow on the way.
    Put32(out, uint32(int64(samples.size()) + h.DataSizeAdjust));
    return out + samples;
}

// The reference decoder reading a byte string.
struct GMemoryOgg
{
    std::string Bytes;
    size_t Position = 0;

    // Follows the contract of fread: it copies at most what is left and returns the number of
    // whole items, so 0 tells the decoder that the data has ended. The item size is checked before
    // the division.
    static size_t Read(void* buffer, size_t size, size_t count, void* source)
    {
        auto* self = static_cast<GMemoryOgg*>(source);
        const size_t wanted = size * count;
        const size_t left = self->Bytes.size() - self->Position;
        const size_t n = wanted < left ? wanted : left;
        std::memcpy(buffer, self->Bytes.data() + self->Position, n);
        self->Position += n;
        return size == 0 ? 0 : n / size;
    }
};

// Opened stays false when the bytes are not a Vorbis stream, and the other fields then keep their
// empty defaults.
struct GDecoded
{
    bool Opened = false;
    long Rate = 0;
    int Channels = 0;
    int64 Frames = 0;
    std::string Version;
};

GDecoded Decode(const std::string& bytes)
{
    GMemoryOgg source{bytes, 0};
    // Only the read callback is given. Without seek and tell the decoder treats the source as a
    // plain stream, and no close callback is needed because the bytes belong to the local source.
    ov_callbacks callbacks = {GMemoryOgg::Read, nullptr, nullptr, nullptr};
    OggVorbis_File file;
    GDecoded result;
    // A failed open leaves nothing to clear, so ov_clear is reached only after a successful one.
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0)
        return result;
    result.Opened = true;
    vorbis_info* info = ov_info(&file, -1);
    result.Rate = info->rate;
    result.Channels = info->channels;
    vorbis_comment* comment = ov_comment(&file, -1);
    if (const char* version = vorbis_comment_query(comment, "VERSION", 0))
        result.Version = version;
    // Decoded to the end rather than asked: the stream is not seekable.
    char buffer[4096];
    int section = 0;
    int64 bytesOut = 0;
    // Asks for little-endian, 2-byte, signed samples. ov_read returns 0 at the end and a negative
    // value for damaged data; either stops the loop, so damage shows up as too few frames.
    for (long n; (n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;)
        bytesOut += n;
    // A frame is one 2-byte sample per channel: 2500 stereo frames decode to 10000 bytes, divided
    // by 4.
    result.Frames = bytesOut / (2 * result.Channels);
    // Comes last because the info and comment pointers belong to the decoder; what the test needs
    // has been copied into result by now.
    ov_clear(&file);
    return result;
}

class PackWaveTest : public StartedEngineTest
{
protected:
    // A named cache directory makes the packer leave files that the tests can compare or find
    // missing.
    void Started() override { Engine->SetCacheDirectory("cache"); }

    // The packed file through the cache as the sound system asks for it
    // (a refused source is its warning and null), or "<null>".
    std::string Pack(const char* name)
    {
        // The stream belongs to this helper, which deletes it after reading.
        GStream* stream = OpenPackedOrWarn(*Engine, EntityWave, name);
        if (stream == nullptr)
            return "<null>";
        std::string bytes;
        char buffer[4096];
        // ReadSome may return fewer bytes than asked for, so only a result of 0 ends the loop.
        for (uint32 n; (n = stream->ReadSome(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        delete stream;
        return bytes;
    }

    // Builds the path with the engine's own naming function, so the tests do not repeat its rules.
    // The cache directory is relative, hence the scratch folder in front.
    std::string CachedFile(const char* name) const
    {
        return Dir / GetCacheFileName(Engine->GetCacheDirectory(), EntityWave, name).CStr();
    }
};
} // namespace

// Packs each source, compares the cached file with what the stream delivered, and decodes the
// result.
TEST_F(PackWaveTest, DecodedStreamHasTheSourcesRateChannelsAndLength)
{
    // The lengths cover a partial last block (2500 and 5000 frames), exactly one block (1024) and
    // no samples at all, which must still give a stream that opens. Vorbis codes in blocks, so an
    // exact frame count also shows that the end is trimmed correctly.
    const struct
    {
        uint16 Channels;
        uint32 Rate;
        uint32 Frames;
    } cases[] = {{2, 22050, 2500}, {1, 44100, 5000}, {6, 11025, 1024}, {2, 44100, 0}};
    int index = 0;
    for (const auto& c : cases)
    {
        GWavHeader header;
        header.Channels = c.Channels;
        header.Rate = c.Rate;
        const std::string name = "s" + std::to_string(index++) + ".wav";
        WriteWholeFile(Dir / name, MakeWav(header, c.Frames));
        const std::string packed = Pack(name.c_str());
        // No version word: the file is the Ogg stream itself.
        ASSERT_EQ(packed.substr(0, 4), "OggS") << name;
        EXPECT_EQ(ReadWholeFile(CachedFile(name.c_str())), packed) << name;
        const GDecoded decoded = Decode(packed);
        ASSERT_TRUE(decoded.Opened) << name;
        EXPECT_EQ(decoded.Rate, long(c.Rate)) << name;
        EXPECT_EQ(decoded.Channels, int(c.Channels)) << name;
        EXPECT_EQ(decoded.Frames, int64(c.Frames)) << name;
        EXPECT_EQ(decoded.Version, "1") << name;
    }
    // Valid on the next load: not packed again.
    const std::string log = Log();
    EXPECT_EQ(Pack("s0.wav").substr(0, 4), "OggS");
    // The log has the same length before and after, which is how the test sees that the cached
    // file was used.
    EXPECT_EQ(Log().size() - log.size(), 0u);
}

// Calls the encoder directly, with a callback that records the size of each block it feeds.
TEST_F(PackWaveTest, FramesAreFedInBlocksOf1024)
{
    std::vector<int16> samples(2500 * 2, 100);
    std::vector<uint32> feeds;
    GStreamBuffer out;
    ASSERT_TRUE(EncodeWave(out, samples.data(), 2500, 2, 22050,
                           [](void* context, uint32 frames)
                           { static_cast<std::vector<uint32>*>(context)->push_back(frames); },
                           &feeds));
    // Two full blocks and the remaining 452 make 2500 frames. The closing 0 is how the Vorbis
    // encoder is told that the input has ended.
    EXPECT_EQ(feeds, (std::vector<uint32>{1024, 1024, 452, 0}));
    // The three header packets come first, flushed into pages of their own:
    // the second page starts with the comment packet.
    std::string bytes(out.GetSize(), '\0');
    // Writing leaves the position at the end, so the buffer is rewound before it is read.
    out.Rewind();
    out.Read(bytes.data(), uint32(bytes.size()));
    EXPECT_EQ(bytes.substr(0, 4), "OggS");
    EXPECT_NE(bytes.find("\3vorbis"), std::string::npos);
    // An encoder that refuses its input writes nothing.
    GStreamBuffer refused;
    // The zero channel count is what gets refused; zero frames are valid, as the empty source in
    // the test above shows.
    EXPECT_FALSE(EncodeWave(refused, samples.data(), 0, 0, 22050, nullptr, nullptr));
    EXPECT_EQ(refused.GetSize(), 0u);
}

// Each source has a single defect. The packer must name it in the log, return no stream and leave
// neither a cache file nor a temporary one.
TEST_F(PackWaveTest, RefusedWavsAreLoggedAndLeaveNoCachedFile)
{
    // 100 stereo frames make 400 bytes of data, so an adjustment of 2 claims 402 and is already
    // refused. The huge size, just below 2 to the 31st, checks that the comparison also holds for
    // large numbers.
    const struct
    {
        const char* Case;
        GWavHeader Header;
        const char* Message;
    } cases[] = {
        {"48000 Hz", [] { GWavHeader h; h.Rate = 48000; return h; }(), "WAV is not 44100, 22050 or 11025 Hz"},
        {"8-bit", [] { GWavHeader h; h.Bits = 8; return h; }(), "WAV is not 16-bit"},
        {"extensible fmt", [] { GWavHeader h; h.FmtSize = 18; return h; }(), "Not a WAV file"},
        {"chunk before data", [] { GWavHeader h; h.Data = "LIST"; return h; }(), "Not a WAV file"},
        {"not RIFF", [] { GWavHeader h; h.Riff = "RIFX"; return h; }(), "Not a WAV file"},
        {"compressed", [] { GWavHeader h; h.FormatTag = 3; return h; }(), "Not a WAV file"},
        {"no channels", [] { GWavHeader h; h.Channels = 0; return h; }(), "WAV has no channels"},
        {"data beyond the file", [] { GWavHeader h; h.DataSizeAdjust = 2; return h; }(),
         "WAV data is larger than the file"},
        {"huge data size", [] { GWavHeader h; h.DataSizeAdjust = 0x7FFF0000; return h; }(),
         "WAV data is larger than the file"},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // A name of its own for each case keeps one case's cache file from being taken for
        // another's.
        const std::string name = "bad" + std::to_string(index++) + ".wav";
        WriteWholeFile(Dir / name, MakeWav(c.Header, 100));
        EXPECT_EQ(Pack(name.c_str()), "<null>") << c.Case;
        EXPECT_FALSE(fs::exists(CachedFile(name.c_str()))) << c.Case;
        EXPECT_FALSE(fs::exists(CachedFile(name.c_str()) + ".tmp")) << c.Case;
        // For the first case the line reads: Error loading 'bad0.wav': WAV is not 44100, 22050 or
        // 11025 Hz.
        const std::string line = "Error loading '" + name + "': " + c.Message + ".";
        EXPECT_NE(Log().find(line), std::string::npos) << c.Case << ": " << line;
    }
    // A short header is the stream's read error; in memory the result is null too.
    WriteWholeFile(Dir / "short.wav", "RIFF\1\0\0\0WAVE");
    // Without a cache directory the packer works in memory, so the refusal is checked on that path
    // as well. The file ends inside its header, and the message comes from the failed read, not
    // from a check of the WAV fields.
    Engine->SetCacheDirectory(nullptr);
    EXPECT_EQ(Pack("short.wav"), "<null>");
    EXPECT_NE(Log().find("Error loading 'short.wav': Read failed"), std::string::npos);
}
