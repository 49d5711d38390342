/*
 * Builds values, text, signatures and nested chunks out of the four primitives that each stream
 * supplies, and implements those primitives for files, archive windows and memory. The chunk
 * methods share one stack, so begin and end calls must pair up in nested order. A buffered file
 * stream tracks two offsets, its own and the handle's, which drift apart through read-ahead and
 * are brought together before the handle is used. An archive window keeps a third, relative to its
 * start, on top of the file stream's absolute one. Failures are thrown as GError, so callers see
 * no error codes.
 */
#include "core/io/Stream.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/ByteOrder.h"
#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "platform/Files.h"

namespace
{
constexpr uint32 SignatureWord0 = 0x1B1A4669;
constexpr uint32 SignatureWord1 = 0x0AE90A0D;
constexpr uint32 MarkerWord = 0x5050415A;  // "ZAPP"
constexpr int CopyBufferSize = 16384;

// Chunk positions are 32-bit: refuse a stream position the stack cannot hold
// rather than wrap it.
int ToChunkPosition(uint64 position)
{
    if (position > uint64(INT_MAX))
        throw GError("Chunk position beyond 2 GB");
    return int(position);
}
}  // namespace

GStream::~GStream() = default;

GFileHandle GStream::GetHandle()
{
    GLogger::SetLocation(GLogLocations::kStreamGetHandle);
    GLogger::Panic("Invalid call");
}

void GStream::Rewind()
{
    Seek(0, SeekStart);
}

uint64 GStream::GetBytesLeft()
{
    // The size is found by seeking to the end, so the position must be taken first and restored
    // last. A file position may lie past the end, where the unsigned difference would wrap; hence
    // the test that gives 0.
    const uint64 position = Seek(0, SeekCurrent);
    const uint64 end = Seek(0, SeekEnd);
    Seek(int64(position), SeekStart);
    return end > position ? end - position : 0;
}

uint32 GStream::ReadU32()
{
    uint8 bytes[4];
    Read(bytes, 4);
    return LoadU32(bytes);
}

uint8 GStream::ReadByte()
{
    uint8 value;
    Read(&value, 1);
    return value;
}

float GStream::ReadFloat()
{
    uint8 bytes[4];
    Read(bytes, 4);
    return LoadFloat(bytes);
}

void GStream::WriteU32(uint32 value)
{
    uint8 bytes[4];
    StoreU32(bytes, value);
    Write(bytes, 4);
}

void GStream::WriteFloat(float value)
{
    uint8 bytes[4];
    StoreFloat(bytes, value);
    Write(bytes, 4);
}

void GStream::CopyTo(GStream& destination, int count)
{
    uint8 buffer[CopyBufferSize];
    // An exact copy uses Read, so a source that runs short throws, with the earlier blocks already
    // written. A count of 40000 goes as 16384, 16384 and 7232 bytes.
    if (count >= 0)
    {
        while (count > 0)
        {
            const uint32 step = uint32(count < CopyBufferSize ? count : CopyBufferSize);
            Read(buffer, step);
            destination.Write(buffer, step);
            count -= int(step);
        }
        return;
    }
    for (;;)
    {
        // A short block does not end the copy, since ReadSome may return less than asked; only 0
        // does.
        const uint32 got = ReadSome(buffer, CopyBufferSize);
        if (got == 0)
            break;
        destination.Write(buffer, got);
    }
}

void GStream::WriteText(const char* text)
{
    Write(text, uint32(std::strlen(text)));
}

void GStream::WriteLine(const char* text)
{
    WriteText(text);
    Write("\r\n", 2);
}

uint32 GStream::BeginReadChunk()
{
    uint8 header[8];
    Read(header, 8);
    const uint32 tag = LoadU32(header);
    const uint32 size = LoadU32(header + 4);
    // The sum is made in 64 bits so that a huge size cannot wrap past the checks. With the header
    // at offset 100 and a size of 20, the payload starts at 108 and the end is 128.
    const uint64 payloadStart = Seek(0, SeekCurrent);
    const uint64 end = payloadStart + size;
    // A chunk never reaches past the chunk that holds it nor past the end of
    // the stream, so GetChunkBytesLeft is a safe bound for what a reader may
    // allocate.
    if (end > uint64(INT_MAX))
        throw GError("Invalid chunk size");
    // A child may end exactly where its parent ends, but not beyond.
    if (ChunkStack.GetCount() > 0 && end > uint64(uint32(ChunkStack.Peek())))
        throw GError("Invalid chunk size");
    if (size > GetBytesLeft())
        throw GError("Invalid chunk size");
    // Pushed only after every check has passed, so a refused chunk leaves the stack as it was.
    ChunkStack.Push(int(end));
    return tag;
}

