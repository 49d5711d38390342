// Map loading and the ground queries, each beside its yardstick, on the
// recording back end:
// - loading generated 256 x 256, 512 x 512 and 1024 x 1024 maps into a new
//   world, beside its yardstick: the stream read of the same chunks, each
//   into a fresh block of its size, plus the terrain creation the load
//   calls (goal: the load within 2x of its yardstick, and linear in the
//   map's area: at most 20x from 256 to 1024);
// - the terrain creation alone at the same sizes (goal: linear in area);
// - GetGroundHeight at 10^7 random points beside the terrain's own
//   bilinear query of the same grid (goal: under 20 ns a query);
// - the full ground-grid and ground-flag rebuild of a 1024 x 1024 map
//   (goal: under 30 ms).

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "WorldBenchEngine.h"
#include "core/base/Memory.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/WorldBuilder.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int kPoints = 10000000;

// The bytes of a generated map of the given side, made once per side.
const std::vector<uint8>& MapBytes(int side)
{
    static std::map<int, std::vector<uint8>> maps;
    std::vector<uint8>& bytes = maps[side];
    if (bytes.empty())
    {
        GWorldDescription world;
        MapContent::DescribeGenerated(world, side);
        GStreamBuffer map, text;
        GWorldBuilder::WriteMap(world, map, text);
        bytes.resize(map.GetSize());
        map.Rewind();
        map.Read(bytes.data(), uint32(bytes.size()));
    }
    return bytes;
}

GStreamBuffer2* StreamOf(const std::vector<uint8>& bytes)
{
    void* block = GAlloc(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    return new GStreamBuffer2(block, uint32(bytes.size()));
}

// The shared engine, with its pack cache in the engine's scratch folder
// (removed with it at exit) filled before any timing by a world made and a
// map loaded once, as a game's cache is after its first start.
void Prepare()
{
    static const bool filled = [] {
        SharedEngine& shared = Shared();
        if (shared.Engine.Engine == nullptr || shared.Engine.Folder.Path.empty())
            return false;
        shared.Engine.Engine->SetCacheDirectory((shared.Engine.Folder.Path + "/cache").c_str());
        GWorld world(0u, shared.Root, 0u, 0);
        std::unique_ptr<GStreamBuffer2> stream(StreamOf(MapBytes(256)));
        world.Load(stream.get(), nullptr, false, nullptr, nullptr, nullptr, nullptr);
        return true;
    }();
    (void)filled;
}

// What a load cannot do without: the world's grids and the terrain made
// on them, as the load makes them.
void MakeMapTerrain(GWorld& world, int side)
{
    world.CreateGrids(side, side);
    const GTerrainGrids grids = world.GetTerrainGrids();
    world.Terrain = GetWorldScene()->CreateTerrain(side, side, 2, &grids);
}

void DropMapTerrain(GWorld& world)
{
    GetWorldScene()->DestroyTerrain();
    world.Terrain = nullptr;
}

// The yardstick: the map file's chunks read from the same stream, each into
// a fresh block of its size (the load reads them into fresh grids), plus the
// terrain creation the load calls.
void BM_ReadChunksAndCreateTerrain(benchmark::State& state)
{
    Prepare();
    const int side = int(state.range(0));
    const std::vector<uint8>& bytes = MapBytes(side);
    std::vector<void*> blocks;
    int64 chunks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        GWorld* world = new GWorld(0u, Shared().Root, 0u, 0);
        std::unique_ptr<GStreamBuffer2> stream(StreamOf(bytes));
        state.ResumeTiming();
        stream->ReadSignature();
        stream->BeginReadChunk();
        stream->ReadU32();
        while (!stream->IsChunkEnd())
        {
            stream->BeginReadChunk();
            const int size = stream->GetChunkBytesLeft();
            void* block = GAlloc(size_t(size) + 1);
            stream->Read(block, uint32(size));
            blocks.push_back(block);
            stream->EndReadChunk();
        }
        stream->EndReadChunk();
        MakeMapTerrain(*world, side);
        state.PauseTiming();
        chunks = int64(blocks.size());
        for (void* block : blocks)
            GFree(block);
        blocks.clear();
        DropMapTerrain(*world);
        delete world;
        state.ResumeTiming();
    }
    state.counters["chunks"] = double(chunks);
    state.SetBytesProcessed(int64(state.iterations()) * int64(bytes.size()));
}
BENCHMARK(BM_ReadChunksAndCreateTerrain)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state)
{
    Prepare();
    const std::vector<uint8>& bytes = MapBytes(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        GWorld* world = new GWorld(0u, Shared().Root, 0u, 0);
        std::unique_ptr<GStreamBuffer2> stream(StreamOf(bytes));
        state.ResumeTiming();
        if (!world->Load(stream.get(), nullptr, false, nullptr, nullptr, nullptr, nullptr))
            state.SkipWithError("the map did not load");
        state.PauseTiming();
        delete world;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(bytes.size()));
}
BENCHMARK(BM_Load)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// The terrain creation alone (with the grids the load shares with it).
void BM_CreateTerrain(benchmark::State& state)
{
    Prepare();
    const int side = int(state.range(0));
    GWorld* world = new GWorld(0u, Shared().Root, 0u, 0);
    for (auto _ : state)
    {
        MakeMapTerrain(*world, side);
        state.PauseTiming();
        DropMapTerrain(*world);
        state.ResumeTiming();
    }
    delete world;
    state.SetItemsProcessed(int64(state.iterations()) * int64(side) * side);
}
BENCHMARK(BM_CreateTerrain)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// A loaded 1024 x 1024 world for the queries.
GWorld& QueryWorld()
{
    // Made after the shared engine, so deleted before it.
    static std::unique_ptr<GWorld> world = [] {
        Prepare();
        auto made = std::make_unique<GWorld>(0u, Shared().Root, 0u, 0);
        std::unique_ptr<GStreamBuffer2> stream(StreamOf(MapBytes(1024)));
        made->Load(stream.get(), nullptr, false, nullptr, nullptr, nullptr, nullptr);
        return made;
    }();
    return *world;
}

