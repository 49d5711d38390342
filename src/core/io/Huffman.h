#pragma once
// Canonical Huffman decoding table of the block decompressor.
//
// Code lengths are 1 to 15 (0 = the symbol has no code). Codes are assigned
// as in RFC 1951 3.2.2: shorter codes first, equal lengths in increasing
// symbol order. For each length L the table keeps limit[L] (the first code
// past the codes of length L, aligned to 16 bits) and the offset from a
// code to its symbol's place in the list sorted by (length, symbol); a code
// word is found from one 16-bit peek and a search over at most 15 limits.
// A table over the first 10 bits of the peek holds the result of that
// search for every code of up to 10 bits, so most words need no search.

#include "platform/Types.h"

class GInputBitstream;

class GHuffmanDecoder
{
public:
    static constexpr int MaxSymbols = 288;
    static constexpr int MaxLength = 15;

    // Builds the table for count symbols (at most MaxSymbols); every length
    // must be 0 to 15.
    void Build(int count, const uint8* lengths);
    // Reads one code word; a bit pattern that is no code throws
    // GError("Invalid huffman code").
    int DecodeCodeword(GInputBitstream& bits) const;

private:
    // Limits aligned to 16 bits; above every 16-bit peek once no code
    // of that length or longer exists.
    uint32 Limit[MaxLength + 1] = {};
    // Code of length L → index into Symbols: code + Offset[L].
    int32 Offset[MaxLength + 1] = {};
    // Longest length in use (0 = empty code).
    int LongestLength = 0;
    uint16 Symbols[MaxSymbols] = {};
    int SymbolCount = 0;

    static constexpr int FastBits = 10;
    // symbol | length << 9 for a first-10-bit pattern decided by a length of
    // at most 10; 0 where only a longer length can decide.
    uint16 Fast[1 << FastBits] = {};
};
