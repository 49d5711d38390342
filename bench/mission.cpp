// The mission's speech index: the recordings of 7 factions x 22 voices x
// 59 events counted from one listing of each voice folder, beside the
// yardstick, probing variant 1, 2, ... of every event for a file until one
// is missing (goal: the index in at most 1/20 of the probing time).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "game/mission/Mission.h"

namespace
{
// Two variants of every third event for every voice, and radio variants of
// the orders: about 9,000 files.
struct SpeechFolder
{
    std::string Folder = std::filesystem::temp_directory_path().string() + "/bench_mission_" + std::to_string(getpid());

    SpeechFolder()
    {
        for (int32 faction = 0; faction < GMission::kFactions; ++faction)
            for (int32 voice = 0; voice < GMission::kVoices; ++voice)
                for (int32 event = 0; event < GMission::kSpeechEvents; event += 3)
                    for (int32 radio = 0; radio < (event >= 13 && event <= 17 ? 2 : 1); ++radio)
                        for (int32 variant = 1; variant <= 2; ++variant)
                        {
                            std::string path;
                            GMission::BuildSpeechPath(faction, voice, radio, event, variant, path);
                            const std::filesystem::path file = Folder + "/" + path;
                            std::filesystem::create_directories(file.parent_path());
                            std::ofstream(file) << "RIFF";
                        }
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Folder.c_str()));
        GetFileSystem().SetSearchPaths(paths, Folder.c_str());
        GLogger::OpenLogFile((Folder + "/bench.log").c_str(), "Tessarine", 0);
    }
    ~SpeechFolder()
    {
        GLogger::CloseLogFile();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

SpeechFolder& Folder()
{
    static SpeechFolder folder;
    return folder;
}

void BM_SpeechIndexFromListings(benchmark::State& state)
{
    Folder();
    size_t variants = 0;
    for (auto _ : state)
    {
        const std::vector<uint8> counts = GMission::CountSpeechVariants(GMission::ListSpeechRecordings());
        variants = 0;
        for (uint8 count : counts)
            variants += count;
        benchmark::DoNotOptimize(variants);
    }
    state.counters["variants"] = double(variants);
}
BENCHMARK(BM_SpeechIndexFromListings)->Unit(benchmark::kMillisecond);

void BM_SpeechProbingEveryName(benchmark::State& state)
{
    Folder();
    size_t variants = 0;
    for (auto _ : state)
    {
        variants = 0;
        for (int32 faction = 0; faction < GMission::kFactions; ++faction)
            for (int32 voice = 0; voice < GMission::kVoices; ++voice)
                for (int32 radio = 0; radio < 2; ++radio)
                    for (int32 event = 0; event < GMission::kSpeechEvents; ++event)
                        for (int32 variant = 1;; ++variant)
                        {
                            std::string path;
                            GMission::BuildSpeechPath(faction, voice, radio, event, variant, path);
                            if (!GetFileSystem().FileExists(path.c_str()))
                                break;
                            ++variants;
                        }
        benchmark::DoNotOptimize(variants);
    }
    state.counters["variants"] = double(variants);
}
BENCHMARK(BM_SpeechProbingEveryName)->Unit(benchmark::kMillisecond);
} // namespace
