/*
 * Makes, copies, extends and stores search graphs: nodes for one radius and obstacle mask, joined
 * where a strip as wide as the diameter is unblocked. Build starts from the obstacles, CopyStored
 * from a stored graph such as FindStoredSearchGraph picks, and AddFreedEdges joins existing nodes
 * around given circles. An edge is one 32-bit word, cost in the high half and target node in the
 * low half, and is entered at both of its nodes. That limits the number of nodes, and renumbering
 * nodes means rewriting edges.
 */
#include "game/navigation/Graph.h"

#include <algorithm>
#include <cmath>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "core/templates/ContainerCommon.h"
#include "engine/scene/IScene.h"
#include "game/navigation/Obstacles.h"
#include "game/world/map/MapDescription.h"
#include "game/world/map/MapWriter.h"
#include "game/world/base/World.h"

namespace
{
// Smallest records of the stored form, for the count checks.
constexpr int32 kGraphRecordBytes = 10;
// Two coordinates, the edge count and the weight, 4 bytes each, for a node without edges. The 10
// above is radius, mask and node count.
constexpr int32 kNodeRecordBytes = 16;
constexpr int32 kEdgeBytes = 4;

// A stored count: negative reads as none; otherwise it must fit in what is
// left of the chunk.
int32 ReadBoundedCount(GStream& stream, int32 minBytes)
{
    // Checked against the smallest possible record: with 160 bytes left, no more than 10 nodes of
    // 16 bytes can follow.
    const int32 count = int32(stream.ReadU32());
    if (count < 0)
        return 0;
    return GCheckArrayCount(count, stream.GetChunkBytesLeft(), minBytes);
}
} // namespace

// --- graph ---

float GGraph::EdgePairCost(int32 a, int32 b) const
{
    const GGraphNode& na = Nodes[a];
    const GGraphNode& nb = Nodes[b];
    return GraphPairCost(na.Weight, nb.Weight, nb.X - na.X, nb.Z - na.Z);
}

// Both directions get the same cost. Nothing here looks for an existing edge, so the caller must
// not pass a pair that is already joined.
void GGraph::AddEdgePair(int32 a, int32 b)
{
    const float cost = EdgePairCost(a, b);
    Nodes[a].Edges.Add(MakeGraphEdge(b, cost));
    Nodes[b].Edges.Add(MakeGraphEdge(a, cost));
}

// --- building ---

bool IntersectLines2D(const float line1[3], const float line2[3], GVector2& point)
{
    // A line is a, b, c with a*x + b*z + c = 0. For x = 2 as (1, 0, -2) and z = 3 as (0, 1, -3),
    // det is 1 and the point is (2, 3). Parallel lines give 0 and leave point unset.
    const float det = line1[0] * line2[1] - line2[0] * line1[1];
    if (det == 0.0f)
        return false;
    point.x = (line1[1] * line2[2] - line2[1] * line1[2]) / det;
    point.y = (line1[2] * line2[0] - line2[2] * line1[0]) / det;
    return true;
}

namespace
{
// The edge's line moved outward (to the right of its direction) by offset.
void OffsetLine(const GLineSection& edge, float offset, float line[3])
{
    // The normal points to the left of the edge, so subtracting it moves the line to the right.
    // The edge from (0,0) to (1,0) has normal (0, 1) and ends up at z = -offset.
    float nx = edge.y1 - edge.y2;
    float nz = edge.x2 - edge.x1;
    const float length = std::sqrt(nx * nx + nz * nz);
    // An edge without length keeps a zero normal; its line is all zeros, and IntersectLines2D then
    // refuses it.
    if (length > 0.0f)
    {
        nx /= length;
        nz /= length;
    }
    const float px = edge.x1 - nx * offset;
    const float pz = edge.y1 - nz * offset;
    line[0] = nx;
    line[1] = nz;
    line[2] = -(nx * px + nz * pz);
}
} // namespace

