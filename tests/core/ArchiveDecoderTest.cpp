// The block decompressor: hand-made bit streams for the worked cases of the
// format, and round trips through the archive writer's encoder.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/base/Memory.h"
#include "core/io/Archive.h"
#include "core/io/Bitstream.h"
#include "core/io/Decompress.h"
#include "core/io/Huffman.h"
#include "core/io/Stream.h"
#include "IoTestSupport.h"
#include "tools/pack/PackWriter.h"

namespace
{
constexpr uint8 CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

std::unique_ptr<GStreamBuffer2> StreamOf(const std::vector<uint8>& bytes)
{
    void* block = GAlloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    return std::make_unique<GStreamBuffer2>(block, uint32(bytes.size()));
}

std::vector<uint8> Decompress(const std::vector<uint8>& packed, int size)
{
    std::unique_ptr<GStreamBuffer2> stream = StreamOf(packed);
    uint8* block = GDecompress(stream.get(), size);
    std::vector<uint8> out(block, block + size);
    GFree(block);
    return out;
}

// Writes the header of a block and its code-length code: lengths[s] for
// each code-length symbol s (0..18), stored in the format's order.
void WriteCodeLengthCode(GPackBitWriter& bits, const int (&lengths)[19])
{
    int stored = 19;
    while (stored > 4 && lengths[CodeLengthOrder[stored - 1]] == 0)
        --stored;
    bits.Write(uint32(stored - 4), 4);
    for (int i = 0; i < stored; ++i)
    {
        const int length = lengths[CodeLengthOrder[i]];
        if (length >= 8)
        {
            bits.Write(uint32(length - 7), 3);
            bits.Write(1, 1);
        }
        else
        {
            bits.Write(uint32(length), 3);
            if (length >= 1 && length <= 3)
                bits.Write(0, 1);
        }
    }
}

// A block of `count` symbols whose literal/length code gives length 1 to
// the symbols a and b (a < b: codes 0 and 1) and whose distance code gives
// length 1 to distance symbol d (code 0). The code lengths are sent with
// only the code-length symbols 1 (code 0) and 18 (code 1).
void WriteTwoSymbolBlock(GPackBitWriter& bits, int count, int a, int b, int d)
{
    bits.Write(0, 1);
    bits.Write(uint32(count), 14);
    int codeLengths[19] = {};
    codeLengths[1] = 1;
    codeLengths[18] = 1;
    WriteCodeLengthCode(bits, codeLengths);

    std::vector<int> ones = {a, b, 285 + d};
    int position = 0;
    auto zeros = [&](int n) {
        while (n > 0)
        {
            const int take = n > 138 ? 138 : n;
            ASSERT_GE(take, 11) << "test layout needs zero runs of 11 or more";
            bits.Write(1, 1);  // symbol 18
            bits.Write(uint32(take - 11), 7);
            n -= take;
        }
    };
    for (int one : ones)
    {
        zeros(one - position);
        bits.Write(0, 1);  // symbol 1
        position = one + 1;
    }
    zeros(317 - position);
}
}  // namespace

TEST(DecoderTest, LiteralThenLengthTenDistanceOneGivesElevenCopies)
{
    GPackBitWriter bits;
    // Literal 0x41 is symbol 65; length 10 is symbol 263 (base 7, no extra
    // bits); distance 1 is distance symbol 0.
    WriteTwoSymbolBlock(bits, 2, 0x41, 263, 0);
    bits.Write(0, 1);  // 65
    bits.Write(1, 1);  // 263
    bits.Write(0, 1);  // distance symbol 0
    EXPECT_EQ(Decompress(bits.Finish(), 11), std::vector<uint8>(11, 0x41));
}

TEST(DecoderTest, Symbol284CopiesTwoHundredFiftyNineBytes)
{
    GPackBitWriter bits;
    WriteTwoSymbolBlock(bits, 2, 'x', 284, 0);
    bits.Write(0, 1);  // 'x'
    bits.Write(1, 1);  // 284: length 259, no extra bits
    bits.Write(0, 1);  // distance 1
    EXPECT_EQ(Decompress(bits.Finish(), 260), std::vector<uint8>(260, 'x'));

    // 260 bytes into a block of 200: refused, nothing written past it.
    GPackBitWriter again;
    WriteTwoSymbolBlock(again, 2, 'x', 284, 0);
    again.Write(0b010, 3);
    EXPECT_GERROR(Decompress(again.Finish(), 200), "Decompression failed: more data than expected");
}

