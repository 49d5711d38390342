#include "platform/ZeroedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace
{
// The header just before each block: the length of its mapping (which starts
// a 4 KB page before the block), 0 for a heap block. Its size keeps a heap
// block aligned for any type.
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

constexpr size_t kPage = 4096;

// A large block: whole 2 MB pages of at least `size` bytes, starting on a
// 2 MB boundary, after one 4 KB page whose last bytes hold the header. The
// header is apart from the block so that writing it faults in 4 KB, not a
// 2 MB page the block may never touch. Null when it cannot be mapped.
unsigned char* MapHugeAligned(size_t size)
{
    if (size > SIZE_MAX - 3 * kHugePage)
        return nullptr;
    const size_t length = (size + kHugePage - 1) & ~(kHugePage - 1);
    const size_t wide = kPage + length + kHugePage;
    void* mapped = mmap(nullptr, wide, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kPage + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t first = aligned - kPage;
    const uintptr_t end = aligned + length;
    if (first > start)
        munmap(mapped, first - start);
    if (start + wide > end)
        munmap(reinterpret_cast<void*>(end), start + wide - end);
    // Only advice: without huge pages the block works as before.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    *reinterpret_cast<size_t*>(aligned - kZeroedHeader) = end - first;
    return reinterpret_cast<unsigned char*>(aligned);
}
} // namespace

namespace Platform
{
void* ZeroedAlloc(size_t size)
{
    if (size > SIZE_MAX - kZeroedHeader)
        return nullptr;
    if (size >= kHugePagesFrom)
        return MapHugeAligned(size);
    unsigned char* base = static_cast<unsigned char*>(std::calloc(1, size + kZeroedHeader));
    if (base == nullptr)
        return nullptr;
    return base + kZeroedHeader;
}

void ZeroedFree(void* block)
{
    if (block == nullptr)
        return;
    unsigned char* base = static_cast<unsigned char*>(block) - kZeroedHeader;
    const size_t mapped = *reinterpret_cast<size_t*>(base);
    if (mapped != 0)
        munmap(static_cast<unsigned char*>(block) - kPage, mapped);
    else
        std::free(base);
}
} // namespace Platform
