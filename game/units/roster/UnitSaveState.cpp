// The unit's state in a saved game: its record, its gunners', drivers' and
// animation controller's records, and its orders. Orders are shared between
// slots (the same object may be primary and current order, a gunner's and a
// driver's target), so they are written once each, in the order the slots
// first name them, and every slot is written as an index into that list;
// reading builds each target once and hands every slot that names it a
// reference of its own.
//
// Saved games come from other players: counts are checked against the bytes
// left before anything is made for them, indices against the list they
// name, and a state that does not fit the unit's prototype is refused
// without keeping any target it read.
#include <cmath>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/World.h"

namespace
{
constexpr uint32 kRecordTag = GStream::MakeTag("rt_t");

// A driver of a kind this build cannot drive has no record: an empty
// record chunk keeps the driver count and the order of the chunks.
void WriteEmptyRecord(GStream& stream)
{
    stream.BeginWriteChunk(kRecordTag);
    stream.EndWriteChunk();
}

void SkipRecord(GStream& stream)
{
    if (stream.BeginReadChunk() != kRecordTag)
        throw GError("Unknown RTTI chunk");
    stream.SkipChunk();
    stream.EndReadChunk();
}

bool IsFinite(const GPoint3& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// Puts a target into a slot, giving back what the slot held.
void Fill(GTarget** slot, GTarget* target)
{
    if (*slot == target)
        return;
    if (*slot != nullptr)
        (*slot)->Release();
    *slot = target;
    if (target != nullptr)
        target->AddRef();
}

// The targets LoadState made, each holding the reference of its creation:
// given back however LoadState ends, so one that no slot took is deleted.
// Queue entries no slot filled are dropped, so the queue holds only orders.
class GReadTargets
{
public:
    explicit GReadTargets(GArray<GTarget*>& queue) : Queue(queue) {}
    GReadTargets(const GReadTargets&) = delete;
    GReadTargets& operator=(const GReadTargets&) = delete;
    ~GReadTargets()
    {
        for (GTarget* target : List)
            target->Release();
        int32 kept = 0;
        for (int32 i = 0; i < Queue.GetCount(); ++i)
            if (Queue[i] != nullptr)
                Queue[kept++] = Queue[i];
        Queue.Resize(kept);
    }

    GArray<GTarget*> List;

private:
    GArray<GTarget*>& Queue;
};
} // namespace

int32 GUnit::GetSavedGunnerCount() const
{
    int32 own = 0;
    for (const GPGunner* gunner : Prototype->Gunners)
        if (gunner != nullptr)
            own += gunner->ParallelPrototype != nullptr ? 2 : 1;
    return own < Gunners.GetCount() ? own : Gunners.GetCount();
}

void GUnit::CollectTargetSlots(GArray<GTarget**>& slots)
{
    for (int32 i = 0; i < OrderQueue.GetCount(); ++i)
        slots.Add(&OrderQueue[i]);
    slots.Add(&CurrentTarget);
    slots.Add(&NextCurrentTarget);
    slots.Add(&PrimaryTarget);
    slots.Add(&InterruptedMoveTarget);
    // Two per entry of the prototype's gunner list, never past the gunners
    // the state holds.
    int32 gunners = Prototype->Gunners.GetCount();
    if (gunners > GetSavedGunnerCount())
        gunners = GetSavedGunnerCount();
    for (int32 i = 0; i < gunners; ++i)
    {
        slots.Add(&Gunners[i]->ShotTarget);
        slots.Add(&Gunners[i]->PendingPointTarget);
    }
    // A driver this build cannot drive has a slot that stays empty.
    for (GDriver* driver : Drivers)
        slots.Add(driver != nullptr ? driver->GetMoveTargetSlot() : nullptr);
    // Saved games from before these two slots per driver end here.
    for (GDriver* driver : Drivers)
    {
        slots.Add(driver != nullptr ? driver->GetRouteTargetSlot() : nullptr);
        slots.Add(driver != nullptr ? driver->GetPendingTargetSlot() : nullptr);
    }
}

void GUnit::SaveState(GStream& stream) const
{
    const GRTTIUnits units;
    GRTTI::WriteChunk(&stream, GetSavedRecordType(), this, &units);

    const int32 gunners = GetSavedGunnerCount();
    stream.WriteU32(uint32(gunners));
    for (int32 i = 0; i < gunners; ++i)
        GRTTI::WriteChunk(&stream, *Gunners[i], GRTTIUnits());

    stream.WriteU32(uint32(Drivers.GetCount()));
    for (const GDriver* driver : Drivers)
        if (driver != nullptr)
            GRTTI::WriteChunk(&stream, driver->GetSavedRecordType(), driver, &units);
        else
            WriteEmptyRecord(stream);

    stream.WriteU32(Animation != nullptr ? 1u : 0u);
    if (Animation != nullptr)
        GRTTI::WriteChunk(&stream, Animation->GetSavedRecordType(), Animation, &units);

    stream.WriteU32(uint32(OrderQueue.GetCount()));
    // Collecting only takes addresses; nothing is changed.
    GArray<GTarget**> slots;
    const_cast<GUnit*>(this)->CollectTargetSlots(slots);
    GArray<GTarget*> distinct;
    GArray<int32> indices;
    for (GTarget** slot : slots)
    {
        GTarget* target = slot != nullptr ? *slot : nullptr;
        int32 index = -1;
        if (target != nullptr)
        {
            for (int32 i = 0; i < distinct.GetCount() && index < 0; ++i)
                if (distinct[i] == target)
                    index = i;
            if (index < 0)
            {
                index = distinct.GetCount();
                distinct.Add(target);
            }
        }
        indices.Add(index);
    }
    stream.WriteU32(uint32(distinct.GetCount()));
    for (const GTarget* target : distinct)
        GRTTI::WriteChunk(&stream, *target, GRTTIUnits());
    stream.WriteU32(uint32(indices.GetCount()));
    for (int32 index : indices)
        stream.WriteU32(uint32(index));
    SaveKindState(stream);
}

bool GUnit::LoadState(GStream& stream)
{
    // The slot the world made the unit in is its index, whatever the
    // record says.
    const int32 worldIdx = WorldIdx;
    const GRTTIUnits units;
    GRTTI::ReadChunk(&stream, GetSavedRecordType(), this, &units);
    WorldIdx = worldIdx;

    const int32 gunners = GetSavedGunnerCount();
    if (stream.ReadU32() != uint32(gunners))
        return false;
    for (int32 i = 0; i < gunners; ++i)
        GRTTI::ReadChunk(&stream, *Gunners[i], GRTTIUnits());

    if (stream.ReadU32() != uint32(Drivers.GetCount()))
        return false;
    for (GDriver* driver : Drivers)
    {
        if (driver == nullptr)
        {
            SkipRecord(stream);
            continue;
        }
        GRTTI::ReadChunk(&stream, driver->GetSavedRecordType(), driver, &units);
        if (!driver->IsLoadedRecordValid())
            throw GError::Formatted("Saved unit %d: damaged driver record", WorldIdx);
    }

    const uint32 animation = stream.ReadU32();
    if (animation != (Animation != nullptr ? 1u : 0u))
        return false;
    if (Animation != nullptr)
    {
        GRTTI::ReadChunk(&stream, Animation->GetSavedRecordType(), Animation, &units);
        Animation->Restoring = true;
    }

    // Every queue entry is a 4-byte slot index further on.
    const int32 queued = stream.ReadArrayCount(4);
    GReadTargets read(OrderQueue);
    for (GTarget* target : OrderQueue)
        if (target != nullptr)
            target->Release();
    OrderQueue.Clear();
    for (int32 i = 0; i < queued; ++i)
        OrderQueue.Add(nullptr);
    GArray<GTarget**> slots;
    CollectTargetSlots(slots);

    // A target is at least an empty record chunk's header.
    const int32 targets = stream.ReadArrayCount(8);
    for (int32 i = 0; i < targets; ++i)
    {
        GTarget* target = new GTarget(TARGET_TASK_UNSPECIFIED);
        read.List.Add(target);
        GRTTI::ReadChunk(&stream, *target, GRTTIUnits());
        if (!IsFinite(target->Point) || !IsFinite(target->AlternativePoint) || !std::isfinite(target->Dir))
            throw GError::Formatted("Saved unit %d: target point is not finite", WorldIdx);
    }

    // An older saved game leaves the drivers' route and pending targets out:
    // they start empty.
    const int32 saved = stream.ReadArrayCount(4);
    if (saved != slots.GetCount() && saved != slots.GetCount() - 2 * Drivers.GetCount())
        return false;
    for (int32 i = 0; i < saved; ++i)
    {
        GTarget** slot = slots[i];
        const int32 index = int32(stream.ReadU32());
        if (index >= targets)
            throw GError::Formatted("Saved unit %d: invalid target index %d", WorldIdx, index);
        if (slot != nullptr)
            Fill(slot, index >= 0 ? read.List[index] : nullptr);
    }
    LoadKindState(stream);
    return true;
}

void GUnit::RestoreAfterLoad()
{
    const int32 keptMainGunner = MainGunner;
    const bool seats = HasSingleActiveGunner();
    // The seat changes put every gunner's model where its seat implies; the
    // record read from the saved game stays as it was saved (a change under
    // way included, and a militiaman's look to the players).
    const GGunnerChangeState keptChange = GunnerChangeState;
    // The carried equipment's mount was saved with the equipment: it is
    // lent again, and the controller it restarts keeps its saved record.
    if (World.GetUnit(EquipmentUnitIdx) != nullptr)
    {
        GStreamBuffer animation;
        const GRTTIUnits units;
        if (Animation != nullptr)
            GRTTI::WriteChunk(&animation, Animation->GetSavedRecordType(), Animation, &units);
        AttachEquipmentGunner();
        if (Animation != nullptr)
        {
            animation.Seek(0, 0);
            GRTTI::ReadChunk(&animation, Animation->GetSavedRecordType(), Animation, &units);
        }
    }
    bool keptCivil[kPlayerCount];
    for (int32 player = 0; player < kPlayerCount; ++player)
        keptCivil[player] = SeemsToBeCivilByPlayer[player];
    if (seats)
        for (int32 i = 0; i < Gunners.GetCount(); ++i)
            StartGunnerChange(i, 0, true);

    if (AIGroup >= 0 && !World.IsEditMode())
        GetAIGroups().AddUnitToGroup(AIGroup, WorldIdx);

    if (seats)
    {
        if (keptMainGunner >= 0 && keptMainGunner < Gunners.GetCount())
            StartGunnerChange(keptMainGunner, 0, true);
        MainGunner = keptMainGunner;
        GunnerChangeState = keptChange;
        for (int32 player = 0; player < kPlayerCount; ++player)
            SeemsToBeCivilByPlayer[player] = keptCivil[player];
    }
}
