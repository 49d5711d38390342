// Vertex and index buffers: the standard formats, static buffers under
// handles, the stream and index caches, the dynamic rings and their
// wrap decisions, the draw calls and their fatal messages.

#include <algorithm>
#include <cstring>
#include <functional>

#include "RenderBlockTestSupport.h"
#include "engine/render/BufferTable.h"

namespace
{
// The fixture puts the vertex ring into a known state and reads back what the buffer table asked
// of the device. A test normally clears the record, makes one call through Buffers() and compares
// what Recording kept. A missing clear would let earlier calls slip into the comparison.
class BufferTest : public DrawingTestBase
{
protected:
    // Moves the vertex ring's write offset to `offset` bytes (a multiple of
    // 4) through the ring's own lock and advance, with a 4-byte format.
    void MoveRingTo(uint32 offset)
    {
        // The format is made on first use and its handle kept, so repeated moves within one test
        // share it. Its 4-byte stride is declared by hand so that any offset divisible by 4 can be
        // reached with a whole vertex count.
        if (FourBytes == 0)
            Buffers().CreateVertexFormatFVF(FourBytes, D3DFVF_XYZRHW, 4);
        // The whole ring never fits behind a non-zero offset: back to 0.
        Buffers().LockDynamicVB(FourBytes, GBufferTable::DynamicVBCapacity / 4);
        // The order is fixed: an advance is refused while the ring is locked, and it takes its
        // stride from the last lock, here 4 bytes. Offset 6400 is thus an advance of 1600
        // vertices.
        Buffers().UnlockDynamicVB();
        Buffers().AdvanceDynamicVB(offset / 4);
        // Drops the helper's own lock, so that LastLock() reports the lock under test.
        Recording->ClearCalls();
    }
    // Vertex ring, index ring and static buffers all lock through the same device call, so this is
    // the latest of any of them. Its arguments are the buffer handle, the byte offset, the byte
    // size and the flags.
    const Platform::GDeviceCall* LastLock() const { return Recording->Last("LockBuffer"); }
    // Looked up on each use because some tests replace Engine; a reference kept across a restart
    // would point into the old engine.
    GBufferTable& Buffers() { return Engine->GetBufferTable(); }

    uint32 FourBytes = 0;
};
} // namespace

TEST_F(BufferTest, StartUpCreatesTheRingsAndTheStandardFormats)
{
    // The fixture's engine is already running, so it is released and the record cleared before a
    // new one starts. The counts below then cover exactly one start-up.
    Engine->Release();
    Recording->ClearCalls();
    Engine = new GEngine();
    ASSERT_EQ(Start(*Engine), 0);
    const auto vb = Recording->Named("CreateVertexBuffer");
    const auto ib = Recording->Named("CreateIndexBuffer");
    ASSERT_EQ(vb.size(), 1u);
    ASSERT_EQ(ib.size(), 1u);
    // 2,097,120 bytes are 65,535 vertices of 32 bytes. Dynamic buffers in the default pool do not
    // survive a device reset, so the table has to recreate them then.
    EXPECT_EQ(vb[0]->Args, (std::vector<int64>{2097120, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT}));
    // 131,070 bytes are 65,535 indices of 16 bits.
    EXPECT_EQ(ib[0]->Args,
              (std::vector<int64>{131070, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT}));
    // One for each row with Fvf 0 in the table below.
    EXPECT_EQ(Recording->Count("CreateVertexDeclaration"), 8u);
    EXPECT_NE(Buffers().GetDynamicVB(), 0u);

    struct Format
    {
        uint32 Handle;
        uint32 Fvf; // 0: a declaration
        // 0 marks a layout with no size of its own. Such a format can be set, but locking the ring
        // or creating a buffer with it is fatal.
        uint32 Stride;
    };
    const GBufferTable& b = Buffers();
    // The rows must stay in the order of creation, since the loop expects rising handles.
    const Format formats[] = {
        {b.FormatPNT, 0x112, 32},
        {b.FormatPNTSkin, 0, 52},
        {b.FormatPNDT, 0x152, 36},
        {b.FormatPT, 0x102, 20},
        {b.FormatP, 0x2, 12},
        {b.FormatPD, 0x42, 16},
        {b.FormatPDT, 0x142, 24},
        {b.FormatPDT2, 0x242, 32},
        {b.FormatPDT3, 0x342, 40},
        {b.FormatTangent, 0, 56},
        {b.FormatTangentSkin, 0, 76},
        {b.FormatTween2, 0, 0},
        {b.FormatTween3, 0, 0},
        {b.FormatPDT4, 0x500442, 56},
        {b.FormatPDT2x3, 0x40242, 36},
        {b.FormatInstanceData, 0x2A0300, 48},
        {b.FormatInstanced, 0, 0},
        {b.FormatPNTBone, 0, 36},
        {b.FormatScreenDST, 0x1C4, 32},
        {b.FormatScreenDT, 0x144, 28},
        {b.FormatScreenD, 0x44, 20},
        {b.FormatScreen, 0x4, 16},
        {b.FormatVolumetricParticle, 0, 56},
    };
    // Starting from 0 also proves that the first handle is not 0, and the strict comparison rules
    // out two formats sharing a handle.
    uint32 previous = 0;
    for (const Format& f : formats)
    {
        // Created in this order, one handle each.
        EXPECT_GT(f.Handle, previous);
        previous = f.Handle;
        EXPECT_EQ(Buffers().GetVertexFormatStride(f.Handle), f.Stride) << f.Handle;
        if (f.Fvf != 0)
        {
            // Works the stride out again from the FVF bits, so a wrong number in the table cannot
            // agree with itself. For 0x112 it is position 12 + normal 12 + one texture coordinate
            // pair 8 = 32.
            EXPECT_EQ(Platform::FvfStride(f.Fvf), f.Stride) << f.Fvf;
        }
        // Each row differs from the one before it, so a cache of the current format cannot swallow
        // the single call expected here.
        Recording->ClearCalls();
        Buffers().SetVertexFormat(f.Handle);
        ASSERT_EQ(Recording->Calls.size(), 1u);
        EXPECT_EQ(Recording->Calls[0].Name, f.Fvf != 0 ? "SetFVF" : "SetVertexDeclaration");
        EXPECT_EQ(Recording->Calls[0].Result, D3D_OK);
        if (f.Fvf != 0)
        {
            // Only the FVF value is known beforehand; a declaration's handle is chosen at run
            // time.
            EXPECT_EQ(Recording->Calls[0].Args[0], int64(f.Fvf));
        }
    }
}

