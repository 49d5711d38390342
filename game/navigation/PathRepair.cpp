#include "game/navigation/PathRepair.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/geometry/OrientedRect.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"
#include "game/navigation/UnitOccupancy.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
// Directions k x 60 degrees as (sin, cos), exact on every machine.
constexpr float kHexSin[6] = {0.0f, 0.8660254f, 0.8660254f, 0.0f, -0.8660254f, -0.8660254f};
constexpr float kHexCos[6] = {1.0f, 0.5f, -0.5f, -1.0f, -0.5f, 0.5f};
constexpr float kCosSixth = 0.8660254f;

GOrientedRect Corridor(float x1, float z1, float x2, float z2, float width)
{
    GOrientedRect rect;
    rect.SetFromSegment(x1, z1, x2, z2, width);
    return rect;
}

// Appends the corners a ring around the unit offers the mover.
// How far a ring stands out from the unit's outline.
float RingGrow(float clearance)
{
    return clearance + 0.005f;
}

// Whether the ring is a hexagon round the unit's circle (else the corners
// of its grown footprint), and the hexagon's corner distance.
bool IsHexRing(const GPUnit& prototype, bool moverIsInfantry)
{
    return !moverIsInfantry || prototype.IsInfantry();
}
float HexRingRadius(const GPUnit& prototype, float clearance)
{
    return (prototype.UnitSize * 0.5f + RingGrow(clearance)) / kCosSixth;
}

void RingPoints(const GUnit& unit, float clearance, bool moverIsInfantry, GArray<GVector2>& out)
{
    const GPUnit& prototype = *unit.GetPrototype();
    const float grow = RingGrow(clearance);
    if (IsHexRing(prototype, moverIsInfantry))
    {
        const float d = HexRingRadius(prototype, clearance);
        for (int32 k = 0; k < 6; ++k)
            out.Add(GVector2(unit.Pos.x + kHexSin[k] * d, unit.Pos.z + kHexCos[k] * d));
        return;
    }
    GOrientedRect rect;
    rect.SetFromCenter(unit.Pos.x, unit.Pos.z, unit.Dir, prototype.UnitLength + 2.0f * grow,
                       prototype.UnitWidth + 2.0f * grow);
    for (int32 i = 0; i < 4; ++i)
        out.Add(rect.GetCorner(i));
}

// The repair's questions with the units' shapes made once per call. A
// shape counts as occupied when it meets a unit or an obstacle of the mask:
// the units are asked first, as they are the cheaper test.
bool IsCircleOccupiedBy(const GObstacleBlocks& obstacles, const GUnitShapes& shapes, const GCircle& circle,
                        uint16 mask)
{
    return shapes.MeetsCircle(circle) || obstacles.IsCircleBlocked(circle, mask);
}

bool IsRectOccupiedBy(const GObstacleBlocks& obstacles, const GUnitShapes& shapes, const GOrientedRect& rect,
                      uint16 mask)
{
    return shapes.MeetsRect(rect) || obstacles.IsRectBlocked(rect, mask);
}

class GShapeCorridors final : public GIGraphCorridors
{
public:
    GShapeCorridors(const GObstacleBlocks& obstacles, const GUnitShapes& shapes, uint16 mask)
        : Obstacles(obstacles), Shapes(shapes), Mask(mask)
    {
    }
    bool IsRectFree(float x1, float z1, float x2, float z2, float width) const override
    {
        GOrientedRect corridor;
        return !Shapes.MeetsCorridorByHints(x1, z1, x2, z2, width, Hints, corridor) &&
               !Obstacles.IsRectBlocked(corridor, Mask);
    }

private:
    const GObstacleBlocks& Obstacles;
    const GUnitShapes& Shapes;
    uint16 Mask;
    // A search asks these from its start and to its goal: the same few
    // shapes close most of them.
    mutable GUnitShapes::Hints Hints;
};

// With joinRings false the ring nodes are left without edges (returns the
// index of the first ring node either way) for GRingEdges to join on
// demand.
int32 BuildGraphAroundShapes(GGraph& graph, const GWorld& world, const GGraph& live, const GCircle& area,
                             const GArray<int32>& units, const GUnitShapes& shapes, bool moverIsInfantry,
                             bool joinRings);

