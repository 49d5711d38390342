// The texture packer and the texture loader.
//
// BM_PackTexture1024: packing a 1024 x 1024 32-bit TGA (load, mip filter,
// DXT5 encoding of every level, writing) in milliseconds.
// BM_EncodeMipChain1024: the DXT encoding of the same mip chain alone; its
// time divided by the pack's is the share of DXT encoding (the "DXTShare"
// counter of BM_PackTexture1024 is measured in the same run).
// BM_LoadPackedTexture: creating a device texture from the packed stream of
// a 1024 x 1024 DXT5 texture (every level uploaded), in MB/s of packed
// data, on the OpenGL device (offscreen driver), else the recording device.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/resources/Texture.h"
#include "engine/cache/Packers.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "platform/RecordingDevice.h"
#include "tests/support/TempDir.h"

namespace
{
// One computed image feeds all three timings: it is saved once as a TGA in a temporary folder for
// the packer to read by name, and filled again in memory where only the encoding is wanted.
// Files() has to run before PackTexture, as it sets the search path and writes that file. The load
// timing packs it first, then brings up an engine for the run and takes it down at the end.
constexpr int32 kSize = 1024;

// The masks keep each channel in 0..255: at x = 2, y = 1 alpha is 7, red 2, green 1 and blue 3, so
// the pixel is 0x07020103. The pattern repeats every 256 pixels both ways.
void FillSource(GImage& image)
{
    image.Create(PF_A8R8G8B8, kSize, kSize);
    for (int32 y = 0; y < kSize; ++y)
        for (int32 x = 0; x < kSize; ++x)
        {
            const uint32 pixel = uint32((x * 3 + y) & 255) << 24 | uint32(x & 255) << 16 |
                                 uint32(y & 255) << 8 | uint32((x ^ y) & 255);
            std::memcpy(image.Data + int64(y) * image.Pitch + int64(x) * 4, &pixel, 4);
        }
}

struct GBenchFiles
{
    TempDir Dir;
    GBenchFiles()
    {
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
        GImage source;
        FillSource(source);
        source.SaveTGA("source.tga", "bench");
    }
};

// Built at the first call and kept until the program ends, so later calls neither write the TGA
// nor set the search path again.
GBenchFiles& Files()
{
    static GBenchFiles files;
    return files;
}

double EncodeChainSeconds(const GImage& source)
{
    std::vector<std::unique_ptr<GImage>> chain;
    GImage work;
    work.CreateFrom(PF_A8R8G8B8, source);
    for (;;)
    {
        auto level = std::make_unique<GImage>();
        // A copy is needed because GenerateNextMipLevel changes work in place. The 1 x 1 level is
        // stored before the loop ends, so halving from 1024 gives 11 levels.
        level->CreateFrom(PF_A8R8G8B8, work);
        chain.push_back(std::move(level));
        if (work.Width == 1 && work.Height == 1)
            break;
        work.GenerateNextMipLevel(false, false);
    }
    // The clock starts once the chain is ready, which leaves the filtering out; allocating and
    // freeing each packed image stays in.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& level : chain)
    {
        GImage packed;
        packed.CreateFrom(PF_DXT5, *level);
        benchmark::DoNotOptimize(packed.Data);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PackTexture1024(benchmark::State& state)
{
    Files();
    GImage source;
    FillSource(source);
    double packSeconds = 0;
    double dxtSeconds = 0;
    for (auto _ : state)
    {
        GStreamBuffer out;
        const auto start = std::chrono::steady_clock::now();
        PackTexture(out, "source.tga");
        packSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.GetSize());
        state.PauseTiming();
        // Encoded again with the benchmark's timer paused, so the reported time leaves it out. 1.5
        // s of encoding against 2 s of packing gives a share of 0.75.
        dxtSeconds += EncodeChainSeconds(source);
        state.ResumeTiming();
    }
    state.counters["ms"] = packSeconds * 1000.0 / double(state.iterations());
    state.counters["DXTShare"] = dxtSeconds / packSeconds;
}
BENCHMARK(BM_PackTexture1024)->Unit(benchmark::kMillisecond);

void BM_EncodeMipChain1024(benchmark::State& state)
{
    GImage source;
    FillSource(source);
    double seconds = 0;
    for (auto _ : state)
        seconds += EncodeChainSeconds(source);
    // Only the encoding is in this counter; the benchmark's own time also holds the building of
    // the chain.
    state.counters["ms"] = seconds * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_EncodeMipChain1024)->Unit(benchmark::kMillisecond);

void BM_LoadPackedTexture(benchmark::State& state)
{
    Files();
    GStreamBuffer packed;
    PackTexture(packed, "source.tga");

    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string failure;
    const bool gl = Platform::CreateGLGraphics(&failure) != nullptr;
    if (!gl)
    {
        GEnginePlatform platform = GEnginePlatform::Default();
        auto recording = std::make_shared<Platform::GRecording>();
        platform.CreateGraphics = [recording](std::string*)
        { return Platform::CreateRecordingGraphics(recording); };
        // The replacement platform has to be set before CreateEngine below. The lambda holds its
        // own share of the recording, which therefore outlives this block.
        GEngine::SetPlatform(platform);
    }
    GEngineStartParams params;
    params.SoundEnabled = 0;
    const GRTTIUnits units;
    params.Units = &units;
    EngineInit::CreateEngine(params);
    GEngine* engine = GEngine::GetCurrent();
    engine->SetOption(13, 1);
    for (auto _ : state)
    {
        // Each creation reads the stream onwards, so without the rewind the second pass would
        // start where the first one stopped.
        packed.Rewind();
        uint32 handle = 0;
        engine->CreateTextureFromStream(handle, &packed, false);
        engine->ReleaseTexture(handle);
    }
    state.SetLabel(gl ? "OpenGL" : "recording device");
    state.SetBytesProcessed(int64(packed.GetSize()) * int64(state.iterations()));
    state.counters["MB/s"] = benchmark::Counter(double(packed.GetSize()) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
    EngineInit::DestroyEngine();
}
BENCHMARK(BM_LoadPackedTexture)->Unit(benchmark::kMillisecond);
} // namespace
