#pragma once
// The shape of a river from its nodes, shared by the scene's drawing and
// the world's water levels: the Hermite centre line, about one sample per
// world unit, with the bank points where the ground rises above the water
// and the quads across each row (neighbouring rows differ by at most one).
// The ground is the caller's. The world writes the river's water level
// from this shape when a map loads, on every machine alike; the scene only
// draws it.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "engine/scene/WaterTypes.h"

class GTerrain;

// The ground heights a bank search reads.
class GIRiverGround
{
public:
    virtual float GetRiverGroundHeight(float x, float z) const = 0;

protected:
    ~GIRiverGround() = default;
};

namespace GRiverShape
{
// Where the ground rises above level walking from point along direction
// (steps of 0.5, at most 20 units); without a crossing, 1.25 along the
// direction. A zero direction answers the point itself.
GVector2 FindBank(const GIRiverGround& ground, const GVector2& point, const GVector2& direction, float level);

// The centre line's samples with their banks and smoothed row widths;
// empty for fewer than two nodes. Coincident neighbours are skipped with a
// warning.
void Tessellate(const GArray<GRiverNode>& nodes, float altitude, const GIRiverGround& ground,
                GArray<GRiverTessNode>& samples);

// Point k (0 .. Segments) across a sample's row, left bank first.
inline GVector2 RowPoint(const GRiverTessNode& sample, int32 k)
{
    const float t = float(k) / float(sample.Segments);
    return sample.LeftBank + (sample.RightBank - sample.LeftBank) * t;
}

// Writes level into the terrain's water levels at the four grid points
// around every row point; points off the terrain's cells (and positions
// that are not numbers) are left alone.
void WriteWaterLevel(const GArray<GRiverTessNode>& samples, float level, GTerrain& terrain);
} // namespace GRiverShape
