#pragma once
// Zero-filled blocks for large grids. A large block is taken straight from
// the system as untouched pages, which read as zero and cost nothing until
// written; a small one comes from the C heap. Either way the block is given
// back with ZeroedFree only.

#include <cstddef>

namespace Platform
{
// Null when the memory cannot be had. The block is aligned for any type.
void* ZeroedAlloc(size_t size);
// Null does nothing.
void ZeroedFree(void* block);
} // namespace Platform