// The ring nodes' edges made when a search first walks a node's edges:
// the same pairs, order and costs as joining every ring node to all nodes
// before it at once, but only for the nodes a detour reaches. A pair within
// edge length is listed at once and its corridor asked only when a search
// first needs to know (most pairs never change a search: their far end
// already has a better way), once for both ends. A pair's corridor runs
// from its lower node to its higher, as in the join.
class GRingEdges final : public GIGraphLazyEdges
{
public:
    GRingEdges(const GObstacleBlocks& obstacles, const GUnitShapes& shapes, int32 firstRing, int32 nodeCount)
        : Obstacles(obstacles), Shapes(shapes)
    {
        Reset(firstRing, nodeCount);
    }
    // Ready for another graph over the same shapes, keeping the storage:
    // a repair's searches on its parts of the graph reuse it in turn.
    void Reset(int32 firstRing, int32 nodeCount)
    {
        FirstRing = firstRing;
        for (int32 node : CompletedNodes)
            EdgeStates[node].Clear();
        CompletedNodes.Clear();
        Completed.Clear(nodeCount);
        if (EdgeStates.GetCount() < nodeCount)
            EdgeStates.Resize(nodeCount);
        ShapeHints.assign(size_t(nodeCount), GUnitShapes::Hints());
        if (CopiedEdges.GetCount() < nodeCount)
            CopiedEdges.Resize(nodeCount);
        NodeCount = nodeCount;
    }
    void Complete(GGraph& graph, int32 node) override
    {
        if (node >= NodeCount || Completed[node])
            return;
        Completed[node] = 1;
        CompletedNodes.Add(node);
        GArray<uint32>& edges = graph.Nodes[node].Edges;
        GArray<uint8>& states = EdgeStates[node];
        const int32 count = graph.Nodes.GetCount();
        // A copied node already holds its copied edges, all to nodes below
        // the rings and all open; a ring node is joined to every other node.
        const int32 first = node < FirstRing ? FirstRing : 0;
        const int32 copied = edges.GetCount();
        CopiedEdges[node] = copied;
        // Room for every pair made once and written in place: a crowd's
        // node reaches hundreds. What is left unwritten is dropped at the end.
        const int32 most = copied + count - first;
        edges.Resize(most);
        states.Resize(most);
        uint32* const edgeOut = edges.GetData();
        uint8* const stateOut = states.GetData();
        for (int32 i = 0; i < copied; ++i)
            stateOut[i] = kRingEdgeOpen;
        int32 written = copied;
        const GGraphNode* nodes = graph.Nodes.GetData();
        const float x = nodes[node].X, z = nodes[node].Z, weight = nodes[node].Weight;
        for (int32 other = first; other < count; ++other)
        {
            if (other == node)
                continue;
            // A pair is one question whichever end is completed first:
            // when `other` was, it holds the pair if it is within reach,
            // with its cost and what is known of its corridor.
            if (other < NodeCount && Completed[other])
            {
                const int32 back = FindEdgeTo(nodes[other], other, node);
                if (back >= 0)
                {
                    edgeOut[written] = (nodes[other].Edges[back] & 0xFFFF0000u) | uint32(other);
                    stateOut[written] = EdgeStates[other][back];
                    ++written;
                }
                continue;
            }
            // As from the pair's lower node to its higher: the differences
            // only change sign when the ends swap, so the length and the
            // cost are the same.
            const float dx = nodes[other].X - x, dz = nodes[other].Z - z;
            if (dx * dx + dz * dz > kMaxGraphEdgeLengthSq)
                continue;
            edgeOut[written] = MakeGraphEdge(other, GraphPairCost(weight, nodes[other].Weight, dx, dz));
            stateOut[written] = kRingEdgeUnasked;
            ++written;
        }
        edges.Resize(written);
        states.Resize(written);
    }
    bool IsEdgeOpen(GGraph& graph, int32 node, int32 edge) override
    {
        if (node >= NodeCount || edge >= EdgeStates[node].GetCount())
            return true;
        if (EdgeStates[node][edge] != kRingEdgeUnasked)
            return EdgeStates[node][edge] == kRingEdgeOpen;
        const int32 other = GraphEdgeTarget(graph.Nodes[node].Edges[edge]);
        const GGraphNode& a = graph.Nodes[other < node ? other : node];
        const GGraphNode& b = graph.Nodes[other < node ? node : other];
        // Both ends' hints: a target's waiting edges are asked one after
        // another from many nodes, mostly closed by the units about it.
        GOrientedRect corridor;
        const bool open = !Shapes.MeetsCorridorByHints(a.X, a.Z, b.X, b.Z, 2.0f * graph.Radius,
                                                       ShapeHints[node],
                                                       other < NodeCount ? &ShapeHints[other] : nullptr, corridor) &&
                          !Obstacles.IsRectBlocked(corridor, graph.Mask);
        const uint8 answer = open ? kRingEdgeOpen : kRingEdgeClosed;
        EdgeStates[node][edge] = answer;
        if (other < NodeCount && Completed[other])
        {
            const int32 back = FindEdgeTo(graph.Nodes[other], other, node);
            if (back >= 0)
                EdgeStates[other][back] = answer;
        }
        return open;
    }

private:
    enum : uint8
    {
        kRingEdgeUnasked,
        kRingEdgeOpen,
        kRingEdgeClosed
    };
    // A completed node's targets ascend: copied edges first, all below the
    // rings, then the ones Complete added in order. -1 when none leads
    // there. In a crowd every pair is within reach, so the place of target
    // is first guessed as if none were left out.
    int32 FindEdgeTo(const GGraphNode& from, int32 node, int32 target) const
    {
        const int32 count = from.Edges.GetCount();
        const int32 guess = CopiedEdges[node] + target - (node < FirstRing ? FirstRing : 0) - (target > node ? 1 : 0);
        if (guess >= 0 && guess < count && GraphEdgeTarget(from.Edges[guess]) == target)
            return guess;
        int32 low = 0, high = count;
        while (low < high)
        {
            const int32 middle = (low + high) / 2;
            if (GraphEdgeTarget(from.Edges[middle]) < target)
                low = middle + 1;
            else
                high = middle;
        }
        return low < count && GraphEdgeTarget(from.Edges[low]) == target ? low : -1;
    }
    const GObstacleBlocks& Obstacles;
    const GUnitShapes& Shapes;
    int32 FirstRing = 0;
    int32 NodeCount = 0;
    GArray<uint8> Completed;
    GArray<int32> CompletedNodes;
    // Per completed node, beside each of its edges: open, closed or not
    // asked yet. Past NodeCount, or for a node not completed, empty.
    GArray<GArray<uint8>> EdgeStates;
    // Per completed node, how many edges it held before Complete.
    GArray<int32> CopiedEdges;
    // Per node, the unit shapes that last closed its corridors: the
    // corridors from one node are mostly closed by the same few units.
    std::vector<GUnitShapes::Hints> ShapeHints;
};

