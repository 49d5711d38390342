// The REF kernels, the reverb and the kernel table.

#include "engine/sound/SoundKernels.h"

#include <cstdlib>
#include <cstring>

#include "core/base/Logger.h"

namespace
{
constexpr float kSqrtHalf = 0.70710678f;
// Brings 16-bit samples to the range -1.0 to just under 1.0: -32768 becomes -1.0.
constexpr float kSampleScale = 1.0f / 32768.0f;

// The four samples a block makes of one source channel at offset. Every
// product and sum here is exact (16-bit integers times quarters), so the
// SSE kernels, which form them in another order, get the same values.
inline void Resample4(const GKernelSource& source, int offset, int channel, float v[4])
{
    // The offset counts source frames, and the stride steps from one frame to the next within a
    // channel. All frames read below must be readable memory, even in the source's last block.
    const int16* s = source.Samples + size_t(offset) * size_t(source.Channels) + size_t(channel);
    const size_t stride = size_t(source.Channels);
    switch (source.RateCode)
    {
    case SoundRate22050:
    {
        // Four output samples span two source frames, and a third is read to interpolate towards:
        // 100, 200, 400 give 100, 150, 200, 300.
        const float s0 = float(s[0]), s1 = float(s[stride]), s2 = float(s[2 * stride]);
        v[0] = s0;
        v[1] = (s0 + s1) * 0.5f;
        v[2] = s1;
        v[3] = (s1 + s2) * 0.5f;
        break;
    }
    case SoundRate11025:
    {
        // Four output samples span one source frame, and the next one is read as the far end: 0
        // and 400 give 0, 100, 200, 300.
        const float s0 = float(s[0]), s1 = float(s[stride]);
        v[0] = s0;
        v[1] = s0 * 0.75f + s1 * 0.25f;
        v[2] = (s0 + s1) * 0.5f;
        v[3] = s0 * 0.25f + s1 * 0.75f;
        break;
    }
    default:
        for (int i = 0; i < 4; ++i)
            v[i] = float(s[size_t(i) * stride]);
        break;
    }
}

// Runs map(block of out, samples of the source's channels) over the blocks
// of frames, advancing offset; stops at the end of a non-looping source.
template <int SourceChannels, typename Map>
inline void Mix2DBlocks(float* out, int outChannels, int frames, const GKernelSource& source, int& offset, Map map)
{
    // Rounded up to whole blocks: 6 frames write 8, so the output needs room for them, and the
    // offset moves on by blocks too.
    const int blocks = (frames + 3) / 4;
    const int step = SoundRateStep(source.RateCode);
    for (int b = 0; b < blocks; ++b)
    {
        float v[SourceChannels][4];
        for (int c = 0; c < SourceChannels; ++c)
            Resample4(source, offset, c, v[c]);
        map(out + size_t(b) * 4 * size_t(outChannels), v);
        // When the source ends, the remaining blocks keep what was already mixed there.
        if (!AdvanceSoundOffset(source, offset, step))
            return;
    }
}

// Adds to what is there, so several sources can share one buffer, which must be cleared before the
// first.
inline void Add(float* dst, const float v[4], float k)
{
    for (int i = 0; i < 4; ++i)
        dst[i] += v[i] * k;
}

// L = sum of left + (C + LFE) sqrt(1/2), in the order the SSE kernels use.
inline void AddFold(float* dst, const float a[4], const float b[4], const float c[4], const float d[4], float g)
{
    for (int i = 0; i < 4; ++i)
        dst[i] += ((a[i] + b[i]) + (c[i] + d[i]) * kSqrtHalf) * g;
}

// The fold for quad output, where the back channels have outputs of their own and are not summed
// into the front.
inline void AddFold(float* dst, const float a[4], const float c[4], const float d[4], float g)
{
    for (int i = 0; i < 4; ++i)
        dst[i] += (a[i] + (c[i] + d[i]) * kSqrtHalf) * g;
}

// Output formats: stereo L R; quad FL FR BL BR; 5.1 FL FR C LFE BL BR.

// Mono into the front pair at sqrt(1/2) each (stereo and quad).
template <int OutChannels>
void FrontPairFromMono(float* out, int frames, const GKernelSource& source, int& offset, float gain)
{
    // One factor does gain, scale and split: at gain 1 a sample of 16384 adds about 0.354 to each
    // side. In quad the back pair is left untouched.
    const float k = gain * kSampleScale * kSqrtHalf;
    Mix2DBlocks<1>(out, OutChannels, frames, source, offset, [k](float* o, float v[1][4]) {
        Add(o, v[0], k);
        Add(o + 4, v[0], k);
    });
}

// Stereo into the front pair as it is (stereo, quad and 5.1).
template <int OutChannels>
void FrontPairFromStereo(float* out, int frames, const GKernelSource& source, int& offset, float gain)
{
    const float g = gain * kSampleScale;
    Mix2DBlocks<2>(out, OutChannels, frames, source, offset, [g](float* o, float v[2][4]) {
        Add(o, v[0], g);
        Add(o + 4, v[1], g);
    });
}

void StereoFrom6(float* out, int frames, const GKernelSource& source, int& offset, float gain)
{
    const float g = gain * kSampleScale;
    // Source channels come in the 5.1 order, so 4 and 5 are the back pair and join their own
    // sides, while 2 and 3 go to both. The sum can exceed 1.0 and is not clamped here.
    Mix2DBlocks<6>(out, 2, frames, source, offset, [g](float* o, float v[6][4]) {
        AddFold(o, v[0], v[4], v[2], v[3], g);
        AddFold(o + 4, v[1], v[5], v[2], v[3], g);
    });
}

void QuadFrom6(float* out, int frames, const GKernelSource& source, int& offset, float gain)
{
    const float g = gain * kSampleScale;
    Mix2DBlocks<6>(out, 4, frames, source, offset, [g](float* o, float v[6][4]) {
        AddFold(o, v[0], v[2], v[3], g);
        AddFold(o + 4, v[1], v[2], v[3], g);
        Add(o + 8, v[4], g);
        Add(o + 12, v[5], g);
    });
}

void SixFromMono(float* out, int frames, const GKernelSource& source, int& offset, float gain)
{
    const float g = gain * kSampleScale;
    // Mono goes to the centre alone, at float 8 of the block, and so needs no sqrt(1/2) split.
    Mix2DBlocks<1>(out, 6, frames, source, offset, [g](float* o, float v[1][4]) { Add(o + 8, v[0], g); });
}

void SixFrom6(float* out, int frames, const GKernelSource& source, int& offset, float gain)
{
    const float g = gain * kSampleScale;
    Mix2DBlocks<6>(out, 6, frames, source, offset, [g](float* o, float v[6][4]) {
        for (int c = 0; c < 6; ++c)
            Add(o + 4 * c, v[c], g);
    });
}

// Mixes one positioned source: channel 0 is resampled, low-passed once, and added to each 3D
// channel with that channel's gain. The filter value is carried between calls, so each playing
// source needs its own.
template <int Channels3D>
void Mix3DRef(float* out, int frames, const GKernelSource& source, int& offset, float c0, float c1, float& filter,
              const float* gains)
{
    float g[Channels3D];
    for (int k = 0; k < Channels3D; ++k)
        g[k] = gains[k] * kSampleScale;
    const GLowPassBlock lowPass(c0, c1);
    const int blocks = (frames + 3) / 4;
    const int step = SoundRateStep(source.RateCode);
    float y = filter;
    for (int b = 0; b < blocks; ++b)
    {
        float x[4];
        Resample4(source, offset, 0, x);
        float v[4];
        for (int i = 0; i < 4; ++i)
        {
            // The block's inputs before i, 0 beyond its start, in the
            // order the SSE kernel adds its shifted vectors.
            const float s1 = i >= 1 ? x[i - 1] : 0.0f;
            const float s2 = i >= 2 ? x[i - 2] : 0.0f;
            const float s3 = i >= 3 ? x[i - 3] : 0.0f;
            // Each output is formed from the block's inputs and the y before the block, not from
            // the output just before it, so four can be computed side by side. For i = 2 the
            // inputs are x[2], x[1], x[0] and 0.
            v[i] = (((lowPass.K[0] * x[i] + lowPass.K[1] * s1) + lowPass.K[2] * s2) + lowPass.K[3] * s3) +
                   lowPass.P[i] * y;
        }
        y = v[3];
        float* o = out + size_t(b) * 4 * Channels3D;
        for (int k = 0; k < Channels3D; ++k)
            Add(o + 4 * k, v, g[k]);
        // Leaves the loop instead of returning, because the filter state still has to be stored
        // below.
        if (!AdvanceSoundOffset(source, offset, step))
            break;
    }
    filter = y;
}

// The flag is set but not reset, so one variable gathers the result for a whole buffer. A NaN
// fails both comparisons and passes unflagged; ConvertRef makes it 0.
inline float Clamp(float v, bool& clamped)
{
    if (v > 1.0f)
    {
        clamped = true;
        return 1.0f;
    }
    if (v < -1.0f)
    {
        clamped = true;
        return -1.0f;
    }
    return v;
}

// Adds the 3D mix into the 2D mix in place and reports whether a sample had to be clamped. Both
// buffers share one layout, so they are walked as flat arrays.
template <int Channels>
bool CombineSame(float* out, const float* in3d, int frames)
{
    bool clamped = false;
    const size_t count = size_t((frames + 3) / 4) * 4 * Channels;
    for (size_t i = 0; i < count; ++i)
        out[i] = Clamp(out[i] + in3d[i], clamped);
    return clamped;
}

// The four 3D channels go to FL FR BL BR; centre and LFE are only clamped.
bool Combine51(float* out, const float* in3d, int frames)
{
    bool clamped = false;
    // Output slot for each 3D channel: the third, back left, goes to slot 4, which is floats 16 to
    // 19 of the block.
    static constexpr int kTarget[4] = {0, 1, 4, 5};
    const int blocks = (frames + 3) / 4;
    for (int b = 0; b < blocks; ++b)
    {
        float* o = out + size_t(b) * 24;
        const float* s = in3d + size_t(b) * 16;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 4; ++i)
                o[kTarget[k] * 4 + i] += s[k * 4 + i];
        // Runs after all the sums, over all six channels, so that centre and LFE are covered
        // although nothing was added to them.
        for (int i = 0; i < 24; ++i)
            o[i] = Clamp(o[i], clamped);
    }
    return clamped;
}