TEST(DecoderTest, DistanceSymbol31ReachesBack65536Bytes)
{
    // 65,536 literals over four full blocks, then one block with a copy of
    // 259 bytes from 65,536 back (distance symbol 31, extra 16,383).
    const std::vector<uint8> data = SampleData(65536, 7);
    std::vector<GPackSymbol> symbols;
    for (uint8 byte : data)
    {
        GPackSymbol literal;
        literal.Literal = byte;
        symbols.push_back(literal);
    }
    GPackBitWriter bits;
    for (int block = 0; block < 4; ++block)
        GPackWriteBlock(bits, symbols.data() + block * 16384, 16384);
    const size_t copyStart = bits.BitCount();
    GPackSymbol copy;
    copy.Length = 259;
    copy.Distance = 65536;
    GPackWriteBlock(bits, &copy, 1);
    const std::vector<uint8> packed = bits.Finish();

    std::vector<uint8> expected = data;
    expected.insert(expected.end(), data.begin(), data.begin() + 259);
    EXPECT_EQ(Decompress(packed, int(expected.size())), expected);

    // The full blocks start with a 1 bit; the last block with 0 and count 1.
    EXPECT_EQ(packed[0] & 0x80, 0x80);
    auto bitAt = [&](size_t i) { return (packed[i / 8] >> (7 - i % 8)) & 1; };
    EXPECT_EQ(bitAt(copyStart), 0);
    uint32 count = 0;
    for (size_t i = 1; i <= 14; ++i)
        count = count << 1 | uint32(bitAt(copyStart + i));
    EXPECT_EQ(count, 1u);

    // One byte less of history: the same copy reaches before the start.
    std::vector<GPackSymbol> shorter(symbols.begin(), symbols.end() - 1);
    GPackBitWriter bad;
    GPackWriteBlock(bad, shorter.data(), int(shorter.size() > 16384 ? 16384 : shorter.size()));
    for (size_t start = 16384; start < shorter.size(); start += 16384)
        GPackWriteBlock(bad, shorter.data() + start, int(std::min<size_t>(16384, shorter.size() - start)));
    GPackWriteBlock(bad, &copy, 1);
    EXPECT_GERROR(Decompress(bad.Finish(), 65535 + 259), "Decompression failed: distance reaches before the start");
}

TEST(DecoderTest, RepeatCodeSixteenRepeatsTheLastLiteralLength)
{
    // Literal/length lengths 5, then 17 (three zeros), then 16 (three
    // repeats): symbols 0, 4, 5 and 6 have length 5 (codes 00000, 00001,
    // 00010, 00011). Had the 16 repeated the zeros, symbol 4 would have no
    // code at all.
    GPackBitWriter bits;
    bits.Write(0, 1);
    bits.Write(4, 14);
    // Code-length code: 5 → code 00, 16 → 01, 17 → 10, 18 → 11.
    int codeLengths[19] = {};
    codeLengths[5] = 2;
    codeLengths[16] = 2;
    codeLengths[17] = 2;
    codeLengths[18] = 2;
    WriteCodeLengthCode(bits, codeLengths);
    bits.Write(0b00, 2);                    // 5
    bits.Write(0b10, 2), bits.Write(0, 3);  // 17: three zeros
    bits.Write(0b01, 2), bits.Write(0, 2);  // 16: three times 5
    int filled = 7;
    while (filled < 317)
    {
        const int take = 317 - filled > 138 ? 138 : 317 - filled;
        bits.Write(0b11, 2), bits.Write(uint32(take - 11), 7);  // 18
        filled += take;
    }
    for (uint32 code : {1u, 2u, 3u, 0u})
        bits.Write(code, 5);
    EXPECT_EQ(Decompress(bits.Finish(), 4), (std::vector<uint8>{4, 5, 6, 0}));
}

