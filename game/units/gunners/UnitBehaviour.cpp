// Automatic behaviour the order code calls: cover when attacked or
// attacking, a firing position within a gunner's reach, and the civilians'
// wandering and fleeing.
#include <bit>
#include <cfloat>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/Locations.h"
#include "game/world/base/RouteServices.h"
#include "game/world/state/Smokes.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// The location flag of meeting places for civilians.
constexpr uint8 kMeetingPlaceFlag = 4;
// The firing-position search: four rings, 36 directions 10 degrees apart
// (counted in 5-degree units by twos).
constexpr int32 kFiringRings = 4;
constexpr int32 kFiringDirections = 36;
// Directions are counted in steps of this angle times two, so direction 9 is 18 * 5 = 90 degrees.
constexpr float kFiveDegrees = 3.14159265f / 36.0f;


// The unit fits at the point: its circle clear of the obstacles of its
// mask and of the listed units other than itself and the one left out.
bool FitsAt(const GUnit& unit, const GPoint3& point, const GArray<int32>& near, int32 leftOut)
{
    // UnitSize acts as a diameter, so half of it is the radius. Only x and z matter, and the
    // height of the point plays no part in the test.
    const GCircle circle(GVector2(point.x, point.z), unit.GetPrototype()->UnitSize * 0.5f);
    if (GetRouteServices(unit.GetWorld()).IsCircleBlocked(circle, unit.MovementMask))
        return false;
    GArray<int32> blockers;
    // The unit must not block itself, because it may already overlap the point it is tested at.
    // Passing -1 as the one left out drops no further unit.
    for (int32 idx : near)
        if (idx != unit.WorldIdx && idx != leftOut)
            blockers.Add(idx);
    return FindUnitInCircle(unit.GetWorld(), circle, blockers, unit.GetPrototype()->IsInfantry()) < 0;
}

// The static_cast relies on a cover-point prototype belonging only to a GCoverpointUnit. Null and
// other units both give null, so callers need a single check.
const GCoverpointUnit* AsCoverPoint(const GUnit* unit)
{
    return unit != nullptr && unit->GetPrototype()->IsCoverpoint() ? static_cast<const GCoverpointUnit*>(unit)
                                                                   : nullptr;
}

// How far a holding unit may look for cover: half for a person's units.
float HoldRange(const GUnit& unit)
{
    float range = GetGameVariables().CoverSearchingRangeInHoldmove;
    const int32 player = unit.Player;
    // The player number is checked against its range before it is used to look up the player.
    // Units with a number outside it keep the full range.
    if (player >= 0 && player < kPlayerCount && unit.GetWorld().GetPlayer(player).ControllerType == CONTROLLER_HUMAN)
        range *= 0.5f;
    return range;
}

// The multiplication after the xor makes the result depend on the order of the values, not just on
// their set. Unsigned overflow wraps, which is well defined.
void Fold(uint32& h, uint32 value)
{
    h ^= value;
    h *= 16777619u;
}
} // namespace

// --- Cover -------------------------------------------------------------------------------

