// The mission's speech index: the recordings of 7 factions x 22 voices x
// 59 events counted from one listing of each voice folder, beside the
// yardstick, probing variant 1, 2, ... of every event for a file until one
// is missing (goal: the index in at most 1/20 of the probing time). Then a
// logic frame of a mission with a full speech and dialog queue and 100
// message lines over 1,000 soldiers, and the script's unit filters over
// those soldiers.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "UnitBenchWorld.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"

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

// Hears everything and plays nothing: every recording lasts two seconds;
// the clock stands still within a frame and moves on a long way between
// frames, so each frame's requests pass their time-outs.
class SilentPresentation : public GMissionPresentationWithoutScreen
{
public:
    bool HasSound() override { return true; }
    bool GetSoundLength(const char*, float& seconds) override
    {
        seconds = 2.0f;
        return true;
    }
    void PlaySound2D(const char*, int32) override {}
    void PlaySound3D(const char*, float, float, float) override {}
    void SetMusicVolume(float) override {}
    double Now() override { return Clock; }
    double Clock = 100.0;
};

constexpr int kSoldiers = 1000;

struct MissionScene
{
    MissionScene() : Bench(512)
    {
        GWorld& world = *Bench.World;
        Bench.Prototypes.Soldier->VoiceFaction = SVFACT_QZR;
        Bench.Prototypes.Soldier->VoiceUnit = GSpeechVoiceUnit(0);
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        world.GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
        GAUnit descriptor;
        descriptor.Name = "units/Rifleman.unit";
        for (int i = 0; i < kSoldiers; ++i)
        {
            descriptor.Player = i % 2;
            descriptor.Pos = GPoint2(16.0f + float(i % 40) * 12.0f, 16.0f + float(i / 40) * 18.0f);
            Units.push_back(world.CreateUnit(descriptor));
        }
        Logic = new GGameLogic(world, nullptr, nullptr, nullptr);
        Mission = new GMission(world, *Logic, &Presentation);
        // Three variants of every event of the soldiers' voice.
        std::vector<std::string> files;
        for (int32 event = 0; event < GMission::kSpeechEvents; ++event)
            for (int32 variant = 1; variant <= 3; ++variant)
            {
                std::string path;
                GMission::BuildSpeechPath(0, 0, 0, event, variant, path);
                files.push_back(path);
            }
        Mission->IndexSpeechRecordings(files);
    }
    // Refills what a frame has used up: 100 message lines, a dialog queue
    // of 16 entries and a speech queue of 32 lines.
    void Fill()
    {
        Presentation.Clock += 1000.0;
        const GMissionText line(u"Enemy armour sighted near the ford, all units hold their positions");
        for (int i = 0; i < 100; ++i)
            Mission->AddMessage(line, i % 7);
        while (Mission->DialogQueue.size() < 16)
            Mission->DialogPause(2000);
        // Requests wait behind the line that plays: a queue of 32 lines of
        // three priorities from as many speakers.
        Mission->SpeechBusyUntil = Presentation.Clock + 2.0;
        while (Mission->SpeechQueue.size() < 32)
        {
            const int32 n = int32(Mission->SpeechQueue.size());
            GSpeechQueueItem item;
            GMission::BuildSpeechPath(0, 0, 0, 13 + n % 5, 1, item.Path);
            item.Unit = item.Speaker = Units[size_t(n) * 30];
            item.Event = 13 + n % 5;
            item.Variant = 1;
            item.Priority = n % 3;
            item.Time = float(Presentation.Clock) - float(n) * 0.01f;
            Mission->SpeechQueue.push_back(item);
        }
    }
    UnitBenchWorld Bench;
    SilentPresentation Presentation;
    std::vector<int> Units;
    GGameLogic* Logic = nullptr;
    GMission* Mission = nullptr;
};

MissionScene& Scene()
{
    static MissionScene* shared = new MissionScene();
    return *shared;
}

void BM_LogicFrameWithFullQueues(benchmark::State& state)
{
    MissionScene& scene = Scene();
    size_t queued = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Fill();
        queued = scene.Mission->SpeechQueue.size();
        state.ResumeTiming();
        scene.Logic->Update(2 * GGameLogic::kStepMicroseconds);
        scene.Mission->RefreshSpeechQueue();
    }
    state.counters["speech queued"] = double(queued);
    state.counters["dialogs"] = double(scene.Mission->DialogQueue.size());
}
BENCHMARK(BM_LogicFrameWithFullQueues)->Unit(benchmark::kMicrosecond);

// Infantry, player 1 and one unit type over the 1,000 soldiers.
void BM_UnitFilters(benchmark::State& state)
{
    MissionScene& scene = Scene();
    std::vector<int> kept;
    size_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (const auto& [filter, value] : {std::pair<uint32, int32>{0, 0}, {1, 1}, {0, 1}})
        {
            kept.clear();
            scene.Mission->FilterUnits(filter, value, true, scene.Units, kept);
            total += kept.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["kept"] = double(total);
}
BENCHMARK(BM_UnitFilters)->Unit(benchmark::kMicrosecond);
} // namespace
