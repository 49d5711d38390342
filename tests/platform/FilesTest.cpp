// Case-insensitive name resolution, wildcard listing and file times.

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "support/TempDir.h"

TEST(PlatformFilesTest, ResolvesNamesWithoutRegardToCase)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "Data/Maps");
    WriteWholeFile(dir / "Data/Maps/b.MAP", "b");
    WriteWholeFile(dir / "Data/Maps/Twin.txt", "upper");
    WriteWholeFile(dir / "Data/Maps/twin.txt", "lower");

    EXPECT_EQ(Platform::ResolvePath((dir / "data\\maps\\B.map").c_str()), dir / "Data/Maps/b.MAP");
    // The exact spelling wins; otherwise the smallest name in byte order.
    EXPECT_EQ(Platform::ResolvePath((dir / "DATA/MAPS/twin.txt").c_str()), dir / "Data/Maps/twin.txt");
    EXPECT_EQ(Platform::ResolvePath((dir / "data/maps/TWIN.TXT").c_str()), dir / "Data/Maps/Twin.txt");
    // Missing parts keep their spelling, so new files can be named.
    EXPECT_EQ(Platform::ResolvePath((dir / "data/maps/New/File.txt").c_str()), dir / "Data/Maps/New/File.txt");

    int error = 0;
    const int fd = Platform::OpenFileRead((dir / "DATA/maps/b.map").c_str(), error);
    ASSERT_GE(fd, 0);
    Platform::CloseFile(fd);
    EXPECT_LT(Platform::OpenFileRead((dir / "data/maps/none").c_str(), error), 0);
    EXPECT_TRUE(Platform::IsNotFoundError(error));
    EXPECT_LT(Platform::OpenFileRead((dir / "data/maps").c_str(), error), 0);  // a directory is no file
    EXPECT_FALSE(Platform::IsNotFoundError(error));
}

namespace
{
// Folders, files of distinct sizes, a link to a folder and a dangling link,
// with names in mixed case for the resolve to find.
void MakeNameTree(const TempDir& dir)
{
    std::filesystem::create_directories(dir / "Data/Maps/Sub");
    std::filesystem::create_directories(dir / "Other");
    WriteWholeFile(dir / "Data/Maps/b.MAP", "bb");
    WriteWholeFile(dir / "Data/Maps/Sub/File.TXT", "ffff");
    WriteWholeFile(dir / "Other/x", "x");
    std::filesystem::create_directory_symlink("../Data", dir / "Other/Link");
    std::filesystem::create_symlink("nowhere", dir / "Other/Dangling");
}
} // namespace

