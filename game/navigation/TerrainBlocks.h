#pragma once
// Obstacle polygons the world makes from its own terrain, one 16 by 16 cell
// at a time: closed cells as squares, and blocking layers, dry land and
// water as contours traced over a patch of 17 x 17 vertex values (above
// 127 is inside) by marching squares. Each contour is closed along the
// cell border, so a polygon never leaves its cell and is filed only there.
//
// Contour ends carry keys that name the grid edge or vertex they lie on;
// segments of neighbouring squares meet at equal keys, which is how they
// join into polylines without comparing floats.

#include "core/geometry/LineSection.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GObstacleBlocks;

constexpr int32 kBlockPatchSide = 17;

// A contour piece being joined: its points and the keys of its two ends.
struct GBlockPolyline
{
    GArray<GVector2> Points;
    int32 StartKey = 0;
    int32 EndKey = 0;
};
G_RELOCATABLE(GBlockPolyline)

class GTerrainBlockBuilder
{
public:
    // Row-major, row = z offset: Patch[row * 17 + col] is the vertex
    // (cell x + col, cell z + row).
    uint8 Patch[kBlockPatchSide * kBlockPatchSide] = {};

    // Turns the patch into blocks of type (owner: the world) filed in the
    // cell at (cellX, cellZ) world units; returns how many were made.
    int32 BuildBlocksFromPatch(GObstacleBlocks& blocks, int32 cellX, int32 cellZ, uint16 type);

    // The joining steps, public for their tests.
    void AddBlockEdge(const GVector2& from, int32 fromKey, const GVector2& to, int32 toKey);
    void MergeBlockPolylines();
    void SimplifyBlockPolylines();
    GArray<GBlockPolyline>& GetPolylines() { return Polylines; }

private:
    void TraceSquares(int32 cellX, int32 cellZ);
    void TraceBorder(int32 cellX, int32 cellZ);

    // Reused from cell to cell.
    GArray<GBlockPolyline> Polylines;
    GArray<GLineSection> Edges;
};
