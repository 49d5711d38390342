// Roads and junctions are built on another branch; until they land the
// terrain has none to rebuild or lay into its parcels.

#include "engine/terrain/Terrain.h"

void GTerrain::RebuildDirtyRoads()
{
}

void GTerrain::GetJunctionMeshes(int, std::vector<GParcelMesh>&)
{
}

void GTerrain::GetRoadMeshes(int, std::vector<GParcelMesh>&)
{
}
