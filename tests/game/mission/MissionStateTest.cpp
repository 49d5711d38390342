// Objectives, the message log, the dialog queue, music and speech.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "MissionTestSupport.h"
#include "game/world/state/Campaign.h"
#include "game/world/map/MissionVariables.h"

using namespace Script;

namespace
{
// Status is 0 for an inactive objective, 1 for an active, 2 for a completed and 3 for a failed
// one. Failing an inactive objective returns OK but leaves it at 0, while completing it goes
// straight to 2. The steps share their objectives, so the attempt to fail the secondary one has to
// come before its completion.
TEST_F(MissionTest, ObjectivesMoveThroughTheirStates)
{
    GMission& mission = MakeMission();
    const int32 primary = AddObjective(0, 50);
    const int32 secondary = AddObjective(1);
    const int32 critical = AddObjective(2);
    struct Step
    {
        const char* What;
        int (GMission::*Operation)(int32);
        int32 Objective;
        int Result;
        int32 Status;
    };
    const std::vector<Step> steps = {
        {"fail an inactive objective", &GMission::FailObjective, secondary, OK, 0},
        {"complete the critical one", &GMission::CompleteObjective, critical, PARAM_Fail_InvalidObjectiveType, 0},
        {"complete a missing one", &GMission::CompleteObjective, 9, PARAM_Fail_InvalidObjectiveIndex, 0},
        {"complete an inactive one", &GMission::CompleteObjective, secondary, OK, 2},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ((mission.*s.Operation)(s.Objective), s.Result) << s.What;
        if (World().Objectives.IsValidIndex(s.Objective))
        {
            EXPECT_EQ(World().Objectives[s.Objective].Status, s.Status) << s.What;
        }
    }
    EXPECT_EQ(mission.ActivateObjective(primary, false), OK);
    EXPECT_EQ(World().Objectives[primary].Status, 1);
    mission.ClearMessageLog();
    // A second activation changes nothing and announces nothing.
    EXPECT_EQ(mission.ActivateObjective(primary, false), OK);
    EXPECT_TRUE(mission.MessageLines.empty());
    EXPECT_EQ(mission.ActivateObjective(-1, false), PARAM_Fail_InvalidObjectiveIndex);
}

// Completing a primary objective pays its reward to the players of team 1, and the mission is won
// once no primary one is open. Completing second, straight from inactive, takes players 0 and 2 to
// SlotState 2 with ResultCode -2. Player 1 of team 2 gets neither the 50 nor the new state.
TEST_F(MissionTest, CompletionPaysOnceAndEndsTheMissionOfTeamOne)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    for (int32 p : {0, 2})
        World().GetPlayer(p).Team = 1;
    World().GetPlayer(1).Team = 2;
    const int32 first = AddObjective(0, 50);
    const int32 second = AddObjective(0, 0);
    AddObjective(1); // secondary objectives do not count for success
    ASSERT_EQ(mission.ActivateObjective(first, false), OK);
    ASSERT_EQ(mission.CompleteObjective(first), OK);
    EXPECT_EQ(World().GetPlayer(0).Money, 50);
    EXPECT_EQ(World().GetPlayer(2).Money, 50);
    EXPECT_EQ(World().GetPlayer(1).Money, 0);
    EXPECT_EQ(World().GetPlayer(0).SlotState, 1) << "one primary objective is still open";
    // Completing twice pays once.
    ASSERT_EQ(mission.CompleteObjective(first), OK);
    EXPECT_EQ(World().GetPlayer(0).Money, 50);
    ASSERT_EQ(mission.CompleteObjective(second), OK);
    for (int32 p : {0, 2})
    {
        EXPECT_EQ(World().GetPlayer(p).SlotState, 2);
        EXPECT_EQ(World().GetPlayer(p).ResultCode, -2);
        EXPECT_EQ(World().GetPlayer(p).ControllerType, 2);
    }
    EXPECT_EQ(World().GetPlayer(1).SlotState, 1);
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "KEY_Msg_MissionCompleted"), lines.end());
}

// A failed secondary objective goes to status 3 and leaves SlotState at 1. A failed primary one
// sets SlotState 3 and puts its own index into ResultCode, where a win writes -2. Both are
// activated first, since failing an inactive objective changes nothing.
TEST_F(MissionTest, FailingAPrimaryObjectiveLosesTheMissionEvenWhenSilenced)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    World().GetPlayer(0).Team = 1;
    const int32 secondary = AddObjective(1);
    const int32 primary = AddObjective(0);
    mission.ActivateObjective(secondary, false);
    mission.ActivateObjective(primary, false);
    ASSERT_EQ(mission.FailObjective(secondary), OK);
    EXPECT_EQ(World().Objectives[secondary].Status, 3);
    EXPECT_EQ(World().GetPlayer(0).SlotState, 1) << "a secondary objective never ends the mission";

    mission.ShowObjectiveMessages = 0;
    mission.ClearMessageLog();
    ASSERT_EQ(mission.FailObjective(primary), OK);
    EXPECT_EQ(World().GetPlayer(0).SlotState, 3);
    EXPECT_EQ(World().GetPlayer(0).ResultCode, primary);
    // No announcement, but the mission-end line still appears.
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "KEY_Msg_MissionFailed");
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "KEY_Msg_ObjectiveFailed"), lines.end());
}

