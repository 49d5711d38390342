#include "game/units/unit/UnitShapes.h"

#include <cmath>
#include <cstdint>

#include "core/geometry/GridCell.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
// What the listed unit is to the mover: 0 passable, 1 its circle, 2 its
// footprint.
int32 BlockingShape(const GUnit& unit, bool moverIsInfantry)
{
    const GPUnit& prototype = *unit.GetPrototype();
    if (!moverIsInfantry)
        return prototype.IsVehicle() || prototype.IsBarrier() ? 1 : 0;
    return prototype.IsVehicle() ? 2 : 1;
}
constexpr float kBoundsMargin = 0.01f;
// Fewer shapes than this are walked whole: a grid would cost more to make
// than it saves.
constexpr int32 kShapeGridMinEntries = 16;
// The grid's cells are at least a metre and at most this many a side.
constexpr float kShapeGridMinCell = 1.0f;
constexpr int32 kShapeGridMaxSide = 256;

bool AreShapeBoundsFinite(float minX, float maxX, float minZ, float maxZ)
{
    return std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minZ) && std::isfinite(maxZ);
}

// Inline: every corridor question begins with it.
inline void RectBounds(const GOrientedRect& rect, float& minX, float& maxX, float& minZ, float& maxZ)
{
    minX = maxX = rect.Edges[0].x1;
    minZ = maxZ = rect.Edges[0].y1;
    for (int i = 1; i < 4; ++i)
    {
        const float x = rect.Edges[i].x1, z = rect.Edges[i].y1;
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minZ = z < minZ ? z : minZ;
        maxZ = z > maxZ ? z : maxZ;
    }
    minX -= kBoundsMargin;
    maxX += kBoundsMargin;
    minZ -= kBoundsMargin;
    maxZ += kBoundsMargin;
}
} // namespace

GCircle UnitCircle(const GUnit& unit)
{
    return GCircle(GVector2(unit.Pos.x, unit.Pos.z), unit.GetPrototype()->UnitSize * 0.5f);
}

GOrientedRect UnitFootprint(const GUnit& unit)
{
    GOrientedRect rect;
    const GPUnit& prototype = *unit.GetPrototype();
    rect.SetFromCenter(unit.Pos.x, unit.Pos.z, unit.Dir, prototype.UnitLength, prototype.UnitWidth);
    return rect;
}

GUnitShapes::GUnitShapes(const GWorld& world, const GArray<int32>& units, bool moverIsInfantry, Use use)
{
    Assign(world, units, moverIsInfantry, use);
}

void GUnitShapes::Assign(const GWorld& world, const GArray<int32>& units, bool moverIsInfantry, Use use)
{
    Entries.Resize(0);
    Footprints.Resize(0);
    GridMinX = GridMinZ = GridInvCell = 0.0f;
    GridColumns = GridRows = 0;
    // Room for every unit at once: a crowd's list grows through a dozen
    // copies otherwise.
    if (units.GetCount() > Entries.GetCapacity())
        Entries.Reserve(units.GetCount());
    for (int32 index : units)
    {
        const GUnit* unit = world.GetUnit(index);
        if (unit == nullptr)
            continue;
        const int32 shape = BlockingShape(*unit, moverIsInfantry);
        if (shape == 0)
            continue;
        Entry& entry = Entries[Entries.AddEmpty()];
        entry.Index = index;
        entry.Shape = shape;
        entry.Circle = UnitCircle(*unit);
        if (shape == 2)
        {
            entry.Footprint = Footprints.AddEmpty();
            Footprints[entry.Footprint] = UnitFootprint(*unit);
            RectBounds(Footprints[entry.Footprint], entry.MinX, entry.MaxX, entry.MinZ, entry.MaxZ);
        }
        else
        {
            const float reach = entry.Circle.radius + kBoundsMargin;
            entry.MinX = entry.Circle.x - reach;
            entry.MaxX = entry.Circle.x + reach;
            entry.MinZ = entry.Circle.y - reach;
            entry.MaxZ = entry.Circle.y + reach;
        }
    }
    if (use == kManyQuestions)
        FileShapes();
}

void GUnitShapes::FileForManyQuestions()
{
    if (GridColumns == 0)
        FileShapes();
}

