#pragma once
// GDEQueue<T>: a ring queue whose elements keep a position for their whole
// life. Elements are added at the top and removed at the bottom; positions
// grow by one per addition and run from Bottom to Top inclusive (an empty
// queue has Top = Bottom - 1).
//
// Layout: data, count, capacity, base, top, bottom. The slot of position p
// is p - base when that is below the capacity, else p - base - capacity.
// Growing keeps every position valid: when the ring is wrapped, the run from
// the bottom's slot to the old end moves to the end of the larger ring and
// base drops by the number of slots added. Elements must be relocatable
// (core/templates/Relocatable.h); slots without an element are all-zero.
//
// Element access by position is not checked: test Bottom <= p <= Top.

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/templates/ContainerCommon.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

template <typename T> class GDEQueue
{
public:
    GDEQueue() = default;
    GDEQueue(const GDEQueue&) = delete;
    GDEQueue& operator=(const GDEQueue&) = delete;

    ~GDEQueue()
    {
        GCheckRelocatableElement<T>();
        for (int32 i = 0; i < Count; ++i)
            GDestroyElement(Data + SlotOf(Bottom + i));
        GContainerFree(Data);
        Data = nullptr;
        Count = Capacity = 0;
    }

    // Adds an empty element at the top; returns its position.
    int AddTop()
    {
        if (Count == Capacity)
            Grow();
        ++Count;
        ++Top;
        T* slot = Data + SlotOf(Top);
        GZeroSlots(slot, 1);
        GConstructEmpty(slot);
        return Top;
    }

    // Releases the bottom element.
    void RemoveBottom()
    {
        if (Count == 0)
            PanicEmpty();
        const int32 slot = Bottom - Base;
        GDestroyElement(Data + slot);
        GZeroSlots(Data + slot, 1);
        --Count;
        if (slot == Capacity - 1)
            Base += Capacity;
        ++Bottom;
    }

    T& operator[](int position) { return Data[SlotOf(position)]; }
    const T& operator[](int position) const { return Data[SlotOf(position)]; }

    int GetBottom() const { return Bottom; }
    int GetTop() const { return Top; }
    int GetCount() const { return Count; }
    int GetCapacity() const { return Capacity; }
    bool IsEmpty() const { return Count == 0; }

private:
    T* Data = nullptr;
    int32 Count = 0;
    int32 Capacity = 0;
    int32 Base = 0;
    int32 Top = -1;
    int32 Bottom = 0;

    int32 SlotOf(int32 position) const
    {
        const int32 slot = position - Base;
        return slot < Capacity ? slot : slot - Capacity;
    }

    void Grow()
    {
        GCheckRelocatableElement<T>();
        const int32 oldCapacity = Capacity;
        const int32 newCapacity = GGrowCapacity(oldCapacity);
        Data = static_cast<T*>(GContainerRealloc(Data, newCapacity, sizeof(T)));
        GZeroSlots(Data + oldCapacity, newCapacity - oldCapacity);
        Capacity = newCapacity;
        if (Top - Base >= oldCapacity)
        {
            // Wrapped: the bottom part of the ring moves to the new end.
            const int32 added = newCapacity - oldCapacity;
            const int32 bottomSlot = Bottom - Base;
            const int32 run = oldCapacity - bottomSlot;
            GMoveSlots(Data + bottomSlot + added, Data + bottomSlot, run);
            GZeroSlots(Data + bottomSlot, added < run ? added : run);
            Base -= added;
        }
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicEmpty()
    {
        static const GTypeText function = GFormatTypeText("GDEQueue<%s>::RemoveBottom", GTypeName<T>::Get());
        GLogger::SetLocation(GLogLocations::kDEQueueRemoveBottom, function.Text);
        GLogger::Panic("queue is already empty!");
    }
};

// A pointer and five counts: safe to move byte by byte.
template <typename T> struct GIsRelocatable<GDEQueue<T>> : std::true_type
{
};

G_TEMPLATE_TYPE_NAME(GDEQueue, "class GDEQueue")
