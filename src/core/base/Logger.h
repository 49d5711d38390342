#pragma once
// The process-wide log: one text file per run, levelled messages, warnings
// and the fatal stop. Every subsystem's assertions end here:
//
//     G_LOG_LOCATION(kTableSource, "GTable::Load"); // this source line
//     GLogger::Panic("invalid index (%d) Size = %d", index, count);
//
// A line whose location text is fixed (the tests and players' reports quote
// it whatever the source looks like today) takes its named row from
// LogLocations.h instead of a number at the call:
//
//     GLogger::SetLocation(GLogLocations::kStreamGetHandle);
//
// A location applies to exactly one following line of the calling thread.
// Text that comes from outside the program is always passed through "%s",
// never as the format itself.
//
// Lines end in "\r\n". Formats:
//   Message  "%s(%d): %s: <%d> text" located, "<%d> text" otherwise
//   Warning  "...: <Warning> text"   (written at every level, flushed)
//   Panic    "...: <Panic> text"     (flushed, log closed, box, exit(1))
//   Write    "text"                  (no prefix, no level test)
//
// Threads: any thread may log. A warning is on disk when Warning returns,
// but the disk flush runs outside the log's lock, so other threads' lines
// never wait for it. A panic on a thread other than the main one writes its
// line, closes the log and ends the process at once (exit code 1, text on
// stderr, no box, no exit handlers): the main thread is still running and
// the box and the exit sequence are its own.

#include "platform/Exceptions.h"
#include "platform/Types.h"

// A log location whose text is fixed: file, line and function as the line
// prints them.
struct GLogLocation
{
    const char* File;
    int Line;
    const char* Function;
};

// A fixed file and line shared by every instance of a template; the
// function text names the element type, so each instance supplies it.
struct GLogLine
{
    const char* File;
    int Line;
};

class GLogger
{
public:
    static void SetOwnerWindow(GWindowHandle window);
    // Records the location of the next line of this thread. The texts are
    // not copied: pass constants that live as long as the program.
    static void SetLocation(const char* file, int line, const char* function);
    static void SetLocation(const GLogLocation& location);
    static void SetLocation(const GLogLine& location, const char* function);

    static void Message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    [[noreturn]] static void Panic(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Sets DebugLevel and opens (replacing) the log file.
    static void OpenLogFile(const char* path, const char* applicationTitle, int level);
    // Logs a hardware exception at level 0; returns 1 (leave the guarded run).
    static int ReportException(const Platform::GExceptionInfo& info);

    static int GetDebugLevel();
    static bool IsOpen();
    // Closes the log as the process-exit handler does ("Logging finished").
    // Called by that handler; exposed so tests can end a log deterministically.
    static void CloseLogFile();
};

// Locates the next line of this thread at the current source line.
#define G_LOG_LOCATION(file, function) GLogger::SetLocation(file, __LINE__, function)