template <int Channels>
void ConvertRef(int16* out, const float* in, int frames)
{
    const int blocks = (frames + 3) / 4;
    for (int b = 0; b < blocks; ++b)
    {
        const float* s = in + size_t(b) * 4 * Channels;
        int16* o = out + size_t(b) * 4 * Channels;
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < Channels; ++c)
            {
                // Goes from blocks to interleaved frames: in stereo, frame 1 of the right channel
                // moves from s[5] to o[3]. Full scale becomes 32767 or -32767.
                float v = s[c * 4 + i] * 32767.0f;
                // Only a sample the combine did not clamp can be out of
                // range; it saturates rather than wrap.
                v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : (v == v ? v : 0.0f));
                // The range and NaN checks must come before this cast, which is undefined for
                // values an int cannot hold. It cuts towards zero: 0.5 gives 16383.
                o[i * Channels + c] = int16(int(v));
            }
    }
}

// Streaming kernels: planar floats into the blocked buffer from any frame.
template <int OutChannels>
inline float& At(float* out, int frame, int channel)
{
    // Block start, then channel, then place in the block: stereo frame 5 of channel 1 is 8 + 4 + 1
    // = float 13.
    return out[size_t(frame >> 2) * 4 * OutChannels + size_t(channel) * 4 + size_t(frame & 3)];
}