TEST(PlatformFilesTest, ResolvesEachMisspelledComponentWhereverItStands)
{
    TempDir dir;
    MakeNameTree(dir);
    const struct
    {
        const char* Given;
        const char* Resolved;
    } cases[] = {
        {"Data/Maps/B.map", "Data/Maps/b.MAP"},                  // only the last name
        {"data/maps/b.MAP", "Data/Maps/b.MAP"},                  // only the first ones
        {"Data/maps/Sub/File.TXT", "Data/Maps/Sub/File.TXT"},    // one in the middle
        {"Data//Maps/./b.map", "Data/Maps/./b.MAP"},             // empty and "." parts
        {"Data/maps/../Maps/b.map", "Data/Maps/../Maps/b.MAP"},  // ".." after a misspelling
        {"Data/Maps/Sub/missing/x.txt", "Data/Maps/Sub/missing/x.txt"},
        {"data/maps/sub/NEW/x.txt", "Data/Maps/Sub/NEW/x.txt"},  // new names keep their spelling
        {"data/maps/b.map/", "Data/Maps/b.MAP/"},
        {"Other/link/maps/B.map", "Other/Link/Maps/b.MAP"},      // through a link
        {"Other/X/y", "Other/x/y"},                              // below a file
        {"Other/x/y", "Other/x/y"},
        // The system's view of ".." and of links, not the text's: a part
        // ending in ".." exists only when the part before it is a folder.
        {"Data/missing/../Maps/b.map", "Data/missing/../Maps/b.map"},
        {"Other/x/../X", "Other/x/../X"},
        {"Other/link/../other/X", "Other/Link/../Other/x"},       // the link's parent, not Other
        {"Other/link/../other", "Other/Link/../Other"},           // "Other/link/.." is missing
        {"Data/Maps/Sub/../../maps/B.map", "Data/Maps/Sub/../../Maps/b.MAP"},
        {"Data//maps//B.map", "Data/Maps/b.MAP"},                 // empty parts past the known one
        {"DATA/MAPS/SUB/FILE.txt", "Data/Maps/Sub/File.TXT"},     // every name misspelled
        {"Data/Maps/Sub/a/b/c/d/e.txt", "Data/Maps/Sub/a/b/c/d/e.txt"},  // missing far from both ends
        {"data/maps/sub/a/b/c/d/", "Data/Maps/Sub/a/b/c/d/"},
        {"Data/Maps/missing/", "Data/Maps/missing/"},
        {"other/dangling/x", "Other/Dangling/x"},                 // listed, but leads nowhere
        {"Other/Dangling/x", "Other/Dangling/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::ResolvePath((dir / c.Given).c_str()), dir / c.Resolved) << c.Given;

    // Relative names: the first component is looked up in the working
    // directory, which has no name of its own.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const struct
    {
        const char* Given;
        const char* Resolved;
    } relative[] = {
        {"data/maps/B.map", "Data/Maps/b.MAP"},
        {"./data//maps/../Maps/b.map", "./Data/Maps/../Maps/b.MAP"},
        {"missing/deeper/x", "missing/deeper/x"},
        {"other", "Other"},
        {"Other/../data/", "Other/../Data/"},
    };
    for (const auto& c : relative)
        EXPECT_EQ(Platform::ResolvePath(c.Given), c.Resolved) << c.Given;
    std::filesystem::current_path(before);
}

// The status of a name comes from whichever test of the resolve saw it
// last; it must be the file's own, and a name the resolve found missing
// has none.
TEST(PlatformFilesTest, StatusOfAResolvedNameIsItsOwn)
{
    TempDir dir;
    MakeNameTree(dir);
    // Distinct times, so that the status of a neighbour would show.
    int64 seconds = 1000000000;
    for (const char* name :
         {"Data", "Data/Maps", "Data/Maps/Sub", "Data/Maps/b.MAP", "Data/Maps/Sub/File.TXT"})
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
        seconds += 1000;
    }

    const struct
    {
        const char* Given;
        const char* OnDisk;  // nullptr: missing
    } cases[] = {
        {"Data/Maps/b.MAP", "Data/Maps/b.MAP"},                 // as given
        {"data/maps/b.MAP", "Data/Maps/b.MAP"},                 // last name as given
        {"Data/Maps/B.map", "Data/Maps/b.MAP"},                 // last name respelled
        {"DATA/MAPS/SUB/FILE.txt", "Data/Maps/Sub/File.TXT"},
        {"data/maps/sub/", "Data/Maps/Sub"},                    // a folder, asked for as one
        {"data/maps/", "Data/Maps"},
        {"Other/link/maps/B.map", "Data/Maps/b.MAP"},
        {"Data/Maps/Sub/../b.map", "Data/Maps/b.MAP"},
        {"Data/Maps/b.MAP/", nullptr},                          // a file asked for as a folder
        {"data/maps/B.map/", nullptr},
        {"Data/Maps/none", nullptr},
        {"data/none/deeper/x", nullptr},
        {"Other/X/y", nullptr},                                 // below a file
        {"Other/dangling", nullptr},
        {"Other/Dangling/x", nullptr},
        {"Data/missing/../Maps/b.map", nullptr},
    };
    for (const auto& c : cases)
    {
        Platform::GFileStatus status;
        status.Size = 12345;
        const bool found = Platform::GetPathStatus((dir / c.Given).c_str(), status);
        if (c.OnDisk == nullptr)
        {
            EXPECT_FALSE(found) << c.Given;
            continue;
        }
        ASSERT_TRUE(found) << c.Given;
        struct stat info;
        ASSERT_EQ(::stat((dir / c.OnDisk).c_str(), &info), 0);
        const bool folder = S_ISDIR(info.st_mode);
        EXPECT_EQ(status.IsDirectory, folder) << c.Given;
        EXPECT_EQ(status.Size, folder ? 0u : uint64(info.st_size)) << c.Given;
        EXPECT_EQ(status.LastWriteTime, (uint64(info.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                                            uint64(info.st_mtim.tv_nsec) / 100) << c.Given;
    }
}

// A directory's time may not move when an entry is added in the same
// step as the change before: a listing read so soon after must not hide
// the new entry, while one read long after may answer misses alone.
TEST(PlatformFilesTest, NewEntriesAreFoundWhateverTheDirectoryTimeShows)
{
    TempDir dir;
    const std::string folder = dir / "Folder";
    std::filesystem::create_directory(folder);
    WriteWholeFile(folder + "/a", "a");
    struct stat before;
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    EXPECT_EQ(Platform::ResolvePath((folder + "/A").c_str()), folder + "/a");
    // An entry added with the directory's time left as it was.
    WriteWholeFile(folder + "/b", "b");
    const timespec same[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), same, 0), 0);
    EXPECT_EQ(Platform::ResolvePath((folder + "/B").c_str()), folder + "/b");

    // Last changed an hour ago: a miss is a miss, and a new entry moves
    // the time.
    const std::string old = dir / "Old";
    std::filesystem::create_directory(old);
    WriteWholeFile(old + "/a", "a");
    timespec hourAgo[2];
    ::clock_gettime(CLOCK_REALTIME, &hourAgo[0]);
    hourAgo[0].tv_sec -= 3600;
    hourAgo[1] = hourAgo[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), hourAgo, 0), 0);
    EXPECT_EQ(Platform::ResolvePath((old + "/A").c_str()), old + "/a");
    EXPECT_EQ(Platform::ResolvePath((old + "/NEW").c_str()), old + "/NEW");
    WriteWholeFile(old + "/new", "n");
    EXPECT_EQ(Platform::ResolvePath((old + "/NEW").c_str()), old + "/new");
}

