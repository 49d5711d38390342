// Unit prototypes: defaults, predicates, resources and state names, and the
// records of the ".unit" keys.

#include "game/world/map/MissionVariables.h"
#include "game/units/unit/PUnit.h"

#include "core/base/Logger.h"
#include "engine/include/IEngine.h"
#include "game/network/Multiplayer.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnitAnimation.h"

namespace
{
// Supplies the shared behaviour of unit prototypes: loading and releasing their models and
// effects, answering questions about the kind, and describing which fields a ".unit" file can set.
// Files are read through the records at the end, rooted in GPUnitContainer, which owns one
// reference on the prototype it holds. LoadResources keeps the engine and registry, fills the
// handles and passes the prototype on to its gunners, drivers and animation; ReleaseResources
// later works from those stored pointers. ResourcesLoaded tells the destructors whether a release
// is still due. The predicates work from the record's fields and virtual overrides and need no
// loaded resources.
const char* const kPUnitSource = "game/units/unit/PUnit.cpp";
}

GPUnit::GPUnit() = default;

GPUnit::~GPUnit()
{
    // Must come before the deletes below, because ReleaseResources still calls into the gunners
    // and drivers. Inside this destructor the virtual call reaches GPUnit's own version, so a
    // derived class has to give back its additional resources in its own destructor.
    if (ResourcesLoaded)
        ReleaseResources();
    for (GPDriver* driver : Drivers)
        delete driver;
    for (GPGunner* gunner : Gunners)
        delete gunner;
    delete Animation;
    // The reader deletes the object it created (count 1) when a file
    // replaces or drops it: that is its owner's delete, not a lost reference.
    if (RefCount == 1)
        RefCount = 0;
}

GArray<GPUnitEffect>* GPUnit::EffectList(int index)
{
    // The number of entries has to match EffectListCount: a shorter table would leave null
    // pointers at its end, and the loops over it dereference the result unchecked. Index 0 gives
    // StaticEffects, 10 gives FallIntoWaterEffects, and -1 or 11 gives null.
    GArray<GPUnitEffect>* lists[EffectListCount] = {
        &StaticEffects,    &DamagedEffects,      &BadlyDamagedEffects,   &NonUsableEffects,
        &DieEffects,       &DestroyEffects,      &KilledByFireEffects,   &WreckEffects,
        &ProjectilePushEffects, &DigInEffects,   &FallIntoWaterEffects,
    };
    return index >= 0 && index < EffectListCount ? lists[index] : nullptr;
}

void GPUnit::LoadEffects(GIEngine& engine, GArray<GPUnitEffect>& effects)
{
    // The mission may exchange the file; the entry keeps its own name.
    const GMissionVariables& mission = GetMissionVariables();
    for (GPUnitEffect& effect : effects)
        engine.LoadEffectPrototype(effect.EffectHandle, mission.GetMapEffectName(effect.EffectName).CStr());
}

void GPUnit::ReleaseEffects(GIEngine& engine, GArray<GPUnitEffect>& effects)
{
    // An entry whose handle is 0 holds no prototype, so there is nothing to give back for it.
    for (GPUnitEffect& effect : effects)
        if (effect.EffectHandle != 0)
            engine.ReleaseEffectPrototype(effect.EffectHandle);
}