TEST_F(BufferTest, RingLocksWrapOnlyWhenTheRequestDoesNotFit)
{
    const uint32 capacity = GBufferTable::DynamicVBCapacity;
    struct Case
    {
        const char* Name;
        // In bytes and divisible by 4, as MoveRingTo requires.
        uint32 Offset; // write offset before the lock
        uint32 Count;  // vertices of stride 32
        uint32 LockOffset;
        uint32 LockSize;
        uint32 Flags;
    };
    // A lock appends with NOOVERWRITE only from a non-zero offset with enough room behind it;
    // otherwise it goes to offset 0 with DISCARD. 100 vertices of 32 bytes need 3,200 bytes: 3,168
    // bytes hold just 99 and wrap, while exactly 3,200 still append.
    const Case cases[] = {
        {"first lock discards", 0, 100, 0, 3200, D3DLOCK_DISCARD},
        {"3,168 bytes left: wraps", capacity - 3168, 100, 0, 3200, D3DLOCK_DISCARD},
        {"exactly 3,200 bytes left: appends", capacity - 3200, 100, capacity - 3200, 3200, D3DLOCK_NOOVERWRITE},
        {"in the middle appends", 6400, 1, 6400, 32, D3DLOCK_NOOVERWRITE},
        {"the whole ring from 0", 0, capacity / 32, 0, capacity - capacity % 32, D3DLOCK_DISCARD},
        {"the whole ring from elsewhere wraps", 32, capacity / 32, 0, capacity - capacity % 32, D3DLOCK_DISCARD},
    };
    for (const Case& c : cases)
    {
        MoveRingTo(c.Offset);
        ASSERT_NE(Buffers().LockDynamicVB(Buffers().FormatPNT, c.Count), nullptr) << c.Name;
        const Platform::GDeviceCall* lock = LastLock();
        ASSERT_NE(lock, nullptr) << c.Name;
        // The buffer handle is compared with itself because only offset, size and flags are being
        // tested.
        EXPECT_EQ(lock->Args, (std::vector<int64>{lock->Args[0], c.LockOffset, c.LockSize, c.Flags})) << c.Name;
        EXPECT_EQ(lock->Result, D3D_OK) << c.Name;
        // The lock alone moves the write offset to the start of the locked range. The end of the
        // data is reached only by the advance, so a draw in between finds its vertices.
        EXPECT_EQ(Buffers().GetDynamicVBOffset(), c.LockOffset) << c.Name;
        Buffers().UnlockDynamicVB();
        // The result is the number of bytes advanced, not the new offset: the case that starts at
        // capacity - 3200 also returns 3,200. That case ends exactly at the capacity, which is
        // allowed.
        EXPECT_EQ(Buffers().AdvanceDynamicVB(c.Count), c.Count * 32) << c.Name;
    }

    // A ring filled to its very end starts over even for an empty request.
    MoveRingTo(capacity);
    // Zero bytes would pass a plain size check at the end of the ring, so this pins down the
    // boundary itself.
    Buffers().LockDynamicVB(Buffers().FormatPNT, 0);
    EXPECT_EQ(LastLock()->Args[1], 0);
    EXPECT_EQ(LastLock()->Args[3], D3DLOCK_DISCARD);
    Buffers().UnlockDynamicVB();
}

