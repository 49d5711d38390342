// Lakes, rivers and the water passes: flooding a 1024 x 1024 basin (goal:
// under 50 ms) beside a plain breadth-first fill of the same grid with a
// standard queue, the yardstick; building a 200-node river (goal: under
// 20 ms); and the CPU cost per frame of the water passes on the recording
// back end, reflective (both buffers per water body) and simple.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <queue>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "core/templates/Field.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

namespace
{
// The world's grids of a terrain, every tile open, heights by a function.
struct Grids
{
    // Heights sit on tile corners, so a map of size units needs size + 1 samples a side: 1024
    // gives 1025 x 1025 heights, 2049 x 2049 fine heights and 64 x 64 tiles of 16 units.
    // FineCellFlags stays unsized here; WaterBench sizes it, and the plain fill does without it.
    template <typename Height> Grids(int size, Height height)
    {
        Heights.Resize(size + 1, size + 1, 0, 0, true, 0);
        FineHeights.Resize(2 * size + 1, 2 * size + 1, 0, 0, true, 0);
        Colours.Resize(size + 1, size + 1, 0, 0, true, 0);
        Layers.Resize(size + 1, size + 1, 0, 0, true, 0);
        Tiles.Resize(size / 16, size / 16, 0, 0, true, 0);
        WaterLevels.Resize(size + 1, size + 1, 0, 0, true, 0);
        for (int z = 0; z < Tiles.GetHeight(); ++z)
            for (int x = 0; x < Tiles.GetWidth(); ++x)
                Tiles(x, z).Flags = kTileOpen;
        for (int z = 0; z <= size; ++z)
            for (int x = 0; x <= size; ++x)
                Heights(x, z) = height(x, z);
    }
    GField<float> Heights, FineHeights, WaterLevels;
    GField<uint32> Colours;
    GLayerWeightGrid Layers;
    GField<GTile> Tiles;
    GField<uint8> FineCellFlags;
};

// Owns everything one water benchmark needs: the engine, the grids, a scene with its terrain and
// one water material. Scene stays null when the engine could not start, so a benchmark has to test
// it before using anything else. Teardown runs in the destructor body, while the engine and the
// grids are still alive as members.
struct WaterBench
{
    template <typename Height> WaterBench(std::shared_ptr<Platform::GRecording> recording, int size, Height height)
        : Bench(recording)
        , World(size, height)
    {
        if (Bench.Engine == nullptr)
            return;
        // The temporary stream closes at the end of this statement, so the material file is
        // complete on disk before LoadWaterMaterial asks for it.
        std::ofstream(Bench.Folder.Path + "/w.fluid") << "{\n float Opacity = 0.8;\n}\n";
        // Passing an error code selects the overload of copy that reports a failure instead of
        // throwing.
        std::error_code ignored;
        std::filesystem::copy(TESS_SOURCE_DIR "/data/shaders", Bench.Folder.Path + "/shaders", ignored);
        uint32 handle = 0;
        Material = Bench.Engine->LoadWaterMaterial(handle, "w.fluid");
        Scene = static_cast<GScene*>(Bench.Engine->CreateScene(false));
        Terrain = Scene->CreateTerrain(size, size, 1);
        // One flag per cell, not per corner, hence no + 1. It has to be sized before SetGrids
        // hands all the grids to the terrain.
        World.FineCellFlags.Resize(size, size, 0, 0, true, 0);
        Terrain->SetGrids(World.Heights, World.FineHeights, World.Colours, World.Layers, World.Tiles,
                          World.WaterLevels, World.FineCellFlags);
        Terrain->BuildEdgeKinds();
    }
    ~WaterBench()
    {
        if (Scene == nullptr)
            return;
        // The search resumes from the index just destroyed, so the loop needs only the number and
        // no reference into the lake list.
        for (int i = Scene->GetLakes().FindNextUsed(-1); i >= 0; i = Scene->GetLakes().FindNextUsed(i))
            Scene->DestroyLake(i);
        for (int i = Scene->GetRivers().FindNextUsed(-1); i >= 0; i = Scene->GetRivers().FindNextUsed(i))
            Scene->DestroyRiver(i);
        // Lakes and rivers were created with this material, so it is released only after they are
        // gone, and the scene goes last.
        Bench.Engine->ReleaseWaterMaterial(Material);
        Scene->DestroyTerrain();
        Scene->Release();
    }
    BenchEngine Bench;
    Grids World;
    GScene* Scene = nullptr;
    GTerrain* Terrain = nullptr;
    uint32 Material = 0;
};

std::shared_ptr<Platform::GRecording> SilentRecording()
{
    auto recording = std::make_shared<Platform::GRecording>();
    recording->Enabled = false;
    return recording;
}

constexpr int kBasin = 1024;

float BasinHeight(int x, int z)
{
    // A rim 5 high on the outermost corners encloses a floor at 0, so water at height 1 cannot
    // leave the map. Corners run from 0 to kBasin inclusive.
    return x == 0 || z == 0 || x == kBasin || z == kBasin ? 5.0f : 0.0f;
}

void FloodBasin(benchmark::State& state)
{
    WaterBench bench(SilentRecording(), kBasin, BasinHeight);
    if (bench.Scene == nullptr)
    {
        state.SkipWithError("no engine");
        return;
    }
    // The middle of the basin, at height 1 between floor and rim; FloodBasinStdQueue starts at the
    // same corner with the same limit.
    const GVector3 seed(512.0f, 1.0f, 512.0f);
    for (auto _ : state)
    {
        const int32 lake = bench.Scene->CreateLake(bench.Material, &seed);
        benchmark::DoNotOptimize(lake);
        // Destroying the lake is kept out of the measured time, and each iteration starts again
        // without one.
        state.PauseTiming();
        bench.Scene->DestroyLake(lake);
        state.ResumeTiming();
    }
}

// The yardstick: a breadth-first fill of the same heights with a standard
// queue, flags only (no tiles, models, pieces or water levels).
void FloodBasinStdQueue(benchmark::State& state)
{
    Grids world(kBasin, BasinHeight);
    const int row = kBasin + 1;
    for (auto _ : state)
    {
        // Allocating and clearing the flags is part of the measured time.
        std::vector<uint8> flags(size_t(row) * size_t(row), 0);
        std::queue<int> queue;
        queue.push(512 * row + 512);
        // Corners are flagged when pushed, not when popped, so none enters the queue twice. With
        // this basin filled ends at 1023 x 1023 = 1046529.
        flags[size_t(512 * row + 512)] = 1;
        int filled = 0;
        while (!queue.empty())
        {
            const int at = queue.front();
            queue.pop();
            ++filled;
            const int x = at % row, z = at / row;
            // Edge corners are not expanded: an index step from them could leave the grid or wrap
            // into the neighbouring row.
            if (x <= 0 || z <= 0 || x >= kBasin || z >= kBasin)
                continue;
            for (int next : {at - row, at + 1, at + row, at - 1})
                if (flags[size_t(next)] == 0 && world.Heights(next % row, next / row) <= 1.0f)
                {
                    flags[size_t(next)] = 1;
                    queue.push(next);
                }
        }
        benchmark::DoNotOptimize(filled);
    }
}

// A channel 8 units wide winding over a 512 x 512 map; the river follows
// it through 200 nodes.
constexpr int kRiverMap = 512;

void BuildRiver(benchmark::State& state)
{
    auto channel = [](int x, int z)
    {
        // The centre line alternates between x = 296 and x = 216 every 64 units of z. With the
        // strict limits below, corners 293 to 299 are bed when the centre is 296.
        const float centre = 256.0f + 40.0f * float((z / 64) % 2 == 0 ? 1 : -1);
        const float d = float(x) - centre;
        return d > -4.0f && d < 4.0f ? 0.0f : 6.0f;
    };
    WaterBench bench(SilentRecording(), kRiverMap, channel);
    if (bench.Scene == nullptr)
    {
        state.SkipWithError("no engine");
        return;
    }
    GArray<GRiverNode> nodes;
    for (int i = 0; i < 200; ++i)
    {
        // Nodes run from z = 4 to z = 501.5 and repeat the channel's centre formula: node 23 at z
        // = 61.5 has x = 296, node 24 at z = 64 has x = 216.
        const float z = 4.0f + float(i) * 2.5f;
        const float x = 256.0f + 40.0f * float((int(z) / 64) % 2 == 0 ? 1 : -1);
        nodes.Add(GRiverNode{{x, z}, {0.0f, 1.0f}});
    }
    const float offset[2] = {0.0f, 0.0f};
    for (auto _ : state)
    {
        const int32 river = bench.Scene->CreateRiver(bench.Material, &nodes, 3.0f, 1.0f, offset, 1);
        benchmark::DoNotOptimize(bench.Scene->GetRiverLength(river));
        state.PauseTiming();
        bench.Scene->DestroyRiver(river);
        state.ResumeTiming();
    }
}

// One lake and one river in view; arg 3: reflective water, 0: simple.
void WaterPasses(benchmark::State& state)
{
    // Corners 17 to 111 lie at -2 and the land around them at 1; the lake's seed at height 0 falls
    // between, and both river nodes are inside the hollow.
    auto basin = [](int x, int z) { return x > 16 && x < 112 && z > 16 && z < 112 ? -2.0f : 1.0f; };
    WaterBench bench(SilentRecording(), 128, basin);
    if (bench.Scene == nullptr)
    {
        state.SkipWithError("no engine");
        return;
    }
    GEngine& engine = *bench.Bench.Engine;
    engine.SetOption(kWaterQuality, int(state.range(0)));
    for (int option : {kWaterBuffer1Width, kWaterBuffer1Height, kWaterBuffer2Width, kWaterBuffer2Height})
        engine.SetOption(option, 256);
    // The buffers are released and created again after the options are set, so that they are made
    // under the chosen quality and the 256 x 256 sizes.
    bench.Scene->ReleaseDynamicResources();
    bench.Scene->CreateRenderBuffers();
    const GVector3 seed(64.0f, 0.0f, 64.0f);
    bench.Scene->CreateLake(bench.Material, &seed);
    GArray<GRiverNode> nodes;
    nodes.Add(GRiverNode{{20.0f, 20.0f}, {1.0f, 1.0f}});
    nodes.Add(GRiverNode{{100.0f, 100.0f}, {1.0f, 1.0f}});
    const float offset[2] = {0.0f, 0.0f};
    bench.Scene->CreateRiver(bench.Material, &nodes, -0.5f, 1.0f, offset, 0);
    GViewport view(nullptr, 0, 0, 1024, 768);
    view.SetProjection(1.0471976f, 1.0f, 150.0f);
    view.SetCamera(GVector3(64.0f, 40.0f, -10.0f), 0.0f, 0.6f, 0.0f);
    Platform::GDevice* device = engine.GetDevice();
    for (auto _ : state)
    {
        // PrepareFrame comes before BeginScene but inside the loop, so its cost counts towards the
        // frame.
        bench.Scene->PrepareFrame(&view);
        device->BeginScene();
        bench.Scene->RenderViewport(&view);
        device->EndScene();
    }
    state.counters["quality"] = double(state.range(0));
}
} // namespace

BENCHMARK(FloodBasin)->Unit(benchmark::kMillisecond);
BENCHMARK(FloodBasinStdQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildRiver)->Unit(benchmark::kMillisecond);
// Each argument is a separate run that builds its own engine, scene and water, so the two
// qualities share no state.
BENCHMARK(WaterPasses)->Arg(3)->Arg(0)->Unit(benchmark::kMicrosecond);
