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
#include "game/units/unit/CombatKinds.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitRecordTypes.h"
#include "game/world/base/Player.h"
#include "game/units/unit/UnitOverlay.h"
#include "core/geometry/HullReach.h"
#include "core/geometry/OrientedRect.h"

class GAUnit;
class GRunningGear;
class GVehicleAnimation;
class GDriver;
class GStream;
class GGunner;
class GIModel;
class GUnitAnimation;
class GUnitLastingEffects;
class GWorld;
struct GRay;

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
G_RTTI_STRUCT(GUnitStateProperties)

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
    // points, experience, names, owner, position and heading, stance) and
    // brings what the unit has become into line: a vehicle's wreck state,
    // a soldier's carried equipment, the selection.
    virtual void Update(const GAUnit& descriptor);
    // A vehicle's wreck and knocked-out states follow its hit points after
    // they were set from a description; other kinds have none.
    virtual void MatchDamageStateToHP() {}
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
    virtual float GetMaxHP() const { return Prototype->HP; }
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
    // experience, names, flags, ammunition, cargo, owner and colour. A
    // living unit (live) also brings its damage state into line with the
    // new hit points before the rest is copied.
    void ApplyDescription(const GAUnit& descriptor, bool live);
    // The description's equipment replaces what a soldier carries.
    void ReplaceOwnedGear(const GBaseString<char>& gear);

    GPUnit* Prototype = nullptr;
    GWorld& World;
    GArray<GGunner*> Gunners;
    GUnitAnimation* Animation = nullptr;
    float CollisionRadius = 0.0f;
    bool EditMode = false;
    bool Deinitialised = false;

    // --- Record, model and small queries ----------------------------------
