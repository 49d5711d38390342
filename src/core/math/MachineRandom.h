#pragma once
// The per-machine generator (the C run time's rand() as the game relies on
// it) for the layers above the core: what only this machine sees, and the
// seed a host picks for a new game. Never the game state, which draws from
// the world's generator.

#include "platform/Types.h"

// 0 to 32767.
int32 MachineRandom15();
