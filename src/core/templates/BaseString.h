#pragma once
// The system's string: narrow (bytes: names, keys, paths) and wide (UTF-16
// code units: everything shown to the player), one template for both.
//
// A string is exactly two fields, a heap buffer of length + 1 units (the
// last one 0; null for the empty string) and a 32-bit length. There is no
// capacity: every change of length reallocates to the exact size. Buffers
// come from malloc/realloc/free.
//
// The containers move their elements with raw memory moves and treat an
// all-zero element as empty, so this class must stay trivially relocatable
// (no pointer into itself, no registration anywhere) and an all-zero object
// must remain a valid empty string. Keep it that way when changing it.
//
// Emptiness is decided by the length, never by the pointer: a few
// operations leave an empty string owning a one-unit buffer.

#include <cstdarg>
#include <type_traits>

#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GStream;
template <typename T> class GArray;

template <typename T> class GBaseString
{
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, GWChar>, "narrow or wide strings only");

    static constexpr bool IsNarrow = std::is_same_v<T, char>;
    static constexpr bool IsWide = std::is_same_v<T, GWChar>;
    using OtherT = std::conditional_t<IsNarrow, GWChar, char>;

public:
    GBaseString() = default;
    // A null text gives the empty string.
    GBaseString(const T* text);
    // count units of buffer, terminated; count 0 gives the empty string.
    GBaseString(const T* buffer, unsigned count);
    // count copies of character; a count below 1 gives the empty string.
    GBaseString(T character, int count);
    GBaseString(const GBaseString& other);
    GBaseString(GBaseString&& other) noexcept : Buffer(other.Buffer), Count(other.Count)
    {
        other.Buffer = nullptr;
        other.Count = 0;
    }
    // Widening keeps every byte's value (0..255); narrowing keeps units
    // below 256 and turns every other unit into '?'.
    explicit GBaseString(const GBaseString<OtherT>& other);
    // Reads the stream form (see Load).
    explicit GBaseString(GStream& stream)
        requires IsNarrow;
    ~GBaseString();

    GBaseString& operator=(const GBaseString& other);
    GBaseString& operator=(GBaseString&& other) noexcept;
    // A null text empties the string; an empty text keeps a one-unit buffer.
    GBaseString& operator=(const T* text);
    void Assign(const T* buffer, unsigned count);
    void Empty();

    GBaseString& operator+=(const GBaseString& other);
    GBaseString& operator+=(const T* text);

    friend GBaseString operator+(const GBaseString& a, const GBaseString& b)
    {
        return Join(a.Buffer, a.Count, b.Buffer, b.Count);
    }
    friend GBaseString operator+(const GBaseString& a, const T* b) { return Join(a.Buffer, a.Count, b, TextLength(b)); }
    friend GBaseString operator+(const T* a, const GBaseString& b)
        requires IsWide
    {
        return Join(a, TextLength(a), b.Buffer, b.Count);
    }

    // Never null: the buffer, or a static empty text.
    const T* CStr() const { return Buffer ? Buffer : EmptyText; }
    uint32 GetLength() const { return Count; }
    bool IsEmpty() const { return Count == 0; }

    // 0 .. length - 1 from the front, -length .. -1 from the end; any other
    // index stops the program.
    T& operator[](int index)
    {
        if (index >= 0 && static_cast<int64>(index) < Count)
            return Buffer[index];
        if (index < 0 && -static_cast<int64>(index) <= Count)
            return Buffer[Count + static_cast<int64>(index)];
        InvalidIndex(index);
    }
    T operator[](int index) const { return const_cast<GBaseString&>(*this)[index]; }

    // Below, at or above zero. ignoreCase folds ASCII letters only.
    int Compare(const GBaseString& other, bool ignoreCase) const;
    // As Compare, but an empty string is 0 only against a null text and -1
    // against any other text, even an empty one.
    int CompareCStr(const T* text, bool ignoreCase) const;
    bool operator==(const GBaseString& other) const { return Compare(other, false) == 0; }
    // ASCII letters only.
    void MakeLower();

    // The range start .. start + count, clamped: a negative start counts as
    // 0, a negative count or one past the end means "to the end".
    GBaseString Mid(int start, int count) const;
    void Crop(int start, int count);

    // printf-style text built through a 1,024-unit buffer: a text that
    // needs 1,024 units or more, a format error or an empty result gives
    // the empty string, never a truncated one.
    __attribute__((format(printf, 2, 3))) void Format(const char* format, ...)
        requires IsNarrow;
    void Format(const GWChar* format, ...)
        requires IsWide;
    __attribute__((format(printf, 1, 2))) static GBaseString Formatted(const char* format, ...)
        requires IsNarrow;
    static GBaseString Formatted(const GWChar* format, ...)
        requires IsWide;
    static GBaseString FormattedV(const T* format, va_list args);

    // Appends the pieces between separators to out (not cleared first):
    // adjacent or leading separators give empty pieces, a trailing one
    // does not.
    void Split(GWChar separator, GArray<GBaseString>& out) const
        requires IsWide;

    // Path helpers: '/' and '\\' both separate.
    GBaseString GetFileName() const
        requires IsNarrow;
    GBaseString GetDirectory() const
        requires IsNarrow;
    GBaseString GetExtension() const
        requires IsNarrow;
    // Replaces, adds or (null ext) removes the extension.
    void SetExtension(const char* ext)
        requires IsNarrow;

    // Stream form: a little-endian u16 length (at most 65,534) and the
    // characters without terminator, bytes for narrow strings and
    // little-endian 16-bit units for wide ones. Save throws "String is too
    // long"; Load (narrow) and Read (wide) throw "String is too long" for a
    // stored length of 65,535, "Out of memory" or the stream's own error,
    // and then leave the string empty.
    void Save(GStream& stream) const;
    void Load(GStream& stream)
        requires IsNarrow;
    void Read(GStream& stream)
        requires IsWide;

private:
    // Load and Read: the stream form of either width.
    void ReadStored(GStream& stream);
    static constexpr T EmptyText[1] = {0};

    T* Buffer = nullptr;
    uint32 Count = 0;

    static uint32 TextLength(const T* text);
    static GBaseString Join(const T* a, uint32 aCount, const T* b, uint32 bCount);
    [[noreturn]] static void InvalidIndex(int index);
    // Replaces the content with count units of source (which may point into
    // this string).
    void Replace(const T* source, uint32 count);
    void Append(const T* source, uint32 count);
    // Finds the extension dot: the last '.' after the last separator, or -1.
    int64 FindExtensionDot() const;
    template <typename U> friend class GBaseString;
};

// Byte-wise moves and the all-zero empty state are safe (see above).
template <typename T> struct GIsRelocatable<GBaseString<T>> : std::true_type
{
};

// Containers of strings name them so in their assertion texts.
G_TEMPLATE_TYPE_NAME(GBaseString, "class GBaseString")

using GString = GBaseString<char>;
using GWString = GBaseString<GWChar>;

extern template class GBaseString<char>;
extern template class GBaseString<GWChar>;
