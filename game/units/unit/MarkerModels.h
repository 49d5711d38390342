#pragma once
// The marker models floating above a unit, one slot each: the hero and
// the key-figure star, the healing cross, the service mark and a
// building's own, allied and enemy occupation house. Each is made from
// the world's icon model of its slot when first wanted and released when
// no longer wanted. They are drawing only: no logic reads them.

#include "platform/Types.h"

class GIModel;
class GIScene;

enum GMarkerSlot : int32
{
    kMarkerHero = 0,
    kMarkerKeyFigure = 1,
    kMarkerHealing = 2,
    kMarkerService = 3,
    // Own, allied and enemy follow each other.
    kMarkerOwnOccupation = 4,
    kMarkerAlliedOccupation = 5,
    kMarkerEnemyOccupation = 6,
    kMarkerSlotCount = 7,
};

class GMarkerModels
{
public:
    GMarkerModels() = default;
    ~GMarkerModels() { ReleaseAll(); }
    GMarkerModels(const GMarkerModels&) = delete;
    GMarkerModels& operator=(const GMarkerModels&) = delete;

    // Shows the slot's marker, made from the model prototype with the
    // flags when missing (the answer says whether it was made now), or
    // releases it.
    bool Show(int32 slot, bool show, GIScene* scene, uint32 prototype, uint32 flags = 0);
    void ReleaseAll();
    GIModel* Get(int32 slot) const { return slot >= 0 && slot < kMarkerSlotCount ? Slots[slot] : nullptr; }
    int32 Count() const;
    // One marker stands at (x, y, z); several circle that point at the
    // radius, turning with the time t (seconds). Each turns about its
    // upright, twice as fast unless the only one is the hero star.
    void Place(float x, float y, float z, float radius, float t) const;

private:
    GIModel* Slots[kMarkerSlotCount] = {};
};