const std::vector<float>& Points()
{
    static std::vector<float> points = [] {
        std::vector<float> made(2 * kPoints);
        uint32 seed = 987654321u;
        for (float& value : made)
        {
            seed = seed * 1664525u + 1013904223u;
            value = float(seed >> 8) / float(1 << 24) * 1024.0f;
        }
        return made;
    }();
    return points;
}

void BM_GroundHeight(benchmark::State& state)
{
    GWorld& world = QueryWorld();
    const std::vector<float>& points = Points();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i)
            sum += world.GetGroundHeight(points[2 * i], points[2 * i + 1]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64(state.iterations()) * kPoints);
}
BENCHMARK(BM_GroundHeight)->Unit(benchmark::kMillisecond);

// The yardstick: the terrain's own bilinear query of the same ground grid.
void BM_TerrainFineHeight(benchmark::State& state)
{
    GWorld& world = QueryWorld();
    const std::vector<float>& points = Points();
    const GTerrain& terrain = *world.GetTerrain();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i)
            sum += terrain.GetFineHeightBilinear(points[2 * i], points[2 * i + 1]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64(state.iterations()) * kPoints);
}
BENCHMARK(BM_TerrainFineHeight)->Unit(benchmark::kMillisecond);

void BM_RebuildGround(benchmark::State& state)
{
    GWorld& world = QueryWorld();
    for (auto _ : state)
    {
        world.GroundHeightsDirty = true;
        world.MarkGroundFlagsDirty(0, 0, 2 * world.GetWidth(), 2 * world.GetHeight(), 5);
        world.RefreshGroundHeights();
        benchmark::DoNotOptimize(world.GroundFlags.GetData());
    }
}
BENCHMARK(BM_RebuildGround)->Unit(benchmark::kMillisecond);
} // namespace
