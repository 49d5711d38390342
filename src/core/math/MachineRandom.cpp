/*
 * Forwards each call to GRand and converts the result to int32.
 */
#include "core/math/MachineRandom.h"

#include "platform/Rand.h"

int32 MachineRandom15() { return int32(GRand()); }
