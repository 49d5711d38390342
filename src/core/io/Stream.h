#pragma once
// Byte streams: the one way binary files are read and written.
//
// GStream has four primitive operations (Read, ReadSome, Write, Seek) and
// carries on top of them the bookkeeping of nested chunks:
//
//     offset 0  4 bytes  tag (four characters in file order)
//     offset 4  4 bytes  size of the payload (header not counted)
//     offset 8  size     payload, which may itself hold chunks
//
// plus the 12-byte file signature and the "ZAPP" marker every chunked file
// uses. All numbers are little-endian. Failures are thrown as GError
// (core/base/Error.h); catchers read What().
//
// Writing chunks seeks back to patch the size, so it needs a seekable
// stream. Chunk positions are 32-bit signed: chunked files stay below 2 GB.
// A chunk read from a file never reaches past the stream's end nor past the
// chunk that holds it ("Invalid chunk size"), so GetChunkBytesLeft is a safe
// bound for what a reader allocates.

#include "core/base/Error.h"
#include "core/templates/Array.h"
#include "core/templates/Stack.h"
#include "platform/Types.h"

// An operating-system file descriptor (-1 = none).
using GFileHandle = int;

class GStream
{
public:
    enum
    {
        SeekStart = 0,
        SeekCurrent = 1,
        SeekEnd = 2,
    };

    GStream() = default;
    GStream(const GStream&) = delete;
    GStream& operator=(const GStream&) = delete;
    virtual ~GStream();

    // Reads exactly count bytes or throws.
    virtual void Read(void* buffer, uint32 count) = 0;
    // Reads at most count bytes; returns how many (0 at the end).
    virtual uint32 ReadSome(void* buffer, uint32 count) = 0;
    // Writes all bytes or throws.
    virtual void Write(const void* buffer, uint32 count) = 0;
    // Moves the position (origin 0 = start, 1 = current, 2 = end) and
    // returns the new position.
    virtual uint64 Seek(int64 offset, int origin) = 0;
    // The operating-system handle of a file stream; any other stream stops
    // the program.
    virtual GFileHandle GetHandle();

    void Rewind();
    // Bytes between the position and the end of the stream (0 past the
    // end); the position is kept. The bound a reader checks a count from
    // the stream against before allocating for it.
    uint64 GetBytesLeft();
    // Little-endian values through the exact Read, so a short stream throws
    // "Read failed: Expected %d bytes, read %d." (or the stream's own text).
    uint32 ReadU32();
    uint8 ReadByte();
    float ReadFloat();
    void WriteU32(uint32 value);
    void WriteFloat(float value);
    // Copies count bytes to destination through one 16 KB buffer; a negative
    // count copies everything up to the end.
    void CopyTo(GStream& destination, int count);
    void WriteText(const char* text);
    void WriteLine(const char* text);

    // A stored u32 element count, refused ("Invalid Array Size") above the
    // array limit or when its elements, at least minBytesPerElement each,
    // cannot fit in the bytes left (GCheckArrayCount).
    int32 ReadArrayCount(int32 minBytesPerElement);

    uint32 BeginReadChunk();
    void SkipChunk();
    void EndReadChunk();
    bool IsChunkEnd();
    int GetChunkBytesLeft();
    bool IsInChunk() const { return ChunkStack.GetCount() > 0; }
    void BeginWriteChunk(uint32 tag);
    void EndWriteChunk();

    void ReadSignature();
    void WriteSignature();
    void ReadMarker();
    void WriteMarker();

    // Builds a chunk tag from its four characters in file order: MakeTag("rt_t").
    static constexpr uint32 MakeTag(const char (&text)[5])
    {
        return uint32(uint8(text[0])) | uint32(uint8(text[1])) << 8 | uint32(uint8(text[2])) << 16 |
               uint32(uint8(text[3])) << 24;
    }

private:
    // For each open chunk: its end position (reading) or the position after
    // its header (writing).
    GStack<int> ChunkStack;
};