float PointDistance(float x1, float z1, float x2, float z2)
{
    const float dx = x2 - x1;
    const float dz = z2 - z1;
    return std::sqrt(dx * dx + dz * dz);
}

// How far below its length an edge's cost may fall: costs are kept in
// truncated thousandths, and float rounding adds a little.
constexpr float kEdgeShortfall = 0.002f;

// How far below |start node| + |node goal| a key of that node can fall in
// a search that made steps steps with no key above highestF: each
// relaxation behind a g loses at most an edge's shortfall and a rounding
// to the triangle inequality. Generous on purpose: a wider margin only
// leaves fewer nodes out.
float SearchMargin(float highestF, int32 steps)
{
    return float(steps + 2) * (kEdgeShortfall + 2e-6f * (std::fabs(highestF) + 64.0f)) + 1e-3f;
}

// Copies into graph, both ways with the live cost, each edge of live node
// i to an earlier copied node whose corridor (2r wide) no unit shape meets; copies
// visited in ascending live order keep every list's targets ascending.
// With needCostsBound, false at the first such edge cheaper than its length
// (less the shortfall), which a search bounded by distances cannot take.
bool CopyOpenEdges(GGraph& graph, const GGraph& live, const GArray<int32>& copies, int32 i,
                   const GUnitShapes& shapes, float r, bool needCostsBound)
{
    const int32 a = copies[i];
    for (uint32 edge : live.Nodes[i].Edges)
    {
        const int32 target = GraphEdgeTarget(edge);
        if (target >= i || copies[target] < 0)
            continue;
        const int32 b = copies[target];
        const GGraphNode& na = graph.Nodes[a];
        const GGraphNode& nb = graph.Nodes[b];
        if (shapes.MeetsRect(Corridor(na.X, na.Z, nb.X, nb.Z, 2.0f * r)))
            continue;
        if (needCostsBound && GraphEdgeCost(edge) < PointDistance(na.X, na.Z, nb.X, nb.Z) - kEdgeShortfall)
            return false;
        const uint32 cost = edge & 0xFFFF0000u;
        graph.Nodes[a].Edges.Add(cost | uint32(b));
        graph.Nodes[b].Edges.Add(cost | uint32(a));
    }
    return true;
}

