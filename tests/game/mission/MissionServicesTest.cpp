// The script services: switches, money, supports, texts, dialog entries,
// members of the world's objects and the mission actions.

#include <algorithm>

#include "MissionTestSupport.h"
#include "game/script/ScriptProject.h"
#include "game/world/base/CombatLogic.h"

using namespace Script;

namespace
{
// SetCheat takes a kind, a switch and a player: kind 0 gives money, kind 1 turns on one-shot kills
// and kind 2 the shield. GiveMoney multiplies its amount by the player's IncomeFactor, rounds it
// and, for the local player, writes the result to the message log.
TEST_F(MissionTest, CheatsAndMoneyFollowThePlayerAndTheRating)
{
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    EXPECT_EQ(mission.SetCheat(0, true, 11), OK);
    EXPECT_EQ(World().GetPlayer(11).Money, 1000);
    // Player 11 was accepted just above, so 12 and -1 are the nearest values outside the range.
    // Kind 3 is refused as well, the kinds ending at 2.
    EXPECT_EQ(mission.SetCheat(0, true, 12), PARAM_Fail_InvalidValue);
    EXPECT_EQ(mission.SetCheat(0, true, -1), PARAM_Fail_InvalidValue);
    EXPECT_EQ(mission.SetCheat(3, true, 1), PARAM_Fail_InvalidValue);
    EXPECT_EQ(mission.SetCheat(2, true, 4), OK);
    EXPECT_EQ(mission.Shield[4], 1);
    // The damage code asks them through the game logic's combat services.
    EXPECT_EQ(mission.SetCheat(1, true, 5), OK);
    GICombatLogic& combat = GetCombatLogic();
    EXPECT_TRUE(combat.IsShieldOn(4));
    EXPECT_FALSE(combat.IsShieldOn(5));
    EXPECT_TRUE(combat.IsOneShotKillOn(5));
    EXPECT_FALSE(combat.IsOneShotKillOn(4));
    // A player number outside the range answers false, at -1 as at kPlayerCount, so callers can
    // ask without a range check of their own.
    EXPECT_FALSE(combat.IsShieldOn(-1));
    EXPECT_FALSE(combat.IsOneShotKillOn(GGameLogic::kPlayerCount));
    EXPECT_EQ(mission.SetCheat(2, false, 4), OK);
    EXPECT_FALSE(combat.IsShieldOn(4));

    // Money and Given are the balance and TotalGiven after one call, both starting from zero. In
    // the last row 0.5 x -3 = -1.5 rounds to -2: the balance becomes -2, TotalGiven rises by 2 and
    // the log shows the amount without its sign. The gifts leave TotalGiven at 0.
    struct Case
    {
        float Rating;
        int32 Amount;
        int32 Money;
        int32 Given;
        std::vector<std::string> Lines;
    };
    const std::vector<Case> cases = {
        {0.5f, 1, 0, 0, {}},                                            // 0.5 rounds to 0: nothing shown
        {0.5f, 3, 2, 0, {"KEY_Msg_GrantedReward", "$ 2 K"}},     // 1.5 rounds to 2
        {1.25f, 100, 125, 0, {"KEY_Msg_GrantedReward", "$ 125 K"}},
        {0.5f, -3, -2, 2, {"KEY_Msg_PayPenalty", "$ 2 K"}},      // a penalty may go below 0
    };
    for (const Case& c : cases)
    {
        GPlayer& player = World().GetPlayer(0);
        player.Money = 0;
        player.TotalGiven = 0;
        player.IncomeFactor = c.Rating;
        mission.ClearMessageLog();
        EXPECT_EQ(mission.GiveMoney(0, c.Amount), OK) << c.Amount;
        EXPECT_EQ(player.Money, c.Money) << c.Amount;
        EXPECT_EQ(player.TotalGiven, c.Given) << c.Amount;
        std::vector<std::string> lines = Lines();
        // The empty key's translation (normally empty) adds no line.
        if (lines.size() == 3 && lines[2].empty())
            lines.pop_back();
        EXPECT_EQ(lines, c.Lines) << c.Amount;
    }
    EXPECT_EQ(mission.GiveMoney(12, 5), PARAM_Fail_InvalidVariableIndex);
    EXPECT_EQ(mission.GiveMoney(-1, 5), PARAM_Fail_InvalidVariableIndex);
    // Money for another player shows nothing here.
    mission.ClearMessageLog();
    EXPECT_EQ(mission.GiveMoney(3, 10), OK);
    EXPECT_TRUE(mission.MessageLines.empty());
}

// Names are compared without regard to case. Allowing "tank" after "Tank" adds nothing and keeps
// the first spelling, while denying "TANK" takes "Tank" out of the allowed list and stores the new
// spelling in the denied one. Kind 11 is refused by both setters.
TEST_F(MissionTest, SupportsKeepOneEntryPerNameAndMoveItBetweenLists)
{
    GMission& mission = MakeMission();
    EXPECT_EQ(mission.SetSupportUnitAllowed("Tank", 3, true), OK);
    EXPECT_EQ(mission.SetSupportUnitAllowed("tank", 3, true), OK);
    EXPECT_EQ(mission.SupportAllowed[3], std::vector<std::string>{"Tank"});
    EXPECT_EQ(mission.SetSupportUnitAllowed("TANK", 3, false), OK);
    EXPECT_TRUE(mission.SupportAllowed[3].empty());
    EXPECT_EQ(mission.SupportDenied[3], std::vector<std::string>{"TANK"});
    EXPECT_EQ(mission.SetSupportUnitAllowed("Tank", 11, true), PARAM_Fail_InvalidValue);
    EXPECT_EQ(mission.SetSupportEnabled(11, false), PARAM_Fail_InvalidValue);
    EXPECT_EQ(mission.SetSupportEnabled(3, false), OK);
    EXPECT_EQ(mission.SupportEnabled[3], 0);
    // Switching a whole kind off also drops its denied names: "TANK" was still listed before
    // SetSupportEnabled(3, false).
    EXPECT_TRUE(mission.SupportDenied[3].empty());
    mission.SetAllSupportsEnabled(true);
    for (uint8 enabled : mission.SupportEnabled)
        EXPECT_EQ(enabled, 1);
}

// FormatNumberOrTime reads a time as seconds, 95 = 1 x 60 + 35 giving 01:35, and holds it between
// 0 and 3599, so 4000 shows as 59:59. Without the time flag the number is written as it is, sign
// included.
TEST_F(MissionTest, NumbersAndTimesFillTheMissionText)
{
    LoadMissionTable({{"KEY_A_Timer", "Time left: %s"}, {"KEY_B_Two", "%s of %s"}, {"KEY_C_Plain", "Hold"}});
    GMission& mission = MakeMission();
    struct Case
    {
        int32 Number;
        bool AsTime;
        const char* Text;
    };
    for (const Case& c : std::vector<Case>{{95, true, "01:35"}, {-5, true, "00:00"}, {4000, true, "59:59"},
                                           {3599, true, "59:59"}, {-42, false, "-42"}, {7, false, "7"}})
        EXPECT_EQ(Narrow(GMission::FormatNumberOrTime(c.Number, c.AsTime)), c.Text) << c.Number;

    const int32 none = GMission::kNoNumber;
    // The numbers fill the %s marks from left to right. kNoNumber as the first of two leaves an
    // empty place, " of 4", instead of moving the 4 forward. Rows 3 and -1 lie outside the table
    // of three and leave the text empty.
    struct Row
    {
        int32 Row;
        int32 First, Second;
        int Result;
        const char* Text;
    };
    for (const Row& r : std::vector<Row>{{0, 95, none, OK, "Time left: 01:35"},
                                        {2, none, none, OK, "Hold"},
                                        {1, 3, 4, OK, "3 of 4"},
                                        {1, none, 4, OK, " of 4"},
                                        {3, none, none, PARAM_Fail_InvalidValue, ""},
                                        {-1, none, none, PARAM_Fail_InvalidValue, ""}})
    {
        GMissionText text;
        EXPECT_EQ(mission.FormatMissionText(r.Row, r.First, r.Row == 0, r.Second, false, text), r.Result) << r.Row;
        EXPECT_EQ(Narrow(text), r.Text) << r.Row;
    }
}

// PlayDialog fixes an entry's length in frames when it is queued. KEY_C_Mid would get 2 x 30 = 60
// from its text, so the expected 70 shows that a known voice length wins. Of the others, 2 x 2 = 4
// is raised to 40 and 2 x 100 = 200 is cut to 160.
TEST_F(MissionTest, DialogEntriesTakeTheirLengthFromVoiceOrText)
{
    LoadMissionTable({{"KEY_A_Short", "Hi"}, {"KEY_B_Long", std::string(100, 'a')}, {"KEY_C_Mid", std::string(30, 'b')}});
    GMission& mission = MakeMission();
    Shown.Lengths["sounds/dialog/KEY_C_Mid.wav"] = 2.5f;
    struct Case
    {
        bool Sound;
        int32 Row;
        uint32 Frames;
    };
    // Voice: (2.5 + 1) x 20, with or without a sound system (the length is
    // the file's, and the frames are lock-step state); text: twice the
    // characters clamped to 40..160.
    for (const Case& c : std::vector<Case>{{true, 2, 70}, {false, 2, 70}, {true, 0, 40}, {true, 1, 160}})
    {
        Shown.Sound = c.Sound;
        mission.DialogQueue.clear();
        ASSERT_EQ(mission.PlayDialog(c.Row, ""), OK);
        ASSERT_EQ(mission.DialogQueue.size(), 1u);
        EXPECT_EQ(mission.DialogQueue[0].Duration, c.Frames) << c.Row << " " << c.Sound;
        EXPECT_EQ(mission.DialogQueue[0].Remaining, c.Frames);
    }
    EXPECT_EQ(mission.DialogQueue[0].Sound, "sounds/dialog/KEY_B_Long.wav");
    EXPECT_EQ(mission.PlayDialog(3, ""), PARAM_Fail_InvalidValue);
    EXPECT_EQ(mission.PlayDialog(0, "no such unit"), PARAM_Fail_InvalidValue);

    mission.DialogQueue.clear();
    // Pauses are given in milliseconds and held in frames of 50 ms. Zero succeeds without queueing
    // anything. 30 ms is less than a frame, so its Duration is 0 while its Wait is 1; 1000 ms
    // makes 20 frames, which DialogWaitMs turns back into 1000.
    EXPECT_EQ(mission.DialogPause(0), OK);
    EXPECT_TRUE(mission.DialogQueue.empty());
    EXPECT_EQ(mission.DialogPause(30), OK);
    EXPECT_EQ(mission.DialogPause(1000), OK);
    ASSERT_EQ(mission.DialogQueue.size(), 2u);
    EXPECT_EQ(mission.DialogQueue[0].Duration, 0u);
    EXPECT_EQ(mission.DialogQueue[0].Wait, 1);
    EXPECT_EQ(mission.DialogQueue[1].Duration, 20u);
    EXPECT_EQ(mission.DialogWaitMs(), 1000);
}

TEST_F(MissionTest, PeersWithDifferentLanguagesQueueDialogsOfTheSameLength)
{
    // With more than one machine the length comes from the text every peer
    // shares, never from the local voice or language.
    LoadMissionTable({{"KEY_Mid", std::string(30, 'b')}});
    GLocalFrameExchange exchange(0);
    // Handing over a frame exchange makes the logic a multiplayer one. The same voice length of
    // 2.5 seconds would give 70 frames in a single-player game, so the expected 60 = 2 x 30
    // characters can come only from the text.
    GMission& mission = MakeMission(&exchange);
    ASSERT_TRUE(Logic->IsMultiplayer());
    Shown.Lengths["sounds/dialog/KEY_Mid.wav"] = 2.5f;
    std::vector<uint32> durations;
    for (int language : {0, 3})
    {
        GLocalizer::Get().SetLanguage(language);
        mission.DialogQueue.clear();
        ASSERT_EQ(mission.PlayDialog(0, ""), OK);
        durations.push_back(mission.DialogQueue[0].Duration);
    }
    // The localizer is shared by the whole program, so language 0 is put back for the tests that
    // follow.
    GLocalizer::Get().SetLanguage(0);
    EXPECT_EQ(durations, (std::vector<uint32>{60, 60}));
}

TEST_F(MissionTest, MembersOfObjectivesAndSectors)
{
    GMission& mission = MakeMission();
    const int32 objective = AddObjective(0, 0, 3);
    const int32 sector = World().Sectors.Add();
    struct Case
    {
        uint32 Type;
        int32 Index, Member;
        int Result;
        int32 Data;
    };
    // A missing object gives the error of its own type, an existing one with an unknown member
    // gives InvalidMemberIndex. No location or path has been added yet, so even index 0 is missing
    // there.
    const std::vector<Case> cases = {
        {VT_Objective, objective, 0, OK, 0},   {VT_Objective, objective, 2, OK, 1},
        {VT_Objective, objective, 4, OK, 1},   {VT_Objective, objective, 5, PARAM_Fail_InvalidMemberIndex, 0},
        {VT_Objective, 9, 0, PARAM_Fail_InvalidObjectiveIndex, 0},
        {VT_Sector, sector, 0, OK, 1},         {VT_Sector, sector, 3, PARAM_Fail_InvalidMemberIndex, 0},
        {VT_Sector, 7, 0, PARAM_Fail_InvalidSectorIndex, 0},
        {VT_Location, 0, 0, PARAM_Fail_InvalidLocationIndex, 0},
        {VT_Path, 0, 0, PARAM_Fail_InvalidPathIndex, 0},
        {VT_Unit, 5, 3, PARAM_Fail_InvalidUnitIndex, 0},
        {VT_Player, 1, 0, Fail_NotImplemented, 0},
    };
    for (const Case& c : cases)
    {
        sValue value;
        EXPECT_EQ(mission.GetMember(c.Type, c.Index, c.Member, value), c.Result) << c.Type << "." << c.Member;
        if (c.Result == OK)
        {
            EXPECT_EQ(value, sValue::Make(VT_Bool, c.Data)) << c.Type << "." << c.Member;
        }
    }
    // A random point of a location draws from the lock-step generator.
    const int32 location = World().Locations.Add();
    World().SetRandomSeed(5);
    sValue point;
    ASSERT_EQ(mission.GetMember(VT_Location, location, 1, point), OK);
    EXPECT_EQ(point.Type, uint32(VT_Point));
    // Reading member 1 moves the world's seed, so the read has a side effect: the peers have to
    // make it at the same point, or their generators part.
    EXPECT_NE(World().GetRandomSeed(), 5);
    EXPECT_EQ(mission.GetMember(VT_Location, location, 2, point), PARAM_Fail_InvalidMemberIndex);
    // Refusals differ by reason: writing a location is not implemented, the objective's member is
    // read-only, and a sector's member 0 does not take a VT_Int. The accepted write sets member 1,
    // after which member 0 reads 0 where the table above had 1, so the two show one switch from
    // opposite sides.
    EXPECT_EQ(mission.SetMember(VT_Location, location, 0, point), Fail_NotImplemented);
    EXPECT_EQ(mission.SetMember(VT_Objective, objective, 1, sValue::Make(VT_Bool, 1)), MEMBER_Fail_ReadOnly);
    EXPECT_EQ(mission.SetMember(VT_Sector, sector, 0, sValue::Make(VT_Int, 0)), PARAM_Fail_InvalidValueType);
    EXPECT_EQ(mission.SetMember(VT_Sector, sector, 1, sValue::Make(VT_Bool, 1)), OK);
    sValue enabled;
    ASSERT_EQ(mission.GetMember(VT_Sector, sector, 0, enabled), OK);
    EXPECT_EQ(enabled.Data, 0);
}

TEST_F(MissionTest, ActionsResolveTheirParametersAndReportFailures)
{
    LoadMissionTable({{"KEY_Hello", "Hello %s"}});
    GMission& mission = MakeMission();
    World().SetLocalPlayer(0);
    const int32 objective = AddObjective(1);
    const int32 money = World().GetPlayer(0).Money;
    cProject& project = Logic->GetScript();
    cTrigger trigger;
    sContext context{&project, &trigger};
    auto param = [](uint32 type, int32 data) {
        sParameter p;
        p.Source = 1;
        p.Value = sValue::Make(type, data);
        return p;
    };
    auto act = [](uint32 opcode, std::vector<sParameter> params) {
        cAction action;
        action.Opcode = opcode;
        action.Params = std::move(params);
        return action;
    };
    struct Case
    {
        const char* What;
        cAction Action;
        int Result;
    };
    // The cases run in order on one mission, and the checks after the loop rely on their combined
    // effects. Opcode 78 manages with its first parameter alone but not with none. In opcode 127
    // the VT_Int fills the %s of row 0, giving "Hello 7", while row 4 does not exist.
    const std::vector<Case> cases = {
        {"activate with one parameter", act(78, {param(VT_Objective, objective)}), OK},
        {"activate a missing objective", act(78, {param(VT_Objective, 5)}), PARAM_Fail_InvalidObjectiveIndex},
        {"activate without parameters", act(78, {}), PARAM_Fail_InvalidValue},
        {"message line", act(127, {param(VT_MissionText, 0), param(VT_Int, 7)}), OK},
        {"message of a bad row", act(127, {param(VT_MissionText, 4)}), PARAM_Fail_InvalidValue},
        {"speech event 59", act(163, {param(VT_Int, 59)}), PARAM_Fail_InvalidValue},
        {"speech event -1", act(163, {param(VT_Int, -1)}), PARAM_Fail_InvalidValue},
        {"speech by a missing unit", act(163, {param(VT_Int, 13), param(VT_Unit, 40)}), PARAM_Fail_InvalidUnitIndex},
        {"support kind 11", act(131, {param(VT_Int, 11), param(VT_Bool, 1)}), PARAM_Fail_InvalidValue},
        {"dialog speaker outside the names", act(125, {param(VT_MissionText, 0), param(VT_Int, 3)}),
         PARAM_Fail_InvalidUnitTypeIndex},
        {"penalty", act(103, {param(VT_Int, 3), param(VT_Player, 0)}), OK},
        {"cheat for player 12", act(100, {param(VT_Int, 0), param(VT_Bool, 1), param(VT_Player, 12)}),
         PARAM_Fail_InvalidValue},
        {"no-op", act(137, {param(VT_Int, 1), param(VT_Int, 2)}), OK},
        {"objective messages off", act(160, {param(VT_Bool, 0)}), OK},
        {"an opcode no service knows", act(250, {param(VT_Int, 0), param(VT_Int, 0)}), Fail_NotImplemented},
    };
    // ExecuteAction answers COND_OK_True where the table says OK and hands an error on unchanged,
    // so the expected value is translated for the successful cases only.
    for (const Case& c : cases)
        EXPECT_EQ(mission.ExecuteAction(context, c.Action), c.Result == OK ? int(COND_OK_True) : c.Result) << c.What;
    EXPECT_EQ(World().Objectives[objective].Status, 1);
    EXPECT_EQ(World().GetPlayer(0).Money, money - 3);
    EXPECT_EQ(mission.ShowObjectiveMessages, 0);
    std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Hello 7"), lines.end());
}
} // namespace