TEST_F(BufferTest, RemainingLockReportsWhatFitsAndLocksToTheEnd)
{
    uint32 available = 0;
    // The count is a minimum: the lock takes everything up to the end and reports how many whole
    // vertices fit.
    Buffers().LockDynamicVBRemaining(Buffers().FormatPNDT, 1, available);
    // 2,097,120 / 36 is 58,253 with 12 bytes over. The lock still covers those 12 bytes, but they
    // are not counted.
    EXPECT_EQ(available, 58253u);
    EXPECT_EQ(LastLock()->Args, (std::vector<int64>{LastLock()->Args[0], 0, 2097120, D3DLOCK_DISCARD}));
    Buffers().UnlockDynamicVB();
    Buffers().AdvanceDynamicVB(58000);
    Buffers().LockDynamicVBRemaining(Buffers().FormatPNDT, 200, available);
    // 58,000 vertices take 2,088,000 bytes and leave 9,120, which is 253 whole vertices of 36
    // bytes. The 200 asked for fit, so the lock appends.
    EXPECT_EQ(available, 253u);
    EXPECT_EQ(LastLock()->Args, (std::vector<int64>{LastLock()->Args[0], 58000 * 36, 2097120 - 58000 * 36,
                                                    D3DLOCK_NOOVERWRITE}));
    Buffers().UnlockDynamicVB();
    // 300 do not fit behind the offset: the ring starts over.
    Buffers().LockDynamicVBRemaining(Buffers().FormatPNDT, 300, available);
    EXPECT_EQ(available, 58253u);
    EXPECT_EQ(LastLock()->Args[3], D3DLOCK_DISCARD);
    Buffers().UnlockDynamicVB();
}

TEST_F(BufferTest, IndexRingWrapsIndependently)
{
    // 65,000 indices take 130,000 bytes and leave 1,070, exactly the 535 indices locked next. The
    // ring is then full, and a single further index starts it over.
    Buffers().LockDynamicIB(65000);
    EXPECT_EQ(LastLock()->Args, (std::vector<int64>{LastLock()->Args[0], 0, 130000, D3DLOCK_DISCARD}));
    Buffers().UnlockDynamicIB();
    Buffers().AdvanceDynamicIB(65000);
    Buffers().LockDynamicIB(535);
    EXPECT_EQ(LastLock()->Args, (std::vector<int64>{LastLock()->Args[0], 130000, 1070, D3DLOCK_NOOVERWRITE}));
    Buffers().UnlockDynamicIB();
    Buffers().AdvanceDynamicIB(535);
    Buffers().LockDynamicIB(1);
    EXPECT_EQ(LastLock()->Args, (std::vector<int64>{LastLock()->Args[0], 0, 2, D3DLOCK_DISCARD}));
    Buffers().UnlockDynamicIB();
    // Filling and wrapping the index ring must leave the vertex ring's offset alone.
    EXPECT_EQ(Buffers().GetDynamicVBOffset(), 0u);
}

