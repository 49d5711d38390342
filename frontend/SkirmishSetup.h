#pragma once
// The frame exchange of a skirmish the player started from the menus: one
// machine, the player in slot 0 and the computer players in their slots,
// the game set up from the host's slots and settings block as every
// machine of a network game sets it up.

#include <memory>

#include "game/network/LocalFrameExchange.h"
#include "game/network/Multiplayer.h"
#include "game/network/NetworkGameSession.h"

// Null unless the object is a skirmish whose host holds slot 0.
std::unique_ptr<GLocalFrameExchange> MakeSkirmishExchange(const GMultiplayer& game);
