#pragma once
// GUnit: the live unit, one per unit on the map, kept in the world's unit
// heap under its world index (WorldIdx). Each kind is made only by its
// prototype's CreateUnit; the world then calls Init with the placed-unit
// description, and Deinit before deleting it.
//
// Other units are named by world index, never by pointer: fetch them
// through GWorld::GetUnit at each use, since any operation may remove a
// unit.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/units/PUnit.h"
#include "game/units/Target.h"
#include "game/world/Player.h"

class GAUnit;
class GDriver;
class GGunner;
class GIModel;
class GUnitAnimation;
class GWorld;

// The unit's stance and a stance change under way.
struct GUnitStateProperties
{
    GUnitState ActiveState = UNITSTATE_NORMAL;
    GUnitState OldState = UNITSTATE_NORMAL;
    GUnitState NeededState = UNITSTATE_NORMAL;
    GUnitState BackupState = UNITSTATE_NORMAL;
    bool StateChanging = false;
    bool StartStateChanging = false;
    int32 StateChangeCounter = 0;
    int32 StateChangePhase = 0;
    float GunMountAngle = 0.0f;
    float BearerHeight = 0.0f;
};

// MoveState values.
enum GUnitMoveState : int32
{
    MOVESTATE_IDLE = 1,
    MOVESTATE_MOVING = 2,
    MOVESTATE_TURNING_LEFT = 4,
    MOVESTATE_TURNING_RIGHT = 5,
    MOVESTATE_CHANGING_STANCE = 6,
};

class GUnit
{
public:
    // Holds one reference to the prototype for the unit's life.
    GUnit(GPUnit* prototype, int32 worldIdx, GWorld& world);
    GUnit(const GUnit&) = delete;
    GUnit& operator=(const GUnit&) = delete;
    virtual ~GUnit();

    // Releases what the unit holds in other systems; the world calls it
    // before deleting the unit.
    virtual void Deinit();
    // Places a newly created unit from its placed-unit description.
    virtual void Init(const GAUnit& descriptor);
    // Copies a refreshed description onto the living unit again (hit
    // points, experience, names, owner, position and heading, stance).
    virtual void Update(const GAUnit& descriptor);
    virtual GPoint3 GetPosition() const { return Pos; }
    virtual GPoint3 GetCenterPosition() const { return Pos; }
    virtual float GetDirection() const { return Dir; }
    virtual bool IsSupplyReady() const { return true; }
    virtual bool CanStoreUnit(int32 /*unitIdx*/) const { return false; }
    // 0-4 by the experience thresholds of the game variables; heroes 5-14
    // by theirs.
    virtual int32 GetLevel() const;
    // Not for heroes: XP becomes the threshold of the level.
    virtual void SetLevel(int32 level);

    GPUnit* GetPrototype() const { return Prototype; }
    GWorld& GetWorld() const { return World; }
    float GetCollisionRadius() const { return CollisionRadius; }
    void SetCollisionRadius(float radius) { CollisionRadius = radius; }
    const GArray<GGunner*>& GetGunners() const { return Gunners; }
    GUnitAnimation* GetAnimation() const { return Animation; }

    // The units the world lists in its parcel grid: infantry, vehicles
    // (barriers included), tank mines and bombs.
    bool IsParcelTrackedKind() const;
    bool IsMoving() const { return MoveState != MOVESTATE_IDLE; }
    float GetMaxHP() const { return Prototype->HP; }
    // Heard or spotted by radar within the game variables' durations; the
    // outermost container answers for a stored unit.
    bool IsHeardByPlayer(int32 player) const;
    bool IsSpottedByRadarForPlayer(int32 player) const;

    // A heading brought into (-pi, pi]: the remainder after division by
    // 2 pi, then one step of 2 pi.
    static float WrapHeading(float dir);

