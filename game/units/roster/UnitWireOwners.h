#pragma once
// Wire points on units: the units' answers to the world's wires (which
// unit a stored point's script id names, the model a point hangs on, the
// building's list of points and the points of a building's "wire%d"
// nodes). The game installs them once with its other parts.

void InstallUnitWireOwners();
