// Rendering a frame of the primary target on the recording back end:
// clears, scenes, presenting, device loss and render-target selection; the
// physics SDK's error output.

#include "StartedEngineSupport.h"
#include "engine/2d/Layout.h"
#include "engine/system/ErrorStream.h"
#include "engine/render/RenderTarget.h"

namespace
{
// Drives the primary render target, the layout and the resource services of a started engine and
// judges them by the device calls the recorder took, by the log text and by fatal exits. The
// fixture's start hook looks up target 0 and empties the recorder, so a test sees only the calls
// it causes itself. Tests that make several frames clear the recorder again between them. Fatal
// checks run their statement in a child process, so the engine of the running test is not changed
// by them. The last test uses no engine and feeds the physics error stream directly.
class EngineRenderTest : public StartedEngineTest
{
protected:
    void Started() override
    {
        Target = Engine->GetRenderTarget(0);
        Recording->ClearCalls();
    }

    // Keeps order and repeats but drops the arguments, so a whole frame can be compared with a
    // literal list of names.
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const Platform::GDeviceCall& call : Recording->Calls)
            names.push_back(call.Name);
        return names;
    }

    // Null until Started has run; the tests use it without releasing it.
    GIRenderTarget* Target = nullptr;
};
} // namespace

TEST_F(EngineRenderTest, FrameClearsEveryViewportAndPresents)
{
    Target->Render(nullptr, 0xFF336699u);
    // The device state is asked for before anything is drawn. The single viewport then yields one
    // SetViewport, Clear, BeginScene and EndScene, and the frame ends with one Present.
    const std::vector<std::string> expected = {"TestCooperativeLevel", "SetViewport", "Clear",
                                               "BeginScene",           "EndScene",    "Present"};
    EXPECT_EQ(CallNames(), expected) << Recording->Text();
    const Platform::GDeviceCall* clear = Recording->Last("Clear");
    ASSERT_NE(clear, nullptr);
    // No rectangles; colour, depth and stencil (the window has D24S8).
    EXPECT_EQ(clear->Args[0], 0);
    EXPECT_EQ(clear->Args[1], D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    EXPECT_EQ(clear->Args[2], 0xFF336699u);
    // The only float recorded with Clear is the depth value, 1.0.
    EXPECT_EQ(clear->Floats, std::vector<float>{1.0f});
    EXPECT_EQ(Engine->GetCurrentRenderTarget(), 0);
    // The target reaches the engine that made it, and draws with its device.
    EXPECT_EQ(&Engine->GetRenderTargetObject(0)->GetEngine(), Engine);
    EXPECT_NE(Engine->GetDevice(), nullptr);

    // A second viewport is cleared too; one of width 0 is skipped.
    const int second = Target->CreateViewport(10, 20, 100, 50);
    const int empty = Target->CreateViewport(0, 0, 0, 10);
    Recording->ClearCalls();
    Target->Render(nullptr, 0);
    // Viewport 0 and the 100 x 50 one give two clears and two scenes. Present belongs to the
    // frame, not to the viewport, so it stays at one.
    EXPECT_EQ(Recording->Count("Clear"), 2u);
    EXPECT_EQ(Recording->Count("BeginScene"), 2u);
    EXPECT_EQ(Recording->Count("Present"), 1u);
    // Destroying both extra viewports leaves the original one, which the target would refuse to
    // give up.
    Target->DestroyViewport(empty);
    Target->DestroyViewport(second);
    EXPECT_EQ(Target->GetViewportCount(), 1);
}

TEST_F(EngineRenderTest, LinearPresentationGoesThroughSwapChainZero)
{
    Engine->SetOption(kGammaCorrectRendering, 1);
    // Cleared after the option is set, so that calls made by the setting itself cannot enter the
    // counts below.
    Recording->ClearCalls();
    Target->Render(nullptr, 0);
    // Count compares whole names: the SwapChainPresent found next is not counted as a Present.
    EXPECT_EQ(Recording->Count("Present"), 0u);
    const Platform::GDeviceCall* present = Recording->Last("SwapChainPresent");
    ASSERT_NE(present, nullptr);
    EXPECT_EQ(present->Args[1], D3DPRESENT_LINEAR_CONTENT);
    EXPECT_EQ(Recording->Count("GetSwapChain"), 1u);
}

TEST_F(EngineRenderTest, LostDeviceSkipsFramesUntilItCanBeReset)
{
    // While the device is lost, a frame ends right after the cooperative-level query, so two
    // frames leave exactly two entries.
    Recording->SetCooperativeLevel(D3DERR_DEVICELOST);
    Target->Render(nullptr, 0);
    Target->Render(nullptr, 0);
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"TestCooperativeLevel", "TestCooperativeLevel"}));
    // The render flag was given back each time.
    EXPECT_TRUE(Engine->StartRender());
    // Pairs with the successful StartRender above; without it the next Render would be refused as
    // nested.
    Engine->EndRender();

    // Once the device can be reset, the same Render call resets it and goes on to draw: one Reset,
    // one Clear and one Present.
    Recording->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    Recording->ClearCalls();
    Target->Render(nullptr, 0);
    EXPECT_EQ(Recording->Count("Reset"), 1u);
    EXPECT_EQ(Recording->Count("Clear"), 1u);
    EXPECT_EQ(Recording->Count("Present"), 1u);
    EXPECT_NE(Log().find("<0> Device not reset: reseting\r\n"), std::string::npos);
}

