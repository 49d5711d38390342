#pragma once
// The sector step's work on the objects that live above the world: doodads
// and unit models follow the terrain parcels that are shown, and buildings
// on hidden parcels are hidden (game/units/gunners/SectorVisibility.cpp, which can
// reach the map entities and the units).

class GWorld;

void ShowObjectsByParcel(GWorld& world);
