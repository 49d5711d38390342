#pragma once
// The C run time's rand()/srand() as the game relies on it (presentation
// only; the simulation uses the world's own generator): a 32-bit state
// advanced as state * 214013 + 2531011, the result being bits 16..30.
// glibc rand() is never called, so every platform draws the same numbers.

#include "platform/Types.h"

void GSRand(uint32 seed);
int GRand(); // 0 .. 0x7FFF