public:
    // Rebuilds what a saved game does not hold, after the record is read.
    virtual void CreateModelAndPlatform();
    // The model instance in the world's scene: the wreck model for a dying
    // unit that has one, else the intact model. "No Prototype!!!!" is fatal.
    void CreateModel();
    // Hooks the model to the controller, the physics scene and the side
    // colour.
    virtual void SetupCollisionNodes();
    virtual void UseIntactModel();
    virtual void UseWreckModel();
    // Hangs a model on the "holster" node; a warning when there is none.
    void AttachModelToHolster(GIModel* model);
    // Buildings and barriers sit their models on the ground.
    virtual void SnapToGround() {}
    GIModel* GetModel() const { return Model; }
    bool HasPlatform() const { return HasPlatformNode; }

    // Movement mask and move state. Mode 0 then tests the playable area,
    // mode 1 binds the unit to it, other modes do neither.
    void InitMovementMask(int32 mode);
    void UpdateMoveState();
    bool IsInWater() const;
    virtual bool RestrictToPlayableArea();
    virtual void StorePreviousPosition();
    // A point where other can stand beside (side -1 or 1) or behind this
    // unit; returns the direction from the unit to it.
    virtual float GetPointAround(const GUnit& other, GPoint2& out, int32 side) const;
    virtual void Hide();
    virtual void Unhide(const GPoint2& position, float dir);
    bool IsAIDisabledHere() const;

    // Selection and control.
    virtual void SetSelectable(bool selectable) { Selectable = selectable; }
    virtual bool IsSelectable() const { return Selectable && (MovementMask & 1) != 0; }
    virtual void SetShootableSpecial(bool shootable) { ShootableSpecial = shootable; }
    virtual bool IsShootableSpecial() const { return ShootableSpecial; }
    bool HasDirectControlInput() const;
    virtual void SetHoldFire(bool holdFire) { HoldFire = holdFire; }
    bool IsLonelyGuard() const;
    bool CanMoveOnItsOwn() const;
    // The local player knows where the unit is: seen, heard or spotted,
    // through its containers for a stored unit.
    bool IsKnownToLocalPlayer() const;

    // Health, level and bonuses.
    virtual void SetHP(float hp);
    virtual void AddHealing(float points);
    float GetRepairNeed() const;
    virtual bool HasHeroPicture() const { return Prototype->HeroPicture >= 0; }
    virtual bool IsHero() const { return Prototype->IsHero(); }
    virtual int32 GetPrice() const { return Prototype->Price; }
    // The name a player reads for the unit: a hero's, an unarmed militia
    // man's civilian name or the prototype's, with a soldier's carried
    // equipment in brackets (UnitNames.cpp).
    GBaseString<GWChar> GetName() const;
    // The tooltip's name: empty unless the world shows unit overlays and the
    // unit carries the name mark (bit 1 of ClientSelection); an armed
    // militia man also shows his equipment.
    GBaseString<GWChar> GetDisplayName() const;
    virtual float GetPrecisionBonus() const { return 0.0f; }
    virtual float GetStaminaBonus() const { return 0.0f; }
    virtual float GetHealBonus() const { return 1.0f; }
    virtual float GetRepairBonus() const { return 1.0f; }
    virtual float GetGunneryBonus() const { return 1.0f; }
    virtual float GetAirstrikeBonus() const { return 1.0f; }
    virtual float GetWeaponSkillModifier(int32 gunnerIdx) const { return (void)gunnerIdx, 1.0f; }
    virtual int32 GetMainGunnerState() const { return -1; }

    // Perception.
    virtual float GetHearingRange() const { return Prototype->HearingRange; }
    virtual float GetRadarRange() const { return Prototype->RadarRange; }
    virtual bool IsMineDetector() const;

    // Model and animation helpers.
    bool HasSingleActiveGunner() const;
    bool IsGunnerChanging() const { return GunnerChangeState.IsChanging; }
    virtual void SetStartFightAnimation(bool start);
    virtual void RefreshAnimation();
    // The scene's time plus the delay, in microseconds.
    void SetTimestampFromNow(uint64 delay);
    void ClearCurrentTarget();
    // The next idle speech line in 60 to 119 seconds (presentation only:
    // drawn from a local generator, never the world's).
    void ScheduleIdleSpeech();

    // The rest of the saved record (the members above it are saved too;
    // the record's order is that of its descriptor).
    bool CanMoveOn_VB_TERRAIN_EDGE_Flag = false;
    int32 ShowAmmo = -1;
    int32 LastSpeechVoice = -1;
    int32 LastSpeechFrame = -1;
    int32 NextIdleSpeechFrame = 0;
    GGunnerChangeState GunnerChangeState;
    bool SmokeAutoCast = false;
    int32 LastSmokerFrame = -10000;
    bool IsInSmoke = false;
    bool UnderService = false;
    bool OrderedUnit = false;
    int32 LastAttackedFrame = -10000;
    int32 LastAttackerUnitIdx = -1;
    int32 LastAttackedNotificationFrame = -10000;
    int32 LastAttackedFrameForAI = -10000;
    int32 LastScriptAttackFrame = -10000;
    float HPBalanceForHealingXP[kPlayerCount] = {};
    int32 OwnerSupplyUnitIdx = -1;
    int32 PlatformBuildingIdx = -1;
    bool EnableSearchCover = true;
    GAIGroupNote AIGroupNote = AIN_NONE;
    int32 LastRefreshFrame = -1;
    GVector3 Speed{0.0f, 0.0f, 0.0f};
    float MoveSpeed = 0.0f;
    bool MoveBackward = false;
    float TurnSpeed = 0.0f;
    float WheelTurnAngle = 0.0f;
    int32 SpeedGear = 0;
    int32 TurnGear = 0;
    int32 StrafeGear = 0;
    float Direct_Control_Forward = 0.0f;
    float Direct_Control_Turn = 0.0f;
    float Direct_Control_Strafe = 0.0f;
    bool StandUpAfterFord = false;
    int32 LastControllingPlayer = -1;
    uint32 SyncedSelection = 0;
    bool Abandoned = false;
    bool ShootableSpecial = false;
    GBaseString<char> LastOwnedGear;
    GPassiveEquipments PassiveEquipments;
    bool IsTemporaryWreck = false;
    bool NonUsable = false;
    int32 DyingCounter = 0;
    bool UnitDiedEventStarted = false;
    bool DiedByBoom = false;
    bool DiedByFire = false;
    GPoint3 KillerInflictorPoint{0.0f, 0.0f, 0.0f};
    GWeaponType KillerWeaponType = WEAPONTYPE_GAS;
    int32 ShootingCounter = 0;
    int32 C4ProjectileIdx = -1;
    int32 PatrolWaitingCounter = -1;
    GBaseString<char> StartCustomAnimation;
    bool HiddenModelVisible = false;
    GHybridPositionStateType HybridPositionState = HPS_NO_HYBRID_POSITION;
    bool Cloaked = false;
    bool HasCrewInside = false;
    GCivilState CivilState = CIVILSTATE_WAITING;
    int32 CivilWaitingCounter = -1;
    bool VehiclePerception = false;
    bool AirPerception = false;
    GArray<int32> NearUnits;
    bool AI_Disabled = false;
    bool AI_DisabledFromScript = false;
    int32 LandingState = 2;
    int32 AttackLastSoundFrame = -1;
    bool IsAttacked = false;
    bool HasShooted = false;
    int32 NumOfAttachedMolotovs = 0;
    bool OuterGunnersHiddenBeforeMolotov = false;
    int32 MolotovAttackCounter = -1;
    bool EnableShotEffects = true;
    bool HoldFire = false;
    bool ShootAtInvulnerableEnemies = false;
    int32 MovementGroup = -1;
    int32 FormationType = -1;
    bool SendGroup = false;
    GBaseString<char> SubStateString;
    bool MadeNoise = false;
    bool MadeNoiseForRadars = false;
    bool EnableUnload = true;
    bool HasStuffToRepair = false;
    bool HasAmmoToLoad = false;
    int32 CarriedCargo = 0;
    float ForcedRepMod = -1.0f;
    int32 ChangeUnitStateDelay = 0;
    bool IsGuardPosLeft = false;
    GPoint2 GuardPos{0.0f, 0.0f};
    bool NeedNewRouteInThisFrame = false;
    GMoveEffectType MoveEffectType = MOVE_EFFECT_TYPE_NONE;
    int32 CollisionNodeIdx = -1;
    // Saved: a loaded unit must not bind itself to the terrain edge again.
    bool FirstRefreshPending = true;

    // Not saved: rebuilt after loading.
    int32 DirectController = -1;
    int32 ClientSelection = 0;
    int64 ToolTimestamp = -10000;

    // --- Weapons, damage and dying (UnitDamage.cpp, UnitGunners.cpp). -------
    // The point a shooter's gunner aims at on this unit.
    GPoint3 GetShotTargetPoint(const GGunner& shooter) const;
    virtual float GetNightVisionFactor() const;
    // Infantry, or units where one operator handles one of all gunners.
    virtual bool OneOperatorHandlesOneOfAllGunners() const { return false; }
    // The attacker's modifier of its damage against a target class (0
    // infantry, 1 ground, 2 aircraft) and its precision bonus.
    virtual float GetDamageModifier(int32 /*weaponType*/, int32 /*targetClass*/) const { return 1.0f; }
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
    // A soldier hit by gas stands up and steps out of it (his carrier
    // does, when it can); attackerIdx is the gas grenade.
    void LeaveGas(int32 attackerIdx, GUnit* container);
    virtual void FinishDying();
    // The gunner the unit holds now (the needed one during a change), null
    // when none.
    const GGunner* GetHeldGunner() const;

    // Containers answer for their passengers without a gunner of their own,
    // capture buildings with their capture range.
    virtual float GetGunnerMaxRange(int32 gunnerIdx) const;
    virtual float GetGunnerMinRange(int32 gunnerIdx) const;
    float GetGunnerOptimalRange(int32 gunnerIdx) const;
    // Containers whose passengers fire their own weapons count theirs too.
    virtual bool HasUsableWeapon() const;
    virtual bool HasGunnerOfType(GGunnerType type) const;
    virtual bool HasGroundAttackGunnerOfType(GGunnerType type) const;
    virtual int32 GetGunnerAmmoCount(GGunnerType type) const;
    virtual bool CanAttackTarget(const GTarget* target) const;
    void RefreshGunnerTasks();
    void StartGunnerChange(int32 gunnerIdx, int32 duration, bool immediate);
    void RefreshGunnerChanging();
    // Every gunner's firing cycle for this frame.
    void RefreshGunners();
    // A hero's live skill tree and unspent skill points.
    GSkillTree Skills;
    int32 SkillPoints = 0;

    // --- Drivers ---------------------------------------------------------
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
    // The side's "VehicleDeployed" line when a mobile vehicle of the local
    // player arrives from a delivery.
    void SayVehicleDeployed();
    // Vehicles may not move while dug in, in supply mode or in fire
    // position, or while changing into or out of these.
    bool CanMoveInState() const;
    // The movement fields the active driver copies each frame.
    // What steers the gears: the route follower or a player, in [-1, 1].
    // Read by the collision pass; set by the vehicle and container code.
    int32 RollingFromFerry = -1;
    int32 RollingToFerry = -1;