void GStream::SkipChunk()
{
    // Only moves to the end of the payload; the chunk stays open, and EndReadChunk must still
    // follow to take it off the stack.
    Seek(ChunkStack.Peek(), SeekStart);
}

void GStream::EndReadChunk()
{
    // The chunk is closed before the check, so it is off the stack even when the mismatch throws.
    // Stopping short of the end and running past it are both refused.
    const int end = ChunkStack.Pop();
    if (Seek(0, SeekCurrent) != uint64(uint32(end)))
        throw GError("Read chunk size mismatch");
}

bool GStream::IsChunkEnd()
{
    const int end = ChunkStack.Peek();
    // Tests for equality, so a position beyond the end also gives false.
    return Seek(0, SeekCurrent) == uint64(uint32(end));
}

int32 GStream::ReadArrayCount(int32 minBytesPerElement)
{
    const uint32 count = ReadU32();
    const uint64 left = GetBytesLeft();
    // The clamp comes before the cast, which would otherwise turn a very large remainder negative.
    return GCheckArrayCount(count, left > uint64(INT64_MAX) ? INT64_MAX : int64(left), minBytesPerElement);
}

int GStream::GetChunkBytesLeft()
{
    const int end = ChunkStack.Peek();
    // Negative once the reader has gone past the chunk's end.
    return int(int64(end) - int64(Seek(0, SeekCurrent)));
}

void GStream::BeginWriteChunk(uint32 tag)
{
    uint8 header[8];
    StoreU32(header, tag);
    // The size is not known yet; this 0 holds its place until EndWriteChunk overwrites it.
    StoreU32(header + 4, 0);
    Write(header, 8);
    ChunkStack.Push(ToChunkPosition(Seek(0, SeekCurrent)));
}

void GStream::EndWriteChunk()
{
    const int start = ChunkStack.Pop();
    const int end = ToChunkPosition(Seek(0, SeekCurrent));
    // The size field is the four bytes just before the payload. For a payload from 108 to 128 this
    // seeks to 104, writes 20 and returns to 128; without the last seek the next write would
    // overwrite the payload.
    Seek(int64(start) - 4, SeekStart);
    WriteU32(uint32(end - start));
    Seek(end, SeekStart);
}


void GStream::ReadSignature()
{
    uint8 bytes[12];
    Read(bytes, 12);
    // The third word is read only to step over it; its value is not checked.
    if (LoadU32(bytes) != SignatureWord0 || LoadU32(bytes + 4) != SignatureWord1)
        throw GError("Invalid file signature");
}

void GStream::WriteSignature()
{
    uint8 bytes[12];
    StoreU32(bytes, SignatureWord0);
    StoreU32(bytes + 4, SignatureWord1);
    StoreU32(bytes + 8, 0);
    Write(bytes, 12);
}

void GStream::ReadMarker()
{
    if (ReadU32() != MarkerWord)
        throw GError("Missing marker");
}

void GStream::WriteMarker()
{
    WriteU32(MarkerWord);
}

// ---------------------------------------------------------------------------
// GFileStream

namespace
{
// base + offset, refusing a sum that does not fit 64 bits.
int64 OffsetFrom(int64 base, int64 offset, const char* failure)
{
    int64 sum = 0;
    // The builtin reports overflow instead of performing a signed addition whose overflow is
    // undefined.
    if (__builtin_add_overflow(base, offset, &sum))
        throw GError(failure);
    return sum;
}

// The seek of the memory streams: origin 2 lands on the size whatever the
// offset; a target outside 0..size fails and the position stays.
uint32 MemorySeek(uint32 position, uint32 size, int64 offset, int origin)
{
    // Starting at -1 makes an unknown origin fail the range test below.
    int64 target = -1;
    if (origin == GStream::SeekStart)
        target = offset;
    else if (origin == GStream::SeekCurrent)
        target = OffsetFrom(int64(position), offset, "Seek failed");
    else if (origin == GStream::SeekEnd)
        target = int64(size);
    if (target < 0 || target > int64(size))
        throw GError("Seek failed");
    return uint32(target);
}

[[noreturn]] void ThrowSystemError(const char* what, int error)
{
    const std::string text = Platform::ErrorText(error);
    if (text.empty())
        throw GError::Formatted("%s failed: Unknown error", what);
    throw GError::Formatted("%s failed: %s", what, text.c_str());
}
}  // namespace

