#pragma once
// The flood of a lake over the terrain's vertex grid, shared by the scene's
// drawing and the world's water levels: the world writes a lake's level
// from this flood when a map loads, on every machine alike, whether or not
// a scene draws the lake.

#include <functional>
#include <vector>

#include "core/templates/Field.h"
#include "platform/Types.h"

namespace GLakeShape
{
struct GFlood
{
    int32 Row = 0; // vertices per row: width + 1
    std::vector<uint8> Flags; // one per grid vertex, 1 when flooded; empty when the seed lies off the grid
    // Extent of the flooded vertices, border vertices included.
    int32 MinX = 0, MaxX = -1, MinZ = 0, MaxZ = -1;
    // Extent of the expanded (inner) vertices; none when InnerMaxX < InnerMinX.
    int32 InnerMinX = 0, InnerMaxX = -1, InnerMinZ = 0, InnerMaxZ = -1;

    bool IsFlooded(int32 x, int32 z) const { return Flags[size_t(z) * size_t(Row) + size_t(x)] != 0; }
    // A cell (x, z) of the width x height cells holds water when one of its
    // corners is flooded.
    bool IsWetCell(int32 x, int32 z) const
    {
        return IsFlooded(x, z) || IsFlooded(x + 1, z) || IsFlooded(x, z + 1) || IsFlooded(x + 1, z + 1);
    }
};

// Breadth-first from the vertex nearest (seedX, seedZ) over the
// (width + 1) x (height + 1) vertices of heights: a neighbour joins when its
// height is at most level and open(x, z) lets water in; vertices on the
// grid's outer border join but are never expanded. The seed joins whatever
// its height.
GFlood Flood(const GField<float>& heights, int32 width, int32 height, float seedX, float seedZ, float level,
             const std::function<bool(int32, int32)>& open);

// Writes level at the four corners of every wet cell of the flood.
void WriteWaterLevel(const GFlood& flood, int32 width, int32 height, float level, GField<float>& water);
} // namespace GLakeShape
