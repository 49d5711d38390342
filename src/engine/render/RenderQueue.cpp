// The render-block queue: model meshes queue their blocks, and the scene
// flushes the opaque ones in the order of engine option 23, then the
// transparent ones from the farthest to the nearest.

#include <algorithm>
#include <bit>
#include <cfloat>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderQueue.h"

namespace
{
constexpr const char* kRenderQueueSource = "3d/Engine";

// Option 23: how opaque blocks are ordered.
enum GOpaqueOrder : int32
{
    OrderSubmission = 0,
    OrderPixelShader = 1,
    OrderVertexBuffer = 2,
};
} // namespace

GRenderBlock* GRenderQueue::Add()
{
    if (Count == int(Blocks.size()))
    {
        // Growth as the list always grew: 16 slots, then a fifth more.
        if (Blocks.size() == Blocks.capacity())
            Blocks.reserve(Blocks.size() < 16 ? 16 : Blocks.size() * 6 / 5);
        Blocks.emplace_back();
        return &Blocks[size_t(Count++)];
    }
    GRenderBlock& block = Blocks[size_t(Count++)];
    block.ResetToDefault();
    return &block;
}

void GRenderQueue::Clear()
{
    // The slots keep their register files until they are reused: Add
    // resets a slot's views as it writes the slot anyway, while a walk over
    // the whole list here would read every block again from memory.
    Count = 0;
}

void GRenderQueue::DrawRenderBlock(GRenderBlock* block)
{
    Buffers.SetIndexSource(block->IndexBuffer);
    if (block->VertexBuffers[2] != 0)
        Buffers.SetVertexSourceTriple(block->VertexBuffers[0], block->VertexBuffers[1], block->VertexBuffers[2],
                              block->StreamOffsets[0], block->StreamOffsets[1], block->StreamOffsets[2]);
    else if (block->VertexBuffers[1] != 0)
        Buffers.SetVertexSourcePair(block->VertexBuffers[0], block->VertexBuffers[1], block->StreamOffsets[0],
                            block->StreamOffsets[1]);
    else
        Buffers.SetVertexSource(block->VertexBuffers[0], block->StreamOffsets[0]);
    if (block->VertexFormat != 0)
        Buffers.SetVertexFormat(block->VertexFormat);
    block->Apply();
    const Platform::GResult result =
        Engine.GetDevice()->DrawIndexedPrimitive(block->PrimitiveType, 0, block->MinIndex, block->NumVertices,
                                          block->StartIndex, block->PrimitiveCount);
    if (Platform::Failed(result))
    {
        G_LOG_LOCATION(kRenderQueueSource, "GEngine::DrawRenderBlock");
        GLogger::Panic("%s: %s", "DrawIndexedPrimitive", Platform::ResultName(result));
    }
}

namespace
{
constexpr uint64 Key(uint32 group, int index)
{
    return (uint64(group) << 32) | uint32(index);
}
constexpr int IndexOf(uint64 key)
{
    return int(uint32(key));
}
} // namespace

// How many draws ahead DrawSorted fetches a block's register views and
// its registers.
constexpr size_t kPrefetchViews = 8;
constexpr size_t kPrefetchRegisters = 4;

void GRenderQueue::DrawSorted()
{
    std::vector<uint64>& keys = Keys;
    // Keys are unique: the order is total. Blocks in submission order come
    // sorted already.
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    const size_t count = keys.size();
    for (size_t k = 0; k < count; ++k)
    {
        GRenderBlock& block = Blocks[size_t(IndexOf(keys[k]))];
        // A pass's blocks and registers no longer fit in the cache: the
        // views of a block some draws ahead are fetched, then, once they
        // are near, the registers they point to.
        if (k + kPrefetchViews < count)
            __builtin_prefetch(&Blocks[size_t(IndexOf(keys[k + kPrefetchViews]))]);
        if (k + kPrefetchRegisters < count)
        {
            const GRenderBlock& ahead = Blocks[size_t(IndexOf(keys[k + kPrefetchRegisters]))];
            ahead.VSConstants.Prefetch(ahead.NumVSConstants);
            ahead.PSConstants.Prefetch(ahead.NumPSConstants);
        }
        DrawRenderBlock(&block);
        block.Drawn = 1;
    }
    keys.clear();
}