// What the searches keep between repairs (repairs never nest): a crowd's
// movers repair one after another and each would otherwise allocate the
// same storage afresh.
struct GDetourStorage
{
    // Live nodes inside the area, ascending, and whether each is clear of
    // the units (asked once).
    GArray<int32> AreaNodes;
    GArray<uint8> AreaNodeFree;
    // Live index -> node of the part being built; -1 between builds.
    GArray<int32> Copies;
    // The units' ring corners in the order the parts first took them, and
    // whether each is clear of the units and obstacles (asked once): every
    // part takes its rings from them. Most units lie far beyond every way a
    // mover searches, and their corners are never made.
    GArray<GVector2> RingNodes;
    GArray<uint8> RingNodeFree;
    // Per unit with a ring, its centre, at least how far its corners lie
    // from it, and where they are in RingNodes (First -1 until made).
    struct GRingUnit
    {
        const GUnit* Unit = nullptr;
        float X = 0.0f, Z = 0.0f, Reach = 0.0f;
        int32 First = -1, Count = 0;
    };
    GArray<GRingUnit> RingUnits;
    GGraph Part;
    // The edge lists of earlier parts' nodes, emptied with their blocks
    // kept: a new part's nodes take them rather than allocating their own.
    GArray<GArray<uint32>> SpareEdges;
    // The whole unit-aware graph, for the searches parts cannot answer.
    GGraph Whole;

    // The parts' lazy edges, kept with their storage while the obstacles
    // and shapes they answer over stay the same objects.
    GRingEdges& PartEdgesFor(const GObstacleBlocks& obstacles, const GUnitShapes& shapes)
    {
        if (!PartEdges || PartEdgesObstacles != &obstacles || PartEdgesShapes != &shapes)
        {
            PartEdges.emplace(obstacles, shapes, 0, 0);
            PartEdgesObstacles = &obstacles;
            PartEdgesShapes = &shapes;
        }
        return *PartEdges;
    }

private:
    std::optional<GRingEdges> PartEdges;
    const GObstacleBlocks* PartEdgesObstacles = nullptr;
    const GUnitShapes* PartEdgesShapes = nullptr;
};