TEST(DecoderTest, EmptyBlocksAreSkippedAndFullBlocksHold16384Symbols)
{
    const std::vector<uint8> data = SampleData(16384 + 10, 3);
    std::vector<GPackSymbol> symbols;
    for (uint8 byte : data)
    {
        GPackSymbol literal;
        literal.Literal = byte;
        symbols.push_back(literal);
    }
    GPackBitWriter bits;
    GPackWriteBlock(bits, nullptr, 0);
    GPackWriteBlock(bits, symbols.data(), 16384);
    GPackWriteBlock(bits, nullptr, 0);
    GPackWriteBlock(bits, nullptr, 0);
    GPackWriteBlock(bits, symbols.data() + 16384, 10);
    const std::vector<uint8> packed = bits.Finish();
    EXPECT_EQ(packed[0] >> 1, 0);  // count 0: fifteen zero bits
    EXPECT_EQ(Decompress(packed, int(data.size())), data);
}

namespace
{
// A bit writer of the test's own, so the layout below does not depend on
// the archive writer it checks.
struct GHandBits
{
    std::vector<uint8> Bytes;
    size_t Count = 0;

    void Put(uint32 value, int n)
    {
        for (int i = n - 1; i >= 0; --i, ++Count)
        {
            if (Count % 8 == 0)
                Bytes.push_back(0);
            Bytes.back() |= uint8(((value >> i) & 1) << (7 - Count % 8));
        }
    }

    // A block header and tables in which every literal has length 8 (its
    // code is the byte itself) and nothing else has a code. The code-length
    // code gives symbol 8 the code 0 and symbol 18 the code 1.
    void LiteralTables(int count)
    {
        Put(0, 1);
        Put(uint32(count), 14);
        Put(15, 4);  // all 19 code-length lengths
        for (int symbol : CodeLengthOrder)
        {
            if (symbol == 8 || symbol == 18)
                Put(1, 3), Put(0, 1);  // length 1
            else
                Put(0, 3);
        }
        for (int i = 0; i < 256; ++i)
            Put(0, 1);                      // 8
        Put(1, 1), Put(61 - 11, 7);         // 18: 61 zeros
    }

    void Literals(const std::vector<uint8>& bytes)
    {
        LiteralTables(int(bytes.size()));
        for (uint8 byte : bytes)
            Put(byte, 8);
    }
};

void PutLittle32(std::vector<uint8>& out, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8(value >> (8 * i)));
}
}  // namespace

TEST(DecoderTest, EmptyBlocksCarryTheirTables)
{
    // A member stream: an empty block with full tables, the text, another
    // empty block, and a last empty block past the end that is never read.
    const std::vector<uint8> text = Bytes("Empty blocks carry code tables.");
    GHandBits member;
    member.LiteralTables(0);
    member.Literals(std::vector<uint8>(text.begin(), text.begin() + 10));
    member.LiteralTables(0);
    member.Literals(std::vector<uint8>(text.begin() + 10, text.end()));

    // The archive: header, the member, then its directory (one node), packed
    // with an empty block between two halves.
    std::vector<uint8> directory = {0, 5, 'a', '.', 't', 'x', 't'};
    PutLittle32(directory, 28);
    PutLittle32(directory, 0);
    PutLittle32(directory, uint32(member.Bytes.size()));
    PutLittle32(directory, uint32(text.size()));
    directory.push_back(0);
    PutLittle32(directory, 0);
    GHandBits packedDirectory;
    packedDirectory.Literals(std::vector<uint8>(directory.begin(), directory.begin() + 9));
    packedDirectory.LiteralTables(0);
    packedDirectory.Literals(std::vector<uint8>(directory.begin() + 9, directory.end()));

    std::vector<uint8> archive;
    for (uint32 word : {0x1B1A4669u, 0x0AE90A0Du, 0u, GPackHeader::PackTag, uint32(28 + member.Bytes.size()),
                        uint32(directory.size()), uint32(packedDirectory.Bytes.size())})
        PutLittle32(archive, word);
    archive.insert(archive.end(), member.Bytes.begin(), member.Bytes.end());
    archive.insert(archive.end(), packedDirectory.Bytes.begin(), packedDirectory.Bytes.end());

    GPackHeader header;
    ASSERT_TRUE(header.Parse(archive.data()));
    const std::vector<uint8> unpacked =
        Decompress(std::vector<uint8>(archive.begin() + header.DirectoryOffset, archive.end()),
                   int(header.DirectoryUnpackedSize));
    EXPECT_EQ(unpacked, directory);
    GPackMember found;
    ASSERT_TRUE(GArchiveDirectory(unpacked.data(), uint32(unpacked.size())).Lookup("A.TXT", found));
    ASSERT_EQ(found.Offset, 28u);
    const std::vector<uint8> stored(archive.begin() + 28, archive.begin() + 28 + found.StoredSize);
    EXPECT_EQ(Decompress(stored, found.UnpackedSize), text);

    // The writer's empty block is the same layout: count 0, then tables in
    // which only code-length symbol 18 has a code (0), giving 138 + 138 + 41
    // zero lengths.
    GHandBits expected;
    expected.Put(0, 15);
    expected.Put(0, 4);
    expected.Put(0, 3), expected.Put(0, 3), expected.Put(1, 3), expected.Put(0, 1), expected.Put(0, 3);
    expected.Put(0, 1), expected.Put(127, 7);
    expected.Put(0, 1), expected.Put(127, 7);
    expected.Put(0, 1), expected.Put(41 - 11, 7);
    GPackBitWriter written;
    GPackWriteBlock(written, nullptr, 0);
    EXPECT_EQ(written.BitCount(), expected.Count);
    EXPECT_EQ(written.Finish(), expected.Bytes);
}