namespace
{
// Node indices by square, each list ascending.
class GGraphBuckets
{
public:
    // False (use every pair) when a node lies too far out or is not a
    // number: such nodes would not fall into a bucket.
    bool Fill(const GArray<GGraphNode>& nodes)
    {
        if (nodes.IsEmpty())
            return false;
        float minX = nodes[0].X, maxX = minX, minZ = nodes[0].Z, maxZ = minZ;
        for (const GGraphNode& node : nodes)
        {
            // Written as a negated condition because NaN fails every comparison and so is refused
            // here as well.
            if (!(node.X > -1.0e6f && node.X < 1.0e6f && node.Z > -1.0e6f && node.Z < 1.0e6f))
                return false;
            minX = node.X < minX ? node.X : minX;
            maxX = node.X > maxX ? node.X : maxX;
            minZ = node.Z < minZ ? node.Z : minZ;
            maxZ = node.Z > maxZ ? node.Z : maxZ;
        }
        MinX = minX;
        MinZ = minZ;
        Columns = int32((maxX - minX) / kSide) + 1;
        Rows = int32((maxZ - minZ) / kSide) + 1;
        // Bounds the memory for nodes spread thinly over a wide area: 100 nodes allow 464 buckets.
        // Beyond that the caller tries every pair, which gives the same edges.
        if (int64(Columns) * int64(Rows) > int64(nodes.GetCount()) * 4 + 64)
            return false;
        Lists.Clear();
        Lists.Resize(Columns * Rows);
        // Adding in index order makes each list ascending, which the early break in Collect
        // depends on.
        for (int32 i = 0; i < nodes.GetCount(); ++i)
            Lists[Bucket(nodes[i].X, MinX, Columns) + Bucket(nodes[i].Z, MinZ, Rows) * Columns].Add(i);
        return true;
    }
    // The nodes below limit in the buckets around (x, z), ascending.
    void Collect(float x, float z, int32 limit, GArray<int32>& out) const
    {
        const int32 column = Bucket(x, MinX, Columns), row = Bucket(z, MinZ, Rows);
        for (int32 r = row - 1; r <= row + 1; ++r)
            for (int32 c = column - 1; c <= column + 1; ++c)
            {
                if (r < 0 || r >= Rows || c < 0 || c >= Columns)
                    continue;
                for (int32 index : Lists[r * Columns + c])
                {
                    if (index >= limit)
                        break;
                    out.Add(index);
                }
            }
        // Each bucket's list is ascending but the nine together are not, and Build needs the
        // candidates in ascending order.
        std::sort(out.begin(), out.end());
    }

private:
    // Wider than an edge, so rounding never puts two nodes 64 apart more
    // than one bucket apart.
    static constexpr float kSide = 72.0f;
    // Places v by its distance from min, so 150 with min 0 falls into bucket 2. Results outside
    // the grid are moved to its border.
    static int32 Bucket(float v, float min, int32 count)
    {
        const int32 b = int32((v - min) / kSide);
        return b < 0 ? 0 : (b >= count ? count - 1 : b);
    }
    GArray<GArray<int32>> Lists;
    float MinX = 0.0f;
    float MinZ = 0.0f;
    int32 Columns = 0;
    int32 Rows = 0;
};
} // namespace