TEST_F(EngineRenderTest, NestedRenderIsRefusedAndLogged)
{
    ASSERT_TRUE(Engine->StartRender());
    // The flag is already held, so the second call returns false and takes nothing; one EndRender
    // is enough for both.
    EXPECT_FALSE(Engine->StartRender());
    Target->Render(nullptr, 0);
    // Render gives up before even the cooperative-level query, which would otherwise be recorded.
    EXPECT_TRUE(Recording->Calls.empty());
    Engine->EndRender();
    EXPECT_NE(Log().find("GEngine::StartRender: <0> RenderSemaphore == true!\r\n"), std::string::npos);
}

TEST_F(EngineRenderTest, SelectingTheCurrentTargetChangesNothing)
{
    // Target 0 is already current, so selecting it and going back needs no device call. The pair
    // still has to balance: one further UnselectRenderTarget finds the stack empty and stops the
    // program.
    Engine->SelectRenderTarget(0);
    Engine->UnselectRenderTarget();
    EXPECT_TRUE(Recording->Calls.empty());
    EXPECT_EXIT(Engine->UnselectRenderTarget(), testing::ExitedWithCode(1),
                "called without SelectRenderTarget");
    // A target still on the stack at shutdown is a leak.
    EXPECT_EXIT(
        {
            Engine->SelectRenderTarget(0);
            Engine->Release();
        },
        testing::ExitedWithCode(1), "RenderTargetStack leaked on shutdown");
}

TEST_F(EngineRenderTest, ViewportRulesOfTheTarget)
{
    EXPECT_EXIT(Target->DestroyViewport(0), testing::ExitedWithCode(1),
                "Last viewport cannot be destroyed\\.");
    const int second = Target->CreateViewport(0, 0, 10, 10);
    // Allowed now that a second viewport exists. The survivor keeps its index but loses its 10 x
    // 10 size, and index 0 then answers null instead of being taken over.
    Target->DestroyViewport(0);
    // The one left spans the whole target.
    int x = -1, y = -1, w = 0, h = 0;
    // The starting values -1, -1, 0, 0 differ from the expected ones, so all four must have been
    // written.
    Target->GetViewport(second)->GetRect(x, y, w, h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 1024, 768}));
    EXPECT_EQ(Target->GetViewport(0), nullptr);
    EXPECT_EXIT(static_cast<GRenderTarget*>(Target)->SelectViewport(7), testing::ExitedWithCode(1),
                "Invalid viewport index: 7");
}

TEST_F(EngineRenderTest, LayoutFramesAreHandlesOfTheLayout)
{
    GLayout* layout = Engine->GetLayoutObject();
    uint32 frame = 0;
    // The handle is both returned and written to the first argument. The macro binds its operands
    // by reference, so the right-hand side is read after the call has filled it.
    EXPECT_EQ(layout->AllocFrame(frame, 32, 16, GFrame::KindPlain), frame);
    layout->SetPosition(frame, 3, 4);
    layout->SetColor(frame, 0x00FFFFFFu); // alpha 0: draws nothing
    EXPECT_EQ(layout->GetFrame(frame)->X, 3);
    layout->Render(frame);
    layout->DestroyFrame(frame);
    EXPECT_EQ(layout->GetFrame(frame), nullptr);
    EXPECT_EXIT(layout->DestroyFrame(frame), testing::ExitedWithCode(1), "invalid index");
    EXPECT_EXIT(layout->SetSize(999, 1, 1), testing::ExitedWithCode(1), "invalid index \\(999\\)");
    // The engine's reference and the caller's.
    GILayout* held = Engine->GetLayout();
    // The count is 2 although the pointer from GetLayoutObject is in use as well: that call adds
    // no reference, while GetLayout does and has to be matched by Release.
    EXPECT_EQ(held->GetRefCount(), 2);
    held->Release();
}

