#pragma once
// The unit kinds built on the live unit (GUnit, Unit.h): containers,
// infantry, vehicles, buildings, projectiles and the small kinds. Include
// Unit.h, which brings this header in after the live unit.

#include "game/units/unit/MarkerModels.h"
#include "game/units/unit/Unit.h"

// A unit that carries others: seats built from the prototype, boarding,
// the seat assignment, getting out and the crew's skills
// (UnitContainer.cpp, ContainerSeats.cpp).
//
// Differences from the obvious:
// - Seats are refilled from scratch after every change; an occupant is
//   attached to its node again only when its seat or visibility changed.
// - Stored units stay in the world's heap, hidden, and are moved and kept
//   dying by the container's RefreshMisc, never by the frame loop.
class GContainerUnit : public GUnitKind<GUnit, GPContainerUnit>
{
public:
    GContainerUnit(GPContainerUnit* prototype, int32 worldIdx, GWorld& world);

    void Deinit() override;
    void Init(const GAUnit& descriptor) override;
    // Takes the carried units the description lists, when they changed.
    void Update(const GAUnit& descriptor) override;
    void RestoreAfterLoad() override;
    void SetupCollisionNodes() override;
    void RefreshMisc() override;

    bool CanStoreUnit(int32 unitIdx) const override;
    bool StoreUnit(int32 unitIdx) override;
    bool Unload(int32 unitIdx) override;
    void UnloadAll(bool passengersOnly) override;
    bool CanUnload() const;
    bool CanUnloadPassengers() const;
    void StoredUnitStartedDying(int32 unitIdx) override;
    void StoredUnitFinishedDying(int32 unitIdx) override;
    void StartDying(int32 killerIdx) override;
    void TakeDamage(float damage, GWeaponType weapon, int32 attackerIdx, int32 attackerGunnerIdx,
                    const GPoint3& inflictorPoint, int32 hitSide, float share) override;
    float GetDamageModifier(int32 weaponType, int32 targetClass) const override;
    bool IsMineDetector() const override;
    int32 GetExposedCrewCount() const override;

    virtual int32 GetStorageCapacity() const { return GetKindPrototype()->StorageCapacity; }

    // --- Markers above the container ----
    // (UnitMarkers.cpp.) Drawing only, refreshed with the animation while
    // overlays are shown and the local player sees the container: the
    // key-figure star while one sits inside (else the hero star while a
    // hero does), the service mark while a supply truck's engineers serve
    // the vehicle; a building's occupation house only without a star.
    void RefreshAnimation() override;
    void RefreshMarkerModels();
    // The supply truck's order on the unit still has engineers working;
    // otherwise the unit forgets the truck as its server.
    bool IsServiceTargetControlled(int32 unitIdx);
    GMarkerModels Markers;
    // The unit whose supply or equip order names this one, -1 none; set
    // with the order, read and cleared for the service mark.
    int32 ServingUnitIdx = -1;

protected:
    // Which markers exist this frame (scene given).
    virtual void ChooseMarkers(GIScene& scene);

public:
    // The seat assignment, with the hybrid state the caller asks for.
    void RefreshStorePositions(int32 previousHybridState);
    int32 NextFreeStorePosition();
    // The stored unit for a seat: its index in StoredUnits, -1 none wins,
    // -2 every stored unit is seated.
    int32 ChooseStoredUnitForPosition(int32 seat) const;
    // The next seat to empty at or below bound (updated); -1 none.
    int32 FindOccupiedStorePosition(int32& bound) const;
    void AttachStoredUnitToPosition(int32 storedIdx, int32 seat, bool visible);
    bool IsHybridSeat() const;
    void SeatOccupantAsGunner() { RefreshStorePositions(HPS_ONLY_PARTIALLYACTIVE_DRIVER); }
    void SeatOccupantAsDriver() { RefreshStorePositions(HPS_ONLY_PARTIALLYACTIVE_GUNNER); }
    int32 GetGunnerOperator(int32 gunnerIdx) const;
    bool IsStoredUnitShootable(int32 unitIdx) const;
    void RefreshCrewSkills();
    // One stored or dying stored unit follows its seat node.
    void SyncStoredUnit(GUnit& unit, int32 node);
    // Index of the unit in StoredUnits (DyingStoredUnits), -1 none.
    int32 FindStored(int32 unitIdx) const;
    int32 FindDying(int32 unitIdx) const;

    void SaveKindState(GStream& stream) const override;
    void LoadKindState(GStream& stream) override;