// Nodes come in a fixed order: corners, navigation points, then cell centres. That order sets
// their indices, and the cells depend on the nodes placed before them. Edges follow once the node
// list is complete.
void GGraph::Build(float radius, uint16 mask, const GObstacleBlocks& obstacles,
                   const GArray<GVector2>& navigationPoints, const GIGraphGround& ground)
{
    Radius = radius;
    Mask = mask;
    // NodeGrid is reset wherever the node list is replaced, here as in CopyStored and Read.
    NodeGrid.Forget();
    Nodes.Clear();
    auto addNode = [this](float x, float z, float weight)
    {
        const int32 index = Nodes.AddEmpty();
        Nodes[index].X = x;
        Nodes[index].Z = z;
        Nodes[index].Weight = weight;
    };
    auto isFree = [&](float x, float z) { return !obstacles.IsCircleBlocked(GCircle({x, z}, radius), mask); };

    // Corners: only convex ones, in front of them by the radius and a
    // little more so a node never touches the polygon it skirts.
    const float offset = radius + 0.005f;
    const GHeap<GVectorBlock>& blocks = obstacles.GetBlocks();
    for (int32 b = blocks.FindNextUsed(-1); b >= 0; b = blocks.FindNextUsed(b))
    {
        const GVectorBlock& block = blocks[b];
        const GArray<GLineSection>& edges = block.Polygon.Edges;
        // A block matters only if its type shares a bit with the mask.
        if ((block.Type & mask) == 0 || edges.IsEmpty())
            continue;
        for (int32 i = 0; i < edges.GetCount(); ++i)
        {
            const GLineSection& e1 = edges[i];
            const GLineSection& e2 = edges[(i + 1) % edges.GetCount()];
            // Negative for a left turn, which is a convex corner on a counter-clockwise outline:
            // directions (1,0) then (0,1) give -1. Inward and almost straight corners are skipped.
            const float cross = (e1.y2 - e1.y1) * (e2.x2 - e2.x1) - (e2.y2 - e2.y1) * (e1.x2 - e1.x1);
            if (!(cross < -0.000001f))
                continue;
            float line1[3], line2[3];
            OffsetLine(e1, offset, line1);
            OffsetLine(e2, offset, line2);
            GVector2 corner;
            // With radius 1, the corner (10, 0) of a square reaching from (0, 0) to (10, 10) gives
            // a node at (11.005, -1.005). It is kept only on a flagged tile and where the circle
            // is free of obstacles.
            if (IntersectLines2D(line1, line2, corner) && ground.TileHasAnyFlag(corner.x, corner.y) &&
                isFree(corner.x, corner.y))
                addNode(corner.x, corner.y, 1.0f);
        }
    }
    // Navigation points need only be free of obstacles, not on a flagged tile, and they weigh 0.5
    // where the other nodes weigh 1.
    for (const GVector2& point : navigationPoints)
        if (isFree(point.x, point.y))
            addNode(point.x, point.y, 0.5f);

    // Cell nodes where no corner or navigation point already stands.
    const int32 columns = obstacles.GetColumns();
    const int32 rows = obstacles.GetRows();
    GArray<uint8> marked;
    marked.Resize(columns * rows);
    for (const GGraphNode& node : Nodes)
    {
        const int32 column = int32(node.X / kObstacleCellSize);
        const int32 row = int32(node.Z / kObstacleCellSize);
        // The sign has to be tested on the coordinates: the cast cuts towards zero, so a node just
        // below 0 would otherwise mark column or row 0.
        if (node.X >= 0.0f && node.Z >= 0.0f && column < columns && row < rows)
            marked[row * columns + column] = 1;
    }
    for (int32 row = 0; row < rows; ++row)
        for (int32 column = 0; column < columns; ++column)
        {
            const float x = (float(column) + 0.5f) * kObstacleCellSize;
            const float z = (float(row) + 0.5f) * kObstacleCellSize;
            if (!marked[row * columns + column] && ground.TileHasAnyFlag(x, z) && isFree(x, z))
                addNode(x, z, 1.0f);
        }
    // An edge has 16 bits for its target, so a larger index would spill into the cost.
    if (Nodes.GetCount() > kMaxGraphNodes)
        throw GError::Formatted("Search graph needs %d nodes, more than edges can name", Nodes.GetCount());

    // Node j < i ascending for each i ascending keeps every edge list in
    // ascending target order. With a debug line group each edge is drawn
    // as it is made, then every node's circle. The candidates j of node i
    // come from the buckets around it (nodes 64 apart are never more than
    // one bucket apart), sorted, so the edges are those of the test of
    // every pair, in the same order.
    GIScene* debug = DebugLineGroup != 0 ? GetWorldScene() : nullptr;
    const float width = radius * 2.0f;
    GGraphBuckets buckets;
    const bool bucketed = buckets.Fill(Nodes);
    GArray<int32> candidates;
    for (int32 i = 0; i < Nodes.GetCount(); ++i)
    {
        candidates.Clear();
        if (bucketed)
            buckets.Collect(Nodes[i].X, Nodes[i].Z, i, candidates);
        else
            for (int32 j = 0; j < i; ++j)
                candidates.Add(j);
        for (int32 j : candidates)
        {
            const float dx = Nodes[j].X - Nodes[i].X;
            const float dz = Nodes[j].Z - Nodes[i].Z;
            if (dx * dx + dz * dz > kMaxGraphEdgeLengthSq)
                continue;
            // The strip is as wide as the circle's diameter. It covers the way between the nodes;
            // the circles at both ends passed isFree when the nodes were added.
            GOrientedRect rect;
            rect.SetFromSegment(Nodes[i].X, Nodes[i].Z, Nodes[j].X, Nodes[j].Z, width);
            if (!obstacles.IsRectBlocked(rect, mask))
            {
                AddEdgePair(i, j);
                if (debug != nullptr)
                    debug->AddLine(DebugLineGroup, GVector3(Nodes[i].X, 0.2f, Nodes[i].Z),
                                   GVector3(Nodes[j].X, 0.2f, Nodes[j].Z), 0xFFFFFF00);
            }
        }
    }
    if (debug != nullptr)
        for (const GGraphNode& node : Nodes)
            debug->AddCircle(DebugLineGroup, node.X, node.Z, radius, 0xFFFFC000, 0.2f);
}

// --- copies of stored graphs ---

