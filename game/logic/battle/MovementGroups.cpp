// Movement groups: units given one move order travel at the slowest
// member's speed, each keeping its place relative to the group's goal.
// Groups live in the game logic's heap; units name them by index and
// groups name units by world index, so either side may go first and the
// other is checked at each use.

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

namespace
{
// Forms movement groups, keeps their speed, lead and biggest unit up to date, and saves, loads,
// mends and hashes them. A unit group is filled first with members, centre and lead;
// CreateMovementGroup then takes its units out of their old groups and enrols those that qualify
// in a new one. Membership is recorded twice, in the group's member list and in the unit's
// MovementGroup index, so a change must touch both. UpdateUnitMovementGroup takes a single unit
// out, and MendMovementGroups settles any disagreement between the two records.
constexpr const char* kMovementGroupsSource = "game/logic/battle/MovementGroups.cpp";

enum GMoverCategory
{
    kCategoryGround,
    kCategoryAir,
    kCategoryWater,
};

// Aircraft are tested first, so a prototype that is both aircraft and boat counts as air; whatever
// is neither, infantry included, counts as ground.
GMoverCategory CategoryOf(const GPUnit& prototype)
{
    if (prototype.IsAircraft())
        return kCategoryAir;
    if (prototype.IsBoat())
        return kCategoryWater;
    return kCategoryGround;
}

// Infantry walk at their first stance's speed; vehicles at the top speed of
// the driver that moves them (the braking one first), 0 without one.
float MemberSpeed(const GUnit& unit)
{
    const GPUnit& prototype = *unit.GetPrototype();
    if (prototype.IsInfantry())
        return FirstMovementEntrySpeed(prototype);
    if (const GDriver* braking = unit.GetDriver(unit.DeceleraterDriver))
        return braking->GetMaxSpeed();
    if (const GDriver* driver = unit.GetActiveDriver())
        return driver->GetMaxSpeed();
    return 0.0f;
}

float DistanceSq(const GVector2& a, const GVector2& b)
{
    const float dx = a.x - b.x;
    const float dz = a.y - b.y;
    return dx * dx + dz * dz;
}

// Projects onto the map plane: the y of the returned vector is the world's z. DistanceSq and the
// group points follow the same convention.
GVector2 Ground(const GUnit& unit)
{
    return GVector2(unit.Pos.x, unit.Pos.z);
}

// Units that drive themselves, carried by nobody; artillery stays put.
bool IsGroupable(const GUnit& unit)
{
    return unit.ActiveDriver >= 0 && unit.OwnerUnitIdx == -1 &&
           unit.GetPrototype()->UnitType != UNITTYPE_ARTILLERY;
}

bool IsFiniteValue(float value)
{
    return std::isfinite(value);
}
} // namespace

// Gives 0 when the animation is missing, is not a walker's, or lists no states.
// UpdateMovementGroupSlowestMoveSpeed takes that 0 as no speed at all.
float FirstMovementEntrySpeed(const GPUnit& prototype)
{
    const auto* animation = dynamic_cast<const GPWalkerAnimation*>(prototype.Animation);
    return animation != nullptr && animation->StateProperties.GetCount() > 0
               ? animation->StateProperties[0].MoveSpeed
               : 0.0f;
}

// --- Accessors ----------------------------------------------------------------

GMovementGroup& GGameLogic::MutableMovementGroup(int32 g)
{
    // A bad index is fatal here. Callers that may hold a stale index, such as
    // GetMovementGroupMoveSpeed, test it themselves and answer with a default.
    if (!MovementGroups.IsValidIndex(g))
    {
        G_LOG_LOCATION(kMovementGroupsSource, "GGameLogic::GetMovementGroup");
        GLogger::Panic("Invalid movement group %d", g);
    }
    return MovementGroups[g];
}

GUnit* GGameLogic::GetMovementGroupUnit(int32 worldIdx) const
{
    return World.GetUnit(worldIdx);
}

const GMovementGroup& GGameLogic::GetMovementGroup(int32 g) const
{
    // The const is cast away only to share the index check; nothing is changed through it.
    return const_cast<GGameLogic*>(this)->MutableMovementGroup(g);
}

