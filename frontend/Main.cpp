// Process entry of the game.
//
// The run is guarded like a structured exception frame: a hardware exception
// inside it is written to the log and the run is left; the process then ends
// normally.

#include <cstdio>
#include <string>

#include "core/startup/Boot.h"
#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "engine/render/RenderTarget.h"
#include "engine/include/EngineInit.h"
#include "engine/include/IEngine.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/System.h"
#include "platform/Window.h"
#include "engine/include/Engine.h"

namespace
{
int ExceptionFilter(const Platform::GExceptionInfo& info)
{
    return GLogger::ReportException(info);
}

// The window's size until the game's settings choose one.
constexpr uint32 kWindowWidth = 1024;
constexpr uint32 kWindowHeight = 768;
constexpr uint32 kClearColour = 0xFF000000u;

void RunGame(void*)
{
    // Without a display the engine draws off screen.
    GWindowHandle window = nullptr;
    if (!Platform::IsHeadless())
    {
        std::string failure;
        window = Platform::CreateGameWindow("Tessarine", kWindowWidth, kWindowHeight, &failure);
        if (window == nullptr)
            GLogger::Message(0, "No game window (%s); drawing off screen", failure.c_str());
    }
    GLogger::SetOwnerWindow(window);

    GEngineStartParams params;
    params.Window = window;
    params.Units = &WorldUnits;
    EngineInit::CreateEngine(params);
    GIRenderTarget* target = GEngine::GetCurrent()->GetRenderTarget(0);

    target->Render(nullptr, kClearColour);
    GLogger::Message(0, "First frame presented; desktop %u x %u", params.ScreenWidth, params.ScreenHeight);
    std::printf("Tessarine: engine started and a cleared frame presented (see the log); "
                "no game screens are built yet.\n");
    std::fflush(stdout);

    // With a window the empty frame stays up until the player closes it.
    if (window != nullptr)
    {
        while (Platform::PumpWindowEvents())
        {
            target->Render(nullptr, kClearColour);
            Platform::SleepMs(16);
        }
    }

    EngineInit::DestroyEngine();
    GLogger::SetOwnerWindow(nullptr);
    Platform::DestroyGameWindow(window);
}
} // namespace

int main(int, char**)
{
    GCore::Initialize("QZR", "Tessarine");
    Platform::RunGuarded(RunGame, nullptr, ExceptionFilter);
    GCore::Shutdown();
    return 0;
}
