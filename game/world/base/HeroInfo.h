#pragma once
// The hero records of campaign rosters and saved games. Each record is
// stored as the reflection text of its class record inside one "rt_t"
// chunk, so members can be added without a new format.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

class GStream;

// One branch of a prototype's skill tree: a known flag per skill.
struct GKnownTreeBranch
{
    GArray<bool> KnownSkills;
};
G_RELOCATABLE(GKnownTreeBranch)
G_RTTI_STRUCT(GKnownTreeBranch)

struct GHeroBaseInfo
{
    // The hero's unit prototype file.
    GBaseString<char> UnitName;
    // The display name (a localisation key).
    GBaseString<GWChar> HeroName;
    int32 XP = 0;
    // Not yet spent.
    int32 SkillPoints = 0;
    GArray<GKnownTreeBranch> KnownSkills;
    // 0 to 4.
    int32 Rank = 0;

    // The rank a hero's known skills and unspent points give, over the
    // first three skills of the first three branches of its prototype's
    // skill tree (defined with the campaigns, game/logic/rules/Campaign.cpp).
    static int32 ComputeRank(const GHeroBaseInfo& hero);
};
G_RELOCATABLE(GHeroBaseInfo)
G_RTTI_STRUCT(GHeroBaseInfo)

struct GHeroInfo
{
    GHeroBaseInfo Hero;
    // The hero belongs to the story (added by a map).
    bool KeyFigure = false;
    // The hero takes part in the current map.
    bool Active = false;
    // World index of the hero's unit in the current map; -1 for none.
    int32 ActiveIndex = -1;

    // One "rt_t" chunk.
    void Save(GStream* stream) const;
    // Reads one chunk; members the text does not name keep their values.
    // Another tag throws "Unknown RTTI chunk" before anything is read.
    void Load(GStream* stream);
};
G_RELOCATABLE(GHeroInfo)
G_RTTI_STRUCT(GHeroInfo)
