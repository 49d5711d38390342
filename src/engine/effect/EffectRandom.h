#pragma once
// Random choices of effect components, from the per-machine generator
// (presentation only; the world's generator is never touched).

#include "platform/Rand.h"
#include "platform/Types.h"

// An index from 0 to n − 1, each about equally likely: (rand() × n) >> 15.
// The product is taken in 64 bits, so every count (not only its low 16
// bits) gives an index inside the list; 0 for an empty list.
inline uint32 GRandomInt(uint32 n)
{
    return uint32((uint64(uint32(GRand())) * uint64(n)) >> 15);
}

// An angle in [0, 2π).
inline float GRandomEffectAngle()
{
    return float(GRand()) / 32768.0f * 6.28318530717958648f;
}
