// The world's hot queries and its life cycle, each beside its yardstick:
// IsTileOpen and IsAreaOnOpenTiles (16-unit squares) at 10^7 random points
// of a 1024 x 1024 map beside a plain read of the same tile bytes (goal:
// within 1.5x); a sector switch on that map (goal: under 2 ms); creating
// and destroying a world beside creating and releasing its scene alone,
// both on the recording back end.

#include <benchmark/benchmark.h>

#include "WorldBenchEngine.h"
#include "engine/scene/IScene.h"

namespace
{
constexpr int kMapSize = 1024;
constexpr int kPoints = 10000000;
constexpr int kSectors = 16;

// The world of the query benchmarks: a 1024 x 1024 map with its terrain,
// tiles open, bordered or closed at random, each in one of 16 sectors. Each
// benchmark makes its own and deletes it before the program's engine goes,
// whichever benchmarks a filter runs.
struct BenchWorld
{
    BenchWorld()
    {
        World = new GWorld(0u, Shared().Root, 0u, 0);
        World->CreateGrids(kMapSize, kMapSize);
        World->Terrain = GetWorldScene()->CreateTerrain(kMapSize, kMapSize, 2);
        World->SetGrids();
        for (int i = 0; i < kSectors; ++i)
            World->Sectors.Add();
        uint32 seed = 12345;
        for (int i = 0; i < World->Tiles.GetSize(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            GTile& tile = World->Tiles.GetData()[i];
            tile.Flags = (seed >> 28) < 13 ? uint8(kTileOpen) : uint8((seed >> 28) & 6);
            tile.Value = int32((seed >> 8) % kSectors);
        }
    }
    ~BenchWorld() { delete World; }
    GWorld* World = nullptr;
};

// The same random points for every contender: an LCG in map units.
struct Points
{
    uint32 Seed = 777;
    float Next()
    {
        Seed = Seed * 1664525u + 1013904223u;
        return float(Seed >> 8) * (float(kMapSize) / 16777216.0f);
    }
};

void IsTileOpen(benchmark::State& state)
{
    BenchWorld bench;
    GWorld& world = *bench.World;
    for (auto _ : state)
    {
        Points points;
        int open = 0;
        for (int i = 0; i < kPoints; ++i)
        {
            const float x = points.Next();
            const float z = points.Next();
            open += world.IsTileOpen(x, z);
        }
        benchmark::DoNotOptimize(open);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void PlainTileRead(benchmark::State& state)
{
    BenchWorld bench;
    const GWorld& world = *bench.World;
    const GTile* tiles = world.Tiles.GetData();
    const int width = world.Tiles.GetWidth();
    for (auto _ : state)
    {
        Points points;
        int open = 0;
        for (int i = 0; i < kPoints; ++i)
        {
            const float x = points.Next();
            const float z = points.Next();
            open += (tiles[int(z * 0.0625f) * width + int(x * 0.0625f)].Flags & 5) == 1;
        }
        benchmark::DoNotOptimize(open);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void IsAreaOnOpenTiles(benchmark::State& state)
{
    BenchWorld bench;
    GWorld& world = *bench.World;
    for (auto _ : state)
    {
        Points points;
        int open = 0;
        for (int i = 0; i < kPoints; ++i)
        {
            const float x = points.Next();
            const float z = points.Next();
            open += world.IsAreaOnOpenTiles(GVector2(x, z), 8.0f, true);
        }
        benchmark::DoNotOptimize(open);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void PlainAreaRead(benchmark::State& state)
{
    BenchWorld bench;
    const GWorld& world = *bench.World;
    const GTile* tiles = world.Tiles.GetData();
    const int last = world.Tiles.GetWidth() - 1;
    for (auto _ : state)
    {
        Points points;
        int open = 0;
        for (int i = 0; i < kPoints; ++i)
        {
            const float x = points.Next();
            const float z = points.Next();
            const int x0 = x < 8.0f ? 0 : int((x - 8.0f) * 0.0625f);
            const int z0 = z < 8.0f ? 0 : int((z - 8.0f) * 0.0625f);
            const int x1 = x + 8.0f >= float(kMapSize) ? last : int((x + 8.0f) * 0.0625f);
            const int z1 = z + 8.0f >= float(kMapSize) ? last : int((z + 8.0f) * 0.0625f);
            bool all = true;
            for (int tz = z0; tz <= z1 && all; ++tz)
                for (int tx = x0; tx <= x1 && all; ++tx)
                {
                    const uint8 flags = tiles[tz * (last + 1) + tx].Flags;
                    all = flags != 0 && (flags & 6) == 0;
                }
            open += all;
        }
        benchmark::DoNotOptimize(open);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void SectorSwitch(benchmark::State& state)
{
    BenchWorld bench;
    GWorld& world = *bench.World;
    bool enabled = false;
    for (auto _ : state)
    {
        world.SetSectorEnabled(3, enabled);
        enabled = !enabled;
        world.ApplySectorChanges();
    }
}

void WorldCreateDestroy(benchmark::State& state)
{
    const uint32 root = Shared().Root;
    for (auto _ : state)
    {
        GWorld* world = new GWorld(0u, root, 0u, 0);
        delete world;
    }
}

void SceneCreateRelease(benchmark::State& state)
{
    GEngine& engine = *Shared().Engine.Engine;
    for (auto _ : state)
    {
        GIScene* scene = engine.CreateScene(false);
        scene->Release();
    }
}
} // namespace

BENCHMARK(IsTileOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(IsAreaOnOpenTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainAreaRead)->Unit(benchmark::kMillisecond);
BENCHMARK(SectorSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(WorldCreateDestroy)->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneCreateRelease)->Unit(benchmark::kMicrosecond);
