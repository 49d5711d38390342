#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/Ascii.h"

namespace Platform
{
namespace
{
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64 EpochDifference = 11644473600LL;
constexpr int64 TicksPerSecond = 10000000LL;

uint64 ToFileTime(const timespec& time)
{
    const int64 ticks = (int64(time.tv_sec) + EpochDifference) * TicksPerSecond + time.tv_nsec / 100;
    return ticks < 0 ? 0 : uint64(ticks);
}

timespec FromFileTime(uint64 ticks)
{
    timespec time{};
    time.tv_sec = time_t(int64(ticks / TicksPerSecond) - EpochDifference);
    time.tv_nsec = long(ticks % TicksPerSecond) * 100;
    return time;
}

void FillStatus(const struct stat& info, GFileStatus& status)
{
    status.IsDirectory = S_ISDIR(info.st_mode);
    status.LastWriteTime = ToFileTime(info.st_mtim);
    status.LastChangeTime = ToFileTime(info.st_ctim);
    // Directories have no size of their own, as on the original platform.
    status.Size = status.IsDirectory ? 0 : uint64(info.st_size);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(uint8(a[i])) != FoldAscii(uint8(b[i])))
            return false;
    return true;
}

// Wildcard match without regard to ASCII case: '*' any run, '?' one character.
bool MatchWildcard(const char* pattern, const char* name)
{
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != 0)
    {
        if (*pattern == '*')
        {
            starPattern = ++pattern;
            starName = name;
        }
        else if (*pattern != 0 && (*pattern == '?' || FoldAscii(uint8(*pattern)) == FoldAscii(uint8(*name))))
        {
            ++pattern;
            ++name;
        }
        else if (starPattern != nullptr)
        {
            pattern = starPattern;
            name = ++starName;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Cached listings, keyed by the directory's path as resolved ("" = working
// directory). A listing is reused while the directory's identity, write
// time and status-change time stay the same (the write time can be set back
// by a program; the status-change time cannot).
struct GListing
{
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    timespec Changed{};
    // The clock when the directory was read, taken before it was.
    timespec ReadAt{};
    std::vector<std::string> Names;  // sorted, "." and ".." left out
};

// A directory's times are coarser than the clock (a tick on most file
// systems, two seconds on some): an entry added in the same step as the
// change a listing saw leaves the times as they were. A listing read this
// long after the directory's last change cannot have missed one, as any
// later change shows a later status-change time.
constexpr time_t kSettledSeconds = 3;

bool IsSettled(const GListing& listing)
{
    return listing.ReadAt.tv_sec - listing.Changed.tv_sec >= kSettledSeconds;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsListingOf(const GListing& listing, const struct stat& info)
{
    return listing.Device == info.st_dev && listing.Inode == info.st_ino &&
           SameTime(listing.Modified, info.st_mtim) && SameTime(listing.Changed, info.st_ctim);
}

std::mutex ListingLock;
std::unordered_map<std::string, GListing> Listings;

// Fills listing from disk; false when the directory cannot be read.
bool ReadListing(const std::string& directory, GListing& listing)
{
    const char* path = directory.empty() ? "." : directory.c_str();
    timespec readAt{};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    struct stat info;
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    DIR* dir = ::opendir(path);
    if (dir == nullptr)
        return false;
    listing.Device = info.st_dev;
    listing.Inode = info.st_ino;
    listing.Modified = info.st_mtim;
    listing.Changed = info.st_ctim;
    listing.ReadAt = readAt;
    listing.Names.clear();
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        listing.Names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(listing.Names.begin(), listing.Names.end());
    return true;
}

// The on-disk spelling of `component` inside `directory`, or "" when no
// entry matches in any case. `known`, when given, is the status of
// `directory` as just taken by the caller, which spares taking it again.
std::string FindSpelling(const std::string& directory, const std::string& component, const struct stat* known)
{
    std::lock_guard<std::mutex> guard(ListingLock);
    const char* path = directory.empty() ? "." : directory.c_str();
    struct stat info;
    if (known != nullptr)
        info = *known;
    else if (::stat(path, &info) != 0)
        return std::string();
    if (!S_ISDIR(info.st_mode))
        return std::string();

    auto found = Listings.find(directory);
    bool fresh = false;
    if (found == Listings.end() || !IsListingOf(found->second, info))
    {
        GListing listing;
        if (!ReadListing(directory, listing))
            return std::string();
        found = Listings.insert_or_assign(directory, std::move(listing)).first;
        fresh = true;
    }
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        for (const std::string& name : found->second.Names)
            if (EqualNoCase(name, component))
                return name;  // sorted: the first match is the smallest
        // A time stamp too coarse to show a change can hide a new entry;
        // a miss therefore reads the directory once more, unless the
        // listing was read well after its last change.
        if (fresh || IsSettled(found->second))
            break;
        GListing listing;
        if (!ReadListing(directory, listing))
            return std::string();
        found->second = std::move(listing);
        fresh = true;
    }
    return std::string();
}

bool StatPath(const std::string& path, struct stat& info)
{
    return ::stat(path.empty() ? "." : path.c_str(), &info) == 0;
}

// A resolved name with what resolving it learned, so that its callers need
// not ask the system again.
struct GResolved
{
    std::string Path;
    // Info is the status of Path, taken by the resolve.
    bool HasStatus = false;
    struct stat Info{};
    // Path cannot exist: it runs through a name the system just refused.
    bool Missing = false;
};

// The longest leading part of `path` (a cut at one of its separators past
// the first character) that exists as given, 0 when none does; `path`
// itself is known not to exist. Fills `info` with that part's status.
//
// The system walks a name one component after the other, so every leading
// part of an existing name exists, whatever its components: "x/.." and
// "x/." need x as a folder, "x//" and "x/" as well, a link is followed in
// the part as in the whole. Existence thus falls only once along the cuts,
// and a bisection finds the same cut as a scan from the end. Mostly only
// the last name is misspelled or absent.
size_t LongestExistingPart(const std::string& path, struct stat& info)
{
    std::vector<size_t> cuts;
    for (size_t cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1))
        cuts.push_back(cut);
    // cuts[lo] exists (-1: none is known to), cuts[hi] does not (the end:
    // the whole name).
    ptrdiff_t lo = -1;
    ptrdiff_t hi = ptrdiff_t(cuts.size());
    // The parent first, then the upper middle: data names are short beside
    // the folders they are looked for in, so the cut sought lies near the end.
    for (ptrdiff_t probe = hi - 1; hi - lo > 1; probe = lo + (hi - lo + 1) / 2)
    {
        struct stat probed;
        if (StatPath(path.substr(0, cuts[size_t(probe)]), probed))
        {
            lo = probe;
            info = probed;
        }
        else
            hi = probe;
    }
    return lo < 0 ? 0 : cuts[size_t(lo)];
}

GResolved Resolve(const char* name)
{
    GResolved out;
    std::string& path = out.Path;
    path.assign(name != nullptr ? name : "");
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty())
        return out;
    if (StatPath(path, out.Info))
    {
        out.HasStatus = true;
        return out;
    }

    // The walk below keeps each component of the longest leading part that
    // exists as given as it stands, since every part before an existing
    // path exists too.
    struct stat knownInfo{};
    const size_t known = LongestExistingPart(path, knownInfo);

    const bool absolute = path[0] == '/';
    const bool trailing = path.back() == '/';
    std::string result = absolute ? "/" : "";
    size_t start = 0;
    bool resolving = true;
    // Every component so far kept as given: result then names the same
    // file as the leading part of path that ends where the walk stands.
    bool asGiven = true;
    // The status of result, when one of the tests above took it.
    bool hasResultInfo = false;
    struct stat resultInfo{};
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        std::string spelled = component;
        if (resolving && end > known && component != "." && component != "..")
        {
            // The parent is tested with the separator stripped ("" = here).
            const std::string parent = (result.size() > 1 && result.back() == '/') ? result.substr(0, result.size() - 1)
                                                                                      : result;
            // Spelled as given, any part past the known one is missing:
            // the search above found the first of them missing.
            struct stat info;
            if (!asGiven && StatPath(result + component, info))
            {
                hasResultInfo = true;
                resultInfo = info;
            }
            else
            {
                const std::string match =
                    FindSpelling(parent, component, hasResultInfo ? &resultInfo : nullptr);
                if (match.empty())
                    resolving = false;  // nothing below a missing component can exist
                else
                    spelled = match;
                asGiven = asGiven && spelled == component;
                hasResultInfo = false;
            }
        }
        else
        {
            // Where the known part ends, result names it.
            hasResultInfo = known > 0 && end == known;
            if (hasResultInfo)
                resultInfo = knownInfo;
        }
        result += spelled;
        result += '/';
    }
    if (!trailing && result.size() > 1 && result.back() == '/')
        result.pop_back();
    path = std::move(result);
    // A name that stops at a missing component extends a name the system
    // refused, which it refuses too. The status of the last component is
    // that of the name, unless a trailing '/' asks for a folder.
    out.Missing = !resolving;
    out.HasStatus = resolving && hasResultInfo && (!trailing || S_ISDIR(resultInfo.st_mode));
    if (out.HasStatus)
        out.Info = resultInfo;
    return out;
}
} // namespace

