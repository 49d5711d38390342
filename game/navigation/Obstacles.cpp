/*
 * Files obstacle polygons in a grid of square cells and answers circle, rectangle and point
 * questions from the cells under the shape. Blocks sit in a heap and the cell lists hold their
 * indices, so each listed index must belong to a slot in use. Reset sizes the grid and has to come
 * before blocks are added. CellRange turns extents into cells for filing, removal and the area
 * tests alike, which keeps them in agreement. Those tests go from cheap to exact: type bits,
 * bounding circle, then polygon.
 */
#include "game/navigation/Obstacles.h"

#include <algorithm>
#include <cmath>

void GObstacleBlocks::Reset(int32 mapWidth, int32 mapHeight)
{
    for (int32 i = Blocks.FindNextUsed(-1); i >= 0; i = Blocks.FindNextUsed(i))
        Blocks.Remove(i);
    // A negative size becomes zero, which gives a grid without cells, where CellRange finds
    // nothing.
    Width = mapWidth > 0 ? mapWidth : 0;
    Height = mapHeight > 0 ? mapHeight : 0;
    // Rounded up so a partial cell at the far border still counts: a width of 100 gives 115 / 16 =
    // 7 columns.
    Columns = (Width + 15) / 16;
    Rows = (Height + 15) / 16;
    // Reset removes blocks without unfiling them one by one, so the old lists must be emptied here
    // or they would name freed slots.
    Cells.Clear();
    Cells.Resize(Columns * Rows);
}

bool GObstacleBlocks::CellRange(float lo, float hi, int32 size, int32 cells, int32& first, int32& last)
{
    // Written as a negation so that a hi that is not a number is refused along with extents wholly
    // below zero.
    if (cells <= 0 || !(hi >= 0.0f))
        return false;
    first = int32((lo > 0.0f ? lo : 0.0f) / kObstacleCellSize);
    // The far border belongs to the last cell; anything beyond is clamped.
    last = hi >= float(size) ? cells - 1 : int32(hi / kObstacleCellSize);
    if (last > cells - 1)
        last = cells - 1;
    // An extent beyond the last cell ends up with first above last. With size 100 and 7 cells,
    // [20, 40] gives 1 to 2, while [120, 130] gives 7 and 6 and so false.
    return first <= last;
}

int32 GObstacleBlocks::Add(int32 ownerKind, int32 ownerIndex, uint16 type, const GArray<GLineSection>& edges)
{
    const int32 index = Make(ownerKind, ownerIndex, type, edges);
    FileBlock(index);
    return index;
}

int32 GObstacleBlocks::Make(int32 ownerKind, int32 ownerIndex, uint16 type, const GArray<GLineSection>& edges)
{
    const int32 index = Blocks.Add();
    GVectorBlock& block = Blocks[index];
    block.OwnerKind = ownerKind;
    block.OwnerIndex = ownerIndex;
    block.Type = type;
    block.Polygon.Edges = edges;
    // The bounds must follow the new edges before the block is filed, since filing, removal and
    // the tests all read them.
    block.Polygon.UpdateBounds();
    return index;
}

int32 GObstacleBlocks::AddToCell(int32 ownerKind, int32 ownerIndex, uint16 type, const GArray<GLineSection>& edges,
                                 int32 column, int32 row)
{
    const int32 index = Make(ownerKind, ownerIndex, type, edges);
    // With a cell outside the grid the block still takes a slot and returns its index, but no test
    // will meet it. The cell should lie under the block's bounds, because Remove searches only
    // there.
    if (column >= 0 && column < Columns && row >= 0 && row < Rows)
        FileInCell(index, column, row);
    return index;
}

void GObstacleBlocks::FileInCell(int32 index, int32 column, int32 row)
{
    GArray<int32>& list = Cells[row * Columns + column];
    // Grows by a fifth rather than doubling, to keep many small lists tight: 16, 19, 22, 26. From
    // 16 up the integer division still adds at least 3, so there is room for the new entry.
    if (list.GetCount() == list.GetCapacity())
        list.Reserve(list.GetCapacity() < 16 ? 16 : list.GetCapacity() * 6 / 5);
    list.Add(index);
}

void GObstacleBlocks::FileBlock(int32 index)
{
    const GPolygon& polygon = Blocks[index].Polygon;
    int32 c0, c1, r0, r1;
    // A block wholly off the grid is filed nowhere, yet keeps its slot and a valid index.
    if (!CellRange(polygon.MinX, polygon.MaxX, Width, Columns, c0, c1) ||
        !CellRange(polygon.MinY, polygon.MaxY, Height, Rows, r0, r1))
        return;
    for (int32 row = r0; row <= r1; ++row)
        for (int32 column = c0; column <= c1; ++column)
            FileInCell(index, column, row);
}