// The running campaign records the verdict, which is what ends the mission
// on the screen (a scripted win went unnoticed when only the players'
// states changed).
TEST_F(MissionTest, TheRunningCampaignRecordsTheMissionsEnd)
{
    struct Case
    {
        const char* What;
        bool Complete;
        int32 MapState;
    };
    const Case cases[] = {{"the last primary objective completed", true, GCampaign::MapCompleted},
                          {"a primary objective failed", false, GCampaign::MapFailed}};
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    World().GetPlayer(0).Team = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // The campaign has to be in place and its map started before the objective ends, because
        // the verdict goes into the MapState of the campaign that is current at that moment.
        ReplaceCurrentCampaign(new GScenario("maps/scenario/test.map"));
        GetCurrentCampaign()->StartCurrentMap();
        const int32 primary = AddObjective(0);
        ASSERT_EQ(mission.ActivateObjective(primary, false), OK);
        ASSERT_EQ(c.Complete ? mission.CompleteObjective(primary) : mission.FailObjective(primary), OK);
        EXPECT_EQ(GetCurrentCampaign()->MapState, c.MapState);
        // The current campaign is global, so it is taken away after each round; a later test would
        // otherwise find this scenario still running.
        ReplaceCurrentCampaign(nullptr);
    }
}

TEST_F(MissionTest, TargetsGetMarkersOnlyOnUsedLocations)
{
    GMission& mission = MakeMission();
    const int32 location = World().Locations.Add();
    const int32 objective = AddObjective(0);
    GWObjective& record = World().Objectives[objective];
    // Targets 0 and 2 share a location that exists, while target 1 points at 40, which was never
    // added. Activating with true shows the targets but skips number 1, leaving two markers, each
    // a pair of objective and target.
    for (int32 where : {location, 40, location})
    {
        GAObjectiveTarget& target = record.Targets[record.Targets.AddEmpty()];
        target.Indx = where;
    }
    ASSERT_EQ(mission.ActivateObjective(objective, true), OK);
    EXPECT_TRUE(record.Targets[0].Visible);
    EXPECT_FALSE(record.Targets[1].Visible);
    EXPECT_EQ(mission.ObjectiveMarkers.size(), 2u);
    EXPECT_EQ(mission.ShowObjectiveTarget(objective, 3), PARAM_Fail_InvalidValue);
    // The second argument names the target to hide: taking out 2 leaves the pair of target 0.
    // Completing the objective then removes what is left.
    EXPECT_EQ(mission.HideObjectiveTargets(objective, 2), OK);
    EXPECT_EQ(mission.ObjectiveMarkers, (std::vector<std::pair<int32, int32>>{{objective, 0}}));
    ASSERT_EQ(mission.CompleteObjective(objective), OK);
    EXPECT_TRUE(mission.ObjectiveMarkers.empty());
}

TEST_F(MissionTest, MessageLogWrapsScrollsAgesAndFades)
{
    GMission& mission = MakeMission();
    // 384 pixels hold 48 characters here: 100 characters make three lines.
    mission.AddMessage(GMissionText(GBaseString<char>("first")), 3);
    // At 384 / 48 = 8 pixels a character the text breaks into 48, 48 and 4. The newest line sits
    // at Y 484 and each older one 18 pixels higher, which puts "first" three lines up, at 484 -
    // 54.
    mission.AddMessage(GMissionText(GBaseString<char>(std::string(100, 'x').c_str())), 0);
    ASSERT_EQ(mission.MessageLines.size(), 4u);
    EXPECT_EQ(mission.MessageLines[0].Y, 484 - 54);
    EXPECT_EQ(mission.MessageLines[0].Colour, 0xFF3FFF3Fu);
    EXPECT_EQ(mission.MessageLines[3].Y, 484);
    EXPECT_EQ(mission.MessageLines[3].Text.GetLength(), 4u);
    mission.AddMessage(GMissionText(GBaseString<char>("odd colour")), 9);
    EXPECT_EQ(mission.MessageLines.back().Colour, 0xFFFFFFFFu);
    EXPECT_NE(Log().find("Invalid coloridx."), std::string::npos);
    // A burst keeps the twelve newest lines.
    for (int i = 0; i < 20; ++i)
        mission.AddMessage(GMissionText(GBaseString<char>(std::to_string(i).c_str())), 0);
    // Twenty messages, 0 to 19, went in and pushed the oldest lines out, so the first one kept is
    // 20 - 12 = 8, eleven rows above the newest.
    ASSERT_EQ(mission.MessageLines.size(), 12u);
    EXPECT_EQ(Narrow(mission.MessageLines[0].Text), "8");
    EXPECT_EQ(mission.MessageLines[0].Y, 484 - 11 * 18);

    mission.ClearMessageLog();
    mission.AddMessage(GMissionText(GBaseString<char>("fading")), 0);
    struct Age
    {
        int32 Frames;
        int32 Life;
        uint32 Alpha;
    };
    int32 aged = 0;
    // A line lives 400 frames and fades over its last 20, its alpha being 255 x Life / 20 cut to a
    // whole number: 19 gives 242.25, so 242, and 1 gives 12.75, so 12. Frames counts from the row
    // before; 380 + 1 + 18 = 399 leaves the single call after the loop to remove the line.
    for (const Age& a : std::vector<Age>{{380, 20, 255}, {1, 19, 242}, {18, 1, 12}})
    {
        for (; aged < a.Frames; ++aged)
            mission.AgeMessageLog();
        aged = 0;
        ASSERT_EQ(mission.MessageLines.size(), 1u);
        EXPECT_EQ(mission.MessageLines[0].Life, a.Life);
        EXPECT_EQ(GMission::MessageAlpha(mission.MessageLines[0]), a.Alpha);
    }
    mission.AgeMessageLog();
    EXPECT_TRUE(mission.MessageLines.empty());
}

