// A 1,000-unit battle: the battle map the map content maker writes (four
// computer players of 250 authored units each, infantry, tanks, trucks,
// field guns and helicopters, on a generated 512 x 512 map, every AI group
// sent on an attack move to the middle by the map's script), loaded and
// played as the headless runner plays it, on the engine's recording back
// end. One case is one fresh battle of the given number of logic frames
// (1,200: the first minute, in which the armies meet and fight; the smoke
// run plays ten). Goal: the average frame under 4 ms and the slowest under
// 10 ms on one core (a logic frame runs inside a 16.7 ms rendered frame).
// No yardstick: the goal is the frame's budget.
//
// Counters: the average, median and slowest frame (ms of the thread's
// processor time) and the slowest one's number; each part's share of the
// frames' time (by the steady clock): the network step with the frame's checksum and the
// music ("network"), the trigger scripts and objectives ("scripts"), the
// fog of war ("fog"), the units' refresh with their drivers and gunners
// ("units"), the route searches and obstacle tests every caller asks of
// navigation and the search-graph step ("navigation"), the AI groups
// ("ai_groups") and the rest; the frame checksum alone (checksum_ms, timed
// apart after each frame); the units alive at the start and at the end.
// The parts are timed through decorators of the logic's steps, the AI
// groups and the world's route services, which forward every call
// unchanged: the battle plays as it plays without them.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "core/dstruct/Localizer.h"
#include "engine/2d/Layout.h"
#include "engine/scene/Scene.h"
#include "game/GameParts.h"
#include "game/GameServices.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/mission/ViewMission.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"
#include "game/world/state/Campaign.h"

namespace
{
constexpr const char* kBattleMapName = "maps/battle/Battle.map";

enum BattlePart : int
{
    kBattleNetwork,
    kBattleScripts,
    kBattleFog,
    kBattleUnits,
    kBattleNavigation,
    kBattleAIGroups,
    kBattleOther,
    kBattlePartCount
};
constexpr const char* kBattlePartNames[kBattlePartCount] = {"network", "scripts",   "fog",  "units",
                                                            "navigation", "ai_groups", "other"};

using BattleClock = std::chrono::steady_clock;

double BattleMilliseconds(BattleClock::time_point from, BattleClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The running thread's processor time in milliseconds: a frame's cost on
// one core, which other programs on a shared machine do not inflate.
double BattleThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// The frame cut into parts: a segment of the frame is closed under the part
// it belongs to, less the time nested calls (navigation, AI groups) took
// inside it, which goes to their own parts. A call nested in another nested
// one stays with the outer one.
class BattleTimeline
{
public:
    void Begin()
    {
        Last = BattleClock::now();
        std::fill(std::begin(Nested), std::end(Nested), 0.0);
    }
    void Close(BattlePart part)
    {
        const BattleClock::time_point now = BattleClock::now();
        double segment = BattleMilliseconds(Last, now);
        Last = now;
        for (int k = 0; k < kBattlePartCount; ++k)
        {
            segment -= Nested[k];
            Parts[k] += Nested[k];
            Nested[k] = 0.0;
        }
        Parts[part] += segment;
    }
    class Scope
    {
    public:
        Scope(BattleTimeline& timeline, BattlePart part)
            : Timeline(timeline), Part(part), Outer(timeline.Depth++ == 0), Start(BattleClock::now())
        {
        }
        ~Scope()
        {
            --Timeline.Depth;
            if (Outer)
                Timeline.Nested[Part] += BattleMilliseconds(Start, BattleClock::now());
        }

    private:
        BattleTimeline& Timeline;
        BattlePart Part;
        bool Outer;
        BattleClock::time_point Start;
    };
    double Parts[kBattlePartCount] = {};

private:
    BattleClock::time_point Last;
    double Nested[kBattlePartCount] = {};
    int Depth = 0;
};

// The logic's steps: the work the frame did since the last step closes
// under the part the step follows, and the step's own work under its part.
class TimedBattleSteps : public GILogicSteps
{
public:
    TimedBattleSteps(GILogicSteps& inner, BattleTimeline& timeline) : Inner(inner), Timeline(timeline) {}
    void Run(Step step, int32 frame) override
    {
        Timeline.Close(PartBefore(step));
        Inner.Run(step, frame);
        Timeline.Close(step == kSearchGraph ? kBattleNavigation : kBattleOther);
    }

private:
    // What the logic frame runs just before each step (LogicFrame.cpp).
    static BattlePart PartBefore(Step step)
    {
        switch (step)
        {
        case kMusicFade:
            return kBattleNetwork;
        case kCiviliansObjective:
            return kBattleScripts;
        case kVisibility:
            return kBattleFog;
        case kAIGroups:
            return kBattleUnits;
        default:
            return kBattleOther;
        }
    }
    GILogicSteps& Inner;
    BattleTimeline& Timeline;
};

class TimedBattleGroups : public GIAIGroups
{
public:
    TimedBattleGroups(GIAIGroups& inner, BattleTimeline& timeline) : Inner(inner), Timeline(timeline) {}
    void InitializeGroups() override { Inner.InitializeGroups(); }
    void AddUnitToGroup(int32 group, int32 unitIdx) override { Inner.AddUnitToGroup(group, unitIdx); }
    void UpdateGroups(int32 frame) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleAIGroups);
        Inner.UpdateGroups(frame);
    }
    void SaveGroups(GStream& stream) const override { Inner.SaveGroups(stream); }
    void LoadGroups(GStream& stream) override { Inner.LoadGroups(stream); }
    uint64 HashGroups(uint64 hash) const override { return Inner.HashGroups(hash); }
    void ClearGroups() override { Inner.ClearGroups(); }
    GBattleEstimate CompareStrengths(const float* firepower, const float* strength) override
    {
        return Inner.CompareStrengths(firepower, strength);
    }
    void MarkEnemiesNear(int32 group, int32 unitIdx) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleAIGroups);
        Inner.MarkEnemiesNear(group, unitIdx);
    }
    void CallSupportOnEnemy(int32 group, int32 enemyIdx) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleAIGroups);
        Inner.CallSupportOnEnemy(group, enemyIdx);
    }
    float GetTacticFactor(int32 group) override { return Inner.GetTacticFactor(group); }
    bool GetHuntRules(int32 group, HuntRules& rules) override { return Inner.GetHuntRules(group, rules); }

