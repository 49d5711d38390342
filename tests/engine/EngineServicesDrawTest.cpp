// Drawing services as the terrain, the GUI and the scene call them: indexed
// draws from the ring and from bound buffers, render-target destruction by
// any index, and the serial numbers of viewports.

#include "RenderBlockTestSupport.h"
#include "engine/render/BufferTable.h"
#include "engine/scene/Scene.h"

namespace
{
class EngineServicesDrawTest : public DrawingTestBase
{
};

TEST_F(EngineServicesDrawTest, IndexedDrawsUseTheCallersIndicesWithBaseVertexZero)
{
    using S = std::vector<std::string>;
    uint32 ib = 0;
    Engine->GetBufferTable().CreateIndexBuffer(ib, 6);
    Engine->GetBufferTable().LockIndexBuffer(ib, 0);
    Engine->GetBufferTable().UnlockIndexBuffer(ib);
    Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatPD, 4);
    Engine->GetBufferTable().UnlockDynamicVB();
    Engine->GetBufferTable().AdvanceDynamicVB(4); // the ring's write offset is now 64 bytes
    Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatPD, 4);
    Engine->GetBufferTable().UnlockDynamicVB();
    const int64 ring = Recording->Last("LockBuffer")->Args[0];
    Engine->GetBufferTable().SetIndexSource(ib);
    Recording->ClearCalls();

    // The ring is bound at the offset of the last lock, so index 0 is the
    // first vertex written there (the terrain's line lists).
    Engine->GetBufferTable().DrawIndexedDynamicVB(D3DPT_LINELIST, 1, 3, 2, 2);
    EXPECT_EQ(TakeSent(), (S{Call("SetStreamSource", {0, ring, 64, 16}), Call("SetFVF", {0x42}),
                             Call("DrawIndexedPrimitive", {D3DPT_LINELIST, 0, 1, 3, 2, 2})}));
    Engine->GetBufferTable().DrawIndexedDynamicVB(D3DPT_TRIANGLELIST, 0, 4, 0, 0);
    EXPECT_TRUE(TakeSent().empty());

    // Bound static buffers draw as they are.
    uint32 vb = 0;
    Engine->GetBufferTable().CreateVertexBuffer(vb, Engine->GetBufferTable().FormatPD, 4);
    Engine->GetBufferTable().SetVertexSource(vb, 0);
    Recording->ClearCalls();
    Engine->GetBufferTable().DrawBoundIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    EXPECT_EQ(TakeSent(), S{Call("DrawIndexedPrimitive", {D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2})});
    Engine->GetBufferTable().DrawBoundIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 0);
    EXPECT_TRUE(TakeSent().empty());

    Engine->GetBufferTable().UnsetVertexSource();
    Engine->GetBufferTable().SetIndexSource(0);
    Engine->GetBufferTable().DestroyVertexBuffer(vb);
    Engine->GetBufferTable().DestroyIndexBuffer(ib);
}

TEST_F(EngineServicesDrawTest, DestroyingARenderTargetIgnoresIndicesNotInUse)
{
    // The scene hands -1 for a target it never made.
    for (int index : {-1, 1, 5, 1 << 20})
        Engine->DestroyRenderTarget(index);
    ASSERT_NE(Engine->GetRenderTarget(0), nullptr);
    EXPECT_EQ(Engine->GetRenderTarget(0)->GetViewportCount(), 1);
}

TEST_F(EngineServicesDrawTest, EveryNewViewportTakesTheNextSerialNumber)
{
    GIRenderTarget* target = Engine->GetRenderTarget(0);
    const uint32 first = static_cast<GViewport*>(target->GetViewport(0))->GetSerial();
    const int a = target->CreateViewport(0, 0, 10, 10);
    const int b = target->CreateViewport(0, 0, 20, 20);
    const uint32 serialA = static_cast<GViewport*>(target->GetViewport(a))->GetSerial();
    const uint32 serialB = static_cast<GViewport*>(target->GetViewport(b))->GetSerial();
    EXPECT_GT(serialA, first);
    EXPECT_EQ(serialB, serialA + 1);
    // A viewport made after a destruction does not reuse the old number.
    target->DestroyViewport(b);
    const int c = target->CreateViewport(0, 0, 20, 20);
    EXPECT_EQ(static_cast<GViewport*>(target->GetViewport(c))->GetSerial(), serialB + 1);
    target->DestroyViewport(c);
    target->DestroyViewport(a);
}

// A viewport that does not draw the scene is cleared with the frame's colour
// and never asks the scene for a frame (the GUI's viewport of a game view).
TEST_F(EngineServicesDrawTest, ViewportWithoutTheSceneIsOnlyCleared)
{
    GIRenderTarget* target = Engine->GetRenderTarget(0);
    GIScene* scene = Engine->CreateScene(false);
    target->GetViewport(0)->SetDrawScene(false);
    target->Render(scene, 0xFF102030u);
    const Platform::GDeviceCall* clear = Recording->Last("Clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->Args[2], 0xFF102030u);
    EXPECT_EQ(Recording->Count("Present"), 1u);
    target->GetViewport(0)->SetDrawScene(true);
    scene->Release();
}
} // namespace
