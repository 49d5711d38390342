#pragma once
// Obstacle polygons ("vector blocks") filed in 16 by 16 cells, and the
// occupancy tests every mover relies on: the search graph, path search and
// free-space search ask these and nothing else.
//
// Each block carries 16 type bits; a test takes a mask and only sees the
// blocks whose type bits share a bit with it, so one set of polygons serves
// infantry, vehicles, watercraft and aircraft. Polygon edges are wound with
// the blocked side on the left (counter-clockwise, z up).
//
// A block's index goes into the list of every cell its bounding box
// touches; a test walks the cells under its own bounds and may meet a block
// more than once (cheaper than de-duplicating). Nothing here allocates
// during a test. Main thread only.

#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/geometry/Polygon.h"
#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "platform/Types.h"

// Type bits of obstacle blocks. The terrain makes the first five; doodads
// and buildings carry their own bits from their prototypes.
enum GObstacleType : uint16
{
    kObstacleClosedTile = 0x0001, // cells closed by their tile flags
    kObstacleLayer = 0x0002,      // tile layers with layer flag 1
    kObstacleDryLand = 0x0004,    // land, for watercraft
    kObstacleWater = 0x0008,      // water, for land movers
    kObstacleLayer16 = 0x0010,    // tile layers with layer flag 16
    kObstacleInside = 0x0400,     // the inside of a building
    kObstacleBuildingFloor = 0x0800,
};
// What a landing or placed unit must keep clear of.
constexpr uint16 kLandingMask = 0x5EB;

// The debug colour (0xAARRGGBB) of a block of these type bits, already
// drawn half-way towards white: the terrain kinds by their exact type,
// others by their first bit among 32, 64, 128, 256, 512 and 16, else white.
uint32 VectorBlockColour(uint16 type);

enum GVectorBlockOwner : int32
{
    kBlockOwnerWorld = 0,
    kBlockOwnerUnit = 1,
    kBlockOwnerDoodad = 2,
};

struct GVectorBlock
{
    int32 OwnerKind = kBlockOwnerWorld;
    // World index of the owning unit or doodad; -1 for terrain blocks.
    int32 OwnerIndex = -1;
    uint16 Type = 0;
    GPolygon Polygon;
};
G_RELOCATABLE(GVectorBlock)

constexpr float kObstacleCellSize = 16.0f;

class GObstacleBlocks
{
public:
    // An empty set over a map of width by height world units.
    void Reset(int32 mapWidth, int32 mapHeight);

    // Takes a slot (free list first), fills it, updates its bounds and files
    // it in its cells. Returns the block index.
    int32 Add(int32 ownerKind, int32 ownerIndex, uint16 type, const GArray<GLineSection>& edges);
    // Unfiles the block from its cells and frees the slot; a slot not in
    // use stops the program with "invalid index (%d)".
    void Remove(int32 index);
    // New type bits for a block in use (its cells stay).
    void SetType(int32 index, uint16 type)
    {
        if (Blocks.IsValidIndex(index))
            Blocks[index].Type = type;
    }
    // The same as Add, but filed only in the list of the cell (column,
    // row): terrain blocks belong to the one cell they were made in, even
    // where their bounds touch a neighbour's border.
    int32 AddToCell(int32 ownerKind, int32 ownerIndex, uint16 type, const GArray<GLineSection>& edges,
                    int32 column, int32 row);

    bool IsCircleBlocked(const GCircle& circle, uint16 mask) const;
    // The owner (world index) of the first building-floor block of the
    // point's cell that holds it; -1 outside the map or when none does.
    int32 GetBuildingAt(float x, float z) const;
    bool IsRectBlocked(const GOrientedRect& rect, uint16 mask) const;

    const GHeap<GVectorBlock>& GetBlocks() const { return Blocks; }
    int32 GetColumns() const { return Columns; }
    int32 GetRows() const { return Rows; }
    const GArray<int32>& GetCell(int32 column, int32 row) const { return Cells[row * Columns + column]; }

    // The cells an extent [lo, hi] covers on one axis of size units and
    // cells cells; false when it covers none.
    static bool CellRange(float lo, float hi, int32 size, int32 cells, int32& first, int32& last);
    // Narrows first..last to the columns of the row the rectangle can
    // reach (a superset of those whose cells it overlaps).
    static void NarrowRectRowColumns(const GOrientedRect& rect, int32 row, int32& first, int32& last);

private:
    // Takes a slot and fills it, filed nowhere yet.
    int32 Make(int32 ownerKind, int32 ownerIndex, uint16 type, const GArray<GLineSection>& edges);
    void FileBlock(int32 index);
    void FileInCell(int32 index, int32 column, int32 row);

    GHeap<GVectorBlock> Blocks;
    GArray<GArray<int32>> Cells;
    int32 Width = 0;
    int32 Height = 0;
    int32 Columns = 0;
    int32 Rows = 0;
};