GVector2 GGameLogic::GetMovementGroupUnitFormationVect(int32 worldIdx) const
{
    const GUnit* unit = World.GetUnit(worldIdx);
    if (unit == nullptr)
    {
        G_LOG_LOCATION(kMovementGroupsSource, "GGameLogic::GetMovementGroupUnitFormationVect");
        GLogger::Panic("unit not exists with:%d WorldIdx", worldIdx);
    }
    // A unit without a valid group has no offset. The same zero comes back below when the group
    // does not list the unit.
    if (!MovementGroups.IsValidIndex(unit->MovementGroup))
        return GVector2(0.0f, 0.0f);
    for (const GMovementGroupUnitProp& member : MovementGroups[unit->MovementGroup].Members)
        if (int32(member.Unit) == worldIdx)
            return member.FormationOffset;
    return GVector2(0.0f, 0.0f);
}

int32 GGameLogic::GetMovementGroupFormationType(int32 g) const
{
    // Gives the type all members share, or -1 when they differ or the group is empty. A member
    // whose unit is gone counts as type -1, so types 2, 2 and a missing unit give -1.
    const GMovementGroup& group = GetMovementGroup(g);
    int32 type = -1;
    bool first = true;
    for (const GMovementGroupUnitProp& member : group.Members)
    {
        const GUnit* unit = World.GetUnit(int32(member.Unit));
        const int32 own = unit != nullptr ? unit->FormationType : -1;
        if (first)
            type = own;
        else if (own != type)
            return -1;
        first = false;
    }
    return type;
}

float GGameLogic::GetMovementGroupFormationDir(int32 g) const
{
    return GetMovementGroup(g).FormationDir;
}

void GGameLogic::SetMovementGroupFormationDir(int32 g, float dir)
{
    MutableMovementGroup(g).FormationDir = dir;
}

float GGameLogic::GetMovementGroupMoveSpeed(const GUnit& unit) const
{
    return MovementGroups.IsValidIndex(unit.MovementGroup) ? MovementGroups[unit.MovementGroup].MoveSpeed
                                                           : 0.0f;
}

int32 GGameLogic::GetMovementGroupLeadUnit(int32 g) const
{
    // A negative index means no group and is answered with -1; any other invalid index still
    // panics in GetMovementGroup.
    if (g < 0)
        return -1;
    const int32 lead = GetMovementGroup(g).LeadUnit;
    // The stored index may outlast its unit, so it is checked against the world at each call.
    return World.GetUnit(lead) != nullptr ? lead : -1;
}

int32 GGameLogic::GetMovementGroupBiggestUnit(int32 g) const
{
    if (g < 0)
        return -1;
    const int32 biggest = GetMovementGroup(g).BiggestUnit;
    return World.GetUnit(biggest) != nullptr ? biggest : -1;
}

// --- Group rules --------------------------------------------------------------

void GGameLogic::SetMovementGroupBiggestUnit(int32 g)
{
    GMovementGroup& group = MutableMovementGroup(g);
    group.BiggestUnit = -1;
    float biggest = 0.0f;
    for (const GMovementGroupUnitProp& member : group.Members)
    {
        const GUnit* unit = World.GetUnit(int32(member.Unit));
        if (unit == nullptr)
            continue;
        const float size = unit->GetPrototype()->UnitSize;
        // The index test lets the first live unit in whatever its size. After that only a strictly
        // larger one replaces it, so sizes 2, 3, 3 pick the second member.
        if (group.BiggestUnit < 0 || size > biggest)
        {
            group.BiggestUnit = int32(member.Unit);
            biggest = size;
        }
    }
}

