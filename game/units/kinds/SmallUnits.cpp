// Wasters (smoke, gas and fire left by shots and grenades), equipment lying
// on the map or carried, and mines.
#include <algorithm>

#include "core/base/Logger.h"
#include "core/geometry/Circle.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/state/Smokes.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// Wasters look for the units around them within 2/3 x 20.
constexpr float kWasterNearRadius = 2.0f / 3.0f * 20.0f;
// The cloud's top above the waster: 2/3 x 5.
constexpr float kCloudHeight = 2.0f / 3.0f * 5.0f;
// A fire bomb makes its victim's outer gunners duck after 40 frames.
constexpr int32 kMolotovDuckFrames = 40;
// How often a burning target is checked for water.
constexpr int32 kWaterCheckFrames = 10;

// RefreshMisc keeps a cloud for these two kinds and IsSelectable refuses them, so a waster with a
// cloud cannot be selected whatever its own flags say.
bool KeepsCloud(const GPUnit& prototype)
{
    return prototype.UnitType == UNITTYPE_SMOKE_GRENADE || prototype.UnitType == UNITTYPE_GAS_GRENADE;
}
} // namespace

// --- Wasters ----------------------------------------------------------------------

GWasterUnit::GWasterUnit(GPWasterUnit* prototype, int32 worldIdx, GWorld& world)
    : GUnitKind(prototype, worldIdx, world), LifeTime(prototype->LifeTime)
{
}

void GWasterUnit::Init(const GAUnit& descriptor)
{
    GUnit::Init(descriptor);
    if (GetUnitLogic().HasGameLogic())
        RefreshOrders();
}

void GWasterUnit::Deinit()
{
    // A waster that leaves the world early still gives its cloud back.
    if (SmokeGrenadeIdx >= 0)
        if (GSmokeList* smokes = GetUnitLogic().GetSmokes())
            smokes->Remove(SmokeGrenadeIdx);
    // The slot is forgotten even when there is no smoke list, so a repeated Deinit cannot remove a
    // slot that has since gone to another cloud.
    SmokeGrenadeIdx = -1;
    GUnit::Deinit();
}

void GWasterUnit::RefreshOrders()
{
    RefreshNearUnits(kWasterNearRadius);
}

bool GWasterUnit::IsSelectable() const
{
    if (KeepsCloud(*Prototype))
        return false;
    // Other wasters need both the Selectable flag and the lowest bit of MovementMask.
    return Selectable && (MovementMask & 1) != 0;
}

float GWasterUnit::CloudRadius(int32 t, int32 lifeTime, float r)
{
    const int32 l = lifeTime / 8;
    // A lifetime under 8 frames makes the eighth zero. Leaving here avoids dividing by it, and
    // such a waster shows no cloud.
    if (l <= 0)
        return 0.0f;
    // The division drops a remainder, so the result can be negative at first: lifeTime 87 and t =
    // 86 give 1 - 16/10, or -0.6 r. RefreshCloud takes zero or less as no cloud, which delays this
    // one until t is 79.
    if (t >= 7 * l)
        return r * (1.0f - float(t - 7 * l) / float(l));
    if (t >= l)
        return r;
    return r * float(t) / float(l);
}

// Runs once, from the first RefreshMisc. It gives the main gunner something to fire at, then
// either attaches the waster to its target or sets it on the ground.
void GWasterUnit::Start()
{
    Started = true;
    // A building is dropped as the target before anything else uses it, so the waster stays at its
    // own position and is not counted among the building's fires.
    if (const GUnit* target = World.GetUnit(TargetUnit); target != nullptr && target->GetPrototype()->IsBuilding())
        TargetUnit = -1;
    GUnit* target = World.GetUnit(TargetUnit);
    if (!Gunners.IsEmpty() && MainGunner >= 0 && MainGunner < Gunners.GetCount())
    {
        GTarget* attack = new GTarget(TARGET_TASK_ATTACK);
        // Only a prototype with FollowUnit aims at the unit itself. Otherwise the mount fires at
        // the fixed point where the waster lies.
        if (GetKindPrototype()->FollowUnit && target != nullptr)
        {
            attack->SetUnit(TargetUnit);
            attack->Point = target->Pos;
        }
        else
            attack->SetPoint(Pos);
        attack->TargetRange = TARGET_RANGE_OK;
        Gunners[MainGunner]->SetTarget(attack);
        attack->Release();
        if (Gunners[0]->Ammo <= 0.0f)
            return;
    }
    if (target != nullptr)
    {
        Pos = target->Pos;
        // Only the first fire on a target starts the ducking countdown. A second bomb raises the
        // count but does not restart the 40 frames. End lowers the same count again.
        if (target->NumOfAttachedMolotovs == 0)
            target->MolotovAttackCounter = kMolotovDuckFrames;
        ++target->NumOfAttachedMolotovs;
        Pos.y = target->Pos.y + target->GetPrototype()->FireHeight;
    }
    else
        Pos.y = World.GetGroundHeight(Pos.x, Pos.z);
}