    // --- Passengers' own gunners (ContainerOwnGunners.cpp) ----
    // The prototype lets passengers fire their own weapons (buildings keep
    // their firing points with the building code).
    bool PassengersUseOwnGunners() const;
    // The firing points from the model's seat nodes ("man%d_owngun", else
    // "man%d_kneel"; a gunner seat's turret node), each seat shootable; a
    // point beyond the seats adds a passenger seat. Not saved: made with
    // the model, their places read each frame.
    void BuildGunnerPoints();
    void RefreshGunnerPointDirections();
    // The best gunner point against a unit so far; the value and distance
    // start at the float extremes.
    struct GGunnerPointChoice
    {
        int32 Target = -1;
        float Value = -3.4028235e38f;
        float DistanceSq = 3.4028235e38f;
        int32 Point = -1;
        int32 StoredUnit = -1;
        GGunnerType Type = GUNNERTYPE_DEFAULT;
    };
    // A later candidate wins above 0.9 of the best value, or above 0.7 of
    // it when nearer.
    void RateGunnerPointTarget(const GUnit& candidate, int32 pointIdx, GGunnerPointChoice& best) const;
    void SearchGunnerPointTargets(const GUnit& candidate, GGunnerPointChoice& best) const;
    // The best enemy among NearUnits from any point; -1 none.
    int32 FindPassengerTarget(int32& pointIdx, int32& storedIdx, GGunnerType& type) const;
    // Seat priorities and preferred passengers for the next seat
    // assignment, and the passengers' orders.
    void AssignPassengerGunnerTargets();
    void RefreshGunnerTargets() override;
    void SearchTarget(int32 level) override;
    void RefreshTargetRange() override;
    bool CanAttackTarget(const GTarget* target) const override;
    void ClearPrimaryTarget() override;
    bool HasUsableWeapon() const override;
    bool HasGunnerOfType(GGunnerType type) const override;
    bool HasGroundAttackGunnerOfType(GGunnerType type) const override;
    int32 GetGunnerAmmoCount(GGunnerType type) const override;
    bool GetGunnerAutoUsage(GGunnerType type) const override;
    // Without a valid gunner index: the farthest (nearest) reach of the
    // stored units' first gunners, 0 when none has one.
    float GetGunnerMaxRange(int32 gunnerIdx) const override;
    float GetGunnerMinRange(int32 gunnerIdx) const override;
    // Each seated passenger's own step of the frame.
    void RefreshSeatedPassengers();
    GArray<GGunnerPoint> GunnerPoints;

    // --- The saved record of the container. ---------------------------------
    static constexpr int32 kGunnerTypeCount = 20;
    bool AutoUsageOfGunnerTypes[kGunnerTypeCount] = {true, true, true, true, true, true, true,
                                                     true, true, true, true, true, true, true,
                                                     true, true, true, true, true, true};
    float MaxGunnerPointDistance = 0.0f;
    GArray<int32> TimebombProjectiles;
    float AntiVehicleDmg = 1.0f;
    float AntiAirDmg = 1.0f;
    float LargeGunDmg = 1.0f;
    float SmallGunDmg = 1.0f;
    bool MineDetector = false;
    GArray<GStoredUnitProperties> StoredUnits;
    GArray<GStoredUnitProperties> DyingStoredUnits;
    GArray<GStorePositionProperties> StorePositions;
    GArray<int32> ControlledEngineers;
    bool PermitUnload = true;
    bool PermitStore = true;
    bool AutoHideOuterGunners = false;
    bool AutoSupply = true;
    GArray<int32> CoverpointIndices;

protected:
    bool IsAircraftContainer() const { return Prototype->IsAircraft(); }
    void BuildStorePositions();
    // Hides u, makes it stored here and files it (boarding and map update).
    void TakeIntoStorage(GUnit& unit);
    // Checks a loaded record against the unit before it is used.
    void ValidateLoadedRecord() const;
    void BecomeEmpty(bool clearOrders);
    bool IsNamedPreferred(int32 storedIdx) const;
    // One gunner from one point against a unit (null: the ground at aim).
    bool GunnerFitsPoint(const GGunner& gunner, const GGunnerPoint& point, const GUnit* candidate,
                         const GPoint3& aim) const;
    void OrderPassenger(int32 storedIdx, const GTarget& on, GTargetTask task, GGunnerType type);
    bool OnlyDriverAboard() const;
    bool AnyPassenger(bool (GUnit::*query)(GGunnerType) const, GGunnerType type) const;

