// The table-driven block decoder against a plain one written here from the
// format's rules: the canonical limit search one length at a time, one bit
// at a time, one byte per copied byte. Both must give the same bytes for
// every file of the sample corpus, and the same bytes or the same error for
// damaged streams; the decoding tables must give the search's symbol for
// every 16-bit peek, whatever the code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Error.h"
#include "core/base/Memory.h"
#include "core/io/BlockFormat.h"
#include "core/io/Decompress.h"
#include "core/io/Huffman.h"
#include "core/io/Stream.h"
#include "IoTestSupport.h"
#include "tools/pack/PackCorpus.h"
#include "tools/pack/PackWriter.h"

namespace
{
using namespace GBlockFormat;

// The limit search as the format states it: the smallest length L with
// peek < limit[L], else no code. Result: symbol | length << 16, or -1.
struct GReferenceCode
{
    // Limits are aligned to the top of a 16-bit peek and are exclusive. A code that fills its
    // space ends at 0x10000, which is why the entries are wider than 16 bits.
    uint32 Limit[16] = {};
    // Added to a code's value, this gives its index in Sorted. It is negative when the first code
    // of a length is larger than the number of shorter codes.
    int32 Offset[16] = {};
    std::vector<int> Sorted;

    GReferenceCode(int count, const uint8* lengths)
    {
        int lengthCount[16] = {};
        for (int s = 0; s < count; ++s)
            ++lengthCount[lengths[s]];
        lengthCount[0] = 0;
        // Sorted by length, then by symbol; symbols of length 0 are left out. Lengths 3, 3, 3, 3,
        // 3, 2, 4, 4 give 5, 0, 1, 2, 3, 4, 6, 7.
        for (int length = 1; length <= 15; ++length)
            for (int s = 0; s < count; ++s)
                if (lengths[s] == length)
                    Sorted.push_back(s);
        uint32 code = 0;
        int start = 0;
        for (int length = 1; length <= 15; ++length)
        {
            // The first code of a length follows the last shorter code, with a 0 bit appended. For
            // the lengths above, length 2 starts at 0 (limit 0x4000, offset 0), length 3 at 2
            // (limit 0xE000, offset -1) and length 4 at 14 (limit 0x10000, offset -8).
            code = length == 1 ? 0 : (code + uint32(lengthCount[length - 1])) << 1;
            Limit[length] = (code + uint32(lengthCount[length])) << (16 - length);
            Offset[length] = start - int32(code);
            start += lengthCount[length];
        }
    }

    int64_t Decode(uint32 peek) const
    {
        // A length without codes has the same limit as the length before it, so it can never match
        // and needs no special case.
        for (int length = 1; length <= 15; ++length)
            if (peek < Limit[length])
            {
                // With the lengths above, peek 0xA000 is not below 0x4000 but is below 0xE000. Its
                // top three bits are 5, the index is 5 - 1 = 4, and Sorted[4] is symbol 3. The
                // result is 0x30003.
                const int32 index = int32(peek >> (16 - length)) + Offset[length];
                if (index < 0 || index >= int32(Sorted.size()))
                    return -1;
                return Sorted[size_t(index)] | int64_t(length) << 16;
            }
        // Reached by peeks above the last limit of an incomplete code, and by every peek when
        // there are no codes.
        return -1;
    }
};

// The decoder of the format, bit by bit. Throws the decoder's texts.
struct GReferenceDecoder
{
    // Held by reference, so the bytes must outlive the decoder.
    const std::vector<uint8>& In;
    size_t Bit = 0;

    explicit GReferenceDecoder(const std::vector<uint8>& in) : In(in) {}

