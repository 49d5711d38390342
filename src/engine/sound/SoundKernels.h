#pragma once
// The sample arithmetic of the sound system: one table of 29 kernels that
// the mixer, the streaming code and the devices call, so that the code path
// can switch six of them between plain floating point ("REF") and SSE2.
//
// Buffers use the blocked layout: frames in blocks of four, inside a block
// the four samples of channel 0, then of channel 1, and so on. Frame counts
// are multiples of four (a kernel works on ceil(n / 4) blocks), except for
// the streaming kernels, which start and stop on any frame so that a
// decoded piece of any length mixes without a gap.
//
// Both code paths give the same samples, except float -> 16-bit, where REF
// truncates toward zero and SSE rounds to nearest and saturates.
//
// Differences from the plain reading of the kernel descriptions:
// - Every 2D kernel resamples by its rate code (the stereo, quad, 5.1 and
//   six-channel ones read four frames per block whatever the rate, which
//   played 22,050 Hz sounds at twice their speed).
// - A looping sound whose loop is shorter than a block wraps as often as it
//   needs to, so the read never leaves the prototype and its guard frames.
// - The 3D kernels read the first channel of a multi-channel prototype
//   (frame by frame), not the interleaved samples as one channel.
// - The 3D low-pass y = c0 x + c1 y' is evaluated a block at a time in
//   its unrolled form (each of the four outputs from the block's inputs
//   and the previous block's last output), the same sums on both code
//   paths, so that the SSE kernel is not held to one sample at a time.

// The unrolled low-pass of one block: y_i = sum_j K[j] x_(i-j) + P[i] y'.
struct GLowPassBlock
{
    float K[4]; // c0, c1 c0, c1^2 c0, c1^3 c0
    float P[4]; // c1, c1^2, c1^3, c1^4

    GLowPassBlock(float c0, float c1)
    {
        P[0] = c1;
        P[1] = P[0] * c1;
        P[2] = P[1] * c1;
        P[3] = P[2] * c1;
        K[0] = c0;
        K[1] = c1 * c0;
        K[2] = P[1] * c0;
        K[3] = P[2] * c0;
    }
};

#include "platform/Types.h"

// Rate codes of the prototypes: 44,100, 22,050 and 11,025 Hz.
enum GSoundRate : int
{
    SoundRate44100 = 0,
    SoundRate22050 = 1,
    SoundRate11025 = 2,
};

// What a 2D or 3D kernel reads: a prototype's interleaved samples with
// their three guard frames, and the play state it advances.
struct GKernelSource
{
    const int16* Samples = nullptr;
    int Channels = 1;
    int RateCode = SoundRate44100;
    bool Loop = false;
    int NumFrames = 0;
    int LoopLength = 0;
};

// One comb or all-pass delay line of the reverb.
struct GReverbLine
{
    int Length = 0; // frames, a multiple of 4
    int ReadIndex = 0;
    int WriteIndex = 0;
    float Filter = 0.0f; // combs only
    float* Buffer = nullptr;
};

constexpr int kReverbCombs = 8;
constexpr int kReverbAllPasses = 4;
constexpr int kReverbMaxChannels = 4;

struct GReverbState
{
    int Channels = 0;
    // All combs of all channels, then all all-passes.
    GReverbLine Combs[kReverbMaxChannels * kReverbCombs];
    GReverbLine AllPasses[kReverbMaxChannels * kReverbAllPasses];
};

// Output formats of the mixer (device format codes).
enum GSoundFormat : int
{
    SoundFormatStereo = 2,
    SoundFormatQuad = 3,
    SoundFormat51 = 5,
};

