// Block-decompressor throughput, with zlib's inflate on the same data as a
// yardstick. Archive members and directories are unpacked through it when
// the game starts and whenever a packed member is opened.
//
// zlib is only the yardstick: the benchmark links it, the game does not.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>
#include <zlib.h>

#include "core/base/Memory.h"
#include "core/io/Decompress.h"
#include "core/io/Stream.h"
#include "tools/pack/PackWriter.h"

namespace
{
// Kind 0: text-like data with repeats, as most game data is; kind 1: a
// weakly compressible byte soup.
std::vector<uint8> MakeData(int kind, size_t size)
{
    std::vector<uint8> data(size);
    uint32 state = 12345;
    static const char* words[] = {"unit ", "tank ", "move ", "attack ", "Position = { 1.5, 2.0 };\r\n",
                                  "the ", "map ", "\r\n"};
    size_t i = 0;
    while (i < size)
    {
        state = state * 214013u + 2531011u;
        if (kind == 1)
        {
            // Small alphabet, little repetition.
            data[i++] = uint8('a' + ((state >> 16) % 23));
            continue;
        }
        for (const char* c = words[(state >> 16) & 7]; *c != 0 && i < size; ++c)
            data[i++] = uint8(*c);
        if (((state >> 24) & 31) == 0 && i < size)
            data[i++] = uint8(state >> 8);
    }
    return data;
}

void BM_GDecompress(benchmark::State& state)
{
    const std::vector<uint8> data = MakeData(int(state.range(0)), size_t(state.range(1)));
    const std::vector<uint8> packed = GPackCompress(data.data(), data.size());
    for (auto _ : state)
    {
        // The stream owns its block, as when a member is opened.
        void* block = GAlloc(packed.size());
        std::memcpy(block, packed.data(), packed.size());
        GStreamBuffer2 stream(block, uint32(packed.size()));
        uint8* out = GDecompress(&stream, int(data.size()));
        benchmark::DoNotOptimize(out);
        GFree(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["ratio"] = double(packed.size()) / double(data.size());
}

void BM_ZlibInflate(benchmark::State& state)
{
    const std::vector<uint8> data = MakeData(int(state.range(0)), size_t(state.range(1)));
    uLongf packedSize = compressBound(data.size());
    std::vector<uint8> packed(packedSize);
    if (compress2(packed.data(), &packedSize, data.data(), data.size(), 9) != 0)
    {
        state.SkipWithError("deflate failed");
        return;
    }
    packed.resize(packedSize);
    std::vector<uint8> out(data.size());
    for (auto _ : state)
    {
        uLongf outSize = out.size();
        if (uncompress(out.data(), &outSize, packed.data(), packed.size()) != 0 || outSize != data.size())
        {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["ratio"] = double(packed.size()) / double(data.size());
}
}  // namespace

// Arguments: data kind, unpacked size.
BENCHMARK(BM_GDecompress)->Args({0, 1 << 20})->Args({1, 1 << 20})->Args({0, 16 << 10})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflate)->Args({0, 1 << 20})->Args({1, 1 << 20})->Args({0, 16 << 10})->Unit(benchmark::kMicrosecond);
