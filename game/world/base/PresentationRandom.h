#pragma once
// Per-machine random numbers for what only the local player sees (a tree's
// sway phase, a road's texture variant); never for the game state, which
// draws from the world's generator. Defined beside the game logic's
// presentation random numbers (game/logic/frame/PresentationRandom.cpp).

#include "platform/Types.h"

// 0 to 32767.
int32 PresentationRandom15();
