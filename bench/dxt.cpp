// DXT1 and DXT5 encoding speed, in megapixels per second (the "MPix"
// counter). The picture mixes smooth gradients (axis path), flat areas (the
// flat-block table search) and alpha, as texture sources do.

#include <benchmark/benchmark.h>

#include <cstring>

#include "core/imagelib/Image.h"

namespace
{
// Each pixel is stored as one uint32 with alpha in the top byte, so the format must be four bytes
// wide.
void FillSource(GImage& image, GPixelFormat format, int32 size)
{
    image.Create(format, size, size);
    for (int32 y = 0; y < size; ++y)
        for (int32 x = 0; x < size; ++x)
        {
            uint32 pixel;
            // Cells are 64 pixels square; at size 256 this picks 6 of the 16. Inside them blue
            // varies by 0 to 3 and green by 0 or 1, so each 4x4 block holds the same eight
            // colours.
            if ((x / 64 + y / 64) % 3 == 0)
                pixel = 0xFF405060u + uint32((x & 3) | (y & 1) << 8); // nearly flat
            else
                pixel = uint32((x * 3 + y) & 255) << 24 | uint32(x & 255) << 16 | uint32(y & 255) << 8 |
                        uint32((x ^ y) & 255);
            // Stepping rows by Pitch rather than size * 4 skips any padding at the row ends.
            std::memcpy(image.Data + int64(y) * image.Pitch + int64(x) * 4, &pixel, 4);
        }
}

void Encode(benchmark::State& state, GPixelFormat sourceFormat, GPixelFormat packedFormat)
{
    const int32 size = int32(state.range(0));
    GImage source, packed;
    FillSource(source, sourceFormat, size);
    packed.Create(packedFormat, size, size);
    for (auto _ : state)
    {
        packed.Blit(0, 0, size, size, source, 0, 0);
        benchmark::DoNotOptimize(packed.Data);
        benchmark::ClobberMemory();
    }
    // kIsRate divides the total by the elapsed time; one pass at size 1024 adds 1.048576.
    state.counters["MPix"] = benchmark::Counter(double(size) * size * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_EncodeDXT1(benchmark::State& state)
{
    Encode(state, PF_X8R8G8B8, PF_DXT1);
}

void BM_EncodeDXT1OneBitAlpha(benchmark::State& state)
{
    // The pixel values match those of BM_EncodeDXT1; only the source format differs, and here it
    // carries alpha.
    Encode(state, PF_A8R8G8B8, PF_DXT1);
}

void BM_EncodeDXT5(benchmark::State& state)
{
    Encode(state, PF_A8R8G8B8, PF_DXT5);
}
} // namespace

BENCHMARK(BM_EncodeDXT1)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDXT1OneBitAlpha)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDXT5)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