// The repair's detour searches for one mover. A search over the whole
// unit-aware graph meets every node of a crowd; but each key it makes for
// a node has f at least |start node| + |node goal| (less the margin), so
// a node whose sum lies above every key the search acted on never came to
// the front. The search is first made on the part of the graph within a
// bound of that sum: the same nodes in the same order with the same edges,
// so while no node left out could have come to the front it takes the same
// keys and gives the same route. When one could have, the bound grows;
// after a few bounds, or when the part has no route while nodes were left
// out, the whole graph is searched.
class GDetourSearch
{
public:
    GDetourSearch(GWorld& world, const GArray<GVector2>& navigationPoints, float r, uint16 mask, const GCircle& area,
                  const GArray<int32>& units, const GUnitShapes& shapes, bool moverIsInfantry, GDetourStorage& storage)
        : World(world), NavigationPoints(navigationPoints), R(r), Mask(mask), Area(area), Units(units),
          Shapes(shapes), MoverIsInfantry(moverIsInfantry), Obstacles(world.GetObstacleBlocks()),
          AreaNodes(storage.AreaNodes), AreaNodeFree(storage.AreaNodeFree), Copies(storage.Copies),
          RingNodes(storage.RingNodes), RingNodeFree(storage.RingNodeFree), RingUnits(storage.RingUnits),
          Part(storage.Part),
          SpareEdges(storage.SpareEdges), PartEdges(storage.PartEdgesFor(Obstacles, Shapes)), Whole(storage.Whole)
    {
    }
    // The kept whole graph must not point at this search's edges.
    ~GDetourSearch() { Whole.LazyEdges = nullptr; }
    GDetourSearch(const GDetourSearch&) = delete;
    GDetourSearch& operator=(const GDetourSearch&) = delete;
    void Find(const GPoint2& from, const GPoint2& to, GArray<GPoint2>& detour)
    {
        if (Live == nullptr)
            Start();
        // A goal under a unit is mostly reached by no corridor: its part
        // would fail and the whole graph follow, so the whole graph is
        // searched at once (a choice of speed only: its answer is the one).
        if (Partable && std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) && std::isfinite(to.y) &&
            !Shapes.MeetsCircle(GCircle(GVector2(to.x, to.y), 0.01f)))
        {
            const float direct = PointDistance(from.x, from.y, to.x, to.y);
            float slack = kFirstSlack;
            for (int32 attempt = 0; attempt < kPartAttempts; ++attempt)
            {
                int32 firstRing = 0;
                float nearestLeft = FLT_MAX;
                if (!BuildPart(from, to, direct + slack, firstRing, nearestLeft))
                {
                    Partable = false;
                    break;
                }
                PartEdges.Reset(firstRing, Part.Nodes.GetCount());
                Part.LazyEdges = &PartEdges;
                Part.FindPath(from.x, from.y, to.x, to.y, GShapeCorridors(Obstacles, Shapes, Part.Mask), detour);
                Part.LazyEdges = nullptr;
                // Nothing left out: the part is the whole graph.
                if (nearestLeft == FLT_MAX)
                    return;
                // No route in the part: most often none anywhere (the goal
                // under a unit), which only the whole graph can tell.
                if (detour.GetCount() == 0)
                    break;
                const float margin = SearchMargin(Part.LastSearchHighestF, Part.LastSearchSteps);
                if (Part.LastSearchHighestF + margin < nearestLeft)
                    return;
                // The next part holds what this search reached with room
                // for its margin: its search mostly takes the same keys.
                slack = std::max(slack * 4.0f, Part.LastSearchHighestF - direct + 2.0f * margin + kFirstSlack);
            }
        }
        if (!WholeBuilt)
        {
            const int32 firstRing =
                BuildGraphAroundShapes(Whole, World, *Live, Area, Units, Shapes, MoverIsInfantry, false);
            WholeEdges = std::make_unique<GRingEdges>(Obstacles, Shapes, firstRing, Whole.Nodes.GetCount());
            Whole.LazyEdges = WholeEdges.get();
            WholeBuilt = true;
        }
        Whole.FindPath(from.x, from.y, to.x, to.y, GShapeCorridors(Obstacles, Shapes, Whole.Mask), detour);
    }