void GRenderQueue::DrawPendingInOrder(bool opaqueOnly)
{
    const int count = Count;
    auto& blocks = Blocks;
    std::vector<uint64>& keys = Keys;
    auto candidate = [opaqueOnly](const GRenderBlock& block)
    { return block.Drawn == 0 && (!opaqueOnly || block.Transparent == 0); };

    keys.clear();
    switch (Engine.GetOption(kOpaqueSortMode))
    {
    case OrderSubmission:
        for (int i = 0; i < count; ++i)
            if (candidate(blocks[size_t(i)]))
                keys.push_back(Key(0, i));
        break;
    case OrderPixelShader:
    case OrderVertexBuffer:
    {
        // Groups come in the order of their first member; members keep
        // list order. Sorting by (value, position) puts each group's first
        // member at the head of its run; the run's keys then become
        // (first member's position, position).
        const bool byShader = Engine.GetOption(kOpaqueSortMode) == OrderPixelShader;
        auto value = [byShader](const GRenderBlock& block)
        { return byShader ? block.PixelShader : block.VertexBuffers[0]; };
        for (int i = 0; i < count; ++i)
            if (candidate(blocks[size_t(i)]))
                keys.push_back(Key(value(blocks[size_t(i)]), i));
        std::sort(keys.begin(), keys.end());
        uint32 first = 0;
        uint64 group = 0;
        for (size_t k = 0; k < keys.size(); ++k)
        {
            if (k == 0 || (keys[k] >> 32) != group)
            {
                group = keys[k] >> 32;
                first = uint32(IndexOf(keys[k]));
            }
            keys[k] = Key(first, IndexOf(keys[k]));
        }
        break;
    }
    default:
        break;
    }
    DrawSorted();
}

void GRenderQueue::FlushOpaqueRenderBlocks()
{
    DrawPendingInOrder(true);
}

void GRenderQueue::FlushRenderBlocks()
{
    DrawPendingInOrder(false);
    Clear();
}

void GRenderQueue::FlushTransparentRenderBlocks()
{
    // Keys not above the smallest normal float (zero, negative, NaN) are
    // never drawn and go with the list. A key taken by a transparent block
    // draws every block not yet drawn under that key, in list order, as the
    // rescanning loop this replaces did; farther keys first.
    // One pass over the list gathers both the keys taken and every block
    // not yet drawn under a valid key: the blocks have long left the cache
    // by now, and reading them once matters more than the few candidates
    // dropped afterwards.
    const int count = Count;
    auto& blocks = Blocks;
    std::vector<uint64>& keys = Keys;
    std::vector<uint64>& taken = TakenKeys;
    keys.clear();
    taken.clear();
    bool opaqueCandidates = false;
    for (int i = 0; i < count; ++i)
    {
        const GRenderBlock& block = blocks[size_t(i)];
        if (block.Drawn != 0 || !(block.SortKey > FLT_MIN))
            continue;
        const uint32 bits = std::bit_cast<uint32>(block.SortKey);
        keys.push_back(Key(~bits, i));
        if (block.Transparent != 0)
            taken.push_back(bits);
        else
            opaqueCandidates = true;
    }
    if (!taken.empty())
    {
        // Positive floats order as their bits do; the distinct keys, sorted.
        std::sort(taken.begin(), taken.end());
        taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
        // An opaque block not yet drawn goes only under a key taken.
        if (opaqueCandidates)
            std::erase_if(keys, [&taken](uint64 key)
                          { return !std::binary_search(taken.begin(), taken.end(), uint64(~uint32(key >> 32))); });
        taken.clear();
        DrawSorted();
    }
    keys.clear();
    Clear();
}

void GRenderQueue::AssertOnPendingRenderBlocks()
{
    if (Count != 0)
    {
        G_LOG_LOCATION(kRenderQueueSource, "GEngine::AssertOnPendingRenderBlocks");
        GLogger::Panic("Got %d pending blocks", Count);
    }
}

// --- The engine's queue interface -------------------------------------------------

GRenderBlock* GEngine::AddRenderBlock() { return RenderQueue->Add(); }
GRenderStateCache& GEngine::GetRenderStateCache() { return RenderQueue->StateCache; }
void GEngine::DrawRenderBlock(GRenderBlock* block) { RenderQueue->DrawRenderBlock(block); }
void GEngine::FlushOpaqueRenderBlocks() { RenderQueue->FlushOpaqueRenderBlocks(); }
void GEngine::FlushTransparentRenderBlocks() { RenderQueue->FlushTransparentRenderBlocks(); }
void GEngine::FlushRenderBlocks() { RenderQueue->FlushRenderBlocks(); }
void GEngine::AssertOnPendingRenderBlocks() { RenderQueue->AssertOnPendingRenderBlocks(); }
int GEngine::GetPendingRenderBlockCount() const { return RenderQueue->GetPendingRenderBlockCount(); }
