// Campaign objects, hero ranks, the campaign state a map meets, the
// next-map save, the mission settings' defaults and the auto-save.

#include "SaveGameTestSupport.h"

#include <filesystem>

#include "../units/FakeUnitPrototypes.h"
#include "core/dstruct/RTTI.h"
#include "game/entities/Descriptors.h"
#include "game/entities/EntityArchive.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/HeroPlacement.h"
#include "game/world/map/MissionVariables.h"

namespace
{
// Only the two names are set here; every other field keeps its default, and callers such as
// entry() fill in XP and flags afterwards.
GHeroInfo PoolHero(const char* unit, const char16_t* name)
{
    GHeroInfo hero;
    hero.Hero.UnitName = unit;
    hero.Hero.HeroName = GBaseString<GWChar>(name);
    return hero;
}

// This is the form in which a map names its heroes. The rank matters when the map's hero is new to
// the roster, since its starting XP is chosen by it.
GHeroBaseInfo Base(const char* unit, const char16_t* name, int32 rank = 0)
{
    GHeroBaseInfo hero;
    hero.UnitName = unit;
    hero.HeroName = GBaseString<GWChar>(name);
    hero.Rank = rank;
    return hero;
}

// Stands in for the code that puts a hero on a map unit. It hands back the index it was given, so
// the unit stays the same one, and keeps the calls in order for the test to compare.
struct RecordingPlacement : GIHeroPlacement
{
    std::vector<std::pair<int32, std::string>> Calls;
    int32 PlaceHeroUnit(GWorld&, int32 unitIndex, const GHeroInfo& hero, bool) override
    {
        // The hero name is a wide string; it is narrowed so that a test can compare the call with
        // a plain std::string.
        Calls.emplace_back(unitIndex, GBaseString<char>(hero.Hero.HeroName).CStr());
        return unitIndex;
    }
};
} // namespace

class CampaignTest : public SaveGameTest
{
protected:
    // The base set-up runs first, then the fakes are registered through global setters and the
    // global variables get known values.
    void Started() override
    {
        SaveGameTest::Started();
        SetUnitPrototypes(&Prototypes);
        SetHeroPlacement(&Placement);
        // The mission variables are global, so they are reset here and again in TearDown; heroes
        // or playlists added by one test would otherwise reach the next.
        GetMissionVariables() = GMissionVariables();
        // A tree of three branches of four skills: nine count.
        GPInfantryUnit& ranger = Prototypes.Add<GPInfantryUnit>("units/ranger.unit");
        // Add returns the new branch's index, which is used at once to reach it. The fourth skill
        // of each branch is there to show that it is left out: 3 branches x 3 skills = 9.
        for (int b = 0; b < 3; ++b)
            ranger.Skills.Branches[ranger.Skills.Branches.Add(GSkillTreeBranch())].Skills.Clear(4);
        // A tree of one branch of two skills.
        GPInfantryUnit& scout = Prototypes.Add<GPInfantryUnit>("units/scout.unit");
        // With only two skills in the whole tree, knowing both already gives the top rank.
        scout.Skills.Branches[scout.Skills.Branches.Add(GSkillTreeBranch())].Skills.Clear(2);
        // The tank has no skill tree and is not infantry. The rank test needs the first property,
        // the hidden hero test the second.
        Prototypes.Add<GPVehicleUnit>("units/tank.unit");
        // The three thresholds differ, so an XP value in a result shows which one it was taken
        // from.
        GetGameVariables().XpLevel_4 = 500;
        GetGameVariables().HeroXpLevel_1 = 1000;
        GetGameVariables().HeroXpLevel_2 = 2000;
    }
    // The fakes are members of the fixture, so the global pointers to them must be cleared before
    // the fixture is destroyed.
    void TearDown() override
    {
        SaveGameTest::TearDown();
        GetMissionVariables() = GMissionVariables();
        SetHeroPlacement(nullptr);
        SetUnitPrototypes(nullptr);
    }
    // The script ID is set on the finished unit, because the descriptor here carries only name and
    // position. Units share one position, so tests must tell them apart by index.
    int32 CreateUnit(const char* name, const char* scriptId)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(20.0f, 20.0f);
        const int32 index = World().CreateUnit(descriptor);
        World().GetUnit(index)->ScriptID = scriptId;
        return index;
    }

    // Owned by the fixture; the globals only point to these two between Started and TearDown.
    FakePrototypes Prototypes;
    RecordingPlacement Placement;
};

