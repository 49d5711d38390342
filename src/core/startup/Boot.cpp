#include "core/startup/Boot.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "core/time/VideoTimer.h"
#include "core/io/FileSystem.h"
#include "core/startup/CoreProperties.h"
#include "platform/Cpu.h"
#include "platform/Rand.h"
#include "platform/System.h"

namespace
{
// At most this many old logs of the application survive a start.
constexpr int kKeptLogs = 4;

std::string gSystemRoot;

// Order of the rotation: that of every file listing (CompareFoundFiles);
// the fixed-width hexadecimal time in the names puts the oldest logs first.
bool FoundFileLess(const GFoundFile& a, const GFoundFile& b)
{
    return CompareFoundFiles(&a, &b) < 0;
}

void RotateLogs(const GBaseString<char>& logDirectory, const char* applicationName)
{
    GFileSystem& files = GetFileSystem();
    GArray<GFoundFile> found;
    files.FindFiles((logDirectory + "/" + applicationName + "*.log").CStr(), found);
    if (found.GetCount() <= kKeptLogs)
        return;
    std::stable_sort(found.GetData(), found.GetData() + found.GetCount(), FoundFileLess);
    for (int i = 0; i + kKeptLogs < found.GetCount(); ++i)
        files.DeleteFile((logDirectory + "/" + found[i].Name).CStr());
}
} // namespace

const char* GCore::GetSystemRoot()
{
    return gSystemRoot.c_str();
}

void GCore::Initialize(const char* applicationName, const char* applicationTitle)
{
    const int64 now = Platform::CurrentTime();
    const int processId = Platform::ProcessId();
    GSRand(static_cast<uint32>(now));

    // The per-user configuration folder stands in for the system drive's root.
    gSystemRoot = Platform::UserConfigDirectory();
    if (gSystemRoot.empty())
    {
        // The location texts keep the name the messages have always had.
        GLogger::SetLocation(GLogLocations::kBootNoSystemRoot);
        GLogger::Panic("GetSystemDirectory failed");
    }

    GCoreProperties& properties = GCoreProperties::Get();
    GBaseString<char> logDirectory;
    if (GetFileSystem().FileExists("v7local.ini"))
    {
        properties.Load("v7local.ini");
        logDirectory = "Log";
    }
    else
    {
        const std::string startupFile = gSystemRoot + "v7.ini";
        if (!GetFileSystem().FileExists(startupFile.c_str()))
        {
            GLogger::SetLocation(GLogLocations::kBootNoStartupFile);
            GLogger::Panic("Startup file not found! Looked for v7local.ini in %s and for %s. Start the game "
                           "from its folder, or put a start-up file in one of these places.",
                           GFileSystem::GetAbsolutePath(".").CStr(), startupFile.c_str());
        }
        properties.Load(startupFile.c_str());
        logDirectory = (gSystemRoot + "Log_V7").c_str();
    }

    GFileSystem::CreatePath(logDirectory.CStr());
    RotateLogs(logDirectory, applicationName);
    const GBaseString<char> logName =
        logDirectory + "/" + applicationName +
        GBaseString<char>::Formatted("_%08X_%04X_final.log", static_cast<unsigned>(now),
                                     static_cast<unsigned>(processId & 0xFFFF));
    GLogger::OpenLogFile(logName.CStr(), applicationTitle, properties.DebugLevel);

    GetFileSystem().SetSearchPaths(properties.SearchPaths, properties.HomePath.CStr());

    GTimerInstance = new (std::nothrow) GTimer();
    GVideoTimerInstance = new (std::nothrow) GVideoTimer();
    InitCPU();
}

void GCore::Shutdown()
{
    delete GTimerInstance;
    GTimerInstance = nullptr;
    delete GVideoTimerInstance;
    GVideoTimerInstance = nullptr;
}

void GCore::InitCPU()
{
    // The x87 unit is not used for the game's floating point on this
    // platform (all of it is SSE), so only the SSE mode is set.
    Platform::EnableFlushToZero();
    if (Platform::HasSSE2())
        GLogger::Message(0, "CPU supports SSE2");
}
