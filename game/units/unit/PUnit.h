#pragma once
// Unit prototypes: the shared, read-only description of one kind of unit,
// read from a ".unit" file by the unit registry. GPUnit is the base of the
// thirteen prototype classes; their reflection records are the keys of the
// file (lengths in metres, converted to world units on reading). The kinds
// are asked through the predicates below rather than by class.
//
// A prototype is reference-counted: the registry holds the first reference,
// every live unit of the kind one more. Resources (models, effects) are
// loaded on the first look-up that asks for them and given back when no
// live unit uses the prototype.

#include "core/dstruct/BaseObject.h"
#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/units/unit/SupportSkills.h"
#include "game/units/unit/UnitTypes.h"

class GIEngine;
class GPGunner;
class GPDriver;
class GPUnitAnimation;
class GUnitPrototypeRegistry;
class GUnit;
class GWorld;

// An effect of a unit, driver or gunner, started at a model node (empty:
// the unit's position).
struct GPUnitEffect
{
    GBaseString<char> EffectName;
    GBaseString<char> NodeName;
    // The effect prototype, filled by loading; 0 for none.
    uint32 EffectHandle = 0;
};
G_RELOCATABLE(GPUnitEffect)
G_RTTI_STRUCT(GPUnitEffect)

// The name a unit state goes by; animation names are built from it.
struct GUnitStateDescription
{
    GBaseString<char> Name;
    GUnitState State = UNITSTATE_NORMAL;
};
G_RELOCATABLE(GUnitStateDescription)
G_RTTI_STRUCT(GUnitStateDescription)

// A group of unit file names.
struct GModOptions
{
    GArray<GBaseString<char>> Mods;
};
G_RELOCATABLE(GModOptions)
G_RTTI_STRUCT(GModOptions)

struct GPassiveEquipments
{
    bool MineDetector = false;
    bool NightVision = false;
    bool GasMask = false;
    bool Camouflage = false;
};
G_RTTI_STRUCT(GPassiveEquipments)

// A unit a hero or a building lets its player buy.
struct GBuyOption
{
    GBaseString<char> Unit;
    float Discount = 1.0f;
    // Priced at FilledPrice instead of Price.
    bool Filled = false;
};
G_RELOCATABLE(GBuyOption)
G_RTTI_STRUCT(GBuyOption)

struct GSkill
{
    GSkillType Type = SKILL_NONE;
    int32 MinimumHeroLevel = 1;
    float Modifier = 1.0f;
    // In a live hero's tree: the skill is learnt.
    bool Available = false;
};
G_RTTI_STRUCT(GSkill)

struct GSkillTreeBranch
{
    GArray<GSkill> Skills;
};
G_RELOCATABLE(GSkillTreeBranch)
G_RTTI_STRUCT(GSkillTreeBranch)

struct GSkillTree
{
    GArray<GSkillTreeBranch> Branches;

    // The skill as the rules read it: Available when some branch holds it
    // learnt, Modifier from the game variables' skill table (not the
    // tree's), MinimumHeroLevel 0.
    GSkill GetSkill(GSkillType type) const;
    // The learnt entry of the type in the tree; null when none.
    const GSkill* FindAvailable(GSkillType type) const;
    // Every type FindAvailable finds, a bit each (bit n for type n): one
    // walk of the tree for a caller that asks about every type.
    uint64 AvailableTypes() const;
};
G_RTTI_STRUCT(GSkillTree)

class GPUnit : public GBaseObject
{
public:
    ~GPUnit() override;

    // Loads the models (scale 1/150), the effects and what the gunner,
    // driver and animation prototypes need. The engine and the registry
    // (projectile look-ups) are kept until ReleaseResources.
    virtual void LoadResources(GIEngine& engine, GUnitPrototypeRegistry& registry);
    virtual void ReleaseResources();

    // A live unit of the prototype's kind for the world index; the caller
    // has taken a reference on the prototype for it.
    virtual GUnit* CreateUnit(int32 worldIdx, GWorld& world) = 0;
    virtual bool CanUseEquipment(const GPUnit* equipment) const;
    virtual bool IsEngineer() const { return false; }
    virtual bool IsContainer() const { return false; }
    virtual bool CanStoredUnitUseOwnGunners() const { return false; }
    virtual bool IsInfantry() const { return false; }
    virtual bool IsVehicle() const { return false; }
    virtual bool IsMobileVehicle() const { return false; }
    virtual bool IsBuilding() const { return false; }
    virtual bool IsEquipment() const { return false; }
    virtual bool IsProjectile() const { return false; }
    virtual bool IsWaster() const { return false; }
    virtual bool IsCoverpoint() const { return false; }
    virtual bool IsBasePoint() const { return false; }
    virtual bool IsDock() const { return false; }
    virtual bool IsTankMine() const { return false; }
    virtual bool IsBomb() const { return false; }
    virtual bool IsBarrier() const { return false; }
    virtual bool IsRoofDoor() const { return false; }
    virtual bool IsEntranceDoor() const { return false; }
    virtual bool IsStandardUnitKind() const;
    virtual bool IsHero() const { return false; }

