// Formations: each member's place relative to its group's goal. Every
// layout is a function of the members and their positions alone (the
// scatter draws from the world's generator on a fixed seed and puts the
// seed back), so every peer lays out the same places.

#include <algorithm>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/logic/frame/GameLogic.h"
#include "game/navigation/FreeSpace.h"
#include "game/navigation/UnitOccupancy.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/Angle.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// The scatter's fixed seed.
constexpr int32 kScatterSeed = 1971;
// Failed draws after which the scatter takes the next fitting lattice point
// in order: the layout ends on every machine alike whatever the draws.
constexpr int32 kScatterDraws = 64;

// Heading 0 points along +z and pi/2 along +x; the y of these vectors is the world's z.
GVector2 Heading(float angle)
{
    return GVector2(GMath::Sin(angle), GMath::Cos(angle));
}

// Support units form the rear row of a line and take inner places in a compressed formation.
bool IsSupport(const GPUnit& prototype)
{
    const GUnitType type = prototype.UnitType;
    return type == UNITTYPE_ENGINEER || type == UNITTYPE_MEDIC || type == UNITTYPE_CREW ||
           type == UNITTYPE_PILOT;
}

// The places of ring r (from 1) of the hexagonal lattice of spacing l, side
// by side, so neighbouring places lie l apart.
void AddRing(int32 r, float l, GArray<GVector2>& out)
{
    // Each of the six sides starts at its corner and runs 120 degrees from the corner's direction
    // to the next corner. That corner is left to the next side, so no place comes twice and ring r
    // adds 6r places: 6, 12, 18.
    for (int32 j = 0; j < 6; ++j)
    {
        const float t = float(j) * kPi / 3.0f;
        const GVector2 side = Heading(t);
        const GVector2 along = Heading(GAngle::Add(t, 2.0f * kPi / 3.0f));
        for (int32 i = 0; i < r; ++i)
            out.Add((side * float(r) + along * float(i)) * l);
    }
}

GVector2 UnitVector(const GVector2& d)
{
    const float lengthSq = d.x * d.x + d.y * d.y;
    // A vector no longer than 0.001 is returned as it is, which avoids dividing by zero. Callers
    // then get an offset of nearly nothing rather than one of length 1.
    if (lengthSq <= 0.000001f)
        return d;
    const float length = std::sqrt(lengthSq);
    return GVector2(d.x / length, d.y / length);
}
} // namespace

// Lays the given members out in one row across dir, half a step ahead of the goal or behind it.
// ComputeFormationSlots calls it once for fighters and once for support; an empty row is left
// alone.
void GGameLogic::FormationLine(int32 g, float dir, bool front, const GArray<int32>& members)
{
    GMovementGroup& group = MutableMovementGroup(g);
    const int32 n = members.GetCount();
    if (n == 0)
        return;
    const GUnit* first = World.GetUnit(int32(group.Members[0].Unit));
    // Taken from the group's first member, not the row's, so both rows share one spacing. If that
    // unit is missing the spacing is 0 and the places coincide.
    const float s = 2.2f * (first != nullptr ? first->GetPrototype()->UnitSize : 0.0f);
    const float a = GAngle::Add(dir, -kPi * 0.5f);
    const GVector2 step = Heading(a) * s;

    struct Entry
    {
        int32 Member;
        float Key;
        int32 Unit;
        bool Hero;
    };
    GArray<Entry> sorted;
    for (int32 m : members)
    {
        const GUnit* unit = World.GetUnit(int32(group.Members[m].Unit));
        Entry entry;
        entry.Member = m;
        entry.Unit = int32(group.Members[m].Unit);
        // The member's present position measured along the row. The highest key gets the place
        // farthest in that direction, so members keep their side-by-side order and need not cross.
        entry.Key = unit != nullptr ? GMath::Cos(a) * unit->Pos.z + GMath::Sin(a) * unit->Pos.x : 0.0f;
        entry.Hero = unit != nullptr && unit->GetPrototype()->IsHero();
        sorted.Add(entry);
    }
    // Falling key; equal keys by unit index, so no sort decides the order.
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry& x, const Entry& y)
              { return x.Key != y.Key ? x.Key > y.Key : x.Unit < y.Unit; });

    int32 heroes = 0;
    for (const Entry& entry : sorted)
        heroes += entry.Hero ? 1 : 0;
    // Heroes get the middle places: with 7 members and 3 heroes, places 2 to 4. Without heroes m1
    // is m0 - 1, the range is empty and nothing is swapped.
    const int32 m0 = (n - heroes) / 2;
    const int32 m1 = m0 + heroes - 1;
    for (int32 k = 0; k < n; ++k)
    {
        if (!sorted[k].Hero || (k >= m0 && k <= m1))
            continue;
        // Swaps the hero with the first other member in the middle. There is one to be found,
        // because the middle has exactly as many places as there are heroes and this hero stands
        // outside it.
        for (int32 place = m0; place <= m1; ++place)
            if (!sorted[place].Hero)
            {
                std::swap(sorted[k], sorted[place]);
                break;
            }
    }

    // Half a step either way puts the two rows one full step apart.
    const GVector2 base = Heading(dir) * (0.5f * s * (front ? 1.0f : -1.0f));
    // Centres the row on the goal: three members stand at 1, 0 and -1 steps, four at 1.5, 0.5,
    // -0.5 and -1.5.
    for (int32 k = 0; k < n; ++k)
        group.Members[sorted[k].Member].FormationOffset = base + step * (float(n - 1) * 0.5f - float(k));
}

