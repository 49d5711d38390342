#include <cmath>

#include "core/geometry/GridCell.h"
#include "game/navigation/Graph.h"

namespace
{
// Buckets of at least this side, and at most this many a side.
constexpr float kNodeBucketSide = 16.0f;
constexpr int32 kNodeBucketsPerSide = 256;
// Nodes beyond this reach are kept aside rather than stretching the grid.
constexpr float kNodeGridReach = 1.0e6f;

// The one test of a node against a circle, for the buckets and the plain
// walk alike.
bool IsNodeInCircle(const GGraphNode& node, float x, float z, float radiusSq)
{
    const float dx = node.X - x, dz = node.Z - z;
    return !(dx * dx + dz * dz > radiusSq);
}

bool IsWithinGridReach(float v)
{
    return v > -kNodeGridReach && v < kNodeGridReach;
}
} // namespace

int32 GGraphNodeGrid::Bucket(float v, float min, int32 count) const
{
    // Monotone in v: a wider extent never covers fewer buckets.
    return ClampedGridCell(v, min, InvSide, count);
}

void GGraphNodeGrid::File(const GArray<GGraphNode>& nodes)
{
    Filed = true;
    Count = nodes.GetCount();
    Block = nodes.GetData();
    Aside.Clear();
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    bool any = false;
    for (int32 i = 0; i < Count; ++i)
    {
        const GGraphNode& node = nodes[i];
        if (!IsWithinGridReach(node.X) || !IsWithinGridReach(node.Z))
        {
            Aside.Add(i);
            continue;
        }
        minX = !any || node.X < minX ? node.X : minX;
        maxX = !any || node.X > maxX ? node.X : maxX;
        minZ = !any || node.Z < minZ ? node.Z : minZ;
        maxZ = !any || node.Z > maxZ ? node.Z : maxZ;
        any = true;
    }
    const float largest = std::fmax(maxX - minX, maxZ - minZ);
    const float side = std::fmax(kNodeBucketSide, largest / float(kNodeBucketsPerSide - 1));
    MinX = minX;
    MinZ = minZ;
    InvSide = 1.0f / side;
    Columns = kNodeBucketsPerSide;
    Rows = kNodeBucketsPerSide;
    Columns = Bucket(maxX, minX, Columns) + 1;
    Rows = Bucket(maxZ, minZ, Rows) + 1;
    const int32 buckets = Columns * Rows;
    Starts.Clear(buckets + 1);
    Nodes.Clear();
    if (!any)
        return;
    for (int32 i = 0; i < Count; ++i)
        if (IsWithinGridReach(nodes[i].X) && IsWithinGridReach(nodes[i].Z))
            ++Starts[Bucket(nodes[i].Z, MinZ, Rows) * Columns + Bucket(nodes[i].X, MinX, Columns) + 1];
    for (int32 b = 0; b < buckets; ++b)
        Starts[b + 1] += Starts[b];
    Nodes.Resize(Starts[buckets]);
    GArray<int32> next;
    next.Resize(buckets);
    for (int32 b = 0; b < buckets; ++b)
        next[b] = Starts[b];
    for (int32 i = 0; i < Count; ++i)
        if (IsWithinGridReach(nodes[i].X) && IsWithinGridReach(nodes[i].Z))
            Nodes[next[Bucket(nodes[i].Z, MinZ, Rows) * Columns + Bucket(nodes[i].X, MinX, Columns)]++] = i;
}

void GGraphNodeGrid::Collect(const GArray<GGraphNode>& nodes, float x, float z, float radius, GArray<int32>& out)
{
    out.Clear();
    const float radiusSq = radius * radius;
    const float reach = std::fabs(radius);
    // A question that is not a number, or reaches beyond the grid's own
    // numbers, walks every node.
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radiusSq) || !IsWithinGridReach(x) ||
        !IsWithinGridReach(z) || !IsWithinGridReach(reach))
    {
        for (int32 i = 0; i < nodes.GetCount(); ++i)
            if (IsNodeInCircle(nodes[i], x, z, radiusSq))
                out.Add(i);
        return;
    }
    // A node the test takes lies within the radius along each axis, but
    // for rounding; the margin is far above it.
    const float margin = reach + 1.0f + reach * 1.0e-3f;
    const int32 firstColumn = Bucket(x - margin, MinX, Columns), lastColumn = Bucket(x + margin, MinX, Columns);
    const int32 firstRow = Bucket(z - margin, MinZ, Rows), lastRow = Bucket(z + margin, MinZ, Rows);
    const auto mark = [&](int32 i) {
        if (IsNodeInCircle(nodes[i], x, z, radiusSq))
            Marks.Mark(i);
    };
    if (Starts.GetCount() > 1 && Nodes.GetCount() > 0)
        for (int32 row = firstRow; row <= lastRow; ++row)
            for (int32 column = firstColumn; column <= lastColumn; ++column)
            {
                const int32 b = row * Columns + column;
                for (int32 k = Starts[b]; k < Starts[b + 1]; ++k)
                    mark(Nodes[k]);
            }
    for (int32 i : Aside)
        mark(i);
    // The marks read out in index order: the ascending list of the walk.
    Marks.TakeAscending([&out](int32 i) { out.Add(i); });
}

void GGraph::CollectNodesInCircle(float x, float z, float radius, GArray<int32>& out)
{
    if (!NodeGrid.IsFiledFor(Nodes))
        NodeGrid.File(Nodes);
    NodeGrid.Collect(Nodes, x, z, radius, out);
}
