#include "core/io/Decompress.h"

#include <cstring>

#include "core/base/Error.h"
#include "core/base/Memory.h"
#include "core/io/Bitstream.h"
#include "core/io/BlockFormat.h"
#include "core/io/Huffman.h"
#include "core/io/Stream.h"

namespace
{
using namespace GBlockFormat;

// The decoding tables of one block.
struct GBlockCodes
{
    GHuffmanDecoder LiteralLength;
    GHuffmanDecoder Distance;
};

void ReadBlockCodes(GInputBitstream& bits, GBlockCodes& codes)
{
    uint8 codeLengthLengths[CodeLengthSymbols] = {};
    const int stored = int(bits.ReadBits(4)) + 4;
    for (int i = 0; i < stored; ++i)
    {
        uint32 value = bits.ReadBits(3);
        if (value >= 1 && value <= 3)
            value += 7 * bits.ReadBits(1);
        codeLengthLengths[CodeLengthOrder[i]] = uint8(value);
    }
    GHuffmanDecoder codeLengthCode;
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
    codes.LiteralLength.Build(LiteralLengthSymbols, lengths);
    codes.Distance.Build(DistanceSymbols, lengths + LiteralLengthSymbols);
}

[[noreturn]] void ThrowCorrupt(const char* what)
{
    throw GError::Formatted("Decompression failed: %s", what);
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

    GInputBitstream bits;
    GBlockCodes codes;
    try
    {
        bits.Open(source);
        size_t produced = 0;
        while (produced < blockSize)
        {
            int symbols = FullBlockSymbols;
            if (bits.ReadBits(1) == 0)
                symbols = int(bits.ReadBits(14));
            // Every block carries its tables, an empty one included.
            ReadBlockCodes(bits, codes);
            for (int n = 0; n < symbols; ++n)
            {
                const int symbol = codes.LiteralLength.DecodeCodeword(bits);
                if (symbol < 256)
                {
                    if (produced == blockSize)
                        ThrowCorrupt("more data than expected");
                    output[produced++] = uint8(symbol);
                    continue;
                }
                const int lengthIndex = symbol - 256;
                const size_t length =
                    size_t(LengthBase[lengthIndex]) + 3 + bits.ReadBits(LengthExtra[lengthIndex]);
                const int distanceSymbol = codes.Distance.DecodeCodeword(bits);
                const size_t distance =
                    size_t(DistanceBase[distanceSymbol]) + 1 + bits.ReadBits(DistanceExtra[distanceSymbol]);
                if (distance > produced)
                    ThrowCorrupt("distance reaches before the start");
                if (length > blockSize - produced)
                    ThrowCorrupt("more data than expected");
                // Byte by byte: a copy longer than its distance repeats the
                // recent bytes.
                uint8* to = output + produced;
                const uint8* from = to - distance;
                for (size_t i = 0; i < length; ++i)
                    to[i] = from[i];
                produced += length;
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
