// Gunner prototypes: what a mount resolves when its unit's resources load,
// and the records of its ".unit" keys.

#include "game/units/unit/PGunner.h"

#include <initializer_list>

#include "core/base/Logger.h"
#include "engine/include/IEngine.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/UnitRegistry.h"

namespace
{
const char* const kPGunnerSource = "game/units/gunners/PGunner.cpp";

// Nodes "<prefix>0<suffix>", "<prefix>1<suffix>" ... up to the first
// missing number; the format takes the running number once.
void FindNodeList(GIEngine& engine, uint32 model, const char* format, int gunnerNumber, const char* parallel,
                  bool numbered, GArray<int>& out)
{
    // The list is emptied first, so a repeated load does not append to old nodes.
    out.Clear();
    for (int k = 0;; ++k)
    {
        GBaseString<char> name;
        if (numbered)
            name.Format(format, gunnerNumber, parallel, k);
        else
            name.Format(format, k);
        // The first gap ends the search: with "gun1m0", "gun1m1" and "gun1m3" in the model, the
        // list holds two nodes and the last one is not found.
        const int node = engine.FindModelNode(model, name.CStr());
        if (node < 0)
            return;
        out.Add(node);
    }
}
} // namespace

// Resources go first, while the engine and registry pointers are still set; that step also deletes
// the parallel twin. The three parts deleted afterwards are owned by this prototype, so no other
// object may share these pointers.
GPGunner::~GPGunner()
{
    ReleaseResources();
    delete ParallelGunnerDescriptor;
    delete HorizontalRotation;
    delete VerticalRotation;
}

// Folds special weapon types into the ones they count as: thermite becomes HE and sniper becomes
// HB. MISC gives -1, so callers must handle a result that is no weapon type before using it as an
// index.
int32 GPGunner::GetEffectiveWeaponType(GWeaponType type)
{
    switch (type)
    {
    case WEAPONTYPE_THERMITE:
        return WEAPONTYPE_HE;
    case WEAPONTYPE_SNIPER:
        return WEAPONTYPE_HB;
    case WEAPONTYPE_MISC:
        return -1;
    default:
        return type;
    }
}

void GPGunner::SettleGearsAndArc(const GPUnit* unit)
{
    // Units that are neither infantry nor equipment get 20 gears, as do grenades and charges among
    // equipment. Infantry and other equipment get 1 if they have a turret; otherwise the written
    // value stays.
    if (!unit->IsInfantry() && (!unit->IsEquipment() || IsGrenadeOrCharge()))
        MaxSpinGear = 20;
    else if (HasTurret())
        MaxSpinGear = 1;
    // Never narrower than two gear steps of the turn, so a turret that
    // stops one step short still fires. Without gears the step is unknown
    // and the arc stays as written.
    if (HorizontalRotation != nullptr && MaxSpinGear > 0)
    {
        // For example, a RotationSpeed of 40 with 20 gears gives 2 x 40 / 20 = 4, so an arc of 3
        // becomes 4 while an arc of 10 stays. With 1 gear the same speed gives 80.
        const float twoSteps = 2.0f * HorizontalRotation->RotationSpeed / float(MaxSpinGear);
        if (WeaponFireArcAngle < twoSteps)
            WeaponFireArcAngle = twoSteps;
    }
}