void GPUnit::LoadResources(GIEngine& engine, GUnitPrototypeRegistry& registry)
{
    // Stored before anything is loaded: the gunners and drivers below receive only this prototype
    // and can reach the engine and registry through its getters. ReleaseResources takes no
    // arguments and depends on them too.
    ResourceEngine = &engine;
    ResourceRegistry = &registry;
    // The scale makes 150 centimetres one world unit, so a model 300 centimetres long becomes 2
    // units long.
    engine.LoadModelPrototype(ModelHandle, ModelName.CStr(), UnitModelScale, nullptr, 0, false);
    engine.LoadModelPrototype(WreckModelHandle, WreckModelName.CStr(), UnitModelScale, nullptr, 0, false);
    // Coverpoints, barriers and base points may go without a model; for other kinds that get here
    // a handle of 0 is fatal. The wreck model's handle is not checked, so a unit may lack one.
    if (ModelHandle == 0 && !IsCoverpoint() && !IsBarrier() && !IsBasePoint())
    {
        G_LOG_LOCATION(kPUnitSource, "GPUnit::LoadResources");
        GLogger::Panic("PModelIdx not valid , %s", ModelName.CStr());
    }
    for (int i = 0; i < EffectListCount; ++i)
        LoadEffects(engine, *EffectList(i));
    // Set before the gunners look their projectiles up: a file that names
    // its own unit as a projectile must not load it again without end.
    ResourcesLoaded = true;
    // Null entries are skipped but still counted, so each gunner is told its position in the
    // file's list.
    for (int i = 0; i < Gunners.GetCount(); ++i)
        if (Gunners[i] != nullptr)
            Gunners[i]->LoadResources(this, i, false);
    for (GPDriver* driver : Drivers)
        if (driver != nullptr)
            driver->LoadResources(this);
    if (Animation != nullptr)
        Animation->Load(this);
}

GArray<GPUnitEffect>* GPProjectileUnit::IncidenceList(int index)
{
    // Needs exactly IncidenceListCount entries, as loading and releasing dereference each one.
    // Index 0 is ground, 8 is manpower, and 9 gives null.
    GArray<GPUnitEffect>* lists[IncidenceListCount] = {
        &GroundIncidenceEffects,           &WaterIncidenceEffects,
        &WoodIncidenceEffects,             &StoneIncidenceEffects,
        &ConcreteIncidenceEffects,         &SoftVehicleIncidenceEffects,
        &LightArmouredVehicleIncidenceEffects, &HeavyArmouredVehicleIncidenceEffects,
        &ManpowerIncidenceEffects,
    };
    return index >= 0 && index < IncidenceListCount ? lists[index] : nullptr;
}

GPProjectileUnit::~GPProjectileUnit()
{
    // At this point the virtual call still reaches the projectile's version, which ends in
    // GPUnit's and clears ResourcesLoaded. The base destructor then finds the flag clear and does
    // not release a second time.
    if (ResourcesLoaded)
        ReleaseResources();
}

void GPProjectileUnit::LoadResources(GIEngine& engine, GUnitPrototypeRegistry& registry)
{
    // The base call also stores the engine that ReleaseResources needs to give the incidence
    // effects back.
    GPUnit::LoadResources(engine, registry);
    // Without these the hits the projectile shows would start nothing.
    for (int i = 0; i < IncidenceListCount; ++i)
        LoadEffects(engine, *IncidenceList(i));
}

void GPProjectileUnit::ReleaseResources()
{
    // The projectile's own lists go first, because GPUnit::ReleaseResources sets the engine
    // pointer to null; after it the incidence effects could no longer be given back.
    if (GIEngine* engine = GetResourceEngine())
        for (int i = 0; i < IncidenceListCount; ++i)
            ReleaseEffects(*engine, *IncidenceList(i));
    // Runs even without an engine, so that a later release finds only zeros in these lists and
    // skips them.
    for (int i = 0; i < IncidenceListCount; ++i)
        for (GPUnitEffect& effect : *IncidenceList(i))
            effect.EffectHandle = 0;
    GPUnit::ReleaseResources();
}

void GPUnit::ReleaseResources()
{
    // Cleared first: the gunners let the registry release what nobody
    // uses, which must not come back to this prototype.
    ResourcesLoaded = false;
    // Null when nothing was loaded or a release has already run; the engine is then left alone and
    // only the fields are reset.
    if (ResourceEngine != nullptr)
    {
        GIEngine& engine = *ResourceEngine;
        for (int i = 0; i < EffectListCount; ++i)
            ReleaseEffects(engine, *EffectList(i));
        if (ModelHandle != 0)
            engine.ReleaseModelPrototype(ModelHandle);
        if (WreckModelHandle != 0)
            engine.ReleaseModelPrototype(WreckModelHandle);
    }
    ModelHandle = 0;
    WreckModelHandle = 0;
    // The gunners and drivers are released while the registry pointer is still set, since they may
    // ask this prototype for it; both pointers are therefore cleared last.
    for (GPGunner* gunner : Gunners)
        if (gunner != nullptr)
            gunner->ReleaseResources();
    for (GPDriver* driver : Drivers)
        if (driver != nullptr)
            driver->ReleaseResources();
    ResourceEngine = nullptr;
    ResourceRegistry = nullptr;
}