std::string ResolvePath(const char* name)
{
    return Resolve(name).Path;
}

int OpenFileRead(const char* name, int& error)
{
    const std::string path = ResolvePath(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
        return -1;
    }
    // A directory opens on this system, but is no readable file.
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    {
        ::close(fd);
        error = EISDIR;
        return -1;
    }
    return fd;
}

int OpenFileWrite(const char* name, int& error)
{
    const std::string path = ResolvePath(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        error = errno;
    return fd;
}

int CreateFileExclusive(const char* name, int& error)
{
    const std::string path = ResolvePath(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        error = errno;
    return fd;
}

void CloseFile(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool MarkFileInUse(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool IsFileInUse(const char* name)
{
    const GResolved resolved = Resolve(name);
    if (resolved.Missing)
        return false;  // the open would fail
    const std::string& path = resolved.Path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

int64 ReadFile(int fd, void* buffer, uint32 count, int& error)
{
    uint8* out = static_cast<uint8*>(buffer);
    uint32 done = 0;
    while (done < count)
    {
        const ssize_t got = ::read(fd, out + done, count - done);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return -1;
        }
        if (got == 0)
            break;
        done += uint32(got);
    }
    return done;
}

int64 WriteFile(int fd, const void* buffer, uint32 count, int& error)
{
    const uint8* in = static_cast<const uint8*>(buffer);
    uint32 done = 0;
    while (done < count)
    {
        const ssize_t put = ::write(fd, in + done, count - done);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno == ENOSPC)
                break;  // reported as a short write
            error = errno;
            return -1;
        }
        if (put == 0)
            break;
        done += uint32(put);
    }
    return done;
}

int64 SeekFile(int fd, int64 offset, int origin, int& error)
{
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0)
    {
        error = EINVAL;
        return -1;
    }
    const off_t position = ::lseek(fd, off_t(offset), whence);
    if (position < 0)
    {
        error = errno;
        return -1;
    }
    return int64(position);
}

bool GetFileStatus(int fd, GFileStatus& status)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    FillStatus(info, status);
    return true;
}