// Resolves names into handles, prototypes and node numbers. The order matters: the old state is
// released, the twin is built, projectiles and models are loaded, and only then are the flight
// flags and the arc settled. With parallel set, the mount being loaded is the twin itself, which
// changes the node names it looks for.
void GPGunner::LoadResources(GPUnit* unit, int gunnerNumber, bool parallel)
{
    // Releasing first lets a prototype be loaded again without keeping old references. It also
    // clears the engine and registry pointers, so they must be set after it.
    ReleaseResources();
    ResourceEngine = unit->GetResourceEngine();
    ResourceRegistry = unit->GetResourceRegistry();

    // The burst timer counts shots by ReshotTime: below 1 it divides by 0.
    if (BurstShot > 1 && ReshotTime < 1)
    {
        G_LOG_LOCATION(kPGunnerSource, "GPGunner::LoadResources");
        GLogger::Panic("%s: gunner %d fires bursts of %d with ReshotTime %d (at least 1)", unit->FileName.CStr(),
                       gunnerNumber, BurstShot, ReshotTime);
    }

    if (ParallelGunnerDescriptor != nullptr)
    {
        // The twin takes its weapon data from the descriptor and its ranges, arcs and height from
        // this mount. The rotation and descriptor pointers are not copied: each destructor deletes
        // its own, and shared ones would be freed twice.
        const GParallelGunnerDescriptor& from = *ParallelGunnerDescriptor;
        GPGunner* twin = new GPGunner();
        // The twin has the same gunner number as its parent; here that number becomes its link to
        // the parent.
        twin->ParentGunner = gunnerNumber;
        twin->InfiniteAmmo = true;
        twin->AutoShot = true;
        twin->GunnerType = from.GunnerType;
        twin->WeaponType = from.WeaponType;
        twin->ProjectileNames = from.ProjectileNames;
        twin->Damage = from.Damage;
        twin->DamageRadius = from.DamageRadius;
        twin->DamageAtMaxRange = from.DamageAtMaxRange;
        twin->ReloadTime = from.ReloadTime;
        twin->ReshotTime = from.ReshotTime;
        twin->ShotDelay = from.ShotDelay;
        twin->BurstShot = from.BurstShot;
        twin->CanCancelBurstShot = from.CanCancelBurstShot;
        twin->ContinuousShot = from.ContinuousShot;
        twin->StartOnlyOneEffectPerBurstShot = from.StartOnlyOneEffectPerBurstShot;
        twin->Shot_Effects = from.Shot_Effects;
        twin->ShotBrass_Effects = from.ShotBrass_Effects;
        twin->ShotFlame_Effects = from.ShotFlame_Effects;
        twin->ShotTrace_Effects = from.ShotTrace_Effects;
        twin->ShotsPerTracer = from.ShotsPerTracer;
        // Copied before SettleGearsAndArc runs for this mount in this load, so a widening made
        // there does not reach the twin.
        twin->WeaponFireStartArcAngle = WeaponFireStartArcAngle;
        twin->WeaponFireArcAngle = WeaponFireArcAngle;
        twin->MinRange = MinRange;
        twin->MaxRange = MaxRange;
        twin->NoMinRangeWhenEnemyIsInDifferentLevel = NoMinRangeWhenEnemyIsInDifferentLevel;
        twin->Opt0Range = Opt0Range;
        twin->Opt1Range = Opt1Range;
        twin->Opt2Range = Opt2Range;
        twin->Opt3Range = Opt3Range;
        twin->Opt4Range = Opt4Range;
        twin->GunnerHeight = GunnerHeight;
        // The copied lists carry no handles of their own yet.
        for (GArray<GPUnitEffect>* list :
             {&twin->Shot_Effects, &twin->ShotBrass_Effects, &twin->ShotFlame_Effects, &twin->ShotTrace_Effects})
            for (GPUnitEffect& effect : *list)
                effect.EffectHandle = 0;
        ParallelPrototype = twin;
        // The same number is passed on with parallel set, so the twin searches for nodes such as
        // "gun0pm0" where the parent uses "gun0m0".
        twin->LoadResources(unit, gunnerNumber, true);
    }

    if (ResourceRegistry != nullptr)
        for (const GBaseString<char>& name : ProjectileNames)
        {
            GPUnit* projectile = ResourceRegistry->GetPUnit(name.CStr(), true, true);
            // This reference is what keeps the projectile from counting as unused;
            // ReleaseResources gives it back.
            if (projectile != nullptr)
                projectile->AddRef();
            // A projectile that was not found is stored as null, so the positions in this list
            // match those in ProjectileNames. Readers must therefore test each entry.
            ProjectilePrototypes.Add(projectile);
        }

    if (ResourceEngine != nullptr)
    {
        GIEngine& engine = *ResourceEngine;
        GPUnit::LoadEffects(engine, Shot_Effects);
        GPUnit::LoadEffects(engine, ShotBrass_Effects);
        GPUnit::LoadEffects(engine, ShotFlame_Effects);
        GPUnit::LoadEffects(engine, ShotTrace_Effects);
        // Medics and mine handlers load neither model nor nodes. Supply and modder mounts load a
        // model but search no nodes, so a missing muzzle gives no warning for them.
        if (GunnerType != GUNNERTYPE_MEDIC && GunnerType != GUNNERTYPE_MINEHANDLER)
        {
            // Must come before FindNodes, which uses ModelHandle to decide whether to search the
            // mount's own model or the unit's.
            engine.LoadModelPrototype(ModelHandle, ModelName.CStr(), UnitModelScale, nullptr, 0, false);
            if (GunnerType != GUNNERTYPE_SUPPLY && GunnerType != GUNNERTYPE_MODDER)
                FindNodes(engine, unit, gunnerNumber, parallel);
        }
    }

    // Both flags are reset on each load and derived again from the first projectile alone. They
    // stay false for direct damage, for a missing projectile and for one whose first driver is not
    // a projectile driver.
    Ballistic = false;
    Guided = false;
    if (!DirectDamage && ProjectilePrototypes.GetCount() > 0 && ProjectilePrototypes[0] != nullptr)
    {
        const GPUnit* projectile = ProjectilePrototypes[0];
        const GPDriver* driver = projectile->Drivers.GetCount() > 0 ? projectile->Drivers[0] : nullptr;
        // The kind is checked before the static_cast, which does no check of its own.
        if (driver != nullptr && driver->DriverKind == GPDriver::KindProjectile)
        {
            const GProjectileType type = static_cast<const GPProjectileDriver*>(driver)->ProjectileType;
            Ballistic = type == PROJECTILE_BALLISTIC;
            Guided = type == PROJECTILE_GUIDED;
        }
    }

    // Runs for the twin as well, through its own LoadResources call.
    SettleGearsAndArc(unit);
}