    // --- Supply service ----
public:
    // (SupplyService.cpp.) A supply truck's engineers, one load of cargo
    // each. TARGET_TASK_REPAIR, TARGET_TASK_AMMO or 0: what the unit still
    // needs once the engineers already on their way have done their work.
    int32 ChooseServiceForTarget(int32 unitIdx) const;
    bool MayControlEngineer(int32 engineerIdx) const;
    // World index of the next engineer aboard to send out, -1 none.
    int32 NextServiceEngineer(int32 start) const;
    void RefreshSupplyService(GTarget* order) override;
    void RefreshEquipService(GTarget* order) override;
    // Idle engineers near the truck come back aboard; those farther than
    // the support range are let go.
    void RecallEngineers(const GTarget* order);
    void RecallEngineersUpToLimit();
    void PickUpSupplyBox(int32 boxIdx) override;
    // A supply truck in its supply stance, not changing it, with cargo
    // left and an engineer aboard or near.
    bool HasEngineersForService() const;
    // Of the containers only a supply truck with engineers for service
    // hands equipment over; any other container never does.
    bool IsSupplyReady() const override { return HasEngineersForService(); }
    // An engineer boarding: it leaves the truck it worked for, and a supply
    // truck takes back the loads it did not use.
    void TakeBackEngineer(GUnit& engineer);

protected:
    bool IsSupplyTruck() const;
    bool IsTruckInSupplyMode() const;
    void CallEngineersBack(const GTarget* order, bool toLimit);
    void EndServiceOrder(GTarget* order);
    // Lets the engineer out with its task and the way back aboard queued.
    void SendEngineer(GUnit& engineer, GTarget* task);
};
G_RTTI_CLASS(GContainerUnit)
class GInfantryUnit : public GUnitKind<GUnit, GPInfantryUnit>
{
public:
    GInfantryUnit(GPInfantryUnit* prototype, int32 worldIdx, GWorld& world);

    // Bonuses: k = min(level - 1, 3) times the prototype's per-level value.
    float GetPrecisionBonus() const override;
    float GetStaminaBonus() const override;
    float GetHealBonus() const override;
    float GetRepairBonus() const override;
    float GetGunneryBonus() const override;
    float GetAirstrikeBonus() const override;
    float GetWeaponSkillModifier(int32 gunnerIdx) const override;
    float GetDamageModifier(int32 weaponType, int32 targetClass) const override;
    float GetMaxHP() const override;
    bool IsMineDetector() const override;
    // In a building: the firing place of its seat.
    GPoint3 GetPosition() const override;
    bool IsWounded() const { return HP < 1.0f; }
    // The modifier of a learnt skill; false when the unit does not know it.
    bool KnowsSkill(GSkillType type, float* modifier = nullptr) const;

    // Experience: part goes to the hero whose area the unit stands in, the
    // rest is scaled by the unit type's factor; a hero gains a skill point
    // for each hero level passed.
    void AddExperience(float amount) override;
    void AddExperience(float xp, bool quiet);
    void OnLevelUp(bool showEffect);
    int32 GetHeroLevel() const override;
    void LearnSkill(int32 branch, int32 index);
    // The skill exists, is not learnt yet, follows a learnt one in its
    // branch (or starts it) and asks no higher hero level than the unit's.
    bool CanLearnSkill(int32 branch, int32 index) const;

    void ChangeUnitState(GUnitState state, bool temporary) override;
    bool CanLieDown() const override;
    void EnterCover(int32 coverIdx) override;
    void LeaveCover() override;
    void ActivateMilitia();
    void RefreshMilitiaActivation() override;
    GTargetTask GetDefaultTaskOnUnit(int32 idx) const override;
    int32 GetMainGunnerState() const override;
    bool IsKeyFigure() const override { return KeyFigure; }
    // Regeneration and the maintenance of a carrying vehicle.
    void RefreshMisc() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;

    // --- Markers above the soldier ----
    // (UnitMarkers.cpp.) Drawing only, refreshed with the animation
    // while overlays are shown and the local player sees him: the
    // key-figure star of a key figure (else the hero star of a hero) while
    // he lives and is not carried, the healing cross for a second after a
    // heal (ToolTimestamp) or while a medic station's area covers him.
    void Deinit() override;
    void RefreshAnimation() override;
    void RefreshMarkerModels();
    GMarkerModels Markers;

