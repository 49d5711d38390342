// The objectives a story mission gets from the game itself, checked in
// every logic frame: civilian casualties against the tolerance, and the
// heroes who must live (the objective's title holds the hero's unit).

#include "MissionTestSupport.h"
#include "../units/FakeUnitPrototypes.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Unit.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"

namespace
{
class CampaignObjectivesTest : public MissionTest
{
protected:
    void Started() override
    {
        MissionTest::Started();
        SetUnitPrototypes(&Prototypes);
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        Tolerance = GetGameVariables().CivilTolerance;
        GetGameVariables().CivilTolerance = 3;
    }
    void TearDown() override
    {
        ReplaceCurrentCampaign(nullptr);
        Mission.reset();
        Logic.reset();
        SetUnitPrototypes(nullptr);
        GetGameVariables().CivilTolerance = Tolerance;
        MissionTest::TearDown();
    }
    // A mission of team 1 run by the given campaign.
    void Start(GCampaign* campaign)
    {
        ReplaceCurrentCampaign(campaign);
        LoadMissionTable({{"KEY_Civ_Description", "Killed %s of %s"}});
        MakeMission();
        World().GetPlayer(0).Team = 1;
    }
    GUnit& Rifleman(int32 player)
    {
        GAUnit descriptor;
        descriptor.Name = "units/Rifleman.unit";
        descriptor.Pos = GPoint2(4.0f, 4.0f);
        descriptor.Player = player;
        return *World().GetUnit(World().CreateUnit(descriptor));
    }
    // A key figure of the roster whose unit is the given one.
    static void AddKeyFigure(GSinglePlayerData& roster, int32 unit, bool active = true)
    {
        GHeroInfo& hero = roster.HeroRoster[roster.HeroRoster.Add(GHeroInfo())];
        hero.KeyFigure = true;
        hero.Active = active;
        hero.ActiveIndex = unit;
    }
    int32 HeroObjective(int32 unit, int32 status)
    {
        const int32 index = AddObjective(3, 0, status);
        World().Objectives[index].ShortName = std::to_string(unit).c_str();
        return index;
    }
    void Frame()
    {
        Mission->ObjectivesChanged = 0;
        Logic->RefreshLogic();
    }