// From a pool of three a scenario takes a single hero, a single-player campaign takes the three of
// them, the unnamed one included, and a multiplayer campaign has no roster at all, so GetRoster
// returns null.
TEST_F(CampaignTest, NewCampaignsTakeTheirRosterFromThePool)
{
    // A reference to the global pool: the heroes must be added before the campaigns are
    // constructed, as the constructors read it.
    GArray<GHeroInfo>& pool = GetGameVariables().HeroPool;
    pool.Add(PoolHero("units/ranger.unit", u"KEY_Kestrel"));
    pool.Add(PoolHero("units/ranger.unit", u""));
    pool.Add(PoolHero("units/scout.unit", u"KEY_Wren"));
    GScenario scenario("maps/s.map");
    ASSERT_EQ(scenario.HeroRoster.GetCount(), 1);
    EXPECT_STREQ(scenario.HeroRoster[0].Hero.UnitName.CStr(), "units/ranger.unit");
    GSinglePlayerCampaign campaign("maps/c.map");
    EXPECT_EQ(campaign.HeroRoster.GetCount(), 3);
    GMultiplayerCampaign multiplayer("maps/m.map");
    EXPECT_EQ(multiplayer.GetRoster(), nullptr);
    // The casts give the list one element type; three different pointer types would not let the
    // loop deduce it.
    for (const GCampaign* made : {static_cast<const GCampaign*>(&scenario), static_cast<const GCampaign*>(&campaign),
                                  static_cast<const GCampaign*>(&multiplayer)})
    {
        EXPECT_EQ(made->MapState, 0);
        EXPECT_EQ(made->Difficulty, 1);
    }
    EXPECT_EQ(scenario.Kind, 0);
    EXPECT_EQ(campaign.Kind, 1);
    EXPECT_EQ(multiplayer.Kind, 2);
    EXPECT_STREQ(campaign.GetName().CStr(), "maps/c.map");
    // A restart keeps the heroes the player had.
    scenario.CopyHeroes(campaign);
    // The scenario's own hero is replaced, not added to: 3 heroes, not 4.
    EXPECT_EQ(scenario.HeroRoster.GetCount(), 3);
}

TEST_F(CampaignTest, MapStateFollowsTheMission)
{
    struct Case
    {
        int32 before, result, after;
    };
    // From state 1, results 0 and 1 lead to states 2 and 3, while the unknown results 5 and -1
    // leave the state alone. The last case shows that result 1 counts even from state 0.
    for (const Case& c : {Case{1, 0, 2}, Case{1, 1, 3}, Case{1, 5, 1}, Case{2, -1, 2}, Case{0, 1, 3}})
    {
        GScenario scenario("maps/s.map");
        scenario.MapState = c.before;
        scenario.SetMissionResult(c.result);
        EXPECT_EQ(scenario.MapState, c.after) << c.before << " " << c.result;
    }
    GScenario scenario("maps/s.map");
    EXPECT_FALSE(scenario.IsMapStarted());
    scenario.StartCurrentMap();
    EXPECT_EQ(scenario.MapState, GCampaign::MapRunning);
    EXPECT_TRUE(scenario.IsMapStarted());
}

TEST_F(CampaignTest, AMapWithoutANameCannotStart)
{
    GScenario unnamed("");
    // A death test runs the statement in a child process, so the abort does not end the test run;
    // the text must appear in the child's error output.
    EXPECT_DEATH(unnamed.StartCurrentMap(), "Invalid map name at map load!");
}

