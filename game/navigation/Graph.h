#pragma once
// The search graph of one class of movers (a clearance radius and an
// obstacle mask): nodes on the ground plane, edges of at most 64 units
// whose corridor is free, and the A* search over them.
//
// Edge lists stay in ascending target order: the search breaks ties by
// insertion order, so the order of edges decides which of two equal routes
// is taken, and every peer of a lock-step game must take the same.
//
// The stored form ("GRPH" payload), little-endian:
//     i32 graph count, then per graph: f32 radius, u16 mask, i32 node
//     count, then per node: f32 x, f32 z, i32 edge count, the edges as u32
//     (low 16 bits target, high 16 bits cost in thousandths), f32 weight.
// Maps travel between players: every count is checked against the bytes
// left before anything is allocated, and an edge to a node the graph does
// not have refuses the map. A negative count reads as none.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "core/templates/IndexMarks.h"
#include "platform/Types.h"

#include <cmath>
#include <vector>

class GStream;
class GWorld;
class GGraph;
class GObstacleBlocks;
struct GInvalidatedCircle;
struct GGraphWaiting;

// Targets are 16-bit, so a graph holds at most this many nodes.
constexpr int32 kMaxGraphNodes = 65536;
// Edges join nodes at most 64 units apart.
constexpr float kMaxGraphEdgeLengthSq = 4096.0f;
// The search state of a node in the open list: this plus the element's slot.
constexpr int32 kOpenStateBase = 0x40000000;

inline uint32 MakeGraphEdge(int32 target, float costUnits)
{
    // Thousandths of a unit, truncated towards zero.
    return uint32(target & 0xFFFF) | (uint32(int32(costUnits * 1000.0f)) << 16);
}
inline int32 GraphEdgeTarget(uint32 edge)
{
    return int32(edge & 0xFFFF);
}
// The cost of the edge between two nodes of these weights whose
// coordinates differ by dx and dz (either way round: the same cost).
inline float GraphPairCost(float weightA, float weightB, float dx, float dz)
{
    return (weightA + weightB) / 2.0f * std::sqrt(dx * dx + dz * dz);
}
inline float GraphEdgeCost(uint32 edge)
{
    return float(edge >> 16) * 0.001f;
}

struct GGraphNode
{
    float X = 0.0f;
    float Z = 0.0f;
    GArray<uint32> Edges;
    // Cost factor of edges touching the node: 0.5 for navigation points.
    float Weight = 1.0f;
    // During a search: -1 unvisited, kOpenStateBase + slot while open, the
    // closed record's index once closed.
    int32 SearchState = -1;
    uint8 SeesGoal = 0;
};
G_RELOCATABLE(GGraphNode)

// A graph's nodes filed in square buckets by position (GraphNodeGrid.cpp),
// so that a question about a small circle looks at the nodes near it only.
// Nodes whose coordinates are not numbers or lie far out are kept aside
// and asked at every question.
class GGraphNodeGrid
{
public:
    bool IsFiledFor(const GArray<GGraphNode>& nodes) const
    {
        return Filed && Count == nodes.GetCount() && Block == nodes.GetData();
    }
    void Forget() { Filed = false; }
    void File(const GArray<GGraphNode>& nodes);
    // See GGraph::CollectNodesInCircle.
    void Collect(const GArray<GGraphNode>& nodes, float x, float z, float radius, GArray<int32>& out);

private:
    bool Filed = false;
    int32 Count = 0;
    const GGraphNode* Block = nullptr;
    float MinX = 0.0f, MinZ = 0.0f, InvSide = 0.0f;
    int32 Columns = 0, Rows = 0;
    // Bucket (column, row) holds Nodes[Starts[b] .. Starts[b + 1]),
    // b = row * Columns + column, ascending.
    GArray<int32> Starts;
    GArray<int32> Nodes;
    GArray<int32> Aside;
    // The nodes a question has found, while it gathers its answer.
    GIndexMarks Marks;
    int32 Bucket(float v, float min, int32 count) const;
};

// An open element (with list links) or a closed record (links unused).
struct GGraphAStarNode
{
    int32 Previous = 0;
    int32 Next = 0;
    int32 Node = 0;
    int32 Parent = -1;
    float G = 0.0f;
    float F = 0.0f;
};
G_RELOCATABLE(GGraphAStarNode)

