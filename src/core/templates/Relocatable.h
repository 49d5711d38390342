#pragma once
// Which element types the container templates may hold.
//
// GArray, GStack, GHeap and GDEQueue move their elements with raw memory
// moves (realloc, memmove), so a stored type must survive being moved byte
// by byte: no pointer into itself, no address of itself registered
// elsewhere. Slots that hold no element are kept all-zero; a new element is
// value-initialised in place over those zero bytes (nothing runs for types
// whose zero bytes already are the empty value), and a released one is
// destroyed and its slot zeroed again.
//
// Trivially copyable types qualify automatically. A class that owns heap
// data but keeps no pointer into itself (a string, an array, a record of
// them) is declared relocatable once, after its definition, at global scope:
//
//     G_RELOCATABLE(GFoundFile)
//
// or, for a class template, by a partial specialisation:
//
//     template <typename T> struct GIsRelocatable<GBaseString<T>> : std::true_type {};
//
// Storing anything else is a compile-time error.

#include <cstddef>
#include <type_traits>

template <typename T> struct GIsRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>>
{
};

template <typename T> inline constexpr bool GIsRelocatableV = GIsRelocatable<T>::value;

#define G_RELOCATABLE(Type)                                                                                  \
    template <> struct GIsRelocatable<Type> : std::true_type                                                 \
    {                                                                                                        \
    };

// The checks every raw-moving container applies to its element type. Kept
// out of the class bodies so a record may hold an array of itself while it
// is still incomplete; they fire where the container is used.
template <typename T> constexpr void GCheckRelocatableElement()
{
    static_assert(GIsRelocatableV<T>,
                  "container elements are moved byte by byte and zero-filled: declare the type with "
                  "G_RELOCATABLE (core/templates/Relocatable.h) only if that is safe for it");
    static_assert(!std::is_reference_v<T> && !std::is_const_v<T>, "containers hold plain values");
    static_assert(alignof(T) <= alignof(std::max_align_t),
                  "container blocks come from realloc and are only aligned for the standard types");
}
