// The queries about the map's placed paths that patrols and scripts follow.

#include <cfloat>
#include <cmath>

#include "core/base/Logger.h"
#include "core/geometry/LineSection.h"
#include "game/world/base/World.h"

namespace
{
// The queries below run this before they index Paths, so a bad index ends in a warning and a -1 or
// false result, with the caller's out parameters left unwritten.
bool CheckPath(const GHeap<GWPath>& paths, int32 path)
{
    if (paths.IsValidIndex(path))
        return true;
    GLogger::Warning("Invalid path %d", path);
    return false;
}

// Calls visit(section) for each segment of the path, the closing one of a
// back-and-forth path last; entries naming no node are passed over.
template <typename Visit>
void ForEachSegment(const GHeap<GWPathNode>& nodes, const GWPath& path, Visit&& visit)
{
    // The valid points are gathered before any segment is made, so a skipped entry joins its
    // neighbours: A, invalid, C gives the one segment A-C.
    GArray<GVector2> points;
    for (int32 entry : path.Nodes)
        if (nodes.IsValidIndex(entry))
            points.Add(GVector2(nodes[entry].X, nodes[entry].Z));
    const int32 n = points.GetCount();
    for (int32 i = 0; i + 1 < n; ++i)
        visit(GLineSection(points[i], points[i + 1]));
    // Points A, B, C give AB, BC and then CA. The n > 1 test keeps an empty path from indexing
    // points[-1] and a single point from yielding a segment of no length.
    if (path.Kind == GWPath::kBackAndForth && n > 1)
        visit(GLineSection(points[n - 1], points[0]));
}

// Counts the entries that name a node, a repeated one each time, and stores the first one's
// position in only. With no such entry only stays untouched, so a caller that reads it must preset
// it.
int32 CountNodes(const GHeap<GWPathNode>& nodes, const GWPath& path, GVector2* only)
{
    int32 count = 0;
    for (int32 entry : path.Nodes)
        if (nodes.IsValidIndex(entry))
        {
            if (count++ == 0 && only != nullptr)
                *only = GVector2(nodes[entry].X, nodes[entry].Z);
        }
    return count;
}
} // namespace

int32 GWorld::GetNearestWPathNode(const GVector2& point, int32 path, float& bestDistSq, bool bounded) const
{
    if (!CheckPath(Paths, path))
        return -1;
    // Two thirds of a cell, though compared with squared distances: the
    // bounded form only finds entries within about 3.27 units.
    bestDistSq = bounded ? 16.0f * 2.0f / 3.0f : FLT_MAX;
    // This is a position in the path's Nodes list, not an index into PathNodes; it stays -1 when
    // no entry is valid or near enough.
    int32 best = -1;
    const GWPath& p = Paths[path];
    for (int32 i = 0; i < p.Nodes.GetCount(); ++i)
    {
        if (!PathNodes.IsValidIndex(p.Nodes[i]))
            continue;
        const GWPathNode& node = PathNodes[p.Nodes[i]];
        const float dx = node.X - point.x;
        const float dz = node.Z - point.y;
        const float distSq = dx * dx + dz * dz;
        // The strict test keeps the earliest of equally near entries. In the bounded form the
        // limit is about 10.67, so a node 3 units away (9) passes and one 4 units away (16) does
        // not.
        if (distSq < bestDistSq)
        {
            bestDistSq = distSq;
            best = i;
        }
    }
    return best;
}

int32 GWorld::GetNearestWPathNodeIndex(const GVector2& point, int32 path, bool bounded) const
{
    float bestDistSq;
    return GetNearestWPathNode(point, path, bestDistSq, bounded);
}

// True only says that the path index is valid: a path without usable nodes still returns true,
// with nearest at the origin.
bool GWorld::GetNearestPathPoint(int32 path, const GVector2& point, GVector2& nearest) const
{
    if (!CheckPath(Paths, path))
        return false;
    nearest = GVector2(0.0f, 0.0f);
    // A lone node forms no segment, so CountNodes has already put the answer in nearest.
    if (CountNodes(PathNodes, Paths[path], &nearest) <= 1)
        return true;
    float bestDistSq = FLT_MAX;
    bool found = false;
    ForEachSegment(PathNodes, Paths[path],
                   [&](const GLineSection& section)
                   {
                       GVector2 candidate;
                       section.NearestPoint(&candidate, point);
                       const float dx = candidate.x - point.x;
                       const float dz = candidate.y - point.y;
                       // The first segment is taken whatever its distance, so nearest always ends
                       // up on the path even if the squared distance overflows.
                       if (!found || dx * dx + dz * dz < bestDistSq)
                       {
                           found = true;
                           bestDistSq = dx * dx + dz * dz;
                           nearest = candidate;
                       }
                   });
    return true;
}

bool GWorld::GetPathDistance(const GVector2& point, int32 path, float& distance) const
{
    if (!CheckPath(Paths, path))
        return false;
    GVector2 only;
    const int32 count = CountNodes(PathNodes, Paths[path], &only);
    // This value survives, with a true result, when the path has no usable node.
    distance = FLT_MAX;
    if (count == 1)
    {
        const GVector2 d(only.x - point.x, only.y - point.y);
        distance = std::sqrt(d.x * d.x + d.y * d.y);
        return true;
    }
    ForEachSegment(PathNodes, Paths[path],
                   [&](const GLineSection& section)
                   {
                       const float d = float(section.DistanceToPoint(point));
                       if (d < distance)
                           distance = d;
                   });
    return true;
}
