#pragma once
// Occupancy tests against units: a mover's circle or corridor against a
// given list of world indices (usually the units near it in the world's
// parcel grid), by the rules of game/units/unit/UnitShapes.h, with and without
// the obstacles of a mask.

#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/templates/Array.h"
#include "game/navigation/FreeSpace.h"
#include "game/units/unit/UnitShapes.h"
#include "platform/Types.h"

class GWorld;
class GUnit;

bool IsCircleTouchingUnits(const GWorld& world, const GCircle& circle, const GArray<int32>& units,
                           bool moverIsInfantry);
bool IsRectTouchingUnits(const GWorld& world, const GOrientedRect& rect, const GArray<int32>& units,
                         bool moverIsInfantry);
// Units first, then the world's obstacle blocks of the mask.
bool IsCircleOccupied(const GWorld& world, const GCircle& circle, uint16 mask, const GArray<int32>& units,
                      bool moverIsInfantry);
// The world's obstacle blocks of the mask first, then the units.
bool IsRectOccupied(const GWorld& world, const GOrientedRect& rect, uint16 mask, const GArray<int32>& units,
                    bool moverIsInfantry);

// The unit test of a spot for placing unit there (its circle of diameter
// UnitSize): infantry and equipment keep clear of listed infantry's
// circles and of every other listed unit's footprint; any other unit only
// of listed vehicles' circles. The first overlap answers.
bool OverlapsUnits(const GWorld& world, const GVector2& point, const GUnit& unit, const GArray<int32>& blockers);
// The spot is free of the obstacles of the unit's MovementMask (inside the
// map, on open tiles) and, with testUnits, of the blockers.
bool IsPlaceFreeForUnit(const GWorld& world, const GVector2& point, const GUnit& unit, bool testUnits,
                        const GArray<int32>& blockers);

// The landing and placement test of the game view and of helicopter
// landing: the circle of the unit's UnitSize at (x, z) is tested twice,
// with the units that block it in the air and on the ground, against
// vehicles and barriers and the obstacles of kLandingMask; any hit answers
// false. The second probe leaves the unit's InTheAir set, so a caller
// outside the logic frame keeps the unit's own. Unit -1 is the locally
// selected unit (FindLocallySelectedUnit; false when there is none).
bool CanPlaceUnitAt(GWorld& world, float x, float z, int32 unitIdx);
// The only non-building whose client selection has bit 0; -1 when there
// are two or none.
int32 FindLocallySelectedUnit(const GWorld& world);

// The free-space search's spot test for placing a unit.
class GUnitSpotTest final : public GISpotTest
{
public:
    GUnitSpotTest(const GWorld& world, const GUnit& unit, bool testUnits, const GArray<int32>& blockers)
        : World(world), Unit(unit), TestUnits(testUnits), Blockers(blockers)
    {
    }
    bool IsFree(const GVector2& spot) const override
    {
        return IsPlaceFreeForUnit(World, spot, Unit, TestUnits, Blockers);
    }

private:
    const GWorld& World;
    const GUnit& Unit;
    bool TestUnits;
    const GArray<int32>& Blockers;
};
