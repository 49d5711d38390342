#include "game/navigation/Graph.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/geometry/OrientedRect.h"
#include "game/navigation/HeapPush.h"
#include "game/navigation/Obstacles.h"

namespace
{
float Distance(float x1, float z1, float x2, float z2)
{
    const float dx = x2 - x1;
    const float dz = z2 - z1;
    return std::sqrt(dx * dx + dz * dz);
}

class GObstacleCorridors : public GIGraphCorridors
{
public:
    GObstacleCorridors(const GObstacleBlocks& obstacles, uint16 mask) : Obstacles(obstacles), Mask(mask) {}
    bool IsRectFree(float x1, float z1, float x2, float z2, float width) const override
    {
        GOrientedRect rect;
        rect.SetFromSegment(x1, z1, x2, z2, width);
        return !Obstacles.IsRectBlocked(rect, Mask);
    }

private:
    const GObstacleBlocks& Obstacles;
    uint16 Mask;
};
} // namespace

// --- open list ---

GGraphOpenList::GGraphOpenList()
{
    Pool.Resize(10);
    Clear();
}

void GGraphOpenList::Clear()
{
    Pool[0].Previous = -1;
    Pool[0].Next = 1;
    Pool[1].Previous = 0;
    Pool[1].Next = -1;
    // Free slots chain through Next, highest slot last, so new elements
    // take the lowest slots first.
    FreeHead = -1;
    for (int32 slot = Pool.GetCount() - 1; slot >= 2; --slot)
    {
        Pool[slot].Previous = -2;
        Pool[slot].Next = FreeHead;
        FreeHead = slot;
    }
}

int32 GGraphOpenList::InsertFront(int32 node, int32 parent, float g, float f)
{
    if (FreeHead < 0)
    {
        const int32 old = Pool.GetCount();
        const int32 grown = old < 16 ? 16 : old * 6 / 5;
        Pool.Resize(grown);
        for (int32 slot = grown - 1; slot >= old; --slot)
        {
            Pool[slot].Previous = -2;
            Pool[slot].Next = FreeHead;
            FreeHead = slot;
        }
    }
    const int32 slot = FreeHead;
    FreeHead = Pool[slot].Next;
    GGraphAStarNode& element = Pool[slot];
    element.Node = node;
    element.Parent = parent;
    element.G = g;
    element.F = f;
    element.Previous = 0;
    element.Next = Pool[0].Next;
    Pool[element.Next].Previous = slot;
    Pool[0].Next = slot;
    return slot;
}

void GGraphOpenList::Unlink(int32 slot)
{
    GGraphAStarNode& element = Pool[slot];
    Pool[element.Previous].Next = element.Next;
    Pool[element.Next].Previous = element.Previous;
    element.Previous = -2;
    element.Next = FreeHead;
    FreeHead = slot;
}

int32 GGraphOpenList::FindFirstMinimum() const
{
    // The running minimum starts at the largest float; the first element
    // always counts, so a list of unreachable estimates still yields one.
    int32 best = -1;
    float bestF = FLT_MAX;
    for (int32 slot = Pool[0].Next; slot != 1; slot = Pool[slot].Next)
        if (best < 0 || Pool[slot].F < bestF)
        {
            best = slot;
            bestF = Pool[slot].F;
        }
    return best;
}

// --- search ---

void GGraph::FindPath(float startX, float startZ, float goalX, float goalZ, const GObstacleBlocks& obstacles,
                      GArray<GPoint2>& path)
{
    FindPath(startX, startZ, goalX, goalZ, GObstacleCorridors(obstacles, Mask), path);
}

