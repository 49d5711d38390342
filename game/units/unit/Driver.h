#pragma once
// GDriver: the movement controller of a live unit, one per entry of its
// prototype's Drivers. Once a logic frame the unit's active driver plans a
// route to its move target (global route over the map, local route over the
// next stretch), steers along it by setting the unit's direct-control
// inputs, steps speed and turn gears towards them, integrates position and
// heading, and lets the collision pass correct the result.
//
// The driver works on a copy of the unit's movement fields (Phase): copied
// from the unit at the start of the step and back at its end, so between
// frames the unit's fields are the truth.
//
// Its reflection record (from DirTargetTurnInAngleOutSideRange to
// PastLocalRoutePoint, targets and scratch lists left out) is what a saved
// game keeps; the move target is saved with the unit's order slots.

#include "core/base/MD5.h"
#include "core/dstruct/RTTI.h"
#include "core/geometry/LineSection.h"
#include "core/geometry/Polygon.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "game/units/unit/PDriver.h"

class GOrientedRect;
class GTarget;
class GUnit;
class GWorld;

// The movement state being advanced this frame; the unit holds the same
// eight fields under the same names.
struct GMovementPhase
{
    GVector3 Speed{0.0f, 0.0f, 0.0f};
    float MoveSpeed = 0.0f;
    float TurnSpeed = 0.0f;
    GPoint3 Pos{0.0f, 0.0f, 0.0f};
    float Dir = 0.0f;
    int32 SpeedGear = 0;
    int32 TurnGear = 0;
    int32 StrafeGear = 0;
};
G_RTTI_STRUCT(GMovementPhase)

struct GGlobalRoutePoint
{
    GPoint2 Pos{0.0f, 0.0f};
    // A local route may end here; the last global point always has it.
    bool LocalRouteEnd = false;
    // The named path's node index (half-integers between nodes); -1 off
    // paths.
    float PathNodeIndex = -1.0f;
};
G_RTTI_STRUCT(GGlobalRoutePoint)
G_RELOCATABLE(GGlobalRoutePoint)

struct GLocalRoutePoint
{
    GPoint2 Point{0.0f, 0.0f};
    // Coincides with the first global point: reaching it consumes that too.
    bool IsGlobal = false;
};
G_RTTI_STRUCT(GLocalRoutePoint)
G_RELOCATABLE(GLocalRoutePoint)

// An obstacle edge that cuts the unit's circle, with its crossings (1 or 2).
struct CollidedEdge
{
    GLineSection Edge{0.0f, 0.0f, 0.0f, 0.0f};
    int32 Count = 0;
    GVector2 First{0.0f, 0.0f};
    GVector2 Second{0.0f, 0.0f};
};
G_RELOCATABLE(CollidedEdge)

class GDriver
{
public:
    GDriver(GPDriver* prototype, GUnit* unit);
    GDriver(const GDriver&) = delete;
    GDriver& operator=(const GDriver&) = delete;
    virtual ~GDriver();

    virtual GPDriver* GetPrototype() const { return Prototype; }
    GUnit* GetUnit() const { return Unit; }
    GTarget* GetMoveTarget() const { return MoveTarget; }
    GTarget* GetPendingTarget() const { return PendingTarget; }
    GTarget* GetRouteTarget() const { return RouteTarget; }
    int32 GetKind() const { return Prototype->DriverKind; }
    // Turn-in-angle vehicles and boats cannot turn on the spot.
    bool TurnsInAngle() const
    {
        return GetKind() == GPDriver::KindTurnInAngle || GetKind() == GPDriver::KindBoat;
    }

    // --- Base operations -------------------------------------------------
    // The per-frame step.
    virtual void ServerRefresh();
    // Aeroplanes: the height and speed they start their flight with, and
    // the speed of a strike run; other kinds do nothing.
    virtual void RefreshAltitude() {}
    virtual void RefreshAttackRun() {}
    // A new move target (an invalid one is ignored).
    void SetTarget(GTarget* target);
    // Drops every target and adopts the given one when it is still valid.
    void ResetToTarget(GTarget* target);
    void RequestReroute();
    void FinishTarget();
    // Interrupts the move target with a turn to a heading.
    void TurnTowards(float angle);
    bool IsUnitInteractionTarget() const;
    // One braking step; true once the unit stands still.
    bool StopStep();
    // The frame of a driver switched away from: brake, collide, move.
    void BrakeStep();
    void ApplyDirectControl();
    void SteerTowardsPoint(const GPoint2& point);

