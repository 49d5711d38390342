// Block-decompressor throughput against zlib's inflate, on files of the
// kinds the game packs (text, TGA pictures, vertex and index buffers, a
// model file, a shared library; see tools/pack/PackCorpus.h). Every file is
// packed by our archive writer and by zlib at level 9; each iteration
// unpacks every file of the class with both, alternating which goes first,
// so a busy machine slows both alike; the figures use each file's median
// time.
//
// Counters per class: ours and zlib in MB/s, speed = ours / zlib, and the
// packed sizes as a fraction of the original (ours_size, zlib_size).
//
// zlib is only the yardstick: the benchmark links it, the game does not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/base/Memory.h"
#include "core/io/Decompress.h"
#include "core/io/Stream.h"
#include "tools/pack/PackCorpus.h"
#include "tools/pack/PackWriter.h"

namespace
{
struct GPackedFile
{
    GPackCorpusFile File;
    std::vector<uint8> Ours;
    std::vector<uint8> Zlib;
};

const std::vector<GPackedFile>& Corpus()
{
    static const std::vector<GPackedFile> corpus = [] {
        std::vector<GPackedFile> packed;
        for (GPackCorpusFile& file : GPackMakeCorpus(1))
        {
            GPackedFile entry;
            entry.Ours = GPackCompress(file.Data.data(), file.Data.size());
            uLongf size = compressBound(uLong(file.Data.size()));
            entry.Zlib.resize(size);
            if (compress2(entry.Zlib.data(), &size, file.Data.data(), uLong(file.Data.size()), 9) != Z_OK)
                std::abort();
            entry.Zlib.resize(size);
            entry.File = std::move(file);
            packed.push_back(std::move(entry));
        }
        return packed;
    }();
    return corpus;
}

using GClock = std::chrono::steady_clock;

double Median(std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Our decoder as a member read uses it: a stream owning the packed bytes.
double TimeOurs(const GPackedFile& file, bool check)
{
    void* block = GAlloc(file.Ours.size());
    std::memcpy(block, file.Ours.data(), file.Ours.size());
    GStreamBuffer2 stream(block, uint32(file.Ours.size()));
    const GClock::time_point start = GClock::now();
    uint8* out = GDecompress(&stream, int(file.File.Data.size()));
    benchmark::DoNotOptimize(out);
    const double seconds = std::chrono::duration<double>(GClock::now() - start).count();
    if (check && std::memcmp(out, file.File.Data.data(), file.File.Data.size()) != 0)
        std::abort();
    GFree(out);
    return seconds;
}

double TimeZlib(const GPackedFile& file, bool check)
{
    const GClock::time_point start = GClock::now();
    uint8* out = static_cast<uint8*>(std::malloc(file.File.Data.size()));
    uLongf size = uLongf(file.File.Data.size());
    const int result = uncompress(out, &size, file.Zlib.data(), uLong(file.Zlib.size()));
    benchmark::DoNotOptimize(out);
    const double seconds = std::chrono::duration<double>(GClock::now() - start).count();
    if (result != Z_OK || size != file.File.Data.size() ||
        (check && std::memcmp(out, file.File.Data.data(), size) != 0))
        std::abort();
    std::free(out);
    return seconds;
}

void BM_Decompress(benchmark::State& state, const char* kind)
{
    std::vector<const GPackedFile*> files;
    for (const GPackedFile& file : Corpus())
        if (std::strcmp(kind, "overall") == 0 || file.File.Kind == kind)
            files.push_back(&file);
    if (files.empty())
    {
        state.SkipWithError("no files of this kind");
        return;
    }
    double bytes = 0, ours = 0, zlib = 0, oursPacked = 0, zlibPacked = 0;
    for (const GPackedFile* file : files)
    {
        bytes += double(file->File.Data.size());
        oursPacked += double(file->Ours.size());
        zlibPacked += double(file->Zlib.size());
        TimeOurs(*file, true);  // both outputs checked once, outside the figures
        TimeZlib(*file, true);
    }
    // Per file, the median of its times: a burst of load elsewhere on the
    // machine moves neither figure.
    std::vector<std::vector<double>> oursTimes(files.size()), zlibTimes(files.size());
    bool oursFirst = true;
    for (auto _ : state)
    {
        for (size_t i = 0; i < files.size(); ++i)
        {
            if (oursFirst)
            {
                oursTimes[i].push_back(TimeOurs(*files[i], false));
                zlibTimes[i].push_back(TimeZlib(*files[i], false));
            }
            else
            {
                zlibTimes[i].push_back(TimeZlib(*files[i], false));
                oursTimes[i].push_back(TimeOurs(*files[i], false));
            }
        }
        oursFirst = !oursFirst;
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        ours += Median(oursTimes[i]);
        zlib += Median(zlibTimes[i]);
    }
    const double total = bytes / 1e6;
    state.counters["ours_MBps"] = total / ours;
    state.counters["zlib_MBps"] = total / zlib;
    state.counters["speed"] = zlib / ours;
    state.counters["ours_size"] = oursPacked / bytes;
    state.counters["zlib_size"] = zlibPacked / bytes;
    state.counters["MB"] = bytes / 1e6;
}
}  // namespace

BENCHMARK_CAPTURE(BM_Decompress, text, "text")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Decompress, picture, "picture")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Decompress, mesh, "mesh")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Decompress, model, "model")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Decompress, library, "library")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Decompress, overall, "overall")->Unit(benchmark::kMillisecond)->MinTime(2.0);