    // The obstacle types a new unit of the kind may not enter.
    uint16 GetDefaultMovementMask() const;
    bool IsAircraft() const;
    bool IsHelicopter() const
    {
        return UnitType == UNITTYPE_TRANSPORT_HELICOPTER || UnitType == UNITTYPE_ASSAULT_HELICOPTER;
    }
    bool IsBoat() const { return UnitType == UNITTYPE_BOAT || UnitType == UNITTYPE_FERRY; }

    // The Name of the first state description of that state; empty for none.
    GBaseString<char> GetUnitStateText(GUnitState state) const;
    // Infantry always ends with the five walker states, whatever its file
    // said; other kinds keep their own.
    void SetDefaultUnitStates();

    // Loads the effect prototypes of a list (a missing one is the engine's
    // to report) and gives them back.
    static void LoadEffects(GIEngine& engine, GArray<GPUnitEffect>& effects);
    static void ReleaseEffects(GIEngine& engine, GArray<GPUnitEffect>& effects);

    // --- The record: the keys of a ".unit" file. -------------------------
    GBaseString<char> ModelName;
    GBaseString<char> WreckModelName;
    GUnitType UnitType = UNITTYPE_ERROR;
    GSpeechVoiceFaction VoiceFaction = SVFACT_INVALID;
    GSpeechVoiceUnit VoiceUnit = SVUNIT_INVALID;
    int32 Price = 0;
    int32 FilledPrice = 0;
    float MediaPenaltyOnDying = 0.0f;
    int32 UnitIcon = -1;
    // -1: the unit is no hero.
    int32 HeroPicture = -1;
    GBaseString<char> MountedEquipment;
    int32 Cargo = 0;
    GUnloadDirection UnloadDirection = UNLOAD_DIRECTION_REAR;
    GDemolishType DemolishType = DEMOLISH_LIGHT;
    bool WaterDisplacement = false;
    // Lengths in world units (metres in the file).
    float UnitSize = 2.0f / 3.0f;
    float UnitLength = 2.0f / 3.0f;
    float UnitWidth = 2.0f / 3.0f;
    bool Selectable = true;
    bool Detector = false;
    bool Invulnerable = false;
    bool CanBeSpottedByRadar = true;
    bool CanMoveOnOnlyWalkerFlag = false;
    int32 SmokeCasterCount = 0;
    GBaseString<char> SmokeGrenadeUnit;
    float Sight = 20.0f;
    float HearingRange = 0.0f;
    float RadarRange = 0.0f;
    float HP = 0.0f;
    GArmorType ArmorType = ARMORTYPE_MANPOWER;
    float FrontArmor = 0.0f;
    float SideArmor = 0.0f;
    float BackArmor = 0.0f;
    float TopArmor = 0.0f;
    int32 MainGunner = 0;
    float FireHeight = 0.0f;
    float ShotTargetHeight = 1.0f;
    float DamageAtDestroy = 0.0f;
    float DamageAtDestroyRadius = 5.0f;
    GArray<GPUnitEffect> StaticEffects;
    GArray<GPUnitEffect> DamagedEffects;
    GArray<GPUnitEffect> BadlyDamagedEffects;
    GArray<GPUnitEffect> NonUsableEffects;
    GArray<GPUnitEffect> DieEffects;
    GArray<GPUnitEffect> DestroyEffects;
    GArray<GPUnitEffect> KilledByFireEffects;
    GArray<GPUnitEffect> WreckEffects;
    GArray<GPUnitEffect> ProjectilePushEffects;
    GArray<GPUnitEffect> DigInEffects;
    GArray<GPUnitEffect> FallIntoWaterEffects;
    // An entry may be null.
    GArray<GPGunner*> Gunners;
    GArray<GPDriver*> Drivers;
    GPUnitAnimation* Animation = nullptr;
    GArray<GUnitStateDescription> UnitStateDescriptions;
    GModOptions Equipments;
    GArray<GModOptions> ModOptions;
    GPassiveEquipments PassiveEquipments;

