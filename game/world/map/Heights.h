#pragma once
// The ground's height grids as the world answers them: the bilinear
// queries over the vertex heights, the water levels and the half-unit
// ground grid, the rebuilding of the ground grid from the heights with
// platforms raised onto it, and the ground flags derived from the tile
// layers' blend weights over a dirty rectangle.
//
// The functions take the grids (shared with the terrain) and the map size
// W x H in units; the world holds the grids and calls them. They run in
// single precision in a fixed order of operations: the game asks them in
// lock step.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Field.h"
#include "engine/terrain/LayerWeightGrid.h"
#include "engine/terrain/TerrainTypes.h"
#include "platform/Types.h"

namespace GHeights
{
// Bilinear blend of a grid whose points lie every 1 / pointsPerUnit units
// (1 for the vertex heights and water levels, 2 for the ground grid); 0
// outside [0, W) x [0, H) and for positions that are not numbers.
inline float Sample(const GField<float>& grid, float pointsPerUnit, int mapWidth, int mapHeight, float x, float z)
{
    if (!(x >= 0.0f && x < float(mapWidth) && z >= 0.0f && z < float(mapHeight)))
        return 0.0f;
    const float gx = x * pointsPerUnit;
    const float gz = z * pointsPerUnit;
    const int ix = int(gx);
    const int iz = int(gz);
    const float fx = gx - float(ix);
    const float fz = gz - float(iz);
    const int width = grid.GetWidth();
    const float* g = grid.GetData() + iz * width + ix;
    return (1.0f - fx) * (1.0f - fz) * g[0] + fx * (1.0f - fz) * g[1] + (1.0f - fx) * fz * g[width] +
           fx * fz * g[width + 1];
}

// The ground grid ((2W + 1) x (2H + 1)) from the vertex heights ((W + 1) x
// (H + 1)): even points copy a vertex, edge midpoints take the mean of
// their two vertices and a square's centre the mean of the diagonal from
// (i + 1, j) to (i, j + 1).
void RebuildGroundGrid(const GField<float>& heights, GField<float>& ground);

// out[i] = heights[i] - drop over `count` cells.
void LowerHeights(const float* heights, float drop, float* out, int count);

// Raises the ground to a platform's heights where they are higher; the
// platform's cell (c, r) lies on ground point (x0 + c, z0 + r). Points off
// the map are dropped. True when the platform covered any ground point.
bool RaisePlatform(GField<float>& ground, const GField<float>& platform, int x0, int z0);

// The platform heights of a triangle mesh (ground-plane x, z; height y) on
// a grid of resolution s points per unit: the greatest height of the
// triangles wound one way over each sample point, the lowest float where
// none is. False (out left untouched) without vertices or triangles.
bool ComputePlatformHeights(const GArray<GVector3>& points, const GArray<uint16>& triangles, float s,
                            GField<float>& out, int& outX, int& outZ);

// The pending ground-flag refresh: a rectangle of half-unit cells (x1 and
// z1 exclusive) and the flag bits to recompute.
struct GGroundFlagRefresh
{
    bool Pending = false;
    uint8 Mask = 0;
    int X0 = 0, Z0 = 0, X1 = 0, Z1 = 0;
};

enum GGroundFlag : uint8
{
    // Cells where the tile layers that conceal units dominate.
    kGroundConcealing = 1,
    // Cells where the layers of the second ground property dominate.
    kGroundSecondProperty = 4,
};

// Recomputes the pending bits over the pending rectangle of the 2W x 2H
// flag grid from the blend weights of the layers whose flags carry 2 (for
// bit 1) or 8 (for bit 4); a cell's bit is set when its weight, blended
// from the four vertices around it, exceeds 2048. Does nothing without a
// flag grid or a pending refresh.
void RefreshGroundFlags(GGroundFlagRefresh& refresh, GField<uint8>& flags, const GLayerWeightGrid& blend,
                        const int* layerFlags, int layerCount);
} // namespace GHeights
