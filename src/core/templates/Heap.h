#pragma once
// GHeap<T>: a pool of slots whose indices are the handles other objects
// keep.
//
// Layout: slots, count (slots ever handed out, used and free), capacity,
// free head, used, reserved (leading slots never handed out: 1 for a
// GHandleHeap, whose slot 0 is the "none" handle). A slot is a 32-bit link word followed by the T. A used
// slot's link word is 0x7FFFFFFF; a free slot's link word is the next free
// slot (-1 ends the chain). Add reuses the most recently removed slot first
// and appends only when none is free. Slots never move while in use, but
// the block may be reallocated: keep indices, not pointers. Elements must
// be relocatable (core/templates/Relocatable.h); free slots and slots beyond
// count are all-zero.
//
//     for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
//         Use(heap[i]);
//
// Stream form: slot count (GCheckArrayCount), free head, used count, then
// per slot its link word and, for a used slot, the element. A reader loads
// it through BeginLoad / LoadSlot / EndLoad, which refuse a free chain that
// could later make Add hand out a slot outside the block, one in use or a
// reserved one.

#include "core/base/Error.h"
#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/templates/ContainerCommon.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

template <typename T> class GHeap
{
public:
    static constexpr int32 UsedLink = 0x7FFFFFFF;

    GHeap() = default;
    GHeap(const GHeap&) = delete;
    GHeap& operator=(const GHeap&) = delete;

    ~GHeap()
    {
        ReleaseUsed();
        GContainerFree(Slots);
        Slots = nullptr;
        Count = Capacity = Used = 0;
        FreeHead = -1;
    }

    // Takes a slot (the most recently freed, else a new one at the end),
    // constructs an empty element in it and returns its index.
    int Add()
    {
        int32 index;
        if (FreeHead >= 0)
        {
            index = FreeHead;
            FreeHead = Slots[index].Link;
        }
        else
        {
            if (Count == Capacity)
                Reserve(GGrowCapacity(Capacity));
            index = Count++;
        }
        Slot& slot = Slots[index];
        slot.Link = UsedLink;
        GZeroSlots(&slot.Value, 1);
        GConstructEmpty(&slot.Value);
        ++Used;
        return index;
    }

    // Releases the element and puts its slot at the head of the free chain.
    void Remove(int index)
    {
        if (!IsValidIndex(index))
            PanicInvalidIndex(index);
        Slot& slot = Slots[index];
        GDestroyElement(&slot.Value);
        GZeroSlots(&slot.Value, 1);
        slot.Link = FreeHead;
        FreeHead = index;
        --Used;
    }

    bool IsValidIndex(int index) const
    {
        return index >= 0 && index < Count && Slots[index].Link == UsedLink;
    }

    // The first used slot above index, or -1; start from -1.
    int FindNextUsed(int index) const
    {
        for (int32 i = index < -1 ? 0 : index + 1; i < Count; ++i)
            if (Slots[i].Link == UsedLink)
                return i;
        return -1;
    }

    // Releases every used element and empties the pool down to its reserved
    // slots; the block and its capacity stay.
    void Clear()
    {
        ReleaseUsed();
        GZeroSlots(Slots, Count);
        Count = Reserved;
        Used = 0;
        FreeHead = -1;
    }

    // Reallocates to exactly n slots when n is above the capacity; the new
    // slots are zeroed.
    void Reserve(int n)
    {
        GCheckRelocatableElement<T>();
        if (n <= Capacity)
            return;
        Slots = static_cast<Slot*>(GContainerRealloc(Slots, n, sizeof(Slot)));
        GZeroSlots(Slots + Capacity, n - Capacity);
        Capacity = n;
    }

    // Element of a slot; not checked (IsValidIndex).
    T& operator[](int index) { return Slots[index].Value; }
    const T& operator[](int index) const { return Slots[index].Value; }

    int GetCount() const { return Count; }
    int GetCapacity() const { return Capacity; }
    int GetUsedCount() const { return Used; }
    int GetFreeHead() const { return FreeHead; }
    // The link word of slot index (0 <= index < count), for writers.
    int32 GetLink(int index) const { return Slots[index].Link; }

    // Loading the stream form:
    //     heap.BeginLoad(stream.ReadArrayCount(4));  // at least a link word each
    //     int32 freeHead = ..., used = ...;
    //     for (int i = 0; i < heap.GetCount(); ++i)
    //         if (T* element = heap.LoadSlot(i, int32(stream.ReadU32())))
    //             ReadElement(stream, *element);
    //     heap.EndLoad(freeHead, used);
    // Until EndLoad succeeds the free chain is empty, so a load abandoned by
    // a throw leaves a heap that is safe to use and destroy.

    // Empties the pool and makes slotCount zeroed slots (capacity grown to
    // exactly slotCount when smaller). A count without the reserved slots
    // throws "Invalid heap".
    void BeginLoad(int slotCount)
    {
        Clear();
        if (slotCount < Reserved)
            throw GError("Invalid heap");
        Reserve(slotCount);
        Count = slotCount;
    }

    // Stores a slot's link word; for a used slot constructs an empty element
    // and returns it to be read, otherwise returns null. A reserved slot
    // keeps its link word; marked used it throws "Invalid heap".
    T* LoadSlot(int index, int32 link)
    {
        if (index < 0 || index >= Count)
            PanicInvalidIndex(index);
        if (index < Reserved)
        {
            if (link == UsedLink)
            {
                Clear();
                throw GError("Invalid heap");
            }
            return nullptr;
        }
        Slot& slot = Slots[index];
        if (slot.Link == UsedLink)
        {
            GDestroyElement(&slot.Value);
            GZeroSlots(&slot.Value, 1);
            --Used;
        }
        slot.Link = link;
        if (link != UsedLink)
            return nullptr;
        GConstructEmpty(&slot.Value);
        ++Used;
        return &slot.Value;
    }

    // Installs the stored free head after checking the stored counts and
    // the chain: every free slot exactly once, every link inside the pool.
    // A damaged record empties the heap and throws "Invalid heap".
    void EndLoad(int32 freeHead, int32 usedCount)
    {
        // Reserved slots are neither used nor on the chain.
        const int32 freeSlots = Count - Used - Reserved;
        bool valid = usedCount == Used;
        int32 steps = 0;
        // A chain longer than the free slots has a loop or a used slot.
        for (int32 i = freeHead; valid && i != -1; ++steps)
        {
            valid = i >= Reserved && i < Count && Slots[i].Link != UsedLink && steps < freeSlots;
            if (valid)
                i = Slots[i].Link;
        }
        if (!valid || steps != freeSlots)
        {
            Clear();
            throw GError("Invalid heap");
        }
        FreeHead = freeHead;
    }

protected:
    struct Slot
    {
        int32 Link;
        T Value;
    };

    // Protected for pools built on the heap (GHandleHeap reserves slot 0).
    Slot* Slots = nullptr;
    int32 Count = 0;
    int32 Capacity = 0;
    int32 FreeHead = -1;
    int32 Used = 0;
    int32 Reserved = 0;

private:
    void ReleaseUsed()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (int32 i = 0; i < Count; ++i)
                if (Slots[i].Link == UsedLink)
                    Slots[i].Value.~T();
        }
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicInvalidIndex(int index)
    {
        static const GTypeText function = GFormatTypeText("GHeap<%s>::Remove", GTypeName<T>::Get());
        GLogger::SetLocation(GLogLocations::kHeapRemove, function.Text);
        GLogger::Panic("invalid index (%d)", index);
    }
};

// A pointer and five counts: safe to move byte by byte.
template <typename T> struct GIsRelocatable<GHeap<T>> : std::true_type
{
};

G_TEMPLATE_TYPE_NAME(GHeap, "class GHeap")
