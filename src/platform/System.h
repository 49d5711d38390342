#pragma once
// Process services the core's logger and fatal stop need: the log file,
// the fatal message box and the quit request.

#include <string>

#include "platform/Types.h"

namespace Platform
{
// True when nothing may wait for a person: no display, or the offscreen or
// dummy video driver is selected (tests, CI, servers).
bool IsHeadless();

// Shows a modal error box with an OK button owned by `owner` (may be null)
// and waits for the player. In a headless run, or when no box can be shown,
// the text goes to stderr and the call returns at once.
void FatalMessageBox(GWindowHandle owner, const char* title, const char* text);

// Asks the main loop to end (the game's quit message) when a window system
// is running; otherwise nothing.
void PostQuit(int exitCode);

// Log file handle: a plain file descriptor, -1 when closed.
// Opened for writing, truncated, readable by others, never through a
// symbolic link. Each write goes straight to the kernel (no user-space
// buffer), so lines written before a crash are in the file.
int LogFileOpen(const char* path);
void LogFileWrite(int fd, const char* data, int length);
// Forces written data to the disk (the write-through of warnings and panics).
void LogFileFlush(int fd);
void LogFileClose(int fd);

int ProcessId();
// True on the process's first thread (the one that ran main).
bool IsMainThread();

// The per-user configuration folder of the game, ending in '/':
// $XDG_CONFIG_HOME/tessarine/, else $HOME/.config/tessarine/; empty when
// neither variable gives an absolute folder.
std::string UserConfigDirectory();

// Raises the calling thread above normal priority (the sound mixer's);
// false when the process lacks the privilege, the thread then keeps its
// priority.
bool RaiseThreadPriority();

// Seconds since 1970.
int64 CurrentTime();

// Installed physical memory in bytes; 0 when the system does not say.
uint64 PhysicalMemoryBytes();
// The processor's model name ("" when the system does not say).
std::string ProcessorName();
// The name the user logs in with (the account's name, else $USER), as
// UTF-16; empty when there is none.
std::u16string UserName();
// A valid calendar date or time of day in the user's locale (LC_TIME of
// the environment): the locale's date format, and its time format without
// seconds. The caller checks the fields.
std::u16string FormatLocalDate(int year, int month, int day);
std::u16string FormatLocalTime(int hour, int minute);
// Seconds since 1970 as the user's local calendar time (month 1-12, day of
// week 0 = Sunday); false when the system cannot convert it.
struct GLocalTime
{
    int Year = 0, Month = 0, Day = 0, DayOfWeek = 0, Hour = 0, Minute = 0, Second = 0;
};
bool ToLocalTime(int64 seconds, GLocalTime& out);
// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
} // namespace Platform
