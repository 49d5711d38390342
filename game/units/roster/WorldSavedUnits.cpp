// The world's units in a saved game (the "UNIS" block) and the links drawn
// between units once a map's placed units are alive. These are world
// operations written with the units' code, which they need whole.
//
// Every unit comes back at the world index it had, since everything refers
// to units by index. Reading runs in three passes: every unit's state, then
// every model, then the links between units, so a unit may name units with
// higher indices. Saved games come from other players: the slot count is
// bounded by the unit pool and the bytes left, and a unit that cannot come
// back is dropped, its slot left free, and reported to the caller.
//
// The slots alone do not say in which order free indices are handed out
// again, nor when each was freed: a "FREE" chunk after the slots holds the
// heap's frame and its free list in order, so that units made after a load
// (shots, purchases) take the indices the uninterrupted game gives them.
// A block without it (older files) frees its empty slots in index order.
#include <limits>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "game/units/unit/Gunner.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
constexpr uint32 kUnitTag = GStream::MakeTag("UNIT");
constexpr uint32 kVersionTag = GStream::MakeTag("v100");
constexpr uint32 kFreeListTag = GStream::MakeTag("FREE");
// The prototype's name is written with a 16-bit length.
constexpr uint32 kMaxNameLength = 65534;

void Drop(GArray<GDroppedUnit>& dropped, int32 index, const GBaseString<char>& name, const char* reason)
{
    GLogger::Warning("Saved unit %d (%s) dropped: %s", index, name.CStr() != nullptr ? name.CStr() : "", reason);
    GDroppedUnit& entry = dropped[dropped.AddEmpty()];
    entry.WorldIdx = index;
    entry.Prototype = name;
    entry.Reason = reason;
}

// Deletes a unit that never came alive. The equipment it names is a saved
// unit of its own, which must stay.
void DeleteUnread(GWorld& world, int32 index)
{
    GUnit* unit = world.UnitHeap[index];
    world.UnitHeap[index] = nullptr;
    unit->EquipmentUnitIdx = -1;
    unit->Deinit();
    delete unit;
}

GBaseString<char> ReadName(GStream& stream)
{
    uint8 length[2];
    stream.Read(length, 2);
    const int32 count = int32(length[0]) | int32(length[1]) << 8;
    if (count > stream.GetChunkBytesLeft())
        throw GError("Invalid unit prototype name");
    GArray<char> text;
    text.Resize(count + 1);
    if (count > 0)
        stream.Read(text.GetData(), uint32(count));
    text[count] = '\0';
    return GBaseString<char>(text.GetData());
}
} // namespace

void GWorld::CountCivilian(GUnit& unit)
{
    const int32 player = unit.Player;
    if (unit.CountedAsCivilian || player < 0 || player >= kPlayerCount ||
        Players[player].ControllerType != CONTROLLER_CIVILIAN || !unit.GetPrototype()->IsInfantry())
        return;
    unit.CountedAsCivilian = true;
    ++CivilianCount;
}

void GWorld::SaveUnits(GStream& stream) const
{
    const int32 count = UnitHeap.GetCount();
    stream.WriteU32(uint32(count));
    for (int32 i = 0; i < count; ++i)
    {
        const GUnit* unit = GetUnit(i);
        if (unit == nullptr)
        {
            stream.WriteU32(0);
            continue;
        }
        const GBaseString<char>& name = unit->GetPrototype()->FileName;
        const uint32 length = name.GetLength();
        if (length > kMaxNameLength)
            throw GError::Formatted("Unit %d: prototype name too long to save", i);
        stream.WriteU32(1);
        stream.BeginWriteChunk(kUnitTag);
        stream.WriteU32(kVersionTag);
        const uint8 lengthBytes[2] = {uint8(length), uint8(length >> 8)};
        stream.Write(lengthBytes, 2);
        if (length > 0)
            stream.Write(name.CStr(), length);
        unit->SaveState(stream);
        stream.EndWriteChunk();
    }
    stream.BeginWriteChunk(kFreeListTag);
    stream.WriteU32(UnitHeap.GetCurrentFrame());
    const int32 free = count - UnitHeap.GetUsedCount();
    stream.WriteU32(uint32(free));
    for (int32 i = UnitHeap.GetFreeHead(); i >= 0; i = UnitHeap.GetNextFree(i))
    {
        stream.WriteU32(uint32(i));
        stream.WriteU32(UnitHeap.GetFreedFrame(i));
    }
    stream.EndWriteChunk();
}

