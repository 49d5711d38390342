/*
 * Looks up an objective's two texts in the localizer; repeat Refresh after changing either key.
 */
#include "game/world/base/Objective.h"

#include "core/dstruct/Localizer.h"

void GWObjective::Refresh()
{
    const GLocalizer& localizer = GLocalizer::Get();
    LocalizedShortName = localizer.LookupString(ShortName);
    LocalizedDescription = localizer.LookupString(Description);
}
