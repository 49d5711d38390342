/*
 * Implements an owning, zero-terminated string for two unit widths: building, assigning, joining,
 * comparing, cutting, formatting and splitting paths. Replace copies into a new block before it
 * frees the old one, while Append grows the block and finds its source again afterwards, so both
 * accept a source inside the string itself. Join, Mid and FormattedV build new strings and leave
 * their inputs alone. AllocateUnits and ReallocateUnits stop the program rather than return null,
 * so callers write to the block unchecked. Buffer may be null while Count is 0, so Count is tested
 * before the text is read.
 */
#include "core/templates/BaseString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/base/Error.h"
#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "platform/Ascii.h"
#include "platform/Format.h"

#if __has_include("core/templates/Array.h")
#include "core/templates/Array.h"
// Split is compiled only when the array header is found; the other methods build without it.
#define TESS_STRING_HAS_ARRAY 1
#endif

namespace
{
// The primary template serves char and the specialisation GWChar, so a stop in shared code still
// logs which width it came from.
template <typename T> constexpr const char* IndexFunction = "GBaseString<char>::operator []";
template <> constexpr const char* IndexFunction<GWChar> = "GBaseString<wchar_t>::operator []";

template <typename T> constexpr const char* AllocFunction = "GBaseString<char>::Allocate";
template <> constexpr const char* AllocFunction<GWChar> = "GBaseString<wchar_t>::Allocate";

// Formatting goes through a buffer of this many units; longer texts are
// dropped rather than cut.
constexpr int FormatBufferUnits = 1024;

template <typename T> bool IsSeparator(T unit)
{
    return unit == '/' || unit == '\\';
}

template <typename T> uint32 UnitValue(T unit)
{
    // Where plain char is signed, byte 0xE9 would convert straight to 4294967273. Going through
    // the unsigned type gives 233, which the ordering in CompareCStr and the width conversion
    // depend on.
    return static_cast<std::make_unsigned_t<T>>(unit);
}

template <typename T> bool Overlaps(const T* text, const T* buffer, uint32 count)
{
    // Addresses are compared as integers because the order of pointers into unrelated objects is
    // unspecified. The end is inclusive, so a pointer to the terminator counts as inside.
    const auto p = reinterpret_cast<std::uintptr_t>(text);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
    return buffer != nullptr && p >= begin && p <= begin + count * sizeof(T);
}

// Buffers of exactly count + 1 units. The allocator failing here (outside
// the stream readers, which report it) leaves nothing sound to continue
// with, so it stops the program instead of handing out a null buffer.
template <typename T> T* AllocateUnits(uint64 count)
{
    // The extra unit is for the terminator. Taking count in 64 bits lets the sum of two lengths
    // arrive unwrapped and be refused here instead of yielding a block that is too small.
    void* block = count < UINT32_MAX ? std::malloc((count + 1) * sizeof(T)) : nullptr;
    if (block == nullptr)
    {
        G_LOG_LOCATION("core/templates/BaseString", AllocFunction<T>);
        GLogger::Panic("Out of memory");
    }
    return static_cast<T*>(block);
}

template <typename T> T* ReallocateUnits(T* buffer, uint64 count)
{
    // A null buffer makes realloc allocate afresh, which is how Append starts on an empty string.
    // The old address is dead after success, so callers must store the result.
    void* block = count < UINT32_MAX ? std::realloc(buffer, (count + 1) * sizeof(T)) : nullptr;
    if (block == nullptr)
    {
        G_LOG_LOCATION("core/templates/BaseString", AllocFunction<T>);
        GLogger::Panic("Out of memory");
    }
    return static_cast<T*>(block);
}
} // namespace