TEST(DecoderTest, CorruptDataIsAThrownError)
{
    // A code-length code with no codes: the first length cannot decode.
    GPackBitWriter noCode;
    noCode.Write(0, 1);
    noCode.Write(1, 14);
    noCode.Write(0, 4);
    noCode.Write(0, 12);
    EXPECT_GERROR(Decompress(noCode.Finish(), 1), "Invalid huffman code");

    // A literal code that leaves some 16-bit patterns without a symbol.
    GPackBitWriter gap;
    WriteTwoSymbolBlock(gap, 2, 'a', 'b', 0);
    gap.Write(0, 1);
    gap.Write(0, 1);
    std::vector<uint8> fine = gap.Finish();
    EXPECT_EQ(Decompress(fine, 2), Bytes("aa"));

    // Data cut short: the reader would have to invent bits.
    const std::vector<uint8> data = SampleData(5000, 4);
    std::vector<uint8> packed = GPackCompress(data.data(), data.size());
    ASSERT_EQ(Decompress(packed, 5000), data);
    packed.resize(packed.size() / 2);
    EXPECT_GERROR(Decompress(packed, 5000), "Decompression failed: unexpected end of data");

    // A size the data cannot possibly hold is refused before allocating.
    EXPECT_GERROR(Decompress(Bytes("ab"), 0x7FFFFFFF), "Decompression failed: size does not fit the data");
}

TEST(DecoderTest, ZeroSizeReturnsAnEmptyBlockWithoutReading)
{
    std::unique_ptr<GStreamBuffer2> stream = StreamOf(Bytes("whatever"));
    uint8* block = GDecompress(stream.get(), 0);
    EXPECT_NE(block, nullptr);
    GFree(block);
    EXPECT_EQ(stream->Seek(0, GStream::SeekCurrent), 0u);
}

TEST(DecoderTest, RoundTripsThroughTheEncoder)
{
    struct GCase
    {
        size_t Size;
        int Kind;  // 0 text-like, 1 random, 2 one byte repeated
    };
    const GCase cases[] = {{1, 1}, {2, 0}, {3, 2}, {258, 2}, {259, 2}, {260, 2}, {4096, 1},
                           {70000, 0}, {70000, 1}, {200000, 2}, {300000, 0}};
    for (const GCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.Size << " kind " << c.Kind);
        std::vector<uint8> data;
        if (c.Kind == 0)
            data = SampleData(c.Size, uint32(c.Size));
        else if (c.Kind == 1)
        {
            uint32 state = uint32(c.Size);
            for (size_t i = 0; i < c.Size; ++i)
            {
                state = state * 1103515245u + 12345u;
                data.push_back(uint8(state >> 23));
            }
        }
        else
            data.assign(c.Size, 0xAB);
        const std::vector<uint8> packed = GPackCompress(data.data(), data.size());
        if (c.Kind != 1 && c.Size > 1000)
        {
            EXPECT_LT(packed.size(), data.size() / 2);
        }
        EXPECT_EQ(Decompress(packed, int(data.size())), data);
    }
}

