// The one per-machine random number of the game logic: for what only the
// local player sees. The game state draws from the world's generator.

#include <cstdlib>

#include "game/logic/GameLogic.h"
#include "game/world/PresentationRandom.h"

float GGameLogic::RandomFloat(float range) { return float(std::rand()) * (1.0f / 32768.0f) * range; }

int32 PresentationRandom15() { return int32(std::rand() & 0x7FFF); }