bool GPUnit::CanUseEquipment(const GPUnit* equipment) const
{
    (void)equipment;
    return false;
}

// Projectiles, wasters and plain containers match none of these tests. Barriers drop out as well,
// because a vehicle prototype of type UNITTYPE_BARRIER answers false to IsVehicle. Equipment and
// doors override the answer.
bool GPUnit::IsStandardUnitKind() const
{
    return IsVehicle() || IsInfantry() || IsBuilding() || IsCoverpoint() || IsTankMine() || IsBasePoint() ||
           IsDock() || IsBomb();
}

bool GPUnit::IsAircraft() const
{
    switch (UnitType)
    {
    case UNITTYPE_TRANSPORT_HELICOPTER:
    case UNITTYPE_ASSAULT_HELICOPTER:
    case UNITTYPE_TRANSPORT_AIRPLANE:
    case UNITTYPE_ASSAULT_AIRPLANE:
    case UNITTYPE_ANTITANK_AIRPLANE:
        return true;
    default:
        return false;
    }
}

// A set bit forbids that obstacle type. Boats start with bits 1 and 2, other kinds with bits 1 and
// 3 to 8; each later step only clears bits. A heavy ground vehicle goes from 0x1FA to 0xFA and
// then 0x7A, a medium one stops at 0xFA, and infantry gets 0x1EA.
uint16 GPUnit::GetDefaultMovementMask() const
{
    // Bit 0 is the edge of the playable area; the others are obstacle
    // types of the search graph.
    uint16 mask = IsBoat() ? 0x6 : 0x1FA;
    if (IsInfantry() || CanMoveOnOnlyWalkerFlag)
        mask &= uint16(~0x10);
    // The comparison relies on DEMOLISH_HEAVY ranking above DEMOLISH_MEDIUM, so that heavy
    // vehicles lose this bit as well as the next one.
    if (IsVehicle() && DemolishType >= DEMOLISH_MEDIUM)
        mask &= uint16(~0x100);
    if (IsVehicle() && DemolishType == DEMOLISH_HEAVY)
        mask &= uint16(~0x80);
    // Comes last and overrides the ground rules. Neither starting mask contains bit 0, so an
    // aircraft starting from 0x1FA ends with 0x20, bit 5 alone.
    if (IsAircraft())
        mask &= 0x21;
    return mask;
}

GBaseString<char> GPUnit::GetUnitStateText(GUnitState state) const
{
    for (const GUnitStateDescription& description : UnitStateDescriptions)
        if (description.State == state)
            return description.Name;
    return GBaseString<char>();
}

void GPUnit::SetDefaultUnitStates()
{
    if (!IsInfantry())
        return;
    static const GUnitStateDescription walkerStates[] = {
        {"normal", UNITSTATE_NORMAL}, {"kneel", UNITSTATE_KNEEL},     {"lay", UNITSTATE_LAY},
        {"walk", UNITSTATE_WALK},     {"vehicle", UNITSTATE_VEHICLE},
    };
    // States from the file have to go first: GetUnitStateText returns the first match, so an older
    // entry would hide the default name. Clearing also keeps repeated calls at five entries.
    UnitStateDescriptions.Clear();
    for (const GUnitStateDescription& state : walkerStates)
        UnitStateDescriptions.Add(state);
}

// --- Kinds -----------------------------------------------------------------

