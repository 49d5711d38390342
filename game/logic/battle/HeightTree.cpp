// The terrain height tree: build and the sight line's descent.

#include "game/logic/frame/HeightTree.h"

#include "game/world/base/World.h"

namespace
{
// A subtree over a x b cells (a, b >= 1) ends in a x b single-cell leaves
// and so holds 2ab - 1 nodes.
int32 SubtreeSize(int32 dx, int32 dz) { return 2 * dx * dz - 1; }

constexpr float kCrossingTolerance = -1e-6f;
} // namespace

void GHeightTree::Clear()
{
    Values.Clear();
    Width = Height = 0;
}

void GHeightTree::Build(int32 width, int32 height, const std::function<float(int32, int32)>& cornerHeight)
{
    Clear();
    // A map without area would split for ever; the map reader refuses one,
    // and here it simply has no terrain to block a line.
    if (width <= 0 || height <= 0)
        return;
    Width = width;
    Height = height;
    Values.Reserve(SubtreeSize(width, height));
    BuildNode(Rect{0, 0, width, height}, cornerHeight);
}

void GHeightTree::Build(const GWorld& world)
{
    const GField<float>& heights = world.Heights;
    if (heights.IsEmpty() || heights.GetWidth() < world.GetWidth() + 1 || heights.GetHeight() < world.GetHeight() + 1)
    {
        Clear();
        return;
    }
    // The vertex heights themselves: the sampled height is 0 on the far
    // edges, which would sink the last row and column of cells.
    Build(world.GetWidth(), world.GetHeight(), [&heights](int32 x, int32 z) { return heights(x, z); });
}

float GHeightTree::BuildNode(const Rect& r, const std::function<float(int32, int32)>& cornerHeight)
{
    const int32 self = Values.GetCount();
    Values.Add(0.0f);
    const int32 dx = r.X1 - r.X0;
    const int32 dz = r.Z1 - r.Z0;
    float value;
    if (dz > dx)
    {
        const int32 m = r.Z0 + dz / 2;
        const float a = BuildNode(Rect{r.X0, r.Z0, r.X1, m}, cornerHeight);
        const float b = BuildNode(Rect{r.X0, m, r.X1, r.Z1}, cornerHeight);
        value = a > b ? a : b;
    }
    else if (dx > 1)
    {
        const int32 m = r.X0 + dx / 2;
        const float a = BuildNode(Rect{r.X0, r.Z0, m, r.Z1}, cornerHeight);
        const float b = BuildNode(Rect{m, r.Z0, r.X1, r.Z1}, cornerHeight);
        value = a > b ? a : b;
    }
    else
    {
        value = cornerHeight(r.X0, r.Z1);
        for (float corner : {cornerHeight(r.X1, r.Z1), cornerHeight(r.X0, r.Z0), cornerHeight(r.X1, r.Z0)})
            if (corner < value)
                value = corner;
    }
    Values[self] = value;
    return value;
}

GHeightTreeNode GHeightTree::GetNode(int32 index) const
{
    GHeightTreeNode node;
    if (index < 0 || index >= Values.GetCount())
        return node;
    int32 n = 0;
    Rect r{0, 0, Width, Height};
    for (;;)
    {
        const int32 dx = r.X1 - r.X0;
        const int32 dz = r.Z1 - r.Z0;
        const bool alongZ = dz > dx;
        if (!alongZ && dx <= 1)
        {
            node.Value = Values[n];
            return node;
        }
        const int32 m = alongZ ? r.Z0 + dz / 2 : r.X0 + dx / 2;
        const Rect lower = alongZ ? Rect{r.X0, r.Z0, r.X1, m} : Rect{r.X0, r.Z0, m, r.Z1};
        const Rect upper = alongZ ? Rect{r.X0, m, r.X1, r.Z1} : Rect{m, r.Z0, r.X1, r.Z1};
        const int32 child1 = n + 1 + SubtreeSize(lower.X1 - lower.X0, lower.Z1 - lower.Z0);
        if (n == index)
        {
            node.Value = Values[n];
            node.Split = float(m);
            node.Child0 = n + 1;
            node.Child1 = child1;
            node.Axis = alongZ ? 1 : 0;
            return node;
        }
        if (index < child1)
        {
            n = n + 1;
            r = lower;
        }
        else
        {
            n = child1;
            r = upper;
        }
    }
}

bool GHeightTree::SegmentBelowTerrain(const GVector3& p1, const GVector3& p2) const
{
    if (Values.IsEmpty())
        return false;
    // A depth-first descent without recursion: where the line crosses a
    // split, the half nearer p1 goes on at once and the other waits on the
    // stack. A part waits only where the descent went one level down, and
    // every level halves a side of at most 2^31 units, so 64 places do.
    struct Part
    {
        GVector3 P1, P2;
        int32 Node;
        Rect Area;
    };
    Part waiting[64];
    int32 waitingCount = 0;
    GVector3 a = p1;
    GVector3 b = p2;
    int32 n = 0;
    Rect r{0, 0, Width, Height};
    for (;;)
    {
        const float value = Values[n];
        if (value > a.y || value > b.y)
        {
            const int32 dx = r.X1 - r.X0;
            const int32 dz = r.Z1 - r.Z0;
            const bool alongZ = dz > dx;
            if (!alongZ && dx <= 1)
                return true;
            const int32 m = alongZ ? r.Z0 + dz / 2 : r.X0 + dx / 2;
            const Rect lower = alongZ ? Rect{r.X0, r.Z0, r.X1, m} : Rect{r.X0, r.Z0, m, r.Z1};
            const Rect upper = alongZ ? Rect{r.X0, m, r.X1, r.Z1} : Rect{m, r.Z0, r.X1, r.Z1};
            const int32 child0 = n + 1;
            const int32 child1 = n + 1 + SubtreeSize(lower.X1 - lower.X0, lower.Z1 - lower.Z0);
            const float s = float(m);
            const float c1 = alongZ ? a.z : a.x;
            const float c2 = alongZ ? b.z : b.x;
            if ((c2 - s) * (c1 - s) <= kCrossingTolerance)
            {
                const float t = (s - c1) / (c2 - c1);
                const GVector3 mid(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
                if (c1 < s)
                {
                    waiting[waitingCount++] = Part{mid, b, child1, upper};
                    n = child0;
                    r = lower;
                }
                else
                {
                    waiting[waitingCount++] = Part{mid, b, child0, lower};
                    n = child1;
                    r = upper;
                }
                b = mid;
            }
            else if (c1 < s)
            {
                n = child0;
                r = lower;
            }
            else
            {
                n = child1;
                r = upper;
            }
            continue;
        }
        // This part stays above the ground: on with the next waiting one.
        if (waitingCount == 0)
            return false;
        const Part& next = waiting[--waitingCount];
        a = next.P1;
        b = next.P2;
        n = next.Node;
        r = next.Area;
    }
}
