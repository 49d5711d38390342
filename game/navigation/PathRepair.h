#pragma once
// Route repair around units: the search graph knows only the static
// obstacles, so a mover that finds units in its way keeps every free leg of
// its route and replaces each blocked one by a detour planned on a
// temporary graph that knows the blockers. That graph lives for one call.

#include <cfloat>

#include "core/geometry/Circle.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GGraph;
class GUnit;
class GWorld;

// The unit-aware graph of a live graph (its radius and mask): the live
// nodes inside the area clear of the units with their live edges whose
// corridors miss the units, then ring nodes around each unit (a hexagon
// round its circle grown by the clearance; the corners of its grown
// footprint when an infantry mover meets a non-infantry unit) joined to
// every earlier node within 64 units over a free corridor. All weights 1.
void BuildUnitAwareGraph(GGraph& graph, const GWorld& world, const GGraph& live, const GCircle& area,
                         const GArray<int32>& units, bool moverIsInfantry);

// At least how far from the unit's centre (as floats work the distance
// out) the corners of the ring it offers a mover of the clearance lie,
// known before the corners are made: a ring is passed over by its centre
// and this reach.
float RingReachBound(const GUnit& unit, float clearance, bool moverIsInfantry);

// Repairs the route p0 .. p(n-1) of a mover of width size and mask: a leg
// whose corridor is free of obstacles and units is kept (the direct way is
// always tried first); a blocked one is planned on the unit-aware graph,
// and when its end cannot be reached the later route points are tried in
// order (the ones in between are dropped). path gets the points after p0,
// flags whether each is a route point. An empty path: no repair (also for
// a route of fewer than two points). A vehicle mover first drops infantry
// from units: vehicles do not steer round soldiers.
void SearchUnitPath(GWorld& world, const GArray<GVector2>& navigationPoints, const GArray<GPoint2>& route, float size,
                    uint16 mask, const GCircle& area, GArray<int32>& units, bool moverIsInfantry,
                    GArray<GPoint2>& path, GArray<bool>& flags);

// Whether every point p within reach of (x, z) has |from p| + |p to| above
// beyond by more than the repair's rounding allowance (a thousandth, and a
// hundred-thousandth of the sum), so that the repair's exact test of a ring
// there passes it over too: |from p| + |p to| is at least twice p's
// distance from the way's middle, compared squared, in doubles, with room
// for the floats' rounding. No square root: the repair asks it of every
// ring of a crowd before the exact test. False for non-finite input.
inline bool IsFarBeyondWay(const GPoint2& from, const GPoint2& to, float x, float z, float reach, float beyond)
{
    const double middleX = (double(from.x) + double(to.x)) * 0.5;
    const double middleZ = (double(from.y) + double(to.y)) * 0.5;
    const double dx = double(x) - middleX, dz = double(z) - middleZ;
    const double least = (double(beyond) + 2.0 * double(reach) + 2e-3) * (1.0 + 2e-5);
    const double twiceSq = 4.0 * (dx * dx + dz * dz);
    return least > 0.0 && twiceSq > least * least && twiceSq <= DBL_MAX;
}