TEST_F(BufferTest, RingMisuseStops)
{
    struct Case
    {
        const char* Name;
        // Takes the table as a parameter, so a case captures the fixture only when it needs the
        // recorder.
        std::function<void(GBufferTable&)> Run;
        // A regular expression matched against the error output, hence the escaped full stops.
        const char* Message;
    };
    // The limits are exceeded by one element: 65,536 vertices of 32 bytes are 2,097,152 bytes
    // against 2,097,120, and 65,536 indices are 131,072 bytes against 131,070.
    const Case cases[] = {
        {"more than the ring holds", [](GBufferTable& b) { b.LockDynamicVB(b.FormatPNT, 65536); },
         "VertexBuffer is too small\\."},
        {"a layout without stride",
         [](GBufferTable& b) { b.LockDynamicVB(b.FormatInstanced, 1); },
         "Vertex format has no stride\\."},
        {"an invalid format", [](GBufferTable& b) { b.LockDynamicVB(999, 1); }, "Invalid handle"},
        {"a second lock",
         [](GBufferTable& b)
         {
             b.LockDynamicVB(b.FormatPNT, 1);
             b.LockDynamicVB(b.FormatPNT, 1);
         },
         "Already locked\\."},
        {"unlock without lock", [](GBufferTable& b) { b.UnlockDynamicVB(); }, "Not locked\\."},
        {"advance while locked",
         [](GBufferTable& b)
         {
             b.LockDynamicVB(b.FormatPNT, 1);
             b.AdvanceDynamicVB(1);
         },
         "Buffer is locked\\."},
        {"advance past the end",
         [](GBufferTable& b)
         {
             // The lock comes first because the advance is given only a count and multiplies it by
             // the stride of the last locked format.
             b.LockDynamicVB(b.FormatPNT, 10);
             b.UnlockDynamicVB();
             b.AdvanceDynamicVB(65536);
         },
         "VertexBuffer is too small\\."},
        {"binding the ring while locked",
         [](GBufferTable& b)
         {
             b.LockDynamicVB(b.FormatPNT, 3);
             b.DrawDynamicVB(D3DPT_TRIANGLELIST, 1);
         },
         "Buffer is locked\\."},
        {"more indices than the ring holds", [](GBufferTable& b) { b.LockDynamicIB(65536); },
         "IndexBuffer is too small\\."},
        {"advance the index ring past the end", [](GBufferTable& b) { b.AdvanceDynamicIB(65536); },
         "IndexBuffer is too small\\."},
        {"indexed draw while the index ring is locked, even of nothing",
         [](GBufferTable& b)
         {
             // The primitive count is 0, so this shows that the lock check comes before the early
             // return for an empty draw.
             b.LockDynamicIB(3);
             b.DrawDynamicVBIB(D3DPT_TRIANGLELIST, 3, 0);
         },
         "IB is locked\\."},
        {"a failed lock",
         [this](GBufferTable& b)
         {
             // Makes the device refuse the lock, and the message must carry the error's name.
             Recording->Fail("LockBuffer", D3DERR_INVALIDCALL);
             b.LockDynamicVB(b.FormatPNT, 1);
         },
         "Lock: D3DERR_INVALIDCALL"},
    };
    // Each case runs in a child process that has to exit with code 1. The locks left open and the
    // failure injected there never reach this process, so the cases do not affect each other.
    for (const Case& c : cases)
        EXPECT_EXIT(c.Run(Buffers()), testing::ExitedWithCode(1), c.Message) << c.Name;
}

