#pragma once
// The drivers of aircraft.
//
// GHelicopterDriver follows routes like a ground unit but keeps its own
// height: an ascending gear climbs or sinks towards DesiredAltitude and
// stops exactly there; landing (LandingState 1) sinks to the floor under
// it, taking off (3) climbs back to the prototype's Altitude. A barrier
// unit reserves the landing or drop place while one is under way.
//
// GTransportAirplaneDriver flies one straight pass over a landing zone,
// sinking towards it, tells the unit it arrived (the cargo drops) once
// within 25 units of it and climbs away until it leaves.
//
// GAssaultAirplaneDriver flies straight at constant speed, following the
// terrain at its flight height with ten probes along its course, and
// releases its hold on fire when its strike point comes into sight.
//
// Their own fields are kept with the driver's saved record and hash, so a
// game saved in flight flies on as the uninterrupted one does.

#include "game/units/unit/Driver.h"

class GHelicopterDriver : public GDriver
{
public:
    GHelicopterDriver(GPHelicopterDriver* prototype, GUnit* unit);
    GPHelicopterDriver* GetKindPrototype() const { return Kind; }

    void ServerRefresh() override;
    void MovementStep() override;
    void ComputeTurnSpeed() override;
    void ComputeThrottle(float x, float z, bool brake) override;
    float GetTurnRadius() const override;
    const GRTTITypeDesc* GetSavedRecordType() const override;

    // Puts a landed helicopter into the air at its flight height at once
    // (one that comes in from beyond the map).
    void StartInTheAir();
    // The height under the helicopter it lands on: a building's roof
    // (the terrain's height there), else ground or water.
    float FloorHeight(float x, float z) const;

    // --- Saved with the driver ----
    float DesiredAltitude = 0.0f;
    float VerticalAcceleration = 0.0f;
    int32 AscendingGear = 0;

protected:
    void AddKindToHash(GArray<uint32>& values) const override;
    bool IsLoadedKindValid() const override;

private:
    void RefreshBarrier();
    void VerticalStep();
    GPHelicopterDriver* Kind;
};
G_RTTI_CLASS(GHelicopterDriver)

class GTransportAirplaneDriver : public GDriver
{
public:
    GTransportAirplaneDriver(GPTransportAirplaneDriver* prototype, GUnit* unit);

    void ServerRefresh() override;
    // The height over the ground it is created at.
    void RefreshAltitude() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;

    // --- Saved with the driver ----
    bool FirstTarget = true;
    GPoint2 LandingZonePos{0.0f, 0.0f};
    GVector2 LandingZoneDirVect{0.0f, 0.0f};
    float StartBreakDistance = 0.0f;

protected:
    void AddKindToHash(GArray<uint32>& values) const override;
    bool IsLoadedKindValid() const override;

private:
    void FirstPass();
};
G_RTTI_CLASS(GTransportAirplaneDriver)

class GAssaultAirplaneDriver : public GDriver
{
public:
    GAssaultAirplaneDriver(GPAssaultAirplaneDriver* prototype, GUnit* unit);

    void ServerRefresh() override;
    void RefreshAltitude() override;
    void RefreshAttackRun() override;
    // The highest ground of three probes half the unit's size ahead and to
    // either side of the point, by the unit's heading.
    float TerrainClearance(const GPoint2& point) const;
    const GRTTITypeDesc* GetSavedRecordType() const override;

    // --- Saved with the driver ----
    int32 AscendingGear = 0;

protected:
    void AddKindToHash(GArray<uint32>& values) const override;
    bool IsLoadedKindValid() const override;

private:
    void SetLevelSpeed();
    GPAssaultAirplaneDriver* Kind;
};
G_RTTI_CLASS(GAssaultAirplaneDriver)
