#pragma once
// The floors of placed models on the ground grid (the doodads' and units'
// side fills it in; game/units/drivers/GroundPlatforms.cpp).

class GWorld;

// Raises the world's freshly rebuilt ground grid onto the "#Platform"
// nodes of the placed doodads, then of the standing buildings and the
// docks, so that units walk and land on their floors. False when none was
// raised onto it.
bool RaiseGroundPlatforms(GWorld& world);