void GWasterUnit::RefreshCloud()
{
    GSmokeList* smokes = GetUnitLogic().GetSmokes();
    if (smokes == nullptr)
        return;
    // The prototype holds the full lifetime and the member what is left of it; the curve needs
    // both. The sight range serves as the full radius.
    const float radius = CloudRadius(LifeTime, GetKindPrototype()->LifeTime, GetSightRange(0));
    if (radius <= 0.0f || LifeTime == 0)
    {
        if (SmokeGrenadeIdx >= 0)
            smokes->Remove(SmokeGrenadeIdx);
        SmokeGrenadeIdx = -1;
        return;
    }
    GSmokeCloud cloud;
    cloud.X = Pos.x;
    cloud.Z = Pos.z;
    cloud.Radius = radius;
    cloud.Top = Pos.y + kCloudHeight;
    // A saved slot that the list no longer holds takes a new one.
    if (SmokeGrenadeIdx < 0 || !smokes->Set(SmokeGrenadeIdx, cloud))
        SmokeGrenadeIdx = smokes->Add(cloud);
}

// The order matters: a vanished target is forgotten first, the lifetime is counted down, Start
// runs if it has not yet, and then position, cloud and end are worked out from the new values. The
// cloud is refreshed after the move so that it sits at the current position.
void GWasterUnit::RefreshMisc()
{
    if (TargetUnit >= 0 && World.GetUnit(TargetUnit) == nullptr)
        TargetUnit = -1;
    // The count stops at zero, which ends the waster below. A negative LifeTime is never counted
    // down and so never ends it by time.
    if (LifeTime > 0)
        --LifeTime;
    if (!Started)
        Start();
    const GPWasterUnit& prototype = *GetKindPrototype();
    if (!Gunners.IsEmpty())
    {
        // The mount's own step runs with the unit's gunners each frame;
        // here it only follows its burning target.
        const GUnit* target = World.GetUnit(TargetUnit);
        if (prototype.FollowUnit && target != nullptr && Gunners[0]->Ammo > 0.0f)
        {
            Pos = target->Pos;
            Pos.y += target->GetPrototype()->FireHeight;
            if (GTarget* shot = Gunners[0]->ShotTarget)
                shot->Point = Pos;
        }
    }
    if (KeepsCloud(prototype))
        RefreshCloud();

    bool ending = LifeTime == 0 || (!Gunners.IsEmpty() && Gunners[0]->Ammo <= 0.0f);
    if (const GUnit* target = World.GetUnit(TargetUnit); target != nullptr && !ending)
    {
        const int32 frame = int32(GetUnitLogic().GetFrame());
        // Adding WorldIdx spreads the checks over different frames: the waster in slot 3 looks on
        // frames 7, 17, 27 and so on. Water standing higher than the ground under the target puts
        // the fire out.
        if ((frame + WorldIdx) % kWaterCheckFrames == 0 &&
            World.GetWaterHeight(target->Pos.x, target->Pos.z) > World.GetGroundHeight(target->Pos.x, target->Pos.z))
            ending = true;
    }
    if (ending)
        End();
}

// The Dying test lets the target's fire count drop only once per waster, even if the end condition
// holds again on later frames.
void GWasterUnit::End()
{
    if (Dying)
        return;
    if (GUnit* target = World.GetUnit(TargetUnit))
    {
        if (target->NumOfAttachedMolotovs > 0)
            --target->NumOfAttachedMolotovs;
        // With two fires on one target, the first to end leaves the count at 1 and changes nothing
        // else. The last one brings the outer gunners back, unless they were already hidden before
        // the fire, and switches the ducking countdown off with -1.
        if (target->NumOfAttachedMolotovs == 0)
        {
            if (!target->OuterGunnersHiddenBeforeMolotov)
                for (GGunner* gunner : target->GetGunners())
                    gunner->UnhideOuterGunner();
            target->MolotovAttackCounter = -1;
        }
    }
    StartDying(-1);
}

// --- Equipment ----------------------------------------------------------------------

GEquipmentUnit::GEquipmentUnit(GPEquipmentUnit* prototype, int32 worldIdx, GWorld& world)
    : GUnitKind(prototype, worldIdx, world), ActualPieces(prototype->Pieces)
{
    Abandoned = true;
}

void GEquipmentUnit::Deinit()
{
    // Removed while carried: the carrier gives the mount back and forgets
    // the item, so nothing is left naming a freed slot.
    if (GUnit* carrier = World.GetUnit(OwnerUnitIdx); carrier != nullptr && carrier->EquipmentUnitIdx == WorldIdx)
    {
        carrier->DetachEquipmentGunner();
        carrier->EquipmentUnitIdx = -1;
    }
    GUnit::Deinit();
}

// --- Mines ------------------------------------------------------------------------------

GMineUnit::GMineUnit(GPMineUnit* prototype, int32 worldIdx, GWorld& world) : GUnitKind(prototype, worldIdx, world)
{
    ShootableSpecial = true;
}

