#include "game/world/map/Heights.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace GHeights
{
void RebuildGroundGrid(const GField<float>& heights, GField<float>& ground)
{
    const int vw = heights.GetWidth();
    const int vh = heights.GetHeight();
    if (vw < 1 || vh < 1 || ground.GetWidth() != 2 * vw - 1 || ground.GetHeight() != 2 * vh - 1)
        return;
    const float* h = heights.GetData();
    float* out = ground.GetData();
    const int gw = ground.GetWidth();
    for (int j = 0; j < vh; ++j)
    {
        const float* row = h + j * vw;
        float* even = out + (2 * j) * gw;
        // The last column outside the loops: without a test per cell the
        // loops vectorise.
        const int last = vw - 1;
        for (int i = 0; i < last; ++i)
        {
            even[2 * i] = row[i];
            even[2 * i + 1] = (row[i] + row[i + 1]) * 0.5f;
        }
        even[2 * last] = row[last];
        if (j + 1 == vh)
            break;
        const float* next = row + vw;
        float* odd = out + (2 * j + 1) * gw;
        for (int i = 0; i < last; ++i)
        {
            odd[2 * i] = (row[i] + next[i]) * 0.5f;
            odd[2 * i + 1] = (row[i + 1] + next[i]) * 0.5f;
        }
        odd[2 * last] = (row[last] + next[last]) * 0.5f;
    }
}

bool RaisePlatform(GField<float>& ground, const GField<float>& platform, int x0, int z0)
{
    // The last row and column of the ground grid belong to no cell.
    const int limitX = ground.GetWidth() - 1;
    const int limitZ = ground.GetHeight() - 1;
    bool covered = false;
    for (int r = 0; r < platform.GetHeight(); ++r)
    {
        const int z = z0 + r;
        if (z < 0 || z >= limitZ)
            continue;
        for (int c = 0; c < platform.GetWidth(); ++c)
        {
            const int x = x0 + c;
            if (x < 0 || x >= limitX)
                continue;
            covered = true;
            const float value = platform(c, r);
            if (value > ground(x, z))
                ground(x, z) = value;
        }
    }
    return covered;
}

bool ComputePlatformHeights(const GArray<GVector3>& points, const GArray<uint16>& triangles, float s,
                            GField<float>& out, int& outX, int& outZ)
{
    if (points.IsEmpty() || triangles.GetCount() < 3)
        return false;
    float minX = 10000.0f, minZ = 10000.0f, maxX = -10000.0f, maxZ = -10000.0f;
    for (const GVector3& p : points)
    {
        minX = p.x < minX ? p.x : minX;
        minZ = p.z < minZ ? p.z : minZ;
        maxX = p.x > maxX ? p.x : maxX;
        maxZ = p.z > maxZ ? p.z : maxZ;
    }
    const int x0 = int(std::nearbyint(s * minX));
    const int z0 = int(std::nearbyint(s * minZ));
    const int width = int(std::nearbyint(s * maxX)) - x0 + 1;
    const int height = int(std::nearbyint(s * maxZ)) - z0 + 1;
    if (width <= 0 || height <= 0)
        return false;
    out.Resize(width, height, 0, 0, false, 0);
    for (int i = 0; i < width * height; ++i)
        out.GetData()[i] = -FLT_MAX;
    const int triangleCount = triangles.GetCount() / 3;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            const float px = float(c + x0) / s;
            const float pz = float(r + z0) / s;
            float best = -FLT_MAX;
            for (int t = 0; t < triangleCount; ++t)
            {
                const int ia = triangles[3 * t], ib = triangles[3 * t + 1], ic = triangles[3 * t + 2];
                if (ia >= points.GetCount() || ib >= points.GetCount() || ic >= points.GetCount())
                    continue;
                const GVector3& a = points[ia];
                const GVector3& b = points[ib];
                const GVector3& cc = points[ic];
                const float e0 = (b.x - a.x) * (pz - a.z) - (b.z - a.z) * (px - a.x);
                const float e1 = (cc.x - b.x) * (pz - b.z) - (cc.z - b.z) * (px - b.x);
                const float e2 = (a.x - cc.x) * (pz - cc.z) - (a.z - cc.z) * (px - cc.x);
                if (e0 < 0.0f || e1 < 0.0f || e2 < 0.0f)
                    continue;
                // The plane through the triangle: y = a.y + gx (px - a.x) + gz (pz - a.z).
                const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
                const float vx = cc.x - a.x, vy = cc.y - a.y, vz = cc.z - a.z;
                const float nx = uy * vz - uz * vy;
                const float ny = uz * vx - ux * vz;
                const float nz = ux * vy - uy * vx;
                if (ny == 0.0f)
                    continue;
                const float y = a.y - (nx * (px - a.x) + nz * (pz - a.z)) / ny;
                best = y > best ? y : best;
            }
            out(c, r) = best;
        }
    outX = x0;
    outZ = z0;
    return true;
}