void GObstacleBlocks::Remove(int32 index)
{
    if (Blocks.IsValidIndex(index))
    {
        // The cells are worked out again from the bounds, so these must not have changed since
        // filing. A block from AddToCell is simply not found in the other cells.
        const GPolygon& polygon = Blocks[index].Polygon;
        int32 c0, c1, r0, r1;
        if (CellRange(polygon.MinX, polygon.MaxX, Width, Columns, c0, c1) &&
            CellRange(polygon.MinY, polygon.MaxY, Height, Rows, r0, r1))
            for (int32 row = r0; row <= r1; ++row)
                for (int32 column = c0; column <= c1; ++column)
                {
                    GArray<int32>& list = Cells[row * Columns + column];
                    for (int32 i = 0; i < list.GetCount(); ++i)
                        if (list[i] == index)
                        {
                            list.Remove(i);
                            // Filing lists an index at most once per cell, so the search can stop.
                            break;
                        }
                }
    }
    // Freed last: the polygon is read above, and a reused slot still listed in old cells would
    // show up there as the wrong block. An index not in use also gets here, and the heap rejects
    // it.
    Blocks.Remove(index);
}

bool GObstacleBlocks::IsCircleBlocked(const GCircle& circle, uint16 mask) const
{
    int32 c0, c1, r0, r1;
    // A circle with no cell under it counts as not blocked.
    if (!CellRange(circle.x - circle.radius, circle.x + circle.radius, Width, Columns, c0, c1) ||
        !CellRange(circle.y - circle.radius, circle.y + circle.radius, Height, Rows, r0, r1))
        return false;
    for (int32 row = r0; row <= r1; ++row)
        for (int32 column = c0; column <= c1; ++column)
            for (int32 index : Cells[row * Columns + column])
            {
                const GVectorBlock& block = Blocks[index];
                if ((block.Type & mask) == 0)
                    continue;
                // The bounding circle rules out most distant blocks before the costlier walk over
                // the polygon's edges.
                const GCircle bound(GVector2(block.Polygon.CenterX, block.Polygon.CenterY),
                                    block.Polygon.Radius);
                if (bound.Intersects(circle) && block.Polygon.IntersectsCircle(circle))
                    return true;
            }
    return false;
}

void GObstacleBlocks::NarrowRectRowColumns(const GOrientedRect& rect, int32 row, int32& first, int32& last)
{
    // The x reach of the rectangle's outline within the row's slab, grown
    // by a margin far above any rounding of the cell test.
    constexpr double kMargin = 0.5;
    // Row 2 gives a slab from 31.5 to 48.5.
    const double slabLow = double(row) * kObstacleCellSize - kMargin;
    const double slabHigh = double(row + 1) * kObstacleCellSize + kMargin;
    // Starting with low above high marks the state where no edge has touched the slab. Edges alone
    // are enough, as a convex shape reaches its extreme x within a slab on its outline.
    double low = 1.0e300, high = -1.0e300;
    for (const GLineSection& edge : rect.Edges)
    {
        double x1 = edge.x1, z1 = edge.y1, x2 = edge.x2, z2 = edge.y2;
        // Ordered by z so that each clip below has to handle one direction only.
        if (z1 > z2)
        {
            std::swap(x1, x2);
            std::swap(z1, z2);
        }
        if (z2 < slabLow || z1 > slabHigh)
            continue;
        double xa = x1, xb = x2;
        // A level edge keeps both its ends, which also avoids dividing by zero. For an edge from
        // (0,0) to (100,100) in row 2 the slope is 1, so x runs from 31.5 to 48.5 and the columns,
        // with the margin, from 1 to 3.
        if (z2 > z1)
        {
            const double slope = (x2 - x1) / (z2 - z1);
            if (z1 < slabLow)
                xa = x1 + (slabLow - z1) * slope;
            if (z2 > slabHigh)
                xb = x1 + (slabHigh - z1) * slope;
        }
        low = std::min(low, std::min(xa, xb));
        high = std::max(high, std::max(xa, xb));
    }
    // Not a number or no outline in the slab: keep the whole range.
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high))
        return;
    const double firstColumn = std::floor((low - kMargin) / kObstacleCellSize);
    const double lastColumn = std::floor((high + kMargin) / kObstacleCellSize);
    // Compared as doubles and converted only when inside the range, so a far-off value is never
    // cast to an integer. A band past either end leaves first above last, and the caller's loop
    // then does nothing.
    if (firstColumn > double(first))
        first = firstColumn > double(last) ? last + 1 : int32(firstColumn);
    if (lastColumn < double(last))
        last = lastColumn < double(first) ? first - 1 : int32(lastColumn);
}

namespace
{
bool HoldsBlockOf(const GHeap<GVectorBlock>& blocks, const GArray<int32>& cell, uint16 mask)
{
    for (int32 index : cell)
        if ((blocks[index].Type & mask) != 0)
            return true;
    return false;
}
} // namespace