    // --- Not in the file. ---------------------------------------------------
    // "units/" or "buildings/", sub-folders and the file name with its
    // extension: the key of every look-up.
    GBaseString<char> FileName;
    GBaseString<GWChar> DisplayName;
    bool ResourcesLoaded = false;
    uint32 ModelHandle = 0;
    uint32 WreckModelHandle = 0;

    // The engine and registry of the last LoadResources (null after release).
    GIEngine* GetResourceEngine() const { return ResourceEngine; }
    GUnitPrototypeRegistry* GetResourceRegistry() const { return ResourceRegistry; }

    // The eleven effect lists in field order.
    static constexpr int EffectListCount = 11;
    GArray<GPUnitEffect>* EffectList(int index);

protected:
    // Abstract: a file must name one of the kinds.
    GPUnit();

private:
    GIEngine* ResourceEngine = nullptr;
    GUnitPrototypeRegistry* ResourceRegistry = nullptr;
};
G_RTTI_CLASS(GPUnit)

// The scale that turns the centimetres of model sources into world units.
inline constexpr float UnitModelScale = 1.0f / 150.0f;

// --- The kinds ----------------------------------------------------------

// 9.81 m/s² in world units per logic frame squared; a projectile falls by
// its FakeGravityFactor times this.
inline constexpr float GravityPerFrameSquared = 0.01635f;

class GPProjectileUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsProjectile() const override { return true; }
    // Its own lists go here: the base destructor no longer reaches them.
    ~GPProjectileUnit() override;
    // The unit's resources and the incidence effect lists.
    void LoadResources(GIEngine& engine, GUnitPrototypeRegistry& registry) override;
    void ReleaseResources() override;
    // Every incidence list, in the order of the records.
    static constexpr int IncidenceListCount = 9;
    GArray<GPUnitEffect>* IncidenceList(int index);

    float FakeGravityFactor = 5.0f;
    float PreDeploymentAltitude = 0.0f;
    float DeploymentAltitude = 0.0f;
    float ClusterSpread = 0.0f;
    int32 ClusterCount = 0;
    int32 MaxClusterElementCount = 0;
    GBaseString<char> ClusterProjectile;
    // A waster unit left where the projectile ends (smoke, fire, gas).
    GBaseString<char> WasterUnitName;
    int32 TimeBombCountdown = 0;
    GArray<GPUnitEffect> GroundIncidenceEffects;
    GArray<GPUnitEffect> WaterIncidenceEffects;
    GArray<GPUnitEffect> WoodIncidenceEffects;
    GArray<GPUnitEffect> StoneIncidenceEffects;
    GArray<GPUnitEffect> ConcreteIncidenceEffects;
    GArray<GPUnitEffect> SoftVehicleIncidenceEffects;
    GArray<GPUnitEffect> LightArmouredVehicleIncidenceEffects;
    GArray<GPUnitEffect> HeavyArmouredVehicleIncidenceEffects;
    GArray<GPUnitEffect> ManpowerIncidenceEffects;
};
G_RTTI_CLASS(GPProjectileUnit)

class GPWasterUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsWaster() const override { return true; }

    int32 LifeTime = 150;
    bool FollowUnit = false;
};
G_RTTI_CLASS(GPWasterUnit)

class GPEquipmentUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsEquipment() const override { return true; }
    bool IsStandardUnitKind() const override;
    // Mine detector, night vision, gas mask, camouflage.
    bool IsPassive() const;

    GEquipmentType EquipmentType = EQUIPMENT_TYPE_EMPTY;
    GBaseString<char> UnitToDeployFileName;
    GSkillTree Skills;
    int32 Pieces = -1;
};
G_RTTI_CLASS(GPEquipmentUnit)

class GPMineUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsTankMine() const override { return UnitType == UNITTYPE_TANKMINE; }
    bool IsBomb() const override { return UnitType == UNITTYPE_BOMB; }

    float DetonationRange = 0.5f;
    float DamageRadius = 5.0f;
    float Damage = 100.0f;
};
G_RTTI_CLASS(GPMineUnit)

class GPInfantryUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsInfantry() const override { return true; }
    bool IsHero() const override;
    bool IsEngineer() const override;
    bool CanUseEquipment(const GPUnit* equipment) const override;

    float AdvancedDamage = 0.0f;
    float AdvancedPrecision = 0.0f;
    float AdvancedStamina = 0.0f;
    float AdvancedHeal = 0.0f;
    float AdvancedRepair = 0.0f;
    float AdvancedGunnery = 0.0f;
    float AdvancedAirstrike = 0.0f;
    GArray<GBuyOption> DesertBuyOptions;
    GArray<GBuyOption> GreenBuyOptions;
    float OrderRange = 0.0f;
    float DeliveryDiscount = 1.0f;
    float EquipmentDiscount = 1.0f;
    GSkillTree Skills;
    GBaseString<GWChar> DefaultHeroName;
};
G_RTTI_CLASS(GPInfantryUnit)

class GPContainerUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    GPContainerUnit();
    bool IsContainer() const override { return true; }
    bool CanStoredUnitUseOwnGunners() const override { return StoredUnitsUseOwnGunners; }

    bool OnlyCrewCanDriveThisUnit = false;
    bool CanDriverSitToGunnerPosition = false;
    bool CanDriverShootWithAllGunner = false;
    int32 CanDriverShootWithGunner = -1;
    // The key "CanStoredUnitUseOwnGunners"; the predicate of that name reads it.
    bool StoredUnitsUseOwnGunners = false;
    bool OneOperatorHandlesOneOfAllGunners = false;
    bool HasCoPilotPosition = false;
    int32 StorageCapacity = 0;
    int32 CrewCount = 0;
    int32 VehicleStorageCapacity = 0;
    GStorageType StorageType = STORAGETYPE_NOTHING;
    bool PassengersAreShootable = false;
    float DamageModifierOfExposedCrew = 0.4f;
};
G_RTTI_CLASS(GPContainerUnit)

class GPVehicleUnit : public GPContainerUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsVehicle() const override { return UnitType != UNITTYPE_BARRIER; }
    bool IsBarrier() const override { return UnitType == UNITTYPE_BARRIER; }
    bool IsMobileVehicle() const override;

    GArray<GBaseString<char>> DefaultFill;
    bool SpecialGunmount = false;
};
G_RTTI_CLASS(GPVehicleUnit)

class GPBarrierUnit : public GPVehicleUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
};
G_RTTI_CLASS(GPBarrierUnit)

class GPBuildingUnit : public GPContainerUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    GPBuildingUnit();
    bool IsBuilding() const override { return true; }

    GArray<GBaseString<char>> Doors;
    GBuildingType BuildingType = BUILDINGTYPE_LOCKED;
    float CaptureRange = 0.0f;
    bool HighObstruction = false;
    GArray<GBuyOption> QZRBuyOptions;
    GArray<GBuyOption> SOVBuyOptions;
    GArray<GBuyOption> TerrorBuyOptions;
    float DeliveryDiscount = 1.0f;
    // --- Buildings and doors ----
    // The door models first ("Cannot load model '%s'" is fatal), then the
    // unit's resources; released in the same order.
    void LoadResources(GIEngine& engine, GUnitPrototypeRegistry& registry) override;
    void ReleaseResources() override;
    // One model prototype per entry of Doors (not read from files).
    GArray<uint32> DoorModelHandles;
};
G_RTTI_CLASS(GPBuildingUnit)

class GPDoorUnit : public GPBuildingUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsStandardUnitKind() const override { return false; }
    // A door has no model of its own: its building lends it one.
    void LoadResources(GIEngine&, GUnitPrototypeRegistry&) override { ResourcesLoaded = true; }
    void ReleaseResources() override { ResourcesLoaded = false; }
};
G_RTTI_CLASS(GPDoorUnit)

class GPBasePointUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsBasePoint() const override { return true; }
    bool IsRoofDoor() const override { return Type == BASEPOINTTYPE_ROOFDOOR; }
    bool IsEntranceDoor() const override { return Type == BASEPOINTTYPE_ENTRANCEDOOR; }

    GBasePointType Type = BASEPOINTTYPE_SOURCEPOINT;
};
G_RTTI_CLASS(GPBasePointUnit)

class GPCoverpointUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsCoverpoint() const override { return true; }

    float DamageReductionFactor = 0.3f;
    bool KneelingCover = false;
};
G_RTTI_CLASS(GPCoverpointUnit)

class GPDockUnit : public GPUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override;
    bool IsDock() const override { return true; }
};
G_RTTI_CLASS(GPDockUnit)

// The root record of a ".unit" file.
struct GPUnitContainer
{
    GPUnitContainer() = default;
    GPUnitContainer(const GPUnitContainer&) = delete;
    GPUnitContainer& operator=(const GPUnitContainer&) = delete;
    ~GPUnitContainer();
    // Releases the prototype and forgets the parent's name.
    void Empty();

    GBaseString<char> InheritFrom;
    GPUnit* UnitClass = nullptr;
};
G_RTTI_STRUCT(GPUnitContainer)
