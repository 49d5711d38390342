#include "platform/ZeroedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace
{
// Below this the C heap's zeroing is cheaper than a system call.
constexpr size_t kZeroedPagesFrom = size_t(1) << 20;
// The header before each block: its mapped length, 0 for a heap block. Its
// size keeps the block aligned for any type.
constexpr size_t kZeroedHeader = 64;
// From this size a block is laid on 2 MB boundaries and offered to the
// kernel's huge pages: a map's grids are written whole right after they are
// made, and one fault per 2 MB instead of one per 4 KB is most of the cost of
// filling them on a virtual machine.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugePagesFrom = 2 * kHugePage;

// An anonymous mapping of `total` bytes starting on a 2 MB boundary, or null.
unsigned char* MapHugeAligned(size_t total)
{
    if (total > SIZE_MAX - kHugePage)
        return nullptr;
    const size_t wide = total + kHugePage;
    void* mapped = mmap(nullptr, wide, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const size_t page = 4096;
    const uintptr_t end = (aligned + total + page - 1) & ~uintptr_t(page - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (start + wide > end)
        munmap(reinterpret_cast<void*>(end), start + wide - end);
    // Only advice: without huge pages the block works as before.
    madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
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
        base = MapHugeAligned(total);
        if (base == nullptr)
            return nullptr;
        *reinterpret_cast<size_t*>(base) = total;
    }
    else if (total >= kZeroedPagesFrom)
    {
        void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        base = static_cast<unsigned char*>(mapped);
        *reinterpret_cast<size_t*>(base) = total;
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
