#pragma once
// The shapes units present to a mover, with the rules that depend on
// whether the mover is infantry:
//
//   mover    listed unit                counts   against a circle / a rectangle
//   vehicle  vehicle or barrier         yes      its circle / its circle
//   vehicle  anything else              no       -
//   infantry vehicle                    yes      its footprint / its footprint
//   infantry anything else              yes      its circle / its circle
//
// A unit's circle has the diameter of its prototype's UnitSize; a vehicle's
// footprint is UnitLength along its heading by UnitWidth across, so a
// soldier may stand against a vehicle's side inside its circle. Drivers and
// route repair ask the same questions, so a place one finds free the other
// does too. The first hit in list order wins; indices naming no live unit
// are passed over.

#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GWorld;
class GUnit;

GCircle UnitCircle(const GUnit& unit);
GOrientedRect UnitFootprint(const GUnit& unit);

// The world index of the first listed unit in the way, or -1.
int32 FindUnitInCircle(const GWorld& world, const GCircle& circle, const GArray<int32>& units, bool moverIsInfantry);
int32 FindUnitInRect(const GWorld& world, const GOrientedRect& rect, const GArray<int32>& units, bool moverIsInfantry);

// The shapes of a list of units as one mover meets them, made once for
// many questions (route repair asks thousands while it lives): the same
// answers as FindUnitInCircle and FindUnitInRect over the same list. Made
// for many questions, the shapes are filed in a grid of cells so a
// question looks only at the shapes near it; made for one, a question
// walks the whole list. Both give the same answers.
class GUnitShapes
{
public:
    enum Use
    {
        kManyQuestions,
        kOneQuestion
    };
    GUnitShapes() = default;
    GUnitShapes(const GWorld& world, const GArray<int32>& units, bool moverIsInfantry, Use use = kManyQuestions);
    // The shapes of another list, made in the storage of the last: a
    // caller that makes them for mover after mover allocates nothing once
    // it has met its largest crowd.
    void Assign(const GWorld& world, const GArray<int32>& units, bool moverIsInfantry, Use use = kManyQuestions);
    // Files shapes made for one question after all, when many turn out to
    // follow (route repair asks a few before it knows whether a detour is
    // needed); nothing when they are filed already. Answers never change.
    void FileForManyQuestions();
    int32 FindInCircle(const GCircle& circle) const;
    int32 FindInRect(const GOrientedRect& rect) const;
    // Whether any listed unit is in the way: FindIn...() >= 0, without
    // looking for the first.
    bool MeetsCircle(const GCircle& circle) const;
    bool MeetsRect(const GOrientedRect& rect) const;
    // The shapes that last met a caller's questions, tried before the grid:
    // neighbouring questions (corridors from one place) are mostly met by
    // the same few shapes, and any shape that meets answers MeetsRect.
    struct Hints
    {
        static constexpr int32 kCapacity = 4;
        int32 Positions[kCapacity] = {-1, -1, -1, -1};
    };
    // MeetsRect(rect), trying the hinted shapes first; a shape found
    // through the grid becomes the first hint.
    bool MeetsRect(const GOrientedRect& rect, Hints& hints) const;
    // MeetsRect(corridor, hints) for the corridor of the given width from
    // (x1, z1) to (x2, z2), made as SetFromSegment makes it; corridor is
    // made whenever the answer is false (a caller asks the obstacles of it
    // next), and may be left unmade when true. A hinted shape well inside
    // the corridor answers without the rectangle; most corridors a search
    // asks are closed so.
    bool MeetsCorridorByHints(float x1, float z1, float x2, float z2, float width, Hints& hints,
                              GOrientedRect& corridor) const;
    // The same, trying the shapes of otherHints too where they decide
    // without the rectangle; a shape found to meet is raised there as well.
    // For the hints of a corridor's other end.
    bool MeetsCorridorByHints(float x1, float z1, float x2, float z2, float width, Hints& hints,
                              Hints* otherHints, GOrientedRect& corridor) const;
    bool IsEmpty() const { return Entries.GetCount() == 0; }
    bool IsFiled() const { return GridColumns > 0; }

private:
    struct Entry
    {
        int32 Index = -1;
        // 1 its circle, 2 its footprint.
        int32 Shape = 0;
        GCircle Circle;
        // The footprint's place in Footprints (shape 2 only): a rectangle
        // is many times a circle's size, and most shapes are circles.
        int32 Footprint = -1;
        // The shape's bounds, a little wide: a shape whose bounds miss
        // another's cannot meet it, whatever the rounding.
        float MinX = 0.0f, MaxX = 0.0f, MinZ = 0.0f, MaxZ = 0.0f;
    };
    GArray<Entry> Entries;
    GArray<GOrientedRect> Footprints;
    bool MeetsCircleShape(const Entry& entry, const GCircle& circle) const;
    bool MeetsRectShape(const Entry& entry, const GOrientedRect& rect) const;
    // MeetsRect(rect, hints) past the hints before `firstHint`, with the
    // rectangle's bounds.
    bool MeetsRectFromHint(const GOrientedRect& rect, float minX, float maxX, float minZ, float maxZ,
                           Hints& hints, int32 firstHint) const;

    // The grid: cell (column, row) holds the shapes whose bounds reach
    // into it, by ascending position in Entries, at
    // CellShapes[CellStarts[cell] .. CellStarts[cell + 1]). No columns
    // when the shapes are not filed.
    struct FiledShape
    {
        float MinX = 0.0f, MaxX = 0.0f, MinZ = 0.0f, MaxZ = 0.0f;
        int32 Position = 0;
    };
    float GridMinX = 0.0f, GridMinZ = 0.0f, GridInvCell = 0.0f;
    int32 GridColumns = 0, GridRows = 0;
    GArray<int32> CellStarts;
    GArray<FiledShape> CellShapes;
    // Each cell's next free slot while filing.
    GArray<int32> CellNext;
    // Each entry's cells while filing, worked out once for both passes.
    struct CellSpan
    {
        int32 FirstColumn = 0, LastColumn = 0, FirstRow = 0, LastRow = 0;
    };
    GArray<CellSpan> EntrySpans;

    void FileShapes();
    int32 FindCircle(const GCircle& circle, bool anyWill) const;
    int32 FindRect(const GOrientedRect& rect, bool anyWill) const;
    int32 GridColumn(float x) const;
    int32 GridRow(float z) const;
    // The first shape in list order whose bounds meet the box and which
    // `meets` accepts, by the grid or, when not filed, by the whole list;
    // with `anyWill` any such shape, whichever the grid finds first.
    // As FindFirst, the shape's position in Entries rather than its
    // world index. With `rect` (the box its bounds), a row of the grid is
    // walked only over the columns the rectangle reaches in it.
    template <typename Meets>
    int32 FindFirstPosition(float minX, float maxX, float minZ, float maxZ, bool anyWill, const Meets& meets,
                            const GOrientedRect* rect = nullptr) const;
    template <typename Meets>
    int32 FindFirst(float minX, float maxX, float minZ, float maxZ, bool anyWill, const Meets& meets,
                    const GOrientedRect* rect = nullptr) const;
};

// What a driver keeps clear of: a soldier meets the listed units by the
// shapes above; any other mover keeps off every listed unit's circle,
// soldiers' too (it waits for them rather than driving through).
int32 FindUnitInCircleFor(const GUnit& mover, const GCircle& circle, const GArray<int32>& units);
int32 FindUnitInRectFor(const GUnit& mover, const GOrientedRect& rect, const GArray<int32>& units);