protected:
    // Cover points, barriers and base points have no model.
    bool HasNoModel() const;
    // After a model is made: a "#Platform" node makes the world rebuild its
    // ground, then the unit settles on it.
    void SettlePlatform();
    void ReleaseModel();

    GIModel* Model = nullptr;
    bool HasPlatformNode = false;

public:
    // The model's hull reach, which the model keeps up to date: line of
    // sight refuses most near units by it without reading their models.
    const GHullReach& GetModelReach() const { return ModelReach; }

protected:
    GHullReach ModelReach;

public:
    // --- Selection and overlay ----
    // (UnitSelection.cpp.) Stops the program with "Player < 0".
    void SetPlayer(int32 player);
    // One unit per player: taking a unit releases the player's other one;
    // a released unit stops driving, turning and strafing.
    void SetDirectController(int32 player);
    // Infantry, vehicles and barriers may be steered by a player; other
    // units (buildings, wasters, projectiles) never.
    bool CanBeDirectlyControlled() const;
    void TransferSelection(GUnit* other);
    void TransferSelectionToUnits(const GArray<int32>& units);
    void SetSelectionData(const GSelectionData& data);
    GSelectionData GetSelectionData() const;
    // The container's hold-fire for a stored unit.
    bool IsHoldFire() const;
    bool IsSelectableByPlayer(int32 player) const;
    bool IsPickableByLocalPlayer() const;
    // What the status overlay shows this frame (the game view draws it).
    GUnitStatusOverlay GetStatusOverlay(int64 timerMicroseconds);
    // An enemy hurt the unit: the alarm state and the AI group's alert.
    void OnAttackedBy(int32 attackerIdx);
    // The dust, wreck smoke and damage stages running for the unit (made
    // when it first has some, deleted by Deinit); presentation, never saved
    // or hashed.
    GUnitLastingEffects* LastingEffects = nullptr;
    // The infantry's armed-militia flag, read by the owner rules.
    bool IsActiveMilitia = false;

