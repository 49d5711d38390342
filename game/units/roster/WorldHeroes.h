#pragma once
// Campaign heroes in the world: their units made from the map's hero
// slots, their state read back after a mission, and names for new heroes
// drawn in lock step from the world's generator.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GWorld;
struct GHeroInfo;
class GInfantryUnit;
struct GHeroBaseInfo;

namespace WorldHeroes
{
// The map marks where heroes appear with place-holder soldiers whose
// ScriptID names the slot ("Hero %d", "HeroC %d", "HeroE", "HeroP");
// counters[0] and counters[1] number the ordinary and the crew slots taken
// so far. The hero placement makes the place holder the hero: its world
// index, or -1 when the map has no free slot for him (a pilot has only
// his own: without it he waits in the game logic's pilot record of the
// player, with activeIndex, his place in the roster).
int32 CreateHeroUnit(GWorld& world, int32 player, int32 activeIndex, int32 (&counters)[2], const GHeroInfo& hero,
                     bool keyFigure, bool anyPlayer);
// The unit at the index replaced by the hero's (his prototype, name,
// experience, skills, rank), keeping the index, the old unit's
// description, AI group, selection, colour and container; an aircraft
// that carried the place holder takes off. A missing prototype leaves the
// unit as it was. Returns the index.
int32 PlaceHeroUnit(GWorld& world, int32 index, const GHeroInfo& hero, bool keyFigure);
// The live hero soldier's name, XP (whole), skill points, known skills and
// rank into the record; false, record untouched, when the index is no live
// soldier.
bool ReadHeroState(const GWorld& world, int32 unitIndex, GHeroBaseInfo& hero);
// The same from a soldier, dying or not.
void CopyHeroState(const GInfantryUnit& soldier, GHeroBaseInfo& hero);
// A hero's name "KEY_<base>_<1..5>", the number drawn from the world's
// generator, that no roster hero bears (compared without regard to case):
// the key itself, or its localised text with localised. At most ten
// draws; then the last.
GBaseString<GWChar> PickHeroName(GWorld& world, const GArray<GHeroInfo>& roster, const char* base, bool localised);
} // namespace WorldHeroes