    // --- Gears -----------------------------------------------------------
    virtual void SetTurnFactor(float factor);
    virtual float GetMaxSpeed() const;
    virtual float GetMaxTurnSpeed() const;
    void StepSpeedPhase();
    virtual void MovementStep() {}
    virtual void ComputeTurnSpeed();
    virtual void StepTurnPhase();
    virtual void SetPosDirFromSpeedValues();
    virtual void ComputeThrottle(float x, float z, bool brake);
    // Scales the throttle down to the movement group's speed.
    void KeepGroupSpeed();
    void StepStrafePhase();
    virtual float GetTurnRadius() const;
    void SteerTowardsHeading(float angle);
    bool StepTowardsLocalPoint(const GPoint2& point);
    bool IsLocalPointReached(const GPoint2& point);
    bool TurnToDirection(float angle);
    void SetSpeedAfterCollision();
    void TurnAlongEdge(const GVector2& normal);
    void SlideAlongEdge(GVector2& point, const GVector2& normal);

    // --- Route planning --------------------------------------------------
    bool PlanGlobalRoute();
    // A group member whose primary order is its current one takes the
    // route of its group's biggest unit, shifted by their places' offset.
    // Answers false when it plans its own route instead.
    bool FollowGroupLeader();
    bool FindLocalRoute(int32 type);
    bool FindRegularLocalRoute(int32 type);
    int32 GetLocalRouteEndGlobalIndex() const;
    void ComputeGlobalRouteTargetPoint();
    GPoint2 FarthestFreePoint(const GPoint2& from, const GPoint2& to) const;
    void ClearRoutes();
    // The point of the move target's path for a (possibly half-integer)
    // node index; the given point between nodes.
    GPoint2 GetLocalRoutePointOnPath(float nodeIndex, const GPoint2& point) const;

    // --- Route following -------------------------------------------------
    void FollowRoute();
    void HandleRoute();
    bool CheckLocalRoute(bool foundThisFrame);
    void BackOffFromTarget();
    bool HandleTargetInRange();

    // --- Collision -------------------------------------------------------
    void ResolveCollisions();
    bool CollideWithObstacles();
    void CollectEdgeContacts(const GCircle& circle, const GPolygon& polygon);
    void ResolveEdgeContacts();
    void CollectUnitCollisions();
    bool ResolveUnitCollisions();
    void HandleCircleCircleCollision(GUnit* other);
    bool HandleRectCollision(GUnit* vehicle);
    bool IsBlockerPassable(int32 worldIdx) const;

    // Folds every saved field into a state hash, in record order.
    void AddToHash(GMD5Context& context) const;
    // A record read from a saved game (which may come from another
    // player): every number finite, gears within the prototype's, counters
    // not negative. False, with the reason logged, otherwise; the reader
    // then refuses the saved game.
    bool IsLoadedRecordValid() const;
    // The record a saved game keeps: the base's, or a kind's with its own
    // fields after the base's.
    virtual const GRTTITypeDesc* GetSavedRecordType() const;

    // --- The saved record ------------------------------------------------
    bool DirTargetTurnInAngleOutSideRange = false;
    bool ReachedTarget = false;
    bool NeedGlobalRoute = false;
    GPoint2 OriginalTargetPoint{0.0f, 0.0f};
    GPoint2 DropPoint{0.0f, 0.0f};
    bool PlaceBarrier = false;
    GPoint2 GlobalRouteTargetPoint{0.0f, 0.0f};
    bool IteratedGlobalTargetPointFound = false;
    GArray<GGlobalRoutePoint> GlobalRoutePoints;
    int32 NumGlobalPointToPathStart = 0;
    GArray<GLocalRoutePoint> LocalRoutePoints;
    int32 NoLocalRouteCounter = 0;
    int32 SearchLocalPathCounter = 0;
    bool TargetChanged = false;
    bool StrafeToTarget = false;
    bool LeaveDriverPosition = false;
    float NeedSpeed = 0.0f;
    float NeedStrafeSpeed = 0.0f;
    float NeedTurnSpeed = 0.0f;
    GMovementPhase Phase;
    float BestArriveDistanceSqr = 10000.0f;
    int32 BlockerUnitIdx = -1;
    bool LastCollided = false;
    bool BackwardYTurn = false;
    GPoint2 StuckPoint{0.0f, 0.0f};
    int32 StuckCounter = 0;
    bool Stucked = false;
    GPoint2 PastLocalRoutePoint{0.0f, 0.0f};

protected:
    GWorld& World() const;
    // The unit's ground position and the phase's.
    GPoint2 UnitPoint() const;
    GPoint2 PhasePoint() const { return GPoint2(Phase.Pos.x, Phase.Pos.z); }
    void ReleaseTarget(GTarget*& target);
    void ReleaseInterruptedMoveTarget();
    void CopyPhaseFromUnit();
    void CopyPhaseToUnit();
    // Writes the phase back and moves the unit between parcel cells.
    void MovePhaseToUnit();
    // The stop-before-reverse rule of every MovementStep.
    void StopBeforeReverse();
    void CheckSpeedFinite() const;
    float GroundHeight(float x, float z) const;
    // The route step helpers.
    void StuckTest();
    bool IsWayAheadBlocked();
    bool IsLocalRouteFree();
    // True when it took the frame for a turn on the spot.
    bool TurnInPlaceFirst();
    void ThreePointTurn();
    // The first local point lies more than 20 degrees off the heading (the
    // reversed heading while backing).
    bool NeedsThreePointTurn() const;
    void AdvancePathNode();
    bool TargetUnitMoved();
    bool FillGlobalRouteWithPath(GArray<GPoint2>& points);
    void BuildGlobalRoute(const GArray<GPoint2>& points);
    void FindEmptySpaceNear(const GPoint2& point, GPoint2& out) const;
    // Units around the unit that may block its way (by world index, in
    // world order).
    void CollectBlockingUnits(float radius, GArray<int32>& out) const;
    void CollectBlockingUnitsAt(const GPoint2& centre, float radius, GArray<int32>& out) const;
    // The unit's circle (half its size) at a point against
    // obstacles and units, by the shapes units show it; the blocking unit
    // in blocker (-2 an obstacle, -1 none).
    bool IsPositionFree(const GPoint2& point, int32& blocker) const;
    bool IsPhasePositionFree(int32& blocker) const;
    void RevertPlan(bool countStuck);
    // Tank mines and bombs only block a unit ordered to deactivate them.
    bool CanCollideWith(const GUnit& other) const;
    // The shape touches an obstacle of the unit's mask or one of the units
    // (by the shapes units show it).
    bool IsRectOccupied(const GOrientedRect& rect, const GArray<int32>& units) const;
    bool IsCircleOccupied(const GCircle& circle, const GArray<int32>& units) const;