// Picks the lead among the members as large as the biggest unit, so SetMovementGroupBiggestUnit
// must have run first. The highest DemolishType wins; on a tie the unit nearest the point wins if
// usePoint is set, otherwise the earlier member stays.
void GGameLogic::SetMovementGroupLeadUnit(int32 g, bool usePoint, float x, float z)
{
    GMovementGroup& group = MutableMovementGroup(g);
    group.LeadUnit = -1;
    const GUnit* biggest = World.GetUnit(group.BiggestUnit);
    if (biggest == nullptr)
        return;
    const float size = biggest->GetPrototype()->UnitSize;
    const GVector2 point(x, z);
    bool mixed = false;
    int32 category = -1;
    int32 bestDemolish = 0;
    float bestDistance = 0.0f;
    for (const GMovementGroupUnitProp& member : group.Members)
    {
        const GUnit* unit = World.GetUnit(int32(member.Unit));
        if (unit == nullptr)
            continue;
        const GPUnit& prototype = *unit->GetPrototype();
        const int32 own = CategoryOf(prototype);
        // Comparing with the previous live member is enough, since a mixed list must change
        // category somewhere. It is done before the size filter, so a small member of another
        // category also counts.
        mixed = mixed || (category >= 0 && own != category);
        category = own;
        if (prototype.UnitSize != size)
            continue;
        const int32 demolish = int32(prototype.DemolishType);
        const float distance = DistanceSq(Ground(*unit), point);
        // Say equal-sized members have types 1, 2, 2 at squared distances 4, 100, 25. The second
        // beats the first by type although it is farther, and the third beats the second by
        // distance if usePoint is set.
        const bool better = group.LeadUnit < 0 || demolish > bestDemolish ||
                            (demolish == bestDemolish && usePoint && distance < bestDistance);
        if (better)
        {
            group.LeadUnit = int32(member.Unit);
            bestDemolish = demolish;
            bestDistance = distance;
        }
    }
    // Air, water and ground movers keep no common lead.
    if (mixed)
        group.LeadUnit = -1;
}

void GGameLogic::UpdateMovementGroupSlowestMoveSpeed(int32 g)
{
    GMovementGroup& group = MutableMovementGroup(g);
    float slowest = 0.0f;
    for (const GMovementGroupUnitProp& member : group.Members)
        if (const GUnit* unit = World.GetUnit(int32(member.Unit)))
        {
            const float speed = MemberSpeed(*unit);
            // Zero stands for no speed, both for a member without a driver and for a minimum not
            // yet found. Speeds 0, 5, 3 give 3; if all are zero the group's speed is 0.
            if (speed != 0.0f && (slowest == 0.0f || speed < slowest))
                slowest = speed;
        }
    group.MoveSpeed = slowest;
}

// Only frees the slot. Units that still name the group must be cleared by the caller, or they
// would point into whatever group takes the slot next.
void GGameLogic::RemoveMovementGroup(int32 g)
{
    MovementGroups.Remove(g);
}

// Takes one unit out of its group. A group left with fewer than two members is dissolved and its
// last member asks for a new route; a larger one has its speed, biggest unit and lead worked out
// again.
void GGameLogic::UpdateUnitMovementGroup(GUnit& unit)
{
    const int32 g = unit.MovementGroup;
    if (!MovementGroups.IsValidIndex(g))
    {
        unit.MovementGroup = -1;
        return;
    }
    GMovementGroup& group = MovementGroups[g];
    // Noted before the removal, because the recomputation below overwrites both fields.
    const bool wasBiggest = group.BiggestUnit == unit.WorldIdx;
    const bool wasLead = group.LeadUnit == unit.WorldIdx;
    for (int32 i = 0; i < group.Members.GetCount(); ++i)
        if (int32(group.Members[i].Unit) == unit.WorldIdx)
        {
            group.Members.Remove(i);
            break;
        }
    unit.MovementGroup = -1;

    if (group.Members.GetCount() < 2)
    {
        // The last member's index must be read before the group is freed along with its list.
        const int32 last = group.Members.GetCount() == 1 ? int32(group.Members[0].Unit) : -1;
        RemoveMovementGroup(g);
        if (GUnit* member = World.GetUnit(last))
        {
            member->MovementGroup = -1;
            member->RequestNewRoute();
        }
        return;
    }
    UpdateMovementGroupSlowestMoveSpeed(g);
    SetMovementGroupBiggestUnit(g);
    // A group that had no lead stays without one. If the departing unit was the lead, its index is
    // still stored here, so a successor is chosen; no goal point is known by now, so ties go to
    // the earlier member.
    if (group.LeadUnit >= 0)
        SetMovementGroupLeadUnit(g, false, 0.0f, 0.0f);

    const GPUnit& own = *unit.GetPrototype();
    const GUnit* lead = World.GetUnit(group.LeadUnit);
    const GUnit* biggest = World.GetUnit(group.BiggestUnit);
    // A successor with the same DemolishType does not count as a change, and neither does a new
    // biggest unit of the same size below. The remaining members then keep their routes.
    const bool leadChanged =
        wasLead && (lead == nullptr || lead->GetPrototype()->DemolishType != own.DemolishType);
    const bool sizeChanged =
        wasBiggest && (biggest == nullptr || biggest->GetPrototype()->UnitSize != own.UnitSize);
    if (leadChanged || sizeChanged)
    {
        // A route may ask for a new group; walk a copy of the indices.
        GArray<int32> members;
        for (const GMovementGroupUnitProp& member : group.Members)
            members.Add(int32(member.Unit));
        for (int32 index : members)
            if (GUnit* member = World.GetUnit(index))
                member->RequestNewRoute();
    }
}

