// Point queries on the terrain's grids. The game logic asks these in lock
// step: every formula keeps its order of operations in single precision
// (the build forbids contraction into fused multiply-adds). Positions that
// are NaN fail every range test and count as outside.

#include <cmath>

#include "engine/terrain/Terrain.h"

namespace
{
// Bilinear blend of a cell's four corners.
inline float Bilinear(float fx, float fz, float h00, float h10, float h01, float h11)
{
    return (1.0f - fx) * (1.0f - fz) * h00 + fx * (1.0f - fz) * h10 + (1.0f - fx) * fz * h01 + fx * fz * h11;
}

// The cell split along its diagonal from (1, 0) to (0, 1).
inline float Triangle(float fx, float fz, float h00, float h10, float h01, float h11)
{
    if (fx + fz < 1.0f)
        return h00 + (h01 - h00) * fz + (h10 - h00) * fx;
    return h11 + (h10 - h11) * (1.0f - fz) + (h01 - h11) * (1.0f - fx);
}

// The blend of the four corners of the cell holding (x, z), in units of
// the grid (x, z >= 0 and inside it).
template <typename Blend> inline float SampleCell(const float* grid, int row, float x, float z, Blend blend)
{
    const int ix = int(x);
    const int iz = int(z);
    const float* p = grid + iz * row + ix;
    return blend(x - float(ix), z - float(iz), p[0], p[1], p[row], p[row + 1]);
}
} // namespace

float GTerrain::GetVertexHeight(int x, int z) const
{
    if (x < 0 || x > Width || z < 0 || z > Height)
        return 0.0f;
    return Heights(x, z);
}

float GTerrain::GetHeight(float x, float z) const
{
    return IsInside(x, z) ? SampleCell(Heights.GetData(), VerticesPerRow, x, z, Bilinear) : 0.0f;
}

float GTerrain::GetTriangleHeight(float x, float z) const
{
    return IsInside(x, z) ? SampleCell(Heights.GetData(), VerticesPerRow, x, z, Triangle) : 0.0f;
}

float GTerrain::GetFineHeight(float x, float z) const
{
    return IsInside(x, z) ? SampleCell(FineHeights.GetData(), 2 * Width + 1, 2.0f * x, 2.0f * z, Triangle)
                          : 0.0f;
}

float GTerrain::GetFineHeightBilinear(float x, float z) const
{
    return IsInside(x, z) ? SampleCell(FineHeights.GetData(), 2 * Width + 1, 2.0f * x, 2.0f * z, Bilinear)
                          : 0.0f;
}

GVector3 GTerrain::GetVertexNormal(int x, int z) const
{
    if (x < 0 || x >= Width || z < 0 || z >= Height)
        return GVector3(0.0f, 0.0f, 0.0f);
    const float* v = Heights.GetData() + z * VerticesPerRow + x;
    const float nx = x == 0 ? v[0] - v[1] : (v[-1] - v[1]) * 0.5f;
    const float nz = z == 0 ? v[0] - v[VerticesPerRow] : (v[-VerticesPerRow] - v[VerticesPerRow]) * 0.5f;
    GVector3 normal(nx, 1.0f, nz);
    normal.Normalize();
    return normal;
}

GVector3 GTerrain::GetNormal(float x, float z) const
{
    if (!IsInside(x, z))
        return GVector3(0.0f, 0.0f, 0.0f);
    const int ix = int(x);
    const int iz = int(z);
    const float fx = x - float(ix);
    const float fz = z - float(iz);
    GVector3 sum = GetVertexNormal(ix + 1, iz + 1) * (fx * fz);
    sum += GetVertexNormal(ix, iz + 1) * ((1.0f - fx) * fz);
    sum += GetVertexNormal(ix + 1, iz) * (fx * (1.0f - fz));
    sum += GetVertexNormal(ix, iz) * ((1.0f - fx) * (1.0f - fz));
    sum.Normalize();
    return sum;
}

void GTerrain::SetWaterHeight(int x, int z, float h)
{
    if (x >= 0 && x < Width && z >= 0 && z < Height)
        WaterLevels(x, z) = h;
}

