#include "core/io/Decompress.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/base/Error.h"
#include "core/base/Memory.h"
#include "core/io/Bitstream.h"
#include "core/io/BlockFormat.h"
#include "core/io/Huffman.h"
#include "core/io/Stream.h"

namespace
{
using namespace GBlockFormat;

// Entry bits of the literal/length and distance tables, above the code
// length: the number of extra bits, and whether the symbol starts a copy.
constexpr int ExtraShift = 6;
constexpr uint32 ExtraMask = 0xF;
constexpr uint32 CopyFlag = 0x400;

// Value of each symbol: a literal's byte, or a copy length's base (3..259)
// or a distance's base (1..49,153), with its extra bits.
struct GSymbolValues
{
    uint32 LiteralLength[LiteralLengthSymbols];
    uint32 Distance[DistanceSymbols];

    constexpr GSymbolValues() : LiteralLength(), Distance()
    {
        for (int s = 0; s < 256; ++s)
            LiteralLength[s] = uint32(s) << 16;
        for (int i = 0; i < 29; ++i)
            LiteralLength[256 + i] =
                uint32(LengthBase[i] + 3) << 16 | uint32(LengthExtra[i]) << ExtraShift | CopyFlag;
        for (int i = 0; i < DistanceSymbols; ++i)
            Distance[i] = (DistanceBase[i] + 1) << 16 | uint32(DistanceExtra[i]) << ExtraShift;
    }
};
constexpr GSymbolValues SymbolValues;

constexpr int MaxCopy = 259;
// Room the inner loop needs at the output's end: the longest copy, plus
// the 15 bytes a word copy may write past it.
constexpr size_t FastOutputRoom = MaxCopy + 16;

// The state of one decompression: the bit reader and the decoding tables
// of the current block (from the program allocator: some 30 KB, too much
// for the stack of every thread).
struct GDecodeState
{
    GInputBitstream Bits;
    GHuffmanDecoder LiteralLength;
    GHuffmanDecoder Distance;
    GHuffmanDecoder CodeLength;
};

void ReadBlockCodes(GDecodeState& state)
{
    GInputBitstream& bits = state.Bits;
    uint8 codeLengthLengths[CodeLengthSymbols] = {};
    const int stored = int(bits.ReadBits(4)) + 4;
    for (int i = 0; i < stored; ++i)
    {
        uint32 value = bits.ReadBits(3);
        if (value >= 1 && value <= 3)
            value += 7 * bits.ReadBits(1);
        codeLengthLengths[CodeLengthOrder[i]] = uint8(value);
    }
    GHuffmanDecoder& codeLengthCode = state.CodeLength;
    codeLengthCode.Build(CodeLengthSymbols, codeLengthLengths);

    constexpr int Total = LiteralLengthSymbols + DistanceSymbols;
    // Room for the longest run that can start at Total - 1; lengths past
    // Total are dropped.
    uint8 lengths[Total + 138] = {};
    int filled = 0;
    uint8 previous = 0;
    while (filled < Total)
    {
        const int symbol = codeLengthCode.DecodeCodeword(bits);
        if (symbol < 16)
        {
            previous = uint8(symbol);
            lengths[filled++] = previous;
        }
        else if (symbol == 16)
        {
            const int repeat = 3 + int(bits.ReadBits(2));
            for (int i = 0; i < repeat; ++i)
                lengths[filled++] = previous;
        }
        else if (symbol == 17)
            filled += 3 + int(bits.ReadBits(3));  // already zero
        else
            filled += 11 + int(bits.ReadBits(7));
    }
    state.LiteralLength.Build(LiteralLengthSymbols, lengths, SymbolValues.LiteralLength);
    state.Distance.Build(DistanceSymbols, lengths + LiteralLengthSymbols, SymbolValues.Distance);
}

[[noreturn]] void ThrowCorrupt(const char* what)
{
    throw GError::Formatted("Decompression failed: %s", what);
}

// A copy of length bytes from distance bytes back; a copy longer than its
// distance repeats the recent bytes. May write up to 15 bytes past the copy
// (FastOutputRoom).
inline void CopyMatch(uint8* to, size_t distance, size_t length)
{
    uint8* const end = to + length;
    const uint8* from = to - distance;
    if (distance >= 16)
    {
        // Each chunk reads only bytes already in place.
        do
        {
            uint8 chunk[16];
            std::memcpy(chunk, from, 16);
            std::memcpy(to, chunk, 16);
            to += 16;
            from += 16;
        } while (to < end);
        return;
    }
    if (distance == 1)
    {
        std::memset(to, from[0], length);
        return;
    }
    if (distance < 8)
    {
        // The first word from the distance's bytes, which are all in place
        // already (no byte waits for the one written before it); then the
        // pattern repeats at a multiple of the distance that is at least 8,
        // which reaches back no further than the bytes just repeated.
        static constexpr uint8 Phase[8][8] = {{},
                                              {},
                                              {0, 1, 0, 1, 0, 1, 0, 1},
                                              {0, 1, 2, 0, 1, 2, 0, 1},
                                              {0, 1, 2, 3, 0, 1, 2, 3},
                                              {0, 1, 2, 3, 4, 0, 1, 2},
                                              {0, 1, 2, 3, 4, 5, 0, 1},
                                              {0, 1, 2, 3, 4, 5, 6, 0}};
        static constexpr uint8 Stride[8] = {0, 0, 8, 9, 8, 10, 12, 14};
        uint8 first[8];
        for (int i = 0; i < 8; ++i)
            first[i] = from[Phase[distance][i]];
        std::memcpy(to, first, 8);
        to += 8;
        if (to >= end)
            return;
        from = to - Stride[distance];
    }
    do
    {
        uint64 word;
        std::memcpy(&word, from, 8);
        std::memcpy(to, &word, 8);
        to += 8;
        from += 8;
    } while (to < end);
}

// Decodes symbols of the current block while 8 input bytes are buffered for
// each refill and FastOutputRoom bytes of output are left; returns the
// number of symbols of the block decoded so far. A literal needs at most 16
// bits in the window, a copy at most 15 + 5 + 15 + 14 = 49; a wide refill
// gives at least 56, all of them real data, so the loop needs no
// end-of-data checks. The other checks and errors are those of the careful
// loop, less the ones the room makes impossible.
int DecodeFast(GDecodeState& state, uint8* output, size_t& produced, size_t size, int n, int symbols)
{
    GBitWindow window = state.Bits.BorrowWindow();
    const GHuffmanDecoder& literalLength = state.LiteralLength;
    const GHuffmanDecoder& distanceCode = state.Distance;
    uint8* out = output + produced;
    uint8* const outLimit = output + (size - FastOutputRoom);
    const uint8* const inLimit = window.End - 8;
    int left = symbols - n;
    while (left > 0 && out <= outLimit)
    {
        if (window.Count < 16)
        {
            if (window.Next > inLimit)
                break;
            window.Refill();
        }
        const uint32 entry = literalLength.LookupTop(window.Bits);
        if ((entry & CopyFlag) == 0)
        {
            window.Consume(entry);
            *out++ = uint8(entry >> 16);
            --left;
            continue;
        }
        if (window.Count < 49)
        {
            // The peeked bits stay in place.
            if (window.Next > inLimit)
                break;
            window.Refill();
        }
        window.Consume(entry);
        --left;
        const size_t length = (entry >> 16) + window.Take(int(entry >> ExtraShift & ExtraMask));
        const uint32 distanceEntry = distanceCode.LookupTop(window.Bits);
        window.Consume(distanceEntry);
        const size_t distance = (distanceEntry >> 16) + window.Take(int(distanceEntry >> ExtraShift & ExtraMask));
        if (distance > size_t(out - output))
            ThrowCorrupt("distance reaches before the start");
        CopyMatch(out, distance, length);
        out += length;
    }
    state.Bits.ReturnWindow(window);
    produced = size_t(out - output);
    return symbols - left;
}

// One symbol with every check, for the last bytes of input and output.
void DecodeCareful(GDecodeState& state, uint8* output, size_t& produced, size_t size)
{
    GInputBitstream& bits = state.Bits;
    const uint32 entry = state.LiteralLength.Lookup(bits.PeekBits16());
    bits.SkipBits(int(entry & GHuffmanDecoder::EntryLengthMask));
    if ((entry & CopyFlag) == 0)
    {
        if (produced == size)
            ThrowCorrupt("more data than expected");
        output[produced++] = uint8(entry >> 16);
        return;
    }
    const size_t length = (entry >> 16) + bits.ReadBits(int(entry >> ExtraShift & ExtraMask));
    const uint32 distanceEntry = state.Distance.Lookup(bits.PeekBits16());
    bits.SkipBits(int(distanceEntry & GHuffmanDecoder::EntryLengthMask));
    const size_t distance = (distanceEntry >> 16) + bits.ReadBits(int(distanceEntry >> ExtraShift & ExtraMask));
    if (distance > produced)
        ThrowCorrupt("distance reaches before the start");
    if (length > size - produced)
        ThrowCorrupt("more data than expected");
    uint8* to = output + produced;
    const uint8* from = to - distance;
    for (size_t i = 0; i < length; ++i)
        to[i] = from[i];
    produced += length;
}
}  // namespace