// The open list: a doubly linked list in a growable pool. Slots 0 and 1
// are the head and tail sentinels; freed slots form a free list and a
// freed slot's back link is -2.
class GGraphOpenList
{
public:
    GGraphOpenList();
    void Clear();
    bool IsEmpty() const { return Pool[0].Next == 1; }
    // Inserts directly after the head; returns the new slot.
    int32 InsertFront(int32 node, int32 parent, float g, float f);
    void Unlink(int32 slot);
    // The first element (from the head) whose f is strictly below every
    // earlier one; -1 when empty.
    int32 FindFirstMinimum() const;
    bool IsLive(int32 slot) const { return slot >= 2 && slot < Pool.GetCount() && Pool[slot].Previous != -2; }
    GGraphAStarNode& operator[](int32 slot) { return Pool[slot]; }
    const GGraphAStarNode& operator[](int32 slot) const { return Pool[slot]; }

private:
    GArray<GGraphAStarNode> Pool;
    int32 FreeHead = -1;
};

// Which corridors a search may use. The plain search asks the obstacles;
// the unit-aware one adds the units in the way.
class GIGraphCorridors
{
public:
    virtual bool IsRectFree(float x1, float z1, float x2, float z2, float width) const = 0;

protected:
    ~GIGraphCorridors() = default;
};

// Edges a graph makes only when a search reaches a node: before a node's
// edges are walked, Complete appends the ones it lacks, in the order (and
// with the costs) the graph would have had them made whole. It may append
// an edge before knowing whether its corridor is free: the search asks
// IsEdgeOpen (edge: its place in the node's list) only where the answer
// could change the search, so a closed edge is never walked and an open
// one is walked as the whole graph would walk it.
class GIGraphLazyEdges
{
public:
    virtual void Complete(GGraph& graph, int32 node) = 0;
    virtual bool IsEdgeOpen(GGraph& graph, int32 node, int32 edge) = 0;

protected:
    ~GIGraphLazyEdges() = default;
};

// What building a graph asks of the ground besides the obstacles.
class GIGraphGround
{
public:
    // False where no tile flags are set (off the playable ground).
    virtual bool TileHasAnyFlag(float x, float z) const = 0;
    // Every cell under the square of half side halfSize around (x, z) has
    // tile flags and none of them is closed.
    virtual bool IsAreaOnOpenTiles(float x, float z, float halfSize) const = 0;

protected:
    ~GIGraphGround() = default;
};

// Lines a x + b z + c = 0 as {a, b, c}; false (point untouched) when they
// are parallel.
bool IntersectLines2D(const float line1[3], const float line2[3], GVector2& point);

class GGraph
{
public:
    GGraph() = default;
    GGraph(const GGraph&) = delete;
    GGraph& operator=(const GGraph&) = delete;

    float Radius = 0.0f;
    uint16 Mask = 0;
    GArray<GGraphNode> Nodes;
    uint32 DebugLineGroup = 0;

    // Builds the graph of radius and mask: nodes in front of the convex
    // corners of the obstacles of the mask, at the navigation points
    // (weight 0.5) and at the centres of the ground's cells that hold no
    // other node; edges between nodes at most 64 units apart whose corridor
    // is free. A graph that would need more nodes than edges can name
    // throws GError (the map cannot be played) instead of being cut short.
    // With DebugLineGroup set, the world scene's group gets a line per edge
    // and a circle per node, at height 0.2.
    void Build(float radius, uint16 mask, const GObstacleBlocks& obstacles,
               const GArray<GVector2>& navigationPoints, const GIGraphGround& ground);

    // A live copy of a stored graph (see FindStoredSearchGraph). For the
    // stored mask plus bit 1 only nodes on open ground are kept, renumbered
    // in their old order, and an edge is kept when its corridor misses the
    // closed-tile obstacles; obstacles of other types are not tested again.
    void CopyStored(const GGraph& stored, float radius, uint16 mask, const GObstacleBlocks& obstacles,
                    const GIGraphGround& ground);

    // Adds the edges that removed obstacles freed: among the nodes within
    // max(2r, 2) of each circle sharing a type bit with the mask, pairs at
    // most 64 apart with no edge yet and a free corridor. New edges are
    // appended; existing ones are never taken away.
    void AddFreedEdges(const GArray<GInvalidatedCircle>& circles, const GObstacleBlocks& obstacles);

    // Appends the edge in both directions with cost (wa + wb) / 2 x length.
    void AddEdgePair(int32 a, int32 b);
    // That cost, from the lower node to the higher.
    float EdgePairCost(int32 a, int32 b) const;

    // When set, asked to complete each node's edges before a search walks
    // them (not owned).
    GIGraphLazyEdges* LazyEdges = nullptr;

    // The nodes i with !((X_i - x)^2 + (Z_i - z)^2 > radius^2), ascending:
    // the list a test of every node gives, found through buckets filed on
    // the first question. Build, CopyStored and Read file them again, as
    // does a node list of another count or block; nodes are not moved in
    // place once asked about.
    void CollectNodesInCircle(float x, float z, float radius, GArray<int32>& out);