    // --- The record (saved). ------------------------------------------------
    int32 WorldIdx = -1;
    int32 OwnerUnitIdx = -1;
    int32 EquipmentUnitIdx = -1;
    int32 CoverUnitIdx = -1;
    int32 BarrierIdx = -1;
    int32 AIGroup = -1;
    float XP = 0.0f;
    float Yrel = 0.0f;
    GPoint3 Pos{0.0f, 0.0f, 0.0f};
    GPoint3 LastPos{0.0f, 0.0f, 0.0f};
    GPoint3 PreLastPos{0.0f, 0.0f, 0.0f};
    float Dir = 0.0f;
    float LastDir = 0.0f;
    float PreLastDir = 0.0f;
    bool InTheAir = false;
    uint16 MovementMask = 0;
    GUnitStateProperties UnitStateProperties;
    int32 ActiveDriver = -1;
    int32 LastActiveDriver = -1;
    int32 DeceleraterDriver = -1;
    int32 MainGunner = -1;
    int32 MoveState = MOVESTATE_IDLE;
    int32 Player = 0;
    int32 Color = 0;
    int32 GroupID = 0;
    bool Invulnerable = false;
    bool Selectable = true;
    float HP = 1.0f;
    GBaseString<char> OwnedGear;
    bool Dying = false;
    bool Dead = false;
    bool IsWreck = false;
    bool Hidden = false;
    bool Stored = false;
    bool InsidePlayableArea = false;
    bool IsRelaxing = false;
    bool UnloadAtCriticalDamage = false;
    int32 Cargo = 0;
    int32 SmokeGrenadeCount = 0;
    GBaseString<char> ScriptID;
    bool CalcAI = false;
    int32 Behavior = UNIT_BEHAVIOR_HOLDMOVE;
    float HPBufferForHealingXP[kPlayerCount] = {};
    int32 LastHeardFrame[kPlayerCount] = {};
    int32 LastSpottedByRadarFrame[kPlayerCount] = {};
    bool SeenByPlayer[kPlayerCount] = {};
    bool SeemsToBeCivilByPlayer[kPlayerCount] = {};
    GArray<float> DangerFactors;

    // --- Orders (released by Deinit). ---------------------------------------
    GArray<GTarget*> OrderQueue;
    GTarget* PrimaryTarget = nullptr;
    GTarget* InterruptedMoveTarget = nullptr;
    GTarget* CurrentTarget = nullptr;
    GTarget* NextCurrentTarget = nullptr;

protected:
    // What Init and Update both take from the description: hit points,
    // experience, names, flags, ammunition, cargo, owner and colour.
    void ApplyDescription(const GAUnit& descriptor);

    GPUnit* Prototype = nullptr;
    GWorld& World;
    GArray<GGunner*> Gunners;
    GUnitAnimation* Animation = nullptr;
    float CollisionRadius = 0.0f;
    bool EditMode = false;
    bool Deinitialised = false;
    // --- Weapons, damage and dying (UnitDamage.cpp, UnitGunners.cpp). -------
public:
    // The point a shooter's gunner aims at on this unit.
    GPoint3 GetShotTargetPoint(const GGunner& shooter) const;
    virtual float GetNightVisionFactor() const;
    // Infantry, or units where one operator handles one of all gunners.
    bool HasSingleActiveGunner() const;
    virtual bool OneOperatorHandlesOneOfAllGunners() const { return false; }
    // The attacker's modifier of its damage against a target class (0
    // infantry, 1 ground, 2 aircraft) and its precision bonus.
    virtual float GetDamageModifier(int32 /*weaponType*/, int32 /*targetClass*/) const { return 1.0f; }
    virtual float GetPrecisionBonus() const { return 0.0f; }
    virtual void AddExperience(float amount);
    // Dug-in vehicles have their own cap on received damage.
    virtual bool IsDugIn() const { return false; }
    // A ground vehicle that was moving keeps its driver braking.
    void ReleaseActiveDriver();
    // The driver that moves the unit (-1: none); one driver per prototype
    // driver.
    void SetActiveDriver(int32 driverIdx);
    // Run over by an enemy vehicle: killed by it as by a bullet from where
    // it stands.
    void RunOverBy(const GUnit& mover);

    // The damage the unit receives of amount (before armour).
    virtual float ComputeReceivedDamage(float amount, GWeaponType weapon, const GPoint3& inflictorPoint,
                                        int32 attackerIdx, int32 hitSide) const;
    // The armour of the side that faces the point (front, side or back).
    float GetArmourFacing(const GPoint3& point) const;
    virtual float GetWeaponFactorFrom(const GPoint3& attackerPos, int32 attackerIdx, const GGunner* gunner) const;
    virtual float GetDamageRateFrom(const GPoint3& attackerPos, int32 attackerIdx, const GGunner* gunner) const;
    virtual float GetKillRateFrom(const GPoint3& attackerPos, int32 attackerIdx, const GGunner* gunner) const;
    virtual void TakeDamage(float damage, GWeaponType weapon, int32 attackerIdx, int32 attackerGunnerIdx,
                            const GPoint3& inflictorPoint, int32 hitSide, float share);
    virtual void StartDying(int32 killerIdx);
    virtual void RefreshDying() {}
    virtual void FinishDying();
    // The gunner the unit holds now (the needed one during a change), null
    // when none.
    const GGunner* GetHeldGunner() const;

