#pragma once
// Blocks for large grids. A large block is taken straight from the system
// as untouched pages, which read as zero and cost nothing until written, or
// is one of the same length freed lately: ZeroedFree keeps up to 96 MB of
// large blocks mapped, the oldest given back first, since a world's grids
// are made again at the same sizes when the next map loads. A kept block's
// pages in memory are cleared for ZeroedAlloc and left as they are for
// AllocForOverwrite. A small block comes from the C heap. Either way a block
// is given back with ZeroedFree only.
//
// Thread-safe.

#include <cstddef>

namespace Platform
{
// Null when the memory cannot be had. The block is aligned for any type.
void* ZeroedAlloc(size_t size);
// As ZeroedAlloc, but the bytes hold no defined value until written.
void* AllocForOverwrite(size_t size);
// Null does nothing.
void ZeroedFree(void* block);
// Sets `bytes` bytes at `at`, inside one block from either, to zero as a
// kept block is cleared: the pages in memory are written, the others given
// back to the system, so those never written stay free.
void ZeroRange(void* at, size_t bytes);
} // namespace Platform
