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
} // namespace

namespace Platform
{
void* ZeroedAlloc(size_t size)
{
    if (size > SIZE_MAX - kZeroedHeader)
        return nullptr;
    const size_t total = size + kZeroedHeader;
    unsigned char* base;
    if (total >= kZeroedPagesFrom)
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