struct GSoundKernels
{
    // Adds frames of the source at offset (advanced) times gain / 32768.
    using Mix2DFn = void (*)(float* out, int frames, const GKernelSource& source, int& offset, float gain);
    // Adds frames of planar stream channels from position (advanced) at
    // output frame outFrame; blend weighs the two pairs of a 4-channel
    // stream.
    using StreamFn = void (*)(float* out, int outFrame, int frames, const float* const* channels, int& position,
                              float gain, float blend);
    // Adds the first channel of the source, low-passed y = c0 x + c1 y', to
    // each 3D channel k times gains[k] / 32768.
    using Mix3DFn = void (*)(float* out, int frames, const GKernelSource& source, int& offset, float c0, float c1,
                             float& filter, const float* gains);
    // out += in3d, then clamps every output sample to [-1, 1]; true when
    // one was clamped.
    using CombineFn = bool (*)(float* out, const float* in3d, int frames);
    // Blocked floats to interleaved 16-bit.
    using ConvertFn = void (*)(int16* out, const float* in, int frames);
    using ReverbSetupFn = void (*)(GReverbState& state, int channels);
    using ReverbReleaseFn = void (*)(GReverbState& state, int channels);
    using ReverbProcessFn = void (*)(float* samples, int frames, GReverbState& state, int channels);

    // Output format (stereo, quad, 5.1) x prototype channels (1, 2, 6).
    Mix2DFn Mix2D[3][3];
    // Stream channels (2, 4, 6) x output format.
    StreamFn Stream[3][3];
    // 2 and 4 3D channels.
    Mix3DFn Mix3D[2];
    // Output formats stereo, quad, 5.1.
    CombineFn Combine[3];
    // 2, 4 and 6 channels.
    ConvertFn Convert[3];
    ReverbSetupFn ReverbSetup;
    ReverbReleaseFn ReverbRelease;
    ReverbProcessFn ReverbProcess;
};

enum GSoundCodepath : int
{
    SoundCodepathREF = 0,
    SoundCodepathSSE = 1,
};

// The table of a code path: REF everywhere, or REF with the six SSE
// kernels (2D stereo from mono and stereo, both 3D kernels, the stereo
// combine and the stereo conversion).
void FillSoundKernels(GSoundKernels& kernels, int codepath);

// Index helpers of the tables: the format index of a format code (-1 for
// another), the prototype-channel index of 1, 2, 6 and the stream-channel
// index of 2, 4, 6 (-1 for others).
int SoundFormatIndex(int format);
int SoundSourceIndex(int channels);
int SoundStreamIndex(int channels);
// Channels of an output format code (2, 4, 6), 0 for another.
int SoundFormatChannels(int format);

// The SSE2 versions, for the table and for tests (SoundKernelsSSE.cpp).
namespace SoundSSE
{
void Mix2DStereoFromMono(float* out, int frames, const GKernelSource& source, int& offset, float gain);
void Mix2DStereoFromStereo(float* out, int frames, const GKernelSource& source, int& offset, float gain);
void Mix3D2(float* out, int frames, const GKernelSource& source, int& offset, float c0, float c1, float& filter,
            const float* gains);
void Mix3D4(float* out, int frames, const GKernelSource& source, int& offset, float c0, float c1, float& filter,
            const float* gains);
bool CombineStereo(float* out, const float* in3d, int frames);
void ConvertStereo(int16* out, const float* in, int frames);
} // namespace SoundSSE

// Advances offset past one block of a source: a non-looping source ends
// (false) at NumFrames; a looping one wraps back by LoopLength as often as
// needed. Shared by both code paths.
inline bool AdvanceSoundOffset(const GKernelSource& source, int& offset, int step)
{
    offset += step;
    if (offset < source.NumFrames)
        return true;
    if (!source.Loop || source.LoopLength <= 0)
        return false;
    while (offset >= source.NumFrames)
        offset -= source.LoopLength;
    return true;
}

// Frames a block consumes at a rate code.
inline int SoundRateStep(int rateCode)
{
    return rateCode == SoundRate22050 ? 2 : rateCode == SoundRate11025 ? 1 : 4;
}

// Advances offset over frames of output as a 2D kernel would, without
// mixing: sounds that no kernel plays still end (or loop) in time.
inline void SkipSoundFrames(const GKernelSource& source, int& offset, int frames)
{
    const int blocks = (frames + 3) / 4;
    const int step = SoundRateStep(source.RateCode);
    for (int b = 0; b < blocks; ++b)
        if (!AdvanceSoundOffset(source, offset, step))
            return;
}

// Aligned float buffers of the mix and the reverb (32 bytes).
float* AllocSoundBuffer(int floats);
void FreeSoundBuffer(float* buffer);
