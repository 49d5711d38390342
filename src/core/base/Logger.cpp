#include "core/base/Logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Format.h"
#include "platform/System.h"

// The logger takes no allocation on any path (it may run in a signal
// handler or after memory ran out). Three things differ from a plain global
// state block, because the sound mixer and the network thread log too:
//  - the pending location is per thread, so one thread's location can never
//    prefix another thread's line;
//  - the file is written and closed under a lock; a hardware-exception
//    report (signal handler) only tries the lock and writes without it when
//    the faulting thread itself holds it;
//  - the disk flush that makes a warning durable runs outside that lock, so
//    a thread that logs never waits for the disk behind another's warning.
//    Each warning is on disk when Warning returns; warnings that arrive
//    while a flush runs share the next one.

namespace
{
struct Location
{
    const char* File = nullptr;
    const char* Function = nullptr;
    int Line = 0; // 0 = no location pending
};

thread_local Location tLocation;
GWindowHandle gOwnerWindow = nullptr;
std::atomic<int> gDebugLevel{1};
// Changed only under both locks; read under either, or alone as a hint.
std::atomic<int> gLogFile{-1};
// Order: gSyncLock before gLogLock. gSyncLock is held while a flush runs,
// so the descriptor cannot be closed under it.
std::mutex gSyncLock;
std::mutex gLogLock;
// Flush tickets: the last one handed to a written warning (under gLogLock)
// and the last one a finished flush covered (under gSyncLock).
std::atomic<uint64> gFlushWanted{0};
uint64 gFlushDone = 0;
std::atomic<bool> gPanicking{false};

Location TakeLocation()
{
    Location location = tLocation;
    tLocation.Line = 0;
    return location;
}

// Writes one finished line to the open log. With wantFlush, returns the
// ticket to pass to FlushThrough (0 when nothing was written).
uint64 WriteLine(const char* text, int length, bool wantFlush = false, bool mayBlock = true)
{
    std::unique_lock<std::mutex> lock(gLogLock, std::defer_lock);
    if (mayBlock)
        lock.lock();
    else
        (void)lock.try_lock();
    const int fd = gLogFile.load(std::memory_order_relaxed);
    if (fd < 0)
        return 0;
    Platform::LogFileWrite(fd, text, length);
    if (!wantFlush)
        return 0;
    return gFlushWanted.fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Makes every line up to the given ticket durable. A flush that started
// after the ticket's line was written covers it, so one flush serves every
// warning that waited for it.
void FlushThrough(uint64 ticket)
{
    if (ticket == 0)
        return;
    std::lock_guard<std::mutex> sync(gSyncLock);
    if (gFlushDone >= ticket)
        return;
    const uint64 covered = gFlushWanted.load(std::memory_order_acquire);
    Platform::LogFileFlush(gLogFile.load(std::memory_order_acquire));
    gFlushDone = covered;
}

// Writes the last text, flushes and closes the log.
void WriteAndClose(const char* text, int length)
{
    std::lock_guard<std::mutex> sync(gSyncLock);
    std::lock_guard<std::mutex> lock(gLogLock);
    const int fd = gLogFile.load(std::memory_order_relaxed);
    if (fd < 0)
        return;
    Platform::LogFileWrite(fd, text, length);
    Platform::LogFileFlush(fd);
    Platform::LogFileClose(fd);
    gLogFile.store(-1, std::memory_order_release);
}

// Formats into out[0..capacity-1]; text that does not fit is cut (the log
// keeps what fits rather than nothing). Returns the stored length.
int FormatCut(char* out, int capacity, const char* format, va_list args)
{
    int n = GVFormat(out, capacity, format, args);
    if (n < 0)
    {
        out[0] = 0;
        return 0;
    }
    return n < capacity ? n : capacity - 1;
}

int AppendCut(char* out, int used, int capacity, const char* format, ...)
{
    if (used >= capacity - 1)
        return used;
    va_list args;
    va_start(args, format);
    int n = FormatCut(out + used, capacity - used, format, args);
    va_end(args);
    return used + n;
}

void MessageV(int level, const char* format, va_list args, bool mayBlock)
{
    const Location location = TakeLocation();
    if (level > gDebugLevel.load(std::memory_order_relaxed) || gLogFile.load(std::memory_order_relaxed) < 0)
        return;
    constexpr int kLine = 1024;
    char line[kLine + 2];
    int used = 0;
    if (location.Line != 0)
        used = AppendCut(line, 0, kLine + 1, "%s(%d): %s: <%d> ", location.File, location.Line,
                         location.Function, level);
    else
        used = AppendCut(line, 0, kLine + 1, "<%d> ", level);
    if (used < kLine)
        used += FormatCut(line + used, kLine + 1 - used, format, args);
    line[used++] = '\r';
    line[used++] = '\n';
    WriteLine(line, used, false, mayBlock);
}

// A level line from a signal handler: never blocks on the log lock.
void MessageNoBlock(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MessageV(level, format, args, false);
    va_end(args);
}

struct LoggerExitHandler
{
    ~LoggerExitHandler() { GLogger::CloseLogFile(); }
} gLoggerExitHandler;
} // namespace

void GLogger::SetOwnerWindow(GWindowHandle window)
{
    gOwnerWindow = window;
}

void GLogger::SetLocation(const char* file, int line, const char* function)
{
    tLocation.File = file;
    tLocation.Line = line;
    tLocation.Function = function;
}

void GLogger::SetLocation(const GLogLocation& location)
{
    SetLocation(location.File, location.Line, location.Function);
}

void GLogger::SetLocation(const GLogLine& location, const char* function)
{
    SetLocation(location.File, location.Line, function);
}

void GLogger::Message(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MessageV(level, format, args, true);
    va_end(args);
}

void GLogger::Warning(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatCut(text, sizeof text, format, args);
    va_end(args);

    const Location location = TakeLocation();
    char line[1036 + 1];
    int used;
    if (location.Line != 0)
        used = AppendCut(line, 0, sizeof line, "%s(%d): %s: <Warning> %s\r\n", location.File, location.Line,
                         location.Function, text);
    else
        used = AppendCut(line, 0, sizeof line, "<Warning> %s\r\n", text);
    FlushThrough(WriteLine(line, used, true));
}

void GLogger::Panic(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatCut(text, sizeof text, format, args);
    va_end(args);

    // A second panic (from a message handled while the first box is shown,
    // from an exit handler, or from another thread) must not run the exit
    // sequence twice: it reports its text and ends the process at once.
    if (gPanicking.exchange(true))
    {
        std::fprintf(stderr, "Fatal error: %s\n", text);
        std::fflush(stderr);
        std::_Exit(1);
    }

    const Location location = TakeLocation();
    char line[1034 + 1];
    char box[1024 + 1];
    int used;
    if (location.Line != 0)
    {
        used = AppendCut(line, 0, sizeof line, "%s(%d): %s: <Panic> %s\r\n", location.File, location.Line,
                         location.Function, text);
        AppendCut(box, 0, sizeof box, "%s: %s\r\n", location.Function, text);
    }
    else
    {
        used = AppendCut(line, 0, sizeof line, "<Panic> %s\r\n", text);
        AppendCut(box, 0, sizeof box, "%s", text);
    }
    WriteAndClose(line, used);
    if (!Platform::IsMainThread())
    {
        // The box and the exit sequence belong to the main thread, which
        // goes on meanwhile: exit handlers run here would tear down what it
        // is using. The text still reaches stderr.
        std::fprintf(stderr, "Fatal error: %s\n", box);
        std::fflush(stderr);
        std::_Exit(1);
    }
    Platform::FatalMessageBox(gOwnerWindow, "Fatal error", box);
    Platform::PostQuit(0);
    std::exit(1);
}

void GLogger::Write(const char* format, ...)
{
    char line[1024 + 2];
    va_list args;
    va_start(args, format);
    int used = FormatCut(line, 1024, format, args);
    va_end(args);
    line[used++] = '\r';
    line[used++] = '\n';
    WriteLine(line, used);
}

void GLogger::OpenLogFile(const char* path, const char* applicationTitle, int level)
{
    gDebugLevel.store(level, std::memory_order_relaxed);
    int fd = Platform::LogFileOpen(path);
    {
        std::lock_guard<std::mutex> sync(gSyncLock);
        std::lock_guard<std::mutex> lock(gLogLock);
        Platform::LogFileClose(gLogFile.load(std::memory_order_relaxed)); // a second open replaces the first log
        gLogFile.store(fd, std::memory_order_release);
    }
    if (fd < 0)
    {
        Warning("GLogger::OpenLogFile: Open failed: %s", path);
        return;
    }
    Write("Logging started (log level: %d)", level);
    if (applicationTitle != nullptr)
        Write("Application name: %s", applicationTitle);
    Write("%s", "");
}

void GLogger::CloseLogFile()
{
    if (gLogFile.load(std::memory_order_relaxed) < 0)
        return;
    Write("%s", "");
    Write("Logging finished");
    WriteAndClose("", 0);
}

int GLogger::ReportException(const Platform::GExceptionInfo& info)
{
    const char* text;
    switch (info.Code)
    {
    case 0xC0000005u: text = "EXCEPTION: Access violation (%08X)."; break;
    case 0xC0000006u: text = "EXCEPTION: In page error (%08X)."; break;
    case 0xC000001Du:
    case 0xC0000096u: text = "EXCEPTION: Invalid instruction (%08X)."; break;
    case 0xC000008Cu: text = "EXCEPTION: Array bounds exceeded (%08X)."; break;
    case 0xC000008Du:
    case 0xC000008Eu:
    case 0xC000008Fu:
    case 0xC0000090u:
    case 0xC0000091u:
    case 0xC0000092u:
    case 0xC0000093u: text = "EXCEPTION: Floating-point exception (%08X)."; break;
    case 0xC0000094u:
    case 0xC0000095u: text = "EXCEPTION: Divide overflow (%08X)."; break;
    case 0xC00000FDu: text = "EXCEPTION: Stack overflow (%08X)."; break;
    default: text = "EXCEPTION: Oh no, the cloak is on fire (%08X)."; break;
    }
    // The 32-bit field shows the low half of a 64-bit address.
    const unsigned address = static_cast<unsigned>(info.Address & 0xFFFFFFFFu);
    char line[64];
    GFormat(line, sizeof line, text, address);
    MessageNoBlock(0, "%s", line);
    return 1;
}

int GLogger::GetDebugLevel()
{
    return gDebugLevel.load(std::memory_order_relaxed);
}

bool GLogger::IsOpen()
{
    return gLogFile.load(std::memory_order_relaxed) >= 0;
}