// SetInfoText ignores an empty text, so emptying the bar takes ClearInfoText. It is called between
// saving and loading so that the 128 characters checked afterwards can come only from the stream.
// A payload that ends after four bytes is refused.
TEST_F(MissionTest, InformationBarIsCutAndAnEmptyTextKeepsIt)
{
    GMission& mission = MakeMission();
    mission.SetInfoText(GMissionText(GBaseString<char>(std::string(200, 'i').c_str())));
    EXPECT_EQ(mission.InfoText.GetLength(), 128u);
    mission.SetInfoText(GMissionText());
    EXPECT_EQ(mission.InfoText.GetLength(), 128u);
    GStreamBuffer saved;
    mission.SaveInfoText(saved);
    mission.ClearInfoText();
    saved.Rewind();
    ASSERT_TRUE(mission.LoadInfoText(saved));
    EXPECT_EQ(mission.InfoText.GetLength(), 128u);
    GStreamBuffer broken;
    broken.WriteU32(0x00FF);
    broken.Rewind();
    EXPECT_FALSE(mission.LoadInfoText(broken));
}

// The letterbox's upper bar moves the screen texts; the picture-in-picture
// window moves only by what goes beyond 66 pixels.
TEST_F(MissionTest, OverlayTopMovesThePictureInPictureWindowOnlyBeyond66Pixels)
{
    GMission& mission = MakeMission();
    const uint64 hash = Logic->HashState();
    // The window follows the change of the top since the last call, not the top itself: a growth
    // is reduced by 66 and the rest moves the window. From 60 to 140 that is 80 - 66 = 14, where
    // the top alone would give 74. A top of 0 brings the window home, while shrinking to 100
    // leaves it where it is.
    struct Step
    {
        int32 Top, WindowOffset;
    } const steps[] = {
        {96, 30},  // a letterbox bar of 96: 30 beyond the clearance
        {96, 30},  // the same top changes nothing
        {0, 0},    // back to the HUD: the window goes home
        {60, 0},   // a short bar leaves the window
        {140, 14}, // 80 more: 14 beyond
        {100, 14}, // up by 40: the window stays
        {0, 0},
    };
    for (const Step& step : steps)
    {
        mission.SetOverlayOffsetY(step.Top);
        EXPECT_EQ(mission.GetOverlayOffsetY(), step.Top);
        EXPECT_EQ(Logic->TVOffsetY, step.WindowOffset) << step.Top;
    }
    EXPECT_EQ(Logic->HashState(), hash) << "only this machine's screen";
}

// PickRandomText draws among the keys of the given name and tries again while a hero of the roster
// already has the text, compared without regard to case: "ann" blocks "Ann". With all five taken
// it stops after ten tries and still returns a text.
TEST_F(MissionTest, PickRandomTextSkipsTakenNamesAndDrawsOncePerTry)
{
    LoadMissionTable({{"KEY_Name_1", "Ann"}, {"KEY_Name_2", "Bo"}, {"KEY_Name_3", "Cy"}, {"KEY_Name_4", "Di"},
                      {"KEY_Name_5", "Ed"}});
    GMission& mission = MakeMission();
    GArray<GHeroInfo> roster;
    for (const char* name : {"ann", "BO", "Cy", "Di", "Ed"})
        roster[roster.AddEmpty()].Hero.HeroName = GMissionText(GBaseString<char>(name));
    World().SetRandomSeed(99);
    const GMissionText all = mission.PickRandomText(roster, "Name");
    const int32 afterAll = World().GetRandomSeed();
    World().SetRandomSeed(99);
    // Ten plain draws from the same seed have to end at the same value. The count matters because
    // this generator is lock-step state: a draw more or less would shift what follows.
    for (int i = 0; i < 10; ++i)
        World().Random(0x8000);
    EXPECT_EQ(afterAll, World().GetRandomSeed()) << "ten tries, ten numbers";
    EXPECT_GT(all.GetLength(), 0u);

    // With no hero named like it, the first candidate is taken: one draw.
    GArray<GHeroInfo> none;
    World().SetRandomSeed(99);
    mission.PickRandomText(none, "Name");
    const int32 afterOne = World().GetRandomSeed();
    World().SetRandomSeed(99);
    World().Random(0x8000);
    EXPECT_EQ(afterOne, World().GetRandomSeed());
}

