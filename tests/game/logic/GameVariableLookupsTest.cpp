/*
 * Checks the lookups that turn plain numbers and names into game data: damage factors, experience
 * thresholds, support skills and map intros. Three of the tests fill a fresh GGameVariables by
 * hand and then run a table of inputs and expected results through its getters, while the support
 * skill test calls a free function and needs no variables. Each table mixes ordinary values with
 * ones just outside the valid range, so the fallback results are pinned too.
 */
#include <gtest/gtest.h>

#include "game/world/base/GameVariables.h"
#include "game/units/unit/SupportSkills.h"

namespace
{
TEST(GameVariableLookupsTest, DamageTableCellsAndEdges)
{
    GGameVariables vars;
    vars.Damage_HB_To_ManPower = 0.7f;
    vars.Damage_Incendiary_To_Stone = 0.3f;
    // No case asks for this cell. It fills the far side of the gap at concrete, so a lookup that
    // slipped to a neighbour would give 0.3 or 0.2 instead of 0.
    vars.Damage_Incendiary_To_HeavyArmour = 0.2f;
    vars.Damage_AP_To_HeavyArmour = 1.5f;
    vars.Damage_Sniper_To_ManPower = 2.0f;
    vars.Damage_Bullet_To_Wood = 0.1f;
    struct Case
    {
        int32 Weapon, Armor;
        float Factor;
    };
    const Case cases[] = {
        {WEAPONTYPE_HB, ARMORTYPE_MANPOWER, 0.7f},
        {WEAPONTYPE_HB, ARMORTYPE_STONE, 0.0f},            // empty cell
        {WEAPONTYPE_FIRE, ARMORTYPE_CONCRETE, 0.0f},       // between two filled cells
        {WEAPONTYPE_FIRE, ARMORTYPE_STONE, 0.3f},
        {WEAPONTYPE_AP, ARMORTYPE_HEAVYARMOURED_VEHICLE, 1.5f},
        {WEAPONTYPE_SNIPER, ARMORTYPE_MANPOWER, 2.0f},     // last row
        {WEAPONTYPE_BULLET, ARMORTYPE_WOOD, 0.1f},         // first cell
        {WEAPONTYPE_MISC, ARMORTYPE_MANPOWER, 0.0f},       // weapon past the table
        {-1, ARMORTYPE_WOOD, 0.0f},                        // negative weapon
        {WEAPONTYPE_BULLET, -1, 0.0f},
        {WEAPONTYPE_BULLET, 7, 0.0f},
    };
    // The comparison is exact, so the stored factor must come back without any arithmetic on it.
    for (const Case& c : cases)
        EXPECT_EQ(vars.GetDamageFactor(c.Weapon, c.Armor), c.Factor) << c.Weapon << "," << c.Armor;
}

TEST(GameVariableLookupsTest, ExperienceLevels)
{
    GGameVariables vars;
    vars.XpLevel_1 = 10, vars.XpLevel_2 = 20, vars.XpLevel_3 = 30, vars.XpLevel_4 = 40;
    int32* hero[9] = {&vars.HeroXpLevel_1, &vars.HeroXpLevel_2, &vars.HeroXpLevel_3,
                      &vars.HeroXpLevel_4, &vars.HeroXpLevel_5, &vars.HeroXpLevel_6,
                      &vars.HeroXpLevel_7, &vars.HeroXpLevel_8, &vars.HeroXpLevel_9};
    // Level n needs 100 * n points, from 100 for level 1 to 900 for level 9.
    for (int i = 0; i < 9; ++i)
        *hero[i] = 100 * (i + 1);
    // Reaching a threshold exactly is enough: 899 is still level 8, 900 is level 9.
    const std::pair<int32, int32> levelForXp[] = {{99, 0}, {100, 1}, {899, 8}, {900, 9}, {100000, 9}, {-5, 0}};
    for (const auto& [xp, level] : levelForXp)
        EXPECT_EQ(vars.GetHeroLevelForXp(xp), level) << xp;
    // Level 0 gives 40, the value set in XpLevel_4, and levels outside 0 to 9 on either side give
    // the last hero threshold.
    const std::pair<int32, int32> heroXp[] = {{0, 40}, {1, 100}, {8, 800}, {9, 900}, {12, 900}, {-1, 900}};
    for (const auto& [level, xp] : heroXp)
        EXPECT_EQ(vars.GetHeroXpForLevel(level), xp) << level;
    // Here level 0 costs nothing, unlike for heroes; -1 and 7 both fall back to the fourth
    // threshold.
    const std::pair<int32, int32> unitXp[] = {{0, 0}, {1, 10}, {3, 30}, {4, 40}, {7, 40}, {-1, 40}};
    for (const auto& [level, xp] : unitXp)
        EXPECT_EQ(vars.GetUnitXpForLevel(level), xp) << level;
    // Thresholds that fall: counting stops at the first one missed (the
    // third), though the second is below the first.
    vars.HeroXpLevel_2 = 50;
    EXPECT_EQ(vars.GetHeroLevelForXp(150), 2);
    // 60 misses the first threshold of 100, so passing the lowered second one of 50 doesn't count.
    EXPECT_EQ(vars.GetHeroLevelForXp(60), 0);
}

TEST(GameVariableLookupsTest, SupportTypesToSkills)
{
    // Only 42 to 46 name a skill; 41 and 47 test both edges.
    const std::pair<int32, GSkillType> cases[] = {
        {41, SKILL_NONE},          {42, SKILL_RECON},     {43, SKILL_AT_STRIKE}, {44, SKILL_BOMBARDMENT},
        {45, SKILL_MISSILE_STRIKE}, {46, SKILL_SATELLITE}, {47, SKILL_NONE},      {-42, SKILL_NONE},
    };
    for (const auto& [type, skill] : cases)
        EXPECT_EQ(SupportTypeToSkillType(type), skill) << type;
}

TEST(GameVariableLookupsTest, IntroOfAMap)
{
    GGameVariables vars;
    auto add = [&](const char* intro, const char* map, const char* outro) {
        GIntroOutroInfo entry;
        entry.Intro = intro;
        entry.AssociatedMap = map;
        entry.Outro = outro;
        vars.IntrosOutros.Add(entry);
    };
    add("first", "maps/Delta.map", "first out");
    // Differs from the entry before only in letter case, so its texts must never be returned.
    add("second", "maps/delta.map", "second out");
    add("river", "maps/River.map", "");
    const std::pair<const char*, const char*> cases[] = {
        {"maps/Delta.map", "first"},  // the first of two entries wins
        {"MAPS/DELTA.MAP", "first"},  // letter case does not matter
        {"maps/River.map", "river"},
        {"maps/River", ""},           // whole names only
        {"", ""},
    };
    for (const auto& [map, intro] : cases)
        EXPECT_EQ(vars.GetIntroOutro(map), GBaseString<char>(intro)) << map;
    // Stops the test on null, because the next check dereferences the result.
    ASSERT_NE(vars.FindIntroOutro("maps/DELTA.map"), nullptr);
    EXPECT_EQ(vars.FindIntroOutro("maps/DELTA.map")->Outro, GBaseString<char>("first out"));
    EXPECT_EQ(vars.FindIntroOutro("maps/Gone.map"), nullptr);
    // The outro by the same rule: any case, the first entry, none empty.
    const std::pair<const char*, const char*> outros[] = {
        {"maps/DELTA.map", "first out"}, {"maps/River.map", ""}, {"maps/Gone.map", ""}};
    // An empty outro and a missing map look alike here; only FindIntroOutro tells them apart, by
    // returning null.
    for (const auto& [map, outro] : outros)
        EXPECT_EQ(vars.GetOutro(map), GBaseString<char>(outro)) << map;
}
} // namespace
