// Line of sight: the sight line against the terrain, the doodads, the near
// units and the smoke; a unit seeing a unit; the projectile hit search; and
// the doodad cell index these walk.

#include <cmath>

#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
// One over 16: a doodad cell is 16 world units on a side, the same 16 that BuildDoodadHashChains
// divides by, so the two must change together.
constexpr float kCellScale = 0.0625f;
// Eyes are two thirds of two units above a position.
constexpr float kEyeHeight = 2.0f / 3.0f * 2.0f;
// Compared with a cosine: for a DirVector of length one, 0.38 opens the cone about 68 degrees to
// either side.
constexpr float kVisionCone = 0.38f;
constexpr float kBodyRaise = 0.5f;
constexpr float kBodyRadiusSq = 1.0f;

GVector3 Eye(const GPoint3& p) { return GVector3(p.x, p.y + kEyeHeight, p.z); }

// Height is left out, so sight ranges are measured flat on the map.
float GroundDistance(const GPoint3& a, const GPoint3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Needs a count of at least 1, as a count of 0 would give cell -1; the callers test columns and
// rows first.
int32 ClampCell(int32 cell, int32 count) { return cell < 0 ? 0 : (cell >= count ? count - 1 : cell); }

// The building test must come first, since only a building's prototype may be cast to
// GPBuildingUnit.
bool IsHangar(const GUnit& unit)
{
    const GPUnit* prototype = unit.GetPrototype();
    return prototype->IsBuilding() &&
           static_cast<const GPBuildingUnit*>(prototype)->BuildingType == BUILDINGTYPE_HANGAR;
}
} // namespace

// Builds one linked list of doodads per cell: DoodadCellHeads holds each cell's first entry in
// DoodadChains, and Next leads on until -1. A doodad gets an entry in each cell its box touches,
// so the lists must be built again when doodads or their bounds change.
void GGameLogic::BuildDoodadHashChains()
{
    const int32 columns = World.GetWidth() / 16;
    const int32 rows = World.GetHeight() / 16;
    // Cleared before the size test, so a map smaller than one cell leaves no stale lists; the
    // searches compare the head count with the grid and then pass over the doodads.
    DoodadCellHeads.Clear();
    DoodadChains.Clear();
    if (columns <= 0 || rows <= 0)
        return;
    DoodadCellHeads.Resize(columns * rows);
    for (int32 i = 0; i < columns * rows; ++i)
        DoodadCellHeads[i] = -1;
    const GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
    for (int32 d = doodads.FindNextUsed(-1); d >= 0; d = doodads.FindNextUsed(d))
    {
        GIModel* model = doodads[d].Model;
        if (model == nullptr)
            continue;
        GBox3 box;
        model->GetBounds(box);
        // Only the cells inside the map: a box over the border is cut.
        const int32 x0 = box.x0 < 0.0f ? 0 : int32(std::floor(box.x0 / 16.0f));
        const int32 z0 = box.z0 < 0.0f ? 0 : int32(std::floor(box.z0 / 16.0f));
        // The end cells are exclusive: a box from x 10 to 40 gives 0 and 3, so columns 0, 1 and 2,
        // while one ending at exactly 32 stops before column 2.
        const int32 x1 = box.x1 > float(World.GetWidth()) ? columns : int32(std::ceil(box.x1 / 16.0f));
        const int32 z1 = box.z1 > float(World.GetHeight()) ? rows : int32(std::ceil(box.z1 / 16.0f));
        // The tests against rows and columns are needed besides z1 and x1: a map 100 wide has 6
        // columns, yet a box ending at 99 rounds up to 7.
        for (int32 cz = z0; cz < z1 && cz < rows; ++cz)
            for (int32 cx = x0; cx < x1 && cx < columns; ++cx)
            {
                // The new entry goes in front and must take the old head before it is overwritten:
                // if the head is 7 and the new entry is number 8, its Next becomes 7 and the head
                // 8.
                int32& head = DoodadCellHeads[cz * columns + cx];
                DoodadChains.Add(GDoodadHashChain{d, head});
                head = DoodadChains.GetCount() - 1;
            }
    }
}