namespace
{
constexpr uint8 kSearchUnresolved = 0; // seen from the start not yet asked
constexpr uint8 kSearchUnvisited = 1;
constexpr uint8 kSearchOpen = 2;
constexpr uint8 kSearchClosed = 3;
constexpr uint8 kSeesGoalUnknown = 0;
constexpr uint8 kSeesGoalNo = 1;
constexpr uint8 kSeesGoalYes = 2;

bool IsSearchCoordinate(float v)
{
    return std::isfinite(v);
}

// With lazy edges, an edge that could better its target waits beside the
// target, unasked, in the order the search met it; the target's place in
// the choice is held by a key of the lowest waiting f. Only when one of
// the target's keys comes first are its waiting edges asked, as few as
// make the choices the search would have made asking them when it met
// them (see AskWaitingEdges).
struct GWaitingEdge
{
    float G;
    float F;
    int32 Parent;
    int32 From;
    int32 Edge;
    // Order met: a target this edge opens takes its place in the ties by it.
    int32 Met;
    int32 Next;
};
struct GWaitingList
{
    int32 First;
    int32 Last;
    float LowestF;
    // The node's distance to the goal, worked out once per search.
    float ToGoal;
};
} // namespace

// Kept between searches (searches never nest): a search in a crowd meets
// thousands of edges, and fresh storage for each cost more than the search.
struct GGraphWaiting
{
    std::vector<GWaitingList> Lists;
    // Edges[0 .. EdgeCount) are this search's; the rest is room, grown a
    // node's edges at a time so a node's expansion writes in place.
    std::vector<GWaitingEdge> Edges;
    int32 EdgeCount = 0;
    // An open node's waiting edges that could lower its g, while they are
    // asked.
    std::vector<int32> Lower;
};

namespace
{
thread_local GGraphWaiting tWaiting;

// A heap order by a comparison named at compile time: a function handed to
// the heap by pointer is called, not inlined, and a crowd's searches order
// hundreds of thousands of keys a frame.
template <auto Compare>
struct GOrderBy
{
    template <typename T>
    bool operator()(const T& a, const T& b) const
    {
        return Compare(a, b);
    }
};
} // namespace