    GTarget* RouteTarget = nullptr;
    GTarget* MoveTarget = nullptr;
    GTarget* PendingTarget = nullptr;
    GUnit* Unit = nullptr;
    GPDriver* Prototype = nullptr;
    GArray<int32> CollidedUnits;
    GArray<CollidedEdge> CollidedEdges;
    // Scratch of the obstacle pass and of path planning.
    GArray<const GPolygon*> Obstacles;
    GArray<float> PathNodeIndices;
    // A kind's own saved fields, as 32-bit words in record order, for the
    // state hash; and their check after loading.
    virtual void AddKindToHash(GArray<uint32>& values) const { (void)values; }
    virtual bool IsLoadedKindValid() const { return true; }

    // --- Save state ----------------------------------------------------------
public:
    // The move target's slot, which the unit's saved state writes and
    // fills again (the driver's record leaves its targets out).
    GTarget** GetMoveTargetSlot() { return &MoveTarget; }
    // The route's own target and the target kept while the unit backs off
    // are lock-step state too: a load that left them empty planned another
    // route than the game never saved.
    GTarget** GetRouteTargetSlot() { return &RouteTarget; }
    GTarget** GetPendingTargetSlot() { return &PendingTarget; }
};
G_RTTI_CLASS(GDriver)

class GWalkerDriver : public GDriver
{
public:
    using GDriver::GDriver;
    float GetMaxSpeed() const override;
    float GetMaxTurnSpeed() const override;
    void MovementStep() override;
};

class GTurnInPlaceDriver : public GDriver
{
public:
    using GDriver::GDriver;
    void MovementStep() override;
    void SetPosDirFromSpeedValues() override;
};

class GTurnInAngleDriver : public GDriver
{
public:
    GTurnInAngleDriver(GPTurnInAngleDriver* prototype, GUnit* unit) : GDriver(prototype, unit), Kind(prototype) {}
    void SetTurnFactor(float factor) override;
    float GetMaxTurnSpeed() const override;
    void MovementStep() override;
    void ComputeTurnSpeed() override;
    void StepTurnPhase() override;
    void SetPosDirFromSpeedValues() override;

private:
    // The turn rate per unit of wheel angle at top speed.
    float TopRate() const;
    GPTurnInAngleDriver* Kind;
};

class GBoatDriver : public GDriver
{
public:
    GBoatDriver(GPBoatDriver* prototype, GUnit* unit) : GDriver(prototype, unit), Kind(prototype) {}
    void SetTurnFactor(float factor) override;
    float GetMaxTurnSpeed() const override;
    void MovementStep() override;
    void ComputeTurnSpeed() override;
    void StepTurnPhase() override;
    void SetPosDirFromSpeedValues() override;

private:
    GPBoatDriver* Kind;
};

// The live drivers of a world's units, once a logic frame in world order:
// each unit's active driver, and a driver still braking after a switch.
void RefreshUnitDrivers(GWorld& world);