// Returns the new group's index, or -1 when fewer than two units end up in it. The unit group's
// Point must already hold its centre, while x and z are the goal; its Radius is set here as a
// second result. Every unit named leaves its old group, even if it does not qualify for the new
// one.
int32 GGameLogic::CreateMovementGroup(GUnitGroup& group, bool withPoint, float x, float z)
{
    group.Radius = 0.0f;
    if (group.Members.GetCount() == 0)
        return -1;
    if (group.Members.GetCount() == 1)
    {
        if (GUnit* unit = World.GetUnit(group.Members[0]))
            UpdateUnitMovementGroup(*unit);
        return -1;
    }

    // Members formed up alike keep their layout; a line also its heading.
    const GUnit* first = World.GetUnit(group.Members[0]);
    const int32 type = first != nullptr ? first->FormationType : -1;
    float rememberedDir = 0.0f;
    // Read while the old group still exists: taking the units out below dissolves it, and its
    // heading would go with it.
    if (type == FORMATION_LINE && MovementGroups.IsValidIndex(first->MovementGroup))
        rememberedDir = MovementGroups[first->MovementGroup].FormationDir;
    // The first unit's type is the yardstick. A missing unit, a different type or no formation at
    // all makes the layout not shared.
    bool shared = type != -1;
    for (int32 index : group.Members)
    {
        const GUnit* unit = World.GetUnit(index);
        shared = shared && unit != nullptr && unit->FormationType == type;
    }

    // Done before the new group is made, so no unit is listed in two groups and those turned away
    // below end up with none.
    for (int32 index : group.Members)
        if (GUnit* unit = World.GetUnit(index))
            UpdateUnitMovementGroup(*unit);

    const int32 g = MovementGroups.Add();
    const GVector2 point(x, z);
    if (withPoint && !shared)
    {
        // The goal counts as inside when it is nearer the centre than the farthest member. With
        // that member 5 away and the goal 3 away, 25 > 9 holds; with the goal 8 away, 25 > 64 does
        // not.
        if (GetUnitGroupRadiusSq(group) > DistanceSq(group.Point, point))
            group.Radius = kGroupRadiusInside;
        else
        {
            float radius = 0.0f;
            for (int32 index : group.Members)
                if (const GUnit* unit = World.GetUnit(index); unit != nullptr && IsGroupable(*unit))
                    radius += 0.7f * unit->GetPrototype()->UnitSize;
            // The radius grows with the members' sizes but is at least 6. Three units of size 4
            // give 0.7 * 12 = 8.4; two give 5.6, which is raised to 6.
            group.Radius = radius < 6.0f ? 6.0f : radius;
        }
    }
    // An exact comparison works because the marker is stored above unchanged.
    const bool inside = group.Radius == kGroupRadiusInside;
    // Only in this case does Radius hold a distance that members can be measured against.
    const bool spreadTest = withPoint && !shared && !inside;

    GMovementGroup& made = MovementGroups[g];
    for (int32 index : group.Members)
    {
        GUnit* unit = World.GetUnit(index);
        if (unit == nullptr || !IsGroupable(*unit))
            continue;
        const GVector2 position = Ground(*unit);
        if (spreadTest)
        {
            // Stragglers stay out and travel on their own; their old membership is already gone.
            // Both sides are squared, which saves the root.
            if (DistanceSq(position, group.Point) > group.Radius * group.Radius)
                continue;
            if (unit->GetPrototype()->IsInfantry() && unit->UnitStateProperties.ActiveState == UNITSTATE_LAY)
                continue;
        }
        GMovementGroupUnitProp member;
        member.Unit = uint32(index);
        // The offset is taken from the centre and the distance from the goal, left squared. With
        // the centre at (10, 10), the goal at (12, 12) and a unit at (12, 9), the offset is (2,
        // -1) and the distance 9.
        member.FormationOffset = withPoint ? position - group.Point : GVector2(0.0f, 0.0f);
        member.Distance = withPoint ? DistanceSq(position, point) : 0.0f;
        made.Members.Add(member);
        unit->MovementGroup = g;
    }
    made.FormedUp = 0;

    if (made.Members.GetCount() < 2)
    {
        // A lone member leaves through UpdateUnitMovementGroup, which clears its index and then
        // frees the emptied group. With no members there is no unit to clear, so the slot is freed
        // directly.
        GUnit* alone = made.Members.GetCount() == 1 ? World.GetUnit(int32(made.Members[0].Unit)) : nullptr;
        if (alone != nullptr)
            UpdateUnitMovementGroup(*alone);
        else
            RemoveMovementGroup(g);
        return -1;
    }

    // The slowest member does not set the pace here. The fixed speed lasts until a member leaves,
    // when UpdateUnitMovementGroup works out the slowest speed again.
    if (shared || inside)
        made.MoveSpeed = 100.0f;
    else
        UpdateMovementGroupSlowestMoveSpeed(g);
    // Must come before the lead is chosen, which considers only units of the biggest one's size.
    SetMovementGroupBiggestUnit(g);
    if (inside)
        made.LeadUnit = -1;
    else
        SetMovementGroupLeadUnit(g, withPoint, x, z);

    // A line that was already formed keeps its heading, so a new order does not turn it. Other
    // groups face from their centre towards the goal, or take 0 when there is none.
    if (shared && type == FORMATION_LINE)
        made.FormationDir = rememberedDir;
    else if (withPoint)
        made.FormationDir = GMath::Atan2(x - group.Point.x, z - group.Point.y);
    else
        made.FormationDir = 0.0f;
    return g;
}