// A line that needs more than the box's sixteen text rows keeps sixteen
// and says so in the log.
TEST_F(MissionTest, DialogTooLongForSixteenRowsIsCutAndLogged)
{
    // A row holds 61 characters, so 16 x 61 = 976 fills the box exactly and 17 x 61 = 1037 needs
    // one row too many. The fitting text goes first, because the absence of the warning can be
    // checked only before the long one has written it.
    LoadMissionTable({{"KEY_A_Short", std::string(16 * 61, 'w')}, {"KEY_B_Long", std::string(17 * 61, 'w')}});
    GMission& mission = MakeMission();
    ASSERT_EQ(mission.PlayDialog(0, ""), OK);
    mission.RefreshDialogQueue();
    EXPECT_EQ(mission.DialogLines.size(), 16u);
    EXPECT_EQ(Log().find("Dialog Message truncated!"), std::string::npos);
    mission.DialogQueue.clear();
    ASSERT_EQ(mission.PlayDialog(1, ""), OK);
    mission.RefreshDialogQueue();
    ASSERT_EQ(mission.DialogLines.size(), 16u);
    EXPECT_EQ(mission.DialogLines[15].GetLength(), 61u);
    EXPECT_NE(Log().find("Dialog Message truncated!"), std::string::npos);
}

// Each RefreshDialogQueue call is one frame and works on the front entry: the pause needs one call
// to run down and another to be removed, and the third starts the dialog, breaking its text into
// rows and adding it to SpeechLog. The 120 characters would give 240 frames and are held at 160.
TEST_F(MissionTest, DialogQueueShowsFadesAndIsShownAgainAfterLoading)
{
    LoadMissionTable({{"KEY_Line", std::string(120, 'w')}});
    GMission& mission = MakeMission();
    ASSERT_EQ(mission.DialogPause(50), OK); // 1 frame
    ASSERT_EQ(mission.PlayDialog(0, ""), OK);
    const uint32 duration = mission.DialogQueue[1].Duration;
    ASSERT_EQ(duration, 160u);
    mission.RefreshDialogQueue(); // the pause counts down
    mission.RefreshDialogQueue(); // and goes
    EXPECT_EQ(mission.DialogQueue.size(), 1u);
    mission.RefreshDialogQueue(); // the dialog starts
    ASSERT_TRUE(mission.DialogQueue[0].Started);
    // 490 pixels hold 61 characters.
    ASSERT_EQ(mission.DialogLines.size(), 2u);
    EXPECT_EQ(mission.DialogLines[0].GetLength(), 61u);
    ASSERT_EQ(mission.SpeechLog.size(), 1u);
    EXPECT_EQ(Narrow(mission.SpeechLog[0].Text), " " + std::string(120, 'w'));
    EXPECT_EQ(mission.SpeechLog[0].Colour, 0xFFFFFF3Fu);

    // Saved while it runs: loading shows it again from its first line and
    // its countdown goes on where it stood, with no second history line.
    mission.RefreshDialogQueue();
    GStreamBuffer saved;
    mission.SaveDialogPool(saved);
    const uint32 remaining = mission.DialogQueue[0].Remaining;
    while (mission.DialogQueue[0].Remaining > 15)
        mission.RefreshDialogQueue();
    // The fade loses a sixth a frame here: 255 x 5 / 6 = 212.5 gives 212 with 15 frames left, and
    // 112 x 4 / 6 = 74.7 gives 74 with 14. The argument is the alpha of a fully shown dialog,
    // which the fade scales down.
    EXPECT_EQ(mission.DialogAlpha(255), 212u);
    mission.RefreshDialogQueue();
    EXPECT_EQ(mission.DialogAlpha(112), 74u);
    saved.Rewind();
    // Loading has to rebuild the rows itself, so the old ones are taken away first. The queue has
    // also run on to 14 frames, so a matching Remaining can come only from the stream.
    mission.DialogLines.clear();
    ASSERT_TRUE(mission.LoadDialogPool(saved));
    ASSERT_EQ(mission.DialogQueue.size(), 1u);
    EXPECT_EQ(mission.DialogQueue[0].Started, 1);
    EXPECT_EQ(mission.DialogQueue[0].Remaining, remaining);
    ASSERT_EQ(mission.DialogLines.size(), 2u);
    EXPECT_EQ(mission.DialogLines[0].GetLength(), 61u);
    EXPECT_EQ(mission.SpeechLog.size(), 1u);
    EXPECT_TRUE(mission.IsDialogShown());
    EXPECT_EQ(mission.DialogPortrait, -1); // no speaker, no portrait
    for (uint32 i = 0; i < remaining; ++i)
        mission.RefreshDialogQueue();
    EXPECT_TRUE(mission.DialogQueue.empty());
    EXPECT_TRUE(mission.DialogLines.empty());
    EXPECT_FALSE(mission.IsDialogShown());
}