bool GObstacleBlocks::IsRectBlocked(const GOrientedRect& rect, uint16 mask) const
{
    // The start points of the four edges stand for the corners, which relies on the edges running
    // round the rectangle.
    float minX = rect.Edges[0].x1, maxX = minX, minZ = rect.Edges[0].y1, maxZ = minZ;
    for (int i = 1; i < 4; ++i)
    {
        minX = rect.Edges[i].x1 < minX ? rect.Edges[i].x1 : minX;
        maxX = rect.Edges[i].x1 > maxX ? rect.Edges[i].x1 : maxX;
        minZ = rect.Edges[i].y1 < minZ ? rect.Edges[i].y1 : minZ;
        maxZ = rect.Edges[i].y1 > maxZ ? rect.Edges[i].y1 : maxZ;
    }
    int32 c0, c1, r0, r1;
    if (!CellRange(minX, maxX, Width, Columns, c0, c1) || !CellRange(minZ, maxZ, Height, Rows, r0, r1))
        return false;
    // Only its bounds are filled in, once per cell; it never gets edges.
    GPolygon cellSquare;
    for (int32 row = r0; row <= r1; ++row)
    {
        // Most cells a corridor crosses hold no block of the mask (often
        // only blocks other movers keep off): a row, and a cell, without
        // any is passed over before any geometry.
        const GArray<int32>* rowCells = &Cells[row * Columns];
        // Ends at the first column that holds a block of the mask, or past c1 when the row has
        // none.
        int32 filled = c0;
        while (filled <= c1 && !HoldsBlockOf(Blocks, rowCells[filled], mask))
            ++filled;
        if (filled > c1)
            continue;
        // A long diagonal corridor covers a thin band of its bounds box:
        // only the columns the band can reach in this row are looked at.
        // The band is widened, so every cell the exact test below accepts
        // is among them and the answer is the one of the whole box.
        int32 first = c0, last = c1;
        NarrowRectRowColumns(rect, row, first, last);
        // The columns before `filled` were found to hold none.
        for (int32 column = std::max(first, filled); column <= last; ++column)
        {
            // The column at filled is already known to hold one, so it is not scanned again.
            if (column != filled && !HoldsBlockOf(Blocks, rowCells[column], mask))
                continue;
            cellSquare.MinX = float(column) * kObstacleCellSize;
            cellSquare.MaxX = cellSquare.MinX + kObstacleCellSize;
            cellSquare.MinY = float(row) * kObstacleCellSize;
            cellSquare.MaxY = cellSquare.MinY + kObstacleCellSize;
            // The narrowed range is only a superset, so cells at its ends may still miss the
            // rectangle.
            if (!cellSquare.BoundsOverlapRect(rect))
                continue;
            for (int32 index : Cells[row * Columns + column])
            {
                const GVectorBlock& block = Blocks[index];
                if ((block.Type & mask) == 0)
                    continue;
                const GCircle bound(GVector2(block.Polygon.CenterX, block.Polygon.CenterY),
                                    block.Polygon.Radius);
                if (rect.OverlapsCircleCoarse(bound) && block.Polygon.IntersectsRect(rect))
                    return true;
            }
        }
    }
    return false;
}

int32 GObstacleBlocks::GetBuildingAt(float x, float z) const
{
    // The negation refuses coordinates that are not numbers as well. The far borders are outside:
    // on a width of 100, x = 100 gives -1.
    if (!(x >= 0.0f && z >= 0.0f && x < float(Width) && z < float(Height)))
        return -1;
    const int32 column = int32(x / kObstacleCellSize);
    const int32 row = int32(z / kObstacleCellSize);
    if (column >= Columns || row >= Rows)
        return -1;
    for (int32 index : GetCell(column, row))
    {
        const GVectorBlock& block = Blocks[index];
        // Looking in one cell is enough, as Add lists a block in every cell its bounds touch.
        // Where floors overlap, the earlier one in the list wins.
        if ((block.Type & kObstacleBuildingFloor) != 0 && block.Polygon.ContainsPoint(GVector2(x, z)))
            return block.OwnerIndex;
    }
    return -1;
}

uint32 VectorBlockColour(uint16 type)
{
    uint32 colour = 0xFFFFFFFF;
    // Whole types are compared here, not bits: a closed tile carrying bit 32 as well falls through
    // to the table.
    if (type == kObstacleClosedTile)
        colour = 0xFF808000;
    else if (type == kObstacleLayer)
        colour = 0xFFD00000;
    else if (type == kObstacleWater)
        colour = 0xFF4040A0;
    else
    {
        static const struct
        {
            uint16 Bit;
            uint32 Colour;
        } byBit[] = {{32, 0xFFD08000}, {64, 0xFFD0D000},  {128, 0xFF0000D0},
                     {256, 0xFF000080}, {512, 0xFF6060FF}, {16, 0xFF0000FF}};
        // Table order decides between several bits: a type with 32 and 16 gets the colour of 32,
        // since 16 comes last.
        for (const auto& entry : byBit)
            if (type & entry.Bit)
            {
                colour = entry.Colour;
                break;
            }
    }
    // Half-way towards white, alpha kept.
    uint32 light = colour & 0xFF000000;
    // Each channel is halved and raised by 128, at most 127 + 128 = 255, so nothing carries into
    // the next one. 0xFFD08000 becomes 0xFFE8C080, and white stays white.
    for (int shift = 0; shift < 24; shift += 8)
        light |= ((((colour >> shift) & 0xFF) / 2) + 128) << shift;
    return light;
}
