#pragma once
// The render-block queue: blocks added and not yet drawn, their flushes
// (the opaque ones in the order of engine option 23, the transparent ones
// from the farthest to the nearest), and the state cache that Apply filters
// through. Owned by the engine, which answers its queue operations through
// it; the draws bind through the buffer table.
//
// Blocks live in slots that are kept from pass to pass (a steady frame
// allocates nothing) and are reset to the default state when reused; their
// constant registers go back to the register pool then (the block taking
// the slot mostly takes them straight back), or when the queue goes.
// The flushes do not rescan the list per group or per key: they sort the
// indices of the blocks to draw by a 64-bit key whose high half is the
// group (the first member's position, or the inverted depth key) and whose
// low half is the position in the list, which gives exactly the documented
// order in O(n log n).

#include <cstdint>
#include <new>
#include <vector>

#include "engine/render/RenderBlock.h"
#include "platform/Types.h"
#include "platform/ZeroedMemory.h"

class GEngine;
class GBufferTable;

// The slots' storage: from a few thousand blocks on it lies on the system's
// huge pages where it offers them, as the register pool's chunks do (a
// pass reads its blocks back long after writing them, and with 4 KB pages
// most of those reads missed the address cache as well).
template <typename T> struct GSlotAllocator
{
    using value_type = T;
    GSlotAllocator() = default;
    template <typename U> GSlotAllocator(const GSlotAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        void* memory = Platform::ZeroedAlloc(n * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, size_t) noexcept { Platform::ZeroedFree(p); }
    template <typename U> bool operator==(const GSlotAllocator<U>&) const noexcept { return true; }
};

class GRenderQueue
{
public:
    GRenderQueue(GEngine& engine, GBufferTable& buffers) : Engine(engine), Buffers(buffers) {}
    GRenderQueue(const GRenderQueue&) = delete;
    GRenderQueue& operator=(const GRenderQueue&) = delete;

    // A block in the default state with zero geometry at the end of the
    // pending list; valid until the next Add or emptying flush.
    GRenderBlock* Add();
    // Empties the list; the slots (and their register files) stay for the
    // next pass.
    void Clear();

    void DrawRenderBlock(GRenderBlock* block);
    // Opaque blocks not yet drawn, in the order of option 23; the list stays.
    void FlushOpaqueRenderBlocks();
    // Transparent blocks from the greatest SortKey down; empties the list.
    void FlushTransparentRenderBlocks();
    // Every block not yet drawn in the order of option 23; empties the list.
    void FlushRenderBlocks();
    // A pending block is fatal.
    void AssertOnPendingRenderBlocks();
    int GetPendingRenderBlockCount() const { return Count; }

    // Slots [0, Count) are the pending list, in the order they were added.
    std::vector<GRenderBlock, GSlotAllocator<GRenderBlock>> Blocks;
    int Count = 0;

    GRenderStateCache StateCache;

private:
    void DrawPendingInOrder(bool opaqueOnly);
    // Draws the blocks in the order of the sort keys gathered.
    void DrawSorted();

    GEngine& Engine;
    GBufferTable& Buffers;

    // Scratch of the flushes, kept for its capacity.
    std::vector<uint64> Keys;
    std::vector<uint64> TakenKeys;
};