template <typename T> uint32 GBaseString<T>::TextLength(const T* text)
{
    // Null counts as length 0, so += and + accept a null text and add nothing.
    if (text == nullptr)
        return 0;
    uint32 n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

template <typename T> void GBaseString<T>::InvalidIndex(int index)
{
    GLogger::SetLocation(GLogLocations::kBaseStringIndex, IndexFunction<T>);
    GLogger::Panic("invalid index (%d)", index);
}

// A count of 0 is valid: source is not read, and the string keeps a one-unit buffer holding just
// the terminator.
template <typename T> void GBaseString<T>::Replace(const T* source, uint32 count)
{
    // A fresh buffer first: source may point into the old one.
    T* buffer = AllocateUnits<T>(count);
    if (count > 0)
        std::memcpy(buffer, source, count * sizeof(T));
    buffer[count] = 0;
    std::free(Buffer);
    Buffer = buffer;
    Count = count;
}

template <typename T> void GBaseString<T>::Append(const T* source, uint32 count)
{
    // Returns before touching source, which is null when an empty string without a buffer is
    // appended.
    if (count == 0)
        return;
    // realloc may move the buffer under a source that lies inside it.
    const bool inside = Overlaps(source, Buffer, Count);
    // For "abc" += its own CStr() + 1, offset is 1 and count 2. After the move, source becomes
    // buffer + 1 and "bc" lands at index 3, giving "abcbc".
    const size_t offset = inside ? static_cast<size_t>(source - Buffer) : 0;
    T* buffer = ReallocateUnits(Buffer, static_cast<uint64>(Count) + count);
    if (inside)
        source = buffer + offset;
    // This overwrites the old terminator, so the source length must be measured beforehand. The
    // new terminator follows once Count has grown.
    std::memmove(buffer + Count, source, count * sizeof(T));
    Buffer = buffer;
    Count += count;
    Buffer[Count] = 0;
}

template <typename T>
GBaseString<T> GBaseString<T>::Join(const T* a, uint32 aCount, const T* b, uint32 bCount)
{
    GBaseString result;
    const uint64 total = static_cast<uint64>(aCount) + bCount;
    if (total == 0)
        return result;
    result.Buffer = AllocateUnits<T>(total);
    if (aCount > 0)
        std::memcpy(result.Buffer, a, aCount * sizeof(T));
    if (bCount > 0)
        std::memcpy(result.Buffer + aCount, b, bCount * sizeof(T));
    // The cast loses nothing: AllocateUnits has already refused a total of UINT32_MAX or more.
    result.Count = static_cast<uint32>(total);
    result.Buffer[total] = 0;
    return result;
}

template <typename T> GBaseString<T>::GBaseString(const T* text)
{
    // A non-null empty text still goes through Replace and gets a one-unit buffer; null leaves
    // Buffer null.
    if (text != nullptr)
        Replace(text, TextLength(text));
}

template <typename T> GBaseString<T>::GBaseString(const T* buffer, unsigned count)
{
    // A null buffer has nothing to copy, whatever the count says.
    if (count > 0 && buffer != nullptr)
        Replace(buffer, count);
}

template <typename T> GBaseString<T>::GBaseString(T character, int count)
{
    if (count < 1)
        return;
    Buffer = AllocateUnits<T>(static_cast<uint32>(count));
    for (int i = 0; i < count; ++i)
        Buffer[i] = character;
    Buffer[count] = 0;
    Count = static_cast<uint32>(count);
}

template <typename T> GBaseString<T>::GBaseString(const GBaseString& other)
{
    if (other.Count > 0)
        Replace(other.Buffer, other.Count);
}

// Converts unit for unit, so the length stays the same: narrowing turns 0x20AC into one '?' and a
// surrogate pair into two.
template <typename T> GBaseString<T>::GBaseString(const GBaseString<OtherT>& other)
{
    if (other.Count == 0)
        return;
    Buffer = AllocateUnits<T>(other.Count);
    for (uint32 i = 0; i < other.Count; ++i)
    {
        const uint32 unit = UnitValue(other.Buffer[i]);
        if constexpr (IsNarrow)
            Buffer[i] = unit < 256 ? static_cast<char>(unit) : '?';
        else
            Buffer[i] = static_cast<GWChar>(unit);
    }
    Buffer[other.Count] = 0;
    Count = other.Count;
}

template <typename T> GBaseString<T>::~GBaseString()
{
    std::free(Buffer);
}

template <typename T> GBaseString<T>& GBaseString<T>::operator=(const GBaseString& other)
{
    if (this == &other)
        return *this;
    // An empty source may hold a null or a one-unit buffer; either way this string ends up without
    // one.
    if (other.Count == 0)
        Empty();
    else
        Replace(other.Buffer, other.Count);
    return *this;
}

template <typename T> GBaseString<T>& GBaseString<T>::operator=(GBaseString&& other) noexcept
{
    // A self-move would otherwise free the text and leave the string empty.
    if (this != &other)
    {
        std::free(Buffer);
        Buffer = other.Buffer;
        Count = other.Count;
        // Clearing the source completes the transfer of ownership; otherwise both destructors
        // would free the same block.
        other.Buffer = nullptr;
        other.Count = 0;
    }
    return *this;
}

template <typename T> GBaseString<T>& GBaseString<T>::operator=(const T* text)
{
    if (text == nullptr)
        Empty();
    else
        Replace(text, TextLength(text));
    return *this;
}

template <typename T> void GBaseString<T>::Assign(const T* buffer, unsigned count)
{
    if (count == 0 || buffer == nullptr)
        Empty();
    else
        Replace(buffer, count);
}

template <typename T> void GBaseString<T>::Empty()
{
    std::free(Buffer);
    Buffer = nullptr;
    Count = 0;
}

template <typename T> GBaseString<T>& GBaseString<T>::operator+=(const GBaseString& other)
{
    Append(other.Buffer, other.Count);
    return *this;
}

template <typename T> GBaseString<T>& GBaseString<T>::operator+=(const T* text)
{
    Append(text, TextLength(text));
    return *this;
}

template <typename T> int GBaseString<T>::Compare(const GBaseString& other, bool ignoreCase) const
{
    // Empty strings are settled here because other.Buffer may be null, and because CompareCStr
    // returns -1 for an empty string against any non-null text.
    if (Count == 0)
        return other.Count == 0 ? 0 : -1;
    if (other.Count == 0)
        return 1;
    return CompareCStr(other.Buffer, ignoreCase);
}

// The loop runs to the first difference or shared zero without consulting Count. "ab" against
// "abc" differs at index 2, where 0 is below 'c', so the result is -1.
template <typename T> int GBaseString<T>::CompareCStr(const T* text, bool ignoreCase) const
{
    if (Count == 0)
        return text == nullptr ? 0 : -1;
    if (text == nullptr)
        return 1;
    // Both texts are terminated: the shorter one's terminator compares
    // below any unit of the longer one.
    for (uint32 i = 0;; ++i)
    {
        uint32 a = UnitValue(Buffer[i]);
        uint32 b = UnitValue(text[i]);
        if (ignoreCase)
        {
            a = FoldAscii(a);
            b = FoldAscii(b);
        }
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
}

template <typename T> void GBaseString<T>::MakeLower()
{
    for (uint32 i = 0; i < Count; ++i)
        Buffer[i] = FoldAscii(Buffer[i]);
}

template <typename T> GBaseString<T> GBaseString<T>::Mid(int start, int count) const
{
    if (start < 0)
        start = 0;
    if (static_cast<uint32>(start) >= Count || count == 0)
        return GBaseString();
    // The 64-bit sum keeps a huge count from overflowing int. For "hello", Mid(3, 10) finds 13 >=
    // 5 and cuts count to 2, giving "lo".
    if (count < 0 || static_cast<int64>(start) + count >= Count)
        count = static_cast<int>(Count - static_cast<uint32>(start));
    return GBaseString(Buffer + start, static_cast<unsigned>(count));
}

template <typename T> void GBaseString<T>::Crop(int start, int count)
{
    if (start < 0)
        start = 0;
    if (static_cast<uint32>(start) >= Count || count == 0)
    {
        Empty();
        return;
    }
    if (count < 0 || static_cast<int64>(start) + count >= Count)
        count = static_cast<int>(Count - static_cast<uint32>(start));
    if (start == 0 && static_cast<uint32>(count) == Count)
        return;
    // A kept prefix already sits at the start of the block, so shrinking the block and moving the
    // terminator is enough.
    if (start == 0)
    {
        Buffer = ReallocateUnits(Buffer, static_cast<uint32>(count));
        Count = static_cast<uint32>(count);
        Buffer[Count] = 0;
        return;
    }
    // Buffer + start points into the block being replaced; this works because Replace copies
    // before it frees.
    Replace(Buffer + start, static_cast<uint32>(count));
}

template <typename T> GBaseString<T> GBaseString<T>::FormattedV(const T* format, va_list args)
{
    T buffer[FormatBufferUnits];
    const int n = GVFormat(buffer, FormatBufferUnits, format, args);
    // The longest accepted result is 1,023 units, which leaves room for the terminator.
    if (n <= 0 || n >= FormatBufferUnits)
        return GBaseString();
    return GBaseString(buffer, static_cast<unsigned>(n));
}

// The new text is complete before the assignment releases the old one, so format and its arguments
// may point into this string.
template <typename T>
void GBaseString<T>::Format(const char* format, ...)
    requires IsNarrow
{
    va_list args;
    va_start(args, format);
    *this = FormattedV(format, args);
    va_end(args);
}

template <typename T>
void GBaseString<T>::Format(const GWChar* format, ...)
    requires IsWide
{
    va_list args;
    va_start(args, format);
    *this = FormattedV(format, args);
    va_end(args);
}

template <typename T>
GBaseString<T> GBaseString<T>::Formatted(const char* format, ...)
    requires IsNarrow
{
    va_list args;
    va_start(args, format);
    GBaseString result = FormattedV(format, args);
    va_end(args);
    return result;
}

template <typename T>
GBaseString<T> GBaseString<T>::Formatted(const GWChar* format, ...)
    requires IsWide
{
    va_list args;
    va_start(args, format);
    GBaseString result = FormattedV(format, args);
    va_end(args);
    return result;
}

#ifdef TESS_STRING_HAS_ARRAY
template <typename T>
void GBaseString<T>::Split(GWChar separator, GArray<GBaseString>& out) const
    requires IsWide
{
    // For "a,,b," the cuts at 1, 2 and 4 add "a", "" and "b". pieceStart is then 5, equal to
    // Count, so no last piece follows. An empty string adds nothing.
    uint32 pieceStart = 0;
    for (uint32 i = 0; i < Count; ++i)
    {
        if (Buffer[i] != separator)
            continue;
        out.Add(GBaseString(Buffer + pieceStart, i - pieceStart));
        pieceStart = i + 1;
    }
    if (pieceStart < Count)
        out.Add(GBaseString(Buffer + pieceStart, Count - pieceStart));
}
#endif

template <typename T>
GBaseString<T> GBaseString<T>::GetFileName() const
    requires IsNarrow
{
    // The final unit is never taken as the separator: "dir/sub/" gives "sub/".
    for (int64 i = static_cast<int64>(Count) - 2; i >= 0; --i)
        if (IsSeparator(Buffer[i]))
            return GBaseString(Buffer + i + 1, static_cast<unsigned>(Count - (i + 1)));
    // Lengths 0 and 1 start the signed index below zero, so the loop is skipped and the whole
    // string comes back.
    return *this;
}

// Scans as GetFileName does, so both cut at the same separator and neither result contains it:
// "dir/sub/" gives "dir" here.
template <typename T>
GBaseString<T> GBaseString<T>::GetDirectory() const
    requires IsNarrow
{
    for (int64 i = static_cast<int64>(Count) - 2; i >= 0; --i)
        if (IsSeparator(Buffer[i]))
            return GBaseString(Buffer, static_cast<unsigned>(i));
    return GBaseString(".");
}

// A later dot overrides an earlier one and a separator resets the search: "a.tar.gz" gives 5 and
// "a.b/c" gives -1. A leading dot counts, so ".cfg" gives 0.
template <typename T> int64 GBaseString<T>::FindExtensionDot() const
{
    int64 dot = -1;
    for (uint32 i = 0; i < Count; ++i)
    {
        if (IsSeparator(Buffer[i]))
            dot = -1;
        else if (Buffer[i] == '.')
            dot = i;
    }
    return dot;
}

template <typename T>
GBaseString<T> GBaseString<T>::GetExtension() const
    requires IsNarrow
{
    const int64 dot = FindExtensionDot();
    if (dot < 0)
        return GBaseString();
    // A trailing dot makes the count 0, so "name." and "name" both return the empty string.
    return GBaseString(Buffer + dot + 1, static_cast<unsigned>(Count - (dot + 1)));
}

// For "a.txt" the dot is at 1, Mid(0, 2) keeps "a." and adding "bin" gives "a.bin". Pass ext
// without its own dot; an empty ext leaves the dot at the end.
template <typename T>
void GBaseString<T>::SetExtension(const char* ext)
    requires IsNarrow
{
    const int64 dot = FindExtensionDot();
    if (ext == nullptr)
    {
        if (dot >= 0)
            Crop(0, static_cast<int>(dot));
        return;
    }
    // Built in a new string: ext may point into this one.
    GBaseString result = dot >= 0 ? Mid(0, static_cast<int>(dot + 1)) : *this + ".";
    result += ext;
    *this = static_cast<GBaseString&&>(result);
}

// The header declares both instantiations extern, so users of the class link against the method
// bodies generated here.
template class GBaseString<char>;
template class GBaseString<GWChar>;