private:
    void CreateDrivers();
    void DeleteDrivers();

    // --- Save state ----------------------------------------------------------
public:
    // Writes the unit's state into a saved game: its record, gunners,
    // drivers and animation record, then its orders as distinct targets
    // and one index per target slot (UnitSaveState.cpp).
    void SaveState(GStream& stream) const;
    // Reads a state written by SaveState into a unit just made by its
    // prototype's CreateUnit (no Init). False when the state does not fit
    // the unit (gunner, driver, animation or slot counts); damaged content
    // (a count beyond the bytes left, a target index out of range, a point
    // that is not finite, a driver record out of bounds) is thrown as a
    // GError. Either way the targets it read are given back.
    bool LoadState(GStream& stream);
    // The addresses of the unit's target slots in saved order: the queue,
    // the four order fields, two per gunner, the drivers' move targets.
    void CollectTargetSlots(GArray<GTarget**>& slots);
    // After every loaded unit has its model: puts each gunner's model in
    // the state its seat implies and joins the unit's AI group.
    virtual void RestoreAfterLoad();
    // The gunners a saved state holds: those the unit builds from its
    // prototype (parallel ones included), never a gunner lent by carried
    // equipment, never more than the unit has.
    int32 GetSavedGunnerCount() const;
    // The unit was counted in the world's civilians; only then does it
    // leave the count again.
    bool CountedAsCivilian = false;
    // --- Orders and the frame loop ----
