// The mixing kernels: resampling, looping over guard frames, channel
// mapping, combine and conversion values, the reverb's first echoes, and
// the SSE2 kernels against the REF ones on the same input.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/sound/SoundKernels.h"

namespace
{
// Calls the mixing kernels straight from the table that FillSoundKernels builds for a code path,
// and checks their output against worked values or against the other path. GTestSource supplies
// the prototype samples and GTestBuffer the mix memory, which the kernels use in blocks of four
// frames with the channels of a block one after the other. The tests follow the order of a mix: 2D
// and 3D mixing, combining the 3D buffer into the main one, conversion to 16 bits, then streams
// and reverb. Offsets, filter values and stream positions are passed by reference and come back
// advanced, so a comparison of two kernels needs separate copies.
constexpr float kSqrtHalf = 0.70710678f;

// A prototype's samples with three guard frames that repeat the loop.
struct GTestSource
{
    // Source points into this vector, so a copied GTestSource would still refer to the samples of
    // the original.
    std::vector<int16> Samples;
    GKernelSource Source;

    GTestSource(std::vector<int16> frames, int channels, int rateCode, bool loop)
    {
        const int numFrames = int(frames.size()) / channels;
        Samples = frames;
        // Three guards suffice for a block of four frames read from the last frame: it reaches
        // three frames past the end. The modulo covers loops shorter than three: frames 1000, 2000
        // get the guards 1000, 2000, 1000.
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < channels; ++c)
                Samples.push_back(frames[size_t((k % numFrames) * channels + c)]);
        // The address is taken after the last push_back, because growing the vector may move its
        // storage.
        Source.Samples = Samples.data();
        Source.Channels = channels;
        Source.RateCode = rateCode;
        Source.Loop = loop;
        // The guards are left out of the count; the whole prototype is the loop.
        Source.NumFrames = numFrames;
        Source.LoopLength = numFrames;
    }
};

// An aligned, zeroed mix buffer.
struct GTestBuffer
{
    // The 8 spare floats leave room for moving the start to a 32-byte boundary, which takes at
    // most 7 steps of 4 bytes.
    std::vector<float> Storage;
    float* Samples;
    explicit GTestBuffer(size_t floats)
        : Storage(floats + 8, 0.0f)
    {
        Samples = Storage.data();
        // An address 16 bytes past a boundary, for example, moves on by four floats.
        while ((reinterpret_cast<uintptr_t>(Samples) & 31) != 0)
            ++Samples;
    }
    // Finds a sample in the block layout: whole blocks first, then four floats per channel, then
    // the frame within the block. Frame 5 of channel 1 in stereo is 8 + 4 + 1 = float 13.
    float& At(int frame, int channel, int channels) { return Samples[(frame / 4) * 4 * channels + channel * 4 + frame % 4]; }
};

GSoundKernels Table(int codepath)
{
    GSoundKernels kernels;
    FillSoundKernels(kernels, codepath);
    return kernels;
}
} // namespace

