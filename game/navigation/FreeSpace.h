#pragma once
// The free-space search: the wanted spot, then candidates around it in a
// fixed order until one passes the caller's spot test. It never fails
// outright; it falls back to a given point. No random numbers: every peer
// finds the same spot.
//
// The spot test is the caller's (a unit's circle against the obstacles of
// its mask and, when asked, against the units that may block it).

#include "core/math/Vector.h"
#include "platform/Types.h"

class GISpotTest
{
public:
    virtual bool IsFree(const GVector2& spot) const = 0;

protected:
    ~GISpotTest() = default;
};

// The point itself, then rings k = 1..5 of 4k candidates at distance
// k x unitSize x 1.1 (angle 0 along +z, turning towards +x). True with the
// spot in out; false with out = point.
bool FindEmptySpace(const GVector2& point, float unitSize, const GISpotTest& test, GVector2& out);

// The steps per pass of the walk: unitSize x 10, at least 10.
int32 FreeSpaceSteps(float unitSize);

// Near first along the line towards from: first itself, then a walk in
// unit steps towards from and then away from it, each step widened
// sideways as far as it has gone. Nothing free: from when it is free,
// else first. first equal to from is the ring search around first.
GVector2 FindEmptySpaceFrom(const GVector2& first, const GVector2& from, float unitSize,
                            const GISpotTest& test);

// The walk towards the point FreeSpaceSteps units from (x, z) in the
// direction angle.
GVector2 FindFreePosition(float x, float z, float angle, float unitSize, const GISpotTest& test);
