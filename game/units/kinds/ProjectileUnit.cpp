// Projectile units: the launch, time bombs, cluster release, flame jets,
// hits on units, the ground and water, leaving the map, the shot report
// and the waster left behind; the saved record with the flight state.

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "game/units/unit/Gunner.h"
#include "game/units/drivers/ProjectileDriver.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// The near-unit radius of a projectile: two thirds of the widest sight.
constexpr float kNearRadius = 2.0f / 3.0f * 80.0f;
// A jet burns the ground beneath it only this far (squared) from its start.
constexpr float kJetBurnStartSq = 2.9f;
// Used for the burn on the ground under the jet; the blast at the jet's end uses the projectile's
// own DamageRadius.
constexpr float kJetBurnRadius = 0.5f;
// Water this much above the ground takes a projectile that comes down.
constexpr float kWaterDepth = 0.01f;

bool IsFinitePoint(const GPoint3& p)
{
    // One bad coordinate is enough to refuse the point: a NaN would fail every later comparison
    // with the ground or the map edge.
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Armour types without a list of their own fall back to the manpower effects.
const char* IncidenceListOf(GArmorType armour)
{
    switch (armour)
    {
    case ARMORTYPE_WOOD:
        return "WoodIncidenceEffects";
    case ARMORTYPE_STONE:
        return "StoneIncidenceEffects";
    case ARMORTYPE_CONCRETE:
        return "ConcreteIncidenceEffects";
    case ARMORTYPE_SOFT_VEHICLE:
        return "SoftVehicleIncidenceEffects";
    case ARMORTYPE_LIGHTARMOURED_VEHICLE:
        return "LightArmouredVehicleIncidenceEffects";
    case ARMORTYPE_HEAVYARMOURED_VEHICLE:
        return "HeavyArmouredVehicleIncidenceEffects";
    default:
        return "ManpowerIncidenceEffects";
    }
}
} // namespace

// LoadKindState checks many of these values for finite numbers and valid ranges, so a new float or
// enumeration added here may need a check there as well.
G_RTTI_DESCRIBE(GProjectileUnit)
{
    rtti.Base<GUnit>();
    G_RTTI_MEMBER(Damage);
    G_RTTI_MEMBER(DamageRadius);
    G_RTTI_MEMBER(WeaponType);
    G_RTTI_MEMBER(AttackerUnit);
    G_RTTI_MEMBER(TargetUnit);
    G_RTTI_MEMBER(FireProjectile);
    G_RTTI_MEMBER(StartPos);
    G_RTTI_MEMBER(Range);
    G_RTTI_MEMBER(Countdown);
    G_RTTI_MEMBER(AutoDetonation);
    G_RTTI_MEMBER(VictimUnitIdx);
    G_RTTI_MEMBER(Deployed);
    G_RTTI_MEMBER(ShootingFrame);
    G_RTTI_MEMBER(TargetPosAtShooting);
    G_RTTI_MEMBER(AttackerPosAtShooting);
    G_RTTI_MEMBER(AttackerGunnerIdx);
    G_RTTI_MEMBER(FirstFrame);
}

// The firing gunner's hand-over reaches the projectile kind here.
void GUnitKindCombatStandIn::LaunchProjectile(GUnit& projectile, const GProjectileLaunch& launch)
{
    // The launch data fits projectiles only, so a unit of another kind is left unchanged and the
    // drop is logged.
    if (auto* unit = dynamic_cast<GProjectileUnit*>(&projectile))
        unit->Launch(launch);
    else
        GLogger::Message(0, "Unit %d is no projectile: the shot is dropped", projectile.WorldIdx);
}

// --- Set-up ---------------------------------------------------------------------

void GProjectileUnit::Init(const GAUnit& descriptor)
{
    GUnit::Init(descriptor);
    // Driver 0 carries the flight, and the saved state reads the same slot. A bomb that has landed
    // or stuck switches to driver -1.
    if (!Prototype->Drivers.IsEmpty())
        SetActiveDriver(0);
    if (GetUnitLogic().HasGameLogic())
        RefreshOrders();
}