// The search of the list scan, made fast without changing its choices:
// - the open list's choice (lowest f, ties to the element made last) is a
//   binary heap on (f, sequence); an element improved in place keeps its
//   sequence, as it keeps its place in the list;
// - the nodes seen from the start wait in a second heap on their starting
//   (f, index), and the corridor from the start is tested only when one
//   would be taken or an edge reaches it: a node seen from the start but
//   never needed is never tested;
// - whether a node sees the goal is tested only when it is taken.
// The closed records are those of the scan, so the route, including its
// parent chains, is the same. With lazy edges, an edge's corridor is asked
// only once its target could be taken (see GWaitingEdge above): most
// targets a search meets are never taken, and their edges never asked.
void GGraph::FindPath(float startX, float startZ, float goalX, float goalZ, const GIGraphCorridors& corridors,
                      GArray<GPoint2>& path)
{
    if (!IsSearchCoordinate(startX) || !IsSearchCoordinate(startZ) || !IsSearchCoordinate(goalX) ||
        !IsSearchCoordinate(goalZ))
    {
        FindPathByListScan(startX, startZ, goalX, goalZ, corridors, path);
        return;
    }
    StartX = startX;
    StartZ = startZ;
    GoalX = goalX;
    GoalZ = goalZ;
    OpenSequence = 0;
    LastSearchHighestF = 0.0f;
    LastSearchSteps = 0;
    Closed.Clear();
    path.Clear();
    const int32 count = Nodes.GetCount();
    States.resize(size_t(count));
    OpenKeys.clear();
    StartKeys.clear();
    // Once: each use of the thread's storage by name checks it is made.
    GGraphWaiting& waiting = tWaiting;
    Waiting = &waiting;
    if (LazyEdges != nullptr)
    {
        waiting.Lists.resize(size_t(count));
        waiting.EdgeCount = 0;
    }
    for (int32 i = 0; i < count; ++i)
    {
        const GGraphNode& node = Nodes[i];
        GSearchNodeState& state = States[size_t(i)];
        const float toGoal = Distance(node.X, node.Z, goalX, goalZ);
        state.G = Distance(startX, startZ, node.X, node.Z);
        state.F = state.G + toGoal;
        state.Parent = -1;
        state.Sequence = i;
        state.Record = -1;
        state.Kind = kSearchUnresolved;
        state.SeesGoal = kSeesGoalUnknown;
        StartKeys.push_back({state.F, i, i});
        if (LazyEdges != nullptr)
            waiting.Lists[size_t(i)] = {-1, -1, 0.0f, toGoal};
    }
    std::make_heap(StartKeys.begin(), StartKeys.end(), GOrderBy<IsSearchKeyWorse>());
    GPoint2 goal;
    goal.x = goalX;
    goal.y = goalZ;
    path.Add(goal);

    const float width = Radius * 2.0f;
    for (;;)
    {
        while (!OpenKeys.empty() && IsOpenKeyStale(OpenKeys.front()))
        {
            std::pop_heap(OpenKeys.begin(), OpenKeys.end(), GOrderBy<IsSearchKeyWorse>());
            OpenKeys.pop_back();
        }
        while (!StartKeys.empty() && States[size_t(StartKeys.front().Node)].Kind != kSearchUnresolved)
        {
            std::pop_heap(StartKeys.begin(), StartKeys.end(), GOrderBy<IsSearchKeyWorse>());
            StartKeys.pop_back();
        }
        if (OpenKeys.empty() && StartKeys.empty())
            break;
        const bool fromStart =
            !StartKeys.empty() && (OpenKeys.empty() || IsSearchKeyWorse(OpenKeys.front(), StartKeys.front()));
        LastSearchHighestF = std::max(LastSearchHighestF, fromStart ? StartKeys.front().F : OpenKeys.front().F);
        ++LastSearchSteps;
        if (LazyEdges != nullptr)
        {
            // A node whose edges wait is settled before any of its keys is
            // taken: the search would have known them by now.
            const int32 first = fromStart ? StartKeys.front().Node : OpenKeys.front().Node;
            if (waiting.Lists[size_t(first)].First >= 0)
            {
                AskWaitingEdges(first, corridors);
                continue;
            }
        }
        int32 taken;
        if (fromStart)
        {
            taken = StartKeys.front().Node;
            std::pop_heap(StartKeys.begin(), StartKeys.end(), GOrderBy<IsSearchKeyWorse>());
            StartKeys.pop_back();
            if (!IsStartVisible(taken, corridors))
                continue;
        }
        else
        {
            taken = OpenKeys.front().Node;
            std::pop_heap(OpenKeys.begin(), OpenKeys.end(), GOrderBy<IsSearchKeyWorse>());
            OpenKeys.pop_back();
        }
        GSearchNodeState& state = States[size_t(taken)];
        const int32 record = Closed.Add();
        GGraphAStarNode& closed = Closed[record];
        closed.Node = taken;
        closed.Parent = state.Parent;
        closed.G = state.G;
        closed.F = state.F;
        state.Kind = kSearchClosed;
        state.Record = record;
        if (state.SeesGoal == kSeesGoalUnknown)
        {
            const GGraphNode& node = Nodes[taken];
            state.SeesGoal = corridors.IsRectFree(node.X, node.Z, goalX, goalZ, width) ? kSeesGoalYes : kSeesGoalNo;
        }
        if (state.SeesGoal == kSeesGoalYes)
        {
            BuildPathFromRecord(record, path);
            return;
        }
        ExpandNodeFast(record, corridors);
    }
    path.Clear();
}

bool GGraph::IsStartVisible(int32 node, const GIGraphCorridors& corridors)
{
    GSearchNodeState& state = States[size_t(node)];
    const bool visible = corridors.IsRectFree(StartX, StartZ, Nodes[node].X, Nodes[node].Z, Radius * 2.0f);
    state.Kind = visible ? kSearchOpen : kSearchUnvisited;
    return visible;
}

bool GGraph::IsOpenKeyStale(const GSearchKey& key) const
{
    if (key.Sequence == kWaitingKeySequence)
        return Waiting->Lists[size_t(key.Node)].First < 0;
    const GSearchNodeState& state = States[size_t(key.Node)];
    return state.Kind != kSearchOpen || state.Sequence != key.Sequence || state.F != key.F;
}