TEST_F(CampaignTest, RanksCountTheFirstThreeSkillsOfThreeBranches)
{
    // Turns nested flag lists into the hero's known skills. The lists may be ragged or empty: what
    // is missing counts as not known.
    auto known = [](std::vector<std::vector<bool>> branches) {
        GArray<GKnownTreeBranch> list;
        for (const auto& flags : branches)
        {
            // The reference is fetched anew for each branch, since a later Add may move the
            // array's elements.
            GKnownTreeBranch& branch = list[list.Add(GKnownTreeBranch())];
            for (bool flag : flags)
                branch.KnownSkills.Add(flag);
        }
        return list;
    };
    struct Case
    {
        const char* name;
        const char* unit;
        const char16_t* hero;
        int32 points;
        std::vector<std::vector<bool>> skills;
        int32 rank;
    };
    // Unspent points count like known skills: 2 points + 1 skill = 3 of 9, rank 2. Of nine, 0
    // gives rank 1, 3 and 5 give 2, 6 and 8 give 3, and 9 gives 4. A hero without a name has rank
    // 0 even with nine points. Without a prototype or a skill tree the points are still measured
    // against nine.
    const Case cases[] = {
        {"no name", "units/ranger.unit", u"", 9, {}, 0},
        {"nothing known", "units/ranger.unit", u"H", 0, {}, 1},
        {"two points and one skill", "units/ranger.unit", u"H", 2, {{true}}, 2},
        {"nine of nine", "units/ranger.unit", u"H", 0, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 4},
        {"eight of nine", "units/ranger.unit", u"H", 0, {{1, 1, 1}, {1, 1, 1}, {1, 1, 0}}, 3},
        {"the fourth skill does not count", "units/ranger.unit", u"H", 0, {{1, 1, 0, 1}, {1, 1, 1, 1}, {1, 1, 1}}, 3},
        {"five known", "units/ranger.unit", u"H", 0, {{1, 1, 1}, {1, 1}}, 2},
        {"a short tree is full sooner", "units/scout.unit", u"H", 0, {{1, 1}}, 4},
        {"beyond a short list", "units/scout.unit", u"H", 1, {{}}, 1},
        {"no prototype counts points", "units/gone.unit", u"H", 6, {}, 3},
        {"no skill tree counts points", "units/tank.unit", u"H", 9, {}, 4},
    };
    for (const Case& c : cases)
    {
        GHeroBaseInfo hero = Base(c.unit, c.hero);
        hero.SkillPoints = c.points;
        hero.KnownSkills = known(c.skills);
        EXPECT_EQ(GHeroBaseInfo::ComputeRank(hero), c.rank) << c.name;
    }
}