// A file on disk. Closes its handle when deleted.
//
// Reads go through a read-ahead buffer (allocated on the first read), so
// the many small reads of a loader cost one system call per BufferSize
// bytes; a read of at least BufferSize bytes goes straight into the
// caller's buffer. The stream keeps its own position: a seek that lands in
// the buffered bytes only moves it, any other asks the system (so it fails
// as the system says). A write first puts the handle at the stream's
// position and drops the read-ahead. Handing out the handle puts it at the
// stream's position and turns buffering off for good, since its holder may
// read or seek behind the stream's back. A handle that cannot seek (a pipe)
// is read unbuffered too.
class GFileStream : public GStream
{
public:
    static constexpr uint32 BufferSize = 65536;

    GFileStream(GFileHandle handle, bool readable, bool writable);
    ~GFileStream() override;

    void Read(void* buffer, uint32 count) override;
    uint32 ReadSome(void* buffer, uint32 count) override;
    void Write(const void* buffer, uint32 count) override;
    uint64 Seek(int64 offset, int origin) override;
    GFileHandle GetHandle() override;

protected:
    GFileHandle Handle;
    bool Readable;
    bool Writable;

private:
    static constexpr uint64 UnknownPosition = ~uint64(0);

    // Puts the handle at Position if it is elsewhere.
    void MoveHandleToPosition();
    // After a failed system read or write: the position is where the
    // system left the handle, as it was before the stream buffered.
    void TakeHandlePosition();
    // Reads ahead from Position; returns how many bytes came (0 at the end).
    uint32 Fill();

    // Reads and seeks go straight to the system.
    bool Unbuffered = false;
    uint8* Buffer = nullptr;
    // The file offset of Buffer[0] and how many bytes there are valid.
    uint64 BufferStart = 0;
    uint32 BufferCount = 0;
    // The stream's position, and where the handle is (UnknownPosition after
    // a failure).
    uint64 Position = 0;
    uint64 HandlePosition = 0;
};

// A window [start, start + size) of an archive file whose handle it owns
// (readable, not writable). Positions are relative to start. Reads never
// leave the window; a seek before the window's start is refused, one past
// its end leaves reads returning nothing.
class GArchiveStream : public GFileStream
{
public:
    GArchiveStream(GFileHandle handle, uint64 start, uint64 size);

    void Read(void* buffer, uint32 count) override;
    uint32 ReadSome(void* buffer, uint32 count) override;
    uint64 Seek(int64 offset, int origin) override;

private:
    uint64 Start;
    uint64 Size;
    uint64 Position;
};

// Growable memory in 4,096-byte pages, so writing never moves what was
// written before.
class GStreamBuffer : public GStream
{
public:
    static constexpr uint32 PageSize = 4096;

    GStreamBuffer() = default;
    ~GStreamBuffer() override;

    void Read(void* buffer, uint32 count) override;
    uint32 ReadSome(void* buffer, uint32 count) override;
    void Write(const void* buffer, uint32 count) override;
    // Origin 2 gives the size itself (the offset is not added); a result
    // beyond the size throws "Seek failed" and keeps the position.
    uint64 Seek(int64 offset, int origin) override;

    uint32 GetSize() const { return Size; }
    // Frees every page; size and position 0.
    void Clear();
    // Writes the size as a u32 and then every byte; rewinds before and after.
    void SaveToStream(GStream& destination);
    // Replaces the content by a u32 count and that many bytes of source;
    // a count beyond the bytes source holds is refused before copying.
    void LoadFromStream(GStream& source);

private:
    GArray<uint8*> Pages;
    uint32 Size = 0;
    uint32 Position = 0;
};

// Read-only memory: a block from the program allocator (GAlloc), owned and
// freed by the stream.
class GStreamBuffer2 : public GStream
{
public:
    GStreamBuffer2(void* block, uint32 size);
    ~GStreamBuffer2() override;

    void Read(void* buffer, uint32 count) override;
    uint32 ReadSome(void* buffer, uint32 count) override;
    // Always throws "GStreamBuffer2 is readonly".
    void Write(const void* buffer, uint32 count) override;
    uint64 Seek(int64 offset, int origin) override;

    const uint8* GetData() const { return Block; }
    uint32 GetSize() const { return Size; }

private:
    uint8* Block;
    uint32 Size;
    uint32 Position = 0;
};
