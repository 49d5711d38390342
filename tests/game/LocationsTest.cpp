#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/world/map/Locations.h"
#include "game/world/base/MapStream.h"

namespace
{
// A location whose vertices are the given corners, built in fresh heaps.
struct Polygon
{
    GHeap<GWLocationVertex> Vertices;
    GHeap<GWLocation> Locations;
    int Index = -1;

    explicit Polygon(std::initializer_list<GPoint2> corners)
    {
        Index = Locations.Add();
        for (const GPoint2& corner : corners)
        {
            const int v = Vertices.Add();
            Vertices[v].Location = Index;
            Vertices[v].X = corner.x;
            Vertices[v].Z = corner.y;
            Locations[Index].Vertices.Add(v);
        }
        GLocationRecords::BuildEdges(Locations[Index], Vertices);
    }
    const GWLocation& Get() const { return Locations[Index]; }
};

std::function<int32()> Sequence(std::vector<int32> values)
{
    auto at = std::make_shared<size_t>(0);
    return [values, at]() { return values[(*at)++ % values.size()]; };
}
} // namespace

TEST(LocationsTest, TriangleContainsByEvenOddRule)
{
    const Polygon triangle{{0, 0}, {10, 0}, {0, 10}};
    const struct
    {
        float X, Z;
        bool Inside;
    } cases[] = {
        {2, 2, true},   // well inside
        {5, 0, true},   // on the lower edge
        {8, 8, false},  // inside the bounds, beyond the slanted edge
        {0, 0, false},  // the corner: both edges toggle
        {-1, 2, false}, // outside the bounds
        {2, 11, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GLocationRecords::ContainsPoint(triangle.Get(), c.X, c.Z), c.Inside) << c.X << ", " << c.Z;
    EXPECT_FLOAT_EQ(triangle.Get().Centre[0], 10.0f / 3.0f);
    EXPECT_EQ(triangle.Get().Edges.GetCount(), 2); // the horizontal edge has none
}

TEST(LocationsTest, RandomPointDrawsXThenZAndFallsBackToCentre)
{
    const Polygon square{{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    // 16384 / 32768 of the way across, then a quarter of the way up.
    const GPoint2 p = GLocationRecords::GetRandomPoint(square.Get(), Sequence({16384, 8192}));
    EXPECT_FLOAT_EQ(p.x, 4.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);

    // A sliver that no drawn point hits: the centre after 50 tries.
    const Polygon thin{{0, 0}, {10, 0}, {10, 0.001f}};
    int draws = 0;
    const GPoint2 centre = GLocationRecords::GetRandomPoint(thin.Get(), [&draws]() {
        ++draws;
        return 0; // always the corner (0, 0), which the even-odd rule leaves out
    });
    EXPECT_EQ(draws, 100);
    EXPECT_FLOAT_EQ(centre.x, 20.0f / 3.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.001f / 3.0f);
}

TEST(LocationsTest, RemovingNodesKeepsBackAndForthListsMirrored)
{
    // Four nodes there and back: 0 1 2 3 2 1.
    const struct
    {
        int Position;
        std::vector<int32> After;
    } cases[] = {
        {0, {1, 2, 3, 2}},
        {1, {0, 2, 3, 2}},
        {2, {0, 1, 3, 1}},
        {3, {0, 1, 2, 1}},
        {4, {0, 1, 3, 1}}, // the way-back entry of node 2
    };
    for (const auto& c : cases)
    {
        GWPath path;
        path.Kind = GWPath::kBackAndForth;
        path.NodeCount = 4;
        for (int32 n : {0, 1, 2, 3, 2, 1})
            path.Nodes.Add(n);
        path.RemoveNodeAt(c.Position);
        EXPECT_EQ(std::vector<int32>(path.Nodes.begin(), path.Nodes.end()), c.After) << c.Position;
        EXPECT_EQ(path.NodeCount, 3);
    }
}

namespace
{
// Writes the records, then reads them back from the bytes as a map would.
struct Stored
{
    GStreamBuffer Buffer;

    void BeginChunk() { Buffer.BeginWriteChunk(GStream::MakeTag("PAT3")); }
    void EndChunk() { Buffer.EndWriteChunk(); }
    void BeginRead()
    {
        Buffer.Rewind();
        Buffer.BeginReadChunk();
    }
};
} // namespace

TEST(LocationsTest, PathsRoundTripWithSlotsAndBackAndForthNodeCount)
{
    GHeap<GWPathNode> nodes;
    GHeap<GWPath> paths;
    const int path = paths.Add();
    paths[path].Name = "Patrol";
    paths[path].Kind = GWPath::kBackAndForth;
    for (int i = 0; i < 5; ++i)
    {
        const int n = nodes.Add();
        nodes[n].Path = path;
        nodes[n].X = float(i);
        nodes[n].Flag = uint8(i);
    }
    nodes.Remove(1); // a free slot in the middle
    for (int32 n : {0, 2, 3, 4, 3, 2})
        paths[path].Nodes.Add(n);

    Stored stored;
    stored.BeginChunk();
    GLocationRecords::WritePaths(stored.Buffer, nodes, paths);
    stored.EndChunk();
    stored.BeginRead();
    GHeap<GWPathNode> readNodes;
    GHeap<GWPath> readPaths;
    GLocationRecords::ReadPaths(stored.Buffer, readNodes, readPaths, true);
    EXPECT_TRUE(stored.Buffer.IsChunkEnd());

    EXPECT_EQ(readNodes.GetCount(), 5);
    EXPECT_FALSE(readNodes.IsValidIndex(1));
    EXPECT_EQ(readNodes[4].Flag, 4);
    EXPECT_EQ(readPaths[0].NodeCount, 4); // six entries there and back
    EXPECT_STREQ(readPaths[0].Name.CStr(), "Patrol");
    EXPECT_EQ(readNodes.Add(), 1);
}

TEST(LocationsTest, DamagedRecordsAreRefused)
{
    // Each case damages one value of a valid "LOC3" payload.
    const struct
    {
        const char* Name;
        int32 VertexOwner;
        float X;
        int32 ListedVertex;
        int32 VertexCount;
        const char* Error;
    } cases[] = {
        {"unused vertex slot", 0, 1.0f, 5, 1, "Invalid location vertex index"},
        {"free location owner", 3, 1.0f, 0, 1, "Invalid location index"},
        {"no vertices", 0, 1.0f, 0, 0, "Location without vertices"},
        {"not a number", 0, NAN, 0, 1, "Invalid position"},
    };
    for (const auto& c : cases)
    {
        GStreamBuffer buffer;
        buffer.BeginWriteChunk(GStream::MakeTag("LOC3"));
        // One used vertex.
        for (uint32 v : {1u, uint32(-1), 1u, 0x7FFFFFFFu})
            buffer.WriteU32(v);
        GMapStream::WriteI32(buffer, c.VertexOwner);
        buffer.WriteFloat(c.X);
        buffer.WriteFloat(2.0f);
        // One used location.
        for (uint32 v : {1u, uint32(-1), 1u, 0x7FFFFFFFu})
            buffer.WriteU32(v);
        GMapStream::WriteString(buffer, "Base");
        buffer.WriteU32(0xFF);
        GMapStream::WriteByte(buffer, 0);
        GMapStream::WriteByte(buffer, 0);
        buffer.WriteU32(uint32(c.VertexCount));
        if (c.VertexCount > 0)
            GMapStream::WriteI32(buffer, c.ListedVertex);
        buffer.EndWriteChunk();
        buffer.Rewind();
        buffer.BeginReadChunk();
        GHeap<GWLocationVertex> vertices;
        GHeap<GWLocation> locations;
        try
        {
            GLocationRecords::ReadLocations(buffer, vertices, locations);
            ADD_FAILURE() << c.Name << ": accepted";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), c.Error) << c.Name;
        }
    }
}