public:
    // Order validation (UnitOrders.cpp). The check may rewrite the target;
    // false drops it (an aircraft landing or taking off queues it instead).
    virtual bool CheckComplexCommand(GTarget& target);
    // What a click on unit idx means for this unit; 0 when nothing applies.
    virtual GTargetTask GetDefaultTaskOnUnit(int32 idx) const;
    virtual void EndCurrentTarget();
    virtual bool CanSwitchOrderNow() const;
    virtual bool CanLieDown() const { return false; }
    GTargetTask GetCommandTaskOnUnit(int32 idx) const;
    GTargetTask RefineAssaultBuildingTask(int32 idx) const;
    void RequestNewRoute();

    // Carrying out orders. Callers keep their own reference.
    void AssignTarget(GTarget* target, bool append);
    void TakeOrder(GTarget* target);
    bool ApplyImmediateTask(GTarget* target);
    virtual void ApplyTarget(GTarget* target);
    // Ends the current order and releases the primary, next and interrupted
    // ones.
    virtual void ClearPrimaryTarget();
    void CastSmoke();
    bool CanCastSmoke(float& readiness) const;
    void TakeEquipment(int32 equipmentUnitIdx);
    // Stances and behaviour belong to their own code; the order code only
    // asks for them.
    virtual void ChangeUnitState(GUnitState state, bool automatic);
    virtual void SetBehavior(int32 behavior);
    virtual void DropEquipment();
    // The active driver's move target is released (the unit stops driving).
    void ClearActiveDriverTarget();

    // The frame (UnitFrame.cpp).
    virtual void ServerRefresh(int32 frame);
    // A live unit's orders checked, taken, served or ended; false when the
    // unit is gone.
    bool RefreshTargets();
    virtual void RefreshOrders();
    virtual void RefreshTargetRange();
    // The kind's extra per-frame work.
    virtual void RefreshMisc() {}
    // The active driver is driving to a step-aside target.
    bool IsSteppingAside() const;
    // Attack aeroplanes think and look around every frame.
    bool IsAttackAeroplane() const;
    bool IsOutOfBounds() const;
    // The unit's circle touches the terrain edge around the playable area.
    bool IsOnTerrainEdge() const;
    // A unit clear of the terrain edge becomes bound by it.
    virtual void UpdatePlayableAreaFlag();
    // Squared ground distance to (x, z); a stored unit measures from its
    // container.
    float GetDistanceSqr2D(float x, float y, float z) const;
    virtual bool GetGunnerAutoUsage(GGunnerType type) const;
    virtual bool IsHitAtBodyHeightBy(const GPGunner& gunner) const;
    virtual int32 GetExposedCrewCount() const { return 0; }
    static bool IsLiveUnhiddenUnit(const GWorld& world, int32 idx);
    // NearUnits: the units within radius (2 x radius for buildings) in
    // world-heap order, found through the parcel grid and the world's list
    // of units the grid does not hold.
    void RefreshNearUnits(float radius);
    // The same list by a walk over the whole heap (the yardstick).
    void CollectNearUnitsByScan(float radius, GArray<int32>& out) const;

    // Automatic targeting and reactions (UnitAutoTarget.cpp).
    virtual void RefreshGunnerTargets();
    virtual void RefreshTargetChoice(int32 level);
    int32 GetTargetingMode() const;
    int32 ChooseGunnerTarget(int32 mode, int32 gunnerIdx, float minRange, float maxRange) const;
    void ChooseUnitTarget(int32 mode, int32& targetIdx, int32& gunnerIdx, bool weaponRange) const;
    int32 ChooseGunnerForTarget(GGunnerType type, GTargetType targetType, int32 unitIdx) const;
    bool IsValidAutoTarget(const GUnit& unit) const;
    bool IsWorthAreaWeapon(const GUnit& target, const GGunner& gunner) const;
    void GunnerAttackUnit(int32 unitIdx, int32 gunnerIdx);
    void GunnerAttackPoint(float x, float z, int32 gunnerIdx);
    bool SearchCover();
    bool AdvanceOnAttacker();
    bool StepAwayFromAttacker();
    bool AttackAutomaticTarget(int32 level);
    virtual void RefreshAI();
    virtual void SearchTarget(int32 level);

    // Set by a DISAPPEAR order: the unit leaves the world at the end of its
    // refresh (saved).
    bool PendingRemoval = false;

    // --- Stances and infantry ----
