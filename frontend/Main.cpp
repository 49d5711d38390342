// Process entry of the game: one running game per user, the core started
// and stopped around the run, and the run guarded like a structured
// exception frame (a hardware exception inside it is written to the log and
// the run is left).
//
// Deliberate differences from a plain entry that always ends with 0: a run
// that fails (the graphics device would not start, or a hardware exception
// ended it) ends with exit code 1, and the current options are saved on the
// exception path too once the window had been built. A second start while
// a game runs still ends with 0: it is no failure.

#include <cstdio>
#include <string>

#include "core/base/Logger.h"
#include "core/startup/Boot.h"
#include "frontend/CommandLine.h"
#include "frontend/Settings.h"
#include "frontend/ShellGameServices.h"
#include "frontend/SuperWindow.h"
#include "game/GameParts.h"
#include "platform/Cpu.h"
#include "platform/Exceptions.h"
#include "platform/InstanceLock.h"
#include "platform/System.h"

namespace
{
const char kSecondInstance[] =
    "Tessarine is already running!\n\nThe game cannot be started again while it's already running!";
const char kLockFile[] = "instance.lock";

struct GRun
{
    uint32 SseControl = 0;
    bool WindowBuilt = false;
    bool Succeeded = false;
};

int ExceptionFilter(const Platform::GExceptionInfo& info) { return GLogger::ReportException(info); }

void RunGame(void* context)
{
    GRun& run = *static_cast<GRun*>(context);
    run.SseControl = Platform::ReadSseControlRegister();
    GSuperWindow* window = new GSuperWindow();
    window->CreateMainWindow();
    run.WindowBuilt = true;
    GLogger::Message(0, "FP control word: %04X, SSE control+state register: %08X",
                     unsigned(Platform::ReadFpuControlWord()), unsigned(run.SseControl));
    if (window->PlayIntro())
        window->Run();
    // A device that never started leaves the window up: it goes now (which
    // saves the options).
    if (window->GetHandle() != nullptr)
        window->Destroy();
    run.Succeeded = window->IsGraphicsStarted();
    delete window;
    run.WindowBuilt = false;
}
} // namespace

int main(int argc, char** argv)
{
    SetProcessArguments(argc, argv);

    const std::string folder = Platform::UserConfigDirectory();
    int lock = -1;
    std::string failure;
    switch (Platform::AcquireInstanceLock(folder.empty() ? std::string() : folder + kLockFile, lock, &failure))
    {
    case Platform::GInstanceLock::Held:
        Platform::FatalMessageBox(nullptr, "Fatal error", kSecondInstance);
        return 0;
    case Platform::GInstanceLock::Failed:
        // Nothing guards against a second start then, but the game runs.
        std::fprintf(stderr, "Tessarine: no single-instance lock (%s)\n", failure.c_str());
        break;
    case Platform::GInstanceLock::Acquired:
        break;
    }

    GCore::Initialize("QZR", "Tessarine");
    // The subsystems built so far answer the front end for real.
    GShellGameServices services;
    SetGameServices(&services);
    // Maps load their stored search graphs and AI groups before a game
    // logic exists.
    InstallGameParts();
    GRun run;
    const bool finished = Platform::RunGuarded(RunGame, &run, ExceptionFilter);
    if (!finished && run.WindowBuilt)
    {
        // The player's options of this run are kept even after a crash.
        GSettings& settings = GetSettings();
        settings.SaveProfile(settings.GetCurrentProfileName());
        settings.Save();
    }
    SetGameServices(nullptr);
    GCore::Shutdown();
    Platform::ReleaseInstanceLock(lock);
    return finished && run.Succeeded ? 0 : 1;
}