void GUnitShapes::FileShapes()
{
    const int32 count = Entries.GetCount();
    if (count < kShapeGridMinEntries)
        return;
    float minX = Entries[0].MinX, maxX = Entries[0].MaxX, minZ = Entries[0].MinZ, maxZ = Entries[0].MaxZ;
    for (const Entry& entry : Entries)
    {
        // A shape with bounds beyond measure meets whatever the plain walk
        // asks it: leave the list unfiled so both walks agree.
        if (!AreShapeBoundsFinite(entry.MinX, entry.MaxX, entry.MinZ, entry.MaxZ))
            return;
        minX = entry.MinX < minX ? entry.MinX : minX;
        maxX = entry.MaxX > maxX ? entry.MaxX : maxX;
        minZ = entry.MinZ < minZ ? entry.MinZ : minZ;
        maxZ = entry.MaxZ > maxZ ? entry.MaxZ : maxZ;
    }
    // About one shape a cell over the shapes' extent.
    const float width = maxX - minX, depth = maxZ - minZ;
    float cell = std::sqrt(width * depth / float(count));
    cell = cell > kShapeGridMinCell ? cell : kShapeGridMinCell;
    const float largest = width > depth ? width : depth;
    if (largest / cell > float(kShapeGridMaxSide - 1))
        cell = largest / float(kShapeGridMaxSide - 1);
    GridMinX = minX;
    GridMinZ = minZ;
    GridInvCell = 1.0f / cell;
    // The last column and row any shape reaches bound the grid: found
    // with the grid at its widest, so the clamp does not cut them.
    GridColumns = kShapeGridMaxSide;
    GridRows = kShapeGridMaxSide;
    GridColumns = GridColumn(maxX) + 1;
    GridRows = GridRow(maxZ) + 1;
    const int32 cells = GridColumns * GridRows;
    CellStarts.Resize(cells + 1);
    for (int32 i = 0; i <= cells; ++i)
        CellStarts[i] = 0;
    EntrySpans.Resize(count);
    for (int32 position = 0; position < count; ++position)
    {
        const Entry& entry = Entries[position];
        CellSpan& span = EntrySpans[position];
        span.FirstColumn = GridColumn(entry.MinX);
        span.LastColumn = GridColumn(entry.MaxX);
        span.FirstRow = GridRow(entry.MinZ);
        span.LastRow = GridRow(entry.MaxZ);
        for (int32 row = span.FirstRow; row <= span.LastRow; ++row)
            for (int32 column = span.FirstColumn; column <= span.LastColumn; ++column)
                ++CellStarts[row * GridColumns + column + 1];
    }
    for (int32 i = 0; i < cells; ++i)
        CellStarts[i + 1] += CellStarts[i];
    CellShapes.Resize(CellStarts[cells]);
    // Each cell's next free slot; filed in list order, so ascending.
    GArray<int32>& next = CellNext;
    next.Resize(cells);
    for (int32 i = 0; i < cells; ++i)
        next[i] = CellStarts[i];
    for (int32 position = 0; position < count; ++position)
    {
        const Entry& entry = Entries[position];
        const CellSpan& span = EntrySpans[position];
        for (int32 row = span.FirstRow; row <= span.LastRow; ++row)
            for (int32 column = span.FirstColumn; column <= span.LastColumn; ++column)
            {
                // The bounds beside the position: a question reads a
                // cell's shapes in one run.
                FiledShape& filed = CellShapes[next[row * GridColumns + column]++];
                filed.MinX = entry.MinX;
                filed.MaxX = entry.MaxX;
                filed.MinZ = entry.MinZ;
                filed.MaxZ = entry.MaxZ;
                filed.Position = position;
            }
    }
}

// Cells are clamped to the grid, so a larger coordinate never gives a
// smaller cell: two boxes that overlap share at least one cell.
int32 GUnitShapes::GridColumn(float x) const
{
    return ClampedGridCell(x, GridMinX, GridInvCell, GridColumns);
}

int32 GUnitShapes::GridRow(float z) const
{
    return ClampedGridCell(z, GridMinZ, GridInvCell, GridRows);
}

template <typename Meets>
int32 GUnitShapes::FindFirst(float minX, float maxX, float minZ, float maxZ, bool anyWill, const Meets& meets) const
{
    const int32 position = FindFirstPosition(minX, maxX, minZ, maxZ, anyWill, meets);
    return position < 0 ? -1 : Entries[position].Index;
}

template <typename Meets>
int32 GUnitShapes::FindFirstPosition(float minX, float maxX, float minZ, float maxZ, bool anyWill,
                                     const Meets& meets) const
{
    if (GridColumns == 0 || !AreShapeBoundsFinite(minX, maxX, minZ, maxZ))
    {
        for (int32 position = 0; position < Entries.GetCount(); ++position)
        {
            const Entry& entry = Entries[position];
            if (entry.MaxX < minX || entry.MinX > maxX || entry.MaxZ < minZ || entry.MinZ > maxZ)
                continue;
            if (meets(entry))
                return position;
        }
        return -1;
    }
    // Every shape whose bounds meet the box is filed in a cell the box
    // covers; the first in list order among those it meets is the walk's
    // answer. A cell's positions ascend, so a cell is left at the first
    // position no better than the best found.
    int32 best = INT32_MAX;
    const int32 firstColumn = GridColumn(minX), lastColumn = GridColumn(maxX);
    const int32 firstRow = GridRow(minZ), lastRow = GridRow(maxZ);
    for (int32 row = firstRow; row <= lastRow; ++row)
        for (int32 column = firstColumn; column <= lastColumn; ++column)
        {
            const int32 cell = row * GridColumns + column;
            for (int32 k = CellStarts[cell]; k < CellStarts[cell + 1]; ++k)
            {
                const FiledShape& filed = CellShapes[k];
                const int32 position = filed.Position;
                if (position >= best)
                    break;
                if (filed.MaxX < minX || filed.MinX > maxX || filed.MaxZ < minZ || filed.MinZ > maxZ)
                    continue;
                const Entry& entry = Entries[position];
                if (meets(entry))
                {
                    if (anyWill)
                        return position;
                    best = position;
                    break;
                }
            }
        }
    return best == INT32_MAX ? -1 : best;
}