// True when nothing blocks the line from p1 to p2. The unit named by ignore, usually the one
// looked at, never blocks. If observer names no unit, the near units are not tested at all, but
// terrain, doodads and smoke still are.
bool GGameLogic::LineOfSight(int32 observer, int32 ignore, const GVector3& p1, const GVector3& p2,
                             bool onlyBuildings, bool smoke, bool strict) const
{
    if (HeightTree.SegmentBelowTerrain(p1, p2))
        return false;

    const int32 columns = World.GetWidth() / 16;
    const int32 rows = World.GetHeight() / 16;
    if (columns > 0 && rows > 0 && DoodadCellHeads.GetCount() == columns * rows)
    {
        const GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
        // Takes the whole rectangle of cells between both ends, not just those under the line:
        // from (20, 20) to (50, 40) these are columns 1 to 3 and rows 1 to 2. A doodad in several
        // of them may be tested more than once, which does not alter the result.
        const int32 ax = ClampCell(int32(p1.x * kCellScale), columns);
        const int32 az = ClampCell(int32(p1.z * kCellScale), rows);
        const int32 bx = ClampCell(int32(p2.x * kCellScale), columns);
        const int32 bz = ClampCell(int32(p2.z * kCellScale), rows);
        for (int32 cz = az < bz ? az : bz; cz <= (az < bz ? bz : az); ++cz)
            for (int32 cx = ax < bx ? ax : bx; cx <= (ax < bx ? bx : ax); ++cx)
                for (int32 e = DoodadCellHeads[cz * columns + cx]; e >= 0; e = DoodadChains[e].Next)
                {
                    const GWDoodad& doodad = doodads[DoodadChains[e].Doodad];
                    if (doodad.Collision && doodad.Model != nullptr && doodad.Model->HitsSegment(p1, p2))
                        return false;
                }
    }

    if (const GUnit* self = World.GetUnit(observer))
    {
        for (int32 index : self->NearUnits)
        {
            // The observer's carrier is left out too, or a carried unit's view could be blocked by
            // the unit it sits in.
            if (index == observer || index == self->OwnerUnitIdx || index == ignore)
                continue;
            const GUnit* unit = World.GetUnit(index);
            if (unit == nullptr)
                continue;
            // The reach refuses only what the model's own test refuses: most
            // near units are let go without reading their models, and first,
            // as the reach lies beside the model in the unit and the flags
            // below do not.
            if (unit->GetModelReach().RefusesSegment(p1, p2))
                continue;
            if (unit->Hidden || unit->GetModel() == nullptr || unit->Dying)
                continue;
            if (onlyBuildings && !unit->GetPrototype()->IsBuilding())
                continue;
            if (!unit->GetModel()->HitsSegment(p1, p2))
                continue;
            // Without strict, any model hit blocks; a hangar blocks in both modes, even when p2
            // lies inside it.
            if (!strict || IsHangar(*unit))
                return false;
            // A target inside the unit is not hidden by it.
            const float size = unit->GetPrototype()->UnitSize;
            const float dx = p2.x - unit->Pos.x;
            const float dy = p2.y - unit->Pos.y;
            const float dz = p2.z - unit->Pos.z;
            // With a UnitSize of 4, an end point 3 away from the unit's position is still visible
            // past it and one 5 away is not. The search then goes on, as another unit may block.
            if (dx * dx + dy * dy + dz * dz > size * size)
                return false;
        }
    }

    return !(smoke && Smokes.BlocksSegment(p1, p2));
}

bool GGameLogic::CanUnitSeeUnit(int32 observer, int32 target) const
{
    const GUnit* o = World.GetUnit(observer);
    const GUnit* t = World.GetUnit(target);
    if (o == nullptr || t == nullptr)
        return false;
    return CanUnitSeeUnitWithin(*o, *t, observer, target, o->GetSightRange(GetTargetVisibilityClass(o->Player, target)));
}

// The references must be the units at the two indexes, because the indexes are what LineOfSight
// uses to leave both out. A building with vision points sees and is seen through these, anything
// else through its position. Only buildings and smoke are asked to block here, besides terrain and
// doodads.
bool GGameLogic::CanUnitSeeUnitWithin(const GUnit& observerUnit, const GUnit& targetUnit, int32 observer,
                                      int32 target, float range) const
{
    const GUnit* o = &observerUnit;
    const GUnit* t = &targetUnit;
    if (range == 0.0f)
        return false;
    const bool oPoints = o->GetPrototype()->IsBuilding() && !o->VisionPoints.IsEmpty();
    const bool tPoints = t->GetPrototype()->IsBuilding() && !t->VisionPoints.IsEmpty();
    const float distance = GroundDistance(o->Pos, t->Pos);
    // From a vision point only within its view cone.
    auto inCone = [range](const GUnit::GVisionPoint& from, const GPoint3& to) {
        // Compares the dot product with d times the cosine, which avoids dividing by d. With
        // direction (0, 1), an offset of (3, 4) gives 1.9 < 4 and is inside; (4, 1) gives about
        // 1.57 against 1 and is outside. At distance 0 the test fails.
        const float dx = to.x - from.Pos.x;
        const float dz = to.z - from.Pos.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        return d < range && d * kVisionCone < from.DirVector.x * dx + from.DirVector.y * dz;
    };
    if (!oPoints && !tPoints)
        return distance < range && LineOfSight(observer, target, Eye(o->Pos), Eye(t->Pos), true, true, false);
    if (!oPoints)
    {
        // A cheap refusal before any sight line: with range 20 and points at most 5 from the
        // centre, a target centre 26 away has no point nearer than 21.
        if (!(distance < t->MaxVisionPointDistance + range))
            return false;
        // Range alone counts here: the directions of the target's points do not matter, as the
        // cone belongs to the one who looks.
        for (const GUnit::GVisionPoint& g : t->VisionPoints)
            if (GroundDistance(g.Pos, o->Pos) < range &&
                LineOfSight(observer, target, Eye(o->Pos), Eye(g.Pos), true, true, false))
                return true;
        return false;
    }
    if (!tPoints)
    {
        if (!(distance < o->MaxVisionPointDistance + range))
            return false;
        for (const GUnit::GVisionPoint& g : o->VisionPoints)
            if (inCone(g, t->Pos) && LineOfSight(observer, target, Eye(g.Pos), Eye(t->Pos), true, true, false))
                return true;
        return false;
    }
    if (!(distance < o->MaxVisionPointDistance + t->MaxVisionPointDistance + range))
        return false;
    // Each pair may cost a full sight line, so the cone goes first and the first clear pair ends
    // the search.
    for (const GUnit::GVisionPoint& a : o->VisionPoints)
        for (const GUnit::GVisionPoint& b : t->VisionPoints)
            if (inCone(a, b.Pos) && LineOfSight(observer, target, Eye(a.Pos), Eye(b.Pos), true, true, false))
                return true;
    return false;
}

