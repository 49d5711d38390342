/*
 * Reads and writes the small values and lists that map chunks are built from, for loaders and for
 * the map writer. A list is a 32-bit count followed by its elements, and each list reader has a
 * writer beside it that must keep the same layout. On reading, the count goes through ReadCount
 * before the array is sized, so a damaged count is measured against the chunk first.
 */
#include "game/world/base/MapStream.h"

namespace GMapStream
{
int32 ReadCount(GStream& stream, int32 minBytesPerElement)
{
    // The count is taken as signed before it is widened, so a stored 0xFFFFFFFF reaches the check
    // as -1 and not as 4294967295.
    const uint32 count = stream.ReadU32();
    return GCheckArrayCount(int64(int32(count)), stream.GetChunkBytesLeft(), minBytesPerElement);
}

void ReadString(GStream& stream, GBaseString<char>& out)
{
    // The core's string form (u16 length, then the bytes); its length is
    // bounded by 16 bits, and a string running past the chunk fails the
    // chunk's end check.
    out.Load(stream);
}

void WriteString(GStream& stream, const char* text)
{
    GBaseString<char>(text).Save(stream);
}

void ReadStringList(GStream& stream, GArray<GBaseString<char>>& out)
{
    // Two bytes is the least a string can take: its length word, with no text.
    const int32 count = ReadCount(stream, 2);
    out.Clear(count);
    for (int32 i = 0; i < count; ++i)
        ReadString(stream, out[i]);
}

void WriteStringList(GStream& stream, const GArray<GBaseString<char>>& list)
{
    stream.WriteU32(uint32(list.GetCount()));
    for (const GBaseString<char>& text : list)
        text.Save(stream);
}

void ReadByteList(GStream& stream, GArray<uint8>& out)
{
    const int32 count = ReadCount(stream, 1);
    out.Resize(count);
    if (count > 0)
        stream.Read(out.GetData(), uint32(count));
}

void WriteByteList(GStream& stream, const GArray<uint8>& list)
{
    stream.WriteU32(uint32(list.GetCount()));
    if (!list.IsEmpty())
        stream.Write(list.GetData(), uint32(list.GetCount()));
}

void ReadIntList(GStream& stream, GArray<int32>& out)
{
    const int32 count = ReadCount(stream, 4);
    out.Resize(count);
    for (int32 i = 0; i < count; ++i)
        out[i] = ReadI32(stream);
}

void WriteIntList(GStream& stream, const GArray<int32>& list)
{
    stream.WriteU32(uint32(list.GetCount()));
    for (int32 value : list)
        WriteI32(stream, value);
}

int32 ReadI32(GStream& stream)
{
    return int32(stream.ReadU32());
}

void WriteI32(GStream& stream, int32 value)
{
    stream.WriteU32(uint32(value));
}

void WriteByte(GStream& stream, uint8 value)
{
    stream.Write(&value, 1);
}

uint32 ReadVersion(GStream& stream)
{
    return stream.ReadU32();
}

void WriteVersion(GStream& stream, const char (&version)[5])
{
    // The parameter type admits only a four-character literal with its terminator, so a version of
    // another length does not compile. ReadVersion returns the same packed number, and comparing
    // it is left to the caller.
    stream.WriteU32(GStream::MakeTag(version));
}
} // namespace GMapStream