// Writes each member's FormationOffset for the chosen layout. Spacing follows the first member's
// size, even if others are larger. A type other than the three handled here leaves the offsets as
// they were.
void GGameLogic::ComputeFormationSlots(int32 g, int32 type, float dir)
{
    GMovementGroup& group = MutableMovementGroup(g);
    const int32 count = group.Members.GetCount();
    if (count == 0)
        return;
    const GUnit* first = World.GetUnit(int32(group.Members[0].Unit));
    const float size = first != nullptr ? first->GetPrototype()->UnitSize : 0.0f;
    auto prototypeOf = [this, &group](int32 m) -> const GPUnit*
    {
        const GUnit* unit = World.GetUnit(int32(group.Members[m].Unit));
        return unit != nullptr ? unit->GetPrototype() : nullptr;
    };

    if (type == FORMATION_LINE)
    {
        GArray<int32> fighters, support;
        for (int32 m = 0; m < count; ++m)
        {
            // A member whose unit is missing is placed with the fighters, so it still has an entry
            // in one of the rows.
            const GPUnit* prototype = prototypeOf(m);
            (prototype != nullptr && IsSupport(*prototype) ? support : fighters).Add(m);
        }
        FormationLine(g, dir, true, fighters);
        FormationLine(g, dir, false, support);
        // The line is the one layout that depends on dir, and the one that stores it in the group.
        SetMovementGroupFormationDir(g, dir);
        return;
    }
    if (type != FORMATION_COMPRESSED && type != FORMATION_SCATTER)
        return;
    // A size of 0 puts every lattice point on the centre: no layout.
    if (!(size > 0.0f))
    {
        GLogger::Warning("Formation %d refused: the first member's unit size is %g", type, double(size));
        return;
    }
    const float l = 2.0f * 1.5f * size;

    if (type == FORMATION_COMPRESSED)
    {
        // Places are handed out from the centre outwards in this order: heroes and support first,
        // then the rest from the last member back to the first. The two conditions are opposites,
        // so each member appears exactly once.
        GArray<int32> order;
        for (int32 m = 0; m < count; ++m)
            if (const GPUnit* prototype = prototypeOf(m);
                prototype != nullptr && (prototype->IsHero() || IsSupport(*prototype)))
                order.Add(m);
        for (int32 m = count - 1; m >= 0; --m)
            if (const GPUnit* prototype = prototypeOf(m);
                prototype == nullptr || !(prototype->IsHero() || IsSupport(*prototype)))
                order.Add(m);
        GArray<GVector2> places;
        places.Add(GVector2(0.0f, 0.0f));
        // Adds whole rings until there is room: 8 members need more than the 7 places of the first
        // ring, so the lattice grows to 19 and the outermost places stay empty.
        for (int32 r = 1; places.GetCount() < count; ++r)
            AddRing(r, l, places);
        for (int32 k = 0; k < count; ++k)
            group.Members[order[k]].FormationOffset = places[k];
        return;
    }

    // Scatter: the lattice holds the first of 1, 7, 19, 37, ... points that
    // is at least five per member (the draw's range is 16 bits).
    GArray<GVector2> lattice;
    lattice.Add(GVector2(0.0f, 0.0f));
    // Four members ask for 20 points; 19 is too few, so the lattice grows to 37. The second
    // condition keeps the count within the 16-bit argument of the draw.
    for (int32 r = 1; lattice.GetCount() < 5 * count && lattice.GetCount() + 6 * r <= 0xFFFF; ++r)
        AddRing(r, l, lattice);
    const int32 n = lattice.GetCount();
    // Slightly more than the lattice spacing of 3 * size, so two directly neighbouring points
    // never both fit and the scatter keeps gaps.
    const float spacing = 3.0f * size + 0.1f;
    const float spacingSq = spacing * spacing;
    GArray<uint8> taken;
    taken.Resize(n);
    auto fits = [&](int32 i)
    {
        if (taken[i])
            return false;
        for (int32 j = 0; j < n; ++j)
            if (taken[j])
            {
                const GVector2 d = lattice[i] - lattice[j];
                if (d.x * d.x + d.y * d.y < spacingSq)
                    return false;
            }
        return true;
    };
    // Drawing from the shared generator would otherwise shift every later draw in the world.
    // Nothing between here and the restore may return early.
    const int32 savedSeed = World.GetRandomSeed();
    World.SetRandomSeed(kScatterSeed);
    for (int32 m = 0; m < count; ++m)
    {
        int32 chosen = -1;
        // The choice loosens step by step: random points that fit, then the first that fits in
        // order, then any free point whatever its distance, and at last the centre, shared if need
        // be.
        for (int32 draw = 0; draw < kScatterDraws && chosen < 0; ++draw)
        {
            const int32 i = int32(World.Random(uint16(n)));
            if (fits(i))
                chosen = i;
        }
        for (int32 i = 0; i < n && chosen < 0; ++i)
            if (fits(i))
                chosen = i;
        for (int32 i = 0; i < n && chosen < 0; ++i)
            if (!taken[i])
                chosen = i;
        if (chosen < 0)
            chosen = 0;
        taken[chosen] = 1;
        group.Members[m].FormationOffset = lattice[chosen];
    }
    World.SetRandomSeed(savedSeed);
}

