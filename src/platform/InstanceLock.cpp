#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// Every missing folder of the path's directory, each private to the user.
void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}
} // namespace

GInstanceLock AcquireInstanceLock(const std::string& path, int& handle, std::string* failure)
{
    handle = -1;
    MakeFolders(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        if (failure != nullptr)
            *failure = path + ": " + std::strerror(errno);
        return GInstanceLock::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return GInstanceLock::Held;
        if (failure != nullptr)
            *failure = path + ": " + std::strerror(error);
        return GInstanceLock::Failed;
    }
    handle = fd;
    return GInstanceLock::Acquired;
}

void ReleaseInstanceLock(int handle)
{
    if (handle < 0)
        return;
    ::flock(handle, LOCK_UN);
    ::close(handle);
}
} // namespace Platform