bool GPEquipmentUnit::IsPassive() const
{
    return EquipmentType == EQUIPMENT_TYPE_MINEDETECTOR || EquipmentType == EQUIPMENT_TYPE_NIGHTVISION ||
           EquipmentType == EQUIPMENT_TYPE_GASMASK || EquipmentType == EQUIPMENT_TYPE_CAMOUFLAGE;
}

// The base version would refuse all equipment, as none of its predicates hold for this class. Here
// active items count as standard, while passive ones and satellites do not.
bool GPEquipmentUnit::IsStandardUnitKind() const
{
    return !IsPassive() && UnitType != UNITTYPE_SATELLITE;
}

bool GPInfantryUnit::IsHero() const
{
    // Both conditions are needed: picture 0 is valid, but a unit with a picture and no skill
    // branch is an ordinary soldier.
    return HeroPicture >= 0 && Skills.Branches.GetCount() > 0;
}

bool GPInfantryUnit::IsEngineer() const
{
    // Engineers act as engineers only in multiplayer games, and there only
    // while the game's engineer flag is clear.
    const GMultiplayer* multiplayer = GetRunningMultiplayer();
    return UnitType == UNITTYPE_ENGINEER && multiplayer != nullptr && !multiplayer->GetEngineerFlag();
}

bool GPInfantryUnit::CanUseEquipment(const GPUnit* equipment) const
{
    // Civilians are refused even if they have hero data. The IsEquipment test also guards the cast
    // below, which is valid only for a GPEquipmentUnit.
    if (UnitType == UNITTYPE_CIVIL || equipment == nullptr || !equipment->IsEquipment())
        return false;
    const auto* item = static_cast<const GPEquipmentUnit*>(equipment);
    // Tested before the hero rule, so a hero who is no engineer cannot use tank mines. It compares
    // UnitType instead of calling IsEngineer, so it also holds outside multiplayer.
    if (item->EquipmentType == EQUIPMENT_TYPE_TANKMINE)
        return UnitType == UNITTYPE_ENGINEER;
    // Passive items serve every soldier.
    if (item->IsPassive())
        return true;
    if (IsHero())
        return true;
    // Only active items get this far: a sniper may use a gas mask, but other equipment only as a
    // hero.
    return UnitType != UNITTYPE_SNIPER && UnitType != UNITTYPE_ENGINEER && UnitType != UNITTYPE_MEDIC &&
           UnitType != UNITTYPE_PILOT;
}

GPContainerUnit::GPContainerUnit()
{
    // Replaces GPUnit's default of 0, so a container deals damage when destroyed unless its file
    // sets another value. Vehicles, barriers, buildings and doors inherit this.
    DamageAtDestroy = 10.0f;
    DamageAtDestroyRadius = 5.0f;
}

bool GPVehicleUnit::IsMobileVehicle() const
{
    // Boxes and tents are vehicle prototypes too, so IsVehicle alone would count them as mobile.
    return IsVehicle() && UnitType != UNITTYPE_SUPPLYBOX && UnitType != UNITTYPE_EQBOX &&
           UnitType != UNITTYPE_TENT && UnitType != UNITTYPE_FIRSTAID_TENT;
}

GPBuildingUnit::GPBuildingUnit()
{
    // Runs after the container constructor and replaces its defaults, for doors as well; keys in
    // the file can still change both.
    StorageType = STORAGETYPE_INFANTRY;
    StoredUnitsUseOwnGunners = true;
}

GPUnitContainer::~GPUnitContainer()
{
    Empty();
}

void GPUnitContainer::Empty()
{
    InheritFrom.Empty();
    if (UnitClass != nullptr)
    {
        // The pointer is cleared before the reference is given up, so a second Empty, or the
        // destructor after it, does not release the prototype again.
        GPUnit* unit = UnitClass;
        UnitClass = nullptr;
        unit->Release();
    }
}

// --- Records ---------------------------------------------------------------

G_RTTI_DESCRIBE(GPUnitEffect)
{
    // EffectHandle has no entry here because loading fills it, not the file.
    G_RTTI_MEMBER(EffectName, GRTTIKind::EffectFileName);
    G_RTTI_MEMBER(NodeName);
}