// --- Unit groups ----------------------------------------------------------------

void GGameLogic::ReadUnitGroup(GUnitGroup& group, GStream& stream) const
{
    group.Members.Clear();
    for (;;)
    {
        uint8 bytes[2];
        stream.Read(bytes, 2);
        // Indices are two bytes, low byte first: 0x34, 0x12 is 0x1234, or 4660. 0xFFFF ends the
        // list and so can never name a unit.
        const int32 index = int32(bytes[0] | bytes[1] << 8);
        if (index == 0xFFFF)
            break;
        const GUnit* unit = World.GetUnit(index);
        // An index in the list may name a unit that has since died or been hidden; it is skipped
        // rather than treated as an error.
        if (unit != nullptr && !unit->Dying && !unit->Hidden)
            group.Members.Add(index);
    }
    ComputeUnitGroupCentre(group);
}

void GGameLogic::FillUnitGroupFromList(GUnitGroup& group, const GArray<int32>& list) const
{
    group.Members.Clear();
    for (int32 index : list)
    {
        const GUnit* unit = World.GetUnit(index);
        // Stricter than ReadUnitGroup: units under service are left out as well.
        if (unit != nullptr && !unit->Dying && !unit->Hidden && !unit->UnderService)
            group.Members.Add(index);
    }
    ComputeUnitGroupCentre(group);
}

void GGameLogic::CollectSelectedUnits(GUnitGroup& group, int32 player) const
{
    CollectSelectedUnits(player, group.Members);
    ComputeUnitGroupCentre(group);
}

// Sets Point to the mean ground position of the members that exist, and picks the lead by rank: a
// hero vehicle, hero infantry, the first vehicle, then the first member. With no existing member
// the lead is -1 and Point keeps its old value.
void GGameLogic::ComputeUnitGroupCentre(GUnitGroup& group) const
{
    group.LeadUnit = -1;
    int32 count = 0;
    GVector2 sum(0.0f, 0.0f);
    int32 heroCarrier = -1;
    int32 heroInfantry = -1;
    int32 firstVehicle = -1;
    for (int32 index : group.Members)
    {
        const GUnit* unit = World.GetUnit(index);
        if (unit == nullptr)
            continue;
        sum += Ground(*unit);
        ++count;
        const bool infantry = unit->GetPrototype()->IsInfantry();
        // The last hero vehicle wins, while for hero infantry and plain vehicles the first one
        // found is kept.
        if (!infantry && unit->IsHero())
            heroCarrier = index;
        if (infantry && heroInfantry < 0 && unit->GetPrototype()->IsHero())
            heroInfantry = index;
        if (!infantry && firstVehicle < 0)
            firstVehicle = index;
    }
    if (count == 0)
        return;
    // Units that no longer exist are in neither the sum nor the count. Two at (0, 0) and (4, 2)
    // give (2, 1).
    group.Point = GVector2(sum.x / float(count), sum.y / float(count));
    if (heroCarrier >= 0)
        group.LeadUnit = heroCarrier;
    else if (heroInfantry >= 0)
        group.LeadUnit = heroInfantry;
    else if (firstVehicle >= 0)
        group.LeadUnit = firstVehicle;
    else
        group.LeadUnit = group.Members[0];
}