TEST(PlatformFilesTest, ListsEntriesByWildcard)
{
    TempDir dir;
    for (const char* name : {"one.map", "TWO.MAP", "three", "four.txt"})
        WriteWholeFile(dir / name, "x");
    auto names = [&](const char* pattern) {
        std::vector<std::string> out;
        for (const Platform::GDirectoryEntry& entry : Platform::FindEntries(dir.Path().c_str(), pattern))
            out.push_back(entry.Name);
        return out;
    };
    EXPECT_EQ(names("*.map"), (std::vector<std::string>{"TWO.MAP", "one.map"}));
    EXPECT_EQ(names("t*"), (std::vector<std::string>{"TWO.MAP", "three"}));
    EXPECT_EQ(names("???.*"), (std::vector<std::string>{"TWO.MAP", "one.map"}));
    EXPECT_EQ(names("*.*").size(), 6u);  // everything, with "." and ".."
    EXPECT_TRUE(names("*.none").empty());
}

TEST(PlatformFilesTest, TimesAreTicksSince1601)
{
    TempDir dir;
    WriteWholeFile(dir / "f", "12345");
    // 2001-09-09 01:46:40 UTC plus 0.1234567 s.
    const uint64 time = (1000000000ull + 11644473600ull) * 10000000ull + 1234567;
    ASSERT_TRUE(Platform::SetPathWriteTime((dir / "F").c_str(), time));
    Platform::GFileStatus status;
    ASSERT_TRUE(Platform::GetPathStatus((dir / "f").c_str(), status));
    EXPECT_EQ(status.LastWriteTime, time);
    EXPECT_EQ(status.Size, 5u);
    EXPECT_FALSE(status.IsDirectory);
}

TEST(PlatformFilesTest, AbsolutePathsAreNormalised)
{
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(Platform::GetAbsolutePath("a/./b/../c"), cwd + "/a/c");
    EXPECT_EQ(Platform::GetAbsolutePath("\\x\\y\\..\\z"), "/x/z");
    EXPECT_EQ(Platform::GetAbsolutePath("/a/b/"), "/a/b/");
    EXPECT_EQ(Platform::GetAbsolutePath("/.."), "/");
}