G_RTTI_DESCRIBE(GUnitStateDescription)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(State);
}

G_RTTI_DESCRIBE(GModOptions)
{
    G_RTTI_MEMBER(Mods, GRTTIKind::UnitFileName);
}

G_RTTI_DESCRIBE(GPassiveEquipments)
{
    G_RTTI_MEMBER(MineDetector);
    G_RTTI_MEMBER(NightVision);
    G_RTTI_MEMBER(GasMask);
    G_RTTI_MEMBER(Camouflage);
}

G_RTTI_DESCRIBE(GBuyOption)
{
    G_RTTI_MEMBER(Unit, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Discount);
    G_RTTI_MEMBER(Filled);
}

G_RTTI_DESCRIBE(GSkill)
{
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(MinimumHeroLevel);
    G_RTTI_MEMBER(Modifier);
    G_RTTI_MEMBER(Available);
}

G_RTTI_DESCRIBE(GSkillTreeBranch)
{
    G_RTTI_MEMBER(Skills);
}

G_RTTI_DESCRIBE(GSkillTree)
{
    G_RTTI_MEMBER(Branches);
}

G_RTTI_DESCRIBE(GPUnit)
{
    // Lists indirect descendants too, such as GPBarrierUnit below GPVehicleUnit. A new kind has to
    // be added here and in the list of each class between, as the container, vehicle and building
    // records do.
    rtti.Children<GPProjectileUnit, GPWasterUnit, GPEquipmentUnit, GPMineUnit, GPInfantryUnit, GPContainerUnit,
                  GPVehicleUnit, GPBarrierUnit, GPBuildingUnit, GPDoorUnit, GPBasePointUnit, GPCoverpointUnit,
                  GPDockUnit>();
    G_RTTI_MEMBER(ModelName, GRTTIKind::ModelFileName);
    G_RTTI_MEMBER(WreckModelName, GRTTIKind::ModelFileName);
    G_RTTI_MEMBER(UnitType);
    G_RTTI_MEMBER(VoiceFaction);
    G_RTTI_MEMBER(VoiceUnit);
    G_RTTI_MEMBER(Price);
    G_RTTI_MEMBER(FilledPrice);
    G_RTTI_MEMBER(MediaPenaltyOnDying);
    G_RTTI_MEMBER(UnitIcon);
    G_RTTI_MEMBER(HeroPicture);
    G_RTTI_MEMBER(MountedEquipment, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Cargo);
    G_RTTI_MEMBER(UnloadDirection);
    G_RTTI_MEMBER(DemolishType);
    G_RTTI_MEMBER(WaterDisplacement);
    // FloatM marks a length given in metres: at 1.5 metres to the unit, 3 in the file becomes 2.
    // Defaults in the class are already world units, so 2/3 stands for one metre.
    G_RTTI_MEMBER(UnitSize, GRTTIKind::FloatM);
    G_RTTI_MEMBER(UnitLength, GRTTIKind::FloatM);
    G_RTTI_MEMBER(UnitWidth, GRTTIKind::FloatM);
    G_RTTI_MEMBER(Selectable);
    G_RTTI_MEMBER(Detector);
    G_RTTI_MEMBER(Invulnerable);
    G_RTTI_MEMBER(CanBeSpottedByRadar);
    G_RTTI_MEMBER(CanMoveOnOnlyWalkerFlag);
    G_RTTI_MEMBER(SmokeCasterCount);
    G_RTTI_MEMBER(SmokeGrenadeUnit, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Sight, GRTTIKind::FloatM);
    G_RTTI_MEMBER(HearingRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(RadarRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(HP);
    G_RTTI_MEMBER(ArmorType);
    G_RTTI_MEMBER(FrontArmor);
    G_RTTI_MEMBER(SideArmor);
    G_RTTI_MEMBER(BackArmor);
    G_RTTI_MEMBER(TopArmor);
    G_RTTI_MEMBER(MainGunner);
    // This and the damage radius below are plain members without the metre conversion, so their
    // file values are taken as they stand.
    G_RTTI_MEMBER(FireHeight);
    G_RTTI_MEMBER(ShotTargetHeight);
    G_RTTI_MEMBER(DamageAtDestroy);
    G_RTTI_MEMBER(DamageAtDestroyRadius);
    G_RTTI_MEMBER(StaticEffects);
    G_RTTI_MEMBER(DamagedEffects);
    G_RTTI_MEMBER(BadlyDamagedEffects);
    G_RTTI_MEMBER(NonUsableEffects);
    G_RTTI_MEMBER(DieEffects);
    G_RTTI_MEMBER(DestroyEffects);
    G_RTTI_MEMBER(KilledByFireEffects);
    G_RTTI_MEMBER(WreckEffects);
    G_RTTI_MEMBER(ProjectilePushEffects);
    G_RTTI_MEMBER(DigInEffects);
    G_RTTI_MEMBER(FallIntoWaterEffects);
    // The objects created for these two lists and for Animation belong to the prototype, whose
    // destructor deletes them.
    G_RTTI_MEMBER(Gunners);
    G_RTTI_MEMBER(Drivers);
    G_RTTI_MEMBER(Animation);
    G_RTTI_MEMBER(UnitStateDescriptions);
    G_RTTI_MEMBER(Equipments);
    G_RTTI_MEMBER(ModOptions);
    G_RTTI_MEMBER(PassiveEquipments);
}

G_RTTI_DESCRIBE(GPProjectileUnit)
{
    rtti.Base<GPUnit>();
    G_RTTI_MEMBER(FakeGravityFactor);
    G_RTTI_MEMBER(PreDeploymentAltitude);
    G_RTTI_MEMBER(DeploymentAltitude);
    G_RTTI_MEMBER(ClusterSpread);
    G_RTTI_MEMBER(ClusterCount);
    G_RTTI_MEMBER(MaxClusterElementCount);
    G_RTTI_MEMBER(ClusterProjectile, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(WasterUnitName, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(TimeBombCountdown);
    G_RTTI_MEMBER(GroundIncidenceEffects);
    G_RTTI_MEMBER(WaterIncidenceEffects);
    G_RTTI_MEMBER(WoodIncidenceEffects);
    G_RTTI_MEMBER(StoneIncidenceEffects);
    G_RTTI_MEMBER(ConcreteIncidenceEffects);
    G_RTTI_MEMBER(SoftVehicleIncidenceEffects);
    G_RTTI_MEMBER(LightArmouredVehicleIncidenceEffects);
    G_RTTI_MEMBER(HeavyArmouredVehicleIncidenceEffects);
    G_RTTI_MEMBER(ManpowerIncidenceEffects);
}

G_RTTI_DESCRIBE(GPWasterUnit)
{
    rtti.Base<GPUnit>();
    G_RTTI_MEMBER(LifeTime);
    G_RTTI_MEMBER(FollowUnit);
}

G_RTTI_DESCRIBE(GPEquipmentUnit)
{
    rtti.Base<GPUnit>();
    G_RTTI_MEMBER(EquipmentType);
    G_RTTI_MEMBER(UnitToDeployFileName, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Skills);
    G_RTTI_MEMBER(Pieces);
}

G_RTTI_DESCRIBE(GPMineUnit)
{
    rtti.Base<GPUnit>();
    G_RTTI_MEMBER(DetonationRange);
    G_RTTI_MEMBER(DamageRadius);
    G_RTTI_MEMBER(Damage);
}

G_RTTI_DESCRIBE(GPInfantryUnit)
{
    rtti.Base<GPUnit>();
    G_RTTI_MEMBER(AdvancedDamage);
    G_RTTI_MEMBER(AdvancedPrecision);
    G_RTTI_MEMBER(AdvancedStamina);
    G_RTTI_MEMBER(AdvancedHeal);
    G_RTTI_MEMBER(AdvancedRepair);
    G_RTTI_MEMBER(AdvancedGunnery);
    G_RTTI_MEMBER(AdvancedAirstrike);
    G_RTTI_MEMBER(DesertBuyOptions);
    G_RTTI_MEMBER(GreenBuyOptions);
    G_RTTI_MEMBER(OrderRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(DeliveryDiscount);
    G_RTTI_MEMBER(EquipmentDiscount);
    G_RTTI_MEMBER(Skills);
    G_RTTI_MEMBER(DefaultHeroName);
}

G_RTTI_DESCRIBE(GPContainerUnit)
{
    rtti.Base<GPUnit>();
    rtti.Children<GPVehicleUnit, GPBarrierUnit, GPBuildingUnit, GPDoorUnit>();
    G_RTTI_MEMBER(OnlyCrewCanDriveThisUnit);
    G_RTTI_MEMBER(CanDriverSitToGunnerPosition);
    G_RTTI_MEMBER(CanDriverShootWithAllGunner);
    G_RTTI_MEMBER(CanDriverShootWithGunner);
    // Key and field differ because a C++ class cannot have a data member and a method of the same
    // name; the key is therefore spelled out. Renaming the field leaves files readable, changing
    // the string does not.
    rtti.Member("CanStoredUnitUseOwnGunners", &Self::StoredUnitsUseOwnGunners);
    G_RTTI_MEMBER(OneOperatorHandlesOneOfAllGunners);
    G_RTTI_MEMBER(HasCoPilotPosition);
    G_RTTI_MEMBER(StorageCapacity);
    G_RTTI_MEMBER(CrewCount);
    G_RTTI_MEMBER(VehicleStorageCapacity);
    G_RTTI_MEMBER(StorageType);
    G_RTTI_MEMBER(PassengersAreShootable);
    G_RTTI_MEMBER(DamageModifierOfExposedCrew);
}

G_RTTI_DESCRIBE(GPVehicleUnit)
{
    rtti.Base<GPContainerUnit>();
    rtti.Children<GPBarrierUnit>();
    G_RTTI_MEMBER(DefaultFill, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(SpecialGunmount);
}

// Has no keys of its own. Being a barrier depends on UnitType, not on this class: with another
// type the prototype answers IsVehicle instead.
G_RTTI_DESCRIBE(GPBarrierUnit)
{
    rtti.Base<GPVehicleUnit>();
}

G_RTTI_DESCRIBE(GPBuildingUnit)
{
    rtti.Base<GPContainerUnit>();
    rtti.Children<GPDoorUnit>();
    // These are model names, not unit files; DoorModelHandles, which holds their loaded
    // prototypes, stays out of the record.
    G_RTTI_MEMBER(Doors, GRTTIKind::ModelFileName);
    G_RTTI_MEMBER(BuildingType);
    G_RTTI_MEMBER(CaptureRange);
    G_RTTI_MEMBER(HighObstruction);
    G_RTTI_MEMBER(QZRBuyOptions);
    G_RTTI_MEMBER(SOVBuyOptions);
    G_RTTI_MEMBER(TerrorBuyOptions);
    G_RTTI_MEMBER(DeliveryDiscount);
}

G_RTTI_DESCRIBE(GPDoorUnit)
{
    rtti.Base<GPBuildingUnit>();
}

G_RTTI_DESCRIBE(GPBasePointUnit)
{
    rtti.Base<GPUnit>();
    G_RTTI_MEMBER(Type);
}

G_RTTI_DESCRIBE(GPCoverpointUnit)
{
    rtti.Base<GPUnit>();
    G_RTTI_MEMBER(DamageReductionFactor);
    G_RTTI_MEMBER(KneelingCover);
}

G_RTTI_DESCRIBE(GPDockUnit)
{
    rtti.Base<GPUnit>();
}

G_RTTI_DESCRIBE(GPUnitContainer)
{
    G_RTTI_MEMBER(InheritFrom, GRTTIKind::UnitFileName);
    // GPUnit is abstract, so the object created here must be one of the kinds listed in its
    // record.
    G_RTTI_MEMBER(UnitClass);
}