public:
    // Stances (UnitStances.cpp). Once a logic frame: starts an asked change
    // when ChangeUnitStateDelay is 0, counts its transition down and, when
    // it ends, raises the scripts' event and resumes the interrupted order.
    virtual void RefreshStateChange();
    // A stance without a transition (placement, loading).
    virtual void SetUnitStateImmediately(GUnitState state);
    // A soldier seated in a vehicle holds no weapon unless he kneels there;
    // carried kits are never shown.
    void RefreshGunnerModelsForState(GUnitState state);
    // The stance orders of units that take fire positions or dig in.
    void RefreshAutoStance();
    // The custom animation the controller starts next (null: none).
    virtual void SetStartCustomAnimation(const char* name);
    virtual bool IsInFirePosition() const { return false; }
    virtual bool IsAutoFirePosition() const { return false; }
    virtual bool IsAutoDigIn() const { return false; }
    virtual bool CanTakeFirePosition() const { return false; }

    // Infantry (InfantryUnit.cpp); the base answers for the other kinds.
    virtual void EnterCover(int32 coverIdx) { (void)coverIdx; }
    // Other kinds only forget the cover point.
    virtual void LeaveCover() { CoverUnitIdx = -1; }
    // 0-9 for a hero, -1 for any other unit.
    virtual int32 GetHeroLevel() const { return -1; }
    virtual void RefreshMilitiaActivation() {}
    // The record type of the unit's saved state: its kind's own when the
    // kind saves more than the unit.
    virtual const GRTTITypeDesc* GetSavedRecordType() const;
    // The leader factors a hero's area gives the unit (one per leader
    // skill, 0 none) and the hero that gave them; rebuilt every frame by
    // the game logic, saved for what carries into the next one.
    float ReceivedLeaderFactors[8] = {};
    int32 LeaderHeroIdx = -1;

protected:
    // Step 4 of a stance change: a vehicle seat is forgotten outside the
    // "vehicle" stance.
    void KeepVehicleSubState(GUnitState state);
    // --- Sight ----
public:
    // (UnitSight.cpp.) How far the unit sees a target of the visibility
    // class (0 to 4): the game variables' table for the unit's kind at the
    // class, times the prototype's Sight and the night vision; 0 sees
    // nothing of that class.
    virtual float GetSightRange(int32 targetClass) const;
    // A building's vision points (its gunner points): eyes and horizontal
    // view directions, and their largest ground distance from the building.
    // The building code fills them from its model; other kinds have none.
    struct GVisionPoint
    {
        GPoint3 Pos{0.0f, 0.0f, 0.0f};
        GVector2 DirVector{0.0f, 1.0f};
    };
    GArray<GVisionPoint> VisionPoints;
    float MaxVisionPointDistance = 0.0f;
    // --- Mouse picking ----
public:
    // (UnitPicking.cpp.) True when the ray hits the unit nearer than
    // bestDistSq (squared distance from the ray's origin), which it then
    // shortens. A hit on a model beats any unit without one (modelHit).
    bool PickWithRay(const GRay& ray, float& bestDistSq, bool& modelHit) const;
    // --- Containers and vehicles ----