bool IsNotFoundError(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

std::string ErrorText(int error)
{
    char buffer[256];
    buffer[0] = 0;
    // The GNU strerror_r may return a static text instead of filling buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string();
}

bool GetPathStatus(const char* name, GFileStatus& status)
{
    const GResolved resolved = Resolve(name);
    if (resolved.Path.empty() || resolved.Missing)
        return false;
    struct stat info = resolved.Info;
    if (!resolved.HasStatus && ::stat(resolved.Path.c_str(), &info) != 0)
        return false;
    FillStatus(info, status);
    return true;
}

bool SetPathWriteTime(const char* name, uint64 time)
{
    const GResolved resolved = Resolve(name);
    if (resolved.Missing)
        return false;  // the system would refuse the name
    const std::string& path = resolved.Path;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = FromFileTime(time);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::vector<GDirectoryEntry> FindEntries(const char* directory, const char* pattern)
{
    std::vector<GDirectoryEntry> entries;
    GResolved resolved = Resolve(directory);
    if (resolved.Missing)
        return entries;  // the folder would not open
    std::string dirPath = std::move(resolved.Path);
    if (dirPath.empty())
        dirPath = ".";
    std::string effective(pattern != nullptr ? pattern : "");
    if (effective == "*.*")
        effective = "*";
    DIR* dir = ::opendir(dirPath.c_str());
    if (dir == nullptr)
        return entries;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir))
    {
        if (!MatchWildcard(effective.c_str(), entry->d_name))
            continue;
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0)
            continue;  // vanished, or a dangling link
        GDirectoryEntry found;
        found.Name = entry->d_name;
        FillStatus(info, found.Status);
        entries.push_back(std::move(found));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const GDirectoryEntry& a, const GDirectoryEntry& b) { return a.Name < b.Name; });
    return entries;
}

int MakeDirectory(const char* name, int& error)
{
    const std::string path = ResolvePath(name);
    if (::mkdir(path.c_str(), 0755) != 0)
    {
        error = errno;
        return -1;
    }
    return 0;
}

int RemoveFile(const char* name)
{
    const std::string path = ResolvePath(name);
    return ::unlink(path.c_str()) == 0 ? 0 : -1;
}

int RenameFile(const char* from, const char* to)
{
    const std::string source = ResolvePath(from);
    const std::string target = ResolvePath(to);
    return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : -1;
}

int ReplaceFileDurably(const char* from, const char* to, int& error)
{
    const std::string source = ResolvePath(from);
    const std::string target = ResolvePath(to);
    const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
        return -1;
    }
    // Without this a crash right after the rename can leave an empty file
    // where the old one was: the rename may reach the disk before the data.
    const bool synced = ::fsync(fd) == 0;
    if (!synced)
        error = errno;
    ::close(fd);
    if (!synced)
        return -1;
    if (::rename(source.c_str(), target.c_str()) != 0)
    {
        error = errno;
        return -1;
    }
    // The new name is durable once its folder is; a folder that cannot be
    // synced (some file systems refuse) leaves the rename done all the same.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

int RemoveEmptyDirectory(const char* name)
{
    const std::string path = ResolvePath(name);
    return ::rmdir(path.c_str()) == 0 ? 0 : -1;
}

std::string GetAbsolutePath(const char* name)
{
    std::string path(name != nullptr ? name : "");
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path[0] != '/')
    {
        std::string cwd;
        std::vector<char> buffer(4096);
        while (::getcwd(buffer.data(), buffer.size()) == nullptr)
        {
            if (errno != ERANGE)
                break;
            buffer.resize(buffer.size() * 2);
        }
        cwd = buffer.data();
        path = cwd + "/" + path;
    }
    const bool trailing = path.back() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
        {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(component);
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    if (result.empty() || trailing)
        result += "/";
    return result;
}

void ForgetDirectoryListings()
{
    std::lock_guard<std::mutex> guard(ListingLock);
    Listings.clear();
}
} // namespace Platform