    // --- The infantry's record (saved with the unit's). ---
    GBaseString<GWChar> HeroName;
    int32 Rank = 0;
    bool KeyFigure = false;
    int32 MilitiaActivatingCounter = -1;
};
// A piece of equipment lying on the map or carried (SmallUnits.cpp): new
// ones belong to no one until taken.
class GEquipmentUnit : public GUnitKind<GUnit, GPEquipmentUnit>
{
public:
    GEquipmentUnit(GPEquipmentUnit* prototype, int32 worldIdx, GWorld& world);
    void Deinit() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;
    // Pieces left (mines of a mine pack); saved.
    int32 ActualPieces = -1;
};
// A mine or bomb lying on the map (SmallUnits.cpp): an armed tank mine
// goes off under an enemy ground vehicle.
class GMineUnit : public GUnitKind<GUnit, GPMineUnit>
{
public:
    GMineUnit(GPMineUnit* prototype, int32 worldIdx, GWorld& world);
    void RefreshMisc() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;
    // Disarmed by a mine handler; saved.
    bool Deactivated = false;
    // The enemy ground vehicles over the mine this frame, in world-heap
    // order: the parcel grid's candidates, each tested as the full scan
    // tests it (the scan itself is the yardstick).
    void CollectTriggeringVehicles(GArray<int32>& out) const;
    void CollectTriggeringVehiclesByScan(GArray<int32>& out) const;

private:
    bool Triggers(const GUnit& vehicle) const;
    void CollectTriggeringVehiclesCandidates(GArray<int32>& out) const;
};
// Shells, rockets, missiles, bombs, jets and time bombs in flight or armed
// (ProjectileUnit.cpp); the projectile driver flies them.
class GProjectileUnit : public GUnitKind<GUnit, GPProjectileUnit>
{
public:
    using GUnitKind::GUnitKind;

    void Init(const GAUnit& descriptor) override;
    // A charge the shooter still holds the detonator of is forgotten there.
    void Deinit() override;
    // Only the near-unit list, which the hit search reads.
    void RefreshOrders() override;
    void RefreshMisc() override;
    void StartDying(int32 killerIdx) override;
    const GRTTITypeDesc* GetSavedRecordType() const override;
    void SaveKindState(GStream& stream) const override;
    void LoadKindState(GStream& stream) override;

    void SetLaunchSpeed(float x, float y, float z);
    void SetDamage(float damage, float radius, GWeaponType weapon);
    // Everything the firing gunner hands over.
    void Launch(const GProjectileLaunch& launch);
    // The time bomb goes off in its next refresh.
    void Detonate() { Countdown = 0; }

    // --- The projectile's record (saved with the unit's). ---
    float Damage = 0.0f;
    float DamageRadius = 0.0f;
    GWeaponType WeaponType = WEAPONTYPE_BULLET;
    int32 AttackerUnit = -1;
    int32 TargetUnit = -1;
    bool FireProjectile = false;
    GPoint3 StartPos{0.0f, 0.0f, 0.0f};
    float Range = 0.0f;
    int32 Countdown = -1;
    bool AutoDetonation = true;
    int32 VictimUnitIdx = -1;
    bool Deployed = false;
    int32 ShootingFrame = 0;
    GPoint3 TargetPosAtShooting{0.0f, 0.0f, 0.0f};
    GPoint3 AttackerPosAtShooting{0.0f, 0.0f, 0.0f};
    int32 AttackerGunnerIdx = -1;
    bool FirstFrame = true;

private:
    void Explode(int32 excludedIdx, float damage, const GPoint3& centre, float radius);
    void ReleaseCluster();
    void ReportShot();
    void LeaveWaster();
    void StartIncidenceEffects(const char* list);
    void MoveTo(const GPoint3& point);
    bool RefreshTimeBomb();
    void RefreshJet();
    void RefreshFlight();
    // Hit side of a unit: 1 (top) when the projectile came from above it.
    int32 HitSideOn(const GUnit& unit) const;
};
// What a shot or grenade leaves for a while: smoke, gas or fire
// (SmallUnits.cpp). Smoke and gas keep a cloud in the game logic's smoke
// list that grows in the first eighth of the life and shrinks in the last.
class GWasterUnit : public GUnitKind<GUnit, GPWasterUnit>
{
public:
    GWasterUnit(GPWasterUnit* prototype, int32 worldIdx, GWorld& world);
    void Init(const GAUnit& descriptor) override;
    void Deinit() override;
    void RefreshOrders() override;
    void RefreshMisc() override;
    bool IsSelectable() const override;
    const GRTTITypeDesc* GetSavedRecordType() const override;
    // The cloud's radius with t frames left of a life of lifeTime frames
    // at full radius r.
    static float CloudRadius(int32 t, int32 lifeTime, float r);

