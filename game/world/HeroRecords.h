#pragma once
// The hero records a map's mission settings name: a hero's prototype,
// display name, experience and learnt skills, and a hero the map places
// itself. Reflection records; copies are deep.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

// One branch of a prototype's skill tree: a known flag (nonzero) per skill.
struct GKnownTreeBranch
{
    GArray<uint8> KnownSkills;
};
G_RTTI_STRUCT(GKnownTreeBranch)
G_RELOCATABLE(GKnownTreeBranch)

struct GHeroBaseInfo
{
    GBaseString<char> UnitName;
    GBaseString<GWChar> HeroName;
    int32 XP = 0;
    int32 SkillPoints = 0;
    GArray<GKnownTreeBranch> KnownSkills;
    // 0 to 4.
    int32 Rank = 0;
};
G_RTTI_STRUCT(GHeroBaseInfo)
G_RELOCATABLE(GHeroBaseInfo)

struct GHiddenMissionHero
{
    GHeroBaseInfo Hero;
    // The script identifier of the map unit that becomes this hero.
    GBaseString<char> ScriptID;
};
G_RTTI_STRUCT(GHiddenMissionHero)
G_RELOCATABLE(GHiddenMissionHero)