float GTerrain::GetWaterHeight(float x, float z) const
{
    if (!IsInside(x, z))
        return 0.0f;
    // Nearest vertex, halves to even. The last half cell would round to the
    // vertex row SetWaterHeight never writes; it reads the last written one.
    int xn = int(std::nearbyint(x));
    int zn = int(std::nearbyint(z));
    if (xn > Width - 1)
        xn = Width - 1;
    if (zn > Height - 1)
        zn = Height - 1;
    return WaterLevels(xn, zn);
}

bool GTerrain::GetEdgeFadePlane(float plane[4], const GVector3& position, bool borrow) const
{
    // Truncation toward zero: -16 < x < 0 still belongs to parcel 0.
    const float fpx = position.x / 16.0f;
    const float fpz = position.z / 16.0f;
    if (!(fpx > -1.0f && fpx < float(ParcelsX) && fpz > -1.0f && fpz < float(ParcelsZ)))
    {
        plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
        return true; // beyond the terrain everything is faded out
    }
    const int px = int(fpx);
    const int pz = int(fpz);
    const GParcelInfo* parcel = &Parcels(px, pz);
    if (parcel->EdgeKind != kEdgeOpen)
    {
        for (int i = 0; i < 4; ++i)
            plane[i] = parcel->EdgeFadePlane[i];
        return true;
    }
    if (!borrow)
        return false;
    static constexpr int kNeighbours[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (const auto& step : kNeighbours)
    {
        const int nx = px + step[0];
        const int nz = pz + step[1];
        if (nx < 0 || nx >= ParcelsX || nz < 0 || nz >= ParcelsZ)
            continue;
        const GParcelInfo& neighbour = Parcels(nx, nz);
        if (neighbour.EdgeKind != kEdgeOpen)
        {
            for (int i = 0; i < 4; ++i)
                plane[i] = neighbour.EdgeFadePlane[i];
            return true;
        }
    }
    return false;
}

int GTerrain::GetFineCellFlags(float x, float z) const
{
    const float fx = std::floor(float(FineScale) * x);
    const float fz = std::floor(float(FineScale) * z);
    if (!(fx >= 0.0f && fx < float(FineWidth) && fz >= 0.0f && fz < float(FineHeight)))
        return -1;
    // A world without a fine flag grid has no flags.
    if (FineCellFlags.IsEmpty())
        return 0;
    return FineCellFlags(int(fx), int(fz));
}

uint8 GTerrain::GetCellFlags(float x, float z) const
{
    const int flags = GetFineCellFlags(x, z);
    return flags < 0 ? 0xFF : uint8(flags);
}

bool GTerrain::TestCellFlags(float x, float z, uint8 mask) const
{
    const int flags = GetFineCellFlags(x, z);
    return flags < 0 || (flags & mask) != 0;
}

bool GTerrain::IsVertexOnMap(int x, int z) const
{
    if (x < 0 || z < 0)
        return false;
    auto flagged = [this](int px, int pz)
    { return px >= 0 && px < ParcelsX && pz >= 0 && pz < ParcelsZ && Tiles(px, pz).Flags != 0; };
    const int tx = x / kParcelCells;
    const int tz = z / kParcelCells;
    const bool onX = x > 0 && x % kParcelCells == 0;
    const bool onZ = z > 0 && z % kParcelCells == 0;
    return flagged(tx, tz) || (onX && flagged(tx - 1, tz)) || (onZ && flagged(tx, tz - 1)) ||
           (onX && onZ && flagged(tx - 1, tz - 1));
}

bool GTerrain::IsCellInDrawnParcel(int x, int z) const
{
    if (x < 0 || x >= Width || z < 0 || z >= Height)
        return false;
    return Parcels(x / kParcelCells, z / kParcelCells).EdgeKind != kEdgeClosed;
}

bool GTerrain::IsParcelVisibleAt(float x, float z) const
{
    if (!IsInside(x, z))
        return false;
    const int px = int(x) / kParcelCells;
    const int pz = int(z) / kParcelCells;
    const GParcelInfo& parcel = Parcels(px, pz);
    if (parcel.Visible == 0)
        return false;
    return DrawWholeMap ? Tiles(px, pz).Flags != 0 : parcel.EdgeKind != kEdgeClosed;
}
