// The debriefing's rules and the world's hero services: the elapsed text,
// objective counts, hero prototype names, the best soldier of a kind, the
// difficulty thresholds, hero names drawn from the world's generator, and
// heroes made from the map's slots and read back from their units.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../WorldTestSupport.h"
#include "../units/FakeUnitPrototypes.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/roster/WorldHeroes.h"
#include "game/view/mission/PromotionRules.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/base/HeroPlacement.h"

namespace
{
// Checks the debriefing rules and hero services at two levels. Tests of pure rules feed small
// tables straight to PromotionRules, while the fixture tests fill a world with fake infantry and
// vehicle prototypes and call the functions that search or change that world. Hero placement goes
// through an installed recorder, so a test can compare which slot unit each hero was sent to and
// in what order. The prototypes and the recorder are installed globally when the world starts and
// must be taken out again after each test.
std::string Narrow(const GWideString& text) { return GBaseString<char>(text).CStr(); }

// Stands in for the real placement and puts nothing into the world. It notes the script id of the
// slot unit, the hero's name and " key" for a key figure, as in "Hero 0 A key".
struct RecordingPlacement : GIHeroPlacement
{
    std::vector<std::string> Calls;
    int32 PlaceHeroUnit(GWorld& world, int32 unitIndex, const GHeroInfo& hero, bool keyFigure) override
    {
        Calls.push_back(std::string(world.GetUnit(unitIndex)->ScriptID.CStr()) + " " +
                        GBaseString<char>(hero.Hero.HeroName).CStr() + (keyFigure ? " key" : ""));
        // Handing back the slot's own index gives the caller a valid unit, which the tests see as
        // a result of 0 or more.
        return unitIndex;
    }
};

class PromotionRulesTest : public WorldTest
{
protected:
    // Units can only be created from names registered here. The crew and engineer prototypes also
    // need their UnitType, because the slot test expects those kinds to go to slots of their own.
    void Started() override
    {
        WorldTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/ranger.unit");
        Prototypes.Add<GPInfantryUnit>("units/ranger_desert.unit");
        Prototypes.Add<GPInfantryUnit>("units/medic.unit");
        Prototypes.Add<GPInfantryUnit>("units/crew.unit").UnitType = UNITTYPE_CREW;
        Prototypes.Add<GPInfantryUnit>("units/engineer.unit").UnitType = UNITTYPE_ENGINEER;
        Prototypes.Add<GPVehicleUnit>("units/tank.unit");
        SetUnitPrototypes(&Prototypes);
        SetHeroPlacement(&Placement);
    }
    void TearDown() override
    {
        // The world goes first, while the prototypes its units were made from are still installed.
        // The global pointers are cleared afterwards, since both objects are members of the
        // fixture and end with it.
        WorldTest::TearDown();
        SetHeroPlacement(nullptr);
        SetUnitPrototypes(nullptr);
    }
    // Creates a unit at one fixed spot and then sets experience and script id directly on it. The
    // name must be one registered in Started. The returned index is what the tests compare with
    // the results of the searches.
    int32 Unit(const char* name, int32 player, float xp, const char* scriptId = "")
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Player = player;
        descriptor.Pos = GPoint2(20.0f, 20.0f);
        const int32 index = World().CreateUnit(descriptor);
        EXPECT_GE(index, 0) << name;
        World().GetUnit(index)->XP = xp;
        World().GetUnit(index)->ScriptID = scriptId;
        return index;
    }

    FakePrototypes Prototypes;
    RecordingPlacement Placement;
};
} // namespace

TEST(PromotionRules, ElapsedTimeShowsHoursOnlyFromAnHourOn)
{
    struct Case
    {
        int32 Seconds;
        const char* Expected;
    };
    const Case cases[] = {
        {3725, "Time: 1:02:05"}, {59, "Time: 0:59"}, {0, "Time: 0:00"}, {3599, "Time: 59:59"}, {3600, "Time: 1:00:00"},
    };
    // Time is counted in ticks, 20 to the second, and the 19 extra ticks must be dropped. For 59
    // seconds the input is 59 * 20 + 19 = 1199, which still reads 0:59 and not 1:00.
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(PromotionRules::ElapsedText(GWideString(u"Time"), c.Seconds * 20 + 19)), c.Expected)
            << c.Seconds;
}