    // Saved.
    int32 SmokeGrenadeIdx = -1;
    bool Started = false;
    int32 AttackerUnit = -1;
    int32 TargetUnit = -1;
    int32 LifeTime = 0;

private:
    void Start();
    void RefreshCloud();
    void End();
};
class GBasePointUnit : public GUnitKind<GUnit, GPBasePointUnit>
{
public:
    using GUnitKind::GUnitKind;
    // A civilian source point's share of the mission's civilians.
    int32 CivilianShare = 0;
    // --- Base points ----
    // (BasePoints.cpp.) Ownerless; a source point draws its first countdown
    // (0-199 frames) from the world's generator.
    GBasePointUnit(GPBasePointUnit* prototype, int32 worldIdx, GWorld& world);
    void Deinit() override;
    void Init(const GAUnit& descriptor) override;
    void Update(const GAUnit& descriptor) override;
    // Civilian spawning, while the point's tile is open.
    void RefreshMisc() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;
    // Saved. CivilianShare is the most this point may spawn.
    int32 NumOfCreatedCivils = 0;
    int32 CreatingCounter = -1;
    int32 DestinationDoorIdx = -1;

private:
    // Spawns one civilian; false (one warning per world) when the mission
    // names none.
    bool SpawnCivilian();
};
class GCoverpointUnit : public GUnitKind<GUnit, GPCoverpointUnit>
{
public:
    using GUnitKind::GUnitKind;
    // Unoccupied or held by the unit, and ownerless or on the unit's side.
    bool IsFreeFor(int32 unitIdx) const;
    const GRTTITypeDesc* GetSavedRecordType() const override;
    // The soldier in the cover (saved).
    int32 OccupantUnitIdx = -1;
    // --- Cover points ----
    // (BasePoints.cpp.) Ownerless, radius 2.0, shootable only specially.
    GCoverpointUnit(GPCoverpointUnit* prototype, int32 worldIdx, GWorld& world);
    ~GCoverpointUnit() override;
    void Deinit() override;
    void Init(const GAUnit& descriptor) override;
    void Update(const GAUnit& descriptor) override;
    // A loaded cover point links again.
    void CreateModelAndPlatform() override;
    // Relinks the neighbours within CoverReserveRange (both ways, once
    // each) and moves the front point.
    void RefreshMarker();
    // The occupant's side spreads to the free neighbours; units of other
    // sides heading for a cover that became taken give up that order.
    void SetOccupant(int32 unitIdx);
    void SetApplicant(int32 unitIdx) { ApplicantUnitIdx = unitIdx; }
    bool CanApply(int32 unitIdx) const { return ApplicantUnitIdx == -1 || ApplicantUnitIdx == unitIdx; }
    // Strictly in front of the front point (a dot product of 0 is not).
    bool IsInProtectedArc(const GPoint3& point) const;
    bool CanFireFromCover(int32 targetIdx, int32 shooterIdx, int32 gunnerIdx) const;
    const GArray<int32>& GetNeighbours() const { return Neighbours; }
    // Saved.
    int32 ApplicantUnitIdx = -1;
    GPoint3 CoverFrontPosition{0.0f, 0.0f, 0.0f};
    int32 ParentUnitIdx = -1;
    int32 ParentDoodadIdx = -1;
    bool Highlighted = false;

private:
    void Unlink();
    // World indices, checked before each use.
    GArray<int32> Neighbours;
};
class GDockUnit : public GUnitKind<GUnit, GPDockUnit>
{
public:
    using GUnitKind::GUnitKind;
    // --- Docks ----
    // (BasePoints.cpp.) On the water or the ground; the docking point from
    // the model's "dockpoint" node.
    void Init(const GAUnit& descriptor) override;
    void Update(const GAUnit& descriptor) override;
    void CreateModelAndPlatform() override;
    // Where a ferry of that size lies: half of it behind the docking point.
    GPoint2 GetDockPosition(float distance) const;
    GPoint2 DockingPoint{0.0f, 0.0f};

private:
    void RefreshDockingPoint();
};
// Vehicles: stances with stepped transitions, knocked-out and wreck
// states, the footprint (UnitVehicle.cpp).
class GVehicleUnit : public GContainerUnit
{
public:
    GVehicleUnit(GPVehicleUnit* prototype, int32 worldIdx, GWorld& world) : GContainerUnit(prototype, worldIdx, world) {}
    ~GVehicleUnit() override;
    GPVehicleUnit* GetKindPrototype() const { return static_cast<GPVehicleUnit*>(Prototype); }

    // Moves GunMountAngle a step toward its end (1.9477875 rad with a
    // special mount, else -pi/2, raising; 0 lowering); true once there.
    bool StepGunMountAngle(bool raise, bool immediately);
    // BearerHeight 0.02 a call toward -0.4 (raising) or 0, then one barrel
    // step of the first gunner; true once the barrel is at its end.
    bool StepBearerAndGun(bool raise);
    bool IsDugIn() const override;
    bool IsInFirePosition() const override;
    bool IsAutoFirePosition() const override { return AutoFirePosition; }
    bool IsAutoDigIn() const override { return AutoDigIn; }
    bool IsInSupplyMode() const;
    // Rebuilds Footprint from Pos, Dir and the prototype's length and width.
    void RefreshFootprint();
    void RefreshMisc() override;

    void SaveKindState(GStream& stream) const override;
    void LoadKindState(GStream& stream) override;