void GProjectileUnit::Deinit()
{
    // The shooter's link is cleared only if it still names this charge, because he may have placed
    // another one since.
    if (GUnit* attacker = World.GetUnit(AttackerUnit); attacker != nullptr && attacker->C4ProjectileIdx == WorldIdx)
        attacker->C4ProjectileIdx = -1;
    GUnit::Deinit();
}

void GProjectileUnit::RefreshOrders()
{
    RefreshNearUnits(kNearRadius);
}

void GProjectileUnit::StartDying(int32 killerIdx)
{
    // The base call comes first so that the reset below has the last word on the decelerating
    // driver.
    GUnit::StartDying(killerIdx);
    // A projectile ends where it is; nothing brakes it on.
    DeceleraterDriver = -1;
}

void GProjectileUnit::SetLaunchSpeed(float x, float y, float z)
{
    Speed = GVector3(x, y, z);
}

void GProjectileUnit::SetDamage(float damage, float radius, GWeaponType weapon)
{
    Damage = damage;
    DamageRadius = radius;
    WeaponType = weapon;
}

// Takes over everything the shot needs later: who fired, at what and with which damage. The start
// point and range are set for jets only, since RefreshJet alone measures the distance flown.
void GProjectileUnit::Launch(const GProjectileLaunch& launch)
{
    EnableShotEffects = launch.EnableShotEffects;
    SetLaunchSpeed(launch.Velocity.x, launch.Velocity.y, launch.Velocity.z);
    AttackerUnit = launch.AttackerUnit;
    AttackerPosAtShooting = launch.AttackerPosAtShooting;
    TargetUnit = launch.TargetUnit;
    TargetPosAtShooting = launch.TargetPosAtShooting;
    ShootingFrame = int32(launch.ShootingFrame);
    SetDamage(launch.Damage, launch.DamageRadius, GWeaponType(launch.WeaponType));
    AttackerGunnerIdx = launch.AttackerGunnerIdx;
    if (launch.FireProjectile)
    {
        FireProjectile = true;
        StartPos = launch.StartPos;
        Range = launch.Range;
    }
}

// --- The frame ------------------------------------------------------------------

void GProjectileUnit::MoveTo(const GPoint3& point)
{
    // The parcel update needs the old position to know where the unit came from, so positions are
    // changed through here and not by writing Pos alone.
    const GPoint3 previous = Pos;
    Pos = point;
    World.UpdateUnitOnParcel(WorldIdx, previous);
}

void GProjectileUnit::Explode(int32 excludedIdx, float damage, const GPoint3& centre, float radius)
{
    // The blast is credited to the shooter. The excluded unit is the one that already took the
    // direct hit; -1 excludes nobody.
    GetCombatLogic().ApplyAreaDamage(damage, AttackerUnit, excludedIdx, centre, radius, 0, WeaponType, 0);
}

void GProjectileUnit::StartIncidenceEffects(const char* list)
{
    if (EnableShotEffects)
        GetCombatLogic().StartUnitEffects(WorldIdx, list);
}

int32 GProjectileUnit::HitSideOn(const GUnit& unit) const
{
    // Gives 1 when the projectile came from above the target height by more than 0.1. With the
    // unit at 10 and ShotTargetHeight 2, a last height of 12.2 gives 1 and 12.05 gives 0.
    return LastPos.y > unit.Pos.y + unit.GetPrototype()->ShotTargetHeight + 0.1f ? 1 : 0;
}

