/*
 * Reads, writes and tests the map's locations, which are polygons on the X/Z plane, and reads and
 * writes its paths. Loading fills the vertex or node heap first and the heap of their owners
 * second, then checks the indices each side holds into the other. BuildEdges turns a checked
 * location's corners into bounds, centre and edge lines. None of these are stored in the stream,
 * so they have to be rebuilt when corners change. ContainsPoint looks at these derived values
 * alone, and AcceptsUnitAt and GetRandomPoint rest on it.
 */
#include "game/world/map/Locations.h"

#include <cfloat>
#include <cmath>

#include "core/base/Error.h"
#include "game/world/base/MapStream.h"

namespace GLocationRecords
{
// Expects valid vertex indices; ReadLocations checks them before it calls this. Corner i is joined
// to corner i + 1, and the modulo closes the outline from the last corner to the first. Without
// corners the bounds stay inverted, so ContainsPoint rejects every point.
void BuildEdges(GWLocation& location, const GHeap<GWLocationVertex>& vertices)
{
    GArray<int32>& Vertices = location.Vertices;
    GArray<GWLocationEdge>& Edges = location.Edges;
    float& MinX = location.Bounds[0];
    float& MinZ = location.Bounds[1];
    float& MaxX = location.Bounds[2];
    float& MaxZ = location.Bounds[3];
    float& CenterX = location.Centre[0];
    float& CenterZ = location.Centre[1];
    MinX = MinZ = FLT_MAX;
    MaxX = MaxZ = -FLT_MAX;
    CenterX = CenterZ = 0.0f;
    Edges.Clear();
    const int count = Vertices.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const GWLocationVertex& a = vertices[Vertices[i]];
        const GWLocationVertex& b = vertices[Vertices[(i + 1) % count]];
        MinX = a.X < MinX ? a.X : MinX;
        MinZ = a.Z < MinZ ? a.Z : MinZ;
        MaxX = a.X > MaxX ? a.X : MaxX;
        MaxZ = a.Z > MaxZ ? a.Z : MaxZ;
        CenterX += a.X;
        CenterZ += a.Z;
        // A horizontal edge has no height for the half-open test in ContainsPoint to hit, so it is
        // left out.
        if (a.Z == b.Z)
            continue;
        const GWLocationVertex& low = a.Z < b.Z ? a : b;
        const GWLocationVertex& high = a.Z < b.Z ? b : a;
        GWLocationEdge edge;
        edge.LowZ = low.Z;
        edge.HighZ = high.Z;
        // A * x + B * z + C is zero on the line and positive on its smaller-x side. An edge from
        // (4, 0) up to (4, 10) gives A = -10, B = 0, C = 40: x = 3 yields 10, x = 5 yields -10.
        edge.A = low.Z - high.Z;
        edge.B = high.X - low.X;
        edge.C = -(low.X * edge.A + low.Z * edge.B);
        Edges.Add(edge);
    }
    if (count > 0)
    {
        // The centre is the mean of the corners, not the centre of the area.
        CenterX /= float(count);
        CenterZ /= float(count);
    }
}

bool ContainsPoint(const GWLocation& location, float x, float z)
{
    const float* bounds = location.Bounds;
    if (x < bounds[0] || x > bounds[2] || z < bounds[1] || z > bounds[3])
        return false;
    bool inside = false;
    // Even-odd rule: the edges met on the way from the point towards larger x are counted, and an
    // odd count means inside. LowZ belongs to an edge and HighZ does not, so a corner shared by
    // two rising edges is counted once instead of twice.
    for (const GWLocationEdge& edge : location.Edges)
        if (edge.LowZ <= z && z < edge.HighZ && edge.A * x + edge.B * z + edge.C >= 0.0f)
            inside = !inside;
    return inside;
}

bool FilterAccepts(const GWLocation& location, bool inTheAir)
{
    // Kind is a bit mask, so a location may accept both sorts of unit, or neither.
    return (location.Kind & (inTheAir ? kAirUnits : kGroundUnits)) != 0;
}

bool AcceptsUnitAt(const GWLocation& location, bool inTheAir, float x, float z)
{
    return FilterAccepts(location, inTheAir) && ContainsPoint(location, x, z);
}

// Draws points in the bounding box until one lies in the polygon. Each attempt takes two draws, x
// before z, so the number of draws used depends on the shape. After 50 misses the centre is
// returned without a test.
GPoint2 GetRandomPoint(const GWLocation& location, const std::function<int32()>& draw15)
{
    const float* bounds = location.Bounds;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const float x = bounds[0] + (bounds[2] - bounds[0]) * float(draw15()) / 32768.0f;
        const float z = bounds[1] + (bounds[3] - bounds[1]) * float(draw15()) / 32768.0f;
        if (ContainsPoint(location, x, z))
            return GPoint2(x, z);
    }
    return GPoint2(location.Centre[0], location.Centre[1]);
}
} // namespace GLocationRecords

