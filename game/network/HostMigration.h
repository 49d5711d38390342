#pragma once
// The choice of a new host when the host of a running game leaves or falls
// silent. Every remaining machine applies the same rule to the same slot
// table, so they agree without a message: the lowest human slot that is
// not the current host and was not chosen before becomes the candidate
// and is marked, so each slot is tried at most once. The local slot is
// among them. With none left the caller closes the others and hosts alone
// once; when that fails too, nobody is left to serve and the game ends
// instead of trying again forever.

#include "game/network/GameMessages.h"

namespace HostMigration
{
constexpr int32 kNoCandidate = -1;
// The candidate slot, marked as chosen; kNoCandidate when none is left.
int32 ChooseNextHost(GMultiplayerSlotRecord (&slots)[GameMessage::kSlotCount], int32 hostSlot);
} // namespace HostMigration