TEST(HuffmanTest, CanonicalCodesAsInRfc1951)
{
    // The example of RFC 1951 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) give
    // F=00, A=010 ... E=110, G=1110, H=1111.
    const uint8 lengths[8] = {3, 3, 3, 3, 3, 2, 4, 4};
    GHuffmanDecoder decoder;
    decoder.Build(8, lengths);
    const std::vector<uint32> codes = GPackCanonicalCodes(std::vector<uint8>(lengths, lengths + 8));
    EXPECT_EQ(codes, (std::vector<uint32>{2, 3, 4, 5, 6, 0, 14, 15}));

    GPackBitWriter bits;
    const int message[] = {5, 0, 7, 6, 4, 1};
    for (int symbol : message)
        bits.Write(codes[size_t(symbol)], lengths[symbol]);
    std::unique_ptr<GStreamBuffer2> stream = StreamOf(bits.Finish());
    GInputBitstream reader;
    reader.Open(stream.get());
    for (int symbol : message)
        EXPECT_EQ(decoder.DecodeCodeword(reader), symbol);
    reader.Close();
}

TEST(HuffmanTest, LongCodesAndIncompleteCodes)
{
    // Lengths 1, 2, ..., 14, 15, 15: a complete code whose longest words
    // are past the 10-bit table.
    std::vector<uint8> lengths;
    for (int length = 1; length <= 15; ++length)
        lengths.push_back(uint8(length));
    lengths.push_back(15);
    GHuffmanDecoder decoder;
    decoder.Build(int(lengths.size()), lengths.data());
    const std::vector<uint32> codes = GPackCanonicalCodes(lengths);
    GPackBitWriter bits;
    std::vector<int> message;
    for (int symbol = int(lengths.size()) - 1; symbol >= 0; --symbol)
        message.push_back(symbol);
    message.push_back(0);
    message.push_back(15);
    for (int symbol : message)
        bits.Write(codes[size_t(symbol)], lengths[size_t(symbol)]);
    std::unique_ptr<GStreamBuffer2> stream = StreamOf(bits.Finish());
    GInputBitstream reader;
    reader.Open(stream.get());
    for (int symbol : message)
        EXPECT_EQ(decoder.DecodeCodeword(reader), symbol);

    // One symbol of length 1: the word 0 decodes, a 1 is no code.
    const uint8 single[3] = {0, 1, 0};
    GHuffmanDecoder one;
    one.Build(3, single);
    std::unique_ptr<GStreamBuffer2> bitsOf = StreamOf({0x40});
    reader.Open(bitsOf.get());
    EXPECT_EQ(one.DecodeCodeword(reader), 1);
    EXPECT_GERROR(one.DecodeCodeword(reader), "Invalid huffman code");
    reader.Close();
}

TEST(BitstreamTest, ReadsMostSignificantBitFirstAndPadsPeeks)
{
    std::unique_ptr<GStreamBuffer2> stream = StreamOf({0xA5, 0x3C});
    GInputBitstream bits;
    bits.Open(stream.get());
    EXPECT_EQ(bits.PeekBits16(), 0xA53Cu);
    EXPECT_EQ(bits.ReadBits(3), 0b101u);
    EXPECT_EQ(bits.ReadBits(6), 0b001010u);
    EXPECT_EQ(bits.PeekBits16(), 0b0111100u << 9);  // zero bits past the end
    EXPECT_EQ(bits.ReadBits(7), 0b0111100u);
    EXPECT_GERROR(bits.ReadBits(1), "Decompression failed: unexpected end of data");
    bits.Close();
}