// Has two naming schemes. A mount with a model of its own is searched there under number 0,
// whatever its gunner number; otherwise the unit's model is searched under the real number, with
// "p" added for a parallel twin. A missing muzzle is only logged, and the list stays empty.
void GPGunner::FindNodes(GIEngine& engine, const GPUnit* unit, int gunnerNumber, bool parallel)
{
    const char* unitName = unit->FileName.CStr();
    if (ModelHandle != 0)
    {
        FindNodeList(engine, ModelHandle, "gun0m%d", 0, "", false, MuzzleNodes);
        FindNodeList(engine, ModelHandle, "gun0brass%d", 0, "", false, BrassNodes);
        FindNodeList(engine, ModelHandle, "gun0flame%d", 0, "", false, FlameNodes);
        if (MuzzleNodes.IsEmpty())
        {
            G_LOG_LOCATION(kPGunnerSource, "GPGunner::LoadResources");
            GLogger::Warning("No gun%dm0 in unit %s", gunnerNumber, unitName);
        }
        // The horizontal, vertical, mount, slide and rocket nodes are looked up only on the unit's
        // model, so this path leaves them as they were.
        return;
    }
    const uint32 model = unit->ModelHandle;
    const char* p = parallel ? "p" : "";
    GBaseString<char> name;
    // Gunner 1 looks for "gun1h" and "gun1v" here, and its twin for "gun1ph" and "gun1pv".
    name.Format("gun%d%sh", gunnerNumber, p);
    HorizontalNode = engine.FindModelNode(model, name.CStr());
    name.Format("gun%d%sv", gunnerNumber, p);
    VerticalNode = engine.FindModelNode(model, name.CStr());
    MountNode = engine.FindModelNode(model, "gunmount");
    FindNodeList(engine, model, "gun%d%ss%d", gunnerNumber, p, true, SlideNodes);
    FindNodeList(engine, model, "gun%d%sm%d", gunnerNumber, p, true, MuzzleNodes);
    FindNodeList(engine, model, "gun%d%sbrass%d", gunnerNumber, p, true, BrassNodes);
    FindNodeList(engine, model, "gun%d%sflame%d", gunnerNumber, p, true, FlameNodes);
    // Rocket names carry no gunner number, so mounts that search the same unit model get the same
    // rocket list.
    FindNodeList(engine, model, "rocket%d", 0, "", false, RocketNodes);
    if (MuzzleNodes.IsEmpty())
    {
        G_LOG_LOCATION(kPGunnerSource, "GPGunner::LoadResources");
        GLogger::Warning("No gun%d%sm0 in unit %s", gunnerNumber, p, unitName);
    }
}