GFileStream::GFileStream(GFileHandle handle, bool readable, bool writable)
    : Handle(handle), Readable(readable), Writable(writable)
{
    // The stream starts where the handle is.
    int error = 0;
    // A seek by 0 moves nothing but tells whether the handle can seek at all; failure selects
    // unbuffered mode instead of throwing.
    const int64 position = Platform::SeekFile(Handle, 0, SeekCurrent, error);
    if (position < 0)
        Unbuffered = true;
    else
        Position = HandlePosition = uint64(position);
}

GFileStream::~GFileStream()
{
    GFree(Buffer);
    Platform::CloseFile(Handle);
}

void GFileStream::MoveHandleToPosition()
{
    // Sequential access mostly ends here without a system call. UnknownPosition equals no real
    // position, so after a failure the next call seeks again.
    if (HandlePosition == Position)
        return;
    int error = 0;
    const int64 moved = Platform::SeekFile(Handle, int64(Position), SeekStart, error);
    if (moved < 0)
    {
        HandlePosition = UnknownPosition;
        ThrowSystemError("Seek", error);
    }
    HandlePosition = uint64(moved);
}

void GFileStream::TakeHandlePosition()
{
    // The read-ahead is dropped because Position may change under it. If the system cannot tell
    // where the handle is, Position is kept and the handle is marked unknown.
    BufferCount = 0;
    int error = 0;
    const int64 position = Platform::SeekFile(Handle, 0, SeekCurrent, error);
    HandlePosition = position < 0 ? UnknownPosition : uint64(position);
    if (position >= 0)
        Position = uint64(position);
}

uint32 GFileStream::Fill()
{
    if (Buffer == nullptr)
    {
        Buffer = static_cast<uint8*>(GAlloc(BufferSize));
        if (Buffer == nullptr)
            throw GError("Out of memory");
    }
    // The buffer counts as empty until the read succeeds, because the read overwrites the old
    // bytes.
    BufferCount = 0;
    MoveHandleToPosition();
    int error = 0;
    const int64 got = Platform::ReadFile(Handle, Buffer, BufferSize, error);
    if (got < 0)
    {
        TakeHandlePosition();
        ThrowSystemError("Read", error);
    }
    // The handle now runs ahead of the stream: filling 65536 bytes at Position 100 leaves Position
    // at 100 and the handle at 65636.
    BufferStart = Position;
    BufferCount = uint32(got);
    HandlePosition = Position + uint64(got);
    return BufferCount;
}

void GFileStream::Read(void* buffer, uint32 count)
{
    // On a short read the bytes that did arrive are in the caller's buffer and the position has
    // moved past them.
    const uint32 got = ReadSome(buffer, count);
    if (got != count)
        throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(count), int(got));
}

uint32 GFileStream::ReadSome(void* buffer, uint32 count)
{
    if (!Readable)
        throw GError("Read failed: File is not open for reading.");
    int error = 0;
    if (Unbuffered)
    {
        const int64 got = Platform::ReadFile(Handle, buffer, count, error);
        if (got < 0)
            ThrowSystemError("Read", error);
        return uint32(got);
    }
    uint8* out = static_cast<uint8*>(buffer);
    uint32 done = 0;
    while (done < count)
    {
        // Buffered bytes are used up first, and the remainder then decides the path. With 1000
        // bytes ready, a request for 70000 leaves 69000, which are read directly; a request for
        // 66000 leaves 65000, which go through Fill.
        if (Position >= BufferStart && Position < BufferStart + BufferCount)
        {
            const uint32 ready = uint32(BufferStart + BufferCount - Position);
            const uint32 step = ready < count - done ? ready : count - done;
            std::memcpy(out + done, Buffer + (Position - BufferStart), step);
            Position += step;
            done += step;
            continue;
        }
        if (count - done >= BufferSize)
        {
            // Large enough to skip the copy; the system stops short only at
            // the end of the file.
            MoveHandleToPosition();
            const int64 got = Platform::ReadFile(Handle, out + done, count - done, error);
            if (got < 0)
            {
                TakeHandlePosition();
                ThrowSystemError("Read", error);
            }
            // The handle was at Position before the read, so both advance together. The buffer
            // stays valid, as its bytes still match their file offsets.
            Position += uint64(got);
            HandlePosition = Position;
            done += uint32(got);
            break;
        }
        if (Fill() == 0)
            break;
    }
    return done;
}

