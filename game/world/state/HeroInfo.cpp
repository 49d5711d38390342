/*
 * Describes the hero records' fields to the run-time type system and, from those descriptions,
 * writes a GHeroInfo to a stream or reads it back as one chunk, with no field-by-field code.
 */
#include "game/world/base/HeroInfo.h"

G_RTTI_DESCRIBE(GKnownTreeBranch)
{
    G_RTTI_MEMBER(KnownSkills);
}

G_RTTI_DESCRIBE(GHeroBaseInfo)
{
    G_RTTI_MEMBER(UnitName, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(HeroName);
    G_RTTI_MEMBER(XP);
    G_RTTI_MEMBER(SkillPoints);
    G_RTTI_MEMBER(KnownSkills);
    G_RTTI_MEMBER(Rank);
}

G_RTTI_DESCRIBE(GHeroInfo)
{
    G_RTTI_MEMBER(Hero);
    G_RTTI_MEMBER(KeyFigure);
    G_RTTI_MEMBER(Active);
    G_RTTI_MEMBER(ActiveIndex);
}

void GHeroInfo::Save(GStream* stream) const
{
    GRTTI::WriteChunk(stream, *this, GRTTIUnits());
}

void GHeroInfo::Load(GStream* stream)
{
    GRTTI::ReadChunk(stream, *this, GRTTIUnits());
}