TEST(SoundKernels, ResamplesEachRateCodeAndConsumesTheSourceAtItsSpeed)
{
    struct Case
    {
        int RateCode;
        // The last source frame is blended towards the first guard: at 22050 Hz frame 7 is (400 +
        // 100) / 2 = 250, and at 11025 Hz the steps from 400 to 100 are 325, 250, 175.
        std::vector<float> Expected; // left channel, before the sqrt(1/2) of mono
        // Counted in source frames, not output frames, so it is 4 at each of the three rates.
        int EndOffset;
    };
    // A mono prototype 100, 200, 300, 400 (guards 100, 200, 300) into 16
    // frames of stereo: 44100 Hz takes one block and stops; 22050 Hz two
    // blocks; 11025 Hz all four, one frame per block.
    const Case cases[] = {
        {SoundRate44100, {100, 200, 300, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
        {SoundRate22050, {100, 150, 200, 250, 300, 350, 400, 250, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
        {SoundRate11025, {100, 125, 150, 175, 200, 225, 250, 275, 300, 325, 350, 375, 400, 325, 250, 175}, 4},
    };
    for (int codepath : {SoundCodepathREF, SoundCodepathSSE})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "codepath " << codepath << " rate code " << c.RateCode);
            GTestSource source({100, 200, 300, 400}, 1, c.RateCode, false);
            GTestBuffer out(16 * 2);
            int offset = 0;
            // The first index is the output format (0 is stereo), the second the kind of source (0
            // is mono). A gain of 32768 keeps the sample values as they are, apart from the mono
            // factor.
            Table(codepath).Mix2D[0][0](out.Samples, 16, source.Source, offset, 32768.0f);
            EXPECT_EQ(offset, c.EndOffset);
            for (int f = 0; f < 16; ++f)
            {
                EXPECT_FLOAT_EQ(out.At(f, 0, 2), c.Expected[size_t(f)] * kSqrtHalf) << "frame " << f;
                EXPECT_EQ(out.At(f, 1, 2), out.At(f, 0, 2));
            }
        }
}

// At 44100 Hz a block takes four source frames, so a loop of one frame is passed four times within
// a single block. Subtracting the loop length just once would leave the offset outside the loop.
TEST(SoundKernels, LoopsShorterThanABlockRepeatWithTheirOwnPeriod)
{
    for (int codepath : {SoundCodepathREF, SoundCodepathSSE})
        for (int length : {1, 2, 3, 5})
        {
            SCOPED_TRACE(testing::Message() << "codepath " << codepath << " loop of " << length);
            std::vector<int16> frames;
            for (int i = 0; i < length; ++i)
                frames.push_back(int16(1000 * (i + 1)));
            GTestSource source(frames, 1, SoundRate44100, true);
            GTestBuffer out(64 * 2);
            int offset = 0;
            Table(codepath).Mix2D[0][0](out.Samples, 64, source.Source, offset, 32768.0f);
            for (int f = 0; f < 64; ++f)
                EXPECT_FLOAT_EQ(out.At(f, 0, 2), float(1000 * (f % length + 1)) * kSqrtHalf) << "frame " << f;
            EXPECT_GE(offset, 0);
            EXPECT_LT(offset, length);
            // 64 frames at full speed leave the remainder as offset: 0 for lengths 1 and 2, 1 for
            // length 3 and 4 for length 5.
            EXPECT_EQ(offset, 64 % length);
        }
}

TEST(SoundKernels, StereoResamplesOnBothCodePaths)
{
    // L 0, 1000, 2000 ..., R the negative: at 22050 Hz every other output
    // frame is the mean of its neighbours on both paths.
    std::vector<int16> frames;
    // Ten frames are enough to keep the end out of the result: 16 output frames at half speed use
    // 8 of them, and the last output frame blends frames 7 and 8.
    for (int f = 0; f < 10; ++f)
    {
        frames.push_back(int16(1000 * f));
        frames.push_back(int16(-1000 * f));
    }
    for (int codepath : {SoundCodepathREF, SoundCodepathSSE})
    {
        GTestSource source(frames, 2, SoundRate22050, false);
        GTestBuffer out(16 * 2);
        int offset = 0;
        Table(codepath).Mix2D[0][1](out.Samples, 16, source.Source, offset, 32768.0f);
        EXPECT_EQ(offset, 8);
        for (int f = 0; f < 16; ++f)
        {
            // Output frame 3, for example, lies between source frames 1 and 2: (1000 + 2000) / 2 =
            // 1500.
            EXPECT_FLOAT_EQ(out.At(f, 0, 2), 500.0f * float(f)) << "codepath " << codepath << " frame " << f;
            EXPECT_FLOAT_EQ(out.At(f, 1, 2), -500.0f * float(f));
        }
    }
}

TEST(SoundKernels, MapsPrototypeChannelsOntoEachOutputFormat)
{
    // One frame per source channel value: mono 8; stereo L 1, R 2; 5.1 FL 1,
    // FR 2, C 4, LFE 8, BL 16, BR 32. Gain 32768 makes g = 1.
    const float f = kSqrtHalf;
    struct Case
    {
        int Format, SourceChannels;
        std::vector<float> Expected; // per output channel
    };
    // The source values are powers of two, so a sum shows which channels went into it. In stereo
    // the left side takes FL and BL in full and C + LFE = 12 at the reduced gain; quad keeps the
    // back pair apart, and mono goes to the centre alone in 5.1.
    const Case cases[] = {
        {0, 1, {8 * f, 8 * f}},
        {0, 2, {1, 2}},
        {0, 6, {1 + 16 + 12 * f, 2 + 32 + 12 * f}},
        {1, 1, {8 * f, 8 * f, 0, 0}},
        {1, 2, {1, 2, 0, 0}},
        {1, 6, {1 + 12 * f, 2 + 12 * f, 16, 32}},
        {2, 1, {0, 0, 8, 0, 0, 0}},
        {2, 2, {1, 2, 0, 0, 0, 0}},
        {2, 6, {1, 2, 4, 8, 16, 32}},
    };
    // Turns a channel count into the second table index: 1 gives 0, 2 gives 1 and 6 gives 2. The
    // -1 entries belong to counts that the cases do not use.
    const int sourceIndex[7] = {-1, 0, 1, -1, -1, -1, 2};
    for (const Case& c : cases)
    {
        std::vector<int16> frame;
        if (c.SourceChannels == 1)
            frame = {8};
        else if (c.SourceChannels == 2)
            frame = {1, 2};
        else
            frame = {1, 2, 4, 8, 16, 32};
        // The same frame four times fills one block at 44100 Hz, so each output frame must show
        // the same mapping.
        std::vector<int16> frames;
        for (int i = 0; i < 4; ++i)
            frames.insert(frames.end(), frame.begin(), frame.end());
        GTestSource source(frames, c.SourceChannels, SoundRate44100, false);
        const int outChannels = int(c.Expected.size());
        GTestBuffer out(size_t(4 * outChannels));
        int offset = 0;
        Table(SoundCodepathREF).Mix2D[c.Format][sourceIndex[c.SourceChannels]](out.Samples, 4, source.Source, offset,
                                                                               32768.0f);
        for (int ch = 0; ch < outChannels; ++ch)
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(out.At(i, ch, outChannels), c.Expected[size_t(ch)])
                    << "format " << c.Format << " source " << c.SourceChannels << " channel " << ch;
    }
}

TEST(SoundKernels, SSEKernelsGiveTheREFSamples)
{
    // The seed is fixed, so a mismatch can be reproduced with the same samples.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    const GSoundKernels ref = Table(SoundCodepathREF), sse = Table(SoundCodepathSSE);
    for (int channels : {1, 2})
        for (int rateCode : {SoundRate44100, SoundRate22050, SoundRate11025})
            for (bool loop : {false, true})
                for (int length : {3, 37, 500})
                {
                    SCOPED_TRACE(testing::Message() << channels << " ch, rate " << rateCode << ", loop " << loop
                                                    << ", " << length << " frames");
                    std::vector<int16> frames(size_t(length * channels));
                    for (int16& s : frames)
                        s = int16(sample(random));
                    GTestSource source(frames, channels, rateCode, loop);
                    const int n = 256;
                    // Sized for four channels; the stereo comparison below covers just the first n
                    // * 2 floats.
                    GTestBuffer a(n * 4), b(n * 4);
                    int offsetA = length / 3, offsetB = length / 3;
                    ref.Mix2D[0][channels - 1](a.Samples, n, source.Source, offsetA, 21000.0f);
                    sse.Mix2D[0][channels - 1](b.Samples, n, source.Source, offsetB, 21000.0f);
                    EXPECT_EQ(offsetA, offsetB);
                    // Comparing the bytes demands identical bits, which is stricter than comparing
                    // floats: 0 and -0 would count as different.
                    EXPECT_EQ(std::memcmp(a.Samples, b.Samples, n * 2 * sizeof(float)), 0);

                    for (int k = 0; k < 2; ++k)
                    {
                        // Table entry 0 of Mix3D writes stereo and entry 1 writes quad.
                        const int channels3D = k == 0 ? 2 : 4;
                        const float gains[4] = {9000.0f, 3000.0f, 1234.5f, 0.25f};
                        GTestBuffer c(n * 4), d(n * 4);
                        int offsetC = 1, offsetD = 1;
                        // The filter value is both input and result, so each path needs its own,
                        // and both must end on the same one for the next pass to match too.
                        float filterC = 0.5f, filterD = 0.5f;
                        ref.Mix3D[k](c.Samples, n, source.Source, offsetC, 0.3f, 0.7f, filterC, gains);
                        sse.Mix3D[k](d.Samples, n, source.Source, offsetD, 0.3f, 0.7f, filterD, gains);
                        EXPECT_EQ(offsetC, offsetD);
                        EXPECT_EQ(filterC, filterD);
                        EXPECT_EQ(std::memcmp(c.Samples, d.Samples, size_t(n * channels3D) * sizeof(float)), 0);
                    }
                }
    // Combine: values in and out of range.
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    GTestBuffer outA(512), outB(512), in3d(512);
    for (int i = 0; i < 512; ++i)
    {
        // Combine writes its result into the first buffer, so each path starts from its own copy
        // of the same values.
        outA.Samples[i] = outB.Samples[i] = value(random);
        // Up to 0.75 either way, so the sums reach 2.25 and both clamped and unclamped samples
        // occur.
        in3d.Samples[i] = value(random) * 0.5f;
    }
    EXPECT_EQ(ref.Combine[0](outA.Samples, in3d.Samples, 256), sse.Combine[0](outB.Samples, in3d.Samples, 256));
    EXPECT_EQ(std::memcmp(outA.Samples, outB.Samples, 512 * sizeof(float)), 0);
}

TEST(SoundKernels, ThreeDKernelsFilterAndSpreadOverTheirChannels)
{
    // Rising samples; y = c0 x + c1 y' from y' = 0, then gains / 32768.
    GTestSource source({100, 200, 300, 400, 500, 600, 700, 800}, 1, SoundRate44100, false);
    // As factors these are 1, 0.5, 0.25 and 0; the last channel must stay silent.
    const float gains[4] = {32768.0f, 16384.0f, 8192.0f, 0.0f};
    GTestBuffer out(8 * 4);
    int offset = 0;
    float filter = 0.0f;
    Table(SoundCodepathREF).Mix3D[1](out.Samples, 8, source.Source, offset, 0.5f, 0.5f, filter, gains);
    float y = 0.0f;
    for (int f = 0; f < 8; ++f)
    {
        // The expected filter is run alongside: 0.5 * 100 = 50, then 0.5 * 200 + 0.5 * 50 = 125,
        // and so on.
        y = 0.5f * float(100 * (f + 1)) + 0.5f * y;
        EXPECT_FLOAT_EQ(out.At(f, 0, 4), y);
        EXPECT_FLOAT_EQ(out.At(f, 1, 4), y * 0.5f);
        EXPECT_FLOAT_EQ(out.At(f, 2, 4), y * 0.25f);
        EXPECT_EQ(out.At(f, 3, 4), 0.0f);
    }
    // The last filtered value is handed back so that the next pass can carry on from it without a
    // jump.
    EXPECT_FLOAT_EQ(filter, y);
    EXPECT_EQ(offset, 8);
}

TEST(SoundKernels, CombineClampsAndConversionRoundsByCodePath)
{
    struct Case
    {
        float Mix, ThreeD;
        int16 Ref, Sse;
    };
    // Conversion multiplies by 32767: 0.99999 gives 32766.67 and 0.5 gives 16383.5, where
    // truncating and rounding part ways. Full negative scale is therefore -32767, not -32768.
    const Case cases[] = {
        {1.0f, 0.3f, 32767, 32767},   // clamped to 1
        {-0.5f, -0.5f, -32767, -32767}, // exactly -1
        {-1.0f, -0.7f, -32767, -32767}, // clamped to -1
        {0.99999f, 0.0f, 32766, 32767}, // REF truncates, SSE rounds
        {0.5f, 0.0f, 16383, 16384},
        {-0.25f, 0.0f, -8191, -8192},
    };
    for (int codepath : {SoundCodepathREF, SoundCodepathSSE})
    {
        const GSoundKernels kernels = Table(codepath);
        for (const Case& c : cases)
        {
            GTestBuffer out(8), in3d(8);
            for (int i = 0; i < 8; ++i)
            {
                out.Samples[i] = c.Mix;
                in3d.Samples[i] = c.ThreeD;
            }
            const bool clamped = kernels.Combine[0](out.Samples, in3d.Samples, 4);
            // The result tells whether a sample went beyond the range. A sum of exactly -1 does
            // not count as clamped.
            EXPECT_EQ(clamped, std::abs(c.Mix + c.ThreeD) > 1.0f);
            int16 pcm[8];
            // Convert reads the buffer that Combine has just changed in place, so the two calls
            // must stay in this order.
            kernels.Convert[0](pcm, out.Samples, 4);
            for (int16 v : pcm)
                EXPECT_EQ(v, codepath == SoundCodepathREF ? c.Ref : c.Sse)
                    << "codepath " << codepath << " value " << c.Mix << " + " << c.ThreeD;
        }
    }
}

// The 3D buffer is quad even for 5.1 output: its four channels go to outputs 0, 1, 4 and 5, and
// the centre and LFE between them get nothing.
TEST(SoundKernels, FiveOneCombineFeedsTheCornersAndConversionInterleaves)
{
    GTestBuffer out(24), in3d(16);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 4; ++i)
            in3d.At(i, ch, 4) = 0.1f * float(ch + 1);
    Table(SoundCodepathREF).Combine[2](out.Samples, in3d.Samples, 4);
    const float expected[6] = {0.1f, 0.2f, 0.0f, 0.0f, 0.3f, 0.4f};
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_FLOAT_EQ(out.At(2, ch, 6), expected[ch]) << "channel " << ch;

    int16 pcm[24];
    Table(SoundCodepathREF).Convert[2](pcm, out.Samples, 4);
    // Frame 2 starts at sample 2 * 6 = 12 of the interleaved output. The cast truncates as the REF
    // path does: 0.1 gives 3276.7 and so 3276.
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_EQ(pcm[2 * 6 + ch], int16(int(expected[ch] * 32767.0f)));
}

TEST(SoundKernels, StreamsMixFromAnyFrameWithBlendAndDownmix)
{
    // Planar channels with constant values 1, 2, 4, 8, 16, 32.
    std::vector<std::vector<float>> planes(6, std::vector<float>(16));
    for (int c = 0; c < 6; ++c)
        for (float& v : planes[size_t(c)])
            v = float(1 << c) / 64.0f;
    const float* channels[6];
    for (int c = 0; c < 6; ++c)
        channels[c] = planes[size_t(c)].data();
    const GSoundKernels kernels = Table(SoundCodepathREF);
    const float a = kSqrtHalf, v = 1.0f / 64.0f;

    // Four channels: blend 0 only the first pair, 1 only the second, 0.5 both at half.
    for (float blend : {0.0f, 1.0f, 0.5f})
    {
        GTestBuffer out(16 * 2);
        int position = 3;
        // The first index is the source layout (1 is four channels, 2 is six), the second the
        // output format. Writing 6 frames from output frame 5 starts and ends inside a block, and
        // the source position goes from 3 to 9.
        kernels.Stream[1][0](out.Samples, 5, 6, channels, position, 1.0f, blend);
        EXPECT_EQ(position, 9);
        for (int f = 0; f < 16; ++f)
        {
            const bool inside = f >= 5 && f < 11;
            // With blend 0.5 the left side is a * (0.5 * 1 + 0.5 * 4) * v; frames outside 5 to 10
            // must keep their zeros.
            EXPECT_FLOAT_EQ(out.At(f, 0, 2), inside ? a * ((1 - blend) * 1 * v + blend * 4 * v) : 0.0f) << f;
            EXPECT_FLOAT_EQ(out.At(f, 1, 2), inside ? a * ((1 - blend) * 2 * v + blend * 8 * v) : 0.0f) << f;
        }
    }
    // Six channels into stereo, quad and 5.1.
    GTestBuffer stereo(4 * 2), quad(4 * 4), six(4 * 6);
    // Each call moves the position it is given, so the three calls have one each and all start at
    // frame 0.
    int p1 = 0, p2 = 0, p3 = 0;
    kernels.Stream[2][0](stereo.Samples, 0, 4, channels, p1, 1.0f, 0.0f);
    kernels.Stream[2][1](quad.Samples, 0, 4, channels, p2, 1.0f, 0.0f);
    kernels.Stream[2][2](six.Samples, 0, 4, channels, p3, 1.0f, 0.0f);
    // Centre and LFE enter each side at 0.5, while the front and back channels enter at sqrt(1/2).
    // In quad the back pair has its own outputs, and in 5.1 each channel keeps its place.
    EXPECT_FLOAT_EQ(stereo.At(1, 0, 2), a * (1 + 16) * v + 0.5f * (4 + 8) * v);
    EXPECT_FLOAT_EQ(stereo.At(1, 1, 2), a * (2 + 32) * v + 0.5f * (4 + 8) * v);
    EXPECT_FLOAT_EQ(quad.At(1, 0, 4), a * 1 * v + 0.5f * (4 + 8) * v);
    EXPECT_FLOAT_EQ(quad.At(1, 2, 4), a * 16 * v);
    EXPECT_FLOAT_EQ(quad.At(1, 3, 4), a * 32 * v);
    for (int c = 0; c < 6; ++c)
        EXPECT_FLOAT_EQ(six.At(2, c, 6), a * float(1 << c) * v);
}

TEST(SoundKernels, ReverbEchoesAnImpulseAtTheCombDelaysOfEachChannel)
{
    const GSoundKernels kernels = Table(SoundCodepathREF);
    for (int channels : {1, 2})
    {
        GReverbState state;
        kernels.ReverbSetup(state, channels);
        // Long enough for the latest echo checked, frame 2368 + 91 = 2459 of the second channel.
        const int frames = 2600;
        GTestBuffer buffer(size_t(frames * channels));
        for (int c = 0; c < channels; ++c)
            buffer.At(0, c, channels) = 1.0f;
        // In passes of 256 frames, as the mixer runs it.
        for (int start = 0; start < frames; start += 256)
        {
            const int n = std::min(256, frames - start);
            // The state carries the delayed samples from pass to pass; the echoes come about nine
            // passes after the impulse. Adding start * channels is valid in the block layout
            // because start is a multiple of four.
            kernels.ReverbProcess(buffer.Samples + start * channels, n, state, channels);
        }
        for (int c = 0; c < channels; ++c)
        {
            SCOPED_TRACE(testing::Message() << channels << " channel(s), channel " << c);
            // The second channel echoes 91 frames later than the first: at 2316 and 2459 instead
            // of 2225 and 2368.
            const int first = 2225 + 91 * c, second = 2368 + 91 * c;
            // The direct sound passes through unchanged; the echoes are added at 0.025 of its
            // level.
            EXPECT_EQ(buffer.At(0, c, channels), 1.0f);
            for (int f = 1; f < first; ++f)
                ASSERT_EQ(buffer.At(f, c, channels), 0.0f) << "frame " << f;
            EXPECT_FLOAT_EQ(buffer.At(first, c, channels), 0.025f);
            for (int f = first + 1; f < second; ++f)
                ASSERT_EQ(buffer.At(f, c, channels), 0.0f) << "frame " << f;
            EXPECT_FLOAT_EQ(buffer.At(second, c, channels), 0.025f);
        }
        // Release gets the same channel count as the setup of this state.
        kernels.ReverbRelease(state, channels);
    }
}