    FakePrototypes Prototypes;
    int32 Tolerance = 0;
};

TEST_F(CampaignObjectivesTest, CiviliansObjectiveCountsAndFailsOnePastTheTolerance)
{
    Start(new GSinglePlayerCampaign("maps/a.map"));
    const int32 civilians = AddObjective(4, 0, 1);
    const int32 waiting = AddObjective(4, 0, 0);
    struct Case
    {
        int32 Killed;
        const char* Text;
        int32 Status;
    };
    const Case cases[] = {{0, "Killed 0 of 3", 1}, {3, "Killed 3 of 3", 1}, {4, "Killed 4 of 3", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Killed);
        Logic->CiviliansKilled = c.Killed;
        Frame();
        EXPECT_EQ(Narrow(World().Objectives[civilians].LocalizedDescription), c.Text);
        EXPECT_EQ(World().Objectives[civilians].Status, c.Status);
        EXPECT_EQ(Mission->ObjectivesChanged, 1);
    }
    // The failure lost the mission; an inactive one was never touched.
    EXPECT_EQ(World().GetPlayer(0).SlotState, 3);
    EXPECT_EQ(World().Objectives[waiting].Status, 0);
    EXPECT_TRUE(World().Objectives[waiting].LocalizedDescription.IsEmpty());
}

TEST_F(CampaignObjectivesTest, CiviliansCountOnlyInASinglePlayerCampaign)
{
    for (GCampaign* campaign : {static_cast<GCampaign*>(new GScenario("maps/a.map")),
                                static_cast<GCampaign*>(new GMultiplayerCampaign("maps/a.map")),
                                static_cast<GCampaign*>(nullptr)})
    {
        Mission.reset();
        Logic.reset();
        Start(campaign);
        const int32 civilians = AddObjective(4, 0, 1);
        Logic->CiviliansKilled = 10;
        Frame();
        EXPECT_EQ(World().Objectives[civilians].Status, 1);
        EXPECT_EQ(Mission->ObjectivesChanged, 0);
        World().Objectives.Remove(civilians);
    }
}

TEST_F(CampaignObjectivesTest, HeroObjectivesFollowTheUnitsOwnerAndFailWhenItIsGone)
{
    auto* scenario = new GScenario("maps/a.map");
    Start(scenario);
    GUnit& own = Rifleman(0);
    GUnit& taken = Rifleman(0);
    GUnit& dying = Rifleman(0);
    GUnit& removed = Rifleman(0);
    GUnit& benched = Rifleman(0);
    for (GUnit* unit : {&own, &taken, &dying, &removed})
        AddKeyFigure(*scenario, unit->WorldIdx);
    AddKeyFigure(*scenario, benched.WorldIdx, false);
    const int32 ownObjective = HeroObjective(own.WorldIdx, 0);
    const int32 takenObjective = HeroObjective(taken.WorldIdx, 1);
    const int32 dyingObjective = HeroObjective(dying.WorldIdx, 1);
    const int32 removedObjective = HeroObjective(removed.WorldIdx, 1);
    const int32 benchedObjective = HeroObjective(benched.WorldIdx, 1);
    // Titles that are no index never match a hero.
    const int32 wordTitle = AddObjective(3, 0, 1);
    World().Objectives[wordTitle].ShortName = "Title";
    const int32 emptyTitle = AddObjective(3, 0, 1);
    World().Objectives[emptyTitle].ShortName = "";
    const int32 trailing = AddObjective(3, 0, 1);
    World().Objectives[trailing].ShortName = (std::to_string(own.WorldIdx) + "x").c_str();

    taken.Player = 1;
    dying.Dying = true;
    World().RemoveUnit(removed.WorldIdx);
    Frame();
    struct Case
    {
        const char* What;
        int32 Objective;
        int32 Status;
    };
    const Case cases[] = {
        {"own unit: activated", ownObjective, 1},
        {"taken by another player: deactivated, not failed", takenObjective, 0},
        {"dying: failed", dyingObjective, 3},
        {"slot free: failed", removedObjective, 3},
        {"hero not in this map: untouched", benchedObjective, 1},
        {"title no index", wordTitle, 1},
        {"empty title", emptyTitle, 1},
        {"index with more after it", trailing, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(World().Objectives[c.Objective].Status, c.Status) << c.What;
    EXPECT_EQ(Mission->ObjectivesChanged, 1);
}

// The implicit objectives are made in the logic frame that starts the
// mission (past frame 20), once: the civilians' count in a single-player
// campaign and a must-live objective per active key figure. A world
// without them again (a saved game loaded over a fresh map) gets them back
// in its next frame, at the same indices and states.
TEST_F(CampaignObjectivesTest, ImplicitObjectivesAreMadeOnceTheMissionStarts)
{
    auto* campaign = new GSinglePlayerCampaign("maps/a.map");
    ReplaceCurrentCampaign(campaign);
    LoadMissionTable({{"KEY_Civ_Condition", "Spare the civilians"},
                      {"KEY_Civ_Description", "Killed %s of %s"},
                      {"KEY_Hero_Anna", "Anna"},
                      {"KEY_HeroMustLive", "%s must live"}});
    MakeMission();
    World().GetPlayer(0).Team = 1;
    const int32 authored = AddObjective(0);
    GUnit& anna = Rifleman(0);
    GUnit& benched = Rifleman(0);
    AddKeyFigure(*campaign, anna.WorldIdx);
    campaign->HeroRoster[0].Hero.HeroName = GBaseString<GWChar>(u"KEY_Hero_Anna");
    AddKeyFigure(*campaign, benched.WorldIdx, false);
    // An active hero who is no key figure gets none.
    GHeroInfo& ordinary = campaign->HeroRoster[campaign->HeroRoster.Add(GHeroInfo())];
    ordinary.Active = true;
    ordinary.ActiveIndex = benched.WorldIdx;

    while (Logic->GetFrame() <= 20)
    {
        Frame();
        ASSERT_EQ(World().Objectives.GetUsedCount(), 1) << Logic->GetFrame();
    }
    Frame();
    ASSERT_EQ(World().Objectives.GetUsedCount(), 3);
    const GWObjective& civilians = World().Objectives[authored + 1];
    EXPECT_EQ(civilians.Type, 4);
    EXPECT_EQ(civilians.Status, 1);
    EXPECT_EQ(Narrow(civilians.LocalizedShortName), "Spare the civilians");
    EXPECT_EQ(Narrow(civilians.LocalizedDescription), "Killed 0 of 3");
    const GWObjective& hero = World().Objectives[authored + 2];
    EXPECT_EQ(hero.Type, 3);
    EXPECT_EQ(std::string(hero.ShortName.CStr()), std::to_string(anna.WorldIdx));
    EXPECT_EQ(Narrow(hero.LocalizedShortName), "Anna must live");
    EXPECT_EQ(hero.Status, 1) << "the hero's own unit activates it in the same frame";
    EXPECT_EQ(Mission->ObjectivesChanged, 1);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(World().Objectives.GetUsedCount(), 3) << "made once";

    // The state hash holds each objective's index and status.
    auto state = [this] {
        std::vector<std::pair<int32, int32>> indexAndStatus;
        for (int i = World().Objectives.FindNextUsed(-1); i >= 0; i = World().Objectives.FindNextUsed(i))
            indexAndStatus.emplace_back(i, World().Objectives[i].Status);
        return indexAndStatus;
    };
    const auto made = state();
    // Gone as from a freshly loaded map (freed in the order that makes the
    // next additions take the same slots), then made again.
    World().Objectives.Remove(authored + 2);
    World().Objectives.Remove(authored + 1);
    Frame();
    EXPECT_EQ(state(), made);
    EXPECT_EQ(World().Objectives[authored + 2].Type, 3);
}

TEST_F(CampaignObjectivesTest, AScenarioGetsHeroObjectivesOnlyAndAMultiplayerGameNone)
{
    for (const bool scenario : {true, false})
    {
        Mission.reset();
        Logic.reset();
        GCampaign* campaign = scenario ? static_cast<GCampaign*>(new GScenario("maps/a.map"))
                                       : static_cast<GCampaign*>(new GMultiplayerCampaign("maps/a.map"));
        Start(campaign);
        GUnit& hero = Rifleman(0);
        if (scenario)
            AddKeyFigure(*static_cast<GScenario*>(campaign), hero.WorldIdx);
        while (Logic->GetFrame() <= 21)
            Frame();
        std::vector<int32> types;
        for (int i = World().Objectives.FindNextUsed(-1); i >= 0; i = World().Objectives.FindNextUsed(i))
            types.push_back(World().Objectives[i].Type);
        EXPECT_EQ(types, scenario ? std::vector<int32>{3} : std::vector<int32>{}) << scenario;
        World().RemoveUnit(hero.WorldIdx);
        while (World().Objectives.FindNextUsed(-1) >= 0)
            World().Objectives.Remove(World().Objectives.FindNextUsed(-1));
    }
}

// The host's latency command reaches every machine's message log, in
// milliseconds: two logic frames of 50 ms per network frame.
TEST_F(MissionTest, LatencyCommandShowsTheLatencyInMilliseconds)
{
    LoadMissionTable({{"KEY_Msg_SettingNetworkLatency", "Latency %s ms"}});
    GLocalFrameExchange exchange(0);
    exchange.SetLatency(0);
    MakeMission(&exchange);
    Logic->CmdSetNetworkLatency(4);
    Logic->Update(50000);
    EXPECT_EQ(exchange.GetLatency(), 4);
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Latency 400 ms");
}

// A participant whose machine is gone is taken out of the game and named
// once in the message log; he no longer counts as a participant.
TEST_F(MissionTest, APlayerWhoLeavesIsNamedInTheMessageLog)
{
    LoadMissionTable({{"KEY_Msg_PlayerLeftTheGame", "%s has left the game."}});
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.SetLatency(0);
    MakeMission(&exchange);
    World().GetPlayer(1).Name = u"Ann";
    World().GetPlayer(1).Participant = 1;
    Logic->Update(50000);
    EXPECT_TRUE(Lines().empty());
    exchange.Disconnect(1);
    Logic->Update(50000);
    Logic->Update(50000);
    EXPECT_EQ(Logic->Present[1], 0);
    EXPECT_EQ(World().GetPlayer(1).Participant, 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Ann has left the game."});
}
} // namespace