void GUnit::ChooseCover(int32& targetIdx, GTargetTask& task, GGunnerType gunnerType, int32& gunner) const
{
    // The three reference parameters come in as the attack being planned and are rewritten only
    // when a cover is picked. On every early return the caller's attack stands unchanged.
    const GUnit* target = World.GetUnit(targetIdx);
    const int32 assumed = ChooseGunnerForTarget(gunnerType, TARGET_TYPE_UNIT, targetIdx);
    // A cover counts only if the gunner chosen for this target could fire at it from there. With
    // no target or no gunner, this is false for every cover.
    auto protects = [&](const GCoverpointUnit& cover) {
        return target != nullptr && assumed >= 0 && cover.CanFireFromCover(targetIdx, WorldIdx, assumed);
    };
    // The cover the unit holds comes first, then the one it is already walking to. If that cover
    // still serves against the target it is kept, so the unit doesn't switch to another just
    // because it is nearer.
    const GCoverpointUnit* current = AsCoverPoint(World.GetUnit(CoverUnitIdx));
    if (current == nullptr && CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_MOVE_TO_COVER)
        current = AsCoverPoint(World.GetUnit(CurrentTarget->UnitIdx));
    if (current != nullptr && protects(*current))
        return;
    if (target == nullptr)
        return;

    const bool holding = Behavior == UNIT_BEHAVIOR_HOLDMOVE;
    const float hold = HoldRange(*this);
    // All distances here are squared, which keeps their order and needs no square root.
    const float ownToTarget = (Pos - target->Pos).LengthSquared();
    int32 best = -1;
    float bestDistance = FLT_MAX;
    for (int32 idx : NearUnits)
    {
        const GCoverpointUnit* cover = AsCoverPoint(World.GetUnit(idx));
        if (cover == nullptr || !cover->IsFreeFor(WorldIdx) || !cover->CanApply(WorldIdx))
            continue;
        const float d2 = (cover->Pos - Pos).LengthSquared();
        if (holding && d2 > hold * hold)
            continue;
        // Cover farther from the target than the unit is now is refused, so taking cover doesn't
        // mean backing away. With the unit 50 from the target, a cover 60 from it fails, as 3600 >
        // 2500.
        if ((cover->Pos - target->Pos).LengthSquared() > ownToTarget)
            continue;
        // The cover point is itself a unit standing at the tested spot, so its own index is left
        // out. Otherwise it could block its own place.
        if (!FitsAt(*this, cover->Pos, NearUnits, idx) || !protects(*cover))
            continue;
        if (d2 < bestDistance)
        {
            best = idx;
            bestDistance = d2;
        }
    }
    if (best >= 0 && best != CoverUnitIdx)
    {
        // The lambda above reads targetIdx by reference, so it may be overwritten only after the
        // loop. Writing it inside would test later covers against a cover instead of the enemy.
        targetIdx = best;
        task = TARGET_TASK_MOVE_TO_COVER;
        gunner = -1;
    }
}

// Returns true both when the present cover already shields against the attacker and when a new
// order was given. Unlike ChooseCover, it asks only for protection from the attacker's position,
// not for a shot at it, and doesn't mind moving farther away.
bool GUnit::SearchCover()
{
    const GUnit* attacker = World.GetUnit(LastAttackerUnitIdx);
    if (attacker == nullptr || attacker->Dying || attacker->Abandoned || !Prototype->IsInfantry() ||
        !EnableSearchCover || OwnerUnitIdx >= 0)
        return false;
    if (const GCoverpointUnit* cover = AsCoverPoint(World.GetUnit(CoverUnitIdx));
        cover != nullptr && cover->IsInProtectedArc(attacker->Pos))
        return true;
    const bool holding = Behavior == UNIT_BEHAVIOR_HOLDMOVE;
    const float hold = HoldRange(*this);
    int32 best = -1;
    float bestDistance = FLT_MAX;
    for (int32 idx : NearUnits)
    {
        const GCoverpointUnit* cover = AsCoverPoint(World.GetUnit(idx));
        if (cover == nullptr || !cover->IsFreeFor(WorldIdx) || !cover->CanApply(WorldIdx))
            continue;
        const float d2 = (cover->Pos - Pos).LengthSquared();
        // The distance limit applies to holding units alone; others may take any fitting cover in
        // NearUnits.
        if ((holding && d2 > hold * hold) || !FitsAt(*this, cover->Pos, NearUnits, idx) ||
            !cover->IsInProtectedArc(attacker->Pos))
            continue;
        if (d2 < bestDistance)
        {
            best = idx;
            bestDistance = d2;
        }
    }
    if (best < 0)
        return false;
    GTarget* order = new GTarget(TARGET_TASK_MOVE_TO_COVER);
    order->SetUnit(best);
    order->Point = World.GetUnit(best)->Pos;
    ApplyTarget(order);
    // This gives up the function's own reference, so the order must not be used after it.
    order->Release();
    return true;
}