void GFileStream::Write(const void* buffer, uint32 count)
{
    if (!Writable)
        throw GError("Write failed: File is not open for writing.");
    int error = 0;
    if (!Unbuffered)
    {
        // After read-ahead the handle may be far beyond the stream, and the data would land there
        // without this move. The buffer is then dropped because the write may change bytes it
        // holds.
        MoveHandleToPosition();
        BufferCount = 0;
    }
    const int64 put = Platform::WriteFile(Handle, buffer, count, error);
    if (put < 0)
    {
        if (!Unbuffered)
            TakeHandlePosition();
        ThrowSystemError("Write", error);
    }
    // Bytes that reached the file are counted before a partial write is reported, so the positions
    // match the file when the error is thrown.
    Position += uint64(put);
    HandlePosition = Position;
    if (uint64(put) < count)
        throw GError("Write failed: Disk full.");
}

// A system seek relative to the current position needs the handle moved first: with Position 100
// and the handle at 65636, an offset of -50 would otherwise give 65586 instead of 50.
uint64 GFileStream::Seek(int64 offset, int origin)
{
    if (!Unbuffered && (origin == SeekStart || origin == SeekCurrent))
    {
        // Staying put, or moving inside the buffered bytes, needs no system
        // call: the handle is moved when it is next used.
        int64 target = offset;
        // An overflowing sum leaves known false, so the request goes on to the system. The upper
        // bound is inclusive: just past the last buffered byte is a valid place to stand, and the
        // next read refills from there.
        const bool known = origin == SeekStart || !__builtin_add_overflow(int64(Position), offset, &target);
        if (known && target >= 0 &&
            (uint64(target) == Position ||
             (uint64(target) >= BufferStart && uint64(target) <= BufferStart + BufferCount)))
        {
            Position = uint64(target);
            return Position;
        }
    }
    // A relative seek counts from the stream's position.
    if (!Unbuffered && origin == SeekCurrent)
        MoveHandleToPosition();
    int error = 0;
    const int64 position = Platform::SeekFile(Handle, offset, origin, error);
    if (position < 0)
        ThrowSystemError("Seek", error);
    // The read-ahead is kept, so a later seek back into it costs no system call.
    Position = HandlePosition = uint64(position);
    return Position;
}

GFileHandle GFileStream::GetHandle()
{
    if (!Unbuffered)
    {
        // This must come before the switch: unbuffered reads start wherever the handle is and no
        // longer update Position. If the move throws, the stream stays buffered.
        MoveHandleToPosition();
        BufferCount = 0;
        Unbuffered = true;
    }
    return Handle;
}

// ---------------------------------------------------------------------------
// GArchiveStream

GArchiveStream::GArchiveStream(GFileHandle handle, uint64 start, uint64 size)
    : GFileStream(handle, true, false), Start(start), Size(size), Position(0)
{
    // The base seek takes an absolute file offset. The class's own Seek would add Start again,
    // going to 2000 for a window at 1000.
    GFileStream::Seek(int64(start), SeekStart);
}

uint32 GArchiveStream::ReadSome(void* buffer, uint32 count)
{
    // Position may lie past Size after a seek, where the subtraction would wrap. With Size 500 and
    // Position 450, a request for 100 bytes is cut to 50.
    const uint64 left = Position < Size ? Size - Position : 0;
    const uint32 wanted = uint64(count) < left ? count : uint32(left);
    if (wanted == 0)
        return 0;
    const uint32 got = GFileStream::ReadSome(buffer, wanted);
    Position += got;
    return got;
}

void GArchiveStream::Read(void* buffer, uint32 count)
{
    const uint32 got = ReadSome(buffer, count);
    if (got != count)
        throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(count), int(got));
}

uint64 GArchiveStream::Seek(int64 offset, int origin)
{
    // Each origin is turned into an absolute file offset. With Start 1000 and Size 500, an offset
    // of -20 from the end gives 1480, and Position becomes 480.
    int64 target = 0;
    switch (origin)
    {
    case SeekStart:
        target = OffsetFrom(int64(Start), offset, "Seek failed: Invalid position");
        break;
    case SeekCurrent:
        target = OffsetFrom(int64(Start + Position), offset, "Seek failed: Invalid position");
        break;
    case SeekEnd:
        target = OffsetFrom(int64(Start + Size), offset, "Seek failed: Invalid position");
        break;
    default:
        throw GError("Seek error: Invalid origin");
    }
    // Before the window lie other members: never go there.
    if (target < int64(Start))
        throw GError("Seek failed: Invalid position");
    const uint64 position = GFileStream::Seek(target, SeekStart);
    Position = position - Start;
    return Position;
}

