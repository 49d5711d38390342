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

// std::fmax and std::fmin as the library answers them (the larger or
// smaller, the second of two equals, the other of a NaN), without its call:
// a corridor question asks a dozen, and the call was a tenth of its time.
inline double Larger(double a, double b)
{
    return a > b || b != b ? a : b;
}

inline double Smaller(double a, double b)
{
    return a < b || b != b ? a : b;
}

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

// How far a decision without the rectangle keeps from its boundary: far
// above the float rectangle's rounding, a few units in the last place of
// the largest coordinate.
double CorridorSlack(double magnitude)
{
    return 0.01 + 1e-5 * magnitude;
}

// A corridor as SetFromSegment makes its rectangle, in double, to decide
// for a shape without the rectangle. The rectangle covers the section and
// reaches half its width to either side, without end caps, so it lies
// within the capsule of the points no further than half the width from the
// section. A shape further than that from the section by more than the
// slack meets no point of the capsule, so none of the rectangle: the exact
// test finds them apart as well. A shape and the rectangle holding a
// point inside both by half the slack (beside the section, away from its
// ends, nearer its line than half the width) share it whatever the
// rounding, so the exact test finds them met. Any other shape is left to
// the exact test.
class GCorridorCapsule
{
public:
    enum Verdict
    {
        kMeets,
        kMisses,
        kUnsure
    };
    GCorridorCapsule(float x1, float z1, float x2, float z2, float width)
        : X1(x1), Z1(z1), X2(x2), Z2(z2), AlongX(X2 - X1), AlongZ(Z2 - Z1), HalfWidth(double(width) / 2.0)
    {
        LengthSquared = AlongX * AlongX + AlongZ * AlongZ;
        Magnitude = Larger(Larger(std::fabs(X1), std::fabs(Z1)), Larger(std::fabs(X2), std::fabs(Z2)));
        Magnitude = Larger(Magnitude, HalfWidth);
        Usable = std::isfinite(X1) && std::isfinite(Z1) && std::isfinite(X2) && std::isfinite(Z2) &&
                 std::isfinite(HalfWidth) && HalfWidth >= 0.0;
        if (Usable)
        {
            const double pad = HalfWidth + kBoundsMargin + CorridorSlack(Magnitude);
            BoxMinX = Smaller(X1, X2) - pad;
            BoxMaxX = Larger(X1, X2) + pad;
            BoxMinZ = Smaller(Z1, Z2) - pad;
            BoxMaxZ = Larger(Z1, Z2) + pad;
        }
    }
    // Whether a shape's bounds lie apart from the box around the capsule,
    // widened as the rectangle's bounds are and by the slack: then they
    // miss the rectangle's bounds, and the exact test passes the shape by.
    bool MissesBounds(float minX, float maxX, float minZ, float maxZ) const
    {
        return maxX < BoxMinX || minX > BoxMaxX || maxZ < BoxMinZ || minZ > BoxMaxZ;
    }
    // A shape around (x, z) within `reach` of it that holds the disc of
    // radius `inner` about it.
    Verdict Judge(float x, float z, float reach, float inner) const
    {
        if (!Usable || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(reach) || !(reach >= 0.0f) ||
            !(inner >= 0.0f))
            return kUnsure;
        const double magnitude = Larger(Larger(Magnitude, double(reach)), Larger(std::fabs(x), std::fabs(z)));
        const double slack = CorridorSlack(magnitude);
        // Distances along the section and from its line, times its length,
        // compared squared: no root or division (double keeps them exact
        // far below the slack). A section of no length has no line; its
        // start is its nearest point.
        const double fromX = double(x) - X1, fromZ = double(z) - Z1;
        const double along = fromX * AlongX + fromZ * AlongZ;
        const double across = fromX * AlongZ - fromZ * AlongX;
        const double far = HalfWidth + reach + slack;
        if (LengthSquared == 0.0 || along < 0.0)
        {
            if (fromX * fromX + fromZ * fromZ > far * far)
                return kMisses;
        }
        else if (along > LengthSquared)
        {
            const double endX = double(x) - X2, endZ = double(z) - Z2;
            if (endX * endX + endZ * endZ > far * far)
                return kMisses;
        }
        else if (across * across > far * far * LengthSquared)
            return kMisses;
        const double near = HalfWidth + inner - slack;
        const double beforeEnd = LengthSquared - along;
        const double slackSquared = slack * slack * LengthSquared;
        if (HalfWidth >= slack && near >= 0.0 && along >= 0.0 && along * along >= slackSquared &&
            beforeEnd >= 0.0 && beforeEnd * beforeEnd >= slackSquared &&
            across * across <= near * near * LengthSquared)
            return kMeets;
        return kUnsure;
    }

private:
    double X1, Z1, X2, Z2;
    double AlongX, AlongZ;
    double HalfWidth;
    double LengthSquared = 0.0;
    double Magnitude = 0.0;
    bool Usable = false;
    // Everything, when the corridor is not usable.
    double BoxMinX = -HUGE_VAL, BoxMaxX = HUGE_VAL, BoxMinZ = -HUGE_VAL, BoxMaxZ = HUGE_VAL;
};