// Turns the group's present shape into places that are free at the goal. Members are really moved
// to their spots one after another, so that each search sees the earlier ones, and are then put
// back; the offsets are the lasting result.
void GGameLogic::FitFormationAtGoal(int32 g, const GTarget* target, const GUnitGroup& group)
{
    GMovementGroup& made = MutableMovementGroup(g);
    const int32 count = made.Members.GetCount();
    if (count == 0)
        return;
    GVector2 goal(target->Point.x, target->Point.z);
    const GUnit* first = World.GetUnit(int32(made.Members[0].Unit));
    if (target->Type == TARGET_TYPE_UNIT && target->Task == TARGET_TASK_MOVE)
        if (const GUnit* targetUnit = World.GetUnit(target->UnitIdx);
            targetUnit != nullptr && first != nullptr)
        {
            // Draws the goal back from the target unit towards the group by both sizes: with sizes
            // 1 and 2 it lies 3 short of the target's centre.
            const GVector2 v = UnitVector(group.Point - goal);
            goal += v * (first->GetPrototype()->UnitSize + targetUnit->GetPrototype()->UnitSize);
        }

    struct Saved
    {
        GPoint3 Pos;
        float MoveSpeed;
        float TurnSpeed;
    };
    GArray<Saved> saved;
    GArray<int32> unplaced;
    for (const GMovementGroupUnitProp& member : made.Members)
    {
        GUnit* unit = World.GetUnit(int32(member.Unit));
        // Missing units get an entry too, so that saved[m] and Members[m] stay in step for the
        // restore.
        Saved entry{unit != nullptr ? unit->Pos : GPoint3(), 0.0f, 0.0f};
        if (unit != nullptr)
        {
            entry.MoveSpeed = unit->MoveSpeed;
            entry.TurnSpeed = unit->TurnSpeed;
            unit->MoveSpeed = 0.0f;
            unit->TurnSpeed = 0.0f;
        }
        saved.Add(entry);
        unplaced.Add(int32(member.Unit));
    }

    // When going aboard, the offsets stay as they are; the restore below still gives the units
    // their speeds back.
    if (target->Task != TARGET_TASK_GO_ABOARD)
        for (int32 m = 0; m < count; ++m)
        {
            GUnit* unit = World.GetUnit(int32(made.Members[m].Unit));
            if (unit == nullptr)
                continue;
            // Twice the unit's size keeps the members apart.
            const float size = 2.0f * unit->GetPrototype()->UnitSize;
            // Keeps the member's place relative to the group's point: 2 to the right of it now
            // means 2 to the right of the goal.
            const GVector2 wanted = GVector2(unit->Pos.x, unit->Pos.z) - group.Point + goal;
            GArray<int32> blockers;
            // The area is centred on the goal and reaches past the wanted spot by twelve times the
            // spacing. Members without a spot are passed along so that their present positions do
            // not count as blockers.
            World.GetUnitsInArea(goal.x, goal.y, (wanted - goal).Length() + size * 12.0f, unit->InTheAir,
                                 &unplaced, blockers, true);
            const GUnitSpotTest test(World, *unit, true, blockers);
            const GVector2 spot = FindEmptySpaceFrom(goal, wanted, size, test);
            made.Members[m].FormationOffset = spot - goal;
            // From now on it stands at its spot, in the later members' way.
            unplaced[m] = -1;
            // The old position is kept because UpdateUnitOnParcel takes it after Pos has changed.
            // The restore below goes through the same call, so the parcels follow the units back.
            const GPoint3 old = unit->Pos;
            unit->Pos = GPoint3(spot.x, 0.0f, spot.y);
            World.UpdateUnitOnParcel(unit->WorldIdx, old);
        }

    for (int32 m = 0; m < count; ++m)
        if (GUnit* unit = World.GetUnit(int32(made.Members[m].Unit)))
        {
            const GPoint3 old = unit->Pos;
            unit->Pos = saved[m].Pos;
            unit->MoveSpeed = saved[m].MoveSpeed;
            unit->TurnSpeed = saved[m].TurnSpeed;
            World.UpdateUnitOnParcel(unit->WorldIdx, old);
        }
}

