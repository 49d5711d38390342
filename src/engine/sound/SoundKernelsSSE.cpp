// The SSE2 kernels: four frames of one channel per 128-bit vector, in the
// blocked layout the mix buffers use. Each forms its values in the order
// of its REF twin, so both give the same samples (the conversion aside).

#include <emmintrin.h>

#include "engine/sound/SoundKernels.h"

namespace
{
constexpr float kSqrtHalf = 0.70710678f;
constexpr float kSampleScale = 1.0f / 32768.0f;

// Four 16-bit values at p, p + stride, ... as floats.
inline __m128 Load4(const int16* p, size_t stride)
{
    if (stride == 1)
    {
        const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
    }
    return _mm_cvtepi32_ps(_mm_setr_epi32(p[0], p[stride], p[2 * stride], p[3 * stride]));
}

// The block's four samples of one channel at offset, resampled as the REF
// kernels do (the values are exact, so the order of forming them does not
// matter).
inline __m128 Resample4(const GKernelSource& source, int offset, int channel)
{
    const size_t stride = size_t(source.Channels);
    const int16* s = source.Samples + size_t(offset) * stride + size_t(channel);
    switch (source.RateCode)
    {
    case SoundRate22050:
    {
        const __m128 a = _mm_cvtepi32_ps(_mm_setr_epi32(s[0], s[0], s[stride], s[stride]));
        const __m128 b = _mm_cvtepi32_ps(_mm_setr_epi32(s[0], s[stride], s[stride], s[2 * stride]));
        return _mm_mul_ps(_mm_add_ps(a, b), _mm_set1_ps(0.5f));
    }
    case SoundRate11025:
    {
        const __m128 s0 = _mm_set1_ps(float(s[0]));
        const __m128 s1 = _mm_set1_ps(float(s[stride]));
        return _mm_add_ps(_mm_mul_ps(s0, _mm_setr_ps(1.0f, 0.75f, 0.5f, 0.25f)),
                          _mm_mul_ps(s1, _mm_setr_ps(0.0f, 0.25f, 0.5f, 0.75f)));
    }
    default:
        return Load4(s, stride);
    }
}

inline void AddTo(float* out, __m128 v, __m128 k)
{
    _mm_store_ps(out, _mm_add_ps(_mm_load_ps(out), _mm_mul_ps(v, k)));
}

template <int Channels3D>
void Mix3D(float* out, int frames, const GKernelSource& source, int& offset, float c0, float c1, float& filter,
           const float* gains)
{
    __m128 g[Channels3D];
    for (int k = 0; k < Channels3D; ++k)
        g[k] = _mm_set1_ps(gains[k] * kSampleScale);
    const int blocks = (frames + 3) / 4;
    const int step = SoundRateStep(source.RateCode);
    float y = filter;
    for (int b = 0; b < blocks; ++b)
    {
        alignas(16) float v[4];
        _mm_store_ps(v, Resample4(source, offset, 0));
        // The filter is recursive sample by sample; the gains are applied
        // to the whole block per channel.
        for (int i = 0; i < 4; ++i)
        {
            y = c0 * v[i] + c1 * y;
            v[i] = y;
        }
        const __m128 filtered = _mm_load_ps(v);
        float* o = out + size_t(b) * 4 * Channels3D;
        for (int k = 0; k < Channels3D; ++k)
            AddTo(o + 4 * k, filtered, g[k]);
        if (!AdvanceSoundOffset(source, offset, step))
            break;
    }
    filter = y;
}
} // namespace

namespace SoundSSE
{
void Mix2DStereoFromMono(float* out, int frames, const GKernelSource& source, int& offset, float gain)
{
    const __m128 k = _mm_set1_ps(gain * kSampleScale * kSqrtHalf);
    const int blocks = (frames + 3) / 4;
    const int step = SoundRateStep(source.RateCode);
    for (int b = 0; b < blocks; ++b)
    {
        const __m128 v = Resample4(source, offset, 0);
        float* o = out + size_t(b) * 8;
        AddTo(o, v, k);
        AddTo(o + 4, v, k);
        if (!AdvanceSoundOffset(source, offset, step))
            return;
    }
}

void Mix2DStereoFromStereo(float* out, int frames, const GKernelSource& source, int& offset, float gain)
{
    const __m128 g = _mm_set1_ps(gain * kSampleScale);
    const int blocks = (frames + 3) / 4;
    const int step = SoundRateStep(source.RateCode);
    for (int b = 0; b < blocks; ++b)
    {
        __m128 left, right;
        if (source.RateCode == SoundRate44100 && source.Channels == 2)
        {
            // Four interleaved frames L R L R ... split into two vectors.
            const __m128i words =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(source.Samples + size_t(offset) * 2));
            const __m128i wide0 = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16); // L0 R0 L1 R1
            const __m128i wide1 = _mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16); // L2 R2 L3 R3
            const __m128 f0 = _mm_cvtepi32_ps(wide0), f1 = _mm_cvtepi32_ps(wide1);
            left = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0));
            right = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1));
        }
        else
        {
            left = Resample4(source, offset, 0);
            right = Resample4(source, offset, 1);
        }
        float* o = out + size_t(b) * 8;
        AddTo(o, left, g);
        AddTo(o + 4, right, g);
        if (!AdvanceSoundOffset(source, offset, step))
            return;
    }
}

void Mix3D2(float* out, int frames, const GKernelSource& source, int& offset, float c0, float c1, float& filter,
            const float* gains)
{
    Mix3D<2>(out, frames, source, offset, c0, c1, filter, gains);
}

void Mix3D4(float* out, int frames, const GKernelSource& source, int& offset, float c0, float c1, float& filter,
            const float* gains)
{
    Mix3D<4>(out, frames, source, offset, c0, c1, filter, gains);
}

bool CombineStereo(float* out, const float* in3d, int frames)
{
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
    __m128 outside = _mm_setzero_ps();
    const size_t count = size_t((frames + 3) / 4) * 8;
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 v = _mm_add_ps(_mm_load_ps(out + i), _mm_load_ps(in3d + i));
        outside = _mm_or_ps(outside, _mm_or_ps(_mm_cmpgt_ps(v, one), _mm_cmplt_ps(v, minusOne)));
        _mm_store_ps(out + i, _mm_min_ps(_mm_max_ps(v, minusOne), one));
    }
    return _mm_movemask_ps(outside) != 0;
}

void ConvertStereo(int16* out, const float* in, int frames)
{
    const __m128 scale = _mm_set1_ps(32767.0f);
    const int blocks = (frames + 3) / 4;
    for (int b = 0; b < blocks; ++b)
    {
        const float* s = in + size_t(b) * 8;
        const __m128i left = _mm_cvtps_epi32(_mm_mul_ps(_mm_load_ps(s), scale));
        const __m128i right = _mm_cvtps_epi32(_mm_mul_ps(_mm_load_ps(s + 4), scale));
        const __m128i low = _mm_unpacklo_epi32(left, right);  // L0 R0 L1 R1
        const __m128i high = _mm_unpackhi_epi32(left, right); // L2 R2 L3 R3
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(b) * 8), _mm_packs_epi32(low, high));
    }
}
} // namespace SoundSSE