// A rectangle's corners and its edges' slopes, in double, for the x its
// rows of the grid reach. A shape that meets the rectangle shares a point
// with it, up to rounding far below the margin FindFirstPosition adds; the
// shape is filed in that point's cell, which the rectangle reaches near
// that point's column. So the columns the rectangle reaches in a row (the
// row's edges and the columns widened by the margin) hold every shape it
// meets there.
class GRectSlabs
{
public:
    GRectSlabs() = default;
    explicit GRectSlabs(const GOrientedRect& rect)
    {
        for (int32 i = 0; i < 4; ++i)
        {
            const GLineSection& edge = rect.Edges[i];
            X[i] = edge.x1;
            Z[i] = edge.y1;
            EndX[i] = edge.x2;
            EndZ[i] = edge.y2;
            Slope[i] = EndZ[i] != Z[i] ? (EndX[i] - X[i]) / (EndZ[i] - Z[i]) : 0.0;
        }
    }
    // The least and greatest x of the rectangle's points with z from low
    // to high; false when it has none there.
    bool Reach(double low, double high, double& least, double& most) const
    {
        least = HUGE_VAL;
        most = -HUGE_VAL;
        for (int32 i = 0; i < 4; ++i)
        {
            if (Z[i] >= low && Z[i] <= high)
                Take(X[i], least, most);
            // An edge crossing a level: its ends lie either side, so the
            // slope is defined.
            if ((Z[i] < low) != (EndZ[i] < low))
                Take(X[i] + (low - Z[i]) * Slope[i], least, most);
            if ((Z[i] < high) != (EndZ[i] < high))
                Take(X[i] + (high - Z[i]) * Slope[i], least, most);
        }
        return least <= most;
    }

private:
    static void Take(double x, double& least, double& most)
    {
        least = x < least ? x : least;
        most = x > most ? x : most;
    }
    double X[4] = {}, Z[4] = {}, EndX[4] = {}, EndZ[4] = {}, Slope[4] = {};
};

void RaiseHint(GUnitShapes::Hints& hints, int32 k, int32 position)
{
    for (int32 j = k; j > 0; --j)
        hints.Positions[j] = hints.Positions[j - 1];
    hints.Positions[0] = position;
}

