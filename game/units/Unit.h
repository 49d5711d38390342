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

    // --- Drivers ---------------------------------------------------------
public:
    // The unit's drivers, one per prototype driver (null for a kind this
    // build cannot drive); made by the constructor, deleted by Deinit.
    GArray<GDriver*> Drivers;
    GDriver* GetActiveDriver() const;
    GDriver* GetDriver(int32 index) const
    {
        return index >= 0 && index < Drivers.GetCount() ? Drivers[index] : nullptr;
    }
    // The frame's driver step: the active driver's refresh unless the unit
    // is hidden, and the braking of a driver switched away from.
    void RefreshDrivers();
    // The driver reached its move target (order bookkeeping is the
    // order code's).
    virtual void OnDriverReachedTarget();
    // Asks other to step out of this unit's way.
    virtual void MoveAsideFrom(GUnit& other);
    // A vehicle of another side drove over this soldier.
    virtual void RunOver(int32 killerIdx, const GPoint3& from);
    // The maximum range of the main gunner; 0 without one.
    float GetMainGunnerMaxRange() const;
    // The unit's "CantMove" speech for a mouse order it cannot reach.
    virtual void SayCantMove();
    // Vehicles may not move while dug in, in supply mode or in fire
    // position, or while changing into or out of these.
    bool CanMoveInState() const;
    // The movement fields the active driver copies each frame.
    GVector3 Speed{0.0f, 0.0f, 0.0f};
    float MoveSpeed = 0.0f;
    float TurnSpeed = 0.0f;
    int32 SpeedGear = 0;
    int32 TurnGear = 0;
    int32 StrafeGear = 0;
    // What steers the gears: the route follower or a player, in [-1, 1].
    float Direct_Control_Forward = 0.0f;
    float Direct_Control_Turn = 0.0f;
    float Direct_Control_Strafe = 0.0f;
    int32 DirectController = -1;
    bool NeedNewRouteInThisFrame = false;
    bool SendGroup = false;
    float WheelTurnAngle = 0.0f;
    // Read by the collision pass; set by the vehicle and container code.
    bool Abandoned = false;
    int32 RollingFromFerry = -1;
    int32 RollingToFerry = -1;

private:
    void CreateDrivers();
    void DeleteDrivers();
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
