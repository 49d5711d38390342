// The units in a mover's way: those a route must go round, and whether a
// rectangle or circle of its way is taken by them or by the obstacles.

#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

// --- Occupancy --------------------------------------------------------------

void GDriver::CollectBlockingUnits(float radius, GArray<int32>& out) const
{
    CollectBlockingUnitsAt(UnitPoint(), radius, out);
}

void GDriver::CollectBlockingUnitsAt(const GPoint2& centre, float radius, GArray<int32>& out) const
{
    out.Clear();
    World().GetUnitsInArea(centre.x, centre.y, radius, Unit->InTheAir, nullptr, out, true);
    // Filtered in place, in the order found.
    int32 kept = 0;
    for (int32 i = 0; i < out.GetCount(); ++i)
    {
        const int32 index = out[i];
        if (index == Unit->WorldIdx)
            continue;
        const GUnit* other = World().GetUnit(index);
        if (other == nullptr || other->Hidden || other->Dying || other->GetPrototype()->IsProjectile())
            continue;
        const GPUnit& kind = *other->GetPrototype();
        // Mines and bombs are walked over; they block nobody's route.
        if (kind.IsTankMine() || kind.IsBomb())
            continue;
        out[kept++] = index;
    }
    out.Resize(kept);
}

bool GDriver::IsRectOccupied(const GOrientedRect& rect, const GArray<int32>& units) const
{
    return GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask) ||
           FindUnitInRectFor(*Unit, rect, units) >= 0;
}

bool GDriver::IsCircleOccupied(const GCircle& circle, const GArray<int32>& units) const
{
    return GetRouteServices(World()).IsCircleBlocked(circle, Unit->MovementMask) ||
           FindUnitInCircleFor(*Unit, circle, units) >= 0;
}