int32 FindStoredSearchGraph(const GArray<GGraph*>& stored, uint16 mask, float radius)
{
    // The first match in stored order wins, and -1 means that none fits.
    for (int32 i = 0; i < stored.GetCount(); ++i)
    {
        const GGraph& graph = *stored[i];
        if (!IsSameGraphRadius(graph.Radius, radius))
            continue;
        // Works in one direction only. Closed tiles can be added by dropping nodes and edges, but
        // a graph made with them lacks what a mask without them would need.
        if (graph.Mask == mask || uint16(graph.Mask | kObstacleClosedTile) == mask)
            return i;
    }
    return -1;
}

// Expects a stored graph whose mask is equal or lacks only the closed tiles; other differences are
// not looked at. It must not be this graph itself, because Nodes is cleared before the stored
// nodes are read.
void GGraph::CopyStored(const GGraph& stored, float radius, uint16 mask, const GObstacleBlocks& obstacles,
                        const GIGraphGround& ground)
{
    Radius = radius;
    Mask = mask;
    NodeGrid.Forget();
    Nodes.Clear();
    // With equal masks no node is dropped, so the indices inside the edges stay valid and the
    // lists can be taken over whole.
    if (stored.Mask == mask)
    {
        Nodes.Resize(stored.Nodes.GetCount());
        for (int32 i = 0; i < Nodes.GetCount(); ++i)
        {
            Nodes[i].X = stored.Nodes[i].X;
            Nodes[i].Z = stored.Nodes[i].Z;
            Nodes[i].Weight = stored.Nodes[i].Weight;
            Nodes[i].Edges = stored.Nodes[i].Edges;
        }
        return;
    }
    // Closed tiles added to the mask: drop what stands on them.
    GArray<int32> renumbered;
    // Maps an old index to the new one, with -1 for a dropped node: if the second of three nodes
    // goes, this holds 0, -1, 1.
    renumbered.Resize(stored.Nodes.GetCount());
    for (int32 i = 0; i < stored.Nodes.GetCount(); ++i)
    {
        const GGraphNode& node = stored.Nodes[i];
        renumbered[i] = -1;
        if (!ground.IsAreaOnOpenTiles(node.X, node.Z, radius))
            continue;
        renumbered[i] = Nodes.AddEmpty();
        GGraphNode& copy = Nodes[renumbered[i]];
        copy.X = node.X;
        copy.Z = node.Z;
        copy.Weight = node.Weight;
    }
    // Taking a's edges to lower b in ascending a keeps every list in
    // ascending target order, as the build does.
    const float width = radius * 2.0f;
    for (int32 a = 0; a < stored.Nodes.GetCount(); ++a)
    {
        if (renumbered[a] < 0)
            continue;
        for (uint32 edge : stored.Nodes[a].Edges)
        {
            const int32 b = GraphEdgeTarget(edge);
            // An edge stands at both of its nodes. Taking it only from the higher one handles it
            // once, and both new ends are entered below.
            if (b >= a || renumbered[b] < 0)
                continue;
            GOrientedRect rect;
            rect.SetFromSegment(stored.Nodes[a].X, stored.Nodes[a].Z, stored.Nodes[b].X, stored.Nodes[b].Z,
                                width);
            // Only the closed tiles are tested, since the stored edge already stands for the rest
            // of the mask.
            if (obstacles.IsRectBlocked(rect, kObstacleClosedTile))
                continue;
            // The cost carries over because position and weight are unchanged. If node 5 became
            // node 3, the word 0x00120005 turns into 0x00120003.
            const uint32 cost = edge & 0xFFFF0000u;
            Nodes[renumbered[a]].Edges.Add(cost | uint32(renumbered[b]));
            Nodes[renumbered[b]].Edges.Add(cost | uint32(renumbered[a]));
        }
    }
}

// --- freed edges ---