private:
    GIAIGroups& Inner;
    BattleTimeline& Timeline;
};

class TimedBattleRoutes : public GIRouteServices
{
public:
    TimedBattleRoutes(std::unique_ptr<GIRouteServices> inner, BattleTimeline& timeline)
        : Inner(std::move(inner)), Timeline(timeline)
    {
    }
    bool IsCircleBlocked(const GCircle& circle, uint16 mask) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleNavigation);
        return Inner->IsCircleBlocked(circle, mask);
    }
    bool IsRectBlocked(const GOrientedRect& rect, uint16 mask) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleNavigation);
        return Inner->IsRectBlocked(rect, mask);
    }
    void CollectObstacles(const GCircle& circle, uint16 mask, GArray<const GPolygon*>& out) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleNavigation);
        Inner->CollectObstacles(circle, mask, out);
    }
    void SearchPath(const GPoint2& from, const GPoint2& to, float size, uint16 mask, GArray<GPoint2>& path) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleNavigation);
        Inner->SearchPath(from, to, size, mask, path);
    }
    void SearchUnitPath(const GArray<GPoint2>& wayPoints, float size, uint16 mask, const GArray<int32>& blockers,
                        bool infantry, GArray<GPoint2>& points, GArray<bool>& isWayPoint) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleNavigation);
        Inner->SearchUnitPath(wayPoints, size, mask, blockers, infantry, points, isWayPoint);
    }
    bool FindEmptySpace(const GPoint2& point, float size, uint16 mask, const GArray<int32>& ignore,
                        GPoint2& out) override
    {
        BattleTimeline::Scope timed(Timeline, kBattleNavigation);
        return Inner->FindEmptySpace(point, size, mask, ignore, out);
    }

private:
    std::unique_ptr<GIRouteServices> Inner;
    BattleTimeline& Timeline;
};

// The engine, the game's parts and the authored unit prototypes live as
// long as the program.
struct BattleProgram
{
    BattleProgram() : Engine(std::make_shared<Platform::GRecording>())
    {
        if (Engine.Engine == nullptr)
            return;
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        InstallGameParts();
        GLocalizer::Get().SetLanguage(0);
        Registry = new GUnitPrototypeRegistry(*Engine.Engine);
        SetUnitPrototypes(Registry);
        // No frame is ever drawn here: effects would never end.
        if (GIScene* scene = GetWorldScene())
            static_cast<GScene*>(scene)->SetEffectsDrawn(false);
    }
    BenchEngine Engine;
    GUnitPrototypeRegistry* Registry = nullptr;
    uint32 Root = 0;
};

BattleProgram& Program()
{
    static BattleProgram* shared = new BattleProgram();
    return *shared;
}