// Unlike the block mixers, the stream kernels write exactly the given frames and may start inside
// a block. The position moves on for the caller, who must have that many frames left in each
// channel. The blend is ignored here.
template <int OutChannels>
void Stream2(float* out, int outFrame, int frames, const float* const* ch, int& position, float gain, float)
{
    const float a = kSqrtHalf * gain;
    for (int i = 0; i < frames; ++i, ++position)
    {
        At<OutChannels>(out, outFrame + i, 0) += a * ch[0][position];
        At<OutChannels>(out, outFrame + i, 1) += a * ch[1][position];
    }
}

// Crossfades between two stereo pairs, channels 0 and 1 against 2 and 3. A blend of 0 plays the
// first pair, 1 the second, and 0.25 mixes them 0.75 to 0.25.
template <int OutChannels>
void Stream4(float* out, int outFrame, int frames, const float* const* ch, int& position, float gain, float blend)
{
    const float a = kSqrtHalf * gain;
    const float keep = 1.0f - blend;
    for (int i = 0; i < frames; ++i, ++position)
    {
        At<OutChannels>(out, outFrame + i, 0) += a * (keep * ch[0][position] + blend * ch[2][position]);
        At<OutChannels>(out, outFrame + i, 1) += a * (keep * ch[1][position] + blend * ch[3][position]);
    }
}

