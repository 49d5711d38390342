#include "core/io/Huffman.h"

#include "core/base/Error.h"
#include "core/io/Bitstream.h"

void GHuffmanDecoder::Build(int count, const uint8* lengths, const uint32* values)
{
    if (count < 0 || count > MaxSymbols)
        throw GError("Invalid huffman table");
    int lengthCount[MaxLength + 1] = {};
    for (int s = 0; s < count; ++s)
    {
        if (lengths[s] > MaxLength)
            throw GError("Invalid huffman table");
        ++lengthCount[lengths[s]];
    }
    lengthCount[0] = 0;

    // Place of the first symbol of each length in the sorted list.
    int start[MaxLength + 2] = {};
    for (int length = 1; length <= MaxLength; ++length)
        start[length + 1] = start[length] + lengthCount[length];
    SymbolCount = start[MaxLength + 1];
    int next[MaxLength + 1];
    for (int length = 1; length <= MaxLength; ++length)
        next[length] = start[length];
    for (int s = 0; s < count; ++s)
        if (lengths[s] != 0)
            Sorted[next[lengths[s]]++] = values != nullptr ? values[s] : uint32(s) << 16;

    // First codes as in RFC 1951. The counts are at most MaxSymbols, so
    // even a table with too many codes stays far inside 32 bits; such a
    // table decodes by the same rule, every index still landing in Sorted.
    uint32 first[MaxLength + 1] = {};
    uint32 code = 0;
    LongestLength = 0;
    for (int length = 1; length <= MaxLength; ++length)
    {
        code = (code + uint32(lengthCount[length - 1])) << 1;
        if (length == 1)
            code = 0;
        first[length] = code;
        Limit[length] = (code + uint32(lengthCount[length])) << (16 - length);
        Offset[length] = int32(start[length]) - int32(code);
        if (lengthCount[length] != 0)
            LongestLength = length;
    }

    // The peeks length L decides are [limit[L - 1], limit[L]), exactly the
    // codes first[L] .. first[L] + count[L] - 1: fill each code's patterns,
    // up to the end of the table. Whatever is left is decided by a longer
    // length or by none.
    PrimaryBits = LongestLength < TableBits ? LongestLength : TableBits;
    if (PrimaryBits == 0)
        PrimaryBits = 1;  // an empty code: two empty entries
    TableShift = 16 - PrimaryBits;
    TopShift = 64 - PrimaryBits;
    const uint32 size = 1u << PrimaryBits;
    uint32 filled = 0;
    for (int length = 1; length <= PrimaryBits && filled < size; ++length)
    {
        const int spread = PrimaryBits - length;
        for (int c = 0; c < lengthCount[length]; ++c)
        {
            const uint32 at = (first[length] + uint32(c)) << spread;
            if (at >= size)
                break;
            const uint32 entry = Sorted[start[length] + c] | uint32(length);
            const uint32 end = at + (1u << spread);
            for (uint32 i = at; i < end; ++i)
                Table[i] = entry;
            filled = end;
        }
    }
    for (uint32 i = filled; i < size; ++i)
        Table[i] = 0;
}

uint32 GHuffmanDecoder::SearchLong(uint32 peek) const
{
    // An empty table entry means no length up to PrimaryBits qualifies.
    for (int length = PrimaryBits + 1; length <= LongestLength; ++length)
    {
        if (peek < Limit[length])
        {
            const uint32 code = peek >> (16 - length);
            // The smallest qualifying length guarantees the code lies in this
            // length's run; the check keeps a corrupt table from reading
            // outside the list all the same.
            const int32 index = int32(code) + Offset[length];
            if (index < 0 || index >= SymbolCount)
                break;
            return Sorted[index] | uint32(length);
        }
    }
    throw GError("Invalid huffman code");
}

int GHuffmanDecoder::DecodeCodeword(GInputBitstream& bits) const
{
    const uint32 entry = Lookup(bits.PeekBits16());
    bits.SkipBits(int(entry & EntryLengthMask));
    return int(entry >> 16);
}
