/*
 * Resolves the selection logic in use, with an inert fallback.
 */
#include "game/world/base/SelectionLogic.h"

namespace
{
GISelectionLogic* g_SelectionLogic = nullptr;
} // namespace

GISelectionLogic& GetSelectionLogic()
{
    static GSelectionLogicWithoutGame withoutGame;
    // Chosen per call; a kept reference misses later switches.
    return g_SelectionLogic != nullptr ? *g_SelectionLogic : withoutGame;
}

void SetSelectionLogic(GISelectionLogic* logic)
{
    g_SelectionLogic = logic;
}
