#pragma once
// The game's main window on OpenGL in a real window, as the front end's GL
// checks use it: names searched in a scratch folder, then the build's
// generated data, then the authored data; stand-in game services and
// screens that log their calls; a movie clock the test sets; the window's
// frames saved under build/pictures/.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/dstruct/Localizer.h"
#include "core/imagelib/Image.h"
#include "engine/2d/VideoFrame.h"
#include "engine/include/Engine.h"
#include "frontend/CommandLine.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/Settings.h"
#include "frontend/ShellFakes.h"
#include "frontend/SuperWindow.h"
#include "gui/GuiGLTestSupport.h"
#include "gui/Form.h"
#include "platform/Device.h"
#include "platform/Events.h"

// Movies stand at the time the test sets, so pictures repeat.
struct GSetVideoClock : GIVideoClock
{
    void StartTime() override {}
    uint32 GetTimeMs() override { return Now; }
    uint32 Now = 0;
};

class GShellGLFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        UseScratchSearchPaths(Dir, {TESS_BINARY_DIR "/data", TESS_SOURCE_DIR "/data"});
        GLogger::OpenLogFile((Dir / "gl.log").c_str(), "Tessarine", 1);
        GEngine::SetPlatform(GEnginePlatform::Default());
        Platform::ClearWindowMessages();
        static const char* const args[] = {"tessarine"};
        SetProcessArguments(1, args);
        SetGameServices(&Services);
        SetScreenFactory(&Screens);
        GVideoFrame::SetClock(&Clock);
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
    }
    void TearDown() override
    {
        CloseShell();
        SetGameServices(nullptr);
        SetScreenFactory(nullptr);
        GVideoFrame::SetClock(nullptr);
        GLogger::CloseLogFile();
    }

    // The main window closed and gone, and no player profile left: the next
    // Start begins as a first run.
    void CloseShell()
    {
        if (Shell != nullptr && Shell->GetHandle() != nullptr)
            Shell->Destroy();
        delete Shell;
        Shell = nullptr;
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
    }

    // The main window after its start at width x height (also the engine's
    // buffers, which follow the full-screen size in a window too), with the
    // front end started and no screen yet.
    // beforeWindow runs after "settings.ini" is written and before the
    // window reads it (to damage the player's files).
    GSuperWindow& Start(int width, int height, const std::function<void()>& beforeWindow = nullptr)
    {
        std::string failure;
        EXPECT_NE(Platform::CreateGLGraphics(&failure), nullptr) << "no OpenGL 4.5 context: " << failure;
        GGraphicsSettings& g = GetSettings().GraphicsSettings;
        g.WindowedWidth = g.FullScreenWidth = width;
        g.WindowedHeight = g.FullScreenHeight = height;
        g.AntiAlias = 0;
        // The window reads "settings.ini" when it is made.
        EXPECT_TRUE(GetSettings().Save());
        if (beforeWindow)
            beforeWindow();
        Shell = new GSuperWindow();
        Shell->SetSoundEnabled(false);
        Shell->CreateMainWindow();
        EXPECT_TRUE(Shell->StartGraphics());
        // The pictures are checked at the details a device with its own
        // graphics chip starts with, whatever device runs the tests: the
        // start phase lowers them on a software renderer.
        if (g.SoftwareDevice)
        {
            const GGraphicsSettings chip;
            g.AnisoFilter = chip.AnisoFilter;
            g.Shading = chip.Shading;
            g.Shadow = chip.Shadow;
            g.WaterDetail = chip.WaterDetail;
            g.EffectDetail = chip.EffectDetail;
            g.EnableClouds = chip.EnableClouds;
            g.VolumetricParticles = chip.VolumetricParticles;
            EXPECT_TRUE(Shell->RestartGraphics());
        }
        Shell->StartFrontEnd();
        return *Shell;
    }

    // Injected input, delivered at once.
    void Inject(const Platform::GInputEvent& event)
    {
        ASSERT_TRUE(Platform::InjectInput(Shell->GetHandle(), event));
        Shell->PumpMessages();
    }
    // A key pressed and released (keyboard scan code).
    void PressKey(int scanCode)
    {
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::KeyDown;
        event.ScanCode = scanCode;
        Inject(event);
        event.Type = Platform::GInputEvent::Kind::KeyUp;
        Inject(event);
    }
    // A reference point of the desktop in client pixels.
    void ToClient(int x, int y, int& cx, int& cy)
    {
        int refW = 0, refH = 0, w = 0, h = 0;
        Shell->GetReferenceSize(refW, refH);
        Shell->GetClientSize(w, h);
        GWidget* desktop = Shell->GetDesktop();
        cx = (desktop->GetX() + x) * w / refW;
        cy = (desktop->GetY() + y) * h / refH;
    }
    void MoveTo(int x, int y)
    {
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::MouseMove;
        event.X = x;
        event.Y = y;
        Inject(event);
    }
    // A left click on the middle of a form's child, then the pointer goes
    // to a corner so no button shows its hover look.
    void Click(GWidget* form, int32 id)
    {
        ASSERT_NE(form, nullptr);
        GWidget* child = form->FindChild(id);
        ASSERT_NE(child, nullptr);
        int x = 0, y = 0;
        ToClient(form->GetX() + child->GetX() + child->GetWidth() / 2,
                 form->GetY() + child->GetY() + child->GetHeight() / 2, x, y);
        MoveTo(x, y);
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::ButtonDown;
        event.X = x;
        event.Y = y;
        Inject(event);
        event.Type = Platform::GInputEvent::Kind::ButtonUp;
        Inject(event);
        MoveTo(2, 2);
        Shell->Draw();
    }

    // One frame of the main window, saved as build/pictures/<name>.tga and
    // loaded into shot at the client area's size. A run in a real X display
    // (Xvfb) keeps its pictures in pictures/x11/, beside the offscreen ones.
    void Shoot(const char* name, GImage& shot)
    {
        Shell->Draw();
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        const std::string folder = std::string(TESS_BINARY_DIR "/pictures/") +
                                   (driver != nullptr && std::string(driver) == "x11" ? "x11/" : "");
        std::filesystem::create_directories(folder);
        const std::string file = folder + name + ".tga";
        ASSERT_TRUE(ShootClientArea(*Shell, file.c_str(), shot));
        int w = 0, h = 0;
        Shell->GetClientSize(w, h);
        ASSERT_EQ(shot.Width, w);
        ASSERT_EQ(shot.Height, h);
    }

    TempDir Dir;
    GShellLog Calls;
    GFakeGameServices Services{&Calls};
    GFakeScreenFactory Screens{&Calls};
    GSetVideoClock Clock;
    GSuperWindow* Shell = nullptr;
};

// The same with the game's own texts, as a player reads the screens.
using GShellTextsGLFixture = GWithGameTexts<GShellGLFixture>;