void GProjectileUnit::RefreshMisc()
{
    // An armed bomb uses up the whole frame here: no driver, map edge or hit test runs for it.
    if (RefreshTimeBomb())
        return;
    const GPProjectileUnit& prototype = *GetKindPrototype();
    // The altitude is measured above the ground below the projectile, and 0 turns the release off.
    // Deployed keeps it from happening again in the next frame.
    if (prototype.DeploymentAltitude > 0.0f && !Deployed &&
        Pos.y - World.GetGroundHeight(Pos.x, Pos.z) <= prototype.DeploymentAltitude)
        ReleaseCluster();
    // An index that names no unit any more is dropped, so the hit tests and damage below work with
    // -1 instead of a stale number.
    if (World.GetUnit(AttackerUnit) == nullptr)
        AttackerUnit = -1;
    if (GDriver* driver = GetActiveDriver())
        driver->ServerRefresh();
    if (World.GetUnit(TargetUnit) == nullptr)
        TargetUnit = -1;

    // The edges themselves count as outside: on a map 256 wide, x = 0 and x = 256 both end the
    // flight. The projectile is removed without a blast or waster.
    if (Pos.x <= 0.0f || Pos.z <= 0.0f || Pos.x >= float(World.GetWidth()) || Pos.z >= float(World.GetHeight()))
    {
        GLogger::Message(1, "GProjectileUnit::RefreshMisc() Projectile out of map");
        PendingRemoval = true;
        return;
    }
    // A jet still exactly at its start point is handled as an ordinary flight; it becomes a jet
    // once any coordinate differs.
    if (FireProjectile && (Pos.x != StartPos.x || Pos.y != StartPos.y || Pos.z != StartPos.z))
        RefreshJet();
    else
        RefreshFlight();
    FirstFrame = false;
}

// Countdown below 0 means not armed, above 0 still waiting, and 0 goes off in this call. The
// result tells RefreshMisc whether the frame is used up.
bool GProjectileUnit::RefreshTimeBomb()
{
    if (Countdown < 0)
        return false;
    // The charge travels with the unit it sticks to, so the later blast is centred where the
    // victim is now.
    if (const GUnit* victim = World.GetUnit(VictimUnitIdx))
        MoveTo(victim->Pos);
    if (Countdown > 0)
    {
        // A charge waiting for its detonator never runs out by itself.
        if (!AutoDetonation && Countdown == 1)
            Countdown = GetKindPrototype()->TimeBombCountdown;
        else
            --Countdown;
        return true;
    }
    if (GUnit* victim = World.GetUnit(VictimUnitIdx))
    {
        // The index is kept aside for the blast and the second lookup, which both come after the
        // damage call.
        const int32 victimIdx = VictimUnitIdx;
        victim->TakeDamage(Damage, WeaponType, AttackerUnit, -1, Pos, 1, 1.0f);
        // The victim has just taken the direct damage, so the blast leaves it out and it is not
        // hit twice.
        if (DamageRadius != 0.0f)
            Explode(victimIdx, Damage, Pos, DamageRadius);
        // The other charges on the same unit go off in the next frame.
        if (auto* container = dynamic_cast<GContainerUnit*>(World.GetUnit(victimIdx)))
        {
            GArray<int32>& bombs = container->TimebombProjectiles;
            // Running backwards keeps the remaining indices valid when this charge takes itself
            // out of the list.
            for (int32 i = bombs.GetCount() - 1; i >= 0; --i)
            {
                if (bombs[i] == WorldIdx)
                {
                    bombs.Remove(i);
                    continue;
                }
                if (auto* other = dynamic_cast<GProjectileUnit*>(World.GetUnit(bombs[i])))
                    other->Countdown = 0;
            }
        }
    }
    else if (DamageRadius != 0.0f)
        Explode(-1, Damage, Pos, DamageRadius);
    // Reached with or without a victim: a charge lying on the ground, or one whose carrier is
    // gone, blasts its surroundings and ends as well.
    StartDying(-1);
    return true;
}

