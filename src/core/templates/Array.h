#pragma once
// GArray<T>: the growable array every subsystem keeps its lists in.
//
// Layout: data, count, capacity. Slots beyond count are always all-zero
// bytes. The element type must be relocatable (core/templates/Relocatable.h)
// because the block is grown with realloc and elements are shifted with
// memmove.
//
// The array owns its elements: removing, clearing, shrinking and
// destroying release them through their destructor, and the slot is zeroed
// again. New elements (AddEmpty, Insert, Clear(n), growing Resize) are
// value-initialised over their zeroed slot. Free() is the one exception:
// it drops the block without releasing anything.
//
// Growth happens only when an element is added to a full array (16 slots,
// then 6/5); Reserve, Clear and Resize allocate exactly what they are asked.
//
// Indexing is not checked; test an index that comes from outside with
// IsValidIndex. Stored arrays are a u32 count checked by GCheckArrayCount
// against the bytes left (core/templates/ContainerCommon.h) followed by the
// elements:
//
//     array.Resize(stream.ReadArrayCount(minBytesPerElement));
//     for (int i = 0; i < array.GetCount(); ++i)
//         ReadElement(stream, array[i]);

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/templates/ContainerCommon.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

template <typename T> class GArray
{
public:
    GArray() = default;

    GArray(const GArray& other)
    {
        if (other.Count > 0)
        {
            Data = Allocate(nullptr, other.Count);
            Capacity = other.Count;
            for (int32 i = 0; i < other.Count; ++i)
                ::new (static_cast<void*>(Data + i)) T(other.Data[i]);
            Count = other.Count;
        }
    }

    GArray& operator=(const GArray& other)
    {
        if (this != &other)
        {
            Resize(other.Count);
            for (int32 i = 0; i < other.Count; ++i)
                Data[i] = other.Data[i];
        }
        return *this;
    }

    ~GArray()
    {
        GCheckRelocatableElement<T>();
        if (Data != nullptr)
        {
            for (int32 i = 0; i < Count; ++i)
                GDestroyElement(Data + i);
            GContainerFree(Data);
        }
        Data = nullptr;
        Count = Capacity = 0;
    }

    // Copies value to the end; returns its index (count - 1 afterwards).
    // The value may be an element of this array.
    int Add(const T& value)
    {
        if (Count == Capacity)
        {
            if (GIsInBlock(&value, Data, Count))
            {
                const int32 source = int32(&value - Data);
                Grow();
                ::new (static_cast<void*>(Data + Count)) T(Data[source]);
                return Count++;
            }
            Grow();
        }
        ::new (static_cast<void*>(Data + Count)) T(value);
        return Count++;
    }

    // Appends an empty element; returns its index.
    int AddEmpty()
    {
        if (Count == Capacity)
            Grow();
        GConstructEmpty(Data + Count);
        return Count++;
    }

    // Opens an empty element at index (0..count); returns index.
    int Insert(int index)
    {
        if (index < 0 || index > Count)
            PanicInsert(index);
        if (Count == Capacity)
            Grow();
        GMoveSlots(Data + index + 1, Data + index, Count - index);
        GZeroSlots(Data + index, 1);
        GConstructEmpty(Data + index);
        ++Count;
        return index;
    }

    // Releases the element at index (0..count - 1) and closes the gap.
    void Remove(int index)
    {
        if (index < 0 || index >= Count)
            PanicRemove(index, Count);
        GDestroyElement(Data + index);
        --Count;
        GMoveSlots(Data + index, Data + index + 1, Count - index);
        GZeroSlots(Data + Count, 1);
    }

    // Releases every element and leaves n empty ones (capacity grown to
    // exactly n when smaller; never shrunk).
    void Clear(int n = 0)
    {
        if (Count != 0 && Data == nullptr)
            PanicDamaged(GLogLocations::kArrayClearDamaged, ClearText());
        if (n < 0)
            PanicSize(__LINE__, ClearText(), n);
        for (int32 i = 0; i < Count; ++i)
            GDestroyElement(Data + i);
        GZeroSlots(Data, Count);
        Count = 0;
        if (n > Capacity)
            Reserve(n);
        for (int32 i = 0; i < n; ++i)
            GConstructEmpty(Data + i);
        Count = n;
    }

    // Sets the count to n: new elements are empty, dropped ones released.
    // Grows the capacity to exactly n when smaller.
    void Resize(int n)
    {
        if (Count != 0 && Data == nullptr)
            PanicDamaged(GLogLocations::kArrayResizeDamaged, ResizeText());
        if (n < 0)
            PanicSize(__LINE__, ResizeText(), n);
        if (n > Count)
        {
            if (n > Capacity)
                Reserve(n);
            for (int32 i = Count; i < n; ++i)
                GConstructEmpty(Data + i);
        }
        else
        {
            for (int32 i = n; i < Count; ++i)
                GDestroyElement(Data + i);
            GZeroSlots(Data + n, Count - n);
        }
        Count = n;
    }

    // Reallocates to exactly n slots when n is not below the capacity; the
    // new slots are zeroed.
    void Reserve(int n)
    {
        if (n < Capacity)
            return;
        Data = Allocate(Data, n);
        GZeroSlots(Data + Capacity, n - Capacity);
        Capacity = n;
    }

    // One growth step (16, then 6/5); the new slots are zeroed.
    void Grow() { Reserve(GGrowCapacity(Capacity)); }

    // Exchanges the two arrays' blocks, counts and capacities: nothing is
    // copied or allocated (a caller parks a block to reuse it later).
    void Swap(GArray& other)
    {
        T* const data = Data;
        const int32 count = Count, capacity = Capacity;
        Data = other.Data;
        Count = other.Count;
        Capacity = other.Capacity;
        other.Data = data;
        other.Count = count;
        other.Capacity = capacity;
    }

    bool IsValidIndex(int index) const { return index >= 0 && index < Count; }

    // Frees the block without releasing the elements (their owned data must
    // have been taken over elsewhere).
    void Free()
    {
        GContainerFree(Data);
        Data = nullptr;
        Count = Capacity = 0;
    }

    T& operator[](int index) { return Data[index]; }
    const T& operator[](int index) const { return Data[index]; }

    int GetCount() const { return Count; }
    int GetCapacity() const { return Capacity; }
    bool IsEmpty() const { return Count == 0; }
    T* GetData() { return Data; }
    const T* GetData() const { return Data; }

    T* begin() { return Data; }
    T* end() { return Data + Count; }
    const T* begin() const { return Data; }
    const T* end() const { return Data + Count; }

private:
    T* Data = nullptr;
    int32 Count = 0;
    int32 Capacity = 0;

    static T* Allocate(T* block, int32 n)
    {
        GCheckRelocatableElement<T>();
        return static_cast<T*>(GContainerRealloc(block, n, sizeof(T)));
    }

    // Function texts of the assertions, built on first use (TypeName.h).
    static const char* InsertText()
    {
        static const GTypeText text = GFormatTypeText("GArray<%s>::Insert", GTypeName<T>::Get());
        return text.Text;
    }
    static const char* RemoveText()
    {
        static const GTypeText text = GFormatTypeText("GArray<%s>::Remove", GTypeName<T>::Get());
        return text.Text;
    }
    static const char* ClearText()
    {
        static const GTypeText text = GFormatTypeText("GArray<%s>::Clear", GTypeName<T>::Get());
        return text.Text;
    }
    static const char* ResizeText()
    {
        static const GTypeText text = GFormatTypeText("GArray<%s>::Resize", GTypeName<T>::Get());
        return text.Text;
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicInsert(int index)
    {
        GLogger::SetLocation(GLogLocations::kArrayInsert, InsertText());
        GLogger::Panic("invalid index (%d)", index);
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicRemove(int index, int count)
    {
        GLogger::SetLocation(GLogLocations::kArrayRemove, RemoveText());
        GLogger::Panic("invalid index (%d) Size = %d", index, count);
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicDamaged(const GLogLine& location,
                                                                          const char* function)
    {
        GLogger::SetLocation(location, function);
        GLogger::Panic("Array is damaged");
    }

    // A negative count is a caller's bug; it would otherwise leave a count
    // that no block backs.
    [[noreturn]] __attribute__((noinline, cold)) static void PanicSize(int line, const char* function, int n)
    {
        GLogger::SetLocation("core/templates/Array", line, function);
        GLogger::Panic("invalid size (%d)", n);
    }
};

// Arrays hold a pointer and two counts: moving one byte by byte is safe,
// and all-zero is the empty array.
template <typename T> struct GIsRelocatable<GArray<T>> : std::true_type
{
};

G_TEMPLATE_TYPE_NAME(GArray, "class GArray")