    // The A* search from start to goal; the path is the nodes passed and
    // then the goal, or empty when there is no route. Every node the mover
    // sees from the start is a starting element; a node that sees the goal
    // ends the search when it is taken.
    void FindPath(float startX, float startZ, float goalX, float goalZ, const GIGraphCorridors& corridors,
                  GArray<GPoint2>& path);
    // What the last FindPath acted on: the highest f of a key it took or
    // whose waiting edges it asked, and how many such steps it made (at
    // least the number of relaxations behind any g it worked out). A node
    // left out of a graph whose every key would have had a higher f could
    // not have changed that search. The list scan sets FLT_MAX.
    float LastSearchHighestF = 0.0f;
    int32 LastSearchSteps = 0;
    // The same search by the plain scan of the open list: the same route,
    // found more slowly. Inputs that are not numbers take this way (their
    // estimates do not order), and the fast search is checked against it.
    void FindPathByListScan(float startX, float startZ, float goalX, float goalZ,
                            const GIGraphCorridors& corridors, GArray<GPoint2>& path);
    // The same with the obstacles of the graph's mask as the corridors.
    void FindPath(float startX, float startZ, float goalX, float goalZ, const GObstacleBlocks& obstacles,
                  GArray<GPoint2>& path);
    // The same over the world's obstacles, where the corridors from the
    // start and to the goal must also miss the listed units (by the rules
    // for infantry or other movers); edges are not tested again.
    void FindPathForUnit(const GWorld& world, float startX, float startZ, float goalX, float goalZ,
                         GArray<GPoint2>& path, const GArray<int32>& units, bool moverIsInfantry);

    // One graph record of the stored form.
    void Write(GStream& stream) const;
    // Throws GError on a damaged record.
    void Read(GStream& stream);

private:
    // An open element's place in the choice: the lowest f, and among equal
    // f the element made last (the list scan's head-most one). Sequence is
    // the node's index for the elements seen from the start, made in index
    // order, and counts on from the node count for the later ones.
    struct GSearchKey
    {
        float F;
        int32 Sequence;
        int32 Node;
    };
    // Per node during the fast search.
    struct GSearchNodeState
    {
        float G;
        float F;
        int32 Parent;
        int32 Sequence;
        int32 Record;
        uint8 Kind;
        uint8 SeesGoal;
    };
    static bool IsSearchKeyWorse(const GSearchKey& a, const GSearchKey& b)
    {
        return b.F < a.F || (b.F == a.F && b.Sequence > a.Sequence);
    }
    // The sequence of a key that holds a node's place while edges wait
    // beside it (see GraphSearch.cpp): no real key of the same f goes before it.
    static constexpr int32 kWaitingKeySequence = 0x7FFFFFFF;

    void ExpandNode(int32 record);
    void ExpandNodeFast(int32 record, const GIGraphCorridors& corridors);
    void ExpandNodeDeferred(int32 record);
    void AskWaitingEdges(int32 node, const GIGraphCorridors& corridors);
    bool IsStartVisible(int32 node, const GIGraphCorridors& corridors);
    bool IsOpenKeyStale(const GSearchKey& key) const;
    void PushOpenKey(int32 node);
    void BuildPathFromRecord(int32 record, GArray<GPoint2>& path);

    float StartX = 0.0f;
    float StartZ = 0.0f;
    int32 OpenSequence = 0;
    float GoalX = 0.0f;
    float GoalZ = 0.0f;
    GGraphOpenList Open;
    // The thread's waiting edges (GraphSearch.cpp), found once per search.
    GGraphWaiting* Waiting = nullptr;
    GHeap<GGraphAStarNode> Closed;
    std::vector<GSearchNodeState> States;
    std::vector<GSearchKey> OpenKeys;
    std::vector<GSearchKey> StartKeys;
    GGraphNodeGrid NodeGrid;
};

// The first stored graph (in file order) a live graph of radius and mask
// can be copied from: its radius within 0.000001 and its mask equal to
// mask, or to mask once bit 1 is added to it. -1 when none fits.
int32 FindStoredSearchGraph(const GArray<GGraph*>& stored, uint16 mask, float radius);

// The whole stored form: appends the graphs read to out in file order
// (the caller owns them). Throws GError on damaged data; the graphs
// already appended stay in out for the caller to release.
void ReadSearchGraphs(GStream& stream, GArray<GGraph*>& out);
void WriteSearchGraphs(GStream& stream, const GArray<GGraph*>& graphs);

// The map section that carries the graphs ("GRPH"), for the map writer.
struct GMapSection;
GMapSection MakeSearchGraphSection(const GArray<GGraph*>& graphs);

// Radii within 0.000001 name the same class of movers.
inline bool IsSameGraphRadius(float a, float b)
{
    const float difference = a - b;
    return difference <= 0.000001f && difference >= -0.000001f;
}
