#include "platform/ZeroedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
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

size_t MappedLength(size_t size)
{
    return kPage + ((size + kHugePage - 1) & ~(kHugePage - 1));
}

void Unmap(unsigned char* block, size_t mapped)
{
    munmap(block - kPage, mapped);
}

// Large blocks freed lately, kept mapped for the next block of the same
// length: a fresh mapping faults in every page its owner writes, the kernel
// clearing each first, and a world's grids are made again at the same sizes
// whenever a map of the same size is loaded after it. Bounded in bytes; the
// block freed longest ago goes back to the system first.
class GFreedBlocks
{
public:
    static constexpr size_t kBytes = size_t(96) << 20;
    static constexpr int kSlots = 32;

    // A block of this mapped length, or null.
    unsigned char* Take(size_t mapped)
    {
        std::lock_guard<std::mutex> hold(Lock);
        // The newest first: its pages are the likeliest still in the caches.
        for (int i = Count - 1; i >= 0; --i)
            if (Slots[i].Mapped == mapped)
            {
                unsigned char* block = Slots[i].Block;
                for (int j = i; j + 1 < Count; ++j)
                    Slots[j] = Slots[j + 1];
                --Count;
                Bytes -= mapped;
                return block;
            }
        return nullptr;
    }

    // Keeps the block, giving back the oldest ones that no longer fit.
    void Keep(unsigned char* block, size_t mapped)
    {
        GSlot evicted[kSlots + 1];
        int evictedCount = 0;
        {
            std::lock_guard<std::mutex> hold(Lock);
            if (mapped > kBytes)
                evicted[evictedCount++] = {block, mapped};
            else
            {
                int drop = 0;
                while (Count - drop == kSlots || Bytes + mapped > kBytes)
                {
                    evicted[evictedCount++] = Slots[drop];
                    Bytes -= Slots[drop].Mapped;
                    ++drop;
                }
                for (int j = drop; j < Count; ++j)
                    Slots[j - drop] = Slots[j];
                Count -= drop;
                Slots[Count++] = {block, mapped};
                Bytes += mapped;
            }
        }
        // The system calls outside the lock.
        for (int i = 0; i < evictedCount; ++i)
            Unmap(evicted[i].Block, evicted[i].Mapped);
    }

private:
    struct GSlot
    {
        unsigned char* Block;
        size_t Mapped;
    };
    std::mutex Lock;
    // Oldest first.
    GSlot Slots[kSlots] = {};
    int Count = 0;
    size_t Bytes = 0;
};

// Constant-initialised with no destructor to run, so blocks freed by other
// statics' destructors at exit still find it.
static_assert(std::is_trivially_destructible_v<GFreedBlocks>);
constinit GFreedBlocks gFreedBlocks;

// A kept block made to read as zero again. Only the pages in memory are
// cleared, so that pages its last owner never touched (most of the layer
// weight planes of a map) still cost nothing; the others are dropped, which
// makes them zero too: a page swapped out holds what was written, and
// mincore does not count it as in memory.
void ClearKept(unsigned char* block, size_t length)
{
    constexpr size_t kChunk = 512;
    unsigned char resident[kChunk];
    size_t at = 0;
    while (at < length)
    {
        const size_t pages = (length - at) / kPage < kChunk ? (length - at) / kPage : kChunk;
        if (mincore(block + at, pages * kPage, resident) != 0)
        {
            std::memset(block + at, 0, length - at);
            return;
        }
        size_t i = 0;
        while (i < pages)
        {
            const bool in = (resident[i] & 1) != 0;
            size_t j = i + 1;
            while (j < pages && ((resident[j] & 1) != 0) == in)
                ++j;
            if (in)
                std::memset(block + at + i * kPage, 0, (j - i) * kPage);
            else
                madvise(block + at + i * kPage, (j - i) * kPage, MADV_DONTNEED);
            i = j;
        }
        at += pages * kPage;
    }
}
} // namespace

namespace Platform
{
namespace
{
// A block of at least size bytes, read as zero when zeroed is set. A small
// block's header says it came from the C heap.
void* AllocBlock(size_t size, bool zeroed)
{
    if (size > SIZE_MAX - kZeroedHeader)
        return nullptr;
    if (size >= kHugePagesFrom)
    {
        if (size > SIZE_MAX - 3 * kHugePage)
            return nullptr;
        const size_t mapped = MappedLength(size);
        if (unsigned char* block = gFreedBlocks.Take(mapped))
        {
            if (zeroed)
                ClearKept(block, mapped - kPage);
            return block;
        }
        return MapHugeAligned(size);
    }
    void* heap = zeroed ? std::calloc(1, size + kZeroedHeader) : std::malloc(size + kZeroedHeader);
    unsigned char* base = static_cast<unsigned char*>(heap);
    if (base == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(base) = 0;
    return base + kZeroedHeader;
}
} // namespace

void* ZeroedAlloc(size_t size)
{
    return AllocBlock(size, true);
}

void* AllocForOverwrite(size_t size)
{
    return AllocBlock(size, false);
}

void ZeroRange(void* at, size_t bytes)
{
    unsigned char* begin = static_cast<unsigned char*>(at);
    unsigned char* end = begin + bytes;
    // Only whole pages of the range may be given back.
    unsigned char* first = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(begin) + kPage - 1) &
                                                            ~uintptr_t(kPage - 1));
    unsigned char* last = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(end) & ~uintptr_t(kPage - 1));
    if (first >= last)
    {
        std::memset(begin, 0, bytes);
        return;
    }
    std::memset(begin, 0, size_t(first - begin));
    ClearKept(first, size_t(last - first));
    std::memset(last, 0, size_t(end - last));
}

void ZeroedFree(void* block)
{
    if (block == nullptr)
        return;
    unsigned char* base = static_cast<unsigned char*>(block) - kZeroedHeader;
    const size_t mapped = *reinterpret_cast<size_t*>(base);
    if (mapped != 0)
        gFreedBlocks.Keep(static_cast<unsigned char*>(block), mapped);
    else
        std::free(base);
}
} // namespace Platform
