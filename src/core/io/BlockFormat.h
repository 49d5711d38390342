#pragma once
// The symbol alphabets and tables of the archives' block compression,
// shared by the decoder and the archive writer so the two cannot drift.

#include "platform/Types.h"

namespace GBlockFormat
{
constexpr int LiteralLengthSymbols = 285;
constexpr int DistanceSymbols = 32;
constexpr int CodeLengthSymbols = 19;
// A block holds this many symbols, except the last one of a member.
constexpr int FullBlockSymbols = 16384;

// The order in which code-length code lengths are stored.
constexpr uint8 CodeLengthOrder[CodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                       11, 4, 12, 3, 13, 2, 14, 1, 15};

// Match length = 3 + LengthBase[symbol - 256] + extra bits.
constexpr uint16 LengthBase[29] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16,  20, 24,
                                   28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256};
constexpr uint8 LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Match distance = 1 + DistanceBase[symbol] + extra bits.
constexpr uint32 DistanceBase[32] = {0,    1,    2,    3,    4,    6,     8,     12,    16,    24,   32,
                                     48,   64,   96,   128,  192,  256,   384,   512,   768,   1024, 1536,
                                     2048, 3072, 4096, 6144, 8192, 12288, 16384, 24576, 32768, 49152};
constexpr uint8 DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6, 6,
                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
} // namespace GBlockFormat