public:
    // Boarding and getting out; only containers carry units.
    virtual bool StoreUnit(int32 /*unitIdx*/) { return false; }
    virtual bool Unload(int32 /*unitIdx*/) { return false; }
    virtual void UnloadAll(bool /*passengersOnly*/) {}
    // A carried unit's death reaches its container.
    virtual void StoredUnitStartedDying(int32 /*unitIdx*/) {}
    virtual void StoredUnitFinishedDying(int32 /*unitIdx*/) {}
    // The kind's own saved record after the unit's; units without one
    // write nothing.
    virtual void SaveKindState(GStream& /*stream*/) const {}
    virtual void LoadKindState(GStream& /*stream*/) {}
    // A hero who is a key figure of the mission (the infantry's KeyFigure
    // field answers it); seats prefer key figures over other heroes.
    virtual bool IsKeyFigure() const { return false; }
    // A supply truck's steps while its current order is a supply or an
    // equip order, and its arrival at a supply box; other kinds do nothing.
    virtual void RefreshSupplyService(GTarget* /*order*/) {}
    virtual void RefreshEquipService(GTarget* /*order*/) {}
    virtual void PickUpSupplyBox(int32 /*boxIdx*/) {}
    // Once a logic frame while the unit is a wreck (vehicles count a
    // temporary wreck down).
    virtual void RefreshWreck() {}

    // Placement (UnitPlacement.cpp). Every unit but tank mines and bombs;
    // those only while the current order is to deactivate that one.
    bool CanCollideWith(int32 otherIdx) const;
    // The units in the ground circle (x, z, radius) that are in this unit's
    // way: none for a ferry; never the unit it steps aside for, nor
    // soldiers in a vehicle's way. ignore is left as given.
    void CollectBlockingUnits(float x, float z, float radius, GArray<int32>& ignore, GArray<int32>& out,
                              bool includeMoving) const;
    // Half the collision radius around the point is clear of the unit's
    // obstacles and of the units in its way; blocker -2 an obstacle, else
    // the first unit found.
    bool IsPositionFree(const GPoint2& point, int32& blocker, bool includeMoving) const;
    // The free spot for the unit near the point can be reached: a straight
    // free corridor leads there, or else a route of the search graph.
    bool IsPointReachable(const GPoint2& point) const;
    bool IsSpotReachable(const GPoint2& spot) const;
    // The placement test of a spot (a landing, a unit set down by the
    // player): no vehicle or barrier and no placement obstacle within half
    // the unit's size, as it flies and on the ground.
    bool CanBePlacedAt(float x, float z);
    // A helicopter in the air (or on the ground with evenOnGround): the
    // wanted point, else the first spot of three rings around it, that
    // passes the placement test.
    bool FindLandingPoint(const GPoint2& wanted, GPoint2& out, bool evenOnGround);

    // --- Deliveries and active locations ----
    // The delivery flags are set on the transport that brings a load (saved
    // with the vehicle kind's record); the mask (bit i: inside the logic's
    // active location i) is not saved but rebuilt after a load.
    bool DeliveringInfantry = false;
    bool DeliveringVehicle = false;
    uint32 ActiveLocationMask = 0;

    // --- Equipment, supply, tools and behaviour helpers ----
public:
    // (UnitEquipment.cpp.) Passive items (types 15-18) are flags only; any
    // other type is the held equipment unit's.
    bool HasEquipment(GEquipmentType type) const;
    GPUnit* GetEquipmentPUnit(GEquipmentType type) const;
    // A mine pack answers pieces left / pieces whatever the name; another
    // item of that name its first gunner's ammunition; else 0.
    float GetEquipmentAmmoRatio(const char* name) const;
    GBaseString<char> GetEquipmentName() const;
    bool HasPassiveEquipmentOfUnit(const char* fileName) const;
    // Every unit but a container; a container only as a supply truck in
    // supply mode.
    bool CanHandOutEquipment() const;
    // Vehicles only: what one resupply would fill, 0 when nothing.
    float GetAmmoNeed() const;
    float GetAmmoDelivered(int32 count) const;
    // One load of the first gunner, and every smoke grenade.
    void Resupply();
    // Vehicles only: hit points back; at full health the side hears it.
    void Repair(float amount);
    // The outputs change only when something is found.
    void FindWoundedToHeal(int32& targetIdx, GTargetTask& task, GGunnerType& gunnerType) const;
    void FindUnitToSupply(int32& targetIdx, GTargetTask& task) const;
    // Engineers of a supply truck (the truck's ControlledEngineers).
    void AssignToSupplyUnit(int32 truckIdx);
    void ReleaseFromSupplyUnit();
    // The carried equipment's gunner joins the unit's gunners.
    void AttachEquipmentGunner();
    // The carried equipment's mount goes back to it (before the equipment
    // is dropped or removed, or the unit goes).
    void DetachEquipmentGunner();
    // The tool order reached its supplier: the item is taken and paid.
    void ArriveForEquipment(const GTarget& order);

    // (GunnerTools.cpp.) The tool actions' ends of their orders.
    void DeployMine();
    void FinishRepairTask();
    void FinishAmmoTask();
    void FinishModdingTask();
    void FinishDeactivateTask();

    // (UnitBehaviour.cpp.) Changes the outputs only when the unit should
    // move to a better cover point.
    void ChooseCover(int32& targetIdx, GTargetTask& task, GGunnerType gunnerType, int32& gunner) const;
    // A point in reach of the current target's gunner, handed to the
    // driver. The answer is kept until the unit, its target, the gunner or
    // the blocking state change.
    void FindFiringPosition();
    // Civilians wander between meeting places and flee when attacked.
    virtual void RefreshCivilian();