private:
    // The first bound's room above the straight way: most detours round a
    // few units in a crowd are within it.
    static constexpr float kFirstSlack = 1.0f;
    static constexpr int32 kPartAttempts = 4;

    void Start()
    {
        Live = &GetLiveSearchGraph(World, Obstacles, NavigationPoints, R, Mask);
        Live->CollectNodesInCircle(Area.x, Area.y, Area.radius, AreaNodes);
        AreaNodeFree.Resize(AreaNodes.GetCount());
        for (int32 k = 0; k < AreaNodes.GetCount(); ++k)
            AreaNodeFree[k] = kUnknown;
        for (int32 i = Copies.GetCount(); i < Live->Nodes.GetCount(); ++i)
            Copies.Add(-1);
        RingNodes.Clear();
        RingNodeFree.Clear();
        RingUnits.Clear();
        for (int32 index : Units)
            if (const GUnit* unit = World.GetUnit(index))
            {
                GDetourStorage::GRingUnit& ringUnit = RingUnits[RingUnits.AddEmpty()];
                ringUnit.Unit = unit;
                ringUnit.X = unit->Pos.x;
                ringUnit.Z = unit->Pos.z;
                ringUnit.Reach = RingReachBound(*unit, R, MoverIsInfantry);
                ringUnit.First = -1;
                ringUnit.Count = 0;
            }
        // Past the node limit the whole graph is cut short: a part of it
        // could keep nodes the whole one lacks.
        // Six corners counted for every live unit, whatever its ring.
        const int64 ringCorners = 6 * int64(RingUnits.GetCount());
        Partable = int64(AreaNodes.GetCount()) + ringCorners < kMaxGraphNodes;
    }

    // BuildGraphAroundShapes (without joining the rings) kept to the nodes
    // whose |from node| + |node to| is at most bound; nearestLeft gets the
    // lowest sum of those left out. False when a kept live edge costs less
    // than its length (navigation points): the sums bound nothing then.
    bool BuildPart(const GPoint2& from, const GPoint2& to, float bound, int32& firstRing, float& nearestLeft)
    {
        Part.Radius = R;
        Part.Mask = Live->Mask;
        ClearPart();
        for (int32 k = 0; k < AreaNodes.GetCount(); ++k)
        {
            const int32 i = AreaNodes[k];
            const GGraphNode& node = Live->Nodes[i];
            const float sum = PointDistance(from.x, from.y, node.X, node.Z) + PointDistance(node.X, node.Z, to.x, to.y);
            if (!(sum <= bound))
            {
                nearestLeft = std::min(nearestLeft, sum);
                continue;
            }
            if (AreaNodeFree[k] == kUnknown)
                AreaNodeFree[k] = Shapes.MeetsCircle(GCircle(GVector2(node.X, node.Z), R)) ? kTaken : kFree;
            if (AreaNodeFree[k] == kTaken)
                continue;
            Copies[i] = AddPartNode(node.X, node.Z);
        }
        bool costsBound = true;
        for (int32 k = 0; k < AreaNodes.GetCount() && costsBound; ++k)
            if (Copies[AreaNodes[k]] >= 0)
                costsBound = CopyOpenEdges(Part, *Live, Copies, AreaNodes[k], Shapes, R, true);
        for (int32 i : AreaNodes)
            Copies[i] = -1;
        if (!costsBound)
            return false;
        firstRing = Part.Nodes.GetCount();
        for (GDetourStorage::GRingUnit& ringUnit : RingUnits)
        {
            // Every corner's sum is at least the centre's less twice the
            // reach (rounding aside, which the allowance covers): a ring
            // all beyond the bound and beyond the nearest node already
            // left out changes nothing here. Most rings of a crowd are
            // far beyond the way, told without a square root.
            if (IsFarBeyondWay(from, to, ringUnit.X, ringUnit.Z, ringUnit.Reach, std::max(bound, nearestLeft)))
                continue;
            const float centreSum = PointDistance(from.x, from.y, ringUnit.X, ringUnit.Z) +
                                    PointDistance(ringUnit.X, ringUnit.Z, to.x, to.y);
            const float lowest = centreSum - 2.0f * ringUnit.Reach - (1e-3f + 1e-5f * std::fabs(centreSum));
            if (lowest > bound && lowest > nearestLeft)
                continue;
            if (ringUnit.First < 0)
            {
                ringUnit.First = RingNodes.GetCount();
                RingPoints(*ringUnit.Unit, R, MoverIsInfantry, RingNodes);
                ringUnit.Count = RingNodes.GetCount() - ringUnit.First;
                for (int32 k = 0; k < ringUnit.Count; ++k)
                    RingNodeFree.Add(kUnknown);
            }
            for (int32 k = ringUnit.First; k < ringUnit.First + ringUnit.Count; ++k)
            {
                const GVector2& point = RingNodes[k];
                const float sum =
                    PointDistance(from.x, from.y, point.x, point.y) + PointDistance(point.x, point.y, to.x, to.y);
                if (!(sum <= bound))
                {
                    nearestLeft = std::min(nearestLeft, sum);
                    continue;
                }
                if (RingNodeFree[k] == kUnknown)
                    RingNodeFree[k] =
                        IsCircleOccupiedBy(Obstacles, Shapes, GCircle(point, R), Part.Mask) ? kTaken : kFree;
                if (RingNodeFree[k] == kFree)
                    AddPartNode(point.x, point.y);
            }
        }
        return true;
    }

    // The part's nodes go; their edge lists are kept, emptied, for the
    // next part's nodes.
    void ClearPart()
    {
        for (GGraphNode& node : Part.Nodes)
        {
            node.Edges.Clear();
            SpareEdges[SpareEdges.AddEmpty()].Swap(node.Edges);
        }
        Part.Nodes.Clear();
    }

    int32 AddPartNode(float x, float z)
    {
        const int32 added = Part.Nodes.AddEmpty();
        GGraphNode& node = Part.Nodes[added];
        node.X = x;
        node.Z = z;
        node.Weight = 1.0f;
        if (SpareEdges.GetCount() > 0)
        {
            node.Edges.Swap(SpareEdges[SpareEdges.GetCount() - 1]);
            SpareEdges.Resize(SpareEdges.GetCount() - 1);
        }
        return added;
    }

    enum : uint8
    {
        kUnknown,
        kFree,
        kTaken
    };
    GWorld& World;
    const GArray<GVector2>& NavigationPoints;
    float R;
    uint16 Mask;
    const GCircle& Area;
    const GArray<int32>& Units;
    const GUnitShapes& Shapes;
    bool MoverIsInfantry;
    const GObstacleBlocks& Obstacles;
    GGraph* Live = nullptr;
    bool Partable = false;
    GArray<int32>& AreaNodes;
    GArray<uint8>& AreaNodeFree;
    GArray<int32>& Copies;
    GArray<GVector2>& RingNodes;
    GArray<uint8>& RingNodeFree;
    GArray<GDetourStorage::GRingUnit>& RingUnits;
    GGraph& Part;
    GArray<GArray<uint32>>& SpareEdges;
    GRingEdges& PartEdges;
    GGraph& Whole;
    std::unique_ptr<GRingEdges> WholeEdges;
    bool WholeBuilt = false;
};