    // --- The saved record of the vehicle. ------------------------------------
    int32 DigRotateCounter = -1;
    float PreDigDir = 0.0f;
    float ActDigDir = 0.0f;
    bool AutoFirePosition = false;
    bool AutoDigIn = false;
    int32 CamouflageChangingCounter = -1;
    int32 SupplyPackingCounter = -1;
    int32 LandingAnimationCounter = 0;
    int32 WreckDuration = 0;
    int32 DockUnitIdx = -1;
    int32 FerryIdx = -1;
    bool IsVehicleRolling = false;
    GPoint3 FerryStorePoint{0.0f, 0.0f, 0.0f};
    GPoint3 DigInCoverModelPosition{0.0f, 0.0f, 0.0f};
    // The earth mound stands (from the start of digging in to the end of
    // digging out); the logic moves it by DigInCoverModelPosition alone.
    bool DigInCoverPresent = false;

    // Not saved: rebuilt from Pos and Dir.
    GOrientedRect Footprint;
    // The mound's model while DigInCoverPresent (presentation only).
    GIModel* DigInCoverModel = nullptr;
    // Wheels and belts of the model (presentation only), made with it.
    GRunningGear* Gear = nullptr;

private:
    void RefreshRunningGear();

    // --- Vehicle stances (VehicleStances.cpp) ----
public:
    bool CanTakeFirePosition() const override;
    void RefreshStateChange() override;
    void SetUnitStateImmediately(GUnitState state) override;
    void CreateModelAndPlatform() override;
    // The stance parts and sequence of a new model as the stance stands.
    void RestoreStanceModel();
    GVehicleAnimation* GetVehicleAnimation() const;

private:
    // One frame of the running transition; true once it is done.
    bool StepStanceChange();
    void FinishStanceChange();
    void SetMorphers(bool visible, bool fade);
    // One frame of digging in or out: the mound rises from below the hull
    // (or sinks back) while the hull rocks, then turns back to its heading.
    bool StepDigging(bool in);
    // "Unable to create DigInCoverModel!" is fatal when a scene exists.
    void CreateDigInCoverModel();
    void ReleaseDigInCoverModel();
    // The model's unnamed sequence in logic frames, rounded.
    int32 GetStanceSequenceFrames() const;
    void StepStanceSequence(int32& counter, int32 direction);

    // --- Air delivery (AirDelivery.cpp) ----
public:
    // In the air with passengers beyond the crew: ropes them down or lowers
    // the delivered vehicle; a transport aeroplane drops its one vehicle.
    // Nothing while a descent runs.
    void UnloadAll(bool passengersOnly) override;
    void StartDying(int32 killerIdx) override;
    // World index of the passenger to jump next (-1 none).
    int32 PickNextPassenger() const;
    void StartNextPassengerJump();
    void RefreshPassengersDescend();
    void RefreshVehicleDescend();
    // The wire a delivered vehicle hangs on, from the node "wire".
    void CreateDeliveryWire();
    void RemoveDescendWires();
    // A roping or a lowering is under way: the unload order stays.
    bool IsDescentRunning() const { return PassengersDescend || VehicleDescend; }
    // Each logic frame: the rope's top on the node "wire" where it is now
    // (a loaded game reads it back as a free point), and a loaded delivery
    // wire laid straight again.
    void RefreshDescendWirePoints();

    bool PassengersDescend = false;
    bool VehicleDescend = false;
    bool IsDescendingFromHeli = false;
    int32 PassengersDescendState = 0;
    int32 DescendUnitIdx = -1;
    int32 DescendUnitNum = 0;
    int32 DescendUnitCount = 0;
    int32 NextDescendUnitIdx = -1;
    // The rope, while a descent uses it: the world's wire point on the node
    // "wire", the one at its foot, the wire between them and the chain
    // that hangs in its place (-1 none).
    int32 DescendWirePointIdx1 = -1;
    int32 DescendWirePointIdx2 = -1;
    int32 DescendWireIdx = -1;
    int32 DescendDWireIdx = -1;
    // Frames the next jumper still stands in the door (the jump
    // sequence's length, counted here so that a loaded game goes on alike).
    int32 DescendJumpFrames = 0;

private:
    void DropUnloadOrders();
    // The jumper at the door this frame: placed with the helicopter.
    void HoldAtDoor(GUnit& jumper) const;
    void LandDescender(GUnit& unit, bool moveOff);
    void CreateDescendWires(const GVector3& foot, float width, bool rigid);