TEST_F(BufferTest, DynamicDrawsBindTheRingAtItsWriteOffset)
{
    using S = std::vector<std::string>;
    float* v = static_cast<float*>(Buffers().LockDynamicVB(Buffers().FormatPDT, 6));
    ASSERT_NE(v, nullptr);
    Buffers().UnlockDynamicVB();
    // 6 vertices of 24 bytes; the next lock has a different stride and starts right behind them.
    Buffers().AdvanceDynamicVB(6); // offset 144
    Buffers().LockDynamicVB(Buffers().FormatPD, 3);
    Buffers().UnlockDynamicVB();
    // The handle that was locked is the one the draw must bind.
    const int64 buffer = LastLock()->Args[0];
    Recording->ClearCalls();
    // Drawn before the advance, while the write offset still points at the vertices just locked.
    // That offset goes into the stream binding, so the start vertex of the draw stays 0.
    Buffers().DrawDynamicVB(D3DPT_TRIANGLELIST, 1);
    EXPECT_EQ(TakeSent(), (S{Call("SetStreamSource", {0, buffer, 144, 16}), Call("SetFVF", {0x42}),
                             Call("DrawPrimitive", {D3DPT_TRIANGLELIST, 0, 1})}));
    // Bound already: only the draw.
    Buffers().DrawDynamicVB(D3DPT_TRIANGLELIST, 1);
    EXPECT_EQ(TakeSent(), S{Call("DrawPrimitive", {D3DPT_TRIANGLELIST, 0, 1})});
    // An empty draw sends nothing at all, not even a binding.
    Buffers().DrawDynamicVB(D3DPT_TRIANGLELIST, 0);
    EXPECT_TRUE(TakeSent().empty());

    // The next lock unbinds the ring, so the next draw binds the new offset.
    Buffers().AdvanceDynamicVB(3);
    Buffers().LockDynamicVB(Buffers().FormatPD, 3);
    Buffers().UnlockDynamicVB();
    uint16* indices = Buffers().LockDynamicIB(3);
    // Indices count from the bound stream offset, not from the start of the ring, so each batch
    // starts at 0.
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    Buffers().UnlockDynamicIB();
    Recording->ClearCalls();
    Buffers().DrawDynamicVBIB(D3DPT_TRIANGLELIST, 3, 1);
    const S sent = TakeSent();
    // The third call is not compared, but the count still requires one there. The index ring has
    // not been advanced, so the draw's start index is 0.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], Call("SetStreamSource", {0, buffer, 192, 16}));
    EXPECT_EQ(sent[1], Call("SetFVF", {0x42}));
    EXPECT_EQ(sent[3], Call("DrawIndexedPrimitive", {D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1}));
    // TakeSent() also empties the record, so each check sees only the calls since the one before.
    EXPECT_EQ(Recording->Calls.size(), 0u);
}

TEST_F(BufferTest, StreamAndIndexCachesSendNothingTheSecondTime)
{
    using S = std::vector<std::string>;
    uint32 vb = 0, vb2 = 0, ib = 0;
    Buffers().CreateVertexBuffer(vb, Buffers().FormatPNT, 4);
    Buffers().CreateVertexBuffer(vb2, Buffers().FormatPT, 4);
    Buffers().CreateIndexBuffer(ib, 6);
    // 4 vertices of 20 bytes. Static buffers live in the managed pool, unlike the rings, and so
    // keep their contents over a device reset.
    EXPECT_EQ(Recording->Last("CreateVertexBuffer")->Args,
              (std::vector<int64>{80, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED}));
    EXPECT_EQ(Recording->Last("CreateIndexBuffer")->Args,
              (std::vector<int64>{12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED}));
    EXPECT_EQ(Buffers().GetVertexBufferSize(vb), 128u);
    EXPECT_EQ(Buffers().GetVertexBufferNumVertices(vb2), 4u);
    EXPECT_EQ(Buffers().GetVertexBufferFormat(vb2), Buffers().FormatPT);
    EXPECT_EQ(Buffers().GetIndexBufferSize(ib), 12u);
    // Positions 0 and 1 rely on the record holding no earlier vertex buffer creation, such as that
    // of the start-up ring.
    const int64 buffer = Recording->Named("CreateVertexBuffer")[0]->Out[0];
    const int64 buffer2 = Recording->Named("CreateVertexBuffer")[1]->Out[0];
    const int64 indexBuffer = Recording->Last("CreateIndexBuffer")->Out[0];
    Recording->ClearCalls();

    // The second argument is a byte offset; the stride and the format to set come from the buffer
    // itself.
    Buffers().SetVertexSource(vb, 32);
    EXPECT_EQ(TakeSent(), (S{Call("SetStreamSource", {0, buffer, 32, 32}), Call("SetFVF", {0x112})}));
    Buffers().SetVertexSource(vb, 32);
    EXPECT_TRUE(TakeSent().empty());
    // Stream 0 keeps its buffer and offset, so only stream 1 is sent. The triple below likewise
    // adds only stream 2, although it binds the same buffer there at another offset.
    Buffers().SetVertexSourcePair(vb, vb2, 32, 0);
    EXPECT_EQ(TakeSent(), S{Call("SetStreamSource", {1, buffer2, 0, 20})});
    Buffers().SetVertexSourceTriple(vb, vb2, vb2, 32, 0, 20);
    EXPECT_EQ(TakeSent(), S{Call("SetStreamSource", {2, buffer2, 20, 20})});
    // Back to one stream: 1 and 2 are unbound, stream 0 is left alone.
    Buffers().SetVertexSource(vb, 32);
    EXPECT_EQ(TakeSent(), (S{Call("SetStreamSource", {1, 0, 0, 0}), Call("SetStreamSource", {2, 0, 0, 0})}));

    Buffers().SetIndexSource(ib);
    Buffers().SetIndexSource(ib);
    EXPECT_EQ(TakeSent(), S{Call("SetIndices", {indexBuffer})});
    // Sends nothing itself but makes the table forget the current index buffer, so setting the
    // same one again reaches the device.
    Buffers().UnsetIndexSource();
    Buffers().SetIndexSource(ib);
    EXPECT_EQ(TakeSent(), S{Call("SetIndices", {indexBuffer})});
    // 0 is a valid source here and unbinds the indices, whereas destroying handle 0 is fatal.
    Buffers().SetIndexSource(0);
    EXPECT_EQ(TakeSent(), S{Call("SetIndices", {0})});

    // Locking a static buffer unbinds the streams first.
    auto* vertices = static_cast<uint8*>(Buffers().LockVertexBuffer(vb, 0));
    ASSERT_NE(vertices, nullptr);
    std::memset(vertices, 0x5A, 128);
    // Only stream 0 was still bound, so it alone is unbound, and that happens before the lock.
    // Offset 0 with size 0 asks Direct3D 9 for the whole buffer.
    EXPECT_EQ(TakeSent(), (S{Call("SetStreamSource", {0, 0, 0, 0}), Call("LockBuffer", {buffer, 0, 0, 0})}));
    Buffers().UnlockVertexBuffer(vb);
    std::vector<uint8> contents;
    // Reads the device's copy under the device handle, to show that the pointer from the lock led
    // to the buffer's own 128 bytes.
    ASSERT_TRUE(Recording->ReadContents(Platform::GDeviceHandle(buffer), 0, 0, contents));
    EXPECT_EQ(contents, std::vector<uint8>(128, 0x5A));
    // The 1 asks for reading only and must arrive as D3DLOCK_READONLY.
    uint16* read = Buffers().LockIndexBuffer(ib, 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Recording->Last("LockBuffer")->Args[3], D3DLOCK_READONLY);
    Buffers().UnlockIndexBuffer(ib);

    // Binds the buffer so that its destruction has something to undo: the stream is cleared first,
    // and only then is the buffer released.
    Buffers().SetVertexSource(vb2, 0);
    Recording->ClearCalls();
    Buffers().DestroyVertexBuffer(vb2);
    EXPECT_EQ(TakeSent(), (S{Call("SetStreamSource", {0, 0, 0, 0}), Call("Release", {buffer2})}));
    Buffers().DestroyIndexBuffer(ib);
    Buffers().DestroyVertexBuffer(vb);
}

