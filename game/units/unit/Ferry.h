#pragma once
// A ferry and the vehicles it carries between docks: the ferry lies at a
// dock once a dock order brings it there, takes vehicles only while it lies
// at a live dock, and a vehicle rolls onto its deck and off again under the
// ferry's control (the vehicle's own driver, steered straight ahead or
// astern) rather than along a route: the deck and the water around it are
// no ground a route may cross.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GUnit;
class GVehicleUnit;

// The dock the ferry lies at, or null when its index names no live dock.
const GUnit* FindFerryDock(const GUnit& ferry);
// The ferry's heading turned toward its dock: its Dir, turned by pi when
// the dock lies pi/2 or more off it. Dir itself without a dock.
float GetFerryHeadingToDock(const GUnit& ferry);
// Where a vehicle waits to roll aboard: the deck's "vehicle0" node pushed
// out along the ferry's axis, toward the dock, by half the two sizes + 2.0.
GPoint2 GetFerryBoardingPoint(const GUnit& ferry, const GUnit& vehicle);
// Where a soldier steps off: beside the ferry toward its dock.
GPoint2 GetFerryLandingPoint(const GUnit& ferry, const GUnit& soldier);
// True when a live land vehicle stands in the lane a vehicle rolls off
// along.
bool IsFerryLaneBlocked(const GUnit& ferry, const GUnit& vehicle);
// The ferry's answers to a unit that would come aboard.
bool FerryMayStore(const GUnit& ferry, const GUnit& candidate);

// A vehicle that arrives at the boarding point starts rolling aboard (true)
// when the point is free for it.
bool StartRollingToFerry(GVehicleUnit& vehicle, GVehicleUnit& ferry);
// A vehicle rolled off the deck starts rolling ashore.
void StartRollingFromFerry(GVehicleUnit& vehicle, GVehicleUnit& ferry);
// One frame of each roll, run by the vehicle's driver before it moves;
// true while the vehicle rolls (it is steered straight on this frame).
bool RefreshRollingToFerry(GVehicleUnit& vehicle);
bool RefreshRollingFromFerry(GVehicleUnit& vehicle);