    // --- Knocked out and wrecked (VehicleWreck.cpp) ----
public:
    // Knocked out: 0.05 hit points, abandoned; the people inside get out
    // (a human side's ground vehicle) or die with it. silent: no kill is
    // counted or announced.
    void BecomeNonUsable(int32 killerIdx, bool silent);
    void ClearNonUsable();
    // A wreck: hit points below 0 by half the wreck reserve, the wreck
    // model; unless silent a temporary wreck that dies after the game
    // variables' wreck duration.
    void BecomeWreck(int32 killerIdx, bool silent);
    void ClearWreck();
    // After a description set the hit points: a wreck given hit points
    // again stands as a vehicle (knocked out below 0.05), a vehicle below
    // one hit point becomes a wreck, and the knocked-out state follows the
    // 0.05 line. A description is no fight: nothing is counted or
    // announced, and a wreck made so stays.
    void MatchDamageStateToHP() override;
    // Once a logic frame while a wreck: a temporary wreck counts down.
    void RefreshWreck() override;

private:
    void CountVehicleKill(int32 killerIdx);
    void DetonateTimeBombs();
    void AnnounceVehicleKill(int32 killerIdx);
    void KillOrUnloadStoredUnits(int32 killerIdx);
};
G_RTTI_CLASS(GVehicleUnit)
class GBuildingUnit : public GContainerUnit
{
public:
    GBuildingUnit(GPBuildingUnit* prototype, int32 worldIdx, GWorld& world)
        : GContainerUnit(prototype, worldIdx, world)
    {
    }
    GPBuildingUnit* GetKindPrototype() const { return static_cast<GPBuildingUnit*>(Prototype); }
    GPoint3 GetCenterPosition() const override;

    // --- Buildings and doors ----
    // (BuildingUnit.cpp, BuildingDoors.cpp.) Obstacles per model part,
    // hangar doors and interior, capture and flags, buy lists, debris.
    ~GBuildingUnit() override;
    void Deinit() override;
    void Init(const GAUnit& descriptor) override;
    // The editor's refresh: a building under 1 hit point shows its ruin,
    // one mended above 0 its intact state; then it is placed again.
    void Update(const GAUnit& descriptor) override;
    void CreateModelAndPlatform() override;
    void SetupCollisionNodes() override;
    void SnapToGround() override;
    void RefreshOrders() override;
    void RefreshAnimation() override;
    void StartDying(int32 killerIdx) override;
    void RefreshDying() override;
    void FinishDying() override;
    bool IsSelectable() const override;
    float GetDirection() const override { return EntranceDir; }
    int32 GetPrice() const override;
    float GetSightRange(int32 targetClass) const override;
    int32 GetStorageCapacity() const override;
    float GetGunnerMaxRange(int32 gunnerIdx) const override;
    void SaveKindState(GStream& stream) const override;
    void LoadKindState(GStream& stream) override;

    bool IsCaptureBuilding() const;
    // The "#Block" polygons, and a hangar's "#Indoor" and "#Door" or a
    // platform's "#roof", as world obstacles owned by the building.
    void AddBlocks();
    // Every obstacle the building owns, gone; the graphs are told.
    void RemoveBlocks();
    // Hangars only, once: true when this call opened them.
    bool OpenHangarDoors();
    // Once, while door obstacles exist: door units and door polygons go.
    void UnblockDoors();
    // Some unit on the player's side sees one of the "#Vision" points.
    bool IsInteriorSeenBy(int32 player) const;
    // One step of the hangar doors' opening, the longest first door
    // sequence given (seconds, 0 none): true while the door models
    // advance 0.05 s this step.
    bool StepDoorOpening(float longestSequence);
    // The capture test over NearUnits (a capture building's 10th frames).
    void RunCaptureTest();
    // The buy list the player sees; false when the building offers nothing.
    struct GBuyEntry
    {
        GBaseString<char> Unit;
        int32 Icon = -1;
        int32 Price = 0;
        bool Filled = false;
        float Availability = 0.0f;
        int32 Slots = 0;
        // A flag building's offer of the waiting hero: his name.
        GBaseString<GWChar> HeroName;
    };
    bool FillBuyList(int32 player, GArray<GBuyEntry>& entries, float& deliveryDiscount) const;
    // Appends the option priced (FilledPrice when filled, else Price) x its
    // discount x modifier, rounded; an entry of the same unit and filling
    // keeps the lower price and the higher availability instead.
    static void AddBuyEntry(GArray<GBuyEntry>& entries, const GBuyOption& option, const GPUnit& unit, float modifier,
                            float availability);
    void ResetDeliveryDelay();
    // A flag building's one entry: the player's waiting hero, priced by
    // his level; false when there is none to offer.
    bool OfferWaitingHero(int32 player, GArray<GBuyEntry>& entries) const;
    // The marker above an occupied building as the player sees it.
    enum GOccupationMarker : int32
    {
        OccupationNone = -1,
        OccupationOwn = 0,
        OccupationAllied = 1,
        OccupationEnemy = 2,
    };
    GOccupationMarker GetOccupationMarker(int32 player) const;
    // The ruin: the "*fix" body, the breakable parts and windows hidden.
    void ShowDestroyedState();
    // The intact building back: the "*collision" body, the parts and
    // windows shown, the "*fix" body released.
    void RestoreIntactState();
    // The flag cloth's texture: the neutral flag while abandoned, else the
    // owner's side flag (his team's in a multiplayer game).
    uint32 GetFlagTexture() const;

