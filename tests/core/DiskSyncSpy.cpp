/*
 * Defines fsync, fdatasync and rename itself, so that calls bound to these definitions can be
 * logged before they go on to the next definition found by dlsym. Start empties the log and turns
 * recording on; Stop turns it off and hands the events over. Events are logged before the real
 * call, so a failing call is listed too.
 */
#include "DiskSyncSpy.h"

#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <unistd.h>

namespace
{
std::mutex gSpyLock;
bool gRecording = false;
std::vector<DiskSyncSpy::GEvent> gEvents;
std::function<void()> gHook;

// readlink adds no terminator, so the string is built from the returned length; a failed lookup
// gives an empty path.
std::string PathOf(int fd)
{
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

void Record(const char* call, std::string path, std::string target = std::string())
{
    std::lock_guard<std::mutex> lock(gSpyLock);
    if (gRecording)
        gEvents.push_back({call, std::move(path), std::move(target)});
}

void RunHook()
{
    // The hook is copied under the lock but called outside it, since a hook that itself flushes or
    // renames would lock the same mutex again.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(gSpyLock);
        hook = gHook;
    }
    if (hook)
        hook();
}

template <typename F> F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
} // namespace

namespace DiskSyncSpy
{
void Start()
{
    std::lock_guard<std::mutex> lock(gSpyLock);
    gEvents.clear();
    gRecording = true;
}

std::vector<GEvent> Stop()
{
    std::lock_guard<std::mutex> lock(gSpyLock);
    gRecording = false;
    return std::move(gEvents);
}

void SetFlushHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(gSpyLock);
    gHook = std::move(hook);
}
} // namespace DiskSyncSpy

extern "C" int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    RunHook();
    Record("fsync", PathOf(fd));
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = Next<int (*)(int)>("fdatasync");
    RunHook();
    Record("fdatasync", PathOf(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    Record("rename", from, to);
    return real(from, to);
}