namespace
{
// Frees the empty slots of a loaded heap: those the "FREE" chunk lists in
// its order with their frames, then any other (dropped units, or every one
// in a block without the chunk) in index order. A list that names a live
// unit or a slot twice is refused.
void ReadFreeList(GStream& stream, GHeapDRB<GUnit*>& heap)
{
    const int32 count = heap.GetCount();
    const bool more = stream.IsInChunk() ? stream.GetChunkBytesLeft() > 0 : stream.GetBytesLeft() > 0;
    if (more)
    {
        if (stream.BeginReadChunk() != kFreeListTag)
            throw GError("Unsupported unit free list");
        const uint32 frame = stream.ReadU32();
        const int32 listed = stream.ReadArrayCount(8);
        for (int32 n = 0; n < listed; ++n)
        {
            const uint32 index = stream.ReadU32();
            const uint32 freedAt = stream.ReadU32();
            if (index >= uint32(count) || !heap.IsValidIndex(int32(index)) || heap[int32(index)] != nullptr)
                throw GError("Invalid unit free list");
            heap.RemoveFreedAt(int32(index), freedAt);
        }
        stream.EndReadChunk();
        heap.SetCurrentFrame(frame);
    }
    for (int32 i = 0; i < count; ++i)
        if (heap.IsValidIndex(i) && heap[i] == nullptr)
            heap.Remove(i);
}
} // namespace

GArray<GDroppedUnit> GWorld::LoadUnits(GStream& stream)
{
    GArray<GDroppedUnit> dropped;
    // Every index must come back as it was: only an empty heap gives them.
    if (UnitHeap.GetCount() != 0)
        throw GError("Unit indexing error");
    const int32 seed = RandomSeed;
    const int32 civilians = CivilianCount;
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    try
    {
        // At least the used word per slot, and no more slots than the pool.
        const int32 count = stream.ReadArrayCount(4);
        if (count > GHeapDRB<GUnit*>::DefaultBound)
            throw GError::Formatted("Invalid unit count %d", count);
        for (int32 i = 0; i < count; ++i)
        {
            if (UnitHeap.Add() != i)
                throw GError("Unit indexing error");
            if (stream.ReadU32() == 0)
                continue;
            if (stream.BeginReadChunk() != kUnitTag)
                throw GError("Unsupported unit type");
            if (stream.ReadU32() != kVersionTag)
                throw GError("Unsupported unit version");
            const GBaseString<char> name = ReadName(stream);
            if (prototypes == nullptr)
                GLogger::Message(0, "Unit prototypes: none installed");
            GPUnit* prototype =
                prototypes != nullptr ? prototypes->FindPrototype(name.CStr() != nullptr ? name.CStr() : "", true, true)
                                      : nullptr;
            if (prototype == nullptr)
            {
                Drop(dropped, i, name, "its prototype is missing");
                stream.SkipChunk();
            }
            else
            {
                prototype->AddRef();
                UnitHeap[i] = prototype->CreateUnit(i, *this);
                if (UnitHeap[i]->LoadState(stream))
                    CountCivilian(*UnitHeap[i]);
                else
                {
                    DeleteUnread(*this, i);
                    Drop(dropped, i, name, "its state no longer fits its prototype");
                    stream.SkipChunk();
                }
            }
            stream.EndReadChunk();
        }
        ReadFreeList(stream, UnitHeap);
    }
    catch (...)
    {
        // Nothing of a damaged block stays: the heap is empty again.
        for (int32 i = 0; i < UnitHeap.GetCount(); ++i)
            if (UnitHeap.IsValidIndex(i) && UnitHeap[i] != nullptr)
                DeleteUnread(*this, i);
        UnitHeap.Reset();
        CivilianCount = civilians;
        RandomSeed = seed;
        throw;
    }
    // Making the models and seating the carried units again must leave the
    // saved movement as it was read: the game goes on from it as the one
    // that was never saved.
    struct Movement
    {
        GPoint3 Pos, LastPos, PreLastPos;
        GVector3 Speed;
        float LastDir, PreLastDir, MoveSpeed, TurnSpeed;
        int32 SpeedGear, TurnGear, StrafeGear;
        int32 MoveState;
    };
    GArray<Movement> movement;
    movement.Resize(UnitHeap.GetCount());
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        const GUnit& u = *UnitHeap[i];
        movement[i] = {u.Pos,       u.LastPos,  u.PreLastPos, u.Speed,
                       u.LastDir,   u.PreLastDir, u.MoveSpeed, u.TurnSpeed,
                       u.SpeedGear, u.TurnGear, u.StrafeGear, u.MoveState};
    }
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        // Making the model takes the present position as the previous one;
        // the saved previous positions stand (a projectile's hit search
        // looks along them).
        GUnit& unit = *UnitHeap[i];
        const GPoint3 last = unit.LastPos, preLast = unit.PreLastPos;
        const float lastDir = unit.LastDir, preLastDir = unit.PreLastDir;
        // Nor do the gunners' saved records change: a gun in fire position
        // has its model raised, not its barrel's aim reset.
        GStreamBuffer gunners;
        const GArray<GGunner*>& own = unit.GetGunners();
        for (const GGunner* gunner : own)
            GRTTI::WriteChunk(&gunners, *gunner, GRTTIUnits());
        const int32 kept = own.GetCount();
        unit.CreateModelAndPlatform();
        gunners.Seek(0, 0);
        for (int32 g = 0; g < kept && g < own.GetCount(); ++g)
            GRTTI::ReadChunk(&gunners, *own[g], GRTTIUnits());
        unit.LastPos = last;
        unit.PreLastPos = preLast;
        unit.LastDir = lastDir;
        unit.PreLastDir = preLastDir;
    }
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        UnitHeap[i]->RestoreAfterLoad();
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        GUnit& u = *UnitHeap[i];
        const Movement& m = movement[i];
        u.Pos.y = m.Pos.y;
        u.LastPos = m.LastPos;
        u.PreLastPos = m.PreLastPos;
        u.Speed = m.Speed;
        u.LastDir = m.LastDir;
        u.PreLastDir = m.PreLastDir;
        u.MoveSpeed = m.MoveSpeed;
        u.TurnSpeed = m.TurnSpeed;
        u.SpeedGear = m.SpeedGear;
        u.TurnGear = m.TurnGear;
        u.StrafeGear = m.StrafeGear;
        u.MoveState = m.MoveState;
    }
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        if (UnitHeap[i]->GetPrototype()->IsBasePoint())
            BasePoints.Add(i);
    // Units draw from the generator while they are made; the saved game
    // goes on from the seed it was saved with.
    RandomSeed = seed;
    return dropped;
}

