// The lake flood, shared by the scene and the world.
#include "engine/scene/LakeShape.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest integer, halves away from zero; NaN and far values give a
// sentinel outside every grid.
int32 RoundToVertex(float v)
{
    if (!(v > -1.0e9f && v < 1.0e9f))
        return -1;
    return int32(std::floor(v + 0.5f));
}
} // namespace

namespace GLakeShape
{
GFlood Flood(const GField<float>& heights, int32 width, int32 height, float seedX, float seedZ, float level,
             const std::function<bool(int32, int32)>& open)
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

void WriteWaterLevel(const GFlood& flood, int32 width, int32 height, float level, GField<float>& water)
{
    if (flood.Flags.empty() || water.GetWidth() < width + 1 || water.GetHeight() < height + 1)
        return;
    const int32 x0 = std::max(flood.MinX - 1, 0), x1 = std::min(flood.MaxX, width - 1);
    const int32 z0 = std::max(flood.MinZ - 1, 0), z1 = std::min(flood.MaxZ, height - 1);
    for (int32 z = z0; z <= z1; ++z)
        for (int32 x = x0; x <= x1; ++x)
            if (flood.IsWetCell(x, z))
            {
                water(x, z) = level;
                water(x + 1, z) = level;
                water(x, z + 1) = level;
                water(x + 1, z + 1) = level;
            }
}
} // namespace GLakeShape
