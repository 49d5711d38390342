#pragma once
// Locations and paths: the named areas and routes a map gives its scripts
// and AI groups. A location is a polygon whose corners are location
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
// - Removing a node of a back-and-forth path also removes its mirrored
//   entry wherever in the list the removed entry lies.

#include <functional>

#include "core/io/Stream.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

struct GWLocationVertex
{
    int32 Location = -1;
    float X = 0.0f;
    float Z = 0.0f;
};

// One non-horizontal polygon edge, taken from its lower-z end (xl, zl) to
// its higher-z end (xh, zh): A x + B z + C >= 0 holds on one fixed side.
struct GWLocationEdge
{
    float LowZ, HighZ;
    float A, B, C;
};

class GWLocation
{
public:
    GBaseString<char> Name;
    uint32 Colour = 0x00FF20FF;
    uint8 Kind = 0;
    bool Flag = false;
    GArray<int32> Vertices;
    float MinX = 0.0f, MinZ = 0.0f, MaxX = 0.0f, MaxZ = 0.0f;
    float CenterX = 0.0f, CenterZ = 0.0f;
    GArray<GWLocationEdge> Edges;

    // Bounds, centre and edges from the vertices (run after reading).
    void BuildEdges(const GHeap<GWLocationVertex>& vertices);
    // Even-odd rule over the edges; a point on a lower edge counts as in.
    bool ContainsPoint(float x, float z) const;
    // Up to 50 tries at a uniform point of the bounds (x drawn first, each
    // from one 15-bit number of draw15); the centre when none is inside.
    GPoint2 GetRandomPoint(const std::function<int32()>& draw15) const;
};
G_RELOCATABLE(GWLocation)

struct GWPathNode
{
    int32 Path = -1;
    float X = 0.0f;
    float Z = 0.0f;
    uint8 Flag = 0;
};

class GWPath
{
public:
    enum : uint8
    {
        KindBackAndForth = 2,
    };

    GBaseString<char> Name;
    uint32 Colour = 0x002020FF;
    uint8 Kind = 0;
    // Distinct nodes; a back-and-forth path lists n nodes as 2n - 2 entries
    // (0 .. n-1, then n-2 .. 1).
    int32 NodeCount = 0;
    GArray<int32> Nodes;

    // Removes the entry at list position p (and, for a back-and-forth path
    // of more than two nodes, its mirror); the node count drops by one.
    void RemoveNodeAt(int p);
};
G_RELOCATABLE(GWPath)

namespace GLocationRecords
{
// "LOC3": the vertex heap, then the location heap; edges are built.
void ReadLocations(GStream& stream, GHeap<GWLocationVertex>& vertices, GHeap<GWLocation>& locations);
void WriteLocations(GStream& stream, const GHeap<GWLocationVertex>& vertices, const GHeap<GWLocation>& locations);
// "PAT3" (node records with their flag byte) or "PAT2" (without).
void ReadPaths(GStream& stream, GHeap<GWPathNode>& nodes, GHeap<GWPath>& paths, bool withNodeFlags);
void WritePaths(GStream& stream, const GHeap<GWPathNode>& nodes, const GHeap<GWPath>& paths);

// Removes a vertex or node together with its entry in its owner's list; an
// owner left without entries goes too. An index out of range or naming a
// free slot does nothing.
void RemoveLocationVertex(GHeap<GWLocationVertex>& vertices, GHeap<GWLocation>& locations, int index);
void RemovePathNode(GHeap<GWPathNode>& nodes, GHeap<GWPath>& paths, int index);
} // namespace GLocationRecords