// ApplyCampaignState changes the roster in place: it adjusts XP, switches heroes on or off, and
// merges in the heroes the map asks for.
TEST_F(CampaignTest, CampaignStateMeetsTheMapHeroes)
{
    struct Case
    {
        const char* name;
        int32 kind;
        std::vector<GHeroInfo> roster;
        std::vector<GHeroBaseInfo> mission;
        // Per roster entry afterwards: hero name, XP, active.
        std::vector<std::tuple<const char*, int32, bool>> expected;
    };
    // The XP matters even where a case is about key figures: 10 keeps the first hero from being
    // raised to 500, as happens to one with 0.
    auto entry = [](const char16_t* name, int32 xp, bool keyFigure, bool active) {
        GHeroInfo hero = PoolHero("units/ranger.unit", name);
        hero.Hero.XP = xp;
        hero.KeyFigure = keyFigure;
        hero.Active = active;
        return hero;
    };
    // A mission hero is matched by unit and hero name without regard to case; the roster keeps its
    // own spelling and XP. One that is not found is appended as active, with XP by its rank: rank
    // 0 gives XpLevel_4 = 500, rank 2 gives HeroXpLevel_2 = 2000.
    const Case cases[] = {
        {"first hero gets the top unit level",
         GCampaign::KindSinglePlayer,
         {entry(u"A", 0, true, true), entry(u"B", 0, false, false)},
         {},
         {{"A", 500, true}, {"B", 0, false}}},
        {"campaign keeps its first key figure",
         GCampaign::KindSinglePlayer,
         {entry(u"A", 10, true, true), entry(u"B", 10, true, true)},
         {},
         {{"A", 10, true}, {"B", 10, false}}},
        {"scenario deactivates every key figure",
         GCampaign::KindScenario,
         {entry(u"A", 10, true, true), entry(u"B", 10, true, true)},
         {},
         {{"A", 10, false}, {"B", 10, false}}},
        {"mission hero found in another case",
         GCampaign::KindScenario,
         {entry(u"Kestrel", 10, true, false)},
         {Base("UNITS/Ranger.unit", u"KESTREL")},
         {{"Kestrel", 10, true}}},
        {"mission hero appended with the XP of its rank",
         GCampaign::KindScenario,
         {entry(u"A", 10, false, false)},
         {Base("units/ranger.unit", u"Wren", 0), Base("units/ranger.unit", u"Finch", 2)},
         {{"A", 10, false}, {"Wren", 500, true}, {"Finch", 2000, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Running(c.kind);
        // Taken after Running, and again for each case, because the roster belongs to the campaign
        // that is current at that moment.
        GArray<GHeroInfo>& roster = *GetCurrentCampaign()->GetRoster();
        roster.Clear();
        for (const GHeroInfo& hero : c.roster)
            roster.Add(hero);
        // These are global and would otherwise still hold the heroes of the case before.
        GetMissionVariables().MissionHeroes.Clear();
        for (const GHeroBaseInfo& hero : c.mission)
            GetMissionVariables().MissionHeroes.Add(hero);
        Logic->ApplyCampaignState();
        // Must stop the test on a mismatch, as the loop below indexes the expected list by the
        // roster's count.
        ASSERT_EQ(roster.GetCount(), int(c.expected.size()));
        for (int i = 0; i < roster.GetCount(); ++i)
        {
            const auto& [name, xp, active] = c.expected[size_t(i)];
            EXPECT_STREQ(GBaseString<char>(roster[i].Hero.HeroName).CStr(), name);
            EXPECT_EQ(roster[i].Hero.XP, xp) << name;
            EXPECT_EQ(roster[i].Active, active) << name;
            // No hero stands on a map unit yet; only hidden heroes receive a unit index in this
            // step.
            EXPECT_EQ(roster[i].ActiveIndex, -1);
            // The stored rank is worked out again from skills and points, whatever rank the map
            // gave the hero.
            EXPECT_EQ(roster[i].Hero.Rank, GHeroBaseInfo::ComputeRank(roster[i].Hero));
        }
    }
    // A multiplayer game's state is not touched, nor is anything without a
    // campaign.
    ReplaceCurrentCampaign(new GMultiplayerCampaign("maps/m.map"));
    // The last case's mission heroes are still set, so there would be something to merge; with no
    // roster to merge into, the call must simply return.
    Logic->ApplyCampaignState();
    ReplaceCurrentCampaign(nullptr);
    Logic->ApplyCampaignState();
}

TEST_F(CampaignTest, HiddenHeroesTakeOverTheirMapUnits)
{
    Running(GCampaign::KindScenario);
    GetCurrentCampaign()->GetRoster()->Clear();
    // The tank takes the first slot and bears the right script ID, so a search that ignored the
    // unit's kind would pick it.
    const int32 tank = CreateUnit("units/tank.unit", "hero1");
    const int32 soldier = CreateUnit("units/ranger.unit", "Hero1");
    CreateUnit("units/ranger.unit", "hero1");
    GHiddenMissionHero first;
    first.Hero = Base("units/ranger.unit", u"Kestrel");
    // Differs in case from both "hero1" and "Hero1" on the units: script IDs are compared without
    // regard to case.
    first.ScriptID = "HERO1";
    GHiddenMissionHero second = first;
    second.Hero = Base("units/ranger.unit", u"Wren");
    // Copied from the first, so it starts with the same script ID; this one matches no unit, and
    // the next has an empty ID. Neither may reach the placement or the roster.
    GHiddenMissionHero nobody = first;
    nobody.ScriptID = "nobody";
    GHiddenMissionHero unnamed = first;
    unnamed.ScriptID = "";
    for (const GHiddenMissionHero* hidden : {&first, &second, &nobody, &unnamed})
        GetMissionVariables().HiddenHeroes.Add(*hidden);
    Logic->ApplyCampaignState();
    // The first infantry unit in slot order, for both heroes that name it.
    EXPECT_NE(tank, soldier);
    ASSERT_EQ(Placement.Calls.size(), 2u);
    EXPECT_EQ(Placement.Calls[0], std::make_pair(soldier, std::string("Kestrel")));
    EXPECT_EQ(Placement.Calls[1], std::make_pair(soldier, std::string("Wren")));
    const GArray<GHeroInfo>& roster = *GetCurrentCampaign()->GetRoster();
    // Heroes without a unit are not added, so two of the four hidden heroes remain, both holding
    // the same unit index.
    ASSERT_EQ(roster.GetCount(), 2);
    EXPECT_EQ(roster[0].ActiveIndex, soldier);
    EXPECT_EQ(roster[1].ActiveIndex, soldier);
    EXPECT_TRUE(roster[0].KeyFigure && roster[0].Active);
}

TEST_F(CampaignTest, MissionSettingsDefaults)
{
    // A stored record that sets only the mission name.
    GStreamBuffer text;
    // Fields the record does not name must keep the values the constructor gave them.
    const char stored[] = "{\n\tstring MissionNameKey = \"KEY_Mission\";\n}\n";
    // The array's size includes the closing zero byte, which is not part of the text.
    text.Write(stored, sizeof(stored) - 1);
    // Writing leaves the position at the end; without going back, the load would find nothing to
    // read.
    text.Rewind();
    GMissionVariables read;
    ASSERT_TRUE(GRTTI::LoadVariablesFromStream(&text, read, GRTTIUnits()));
    EXPECT_STREQ(read.MissionNameKey.CStr(), "KEY_Mission");
    EXPECT_EQ(read.MaxNumberOfCivilsOnMap, 30);
    EXPECT_EQ(read.CivilDangerTimeFrame, 400);
    EXPECT_EQ(read.CivilWaitingTime, 20);
    EXPECT_EQ(read.PatrolWaitingTimeBase, 5);
    EXPECT_EQ(read.PatrolWaitingTimeSpread, 3);
    EXPECT_EQ(read.StartTime, 1000);
    EXPECT_TRUE(read.Assault);
    EXPECT_FALSE(read.HeavyAssault || read.Covert || read.AirSupport || read.TechSupport);
    EXPECT_EQ(read.MapClime, CLIME_DESERT);
    EXPECT_EQ(read.Rotation, ROTATION_0_DEGREE);
    EXPECT_EQ(read.MaxHeroes, 0);
    EXPECT_EQ(read.CivilCreatingTimeFrame, 0);
    EXPECT_EQ(read.CivilAttackAlarmRange, 0.0f);
    EXPECT_TRUE(read.NextCampaignMap.IsEmpty() && read.MusicPlaylist.GetCount() == 0);
    // Copies are deep.
    GMissionVariables copy = read;
    copy.MissionHeroes.Add(Base("units/ranger.unit", u"A"));
    copy.MissionNameKey = "other";
    // If copies shared their array, the hero added to the copy would show up here as a count of 1.
    EXPECT_EQ(read.MissionHeroes.GetCount(), 0);
    EXPECT_STREQ(read.MissionNameKey.CStr(), "KEY_Mission");
}

TEST_F(CampaignTest, NextMapWithoutAReadableMapGoesNowhere)
{
    GSinglePlayerCampaign campaign("maps/c1.map");
    // Set to a completed map so that a missing or unreadable next map is what stops the call; the
    // state must come out unchanged.
    campaign.MapState = GCampaign::MapCompleted;
    // No next map named.
    EXPECT_TRUE(campaign.NextMap(Folder().c_str()).IsEmpty());
    // A next map that cannot be opened: no save, no stop.
    GetMissionVariables().NextCampaignMap = "maps/missing.map";
    GetMissionVariables().MusicPlaylist.Add(GBaseString<char>("a.ogg"));
    EXPECT_TRUE(campaign.NextMap(Folder().c_str()).IsEmpty());
    EXPECT_STREQ(campaign.MapName.CStr(), "maps/c1.map");
    EXPECT_EQ(campaign.MapState, GCampaign::MapCompleted);
    // A save is named after the map's file name, so "maps/missing.map" would have produced this
    // file.
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing.save")));
}

// The next map's settings record names its own next map, music and mission
// table; the save that starts it is written under the map's file name with
// the localised "Start" and mission name, and the campaign stays on its map.
TEST_F(CampaignTest, NextMapWritesTheStartOfTheNextMapAndKeepsTheCurrentOne)
{
    LoadMissionTable({{"Start", "Begin"}, {"KEY_Ford", "The Ford"}});
    // Keeps this table under the name the next map refers to, before the second LoadMissionTable
    // call replaces it.
    std::filesystem::copy_file(Dir / "mission.loc", Dir / "ford.loc");
    GAWorld next;
    next.AMissionVariables.MissionNameKey = "KEY_Ford";
    next.AMissionVariables.NextCampaignMap = "maps/c3.map";
    next.AMissionVariables.LocaleFileName = "ford.loc";
    next.AMissionVariables.MusicPlaylist.Add(GBaseString<char>("ford.ogg"));
    GStreamBuffer text;
    // The next map exists only as this settings record, written as text; that is enough for
    // NextMap to build the save.
    GRTTI::WriteVariablesAsText(&text, GRTTIOf<GAWorld>(), &next, nullptr);
    std::filesystem::create_directories(Dir / "maps/sub");
    // The record lies beside the map with the extension ma2, although the settings name "c2.map".
    WriteFileBytes(Dir / "maps/sub/c2.ma2", Contents(text));
    // The running map's own table: the next map's replaces it.
    LoadMissionTable({{"Start", "Other"}});

    GSinglePlayerCampaign campaign("maps/c1.map");
    campaign.HeroRoster.Clear();
    campaign.HeroRoster.Add(PoolHero("units/ranger.unit", u"KEY_Kestrel"));
    campaign.MapState = GCampaign::MapCompleted;
    // Differs from the default of 1, so the loaded value proves that the save carried it.
    campaign.Difficulty = 2;
    GetMissionVariables().NextCampaignMap = "maps/sub/c2.map";
    GetMissionVariables().MusicPlaylist.Add(GBaseString<char>("a.ogg"));

    // The map's folder is dropped: "maps/sub/c2.map" becomes "c2.save".
    EXPECT_STREQ(campaign.NextMap(Folder().c_str()).CStr(), "c2.save");
    EXPECT_STREQ(campaign.MapName.CStr(), "maps/c1.map");
    EXPECT_EQ(campaign.MapState, GCampaign::MapCompleted);
    // The playlist of the running map survives, and "ford.ogg" does not get in, whereas the global
    // NextCampaignMap now holds the next map's own successor.
    ASSERT_EQ(GetMissionVariables().MusicPlaylist.GetCount(), 1);
    EXPECT_STREQ(GetMissionVariables().MusicPlaylist[0].CStr(), "a.ogg");
    EXPECT_STREQ(GetMissionVariables().NextCampaignMap.CStr(), "maps/c3.map");

    // Starts as false so that the header must set it.
    bool atStart = false;
    GBaseString<char> map;
    GBaseString<GWChar> description;
    EXPECT_EQ(GCampaign::ReadSaveHeader(Folder().c_str(), "c2.save", &atStart, &map, &description), 2);
    EXPECT_TRUE(atStart);
    EXPECT_STREQ(map.CStr(), "maps/sub/c2.map");
    // "Begin" comes from ford.loc; had the running map's table been used, the text would start
    // with "Other".
    EXPECT_TRUE(description == GBaseString<GWChar>(u"Begin The Ford")) << GBaseString<char>(description).CStr();
    // Loading it starts the next map with the campaign's roster and
    // difficulty.
    GSinglePlayerCampaign loaded("");
    ASSERT_TRUE(loaded.LoadGame(Folder().c_str(), "c2.save"));
    EXPECT_STREQ(loaded.MapName.CStr(), "maps/sub/c2.map");
    // The saved campaign had completed its map, but the save is for the next one, which has not
    // begun.
    EXPECT_EQ(loaded.MapState, GCampaign::MapNotStarted);
    EXPECT_EQ(loaded.Difficulty, 2);
    ASSERT_EQ(loaded.HeroRoster.GetCount(), 1);
    EXPECT_TRUE(loaded.HeroRoster[0].Hero.HeroName == GBaseString<GWChar>(u"KEY_Kestrel"));
}

TEST_F(CampaignTest, AutoSaveKeepsTheNewestAndTouchesNothingElse)
{
    struct Case
    {
        int32 setting, frames;
    };
    // Settings 1 to 5 have an interval in frames, in no rising order; the values tried outside
    // that range give 0.
    for (const Case& c : {Case{0, 0}, Case{1, 18000}, Case{2, 6000}, Case{3, 2400}, Case{4, 36000}, Case{5, 1200},
                          Case{6, 0}, Case{-1, 0}})
        EXPECT_EQ(GSaveGame::AutoSaveInterval(c.setting), c.frames) << c.setting;

    struct Rotation
    {
        int32 kept;
        int present;
        int left; // auto-saves afterwards
    };
    // The new save counts towards the limit: with 3 kept and 5 present, 5 + 1 = 6 are cut to 3,
    // while 1 present grows to 2. A limit of 0 still leaves the save just written.
    for (const Rotation& r : {Rotation{3, 3, 3}, Rotation{3, 5, 3}, Rotation{3, 1, 2}, Rotation{0, 2, 1}})
    {
        SCOPED_TRACE(std::to_string(r.kept) + " kept, " + std::to_string(r.present) + " present");
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        // The number in the name gives the age, so auto00000001 is the oldest.
        for (int i = 0; i < r.present; ++i)
            WriteFileBytes(PathOf(("auto0000000" + std::to_string(i + 1) + ".save").c_str()), Bytes{1});
        WriteFileBytes(PathOf("quick.save"), Bytes{2});
        WriteFileBytes(PathOf("Game00000001.save"), Bytes{3});
        GetGameVariables().MaxNumOfAutoSaveFiles = r.kept;
        Running();
        int64 now = 0x6000;
        // The clock captures the variable by reference, so changing it later moves the time. It
        // appears in the file name as eight hex digits: 0x6000 gives auto00006000.
        Logic->SaveClock = [&now] { return now; };
        Logic->Update(2 * GGameLogic::kStepMicroseconds);
        Logic->AutoSave(Folder().c_str());
        // A second call in the same frame writes nothing.
        now = 0x7000;
        // The changed clock would give a second save a name of its own, so its absence below shows
        // that nothing was written.
        Logic->AutoSave(Folder().c_str());
        EXPECT_TRUE(std::filesystem::exists(PathOf("auto00006000.save")));
        EXPECT_FALSE(std::filesystem::exists(PathOf("auto00007000.save")));
        int autos = 0;
        // Counts only names that begin with "auto"; the quick save and the numbered game are
        // checked by their bytes further down.
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            autos += entry.path().filename().string().rfind("auto", 0) == 0 ? 1 : 0;
        EXPECT_EQ(autos, r.left);
        // The oldest went first.
        for (int i = 0; i < r.present; ++i)
            EXPECT_EQ(std::filesystem::exists(PathOf(("auto0000000" + std::to_string(i + 1) + ".save").c_str())),
                      i >= r.present - (r.left - 1))
                << i;
        EXPECT_EQ(FileBytes(PathOf("quick.save")), Bytes{2});
        EXPECT_EQ(FileBytes(PathOf("Game00000001.save")), Bytes{3});
        // The new save is a whole saved game of the running map.
        bool atStart = true;
        // The flag was preset to true, so the header itself must report a game already under way.
        EXPECT_EQ(GCampaign::ReadSaveHeader(Folder().c_str(), "auto00006000.save", &atStart, nullptr, nullptr), 1);
        EXPECT_FALSE(atStart);
        // The round's game is dropped here, so the next one starts with new objects and its own
        // limit.
        Mission.reset();
        Logic.reset();
    }
}

// The new auto-save is written before the oldest goes: when it cannot be
// written (its name is taken by a folder here), every older one stays.
TEST_F(CampaignTest, AFailedAutoSaveDeletesNoOlderOne)
{
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder() + "/auto00006000.save");
    // The file inside keeps the folder from being empty, so a plain delete cannot clear the name
    // for the save.
    WriteFileBytes(PathOf("auto00006000.save/inside"), Bytes{9});
    for (int i = 1; i <= 3; ++i)
        WriteFileBytes(PathOf(("auto0000000" + std::to_string(i) + ".save").c_str()), Bytes{1});
    // With three present and three allowed, a save that succeeded would push one out, so a
    // deletion made too early would show.
    GetGameVariables().MaxNumOfAutoSaveFiles = 3;
    Running();
    // Fixed to the time whose name the folder already occupies.
    Logic->SaveClock = [] { return int64(0x6000); };
    Logic->Update(2 * GGameLogic::kStepMicroseconds);
    Logic->AutoSave(Folder().c_str());
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(FileBytes(PathOf(("auto0000000" + std::to_string(i) + ".save").c_str())), Bytes{1}) << i;
    bool failed = false;
    // The player is told of the failure; the key is searched for within each line, as other text
    // may surround it.
    for (const std::string& line : Lines())
        failed = failed || line.find("KEY_Msg_SaveFailed") != std::string::npos;
    EXPECT_TRUE(failed);
}