    // Saved.
    GArray<int32> DoorUnitIndices;
    int32 Delay = 0;
    bool DoorsOpen = false;
    bool DoorsUnblocked = false;
    float OpeningDuration = 0.0f;
    float OpeningPhase = 0.0f;
    float FlagHeight = 1.0f;
    float FlagHeightMagicConstant = 4.5f;
    int32 FlagMovement = 0;
    uint16 InteriorFlags = 0x410;
    uint16 BlockFlags = 0x40;
    uint16 RoofFlags = 0x810;
    GPoint3 EntrancePoint{0.0f, 0.0f, 0.0f};
    float EntranceDir = 0.0f;
    GPoint3 RoofPoint{0.0f, 0.0f, 0.0f};
    float RoofDir = 0.0f;
    int32 EntranceDoorUnitIdx = -1;
    int32 RoofDoorUnitIdx = -1;
    GPoint2 LandingPoint{-1.0f, -1.0f};
    // The heading from the "Landing" path's first node to its second.
    float LandingDirection = 0.0f;

    // Rebuilt with the model.
    GArray<GIModel*> DoorModels;
    GIModel* FlagModel = nullptr;
    GArray<int32> BlockIndices;
    GArray<int32> InteriorBlocks;
    GArray<int32> DoorBlocks;
    GArray<int32> RoofBlocks;
    GArray<GPoint3> InteriorVisionPoints;
    float InteriorVisionRadius = 0.0f;
    GArray<int32> WirePoints;
    GArray<int32> DebrisNodes;

protected:
    // The container's markers, then, while neither star is shown, the one
    // occupation house that fits the local player.
    void ChooseMarkers(GIScene& scene) override;
    void RefreshEntrancePoints();
    void RefreshInteriorVisionPoints();
    void CreateDoorUnits();
    void RemoveDoorUnits();
    // The editor moves a building: its door units go back to "door%d".
    void PlaceDoorUnits();
    void PlaceDoorModels();
    void ReleaseFlagModel();
    void RefreshFlag();
};
G_RELOCATABLE(GBuildingUnit::GBuyEntry)
G_RTTI_CLASS(GBuildingUnit)
class GBarrierUnit : public GVehicleUnit
{
public:
    GBarrierUnit(GPBarrierUnit* prototype, int32 worldIdx, GWorld& world) : GVehicleUnit(prototype, worldIdx, world) {}
    GPBarrierUnit* GetKindPrototype() const { return static_cast<GPBarrierUnit*>(Prototype); }
    // --- Barriers ----
    // (BasePoints.cpp.) A road block: on the ground, no orders, never
    // selected.
    void SnapToGround() override;
    void RefreshOrders() override {}
    void RefreshMisc() override {}
    bool IsSelectable() const override { return false; }
};
class GDoorUnit : public GBuildingUnit
{
public:
    GDoorUnit(GPDoorUnit* prototype, int32 worldIdx, GWorld& world) : GBuildingUnit(prototype, worldIdx, world) {}
    GPDoorUnit* GetKindPrototype() const { return static_cast<GPDoorUnit*>(Prototype); }
    // --- Doors ----
    // An inert stand-in of a door opening: the building moves it and gives
    // it a door model; it does nothing of its own.
    void Deinit() override { GUnit::Deinit(); }
    void Init(const GAUnit&) override {}
    void Update(const GAUnit&) override {}
    void SnapToGround() override {}
    void CreateModelAndPlatform() override {}
    void RestoreAfterLoad() override {}
    void ServerRefresh(int32) override {}
    void RefreshOrders() override {}
    void RefreshMisc() override {}
    bool IsSelectable() const override { return false; }
    void SaveKindState(GStream&) const override {}
    void LoadKindState(GStream&) override {}
};

// The saved members of the kinds that have their own.
G_RTTI_CLASS(GInfantryUnit)
G_RTTI_CLASS(GCoverpointUnit)
G_RTTI_CLASS(GBasePointUnit)
G_RTTI_CLASS(GProjectileUnit)
G_RTTI_CLASS(GWasterUnit)
G_RTTI_CLASS(GEquipmentUnit)
G_RTTI_CLASS(GMineUnit)
