#include "platform/System.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{
bool IsHeadless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 == nullptr || *x11 == 0) && (wayland == nullptr || *wayland == 0);
}

void FatalMessageBox(GWindowHandle owner, const char* title, const char* text)
{
    // The text always reaches stderr, so a fatal stop is never silent even
    // when the box cannot be shown.
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
    if (IsHeadless())
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, static_cast<SDL_Window*>(owner));
}

void PostQuit(int exitCode)
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    SDL_Event event{};
    event.type = SDL_QUIT;
    event.quit.timestamp = static_cast<Uint32>(exitCode);
    SDL_PushEvent(&event);
}

int LogFileOpen(const char* path)
{
    // O_NOFOLLOW: a log is never written through a symbolic link someone
    // else planted in the log folder.
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
}

void LogFileWrite(int fd, const char* data, int length)
{
    if (fd < 0)
        return;
    while (length > 0)
    {
        ssize_t written = ::write(fd, data, static_cast<size_t>(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // write errors on the log are ignored
        data += written;
        length -= static_cast<int>(written);
    }
}

void LogFileFlush(int fd)
{
    if (fd >= 0)
        ::fdatasync(fd);
}

void LogFileClose(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

int ProcessId()
{
    return static_cast<int>(::getpid());
}

bool IsMainThread()
{
    // The first thread's id is the process id.
    return ::syscall(SYS_gettid) == ::getpid();
}

std::string UserConfigDirectory()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/tessarine/";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/tessarine/";
    return std::string();
}

bool RaiseThreadPriority()
{
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), -10) == 0;
}

int64 CurrentTime()
{
    return static_cast<int64>(std::time(nullptr));
}

uint64 PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64>(pages) * static_cast<uint64>(pageSize);
}

std::string ProcessorName()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line))
    {
        if (line.compare(0, 10, "model name") != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return std::string();
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::string();
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        uint32 code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and codes past U+10FFFF are malformed.
        static const uint32 kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)))
            valid = false;
        if (!valid)
        {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        if (code >= 0x10000)
        {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        }
        else
            out += char16_t(code);
        i += static_cast<size_t>(length);
    }
    return out;
}

std::u16string UserName()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != 0)
        return Utf8ToUtf16(found->pw_name);
    const char* user = std::getenv("USER");
    return user != nullptr ? Utf8ToUtf16(user) : std::u16string();
}

namespace
{
// Formats with the environment's LC_TIME without touching the process
// locale (number printing stays in the C locale).
std::u16string FormatWithUserLocale(const char* format, const std::tm& time)
{
    locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        locale = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return std::u16string();
    std::string pattern = format;
    if (pattern == "time")
    {
        // The locale's time format with its seconds field taken out.
        pattern = ::nl_langinfo_l(T_FMT, locale);
        for (const char* seconds : {":%S", ".%S", "%S"})
        {
            const size_t at = pattern.find(seconds);
            if (at != std::string::npos)
            {
                pattern.erase(at, std::strlen(seconds));
                break;
            }
        }
        const size_t r = pattern.find("%r");
        if (r != std::string::npos)
            pattern.replace(r, 2, "%I:%M %p");
        const size_t t = pattern.find("%T");
        if (t != std::string::npos)
            pattern.replace(t, 2, "%H:%M");
    }
    char text[256];
    const size_t length = ::strftime_l(text, sizeof text, pattern.c_str(), &time, locale);
    ::freelocale(locale);
    return Utf8ToUtf16(std::string(text, length));
}
} // namespace

std::u16string FormatLocalDate(int year, int month, int day)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    return FormatWithUserLocale("%x", time);
}

std::u16string FormatLocalTime(int hour, int minute)
{
    std::tm time{};
    time.tm_hour = hour;
    time.tm_min = minute;
    return FormatWithUserLocale("time", time);
}
bool ToLocalTime(int64 seconds, GLocalTime& out)
{
    const time_t value = time_t(seconds);
    std::tm time{};
    if (int64(value) != seconds || localtime_r(&value, &time) == nullptr)
        return false;
    out.Year = time.tm_year + 1900;
    out.Month = time.tm_mon + 1;
    out.Day = time.tm_mday;
    out.DayOfWeek = time.tm_wday;
    out.Hour = time.tm_hour;
    out.Minute = time.tm_min;
    out.Second = time.tm_sec;
    return true;
}
} // namespace Platform