    // Bit 0 is the top bit of byte 0. Past the end the bits read as zero, so a short code in the
    // last byte can still be peeked; Skip is what refuses to consume bits that do not exist.
    uint32 BitAt(size_t i) const { return i / 8 < In.size() ? (In[i / 8] >> (7 - i % 8)) & 1 : 0; }
    uint32 Peek16() const
    {
        uint32 value = 0;
        for (size_t i = 0; i < 16; ++i)
            value = value << 1 | BitAt(Bit + i);
        return value;
    }
    void Skip(int n)
    {
        // Ending exactly on the last bit is allowed. The check comes before the move, so Bit never
        // passes the end.
        if (Bit + size_t(n) > In.size() * 8)
            throw GError("Decompression failed: unexpected end of data");
        Bit += size_t(n);
    }
    // Takes n from 0 to 16, because the value is cut from the top of one 16-bit peek.
    uint32 Read(int n)
    {
        if (n == 0)
            return 0;
        const uint32 value = Peek16() >> (16 - n);
        Skip(n);
        return value;
    }
    int Decode(const GReferenceCode& code)
    {
        // The search runs on the padded peek before the end check. An unmatched pattern near the
        // end is therefore an invalid code, while a match that needs padding bits is an unexpected
        // end. The tests compare these texts.
        const int64_t found = code.Decode(Peek16());
        if (found < 0)
            throw GError("Invalid huffman code");
        Skip(int(found >> 16));
        return int(found & 0xFFFF);
    }

    std::vector<uint8> Run(int size)
    {
        if (size > 0 && uint64(size) > GMaxUnpackedSize(In.size()))
            throw GError("Decompression failed: size does not fit the data");
        std::vector<uint8> out;
        const size_t want = size > 0 ? size_t(size) : 0;
        // Blocks are read only until the size is reached, so anything after that is ignored. An
        // empty block adds no output but uses up bits, so even a damaged stream runs into the end
        // of the data.
        while (out.size() < want)
        {
            // A 1 bit means a full block. The 14-bit count stops at 16383, so a full block could
            // not be written that way.
            int symbols = 16384;
            if (Read(1) == 0)
                symbols = int(Read(14));
            uint8 codeLengthLengths[19] = {};
            // Gives 4 to 19, so the order table is never overrun. Lengths not stored stay zero.
            const int stored = int(Read(4)) + 4;
            for (int i = 0; i < stored; ++i)
            {
                uint32 value = Read(3);
                // Values 1 to 3 carry one more bit that adds 7: a 3 stays 3 or becomes 10. The
                // others stand for themselves, so the range is 0 to 10.
                if (value >= 1 && value <= 3)
                    value += 7 * Read(1);
                codeLengthLengths[CodeLengthOrder[i]] = uint8(value);
            }
            const GReferenceCode codeLengthCode(19, codeLengthLengths);
            std::vector<uint8> lengths;
            // Only symbols below 16 change this; zero runs leave it alone. A repeat at the very
            // start repeats zero.
            uint8 previous = 0;
            // The 285 literal/length lengths and 32 distance lengths form one sequence, and a run
            // may cross from one to the other. The last run may also pass 317; the surplus entries
            // are never used.
            while (lengths.size() < 317)
            {
                const int symbol = Decode(codeLengthCode);
                if (symbol < 16)
                    lengths.push_back(previous = uint8(symbol));
                else if (symbol == 16)
                    lengths.insert(lengths.end(), 3 + Read(2), previous);
                else if (symbol == 17)
                    lengths.insert(lengths.end(), 3 + Read(3), 0);
                else
                    lengths.insert(lengths.end(), 11 + Read(7), 0);
            }
            // Either code may be empty. That is an error only once a symbol is decoded with it, so
            // empty blocks and blocks of literals alone pass.
            const GReferenceCode literalCode(285, lengths.data());
            const GReferenceCode distanceCode(32, lengths.data() + 285);
            for (int n = 0; n < symbols; ++n)
            {
                const int symbol = Decode(literalCode);
                if (symbol < 256)
                {
                    // All symbols of a block are decoded even when the output is full, so a
                    // surplus literal is an error and not ignored.
                    if (out.size() == want)
                        throw GError("Decompression failed: more data than expected");
                    out.push_back(uint8(symbol));
                    continue;
                }
                // The length's extra bits come before the distance code, so these reads must keep
                // their order.
                const size_t length = LengthBase[symbol - 256] + 3 + Read(LengthExtra[symbol - 256]);
                const int d = Decode(distanceCode);
                const size_t distance = DistanceBase[d] + 1 + Read(DistanceExtra[d]);
                // Distance is checked before length: a copy that breaks both rules reports the
                // distance.
                if (distance > out.size())
                    throw GError("Decompression failed: distance reaches before the start");
                // The output never exceeds the wanted size, so this subtraction cannot wrap.
                if (length > want - out.size())
                    throw GError("Decompression failed: more data than expected");
                // The source moves forward with the growing output, so a copy longer than its
                // distance reads bytes it has just written: after one 'A', distance 1 and length
                // 10 give eleven.
                for (size_t i = 0; i < length; ++i)
                    out.push_back(out[out.size() - distance]);
            }
        }
        return out;
    }
};

// A read-only stream that hands out at most Chunk bytes per ReadSome, so
// the decoder's buffer refills land anywhere in the data.
class GTrickleStream : public GStream
{
public:
    GTrickleStream(const std::vector<uint8>& bytes, uint32 chunk) : Bytes(bytes), Chunk(chunk) {}