// The countdown's banner: both lines empty leave it as it is; longer lines
// are cut to the overlay's 128 characters, as the information bar's.
TEST_F(MissionTest, BannerKeepsItsLinesOnEmptyOnesAndCutsLongOnes)
{
    GMission& mission = MakeMission();
    const GMissionText longLine(GBaseString<char>(std::string(200, 'x').c_str()));
    mission.SetBannerLines(longLine, GMissionText(GBaseString<char>("second")), 2, 3);
    EXPECT_EQ(mission.BannerLines[0].GetLength(), uint32(GMission::kOverlayTextLimit));
    EXPECT_EQ(mission.BannerLines[1], GMissionText(GBaseString<char>("second")));
    mission.SetBannerLines(GMissionText(), GMissionText(), 0, 0);
    EXPECT_EQ(mission.BannerLines[1], GMissionText(GBaseString<char>("second")));
    EXPECT_EQ(mission.BannerColours[0], 2);
    EXPECT_EQ(mission.BannerColours[1], 3);
    mission.SetInfoText(longLine);
    EXPECT_EQ(mission.InfoText.GetLength(), uint32(GMission::kOverlayTextLimit));
}

// A refused load has to leave the entry queued here in place. The count 0x10000000 is far more
// than the few bytes after it could hold, row 5 does not exist in a table of one row, and the last
// stream ends where the texts should begin.
TEST_F(MissionTest, DamagedDialogPayloadsAreRefusedAndKeepTheQueue)
{
    LoadMissionTable({{"KEY_Line", "Hello"}});
    GMission& mission = MakeMission();
    ASSERT_EQ(mission.PlayDialog(0, ""), OK);
    struct Case
    {
        const char* What;
        uint32 Count, Row;
        bool Truncate;
    };
    for (const Case& c : std::vector<Case>{{"count beyond the bytes", 0x10000000, 0, false},
                                           {"row outside the table", 1, 5, false},
                                           {"truncated texts", 1, 0, true}})
    {
        GStreamBuffer stream;
        // The payload is a count, then an entry's row, two numbers, two flag bytes and the texts.
        // 40 is the length PlayDialog gives a text as short as "Hello", so the undamaged fields
        // stay plausible.
        stream.WriteU32(c.Count);
        stream.WriteU32(c.Row);
        stream.WriteU32(40);
        stream.WriteU32(40);
        const uint8 flags[2] = {0, 0};
        stream.Write(flags, 2);
        if (!c.Truncate)
        {
            const uint8 empty[4] = {0, 0, 0, 0};
            stream.Write(empty, 4);
        }
        stream.Rewind();
        EXPECT_FALSE(mission.LoadDialogPool(stream)) << c.What;
        EXPECT_EQ(mission.DialogQueue.size(), 1u) << c.What;
    }
}

TEST_F(MissionTest, MusicFadesOverTwentyStepsAndFollowsTheMood)
{
    // The play list is global, and without an entry in it a fade does not touch the volume, so it
    // is filled here and emptied again for the last part.
    GetMissionVariables().MusicPlaylist.Clear();
    GetMissionVariables().MusicPlaylist.Add(GBaseString<char>("calm.ogg"));
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    // StartVolumeFade takes a target and a length in seconds, one second being 20 frames. It
    // already makes a step itself, so the count begins at 1. The bound of 100 ends the loop if the
    // volume never lands on exactly 1.0, which the comparison needs.
    mission.StartVolumeFade(1.0f, 1.0f);
    int32 steps = 1;
    while (mission.MusicVolume != 1.0f && steps < 100)
    {
        mission.UpdateMusicFade();
        ++steps;
    }
    // The step of the start, then 20 frames: the last lands on the target.
    EXPECT_EQ(steps, 21);
    EXPECT_EQ(mission.MusicFadeDuration, 0.0f);
    mission.StartVolumeFade(0.25f, 0.0f);
    EXPECT_EQ(mission.MusicVolume, 0.25f);

    // Calm after ten quiet seconds, from tension or combat.
    mission.MusicMood = 2;
    // With the counter at 0, nine calls of OnSecond leave the mood at 2 and the tenth brings it to
    // 0. The change also starts a fade towards 0.0.
    mission.SecondsSinceAttack = 0;
    for (int i = 0; i < 9; ++i)
        mission.OnSecond();
    EXPECT_EQ(mission.MusicMood, 2);
    mission.OnSecond();
    EXPECT_EQ(mission.MusicMood, 0);
    EXPECT_EQ(mission.MusicFadeTarget, 0.0f);

    GStreamBuffer saved;
    mission.MusicMood = 1;
    // Mood and volume are changed between saving and loading, so that a load that restores nothing
    // is noticed. The payload takes 28 bytes, and one of four is refused.
    mission.SaveMusic(saved);
    EXPECT_EQ(saved.GetSize(), 28u);
    mission.MusicMood = 0;
    mission.MusicVolume = 0.9f;
    saved.Rewind();
    ASSERT_TRUE(mission.LoadMusic(saved));
    EXPECT_EQ(mission.MusicMood, 1);
    EXPECT_NE(mission.MusicVolume, 0.9f);
    GStreamBuffer shortPayload;
    shortPayload.WriteU32(0);
    shortPayload.Rewind();
    EXPECT_FALSE(mission.LoadMusic(shortPayload));
    GetMissionVariables().MusicPlaylist.Clear();

    // Without a play list the moods still change but no volume does.
    Shown.Volumes.clear();
    mission.StartVolumeFade(1.0f, 1.0f);
    mission.OnSecond();
    EXPECT_TRUE(Shown.Volumes.empty());
}