// Visible enemy vehicles on the ground set the mine off, by footprint and not by centre: a hull
// edge inside DetonationRange is enough.
bool GMineUnit::Triggers(const GUnit& vehicle) const
{
    if (vehicle.Hidden || !vehicle.GetPrototype()->IsVehicle() || vehicle.InTheAir ||
        World.AreAllies(Player, vehicle.Player))
        return false;
    const GCircle circle(GVector2(Pos.x, Pos.z), GetKindPrototype()->DetonationRange);
    return UnitFootprint(vehicle).IntersectsCircle(circle);
}

// Tests each used slot of the world directly, without the grid. CollectTriggeringVehicles applies
// the same Triggers test to far fewer units.
void GMineUnit::CollectTriggeringVehiclesByScan(GArray<int32>& out) const
{
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        if (const GUnit* unit = World.GetUnit(i); unit != nullptr && Triggers(*unit))
            out.Add(i);
}

// Gathers what is near, not what triggers: the result may hold soldiers, allies or stale indices,
// so callers must look each one up and test it. The column and row bounds are inclusive.
void GMineUnit::CollectTriggeringVehiclesCandidates(GArray<int32>& out) const
{
    // A vehicle is filed in every cell its collision circle's square
    // touches, and that circle holds its whole footprint: one that reaches
    // the mine's circle is filed in a cell the circle's square touches.
    int32 range[4];
    World.GetParcelRange(Pos.x, Pos.z, GetKindPrototype()->DetonationRange, range);
    for (int32 row = range[2]; row <= range[3]; ++row)
        for (int32 column = range[0]; column <= range[1]; ++column)
            for (int32 index : World.UnitGrid(column, row).Indices)
                out.Add(index);
    int32* data = out.GetData();
    // A unit filed in several cells is found several times. Sorting puts equal indices side by
    // side for unique: 7, 3, 7 becomes 3, 7, 7, two are kept and the last entry is cut off. It
    // also makes the order independent of the cells. The whole array is sorted, so out should come
    // in empty.
    std::sort(data, data + out.GetCount());
    const int32 kept = int32(std::unique(data, data + out.GetCount()) - data);
    while (out.GetCount() > kept)
        out.Remove(out.GetCount() - 1);
}

void GMineUnit::CollectTriggeringVehicles(GArray<int32>& out) const
{
    GArray<int32> candidates;
    CollectTriggeringVehiclesCandidates(candidates);
    for (int32 index : candidates)
        if (const GUnit* unit = World.GetUnit(index); unit != nullptr && Triggers(*unit))
            out.Add(index);
}

void GMineUnit::RefreshMisc()
{
    if (!GetKindPrototype()->IsTankMine() || Deactivated)
        return;
    // Triggers is tested inside the loop and not beforehand, because an earlier blast can change
    // or remove a later candidate.
    GArray<int32> candidates;
    CollectTriggeringVehiclesCandidates(candidates);
    const GPMineUnit& prototype = *GetKindPrototype();
    const int32 self = WorldIdx;
    for (int32 index : candidates)
    {
        // Each blast may remove units: the mine and every vehicle are
        // looked up again before use.
        if (World.GetUnit(self) != this)
            return;
        GUnit* vehicle = World.GetUnit(index);
        if (vehicle == nullptr || !Triggers(*vehicle))
            continue;
        const GPoint3 at = Pos;
        // The vehicle that set off the mine takes a direct hit first, then the area damage goes
        // out from the same point.
        vehicle->TakeDamage(prototype.Damage, WEAPONTYPE_AP, self, -1, at, 2, 1.0f);
        GetCombatLogic().ApplyAreaDamage(prototype.Damage, self, index, at, prototype.DamageRadius, 2, WEAPONTYPE_AP,
                                         0);
        if (World.GetUnit(self) == this)
            StartDying(-1);
    }
}

// --- Saved records ------------------------------------------------------------------

const GRTTITypeDesc* GWasterUnit::GetSavedRecordType() const
{
    return GRTTIOf<GWasterUnit>();
}

const GRTTITypeDesc* GEquipmentUnit::GetSavedRecordType() const
{
    return GRTTIOf<GEquipmentUnit>();
}

const GRTTITypeDesc* GMineUnit::GetSavedRecordType() const
{
    return GRTTIOf<GMineUnit>();
}

// Started is saved so that a loaded waster does not run Start again and count itself twice on its
// target. LifeTime is the remaining time, which the prototype cannot supply.
G_RTTI_DESCRIBE(GWasterUnit)
{
    rtti.Base<GUnit>();
    G_RTTI_MEMBER(SmokeGrenadeIdx);
    G_RTTI_MEMBER(Started);
    G_RTTI_MEMBER(AttackerUnit);
    G_RTTI_MEMBER(TargetUnit);
    G_RTTI_MEMBER(LifeTime);
}

// The constructor fills ActualPieces from the prototype, so a changed number survives loading only
// through this record.
G_RTTI_DESCRIBE(GEquipmentUnit)
{
    rtti.Base<GUnit>();
    G_RTTI_MEMBER(ActualPieces);
}

// Without Deactivated in the record, a disarmed mine would be live again after loading.
G_RTTI_DESCRIBE(GMineUnit)
{
    rtti.Base<GUnit>();
    G_RTTI_MEMBER(Deactivated);
}
