/*
 * Builds a box as an indexed polyhedron and cuts it down plane by plane while keeping vertices,
 * edges and faces consistent. SetBox writes vertices and faces and lets FillEdges derive the
 * shared edges; Intersect classifies vertices, splits edges, shortens faces and closes the hole,
 * using DereferenceEdgeFromFace to detach faces from edges they lose. An edge with Face1 at -1 is
 * open, and the cap is built from such edges. Compact empties the edge list, so FillEdges has to
 * run before a further cut. Broken topology ends in Fail instead of an error result.
 */
#include "core/geometry/ConvexPoly.h"

#include "core/base/Logger.h"

namespace
{
// Vertices within this distance of a cutting plane count as on it.
constexpr float OnPlaneEpsilon = 0.001f;

// Callers use an index straight after checking it because this does not return. The attribute
// promises that to the compiler as well, so GLogger::Panic must not come back.
[[noreturn]] __attribute__((noinline, cold)) void Fail(int line, const char* function, const char* message)
{
    GLogger::SetLocation("core/geometry/ConvexPoly", line, function);
    GLogger::Panic("%s", message);
}
} // namespace

void GConvexPoly::SetBox(float xa, float xb, float ya, float yb, float za, float zb)
{
    // Bits 0, 1 and 2 of a vertex number pick x, y and z. Face 0 = {0, 1, 3, 2} has bit 2 clear
    // throughout, so it lies at zb; it runs (xb, yb), (xa, yb), (xa, ya), (xb, ya),
    // counter-clockwise seen from beyond zb when minimums come first.
    static const int32 BoxFaces[6][4] = {{0, 1, 3, 2}, {1, 0, 4, 5}, {0, 2, 6, 4},
                                         {2, 3, 7, 6}, {3, 1, 5, 7}, {4, 6, 7, 5}};
    Vertices.Clear(8);
    Edges.Clear();
    Faces.Clear(6);
    for (int i = 0; i < 8; ++i)
        Vertices[i].Point = GVector3(i & 1 ? xa : xb, i & 2 ? ya : yb, i & 4 ? za : zb);
    for (int f = 0; f < 6; ++f)
    {
        Faces[f].Count = 4;
        for (int j = 0; j < 4; ++j)
            Faces[f].Vertices[j] = BoxFaces[f][j];
    }
    // FillEdges appends, hence the cleared list above. The 24 directed corner pairs of the six
    // faces collapse into 12 edges.
    FillEdges();
}

void GConvexPoly::FillEdges()
{
    for (int f = 0; f < Faces.GetCount(); ++f)
    {
        GConvexPolyFace& face = Faces[f];
        if (face.Deleted)
            continue;
        if (face.Count < 0 || face.Count > GConvexPolyFace::MaxCorners)
            Fail(__LINE__, "GConvexPoly::FillEdges", "Error");
        for (int j = 0; j < face.Count; ++j)
        {
            const int32 a = face.Vertices[j];
            const int32 b = face.Vertices[(j + 1) % face.Count];
            int found = -1;
            for (int e = 0; e < Edges.GetCount(); ++e)
            {
                const GConvexPolyEdge& edge = Edges[e];
                // The same direction twice means two faces wind against each other across this
                // pair, which no edge record can describe.
                if (edge.Start == a && edge.End == b)
                    Fail(__LINE__, "GConvexPoly::FillEdges", "Error");
                if (edge.Start == b && edge.End == a)
                {
                    found = e;
                    break;
                }
            }
            // The first face to list a pair creates the edge and becomes Face0; its neighbour
            // meets the pair reversed and becomes Face1. Face 0 of the box creates 0 -> 1, and
            // face 1, which starts 1, 0, completes it.
            if (found >= 0)
                Edges[found].Face1 = f;
            else
                found = Edges.Add(GConvexPolyEdge{0, a, b, f, -1, -1});
            face.Edges[j] = found;
        }
    }
}