// --- Firing positions -------------------------------------------------------------------

uint32 GUnit::HashBlockingState() const
{
    // Everything a candidate's test reads besides the unit and its target:
    // the near units' shapes, the obstacles' changes and the smoke.
    uint32 h = 2166136261u;
    // The result depends on the order of NearUnits too. The same units listed differently give
    // another hash, which costs a new search but never a stale answer.
    Fold(h, World.GetBlockingRevision());
    for (int32 idx : NearUnits)
    {
        const GUnit* unit = World.GetUnit(idx);
        Fold(h, uint32(idx));
        if (unit == nullptr)
            continue;
        // The exact bits are folded, so even the smallest move or turn changes the input.
        Fold(h, std::bit_cast<uint32>(unit->Pos.x));
        Fold(h, std::bit_cast<uint32>(unit->Pos.y));
        Fold(h, std::bit_cast<uint32>(unit->Pos.z));
        Fold(h, std::bit_cast<uint32>(unit->Dir));
        // Three flags share one word: hidden in bit 0, dying in bit 1, having a model in bit 2. A
        // hidden, living unit with a model gives 1 + 4 = 5.
        Fold(h, uint32(unit->Hidden) | uint32(unit->Dying) << 1 | uint32(unit->GetModel() != nullptr) << 2);
    }
    if (const GSmokeList* smokes = GetUnitLogic().GetSmokes())
    {
        const GHeap<GSmokeCloud>& clouds = smokes->GetClouds();
        for (int32 i = clouds.FindNextUsed(-1); i >= 0; i = clouds.FindNextUsed(i))
        {
            const GSmokeCloud& cloud = clouds[i];
            Fold(h, uint32(i));
            // Smoke that drifts, grows or thins changes these values, and so forces the line of
            // fire to be tested again.
            for (float value : {cloud.X, cloud.Z, cloud.Radius, cloud.Top})
                Fold(h, std::bit_cast<uint32>(value));
        }
    }
    return h;
}

// Tries up to 4 * 36 = 144 points around the order's point and keeps the one nearest to the unit
// itself, not to the target. When nothing fits it returns false and leaves best untouched.
bool GUnit::SearchFiringPosition(const GTarget& order, int32 gunnerIdx, GPoint3& best)
{
    const GGunner& gunner = *Gunners[gunnerIdx];
    const float minRange = GetGunnerMinRange(gunnerIdx);
    const float maxRange = GetGunnerMaxRange(gunnerIdx);
    // Four rings have three gaps, so the first lies at the minimum range and the last at the
    // maximum. Ranges of 10 and 40 give a step of 10 and rings at 10, 20, 30 and 40.
    const float step = (maxRange - minRange) / 3.0f;
    const bool unitTarget = order.Type == TARGET_TYPE_UNIT && World.GetUnit(order.UnitIdx) != nullptr;
    bool found = false;
    float bestDistance = FLT_MAX;
    for (int32 ring = 0; ring < kFiringRings; ++ring)
    {
        const float r = minRange + step * float(ring);
        for (int32 k = 0; k < kFiringDirections; ++k)
        {
            // Angles start at the positive z axis: k = 0 points along z, and k = 9, at 90 degrees,
            // along x.
            const float angle = float(2 * k) * kFiveDegrees;
            const float x = order.Point.x + GMath::Sin(angle) * r;
            const float z = order.Point.z + GMath::Cos(angle) * r;
            const GPoint3 candidate(x, World.GetGroundHeight(x, z), z);
            if (!FitsAt(*this, candidate, NearUnits, -1))
                continue;
            const bool fires = unitTarget ? gunner.CanHitUnitAt(order.UnitIdx, &candidate)
                                          : gunner.CanHitTargetPos(order.Point.x, order.Point.y, order.Point.z,
                                                                   &candidate);
            if (!fires)
                continue;
            const float d2 = (candidate - Pos).LengthSquared();
            // The strict comparison keeps the earlier point on a tie, which is the one on the
            // inner ring or with the smaller angle.
            if (d2 < bestDistance)
            {
                bestDistance = d2;
                best = candidate;
                found = true;
            }
        }
    }
    return found;
}