namespace
{
using namespace GMapStream;

float ReadPosition(GStream& stream)
{
    // A NaN would slip through the comparisons for the bounds in BuildEdges and still spoil the
    // centre's sum, so it is refused on reading.
    const float value = stream.ReadFloat();
    if (!std::isfinite(value))
        throw GError("Invalid position");
    return value;
}

} // namespace

namespace GLocationRecords
{
void ReadLocations(GStream& stream, GHeap<GWLocationVertex>& vertices, GHeap<GWLocation>& locations)
{
    ReadHeap(stream, vertices, [](GStream& s, GWLocationVertex& vertex) {
        vertex.Location = ReadI32(s);
        vertex.X = ReadPosition(s);
        vertex.Z = ReadPosition(s);
    });
    ReadHeap(stream, locations, [](GStream& s, GWLocation& location) {
        ReadString(s, location.Name);
        location.Colour = s.ReadU32();
        location.Kind = s.ReadByte();
        location.Flag = s.ReadByte() != 0;
        ReadIntList(s, location.Vertices);
    });
    // This check has to wait for both heaps, because vertices are read before the locations they
    // name. An index of -1 means the vertex belongs to no location.
    for (int i = vertices.FindNextUsed(-1); i >= 0; i = vertices.FindNextUsed(i))
        if (vertices[i].Location != -1 && !locations.IsValidIndex(vertices[i].Location))
            throw GError("Invalid location index");
    for (int i = locations.FindNextUsed(-1); i >= 0; i = locations.FindNextUsed(i))
    {
        GWLocation& location = locations[i];
        if (location.Vertices.IsEmpty())
            throw GError("Location without vertices");
        for (int32 vertex : location.Vertices)
            if (!vertices.IsValidIndex(vertex))
                throw GError("Invalid location vertex index");
        BuildEdges(location, vertices);
    }
}

void WriteLocations(GStream& stream, const GHeap<GWLocationVertex>& vertices, const GHeap<GWLocation>& locations)
{
    WriteHeap(stream, vertices, [](GStream& s, const GWLocationVertex& vertex) {
        WriteI32(s, vertex.Location);
        s.WriteFloat(vertex.X);
        s.WriteFloat(vertex.Z);
    });
    WriteHeap(stream, locations, [](GStream& s, const GWLocation& location) {
        WriteString(s, location.Name.CStr());
        s.WriteU32(location.Colour);
        WriteByte(s, location.Kind);
        WriteByte(s, location.Flag ? 1 : 0);
        WriteIntList(s, location.Vertices);
    });
}

void ReadPaths(GStream& stream, GHeap<GWPathNode>& nodes, GHeap<GWPath>& paths, bool withNodeFlags)
{
    ReadHeap(stream, nodes, [withNodeFlags](GStream& s, GWPathNode& node) {
        node.Path = ReadI32(s);
        node.X = ReadPosition(s);
        node.Z = ReadPosition(s);
        // Without the flag no byte may be consumed, or all later reads would be shifted.
        // WritePaths does write the byte, so its output has to be read with withNodeFlags set.
        node.Flag = withNodeFlags ? s.ReadByte() : 0;
    });
    ReadHeap(stream, paths, [](GStream& s, GWPath& path) {
        ReadString(s, path.Name);
        path.Colour = s.ReadU32();
        path.Kind = s.ReadByte();
        ReadIntList(s, path.Nodes);
        const int32 entries = path.Nodes.GetCount();
        if (path.Kind == GWPath::kBackAndForth)
        {
            // A way there and back has an even number of entries.
            if (entries % 2 != 0)
                throw GError("Invalid path");
            // The way back repeats neither end: four nodes walked as 0 1 2 3 2 1 make 6 entries,
            // and (6 + 2) / 2 = 4.
            path.NodeCount = (entries + 2) / 2;
        }
        else
            path.NodeCount = entries;
    });
    for (int i = nodes.FindNextUsed(-1); i >= 0; i = nodes.FindNextUsed(i))
        if (nodes[i].Path != -1 && !paths.IsValidIndex(nodes[i].Path))
            throw GError("Invalid path index");
    for (int i = paths.FindNextUsed(-1); i >= 0; i = paths.FindNextUsed(i))
        for (int32 node : paths[i].Nodes)
            if (!nodes.IsValidIndex(node))
                throw GError("Invalid path node index");
}

void WritePaths(GStream& stream, const GHeap<GWPathNode>& nodes, const GHeap<GWPath>& paths)
{
    WriteHeap(stream, nodes, [](GStream& s, const GWPathNode& node) {
        WriteI32(s, node.Path);
        s.WriteFloat(node.X);
        s.WriteFloat(node.Z);
        WriteByte(s, node.Flag);
    });
    WriteHeap(stream, paths, [](GStream& s, const GWPath& path) {
        WriteString(s, path.Name.CStr());
        s.WriteU32(path.Colour);
        WriteByte(s, path.Kind);
        WriteIntList(s, path.Nodes);
    });
}

} // namespace GLocationRecords
