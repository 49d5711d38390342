/*
 * Works out the facts of a debriefing from its arguments alone: nothing here keeps state or
 * changes the world. The file name functions build on NameStart and WithoutExtension, which look
 * for the extension only behind the last separator. FindBestSoldier walks the unit heap and passes
 * each local infantry prototype's file through HeroPrototypeName to compare it with the hero asked
 * for. The whole-number XP it returns has the form PassesDifficulty takes.
 */
#include "game/view/mission/PromotionRules.h"

#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace PromotionRules
{
GWideString ElapsedText(const GWideString& label, int32 frame)
{
    // The division drops the part of a second: frame 73219 gives s = 3660, shown as 1:01:00.
    const int32 s = frame / 20;
    if (s >= 3600)
        return GWideString::Formatted(u"%s: %d:%02d:%02d", label.CStr(), s / 3600, s / 60 % 60, s % 60);
    return GWideString::Formatted(u"%s: %d:%02d", label.CStr(), s / 60, s % 60);
}

GObjectiveCounts CountObjectives(const GArray<GMissionObjectiveInfo>& objectives)
{
    GObjectiveCounts counts;
    for (const GMissionObjectiveInfo& objective : objectives)
    {
        // The HUD's record names type 1 Primary and types 2 to 4 Secondary;
        // the debriefing counts type 1 as optional.
        const bool done = objective.State == 2;
        // An objective with only Secondary set enters neither count, so the totals can be below
        // the array's length.
        if (objective.Primary)
        {
            ++counts.Optional;
            counts.OptionalDone += done ? 1 : 0;
        }
        else if (!objective.Secondary)
        {
            ++counts.Primary;
            counts.PrimaryDone += done ? 1 : 0;
        }
    }
    return counts;
}

namespace
{
// Where the file name starts (after the last '/' or '\\').
int32 NameStart(const GBaseString<char>& file)
{
    const char* text = file.CStr();
    int32 start = 0;
    for (int32 i = 0; text[i] != 0; ++i)
        if (text[i] == '/' || text[i] == '\\')
            start = i + 1;
    return start;
}

// The file without its extension (the last '.' of the name part).
GBaseString<char> WithoutExtension(const GBaseString<char>& file)
{
    const char* text = file.CStr();
    // -1 means no dot. As the search starts at the name part, "a.b/rifleman" comes back whole.
    int32 dot = -1;
    for (int32 i = NameStart(file); text[i] != 0; ++i)
        if (text[i] == '.')
            dot = i;
    return dot < 0 ? file : GBaseString<char>(text, unsigned(dot));
}
} // namespace

GBaseString<char> BaseName(const char* unitFile)
{
    const GBaseString<char> stem = WithoutExtension(GBaseString<char>(unitFile != nullptr ? unitFile : ""));
    // The second NameStart finds the same offset, since only characters behind the last separator
    // were cut.
    return GBaseString<char>(stem.CStr() + NameStart(stem));
}

GBaseString<char> HeroPrototypeName(const char* unitFile)
{
    GBaseString<char> stem = WithoutExtension(GBaseString<char>(unitFile != nullptr ? unitFile : ""));
    static constexpr const char kDesert[] = "_desert";
    const int32 length = int32(stem.GetLength()), suffix = int32(sizeof(kDesert) - 1);
    // The length test comes first so that the pointer can't fall before the text.
    // "units/a/rifleman_desert.unit" becomes "units/a/rifleman Hero.unit": the folder stays.
    if (length >= suffix && GBaseString<char>(stem.CStr() + length - suffix).CompareCStr(kDesert, true) == 0)
        stem = GBaseString<char>(stem.CStr(), unsigned(length - suffix));
    stem += " Hero.unit";
    return stem;
}

GCandidate FindBestSoldier(const GWorld& world, const char* heroUnit)
{
    GCandidate best;
    const GBaseString<char> wanted(heroUnit != nullptr ? heroUnit : "");
    const int32 local = world.GetLocalPlayer();
    float bestXp = 0.0f;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = world.GetUnit(i);
        if (unit == nullptr || unit->GetPrototype() == nullptr || !unit->GetPrototype()->IsInfantry() ||
            unit->Player != local)
            continue;
        // Whole paths are compared, so heroUnit must carry its folder and extension too.
        if (HeroPrototypeName(unit->GetPrototype()->FileName.CStr()).Compare(wanted, true) != 0)
            continue;
        if (unit->XP > bestXp)
        {
            bestXp = unit->XP;
            best.Unit = i;
        }
    }
    // Soldiers are ranked by the full float and only the result is cut: 299.7 is returned as 299
    // and misses a threshold of 300.
    best.XP = int32(bestXp);
    return best;
}

bool PassesDifficulty(int32 difficulty, int32 xp, const GGameVariables& variables)
{
    switch (difficulty)
    {
    // This passes the 0 XP of an empty GCandidate as well; only its Unit tells whether a soldier
    // was found.
    case 0: return true;
    case 1: return xp >= variables.XpLevel_3;
    case 2: return xp >= variables.XpLevel_4;
    default: return false;
    }
}
} // namespace PromotionRules