    // Makes a single ReadSome call, so asking for more than Chunk bytes throws even when the data
    // is there.
    void Read(void* buffer, uint32 count) override
    {
        if (ReadSome(buffer, count) != count)
            throw GError("Read failed");
    }
    uint32 ReadSome(void* buffer, uint32 count) override
    {
        // Returns 0 at the end. Position never exceeds the size, so the remainder cannot wrap.
        const uint32 take = std::min<uint32>({count, Chunk, uint32(Bytes.size() - Position)});
        std::memcpy(buffer, Bytes.data() + Position, take);
        Position += take;
        return take;
    }
    void Write(const void*, uint32) override { throw GError("read only"); }
    uint64 Seek(int64 offset, int origin) override
    {
        const int64 base = origin == SeekStart ? 0 : origin == SeekCurrent ? int64(Position) : int64(Bytes.size());
        // Clamping keeps Position within the data, which ReadSome relies on.
        Position = size_t(std::clamp<int64>(base + offset, 0, int64(Bytes.size())));
        return Position;
    }

private:
    // Not copied: the vector must outlive the stream.
    const std::vector<uint8>& Bytes;
    uint32 Chunk;
    size_t Position = 0;
};

// Our decoder's bytes, or its error text after "error: ".
std::string Ours(const std::vector<uint8>& packed, int size, uint32 chunk = 4096)
{
    GTrickleStream stream(packed, chunk);
    try
    {
        uint8* block = GDecompress(&stream, size);
        // The length is passed explicitly because the bytes may include zeros. The block belongs
        // to the caller and is freed once copied.
        std::string out(reinterpret_cast<const char*>(block), size > 0 ? size_t(size) : 0);
        GFree(block);
        return out;
    }
    catch (const GError& error)
    {
        return std::string("error: ") + error.What();
    }
}

std::string Reference(const std::vector<uint8>& packed, int size)
{
    try
    {
        const std::vector<uint8> out = GReferenceDecoder(packed).Run(size);
        return std::string(out.begin(), out.end());
    }
    catch (const GError& error)
    {
        return std::string("error: ") + error.What();
    }
}
}  // namespace

