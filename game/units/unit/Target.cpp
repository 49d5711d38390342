/*
 * Holds what one order aims at and keeps it in step with the world. Each setter writes Type
 * together with the fields it is given and leaves the other fields as they were. Refresh then
 * recomputes Point from the unit aimed at, where there is one, and reports whether the order can
 * go on. Holders share a target through its count, and the last Release deletes it.
 */
#include "game/units/unit/Target.h"

#include <cmath>

#include "core/base/Logger.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

// StringParam and RefCount are missing from the list on purpose of the count rule: they take the
// class's initial values. A field added to the class must be added here too, or copies silently
// fall back to its default.
GTarget::GTarget(const GTarget& other)
    : Type(other.Type), UnitIdx(other.UnitIdx), SubUnitIdx(other.SubUnitIdx), Point(other.Point), Dir(other.Dir),
      TargetRange(other.TargetRange), Task(other.Task), GunnerType(other.GunnerType), Behavior(other.Behavior),
      MoveBackward(other.MoveBackward), PathIdx(other.PathIdx), PathNodeIdx(other.PathNodeIdx),
      NewMainGunner(other.NewMainGunner), UnitState(other.UnitState), MainAttackerGunner(other.MainAttackerGunner),
      BestPositionIdx(other.BestPositionIdx), BestStoredUnitIdx(other.BestStoredUnitIdx),
      GivenBySupplyUnit(other.GivenBySupplyUnit), PatrolTime(other.PatrolTime), Counter(other.Counter),
      AlternativePoint(other.AlternativePoint), UseAlternativePoint(other.UseAlternativePoint),
      MouseTarget(other.MouseTarget)
{
}

void GTarget::Release()
{
    if (RefCount <= 0)
        GLogger::Panic("GTarget released with no holder left");
    // The creator's reference counts as the first, so after one AddRef it takes two calls to get
    // here with 0. Nothing may touch the object after the delete.
    if (--RefCount == 0)
        delete this;
}

void GTarget::SetUnit(int32 unitIdx)
{
    // Point keeps its earlier value until Refresh reads the unit's position.
    Type = TARGET_TYPE_UNIT;
    UnitIdx = unitIdx;
}

void GTarget::SetPoint(const GPoint3& point)
{
    Type = TARGET_TYPE_POINT;
    Point = point;
}

void GTarget::SetGroundPoint(const GWorld& world, const GPoint2& point)
{
    Type = TARGET_TYPE_POINT;
    const float ground = world.GetGroundHeight(point.x, point.y);
    const float water = world.GetWaterHeight(point.x, point.y);
    // A map point's y becomes the world's z, with the height in between: map point (10, 20) over
    // ground 3 and water 5 gives (10, 5, 20).
    Point = GPoint3(point.x, ground > water ? ground : water, point.y);
}

void GTarget::SetPathPoint(int32 path, int32 node)
{
    // Only the path and node numbers are stored here; Point is not worked out from them.
    Type = TARGET_TYPE_POINT;
    PathIdx = path;
    PathNodeIdx = node;
}

void GTarget::SetPointAndDir(const GPoint3& point, float dir)
{
    Type = TARGET_TYPE_POINT_AND_DIR;
    Point = point;
    Dir = dir;
}

void GTarget::SetGroundPointAndDir(const GWorld& world, const GPoint2& point, float dir)
{
    Type = TARGET_TYPE_POINT_AND_DIR;
    Point = GPoint3(point.x, world.GetGroundHeight(point.x, point.y), point.y);
    Dir = dir;
}

void GTarget::SetDir(float dir)
{
    Type = TARGET_TYPE_DIR;
    Dir = dir;
}

bool GTarget::NeedsUnitContact() const
{
    if (Type != TARGET_TYPE_UNIT)
        return false;
    switch (Task)
    {
    case TARGET_TASK_MOVE:
    case TARGET_TASK_REPAIR:
    case TARGET_TASK_AMMO:
    case TARGET_TASK_MEDIC:
    case TARGET_TASK_EXECUTE_MODDING:
    case TARGET_TASK_DEACTIVATE:
        return true;
    default:
        return false;
    }
}

bool GTarget::IsEqual(const GTarget* other, bool ignoreTask) const
{
    if (other == nullptr || other->Type != Type)
        return false;
    // With ignoreTask two orders match on type and place alone. TargetRange, Counter, SubUnitIdx
    // and StringParam take no part in either comparison.
    if (!ignoreTask &&
        (Task != other->Task || MoveBackward != other->MoveBackward || PathIdx != other->PathIdx ||
         PathNodeIdx != other->PathNodeIdx || NewMainGunner != other->NewMainGunner ||
         GunnerType != other->GunnerType || Behavior != other->Behavior || UnitState != other->UnitState ||
         MainAttackerGunner != other->MainAttackerGunner || BestPositionIdx != other->BestPositionIdx ||
         BestStoredUnitIdx != other->BestStoredUnitIdx || GivenBySupplyUnit != other->GivenBySupplyUnit ||
         PatrolTime != other->PatrolTime))
        return false;
    switch (Type)
    {
    case TARGET_TYPE_UNIT:
        return UnitIdx == other->UnitIdx;
    case TARGET_TYPE_POINT:
        // Each axis is compared on its own: points 0.00005 apart in x still match, points 0.001
        // apart do not.
        return std::fabs(Point.x - other->Point.x) < 0.0001f && std::fabs(Point.y - other->Point.y) < 0.0001f &&
               std::fabs(Point.z - other->Point.z) < 0.0001f;
    default:
        return true;
    }
}

