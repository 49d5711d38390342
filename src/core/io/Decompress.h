#pragma once
// The block decompressor of "PACK" archives (directories and members).
//
// The stream is a run of blocks, bit-packed most significant bit first with
// no alignment between blocks. A block:
//   1 bit      1: 16,384 symbols; 0: a 14-bit symbol count follows
//   4 bits     c; then c + 4 lengths of the code-length code (3 bits each,
//              values 1-3 followed by one more bit e: v + 7e), in the
//              order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1 15
//   lengths    317 code lengths (285 literal/length, 32 distance) coded
//              with the code-length code; 16 repeats the previous length
//              3-6 times, 17 gives 3-10 zeros, 18 gives 11-138 zeros
//   symbols    literals 0-255, or a length symbol 256-284 (lengths 3-259)
//              with its extra bits, a distance symbol 0-31 and its extra
//              bits (distances 1-65,536); no end-of-block symbol
// A block of count 0 still carries its tables and decodes no symbols.
//
// Corrupt data never reaches outside the output block: a copy from before
// the start, output past the expected size, a bit pattern that is no code,
// or data that ends early throw GError.

#include "platform/Types.h"

class GStream;

// Unpacks size bytes from source into a new block from the program allocator
// (GAlloc; the caller frees it with GFree). A size larger than the data left
// in source could ever produce is refused before anything is allocated.
uint8* GDecompress(GStream* source, int size);

// The largest output that `packedBytes` bytes can decode to: every copy costs
// at least two bits and yields at most 259 bytes.
uint64 GMaxUnpackedSize(uint64 packedBytes);
