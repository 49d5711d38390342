#include "game/navigation/PathRepair.h"

#include <memory>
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

// The corners a ring around the unit offers the mover.
void RingPoints(const GUnit& unit, float clearance, bool moverIsInfantry, GArray<GVector2>& out)
{
    out.Clear();
    const GPUnit& prototype = *unit.GetPrototype();
    const float grow = clearance + 0.005f;
    if (!moverIsInfantry || prototype.IsInfantry())
    {
        const float d = (prototype.UnitSize * 0.5f + grow) / kCosSixth;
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
        return !IsRectOccupiedBy(Obstacles, Shapes, Corridor(x1, z1, x2, z2, width), Mask);
    }

private:
    const GObstacleBlocks& Obstacles;
    const GUnitShapes& Shapes;
    uint16 Mask;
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
        : Obstacles(obstacles), Shapes(shapes), FirstRing(firstRing)
    {
        Completed.Resize(nodeCount);
        EdgeStates.Resize(nodeCount);
        ShapeHints.resize(size_t(nodeCount));
    }
    void Complete(GGraph& graph, int32 node) override
    {
        if (node >= Completed.GetCount() || Completed[node])
            return;
        Completed[node] = 1;
        GArray<uint8>& states = EdgeStates[node];
        // A copied node already holds its copied edges, all to nodes below
        // the rings and all open; a ring node is joined to every other node.
        const int32 first = node < FirstRing ? FirstRing : 0;
        // Room for every pair at once: a crowd's node reaches hundreds.
        const int32 most = graph.Nodes[node].Edges.GetCount() + graph.Nodes.GetCount() - first;
        graph.Nodes[node].Edges.Reserve(most);
        states.Reserve(most);
        for (int32 i = 0; i < graph.Nodes[node].Edges.GetCount(); ++i)
            states.Add(kRingEdgeOpen);
        for (int32 other = first; other < graph.Nodes.GetCount(); ++other)
        {
            if (other == node)
                continue;
            const int32 low = other < node ? other : node;
            const int32 high = other < node ? node : other;
            // A pair is one question whichever end is completed first:
            // when `other` was, it holds the pair if it is within reach,
            // with what is known of its corridor.
            if (other < Completed.GetCount() && Completed[other])
            {
                const int32 back = FindEdgeTo(graph.Nodes[other], node);
                if (back >= 0)
                {
                    graph.Nodes[node].Edges.Add(MakeGraphEdge(other, graph.EdgePairCost(low, high)));
                    states.Add(EdgeStates[other][back]);
                }
                continue;
            }
            const GGraphNode& a = graph.Nodes[low];
            const GGraphNode& b = graph.Nodes[high];
            const float dx = a.X - b.X, dz = a.Z - b.Z;
            if (dx * dx + dz * dz > kMaxGraphEdgeLengthSq)
                continue;
            graph.Nodes[node].Edges.Add(MakeGraphEdge(other, graph.EdgePairCost(low, high)));
            states.Add(kRingEdgeUnasked);
        }
    }
    bool IsEdgeOpen(GGraph& graph, int32 node, int32 edge) override
    {
        if (node >= EdgeStates.GetCount() || edge >= EdgeStates[node].GetCount())
            return true;
        if (EdgeStates[node][edge] != kRingEdgeUnasked)
            return EdgeStates[node][edge] == kRingEdgeOpen;
        const int32 other = GraphEdgeTarget(graph.Nodes[node].Edges[edge]);
        const GGraphNode& a = graph.Nodes[other < node ? other : node];
        const GGraphNode& b = graph.Nodes[other < node ? node : other];
        const GOrientedRect corridor = Corridor(a.X, a.Z, b.X, b.Z, 2.0f * graph.Radius);
        const bool open = !Shapes.MeetsRect(corridor, ShapeHints[node]) &&
                          !Obstacles.IsRectBlocked(corridor, graph.Mask);
        const uint8 answer = open ? kRingEdgeOpen : kRingEdgeClosed;
        EdgeStates[node][edge] = answer;
        if (other < Completed.GetCount() && Completed[other])
        {
            const int32 back = FindEdgeTo(graph.Nodes[other], node);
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
    // A node's targets ascend: copied edges first, all below the rings,
    // then the ones Complete added in order. -1 when none leads there.
    static int32 FindEdgeTo(const GGraphNode& from, int32 target)
    {
        int32 low = 0, high = from.Edges.GetCount();
        while (low < high)
        {
            const int32 middle = (low + high) / 2;
            if (GraphEdgeTarget(from.Edges[middle]) < target)
                low = middle + 1;
            else
                high = middle;
        }
        return low < from.Edges.GetCount() && GraphEdgeTarget(from.Edges[low]) == target ? low : -1;
    }
    const GObstacleBlocks& Obstacles;
    const GUnitShapes& Shapes;
    int32 FirstRing;
    GArray<uint8> Completed;
    // Per completed node, beside each of its edges: open, closed or not
    // asked yet.
    GArray<GArray<uint8>> EdgeStates;
    // Per node, the unit shapes that last closed its corridors: the
    // corridors from one node are mostly closed by the same few units.
    std::vector<GUnitShapes::Hints> ShapeHints;
};

void AppendDetour(const GArray<GPoint2>& detour, GArray<GPoint2>& path, GArray<bool>& flags)
{
    for (int32 i = 0; i < detour.GetCount(); ++i)
    {
        path.Add(detour[i]);
        flags.Add(i == detour.GetCount() - 1);
    }
}
} // namespace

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
    {
        const int32 a = copies[i];
        if (a < 0)
            continue;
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
            const uint32 cost = edge & 0xFFFF0000u;
            graph.Nodes[a].Edges.Add(cost | uint32(b));
            graph.Nodes[b].Edges.Add(cost | uint32(a));
        }
    }
    const int32 firstRing = graph.Nodes.GetCount();
    GArray<GVector2> ring;
    for (int32 index : units)
    {
        const GUnit* unit = world.GetUnit(index);
        if (unit == nullptr)
            continue;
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
        for (int32 i = units.GetCount() - 1; i >= 0; --i)
        {
            const GUnit* unit = world.GetUnit(units[i]);
            if (unit != nullptr && unit->GetPrototype()->IsInfantry())
                units.Remove(i);
        }
    if (route.GetCount() < 2)
        return;
    const float r = size * 0.5f;
    const GObstacleBlocks& obstacles = world.GetObstacleBlocks();
    const GUnitShapes shapes(world, units, moverIsInfantry);
    // The unit-aware graph is made only when a leg needs it.
    GGraph aware;
    std::unique_ptr<GRingEdges> ringEdges;
    bool built = false;
    GArray<GPoint2> detour;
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
        if (!built)
        {
            GGraph& live = GetLiveSearchGraph(world, obstacles, navigationPoints, r, mask);
            const int32 firstRing =
                BuildGraphAroundShapes(aware, world, live, area, units, shapes, moverIsInfantry, false);
            ringEdges = std::make_unique<GRingEdges>(obstacles, shapes, firstRing, aware.Nodes.GetCount());
            aware.LazyEdges = ringEdges.get();
            built = true;
        }
        int32 reached = -1;
        for (int32 j = i + 1; j < n && reached < 0; ++j)
        {
            aware.FindPath(from.x, from.y, route[j].x, route[j].y, GShapeCorridors(obstacles, shapes, aware.Mask), detour);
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