void GWorld::LinkLoadedUnits()
{
    for (GHeap<GWUnit>* heap : {&GetPlacedUnits(), &GetPlacedBuildings()})
        for (int32 i = heap->FindNextUsed(-1); i >= 0; i = heap->FindNextUsed(i))
            if (!(*heap)[i].StoredUnitsValidated)
                (*heap)[i].Refresh();
    // A soldier placed by a free cover point within the leaving distance
    // takes it.
    const float coverReach = GetGameVariables().CoverLeavingDistance;
    for (int32 c = UnitHeap.FindNextUsed(-1); c >= 0; c = UnitHeap.FindNextUsed(c))
    {
        const auto* cover = dynamic_cast<const GCoverpointUnit*>(UnitHeap[c]);
        if (cover == nullptr)
            continue;
        for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        {
            GUnit* unit = UnitHeap[i];
            if (!unit->GetPrototype()->IsInfantry() || unit->CoverUnitIdx == c)
                continue;
            const float dx = unit->Pos.x - cover->Pos.x, dz = unit->Pos.z - cover->Pos.z;
            if (dx * dx + dz * dz < coverReach * coverReach && cover->IsFreeFor(i))
                unit->EnterCover(c);
        }
    }
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        if (UnitHeap[i]->GetPrototype()->IsBasePoint())
            BasePoints.Add(i);
    // A ferry lies at a dock only when it was placed exactly on the point
    // where that dock takes a ferry of its size.
    for (int32 f = UnitHeap.FindNextUsed(-1); f >= 0; f = UnitHeap.FindNextUsed(f))
    {
        auto* ferry = dynamic_cast<GVehicleUnit*>(UnitHeap[f]);
        if (ferry == nullptr || ferry->GetPrototype()->UnitType != UNITTYPE_FERRY)
            continue;
        for (int32 d = UnitHeap.FindNextUsed(-1); d >= 0; d = UnitHeap.FindNextUsed(d))
        {
            const auto* dock = dynamic_cast<const GDockUnit*>(UnitHeap[d]);
            if (dock == nullptr)
                continue;
            const GPoint2 at = dock->GetDockPosition(ferry->GetPrototype()->UnitSize);
            const float dx = ferry->Pos.x - at.x, dz = ferry->Pos.z - at.y;
            if (dx * dx + dz * dz < std::numeric_limits<float>::min())
                ferry->DockUnitIdx = d;
        }
    }
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = UnitHeap[i];
        if (unit->GetPrototype()->IsInfantry())
            unit->PlatformBuildingIdx = GetBuildingAt(unit->Pos.x, unit->Pos.z);
    }
    InitializeAIGroups();
}

void GWorld::InitializeAIGroups()
{
    GetAIGroups().InitializeGroups();
}
