#pragma once
// GHeapList<T>: a doubly linked list whose elements live in one growable
// pool of slots, linked by slot index, with a current element.
//
// Slots 0 and 1 are the head and tail sentinels; elements take the slots
// from 2 on. A slot is {previous, next, T}. A freed slot has -2 as its
// previous link and sits on a free chain through its next link (-1 ends
// it); adding reuses the most recently freed slot, else appends one. The
// pool starts with 10 slots and grows when full like every container (16,
// then 6/5); Clear keeps the block, so a list reused for search after
// search allocates only when it must grow. Slots never move in the list's
// order, but the block may be reallocated: keep slot indices, not pointers.
// Elements must be relocatable (core/templates/Relocatable.h).
//
//     int slot = open.AddHead();               // new empty element after the head
//     open[slot].Cost = 1.0f;
//     int best = -1;
//     for (open.First(); open.HasCurrent(); ++open)
//         if (best < 0 || open->Cost < open[best].Cost)
//             best = open.GetCurrent();
//     open.SetCurrent(best);
//     open.Delete();                           // unlinks and frees the slot

#include "core/base/Logger.h"
#include "core/templates/ContainerCommon.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

template <typename T> class GHeapList
{
public:
    static constexpr int32 HeadSlot = 0;
    static constexpr int32 TailSlot = 1;
    // The previous link of a freed slot.
    static constexpr int32 FreedLink = -2;
    static constexpr int32 InitialCapacity = 10;

    // The two sentinels in a pool of 10 slots; no current element.
    GHeapList()
    {
        GCheckRelocatableElement<T>();
        Slots = static_cast<Slot*>(GContainerRealloc(nullptr, InitialCapacity, sizeof(Slot)));
        GZeroSlots(Slots, InitialCapacity);
        Capacity = InitialCapacity;
        Reset();
    }
    GHeapList(const GHeapList&) = delete;
    GHeapList& operator=(const GHeapList&) = delete;

    ~GHeapList()
    {
        if (Slots != nullptr)
            ReleaseElements();
        GContainerFree(Slots);
        Slots = nullptr;
        SlotCount = Capacity = Count = 0;
    }

    // Links a new empty element directly after the head, makes it current
    // and returns its slot.
    int AddHead()
    {
        int32 index;
        if (FreeHead >= 0)
        {
            index = FreeHead;
            FreeHead = Slots[index].Next;
        }
        else
        {
            if (SlotCount == Capacity)
                Grow();
            index = SlotCount++;
        }
        Slot& slot = Slots[index];
        GZeroSlots(&slot.Value, 1);
        GConstructEmpty(&slot.Value);
        const int32 first = Slots[HeadSlot].Next;
        slot.Prev = HeadSlot;
        slot.Next = first;
        Slots[first].Prev = index;
        Slots[HeadSlot].Next = index;
        Current = index;
        ++Count;
        return index;
    }

    // Makes the first element current (none when the list is empty).
    void First() { Current = Slots[HeadSlot].Next; }

    // Moves to the next element; past the last one there is none.
    GHeapList& operator++()
    {
        if (Current == TailSlot)
            PanicAtTail();
        Current = Slots[Current].Next;
        return *this;
    }

    bool HasCurrent() const { return Current != TailSlot; }
    // The current element's slot, or TailSlot when there is none.
    int GetCurrent() const { return Current; }
    // Makes the element in slot current; a slot that holds no element stops
    // the program.
    void SetCurrent(int slot)
    {
        if (!IsValidIndex(slot))
            PanicInvalidIndex(slot);
        Current = slot;
    }

    T* GetDataPointer()
    {
        if (Current == TailSlot)
            PanicNoCurrent(GetDataPointerText());
        return &Slots[Current].Value;
    }
    const T* GetDataPointer() const { return const_cast<GHeapList*>(this)->GetDataPointer(); }
    T* operator->() { return GetDataPointer(); }
    const T* operator->() const { return GetDataPointer(); }

    // Unlinks and releases the current element and frees its slot; the
    // following element (or none) becomes current.
    void Delete()
    {
        if (Current == TailSlot)
            PanicNoCurrent(DeleteText());
        const int32 index = Current;
        Slot& slot = Slots[index];
        const int32 next = slot.Next;
        Slots[slot.Prev].Next = next;
        Slots[next].Prev = slot.Prev;
        GDestroyElement(&slot.Value);
        GZeroSlots(&slot.Value, 1);
        slot.Prev = FreedLink;
        slot.Next = FreeHead;
        FreeHead = index;
        --Count;
        Current = next;
    }

    // Releases every element: only the two sentinels remain, no slot is
    // free and there is no current element. The block stays allocated.
    void Clear()
    {
        ReleaseElements();
        GZeroSlots(Slots, SlotCount);
        Reset();
    }

    // True when slot holds an element of the list (not a sentinel, not
    // freed, inside the pool).
    bool IsValidIndex(int slot) const
    {
        return slot > TailSlot && slot < SlotCount && Slots[slot].Prev != FreedLink;
    }

    // Element of a slot; not checked (IsValidIndex).
    T& operator[](int slot) { return Slots[slot].Value; }
    const T& operator[](int slot) const { return Slots[slot].Value; }

    // Elements in the list.
    int GetCount() const { return Count; }
    bool IsEmpty() const { return Count == 0; }
    // Slots handed out so far, the sentinels and freed slots included.
    int GetSlotCount() const { return SlotCount; }
    int GetCapacity() const { return Capacity; }
    // Links of a slot, for inspection (FreedLink marks a freed slot).
    int GetPrev(int slot) const { return Slots[slot].Prev; }
    int GetNext(int slot) const { return Slots[slot].Next; }

private:
    struct Slot
    {
        int32 Prev;
        int32 Next;
        T Value;
    };

    Slot* Slots = nullptr;
    int32 SlotCount = 0;  // slots handed out, sentinels included
    int32 Capacity = 0;
    int32 FreeHead = -1;
    int32 Current = TailSlot;
    int32 Count = 0;

    // The empty list over zeroed slots.
    void Reset()
    {
        Slots[HeadSlot].Prev = -1;
        Slots[HeadSlot].Next = TailSlot;
        Slots[TailSlot].Prev = HeadSlot;
        Slots[TailSlot].Next = -1;
        SlotCount = 2;
        FreeHead = -1;
        Current = TailSlot;
        Count = 0;
    }

    void Grow()
    {
        const int32 newCapacity = GGrowCapacity(Capacity);
        Slots = static_cast<Slot*>(GContainerRealloc(Slots, newCapacity, sizeof(Slot)));
        GZeroSlots(Slots + Capacity, newCapacity - Capacity);
        Capacity = newCapacity;
    }

    void ReleaseElements()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (int32 i = Slots[HeadSlot].Next; i != TailSlot; i = Slots[i].Next)
                Slots[i].Value.~T();
        }
    }

    static const char* GetDataPointerText()
    {
        static const GTypeText text = GFormatTypeText("GHeapList<%s>::GetDataPointer", GTypeName<T>::Get());
        return text.Text;
    }
    static const char* DeleteText()
    {
        static const GTypeText text = GFormatTypeText("GHeapList<%s>::Delete", GTypeName<T>::Get());
        return text.Text;
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicNoCurrent(const char* function)
    {
        G_LOG_LOCATION("core/templates/HeapList", function);
        GLogger::Panic("no current item");
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicAtTail()
    {
        static const GTypeText function = GFormatTypeText("GHeapList<%s>::operator ++", GTypeName<T>::Get());
        G_LOG_LOCATION("core/templates/HeapList", function.Text);
        GLogger::Panic("already at the tail of the list");
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicInvalidIndex(int slot)
    {
        static const GTypeText function = GFormatTypeText("GHeapList<%s>::SetCurrent", GTypeName<T>::Get());
        G_LOG_LOCATION("core/templates/HeapList", function.Text);
        GLogger::Panic("invalid index (%d)", slot);
    }
};

// A pointer and five counts, no pointer into itself: safe to move byte by
// byte. Its all-zero bytes are no usable list, but containers construct every
// element they add, and destroying such bytes is harmless.
template <typename T> struct GIsRelocatable<GHeapList<T>> : std::true_type
{
};

G_TEMPLATE_TYPE_NAME(GHeapList, "class GHeapList")
