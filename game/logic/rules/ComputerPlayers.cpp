#include "game/logic/rules/ComputerPlayers.h"

#include "core/base/Logger.h"

namespace
{
GComputerPlayerMaker Maker = nullptr;
bool LoggedMissing = false;
} // namespace

void SetComputerPlayerMaker(GComputerPlayerMaker maker)
{
    Maker = maker;
}

GIComputerPlayer* MakeComputerPlayer(int32 player)
{
    if (Maker != nullptr)
        return Maker(player);
    if (!LoggedMissing)
        GLogger::Message(0, "Computer players: not available in this build");
    LoggedMissing = true;
    return nullptr;
}
