// The stored form of strings in streams: a 16-bit little-endian unit count,
// then the units, little-endian. Kept beside the streams so the containers
// need nothing from io.

#include <cstdlib>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "core/templates/BaseString.h"

namespace
{
// Longest text the stream form holds (its length is 16 bits, and the
// original readers keep 65,535 out of range).
constexpr uint32 MaxStoredLength = 65534;
}

template <typename T> void GBaseString<T>::Save(GStream& stream) const
{
    if (Count > MaxStoredLength)
        throw GError("String is too long");
    const uint32 count = Buffer ? Count : 0;
    const uint8 length[2] = {static_cast<uint8>(count & 0xFF), static_cast<uint8>(count >> 8)};
    stream.Write(length, 2);
    if (count == 0)
        return;
    if constexpr (IsNarrow)
    {
        stream.Write(Buffer, count);
    }
    else
    {
        // Units go out little-endian whatever the machine's order, a
        // piece at a time through a small buffer.
        uint8 bytes[512];
        for (uint32 done = 0; done < count;)
        {
            const uint32 units = count - done < 256 ? count - done : 256;
            for (uint32 i = 0; i < units; ++i)
            {
                bytes[2 * i] = static_cast<uint8>(Buffer[done + i] & 0xFF);
                bytes[2 * i + 1] = static_cast<uint8>(Buffer[done + i] >> 8);
            }
            stream.Write(bytes, 2 * units);
            done += units;
        }
    }
}

template <typename T> void GBaseString<T>::ReadStored(GStream& stream)
{
    // On any failure the string is left empty: never a length without a
    // buffer, nor a buffer holding unread bytes.
    Empty();
    uint8 length[2];
    stream.Read(length, 2);
    const uint32 count = length[0] | static_cast<uint32>(length[1]) << 8;
    // Save refuses 65,535: what is read here must save again.
    if (count > MaxStoredLength)
        throw GError("String is too long");
    T* buffer = static_cast<T*>(std::malloc((count + 1) * sizeof(T)));
    if (buffer == nullptr)
        throw GError("Out of memory");
    try
    {
        if (count > 0)
            stream.Read(buffer, count * uint32(sizeof(T)));
    }
    catch (...)
    {
        std::free(buffer);
        throw;
    }
    if constexpr (sizeof(T) == 2)
    {
        // The units arrive little-endian; each one is rebuilt in place from
        // its own two bytes.
        const uint8* bytes = reinterpret_cast<const uint8*>(buffer);
        for (uint32 i = 0; i < count; ++i)
            buffer[i] = static_cast<T>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    buffer[count] = 0;
    Buffer = buffer;
    Count = count;
}

template <typename T>
void GBaseString<T>::Load(GStream& stream)
    requires IsNarrow
{
    ReadStored(stream);
}

template <typename T>
void GBaseString<T>::Read(GStream& stream)
    requires IsWide
{
    ReadStored(stream);
}

template <typename T>
GBaseString<T>::GBaseString(GStream& stream)
    requires IsNarrow
{
    Load(stream);
}

template void GBaseString<char>::Save(GStream& stream) const;
template void GBaseString<GWChar>::Save(GStream& stream) const;
template void GBaseString<char>::ReadStored(GStream& stream);
template void GBaseString<GWChar>::ReadStored(GStream& stream);
template void GBaseString<char>::Load(GStream& stream);
template void GBaseString<GWChar>::Read(GStream& stream);
template GBaseString<char>::GBaseString(GStream& stream);
