#pragma once
// Turning a map unit into a campaign hero's unit (the hero's prototype,
// name, experience and skills) belongs to the units; until they install
// theirs, the stand-in logs "Hero placement: not available in this build"
// once and leaves the map unit as it is.

#include "game/world/HeroInfo.h"
#include "platform/Types.h"

class GWorld;

class GIHeroPlacement
{
public:
    virtual ~GIHeroPlacement() = default;
    // Returns the world index of the hero's unit (the same index).
    virtual int32 PlaceHeroUnit(GWorld& world, int32 unitIndex, const GHeroInfo& hero, bool keyFigure) = 0;
};

GIHeroPlacement& GetHeroPlacement();
// Null restores the stand-in; the caller keeps ownership.
void SetHeroPlacement(GIHeroPlacement* placement);
// True while a placement other than the stand-in is installed.
bool IsHeroPlacementInstalled();
