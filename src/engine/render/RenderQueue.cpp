// The render-block queue: model meshes queue their blocks, and the scene
// flushes the opaque ones in the order of engine option 23, then the
// transparent ones from the farthest to the nearest.

#include <cfloat>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderQueue.h"

namespace
{
constexpr const char* kSource = "3d/Engine";

// Option 23: how opaque blocks are ordered.
enum GOpaqueOrder : int32
{
    OrderSubmission = 0,
    OrderPixelShader = 1,
    OrderVertexBuffer = 2,
};
} // namespace

GRenderBlock* GEngine::AddRenderBlock()
{
    // A new element is constructed over zeroed storage: the state part is
    // the default block's, the geometry part all zero.
    const int index = RenderQueue->PendingBlocks.AddEmpty();
    return &RenderQueue->PendingBlocks[index];
}

void GEngine::DrawRenderBlock(GRenderBlock* block)
{
    SetIndexSource(block->IndexBuffer);
    if (block->VertexBuffers[2] != 0)
        SetVertexSourceTriple(block->VertexBuffers[0], block->VertexBuffers[1], block->VertexBuffers[2],
                              block->StreamOffsets[0], block->StreamOffsets[1], block->StreamOffsets[2]);
    else if (block->VertexBuffers[1] != 0)
        SetVertexSourcePair(block->VertexBuffers[0], block->VertexBuffers[1], block->StreamOffsets[0],
                            block->StreamOffsets[1]);
    else
        SetVertexSource(block->VertexBuffers[0], block->StreamOffsets[0]);
    if (block->VertexFormat != 0)
        SetVertexFormat(block->VertexFormat);
    block->Apply();
    const Platform::GResult result =
        GetDevice()->DrawIndexedPrimitive(block->PrimitiveType, 0, block->MinIndex, block->NumVertices,
                                          block->StartIndex, block->PrimitiveCount);
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::DrawRenderBlock");
        GLogger::Panic("%s: %s", "DrawIndexedPrimitive", Platform::ResultName(result));
    }
}

void GEngine::DrawPendingInOrder(bool opaqueOnly)
{
    const int count = RenderQueue->PendingBlocks.GetCount();
    auto candidate = [opaqueOnly](const GRenderBlock& block)
    { return block.Drawn == 0 && (!opaqueOnly || block.Transparent == 0); };
    auto draw = [this](GRenderBlock& block)
    {
        DrawRenderBlock(&block);
        block.Drawn = 1;
    };

    switch (Options[23])
    {
    case OrderSubmission:
        for (int i = 0; i < count; ++i)
            if (candidate(RenderQueue->PendingBlocks[i]))
                draw(RenderQueue->PendingBlocks[i]);
        break;
    case OrderPixelShader:
    case OrderVertexBuffer:
    {
        // Groups come in the order of their first member; members keep
        // list order.
        const bool byShader = Options[23] == OrderPixelShader;
        auto key = [byShader](const GRenderBlock& block)
        { return byShader ? block.PixelShader : block.VertexBuffers[0]; };
        for (int first = 0; first < count; ++first)
        {
            if (!candidate(RenderQueue->PendingBlocks[first]))
                continue;
            const uint32 group = key(RenderQueue->PendingBlocks[first]);
            for (int i = first; i < count; ++i)
                if (candidate(RenderQueue->PendingBlocks[i]) && key(RenderQueue->PendingBlocks[i]) == group)
                    draw(RenderQueue->PendingBlocks[i]);
        }
        break;
    }
    default:
        break;
    }
}

void GEngine::FlushOpaqueRenderBlocks()
{
    DrawPendingInOrder(true);
}

void GEngine::FlushRenderBlocks()
{
    DrawPendingInOrder(false);
    RenderQueue->PendingBlocks.Clear();
}

void GEngine::FlushTransparentRenderBlocks()
{
    // Keys not above the smallest normal float (zero, negative, NaN) are
    // never drawn and go with the list.
    for (;;)
    {
        float key = FLT_MIN;
        for (int i = 0; i < RenderQueue->PendingBlocks.GetCount(); ++i)
        {
            const GRenderBlock& block = RenderQueue->PendingBlocks[i];
            if (block.Drawn == 0 && block.Transparent != 0 && block.SortKey > key)
                key = block.SortKey;
        }
        if (key == FLT_MIN)
            break;
        for (int i = 0; i < RenderQueue->PendingBlocks.GetCount(); ++i)
        {
            GRenderBlock& block = RenderQueue->PendingBlocks[i];
            if (block.Drawn == 0 && block.SortKey == key)
            {
                DrawRenderBlock(&block);
                block.Drawn = 1;
            }
        }
    }
    RenderQueue->PendingBlocks.Clear();
}

void GEngine::AssertOnPendingRenderBlocks()
{
    if (RenderQueue->PendingBlocks.GetCount() != 0)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::AssertOnPendingRenderBlocks");
        GLogger::Panic("Got %d pending blocks", RenderQueue->PendingBlocks.GetCount());
    }
}

int GEngine::GetPendingRenderBlockCount() const
{
    return RenderQueue->PendingBlocks.GetCount();
}
