// Case-insensitive name resolution, wildcard listing and file times.

#include <gtest/gtest.h>

#include <filesystem>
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
