#pragma once
// What a sector change does to the objects on the map, after the terrain
// has worked out which of its parcels are shown; the world's sector step
// runs both through ShowObjectsByParcel (game/world/map/SectorObjects.h).
// Nothing happens without a terrain.

class GWorld;

// Every used doodad with a model shows it exactly when the parcel under the
// doodad is shown; a doodad that disappears when demolished and has been
// demolished keeps its visibility.
void ShowDoodadsByParcel(GWorld& world);

// Every live unit but cover points, barriers and base points: on a hidden
// parcel a building is hidden and every model made invisible; on a shown
// parcel the unit's terrain-edge bit is refreshed, a building or dock comes
// back where it stands with its model visible, and another unit's model is
// shown unless the unit is hidden without it (stored in a container). The
// local player's knowledge of a unit is left to the model's per-frame fade:
// a model made invisible here for an unknown unit would stay so once seen.
void ShowUnitsByParcel(GWorld& world);

// The same for a loaded game, whose units already stand as the last sector
// step left them: doodads as above, and only the units' models follow (a
// hidden building's stays invisible); no unit changes.
void ShowModelsByParcel(GWorld& world);