void GGraph::AddFreedEdges(const GArray<GInvalidatedCircle>& circles, const GObstacleBlocks& obstacles)
{
    // Adds edges between existing nodes and makes no new ones. The edges go to the end of the
    // lists, so the ascending order that Build gives is not kept here.
    GArray<int32> inside;
    const float width = Radius * 2.0f;
    for (const GInvalidatedCircle& circle : circles)
    {
        // Obstacles of a type outside this graph's mask did not block its edges, so their circle
        // frees nothing.
        if ((circle.Type & Mask) == 0)
            continue;
        // Nodes up to twice the circle's radius away are considered, and at least 2 units: R = 3
        // reaches 6, R = 0.5 reaches 2.
        const float reach = MaxFloat(circle.R * 2.0f, 2.0f);
        inside.Clear();
        for (int32 i = 0; i < Nodes.GetCount(); ++i)
        {
            const float dx = Nodes[i].X - circle.X;
            const float dz = Nodes[i].Z - circle.Z;
            if (dx * dx + dz * dz <= reach * reach)
                inside.Add(i);
        }
        for (int32 i = 0; i < inside.GetCount(); ++i)
            for (int32 j = 0; j < i; ++j)
            {
                const int32 a = inside[i];
                const int32 b = inside[j];
                const float dx = Nodes[b].X - Nodes[a].X;
                const float dz = Nodes[b].Z - Nodes[a].Z;
                if (dx * dx + dz * dz > kMaxGraphEdgeLengthSq)
                    continue;
                // Keeps a pair from being joined twice, be it by an edge that was there before or
                // by one added for an overlapping circle.
                bool joined = false;
                for (uint32 edge : Nodes[a].Edges)
                    joined |= GraphEdgeTarget(edge) == b;
                if (joined)
                    continue;
                GOrientedRect rect;
                rect.SetFromSegment(Nodes[a].X, Nodes[a].Z, Nodes[b].X, Nodes[b].Z, width);
                if (!obstacles.IsRectBlocked(rect, Mask))
                    AddEdgePair(a, b);
            }
    }
}

// --- stored form ---

void GGraph::Write(GStream& stream) const
{
    stream.WriteFloat(Radius);
    // Low byte first whatever the machine's byte order, matching Read: mask 0x0102 is stored as 02
    // 01.
    const uint8 mask[2] = {uint8(Mask & 0xFF), uint8(Mask >> 8)};
    stream.Write(mask, 2);
    stream.WriteU32(uint32(Nodes.GetCount()));
    for (const GGraphNode& node : Nodes)
    {
        stream.WriteFloat(node.X);
        stream.WriteFloat(node.Z);
        // The count goes before the edges so that Read can size the list; the weight comes after
        // them. A change of order here has to be made in Read too.
        stream.WriteU32(uint32(node.Edges.GetCount()));
        for (uint32 edge : node.Edges)
            stream.WriteU32(edge);
        stream.WriteFloat(node.Weight);
    }
}

void GGraph::Read(GStream& stream)
{
    Radius = stream.ReadFloat();
    uint8 mask[2];
    stream.Read(mask, 2);
    Mask = uint16(mask[0] | (mask[1] << 8));
    const int32 count = ReadBoundedCount(stream, kNodeRecordBytes);
    // Refused before the node list is sized.
    if (count > kMaxGraphNodes)
        throw GError("Search graph with more nodes than edges can name");
    NodeGrid.Forget();
    Nodes.Clear();
    Nodes.Resize(count);
    for (GGraphNode& node : Nodes)
    {
        node.X = stream.ReadFloat();
        node.Z = stream.ReadFloat();
        // Unlike the counts above, a negative edge count is damage.
        const int32 edges = GCheckArrayCount(int32(stream.ReadU32()), stream.GetChunkBytesLeft(), kEdgeBytes);
        node.Edges.Resize(edges);
        if (edges > 0)
        {
            // All of a node's edges in one read, then put in this machine's
            // byte order where they lie.
            stream.Read(node.Edges.GetData(), uint32(edges) * uint32(kEdgeBytes));
            for (uint32& edge : node.Edges)
            {
                edge = LoadU32(reinterpret_cast<const uint8*>(&edge));
                // The target is checked against the full node count, as it may name a node that is
                // read later. Code that follows edges can then index Nodes directly.
                if (GraphEdgeTarget(edge) >= count)
                    throw GError("Search graph edge to a missing node");
            }
        }
        node.Weight = stream.ReadFloat();
    }
}

void ReadSearchGraphs(GStream& stream, GArray<GGraph*>& out)
{
    const int32 count = ReadBoundedCount(stream, kGraphRecordBytes);
    for (int32 i = 0; i < count; ++i)
    {
        GGraph* graph = new GGraph();
        // Added to out before reading, so the graph stays reachable through the list if Read
        // throws. The caller has to delete the graphs.
        out.Add(graph);
        graph->Read(stream);
    }
}

void WriteSearchGraphs(GStream& stream, const GArray<GGraph*>& graphs)
{
    stream.WriteU32(uint32(graphs.GetCount()));
    for (const GGraph* graph : graphs)
        graph->Write(stream);
}

// The section holds the form that ReadSearchGraphs takes back: the number of graphs, then the
// graphs one after another.
GMapSection MakeSearchGraphSection(const GArray<GGraph*>& graphs)
{
    GStreamBuffer stream;
    WriteSearchGraphs(stream, graphs);
    return GMapWriter::MakeSection(GStream::MakeTag("GRPH"), false, stream);
}