namespace
{
void SetDominantCells(GField<uint8>& flags, const GField<GLayerWeights>& blend, int layer, uint8 bit, int x0,
                      int z0, int x1, int z1)
{
    if (x0 >= x1 || z0 >= z1)
        return;
    const int vw = blend.GetWidth();
    const GLayerWeights* w = blend.GetData();
    const int k = layer - 1;
    // A cell's weight is its row's two vertex rows blended by b, then the
    // two columns by a (the same integers as the four corners' products
    // summed). The column blend is made once per cell row, taking the
    // layer out of the interleaved records once per vertex row pair.
    const int i0 = x0 / 2;
    const int i1 = (x1 - 1) / 2 + 1;
    const size_t span = size_t(i1 - i0 + 1);
    std::vector<int> upper(span), lower(span), column(span);
    int rowOf = -1;
    for (int z = z0; z < z1; ++z)
    {
        const int j = z / 2;
        const int b = 2 * (z % 2) + 1;
        if (j != rowOf)
        {
            rowOf = j;
            for (int i = i0; i <= i1; ++i)
            {
                upper[size_t(i - i0)] = w[j * vw + i].Weight[k];
                lower[size_t(i - i0)] = w[(j + 1) * vw + i].Weight[k];
            }
        }
        for (size_t i = 0; i < span; ++i)
            column[i] = upper[i] * (4 - b) + lower[i] * b;
        uint8* out = &flags(0, z);
        for (int x = x0; x < x1; ++x)
        {
            const size_t i = size_t(x / 2 - i0);
            const int a = 2 * (x % 2) + 1;
            if (column[i] * (4 - a) + column[i + 1] * a > 2048)
                out[x] |= bit;
        }
    }
}
} // namespace

void RefreshGroundFlags(GGroundFlagRefresh& refresh, GField<uint8>& flags, const GField<GLayerWeights>& blend,
                        const int* layerFlags, int layerCount)
{
    if (flags.IsEmpty() || !refresh.Pending)
        return;
    refresh.Pending = false;
    const int w = flags.GetWidth();
    const int h = flags.GetHeight();
    const int x0 = refresh.X0 < 0 ? 0 : refresh.X0;
    const int z0 = refresh.Z0 < 0 ? 0 : refresh.Z0;
    const int x1 = refresh.X1 > w ? w : refresh.X1;
    const int z1 = refresh.Z1 > h ? h : refresh.Z1;
    const uint8 mask = refresh.Mask;
    for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x)
            flags(x, z) &= uint8(~mask);
    // Both grids must describe the same map: a cell reads the vertices at
    // its half-index and one further.
    if (blend.GetWidth() * 2 - 2 != w || blend.GetHeight() * 2 - 2 != h)
        return;
    const struct
    {
        uint8 Bit;
        int LayerFlag;
    } kinds[] = {{kGroundConcealing, 2}, {kGroundSecondProperty, 8}};
    for (const auto& kind : kinds)
    {
        if ((mask & kind.Bit) == 0)
            continue;
        for (int layer = 1; layer < layerCount && layer <= kWeightedLayers; ++layer)
            if (layerFlags[layer] & kind.LayerFlag)
                SetDominantCells(flags, blend, layer, kind.Bit, x0, z0, x1, z1);
    }
}
} // namespace GHeights