void GConvexPoly::DereferenceEdgeFromFace(int edge, int face)
{
    if (!Edges.IsValidIndex(edge))
        Fail(__LINE__, "GConvexPoly::DereferenceEdgeFromFace", "Error");
    GConvexPolyEdge& e = Edges[edge];
    // Face0 has to stay filled while the edge lives, since the search for open edges looks at
    // Face1. Losing face 2 turns edge 4 -> 5 of faces 2 and 3 into 5 -> 4 of face 3 alone.
    if (e.Face0 == face && e.Face1 != -1)
    {
        // The remaining face lists the edge the other way round.
        e.Face0 = e.Face1;
        e.Face1 = -1;
        const int32 start = e.Start;
        e.Start = e.End;
        e.End = start;
    }
    else if (e.Face0 == face)
    {
        e.Face0 = -1;
        e.Deleted = 1;
    }
    else if (e.Face1 == face)
    {
        e.Face1 = -1;
    }
    else
    {
        Fail(__LINE__, "GConvexPoly::DereferenceEdgeFromFace", "Error");
    }
}

bool GConvexPoly::Intersect(const GPlane& plane)
{
    static const char* const Function = "GConvexPoly::Intersect";
    auto vertexAt = [this](int32 index) -> GConvexPolyVertex&
    {
        if (!Vertices.IsValidIndex(index))
            Fail(__LINE__, Function, "Internal error (VF)");
        return Vertices[index];
    };
    auto edgeAt = [this](int32 index) -> GConvexPolyEdge&
    {
        if (!Edges.IsValidIndex(index))
            Fail(__LINE__, Function, "Internal error (VF)");
        return Edges[index];
    };

    // 1. Classify the vertices; those in front are removed.
    int kept = 0;
    int removed = 0;
    for (GConvexPolyVertex& v : Vertices)
    {
        if (v.Deleted)
            continue;
        v.Distance = plane.GetDistance(v.Point);
        if (v.Distance > OnPlaneEpsilon)
        {
            v.Side = 1;
            v.Deleted = 1;
            ++removed;
        }
        else if (v.Distance < -OnPlaneEpsilon)
        {
            v.Side = -1;
            ++kept;
        }
        else
        {
            v.Side = 0;
        }
        v.Occurs = 0;
    }
    // Any vertices in front are already marked here while edges and faces still refer to them, so
    // after false the records no longer agree.
    if (kept == 0)
        return false;
    if (removed == 0)
        return true;

    // 2. Split every edge that crosses the plane; its removed end moves to
    // the new vertex.
    for (int e = 0; e < Edges.GetCount(); ++e)
    {
        if (Edges[e].Deleted)
            continue;
        // Copies rather than references, because Vertices.Add below can move the storage of the
        // growing array.
        const GConvexPolyVertex start = vertexAt(Edges[e].Start);
        const GConvexPolyVertex end = vertexAt(Edges[e].End);
        // The product is negative only for -1 against +1. An edge that merely ends on the plane
        // stays whole, and resetting ClipVertex drops the value of an earlier cut.
        if (start.Side * end.Side >= 0)
        {
            Edges[e].ClipVertex = -1;
            continue;
        }
        // Opposite sides put more than 0.002 between the two distances, so the divisor is not 0.
        // With -1 at the start and 3 at the end, t = 1 / 4.
        const float t = -start.Distance / (end.Distance - start.Distance);
        GConvexPolyVertex made{};
        made.Point = start.Point + (end.Point - start.Point) * t;
        const int32 index = Vertices.Add(made);
        GConvexPolyEdge& edge = Edges[e];
        edge.ClipVertex = index;
        // The faces still list the removed corner; step 3 looks up its replacement through this
        // edge's ClipVertex.
        if (start.Side > 0)
            edge.Start = index;
        else
            edge.End = index;
    }

    // 3. Faces: drop those with nothing kept, shorten those that cross.
    const int faceCount = Faces.GetCount();
    for (int f = 0; f < faceCount; ++f)
    {
        GConvexPolyFace& face = Faces[f];
        if (face.Deleted)
            continue;
        const int count = face.Count;
        if (count < 0 || count > GConvexPolyFace::MaxCorners)
            Fail(__LINE__, Function, "Internal error (VF)");
        int pos = 0;
        int neg = 0;
        for (int j = 0; j < count; ++j)
        {
            const int32 side = vertexAt(face.Vertices[j]).Side;
            pos += side > 0;
            neg += side < 0;
        }
        // A face that reaches the plane only from the front goes too. If one of its edges lies on
        // the plane, dropping the face opens that edge for the cap.
        if (neg == 0)
        {
            face.Deleted = 1;
            for (int j = 0; j < count; ++j)
                DereferenceEdgeFromFace(face.Edges[j], f);
            continue;
        }
        if (pos == 0)
            continue;

        // Rotate so that corner 0 is the last corner before the kept run.
        int first = 0;
        // The face has both kept and removed corners here, so the walk round it does find such a
        // change. Sides (-1, 1, 1, -1) give first = 2 and rotate to (1, -1, -1, 1).
        while (first < count && !(vertexAt(face.Vertices[first]).Side != -1 &&
                                  vertexAt(face.Vertices[(first + 1) % count]).Side == -1))
            ++first;
        // Rotating in place would overwrite corners still to be read. Edges turn together with the
        // vertices so that Edges[j] still begins at corner j.
        int32 vertices[GConvexPolyFace::MaxCorners];
        int32 edges[GConvexPolyFace::MaxCorners];
        for (int j = 0; j < count; ++j)
        {
            vertices[j] = face.Vertices[(j + first) % count];
            edges[j] = face.Edges[(j + first) % count];
        }
        for (int j = 0; j < count; ++j)
        {
            face.Vertices[j] = vertices[j];
            face.Edges[j] = edges[j];
        }

        // Edge 0 joins corner 0 to the first kept corner. If corner 0 was removed, step 2 split
        // that edge and it holds the replacement; a corner on the plane stays.
        if (vertexAt(face.Vertices[0]).Side == 1)
            face.Vertices[0] = edgeAt(face.Edges[0]).ClipVertex;
        int k = 1;
        while (k < count && vertexAt(face.Vertices[k]).Side == -1)
            ++k;
        // k is the corner after the kept run. If it lies on the plane it ends the run itself;
        // otherwise edge k - 1 was split and supplies the corner. Sides (1, -1, -1, -1) give k = 4
        // = count, and the four-cornered face ends with five.
        if (!(k < count && vertexAt(face.Vertices[k]).Side == 0))
        {
            // A face whose one removed corner becomes two clip corners grows
            // by one; the record has room for MaxCorners.
            if (k >= GConvexPolyFace::MaxCorners)
                Fail(__LINE__, Function, "Face has more than 32 corners");
            face.Vertices[k] = edgeAt(face.Edges[k - 1]).ClipVertex;
        }
        // Edges from k on join corners that are not kept, so the face lets go of them before
        // Edges[k] and Count are overwritten.
        for (int j = k; j < count; ++j)
            DereferenceEdgeFromFace(face.Edges[j], f);
        // Runs in this face's own direction, with Face1 left at -1 so that the cap picks it up.
        const int32 closing = Edges.Add(GConvexPolyEdge{0, face.Vertices[k], face.Vertices[0], f, -1, -1});
        face.Edges[k] = closing;
        face.Count = k + 1;
    }

    // 4. Cap: one new face running every open edge backwards.
    const int32 cap = Faces.AddEmpty();
    auto findOpenEdge = [this](bool anyEnd, int32 end)
    {
        for (int e = 0; e < Edges.GetCount(); ++e)
            if (!Edges[e].Deleted && Edges[e].Face1 == -1 && (anyEnd || Edges[e].End == end))
                return e;
        return -1;
    };
    int e = findOpenEdge(true, 0);
    if (e < 0)
    {
        // Nothing was opened, so there is nothing to close.
        Faces[cap].Deleted = 1;
    }
    else
    {
        GConvexPolyFace& capFace = Faces[cap];
        for (;;)
        {
            if (capFace.Count >= GConvexPolyFace::MaxCorners)
                Fail(__LINE__, Function, "Face has more than 32 corners");
            // Claiming the edge first keeps the search from returning it again. Each step lists
            // End and goes on with the open edge that ends at Start: a -> b followed by c -> a
            // gives the cap corners b, a.
            Edges[e].Face1 = cap;
            capFace.Vertices[capFace.Count] = Edges[e].End;
            capFace.Edges[capFace.Count] = e;
            ++capFace.Count;
            const int32 start = Edges[e].Start;
            if (start == capFace.Vertices[0])
                break;
            e = findOpenEdge(false, start);
            // An open loop that does not close: the topology is broken.
            if (e < 0)
                Fail(__LINE__, Function, "Internal error (VE)");
        }
    }

    // 5. Recount the uses of every vertex; unused ones go.
    for (const GConvexPolyFace& face : Faces)
    {
        if (face.Deleted)
            continue;
        for (int j = 0; j < face.Count; ++j)
            ++vertexAt(face.Vertices[j]).Occurs;
    }
    for (GConvexPolyVertex& v : Vertices)
        if (!v.Deleted && v.Occurs == 0)
            v.Deleted = 1;

    // 6. Check the topology.
    for (int f = 0; f < Faces.GetCount(); ++f)
    {
        const GConvexPolyFace& face = Faces[f];
        if (face.Deleted)
            continue;
        if (face.Count < 0 || face.Count > GConvexPolyFace::MaxCorners)
            Fail(__LINE__, Function, "Internal error (VF)");
        for (int j = 0; j < face.Count; ++j)
        {
            const int32 v = face.Vertices[j];
            const int32 next = face.Vertices[(j + 1) % face.Count];
            const int32 index = face.Edges[j];
            bool ok = Vertices.IsValidIndex(v) && !Vertices[v].Deleted && Edges.IsValidIndex(index) &&
                      !Edges[index].Deleted;
            if (ok)
            {
                // Face0 has to match the edge's direction and Face1 its reverse; a face that is
                // neither has a broken link.
                const GConvexPolyEdge& edge = Edges[index];
                if (edge.Face0 == f)
                    ok = edge.Start == v && edge.End == next;
                else if (edge.Face1 == f)
                    ok = edge.Start == next && edge.End == v;
                else
                    ok = false;
            }
            if (!ok)
                Fail(__LINE__, Function, "Internal error (VF)");
        }
    }
    // The cap closes a single loop, so an edge still open here lies outside it.
    for (const GConvexPolyEdge& edge : Edges)
        if (!edge.Deleted && edge.Face1 == -1)
            Fail(__LINE__, Function, "Internal error (VE)");
    return true;
}