// Returns the unit hit, the projectile's own index when a doodad stopped it, or -1 for no hit, a
// missing projectile or one outside the map. Use hit only when the result is not -1. Doodads are
// tested before units, and the first match in the near list is taken without comparing distances.
int32 GGameLogic::FindProjectileHitUnit(int32 shooter, int32 projectile, GVector3& hit) const
{
    const GUnit* p = World.GetUnit(projectile);
    if (p == nullptr)
        return -1;
    const GPoint3& pos = p->Pos;
    if (pos.x < 0.0f || pos.z < 0.0f || pos.x > float(World.GetWidth()) || pos.z > float(World.GetHeight()))
        return -1;

    const int32 columns = World.GetWidth() / 16;
    const int32 rows = World.GetHeight() / 16;
    if (columns > 0 && rows > 0 && DoodadCellHeads.GetCount() == columns * rows)
    {
        // Rounded to the nearest cell; near the far edges that is one past
        // the grid, so it is clamped to the last cell.
        const int32 cx = ClampCell(int32(std::floor(pos.x * kCellScale + 0.5f)), columns);
        const int32 cz = ClampCell(int32(std::floor(pos.z * kCellScale + 0.5f)), rows);
        const GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
        for (int32 e = DoodadCellHeads[cz * columns + cx]; e >= 0; e = DoodadChains[e].Next)
        {
            // Collision is not asked here, so a doodad that does not block sight can still stop a
            // projectile.
            GIModel* model = doodads[DoodadChains[e].Doodad].Model;
            if (model != nullptr && model->IntersectSegment(p->LastPos, pos, hit))
                return projectile;
        }
    }

    const GUnit* shooterUnit = World.GetUnit(shooter);
    for (int32 index : p->NearUnits)
    {
        // This test must stay ahead of the lookup below, whose result is used without a null
        // check.
        if (!GUnit::IsLiveUnhiddenUnit(World, index) || index == shooter || index == projectile)
            continue;
        const GUnit* unit = World.GetUnit(index);
        const GPUnit* prototype = unit->GetPrototype();
        if (prototype->IsCoverpoint() || prototype->IsBasePoint() || prototype->IsDock() || prototype->IsProjectile())
            continue;
        // Neither the shooter's carrier nor the units it carries can be hit by its shot.
        if ((shooterUnit != nullptr && index == shooterUnit->OwnerUnitIdx) || unit->OwnerUnitIdx == shooter)
            continue;
        // Tests the whole step since LastPos, so a fast projectile does not pass through a model
        // between two positions; the tests below look only at where it is now.
        if (unit->GetModel() != nullptr && unit->GetModel()->IntersectSegment(p->LastPos, pos, hit))
            return index;
        if (!prototype->IsBuilding())
        {
            // A ball of radius 1 round a point 0.5 above the unit also counts as a hit, with or
            // without a model. For a unit at height 10, a projectile 0.6 to the side at height
            // 11.2 gives 0.36 + 0.49 = 0.85 and hits.
            const float dx = pos.x - unit->Pos.x;
            const float dy = pos.y - (unit->Pos.y + kBodyRaise);
            const float dz = pos.z - unit->Pos.z;
            if (dx * dx + dy * dy + dz * dz < kBodyRadiusSq)
            {
                hit = pos;
                return index;
            }
        }
        else if (unit->GetModel() != nullptr && unit->GetModel()->ContainsPoint(pos))
        {
            // Reached when the step did not meet the building's model but ended inside it, so the
            // current position serves as the hit point.
            hit = pos;
            return index;
        }
    }
    return -1;
}