// BuildSpeechPath takes faction, speaker, radio flag, event and variant; radio recordings lie in a
// folder of their own below the speaker's. Speaker 22, radio 2 and event 59 are the first values
// past their ranges, and a failure empties the path left by the call before.
TEST_F(MissionTest, SpeechTableAndPaths)
{
    struct Case
    {
        int32 Event;
        int32 Category;
        const char* Stem;
        int32 TimeOut;
    };
    for (const Case& c : std::vector<Case>{{0, 0, "FC_Idle", 5},
                                           {5, 2, "FC_EnemySpotted", 7},
                                           {13, 3, "Ready", 0},
                                           {27, 3, "Hotel", 1},
                                           {36, 4, "NewObjective", 5},
                                           {52, 4, "RepairsComplete", 5},
                                           {58, 5, "ConvoyUnderAttack", 5}})
    {
        EXPECT_EQ(GMission::GetSpeechEventType(c.Event), c.Category) << c.Event;
        EXPECT_STREQ(GMission::GetSpeechEventStr(c.Event), c.Stem) << c.Event;
        EXPECT_EQ(GMission::GetSpeechEventTimeOut(c.Event), c.TimeOut) << c.Event;
    }
    std::string path;
    ASSERT_TRUE(GMission::BuildSpeechPath(1, 2, 0, 13, 3, path));
    EXPECT_EQ(path, "sounds/speech/iraqi/Soldier/Ready_3.wav");
    ASSERT_TRUE(GMission::BuildSpeechPath(0, 21, 1, 17, 1, path));
    EXPECT_EQ(path, "sounds/speech/qzr/SupportGunner/radio/Attack_1.wav");
    EXPECT_FALSE(GMission::BuildSpeechPath(7, 0, 0, 0, 1, path));
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(GMission::BuildSpeechPath(0, 22, 0, 0, 1, path));
    EXPECT_FALSE(GMission::BuildSpeechPath(0, 0, 2, 0, 1, path));
    EXPECT_FALSE(GMission::BuildSpeechPath(0, 0, 0, 59, 1, path));
}

TEST_F(MissionTest, RecordingIndexCountsUnbrokenVariants)
{
    GMission& mission = MakeMission();
    // Paths are relative to the speech folder. Variants count up from 1 until a number is absent,
    // so 1, 2 and 4 make two, and a variant drawn from 1 to the count has its file. A name without
    // a number, such as Move_x, counts for nothing.
    mission.IndexSpeechRecordings({"iraqi/Narrator/NewObjective_1.wav", "iraqi/Narrator/NewObjective_2.wav",
                                   "iraqi/Narrator/NewObjective_4.wav", "qzr/Soldier/radio/Move_1.wav",
                                   "qzr/Soldier/Move_x.wav", "nowhere/Soldier/Move_1.wav", "radioclick_1.wav"});
    EXPECT_EQ(mission.GetVariantCount(1, 0, 0, 36), 2);
    EXPECT_EQ(mission.GetVariantCount(0, 2, 1, 15), 1);
    EXPECT_EQ(mission.GetVariantCount(0, 2, 0, 15), 0);
    EXPECT_EQ(mission.GetVariantCount(9, 0, 0, 0), 0);
}

// The same speaker's "Ready" said again and again turns into "Click" from
// its fifth repeat on, when the voice has a click; another event starts
// the count afresh.
TEST_F(MissionTest, RepeatedReadyBecomesClick)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    World().GetPlayer(0).Race = 0;
    // Says one event and returns the file name it was queued under, or an empty string when
    // nothing was queued. Moving the clock by 100 seconds first gets past the event's time-out,
    // and emptying the queue keeps the next call from seeing this line.
    auto said = [&](int32 event) {
        Shown.Clock += 100.0;
        mission.Speech(-1, event, false);
        const std::string path = mission.SpeechQueue.empty() ? "" : mission.SpeechQueue.back().Path;
        mission.SpeechQueue.clear();
        return path.substr(path.rfind('/') + 1);
    };
    mission.IndexSpeechRecordings({"iraqi/Narrator/Ready_1.wav", "iraqi/Narrator/Click_1.wav",
                                   "iraqi/Narrator/Move_1.wav"});
    std::vector<std::string> heard;
    // The first "Ready" is no repeat, so it and four repeats are spoken and the sixth call is the
    // first click.
    for (int32 i = 0; i < 7; ++i)
        heard.push_back(said(13));
    heard.push_back(said(15));
    heard.push_back(said(13));
    EXPECT_EQ(heard, (std::vector<std::string>{"Ready_1.wav", "Ready_1.wav", "Ready_1.wav", "Ready_1.wav",
                                               "Ready_1.wav", "Click_1.wav", "Click_1.wav", "Move_1.wav",
                                               "Ready_1.wav"}));
    // A voice without a click keeps saying "Ready".
    mission.IndexSpeechRecordings({"iraqi/Narrator/Ready_1.wav"});
    // Indexing again replaced the earlier recordings, the click among them. The count goes on from
    // the last "Ready", so these six calls pass the fifth repeat, where the click came in before.
    for (int32 i = 0; i < 6; ++i)
        EXPECT_EQ(said(13), "Ready_1.wav") << i;
}

