/*
 * Tests the stream classes: a growing memory buffer, a read-only memory block, a file and a window
 * inside an archive file. The first part pins down the byte layout of chunks, signatures and
 * counts, and the error given for damaged input. The file tests then run scripted steps on a real
 * stream and on a plain in-memory model, comparing bytes, errors and position after each step.
 * Further tests look at the system's own file position to see how far the stream reads ahead.
 * Seeking by 0 from the current position serves throughout as the way to ask where a stream
 * stands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

#include "core/base/ByteOrder.h"
#include "core/base/Memory.h"
#include "core/io/Stream.h"
#include "core/templates/BaseString.h"
#include "IoTestSupport.h"
#include "support/TempDir.h"

namespace
{
// The four characters appear in the stream in reading order, as the byte comparisons below show.
constexpr uint32 TagTest = GStream::MakeTag("TEST");
constexpr uint32 TagOuter = GStream::MakeTag("OUTR");
constexpr uint32 TagInner = GStream::MakeTag("INNR");

// Copies the bytes into a block from GAlloc and puts a read-only stream on it; the caller owns the
// returned stream. An empty vector still gets a block of one byte, and the copy is skipped because
// data() may then be null.
GStreamBuffer2* ReadOnly(const std::vector<uint8>& bytes)
{
    void* block = GAlloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    return new GStreamBuffer2(block, uint32(bytes.size()));
}
}  // namespace

TEST(StreamChunkTest, WritesTagSizeAndPayload)
{
    GStreamBuffer stream;
    stream.BeginWriteChunk(TagTest);
    stream.Write("abc", 3);
    stream.EndWriteChunk();
    // Header of 8 bytes, then the payload: four tag characters, the size 3 with its low byte
    // first, and "abc". The length 11 is given because the text holds zero bytes, at which a plain
    // literal would end.
    EXPECT_EQ(AllBytes(stream), Bytes(std::string("TEST\x03\0\0\0abc", 11)));

    stream.Rewind();
    EXPECT_EQ(stream.BeginReadChunk(), TagTest);
    EXPECT_EQ(stream.GetChunkBytesLeft(), 3);
    uint8 payload[3];
    stream.Read(payload, 3);
    EXPECT_TRUE(stream.IsChunkEnd());
    EXPECT_EQ(stream.GetChunkBytesLeft(), 0);
    stream.EndReadChunk();
}

TEST(StreamChunkTest, PartialReadMismatchesButSkipRecovers)
{
    GStreamBuffer stream;
    stream.BeginWriteChunk(TagTest);
    stream.Write("abc", 3);
    stream.EndWriteChunk();
    // A byte behind the chunk, used to see where the stream stands once the chunk is closed.
    stream.Write("Z", 1);

    stream.Rewind();
    stream.BeginReadChunk();
    uint8 payload[2];
    stream.Read(payload, 2);
    EXPECT_FALSE(stream.IsChunkEnd());
    // Two of three payload bytes were read, so closing the chunk is an error instead of a silent
    // move to its end.
    EXPECT_GERROR(stream.EndReadChunk(), "Read chunk size mismatch");

    stream.Rewind();
    stream.BeginReadChunk();
    stream.Read(payload, 2);
    // Steps over the one unread byte; closing then succeeds and the next read gives the 'Z' at
    // offset 11.
    stream.SkipChunk();
    stream.EndReadChunk();
    uint8 after = 0;
    stream.Read(&after, 1);
    EXPECT_EQ(after, 'Z');
}

TEST(StreamChunkTest, NestedSizesCountOnlyTheirPayload)
{
    GStreamBuffer stream;
    stream.BeginWriteChunk(TagOuter);
    stream.Write("12", 2);
    stream.BeginWriteChunk(TagInner);
    stream.Write("xyzw", 4);
    stream.EndWriteChunk();
    stream.EndWriteChunk();
    const std::vector<uint8> bytes = AllBytes(stream);
    ASSERT_EQ(bytes.size(), 8u + 2u + 8u + 4u);
    // Sizes are filled in when a chunk is closed, so the inner one must be closed first. The low
    // byte of the outer size is at 4. The inner one is at 8 + 2 + 4 = 14, after the outer header,
    // "12" and the inner tag.
    EXPECT_EQ(bytes[4], 2 + 8 + 4);  // outer: its payload with the inner header
    EXPECT_EQ(bytes[14], 4);         // inner: its own payload only

    stream.Rewind();
    EXPECT_EQ(stream.BeginReadChunk(), TagOuter);
    // Passes the two bytes "12" that stand before the inner header.
    stream.Seek(2, GStream::SeekCurrent);
    EXPECT_EQ(stream.BeginReadChunk(), TagInner);
    EXPECT_EQ(stream.GetChunkBytesLeft(), 4);
    stream.SkipChunk();
    stream.EndReadChunk();
    // Closing the inner chunk leaves the stream behind its payload, which here is also the end of
    // the outer one.
    EXPECT_TRUE(stream.IsChunkEnd());
    stream.EndReadChunk();
}

TEST(StreamChunkTest, RefusesSizesBeyondTheStreamOrTheOuterChunk)
{
    // A size past the end of the data.
    std::unique_ptr<GStream> past(ReadOnly(Bytes(std::string("TEST\xFF\xFF\xFF\x7F", 8))));
    // The size field holds 0x7FFFFFFF, the largest signed 32-bit value, with no payload behind it.
    // It is refused when the chunk is opened, before a read could rely on it.
    EXPECT_GERROR(past->BeginReadChunk(), "Invalid chunk size");

    // An inner chunk claiming more than its outer chunk holds.
    GStreamBuffer stream;
    stream.BeginWriteChunk(TagOuter);
    stream.BeginWriteChunk(TagInner);
    stream.EndWriteChunk();
    stream.EndWriteChunk();
    stream.Write("more bytes after", 16);
    // Offset 12 is the inner size field: 8 bytes of outer header and 4 of inner tag. The outer
    // chunk holds just the inner header, so nothing is left for a payload. The 16 bytes written
    // after it make a size of 5 fit the stream, which leaves the outer chunk's end as the one
    // limit that can refuse it.
    stream.Seek(12, GStream::SeekStart);
    const uint8 tooBig[4] = {5, 0, 0, 0};
    stream.Write(tooBig, 4);
    stream.Rewind();
    stream.BeginReadChunk();
    EXPECT_GERROR(stream.BeginReadChunk(), "Invalid chunk size");
}

TEST(StreamChunkDeathTest, ChunkCallsWithoutAnOpenChunkStop)
{
    // A chunk call with no open chunk ends the process with code 1, unlike damaged data, which
    // raises a GError the caller can catch. The statement therefore runs in a child process.
    EXPECT_EXIT(
        {
            GStreamBuffer stream;
            stream.EndReadChunk();
        },
        testing::ExitedWithCode(1), "stack is empty");
    EXPECT_EXIT(
        {
            GStreamBuffer stream;
            stream.GetChunkBytesLeft();
        },
        testing::ExitedWithCode(1), "stack is empty");
}

TEST(StreamSignatureTest, WritesTwelveBytesAndChecksTheFirstTwoWords)
{
    GStreamBuffer stream;
    stream.WriteSignature();
    EXPECT_EQ(AllBytes(stream),
              (std::vector<uint8>{0x69, 0x46, 0x1A, 0x1B, 0x0D, 0x0A, 0xE9, 0x0A, 0, 0, 0, 0}));

    // Puts 7 into the third word, at bytes 8 to 11, where WriteSignature left 0.
    stream.Seek(8, GStream::SeekStart);
    const uint8 seven[4] = {7, 0, 0, 0};
    stream.Write(seven, 4);
    stream.Rewind();
    stream.ReadSignature();  // the third word is not checked
    EXPECT_EQ(stream.Seek(0, GStream::SeekCurrent), 12u);

    // Flips one bit in each checked word: byte 0 lies in the first, byte 5 in the second.
    for (int at : {0, 5})
    {
        std::vector<uint8> bytes = AllBytes(stream);
        bytes[size_t(at)] ^= 0x01;
        std::unique_ptr<GStream> bad(ReadOnly(bytes));
        EXPECT_GERROR(bad->ReadSignature(), "Invalid file signature");
    }
}

TEST(StreamSignatureTest, MarkerIsZapp)
{
    GStreamBuffer stream;
    stream.WriteMarker();
    EXPECT_EQ(AllBytes(stream), Bytes("ZAPP"));
    stream.Rewind();
    stream.ReadMarker();

    // One wrong letter in the last place is enough, so all four are compared.
    std::unique_ptr<GStream> bad(ReadOnly(Bytes("ZAPQ")));
    EXPECT_GERROR(bad->ReadMarker(), "Missing marker");
}

TEST(StreamBufferTest, ReadsAcrossPageBoundaries)
{
    GStreamBuffer stream;
    // The offsets in this test lie around 4096. The first write ends at 4093 and the second
    // crosses 4096; the read of ten covers 4090 to 4099. Neighbouring bytes of the pattern differ
    // by 7, so data shifted by one place would show.
    std::vector<uint8> data(5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8(i * 7 + 3);
    // Written in uneven pieces so writes also cross the boundary.
    stream.Write(data.data(), 4093);
    stream.Write(data.data() + 4093, 907);
    EXPECT_EQ(stream.GetSize(), 5000u);

    uint8 ten[10];
    stream.Seek(4090, GStream::SeekStart);
    stream.Read(ten, 10);
    EXPECT_EQ(std::vector<uint8>(ten, ten + 10), std::vector<uint8>(data.begin() + 4090, data.begin() + 4100));
    EXPECT_EQ(AllBytes(stream), data);

    // Overwriting inside keeps the size.
    stream.Seek(4095, GStream::SeekStart);
    // Replaces bytes 4095 and 4096, one on either side of the boundary.
    stream.Write("AB", 2);
    EXPECT_EQ(stream.GetSize(), 5000u);
    stream.Seek(4095, GStream::SeekStart);
    stream.Read(ten, 2);
    EXPECT_EQ(std::memcmp(ten, "AB", 2), 0);
}

TEST(StreamBufferTest, ReadPastTheEnd)
{
    GStreamBuffer stream;
    stream.Write("12345", 5);
    stream.Seek(3, GStream::SeekStart);
    uint8 buffer[8];
    // An exact read on a memory stream is all or nothing: three bytes are wanted, two are left,
    // and the position stays at 3. ReadSome takes those two and then returns 0 at the end. File
    // streams differ, as their failed read uses up what was there.
    EXPECT_GERROR(stream.Read(buffer, 3), "Read failed");
    EXPECT_EQ(stream.Seek(0, GStream::SeekCurrent), 3u);  // nothing consumed
    EXPECT_EQ(stream.ReadSome(buffer, 8), 2u);
    EXPECT_EQ(stream.ReadSome(buffer, 8), 0u);
}

// One seek made from position 3 in a stream of five bytes, with the position it must lead to.
struct GSeekCase
{
    int64 Offset;
    int Origin;
    int64 Expected;  // -1: "Seek failed", position stays 3
};

TEST(StreamBufferTest, SeekRules)
{
    // Memory streams accept targets from 0 to the size. From position 3, an offset of 2 gives 5
    // and -3 gives 0, while -4 would give -1 and is refused. INT64_MAX + 3 does not fit a signed
    // 64-bit value, so that row checks that a wrapped sum is not taken for a position.
    const GSeekCase cases[] = {
        {5, GStream::SeekStart, 5},     // to the size
        {6, GStream::SeekStart, -1},    // one past
        {-1, GStream::SeekStart, -1},
        {2, GStream::SeekCurrent, 5},
        {-3, GStream::SeekCurrent, 0},
        {-4, GStream::SeekCurrent, -1},
        {-4, GStream::SeekEnd, 5},      // the offset is not added
        {100, GStream::SeekEnd, 5},
        {0, 7, -1},                     // unknown origin
        {INT64_MAX, GStream::SeekCurrent, -1},
    };
    // Both memory streams are made anew for each row, so no row depends on where an earlier seek
    // ended.
    for (const GSeekCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.Offset << " origin " << c.Origin);
        GStreamBuffer stream;
        stream.Write("12345", 5);
        stream.Seek(3, GStream::SeekStart);
        std::unique_ptr<GStream> block(ReadOnly(Bytes("12345")));
        block->Seek(3, GStream::SeekStart);
        for (GStream* s : {static_cast<GStream*>(&stream), block.get()})
        {
            if (c.Expected < 0)
            {
                EXPECT_GERROR(s->Seek(c.Offset, c.Origin), "Seek failed");
                EXPECT_EQ(s->Seek(0, GStream::SeekCurrent), 3u);
            }
            else
                EXPECT_EQ(s->Seek(c.Offset, c.Origin), uint64(c.Expected));
        }
    }
}

TEST(StreamBufferTest, SaveAndLoadRoundTrip)
{
    GStreamBuffer source;
    const std::vector<uint8> data = SampleData(9000, 1);
    source.Write(data.data(), uint32(data.size()));

    GStreamBuffer file;
    source.SaveToStream(file);
    EXPECT_EQ(source.Seek(0, GStream::SeekCurrent), 0u);
    // The saved form is a 4-byte count followed by the data. Saving leaves the source at its
    // start.
    EXPECT_EQ(file.GetSize(), 4u + 9000u);

    file.Rewind();
    GStreamBuffer loaded;
    // Old content that loading must replace, not extend; the final comparison would find these
    // three bytes.
    loaded.Write("old", 3);
    loaded.LoadFromStream(file);
    EXPECT_EQ(loaded.Seek(0, GStream::SeekCurrent), 0u);
    EXPECT_EQ(AllBytes(loaded), data);
}

TEST(StreamBufferTest, LoadRefusesACountBeyondTheData)
{
    // The first count is one more than the ten bytes present. The other two have the top bit set
    // and would be negative as signed 32-bit numbers, so a signed comparison could let them
    // through. A refused load leaves the target empty.
    for (uint32 count : {11u, 0x80000000u, 0xFFFFFFFFu})
    {
        GStreamBuffer file;
        file.WriteU32(count);
        file.Write("0123456789", 10);
        file.Rewind();
        GStreamBuffer loaded;
        EXPECT_THROW(loaded.LoadFromStream(file), GError);
        EXPECT_EQ(loaded.GetSize(), 0u);
    }
}

// A stored heap of 13 bytes claiming 16,777,216 slots is refused before
// anything is allocated for them.
TEST(StreamBufferTest, ArrayCountsAreCheckedAgainstTheBytesLeft)
{
    GStreamBuffer stream;
    stream.WriteU32(16777216);
    stream.Write("\xFF\xFF\xFF\xFF\0\0\0\0\0", 9);
    stream.Rewind();
    try
    {
        // The argument is the size of one element: 16,777,216 elements of 4 bytes need 67,108,864
        // bytes, and 9 are left.
        stream.ReadArrayCount(4);
        ADD_FAILURE() << "accepted";
    }
    catch (const GError& error)
    {
        EXPECT_STREQ(error.What(), "Invalid Array Size");
    }

    GStreamBuffer exact;
    exact.WriteU32(2);
    exact.WriteU32(7);
    exact.WriteU32(8);
    exact.Rewind();
    // An exact fit is accepted: 2 elements of 4 bytes need the 8 bytes that are left.
    EXPECT_EQ(exact.ReadArrayCount(4), 2);
    EXPECT_EQ(exact.GetBytesLeft(), 8u);
    EXPECT_EQ(exact.ReadU32(), 7u); // the position stays
    exact.Rewind();
    // The same count with 5-byte elements needs 10 bytes and is refused. The count itself has been
    // consumed by then: the two reads that follow cover the remaining 8 of 12 bytes and arrive at
    // the end.
    EXPECT_THROW(exact.ReadArrayCount(5), GError);
    exact.ReadU32();
    exact.ReadU32();
    EXPECT_EQ(exact.GetBytesLeft(), 0u);
}

TEST(StreamBufferTest, ReadOnlyBlockRefusesEveryWrite)
{
    std::unique_ptr<GStream> block(ReadOnly(Bytes("abc")));
    // Refused even for zero bytes, so the refusal does not depend on the length.
    EXPECT_GERROR(block->Write("", 0), "GStreamBuffer2 is readonly");
    uint8 buffer[4];
    // Takes nothing on failure, which is why the next read still gets all three bytes.
    EXPECT_GERROR(block->Read(buffer, 4), "Read failed");
    block->Read(buffer, 3);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
}

TEST(StreamBufferDeathTest, GetHandleOfAMemoryStreamStops)
{
    EXPECT_EXIT(
        {
            GStreamBuffer stream;
            stream.GetHandle();
        },
        testing::ExitedWithCode(1), "GStream::GetHandle: Invalid call");
}

TEST(StreamHelpersTest, TextLinesAndU32)
{
    GStreamBuffer stream;
    stream.WriteText("key");
    stream.WriteLine(" = 1;");
    stream.WriteU32(0x01020304);
    // WriteText adds nothing, WriteLine adds a carriage return and a line feed, and WriteU32 puts
    // the low byte first. The text takes 3 + 5 + 2 = 10 bytes, so the number starts at offset 10.
    EXPECT_EQ(AllBytes(stream), Bytes(std::string("key = 1;\r\n\x04\x03\x02\x01", 14)));
    stream.Seek(10, GStream::SeekStart);
    EXPECT_EQ(stream.ReadU32(), 0x01020304u);
}

class FileStreamTest : public testing::Test
{
protected:
    TempDir Dir;

    // Opens a file in the test's directory and returns a stream the caller owns. The readable and
    // writable arguments are what the stream checks, so they must agree with flags. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    GFileStream* Open(const std::string& name, int flags, bool readable, bool writable)
    {
        const int fd = ::open((Dir / name).c_str(), flags | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        return new GFileStream(fd, readable, writable);
    }
};

TEST_F(FileStreamTest, CopyToWithNegativeCountCopiesEverything)
{
    const std::vector<uint8> data = SampleData(40000, 2);
    WriteWholeFile(Dir / "big.bin", std::string(data.begin(), data.end()));
    std::unique_ptr<GFileStream> file(Open("big.bin", O_RDONLY, true, false));
    GStreamBuffer copy;
    // A negative count means up to the end of the file.
    file->CopyTo(copy, -1);
    EXPECT_EQ(copy.GetSize(), 40000u);
    EXPECT_EQ(AllBytes(copy), data);

    // An exact count copies exactly that many, through several buffers.
    file->Seek(100, GStream::SeekStart);
    GStreamBuffer part;
    file->CopyTo(part, 33000);
    EXPECT_EQ(AllBytes(part), std::vector<uint8>(data.begin() + 100, data.begin() + 33100));
    // The stream now stands at 100 + 33000 = 33100, so 6900 of the 40000 bytes are left and the
    // error gives both numbers.
    GStreamBuffer tooMuch;
    EXPECT_GERROR(file->CopyTo(tooMuch, 7000), "Read failed: Expected 7000 bytes, read 6900.");
}

TEST_F(FileStreamTest, ErrorsNameWhatFailed)
{
    WriteWholeFile(Dir / "four.bin", "1234");
    std::unique_ptr<GFileStream> reader(Open("four.bin", O_RDONLY, true, false));
    uint8 buffer[10];
    EXPECT_GERROR(reader->Read(buffer, 10), "Read failed: Expected 10 bytes, read 4.");
    EXPECT_GERROR(reader->Write("x", 1), "Write failed: File is not open for writing.");
    // File streams add the offset to the end: 4 - 2 = 2. The memory streams above ignore it.
    EXPECT_EQ(reader->Seek(-2, GStream::SeekEnd), 2u);
    EXPECT_EQ(reader->ReadSome(buffer, 10), 2u);
    EXPECT_GERROR(reader->Seek(-10, GStream::SeekStart), "Seek failed: Invalid argument");

    std::unique_ptr<GFileStream> writer(Open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, false, true));
    EXPECT_GERROR(writer->Read(buffer, 1), "Read failed: File is not open for reading.");
    writer->BeginWriteChunk(TagTest);
    writer->Write("abc", 3);
    // The size is known just now, so it is put into the header behind the stream's position. That
    // has to work on a file opened for writing alone.
    writer->EndWriteChunk();
    // The writer is destroyed first, so the file is complete when it is read back.
    writer.reset();
    EXPECT_EQ(ReadWholeFile(Dir / "out.bin"), std::string("TEST\x03\0\0\0abc", 11));
}

TEST_F(FileStreamTest, ArchiveStreamStaysInsideItsWindow)
{
    WriteWholeFile(Dir / "pack.bin", "HEADERmember-bytesTRAILER");
    const int fd = ::open((Dir / "pack.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The window starts behind the 6 bytes of "HEADER" and is 12 bytes long, the length of
    // "member-bytes". Positions in the stream count from the window's start, while the handle
    // belongs to the whole file.
    GArchiveStream member(fd, 6, 12);
    EXPECT_EQ(member.GetHandle(), fd);
    EXPECT_EQ(ReadRest(member), Bytes("member-bytes"));

    EXPECT_EQ(member.Seek(-5, GStream::SeekEnd), 7u);
    uint8 buffer[20];
    // The stream is at 7 of 12, so 5 bytes are left. The file itself goes on with "TRAILER", and a
    // read bounded by the file alone would succeed here.
    EXPECT_GERROR(member.Read(buffer, 6), "Read failed: Expected 6 bytes, read 5.");
    EXPECT_EQ(member.Seek(2, GStream::SeekStart), 2u);
    EXPECT_EQ(member.Seek(3, GStream::SeekCurrent), 5u);
    member.Read(buffer, 2);
    // Position 2 + 3 = 5 within the window is the "r" of "member".
    EXPECT_EQ(std::memcmp(buffer, "r-", 2), 0);

    EXPECT_GERROR(member.Seek(0, 3), "Seek error: Invalid origin");
    EXPECT_GERROR(member.Seek(-1, GStream::SeekStart), "Seek failed: Invalid position");
    // Past the end is allowed, and reads give nothing there.
    EXPECT_EQ(member.Seek(40, GStream::SeekStart), 40u);
    EXPECT_EQ(member.ReadSome(buffer, 20), 0u);
    EXPECT_GERROR(member.Write("x", 1), "Write failed: File is not open for writing.");
}

TEST_F(FileStreamTest, BytesLeftCountToTheEndAndKeepThePosition)
{
    WriteWholeFile(Dir / "pack.bin", "HEADERmember-bytesTRAILER");
    std::unique_ptr<GFileStream> file(Open("pack.bin", O_RDONLY, true, false));
    const int fd = ::open((Dir / "pack.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    GArchiveStream member(fd, 6, 12);
    GStreamBuffer buffer;
    buffer.Write("0123456789", 10);
    std::unique_ptr<GStreamBuffer2> block(ReadOnly(Bytes("abcdef")));

    // Left is the size minus the position, and 0 from the end onwards: 25 - 5 = 20 for the file,
    // 12 - 4 = 8 for the window, 10 - 3 = 7 for the buffer. Rows past the end use the file and the
    // window, since memory streams refuse such a seek.
    const struct
    {
        const char* Name;
        GStream* Stream;
        int64 Position;
        uint64 Left;
    } cases[] = {
        {"file", file.get(), 5, 20},       {"file at end", file.get(), 25, 0},
        {"file past end", file.get(), 40, 0}, {"archive window", &member, 4, 8},
        {"past the window", &member, 30, 0}, {"pages", &buffer, 3, 7},
        {"read-only block", block.get(), 6, 0}, {"read-only start", block.get(), 0, 6},
    };
    for (const auto& c : cases)
    {
        c.Stream->Seek(c.Position, GStream::SeekStart);
        EXPECT_EQ(c.Stream->GetBytesLeft(), c.Left) << c.Name;
        EXPECT_EQ(c.Stream->Seek(0, GStream::SeekCurrent), uint64(c.Position)) << c.Name;
    }
}

namespace
{
// Signed, so that the steps below can use offsets such as -kBuffer - 3.
constexpr int64 kBuffer = int64(GFileStream::BufferSize);

enum class GFileOp
{
    Read,        // exact read of A bytes
    ReadSome,    // read of at most A bytes
    Seek,        // Seek(A, Origin)
    Write,       // A bytes
    HandleRead,  // A bytes read with the system through GetHandle()
    BytesLeft,
};

// Why a seek must fail. The error text differs between a file and an archive window, so
// RunFileStep picks it from this value and the kind of stream.
enum class GRefusal
{
    None,
    Position,  // a target before the start
    Origin,    // an unknown origin
};

// What A means depends on Op, and BytesLeft ignores it. Origin and Refused matter to seeks alone.
struct GFileStep
{
    GFileOp Op;
    int64 A;
    int Origin = GStream::SeekStart;
    GRefusal Refused = GRefusal::None;
};

struct GFileCase
{
    const char* Name;
    bool FileOnly;  // writes, or a handle read an archive window does not follow
    std::vector<GFileStep> Steps;
};

// What a file (or an archive window) holds and where a stream on it stands,
// kept the plain way: the stream must agree with it after every step.
struct GFileModel
{
    std::vector<uint8> Content;
    uint64 Position = 0;

    // Reads like a stream: at most count bytes, moving past those it returns. With 10 bytes,
    // position 8 and a count of 4, it returns 2 bytes and stands at 10.
    std::vector<uint8> Take(int64 count)
    {
        // Compared before subtracting, because the unsigned difference would wrap once the
        // position is past the end.
        const uint64 left = Position < Content.size() ? Content.size() - Position : 0;
        const uint64 got = uint64(count) < left ? uint64(count) : left;
        std::vector<uint8> bytes(Content.begin() + int64(Position), Content.begin() + int64(Position + got));
        Position += got;
        return bytes;
    }

    // Overwrites in place and grows the content where needed. Writing 2 bytes at 103 into 100
    // bytes gives 105, with zeros at 100 to 102, which is how a file reads back after a write past
    // its end.
    void Put(const std::vector<uint8>& bytes)
    {
        if (Content.size() < Position + bytes.size())
            Content.resize(Position + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), Content.begin() + int64(Position));
        Position += bytes.size();
    }
};

// Letters that depend on the step as well as the place, so two nearby writes in one case differ.
// Step 0 starts at 'A', step 1 at 'H', step 2 at 'O'.
std::vector<uint8> WrittenBytes(size_t step, int64 count)
{
    std::vector<uint8> bytes(static_cast<size_t>(count));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8('A' + (step * 7 + i) % 26);
    return bytes;
}

// The operating system's position of an open file, read without touching it.
int64 SystemPosition(int fd)
{
    const std::string info = ReadWholeFile("/proc/self/fdinfo/" + std::to_string(fd));
    // Linux lists the offset as a "pos:" line. The 4 skips that label, and stoll passes over the
    // blanks before the number. Asking the stream for its handle instead could move the very
    // position being measured.
    const size_t at = info.find("pos:");
    return at == std::string::npos ? -1 : std::stoll(info.substr(at + 4));
}

// One step on the stream and on the model.
void RunFileStep(GStream& stream, GFileModel& model, const GFileStep& step, size_t i, bool archive)
{
    switch (step.Op)
    {
    case GFileOp::Read:
    {
        // One spare byte keeps the buffer from being empty for a count of 0. The filler 0xEE makes
        // bytes the stream did not deliver likely to differ from the expected ones.
        std::vector<uint8> got(size_t(step.A) + 1, 0xEE);
        const std::vector<uint8> expected = model.Take(step.A);
        if (int64(expected.size()) == step.A)
            stream.Read(got.data(), uint32(step.A));
        else
        {
            // The model has already taken what was left, so its length is the number the error
            // must name. A short read on these streams still delivers those bytes and moves past
            // them, which the comparison below and the position check in RunFileSteps confirm.
            const std::string text = "Read failed: Expected " + std::to_string(step.A) + " bytes, read " +
                                     std::to_string(expected.size()) + ".";
            EXPECT_GERROR(stream.Read(got.data(), uint32(step.A)), text.c_str());
        }
        got.resize(expected.size());
        EXPECT_TRUE(got == expected);
        break;
    }
    case GFileOp::ReadSome:
    {
        std::vector<uint8> got(size_t(step.A) + 1, 0xEE);
        const std::vector<uint8> expected = model.Take(step.A);
        ASSERT_EQ(stream.ReadSome(got.data(), uint32(step.A)), uint32(expected.size()));
        got.resize(expected.size());
        EXPECT_TRUE(got == expected);
        break;
    }
    case GFileOp::Seek:
        if (step.Refused == GRefusal::None)
        {
            // The model works out the target itself from the start, its own position or the end.
            // The result may lie past the content, which both kinds of stream allow.
            const int64 base = step.Origin == GStream::SeekStart     ? 0
                               : step.Origin == GStream::SeekCurrent ? int64(model.Position)
                                                                     : int64(model.Content.size());
            model.Position = uint64(base + step.A);
            EXPECT_EQ(stream.Seek(step.A, step.Origin), model.Position);
        }
        else if (!archive)
            EXPECT_GERROR(stream.Seek(step.A, step.Origin), "Seek failed: Invalid argument");
        else if (step.Refused == GRefusal::Position)
            EXPECT_GERROR(stream.Seek(step.A, step.Origin), "Seek failed: Invalid position");
        else
            EXPECT_GERROR(stream.Seek(step.A, step.Origin), "Seek error: Invalid origin");
        break;
    case GFileOp::Write:
    {
        // The step's number goes into the bytes, so data left over from an earlier write is
        // noticed.
        const std::vector<uint8> bytes = WrittenBytes(i, step.A);
        stream.Write(bytes.data(), uint32(bytes.size()));
        model.Put(bytes);
        break;
    }
    case GFileOp::HandleRead:
    {
        const GFileHandle handle = stream.GetHandle();
        // Reading ahead moves the system's position beyond the stream's. GetHandle must bring them
        // together: after a read of 10 bytes the handle has to stand at 10, not at the end of the
        // buffer.
        EXPECT_EQ(uint64(::lseek(handle, 0, SEEK_CUR)), model.Position);
        std::vector<uint8> got(size_t(step.A));
        // The model moves along with this direct read, so the stream is expected to go on behind
        // the bytes taken through the handle.
        const std::vector<uint8> expected = model.Take(step.A);
        ASSERT_EQ(::read(handle, got.data(), got.size()), ssize_t(expected.size()));
        got.resize(expected.size());
        EXPECT_TRUE(got == expected);
        break;
    }
    case GFileOp::BytesLeft:
        EXPECT_EQ(stream.GetBytesLeft(),
                  model.Position < model.Content.size() ? model.Content.size() - model.Position : 0u);
        break;
    }
}

// Runs the steps on stream and on the model side by side.
void RunFileSteps(GStream& stream, GFileModel& model, const GFileCase& c, bool archive)
{
    for (size_t i = 0; i < c.Steps.size(); ++i)
    {
        const GFileStep& step = c.Steps[i];
        SCOPED_TRACE(testing::Message() << c.Name << ", step " << i);
        // An unexpected error ends the case, because the later steps count on the position this
        // one should have reached.
        try
        {
            RunFileStep(stream, model, step, i, archive);
        }
        catch (const GError& error)
        {
            ADD_FAILURE() << "unexpected error: " << error.What();
            return;
        }
        // The position reported is always the stream's own, whatever the
        // system's handle did ahead of it.
        EXPECT_EQ(stream.Seek(0, GStream::SeekCurrent), model.Position);
    }
}
}  // namespace

// Every sequence runs on a whole file and on an archive window at an odd
// offset (bytes on either side of it), both larger than the read-ahead.
TEST_F(FileStreamTest, BufferedReadsSeeksAndWritesMatchTheFile)
{
    using Op = GFileOp;
    // Several buffers and a part of one, so the last fill is a short one.
    const int64 size = 3 * kBuffer + 1234;
    constexpr int S = GStream::SeekStart, C = GStream::SeekCurrent, E = GStream::SeekEnd;
    // Steps run in order from position 0. In the first case the second read covers kBuffer - 1 and
    // kBuffer, one byte on each side of the buffer's end. In the relative seeks, 10 + kBuffer + 4
    // gives kBuffer + 14, and seeking back by that much must give 0; counting from the read-ahead
    // would miss it. Refused seeks are followed by a read, which shows that the position was kept.
    const std::vector<GFileCase> cases = {
        {"small reads across the buffer's end",
         false,
         {{Op::Read, kBuffer - 1}, {Op::Read, 2}, {Op::Seek, 2 * kBuffer - 6, S}, {Op::Read, 4}, {Op::Read, 4},
          {Op::Read, 4}, {Op::ReadSome, 3}, {Op::Read, 1}}},
        {"seeks back into and out of the buffer",
         false,
         {{Op::Read, 10}, {Op::Seek, 4, S}, {Op::Read, 3}, {Op::Seek, -2, C}, {Op::Read, 5},
          {Op::Seek, kBuffer + 500, S}, {Op::Read, 4}, {Op::Seek, -1000, C}, {Op::Read, 8}, {Op::Seek, kBuffer - 2, S},
          {Op::Read, 4}, {Op::Seek, kBuffer + 2, S}, {Op::Read, 4}, {Op::Seek, 0, S}, {Op::Read, 4}}},
        {"relative seeks count from the stream's position, not the read-ahead",
         false,
         {{Op::Read, 10}, {Op::Seek, kBuffer, C}, {Op::Read, 4}, {Op::Seek, -(kBuffer + 14), C}, {Op::Read, 4},
          {Op::Seek, 2 * kBuffer + 3, C}, {Op::Read, 4}}},
        {"seeks from the end",
         false,
         {{Op::Read, 4}, {Op::Seek, -10, E}, {Op::ReadSome, 100}, {Op::ReadSome, 100}, {Op::Seek, 0, E},
          {Op::Seek, -kBuffer - 3, C}, {Op::Read, 8}, {Op::BytesLeft, 0}, {Op::Read, 4}, {Op::Seek, 5, E},
          {Op::ReadSome, 4}, {Op::BytesLeft, 0}, {Op::Seek, -size, E}, {Op::Read, 4}}},
        {"large reads go past the buffer",
         false,
         {{Op::Read, 7}, {Op::Read, 2 * kBuffer + 11}, {Op::Read, 4}, {Op::Seek, 3, S}, {Op::Read, kBuffer},
          {Op::Read, 4}, {Op::Seek, -8, C}, {Op::Read, 8}}},
        {"reads after asking for the bytes left",
         false,
         {{Op::Read, 10}, {Op::BytesLeft, 0}, {Op::Read, kBuffer}, {Op::BytesLeft, 0}, {Op::Read, 2 * kBuffer},
          {Op::Read, 4}}},
        {"short reads at the end",
         false,
         {{Op::Seek, -3, E}, {Op::Read, 4}, {Op::ReadSome, 4}, {Op::Seek, -kBuffer - 2, E},
          {Op::Read, kBuffer + 5}, {Op::Seek, -20, E}, {Op::ReadSome, kBuffer}, {Op::Seek, 40, E},
          {Op::ReadSome, 8}, {Op::Read, 1}}},
        {"refused seeks keep the position",
         false,
         {{Op::Read, 20}, {Op::Seek, -1, S, GRefusal::Position}, {Op::Seek, -21, C, GRefusal::Position},
          {Op::Seek, -(size + 1), E, GRefusal::Position}, {Op::Seek, 0, 7, GRefusal::Origin}, {Op::Read, 4},
          {Op::Seek, kBuffer * 2, S}, {Op::Seek, -(kBuffer * 2) - 1, C, GRefusal::Position}, {Op::Read, 4}}},
        {"the handle stands where the stream does",
         true,
         {{Op::Read, 10}, {Op::HandleRead, 6}, {Op::Read, 4}, {Op::Seek, kBuffer + 3, S}, {Op::HandleRead, 5},
          {Op::ReadSome, 7}, {Op::Seek, -4, C}, {Op::Read, 4}}},
        {"a write drops the read-ahead",
         true,
         {{Op::Read, 10}, {Op::Seek, 20, S}, {Op::Write, 3}, {Op::Seek, 0, S}, {Op::Read, 40}, {Op::Read, 4}}},
        {"writes land at the stream's position between reads",
         true,
         {{Op::Read, 27}, {Op::Write, 1}, {Op::Read, 1}, {Op::Write, 2}, {Op::Read, 4}, {Op::Seek, -20, C},
          {Op::Read, 20}, {Op::Seek, kBuffer - 2, S}, {Op::Write, 4}, {Op::Read, 4}, {Op::Seek, -8, C},
          {Op::Read, 8}}},
        {"writing past the end and reading it back",
         true,
         {{Op::Read, 4}, {Op::Seek, 0, E}, {Op::Write, 5}, {Op::Seek, -5, C}, {Op::Read, 5}, {Op::Seek, 3, E},
          {Op::Write, 2}, {Op::Seek, -6, E}, {Op::Read, 6}, {Op::BytesLeft, 0}, {Op::Seek, 0, S},
          {Op::Read, 2 * kBuffer}}},
    };

    const std::vector<uint8> whole = SampleData(size_t(4 * kBuffer), 3);
    // The window's end, 12345 + size, must stay within the 4 * kBuffer bytes of pack.bin. That
    // holds while kBuffer is at least 12345 + 1234 = 13579.
    const int64 windowStart = 12345;
    const std::vector<uint8> window(whole.begin() + windowStart, whole.begin() + windowStart + size);
    WriteWholeFile(Dir / "pack.bin", std::string(whole.begin(), whole.end()));
    for (const GFileCase& c : cases)
    {
        {
            // Written again for each case, since the cases with writes change the file.
            WriteWholeFile(Dir / "file.bin", std::string(window.begin(), window.end()));
            std::unique_ptr<GFileStream> file(Open("file.bin", c.FileOnly ? O_RDWR : O_RDONLY, true, c.FileOnly));
            GFileModel model{window, 0};
            RunFileSteps(*file, model, c, false);
            // The stream ends before the file is compared as a whole, which also finds a write
            // that landed in the wrong place and was not read back.
            file.reset();
            EXPECT_TRUE(Bytes(ReadWholeFile(Dir / "file.bin")) == model.Content) << c.Name;
        }
        if (!c.FileOnly)
        {
            // A new descriptor for each window, so every case starts from a fresh system position.
            const int fd = ::open((Dir / "pack.bin").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            GArchiveStream member(fd, uint64(windowStart), uint64(size));
            GFileModel model{window, 0};
            RunFileSteps(member, model, c, true);
        }
    }
}

TEST_F(FileStreamTest, SmallReadsTakeTheFileABufferAtATime)
{
    const std::vector<uint8> data = SampleData(size_t(3 * kBuffer), 4);
    WriteWholeFile(Dir / "values.bin", std::string(data.begin(), data.end()));
    const int fd = ::open((Dir / "values.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    GFileStream stream(fd, true, false);
    EXPECT_EQ(stream.ReadU32(), LoadU32(data.data()));
    // The stream has given out 4 bytes, yet the system has read a whole buffer.
    EXPECT_EQ(SystemPosition(fd), kBuffer);
    // Starts at 1 because one value is already read. The values together use up the buffer
    // exactly, which needs kBuffer to be a multiple of 4, and the system's position must not move
    // meanwhile.
    for (int i = 1; i < int(kBuffer / 4); ++i)
        stream.ReadU32();
    EXPECT_EQ(SystemPosition(fd), kBuffer);
    // The first byte beyond the buffer brings in the second one.
    EXPECT_EQ(stream.ReadByte(), data[size_t(kBuffer)]);
    EXPECT_EQ(SystemPosition(fd), 2 * kBuffer);
    // A seek back into the buffer needs the system no more.
    EXPECT_EQ(stream.Seek(kBuffer + 100, GStream::SeekStart), uint64(kBuffer + 100));
    EXPECT_EQ(stream.ReadByte(), data[size_t(kBuffer + 100)]);
    EXPECT_EQ(SystemPosition(fd), 2 * kBuffer);
}

// A pipe cannot seek: it is read as it comes, without waiting to fill a
// buffer the writer may never fill.
TEST_F(FileStreamTest, APipeIsReadAsItComes)
{
    int ends[2];
    // Not blocking, so that a stream waiting for more than there is fails.
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    // The stream gets the reading end; the test keeps the writing end and closes it itself.
    GFileStream stream(ends[0], true, false);
    ASSERT_EQ(::write(ends[1], "hello", 5), 5);
    uint8 bytes[5];
    stream.Read(bytes, 5);
    EXPECT_EQ(std::memcmp(bytes, "hello", 5), 0);
    ::close(ends[1]);
    // With the writing end closed, an empty pipe is at its end, so the answer is 0 bytes. While it
    // was open, the system would have reported that no data was ready.
    EXPECT_EQ(stream.ReadSome(bytes, 5), 0u);
}

// A chunked file written and read back through file streams, larger than
// the read-ahead; cut short, it still says what is wrong.
TEST_F(FileStreamTest, DamagedChunkedFileGivesItsError)
{
    // At 4 bytes each, the values fill about two buffers. There must be more than 20000 of them,
    // or the first cut below would not fall inside the inner chunk.
    const uint32 values = uint32(kBuffer / 2);
    {
        std::unique_ptr<GFileStream> writer(Open("chunks.bin", O_WRONLY | O_CREAT | O_TRUNC, false, true));
        writer->WriteSignature();
        writer->BeginWriteChunk(TagOuter);
        writer->BeginWriteChunk(TagInner);
        for (uint32 i = 0; i < values; ++i)
            writer->WriteU32(i * 2654435761u);
        writer->EndWriteChunk();
        writer->BeginWriteChunk(TagTest);
        writer->WriteText("end");
        writer->EndWriteChunk();
        writer->EndWriteChunk();
    }
    const std::string whole = ReadWholeFile(Dir / "chunks.bin");
    // Signature, outer header, inner header, the values, the header of the last chunk and its text
    // "end".
    ASSERT_EQ(whole.size(), 12u + 8u + 8u + 4u * values + 8u + 3u);

    // Reads a copy of the given bytes in the order they were written. A GError leaves the lambda
    // and reaches the check around the call.
    const auto readAll = [&](const std::string& bytes) {
        WriteWholeFile(Dir / "copy.bin", bytes);
        std::unique_ptr<GFileStream> reader(Open("copy.bin", O_RDONLY, true, false));
        reader->ReadSignature();
        EXPECT_EQ(reader->BeginReadChunk(), TagOuter);
        EXPECT_EQ(reader->BeginReadChunk(), TagInner);
        for (uint32 i = 0; i < values; ++i)
            ASSERT_EQ(reader->ReadU32(), i * 2654435761u);
        reader->EndReadChunk();
        EXPECT_EQ(reader->BeginReadChunk(), TagTest);
        uint8 text[3];
        reader->Read(text, 3);
        reader->EndReadChunk();
        EXPECT_TRUE(reader->IsChunkEnd());
        reader->EndReadChunk();
    };
    // The undamaged file has to pass first, so that the errors below come from the damage.
    readAll(whole);

    // Cut inside a value of the inner chunk: the outer chunk's size no
    // longer fits the file.
    EXPECT_GERROR(readAll(whole.substr(0, 12 + 16 + 4 * 20000 + 2)), "Invalid chunk size");

    // Sizes that fit a file whose last value lost two bytes.
    std::string cut = whole.substr(0, 12 + 16 + 4 * (values - 1) + 2);
    // The inner payload is now the whole values but one, plus 2 bytes. The outer chunk holds that
    // and the 8-byte inner header, as the last chunk is cut away.
    const uint32 inner = 4 * (values - 1) + 2;
    // The outer size is at 12 + 4 = 16, behind the signature and the outer tag. The inner one is
    // at 12 + 8 + 4 = 24.
    StoreU32(reinterpret_cast<uint8*>(cut.data()) + 12 + 4, inner + 8);
    StoreU32(reinterpret_cast<uint8*>(cut.data()) + 12 + 12, inner);
    // Both sizes now pass when the chunks are opened, so the fault shows at the last value, where
    // 2 of 4 bytes are left.
    EXPECT_GERROR(readAll(cut), "Read failed: Expected 4 bytes, read 2.");
}
