// The Ogg Vorbis interface: encoding and decoding round trips, rewinding,
// and the texts of streams that cannot be opened.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Vorbis.h"

namespace
{
// An in-memory stream for the decoder. Position never passes Bytes.size(), because Read clamps its
// count and Seek refuses larger values, so the subtraction in Read cannot wrap.
class GStringSource : public Platform::GVorbisSource
{
public:
    explicit GStringSource(std::string bytes)
        : Bytes(std::move(bytes))
    {
    }
    size_t Read(void* buffer, size_t count) override
    {
        const size_t n = std::min(count, Bytes.size() - Position);
        std::memcpy(buffer, Bytes.data() + Position, n);
        Position += n;
        return n;
    }
    bool Seek(uint64 position) override
    {
        // The end itself is a valid position, where Read then returns 0; a refused seek leaves
        // Position as it was.
        if (position > Bytes.size())
            return false;
        Position = size_t(position);
        return true;
    }
    uint64 Tell() override { return Position; }
    uint64 Size() override { return Bytes.size(); }

private:
    std::string Bytes;
    size_t Position = 0;
};

// Encoder output callback: context is the std::string whose address Encode passes along with it.
void Append(void* context, const void* data, uint32 size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

std::string Encode(int frames, int channels, int rate)
{
    std::vector<int16> samples(size_t(frames) * size_t(channels));
    // The sine runs over the interleaved index, so neighbouring channels differ slightly in phase;
    // a peak of 10000 stays well inside int16.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16(10000.0 * std::sin(double(i) * 0.03));
    std::string out;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(Platform::EncodeVorbis(Append, &out, samples.data(), uint32(frames), channels, rate, 77, 1024,
                                       nullptr, nullptr));
    return out;
}

// Every frame of a decoder, channel 0.
std::vector<float> DecodeAll(Platform::GVorbisDecoder& decoder)
{
    std::vector<float> out;
    for (;;)
    {
        const float* const* planar = nullptr;
        int holes = 0;
        const int frames = decoder.Decode(&planar, 1000, holes);
        // The end and a decoding error both stop the loop, so callers check the number of frames
        // to notice a stream that broke off early.
        if (frames <= 0)
            return out;
        out.insert(out.end(), planar[0], planar[0] + frames);
    }
}
} // namespace

TEST(Vorbis, DecodesWhatWasEncodedAndRewindsToTheSameFrames)
{
    for (int channels : {1, 2, 4, 6})
    {
        GStringSource source(Encode(3000, channels, 22050));
        Platform::GVorbisDecoder decoder(source);
        EXPECT_EQ(decoder.GetChannels(), channels);
        EXPECT_EQ(decoder.GetRate(), 22050);
        const std::vector<float> first = DecodeAll(decoder);
        EXPECT_EQ(first.size(), 3000u) << channels << " channels";
        ASSERT_TRUE(decoder.Rewind());
        // Compared float for float: anything left over from the first pass would change the
        // second.
        EXPECT_EQ(DecodeAll(decoder), first);
    }
    // A stream shorter than one 4,096-byte read decodes too.
    const std::string tiny = Encode(64, 1, 44100);
    ASSERT_LT(tiny.size(), 4096u);
    GStringSource source(tiny);
    Platform::GVorbisDecoder decoder(source);
    EXPECT_EQ(DecodeAll(decoder).size(), 64u);
}

TEST(Vorbis, StreamsThatCannotBeOpenedNameTheirFault)
{
    const std::string good = Encode(2000, 2, 44100);
    // The second page (comment and set-up headers) damaged: its checksum
    // fails, so the headers never arrive.
    std::string damaged = good;
    // The search starts at 4 to step over the first page's own OggS at offset 0.
    const size_t second = damaged.find("OggS", 4);
    ASSERT_NE(second, std::string::npos);
    // An Ogg page has a fixed header of 27 bytes, so flipping bytes 40 to 79 leaves the OggS mark
    // and the stored checksum intact while the content no longer matches that checksum.
    for (size_t i = second + 40; i < second + 80; ++i)
        damaged[i] = char(~damaged[i]);
    // The third case cuts the stream to 30 bytes: the 27-byte page header, one segment length and
    // two bytes of the first packet. It is recognisable as Ogg, but too short to identify Vorbis.
    const struct
    {
        std::string Bytes;
        const char* Text;
    } cases[] = {
        {"", Platform::kVorbisEmpty},
        {"RIFF....WAVEfmt ", Platform::kVorbisNotOgg},
        {good.substr(0, 30), Platform::kVorbisNotVorbis},
    };
    for (const auto& c : cases)
    {
        GStringSource source(c.Bytes);
        try
        {
            Platform::GVorbisDecoder decoder(source);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << "opened " << c.Text;
        }
        catch (const Platform::GVorbisError& error)
        {
            EXPECT_STREQ(error.Text, c.Text);
        }
    }
    GStringSource source(damaged);
    EXPECT_THROW(Platform::GVorbisDecoder decoder(source), Platform::GVorbisError);
}