void GGraph::PushOpenKey(int32 node)
{
    const GSearchNodeState& state = States[size_t(node)];
    PushHeapValue(OpenKeys, GSearchKey{state.F, state.Sequence, node}, GOrderBy<IsSearchKeyWorse>());
}

void GGraph::ExpandNodeFast(int32 record, const GIGraphCorridors& corridors)
{
    if (LazyEdges != nullptr)
    {
        ExpandNodeDeferred(record);
        return;
    }
    const GGraphAStarNode current = Closed[record];
    const GGraphNode& from = Nodes[current.Node];
    for (int32 index = 0; index < from.Edges.GetCount(); ++index)
    {
        const uint32 edge = from.Edges[index];
        const int32 target = GraphEdgeTarget(edge);
        const GGraphNode& neighbour = Nodes[target];
        const float g = GraphEdgeCost(edge) + current.G;
        const float f = g + Distance(neighbour.X, neighbour.Z, GoalX, GoalZ);
        GSearchNodeState& state = States[size_t(target)];
        // An edge that cannot better its target changes nothing.
        if (state.Kind == kSearchOpen && !(state.G > g))
            continue;
        if (state.Kind == kSearchClosed && !(g + 0.1f < Closed[state.Record].G))
            continue;
        if (state.Kind == kSearchUnresolved && IsStartVisible(target, corridors))
            PushOpenKey(target);
        if (state.Kind == kSearchOpen)
        {
            if (state.G > g)
            {
                state.Parent = record;
                state.G = g;
                state.F = f;
                PushOpenKey(target);
            }
            continue;
        }
        if (state.Kind == kSearchClosed)
        {
            if (g + 0.1f < Closed[state.Record].G)
            {
                Closed.Remove(state.Record);
                state.Record = -1;
            }
            else
                continue;
        }
        state.Kind = kSearchOpen;
        state.Parent = record;
        state.G = g;
        state.F = f;
        state.Sequence = Nodes.GetCount() + OpenSequence++;
        PushOpenKey(target);
    }
}

// ExpandNodeFast's choices, each edge's corridor asked later: an edge that
// could better an open, unvisited or unresolved target waits beside it in
// the order met (AskWaitingEdges makes the same choices when the target
// comes first); one that would reopen a closed node is asked at once, as
// the closed record it frees may be taken by the next closing.
void GGraph::ExpandNodeDeferred(int32 record)
{
    const GGraphAStarNode current = Closed[record];
    LazyEdges->Complete(*this, current.Node);
    GGraphWaiting& waiting = *Waiting;
    const GGraphNode& from = Nodes[current.Node];
    const int32 edgeCount = from.Edges.GetCount();
    const uint32* const edges = from.Edges.GetData();
    // Room for every edge of the node before the walk, which then writes
    // through plain pointers: nothing it calls moves the storage.
    if (waiting.Edges.size() < size_t(waiting.EdgeCount) + size_t(edgeCount))
        waiting.Edges.resize(size_t(waiting.EdgeCount) + size_t(edgeCount));
    GWaitingEdge* const waitingEdges = waiting.Edges.data();
    GWaitingList* const lists = waiting.Lists.data();
    GSearchNodeState* const states = States.data();
    const int32 nodeCount = Nodes.GetCount();
    int32 added = waiting.EdgeCount;
    // Every edge walked takes the next place in the order met, as before;
    // written back at the end (nothing called below reads it).
    int32 met = OpenSequence;
    for (int32 index = 0; index < edgeCount; ++index)
    {
        const uint32 edge = edges[index];
        const int32 target = GraphEdgeTarget(edge);
        GWaitingList& list = lists[target];
        const float g = GraphEdgeCost(edge) + current.G;
        const float f = g + list.ToGoal;
        GSearchNodeState& state = states[target];
        // Waiting edges only lower an open node's g: one that cannot better
        // what is settled could not better what the search would hold.
        if (state.Kind == kSearchOpen && !(state.G > g))
            continue;
        const int32 edgeMet = met++;
        if (state.Kind == kSearchClosed)
        {
            // A closed node's state keeps the g its record was closed with.
            if (!(g + 0.1f < state.G) || !LazyEdges->IsEdgeOpen(*this, current.Node, index))
                continue;
            Closed.Remove(state.Record);
            state.Record = -1;
            state.Kind = kSearchOpen;
            state.Parent = record;
            state.G = g;
            state.F = f;
            state.Sequence = nodeCount + edgeMet;
            PushOpenKey(target);
            continue;
        }
        waitingEdges[added] = {g, f, record, current.Node, index, edgeMet, -1};
        const bool lower = list.First < 0 || f < list.LowestF;
        if (list.First < 0)
            list.First = added;
        else
            waitingEdges[list.Last].Next = added;
        list.Last = added;
        ++added;
        if (lower)
        {
            list.LowestF = f;
            PushHeapValue(OpenKeys, GSearchKey{f, kWaitingKeySequence, target}, GOrderBy<IsSearchKeyWorse>());
        }
    }
    waiting.EdgeCount = added;
    OpenSequence = met;
}