// Undoes LoadResources and can be called repeatedly or before any load: afterwards the lists,
// handle and pointers are empty, and the tests skip what is not there.
void GPGunner::ReleaseResources()
{
    for (GPUnit* projectile : ProjectilePrototypes)
        if (projectile != nullptr)
            projectile->Release();
    ProjectilePrototypes.Clear();
    if (ResourceEngine != nullptr)
    {
        // Effects and model must be given back before ResourceEngine is cleared below, because the
        // handles can only be released through the engine that made them.
        GIEngine& engine = *ResourceEngine;
        GPUnit::ReleaseEffects(engine, Shot_Effects);
        GPUnit::ReleaseEffects(engine, ShotBrass_Effects);
        GPUnit::ReleaseEffects(engine, ShotFlame_Effects);
        GPUnit::ReleaseEffects(engine, ShotTrace_Effects);
        if (ModelHandle != 0)
            engine.ReleaseModelPrototype(ModelHandle);
    }
    ModelHandle = 0;
    // Kept in a local because the member is cleared before the registry is needed for the final
    // unloading.
    GUnitPrototypeRegistry* registry = ResourceRegistry;
    ResourceEngine = nullptr;
    ResourceRegistry = nullptr;
    // The twin's destructor runs its own ReleaseResources, so its projectile references are gone
    // too before the registry is asked to unload below.
    delete ParallelPrototype;
    ParallelPrototype = nullptr;
    // The projectiles this mount held may now be unused.
    if (registry != nullptr)
        registry->UnloadUnused();
}