// The task is tested before the type, so cover and move-up or move-down orders skip the sight,
// smoke and Dying checks of ordinary unit orders. A plain point order ends once Counter is 0; the
// initial -1 lets it stand. A false result can come after Point or SubUnitIdx has already changed.
bool GTarget::Refresh(GWorld& world, int32 ownerIdx)
{
    GUnit* owner = world.GetUnit(ownerIdx);
    if (Task == TARGET_TASK_MOVE_TO_COVER)
    {
        // A cover point taken by anyone, of either side, or whose spot the
        // owner no longer fits ends the order. Units passing by do not
        // count: only those standing there keep the owner out.
        GUnit* cover = world.GetUnit(UnitIdx);
        if (cover == nullptr || !cover->GetPrototype()->IsCoverpoint())
            return false;
        // The cast relies on the IsCoverpoint test just above. An occupant of -1 means the spot is
        // free.
        if (static_cast<const GCoverpointUnit*>(cover)->OccupantUnitIdx != -1)
            return false;
        int32 blocker = -1;
        const GPoint3 spot = cover->GetPosition();
        if (owner != nullptr && !owner->IsPositionFree(GPoint2(spot.x, spot.z), blocker, false))
            return false;
    }
    else if (Task == TARGET_TASK_MOVE_UP || Task == TARGET_TASK_MOVE_DOWN)
    {
        GUnit* unit = world.GetUnit(UnitIdx);
        if (unit == nullptr)
            return false;
        // Read again on each call, so the point follows the unit as it moves.
        Point = unit->GetPosition();
    }
    else if (Type == TARGET_TYPE_UNIT)
    {
        GUnit* unit = world.GetUnit(UnitIdx);
        if (unit == nullptr || unit->Dying)
            return false;
        // Passengers are hidden while carried, so the unload orders must get past this test.
        if (unit->Hidden && Task != TARGET_TASK_UNLOAD && Task != TARGET_TASK_UNLOAD_AND_SELECT)
            return false;
        const bool building = unit->GetPrototype()->IsBuilding();
        // A unit the owner carries, named by an unload order, is hidden
        // and so seen by nobody: the order needs neither sight of it nor
        // clear air around it.
        const bool carried = (Task == TARGET_TASK_UNLOAD || Task == TARGET_TASK_UNLOAD_AND_SELECT) &&
                             owner != nullptr && unit->OwnerUnitIdx == ownerIdx;
        // A unit of no player (the map's own ferries) has no sight record
        // to ask.
        if (!building && !carried && owner != nullptr && owner->Player >= 0 && owner->Player < kPlayerCount)
        {
            // One of the three is enough: a unit out of sight stays a target while it is still
            // heard or on radar.
            const int32 player = owner->Player;
            if (!unit->SeenByPlayer[player] && !unit->IsHeardByPlayer(player) &&
                !unit->IsSpottedByRadarForPlayer(player))
                return false;
        }
        // Buildings are excused from the sight test above but not from this one.
        if (!carried && GetUnitLogic().IsPointInSmoke(unit->GetPosition()))
            return false;
        GUnit* sub = world.GetUnit(SubUnitIdx);
        // Losing the sub-unit does not end the order; it goes on against the main unit alone.
        if (sub == nullptr || sub->Dying)
            SubUnitIdx = -1;
        if (Task == TARGET_TASK_SWAP_EQUIPMENT && !unit->IsSupplyReady())
            return false;
        if (Task == TARGET_TASK_SUPPLY && unit->InTheAir)
            return false;
        const bool toCentre = building && (Task == TARGET_TASK_ASSAULT_BUILDING || Task == TARGET_TASK_GO_ABOARD ||
                                           Task == TARGET_TASK_MOVE);
        // For these three tasks a building is approached by its centre; other tasks on it, and
        // units of other kinds, use the plain position.
        Point = toCentre ? unit->GetCenterPosition() : unit->GetPosition();
    }
    else if (Type == TARGET_TYPE_POINT && Counter == 0)
        return false;

    // Tested before the clamp, so that a bad coordinate stops the program here rather than being
    // carried on into the map lookup.
    if (!std::isfinite(Point.x) || !std::isfinite(Point.y) || !std::isfinite(Point.z))
        GLogger::Panic("Target Point is not finite!");
    if (Task == TARGET_TASK_GO_ABOARD)
    {
        // Asked on every refresh, so a container that can no longer take the owner ends the order
        // while the owner is still on its way.
        GUnit* container = world.GetUnit(UnitIdx);
        if (container == nullptr || !container->CanStoreUnit(ownerIdx))
            return false;
    }
    // The 2D vector's y stands for the world's z. The height in Point.y is left alone.
    const GVector2 clamped = world.ClampToMap(GVector2(Point.x, Point.z));
    Point.x = clamped.x;
    Point.z = clamped.y;
    return true;
}