// The waiting edges of a node not yet taken, with the choices asking each
// in the order met would make, given the node's state as it then was.
// Until the node is open, each edge is asked in that order: the first open
// one opens it (and fixes its sequence). Once it is open, an edge changes
// it only when its g is below the node's g, which only falls; so the g it
// ends with is the lowest below the g at opening among the open edges
// after that point, taken from the first met of those that have it. Asking
// just the edges below that g, lowest g first and ties in the order met,
// and stopping at the first open one, finds that same edge: every edge
// asked before it is closed, and no edge after it could have won.
void GGraph::AskWaitingEdges(int32 node, const GIGraphCorridors& corridors)
{
    GSearchNodeState& state = States[size_t(node)];
    GGraphWaiting& edges = *Waiting;
    GWaitingList& list = edges.Lists[size_t(node)];
    int32 w = list.First;
    for (; w >= 0 && state.Kind != kSearchOpen; w = edges.Edges[size_t(w)].Next)
    {
        const GWaitingEdge& waiting = edges.Edges[size_t(w)];
        if (!LazyEdges->IsEdgeOpen(*this, waiting.From, waiting.Edge))
            continue;
        if (state.Kind == kSearchUnresolved && IsStartVisible(node, corridors))
        {
            if (state.G > waiting.G)
            {
                state.Parent = waiting.Parent;
                state.G = waiting.G;
                state.F = waiting.F;
            }
            continue;
        }
        state.Kind = kSearchOpen;
        state.Parent = waiting.Parent;
        state.G = waiting.G;
        state.F = waiting.F;
        state.Sequence = Nodes.GetCount() + waiting.Met;
    }
    list.First = -1;
    list.Last = -1;
    if (state.Kind != kSearchOpen)
        return;
    // A g that is not a number is below nothing, and lowers nothing either.
    std::vector<int32>& lower = edges.Lower;
    lower.clear();
    for (; w >= 0; w = edges.Edges[size_t(w)].Next)
        if (edges.Edges[size_t(w)].G < state.G)
            lower.push_back(w);
    std::sort(lower.begin(), lower.end(),
              [&edges](int32 a, int32 b)
              {
                  const GWaitingEdge& ea = edges.Edges[size_t(a)];
                  const GWaitingEdge& eb = edges.Edges[size_t(b)];
                  return ea.G < eb.G || (ea.G == eb.G && ea.Met < eb.Met);
              });
    for (int32 index : lower)
    {
        const GWaitingEdge& waiting = edges.Edges[size_t(index)];
        if (!LazyEdges->IsEdgeOpen(*this, waiting.From, waiting.Edge))
            continue;
        state.Parent = waiting.Parent;
        state.G = waiting.G;
        state.F = waiting.F;
        break;
    }
    PushOpenKey(node);
}

