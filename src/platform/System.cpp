#include "platform/System.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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
} // namespace Platform