uint64 GMaxUnpackedSize(uint64 packedBytes)
{
    return packedBytes * 8 * 259 / 2 + 259;
}

uint8* GDecompress(GStream* source, int size)
{
    if (size > 0)
    {
        // Refuse a size the remaining data cannot produce before allocating.
        const uint64 position = source->Seek(0, GStream::SeekCurrent);
        const uint64 end = source->Seek(0, GStream::SeekEnd);
        source->Seek(int64(position), GStream::SeekStart);
        const uint64 remaining = end > position ? end - position : 0;
        if (uint64(size) > GMaxUnpackedSize(remaining))
            ThrowCorrupt("size does not fit the data");
    }

    const size_t blockSize = size > 0 ? size_t(size) : 0;
    uint8* output = static_cast<uint8*>(GAlloc(blockSize > 0 ? blockSize : 1));
    if (output == nullptr)
        throw GError("Out of memory");
    std::memset(output, 0, blockSize);
    if (size <= 0)
        return output;

    try
    {
        void* stateBlock = GAlloc(sizeof(GDecodeState));
        if (stateBlock == nullptr)
            throw GError("Out of memory");
        struct GStateDelete
        {
            void operator()(GDecodeState* state) const
            {
                state->~GDecodeState();
                GFree(state);
            }
        };
        const std::unique_ptr<GDecodeState, GStateDelete> state(new (stateBlock) GDecodeState);
        GInputBitstream& bits = state->Bits;
        bits.Open(source);
        size_t produced = 0;
        while (produced < blockSize)
        {
            int symbols = FullBlockSymbols;
            if (bits.ReadBits(1) == 0)
                symbols = int(bits.ReadBits(14));
            // Every block carries its tables, an empty one included.
            ReadBlockCodes(*state);
            int n = 0;
            while (n < symbols)
            {
                if (blockSize - produced >= FastOutputRoom && bits.PrepareWide())
                    n = DecodeFast(*state, output, produced, blockSize, n, symbols);
                if (n < symbols)
                {
                    DecodeCareful(*state, output, produced, blockSize);
                    ++n;
                }
            }
        }
        bits.Close();
    }
    catch (...)
    {
        GFree(output);
        throw;
    }
    return output;
}
