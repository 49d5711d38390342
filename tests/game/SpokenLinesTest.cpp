// The spoken lines' WAVE reader and resampler: what the synthesizer writes
// is read within its bytes whatever its sizes claim, and anything else is
// refused with a reason.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/ByteOrder.h"
#include "core/io/WaveHeader.h"
#include "tools/support/SpokenLines.h"

namespace
{
// A WAVE file of the samples (interleaved) with the header's fields.
std::vector<uint8> Wave(const std::vector<int16>& samples, uint16 channels, uint32 rate, uint16 bits = 16)
{
    std::vector<uint8> bytes(kWaveHeaderSize + samples.size() * 2);
    StoreWaveHeader(bytes.data(), channels, rate, bits, uint32(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i)
        StoreU16(bytes.data() + kWaveHeaderSize + i * 2, uint16(samples[i]));
    return bytes;
}

TEST(SpokenLinesTest, WavesAreReadWithinTheirBytesOrRefused)
{
    const std::vector<int16> mono = {100, -200, 300, -400};
    uint32 rate = 0;
    std::vector<int16> read;
    std::string failure;

    ASSERT_TRUE(SpokenLines::ReadWave(Wave(mono, 1, 22050), read, rate, &failure)) << failure;
    EXPECT_EQ(read, mono);
    EXPECT_EQ(rate, 22050u);

    // Two channels become one, their mean.
    ASSERT_TRUE(SpokenLines::ReadWave(Wave({100, 300, -100, -300}, 2, 8000), read, rate, &failure)) << failure;
    EXPECT_EQ(read, (std::vector<int16>{200, -200}));

    // A writer that streamed its file left the data size open: the samples
    // end with the bytes; a size past them is cut to them.
    for (uint32 claimed : {0xFFFFFFFFu, 0x7FFFFFFFu, 1000u})
    {
        std::vector<uint8> open = Wave(mono, 1, 22050);
        StoreU32(open.data() + 40, claimed);
        ASSERT_TRUE(SpokenLines::ReadWave(open, read, rate, &failure)) << claimed;
        EXPECT_EQ(read, mono) << claimed;
    }

    struct Bad
    {
        const char* Name;
        std::vector<uint8> Bytes;
        const char* Reason;
    };
    const std::vector<uint8> whole = Wave(mono, 1, 22050);
    std::vector<Bad> bad = {
        {"empty", {}, "not a WAVE file"},
        {"text", std::vector<uint8>(64, 'x'), "not a WAVE file"},
        {"8-bit", Wave(mono, 1, 22050, 8), "a WAVE file's samples are not 16-bit PCM"},
        {"no rate", Wave(mono, 1, 0), "a WAVE file's samples are not 16-bit PCM"},
        {"cut in its format", std::vector<uint8>(whole.begin(), whole.begin() + 30), "not a PCM WAVE file"},
        {"headers only", std::vector<uint8>(whole.begin(), whole.begin() + 36), "a WAVE file without samples"},
    };
    std::vector<uint8> compressed = Wave(mono, 1, 22050);
    StoreU16(compressed.data() + 20, 85);
    bad.push_back({"compressed", compressed, "not a PCM WAVE file"});
    for (const Bad& b : bad)
    {
        failure.clear();
        read = {1};
        EXPECT_FALSE(SpokenLines::ReadWave(b.Bytes, read, rate, &failure)) << b.Name;
        EXPECT_EQ(failure, b.Reason) << b.Name;
        EXPECT_TRUE(read.empty()) << b.Name;
    }
}

// Halving the rate keeps a low tone and its length and takes out a tone
// above the new limit.
TEST(SpokenLinesTest, ResamplingDownKeepsLowTonesAndDropsHighOnes)
{
    const auto tone = [](double hz) {
        std::vector<int16> samples(22050);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16(10000.0 * std::sin(2.0 * M_PI * hz * double(i) / 22050.0));
        return samples;
    };
    const auto peak = [](const std::vector<int16>& samples) {
        int32 loudest = 0;
        for (size_t i = samples.size() / 4; i < samples.size() * 3 / 4; ++i)
            loudest = std::max(loudest, std::abs(int32(samples[i])));
        return loudest;
    };
    const std::vector<int16> low = SpokenLines::Resample(tone(300.0), 22050, 11025);
    const std::vector<int16> high = SpokenLines::Resample(tone(9000.0), 22050, 11025);
    EXPECT_EQ(low.size(), 11025u);
    EXPECT_GT(peak(low), 8500);
    EXPECT_LT(peak(high), 300);
    EXPECT_EQ(SpokenLines::Resample(tone(300.0), 22050, 22050), tone(300.0));
}
} // namespace

// Makers running at once (the build's and the tests') each speak into a
// folder of their own, which goes with everything in it.
TEST(SpokenLinesTest, EachTakeFolderIsItsRunsOwnAndIsRemovedWithIt)
{
    std::string first;
    {
        const SpokenLines::GTakeFolder one;
        const SpokenLines::GTakeFolder two;
        ASSERT_FALSE(one.Path().empty());
        ASSERT_FALSE(two.Path().empty());
        EXPECT_NE(one.Path(), two.Path());
        EXPECT_TRUE(std::filesystem::is_directory(one.Path()));
        std::ofstream(one.Path() + "take.wav") << "bytes";
        first = one.Path();
    }
    EXPECT_FALSE(std::filesystem::exists(first));
}