void Stream6Stereo(float* out, int outFrame, int frames, const float* const* ch, int& position, float gain, float)
{
    // The centre factor 0.5 is sqrt(1/2) twice, once for the stream level and once for the split
    // over two sides.
    const float a = kSqrtHalf * gain, b = 0.5f * gain;
    for (int i = 0; i < frames; ++i, ++position)
    {
        const int p = position;
        const float centre = b * (ch[2][p] + ch[3][p]);
        At<2>(out, outFrame + i, 0) += a * (ch[0][p] + ch[4][p]) + centre;
        At<2>(out, outFrame + i, 1) += a * (ch[1][p] + ch[5][p]) + centre;
    }
}

void Stream6Quad(float* out, int outFrame, int frames, const float* const* ch, int& position, float gain, float)
{
    const float a = kSqrtHalf * gain, b = 0.5f * gain;
    for (int i = 0; i < frames; ++i, ++position)
    {
        const int p = position;
        const float centre = b * (ch[2][p] + ch[3][p]);
        At<4>(out, outFrame + i, 0) += a * ch[0][p] + centre;
        At<4>(out, outFrame + i, 1) += a * ch[1][p] + centre;
        // The back pair has its own outputs, so unlike the stereo version it is not folded into
        // the front.
        At<4>(out, outFrame + i, 2) += a * ch[4][p];
        At<4>(out, outFrame + i, 3) += a * ch[5][p];
    }
}

void Stream6Six(float* out, int outFrame, int frames, const float* const* ch, int& position, float gain, float)
{
    const float a = kSqrtHalf * gain;
    for (int i = 0; i < frames; ++i, ++position)
        for (int c = 0; c < 6; ++c)
            At<6>(out, outFrame + i, c) += a * ch[c][position];
}

// The reverb.
constexpr int kCombDelays[kReverbCombs] = {2225, 2368, 2546, 2703, 2835, 2972, 3104, 3224};
constexpr int kAllPassDelays[kReverbAllPasses] = {225, 341, 441, 556};
// Each further channel gets longer lines, so that the channels do not echo in step: the first comb
// is 2225 frames for channel 0 and 2316 for channel 1.
constexpr int kCombSpread = 91;
constexpr int kAllPassSpread = 17;
// Damp and keep add up to 1, so the filter in the comb loop passes a steady level unchanged and
// the feedback alone sets the decay.
constexpr float kCombDamp = 0.241f;
constexpr float kCombKeep = 0.759f;
constexpr float kAllPassFeedback = 0.5f;
constexpr float kWet = 0.025f;

