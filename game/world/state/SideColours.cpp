/*
 * Looks side colours up in the game variables; the packed form and the model tint both go through
 * FindSideColour, which holds the only range check.
 */
#include "game/world/state/SideColours.h"

#include "engine/scene/Model.h"
#include "game/world/base/GameVariables.h"

namespace
{
// Taken from the array's size, so the range check follows when the table grows.
constexpr int32 kSideColourCount = int32(sizeof(GGameVariables::MultiColors) / sizeof(GColor));
constexpr uint32 kNoSideColour = 0xFFFFFFFFu;
} // namespace

bool FindSideColour(int32 index, GColor& colour)
{
    if (index < 0 || index >= kSideColourCount)
        return false;
    colour = GetGameVariables().MultiColors[index];
    return true;
}

uint32 PackedSideColour(int32 index)
{
    GColor colour;
    return FindSideColour(index, colour) ? colour.ToARGB() : kNoSideColour;
}

void ApplySideColour(GIModel& model, int32 index)
{
    // For a bad index the model receives false along with this zero colour.
    GColor colour(0.0f, 0.0f, 0.0f, 0.0f);
    const bool found = FindSideColour(index, colour);
    model.SetSecondColor(found, colour);
}