void GProjectileUnit::ReleaseCluster()
{
    const GPProjectileUnit& prototype = *GetKindPrototype();
    const int32 rings = prototype.ClusterCount;
    // Ring n gets n times this number, so outer rings are fuller: ClusterCount 3 and
    // MaxClusterElementCount 12 give 4, 8 and 12 elements. A count of 0 releases nothing and must
    // not reach the division.
    const int32 perRing = rings > 0 ? prototype.MaxClusterElementCount / rings : 0;
    const float speed = std::sqrt(Speed.x * Speed.x + Speed.y * Speed.y + Speed.z * Speed.z);
    const int32 frame = int32(GetUnitLogic().GetFrame());
    for (int32 ring = 1; ring <= rings; ++ring)
    {
        // The spread grows evenly with the ring: ClusterSpread 6 over 3 rings gives 2, 4 and 6.
        const float spread = prototype.ClusterSpread / float(rings) * float(ring);
        for (int32 n = 0; n < perRing * ring; ++n)
        {
            // Maps the random draw to an offset around zero: 0 gives -spread and 16384 gives 0.
            // Only x and z are scattered, the vertical speed is kept.
            const float u1 = float(World.Random(32768)) * spread / 16384.0f - spread;
            const float u2 = float(World.Random(32768)) * spread / 16384.0f - spread;
            GVector3 direction(Speed.x + u1, Speed.y, Speed.z + u2);
            const float lengthSq = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
            // A vector of almost no length cannot be normalised, so the element starts without
            // speed instead of dividing by nearly zero.
            if (lengthSq <= 1e-36f)
                direction = GVector3(0.0f, 0.0f, 0.0f);
            else
            {
                const float length = std::sqrt(lengthSq);
                direction = GVector3(direction.x / length, direction.y / length, direction.z / length);
            }
            const int32 index =
                World.CreateUnitForPlayer(Player, prototype.ClusterProjectile.CStr(), Pos, Dir, 1.0f, -1, "");
            auto* element = dynamic_cast<GProjectileUnit*>(World.GetUnit(index));
            if (element == nullptr)
            {
                GLogger::Message(0, "Cluster element '%s' is no projectile: not released",
                                 prototype.ClusterProjectile.CStr() != nullptr ? prototype.ClusterProjectile.CStr()
                                                                               : "");
                // A unit of the wrong kind was still created in the world and has to be taken out
                // again before the loop goes on.
                if (World.GetUnit(index) != nullptr)
                    World.RemoveUnit(index);
                continue;
            }
            // The scattered direction has length 1, so each element leaves at the speed of the
            // releasing projectile and only its heading differs.
            element->SetLaunchSpeed(direction.x * speed, direction.y * speed, direction.z * speed);
            element->AttackerUnit = WorldIdx;
            element->AttackerPosAtShooting = Pos;
            element->ShootingFrame = frame;
            // Each element carries the full damage and radius; they are not divided among the
            // elements.
            element->SetDamage(Damage, DamageRadius, WeaponType);
        }
    }
    // The releasing projectile itself flies on and is handled in the same frame as before, with
    // this flag blocking a second release.
    Deployed = true;
}

void GProjectileUnit::RefreshJet()
{
    GPoint3 hit;
    const int32 hitIdx = GetCombatLogic().FindProjectileHit(AttackerUnit, WorldIdx, hit);
    // A hit index equal to the projectile's own stands for the ground and not for a struck unit.
    // Soldiers do not stop a jet, but its blasts still reach them.
    if (GUnit* unit = World.GetUnit(hitIdx); unit != nullptr && hitIdx != WorldIdx && !unit->GetPrototype()->IsInfantry())
    {
        unit->TakeDamage(Damage, WeaponType, AttackerUnit, -1, Pos, HitSideOn(*unit), 1.0f);
        Explode(hitIdx, Damage * 0.5f, Pos, DamageRadius);
        StartDying(-1);
        LeaveWaster();
    }
    const float dx = Pos.x - StartPos.x, dy = Pos.y - StartPos.y, dz = Pos.z - StartPos.z;
    const float distanceSq = dx * dx + dy * dy + dz * dz;
    const float ground = World.GetGroundHeight(Pos.x, Pos.z);
    // Squared distances save the root: 2.9 is about 1.7 units from the start. Beyond that the
    // ground below burns in every frame at half damage, while the area close to the shooter is
    // spared.
    if (distanceSq > kJetBurnStartSq)
        Explode(-1, Damage * 0.5f, GPoint3(Pos.x, ground, Pos.z), kJetBurnRadius);
    // The jet goes on while it is within its range and above both ground and water. With Range 10
    // it ends once the squared distance passes 100.
    if (distanceSq <= Range * Range && Pos.y > ground && Pos.y > World.GetWaterHeight(Pos.x, Pos.z))
        return;
    // Must be read before the StartDying call below, so that it tells only of an end that came
    // earlier.
    const bool ended = Dying;
    Explode(-1, Damage * 0.5f, Pos, DamageRadius);
    StartDying(-1);
    // A jet that already hit a unit left its waster there.
    if (!ended)
        LeaveWaster();
}

