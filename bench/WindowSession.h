#pragma once
// The program's set-up for the benchmarks that drive the real main window:
// a scratch folder for the log, the settings and the profiles, the game's
// services and parts, a player "Bench", a stopped clock the frames advance
// and the window started as far as the front end. TShell is the window's
// class (a subclass may keep its system window hidden).

#include <memory>

#include "BenchEngine.h"
#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "frontend/CommandLine.h"
#include "frontend/LoadForm.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/Settings.h"
#include "frontend/ShellGameServices.h"
#include "frontend/SuperWindow.h"
#include "game/GameParts.h"
#include "platform/RecordingDevice.h"

template <class TShell>
class GBenchWindowSession
{
public:
    // recording: the recording back end, or null for OpenGL. setGraphics
    // gives the player's graphics settings before the window starts.
    template <class SetGraphics>
    GBenchWindowSession(std::shared_ptr<Platform::GRecording> recording, int64 frameUs, SetGraphics setGraphics)
        : FrameUs(frameUs)
    {
        GLogger::OpenLogFile((Folder.Path + "/bench.log").c_str(), "Tessarine", 1);
        UseBenchPlatform(recording);
        static const char* const args[] = {"tessarine"};
        SetProcessArguments(1, args);
        SetGameServices(&Services);
        InstallGameParts();
        setGraphics(GetSettings().GraphicsSettings);
        GetSettings().CreateProfile(GWideString(u"Bench"));
        Kept = GTimerInstance;
        Clock.StopTime();
        GTimerInstance = &Clock;
        Shell = new TShell();
        Shell->SetSoundEnabled(false);
        Shell->CreateMainWindow();
        Ready = Shell->StartGraphics();
        if (Ready)
            Shell->StartFrontEnd();
    }
    ~GBenchWindowSession()
    {
        if (Shell->GetGameView() != nullptr)
            Shell->AbandonGame(GWideString());
        if (Shell->GetHandle() != nullptr)
            Shell->Destroy();
        delete Shell;
        GTimerInstance = Kept;
        SetGameServices(nullptr);
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
        GetSettings().MapName = GBaseString<char>();
        GEngine::SetPlatform(GEnginePlatform::Default());
        GLogger::CloseLogFile();
    }
    GBenchWindowSession(const GBenchWindowSession&) = delete;
    GBenchWindowSession& operator=(const GBenchWindowSession&) = delete;

    // One frame: the clock moves on by the frame's time, the window draws.
    void Frame()
    {
        Clock.AddOffset(FrameUs);
        Shell->Draw();
    }

    // The map opened as from the command line, past the hero pool and the
    // loading screen; null when it did not come up.
    GGameViewForm* OpenMap(const char* map)
    {
        const char* const argv[] = {"tessarine", "-map", map};
        ParseCommandLine(GetSettings(), 3, argv);
        Shell->OpenFirstScreen();
        GetSettings().MapName = GBaseString<char>();
        auto* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
        if (view == nullptr || !view->GetLoadFailure().empty())
            return nullptr;
        return PastTheLoadingScreen(view);
    }

    // The view once the hero pool over the loading screen is answered with
    // Return and the loading screen is gone; null when it stays.
    GGameViewForm* PastTheLoadingScreen(GGameViewForm* view)
    {
        if (view->GetModalSlot() != nullptr)
            view->GetModalSlot()->OnKeyDown(Platform::VkReturn, 0x1C);
        for (int i = 0; i < 200 && GLoadForm::Get() != nullptr; ++i)
            Frame();
        return GLoadForm::Get() == nullptr ? view : nullptr;
    }

    ScratchFolder Folder;
    GShellGameServices Services;
    GTimer Clock;
    GTimer* Kept = nullptr;
    TShell* Shell = nullptr;
    bool Ready = false;
    int64 FrameUs;
};
