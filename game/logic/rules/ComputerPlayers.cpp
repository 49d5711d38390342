/*
 * Keeps one replaceable function pointer that makes computer players; while it is null, each
 * request returns null.
 */
#include "game/logic/rules/ComputerPlayers.h"

namespace
{
GComputerPlayerMaker ComputerPlayerMaker = nullptr;
} // namespace

void SetComputerPlayerMaker(GComputerPlayerMaker maker)
{
    ComputerPlayerMaker = maker;
}

GIComputerPlayer* MakeComputerPlayer(int32 player)
{
    return ComputerPlayerMaker != nullptr ? ComputerPlayerMaker(player) : nullptr;
}
