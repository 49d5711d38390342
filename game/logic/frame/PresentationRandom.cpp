// The one per-machine random number of the game logic: for what only the
// local player sees. The game state draws from the world's generator.
// Both come from the run time's generator (15 bits, 0 to 32767): glibc's
// rand() reaches 2^31 - 1 and would put the scaled value far outside its
// range.

#include "core/math/MachineRandom.h"
#include "game/logic/frame/GameLogic.h"
#include "game/world/base/PresentationRandom.h"

float GGameLogic::RandomFloat(float range) { return float(MachineRandom15()) * (1.0f / 32768.0f) * range; }

int32 PresentationRandom15() { return MachineRandom15(); }