// ---------------------------------------------------------------------------
// GStreamBuffer

GStreamBuffer::~GStreamBuffer()
{
    Clear();
}

void GStreamBuffer::Clear()
{
    for (int i = 0; i < Pages.GetCount(); ++i)
        GFree(Pages[i]);
    Pages.Clear(0);
    Size = 0;
    Position = 0;
}

void GStreamBuffer::Read(void* buffer, uint32 count)
{
    // Checked before copying, so a refused read copies nothing and keeps the position.
    if (count > Size - Position)
        throw GError("Read failed");
    ReadSome(buffer, count);
}

uint32 GStreamBuffer::ReadSome(void* buffer, uint32 count)
{
    const uint32 total = count < Size - Position ? count : Size - Position;
    uint8* out = static_cast<uint8*>(buffer);
    uint32 done = 0;
    while (done < total)
    {
        // Each step stops at a page boundary. Reading 200 bytes from position 4000 takes 96 from
        // the end of page 0 and 104 from the start of page 1.
        const uint32 offset = Position % PageSize;
        uint32 step = PageSize - offset;
        if (step > total - done)
            step = total - done;
        std::memcpy(out + done, Pages[int(Position / PageSize)] + offset, step);
        done += step;
        Position += step;
    }
    return total;
}

void GStreamBuffer::Write(const void* buffer, uint32 count)
{
    // Positions are 32-bit; a write whose end would not fit is refused before any byte is stored.
    if (count > UINT32_MAX - Position)
        throw GError("Out of memory");
    const uint8* in = static_cast<const uint8*>(buffer);
    uint32 done = 0;
    while (done < count)
    {
        const int page = int(Position / PageSize);
        // Pages are added in order as the position reaches them, so the index is at most one past
        // the last page and a single new page is enough.
        if (page == Pages.GetCount())
        {
            uint8* fresh = static_cast<uint8*>(GAlloc(PageSize));
            if (fresh == nullptr)
                throw GError("Out of memory");
            Pages.Add(fresh);
        }
        const uint32 offset = Position % PageSize;
        uint32 step = PageSize - offset;
        if (step > count - done)
            step = count - done;
        std::memcpy(Pages[page] + offset, in + done, step);
        done += step;
        Position += step;
    }
    // Overwriting existing bytes leaves the size alone; only a write that ends beyond it makes the
    // buffer grow.
    if (Position > Size)
        Size = Position;
}

uint64 GStreamBuffer::Seek(int64 offset, int origin)
{
    // MemorySeek throws before the assignment, so a failed seek keeps the old position.
    Position = MemorySeek(Position, Size, offset, origin);
    return Position;
}

void GStreamBuffer::SaveToStream(GStream& destination)
{
    Rewind();
    destination.WriteU32(Size);
    CopyTo(destination, int(Size));
    Rewind();
}

void GStreamBuffer::LoadFromStream(GStream& source)
{
    // The old content is gone from here on, even if the count is refused below.
    Clear();
    const uint32 count = source.ReadU32();
    // A damaged count must not turn into a copy of everything that follows.
    const uint64 left = source.GetBytesLeft();
    if (count > left || count > uint32(INT_MAX))
        throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(count > uint32(INT_MAX) ? INT_MAX : count),
                                int(left > uint64(INT_MAX) ? INT_MAX : left));
    source.CopyTo(*this, int(count));
    Rewind();
}

// ---------------------------------------------------------------------------
// GStreamBuffer2

GStreamBuffer2::GStreamBuffer2(void* block, uint32 size) : Block(static_cast<uint8*>(block)), Size(size)
{
}

GStreamBuffer2::~GStreamBuffer2()
{
    GFree(Block);
}

void GStreamBuffer2::Read(void* buffer, uint32 count)
{
    if (count > Size - Position)
        throw GError("Read failed");
    ReadSome(buffer, count);
}

uint32 GStreamBuffer2::ReadSome(void* buffer, uint32 count)
{
    const uint32 total = count < Size - Position ? count : Size - Position;
    // Skipped for zero bytes, because memcpy requires valid pointers even when it copies nothing.
    if (total > 0)
        std::memcpy(buffer, Block + Position, total);
    Position += total;
    return total;
}

void GStreamBuffer2::Write(const void*, uint32)
{
    throw GError("GStreamBuffer2 is readonly");
}

uint64 GStreamBuffer2::Seek(int64 offset, int origin)
{
    Position = MemorySeek(Position, Size, offset, origin);
    return Position;
}
