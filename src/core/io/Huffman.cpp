#include "core/io/Huffman.h"

#include "core/base/Error.h"
#include "core/io/Bitstream.h"

void GHuffmanDecoder::Build(int count, const uint8* lengths)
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
            Symbols[next[lengths[s]]++] = uint16(s);

    // First codes as in RFC 1951. The counts are at most MaxSymbols, so
    // even a table with too many codes stays far inside 32 bits; such a
    // table decodes by the same rule, every index still landing in Symbols.
    uint32 code = 0;
    LongestLength = 0;
    for (int length = 1; length <= MaxLength; ++length)
    {
        code = (code + uint32(lengthCount[length - 1])) << 1;
        if (length == 1)
            code = 0;
        Limit[length] = (code + uint32(lengthCount[length])) << (16 - length);
        Offset[length] = int32(start[length]) - int32(code);
        if (lengthCount[length] != 0)
            LongestLength = length;
    }

    // The search below, done once per 10-bit pattern. Limits of lengths up
    // to 10 are multiples of 64, so every peek that starts with the pattern
    // takes the same decision for them. limit[L - 1] = first[L] << (16 - L)
    // <= limit[L], so the limits never decrease and the smallest qualifying
    // length only grows with the pattern.
    const int last = LongestLength < FastBits ? LongestLength : FastBits;
    int length = 1;
    for (uint32 pattern = 0; pattern < (1u << FastBits); ++pattern)
    {
        const uint32 peek = pattern << (16 - FastBits);
        while (length <= last && peek >= Limit[length])
            ++length;
        uint16 entry = 0;
        if (length <= last)
        {
            const int32 index = int32(peek >> (16 - length)) + Offset[length];
            if (index >= 0 && index < SymbolCount)
                entry = uint16(Symbols[index] | length << 9);
        }
        Fast[pattern] = entry;
    }
}

int GHuffmanDecoder::DecodeCodeword(GInputBitstream& bits) const
{
    const uint32 peek = bits.PeekBits16();
    const uint16 entry = Fast[peek >> (16 - FastBits)];
    if (entry != 0)
    {
        bits.SkipBits(entry >> 9);
        return entry & 0x1FF;
    }
    for (int length = 1; length <= LongestLength; ++length)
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
            bits.SkipBits(length);
            return Symbols[index];
        }
    }
    throw GError("Invalid huffman code");
}