// The comb feedback, given by its bits: 0.8938368.
float CombFeedback()
{
    // Copying the bits gives the exact float without a decimal conversion. It is below 1, so the
    // comb loops die away.
    const uint32 bits = 0x3F64D27Du;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A value with a zero exponent (a denormal) becomes 0: recursive paths
// decaying through silence would otherwise slow the processor down.
inline float Flush(float v)
{
    uint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Zeros of either sign become 0 as well; infinities and NaN pass through.
    return (bits & 0x7F800000u) == 0 ? 0.0f : v;
}

// The length is rounded up to a multiple of 4 and the read index starts ahead to make up for it: a
// delay of 2225 gives length 2228 and read index 3, so a value written at 0 is read 2225 steps
// later.
void SetupLine(GReverbLine& line, int delay)
{
    line.Length = (delay + 3) & ~3;
    line.WriteIndex = 0;
    line.ReadIndex = line.Length - delay;
    line.Filter = 0.0f;
    line.Buffer = AllocSoundBuffer(line.Length);
    // The allocation is uninitialised, and leftover values would be heard as noise in the first
    // echoes.
    std::memset(line.Buffer, 0, size_t(line.Length) * sizeof(float));
}

void ReleaseLine(GReverbLine& line)
{
    FreeSoundBuffer(line.Buffer);
    line = GReverbLine();
}

void ReverbRelease(GReverbState& state, int channels)
{
    for (int c = 0; c < channels && c < kReverbMaxChannels; ++c)
    {
        for (int i = 0; i < kReverbCombs; ++i)
            ReleaseLine(state.Combs[c * kReverbCombs + i]);
        for (int i = 0; i < kReverbAllPasses; ++i)
            ReleaseLine(state.AllPasses[c * kReverbAllPasses + i]);
    }
    // With no channels left, ReverbProcess does nothing until the next setup.
    state.Channels = 0;
}

void ReverbSetup(GReverbState& state, int channels)
{
    // Frees the lines of every possible channel, so a setup with fewer channels leaves none
    // behind. The state must already be initialised, as its pointers are freed here.
    ReverbRelease(state, kReverbMaxChannels);
    if (channels > kReverbMaxChannels)
        channels = kReverbMaxChannels;
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < kReverbCombs; ++i)
            SetupLine(state.Combs[c * kReverbCombs + i], kCombDelays[i] + kCombSpread * c);
        for (int i = 0; i < kReverbAllPasses; ++i)
            SetupLine(state.AllPasses[c * kReverbAllPasses + i], kAllPassDelays[i] + kAllPassSpread * c);
    }
    state.Channels = channels;
}

inline float ReadLine(GReverbLine& line)
{
    const float v = line.Buffer[line.ReadIndex];
    if (++line.ReadIndex == line.Length)
        line.ReadIndex = 0;
    return v;
}

inline void WriteLine(GReverbLine& line, float v)
{
    line.Buffer[line.WriteIndex] = v;
    if (++line.WriteIndex == line.Length)
        line.WriteIndex = 0;
}

// Adds reverb in place. In each channel eight combs run side by side on the input, and their sum
// then passes through the four all-passes one after another.
void ReverbProcess(float* samples, int frames, GReverbState& state, int channels)
{
    if (channels > state.Channels)
        channels = state.Channels;
    const float feedback = CombFeedback();
    const int blocks = (frames + 3) / 4;
    for (int b = 0; b < blocks; ++b)
        for (int c = 0; c < channels; ++c)
        {
            // The stride uses the channel count of the setup, so the buffer must have that layout
            // even when fewer channels are processed.
            float* x = samples + (size_t(b) * size_t(state.Channels) + size_t(c)) * 4;
            float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int i = 0; i < kReverbCombs; ++i)
            {
                GReverbLine& comb = state.Combs[c * kReverbCombs + i];
                float f = comb.Filter;
                for (int k = 0; k < 4; ++k)
                {
                    // The read must come before the write: a delay that is a multiple of 4, such
                    // as 2368, starts both indices at 0, and writing first would return the new
                    // value at once.
                    const float d = ReadLine(comb);
                    f = Flush(kCombDamp * f + kCombKeep * d);
                    WriteLine(comb, f * feedback + x[k]);
                    // The output takes the delayed value as it is; the damping acts on what is fed
                    // back, so each repeat is duller than the last.
                    s[k] += d;
                }
                comb.Filter = f;
            }
            for (int i = 0; i < kReverbAllPasses; ++i)
            {
                GReverbLine& pass = state.AllPasses[c * kReverbAllPasses + i];
                for (int k = 0; k < 4; ++k)
                {
                    // With an empty line, an input of 1 comes out as 1 and is stored as -1; one
                    // delay later it returns as -1, then as -0.5, halving each time.
                    const float bk = ReadLine(pass);
                    WriteLine(pass, Flush(kAllPassFeedback * bk - s[k]));
                    s[k] = s[k] + bk;
                }
            }
            // The dry signal stays at full level. The wet part is small because it sums eight
            // combs.
            for (int k = 0; k < 4; ++k)
                x[k] += kWet * s[k];
        }
}
} // namespace

