// The render-block queue: draw orders of the opaque modes and the
// transparent flush, emptying, the exact calls of one queued draw.

#include <cmath>
#include <cstring>
#include <limits>

#include "RenderBlockTestSupport.h"

namespace
{
class QueueTest : public DrawingTestBase
{
protected:
    void SetUp() override
    {
        DrawingTestBase::SetUp();
        if (HasFatalFailure())
            return;
        for (uint32& vb : Buffers)
            Engine->CreateVertexBuffer(vb, Engine->FormatPNT, 8);
        Engine->CreateIndexBuffer(Indices, 64);
        Recording->ClearCalls();
    }
    void TearDown() override
    {
        if (Engine != nullptr)
        {
            for (uint32 vb : Buffers)
                Engine->DestroyVertexBuffer(vb);
            Engine->DestroyIndexBuffer(Indices);
        }
        DrawingTestBase::TearDown();
    }

    // A queued block drawing one triangle of stream `vb`, named by its
    // start index.
    GRenderBlock* Add(uint32 id, uint32 vb, float key = 0.0f, bool transparent = false)
    {
        GRenderBlock* block = Engine->AddRenderBlock();
        block->IndexBuffer = Indices;
        block->VertexBuffers[0] = vb;
        block->PrimitiveType = D3DPT_TRIANGLELIST;
        block->NumVertices = 4;
        block->StartIndex = id;
        block->PrimitiveCount = 1;
        block->Transparent = transparent ? 1 : 0;
        block->SortKey = key;
        return block;
    }
    // The start indices of the draws since the last call.
    std::vector<int64> Drawn()
    {
        std::vector<int64> ids;
        for (const Platform::GDeviceCall* call : Recording->Named("DrawIndexedPrimitive"))
            ids.push_back(call->Args[4]);
        Recording->ClearCalls();
        return ids;
    }

    uint32 Buffers[3] = {};
    uint32 Indices = 0;
};
} // namespace

TEST_F(QueueTest, GroupedModeDrawsGroupsInTheOrderOfTheirFirstMember)
{
    Engine->SetOption(kOpaqueSortMode, 2);
    const uint32 a = Buffers[0], b = Buffers[1], c = Buffers[2];
    Add(1, a);
    Add(2, b);
    Add(3, a);
    Add(4, c);
    Add(5, b);
    Add(6, a, 4.0f, true); // transparent: not part of the opaque pass
    Engine->FlushOpaqueRenderBlocks();
    EXPECT_EQ(Drawn(), (std::vector<int64>{1, 3, 2, 5, 4}));
    // The list stays; nothing is drawn twice.
    EXPECT_EQ(Engine->GetPendingRenderBlockCount(), 6);
    Engine->FlushOpaqueRenderBlocks();
    EXPECT_TRUE(Drawn().empty());
    Engine->FlushTransparentRenderBlocks();
    EXPECT_EQ(Drawn(), (std::vector<int64>{6}));
    Engine->AssertOnPendingRenderBlocks();

    // Grouping by pixel shader: every block here has none, so one group in
    // list order.
    Engine->SetOption(kOpaqueSortMode, 1);
    Add(1, a);
    Add(2, b);
    Add(3, a);
    Engine->FlushRenderBlocks();
    EXPECT_EQ(Drawn(), (std::vector<int64>{1, 2, 3}));
}

