/*
 * Checks how the game variables are read from text, looked up, translated and tested against the
 * purchase rules. Most tests read text held in memory into a local record and search the log for
 * warnings; others put a file on the search path and call Load, which fills the process-wide
 * record. Two kinds of bad input are kept apart: a key that does not fit the record is logged and
 * skipped, while a malformed value or an absent file ends the process, which takes death tests.
 * The fixture gives each test its own log and puts the process-wide record back to defaults.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "game/GameServices.h"
#include "game/world/base/GameVariables.h"
#include "support/SearchPaths.h"
#include "support/TempDir.h"

namespace
{
const std::string kAuthored = TESS_SOURCE_DIR "/data/gamevariables.ini";
// A folder, not a file: it goes on the search path, and Load finds the reduced file there by name.
const std::string kReduced = TESS_SOURCE_DIR "/tests/data";

// Reads text over a default record, logging to the test's folder; returns
// what ReadText returned.
class GameVariablesTest : public testing::Test
{
protected:
    void SetUp() override { GLogger::OpenLogFile((Dir / "vars.log").c_str(), "GameVariablesTest", 1); }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the log is closed while its folder
        // still exists.
        GLogger::CloseLogFile();
        GetGameVariables() = GGameVariables();
    }

    bool Read(const std::string& text, GGameVariables& vars)
    {
        // The file name only labels messages here; the text comes from memory, with its length
        // passed along.
        return GGameVariables::ReadText("gamevariables.ini", text.data(), uint32(text.size()), vars);
    }
    // Reads the log while it is still open, so a test can look at the warnings written so far.
    std::string Log() const { return ReadWholeFile(Dir / "vars.log"); }

    TempDir Dir;
};

TEST_F(GameVariablesTest, DefaultsBeforeLoading)
{
    const GGameVariables vars;
    EXPECT_EQ(vars.XpLevel_4, 0);
    EXPECT_EQ(vars.Damage_HB_To_ManPower, 0.0f);
    EXPECT_FALSE(vars.AutoSaveEnabled);
    EXPECT_TRUE(vars.CampaignStartMap.IsEmpty());
    EXPECT_EQ(vars.HeroPool.GetCount(), 0);
    // Each entry carries its own index as its type from construction on, so a file need not supply
    // it.
    for (int i = 0; i < kGameTypeCount; ++i)
        EXPECT_EQ(vars.GameTypeDefaults[i].Type, i);
    for (int i = 0; i < MUTATOR_COUNT; ++i)
        EXPECT_EQ(vars.MutatorDefaults[i].Type, i);
    for (int i = 0; i < SKILL_TYPE_COUNT; ++i)
    {
        EXPECT_EQ(vars.SkillPrototypes[i].Type, i);
        // The modifier starts at 1, not at 0 like the plain numbers above.
        EXPECT_EQ(vars.SkillPrototypes[i].Modifier, 1.0f);
        EXPECT_EQ(vars.SkillPrototypes[i].Range, SKILLRANGE_NONE);
    }
    for (const GColor& colour : vars.MultiColors)
        EXPECT_EQ(colour, GColor(0, 0, 0, 1.0f));
}

// The shipped file sets every member: none is left at its default, and
// nothing in it is stray.
TEST_F(GameVariablesTest, AuthoredFileSetsEveryMember)
{
    const std::string text = ReadWholeFile(kAuthored);
    GGameVariables vars;
    ASSERT_TRUE(Read(text, vars));
    // The warnings for unknown keys and for keys of the wrong type both contain this word, so its
    // absence shows that every key fitted.
    EXPECT_EQ(Log().find("skipped"), std::string::npos) << Log();
    const GGameVariables defaults;
    int members = 0;
    // Walks the record's member table up to the entry with a null name, so a newly added member is
    // covered without a change to this loop.
    for (const GRTTIMemberDesc* member = GRTTIOf<GGameVariables>()->Members; member->Name != nullptr; ++member)
    {
        ++members;
        // Finds each member by its byte offset and compares it with the same member of a default
        // record. An authored value that equals the default fails too, because it cannot be told
        // from a missing one.
        EXPECT_FALSE(GRTTI::IsValueDefault(member->Type, reinterpret_cast<const uint8*>(&vars) + member->Offset,
                                           reinterpret_cast<const uint8*>(&defaults) + member->Offset))
            << member->Name;
    }
    // Has to be changed whenever the record gains or loses a member.
    EXPECT_EQ(members, 214);

    // The lookups over the loaded table.
    EXPECT_EQ(vars.GetHeroXpForLevel(0), vars.XpLevel_4);
    EXPECT_EQ(vars.GetDamageFactor(WEAPONTYPE_HB, ARMORTYPE_MANPOWER), vars.Damage_HB_To_ManPower);
    EXPECT_EQ(vars.GetDamageFactor(WEAPONTYPE_FIRE, ARMORTYPE_CONCRETE), 0.0f);
    EXPECT_EQ(vars.GetIntroOutro(vars.CampaignStartMap.CStr()), GBaseString<char>("campaign_01_intro"));
    // Experience thresholds rise, or the level lookups stop early.
    const int32 hero[9] = {vars.HeroXpLevel_1, vars.HeroXpLevel_2, vars.HeroXpLevel_3,
                           vars.HeroXpLevel_4, vars.HeroXpLevel_5, vars.HeroXpLevel_6,
                           vars.HeroXpLevel_7, vars.HeroXpLevel_8, vars.HeroXpLevel_9};
    EXPECT_LT(vars.XpLevel_4, hero[0]);
    // The rise is strict: two equal neighbours fail as well.
    for (int i = 1; i < 9; ++i)
        EXPECT_LT(hero[i - 1], hero[i]) << i;
    for (int i = 0; i < SKILL_TYPE_COUNT; ++i)
        EXPECT_EQ(vars.SkillPrototypes[i].Type, i);
    for (int i = 0; i < MUTATOR_COUNT; ++i)
        EXPECT_EQ(vars.MutatorDefaults[i].Type, i);
}

// The sight tables are factors of a unit's own sight, one per target
// class, falling from a standing man to the best hidden: written as
// percentages (300 for 3.0) they let every unit see across the whole map.
TEST_F(GameVariablesTest, AuthoredSightTablesAreFactorsThatFallWithTheTargetsClass)
{
    GGameVariables vars;
    ASSERT_TRUE(Read(ReadWholeFile(kAuthored), vars));
    const struct
    {
        const char* Name;
        const float* Table;
    } tables[] = {{"Visibility_Infantry", vars.Visibility_Infantry},
                  {"Visibility_Spotter", vars.Visibility_Spotter},
                  {"Visibility_ClosedVehicle", vars.Visibility_ClosedVehicle},
                  {"Visibility_Aircraft", vars.Visibility_Aircraft},
                  {"Visibility_Building", vars.Visibility_Building}};
    for (const auto& t : tables)
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_GT(t.Table[i], 0.0f) << t.Name << "[" << i << "]";
            // The upper limit is what catches percentages: 3.0 passes, while 300 does not.
            EXPECT_LE(t.Table[i], 10.0f) << t.Name << "[" << i << "]";
            // The first class has no predecessor to compare with.
            if (i > 0)
            {
                EXPECT_LT(t.Table[i], t.Table[i - 1]) << t.Name << "[" << i << "]";
            }
        }
    // A spotter sees farther than a plain soldier.
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(vars.Visibility_Spotter[i], vars.Visibility_Infantry[i]) << i;
}

// The reduced copy through the file system, as the program loads it:
// metres, fixed and variable arrays, partial records inside arrays.
TEST_F(GameVariablesTest, LoadReadsTheFileOnTheSearchPath)
{
    UseScratchSearchPaths(Dir, {kReduced.c_str()});
    GGameVariables& vars = GetGameVariables();
    // The record is shared by the whole process, so it is reset first; the values checked below
    // then come from the file or from the defaults.
    vars = GGameVariables();
    vars.FlagIncome = 7; // not in the file: kept
    GGameVariables::Load();

    EXPECT_EQ(vars.CivilTolerance, 2);
    EXPECT_EQ(vars.FlagIncome, 7);
    EXPECT_EQ(vars.GetDamageFactor(WEAPONTYPE_HB, ARMORTYPE_MANPOWER), 1.25f);
    EXPECT_EQ(vars.GetDamageFactor(WEAPONTYPE_FIRE, ARMORTYPE_STONE), 0.5f);
    EXPECT_EQ(vars.AIGroupEnemySearchRadius, 90.0f);
    EXPECT_EQ(vars.Visibility_Infantry[4], 40.0f);
    EXPECT_EQ(vars.Crew[5], GBaseString<char>("units/crew.unit"));
    ASSERT_EQ(vars.QZREquipments.GetCount(), 1);
    // Guards the index 1 used on the next line.
    ASSERT_EQ(vars.Hints.GetCount(), 2);
    EXPECT_EQ(vars.Hints[1], GBaseString<char>("KEY_HINT_TWO"));
    const GPSkill& leader = vars.SkillPrototypes[SKILL_TACTIC_LEADER];
    // The type still matches the entry's index after a record inside the array was read from the
    // file.
    EXPECT_EQ(leader.Type, SKILL_TACTIC_LEADER);
    EXPECT_EQ(leader.Range, SKILLRANGE_SELF_AND_ALLIES);
    EXPECT_EQ(leader.Modifier, 1.2f);
    EXPECT_EQ(leader.EffectRadius, 60.0f);
    // An entry the file leaves alone keeps its default while another one is filled.
    EXPECT_EQ(vars.SkillPrototypes[SKILL_GUNNERY].Modifier, 1.0f);
    // Asked in capitals on purpose: the lookup by map path ignores case, and the services test
    // below gets the same answer for lower case.
    EXPECT_EQ(vars.GetIntroOutro("MAPS/TEST/START.MAP"), GBaseString<char>("test_intro"));
    // No localisation table has the keys: they stand for themselves.
    EXPECT_EQ(leader.LocalizedName, GBaseString<GWChar>(u"KEY_SKILL_TACTIC_LEADER"));
    EXPECT_EQ(leader.LocalizedDescription, GBaseString<GWChar>(u"KEY_SKILL_TACTIC_LEADER_DSC"));
}

TEST_F(GameVariablesTest, SkillTextsComeFromTheLocalisationTable)
{
    UseScratchSearchPaths(Dir);
    GLocalizer localizer;
    // Builds a table row with the same text in all ten columns, so the result does not depend on
    // which language column is read.
    auto row = [](const char* key, const char* text) {
        std::string texts;
        for (int i = 0; i < 10; ++i)
            texts += std::string(i > 0 ? ", " : "") + "\"" + text + "\"";
        return std::string("{ wstring Key = \"") + key + "\"; wstring[10] Text = { " + texts + " }; }";
    };
    // The 2 before the brace is the declared number of rows and must match the two rows that
    // follow.
    WriteWholeFile(Dir / "skills.loc", "{ string Type = \"common\"; struct GLocaleRow[] Table = 2 { " +
                                           row("KEY_SKILL_GUNNERY", "Gunnery") + ", " +
                                           row("KEY_SKILL_GUNNERY_DSC", "Guns fire faster") + " }; }");
    localizer.LoadCommon("skills.loc");
    GGameVariables vars;
    vars.SkillPrototypes[SKILL_GUNNERY].NameKey = "KEY_SKILL_GUNNERY";
    // This key has no row in the table, so one call covers both the found and the missing text.
    vars.SkillPrototypes[SKILL_STEALTH].NameKey = "KEY_SKILL_STEALTH";
    // Only the name key is set. The description is looked up under the same key with "_DSC" added,
    // so KEY_SKILL_GUNNERY leads to KEY_SKILL_GUNNERY_DSC.
    vars.LocalizeSkills(localizer);

    EXPECT_EQ(vars.SkillPrototypes[SKILL_GUNNERY].LocalizedName, GBaseString<GWChar>(u"Gunnery"));
    EXPECT_EQ(vars.SkillPrototypes[SKILL_GUNNERY].LocalizedDescription, GBaseString<GWChar>(u"Guns fire faster"));
    // A key without rows: the key, and the key with "_DSC".
    EXPECT_EQ(vars.SkillPrototypes[SKILL_STEALTH].LocalizedName, GBaseString<GWChar>(u"KEY_SKILL_STEALTH"));
    EXPECT_EQ(vars.SkillPrototypes[SKILL_STEALTH].LocalizedDescription,
              GBaseString<GWChar>(u"KEY_SKILL_STEALTH_DSC"));
}

// Keys the record lacks or gives another type are named, skipped, and the
// rest of the file still reads.
TEST_F(GameVariablesTest, StrayKeysAreNamedAndSkipped)
{
    // The stray key comes first and a good one follows, so XpLevel_4 = 40 proves that reading went
    // on. Types must match exactly: a float is not converted to an int, float_m is not float, and
    // an array of 34 is not an array of 35.
    struct Case
    {
        const char* text;
        const char* warning;
    } cases[] = {
        {"{ int CivilTolrance = 5;\nint XpLevel_4 = 40; }", "gamevariables.ini(1): unknown key CivilTolrance skipped"},
        {"{\nfloat CivilTolerance = 5;\nint XpLevel_4 = 40; }",
         "gamevariables.ini(2): key CivilTolerance is not of type int; skipped"},
        {"{ float_m Damage_HB_To_ManPower = 5; int XpLevel_4 = 40; }",
         "key Damage_HB_To_ManPower is not of type float; skipped"},
        {"{ struct GPSkill[34] SkillPrototypes = { }; int XpLevel_4 = 40; }",
         "key SkillPrototypes is not of type struct GPSkill[35]; skipped"},
    };
    for (const Case& c : cases)
    {
        GGameVariables vars;
        // Skipped keys do not make the read fail.
        EXPECT_TRUE(Read(c.text, vars)) << c.text;
        EXPECT_EQ(vars.CivilTolerance, 0) << c.text;
        EXPECT_EQ(vars.Damage_HB_To_ManPower, 0.0f) << c.text;
        EXPECT_EQ(vars.XpLevel_4, 40) << c.text;
        // The log grows from case to case, but the four warnings differ, so a match can only come
        // from the current text.
        EXPECT_NE(Log().find(c.warning), std::string::npos) << c.text << "\n" << Log();
    }
}

TEST_F(GameVariablesTest, OlderFormKeepsTheDefaults)
{
    GGameVariables vars;
    // Text without the enclosing braces is taken for the older form: the read returns false, logs
    // the fact and applies nothing.
    EXPECT_FALSE(Read("int XpLevel_4 = 40;", vars));
    EXPECT_EQ(vars.XpLevel_4, 0);
    EXPECT_NE(Log().find("gamevariables.ini is old format!"), std::string::npos);
}

// The file is the program's own data: a bad value stops the program with
// the file, the line and what was wrong.
TEST(GameVariablesDeathTest, BadValuesStopTheProgramWithTheirPlace)
{
    // The expected messages are regular expressions, hence the escaped dots and brackets. The
    // number in brackets is the line of the fault: the first text has its bad value on the second
    // line. The Hints text declares two strings but gives one, so the reader still waits for a
    // comma.
    const std::pair<const char*, const char*> cases[] = {
        {"{\nint CivilTolerance = many;\n}", "gamevariables\\.ini\\(2\\): error: integer number expected"},
        {"{ struct GPSkill[35] SkillPrototypes = { { enum GSkillRange Range = SKILLRANGE_FRIENDS; } } ; }",
         "gamevariables\\.ini\\(1\\): error: Enum value SKILLRANGE_FRIENDS is not found in enum GSkillRange"},
        {"{ string[] Hints = 2 { \"one\" }; }", "gamevariables\\.ini\\(1\\): error: ',' expected"},
        {"{ int XpLevel_4 = 40 }", "gamevariables\\.ini\\(1\\): error: Unexpected '}'"},
    };
    for (const auto& [text, message] : cases)
    {
        // The death check runs its statement in a separate process, so one case ending there does
        // not keep the next from running.
        GGameVariables vars;
        EXPECT_DEATH(GGameVariables::ReadText("gamevariables.ini", text, uint32(std::strlen(text)), vars), message)
            << text;
    }
}

// The front end asks the game services for the maps and movies the game
// variables name.
TEST_F(GameVariablesTest, GameServicesAnswerFromTheLoadedVariables)
{
    UseScratchSearchPaths(Dir, {kReduced.c_str()});
    GGameVariables::Load();
    // Nothing is handed to the services object; it answers from the process-wide record that Load
    // has just filled.
    GGameServices services;
    EXPECT_EQ(services.GetCampaignStartMap(), GBaseString<char>("maps/test/Start.map"));
    EXPECT_TRUE(services.GetTutorialMap().IsEmpty());
    EXPECT_EQ(services.GetIntroMovie("maps/test/start.map"), GBaseString<char>("test_intro"));
    // An unknown map and a null path both give an empty name, so a caller can ask without checking
    // first.
    EXPECT_TRUE(services.GetIntroMovie("maps/other.map").IsEmpty());
    EXPECT_TRUE(services.GetIntroMovie(nullptr).IsEmpty());
}

// GoogleTest runs suites whose names end in DeathTest before the others. The suite is separate
// from the fixture's, so it makes its own folder.
TEST(GameVariablesDeathTest, MissingFileStopsTheProgram)
{
    TempDir dir;
    // Only the empty scratch folder is on the search path, so Load cannot find its file.
    UseScratchSearchPaths(dir);
    EXPECT_DEATH(GGameVariables::Load(), "GGameVariables::Load: Couldn't find file \\(gamevariables\\.ini\\)");
}
} // namespace

TEST_F(GameVariablesTest, PurchaseRulesNeedGearListsAndSupportIntervals)
{
    GGameVariables vars;
    vars.QZRDefaultFill.Add(GBaseString<char>("a"));
    vars.OPFDefaultFill.Add(GBaseString<char>("b"));
    // The smallest record that passes: one entry in each side's gear list and every interval at 1.
    vars.ReconInterval = vars.AirSupportInterval = vars.BombardmentInterval = vars.MissileInterval = 1;
    vars.SatelliteInterval = 1;
    std::string message;
    EXPECT_TRUE(vars.CheckPurchaseRules(message));
    // Each case spoils a single rule. Both 0 and -5 are refused, so an interval has to be above
    // zero.
    const struct
    {
        void (*damage)(GGameVariables&);
        const char* named;
    } cases[] = {
        {[](GGameVariables& v) { v.OPFDefaultFill.Clear(); }, "OPFDefaultFill"},
        {[](GGameVariables& v) { v.QZRDefaultFill.Clear(); }, "QZRDefaultFill"},
        {[](GGameVariables& v) { v.MissileInterval = 0; }, "MissileInterval"},
        {[](GGameVariables& v) { v.SatelliteInterval = -5; }, "SatelliteInterval"},
    };
    for (const auto& c : cases)
    {
        // Starts from a copy of the valid record, so the damage of one case does not carry over
        // into the next.
        GGameVariables bad = vars;
        c.damage(bad);
        EXPECT_FALSE(bad.CheckPurchaseRules(message));
        // The message string is shared by all cases, but each expects a different member name, so
        // text left from an earlier case could not match.
        EXPECT_NE(message.find(c.named), std::string::npos) << c.named;
    }
}