// A repair's storage, kept for the next one on the thread.
struct GRepairStorage
{
    GUnitShapes Shapes;
    GDetourStorage Detours;
    GArray<GPoint2> Detour;
};
thread_local GRepairStorage tRepairStorage;

void AppendDetour(const GArray<GPoint2>& detour, GArray<GPoint2>& path, GArray<bool>& flags)
{
    for (int32 i = 0; i < detour.GetCount(); ++i)
    {
        path.Add(detour[i]);
        flags.Add(i == detour.GetCount() - 1);
    }
}
} // namespace

float RingReachBound(const GUnit& unit, float clearance, bool moverIsInfantry)
{
    const GPUnit& prototype = *unit.GetPrototype();
    const float grow = RingGrow(clearance);
    float reach;
    if (IsHexRing(prototype, moverIsInfantry))
        reach = HexRingRadius(prototype, clearance);
    else
    {
        const float halfLength = prototype.UnitLength * 0.5f + grow, halfWidth = prototype.UnitWidth * 0.5f + grow;
        reach = std::sqrt(halfLength * halfLength + halfWidth * halfWidth);
    }
    // Room for the corners' rounding at the unit's place and for their
    // directions' sines and cosines a hair from unit length.
    return reach * 1.0001f + 1e-5f * (std::fabs(unit.Pos.x) + std::fabs(unit.Pos.z)) + 1e-4f;
}

void BuildUnitAwareGraph(GGraph& graph, const GWorld& world, const GGraph& live, const GCircle& area,
                         const GArray<int32>& units, bool moverIsInfantry)
{
    BuildGraphAroundShapes(graph, world, live, area, units, GUnitShapes(world, units, moverIsInfantry),
                           moverIsInfantry, true);
}