TEST_F(QueueTest, TransparentBlocksGoFarthestFirstAndBadKeysAreDropped)
{
    const uint32 a = Buffers[0];
    Add(1, a);
    Add(2, a, 5.0f, true);
    Add(3, a);
    Add(4, a, 9.0f, true);
    Add(5, a, 5.0f, true);
    Add(6, a, 0.0f, true);
    Add(7, a, std::numeric_limits<float>::quiet_NaN(), true);
    Add(8, a, -3.0f, true);
    Add(9, a, std::numeric_limits<float>::denorm_min(), true);
    Engine->FlushOpaqueRenderBlocks();
    EXPECT_EQ(Drawn(), (std::vector<int64>{1, 3}));
    Engine->FlushTransparentRenderBlocks();
    EXPECT_EQ(Drawn(), (std::vector<int64>{4, 2, 5}));
    EXPECT_EQ(Engine->GetPendingRenderBlockCount(), 0);

    // The next block starts from zeroed storage and the default state.
    GRenderBlock* block = Engine->AddRenderBlock();
    EXPECT_EQ(block->Drawn, 0);
    EXPECT_EQ(block->Transparent, 0u);
    EXPECT_EQ(block->SortKey, 0.0f);
    EXPECT_EQ(block->StartIndex, 0u);
    EXPECT_EQ(block->VertexBuffers[0], 0u);
    EXPECT_EQ(std::memcmp(block, &GRenderBlock::DefaultBlock, kRenderBlockStateSize), 0);
    // Emptied without drawing: it has no geometry.
    Engine->SetOption(kOpaqueSortMode, 3);
    Engine->FlushRenderBlocks();
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(QueueTest, FlushModesAndUnknownOrder)
{
    const uint32 a = Buffers[0], b = Buffers[1];
    struct Case
    {
        int Mode;
        bool Opaque; // FlushOpaqueRenderBlocks, else FlushRenderBlocks
        std::vector<int64> Expected;
        int LeftAfter;
    };
    const Case cases[] = {
        {0, false, {1, 2, 3, 4}, 0}, // every block, transparent ones in list order
        {2, false, {1, 3, 2, 4}, 0},
        {3, true, {}, 4},  // an unknown order draws nothing
        {3, false, {}, 0}, // and still empties the list
    };
    for (const Case& c : cases)
    {
        Engine->SetOption(kOpaqueSortMode, c.Mode);
        Add(1, a);
        Add(2, b, 7.0f, true);
        Add(3, a);
        Add(4, b);
        if (c.Opaque)
            Engine->FlushOpaqueRenderBlocks();
        else
            Engine->FlushRenderBlocks();
        EXPECT_EQ(Drawn(), c.Expected) << c.Mode;
        EXPECT_EQ(Engine->GetPendingRenderBlockCount(), c.LeftAfter) << c.Mode;
        Engine->SetOption(kOpaqueSortMode, 0);
        Engine->FlushRenderBlocks();
        Recording->ClearCalls();
    }
}

TEST_F(QueueTest, QueuedDrawBindsAppliesAndDraws)
{
    using S = std::vector<std::string>;
    GRenderBlock::ResetStateCache();
    GRenderBlock* block = Add(3, Buffers[0]);
    block->VertexBuffers[1] = Buffers[1];
    block->StreamOffsets[1] = 16;
    block->VertexFormat = Engine->FormatTween2;
    block->CullMode = D3DCULL_NONE;
    block->StencilEnable = 0;
    Recording->ClearCalls();
    Engine->FlushRenderBlocks();
    const S sent = TakeSent();
    // Index buffer, two streams, the format; cull mode, every stage after
    // the baseline, fog; the draw.
    ASSERT_EQ(sent.size(), 4u + 1u + 8u + 1u + 1u);
    EXPECT_EQ(sent[0].rfind("SetIndices(", 0), 0u);
    EXPECT_EQ(sent[1].rfind("SetStreamSource(0, ", 0), 0u);
    EXPECT_EQ(sent[2].rfind("SetStreamSource(1, ", 0), 0u);
    EXPECT_NE(sent[2].find(", 16, 32)"), std::string::npos);
    EXPECT_EQ(sent[3].rfind("SetVertexDeclaration(", 0), 0u);
    EXPECT_EQ(sent[4], RS(D3DRS_CULLMODE, D3DCULL_NONE));
    EXPECT_EQ(sent[5], Call("SetTexture", {0, 0}));
    EXPECT_EQ(sent[13], RS(D3DRS_FOGENABLE, 0));
    EXPECT_EQ(sent.back(), Call("DrawIndexedPrimitive", {D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1}));

    // The same geometry again: no binds at all, the format is selected again.
    Add(3, Buffers[0])->VertexBuffers[1] = Buffers[1];
    Engine->FlushRenderBlocks();
    EXPECT_EQ(Recording->Count("SetStreamSource"), 1u); // stream 1's offset changed
    EXPECT_EQ(Recording->Count("SetIndices"), 0u);

    Recording->Fail("DrawIndexedPrimitive", D3DERR_INVALIDCALL);
    // Stream 0 is unchanged, so binding leaves the two-stream layout: the
    // block names its own.
    Add(1, Buffers[0])->VertexFormat = Engine->FormatPNT;
    EXPECT_EXIT(Engine->FlushRenderBlocks(), testing::ExitedWithCode(1),
                "GEngine::DrawRenderBlock.*DrawIndexedPrimitive: D3DERR_INVALIDCALL");
    Recording->ClearFailures();
    Engine->FlushRenderBlocks();
}

TEST_F(QueueTest, PendingBlocksWhereNoneAreExpectedStop)
{
    Engine->AssertOnPendingRenderBlocks();
    Add(1, Buffers[0]);
    Add(2, Buffers[0]);
    EXPECT_EXIT(Engine->AssertOnPendingRenderBlocks(), testing::ExitedWithCode(1), "Got 2 pending blocks");
    Engine->FlushRenderBlocks();
}