float* AllocSoundBuffer(int floats)
{
    // aligned_alloc wants a multiple of 32 bytes: 10 floats are 40 bytes and take 64. A count of 0
    // or less still gets a block. The contents are not cleared.
    const size_t bytes = (size_t(floats > 0 ? floats : 1) * sizeof(float) + 31) & ~size_t(31);
    return static_cast<float*>(std::aligned_alloc(32, bytes));
}

void FreeSoundBuffer(float* buffer)
{
    std::free(buffer);
}

// An unknown format gives -1, so check the result before using it as a table index. The two
// functions after it follow the same rule.
int SoundFormatIndex(int format)
{
    return format == SoundFormatStereo ? 0 : format == SoundFormatQuad ? 1 : format == SoundFormat51 ? 2 : -1;
}

int SoundSourceIndex(int channels)
{
    return channels == 1 ? 0 : channels == 2 ? 1 : channels == 6 ? 2 : -1;
}

// Numbered differently from SoundSourceIndex: two channels are 0 here but 1 there, so the two must
// not be swapped.
int SoundStreamIndex(int channels)
{
    return channels == 2 ? 0 : channels == 4 ? 1 : channels == 6 ? 2 : -1;
}

int SoundFormatChannels(int format)
{
    return format == SoundFormatStereo ? 2 : format == SoundFormatQuad ? 4 : format == SoundFormat51 ? 6 : 0;
}

// Fills the whole table with the REF kernels first, so that each entry is set whatever the code
// path, and then replaces those that have an SSE version.
void FillSoundKernels(GSoundKernels& k, int codepath)
{
    k.Mix2D[0][0] = FrontPairFromMono<2>;
    k.Mix2D[0][1] = FrontPairFromStereo<2>;
    k.Mix2D[0][2] = StereoFrom6;
    k.Mix2D[1][0] = FrontPairFromMono<4>;
    k.Mix2D[1][1] = FrontPairFromStereo<4>;
    k.Mix2D[1][2] = QuadFrom6;
    k.Mix2D[2][0] = SixFromMono;
    k.Mix2D[2][1] = FrontPairFromStereo<6>;
    k.Mix2D[2][2] = SixFrom6;
    // The order of indices is reversed here: Stream takes the stream's channels first and the
    // output format second, while Mix2D takes the format first.
    k.Stream[0][0] = Stream2<2>;
    k.Stream[0][1] = Stream2<4>;
    k.Stream[0][2] = Stream2<6>;
    k.Stream[1][0] = Stream4<2>;
    k.Stream[1][1] = Stream4<4>;
    k.Stream[1][2] = Stream4<6>;
    k.Stream[2][0] = Stream6Stereo;
    k.Stream[2][1] = Stream6Quad;
    k.Stream[2][2] = Stream6Six;
    k.Mix3D[0] = Mix3DRef<2>;
    k.Mix3D[1] = Mix3DRef<4>;
    k.Combine[0] = CombineSame<2>;
    k.Combine[1] = CombineSame<4>;
    k.Combine[2] = Combine51;
    k.Convert[0] = ConvertRef<2>;
    k.Convert[1] = ConvertRef<4>;
    k.Convert[2] = ConvertRef<6>;
    k.ReverbSetup = ReverbSetup;
    k.ReverbRelease = ReverbRelease;
    k.ReverbProcess = ReverbProcess;
    // The other entries stay REF, so both kinds work on the same buffers within a pass and must
    // keep the same blocked layout.
    if (codepath == SoundCodepathSSE)
    {
        k.Mix2D[0][0] = SoundSSE::Mix2DStereoFromMono;
        k.Mix2D[0][1] = SoundSSE::Mix2DStereoFromStereo;
        k.Mix3D[0] = SoundSSE::Mix3D2;
        k.Mix3D[1] = SoundSSE::Mix3D4;
        k.Combine[0] = SoundSSE::CombineStereo;
        k.Convert[0] = SoundSSE::ConvertStereo;
    }
}
