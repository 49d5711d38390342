#pragma once
// The world's road and junction updates, shared by the road section reader,
// the world's refresh after loading and the removal of road nodes.

#include "core/io/Stream.h"
#include "game/entities/MapEntities.h"

class GWorld;

namespace GRoadUpdates
{
// Tangents, samples and the hand-over to the terrain; a road left with
// fewer than two nodes loses its terrain road.
void RebuildRoad(GWorld& world, int32 road);
// The connection's place from its junction's centre node.
void RefreshConnectionPosition(GWorld& world, GWRoadConnection& connection);
// Every connection refreshed (the road ends attached to them follow), then
// the terrain junction.
void UpdateJunction(GWorld& world, int32 junction);
// The junction update or road rebuild of the node's owner.
void UpdateOwner(GWorld& world, int32 node);
void DestroyRoad(GWorld& world, GWRoad& road);
void DestroyJunction(GWorld& world, GWRoadJunction& junction);
// The "RD5S" section into the world's heaps (what they held is released
// first); throws GError on damaged data.
void ReadRoads(GWorld& world, GStream& stream);
// Every road and junction destroyed and the three heaps emptied.
void ReleaseRoads(GWorld& world);
} // namespace GRoadUpdates