TEST_F(BufferTest, StaticBufferMisuseStops)
{
    uint32 vb = 0, ib = 0;
    Buffers().CreateVertexBuffer(vb, Buffers().FormatPNT, 4);
    Buffers().CreateIndexBuffer(ib, 6);
    struct Case
    {
        const char* Name;
        std::function<void(GBufferTable&)> Run;
        const char* Message;
    };
    // Handles are checked for being in use and within the table, and buffers for being locked,
    // both before the device is called.
    const Case cases[] = {
        {"lock of a handle not in use", [](GBufferTable& b) { b.LockVertexBuffer(77, 0); }, "Invalid handle"},
        {"destroy of handle 0", [](GBufferTable& b) { b.DestroyVertexBuffer(0); }, "Invalid handle"},
        {"index lock of a handle not in use", [](GBufferTable& b) { b.LockIndexBuffer(1u << 31, 0); },
         "Invalid handle"},
        {"binding a handle outside the table", [](GBufferTable& b) { b.SetVertexSource(100000, 0); },
         "Invalid handle"},
        {"binding an index handle outside the table", [](GBufferTable& b) { b.SetIndexSource(100000); },
         "Invalid handle"},
        {"double lock",
         [vb](GBufferTable& b)
         {
             b.LockVertexBuffer(vb, 0);
             b.LockVertexBuffer(vb, 0);
         },
         "Already locked"},
        {"unlock without lock", [ib](GBufferTable& b) { b.UnlockIndexBuffer(ib); }, "Not locked"},
        {"binding a locked buffer",
         [vb](GBufferTable& b)
         {
             b.LockVertexBuffer(vb, 0);
             b.SetVertexSource(vb, 0);
         },
         "Buffer is locked"},
        {"binding a locked index buffer",
         [ib](GBufferTable& b)
         {
             b.LockIndexBuffer(ib, 0);
             b.SetIndexSource(ib);
         },
         "Buffer is locked"},
        {"a count whose size does not fit 32 bits",
         [](GBufferTable& b)
         {
             uint32 h = 0;
             // 0x08000000 vertices of 32 bytes are 2^32 bytes, which would become 0 in 32 bits.
             // The creation has to fail instead of making a tiny buffer.
             b.CreateVertexBuffer(h, b.FormatPNT, 0x08000000u);
         },
         "CreateVertexBuffer failed: D3DERR_INVALIDCALL"},
        {"a buffer of a layout without stride",
         [](GBufferTable& b)
         {
             uint32 h = 0;
             // With a stride of 0 the size would be 0 for any count, and this too is reported as
             // an invalid call.
             b.CreateVertexBuffer(h, b.FormatTween2, 10);
         },
         "CreateVertexBuffer failed: D3DERR_INVALIDCALL"},
        {"an index count whose size does not fit",
         [](GBufferTable& b)
         {
             uint32 h = 0;
             // Two bytes for each index again give 2^32, the same overflow as for vertices.
             b.CreateIndexBuffer(h, 0x80000000u);
         },
         "CreateIndexBuffer failed: D3DERR_INVALIDCALL"},
        {"a failed creation",
         [this](GBufferTable& b)
         {
             Recording->Fail("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
             uint32 h = 0;
             b.CreateVertexBuffer(h, b.FormatPNT, 10);
         },
         "CreateVertexBuffer failed: D3DERR_OUTOFVIDEOMEMORY"},
        {"a failed declaration",
         [this](GBufferTable& b)
         {
             Recording->Fail("SetVertexDeclaration", D3DERR_INVALIDCALL);
             // The format has to be one with a declaration, since an FVF format would never reach
             // the failing call.
             b.SetVertexFormat(b.FormatTangent);
         },
         "SetVertexDeclaration failed: D3DERR_INVALIDCALL"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.Run(Buffers()), testing::ExitedWithCode(1), c.Message) << c.Name;
    // The cases ran in child processes, so both buffers are still alive and unlocked here.
    Buffers().DestroyVertexBuffer(vb);
    Buffers().DestroyIndexBuffer(ib);
}

TEST_F(BufferTest, InstancedDrawSetsFrequenciesAroundTheDraw)
{
    using S = std::vector<std::string>;
    uint32 vb = 0, ib = 0;
    Buffers().CreateVertexBuffer(vb, Buffers().FormatPNT, 4);
    Buffers().CreateIndexBuffer(ib, 6);
    Buffers().SetVertexSource(vb, 0);
    Buffers().SetIndexSource(ib);
    // Five instances of 48 bytes. The ring is not advanced, so the draw finds them at offset 0.
    Buffers().LockDynamicVB(Buffers().FormatInstanceData, 5);
    Buffers().UnlockDynamicVB();
    const int64 ring = LastLock()->Args[0];
    // Set once before the record is cleared, only to learn the declaration's device handle for the
    // expected list.
    Buffers().SetVertexFormat(Buffers().FormatInstanced);
    const int64 declaration = Recording->Last("SetVertexDeclaration")->Args[0];
    Recording->ClearCalls();
    Buffers().DrawIndexedDynamicInstanceVB(D3DPT_TRIANGLELIST, 0, 4, 0, 2, 5);
    // Stream 0 repeats the indexed mesh 5 times while stream 1 steps one element for each
    // instance. Both frequencies go back to 1 afterwards, as otherwise later ordinary draws would
    // still be instanced.
    const S expected = {Call("SetStreamSource", {1, ring, 0, 48}), Call("SetVertexDeclaration", {declaration}),
                        Call("SetStreamSourceFreq", {0, D3DSTREAMSOURCE_INDEXEDDATA | 5}),
                        Call("SetStreamSourceFreq", {1, D3DSTREAMSOURCE_INSTANCEDATA | 1}),
                        Call("DrawIndexedPrimitive", {D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2}),
                        Call("SetStreamSourceFreq", {0, 1}),
                        Call("SetStreamSourceFreq", {1, 1})};
    EXPECT_EQ(TakeSent(), expected);
    EXPECT_EQ(Recording->Calls.size(), 0u);
    // Shader model 3 needs no vendor switch; nothing for no primitives or
    // no instances.
    Buffers().DrawIndexedDynamicInstanceVB(D3DPT_TRIANGLELIST, 0, 4, 0, 0, 5);
    Buffers().DrawIndexedDynamicInstanceVB(D3DPT_TRIANGLELIST, 0, 4, 0, 2, 0);
    EXPECT_TRUE(TakeSent().empty());

    // Below 3.0 the point-size switch turns instancing on.
    AdapterCaps().VertexShaderVersion = D3DVS_VERSION(2, 0);
    Engine->Release();
    Engine = new GEngine();
    ASSERT_EQ(Start(*Engine), 0);
    // The old value of vb belonged to the released engine's table, so it is overwritten here. The
    // old ib is just as stale and is not used again.
    Buffers().CreateVertexBuffer(vb, Buffers().FormatPNT, 4);
    Buffers().SetVertexSource(vb, 0);
    Buffers().LockDynamicVB(Buffers().FormatInstanceData, 1);
    Buffers().UnlockDynamicVB();
    Recording->ClearCalls();
    Buffers().DrawIndexedDynamicInstanceVB(D3DPT_TRIANGLELIST, 0, 4, 0, 1, 1);
    // Exactly one render state is sent, so the switch is not turned back off after the draw.
    EXPECT_EQ(Recording->Count("SetRenderState"), 1u);
    EXPECT_EQ(Recording->Last("SetRenderState")->Args, (std::vector<int64>{D3DRS_POINTSIZE, D3DFMT_INST}));
    Buffers().DestroyVertexBuffer(vb);
}

TEST_F(BufferTest, ResetRecreatesTheRingsFromOffsetZero)
{
    // Both rings get a non-zero offset, 320 bytes for the vertices and 20 for the indices, and the
    // draw binds the vertex ring. The reset then has both offsets and bindings to undo.
    Buffers().LockDynamicVB(Buffers().FormatPNT, 10);
    Buffers().UnlockDynamicVB();
    Buffers().AdvanceDynamicVB(10);
    Buffers().LockDynamicIB(10);
    Buffers().UnlockDynamicIB();
    Buffers().AdvanceDynamicIB(10);
    Buffers().DrawDynamicVB(D3DPT_TRIANGLELIST, 1);
    Recording->ClearCalls();
    ASSERT_TRUE(Engine->ResetDevice());
    EXPECT_EQ(Recording->Count("Reset"), 1u);
    // In Direct3D 9 a reset fails while default-pool resources are alive, so the rings must be
    // released before it and created again after it.
    EXPECT_EQ(Recording->Last("Reset")->Result, D3D_OK);
    EXPECT_EQ(Recording->Count("CreateVertexBuffer"), 1u);
    EXPECT_EQ(Recording->Count("CreateIndexBuffer"), 1u);
    EXPECT_EQ(Buffers().GetDynamicVBOffset(), 0u);
    EXPECT_EQ(Buffers().GetDynamicIBOffset(), 0u);
    Buffers().LockDynamicVB(Buffers().FormatPNT, 10);
    // The new ring starts at offset 0, so its first lock discards; appending behind the old offset
    // would be wrong for a fresh buffer.
    EXPECT_EQ(LastLock()->Args[3], D3DLOCK_DISCARD);
    Buffers().UnlockDynamicVB();
}

TEST_F(BufferTest, ShutdownReleasesTheRingsFormatsAndForgottenBuffers)
{
    uint32 vb = 0, ib = 0;
    Buffers().CreateVertexBuffer(vb, Buffers().FormatPNT, 4);
    Buffers().CreateIndexBuffer(ib, 6);
    // Leaves the buffer bound as well as undestroyed, so shutdown has to cope with both.
    Buffers().SetVertexSource(vb, 0);
    std::vector<int64> created;
    // Gathered before the release, from the handle that each recorded creation gave back.
    for (const char* name : {"CreateVertexBuffer", "CreateIndexBuffer", "CreateVertexDeclaration"})
        for (const Platform::GDeviceCall* call : Recording->Named(name))
            created.push_back(call->Out[0]);
    // The recorder is still usable after the engine is gone, so the release calls made during
    // shutdown can be read from it.
    Engine->Release();
    Engine = nullptr;
    std::vector<int64> released;
    for (const Platform::GDeviceCall* call : Recording->Named("Release"))
        released.push_back(call->Args[0]);
    // Only the presence of each handle is checked; the order of the releases is left open.
    for (int64 handle : created)
        EXPECT_NE(std::find(released.begin(), released.end(), handle), released.end()) << handle;
    // The two rings and the seven declarations of start-up went too.
    EXPECT_GE(released.size(), created.size() + 9);
}