bool GUnitShapes::MeetsCircleShape(const Entry& entry, const GCircle& circle) const
{
    return entry.Shape == 1 ? entry.Circle.Intersects(circle) : Footprints[entry.Footprint].IntersectsCircle(circle);
}

bool GUnitShapes::MeetsRectShape(const Entry& entry, const GOrientedRect& rect) const
{
    return entry.Shape == 1 ? rect.IntersectsCircle(entry.Circle) : rect.IntersectsRect(Footprints[entry.Footprint]);
}

int32 GUnitShapes::FindInCircle(const GCircle& circle) const
{
    return FindCircle(circle, false);
}

bool GUnitShapes::MeetsCircle(const GCircle& circle) const
{
    return FindCircle(circle, true) >= 0;
}

int32 GUnitShapes::FindCircle(const GCircle& circle, bool anyWill) const
{
    const float reach = circle.radius + kBoundsMargin;
    const float minX = circle.x - reach, maxX = circle.x + reach;
    const float minZ = circle.y - reach, maxZ = circle.y + reach;
    return FindFirst(minX, maxX, minZ, maxZ, anyWill,
                     [this, &circle](const Entry& entry) { return MeetsCircleShape(entry, circle); });
}

int32 GUnitShapes::FindInRect(const GOrientedRect& rect) const
{
    return FindRect(rect, false);
}

bool GUnitShapes::MeetsRect(const GOrientedRect& rect) const
{
    return FindRect(rect, true) >= 0;
}

bool GUnitShapes::MeetsRect(const GOrientedRect& rect, Hints& hints) const
{
    float minX, maxX, minZ, maxZ;
    RectBounds(rect, minX, maxX, minZ, maxZ);
    const auto meets = [this, &rect](const Entry& entry) { return MeetsRectShape(entry, rect); };
    // A hinted shape is asked exactly as the grid would ask it (its bounds
    // against the box, then the shape), so a hit is an answer the grid
    // would also give.
    for (int32 k = 0; k < Hints::kCapacity; ++k)
    {
        const int32 position = hints.Positions[k];
        if (position < 0 || position >= Entries.GetCount())
            break;
        const Entry& entry = Entries[position];
        if (entry.MaxX < minX || entry.MinX > maxX || entry.MaxZ < minZ || entry.MinZ > maxZ || !meets(entry))
            continue;
        for (int32 j = k; j > 0; --j)
            hints.Positions[j] = hints.Positions[j - 1];
        hints.Positions[0] = position;
        return true;
    }
    const int32 found = FindFirstPosition(minX, maxX, minZ, maxZ, true, meets);
    if (found < 0)
        return false;
    for (int32 j = Hints::kCapacity - 1; j > 0; --j)
        hints.Positions[j] = hints.Positions[j - 1];
    hints.Positions[0] = found;
    return true;
}

int32 GUnitShapes::FindRect(const GOrientedRect& rect, bool anyWill) const
{
    float minX, maxX, minZ, maxZ;
    RectBounds(rect, minX, maxX, minZ, maxZ);
    return FindFirst(minX, maxX, minZ, maxZ, anyWill,
                     [this, &rect](const Entry& entry) { return MeetsRectShape(entry, rect); });
}

int32 FindUnitInCircle(const GWorld& world, const GCircle& circle, const GArray<int32>& units, bool moverIsInfantry)
{
    return GUnitShapes(world, units, moverIsInfantry, GUnitShapes::kOneQuestion).FindInCircle(circle);
}

int32 FindUnitInRect(const GWorld& world, const GOrientedRect& rect, const GArray<int32>& units, bool moverIsInfantry)
{
    return GUnitShapes(world, units, moverIsInfantry, GUnitShapes::kOneQuestion).FindInRect(rect);
}

int32 FindUnitInCircleFor(const GUnit& mover, const GCircle& circle, const GArray<int32>& units)
{
    const GWorld& world = mover.GetWorld();
    if (mover.GetPrototype()->IsInfantry())
        return FindUnitInCircle(world, circle, units, true);
    for (int32 index : units)
        if (const GUnit* other = world.GetUnit(index))
        {
            const float dx = other->Pos.x - circle.x;
            const float dz = other->Pos.z - circle.y;
            const float reach = circle.radius + other->GetPrototype()->UnitSize * 0.5f;
            if (dx * dx + dz * dz < reach * reach)
                return index;
        }
    return -1;
}

int32 FindUnitInRectFor(const GUnit& mover, const GOrientedRect& rect, const GArray<int32>& units)
{
    const GWorld& world = mover.GetWorld();
    if (mover.GetPrototype()->IsInfantry())
        return FindUnitInRect(world, rect, units, true);
    for (int32 index : units)
        if (const GUnit* other = world.GetUnit(index))
            if (rect.IntersectsCircle(UnitCircle(*other)))
                return index;
    return -1;
}