void GGraph::BuildPathFromRecord(int32 record, GArray<GPoint2>& path)
{
    // A record freed by a reopening may be taken again by a later one,
    // which can tie a parent chain into a loop: no chain is longer than the
    // records in use.
    int32 steps = Closed.GetUsedCount();
    for (int32 r = record; r != -1 && steps-- > 0; r = Closed[r].Parent)
    {
        path.Insert(0);
        path[0].x = Nodes[Closed[r].Node].X;
        path[0].y = Nodes[Closed[r].Node].Z;
    }
}

void GGraph::FindPathByListScan(float startX, float startZ, float goalX, float goalZ,
                                const GIGraphCorridors& corridors, GArray<GPoint2>& path)
{
    GoalX = goalX;
    GoalZ = goalZ;
    LastSearchHighestF = FLT_MAX;
    LastSearchSteps = 0;
    Open.Clear();
    Closed.Clear();
    path.Clear();
    const float width = Radius * 2.0f;
    for (int32 i = 0; i < Nodes.GetCount(); ++i)
    {
        GGraphNode& node = Nodes[i];
        if (corridors.IsRectFree(startX, startZ, node.X, node.Z, width))
        {
            const float g = Distance(startX, startZ, node.X, node.Z);
            const int32 slot = Open.InsertFront(i, -1, g, g + Distance(node.X, node.Z, goalX, goalZ));
            node.SearchState = kOpenStateBase + slot;
        }
        else
            node.SearchState = -1;
        node.SeesGoal = corridors.IsRectFree(node.X, node.Z, goalX, goalZ, width) ? 1 : 0;
    }
    GPoint2 goal;
    goal.x = goalX;
    goal.y = goalZ;
    path.Add(goal);

    while (!Open.IsEmpty())
    {
        const int32 slot = Open.FindFirstMinimum();
        const int32 record = Closed.Add();
        const GGraphAStarNode& element = Open[slot];
        GGraphAStarNode& closed = Closed[record];
        closed.Node = element.Node;
        closed.Parent = element.Parent;
        closed.G = element.G;
        closed.F = element.F;
        Nodes[closed.Node].SearchState = record;
        Open.Unlink(slot);
        if (Nodes[closed.Node].SeesGoal)
        {
            BuildPathFromRecord(record, path);
            return;
        }
        ExpandNode(record);
    }
    path.Clear();
}

void GGraph::ExpandNode(int32 record)
{
    const GGraphAStarNode current = Closed[record];
    if (LazyEdges != nullptr)
        LazyEdges->Complete(*this, current.Node);
    const GGraphNode& from = Nodes[current.Node];
    for (int32 index = 0; index < from.Edges.GetCount(); ++index)
    {
        const uint32 edge = from.Edges[index];
        if (LazyEdges != nullptr && !LazyEdges->IsEdgeOpen(*this, current.Node, index))
            continue;
        const int32 target = GraphEdgeTarget(edge);
        GGraphNode& neighbour = Nodes[target];
        const float g = GraphEdgeCost(edge) + current.G;
        const float f = g + Distance(neighbour.X, neighbour.Z, GoalX, GoalZ);
        const int32 state = neighbour.SearchState;
        if (state > kOpenStateBase && Open.IsLive(state - kOpenStateBase) &&
            Open[state - kOpenStateBase].Node == target)
        {
            GGraphAStarNode& element = Open[state - kOpenStateBase];
            if (element.G > g)
            {
                element.Node = target;
                element.Parent = record;
                element.G = g;
                element.F = f;
            }
            continue;
        }
        if (state >= 0 && state < kOpenStateBase && Closed.IsValidIndex(state) &&
            Closed[state].Node == target)
        {
            if (g + 0.1f < Closed[state].G)
            {
                Closed.Remove(state);
                neighbour.SearchState = kOpenStateBase + Open.InsertFront(target, record, g, f);
            }
            continue;
        }
        neighbour.SearchState = kOpenStateBase + Open.InsertFront(target, record, g, f);
    }
}
