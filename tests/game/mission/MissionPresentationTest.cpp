// The mission's presentation actions: the TV queue and its stepping by
// logic frames, the cinematic camera that waits for an in-game movie,
// movies, hints, weather and effects, and the rendered frame's share.

#include <algorithm>

#include "MissionTestSupport.h"
#include "game/logic/frame/GameLogicCallback.h"
#include "game/network/LocalFrameExchange.h"
#include "game/script/ScriptProject.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"

using namespace Script;

namespace
{
// Keeps the window's calls as strings in the order they arrive, so a test can compare the whole
// sequence at once and an extra call shows as well as a missing one.
struct RecordingCallback : GGameLogicCallback
{
    // Set by the tests alone: PlayMovie and StopMovie only record their call, so a test decides by
    // hand when a movie starts and when it is over.
    bool Movie = false;
    std::vector<std::string> Calls;
    void ShowHint(const char* text) override { Calls.push_back(std::string("hint ") + text); }
    void PlayMovie(const char* path) override { Calls.push_back(std::string("movie ") + path); }
    void StopMovie() override { Calls.push_back("stop"); }
    bool IsMoviePlaying() override { return Movie; }
    void ShowSubtitle(const char* path) override { Calls.push_back(std::string("subtitle ") + path); }
};

// A presentation whose movies have known lengths and whose music stream
// ends when told.
struct MoviePresentation : RecordingMissionPresentation
{
    // Video path to length in seconds. A path left out stands for a machine without that file:
    // GetVideoLength then returns false and leaves seconds as it was.
    std::map<std::string, float> Videos;
    std::vector<std::string> Tracks;
    // StartMusicTrack sets it and nothing here clears it. A test sets it to false to play the end
    // of a track.
    bool TrackPlaying = false;
    bool GetVideoLength(const char* path, float& seconds) override
    {
        const auto found = Videos.find(path);
        if (found == Videos.end())
            return false;
        seconds = found->second;
        return true;
    }
    void StartMusicTrack(const char* path) override
    {
        Tracks.push_back(path);
        TrackPlaying = true;
    }
    bool IsMusicTrackPlaying() override { return TrackPlaying; }
};

// The data is an int32 whatever the type, so row numbers, object indices, milliseconds and flags
// all pass through here; only points need PointParam.
sParameter Param(uint32 type, int32 data)
{
    sParameter p;
    p.Source = 1;
    p.Value = sValue::Make(type, data);
    return p;
}

sParameter PointParam(float x, float y)
{
    sParameter p;
    p.Source = 1;
    p.Value = sValue::Point(x, y);
    return p;
}

// The parameter list may be shorter than the action accepts. The tests use that both for optional
// values left out and for a required one that is missing.
cAction Act(uint32 opcode, std::vector<sParameter> params)
{
    cAction action;
    action.Opcode = opcode;
    action.Params = std::move(params);
    return action;
}

class MissionPresentationTest : public MissionTest
{
protected:
    // The logic has to exist before the mission that takes a reference to it. The table gives
    // KEY_Intro row 0 and KEY_Radio row 1, which are the row numbers the actions below pass. An
    // exchange makes the logic multiplayer.
    GMission& Make(GIFrameExchange* exchange = nullptr)
    {
        LoadMissionTable({{"KEY_Intro", "Intro"}, {"KEY_Radio", "Radio"}});
        MakeLogic(exchange);
        Mission = std::make_unique<GMission>(World(), *Logic, &Movies);
        Logic->SetCallback(&View);
        World().SetLocalPlayer(0);
        return *Mission;
    }
    void TearDown() override
    {
        // View belongs to this class and is destroyed before the members of the base, so the logic
        // must let go of it first. Logic is null if a test never called Make.
        if (Logic)
            Logic->SetCallback(nullptr);
        MissionTest::TearDown();
    }
    // A camera curve of the given length in seconds.
    int32 AddCurve(float seconds)
    {
        const int32 curve = World().CameraCurves.Add();
        World().CameraCurves[curve].Duration = seconds;
        return curve;
    }
    int Run(const cAction& action)
    {
        cTrigger trigger;
        sContext context{&Logic->GetScript(), &trigger};
        const int result = Mission->ExecuteAction(context, action);
        // Success can come back as OK or as COND_OK_True. Folding the two lets the case tables
        // name one success value, while failure codes pass through unchanged.
        return result == COND_OK_True ? int(OK) : result;
    }
    // The queue through its saved chunk.
    void SaveAndLoadTVPool()
    {
        GStreamBuffer saved;
        saved.BeginWriteChunk(GStream::MakeTag("TVTV"));
        Logic->SaveTVPool(saved);
        saved.EndWriteChunk();
        saved.Rewind();
        saved.BeginReadChunk();
        // Loads into the same logic that saved, so the loaded entries replace the queue and are
        // not appended to it. The chunk end check after it fails if the loader reads less than the
        // saver wrote.
        Logic->LoadTVPool(saved);
        EXPECT_TRUE(saved.IsChunkEnd());
    }
    std::vector<uint32> Kinds() const
    {
        std::vector<uint32> kinds;
        for (const GTVPool& entry : Logic->TVPool)
            kinds.push_back(entry.Kind);
        return kinds;
    }

