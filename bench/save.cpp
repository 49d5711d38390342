// A saved game's state: SaveGameState and LoadGameState of a mission with
// 1,000 units beside writing and reading the same bytes through one
// buffered file (the yardstick: what the file alone costs). Both go through
// the same medium, as the game does it: the state is saved into memory and
// the bytes written to a file, and loaded from the bytes read back from
// it. The "bytes" counter is the size of the saved state. Beside them the
// digest of the same state that network games compare.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "UnitBenchWorld.h"
#include "core/io/Stream.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr int kUnits = 1000;

struct SavedMission
{
    SavedMission() : Bench(256)
    {
        GWorld& world = *Bench.World;
        GAUnit descriptor;
        descriptor.Name = "units/Rifleman.unit";
        for (int i = 0; i < kUnits; ++i)
        {
            descriptor.Pos = GPoint2(float(i % 40) * 6.0f + 3.0f, float(i / 40) * 9.0f + 3.0f);
            world.CreateUnit(descriptor);
        }
        Logic = std::make_unique<GGameLogic>(world, nullptr, nullptr, nullptr);
        Mission = std::make_unique<GMission>(world, *Logic, nullptr);
    }
    std::string Save() const
    {
        GStreamBuffer buffer;
        Save(buffer);
        std::string bytes(buffer.GetSize(), '\0');
        buffer.Seek(0, 0);
        buffer.Read(bytes.data(), uint32(bytes.size()));
        return bytes;
    }
    void Save(GStreamBuffer& buffer) const
    {
        buffer.BeginWriteChunk(GStream::MakeTag("SAVE"));
        Logic->SaveGameState(buffer);
        buffer.EndWriteChunk();
    }
    UnitBenchWorld Bench;
    std::unique_ptr<GGameLogic> Logic;
    std::unique_ptr<GMission> Mission;
};

SavedMission& Get()
{
    static SavedMission* shared = new SavedMission();
    return *shared;
}

void BM_SaveGameState(benchmark::State& state)
{
    SavedMission& mission = Get();
    std::string bytes;
    for (auto _ : state)
    {
        GStreamBuffer buffer;
        mission.Save(buffer);
        bytes.resize(buffer.GetSize());
        buffer.Seek(0, 0);
        buffer.Read(bytes.data(), uint32(bytes.size()));
        std::FILE* file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        std::fclose(file);
    }
    state.counters["bytes"] = double(mission.Save().size());
}
BENCHMARK(BM_SaveGameState)->Unit(benchmark::kMillisecond);

// The digest a network game folds into every sixth frame's checksum: the
// same save, hashed in memory. "per_logic_frame" spreads it over the
// logic frames between two digests.
void BM_DigestSharedState(benchmark::State& state)
{
    SavedMission& mission = Get();
    uint64 digest = 0;
    for (auto _ : state)
        digest ^= mission.Logic->DigestSharedState();
    benchmark::DoNotOptimize(digest);
    state.counters["per_logic_frame"] = benchmark::Counter(
        double(state.iterations()) * double(2 * GGameLogic::kSharedDigestInterval),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DigestSharedState)->Unit(benchmark::kMillisecond);

void BM_LoadGameState(benchmark::State& state)
{
    SavedMission& mission = Get();
    const std::string bytes = mission.Save();
    std::FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    std::string read(bytes.size(), '\0');
    for (auto _ : state)
    {
        std::rewind(file);
        if (std::fread(read.data(), 1, read.size(), file) != read.size())
        {
            state.SkipWithError("the file was not read back");
            break;
        }
        GStreamBuffer buffer;
        buffer.Write(read.data(), uint32(read.size()));
        buffer.Seek(0, 0);
        buffer.BeginReadChunk();
        mission.Logic->LoadGameState(buffer);
        buffer.EndReadChunk();
        state.PauseTiming();
        if (mission.Bench.World->UnitHeap.GetUsedCount() != kUnits)
            state.SkipWithError("units lost");
        state.ResumeTiming();
    }
    std::fclose(file);
}
BENCHMARK(BM_LoadGameState)->Unit(benchmark::kMillisecond);

// The yardstick: the same bytes written to and read from one file through
// the C library's buffered stream.
void BM_FileWriteSameBytes(benchmark::State& state)
{
    const std::string bytes = Get().Save();
    for (auto _ : state)
    {
        std::FILE* file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        std::fclose(file);
    }
}
BENCHMARK(BM_FileWriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_FileReadSameBytes(benchmark::State& state)
{
    const std::string bytes = Get().Save();
    std::FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    std::string out(bytes.size(), '\0');
    for (auto _ : state)
    {
        std::rewind(file);
        benchmark::DoNotOptimize(std::fread(out.data(), 1, out.size(), file));
    }
    std::fclose(file);
}
BENCHMARK(BM_FileReadSameBytes)->Unit(benchmark::kMillisecond);
} // namespace
