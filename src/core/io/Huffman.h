#pragma once
// Canonical Huffman decoding table of the block decompressor.
//
// Code lengths are 1 to 15 (0 = the symbol has no code). Codes are assigned
// as in RFC 1951 3.2.2: shorter codes first, equal lengths in increasing
// symbol order. For each length L the table keeps limit[L] (the first code
// past the codes of length L, aligned to 16 bits) and the offset from a
// code to its symbol's place in the list sorted by (length, symbol). The
// defining rule: from a 16-bit peek, the smallest L with peek < limit[L]
// decides; no such L means the bits are no code.
//
// The limits never decrease (limit[L - 1] = first code of L << (16 - L)),
// so the peeks each length decides form consecutive runs. A primary table
// over the first TableBits bits holds the decision of every run of a length
// up to TableBits, filled code by code; the remaining peeks (long codes, or
// no code at all) fall back to the search over the longer lengths. Both
// give exactly the symbols of the search, for complete, incomplete and
// over-full codes alike.
//
// A decoding result ("entry") is 32 bits: bits 0-5 the code length (bits 4
// and 5 always 0, so a shift by the entry's low 6 bits consumes the code),
// bits 6-15 free for the caller, bits 16-31 the symbol's value (the symbol
// itself unless Build is given values), so the block decoder reads a
// length's or a distance's base and extra bits with the code.

#include "platform/Types.h"

class GInputBitstream;

class GHuffmanDecoder
{
public:
    static constexpr int MaxSymbols = 288;
    static constexpr int MaxLength = 15;
    static constexpr int TableBits = 11;
    static constexpr uint32 EntryLengthMask = 0x3F;

    // Builds the table for count symbols (at most MaxSymbols); every length
    // must be 0 to 15. values[s], when given, becomes symbol s's entry less
    // its code length (its low 6 bits must be 0); otherwise s << 16.
    void Build(int count, const uint8* lengths, const uint32* values = nullptr);
    // Reads one code word and returns its symbol (its value >> 16 when
    // built with values); a bit pattern that is no code throws
    // GError("Invalid huffman code").
    int DecodeCodeword(GInputBitstream& bits) const;

    // The entry of the code word at the start of a 16-bit peek; throws
    // GError("Invalid huffman code") when the peek starts with no code.
    uint32 Lookup(uint32 peek) const
    {
        const uint32 entry = Table[peek >> TableShift];
        return (entry & EntryLengthMask) != 0 ? entry : SearchLong(peek);
    }
    // The same from a window whose next bit is bit 63 (one shift less).
    uint32 LookupTop(uint64 bits) const
    {
        const uint32 entry = Table[bits >> TopShift];
        return (entry & EntryLengthMask) != 0 ? entry : SearchLong(uint32(bits >> 48));
    }

private:
    // The search over the lengths past the primary table.
    uint32 SearchLong(uint32 peek) const;

    // Limits aligned to 16 bits; above every 16-bit peek once no code
    // of that length or longer exists.
    uint32 Limit[MaxLength + 1] = {};
    // Code of length L → index into Sorted: code + Offset[L].
    int32 Offset[MaxLength + 1] = {};
    // Longest length in use (0 = empty code).
    int LongestLength = 0;
    // Bits of the primary table in use: min(LongestLength, TableBits), at
    // least 1.
    int PrimaryBits = 0;
    int TableShift = 16;
    int TopShift = 63;
    // Entries (without length) of the symbols sorted by (length, symbol).
    uint32 Sorted[MaxSymbols] = {};
    int SymbolCount = 0;
    // Entry for each first-PrimaryBits pattern; 0 where a longer length or
    // no code decides.
    uint32 Table[1 << TableBits] = {};
};
