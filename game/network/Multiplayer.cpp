/*
 * Holds one process-wide pointer to the current multiplayer object, without owning it.
 */
#include "game/network/Multiplayer.h"

namespace
{
GMultiplayer* g_RunningMultiplayer = nullptr;
} // namespace

GMultiplayer* GetRunningMultiplayer()
{
    return g_RunningMultiplayer;
}

void SetRunningMultiplayer(GMultiplayer* multiplayer)
{
    g_RunningMultiplayer = multiplayer;
}