private:
    // The last firing-position search (not saved: the same question gives
    // the same answer, so a loaded game asks again).
    struct GFiringPositionCache
    {
        bool Valid = false;
        bool Found = false;
        GPoint3 UnitPos{0.0f, 0.0f, 0.0f};
        GPoint3 TargetPos{0.0f, 0.0f, 0.0f};
        int32 TargetIdx = -1;
        int32 Gunner = -1;
        uint32 Blocking = 0;
        GPoint3 Result{0.0f, 0.0f, 0.0f};
    };
    GFiringPositionCache FiringPositionCache;
    uint32 HashBlockingState() const;
    bool SearchFiringPosition(const GTarget& order, int32 gunnerIdx, GPoint3& best);
    // --- Multiplayer rules ----
public:
    // 0 while a rule bars this hero from ordering units (a hero far from
    // the flags of its side); the rule sets it anew every second.
    uint8 OrderingAllowed = 1;
    // --- Unit options (UnitOptions.cpp) ----
public:
    // The player's switches of automatic behaviour; units without the
    // gunner type or the behaviour ignore them.
    void SetGunnerTypeAutoUse(GGunnerType type, bool on);
    void SetAutoSupply(bool on);
    void SetAutoFirePosition(bool on);
};

// The kinds. Each keeps its prototype with the prototype's own class.
template <typename Base, typename Proto> class GUnitKind : public Base
{
public:
    GUnitKind(Proto* prototype, int32 worldIdx, GWorld& world) : Base(prototype, worldIdx, world) {}
    Proto* GetKindPrototype() const { return static_cast<Proto*>(this->Prototype); }
};

// One unit carried by a container.
struct GStoredUnitProperties
{
    int32 Idx = -1;
    // Its seat, -1 while unseated.
    int32 StorePositionIdx = -1;
    // The seat's model node, -1 none; NodeAttach: its model hangs there.
    int32 Node = -1;
    bool NodeAttach = false;
};
G_RTTI_STRUCT(GStoredUnitProperties)

// One firing point of a container's passengers: where it is, which way it
// looks, the seat that fires from it and its model node.
struct GGunnerPoint
{
    GPoint3 Pos{0.0f, 0.0f, 0.0f};
    GVector2 RelPos{0.0f, 0.0f};
    float Dir = 0.0f;
    float RelDir = 0.0f;
    GVector2 DirVector{0.0f, 0.0f};
    int32 StorePositionIdx = -1;
    int32 Node = -1;
};

// One seat of a container.
struct GStorePositionProperties
{
    // Index into StoredUnits: -2 not yet considered by the current
    // assignment, -1 considered and left empty.
    int32 StoredUnitIdx = -2;
    int32 Priority = 0;
    GPositionType PositionType = POSITION_PASSENGER;
    // Pose code of the seat's node, 0 none.
    int32 Anim = 0;
    int32 NodeIdx = 0;
    int32 GunnerIdx = -1;
    int32 GunnerPointIdx = -1;
    bool ShootablePosition = false;
    int32 PreferredStoredUnitIdx = -1;
    bool Active = false;
    // Run-time: who sat here at the last assignment, and how.
    int32 OccupantWorldIdx = -1;
    bool AttachedVisible = false;
};
G_RTTI_STRUCT(GStorePositionProperties)

// The saved members of the live unit: the keys of its saved state.
G_RTTI_CLASS(GUnit)

// Every unit kind; includers of the live unit see them all.
#include "game/units/unit/UnitKinds.h"
