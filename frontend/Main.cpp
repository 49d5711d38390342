// Process entry of the game.
//
// The run is guarded like a structured exception frame: a hardware exception
// inside it is written to the log and the run is left; the process then ends
// normally.

#include <cstdio>

#include "core/base/Boot.h"
#include "core/base/Logger.h"
#include "platform/Exceptions.h"

namespace
{
int ExceptionFilter(const Platform::GExceptionInfo& info)
{
    return GLogger::ReportException(info);
}

void RunGame(void*)
{
    // Only the core library exists so far; there is no window or game loop
    // to start yet.
    GLogger::Message(0, "Core library started; no game screens are built yet");
    std::printf("Tessarine: core library started (see the log); no game screens are built yet.\n");
}
} // namespace

int main(int, char**)
{
    GCore::Initialize("QZR", "Tessarine");
    Platform::RunGuarded(RunGame, nullptr, ExceptionFilter);
    GCore::Shutdown();
    return 0;
}