// Without a target unit the goal is the target's point. With one, a unit on its own stops beside
// it or goes to its centre, and a grouped unit that is ordered to move takes its formation place
// short of the point.
GVector2 GGameLogic::ComputeMoveGoal(const GUnit& unit, const GTarget& target) const
{
    const GVector2 point(target.Point.x, target.Point.z);
    const GUnit* other = World.GetUnit(target.UnitIdx);
    if (other == nullptr)
        return point;
    const GVector2 otherPos(other->Pos.x, other->Pos.z);
    const float otherSize = other->GetPrototype()->UnitSize;
    if (!MovementGroups.IsValidIndex(unit.MovementGroup))
    {
        if (const GTarget* current = unit.CurrentTarget)
        {
            // For these tasks the goal is the other unit's own position, with no distance kept.
            const GTargetTask task = current->Task;
            if (task == TARGET_TASK_MEDIC || task == TARGET_TASK_REPAIR || task == TARGET_TASK_AMMO ||
                task == TARGET_TASK_DEACTIVATE || task == TARGET_TASK_EXECUTE_MODDING)
                return otherPos;
        }
        // Stops on the side the unit comes from, both sizes away: coming from (10, 0) with size 1
        // towards a unit of size 2 at the origin, the goal is (3, 0).
        const GVector2 v = UnitVector(GVector2(unit.Pos.x, unit.Pos.z) - otherPos);
        return otherPos + v * (otherSize + unit.GetPrototype()->UnitSize);
    }
    if (target.Task != TARGET_TASK_MOVE)
        return point;
    const GMovementGroup& group = MovementGroups[unit.MovementGroup];
    const GVector2 f = GetMovementGroupUnitFormationVect(unit.WorldIdx);
    // The mean position of the members that still exist sets the direction of approach.
    GVector2 c(0.0f, 0.0f);
    int32 members = 0;
    for (const GMovementGroupUnitProp& member : group.Members)
        if (const GUnit* each = World.GetUnit(int32(member.Unit)))
        {
            c += GVector2(each->Pos.x, each->Pos.z);
            ++members;
        }
    if (members > 0)
        c = GVector2(c.x / float(members), c.y / float(members));
    const GUnit* first = World.GetUnit(int32(group.Members[0].Unit));
    const float reach = (first != nullptr ? first->GetPrototype()->UnitSize : 0.0f) + otherSize;
    // The stop distance is the two sizes together, but at least 3.
    const float r = reach > 3.0f ? reach : 3.0f;
    const GVector2 d = UnitVector(point - c) * r;
    const GVector2 anchor = point - d;
    const float b = GMath::Atan2(d.x, d.y);
    const float cb = GMath::Cos(b);
    const float sb = GMath::Sin(b);
    // Turns the offset by the approach heading, so that its y points the way the group travels: an
    // offset of (0, 1) becomes (1, 0) on an approach along +x.
    return anchor + GVector2(f.x * cb + f.y * sb, -f.x * sb + f.y * cb);
}

