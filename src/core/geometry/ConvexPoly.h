#pragma once
// A convex polyhedron with full vertex, edge and face topology that can be
// cut by planes. The BSP tree splits its bounding box into the convex cells
// of its solid with it; the cells become the convex physics shapes of a
// model.
//
// Records refer to each other by index. A clip marks removed records as
// deleted and leaves them in place; Compact drops them and renumbers.
//
// Orientation: a face lists its corners counter-clockwise seen from outside,
// so (p1 - p0) × (p2 - p0) of its first three corners points outward. Each
// directed corner pair (a -> b) occurs in exactly one face and its reverse in
// exactly one other; an edge runs start -> end the way face0 lists it, and
// face1 lists it end -> start.

#include "core/geometry/Bounds.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

struct GConvexPolyVertex
{
    uint8 Deleted;
    GVector3 Point;
    float Distance; // plane value during a clip
    int32 Side;     // -1 kept (< -0.001), 0 on the plane, +1 removed (> 0.001)
    int32 Occurs;   // faces using the vertex, recounted after a clip
};

struct GConvexPolyEdge
{
    uint8 Deleted;
    int32 Start, End;
    int32 Face0, Face1; // -1 = none
    int32 ClipVertex;   // vertex made where the last clip split the edge; -1 = none
};

struct GConvexPolyFace
{
    enum
    {
        MaxCorners = 32
    };

    uint8 Deleted;
    int32 Count;
    int32 Vertices[MaxCorners];
    int32 Edges[MaxCorners]; // Edges[j] joins Vertices[j] and Vertices[(j + 1) mod Count]
};

class GConvexPoly
{
public:
    GArray<GConvexPolyVertex> Vertices;
    GArray<GConvexPolyEdge> Edges;
    GArray<GConvexPolyFace> Faces;

    // The box with those coordinates: vertex i = (i & 1 ? xa : xb,
    // i & 2 ? ya : yb, i & 4 ? za : zb) and six four-cornered faces, then the
    // edges. With minimum first on each axis the faces face outward. Replaces
    // whatever the polyhedron held.
    void SetBox(float xa, float xb, float ya, float yb, float za, float zb);

    // Builds the edge list from the faces (appending to it). Two faces that
    // list a corner pair the same way stop the program.
    void FillEdges();

    // Removes face from edge: the edge turns to run along its remaining face,
    // or is deleted when none is left. An edge that does not belong to the
    // face stops the program.
    void DereferenceEdgeFromFace(int edge, int face);

    // Keeps the part where the plane value is not positive (vertices within
    // 0.001 of the plane count as on it), closing the cut with a new cap
    // face, and checks the resulting topology. Returns false, marking the
    // vertices in front as deleted, when no vertex lies more than 0.001
    // behind the plane (nothing with volume remains); true, unchanged, when
    // none lies more than 0.001 in front.
    bool Intersect(const GPlane& plane);

    // Drops deleted records: vertices are renumbered in the order the live
    // faces first use them, faces keep their order, and the edge list is
    // emptied.
    void Compact();
};

G_RELOCATABLE(GConvexPoly)
