// The obstacle blocks of doodads: the outline on the ground of a model's
// "#Block" node, filed with the doodad as owner.
#include <algorithm>
#include <vector>

#include "game/navigation/Obstacles.h"
#include "game/world/base/World.h"

namespace
{
struct GGroundPoint
{
    float X, Z;
};

// Positive when b lies to the left of the line from o to a, zero when the three are in line: o
// (0,0), a (1,0), b (0,1) gives 1.
float Cross(const GGroundPoint& o, const GGroundPoint& a, const GGroundPoint& b)
{
    return (a.X - o.X) * (b.Z - o.Z) - (a.Z - o.Z) * (b.X - o.X);
}

// The convex outline of the points on the ground, counter-clockwise (the
// blocked inside on the left of every edge); collinear points dropped.
GArray<GLineSection> Outline(const GArray<GPoint3>& points)
{
    GArray<GLineSection> edges;
    if (points.GetCount() < 3)
        return edges;
    std::vector<GGroundPoint> sorted;
    sorted.reserve(size_t(points.GetCount()));
    for (const GPoint3& p : points)
        sorted.push_back({p.x, p.z});
    // Both passes below rely on this order, by X and then by Z.
    std::sort(sorted.begin(), sorted.end(),
              [](const GGroundPoint& a, const GGroundPoint& b) { return a.X < b.X || (a.X == b.X && a.Z < b.Z); });
    std::vector<GGroundPoint> hull(sorted.size() * 2);
    size_t k = 0;
    // First half of the outline, from the smallest point to the largest. A corner that turns right
    // or runs straight is taken back; since zero counts too, repeated points also drop out.
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], sorted[i]) <= 0.0f)
            --k;
        hull[k++] = sorted[i];
    }
    // The way back, starting at the last point but one. The bound lower keeps this pass from
    // removing the end of the first half. It finishes by adding the starting point again, which
    // closes the outline.
    for (size_t i = sorted.size() - 1, lower = k + 1; i-- > 0;)
    {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], sorted[i]) <= 0.0f)
            --k;
        hull[k++] = sorted[i];
    }
    // A square ends with k = 5 and gives four edges; points all in one line end with k = 3 and
    // give none.
    if (k < 4) // three corners at least, the first repeated at the end
        return edges;
    for (size_t i = 0; i + 1 < k; ++i)
    {
        GLineSection edge;
        edge.x1 = hull[i].X;
        edge.y1 = hull[i].Z;
        edge.x2 = hull[i + 1].X;
        edge.y2 = hull[i + 1].Z;
        edges.Add(edge);
    }
    return edges;
}

// Returns the new block's index, or -1 with nothing filed when the points enclose no area. The
// polygon is read back from the filed block, because its centre and radius are not known from the
// edges here.
int32 AddOutlineBlock(GWorld& world, int32 ownerKind, int32 owner, uint16 type, const GArray<GPoint3>& points)
{
    const GArray<GLineSection> edges = Outline(points);
    if (edges.IsEmpty())
        return -1;
    GObstacleBlocks& blocks = world.GetObstacleBlocks();
    const int32 index = blocks.Add(ownerKind, owner, type, edges);
    const GPolygon& polygon = blocks.GetBlocks()[index].Polygon;
    world.AddInvalidatedCircle(type, polygon.CenterX, polygon.CenterY, polygon.Radius);
    return index;
}
} // namespace

int32 GWorld::AddDoodadBlock(int32 doodad, uint16 type, const GArray<GPoint3>& points)
{
    return AddOutlineBlock(*this, kBlockOwnerDoodad, doodad, type, points);
}

int32 GWorld::AddUnitBlock(int32 unit, uint16 type, const GArray<GPoint3>& points)
{
    return AddOutlineBlock(*this, kBlockOwnerUnit, unit, type, points);
}

void GWorld::RemoveUnitBlock(int32 index)
{
    GObstacleBlocks& blocks = GetObstacleBlocks();
    // Lets a caller pass on the -1 it got when no block was made.
    if (!blocks.GetBlocks().IsValidIndex(index))
        return;
    const GVectorBlock& block = blocks.GetBlocks()[index];
    // Has to come before Remove, as block refers to the entry that is about to go.
    AddInvalidatedCircle(block.Type, block.Polygon.CenterX, block.Polygon.CenterY, block.Polygon.Radius);
    blocks.Remove(index);
}

void GWorld::RemoveDoodadBlocks(int32 doodad)
{
    GObstacleBlocks& blocks = GetObstacleBlocks();
    const GHeap<GVectorBlock>& all = blocks.GetBlocks();
    // A doodad may own several blocks, so the walk goes on after a match. It continues from the
    // index i, not from the entry, which may just have been removed.
    for (int32 i = all.FindNextUsed(-1); i >= 0; i = all.FindNextUsed(i))
        if (all[i].OwnerKind == kBlockOwnerDoodad && all[i].OwnerIndex == doodad)
        {
            const GPolygon& polygon = all[i].Polygon;
            AddInvalidatedCircle(all[i].Type, polygon.CenterX, polygon.CenterY, polygon.Radius);
            blocks.Remove(i);
        }
}

void GWorld::SetBlockType(int32 index, uint16 type)
{
    GetObstacleBlocks().SetType(index, type);
}