    MoviePresentation Movies;
    RecordingCallback View;
};

// All cases run against one queue that is never stepped, so the entries pile up in table order and
// the checks after the loop depend on that order. A row added in the middle shifts the indices,
// the sum of the wait and the list of kinds.
TEST_F(MissionPresentationTest, ActionsQueueTVEntriesAndReportTheirResults)
{
    GMission& mission = Make();
    Movies.Videos["movies/TV/KEY_Radio.bik"] = 2.5f;
    const int32 curve = AddCurve(4.0f);
    struct Case
    {
        const char* What;
        cAction Action;
        int Result;
        uint32 Kind; // 0: nothing queued
        uint32 Playing;
    };
    // Expected times are in milliseconds while videos and curves have seconds: 2.5 s gives 2500. A
    // curve's time is cut to its length, so 9000 on the 4 s curve becomes 4000, and with no time
    // given the whole 4000 is used. A missing video is no error: the action reports OK but queues
    // nothing.
    const std::vector<Case> cases = {
        {"movie with a video", Act(152, {Param(VT_MissionText, 1)}), OK, kTVMovie, 2500},
        {"movie without one: nothing, still 0", Act(152, {Param(VT_MissionText, 0)}), OK, 0, 0},
        {"movie of a bad row", Act(152, {Param(VT_MissionText, 9)}), PARAM_Fail_InvalidValue, 0, 0},
        {"whole curve (no time)", Act(153, {Param(VT_CameraCurve, curve)}), OK, kTVCameraCurve, 4000},
        {"part of the curve", Act(153, {Param(VT_CameraCurve, curve), Param(VT_Int, -1), Param(VT_Int, 1500)}), OK,
         kTVCameraCurve, 1500},
        {"time beyond the curve", Act(153, {Param(VT_CameraCurve, curve), Param(VT_Int, -1), Param(VT_Int, 9000)}),
         OK, kTVCameraCurve, 4000},
        {"curve that does not exist", Act(153, {Param(VT_CameraCurve, curve + 1)}), PARAM_Fail_InvalidValue, 0, 0},
        {"unit shot", Act(154, {Param(VT_Unit, 3)}), OK, kTVUnitShot, 0},
        {"pause", Act(155, {Param(VT_Int, 700)}), OK, kTVPause, 700},
        {"negative pause", Act(155, {Param(VT_Int, -5)}), PARAM_Fail_InvalidValue, 0, 0},
        {"close", Act(158, {}), OK, kTVClose, 0},
        {"pause without its time", Act(155, {}), PARAM_Fail_InvalidValue, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The count before the action is also the index of the entry it should append.
        const int32 before = Logic->TVPool.GetCount();
        EXPECT_EQ(Run(c.Action), c.Result) << c.What;
        if (c.Kind == 0)
        {
            EXPECT_EQ(Logic->TVPool.GetCount(), before) << c.What;
            continue;
        }
        ASSERT_EQ(Logic->TVPool.GetCount(), before + 1) << c.What;
        const GTVPool& entry = Logic->TVPool[before];
        EXPECT_EQ(entry.Kind, c.Kind) << c.What;
        EXPECT_EQ(entry.PlayingTime, c.Playing) << c.What;
        EXPECT_EQ(entry.RemainingTime, c.Kind == kTVClose ? 0u : c.Playing) << c.What;
        EXPECT_EQ(entry.Started, 0) << c.What;
    }
    // Both paths are built from the key of row 1, not from its text.
    EXPECT_EQ(Logic->TVPool[0].Video, GBaseString<char>("movies/TV/KEY_Radio.bik"));
    EXPECT_EQ(Logic->TVPool[0].Sound, GBaseString<char>("sounds/TV/KEY_Radio.wav"));
    // The full length of the curve is kept beside the playing time.
    EXPECT_EQ(Logic->TVPool[1].CurveLength, 4000u);
    // The script's wait sums the remaining times.
    EXPECT_EQ(mission.TvWaitMs(), 2500 + 4000 + 1500 + 4000 + 700);

    // Drops only the front entry, here the movie, which leaves six of the seven. Action 157
    // further down empties the whole queue.
    EXPECT_EQ(Run(Act(156, {})), OK);
    EXPECT_EQ(Kinds(), std::vector<uint32>({kTVCameraCurve, kTVCameraCurve, kTVCameraCurve, kTVUnitShot, kTVPause,
                                            kTVClose}));
    EXPECT_EQ(Run(Act(157, {})), OK);
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(Run(Act(156, {})), OK) << "dropping from an empty queue";
    EXPECT_EQ(mission.TvWaitMs(), 0);
}

TEST_F(MissionPresentationTest, AMultiplayerMovieIsQueuedWhateverThisMachinesFilesSay)
{
    // The queue is lock-step state: a machine without the video queues the
    // same entry as one with it, and the entry takes no time of the queue.
    GLocalFrameExchange exchange(0);
    GMission& mission = Make(&exchange);
    ASSERT_TRUE(Logic->IsMultiplayer());
    // The first pass has no video and the second has one of 2.5 s. Both must give a remaining time
    // of 0, where the single-player test above expects 2500 for the same movie.
    for (bool withVideo : {false, true})
    {
        Movies.Videos.clear();
        if (withVideo)
            Movies.Videos["movies/TV/KEY_Radio.bik"] = 2.5f;
        // Starts each pass with an empty queue, so that the count of 1 and entry 0 belong to this
        // pass.
        Logic->ClearTVPool();
        ASSERT_EQ(mission.TVPlayMovie(1), OK);
        ASSERT_EQ(Logic->TVPool.GetCount(), 1) << withVideo;
        EXPECT_EQ(Logic->TVPool[0].Kind, kTVMovie);
        EXPECT_EQ(Logic->TVPool[0].RemainingTime, 0u) << withVideo;
        EXPECT_EQ(mission.TvWaitMs(), 0);
    }
}

TEST_F(MissionPresentationTest, TheQueueStepsByLogicFramesAlone)
{
    GMission& mission = Make();
    const int32 curve = AddCurve(1.0f);
    ASSERT_EQ(mission.TVWait(30), OK);
    ASSERT_EQ(mission.TVWait(1000), OK);
    ASSERT_EQ(mission.TVShowCameraCurve(curve, -1, 0), OK);
    // A unit index that names no unit: the shot closes at once.
    ASSERT_EQ(mission.TVShowUnit(7, -1), OK);
    ASSERT_EQ(mission.TVClose(), OK);
    // Copied now because the queue is empty by the time the cues are compared with it.
    const std::vector<uint32> kinds = Kinds();
    // The logic frame in which each entry goes.
    std::vector<int32> removedAt;
    // The last entry should go in frame 52, so 80 steps are enough, and the limit ends the loop if
    // the queue never drains.
    for (int32 step = 0; step < 80 && Logic->TVPool.GetCount() > 0; ++step)
    {
        const int32 count = Logic->TVPool.GetCount();
        // Read before the step, so that it is the number of the frame about to run.
        const int32 frame = Logic->GetFrame();
        Logic->RefreshLogic();
        if (Logic->TVPool.GetCount() == count)
        {
            EXPECT_TRUE(Logic->TVPool[0].Started) << "the first entry runs";
        }
        // Adds one number for each entry that went, so two entries leaving in the same frame would
        // show up as a repeated number.
        for (int32 gone = Logic->TVPool.GetCount(); gone < count; ++gone)
            removedAt.push_back(frame);
    }
    // 30 ms lasts no frame; 1000 ms 20 frames; the 1 s curve 20 frames; the
    // unit shot 8 frames of its closing animation; the closing entry none.
    EXPECT_EQ(removedAt, std::vector<int32>({0, 21, 42, 51, 52}));
    ASSERT_EQ(Logic->TVCues.GetCount(), 5) << "every entry was handed to the window";
    for (int32 i = 0; i < Logic->TVCues.GetCount(); ++i)
        EXPECT_EQ(Logic->TVCues[i].Entry.Kind, kinds[size_t(i)]);
    // The 1000 ms entry goes in frame 21 and the curve starts in the next one, 22. Its 20 frames
    // then end at 42, as listed above.
    EXPECT_EQ(Logic->TVCues[2].StartFrame, 22);
}

TEST_F(MissionPresentationTest, ASavedQueueDropsTheRunningEntryAndKeepsTheHash)
{
    GMission& mission = Make();
    ASSERT_EQ(mission.TVWait(500), OK);
    ASSERT_EQ(mission.TVWait(800), OK);
    const uint64 queued = Logic->HashState();
    SaveAndLoadTVPool();
    EXPECT_EQ(Logic->HashState(), queued) << "nothing had started";

    // Steps the queue directly instead of running a whole logic frame, so the change of the hash
    // comes from the first entry starting.
    Logic->StepTVPool();
    const uint64 started = Logic->HashState();
    EXPECT_NE(started, queued);
    SaveAndLoadTVPool();
    ASSERT_EQ(Logic->TVPool.GetCount(), 1);
    // The length tells which entry survived: the 500 ms one was running and is gone, the 800 ms
    // one is left.
    EXPECT_EQ(Logic->TVPool[0].PlayingTime, 800u);
}

TEST_F(MissionPresentationTest, CameraCurveWaitsForTheInGameMovie)
{
    GMission& mission = Make();
    const int32 curve = AddCurve(6.0f);
    // Must be set before the action, because a request made with no movie playing starts the
    // flight at once, as the end of this test shows.
    View.Movie = true;
    ASSERT_EQ(Run(Act(133, {Param(VT_CameraCurve, curve), Param(VT_Int, -1), Param(VT_Int, 2500)})), OK);
    EXPECT_FALSE(World().IsCinematicPlaying());
    EXPECT_EQ(mission.CinematicPending, 1);
    // The rendered frame is what notices the end of the movie: the waiting flight starts in the
    // first UpdatePerFrame that finds IsMoviePlaying false.
    Logic->UpdatePerFrame(1.33f);
    EXPECT_FALSE(World().IsCinematicPlaying()) << "the movie still plays";
    View.Movie = false;
    Logic->UpdatePerFrame(1.33f);
    ASSERT_TRUE(World().IsCinematicPlaying());
    EXPECT_EQ(mission.CinematicPending, 0);
    EXPECT_FLOAT_EQ(World().CinematicMaxSeconds, 2.5f);
    // The script's wait: the given duration less the frames played.
    EXPECT_EQ(mission.CameraCurveTimeLeftMs(), 2500);
    // Ten logic frames of 50 ms take 500 ms off the 2500.
    for (int32 i = 0; i < 10; ++i)
        Logic->RefreshLogic();
    EXPECT_EQ(mission.CameraCurveTimeLeftMs(), 2000);
    ASSERT_EQ(Run(Act(165, {})), OK);
    EXPECT_FALSE(World().IsCinematicPlaying());
    EXPECT_EQ(mission.CameraCurveTimeLeftMs(), 0);
    // The camera's target moves (within its range) once the flight is over.
    const float range[4] = {0.0f, 100.0f, 0.0f, 100.0f};
    // Wide enough that neither 3 nor 5 is limited, so the target must arrive exactly. The y of the
    // point becomes the z of the target.
    std::copy(range, range + 4, World().TargetRange);
    ASSERT_EQ(Run(Act(135, {PointParam(3.0f, 5.0f)})), OK);
    EXPECT_EQ(World().GetCameraTarget().x, 3.0f);
    EXPECT_EQ(World().GetCameraTarget().z, 5.0f);

    // Without a movie the flight starts at once and, without a duration,
    // lasts the curve.
    ASSERT_EQ(Run(Act(133, {Param(VT_CameraCurve, curve)})), OK);
    ASSERT_TRUE(World().IsCinematicPlaying());
    EXPECT_EQ(mission.CameraCurveTimeLeftMs(), 6000);
}

TEST_F(MissionPresentationTest, ObjectiveMarkersComeBackAfterTheMovieUnlessAFlightWaits)
{
    Make();
    const int32 curve = AddCurve(6.0f);
    const struct
    {
        const char* What;
        bool FlightWaits;
        uint8 MarkersAfter;
    } cases[] = {
        {"the movie alone", false, 1},
        {"a camera flight waits for the movie", true, 0},
    };
    // The order of the cases matters: the second leaves its flight running, and the first expects
    // none.
    for (const auto& c : cases)
    {
        View.Movie = true;
        ASSERT_EQ(Run(Act(134, {Param(VT_MissionText, 0)})), OK) << c.What;
        if (c.FlightWaits)
        {
            ASSERT_EQ(Run(Act(133, {Param(VT_CameraCurve, curve)})), OK) << c.What;
        }
        // The request for the movie has switched the markers off, and this frame must not bring
        // them back while Movie is still true.
        Logic->UpdatePerFrame(1.33f);
        EXPECT_EQ(Logic->ShowTargetMarkers, 0) << c.What << ": the movie still plays";
        View.Movie = false;
        Logic->UpdatePerFrame(1.33f);
        EXPECT_EQ(Logic->ShowTargetMarkers, c.MarkersAfter) << c.What;
        // Later frames leave the markers as the movie's end left them.
        Logic->UpdatePerFrame(1.33f);
        EXPECT_EQ(Logic->ShowTargetMarkers, c.MarkersAfter) << c.What;
        EXPECT_EQ(World().IsCinematicPlaying(), c.FlightWaits) << c.What;
    }
}

// The script's wait for a flight is lock-step state: it counts logic frames
// from the request, whatever this machine's camera does (a movie holding
// the flight back, a player skipping it, the camera ending it), and it
// comes back from a saved game.
TEST_F(MissionPresentationTest, TheFlightsWaitCountsLogicFramesWhateverTheCameraDoes)
{
    GMission& mission = Make();
    const int32 curve = AddCurve(3.0f);
    // A duration beyond the curve waits for the curve's end.
    ASSERT_EQ(Run(Act(133, {Param(VT_CameraCurve, curve), Param(VT_Int, -1), Param(VT_Int, 9000)})), OK);
    EXPECT_EQ(mission.CameraCurveTimeLeftMs(), 3000);
    // 20 frames of 50 ms are 1000 ms, which leaves 2000 of the 3000.
    for (int32 i = 0; i < 20; ++i)
        Logic->RefreshLogic();
    // The player skips the flight on this machine only.
    ASSERT_TRUE(World().IsCinematicPlaying());
    // Ends the flight in the world directly, not through action 165, so the mission's wait must
    // run on. Action 165 sets the wait to 0, as checked further down.
    World().EndCinematicCamera();
    EXPECT_EQ(mission.CameraCurveTimeLeftMs(), 2000);
    const uint64 flying = Logic->HashState();

    // Through the saved part into a fresh mission: the same wait and hash.
    GStreamBuffer saved;
    saved.BeginWriteChunk(GStream::MakeTag("CFLT"));
    mission.SaveMissionPart(GISavedMission::kCameraFlight, saved);
    saved.EndWriteChunk();
    // Destroys the old mission before the new one is built, so that two never exist over the same
    // logic. From here on the reference named mission is dangling, and only Mission may be used.
    Mission.reset();
    Mission = std::make_unique<GMission>(World(), *Logic, &Movies);
    // A fresh mission has no wait, so the 2000 checked after loading can only come from the saved
    // record.
    EXPECT_EQ(Mission->CameraCurveTimeLeftMs(), 0);
    saved.Rewind();
    saved.BeginReadChunk();
    Mission->LoadMissionPart(GISavedMission::kCameraFlight, saved);
    EXPECT_EQ(Mission->CameraCurveTimeLeftMs(), 2000);
    EXPECT_EQ(Logic->HashState(), flying);
    // 60 frames are 3000 ms, more than the 2000 left: the wait stops at 0 and does not turn
    // negative.
    for (int32 i = 0; i < 60; ++i)
        Logic->RefreshLogic();
    EXPECT_EQ(Mission->CameraCurveTimeLeftMs(), 0);

    // Behind an in-game movie the wait runs from the request all the same.
    View.Movie = true;
    ASSERT_EQ(Run(Act(133, {Param(VT_CameraCurve, curve), Param(VT_Int, -1), Param(VT_Int, 1000)})), OK);
    EXPECT_FALSE(World().IsCinematicPlaying());
    // 4 frames of 50 ms take 200 from the 1000, although the flight itself has not started.
    for (int32 i = 0; i < 4; ++i)
        Logic->RefreshLogic();
    EXPECT_EQ(Mission->CameraCurveTimeLeftMs(), 800);
    // Stopped by the script: nothing to wait for.
    ASSERT_EQ(Run(Act(165, {})), OK);
    EXPECT_EQ(Mission->CameraCurveTimeLeftMs(), 0);

    // A damaged record is refused and changes nothing.
    for (const std::vector<int32>& record : {std::vector<int32>{-1, 500}, {10, -5}, {10}})
    {
        // The records have a negative first value, a negative second value, and only one value
        // where two are needed. Writing them as unsigned keeps the bits of the negative numbers.
        GStreamBuffer bad;
        bad.BeginWriteChunk(GStream::MakeTag("CFLT"));
        for (int32 value : record)
            bad.WriteU32(uint32(value));
        bad.EndWriteChunk();
        bad.Rewind();
        bad.BeginReadChunk();
        EXPECT_THROW(Mission->LoadMissionPart(GISavedMission::kCameraFlight, bad), GError) << record.size();
        // The wait was 0 before the loop, so any other value means that a refused record was
        // partly taken over.
        EXPECT_EQ(Mission->FlightMs, 0);
    }
}

TEST_F(MissionPresentationTest, MoviesHintsWeatherAndEffects)
{
    Make();
    // The hint list is global and outlives the fixture, so it is emptied here and again once the
    // cases have run, to keep tests independent of each other.
    GetGameVariables().Hints.Clear();
    GetGameVariables().Hints.Add(GBaseString<char>("KEY_Hint_Zero"));
    struct Case
    {
        const char* What;
        cAction Action;
        int Result;
    };
    const std::vector<Case> cases = {
        {"in-game movie", Act(134, {Param(VT_MissionText, 0)}), OK},
        {"in-game movie of a bad row", Act(134, {Param(VT_MissionText, -1)}), PARAM_Fail_InvalidValue},
        {"hint 0", Act(166, {Param(VT_Int, 0)}), OK},
        {"hint outside the list: nothing", Act(166, {Param(VT_Int, 1)}), OK},
        {"weather preset not used", Act(60, {Param(VT_Int, 5), Param(VT_Int, 1000)}),
         PARAM_Fail_InvalidWeatherIndex},
        {"effect outside the names", Act(77, {Param(VT_Int, 0), PointParam(1, 1)}), PARAM_Fail_InvalidEffectIndex},
        {"support unit type outside the names",
         Act(132, {Param(VT_Int, 0), Param(VT_Int, 3), Param(VT_Bool, 1)}), PARAM_Fail_InvalidUnitTypeIndex},
        {"satellite sweep", Act(149, {}), OK},
        {"a second sweep: still 0", Act(149, {}), OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.Action), c.Result) << c.What;
    // The exact list also proves that the refused movie and the hint outside the list made no call
    // to the window.
    EXPECT_EQ(View.Calls, std::vector<std::string>({"movie movies/ingame/KEY_Intro.bik",
                                                    "subtitle subtitles/KEY_Intro.sub", "hint KEY_Hint_Zero"}));
    EXPECT_EQ(Logic->ShowTargetMarkers, 0) << "the markers are off while the movie plays";
    EXPECT_NE(std::find(Movies.Played.begin(), Movies.Played.end(),
                        std::make_pair(std::string("sounds/ingame/KEY_Intro.wav"), 3)),
              Movies.Played.end());
    EXPECT_TRUE(Logic->IsSatelliteSweepActive());
    GetGameVariables().Hints.Clear();

    // A preset in use blends over the given time.
    const int32 preset = World().GetWeatherPresets().Add();
    EXPECT_EQ(Run(Act(60, {Param(VT_Int, preset), Param(VT_Int, 2000)})), OK);
    EXPECT_EQ(World().GetCurrentWeather(), preset);
    EXPECT_FLOAT_EQ(World().GetWeatherBlendTime(), 2.0f);
}

TEST_F(MissionPresentationTest, EachRenderedFrameLoopsThePlayListAndChangesNoLockStepState)
{
    GMission& mission = Make();
    // A reference to the global list, so the changes below are seen by the mission's next rendered
    // frame.
    GArray<GBaseString<char>>& list = GetMissionVariables().MusicPlaylist;
    list.Clear();
    list.Add(GBaseString<char>("music/calm.ogg"));
    list.Add(GBaseString<char>("music/tension.ogg"));
    // Gives the queue something to run. If a rendered frame stepped it, the hash compared below
    // would change.
    ASSERT_EQ(mission.TVWait(100), OK);
    ASSERT_EQ(mission.TVClose(), OK);
    const uint64 before = Logic->HashState();
    // Five frames start only one track, because the fake keeps reporting it as playing until the
    // test ends it.
    for (int32 i = 0; i < 5; ++i)
        Logic->UpdatePerFrame(1.33f);
    EXPECT_EQ(Logic->HashState(), before) << "rendered frames touch no lock-step state";
    EXPECT_EQ(Movies.Tracks, std::vector<std::string>({"music/calm.ogg"}));
    // Each pretended end lets the next frame start one more track. After the second and last the
    // list begins again with the first.
    Movies.TrackPlaying = false;
    Logic->UpdatePerFrame(1.33f);
    Movies.TrackPlaying = false;
    Logic->UpdatePerFrame(1.33f);
    EXPECT_EQ(Movies.Tracks, std::vector<std::string>({"music/calm.ogg", "music/tension.ogg", "music/calm.ogg"}));

    // Without a sound system nothing starts.
    list.Clear();
    // Forgets the earlier tracks so that the check covers this frame alone. With no track playing,
    // the empty list is what keeps one from starting.
    Movies.Tracks.clear();
    Movies.TrackPlaying = false;
    Logic->UpdatePerFrame(1.33f);
    EXPECT_TRUE(Movies.Tracks.empty());
}
} // namespace
