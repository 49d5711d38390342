// The water level of a lake flood, written by the world.
#include "engine/scene/LakeShape.h"

#include <algorithm>

namespace GLakeShape
{
// Scans just the cells that can touch the flood's extent, so unflooded corners of a wet cell also
// take the level.
void WriteWaterLevel(const GFlood& flood, int32 width, int32 height, float level, GField<float>& water)
{
    if (flood.Flags.empty() || water.GetWidth() < width + 1 || water.GetHeight() < height + 1)
        return;
    // Vertex x is a corner of cells x - 1 and x, so MinX 5 starts at cell 4; cells end at width -
    // 1.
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
