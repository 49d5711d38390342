#pragma once
// Occupancy tests against units: a mover's circle or corridor against a
// given list of world indices (usually the units near it in the world's
// parcel grid), with the rules that depend on whether the mover is
// infantry:
//
//   mover    listed unit                counts   against a circle / a rectangle
//   vehicle  vehicle or barrier         yes      its circle / its circle
//   vehicle  anything else              no       -
//   infantry vehicle                    yes      its footprint / its footprint
//   infantry anything else              yes      its circle / its circle
//
// A unit's circle has the diameter of its prototype's UnitSize; a vehicle's
// footprint is UnitLength along its heading by UnitWidth across. The first
// hit in list order wins. Indices naming no live unit are passed over.

#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GWorld;
class GUnit;

GCircle UnitCircle(const GUnit& unit);
GOrientedRect UnitFootprint(const GUnit& unit);

// The world index of the first listed unit in the way, or -1.
int32 FindUnitInCircle(const GWorld& world, const GCircle& circle, const GArray<int32>& units, bool moverIsInfantry);
int32 FindUnitInRect(const GWorld& world, const GOrientedRect& rect, const GArray<int32>& units, bool moverIsInfantry);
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
