// The render-block queue: draw orders of the opaque modes and the
// transparent flush, emptying, the exact calls of one queued draw.

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "RenderBlockTestSupport.h"
#include "engine/render/BufferTable.h"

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
            Engine->GetBufferTable().CreateVertexBuffer(vb, Engine->GetBufferTable().FormatPNT, 8);
        Engine->GetBufferTable().CreateIndexBuffer(Indices, 64);
        Recording->ClearCalls();
    }
    void TearDown() override
    {
        if (Engine != nullptr)
        {
            for (uint32 vb : Buffers)
                Engine->GetBufferTable().DestroyVertexBuffer(vb);
            Engine->GetBufferTable().DestroyIndexBuffer(Indices);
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
    block->VertexFormat = Engine->GetBufferTable().FormatTween2;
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
    Add(1, Buffers[0])->VertexFormat = Engine->GetBufferTable().FormatPNT;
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

namespace
{
// The documented orders, as plain rescans of the list: what the sorted
// flushes must reproduce draw for draw.
struct Queued
{
    uint32 Group; // the grouping value of the mode (here the stream-0 buffer)
    bool Transparent;
    float Key;
    bool Drawn = false;
};

void RescanOpaque(std::vector<Queued>& list, int mode, bool opaqueOnly, std::vector<int64>& order)
{
    auto candidate = [opaqueOnly](const Queued& q) { return !q.Drawn && (!opaqueOnly || !q.Transparent); };
    if (mode == 0)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (candidate(list[i]))
                list[i].Drawn = true, order.push_back(int64(i));
        return;
    }
    if (mode != 2)
        return;
    for (size_t first = 0; first < list.size(); ++first)
    {
        if (!candidate(list[first]))
            continue;
        const uint32 group = list[first].Group;
        for (size_t i = first; i < list.size(); ++i)
            if (candidate(list[i]) && list[i].Group == group)
                list[i].Drawn = true, order.push_back(int64(i));
    }
}

void RescanTransparent(std::vector<Queued>& list, std::vector<int64>& order)
{
    for (;;)
    {
        float m = std::numeric_limits<float>::min();
        for (const Queued& q : list)
            if (!q.Drawn && q.Transparent && q.Key > m)
                m = q.Key;
        if (m == std::numeric_limits<float>::min())
            return;
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i].Drawn && list[i].Key == m)
                list[i].Drawn = true, order.push_back(int64(i));
    }
}
} // namespace

// A few thousand blocks with every kind of key the scene can give (equal
// keys, keys shared with opaque blocks, zero, negative, NaN, denormal), in
// each mode, with and without an opaque flush first: the sorted flushes
// draw exactly what the rescans draw, in the same order.
TEST_F(QueueTest, SortedFlushesDrawExactlyTheDocumentedOrder)
{
    const float keys[] = {1.0f, 2.5f, 2.5f, 7.0f, 1e30f, 0.0f, -1.0f,
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min()};
    uint32 seed = 12345;
    auto next = [&seed](uint32 n)
    {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) % n;
    };
    // Block i draws from index i: an index list long enough for all.
    uint32 indices = 0;
    Engine->GetBufferTable().CreateIndexBuffer(indices, 3100);
    auto add = [&](int i, const Queued& q)
    { Add(uint32(i), Buffers[q.Group], q.Key, q.Transparent)->IndexBuffer = indices; };
    for (int mode : {0, 2, 3})
        for (bool opaqueFirst : {true, false})
        {
            Engine->SetOption(kOpaqueSortMode, mode);
            std::vector<Queued> list;
            for (int i = 0; i < 3000; ++i)
            {
                Queued q;
                q.Group = next(3);
                q.Transparent = next(4) == 0;
                // Opaque blocks carry keys too: a key a transparent block
                // takes draws them with it.
                q.Key = next(3) == 0 || q.Transparent ? keys[next(10)] : 0.0f;
                list.push_back(q);
                add(i, q);
            }
            std::vector<int64> expected;
            if (opaqueFirst)
            {
                RescanOpaque(list, mode, true, expected);
                Engine->FlushOpaqueRenderBlocks();
                EXPECT_EQ(Drawn(), expected) << "opaque, mode " << mode;
                expected.clear();
            }
            RescanTransparent(list, expected);
            Engine->FlushTransparentRenderBlocks();
            EXPECT_EQ(Drawn(), expected) << "transparent, mode " << mode << ", opaque first " << opaqueFirst;
            EXPECT_EQ(Engine->GetPendingRenderBlockCount(), 0);
        }

    // FlushRenderBlocks: the mode's order over every block, no depth order.
    Engine->SetOption(kOpaqueSortMode, 2);
    std::vector<Queued> list;
    for (int i = 0; i < 500; ++i)
    {
        list.push_back({next(3), next(2) == 0, 1.0f});
        add(i, list.back());
    }
    std::vector<int64> expected;
    RescanOpaque(list, 2, false, expected);
    Engine->FlushRenderBlocks();
    EXPECT_EQ(Drawn(), expected);
    Engine->GetBufferTable().DestroyIndexBuffer(indices);
}

