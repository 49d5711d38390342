#pragma once
// The smoke clouds of a running mission: vertical cylinders that block
// sight. The game logic owns the one list; smoke and gas wasters take a
// slot for their cloud, update it while the cloud grows and shrinks, and
// give it back (GIUnitLogic::GetSmokes reaches it). The list is lock-step
// state: saved ("SMOK"), hashed and queried in slot order.

#include "core/geometry/LineSection.h"
#include "core/templates/Heap.h"
#include "platform/Types.h"

class GStream;

struct GSmokeCloud
{
    float X = 0.0f;
    float Z = 0.0f;
    float Radius = 0.0f;
    float Top = 0.0f;
};

class GSmokeList
{
public:
    // A new cloud's slot.
    int32 Add(const GSmokeCloud& cloud);
    // The cloud of a used slot; false (and nothing changed) for any other.
    bool Set(int32 slot, const GSmokeCloud& cloud);
    bool Remove(int32 slot);
    const GSmokeCloud* Get(int32 slot) const;
    void Clear() { Clouds.Clear(); }
    int32 GetUsedCount() const { return Clouds.GetUsedCount(); }

    // Inside when the horizontal distance to a centre is below the radius
    // and y is below the top.
    bool IsPointInSmoke(float x, float y, float z) const;
    // Some cloud's cylinder meets the segment.
    bool BlocksSegment(const GVector3& a, const GVector3& b) const;

    // The heap form with four floats per cloud. Saved games come from other
    // players: counts are bounded by the bytes left and a cloud with a value
    // that is not finite or a negative radius is refused (GError); the list
    // is then empty.
    void Save(GStream& stream) const;
    void Load(GStream& stream);
    // For hashing and drawing: the clouds in slot order.
    const GHeap<GSmokeCloud>& GetClouds() const { return Clouds; }

private:
    GHeap<GSmokeCloud> Clouds;
};