    float GetGunnerMaxRange(int32 gunnerIdx) const;
    float GetGunnerMinRange(int32 gunnerIdx) const;
    float GetGunnerOptimalRange(int32 gunnerIdx) const;
    bool HasUsableWeapon() const;
    bool HasGunnerOfType(GGunnerType type) const;
    bool HasGroundAttackGunnerOfType(GGunnerType type) const;
    int32 GetGunnerAmmoCount(GGunnerType type) const;
    bool CanAttackTarget(const GTarget* target) const;
    void RefreshGunnerTasks();
    void StartGunnerChange(int32 gunnerIdx, int32 duration, bool immediate);
    void RefreshGunnerChanging();
    // Every gunner's firing cycle for this frame.
    void RefreshGunners();

    struct GGunnerChangeState
    {
        int32 OldMainGunner = -1;
        int32 NeededMainGunner = -1;
        bool IsChanging = false;
        int32 ChangeCounter = 0;
        int32 ModelChangeTime = 0;
    };
    GGunnerChangeState GunnerChangeState;
    int32 LastAttackedFrame = -10000;
    int32 LastAttackedNotificationFrame = -10000;
    int32 LastScriptAttackFrame = -10000;
    float HPBalanceForHealingXP[kPlayerCount] = {};
    bool DiedByBoom = false;
    bool DiedByFire = false;
    GPoint3 KillerInflictorPoint{0.0f, 0.0f, 0.0f};
    int32 KillerWeaponType = -1;
    bool NonUsable = false;
    bool Abandoned = false;
    int32 DyingCounter = 0;
    int32 LastControllingPlayer = -1;
    int32 C4ProjectileIdx = -1;
    bool HasShooted = false;
    bool MadeNoise = false;
    bool MadeNoiseForRadars = false;
    bool EnableShotEffects = true;
    bool ShootAtInvulnerableEnemies = false;
    bool HasCrewInside = false;
    bool IsInSmoke = false;
    // The stance's sub-state text ("_kneel" for a soldier kneeling in a
    // vehicle).
    GBaseString<char> SubStateString;
    // A hero's live skill tree and unspent skill points.
    GSkillTree Skills;
    int32 SkillPoints = 0;
    GPassiveEquipments PassiveEquipments;
};

// The kinds. Each keeps its prototype with the prototype's own class.
template <typename Base, typename Proto> class GUnitKind : public Base
{
public:
    GUnitKind(Proto* prototype, int32 worldIdx, GWorld& world) : Base(prototype, worldIdx, world) {}
    Proto* GetKindPrototype() const { return static_cast<Proto*>(this->Prototype); }
};

class GContainerUnit : public GUnitKind<GUnit, GPContainerUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GInfantryUnit : public GUnitKind<GUnit, GPInfantryUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GEquipmentUnit : public GUnitKind<GUnit, GPEquipmentUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GMineUnit : public GUnitKind<GUnit, GPMineUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GProjectileUnit : public GUnitKind<GUnit, GPProjectileUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GWasterUnit : public GUnitKind<GUnit, GPWasterUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GBasePointUnit : public GUnitKind<GUnit, GPBasePointUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GCoverpointUnit : public GUnitKind<GUnit, GPCoverpointUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GDockUnit : public GUnitKind<GUnit, GPDockUnit>
{
public:
    using GUnitKind::GUnitKind;
};
class GVehicleUnit : public GContainerUnit
{
public:
    GVehicleUnit(GPVehicleUnit* prototype, int32 worldIdx, GWorld& world) : GContainerUnit(prototype, worldIdx, world) {}
    GPVehicleUnit* GetKindPrototype() const { return static_cast<GPVehicleUnit*>(Prototype); }
};
class GBuildingUnit : public GContainerUnit
{
public:
    GBuildingUnit(GPBuildingUnit* prototype, int32 worldIdx, GWorld& world)
        : GContainerUnit(prototype, worldIdx, world)
    {
    }
    GPBuildingUnit* GetKindPrototype() const { return static_cast<GPBuildingUnit*>(Prototype); }
    GPoint3 GetCenterPosition() const override;
};
class GBarrierUnit : public GVehicleUnit
{
public:
    GBarrierUnit(GPBarrierUnit* prototype, int32 worldIdx, GWorld& world) : GVehicleUnit(prototype, worldIdx, world) {}
    GPBarrierUnit* GetKindPrototype() const { return static_cast<GPBarrierUnit*>(Prototype); }
};
class GDoorUnit : public GBuildingUnit
{
public:
    GDoorUnit(GPDoorUnit* prototype, int32 worldIdx, GWorld& world) : GBuildingUnit(prototype, worldIdx, world) {}
    GPDoorUnit* GetKindPrototype() const { return static_cast<GPDoorUnit*>(Prototype); }
};
