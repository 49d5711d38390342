// Clearing a viewport to a float colour: depth and stencil through the
// device's clear, the colour drawn as a screen quad through the
// constant-colour pixel shader, solid even in wireframe.

#include <algorithm>
#include <string>

#include "RenderBlockTestSupport.h"
#include "core/io/FileSystem.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"

namespace
{
class ViewportClearTest : public DrawingTestBase
{
protected:
    void SetUp() override
    {
        DrawingTestBase::SetUp();
        // The constant-colour pixel shader compiles from the shipped sources.
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        paths.Add(GBaseString<char>((std::string(TESS_SOURCE_DIR) + "/data").c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    }

    GViewport& Viewport() { return *static_cast<GViewport*>(Engine->GetRenderTargetObject(0)->GetViewport(0)); }

    size_t IndexOf(const std::string& name) const
    {
        for (size_t i = 0; i < Recording->Calls.size(); ++i)
            if (Recording->Calls[i].Name == name)
                return i;
        return Recording->Calls.size();
    }
};
} // namespace

TEST_F(ViewportClearTest, DepthIsClearedAndTheColourDrawnAsAQuad)
{
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Viewport().ClearEx(colour, 1.0f, 0);

    // The device clear leaves the colour alone.
    const Platform::GDeviceCall* clear = Recording->Last("Clear");
    ASSERT_NE(clear, nullptr);
    ASSERT_GE(clear->Args.size(), 2u);
    EXPECT_EQ(clear->Args[1] & D3DCLEAR_TARGET, 0);
    EXPECT_NE(clear->Args[1] & D3DCLEAR_ZBUFFER, 0);

    // One strip of two triangles, 16-byte screen vertices, after the block.
    const Platform::GDeviceCall* draw = Recording->Last("DrawPrimitiveUP");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->Args, (std::vector<int64>{D3DPT_TRIANGLESTRIP, 2, 16}));
    EXPECT_LT(IndexOf("Clear"), IndexOf("DrawPrimitiveUP"));
    EXPECT_LT(IndexOf("SetPixelShader"), IndexOf("DrawPrimitiveUP"));
    EXPECT_EQ(Recording->Count("SetPixelShaderConstantF"), 1u);
    // No fill-mode change outside wireframe.
    const std::vector<std::string> sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), RS(D3DRS_FILLMODE, D3DFILL_SOLID)), 0);
}

TEST_F(ViewportClearTest, WireframeIsSolidForTheFillOnly)
{
    Engine->SetOption(kFillMode, 1);
    Recording->ClearCalls();
    const float colour[4] = {1, 0, 0, 1};
    Viewport().ClearEx(colour, 1.0f, 0);
    const std::vector<std::string> sent = Sent();
    const auto draw = std::find_if(sent.begin(), sent.end(),
                                   [](const std::string& s) { return s.rfind("DrawPrimitiveUP(", 0) == 0; });
    ASSERT_NE(draw, sent.end());
    ASSERT_NE(draw, sent.begin());
    ASSERT_NE(draw + 1, sent.end());
    EXPECT_EQ(*(draw - 1), RS(D3DRS_FILLMODE, D3DFILL_SOLID));
    EXPECT_EQ(*(draw + 1), RS(D3DRS_FILLMODE, D3DFILL_WIREFRAME));
}

TEST_F(ViewportClearTest, AFailedDrawIsFatal)
{
    Recording->Fail("DrawPrimitiveUP", D3DERR_INVALIDCALL);
    const float colour[4] = {0, 0, 0, 1};
    EXPECT_EXIT(Viewport().ClearEx(colour, 1.0f, 0), testing::ExitedWithCode(1),
                "DrawPrimitiveUP failed: D3DERR_INVALIDCALL");
}