TEST(DecoderReferenceTest, TablesGiveTheLimitSearchSymbolForEveryPeek)
{
    // Complete codes, incomplete ones, over-full ones, long codes, a single
    // code and no code at all.
    std::vector<std::vector<uint8>> codes;
    codes.push_back({});
    codes.push_back({0, 1, 0});
    codes.push_back({3, 3, 3, 3, 3, 2, 4, 4});
    // Lengths 1 to 15 plus a second 15 fill the code space exactly.
    std::vector<uint8> staircase;
    for (int length = 1; length <= 15; ++length)
        staircase.push_back(uint8(length));
    staircase.push_back(15);
    codes.push_back(staircase);
    codes.push_back(std::vector<uint8>(285, 9));   // over-full
    codes.push_back(std::vector<uint8>(32, 15));   // incomplete, long only
    // A fixed seed makes the codes the same on every run.
    uint32 state = 99;
    for (int i = 0; i < 60; ++i)
    {
        std::vector<uint8> lengths(i % 2 == 0 ? 285 : 32);
        // The longest length cycles through 1 to 15. As 15 is odd, each value meets both alphabet
        // sizes. Small values crowd many symbols into few codes.
        const uint32 top = 1 + uint32(i) % 15;
        for (uint8& length : lengths)
        {
            state = state * 1103515245u + 12345u;
            length = (state >> 16) % 3 == 0 ? 0 : uint8(1 + (state >> 20) % top);
        }
        codes.push_back(lengths);
    }
    for (const GPackCorpusFile& data : GPackMakeCorpus(64))
    {
        // Real codes, as the writer builds them for the start of each file.
        std::vector<uint32> frequency(285, 0);
        for (size_t i = 0; i < std::min<size_t>(data.Data.size(), 20000); ++i)
            ++frequency[data.Data[i]];
        // Adds one length symbol from 256 to 284, so even an empty file has a symbol to code. A
        // size of 100 picks 256 + 13 = 269.
        frequency[256 + data.Data.size() % 29] = 1;
        codes.push_back(GPackBuildLengths(frequency, 15));
    }

    for (size_t c = 0; c < codes.size(); ++c)
    {
        const std::vector<uint8>& lengths = codes[c];
        const GReferenceCode reference(int(lengths.size()), lengths.data());
        GHuffmanDecoder decoder;
        decoder.Build(int(lengths.size()), lengths.data());
        int mismatches = 0;
        for (uint32 peek = 0; peek < 0x10000; ++peek)
        {
            const int64_t expected = reference.Decode(peek);
            // Stays -1 when Lookup throws, matching the reference's result for no code.
            int64_t got = -1;
            try
            {
                const uint32 entry = decoder.Lookup(peek);
                // The table entry has the symbol in its upper half and the length in the low bits;
                // this swaps them into the reference's layout.
                got = int64_t(entry >> 16) | int64_t(entry & GHuffmanDecoder::EntryLengthMask) << 16;
            }
            catch (const GError& error)
            {
                EXPECT_STREQ(error.What(), "Invalid huffman code");
            }
            // Reports at most three mismatches per code, since one bad table could fail for
            // thousands of peeks.
            if (got != expected && ++mismatches <= 3)
                ADD_FAILURE() << "code " << c << " peek " << peek << ": " << got << " instead of " << expected;
        }
    }
}

TEST(DecoderReferenceTest, CorpusFilesRoundTripWhateverTheStreamHandsOut)
{
    for (const GPackCorpusFile& file : GPackMakeCorpus(16))
    {
        SCOPED_TRACE(file.Name);
        const std::vector<uint8> packed = GPackCompress(file.Data.data(), file.Data.size());
        const std::string expected(file.Data.begin(), file.Data.end());
        EXPECT_EQ(Ours(packed, int(file.Data.size())), expected);
        // Odd read sizes move every refill of the buffer.
        for (uint32 chunk : {1u, 7u, 4095u})
            EXPECT_EQ(Ours(packed, int(file.Data.size()), chunk), expected) << "chunk " << chunk;
    }
}

