#pragma once
// The rules of the debriefing after a mission that need no form: the
// elapsed-time text, the objective counts, which soldier of the world is
// the best candidate for a hero's place and whether the campaign's
// difficulty lets him be promoted.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/view/mission/HudData.h"
#include "gui/Widget.h"

class GWorld;
struct GGameVariables;

namespace PromotionRules
{
// "<label>: h:mm:ss" from an hour on, else "<label>: m:ss"; frame is the
// logic frame (20 a second).
GWideString ElapsedText(const GWideString& label, int32 frame);

struct GObjectiveCounts
{
    int32 Primary = 0, PrimaryDone = 0, Optional = 0, OptionalDone = 0;
};
// Optional objectives are of type 1; primary ones are of none of types 1
// to 4. Status 2 is succeeded.
GObjectiveCounts CountObjectives(const GArray<GMissionObjectiveInfo>& objectives);

// The unit file without folder and extension ("units/a/rifleman.unit" ->
// "rifleman").
GBaseString<char> BaseName(const char* unitFile);
// The hero prototype a soldier of this prototype file may become: the file
// without its extension and a trailing "_desert", then " Hero.unit".
GBaseString<char> HeroPrototypeName(const char* unitFile);

struct GCandidate
{
    int32 Unit = -1; // world index; -1 for none
    int32 XP = 0;
};
// The local player's infantry soldier of highest XP (above 0; the first in
// world order of equals) whose hero prototype is heroUnit.
GCandidate FindBestSoldier(const GWorld& world, const char* heroUnit);
// Difficulty 0 takes any candidate, 1 needs XpLevel_3, 2 XpLevel_4; other
// difficulties none.
bool PassesDifficulty(int32 difficulty, int32 xp, const GGameVariables& variables);
} // namespace PromotionRules