namespace
{
int32 BuildGraphAroundShapes(GGraph& graph, const GWorld& world, const GGraph& live, const GCircle& area,
                             const GArray<int32>& units, const GUnitShapes& shapes, bool moverIsInfantry,
                             bool joinRings)
{
    const GObstacleBlocks& obstacles = world.GetObstacleBlocks();
    const float r = live.Radius;
    graph.Radius = r;
    graph.Mask = live.Mask;
    graph.Nodes.Clear();
    // Live index -> copy, -1 when dropped.
    GArray<int32> copies;
    copies.Resize(live.Nodes.GetCount());
    const float areaSq = area.radius * area.radius;
    for (int32 i = 0; i < live.Nodes.GetCount(); ++i)
    {
        const GGraphNode& node = live.Nodes[i];
        copies[i] = -1;
        const float dx = node.X - area.x, dz = node.Z - area.y;
        if (dx * dx + dz * dz > areaSq ||
            shapes.MeetsCircle(GCircle(GVector2(node.X, node.Z), r)))
            continue;
        copies[i] = graph.Nodes.AddEmpty();
        GGraphNode& copy = graph.Nodes[copies[i]];
        copy.X = node.X;
        copy.Z = node.Z;
        copy.Weight = 1.0f;
    }
    // Edges to earlier copies, both ways with the live cost: targets stay
    // ascending in every list since copies are visited in order.
    for (int32 i = 0; i < live.Nodes.GetCount(); ++i)
        if (copies[i] >= 0)
            CopyOpenEdges(graph, live, copies, i, shapes, r, false);
    const int32 firstRing = graph.Nodes.GetCount();
    GArray<GVector2> ring;
    for (int32 index : units)
    {
        const GUnit* unit = world.GetUnit(index);
        if (unit == nullptr)
            continue;
        ring.Clear();
        RingPoints(*unit, r, moverIsInfantry, ring);
        for (const GVector2& point : ring)
        {
            if (IsCircleOccupiedBy(obstacles, shapes, GCircle(point, r), graph.Mask))
                continue;
            if (graph.Nodes.GetCount() >= kMaxGraphNodes)
                return firstRing;
            const int32 added = graph.Nodes.AddEmpty();
            graph.Nodes[added].X = point.x;
            graph.Nodes[added].Z = point.y;
            graph.Nodes[added].Weight = 1.0f;
            if (!joinRings)
                continue;
            for (int32 other = 0; other < added; ++other)
            {
                const GGraphNode& node = graph.Nodes[other];
                const float dx = node.X - point.x, dz = node.Z - point.y;
                if (dx * dx + dz * dz > kMaxGraphEdgeLengthSq)
                    continue;
                if (IsRectOccupiedBy(obstacles, shapes, Corridor(node.X, node.Z, point.x, point.y, 2.0f * r),
                                     graph.Mask))
                    continue;
                graph.AddEdgePair(other, added);
            }
        }
    }
    return firstRing;
}

} // namespace

void SearchUnitPath(GWorld& world, const GArray<GVector2>& navigationPoints, const GArray<GPoint2>& route, float size,
                    uint16 mask, const GCircle& area, GArray<int32>& units, bool moverIsInfantry,
                    GArray<GPoint2>& path, GArray<bool>& flags)
{
    path.Clear();
    if (!moverIsInfantry)
    {
        int32 kept = 0;
        for (int32 i = 0; i < units.GetCount(); ++i)
        {
            const GUnit* unit = world.GetUnit(units[i]);
            if (unit == nullptr || !unit->GetPrototype()->IsInfantry())
                units[kept++] = units[i];
        }
        units.Resize(kept);
    }
    if (route.GetCount() < 2)
        return;
    const float r = size * 0.5f;
    const GObstacleBlocks& obstacles = world.GetObstacleBlocks();
    GRepairStorage& storage = tRepairStorage;
    // Walked whole for the legs' tests; filed once a leg needs a detour,
    // whose searches ask thousands of questions. Many repairs need none.
    storage.Shapes.Assign(world, units, moverIsInfantry, GUnitShapes::kOneQuestion);
    bool shapesFiled = false;
    const GUnitShapes& shapes = storage.Shapes;
    // The unit-aware graphs are made only when a leg needs them.
    GDetourSearch detours(world, navigationPoints, r, mask, area, units, shapes, moverIsInfantry, storage.Detours);
    GArray<GPoint2>& detour = storage.Detour;
    const int32 n = route.GetCount();
    for (int32 i = 0; i < n - 1;)
    {
        const GPoint2& from = route[i];
        const GOrientedRect leg = Corridor(from.x, from.y, route[i + 1].x, route[i + 1].y, size);
        if (!IsRectOccupiedBy(obstacles, shapes, leg, mask))
        {
            path.Add(route[i + 1]);
            flags.Add(true);
            ++i;
            continue;
        }
        if (!shapesFiled)
        {
            storage.Shapes.FileForManyQuestions();
            shapesFiled = true;
        }
        int32 reached = -1;
        for (int32 j = i + 1; j < n && reached < 0; ++j)
        {
            detours.Find(from, route[j], detour);
            if (detour.GetCount() > 0)
                reached = j;
        }
        if (reached < 0)
        {
            path.Clear();
            return;
        }
        AppendDetour(detour, path, flags);
        i = reached;
    }
}
