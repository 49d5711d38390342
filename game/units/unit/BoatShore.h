#pragma once
// Where soldiers step between a boat and the shore: the first free spot on
// dry enough ground beside the hull, bow to stern, then around the boat.
// Getting out, the order check and the walk aboard all ask the same search,
// so a boat lands its passengers where its passengers would board.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GUnit;

// Candidates are circles of radius 0.33334, free of the obstacles of mask
// 0x1EB and of the units near the boat, whose ground lies less than 2.0
// above the water at the boat. The boat and the passenger (when it is a
// unit) are left out of the units. False when no candidate is free.
bool FindBoatBoardingPoint(const GUnit& boat, GPoint2& out, int32 passengerIdx);
// The nearest free spot near asked for a passenger getting out of a
// carrier (the passenger's size and own movement mask; the two left out of
// the units in the way). False, out = asked, when there is none.
bool FindSpotOutside(const GUnit& carrier, const GUnit& passenger, const GPoint2& asked, GPoint2& out);
