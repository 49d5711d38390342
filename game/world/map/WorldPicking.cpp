// Where a pick ray meets the ground or the water: a march of one horizontal
// unit per step, then the crossing interpolated between the last two
// samples.

#include <cmath>

#include "engine/terrain/Terrain.h"
#include "game/world/base/World.h"

namespace
{
void NoPoint(float& x, float& y, float& z)
{
    x = -1.0f;
    y = 0.0f;
    z = -1.0f;
}
} // namespace

void GWorld::PickGroundPoint(const GVector3& origin, const GVector3& direction, float& outX, float& outY,
                             float& outZ) const
{
    float dx = direction.x, dz = direction.z;
    const float flatSq = dx * dx + dz * dz;
    const float slope = direction.y / std::sqrt(flatSq);
    if (flatSq > 0.000001f)
    {
        const float inverse = 1.0f / std::sqrt(flatSq);
        dx *= inverse;
        dz *= inverse;
    }
    // Also refuses a ray with no direction at all (slope not a number).
    if (!(slope < 0.0f))
    {
        NoPoint(outX, outY, outZ);
        return;
    }
    float x = origin.x, y = origin.y, z = origin.z;
    if (std::fabs(dx) < 0.000001f && std::fabs(dz) < 0.000001f)
    {
        if (!TileHasAnyFlag(x, z))
        {
            NoPoint(outX, outY, outZ);
            return;
        }
        outX = x;
        outY = MaxFloat(GetGroundHeight(x, z), GetWaterHeight(x, z));
        outZ = z;
        return;
    }
    const float w = float(Width), h = float(Height);
    bool water = false;
    for (;;)
    {
        if ((dx > 0.0f ? x >= w : x < 0.0f) || (dz > 0.0f ? z >= h : z < 0.0f))
        {
            NoPoint(outX, outY, outZ);
            return;
        }
        const float ground = GetGroundHeight(x, z);
        const float level = GetWaterHeight(x, z);
        // Water less than 0.01 deep is picked through.
        if (level > y && level - ground > 0.01f)
        {
            water = true;
            break;
        }
        if (ground > y)
            break;
        x += dx;
        z += dz;
        y += slope;
    }
    auto surface = [this, water](float px, float pz) {
        return water ? GetWaterHeight(px, pz) : GetGroundHeight(px, pz);
    };
    const float here = surface(x, z);
    const float t = (here - y) / ((here - surface(x - dx, z - dz)) - slope);
    float ax = x - t * dx, az = z - t * dz;
    if (!TileHasAnyFlag(ax, az))
        ax = az = -1.0f;
    outX = ax;
    outY = IsInsideMap(ax, az) ? surface(ax, az) : 0.0f;
    outZ = az;
}

void GWorld::ClearRangeRings()
{
    if (Terrain != nullptr)
        for (const GUnitRangeProp& ring : RangeRings)
            if (ring.ShapeId >= 0)
                Terrain->DestroyDynamicStrip(ring.ShapeId);
    RangeRings.Clear();
}
