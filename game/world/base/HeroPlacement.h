#pragma once
// Turning a map unit into a campaign hero's unit (the hero's prototype,
// name, experience and skills) belongs to the units: the world declares
// the door, game/units/roster/WorldHeroes.cpp answers it.

#include "game/world/base/HeroInfo.h"
#include "platform/Types.h"

class GWorld;

class GIHeroPlacement
{
public:
    virtual ~GIHeroPlacement() = default;
    // Returns the world index of the hero's unit (the same index).
    virtual int32 PlaceHeroUnit(GWorld& world, int32 unitIndex, const GHeroInfo& hero, bool keyFigure) = 0;
};

// The units' own placement unless a test set another.
GIHeroPlacement& GetHeroPlacement();
// Null restores the units' own; the caller keeps ownership.
void SetHeroPlacement(GIHeroPlacement* placement);
