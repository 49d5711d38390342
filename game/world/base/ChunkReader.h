#pragma once
// Reads a stored record from the rest of the open chunk only. Saved games
// and maps come from other players, so a damaged count or length must make
// the read fail at the chunk's end instead of reading the next chunk: the
// reader parses a copy of the chunk's remaining bytes, and the stream then
// moves on by what the record used.

#include "core/base/Error.h"
#include "core/base/Memory.h"
#include "core/io/Stream.h"

template <typename Parse> void ReadWithinChunk(GStream& stream, Parse parse)
{
    const int left = stream.GetChunkBytesLeft();
    if (left < 0)
        throw GError("Read past the end of a chunk");
    void* block = GAlloc(left > 0 ? size_t(left) : 1);
    if (block == nullptr)
        throw GError("Out of memory");
    const uint64 start = stream.Seek(0, GStream::SeekCurrent);
    GStreamBuffer2 view(block, uint32(left));
    stream.Read(block, uint32(left));
    stream.Seek(int64(start), GStream::SeekStart);
    parse(static_cast<GStream&>(view));
    stream.Seek(int64(start + view.Seek(0, GStream::SeekCurrent)), GStream::SeekStart);
}
