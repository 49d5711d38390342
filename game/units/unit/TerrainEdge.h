#pragma once
// Binding a unit to the playable area again after a script changed whether
// it may cross the terrain edge.

class GUnit;

// With CanMoveOn_VB_TERRAIN_EDGE_Flag the edge stops blocking the unit's
// movement; without it a unit that is no projectile and stands clear of the
// edge becomes bound by it again.
void RefreshTerrainEdgeMask(GUnit& unit);