// One fresh battle as the headless runner starts a scenario: the game's
// world services, the map loaded as the game's view loads it, the logic
// with the game's steps (timed), the mission's script, the scenario's
// campaign started.
class BattleGame
{
public:
    explicit BattleGame(BattleTimeline& timeline) : Timeline(timeline) {}
    ~BattleGame()
    {
        Mission.reset();
        Logic.reset();
        ReplaceCurrentCampaign(nullptr);
        if (Groups != nullptr)
            SetAIGroups(PreviousGroups);
        World.reset();
    }
    bool Start(std::string& failure)
    {
        World = std::make_unique<GWorld>(0u, Program().Root, 0u, 0);
        GViewMissionLoad load;
        load.MapPath = kBattleMapName;
        if (!LoadMissionWorld(*World, load, failure))
            return false;
        GGameVariables::Load();
        PreviousGroups = &GetAIGroups();
        Groups = std::make_unique<TimedBattleGroups>(*PreviousGroups, Timeline);
        SetAIGroups(Groups.get());
        GameSteps = std::make_unique<GGameLogicSteps>(*World);
        Steps = std::make_unique<TimedBattleSteps>(*GameSteps, Timeline);
        Logic = std::make_unique<GGameLogic>(*World, nullptr, Steps.get(), nullptr);
        // The logic starts the world's navigation.
        if (World->RouteServices == nullptr)
        {
            failure = "the logic started no navigation";
            return false;
        }
        World->RouteServices = std::make_unique<TimedBattleRoutes>(std::move(World->RouteServices), Timeline);
        Mission = std::make_unique<GMission>(*World, *Logic, nullptr);
        std::string message;
        if (!Mission->LoadScript(message))
        {
            failure = message;
            return false;
        }
        ReplaceCurrentCampaign(GetGameServices().CreateCampaign(GCampaign::KindScenario, kBattleMapName));
        StartCampaignOnMap(*Logic);
        if (GCampaign* campaign = GetCurrentCampaign())
            campaign->StartCurrentMap();
        Logic->SetSpeed(1);
        return true;
    }
    int32 CountAlive() const
    {
        int32 alive = 0;
        for (int32 i = World->UnitHeap.FindNextUsed(-1); i >= 0; i = World->UnitHeap.FindNextUsed(i))
            if (const GUnit* unit = World->GetUnit(i); unit != nullptr && !unit->Dead && !unit->Dying)
                ++alive;
        return alive;
    }

    BattleTimeline& Timeline;
    // The game's own services are installed before the world loads.
    GRunningGameServices Services;
    std::unique_ptr<GWorld> World;
    GIAIGroups* PreviousGroups = nullptr;
    std::unique_ptr<TimedBattleGroups> Groups;
    std::unique_ptr<GGameLogicSteps> GameSteps;
    std::unique_ptr<TimedBattleSteps> Steps;
    std::unique_ptr<GGameLogic> Logic;
    std::unique_ptr<GMission> Mission;
};

void BM_Battle(benchmark::State& state)
{
    if (Program().Engine.Engine == nullptr)
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    const int32 frames = int32(state.range(0));
    BattleTimeline timeline;
    BattleGame game(timeline);
    std::string failure;
    if (!game.Start(failure))
    {
        state.SkipWithError(("the battle did not start: " + failure).c_str());
        return;
    }
    const int32 aliveAtStart = game.CountAlive();
    std::vector<double> frameMs;
    double checksumMs = 0.0;
    for (auto _ : state)
    {
        for (int32 frame = 0; frame < frames; ++frame)
        {
            timeline.Begin();
            const double start = BattleThreadMilliseconds();
            game.Logic->Update(2 * GGameLogic::kStepMicroseconds);
            const double end = BattleThreadMilliseconds();
            timeline.Close(kBattleOther);
            frameMs.push_back(end - start);
            // The frame's checksum alone, outside the frame's time.
            const BattleClock::time_point checksumStart = BattleClock::now();
            benchmark::DoNotOptimize(game.Logic->ComputeChecksum());
            checksumMs += BattleMilliseconds(checksumStart, BattleClock::now());
        }
    }
    if (frameMs.empty())
        return;
    double total = 0.0;
    for (const double ms : frameMs)
        total += ms;
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    state.counters["frame_ms"] = total / double(frameMs.size());
    state.counters["median_frame_ms"] = sorted[sorted.size() / 2];
    state.counters["slowest_frame_ms"] = sorted.back();
    state.counters["slowest_frame"] = double(std::max_element(frameMs.begin(), frameMs.end()) - frameMs.begin());
    state.counters["checksum_ms"] = checksumMs / double(frameMs.size());
    double parts = 0.0;
    for (const double ms : timeline.Parts)
        parts += ms;
    for (int k = 0; k < kBattlePartCount; ++k)
        state.counters[std::string("share_") + kBattlePartNames[k]] = parts > 0.0 ? timeline.Parts[k] / parts : 0.0;
    state.counters["units_at_start"] = double(aliveAtStart);
    state.counters["units_at_end"] = double(game.CountAlive());
}
BENCHMARK(BM_Battle)->Arg(10)->Arg(1200)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
