#include "platform/ZeroedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace
{
// The header before each block: its mapped length, 0 for a heap block. Its
// size keeps the block aligned for any type.
constexpr size_t kZeroedHeader = 64;
// From this size a block is mapped on 2 MB boundaries, its length rounded up
// to whole 2 MB pages, and offered to the kernel's huge pages: a map's grids
// are written whole right after they are made, and on a virtual machine a
// fault costs tens of microseconds, so one fault per 2 MB instead of one per
// 4 KB is most of the cost of filling them. The rounding lets the last,
// partly used 2 MB of a grid be one huge page too (a 513 x 513 grid of
// floats is just over 1 MB). Below it the C heap's zeroing is cheaper.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugePagesFrom = size_t(1) << 20;

// An anonymous mapping of whole 2 MB pages, at least `total` bytes, starting
// on a 2 MB boundary, or null; `length` is set to its length.
unsigned char* MapHugeAligned(size_t total, size_t& length)
{
    if (total > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    length = (total + kHugePage - 1) & ~(kHugePage - 1);
    const size_t wide = length + kHugePage;
    void* mapped = mmap(nullptr, wide, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = aligned + length;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (start + wide > end)
        munmap(reinterpret_cast<void*>(end), start + wide - end);
    // Only advice: without huge pages the block works as before.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<unsigned char*>(aligned);
}
} // namespace

namespace Platform
{
void* ZeroedAlloc(size_t size)
{
    if (size > SIZE_MAX - kZeroedHeader)
        return nullptr;
    const size_t total = size + kZeroedHeader;
    unsigned char* base;
    if (total >= kHugePagesFrom)
    {
        size_t length = 0;
        base = MapHugeAligned(total, length);
        if (base == nullptr)
            return nullptr;
        *reinterpret_cast<size_t*>(base) = length;
    }
    else
    {
        base = static_cast<unsigned char*>(std::calloc(1, total));
        if (base == nullptr)
            return nullptr;
    }
    return base + kZeroedHeader;
}

void ZeroedFree(void* block)
{
    if (block == nullptr)
        return;
    unsigned char* base = static_cast<unsigned char*>(block) - kZeroedHeader;
    const size_t mapped = *reinterpret_cast<size_t*>(base);
    if (mapped != 0)
        munmap(base, mapped);
    else
        std::free(base);
}
} // namespace Platform
