#pragma once
// Placed units: a unit as the map places it (its stored description) and
// the link to the live unit it creates in the world. The world keeps two
// heaps of them, placed units and placed buildings (GWorld::GetPlacedUnits,
// GetPlacedBuildings); GWTmpUnit carries its passengers as nested
// descriptions and is only used to spawn a unit with them.
//
// A description and its live unit are created and removed together; the
// live unit is named by world index (UnitIdx) and looked up at each use.
//
// Differences from the obvious:
// - A description whose prototype is missing never reaches a heap
//   (Validate drops it), so creating its live unit cannot fail at load.
// - Carried-unit indices come from maps: entries that name no used slot of
//   the placed-unit heap are dropped with a warning before anything
//   follows them (the archive has refused cycles already).

#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "game/entities/Descriptors.h"
#include "platform/Types.h"

class GPUnit;
class GUnit;

class GWUnit : public GAUnit
{
public:
    GWUnit() = default;
    GWUnit(const GWUnit&) = default;
    GWUnit& operator=(const GWUnit&) = default;
    ~GWUnit() override = default;

    // False for cover points.
    bool IsUserPlaced() const override;
    // Creates the live unit (the slot is not used); a hero starts at least
    // at the experience of level 4.
    void InitializeInternal(int32 slot) override;
    // Hands the stored values to the live unit, creating it first when
    // there is none and the unit is not hidden.
    void Refresh() override;
    // Completes a bare name to "units/<name>.unit"; a missing prototype is
    // replaced through the world's missing-asset query (kind 6 "Building"
    // for buildings, else 5 "Unit"), an empty answer drops the record;
    // equipment the prototype cannot use is emptied.
    bool Validate(bool building) override;
    bool IsSelectable() const override;
    bool IsVisible() const override { return !Hidden; }
    // Without a model only cover points and base points can be pointed at.
    bool IsPickable() const override;
    // Squared distance from the pick ray: cover and base points by their
    // position, buildings and docks 0 where the ray meets their shape, other
    // units from their model's centre; the largest float for no hit.
    float GetRayDistance(const GEntityRay& ray, GVector3& point) const override;
    // Base points by their position strictly inside the four planes, other
    // units by their model.
    bool HitTest(const GVector4* planes, int32 count) const override;
    void RefreshSelection() override;
    void PropagateSelection() override;
    void ClearChildSelection() override;
    bool IsSelectionPending() const override;
    void Move(const GVector2& offset, bool step, bool refresh, bool clip) override;
    void Transform(const GVector2& offset, const GEntity& reference, bool whole, bool refresh) override;

    // The carried descriptions (slots of the placed-unit heap).
    virtual GWUnit* GetStoredUnit(int32 i);
    virtual int32 GetStoredUnitIdx(int32 i) const;
    virtual int32 AddStoredUnit(int32 index);
    virtual void SetStoredUnitIdx(int32 i, int32 index);
    virtual int32 GetStoredUnitCount() const;

    // Called by the world before it frees the record's slot: the live unit
    // goes too.
    void Destructor();
    // Drops carried entries that name no used placed-unit slot, each with
    // "Invalid stored unit removed!".
    void ValidateStoredUnits();

    // Kind tests of the prototype named by Name (false when it is missing).
    bool IsBuilding() const;
    bool IsInfantry() const;
    bool IsVehicle() const;
    bool IsAircraft() const;
    bool IsCoverpoint() const;
    bool IsDock() const;
    // The container's live unit keeps its carried units' stance here.
    void SetActiveUnitState(int32 state) { ActiveUnitState = state; }

    // The live unit, or null.
    GUnit* GetLiveUnit() const;

    // Run-time state (not stored).
    int32 UnitIdx = -1;
    bool StoredUnitsValidated = false;
    int32 AppliedSelection = 0;
    // The live unit's model has a "#Platform" node.
    bool HasPlatform = false;

protected:
    const GPUnit* FindPrototype() const;
};
G_RELOCATABLE(GWUnit)

class GWTmpUnit : public GWUnit
{
public:
    GWUnit* GetStoredUnit(int32 i) override;
    int32 GetStoredUnitIdx(int32) const override { return -1; }
    int32 AddStoredUnit(int32) override { return -1; }
    void SetStoredUnitIdx(int32, int32) override {}
    int32 GetStoredUnitCount() const override { return StoredTmpUnits.GetCount(); }

    GArray<GWTmpUnit> StoredTmpUnits;
};
G_RELOCATABLE(GWTmpUnit)

// The placed-unit and placed-building heaps the world holds.
class GPlacedUnits
{
public:
    GHeap<GWUnit> Units;
    GHeap<GWUnit> Buildings;
};

// The archive restorers of both heaps; installed with a unit prototype
// source (SetUnitPrototypes), since placed units need prototypes.
void InstallPlacedUnitRestorers(bool install);
