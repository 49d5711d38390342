#pragma once
// The terrain height tree: a binary split of the map into rectangles down
// to single cells. A leaf holds the lowest corner height of its cell, every
// other node the highest value below it, so a sight line that stays above
// a node's value cannot meet the ground anywhere in its rectangle.
//
// The split of a rectangle follows from its size alone (z is halved while
// it is the longer side, else x down to one unit), so only the values are
// stored, in
// depth-first order with the lower child first: a subtree over a x b cells
// always has 2ab - 1 nodes, which gives every child's index. A 2,048-unit
// map needs 32 MB instead of five times that for explicit nodes.

#include <functional>

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GWorld;

// A node as the explicit layout would hold it (tests and tools read it).
struct GHeightTreeNode
{
    float Value = 0.0f;
    // The split coordinate: z when Axis is 1, x when 0.
    float Split = 0.0f;
    // 0 in a leaf (the root is never a child).
    int32 Child0 = 0;
    int32 Child1 = 0;
    uint8 Axis = 0;
};

class GHeightTree
{
public:
    // cornerHeight(x, z) for integer corners 0..width, 0..height. A map
    // without area leaves the tree empty: no terrain blocks anything.
    void Build(int32 width, int32 height, const std::function<float(int32, int32)>& cornerHeight);
    // Over the world's vertex heights.
    void Build(const GWorld& world);
    void Clear();

    bool IsEmpty() const { return Values.IsEmpty(); }
    int32 GetNodeCount() const { return Values.GetCount(); }
    // The explicit form of one node (a descent from the root).
    GHeightTreeNode GetNode(int32 index) const;
    size_t GetMemoryBytes() const { return size_t(Values.GetCapacity()) * sizeof(float); }

    // True when the segment passes below the terrain somewhere.
    bool SegmentBelowTerrain(const GVector3& p1, const GVector3& p2) const;

private:
    struct Rect
    {
        int32 X0, Z0, X1, Z1;
    };
    float BuildNode(const Rect& rect, const std::function<float(int32, int32)>& cornerHeight);

    GArray<float> Values;
    int32 Width = 0;
    int32 Height = 0;
};
