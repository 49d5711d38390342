#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

#include "core/base/Memory.h"
#include "core/io/Stream.h"
#include "core/templates/BaseString.h"
#include "IoTestSupport.h"
#include "support/TempDir.h"

namespace
{
constexpr uint32 TagTest = GStream::MakeTag("TEST");
constexpr uint32 TagOuter = GStream::MakeTag("OUTR");
constexpr uint32 TagInner = GStream::MakeTag("INNR");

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
    stream.Write("Z", 1);

    stream.Rewind();
    stream.BeginReadChunk();
    uint8 payload[2];
    stream.Read(payload, 2);
    EXPECT_FALSE(stream.IsChunkEnd());
    EXPECT_GERROR(stream.EndReadChunk(), "Read chunk size mismatch");

    stream.Rewind();
    stream.BeginReadChunk();
    stream.Read(payload, 2);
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
    EXPECT_EQ(bytes[4], 2 + 8 + 4);  // outer: its payload with the inner header
    EXPECT_EQ(bytes[14], 4);         // inner: its own payload only

    stream.Rewind();
    EXPECT_EQ(stream.BeginReadChunk(), TagOuter);
    stream.Seek(2, GStream::SeekCurrent);
    EXPECT_EQ(stream.BeginReadChunk(), TagInner);
    EXPECT_EQ(stream.GetChunkBytesLeft(), 4);
    stream.SkipChunk();
    stream.EndReadChunk();
    EXPECT_TRUE(stream.IsChunkEnd());
    stream.EndReadChunk();
}

TEST(StreamChunkTest, RefusesSizesBeyondTheStreamOrTheOuterChunk)
{
    // A size past the end of the data.
    std::unique_ptr<GStream> past(ReadOnly(Bytes(std::string("TEST\xFF\xFF\xFF\x7F", 8))));
    EXPECT_GERROR(past->BeginReadChunk(), "Invalid chunk size");

    // An inner chunk claiming more than its outer chunk holds.
    GStreamBuffer stream;
    stream.BeginWriteChunk(TagOuter);
    stream.BeginWriteChunk(TagInner);
    stream.EndWriteChunk();
    stream.EndWriteChunk();
    stream.Write("more bytes after", 16);
    stream.Seek(12, GStream::SeekStart);
    const uint8 tooBig[4] = {5, 0, 0, 0};
    stream.Write(tooBig, 4);
    stream.Rewind();
    stream.BeginReadChunk();
    EXPECT_GERROR(stream.BeginReadChunk(), "Invalid chunk size");
}

TEST(StreamChunkDeathTest, ChunkCallsWithoutAnOpenChunkStop)
{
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

    stream.Seek(8, GStream::SeekStart);
    const uint8 seven[4] = {7, 0, 0, 0};
    stream.Write(seven, 4);
    stream.Rewind();
    stream.ReadSignature();  // the third word is not checked
    EXPECT_EQ(stream.Seek(0, GStream::SeekCurrent), 12u);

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

    std::unique_ptr<GStream> bad(ReadOnly(Bytes("ZAPQ")));
    EXPECT_GERROR(bad->ReadMarker(), "Missing marker");
}

TEST(StreamBufferTest, ReadsAcrossPageBoundaries)
{
    GStreamBuffer stream;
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
    EXPECT_GERROR(stream.Read(buffer, 3), "Read failed");
    EXPECT_EQ(stream.Seek(0, GStream::SeekCurrent), 3u);  // nothing consumed
    EXPECT_EQ(stream.ReadSome(buffer, 8), 2u);
    EXPECT_EQ(stream.ReadSome(buffer, 8), 0u);
}

struct GSeekCase
{
    int64 Offset;
    int Origin;
    int64 Expected;  // -1: "Seek failed", position stays 3
};

TEST(StreamBufferTest, SeekRules)
{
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
    EXPECT_EQ(file.GetSize(), 4u + 9000u);

    file.Rewind();
    GStreamBuffer loaded;
    loaded.Write("old", 3);
    loaded.LoadFromStream(file);
    EXPECT_EQ(loaded.Seek(0, GStream::SeekCurrent), 0u);
    EXPECT_EQ(AllBytes(loaded), data);
}

TEST(StreamBufferTest, LoadRefusesACountBeyondTheData)
{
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
    EXPECT_EQ(exact.ReadArrayCount(4), 2);
    EXPECT_EQ(exact.GetBytesLeft(), 8u);
    EXPECT_EQ(exact.ReadU32(), 7u); // the position stays
    exact.Rewind();
    EXPECT_THROW(exact.ReadArrayCount(5), GError);
    exact.ReadU32();
    exact.ReadU32();
    EXPECT_EQ(exact.GetBytesLeft(), 0u);
}

TEST(StreamBufferTest, ReadOnlyBlockRefusesEveryWrite)
{
    std::unique_ptr<GStream> block(ReadOnly(Bytes("abc")));
    EXPECT_GERROR(block->Write("", 0), "GStreamBuffer2 is readonly");
    uint8 buffer[4];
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
    EXPECT_EQ(AllBytes(stream), Bytes(std::string("key = 1;\r\n\x04\x03\x02\x01", 14)));
    stream.Seek(10, GStream::SeekStart);
    EXPECT_EQ(stream.ReadU32(), 0x01020304u);
}

class FileStreamTest : public testing::Test
{
protected:
    TempDir Dir;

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
    file->CopyTo(copy, -1);
    EXPECT_EQ(copy.GetSize(), 40000u);
    EXPECT_EQ(AllBytes(copy), data);

    // An exact count copies exactly that many, through several buffers.
    file->Seek(100, GStream::SeekStart);
    GStreamBuffer part;
    file->CopyTo(part, 33000);
    EXPECT_EQ(AllBytes(part), std::vector<uint8>(data.begin() + 100, data.begin() + 33100));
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
    EXPECT_EQ(reader->Seek(-2, GStream::SeekEnd), 2u);
    EXPECT_EQ(reader->ReadSome(buffer, 10), 2u);
    EXPECT_GERROR(reader->Seek(-10, GStream::SeekStart), "Seek failed: Invalid argument");

    std::unique_ptr<GFileStream> writer(Open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, false, true));
    EXPECT_GERROR(writer->Read(buffer, 1), "Read failed: File is not open for reading.");
    writer->BeginWriteChunk(TagTest);
    writer->Write("abc", 3);
    writer->EndWriteChunk();
    writer.reset();
    EXPECT_EQ(ReadWholeFile(Dir / "out.bin"), std::string("TEST\x03\0\0\0abc", 11));
}

TEST_F(FileStreamTest, ArchiveStreamStaysInsideItsWindow)
{
    WriteWholeFile(Dir / "pack.bin", "HEADERmember-bytesTRAILER");
    const int fd = ::open((Dir / "pack.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    GArchiveStream member(fd, 6, 12);
    EXPECT_EQ(member.GetHandle(), fd);
    EXPECT_EQ(ReadRest(member), Bytes("member-bytes"));

    EXPECT_EQ(member.Seek(-5, GStream::SeekEnd), 7u);
    uint8 buffer[20];
    EXPECT_GERROR(member.Read(buffer, 6), "Read failed: Expected 6 bytes, read 5.");
    EXPECT_EQ(member.Seek(2, GStream::SeekStart), 2u);
    EXPECT_EQ(member.Seek(3, GStream::SeekCurrent), 5u);
    member.Read(buffer, 2);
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