void GProjectileUnit::RefreshFlight()
{
    const GPProjectileUnit& prototype = *GetKindPrototype();
    GPoint3 hit;
    const int32 hitIdx = GetCombatLogic().FindProjectileHit(AttackerUnit, WorldIdx, hit);
    GUnit* unit = World.GetUnit(hitIdx);
    const GUnit* attacker = World.GetUnit(AttackerUnit);
    // Infantry are reached by explosions only, and allies the shot was not
    // meant for are flown through.
    const bool through =
        unit == nullptr || unit->GetPrototype()->IsInfantry() ||
        (!unit->GetPrototype()->IsBuilding() && hitIdx != TargetUnit && hitIdx != WorldIdx && attacker != nullptr &&
         World.AreAllies(attacker->Player, unit->Player));
    if (through)
    {
        const float ground = World.GetGroundHeight(Pos.x, Pos.z);
        const float water = World.GetWaterHeight(Pos.x, Pos.z);
        if (Pos.y > ground && Pos.y > water)
            return;
        // Water must stand more than 0.01 above the ground to count. With ground at 5, water at
        // 5.005 is treated as ground and water at 5.02 as water.
        if (water - kWaterDepth > ground)
        {
            MoveTo(GPoint3(Pos.x, water, Pos.z));
            StartIncidenceEffects("WaterIncidenceEffects");
        }
        else
        {
            MoveTo(GPoint3(Pos.x, ground, Pos.z));
            StartIncidenceEffects("GroundIncidenceEffects");
        }
        // A time bomb does not go off on landing: it is armed, loses its driver and stays put, and
        // RefreshTimeBomb takes over from the next frame.
        if (prototype.TimeBombCountdown > 0)
        {
            Countdown = prototype.TimeBombCountdown;
            SetActiveDriver(-1);
            return;
        }
        if (DamageRadius != 0.0f)
            Explode(-1, Damage, Pos, DamageRadius);
        ReportShot();
        StartDying(-1);
        LeaveWaster();
        return;
    }

    // From here on Pos is the point of impact, which the effects, damage, blast and waster below
    // all use.
    MoveTo(hit);
    if (hitIdx == WorldIdx)
        StartIncidenceEffects("GroundIncidenceEffects");
    else if (World.IsLocalPlayer(Player) || unit->SeenByPlayer[World.GetLocalPlayerField()])
        StartIncidenceEffects(IncidenceListOf(unit->GetPrototype()->ArmorType));
    if (prototype.TimeBombCountdown > 0)
    {
        auto* container = dynamic_cast<GContainerUnit*>(unit);
        const bool hangar = unit->GetPrototype()->IsBuilding() &&
                            static_cast<const GPBuildingUnit*>(unit->GetPrototype())->BuildingType == BUILDINGTYPE_HANGAR;
        // A bomb sticks only to a container that is no hangar. On other units it falls through to
        // the ordinary impact below and goes off at once.
        if (hitIdx != WorldIdx && container != nullptr && !hangar)
        {
            VictimUnitIdx = hitIdx;
            Countdown = prototype.TimeBombCountdown;
            // Entered in the container's list so that a charge going off on the same unit can set
            // off the others.
            container->TimebombProjectiles.Add(WorldIdx);
            SetActiveDriver(-1);
            return;
        }
        if (hitIdx == WorldIdx)
        {
            Countdown = prototype.TimeBombCountdown;
            // The hit point may differ from the terrain height, so the bomb is set down on the
            // ground where it will wait.
            MoveTo(GPoint3(Pos.x, World.GetGroundHeight(Pos.x, Pos.z), Pos.z));
            SetActiveDriver(-1);
            return;
        }
    }
    if (hitIdx != WorldIdx)
        unit->TakeDamage(Damage, WeaponType, AttackerUnit, -1, Pos, HitSideOn(*unit), 1.0f);
    // The unit hit directly has already taken its damage above and is left out of the blast.
    if (DamageRadius != 0.0f)
        Explode(hitIdx, Damage, Pos, DamageRadius);
    ReportShot();
    StartDying(-1);
    LeaveWaster();
}

