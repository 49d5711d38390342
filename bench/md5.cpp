// MD5 throughput: the packed-asset cache digests source names and data.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/base/MD5.h"

// Measures MD5 in bytes per second, first with the whole buffer in one update over several
// lengths, then with a 64 KiB buffer fed in small pieces. Each iteration runs init, update and
// final on a new context.
static void BM_MD5(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    std::vector<uint8> data(length);
    for (int i = 0; i < length; ++i)
        data[i] = static_cast<uint8>(i * 131 + 7);
    uint8 digest[16];
    for (auto _ : state)
    {
        GMD5Context context;
        MD5Init(&context);
        MD5Update(&context, data.data(), length);
        MD5Final(digest, &context);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}
BENCHMARK(BM_MD5)->Arg(16)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Small pieces, as a name is digested part by part.
static void BM_MD5SmallUpdates(benchmark::State& state)
{
    std::vector<uint8> data(65536, 0x5A);
    uint8 digest[16];
    for (auto _ : state)
    {
        GMD5Context context;
        MD5Init(&context);
        // 13 does not divide MD5's 64-byte block, so pieces straddle block borders. The 65536
        // bytes take 5042 updates: 5041 full ones and a last one of 3 bytes, which the minimum
        // keeps inside the buffer.
        for (size_t at = 0; at < data.size(); at += 13)
            MD5Update(&context, data.data() + at, static_cast<int>(data.size() - at < 13 ? data.size() - at : 13));
        MD5Final(digest, &context);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_MD5SmallUpdates);