TEST(DecoderReferenceTest, DamagedStreamsGiveTheSameBytesOrTheSameError)
{
    // Bit flips, cut streams and wrong sizes over the small corpus: every
    // check (invalid codes, data ending early, copies before the start,
    // output past the size) fires exactly where the plain decoder's does.
    uint32 state = 7;
    auto next = [&](uint32 n) {
        // The low bits of such a generator repeat quickly, so they are dropped. n must not be
        // zero.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    int errors = 0, total = 0;
    for (const GPackCorpusFile& file : GPackMakeCorpus(128))
    {
        SCOPED_TRACE(file.Name);
        const std::vector<uint8> packed = GPackCompress(file.Data.data(), file.Data.size());
        const int size = int(file.Data.size());
        // The plain decoder must first be right on undamaged data, or its answers below would
        // prove nothing.
        ASSERT_EQ(Reference(packed, size), std::string(file.Data.begin(), file.Data.end()));
        for (int trial = 0; trial < 40; ++trial)
        {
            std::vector<uint8> damaged = packed;
            int want = size;
            switch (trial % 4)
            {
            case 0:
            case 1:
                // One to three flips; two may hit the same bit and cancel out.
                for (uint32 flips = 1 + next(3); flips > 0; --flips)
                    damaged[next(uint32(damaged.size()))] ^= uint8(1 << next(8));
                break;
            case 2:
                // The new size is below the old one, so at least one byte is lost.
                damaged.resize(next(uint32(damaged.size())));
                break;
            default:
                // Shifts the size by -300 to +299. For a small file the result can be zero or
                // negative, which the reference treats as no output.
                want = size + int(next(600)) - 300;
                break;
            }
            const std::string expected = Reference(damaged, want);
            errors += expected.rfind("error: ", 0) == 0 ? 1 : 0;
            ++total;
            EXPECT_EQ(Ours(damaged, want), expected) << "trial " << trial;
            EXPECT_EQ(Ours(damaged, want, 13), expected) << "trial " << trial << ", 13-byte reads";
        }
    }
    // The damage must reach the error paths, not only harmless bits.
    EXPECT_GT(errors, total / 2);
}

TEST(DecoderReferenceTest, CopiesOfEveryShortDistanceAndLength)
{
    // Each copy follows fresh literals and is followed by enough literals
    // that the word copies of the inner loop run; the same symbols at the
    // end of the output go through the careful loop.
    std::vector<GPackSymbol> symbols;
    std::string expected;
    auto literal = [&](uint8 byte) {
        GPackSymbol symbol;
        symbol.Literal = byte;
        symbols.push_back(symbol);
        expected += char(byte);
    };
    auto copy = [&](uint32 distance, uint16 length) {
        GPackSymbol symbol;
        symbol.Length = length;
        symbol.Distance = distance;
        symbols.push_back(symbol);
        for (uint16 i = 0; i < length; ++i)
            expected += expected[expected.size() - distance];
    };
    // Wraps at 256. The step of 37 is odd, so the up to 40 literals before a copy all differ and a
    // wrong distance shows in the bytes.
    uint8 next = 1;
    for (int pass = 0; pass < 2; ++pass)
        for (uint32 distance = 1; distance <= 40; ++distance)
            for (uint16 length : {3, 4, 7, 8, 9, 15, 16, 17, 23, 31, 33, 64, 100, 258, 259})
            {
                // Exactly as many literals as the distance, so the copy starts at the first of
                // them.
                for (uint32 i = 0; i < distance; ++i)
                    literal(next += 37);
                copy(distance, length);
                // The second pass leaves these out, so copies lie closer together and the output
                // ends with one.
                if (pass == 0)
                    for (int i = 0; i < 5; ++i)
                        literal(next += 11);
            }
    GPackBitWriter bits;
    // The passes make 28,800 symbols, more than the 16,384 a block can hold, so the last block
    // takes the remainder.
    for (size_t start = 0; start < symbols.size(); start += FullBlockSymbols)
        GPackWriteBlock(bits, symbols.data() + start, int(std::min<size_t>(FullBlockSymbols, symbols.size() - start)));
    const std::vector<uint8> packed = bits.Finish();
    EXPECT_EQ(Ours(packed, int(expected.size())), expected);
    EXPECT_EQ(Ours(packed, int(expected.size()), 5), expected);
    EXPECT_EQ(Reference(packed, int(expected.size())), expected);
}