void GProjectileUnit::ReportShot()
{
    const GUnit* attacker = World.GetUnit(AttackerUnit);
    // The shooter may be gone or have fewer gunners than at the time of the shot, so the stored
    // index is checked before it is used.
    if (attacker == nullptr || AttackerGunnerIdx < 0 || AttackerGunnerIdx >= attacker->GetGunners().GetCount())
        return;
    GGunner& gunner = *attacker->GetGunners()[AttackerGunnerIdx];
    gunner.LastTargetPos = TargetPosAtShooting;
    const bool seen = Player >= 0 && Player < kPlayerCount && SeenByPlayer[Player];
    // The count of zeroing shots grows only while the owner's player sees the projectile at its
    // end; one unseen impact sets it back to 0.
    gunner.ZeroingCycle = seen ? gunner.ZeroingCycle + 1 : 0;
}

void GProjectileUnit::LeaveWaster()
{
    const GBaseString<char>& name = GetKindPrototype()->WasterUnitName;
    if (name.IsEmpty())
        return;
    // The waster is put on the ground below the end point, even when the projectile ended higher
    // up on a unit or on water.
    const GPoint3 ground(Pos.x, World.GetGroundHeight(Pos.x, Pos.z), Pos.z);
    const int32 created = World.CreateUnitForPlayer(Player, name.CStr(), ground, Dir, 1.0f, -1, "");
    auto* waster = dynamic_cast<GWasterUnit*>(World.GetUnit(created));
    if (created < 0 || waster == nullptr)
    {
        GLogger::Message(0, "Waster '%s' cannot be created", name.CStr());
        return;
    }
    // The cloud or fire carries the shooter, and burns on the target it
    // was meant for unless that is a soldier.
    waster->AttackerUnit = AttackerUnit;
    if (const GUnit* target = World.GetUnit(TargetUnit); target != nullptr && !target->GetPrototype()->IsInfantry())
        waster->TargetUnit = TargetUnit;
}

// --- Saved state ----------------------------------------------------------------

const GRTTITypeDesc* GProjectileUnit::GetSavedRecordType() const
{
    return GRTTIOf<GProjectileUnit>();
}

void GProjectileUnit::SaveKindState(GStream& stream) const
{
    const auto* driver = dynamic_cast<const GProjectileDriver*>(Drivers.IsEmpty() ? nullptr : Drivers[0]);
    // The flag comes first and the flight chunk follows only if there is a driver. LoadKindState
    // reads in the same order, so both have to change together.
    stream.WriteU32(driver != nullptr ? 1u : 0u);
    if (driver != nullptr)
        GRTTI::WriteChunk(&stream, driver->Flight, GRTTIUnits());
}

void GProjectileUnit::LoadKindState(GStream& stream)
{
    // Throws on the first bad value, so no later check or read runs on a damaged record.
    auto fail = [this](const char* what) { throw GError::Formatted("Saved unit %d: damaged %s", WorldIdx, what); };
    if (!std::isfinite(Damage) || !std::isfinite(DamageRadius) || !std::isfinite(Range) || !IsFinitePoint(StartPos) ||
        !IsFinitePoint(TargetPosAtShooting) || !IsFinitePoint(AttackerPosAtShooting))
        fail("projectile value");
    // -1 is the lowest valid countdown and means not armed; 0 is valid too, for a charge due to go
    // off in its next refresh.
    if (Countdown < -1 || WeaponType < WEAPONTYPE_BULLET || WeaponType > WEAPONTYPE_MISC)
        fail("projectile record");
    auto* driver = dynamic_cast<GProjectileDriver*>(Drivers.IsEmpty() ? nullptr : Drivers[0]);
    // The flag must match this unit's own driver in both directions. Otherwise the chunk would be
    // read without a driver or left in the stream, and the data after it would be misread.
    if (stream.ReadU32() != (driver != nullptr ? 1u : 0u))
        fail("projectile flight");
    if (driver != nullptr)
    {
        GRTTI::ReadChunk(&stream, driver->Flight, GRTTIUnits());
        // The chunk being readable is not enough: the driver checks the flight values itself
        // before the projectile may use them.
        if (!driver->IsLoadedFlightValid())
            fail("projectile flight");
    }
}
