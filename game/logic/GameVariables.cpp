/*
 * Holds the single shared set of game variables; Load reads no file and leaves them unchanged.
 */
#include "game/logic/GameVariables.h"

#include "core/base/Logger.h"

namespace
{
GGameVariables g_GameVariables;
} // namespace

GGameVariables& GetGameVariables()
{
    return g_GameVariables;
}

void GGameVariables::Load()
{
    GLogger::Message(0, "%s: not available in this build", "Game variables (\"gamevariables.ini\")");
}
