#pragma once
// The 16-bit index lists of one parcel patch, the same for every terrain:
// patch vertex v = row * 17 + column (row along z, column along x), the
// fine grid v = row * 33 + column. Built once; the terrain's drawing
// uploads them into its index buffers.
//
// - Coarse: 5 x 5 vertices, 32 triangles.
// - Seam[mask]: the 17 x 17 patch in 16 fans of 4 x 4 cells; a side whose
//   mask bit is set (1 left, 2 right, 4 near, 8 far) is split into the
//   single cells there so it meets a full-detail neighbour without cracks:
//   64 + 12 per set bit triangles.
// - Full: 17 x 17 vertices, 512 triangles.
// - FineGrid: 33 x 33 vertices, 2048 lines.
// - Outline: the parcel's top and left edge, 32 lines.
// - Edge: one parcel edge, 16 lines.

#include <vector>

#include "platform/Types.h"

struct GTerrainPatchIndices
{
    std::vector<uint16> Coarse;
    std::vector<uint16> Seam[16];
    std::vector<uint16> Full;
    std::vector<uint16> FineGrid;
    std::vector<uint16> Outline;
    std::vector<uint16> Edge;

    // Triangle count of a seam mask's list.
    int GetSeamTriangles(uint32 mask) const { return int(Seam[mask & 15].size() / 3); }

    static const GTerrainPatchIndices& Get();
};