TEST_F(EngineRenderTest, ResourceQueriesAnswerForEmptyTables)
{
    // A non-zero start shows that a failed load writes 0 to the handle as well as returning 0.
    uint32 handle = 77;
    EXPECT_EQ(Engine->LoadTexture(handle, "textures/none.tga", true, true), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_NE(Log().find("GEngine::LoadTexture: <1> textures/none.tga: Texture not found\r\n"),
              std::string::npos);
    EXPECT_EQ(Engine->LoadMaterial(handle, "editor/missing2.mat"), 0u);
    EXPECT_EQ(Engine->LoadCubeTexture(handle, "sky/none"), 0u);
    EXPECT_EQ(Engine->LoadMaterial(handle, nullptr), 0u);
    int w = 5, h = 5;
    Engine->GetTextureSize(3, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(Engine->FindModelNode(1, "root"), -1);
    EXPECT_EQ(Engine->ReleaseEffectPrototype(4), 4);
    // The index is copied to the handle and returned even though no texture 9 was loaded.
    EXPECT_EQ(Engine->AddTextureRef(handle, 9), 9u);
    EXPECT_EQ(handle, 9u);
    GResourceStatNode* stats = Engine->GetMaterialStatistics();
    EXPECT_STREQ(stats->Name.CStr(), "materials");
    EXPECT_EQ(stats->Children.GetCount(), 0);
    // The statistics node belongs to the caller.
    delete stats;
    EXPECT_EQ(Engine->GetFallbackMaterial(), 0u);
    EXPECT_EXIT(Engine->UpdateTextureFromImage(2, nullptr, 0, 0), testing::ExitedWithCode(1),
                "Invalid texture index 2\\.");
    // A file that exists but is no picture stops the load with its reason.
    WriteWholeFile(Dir / "present.tga", "x");
    EXPECT_EXIT(Engine->LoadTexture(handle, "present.tga", false, false), testing::ExitedWithCode(1),
                "Error loading present.tga: present.tga: Not a readable TGA file");
}

TEST_F(EngineRenderTest, MissingModelGivesHandleZero)
{
    uint32 handle = 77;
    EXPECT_EQ(Engine->LoadModelPrototype(handle, "models/none.4dp", 1.0f, nullptr, 0, false), 0u);
    EXPECT_EQ(handle, 0u);
    // The line announcing the load is written even when the file turns out to be missing.
    EXPECT_NE(Log().find("<1> Loading model: models/none.4dp\r\n"), std::string::npos);
    EXPECT_EQ(Engine->LoadModelPrototype(handle, "", 1.0f, nullptr, 0, false), 0u);
    // The extension is judged before the file is looked for: a missing .4dp gives 0, but an
    // unsupported .obj is fatal even though this test wrote no such file.
    EXPECT_EXIT(Engine->LoadModelPrototype(handle, "models/none.obj", 1.0f, nullptr, 0, false),
                testing::ExitedWithCode(1), "Unsupported model format: models/none\\.obj");
    // The upper-case extension is accepted too: the load gets as far as reading the content and
    // fails there, not at the format check.
    WriteWholeFile(Dir / "present.4DP", "x");
    EXPECT_EXIT(Engine->LoadModelPrototype(handle, "present.4DP", 1.0f, nullptr, 0, false),
                testing::ExitedWithCode(1), "Error loading present\\.4DP: Unable to read model source 'present\\.4DP'");
}

TEST(EngineErrorStreamTest, PhysicsMessagesGoToTheLog)
{
    TempDir dir;
    GLogger::OpenLogFile((dir / "physics.log").c_str(), "Tessarine", 1);
    ErrorStream& stream = ErrorStream::Get();
    // A code with a name is logged as two lines, the name and then the message; the file and line
    // are left out. The internal error below gets its message line only.
    stream.reportError(Platform::PHYSICS_INVALID_PARAMETER, "bad size", "file.cpp", 3);
    stream.reportError(Platform::PHYSICS_DB_WARNING, "slow", nullptr, 0);
    stream.reportError(Platform::PHYSICS_INTERNAL_ERROR, "internal", nullptr, 0);
    stream.print("hello");
    // Headless: the box is answered at once with "retry", which continues.
    EXPECT_EQ(stream.reportAssertViolation("x > 0", "shape.cpp", 12), Platform::PHYSICS_AR_CONTINUE);
    // A caller of another major version gets no SDK, and is told why.
    EXPECT_EQ(Platform::CreatePhysicsSDK(Platform::MakePhysicsVersion(3, 0, 0), &stream), nullptr);
    // Closed before reading, so that the file holds everything logged.
    GLogger::CloseLogFile();
    const std::string log = ReadWholeFile(dir / "physics.log");
    // Searched as one block, which checks the order and that nothing else is logged in between.
    // The assertion text brings its own line feed ahead of the logger's line end, hence \n\r\n.
    const std::string expected =
        "<0> invalid parameter\r\n<0> bad size\r\n<0> warning\r\n<0> slow\r\n"
        "<0> internal\r\n<0> hello\r\n<0> access violation : x > 0 (shape.cpp line 12)\n\r\n"
        "<0> invalid operation\r\n<0> Wrong version";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}