G_RTTI_DESCRIBE(GPGunnerHorizontalRotation)
{
    G_RTTI_MEMBER(RotationSpeed, GRTTIKind::FloatDegs);
    G_RTTI_MEMBER(LimitedRotation);
    G_RTTI_MEMBER(MinAngle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(MaxAngle, GRTTIKind::FloatDeg);
}

G_RTTI_DESCRIBE(GPGunnerVerticalRotation)
{
    G_RTTI_MEMBER(RotationSpeed, GRTTIKind::FloatDegs);
    G_RTTI_MEMBER(MinAngle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(MaxAngle, GRTTIKind::FloatDeg);
}

// These members are the ones LoadResources copies from the descriptor into the twin. A key added
// here has no effect on the twin until it is copied there as well.
G_RTTI_DESCRIBE(GParallelGunnerDescriptor)
{
    G_RTTI_MEMBER(GunnerType);
    G_RTTI_MEMBER(WeaponType);
    G_RTTI_MEMBER(ProjectileNames, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Damage);
    G_RTTI_MEMBER(DamageRadius);
    G_RTTI_MEMBER(DamageAtMaxRange);
    G_RTTI_MEMBER(ReloadTime);
    G_RTTI_MEMBER(ReshotTime);
    G_RTTI_MEMBER(ShotDelay);
    G_RTTI_MEMBER(BurstShot);
    G_RTTI_MEMBER(CanCancelBurstShot);
    G_RTTI_MEMBER(ContinuousShot);
    G_RTTI_MEMBER(StartOnlyOneEffectPerBurstShot);
    G_RTTI_MEMBER(Shot_Effects);
    G_RTTI_MEMBER(ShotBrass_Effects);
    G_RTTI_MEMBER(ShotFlame_Effects);
    G_RTTI_MEMBER(ShotTrace_Effects);
    G_RTTI_MEMBER(ShotsPerTracer);
}

// Lists only what is written in the data. Node lists, handles, projectile prototypes, the twin and
// the Ballistic and Guided flags are left out, because LoadResources works them out again.
G_RTTI_DESCRIBE(GPGunner)
{
    G_RTTI_MEMBER(ModelName, GRTTIKind::ModelFileName);
    G_RTTI_MEMBER(GunnerHeight, GRTTIKind::FloatM);
    G_RTTI_MEMBER(GunnerType);
    G_RTTI_MEMBER(WeaponType);
    // The written value is a starting point: SettleGearsAndArc replaces it with 20 or 1 for many
    // mounts.
    G_RTTI_MEMBER(MaxSpinGear);
    G_RTTI_MEMBER(WeaponFireStartArcAngle, GRTTIKind::FloatDeg);
    // May be raised on load to two gear steps when the mount has a horizontal rotation, so the
    // value in use can be larger than the written one.
    G_RTTI_MEMBER(WeaponFireArcAngle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(ParentGunner);
    // If present, this makes LoadResources build a twin; without it ParallelPrototype stays null.
    G_RTTI_MEMBER(ParallelGunnerDescriptor);
    G_RTTI_MEMBER(MinRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(MaxRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(NoMinRangeWhenEnemyIsInDifferentLevel);
    G_RTTI_MEMBER(Opt0Range);
    G_RTTI_MEMBER(Opt1Range);
    G_RTTI_MEMBER(Opt2Range);
    G_RTTI_MEMBER(Opt3Range);
    G_RTTI_MEMBER(Opt4Range);
    G_RTTI_MEMBER(Ammo);
    G_RTTI_MEMBER(AmmoLoad);
    G_RTTI_MEMBER(InfiniteAmmo);
    // When set, Ballistic and Guided stay false even if projectile names are given.
    G_RTTI_MEMBER(DirectDamage);
    G_RTTI_MEMBER(SpreadDirectDamage);
    G_RTTI_MEMBER(ProjectileNames, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(RecoilSize, GRTTIKind::FloatM);
    G_RTTI_MEMBER(RecoilTime);
    G_RTTI_MEMBER(BodyRecoilSize);
    G_RTTI_MEMBER(ShotAngle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(ShotSpread, GRTTIKind::FloatM);
    G_RTTI_MEMBER(ShotSpreadAtDistance, GRTTIKind::FloatM);
    G_RTTI_MEMBER(IncidenceEffectSpread, GRTTIKind::FloatM);
    G_RTTI_MEMBER(CanZeroTarget);
    G_RTTI_MEMBER(ShotSpreadAtMaxRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(MinShotSpreadForLevel0, GRTTIKind::FloatM);
    G_RTTI_MEMBER(MinShotSpreadForLevel1, GRTTIKind::FloatM);
    G_RTTI_MEMBER(MinShotSpreadForLevel2, GRTTIKind::FloatM);
    G_RTTI_MEMBER(MinShotSpreadForLevel3, GRTTIKind::FloatM);
    G_RTTI_MEMBER(MinShotSpreadForLevel4, GRTTIKind::FloatM);
    // Both rotation objects belong to this prototype and are deleted by its destructor. Without a
    // horizontal one, the fire arc is not widened.
    G_RTTI_MEMBER(HorizontalRotation);
    G_RTTI_MEMBER(VerticalRotation);
    G_RTTI_MEMBER(Damage);
    G_RTTI_MEMBER(DamageRadius);
    G_RTTI_MEMBER(DamageAtMaxRange);
    G_RTTI_MEMBER(ReloadTime);
    G_RTTI_MEMBER(ReshotTime);
    G_RTTI_MEMBER(ShotDelay);
    G_RTTI_MEMBER(AutoShot);
    // A value above 1 requires ReshotTime to be at least 1, or the load ends in a panic message.
    G_RTTI_MEMBER(BurstShot);
    G_RTTI_MEMBER(CanCancelBurstShot);
    G_RTTI_MEMBER(ContinuousShot);
    G_RTTI_MEMBER(MaxAngleForAimingShot, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(Silencer);
    G_RTTI_MEMBER(StartOnlyOneEffectPerBurstShot);
    G_RTTI_MEMBER(Shot_Effects);
    G_RTTI_MEMBER(ShotBrass_Effects);
    G_RTTI_MEMBER(ShotFlame_Effects);
    G_RTTI_MEMBER(ShotTrace_Effects);
    G_RTTI_MEMBER(ShotsPerTracer);
    G_RTTI_MEMBER(CanAttackGround);
    G_RTTI_MEMBER(CanAttackGroundUnits);
    G_RTTI_MEMBER(CanAttackAirUnits);
    G_RTTI_MEMBER(CanAttackWhenMoving);
    G_RTTI_MEMBER(NoAutoAttackInfantry);
    G_RTTI_MEMBER(CanStare);
    G_RTTI_MEMBER(ShootablePosition);
    G_RTTI_MEMBER(HasInnerPassengerPosition);
    G_RTTI_MEMBER(UsesFixShotAngle);
}