// Blocks that change state and blocks that keep the defaults, alternating
// over two passes (so slots that held a changed block are reused for a
// default one and the other way round): replaying what the device was sent,
// each draw sees exactly its own block's state, and a default block sends
// no registers.
TEST_F(QueueTest, EachQueuedDrawSeesItsOwnStateWhateverTheSlotHeldBefore)
{
    struct Expected
    {
        uint32 State, Changed, Default;
    };
    const Expected states[] = {
        {D3DRS_CULLMODE, D3DCULL_NONE, D3DCULL_CW},   {D3DRS_ALPHABLENDENABLE, 1, 0},
        {D3DRS_ZWRITEENABLE, 0, 1},                   {D3DRS_STENCILENABLE, 0, 1},
        {D3DRS_SCISSORTESTENABLE, 1, 0},              {D3DRS_ALPHATESTENABLE, 0, 0},
    };
    auto add = [this](uint32 id, bool changed)
    {
        GRenderBlock* block = Add(id, Buffers[id % 2]);
        if (!changed)
            return;
        block->CullMode = D3DCULL_NONE;
        block->SetBlendMode(6, 0);
        const int32 rect[4] = {1, 2, 30, 40};
        block->SetScissorRect(rect);
        for (int r = 0; r < 4; ++r)
            block->VSConstants[r][0] = float(id + r);
        block->AddVSConstants(4);
    };
    Recording->ClearCalls();
    GRenderBlock::ResetStateCache();
    const std::vector<std::vector<bool>> passes = {{true, false}, {false, true, false}};
    std::vector<bool> drawn;
    for (const std::vector<bool>& pass : passes)
    {
        for (size_t i = 0; i < pass.size(); ++i)
        {
            add(uint32(drawn.size() + i), pass[i]);
        }
        Engine->FlushRenderBlocks();
        drawn.insert(drawn.end(), pass.begin(), pass.end());
    }

    std::map<int64, int64> device;
    std::vector<int64> registersSent;
    size_t draw = 0;
    for (const Platform::GDeviceCall& call : Recording->Calls)
    {
        if (call.Name == "SetRenderState")
            device[call.Args[0]] = call.Args[1];
        else if (call.Name == "SetVertexShaderConstantF")
            registersSent.push_back(call.Args[1]);
        else if (call.Name == "DrawIndexedPrimitive")
        {
            ASSERT_LT(draw, drawn.size());
            const bool changed = drawn[draw];
            EXPECT_EQ(call.Args[4], int64(draw));
            for (const Expected& e : states)
                EXPECT_EQ(device[e.State], int64(changed ? e.Changed : e.Default))
                    << "draw " << draw << ", state " << e.State;
            EXPECT_EQ(registersSent, changed ? std::vector<int64>{4} : std::vector<int64>{}) << "draw " << draw;
            registersSent.clear();
            ++draw;
        }
    }
    EXPECT_EQ(draw, drawn.size());
}

// Reused slots start from the default state with no constants of the
// block that had the slot before, and a steady pass takes no new register
// files.
TEST_F(QueueTest, ReusedSlotsStartCleanAndSteadyPassesAllocateNothing)
{
    auto pass = [this](float value)
    {
        for (uint32 i = 0; i < 40; ++i)
        {
            GRenderBlock* block = Add(i, Buffers[0]);
            if (value != 0.0f)
            {
                for (int r = 0; r < 6; ++r)
                    block->VSConstants[r][1] = value;
                block->PSConstants[99][3] = value;
                block->CullMode = D3DCULL_NONE;
            }
        }
    };
    pass(3.0f);
    Engine->FlushRenderBlocks();
    const uint32 allocated = RegisterPool::FilesAllocated();
    const uint32 inUse = RegisterPool::FilesInUse();
    pass(3.0f);
    Engine->FlushRenderBlocks();
    EXPECT_EQ(RegisterPool::FilesAllocated(), allocated);
    EXPECT_EQ(RegisterPool::FilesInUse(), inUse);

    pass(0.0f);
    GRenderBlock* block = Add(40, Buffers[0]);
    EXPECT_EQ(std::memcmp(block, &GRenderBlock::DefaultBlock, kRenderBlockStateSize), 0);
    const GRenderBlock& read = *block;
    EXPECT_EQ(read.VSConstants[3][1], 0.0f);
    EXPECT_EQ(read.PSConstants[99][3], 0.0f);
    Engine->FlushRenderBlocks();
}