void GUnit::FindFiringPosition()
{
    GTarget* order = CurrentTarget;
    if (order == nullptr)
        return;
    const int32 g = order->MainAttackerGunner;
    if (g < 0 || g >= Gunners.GetCount())
        return;
    // This has to come before the hash and the search, as both read NearUnits.
    RefreshNearUnits(Prototype->Sight);
    const int32 targetIdx = order->Type == TARGET_TYPE_UNIT ? order->UnitIdx : -1;
    // A unit target is aimed at where it stands now.
    const GUnit* targetUnit = World.GetUnit(targetIdx);
    const GPoint3 targetUnitPos = targetUnit != nullptr ? targetUnit->Pos : GPoint3(0.0f, 0.0f, 0.0f);
    uint32 blocking = HashBlockingState();
    // The cache key holds the order's point but not where the target unit stands, so its position
    // goes into the hash. A moving target thus causes a new search.
    for (float value : {targetUnitPos.x, targetUnitPos.y, targetUnitPos.z})
        Fold(blocking, std::bit_cast<uint32>(value));
    GFiringPositionCache& cache = FiringPositionCache;
    const bool same = cache.Valid && cache.UnitPos == Pos && cache.TargetPos == order->Point &&
                      cache.TargetIdx == targetIdx && cache.Gunner == g && cache.Blocking == blocking;
    if (!same)
    {
        cache.Valid = true;
        cache.UnitPos = Pos;
        cache.TargetPos = order->Point;
        cache.TargetIdx = targetIdx;
        cache.Gunner = g;
        cache.Blocking = blocking;
        // A failed search is remembered as well, so a unit with no position doesn't repeat all the
        // tests while nothing changes.
        cache.Found = SearchFiringPosition(*order, g, cache.Result);
    }
    if (!cache.Found)
        return;
    // The firing position is stored beside the order's own point, which remains the thing to
    // attack. The order is updated even if the unit can't move; only the driver's part depends on
    // that.
    order->UseAlternativePoint = true;
    order->AlternativePoint = cache.Result;
    order->TargetRange = TARGET_RANGE_TOOFAR;
    if (GDriver* driver = GetActiveDriver(); driver != nullptr && CanMoveInState() && !Hidden)
        driver->SetTarget(order);
}

// --- Civilians ------------------------------------------------------------------------------

