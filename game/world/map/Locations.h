#pragma once
// Locations and paths (records in game/world/base/LocationsPaths.h): the
// containment and random-point queries of a location and the map file's
// records of both. A location is a polygon whose corners are location
// vertices; a path is an ordered list of path nodes. All four live in slot
// heaps of the world and refer to each other by slot index; they are read
// from the map's entity section ("LOC3", "PAT3", the older "PAT2") and not
// changed during play.
//
// Differences from the obvious:
// - Maps come from other players, so the readers refuse what would later
//   be read out of bounds: a location or path naming a vertex or node slot
//   that is not in use ("Invalid location vertex index", "Invalid path node
//   index"), a vertex or node that names a free location or path, a
//   location without vertices, a position that is not finite, and a
//   back-and-forth path whose entry list cannot be a way there and back.

#include <functional>

#include "core/io/Stream.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Heap.h"
#include "game/world/base/LocationsPaths.h"
#include "platform/Types.h"

namespace GLocationRecords
{
// Bounds, centre and edges of a location from its vertices (run after
// reading).
void BuildEdges(GWLocation& location, const GHeap<GWLocationVertex>& vertices);
// Even-odd rule over the edges; a point on a lower edge counts as in.
bool ContainsPoint(const GWLocation& location, float x, float z);
// The location's filter byte: bit 0 takes units on the ground, bit 1 units
// in the air.
constexpr uint8 kGroundUnits = 1;
constexpr uint8 kAirUnits = 2;
// The filter takes a unit on the ground or in the air.
bool FilterAccepts(const GWLocation& location, bool inTheAir);
// The filter takes the unit and (x, z) is inside.
bool AcceptsUnitAt(const GWLocation& location, bool inTheAir, float x, float z);
// Up to 50 tries at a uniform point of the bounds (x drawn first, each
// from one 15-bit number of draw15); the centre when none is inside.
GPoint2 GetRandomPoint(const GWLocation& location, const std::function<int32()>& draw15);
} // namespace GLocationRecords

namespace GLocationRecords
{
// "LOC3": the vertex heap, then the location heap; edges are built.
void ReadLocations(GStream& stream, GHeap<GWLocationVertex>& vertices, GHeap<GWLocation>& locations);
void WriteLocations(GStream& stream, const GHeap<GWLocationVertex>& vertices, const GHeap<GWLocation>& locations);
// "PAT3" (node records with their flag byte) or "PAT2" (without).
void ReadPaths(GStream& stream, GHeap<GWPathNode>& nodes, GHeap<GWPath>& paths, bool withNodeFlags);
void WritePaths(GStream& stream, const GHeap<GWPathNode>& nodes, const GHeap<GWPath>& paths);

} // namespace GLocationRecords