// Raises the position where the hints hold it, else puts it first and lets
// the last go: no shape is held twice.
void RememberHint(GUnitShapes::Hints& hints, int32 position)
{
    int32 k = 0;
    while (k < GUnitShapes::Hints::kCapacity - 1 && hints.Positions[k] != position)
        ++k;
    RaiseHint(hints, k, position);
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
int32 GUnitShapes::FindFirst(float minX, float maxX, float minZ, float maxZ, bool anyWill, const Meets& meets,
                             const GOrientedRect* rect) const
{
    const int32 position = FindFirstPosition(minX, maxX, minZ, maxZ, anyWill, meets, rect);
    return position < 0 ? -1 : Entries[position].Index;
}

template <typename Meets>
int32 GUnitShapes::FindFirstPosition(float minX, float maxX, float minZ, float maxZ, bool anyWill,
                                     const Meets& meets, const GOrientedRect* rect) const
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
    // A rectangle across a few cells each way is walked by its rows' slabs:
    // a slanted corridor reaches only a band of its box.
    const bool bySlabs = rect != nullptr && lastRow - firstRow >= 2 && lastColumn - firstColumn >= 2;
    double margin = 0.0, cellSize = 0.0;
    GRectSlabs slabs;
    if (bySlabs)
    {
        slabs = GRectSlabs(*rect);
        cellSize = 1.0 / double(GridInvCell);
        double magnitude =
            Larger(Larger(std::fabs(minX), std::fabs(maxX)), Larger(std::fabs(minZ), std::fabs(maxZ)));
        magnitude = Larger(magnitude, std::fabs(GridMinX) + double(GridColumns) * cellSize);
        magnitude = Larger(magnitude, std::fabs(GridMinZ) + double(GridRows) * cellSize);
        margin = CorridorSlack(magnitude);
    }
    for (int32 row = firstRow; row <= lastRow; ++row)
    {
        int32 rowFirst = firstColumn, rowLast = lastColumn;
        if (bySlabs)
        {
            // The first and last rows take whatever lies beyond them.
            const double low =
                row == firstRow ? -HUGE_VAL : double(GridMinZ) + double(row) * cellSize - margin;
            const double high =
                row == lastRow ? HUGE_VAL : double(GridMinZ) + double(row + 1) * cellSize + margin;
            double least, most;
            if (!slabs.Reach(low, high, least, most))
                continue;
            const int32 from = GridColumn(float(least - margin)), to = GridColumn(float(most + margin));
            rowFirst = from > rowFirst ? from : rowFirst;
            rowLast = to < rowLast ? to : rowLast;
        }
        for (int32 column = rowFirst; column <= rowLast; ++column)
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
    return MeetsRectFromHint(rect, minX, maxX, minZ, maxZ, hints, 0);
}

bool GUnitShapes::MeetsRectFromHint(const GOrientedRect& rect, float minX, float maxX, float minZ, float maxZ,
                                    Hints& hints, int32 firstHint) const
{
    const auto meets = [this, &rect](const Entry& entry) { return MeetsRectShape(entry, rect); };
    // A hinted shape is asked exactly as the grid would ask it (its bounds
    // against the box, then the shape), so a hit is an answer the grid
    // would also give.
    for (int32 k = firstHint; k < Hints::kCapacity; ++k)
    {
        const int32 position = hints.Positions[k];
        if (position < 0 || position >= Entries.GetCount())
            break;
        const Entry& entry = Entries[position];
        if (entry.MaxX < minX || entry.MinX > maxX || entry.MaxZ < minZ || entry.MinZ > maxZ || !meets(entry))
            continue;
        RaiseHint(hints, k, position);
        return true;
    }
    const int32 found = FindFirstPosition(minX, maxX, minZ, maxZ, true, meets, &rect);
    if (found < 0)
        return false;
    RaiseHint(hints, Hints::kCapacity - 1, found);
    return true;
}

bool GUnitShapes::MeetsCorridorByHints(float x1, float z1, float x2, float z2, float width, Hints& hints,
                                       GOrientedRect& corridor) const
{
    return MeetsCorridorByHints(x1, z1, x2, z2, width, hints, nullptr, corridor);
}

bool GUnitShapes::MeetsCorridorByHints(float x1, float z1, float x2, float z2, float width, Hints& hints,
                                       Hints* otherHints, GOrientedRect& corridor) const
{
    // The hints in order, as MeetsRect asks them, so the same hint answers
    // and is raised; those the capsule decides need no rectangle.
    const GCorridorCapsule capsule(x1, z1, x2, z2, width);
    const auto judge = [this, &capsule](const Entry& entry)
    {
        if (capsule.MissesBounds(entry.MinX, entry.MaxX, entry.MinZ, entry.MaxZ))
            return GCorridorCapsule::kMisses;
        if (entry.Shape == 1)
            return capsule.Judge(entry.Circle.x, entry.Circle.y, entry.Circle.radius, entry.Circle.radius);
        const GOrientedRect& footprint = Footprints[entry.Footprint];
        const float side = footprint.Length < footprint.Width ? footprint.Length : footprint.Width;
        return capsule.Judge(footprint.CenterX, footprint.CenterY, footprint.Radius, side / 2.0f);
    };
    int32 k = 0;
    for (; k < Hints::kCapacity; ++k)
    {
        const int32 position = hints.Positions[k];
        if (position < 0 || position >= Entries.GetCount())
            break;
        const GCorridorCapsule::Verdict verdict = judge(Entries[position]);
        if (verdict == GCorridorCapsule::kUnsure)
            break;
        if (verdict == GCorridorCapsule::kMeets)
        {
            RaiseHint(hints, k, position);
            if (otherHints != nullptr)
                RememberHint(*otherHints, position);
            return true;
        }
    }
    // The other end's shapes, where the capsule alone decides: a shape it
    // finds met is met, whichever list named it.
    if (otherHints != nullptr)
        for (int32 other = 0; other < Hints::kCapacity; ++other)
        {
            const int32 position = otherHints->Positions[other];
            if (position < 0 || position >= Entries.GetCount())
                break;
            if (judge(Entries[position]) == GCorridorCapsule::kMeets)
            {
                RaiseHint(*otherHints, other, position);
                return true;
            }
        }
    corridor.SetFromSegment(x1, z1, x2, z2, width);
    float minX, maxX, minZ, maxZ;
    RectBounds(corridor, minX, maxX, minZ, maxZ);
    if (!MeetsRectFromHint(corridor, minX, maxX, minZ, maxZ, hints, k))
        return false;
    if (otherHints != nullptr)
        RememberHint(*otherHints, hints.Positions[0]);
    return true;
}

int32 GUnitShapes::FindRect(const GOrientedRect& rect, bool anyWill) const
{
    float minX, maxX, minZ, maxZ;
    RectBounds(rect, minX, maxX, minZ, maxZ);
    return FindFirst(minX, maxX, minZ, maxZ, anyWill,
                     [this, &rect](const Entry& entry) { return MeetsRectShape(entry, rect); }, &rect);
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
