#pragma once
// What the container templates share: the growth step, the block
// allocator, and the count check of the stream form of arrays and heaps.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/Types.h"

// The common growth step: 16 below 16, otherwise capacity * 6 / 5 in 32-bit
// arithmetic (16, 19, 22, 26, 31, 37, ...). Also used by the memory stream's
// page table. A capacity whose next step does not fit 32 bits stops the
// program instead of wrapping to a negative size.
int32 GGrowCapacity(int32 capacity);

// Stream form of arrays and heaps: a stored count must lie in 0..16,777,216.
// Returns the count as an int; anything else throws GError("Invalid Array
// Size"). Pass a signed or unsigned 32-bit value as read; a u32 above 2^31
// is the negative count of the same bits and is refused too.
//
// A reader of outside data uses the three-argument form below (through
// GStream::ReadArrayCount for streams), never this one alone.
int32 GCheckArrayCount(int64 count);

// The same, and also refuses a count whose elements, at least
// minBytesPerElement each, cannot be in the bytesLeft the source still
// holds: a damaged count must not become a huge allocation.
//
//     GArray<int> values;
//     values.Resize(stream.ReadArrayCount(4));  // GCheckArrayCount(u32, bytes left, 4)
//     for (int i = 0; i < values.GetCount(); ++i) ...
int32 GCheckArrayCount(int64 count, int64 bytesLeft, int32 minBytesPerElement);

// Reallocates a container block to count elements of elementSize bytes (C
// run-time realloc; a count of 0 frees it and gives null). A request the
// allocator cannot meet stops the program: every container writes into its
// block right after growing it.
void* GContainerRealloc(void* block, int32 count, size_t elementSize);
void GContainerFree(void* block);

// Element life cycle over zero-filled slots (core/templates/Relocatable.h):
// a new element is value-initialised in place (nothing to do for types
// whose zero bytes already are that value); a released element is
// destroyed and its slot zeroed by the caller.
template <typename T> inline void GConstructEmpty(T* slot)
{
    if constexpr (!std::is_trivially_default_constructible_v<T>)
        ::new (static_cast<void*>(slot)) T();
}

template <typename T> inline void GDestroyElement(T* element)
{
    if constexpr (!std::is_trivially_destructible_v<T>)
        element->~T();
}

template <typename T> inline void GZeroSlots(T* first, int32 count)
{
    if (count > 0)
        std::memset(static_cast<void*>(first), 0, size_t(count) * sizeof(T));
}

template <typename T> inline void GMoveSlots(T* to, const T* from, int32 count)
{
    if (count > 0)
        std::memmove(static_cast<void*>(to), static_cast<const void*>(from), size_t(count) * sizeof(T));
}

// True when value lies inside [first, first + count): an argument taken from
// the container's own block must be located again after the block moved.
template <typename T> inline bool GIsInBlock(const T* value, const T* first, int32 count)
{
    const auto address = reinterpret_cast<uintptr_t>(value);
    const auto begin = reinterpret_cast<uintptr_t>(first);
    return first != nullptr && address >= begin && address < begin + size_t(count) * sizeof(T);
}