void GUnit::RefreshCivilian()
{
    const bool militia = Prototype->UnitType == UNITTYPE_MILITIA;
    auto walkTo = [&](const GPoint2& point, int32 unitIdx, const float* facing, GUnitState stance,
                      GCivilState state) {
        GTarget* order = new GTarget(TARGET_TASK_MOVE);
        if (facing != nullptr)
            order->SetGroundPointAndDir(World, point, *facing);
        else
            order->SetGroundPoint(World, point);
        if (unitIdx >= 0)
            order->UnitIdx = unitIdx;
        // The index is copied before the order is assigned, because assigning may remove this
        // unit. Stance and civil state are written only if the slot still holds it.
        const int32 self = WorldIdx;
        AssignTarget(order, false);
        order->Release();
        if (World.GetUnit(self) != this)
            return;
        ChangeUnitState(stance, false);
        CivilState = state;
    };
    auto sourcePoints = [&](auto&& visit) {
        for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        {
            const GUnit* unit = World.GetUnit(i);
            const auto* kind = unit != nullptr ? dynamic_cast<const GPBasePointUnit*>(unit->GetPrototype()) : nullptr;
            if (kind != nullptr && kind->Type == BASEPOINTTYPE_SOURCEPOINT)
                visit(*unit);
        }
    };

    // A civilian already running is left alone here, so it isn't given a new order on every call.
    // It then falls through to the next check, which returns because its state isn't waiting.
    if (IsAttacked && CivilState != CIVILSTATE_RUNNING_TO_ESCAPE)
    {
        if (militia)
        {
            StepAwayFromAttacker();
            return;
        }
        const GUnit* nearest = nullptr;
        float bestDistance = FLT_MAX;
        sourcePoints([&](const GUnit& point) {
            const float d2 = (point.Pos - Pos).LengthSquared();
            if (d2 < bestDistance)
            {
                bestDistance = d2;
                nearest = &point;
            }
        });
        if (nearest != nullptr)
            walkTo(GPoint2(nearest->Pos.x, nearest->Pos.z), nearest->WorldIdx, nullptr, UNITSTATE_NORMAL,
                   CIVILSTATE_RUNNING_TO_ESCAPE);
        // Returning even without a source point keeps an attacked civilian from starting a stroll.
        return;
    }
    if (CurrentTarget != nullptr || CivilState != CIVILSTATE_WAITING)
        return;
    // The counter is in calls of this method: at 3, three calls only count down and the fourth
    // picks a destination.
    if (CivilWaitingCounter > 0)
    {
        --CivilWaitingCounter;
        return;
    }

    const float draw = World.RandomFloat(1.0f);
    // A draw of 0.5 leads to a meeting place, 0.15 to a source point. Militia never take the
    // second way, whatever they draw.
    if (draw > 0.2f || militia)
    {
        const float reach = GetGameVariables().MaxCivilMeetingLocationDistance;
        int32 chosen = -1;
        float bestWeight = FLT_MAX;
        for (int32 i = World.Locations.FindNextUsed(-1); i >= 0; i = World.Locations.FindNextUsed(i))
        {
            const GWLocation& place = World.Locations[i];
            // The place the unit already stands in is skipped, so a walk leads somewhere else.
            if ((place.Kind & kMeetingPlaceFlag) == 0 || GLocationRecords::ContainsPoint(place, Pos.x, Pos.z))
                continue;
            const float dx = Pos.x - place.Centre[0], dz = Pos.z - place.Centre[1];
            const float d2 = dx * dx + Pos.y * Pos.y + dz * dz;
            if (d2 > reach * reach)
                continue;
            // The random factor scales the distance and may turn it negative, so the nearest place
            // doesn't always win. With a factor of -1 for both, squared distances of 100 and 400
            // give -100 and -400, and the farther one is chosen.
            const float weight = d2 * World.RandomFloatSigned(2.0f);
            if (weight < bestWeight)
            {
                bestWeight = weight;
                chosen = i;
            }
        }
        if (chosen >= 0)
        {
            const GWLocation& place = World.Locations[chosen];
            const GPoint2 point =
                GLocationRecords::GetRandomPoint(place, [this]() { return int32(World.Random(0x8000)); });
            // The unit ends up facing the middle of the place. GPoint2 keeps the world's z in its
            // y, and x goes first so that the angle counts from the z axis.
            const float facing = GMath::Atan2(place.Centre[0] - point.x, place.Centre[1] - point.y);
            walkTo(point, -1, &facing, UNITSTATE_WALK, CIVILSTATE_WALKING_TO_POINT);
        }
        // If no place was found the state is still waiting and the counter zero, so the next call
        // draws again.
        return;
    }
    const GUnit* chosen = nullptr;
    float bestWeight = FLT_MAX;
    sourcePoints([&](const GUnit& point) {
        // Here the random part is added, so it only decides between points almost equally far.
        // Squared distances of 900 and 905 may swap, while 900 and 2500 don't.
        const float weight = (point.Pos - Pos).LengthSquared() + World.RandomFloatSigned(10.0f);
        if (weight < bestWeight)
        {
            bestWeight = weight;
            chosen = &point;
        }
    });
    if (chosen != nullptr)
        walkTo(GPoint2(chosen->Pos.x, chosen->Pos.z), chosen->WorldIdx, nullptr, UNITSTATE_WALK,
               CIVILSTATE_WALKING_TO_ESCAPE);
}
