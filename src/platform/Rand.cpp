#include "platform/Rand.h"

namespace
{
uint32 gRandState = 1; // the run time's initial seed
}

void GSRand(uint32 seed)
{
    gRandState = seed;
}

int GRand()
{
    gRandState = gRandState * 214013u + 2531011u;
    return static_cast<int>((gRandState >> 16) & 0x7FFF);
}
