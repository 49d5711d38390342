#pragma once
// GHeapDRB<T>: a pool of pointer slots whose indices are handles other
// objects keep (the world's live units: the index is the unit's world
// index). Unlike GHeap, a freed slot is not handed out again at once: freed
// slots wait in a first-in, first-out list stamped with the frame at which
// they were freed, and the head is reused only once it has waited the reuse
// delay (freed frame + delay <= current frame). A handle kept by a late
// reader therefore never names a newcomer within the delay. (The other
// reading of the rule, taking the head only while it is younger than the
// delay, would leave a head that once waited longer stuck for good: every
// later unit would take a new slot until the bound refused them.)
//
// The pool has a bound (commands carry indices as signed 16 bits): Add
// answers -1 once every slot below the bound is in use or still waiting.
//
// A used slot's link word is 0x7FFFFFFF; a free slot's link word is the next
// free slot (-1 ends the list) and its frame word the frame it was freed.

#include "core/base/Logger.h"
#include "core/templates/ContainerCommon.h"
#include "platform/Types.h"

template <typename T> class GHeapDRB
{
public:
    static constexpr int32 UsedLink = 0x7FFFFFFF;
    static constexpr int32 DefaultBound = 32768;

    GHeapDRB() = default;
    GHeapDRB(const GHeapDRB&) = delete;
    GHeapDRB& operator=(const GHeapDRB&) = delete;
    ~GHeapDRB() { Reset(); }

    // A slot index holding an empty value, or -1 at the bound (warned).
    int32 Add()
    {
        int32 index;
        if (FreeHead >= 0 && uint64(Slots[FreeHead].FreedFrame) + ReuseDelay <= uint64(CurrentFrame))
        {
            index = FreeHead;
            FreeHead = Slots[index].Link;
            if (FreeHead < 0)
                FreeTail = -1;
        }
        else
        {
            if (Count >= Bound)
            {
                GLogger::Warning("Unit heap full: %d slots in use or waiting", Count);
                return -1;
            }
            if (Count == Capacity)
                Grow(GGrowCapacity(Capacity));
            index = Count++;
        }
        Slots[index].Link = UsedLink;
        Slots[index].FreedFrame = 0;
        Slots[index].Value = T();
        ++Used;
        return index;
    }

    // Frees a used slot; any other index stops the program.
    void Remove(int32 index) { RemoveFreedAt(index, CurrentFrame); }
    // Frees a used slot stamped with the given frame: a saved game puts its
    // free list back slot by slot, in order, each with the frame it was
    // freed at.
    void RemoveFreedAt(int32 index, uint32 freedFrame)
    {
        if (!IsValidIndex(index))
            GLogger::Panic("invalid index (%d)", index);
        Slot& slot = Slots[index];
        slot.Link = -1;
        slot.FreedFrame = freedFrame;
        slot.Value = T();
        if (FreeHead < 0)
            FreeHead = index;
        else
            Slots[FreeTail].Link = index;
        FreeTail = index;
        --Used;
    }

    bool IsValidIndex(int32 index) const
    {
        return index >= 0 && index < Count && Slots[index].Link == UsedLink;
    }
    // The next used index after index (-1 starts), -1 past the end.
    int32 FindNextUsed(int32 index) const
    {
        for (int32 i = index + 1; i < Count; ++i)
            if (Slots[i].Link == UsedLink)
                return i;
        return -1;
    }

    T& operator[](int32 index) { return Slots[index].Value; }
    const T& operator[](int32 index) const { return Slots[index].Value; }
    // The value at a used index, else an empty value.
    T Get(int32 index) const { return IsValidIndex(index) ? Slots[index].Value : T(); }

    int32 GetCount() const { return Count; }
    int32 GetUsedCount() const { return Used; }
    int32 GetFreeHead() const { return FreeHead; }
    // The free slot after a free index (-1 ends the list), and the frame a
    // free index was freed at.
    int32 GetNextFree(int32 index) const { return Slots[index].Link; }
    uint32 GetFreedFrame(int32 index) const { return Slots[index].FreedFrame; }
    uint32 GetCurrentFrame() const { return CurrentFrame; }
    void SetCurrentFrame(uint32 frame) { CurrentFrame = frame; }
    uint32 GetReuseDelay() const { return ReuseDelay; }
    void SetReuseDelay(uint32 delay) { ReuseDelay = delay; }
    void SetBound(int32 bound) { Bound = bound; }

    // No slots and no free slot; the values are not touched (the owner
    // removes them first).
    void Reset()
    {
        GContainerFree(Slots);
        Slots = nullptr;
        Count = Capacity = Used = 0;
        FreeHead = FreeTail = -1;
    }

private:
    struct Slot
    {
        int32 Link;
        uint32 FreedFrame;
        T Value;
    };

    void Grow(int32 capacity)
    {
        Slots = static_cast<Slot*>(GContainerRealloc(Slots, capacity, sizeof(Slot)));
        for (int32 i = Capacity; i < capacity; ++i)
            Slots[i] = Slot{0, 0, T()};
        Capacity = capacity;
    }

    Slot* Slots = nullptr;
    int32 Count = 0;
    int32 Capacity = 0;
    int32 FreeHead = -1;
    int32 FreeTail = -1;
    int32 Used = 0;
    uint32 CurrentFrame = 0;
    uint32 ReuseDelay = 0;
    int32 Bound = DefaultBound;
};