// A synchronised line takes a number from the world's generator to choose its variant, and a
// machine without sound has to take it too; otherwise the peers' seeds would part after the first
// such line. Only the call with sound leaves an entry in the queue.
TEST_F(MissionTest, SynchronisedSpeechDrawsOneNumberWithOrWithoutSound)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    World().GetPlayer(0).Race = 0; // narrator of faction 1
    mission.IndexSpeechRecordings({"iraqi/Narrator/SquadLost_1.wav", "iraqi/Narrator/SquadLost_2.wav"});
    std::vector<int32> seeds;
    for (bool sound : {true, false})
    {
        Shown.Sound = sound;
        World().SetRandomSeed(7);
        EXPECT_EQ(mission.ScriptSpeech(28, -1, true), OK);
        seeds.push_back(World().GetRandomSeed());
    }
    EXPECT_EQ(seeds[0], seeds[1]);
    World().SetRandomSeed(7);
    const uint32 r = World().Random(0x8000);
    EXPECT_EQ(seeds[0], World().GetRandomSeed());
    ASSERT_EQ(mission.SpeechQueue.size(), 1u);
    // The draw r lies in 0..32767, and (r * 2) >> 15 scales it to 0 or 1, the 2 being the number
    // of recordings: 16383 gives variant 1 and 16384 gives variant 2.
    EXPECT_EQ(mission.SpeechQueue[0].Variant, int32((r * 2) >> 15) + 1);
    EXPECT_EQ(mission.SpeechQueue[0].Priority, 1);
    // The time-out keeps a repeat within its seconds quiet.
    Shown.Sound = true;
    EXPECT_EQ(mission.ScriptSpeech(28, -1, true), OK);
    EXPECT_EQ(mission.SpeechQueue.size(), 2u);
    mission.ScriptSpeech(36, -1, false);
    mission.ScriptSpeech(36, -1, false);
    EXPECT_EQ(mission.SpeechQueue.size(), 2u) << "no NewObjective recordings";
}

TEST_F(MissionTest, TheLogicsStrikeAndSatelliteCallsSpeakThroughTheMission)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    World().GetPlayer(0).Race = 0;
    Shown.Sound = true;
    std::vector<std::string> recordings;
    for (int32 event : {31, 32, 33})
        recordings.push_back(std::string("iraqi/Narrator/") + GMission::GetSpeechEventStr(event) + "_1.wav");
    mission.IndexSpeechRecordings(recordings);
    // What was said: queued or played at once, by its category.
    auto said = [&]() {
        std::vector<std::string> paths;
        for (const GSpeechQueueItem& item : mission.SpeechQueue)
            paths.push_back(item.Path);
        for (const auto& played : Shown.Played)
            paths.push_back(played.first);
        return paths;
    };
    // The mission hooks itself into the logic through these two callbacks, which have to be empty
    // again once it is destroyed. SupportSpeech passes an event number on, while SatelliteSpeech
    // takes none and speaks event 33.
    ASSERT_TRUE(bool(Logic->SupportSpeech));
    ASSERT_TRUE(bool(Logic->SatelliteSpeech));
    Logic->SupportSpeech(32);
    Logic->SupportSpeech(31);
    Logic->SatelliteSpeech();
    std::string expected[3];
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(GMission::BuildSpeechPath(1, 0, 0, i == 0 ? 32 : i == 1 ? 31 : 33, 1, expected[i]));
    std::vector<std::string> heard = said();
    std::sort(heard.begin(), heard.end());
    std::vector<std::string> wanted(std::begin(expected), std::end(expected));
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(heard, wanted);
    // Race 0 speaks with the narrator of faction 1. Without the mission the
    // logic calls nobody.
    Mission.reset();
    EXPECT_FALSE(bool(Logic->SupportSpeech));
    EXPECT_FALSE(bool(Logic->SatelliteSpeech));
}
} // namespace