// Makes a movement group, lays it out and orders each member to the group's point. If no group can
// be made, or if a member is missing or not infantry, no orders are given here.
void GGameLogic::OrderGroupMoveToPoint(GUnitGroup& group, int32 type, float dir)
{
    const int32 g = CreateMovementGroup(group, false);
    if (g < 0)
        return;
    // Vehicles do not form up: the group stays as made.
    for (const GMovementGroupUnitProp& member : GetMovementGroup(g).Members)
        if (const GUnit* unit = World.GetUnit(int32(member.Unit));
            unit == nullptr || !unit->GetPrototype()->IsInfantry())
            return;
    MutableMovementGroup(g).FormedUp = 1;
    ComputeFormationSlots(g, type, dir);
    GMovementGroup& made = MutableMovementGroup(g);
    const GUnit* first = World.GetUnit(int32(made.Members[0].Unit));
    // The loop above has already returned for a missing unit, so first can be used here. The whole
    // group moves at the speed derived from this member.
    made.MoveSpeed = FirstMovementEntrySpeed(*first->GetPrototype());
    made.LeadUnit = -1;

    // Orders may change the group; walk a copy.
    const GArray<GMovementGroupUnitProp> members = made.Members;
    for (const GMovementGroupUnitProp& member : members)
    {
        GUnit* unit = World.GetUnit(int32(member.Unit));
        if (unit == nullptr)
            continue;
        // A scattered unit is marked with -1 in place of its formation type.
        unit->FormationType = type == FORMATION_SCATTER ? -1 : type;
        const GVector2 f = member.FormationOffset;
        // In a compressed formation each member faces outwards, along its own offset from the
        // centre; otherwise all face dir.
        const float heading = type == FORMATION_COMPRESSED ? GMath::Atan2(f.x, f.y) : dir;
        GTarget* move = new GTarget(TARGET_TASK_MOVE);
        move->MouseTarget = true;
        // Every member is sent to the same point; its own place is in FormationOffset and is not
        // added to the target.
        move->SetGroundPointAndDir(World, GPoint2(group.Point.x, group.Point.y), heading);
        // Set on both sides of the call, so that it holds during the assignment and afterwards
        // whatever AssignTarget does to it.
        unit->SendGroup = true;
        unit->AssignTarget(move, false);
        unit->SendGroup = true;
        // Gives up the reference held since creation; move must not be used after this.
        move->Release();
    }
}

// Formations ordered by script use heading 0. An empty group orders nothing, and the result is 0
// in either case.
int32 GGameLogic::ScriptMoveUnitsInFormation(const GArray<int32>& list, int32 type)
{
    GUnitGroup group;
    FillUnitGroupFromList(group, list);
    if (group.Members.GetCount() > 0)
        OrderGroupMoveToPoint(group, type, 0.0f);
    return 0;
}
