#pragma once
// The flood of a lake over the terrain's vertex grid, shared by the scene's
// drawing and the world's water levels: the world writes a lake's level
// from this flood when a map loads, on every machine alike, whether or not
// a scene draws the lake.

#include <algorithm>
#include <cmath>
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

// Nearest integer, halves away from zero; NaN and far values give a
// sentinel outside every grid.
inline int32 RoundToVertex(float v)
{
    if (!(v > -1.0e9f && v < 1.0e9f))
        return -1;
    return int32(std::floor(v + 0.5f));
}

// Breadth-first from the vertex nearest (seedX, seedZ) over the
// (width + 1) x (height + 1) vertices of heights: a neighbour joins when its
// height is at most level and open(x, z) (bool (int32, int32)) lets water
// in; vertices on the grid's outer border join but are never expanded. The
// seed joins whatever its height. A template: the scene's flood of a large
// lake asks open once per vertex.
template <typename Open>
GFlood Flood(const GField<float>& heights, int32 width, int32 height, float seedX, float seedZ, float level,
             const Open& open)
{
    GFlood flood;
    flood.Row = width + 1;
    const int32 sx = RoundToVertex(seedX);
    const int32 sz = RoundToVertex(seedZ);
    if (width <= 0 || height <= 0 || sx < 0 || sz < 0 || sx > width || sz > height ||
        heights.GetWidth() < width + 1 || heights.GetHeight() < height + 1)
        return flood;
    struct GVertexAt
    {
        int32 X, Z;
    };
    // The queue grows as it must (its reserve is address space only until
    // the flood reaches it).
    flood.Flags.assign(size_t(flood.Row) * size_t(height + 1), 0);
    std::vector<GVertexAt> queue;
    queue.reserve(flood.Flags.size());
    flood.Flags[size_t(sz) * size_t(flood.Row) + size_t(sx)] = 1;
    queue.push_back(GVertexAt{sx, sz});
    flood.MinX = flood.MaxX = sx;
    flood.MinZ = flood.MaxZ = sz;
    flood.InnerMinX = flood.InnerMinZ = 0x7FFFFFFF;
    flood.InnerMaxX = flood.InnerMaxZ = -1;
    for (size_t read = 0; read < queue.size(); ++read)
    {
        const int32 x = queue[read].X;
        const int32 z = queue[read].Z;
        if (x <= 0 || x >= width || z <= 0 || z >= height)
            continue; // the outer border joins but is never expanded
        static constexpr int32 kSteps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        for (const auto& step : kSteps)
        {
            // Neighbours of an inner vertex lie on the grid.
            const int32 nx = x + step[0];
            const int32 nz = z + step[1];
            uint8& flag = flood.Flags[size_t(nz) * size_t(flood.Row) + size_t(nx)];
            if (flag != 0 || heights(nx, nz) > level || !open(nx, nz))
                continue;
            flag = 1;
            queue.push_back(GVertexAt{nx, nz});
            flood.MinX = std::min(flood.MinX, nx), flood.MaxX = std::max(flood.MaxX, nx);
            flood.MinZ = std::min(flood.MinZ, nz), flood.MaxZ = std::max(flood.MaxZ, nz);
        }
        flood.InnerMinX = std::min(flood.InnerMinX, x), flood.InnerMaxX = std::max(flood.InnerMaxX, x);
        flood.InnerMinZ = std::min(flood.InnerMinZ, z), flood.InnerMaxZ = std::max(flood.InnerMaxZ, z);
    }
    return flood;
}


// Writes level at the four corners of every wet cell of the flood.
void WriteWaterLevel(const GFlood& flood, int32 width, int32 height, float level, GField<float>& water);
} // namespace GLakeShape