namespace
{
GSpeechQueueItem Queued(const char* path, int32 priority, float time, int32 radio = 0, int32 event = 28)
{
    GSpeechQueueItem item;
    item.Path = path;
    item.Priority = priority;
    item.Time = time;
    item.Radio = radio;
    item.Event = event;
    return item;
}

TEST_F(MissionTest, SpeechQueuePlaysByPriorityAgeAndRadioAndDropsWaitingAcknowledgements)
{
    GMission& mission = MakeMission();
    for (const char* path : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "ack1.wav", "ack2.wav"})
        Shown.Lengths[path] = 2.0f;
    // b.wav and c.wav share the highest priority, 2, and c.wav has the earlier time, 4 against 9.
    // Playing it leaves a.wav and b.wav waiting; ack1.wav has priority 0 and is dropped although
    // its time is the earliest.
    mission.SpeechQueue = {Queued("a.wav", 1, 5.0f), Queued("b.wav", 2, 9.0f), Queued("c.wav", 2, 4.0f),
                           Queued("ack1.wav", 0, 1.0f)};
    mission.RefreshSpeechQueue();
    // The highest priority, the earlier of two; the acknowledgement that
    // could not play is dropped, the rest wait.
    ASSERT_EQ(Shown.Played.size(), 1u);
    EXPECT_EQ(Shown.Played[0], (std::pair<std::string, int32>{"c.wav", 2}));
    EXPECT_EQ(mission.SpeechQueue.size(), 2u);
    // Busy for the line's two seconds.
    Shown.Clock += 1.0;
    mission.RefreshSpeechQueue();
    EXPECT_EQ(Shown.Played.size(), 1u);
    // One second into a two-second line nothing new started; at exactly two seconds the next one
    // may play.
    Shown.Clock += 1.0;
    mission.RefreshSpeechQueue();
    EXPECT_EQ(Shown.Played.back().first, "b.wav");

    // Among acknowledgements of equal speakers a radio line wins.
    Shown.Clock += 10.0;
    // Radio outranks age: ack2.wav has the later time and still wins, and the loser is dropped,
    // which leaves the queue empty.
    mission.SpeechQueue = {Queued("ack1.wav", 0, 1.0f), Queued("ack2.wav", 0, 2.0f, 1)};
    mission.RefreshSpeechQueue();
    EXPECT_EQ(Shown.Played.back().first, "ack2.wav");
    EXPECT_TRUE(mission.SpeechQueue.empty());

    // A line whose file does not load is dropped at once.
    Shown.Clock += 10.0;
    const size_t played = Shown.Played.size();
    mission.SpeechQueue = {Queued("missing.wav", 1, 1.0f)};
    mission.RefreshSpeechQueue();
    EXPECT_EQ(Shown.Played.size(), played);
    EXPECT_TRUE(mission.SpeechQueue.empty());
}

TEST_F(MissionTest, RadioOrdersClickOrCrackleFromTheSeededGenerator)
{
    GMission& mission = MakeMission();
    Shown.Lengths["sounds/speech/radioclick_1.wav"] = 0.2f;
    Shown.Lengths["sounds/speech/noiseclick_1.wav"] = 0.5f;
    Shown.Lengths["sounds/speech/noiseclick_2.wav"] = 0.7f;
    Shown.Lengths["move.wav"] = 1.0f;
    // What a run of 200 orders plays depends only on the generator's seed.
    auto run = [&](uint32 seed) {
        Shown.Seed = seed;
        Shown.Played.clear();
        for (int i = 0; i < 200; ++i)
        {
            // Ten seconds are longer than the sounds given above, so each order finds the previous
            // one finished and is handled at once.
            Shown.Clock += 10.0;
            mission.SpeechQueue = {Queued("move.wav", 0, 0.0f, 1, 15)};
            mission.RefreshSpeechQueue();
        }
        return Shown.Played;
    };
    const auto first = run(5);
    EXPECT_EQ(first, run(5));
    size_t clicks = 0, noise = 0, speech = 0;
    for (const auto& [path, group] : first)
    {
        EXPECT_EQ(group, 2);
        // A click is played in addition to the order and a crackle in its place, so orders and
        // crackles add up to 200 while clicks stay out of the sum. 60% of 200 is 120, and the
        // bounds of 90 and 150 leave room on both sides.
        clicks += path == "sounds/speech/radioclick_1.wav";
        noise += path.find("noiseclick") != std::string::npos;
        speech += path == "move.wav";
    }
    // About 60% clicks, a few crackles instead of the order, the rest plain.
    EXPECT_GT(clicks, 90u);
    EXPECT_LT(clicks, 150u);
    EXPECT_GE(noise, 1u);
    EXPECT_EQ(speech + noise, 200u);
}
} // namespace

namespace
{
TEST_F(MissionTest, RecordingsOnDiskAreIndexedAndObjectivesAreAnnouncedBySpeech)
{
    // The files have to exist before MakeMission, which indexes the folder itself;
    // IndexSpeechRecordings is not called here. Four bytes of content are enough for a file to be
    // counted, so the names decide.
    for (const char* name : {"NewObjective_1.wav", "NewObjective_2.wav", "radio/Move_1.wav"})
    {
        const std::string path = Dir / (std::string("sounds/speech/iraqi/Narrator/") + name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "RIFF";
    }
    GMission& mission = MakeMission();
    EXPECT_EQ(mission.GetVariantCount(1, 0, 0, 36), 2);
    EXPECT_EQ(mission.GetVariantCount(1, 0, 1, 15), 1);
    World().SetLocalPlayer(0);
    World().GetPlayer(0).Race = 0;
    const int32 objective = AddObjective(0);
    ASSERT_EQ(mission.ActivateObjective(objective, false), OK);
    ASSERT_EQ(mission.SpeechQueue.size(), 1u);
    EXPECT_EQ(mission.SpeechQueue[0].Path.rfind("sounds/speech/iraqi/Narrator/NewObjective_", 0), 0u);
    EXPECT_EQ(mission.SpeechQueue[0].Priority, 1);
}
} // namespace