TEST(PromotionRules, HeroPrototypeAndBaseNames)
{
    struct Case
    {
        const char* File;
        const char* Hero;
        const char* Base;
    };
    // The hero name loses a trailing "_desert" in any case, while the base name keeps it. A plain
    // "desert" without the underscore stays whole. A dot in a folder such as "a.b" does not start
    // an extension, and a name without one still gets ".unit".
    const Case cases[] = {
        {"units/QZR - Infantry/Ranger.unit", "units/QZR - Infantry/Ranger Hero.unit", "Ranger"},
        {"units/a/rifleman_desert.unit", "units/a/rifleman Hero.unit", "rifleman_desert"},
        {"units\\a.b\\scout_DESERT.unit", "units\\a.b\\scout Hero.unit", "scout_DESERT"},
        {"units/a.b/scout", "units/a.b/scout Hero.unit", "scout"},
        {"units/desert.unit", "units/desert Hero.unit", "desert"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.File);
        EXPECT_STREQ(PromotionRules::HeroPrototypeName(c.File).CStr(), c.Hero);
        EXPECT_STREQ(PromotionRules::BaseName(c.File).CStr(), c.Base);
    }
}

TEST(PromotionRules, DifficultyThresholds)
{
    GGameVariables variables;
    variables.XpLevel_3 = 300;
    variables.XpLevel_4 = 400;
    struct Case
    {
        int32 Difficulty, XP;
        bool Passes;
    };
    // Difficulty 0 passes with 1 point, 1 needs XpLevel_3 and 2 needs XpLevel_4, with the
    // threshold itself included. Difficulties outside 0 to 2 fail whatever the experience.
    const Case cases[] = {{0, 1, true},    {1, 299, false},   {1, 300, true}, {2, 399, false},
                          {2, 400, true},  {3, 1000, false},  {-1, 1000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PromotionRules::PassesDifficulty(c.Difficulty, c.XP, variables), c.Passes)
            << c.Difficulty << " " << c.XP;
}

TEST(PromotionRules, ObjectivesCountedByKind)
{
    GArray<GMissionObjectiveInfo> objectives;
    // An entry with neither flag is counted under Primary, and one with the first flag under
    // Optional. State 2 counts as done, 1 and 3 do not, so the first three entries give 3 with 1
    // done.
    auto add = [&](int32 state, bool type1, bool type2to4)
    {
        GMissionObjectiveInfo& o = objectives[objectives.Add(GMissionObjectiveInfo())];
        o.State = state;
        o.Primary = type1;
        o.Secondary = type2to4;
    };
    add(2, false, false);
    add(3, false, false);
    add(1, false, false);
    add(2, true, false);
    add(1, true, false);
    add(2, false, true); // neither: not counted
    const PromotionRules::GObjectiveCounts counts = PromotionRules::CountObjectives(objectives);
    EXPECT_EQ(counts.Primary, 3);
    EXPECT_EQ(counts.PrimaryDone, 1);
    EXPECT_EQ(counts.Optional, 2);
    EXPECT_EQ(counts.OptionalDone, 1);
}

TEST_F(PromotionRulesTest, BestSoldierIsTheLocalPlayersOfHighestXpFirstAmongEquals)
{
    World();
    const int32 local = World().GetLocalPlayer();
    const int32 other = local == 0 ? 1 : 0;
    // The tank, the other player's ranger and the medic all have more experience than the expected
    // winner, so each would win if its filter were missing.
    Unit("units/tank.unit", local, 900.0f);
    Unit("units/ranger.unit", other, 90.0f);
    const int32 first = Unit("units/ranger.unit", local, 30.0f);
    Unit("units/ranger.unit", local, 30.0f);
    Unit("units/medic.unit", local, 80.0f);
    // The capitals in RANGER show that the prototype name is matched without regard to case. Of
    // the two rangers with 30 points the earlier one is kept.
    PromotionRules::GCandidate best = PromotionRules::FindBestSoldier(World(), "units/RANGER Hero.unit");
    EXPECT_EQ(best.Unit, first);
    EXPECT_EQ(best.XP, 30);
    // A desert soldier serves the same hero prototype.
    const int32 desert = Unit("units/ranger_desert.unit", local, 45.5f);
    best = PromotionRules::FindBestSoldier(World(), "units/ranger Hero.unit");
    EXPECT_EQ(best.Unit, desert);
    EXPECT_EQ(best.XP, 45);
    // No experience, no candidate.
    best = PromotionRules::FindBestSoldier(World(), "units/crew Hero.unit");
    EXPECT_EQ(best.Unit, -1);
    Unit("units/crew.unit", local, 0.0f);
    // A matching crewman exists now, but 0 experience is not enough to become a candidate.
    EXPECT_EQ(PromotionRules::FindBestSoldier(World(), "units/crew Hero.unit").Unit, -1);
}

TEST_F(PromotionRulesTest, HeroNamesFollowTheWorldsGenerator)
{
    // The generator's own formula, written out: a number 1 to 5 per draw.
    auto draw = [](uint32& seed)
    {
        seed = seed * 214013u + 2531011u;
        // Takes 15 bits of the seed and scales them to 0 to 4 before adding 1. From seed 0 the new
        // seed is 2531011, its upper bits give 38, and 38 * 5 >> 15 is 0, so the number is 1.
        return (((seed >> 16) & 0x7FFFu) * 5u >> 15) + 1u;
    };
    GArray<GHeroInfo> roster;
    GHeroInfo taken;
    taken.Hero.HeroName = u"key_ranger_3"; // case does not matter
    roster.Add(taken);
    for (int32 seed : {0, 1, 12345, 987654321, -7})
    {
        SCOPED_TRACE(seed);
        World().SetRandomSeed(seed);
        uint32 mirror = uint32(seed);
        uint32 n = draw(mirror);
        // Number 3 is in the roster already, so the mirror draws again just as the picker must.
        while (n == 3)
            n = draw(mirror);
        EXPECT_EQ(Narrow(WorldHeroes::PickHeroName(World(), roster, "Ranger", false)), "KEY_Ranger_" + std::to_string(n));
        // Equal seeds prove that the picker drew exactly as often as the mirror. One draw more or
        // less would shift every later random result of the world.
        EXPECT_EQ(World().GetRandomSeed(), int32(mirror));
    }
    // Every name taken: ten draws, then the last.
    for (int i = 1; i <= 5; ++i)
    {
        GHeroInfo entry;
        entry.Hero.HeroName = GWideString(GBaseString<char>(("KEY_Ranger_" + std::to_string(i)).c_str()));
        roster.Add(entry);
    }
    World().SetRandomSeed(99);
    uint32 mirror = 99;
    uint32 last = 0;
    for (int i = 0; i < 10; ++i)
        last = draw(mirror);
    EXPECT_EQ(Narrow(WorldHeroes::PickHeroName(World(), roster, "Ranger", false)), "KEY_Ranger_" + std::to_string(last));
    EXPECT_EQ(World().GetRandomSeed(), int32(mirror));
}

TEST_F(PromotionRulesTest, HeroUnitsTakeTheMapsSlotsInOrder)
{
    World();
    const int32 local = World().GetLocalPlayer();
    Unit("units/ranger.unit", local, 0.0f, "Hero 0");
    Unit("units/ranger.unit", local, 0.0f, "hero 1");
    Unit("units/crew.unit", local, 0.0f, "HeroC 0");
    Unit("units/engineer.unit", local, 0.0f, "HeroE");
    Unit("units/tank.unit", local, 0.0f, "Hero 2"); // no soldier: no slot
    auto hero = [](const char* unit, const char16_t* name)
    {
        GHeroInfo entry;
        entry.Hero.UnitName = unit;
        entry.Hero.HeroName = GWideString(name);
        return entry;
    };
    // The caller keeps these counters between calls: the first for ordinary slots, the second for
    // crew slots. The engineer's slot moves neither.
    int32 counters[2] = {0, 0};
    EXPECT_GE(WorldHeroes::CreateHeroUnit(World(), local, -1, counters, hero("units/ranger.unit", u"A"), true, false), 0);
    EXPECT_GE(WorldHeroes::CreateHeroUnit(World(), local, -1, counters, hero("units/crew.unit", u"C"), false, false), 0);
    EXPECT_GE(WorldHeroes::CreateHeroUnit(World(), local, -1, counters, hero("units/engineer.unit", u"E"), false, false), 0);
    // The crew slots are used up: a second crewman takes an ordinary one.
    EXPECT_GE(WorldHeroes::CreateHeroUnit(World(), local, -1, counters, hero("units/crew.unit", u"D"), false, false), 0);
    // The ordinary counter stands at 2, and "Hero 2" belongs to the tank, so there is no slot left
    // and the result is -1.
    EXPECT_EQ(WorldHeroes::CreateHeroUnit(World(), local, -1, counters, hero("units/ranger.unit", u"F"), false, false), -1);
    // D is a crewman, but no "HeroC 1" exists, so he lands on "hero 1", which also shows that
    // script ids match in any case. The failed F leaves no entry.
    EXPECT_EQ(Placement.Calls, (std::vector<std::string>{"Hero 0 A key", "HeroC 0 C", "HeroE E", "hero 1 D"}));
    EXPECT_EQ(counters[0], 2);
    EXPECT_EQ(counters[1], 1);
}

TEST_F(PromotionRulesTest, HeroStateIsReadFromALiveSoldierOnly)
{
    World();
    const int32 soldier = Unit("units/ranger.unit", 0, 512.7f);
    // The cast holds because Started registers this name as an infantry prototype.
    auto& unit = static_cast<GInfantryUnit&>(*World().GetUnit(soldier));
    unit.HeroName = u"KEY_Ranger_2";
    unit.Rank = 3;
    unit.SkillPoints = 2;
    GSkillTreeBranch& branch = unit.Skills.Branches[unit.Skills.Branches.Add(GSkillTreeBranch())];
    branch.Skills.Add(GSkill());
    branch.Skills.Add(GSkill());
    branch.Skills[1].Available = true;
    GHeroBaseInfo hero;
    hero.UnitName = "units/ranger.unit";
    ASSERT_TRUE(WorldHeroes::ReadHeroState(World(), soldier, hero));
    EXPECT_EQ(Narrow(hero.HeroName), "KEY_Ranger_2");
    // The fraction is cut off, not rounded: 512.7 becomes 512.
    EXPECT_EQ(hero.XP, 512);
    EXPECT_EQ(hero.Rank, 3);
    EXPECT_EQ(hero.SkillPoints, 2);
    ASSERT_EQ(hero.KnownSkills.GetCount(), 1);
    ASSERT_EQ(hero.KnownSkills[0].KnownSkills.GetCount(), 2);
    EXPECT_FALSE(hero.KnownSkills[0].KnownSkills[0]);
    EXPECT_TRUE(hero.KnownSkills[0].KnownSkills[1]);

    // Kept to show that a refused read, for a dead unit or an index with no unit, leaves the
    // earlier values in place.
    const GHeroBaseInfo before = hero;
    unit.Dead = true;
    EXPECT_FALSE(WorldHeroes::ReadHeroState(World(), soldier, hero));
    EXPECT_FALSE(WorldHeroes::ReadHeroState(World(), -1, hero));
    EXPECT_FALSE(WorldHeroes::ReadHeroState(World(), soldier + 100, hero));
    EXPECT_EQ(hero.XP, before.XP);
    EXPECT_EQ(Narrow(hero.HeroName), "KEY_Ranger_2");
    unit.Dead = false;
}
