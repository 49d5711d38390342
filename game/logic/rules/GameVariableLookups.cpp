// The lookups over the game variables: damage factors, experience and the
// intros of maps.

#include "game/world/base/GameVariables.h"

// Answers questions about damage, experience and map texts straight from the fields of the game
// variables and changes none of them. The damage and experience lookups build small tables from
// the fields on each call, so a changed field counts from the next call. Input outside a table
// gets a fixed answer instead of an error. The two text getters share FindIntroOutro and turn a
// map without an entry into a default string.
float GGameVariables::GetDamageFactor(int32 weaponType, int32 armorType) const
{
    // A negative weapon or armour names no row or column, as one past the
    // table does.
    if (weaponType < WEAPONTYPE_BULLET || weaponType > WEAPONTYPE_SNIPER || armorType < ARMORTYPE_WOOD ||
        armorType > ARMORTYPE_MANPOWER)
        return 0.0f;
    // Rows run in the order of the weapon types and columns in that of the armour types, so a new
    // enum value needs its row or column in the same place. A null marks a pair that has no
    // variable.
    const float* const table[8][7] = {
        {&Damage_Bullet_To_Wood, nullptr, nullptr, &Damage_Bullet_To_SoftVehicle, nullptr, nullptr,
         &Damage_Bullet_To_ManPower},
        {&Damage_HB_To_Wood, nullptr, nullptr, &Damage_HB_To_SoftVehicle, &Damage_HB_To_LightArmour, nullptr,
         &Damage_HB_To_ManPower},
        {&Damage_AP_To_Wood, &Damage_AP_To_Stone, &Damage_AP_To_Concrete, &Damage_AP_To_SoftVehicle,
         &Damage_AP_To_LightArmour, &Damage_AP_To_HeavyArmour, &Damage_AP_To_ManPower},
        {&Damage_HE_To_Wood, &Damage_HE_To_Stone, &Damage_HE_To_Concrete, &Damage_HE_To_SoftVehicle,
         &Damage_HE_To_LightArmour, &Damage_HE_To_HeavyArmour, &Damage_HE_To_ManPower},
        {&Damage_Incendiary_To_Wood, &Damage_Incendiary_To_Stone, nullptr, &Damage_Incendiary_To_SoftVehicle,
         &Damage_Incendiary_To_LightArmour, &Damage_Incendiary_To_HeavyArmour, &Damage_Incendiary_To_ManPower},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Damage_Gas_To_ManPower},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Damage_THERMITE_To_ManPower},
        {&Damage_Sniper_To_Wood, nullptr, nullptr, &Damage_Sniper_To_SoftVehicle, nullptr, nullptr,
         &Damage_Sniper_To_ManPower},
    };
    // Gas against wood finds a null and yields 0, while gas against manpower reads
    // Damage_Gas_To_ManPower.
    const float* cell = table[weaponType][armorType];
    return cell != nullptr ? *cell : 0.0f;
}

int32 GGameVariables::GetHeroLevelForXp(int32 xp) const
{
    const int32 thresholds[9] = {HeroXpLevel_1, HeroXpLevel_2, HeroXpLevel_3, HeroXpLevel_4, HeroXpLevel_5,
                                 HeroXpLevel_6, HeroXpLevel_7, HeroXpLevel_8, HeroXpLevel_9};
    // Counts the thresholds reached and stops at the first one above xp, so they must ascend. With
    // thresholds 100 and 250, 100 and 249 give level 1 and 250 gives level 2.
    int32 level = 0;
    while (level < 9 && xp >= thresholds[level])
        ++level;
    return level;
}

// The table is shifted by one: level 0 yields XpLevel_4, level 1 HeroXpLevel_1. A level outside 0
// to 8, negative ones included, yields HeroXpLevel_9.
int32 GGameVariables::GetHeroXpForLevel(int32 level) const
{
    const int32 thresholds[9] = {XpLevel_4,     HeroXpLevel_1, HeroXpLevel_2, HeroXpLevel_3, HeroXpLevel_4,
                                 HeroXpLevel_5, HeroXpLevel_6, HeroXpLevel_7, HeroXpLevel_8};
    return level >= 0 && level <= 8 ? thresholds[level] : HeroXpLevel_9;
}

int32 GGameVariables::GetUnitXpForLevel(int32 level) const
{
    const int32 thresholds[4] = {0, XpLevel_1, XpLevel_2, XpLevel_3};
    return level >= 0 && level <= 3 ? thresholds[level] : XpLevel_4;
}

// The first matching entry wins. The pointer leads into IntrosOutros, so it must not be kept
// across a change of that array.
const GIntroOutroInfo* GGameVariables::FindIntroOutro(const char* mapName) const
{
    for (const GIntroOutroInfo& entry : IntrosOutros)
        if (entry.AssociatedMap.CompareCStr(mapName, true) == 0)
            return &entry;
    return nullptr;
}

GBaseString<char> GGameVariables::GetIntroOutro(const char* mapName) const
{
    const GIntroOutroInfo* entry = FindIntroOutro(mapName);
    return entry != nullptr ? entry->Intro : GBaseString<char>();
}

GBaseString<char> GGameVariables::GetOutro(const char* mapName) const
{
    const GIntroOutroInfo* entry = FindIntroOutro(mapName);
    return entry != nullptr ? entry->Outro : GBaseString<char>();
}