// Measures from the group's Point, so the centre must be computed first. The result stays squared,
// to be compared with other squared distances.
float GGameLogic::GetUnitGroupRadiusSq(const GUnitGroup& group) const
{
    float largest = 0.0f;
    for (int32 index : group.Members)
        if (const GUnit* unit = World.GetUnit(index))
        {
            const float distance = DistanceSq(Ground(*unit), group.Point);
            if (distance > largest)
                largest = distance;
        }
    return largest;
}

// --- Saved games ------------------------------------------------------------------

void GGameLogic::SaveMovementGroups(GStream& stream) const
{
    // The order and width of these fields must match LoadMovementGroups exactly. A member takes 16
    // bytes, an index and three floats of 4 each, and the loader bounds its member count by that
    // figure. FormedUp is not written.
    GMapStream::WriteHeap(stream, MovementGroups,
                          [](GStream& out, const GMovementGroup& group)
                          {
                              out.WriteU32(uint32(group.Members.GetCount()));
                              for (const GMovementGroupUnitProp& member : group.Members)
                              {
                                  out.WriteU32(member.Unit);
                                  out.WriteFloat(member.FormationOffset.x);
                                  out.WriteFloat(member.FormationOffset.y);
                                  out.WriteFloat(member.Distance);
                              }
                              out.WriteFloat(group.MoveSpeed);
                              GMapStream::WriteI32(out, group.LeadUnit);
                              GMapStream::WriteI32(out, group.BiggestUnit);
                              out.WriteFloat(group.FormationDir);
                          });
}

void GGameLogic::LoadMovementGroups(GStream& stream)
{
    auto finite = [](GStream& in)
    {
        // Infinities and NaN are refused at the door: a NaN fails every ordered comparison, so
        // later distance and speed tests would quietly go wrong.
        const float value = in.ReadFloat();
        if (!IsFiniteValue(value))
            throw GError("Saved game: invalid movement group");
        return value;
    };
    auto read = [&finite](GStream& in, GMovementGroup& group)
    {
        // The member count is bounded by the bytes left: 16 per member.
        const int32 count = GMapStream::ReadCount(in, 16);
        group.Members.Resize(count);
        for (GMovementGroupUnitProp& member : group.Members)
        {
            member.Unit = in.ReadU32();
            member.FormationOffset.x = finite(in);
            member.FormationOffset.y = finite(in);
            member.Distance = finite(in);
        }
        group.MoveSpeed = finite(in);
        // Unit indices are taken as read; whether they name real members is settled in
        // MendMovementGroups.
        group.LeadUnit = GMapStream::ReadI32(in);
        group.BiggestUnit = GMapStream::ReadI32(in);
        group.FormationDir = finite(in);
        // Not part of the saved record, so it starts at 0 as in a newly made group.
        group.FormedUp = 0;
    };
    // A damaged record leaves no group behind.
    try
    {
        GMapStream::ReadHeap(stream, MovementGroups, read);
    }
    catch (...)
    {
        // Groups read before the failure are dropped too, and the error is passed on to the
        // caller.
        MovementGroups.Clear();
        throw;
    }
}

