#pragma once
// The map file's primitive records, read and written in one place so the
// reader, the map writer and every section's element records agree.
//
//     string       u16 length, the bytes (no terminator)
//     string list  u32 count, count strings
//     byte list    u32 count, count bytes
//     int list     u32 count, count i32
//     stored heap  u32 slot count, i32 free head, i32 used count, per slot
//                  a u32 marker (0x7FFFFFFF used, else the next free slot)
//                  followed, for a used slot, by the element's record
//
// Maps travel between players, so every count is checked before anything
// is allocated: it must lie in 0..16,777,216 ("Invalid Array Size") and
// its elements, at their smallest, must fit in the bytes left in the
// chunk being read. A damaged heap record (a free chain that does not
// match its markers) is refused by the core's checked heap loader.
// Everything is thrown as GError, which the map loader catches.

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/ContainerCommon.h"
#include "core/templates/Heap.h"
#include "platform/Types.h"

namespace GMapStream
{
// A stored count checked against the array limit and the bytes left in
// the open chunk (at least minBytesPerElement each).
int32 ReadCount(GStream& stream, int32 minBytesPerElement);

void ReadString(GStream& stream, GBaseString<char>& out);
void WriteString(GStream& stream, const char* text);

void ReadStringList(GStream& stream, GArray<GBaseString<char>>& out);
void WriteStringList(GStream& stream, const GArray<GBaseString<char>>& list);
void ReadByteList(GStream& stream, GArray<uint8>& out);
void WriteByteList(GStream& stream, const GArray<uint8>& list);
void ReadIntList(GStream& stream, GArray<int32>& out);
void WriteIntList(GStream& stream, const GArray<int32>& list);

int32 ReadI32(GStream& stream);
void WriteI32(GStream& stream, int32 value);
void WriteByte(GStream& stream, uint8 value);
// Four characters in file order ("v201").
uint32 ReadVersion(GStream& stream);
void WriteVersion(GStream& stream, const char (&version)[5]);

// Reads a stored heap slot for slot, so slot indices survive; read(stream,
// element) reads one used element's record.
template <typename T, typename ReadElement>
void ReadHeap(GStream& stream, GHeap<T>& heap, ReadElement&& read)
{
    // Free slots are one marker each; a used one is at least a marker and
    // its smallest record, so 4 bytes per slot is the safe lower bound.
    const int32 slots = ReadCount(stream, 4);
    const int32 freeHead = ReadI32(stream);
    const int32 used = ReadI32(stream);
    heap.BeginLoad(slots);
    for (int32 i = 0; i < slots; ++i)
        if (T* element = heap.LoadSlot(i, ReadI32(stream)))
            read(stream, *element);
    heap.EndLoad(freeHead, used);
}

template <typename T, typename WriteElement>
void WriteHeap(GStream& stream, const GHeap<T>& heap, WriteElement&& write)
{
    stream.WriteU32(uint32(heap.GetCount()));
    WriteI32(stream, heap.GetFreeHead());
    WriteI32(stream, heap.GetUsedCount());
    for (int32 i = 0; i < heap.GetCount(); ++i)
    {
        WriteI32(stream, heap.GetLink(i));
        if (heap.IsValidIndex(i))
            write(stream, heap[i]);
    }
}
} // namespace GMapStream