void GConvexPoly::Compact()
{
    // The faces keep their old Edges numbers, which refer to nothing until FillEdges rewrites
    // them.
    Edges.Clear();
    GArray<int32> remap;
    remap.Resize(Vertices.GetCount());
    for (int32& index : remap)
        index = -1;
    GArray<GConvexPolyVertex> kept;
    int keptFaces = 0;
    for (int f = 0; f < Faces.GetCount(); ++f)
    {
        GConvexPolyFace& face = Faces[f];
        if (face.Deleted)
            continue;
        if (face.Count < 0 || face.Count > GConvexPolyFace::MaxCorners)
            Fail(__LINE__, "GConvexPoly::Compact", "Internal error (VF)");
        for (int j = 0; j < face.Count; ++j)
        {
            const int32 v = face.Vertices[j];
            if (!Vertices.IsValidIndex(v))
                Fail(__LINE__, "GConvexPoly::Compact", "Internal error (VF)");
            // New numbers follow first use, which may be ahead of an old
            // record not yet copied: build the new list apart.
            if (remap[v] < 0)
                remap[v] = kept.Add(Vertices[v]);
            // A first live face listing 5, 2, 7 becomes 0, 1, 2, and a later face naming 2 gets 1.
            // A vertex that no live face names is not copied, whatever its Deleted flag says.
            face.Vertices[j] = remap[v];
        }
        // keptFaces never passes f, so moving a face down overwrites only records already handled.
        if (keptFaces != f)
            Faces[keptFaces] = face;
        ++keptFaces;
    }
    Faces.Resize(keptFaces);
    Vertices = kept;
}