// Needs both the units and the groups in place, since it checks each against the other. The order
// of the passes matters: member lists are cleaned first, then units are checked against the
// cleaned lists, and groups that have become too small go last.
void GGameLogic::MendMovementGroups()
{
    // A member must be a live unit that names this group, once; a unit that
    // names a group must be one of its members. Then groups of fewer than
    // two are dissolved and the lead and the biggest unit recomputed, so no
    // driver ever reads a free slot.
    for (int32 g = MovementGroups.FindNextUsed(-1); g >= 0; g = MovementGroups.FindNextUsed(g))
    {
        GMovementGroup& group = MovementGroups[g];
        const int32 count = group.Members.GetCount();
        // Walked backwards so that a removal does not disturb the entries still to be checked. A
        // duplicate is looked for among the earlier entries, so the first one stays: in 7, 9, 7
        // the last goes.
        for (int32 i = group.Members.GetCount() - 1; i >= 0; --i)
        {
            const int32 index = int32(group.Members[i].Unit);
            // Indices are stored unsigned, so a value such as 0xFFFFFFFF turns into -1 here and
            // counts as no unit.
            const GUnit* unit = index >= 0 ? World.GetUnit(index) : nullptr;
            bool duplicate = false;
            for (int32 j = 0; j < i && !duplicate; ++j)
                duplicate = group.Members[j].Unit == group.Members[i].Unit;
            if (unit == nullptr || unit->MovementGroup != g || duplicate)
                group.Members.Remove(i);
        }
        auto isMember = [&group](int32 unit)
        {
            for (const GMovementGroupUnitProp& member : group.Members)
                if (int32(member.Unit) == unit)
                    return true;
            return false;
        };
        // A group that lost members, or names a lead or biggest unit that is
        // none of them, has both worked out again; a sound one keeps them.
        const bool sound = group.Members.GetCount() == count && isMember(group.BiggestUnit) &&
                           (group.LeadUnit == -1 || isMember(group.LeadUnit));
        if (!sound)
        {
            // Having no lead is a valid state, for mixed movers or a goal inside the group, so a
            // lead is chosen again only if one was named.
            const bool hadLead = group.LeadUnit != -1;
            SetMovementGroupBiggestUnit(g);
            if (hadLead)
                SetMovementGroupLeadUnit(g, false, 0.0f, 0.0f);
        }
    }
    // The other direction: a unit may name a group that never listed it, or that the pass above
    // has just struck it from.
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->MovementGroup == -1)
            continue;
        bool listed = false;
        // An index that is not a valid group leaves listed false, so it is cleared as well.
        if (MovementGroups.IsValidIndex(unit->MovementGroup))
            for (const GMovementGroupUnitProp& member : MovementGroups[unit->MovementGroup].Members)
                listed = listed || int32(member.Unit) == i;
        if (!listed)
            unit->MovementGroup = -1;
    }
    for (int32 g = MovementGroups.FindNextUsed(-1); g >= 0; g = MovementGroups.FindNextUsed(g))
        if (MovementGroups[g].Members.GetCount() < 2)
        {
            // The remaining member must forget the group before the slot is freed. Unlike in
            // UpdateUnitMovementGroup, no new route is asked for.
            for (const GMovementGroupUnitProp& member : MovementGroups[g].Members)
                if (GUnit* unit = World.GetUnit(int32(member.Unit)))
                    unit->MovementGroup = -1;
            RemoveMovementGroup(g);
        }
}

// Folds the groups into a running hash in slot order, so equal states give equal results and the
// order of the fields is part of the result. FormedUp is left out.
uint64 GGameLogic::HashMovementGroups(uint64 hash) const
{
    auto add = [&hash](uint32 value)
    {
        // The bytes are split off low first, so the hash does not depend on the machine's byte
        // order.
        uint8 bytes[4] = {uint8(value), uint8(value >> 8), uint8(value >> 16), uint8(value >> 24)};
        hash = FoldHash(hash, bytes, 4);
    };
    auto addFloat = [&add](float value)
    {
        uint32 bits;
        static_assert(sizeof(bits) == sizeof(value));
        // The exact bit pattern is hashed, with no rounding: even 0.0 and -0.0 count as different.
        __builtin_memcpy(&bits, &value, 4);
        add(bits);
    };
    add(uint32(MovementGroups.GetCount()));
    // The free head and the links are hashed along with the groups, free slots included. Two heaps
    // with the same groups but different free lists therefore give different input to the hash.
    add(uint32(MovementGroups.GetFreeHead()));
    for (int32 g = 0; g < MovementGroups.GetCount(); ++g)
    {
        add(uint32(MovementGroups.GetLink(g)));
        if (!MovementGroups.IsValidIndex(g))
            continue;
        const GMovementGroup& group = MovementGroups[g];
        add(uint32(group.Members.GetCount()));
        for (const GMovementGroupUnitProp& member : group.Members)
        {
            add(member.Unit);
            addFloat(member.FormationOffset.x);
            addFloat(member.FormationOffset.y);
            addFloat(member.Distance);
        }
        addFloat(group.MoveSpeed);
        add(uint32(group.LeadUnit));
        add(uint32(group.BiggestUnit));
        addFloat(group.FormationDir);
    }
    return hash;
}
