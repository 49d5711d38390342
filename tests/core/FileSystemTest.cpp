// The file system: search order over directories, archives and patches,
// the context rules, finding files, and names from outside.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "DiskSyncSpy.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/io/FileSystem.h"
#include "IoTestSupport.h"
#include "support/TempDir.h"
#include "tools/pack/PackWriter.h"

namespace
{
namespace fs = std::filesystem;

// Each test gets its own scratch folder and file system. Put and PutArchive lay out the disk,
// Configure hands the search list to Files, and Read and Find then ask through Files. Archives and
// patches must be in place before Configure, since that call opens them.
class FileSystemTest : public testing::Test
{
protected:
    // Declared before Files and so destroyed after it: the folder outlives the file system that
    // reads from it.
    TempDir Dir;
    GFileSystem Files;

    // The log is shared by the whole program and some tests open it inside Dir. Closing it here
    // covers a test that a failed assertion ended early, and it runs before Dir is destroyed.
    void TearDown() override { GLogger::CloseLogFile(); }

    // Writes a file below the scratch folder, making its folders.
    void Put(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(fs::path(Dir / name).parent_path());
        WriteWholeFile(Dir / name, bytes);
    }

    // Writes an archive below the scratch folder.
    void PutArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members,
                    GPackWriter::Storage storage = GPackWriter::Storage::Smallest)
    {
        // One storage mode applies to all members of the archive. A test that needs mixed modes or
        // directory entries uses GPackWriter itself.
        GPackWriter writer;
        for (const auto& [member, bytes] : members)
            writer.AddFile(member, Bytes(bytes), storage);
        fs::create_directories(fs::path(Dir / name).parent_path());
        std::string error;
        // A failing ASSERT leaves only this helper. The calling test carries on without the
        // archive, so its later failures may merely follow from this one.
        ASSERT_TRUE(writer.WriteFile(Dir / name, error)) << error;
    }

    // Search paths relative to the scratch folder; "" home = none.
    void Configure(const std::vector<std::string>& entries, const std::string& home = "home")
    {
        GArray<GBaseString<char>> paths;
        for (const std::string& entry : entries)
            paths.Add(GBaseString<char>((Dir / entry).c_str()));
        // An empty home must reach SetSearchPaths as "", because joining it to Dir would make the
        // scratch folder itself the home.
        Files.SetSearchPaths(paths, home.empty() ? "" : (Dir / home).c_str());
    }

    // The null context makes a missing file return null instead of stopping the program.
    // "<missing>" keeps that apart from a file that opens but is empty, which gives "".
    std::string Read(const char* name)
    {
        std::unique_ptr<GStream> stream(Files.OpenRead(name, nullptr));
        if (!stream)
            return "<missing>";
        const std::vector<uint8> bytes = ReadRest(*stream);
        return std::string(bytes.begin(), bytes.end());
    }

    // Names stay in the order FindFiles gave them, so tests can check the order of sources.
    // Directories get a "/" suffix to tell them from files of the same name.
    std::vector<std::string> Find(const char* pattern)
    {
        GArray<GFoundFile> found;
        Files.FindFiles(pattern, found);
        std::vector<std::string> names;
        for (const GFoundFile& file : found)
            names.push_back(std::string(file.Name.CStr()) + (file.IsDirectory ? "/" : ""));
        return names;
    }

    // Sets both the access time (first entry) and the modification time (second) to a whole
    // second.
    void SetTime(const std::string& name, int64 unixSeconds)
    {
        timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (Dir / name).c_str(), times, 0), 0);
    }

    // Converts Unix seconds to the unit of GFileInfo::LastWriteTime, ten million per second or 100
    // nanoseconds each. 1700000000 becomes (1700000000 + 11644473600) * 10000000 =
    // 133444736000000000.
    static uint64 FileTime(int64 unixSeconds) { return uint64(unixSeconds + 11644473600LL) * 10000000ull; }
};
}  // namespace

// Only qzr.pak is ever listed; its numbered neighbours must be picked up from beside it. The patch
// spells its member "A.txt", so shadowing "a.txt" also shows that member names match without
// regard to case.
TEST_F(FileSystemTest, PatchArchivesComeFirstHighestFirst)
{
    PutArchive("data/qzr.pak", {{"a.txt", "main"}, {"only/main.txt", "m"}});
    PutArchive("data/qzr_01.pak", {{"A.txt", "patch 1"}});
    Configure({"data/qzr.pak"});
    // The archive and its one patch. The home folder is set as well but is not counted as a search
    // path.
    ASSERT_EQ(Files.GetSearchPathCount(), 2);
    EXPECT_EQ(Read("a.txt"), "patch 1");
    EXPECT_EQ(Read("only\\main.txt"), "m");

    PutArchive("data/qzr_02.pak", {{"a.txt", "patch 2"}});
    // Patches are looked for while the paths are being set, so the new one needs another call. The
    // count of 3 below also shows that the call replaces the old list instead of adding to it.
    Configure({"data/qzr.pak"});
    ASSERT_EQ(Files.GetSearchPathCount(), 3);
    EXPECT_EQ(std::string(Files.GetSearchPath(0).Path.CStr()), Dir / "data/qzr_02.pak");
    EXPECT_EQ(std::string(Files.GetSearchPath(1).Path.CStr()), Dir / "data/qzr_01.pak");
    EXPECT_EQ(std::string(Files.GetSearchPath(2).Path.CStr()), Dir / "data/qzr.pak");
    EXPECT_EQ(Read("a.txt"), "patch 2");
}

// Patch numbers count only as an unbroken run from _01. With _02 absent, _03 must not even be
// opened: its content is no archive, so opening it would end the test program instead of failing
// an expectation.
TEST_F(FileSystemTest, PatchesStopAtTheFirstGap)
{
    PutArchive("qzr.pak", {{"a.txt", "main"}});
    PutArchive("qzr_01.pak", {{"a.txt", "patch 1"}});
    Put("qzr_03.pak", "not an archive: opening it would stop the program");
    Configure({"qzr.pak"});
    EXPECT_EQ(Files.GetSearchPathCount(), 2);
    EXPECT_EQ(Read("a.txt"), "patch 1");
}

TEST_F(FileSystemTest, SearchListOrderDecidesShadowing)
{
    Put("first/x.txt", "first");
    PutArchive("pack.pak", {{"x.txt", "archive"}, {"y.txt", "archive"}});
    Put("last/y.txt", "last");
    Put("last/z.txt", "last");
    Put("home/h.txt", "home");
    Put("home/x.txt", "home");
    // x.txt lies in first, the archive and home, y.txt in the archive and last, so each read below
    // shows which source won. The "/" after last must not double the separator in the paths
    // FindOnDisk returns.
    Configure({"first", "pack.pak", "last/"});
    EXPECT_EQ(Read("x.txt"), "first");
    EXPECT_EQ(Read("y.txt"), "archive");
    EXPECT_EQ(Read("z.txt"), "last");
    EXPECT_EQ(Read("h.txt"), "home");  // the home path comes last
    EXPECT_EQ(Read((Dir / "last/y.txt").c_str()), "last");  // absolute: as it is
    EXPECT_EQ(Read("nowhere.txt"), "<missing>");
    EXPECT_TRUE(Files.FileExists("z.txt"));
    EXPECT_FALSE(Files.FileExists("nowhere.txt"));
    EXPECT_EQ(std::string(Files.FindOnDisk("y.txt").CStr()), Dir / "last/y.txt");  // archives not consulted
    EXPECT_EQ(std::string(Files.FindOnDisk("h.txt").CStr()), Dir / "home/h.txt");
    EXPECT_TRUE(Files.FindOnDisk("nowhere.txt").IsEmpty());
}

// A home folder that is also in the search list is not looked in again
// after the walk missed there; one that only shares its name without
// regard to case is a folder of its own and still the last resort.
TEST_F(FileSystemTest, AHomeFolderInTheSearchListAnswersOnce)
{
    Put("data/d.txt", "data");
    Put("home/h.txt", "home");
    // Needs a disk that tells case apart; otherwise Home and home would be one folder.
    Put("Home/only.txt", "other home");
    Configure({"data", "home"}, "home");
    EXPECT_EQ(Read("h.txt"), "home");
    EXPECT_EQ(Read((Dir / "home/h.txt").c_str()), "home");  // absolute: no walk, so the last resort
    EXPECT_EQ(Read("only.txt"), "<missing>");
    EXPECT_FALSE(Files.FileExists("nowhere.txt"));
    GFileInfo info;
    // A value that is plainly wrong beforehand, so the zero below proves that a failed lookup
    // clears the structure.
    info.Size = 7;
    EXPECT_FALSE(Files.GetFileInfo("nowhere.txt", info));
    EXPECT_EQ(info.Size, 0u);
    EXPECT_TRUE(Files.GetFileInfo((Dir / "home/h.txt").c_str(), info));
    EXPECT_TRUE(Files.FindOnDisk("nowhere.txt").IsEmpty());
    // EXPECT_EXIT runs the call in a child process, so the stop with code 1 does not end this
    // program. The pattern is matched against what the child wrote to stderr.
    EXPECT_EXIT(Files.OpenRead("nowhere.txt", "GFoo::Load"), testing::ExitedWithCode(1),
                "GFoo::Load: Couldn't find file \\(nowhere.txt\\) in the game's data folders");

    // Now the walk over data and home misses, and Home, equal to home but for case, must still be
    // tried afterwards.
    Configure({"data", "home"}, "Home");
    EXPECT_EQ(Read("only.txt"), "other home");
    EXPECT_TRUE(Files.FileExists("only.txt"));
    EXPECT_EQ(std::string(Files.FindOnDisk("only.txt").CStr()), Dir / "Home/only.txt");
}

TEST_F(FileSystemTest, DiskNamesResolveWithoutRegardToCase)
{
    Put("data/Maps/Multi/A.map", "map A");
    Configure({"data"});
    // Folders are matched as loosely as the file name: maps finds Maps, multi finds Multi, and
    // a.MAP finds A.map.
    EXPECT_EQ(Read("maps\\multi\\a.MAP"), "map A");
    EXPECT_TRUE(Files.FileExists("MAPS/multi/A.map"));
    EXPECT_FALSE(Files.FileExists("maps/multi"));  // a directory is no file
    GFileInfo info;
    ASSERT_TRUE(Files.GetFileInfo("Maps/MULTI", info));
    EXPECT_TRUE(info.IsDirectory);

    // A file that appears later is found although the listing was cached.
    Put("data/Maps/Multi/New.map", "new");
    EXPECT_EQ(Read("maps/multi/NEW.MAP"), "new");
}

TEST_F(FileSystemTest, MissingFilesFollowTheContextRule)
{
    // The data folder was never created. A missing directory in the search list is accepted,
    // unlike a missing archive, which stops the program.
    Configure({"data"});
    EXPECT_EQ(Files.OpenRead("missing.txt", nullptr), nullptr);
    // A non-null pointer and a non-zero size show that LoadFile resets both on failure. The
    // pointer is never dereferenced.
    uint8* data = reinterpret_cast<uint8*>(1);
    int size = 7;
    Files.LoadFile("missing.txt", &data, &size, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    // The message lists the folders searched, as full paths ending in "/" although the entry was
    // given without one.
    EXPECT_EXIT(Files.OpenRead("missing.txt", "GFoo::Load"), testing::ExitedWithCode(1),
                "GFoo::Load: Couldn't find file \\(missing.txt\\) in the game's data folders \\(/.+/data/\\)");
}

TEST_F(FileSystemTest, ArchiveMembersOpenStoredCompressedAndAsDirectories)
{
    // 5004 bytes, nearly all alike, so the packed size is far below the real one and the size
    // checks can tell them apart.
    const std::string big(std::string(5000, 'a') + "tail");
    GPackWriter writer;
    writer.AddFile("stored.bin", Bytes("plain bytes"), GPackWriter::Storage::Stored);
    writer.AddFile("packed.bin", Bytes(big), GPackWriter::Storage::Compressed);
    writer.AddDirectory("empty/dir");
    std::string error;
    ASSERT_TRUE(writer.WriteFile(Dir / "qzr.pak", error));
    SetTime("qzr.pak", 1700000000);
    Configure({"qzr.pak"});

    EXPECT_EQ(Read("stored.bin"), "plain bytes");
    EXPECT_EQ(Read("PACKED.bin"), big);
    EXPECT_EQ(Read("empty/dir"), "");  // a directory entry: its zero stored bytes
    EXPECT_TRUE(Files.FileExists("packed.bin"));
    // A directory entry can be opened, as the read above shows, yet it does not count as a file.
    EXPECT_FALSE(Files.FileExists("empty/dir"));
    EXPECT_FALSE(Files.FileExists("empty/dir/none"));

    uint8* data = nullptr;
    int size = 0;
    Files.LoadFile("packed.bin", &data, &size, "test");
    ASSERT_EQ(size, int(big.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), big);
    // LoadFile hands the buffer to the caller, who must release it with GFree.
    GFree(data);

    // Members carry their archive's time; a compressed one its real size.
    GFileInfo info;
    ASSERT_TRUE(Files.GetFileInfo("packed.bin", info));
    EXPECT_FALSE(info.IsDirectory);
    EXPECT_EQ(info.Size, big.size());
    EXPECT_EQ(info.LastWriteTime, FileTime(1700000000));
    ASSERT_TRUE(Files.GetFileInfo("Empty\\Dir", info));
    EXPECT_TRUE(info.IsDirectory);
    EXPECT_FALSE(Files.GetFileInfo("nothing", info));
    // info still held the archive's time from the lookup before, so the zero shows that a miss
    // clears it.
    EXPECT_EQ(info.LastWriteTime, 0u);
}

TEST_F(FileSystemTest, APatchChangesTheTimeOfTheMembersItReplaces)
{
    PutArchive("qzr.pak", {{"unit.txt", "old"}});
    SetTime("qzr.pak", 1600000000);
    Configure({"qzr.pak"});
    GFileInfo before;
    // A member has no time of its own but carries that of the archive supplying it. Code that
    // compares write times therefore notices a patch even though the name stays the same.
    ASSERT_TRUE(Files.GetFileInfo("unit.txt", before));

    PutArchive("qzr_01.pak", {{"unit.txt", "new"}});
    SetTime("qzr_01.pak", 1650000000);
    Configure({"qzr.pak"});
    GFileInfo after;
    ASSERT_TRUE(Files.GetFileInfo("unit.txt", after));
    EXPECT_EQ(before.LastWriteTime, FileTime(1600000000));
    EXPECT_EQ(after.LastWriteTime, FileTime(1650000000));
    EXPECT_EQ(Read("unit.txt"), "new");
}

TEST_F(FileSystemTest, FindFilesListsEachNameOnceFirstOneWins)
{
    // The copies of m1.map differ in length: 1 byte here, 6 in b.pak and 9 on disk. The size check
    // at the end can thus tell which one was listed.
    PutArchive("a.pak", {{"maps/m1.map", "1"}, {"maps/m2.map", "22"}, {"maps/readme.txt", "r"}});
    PutArchive("b.pak", {{"maps/m1.map", "longer"}, {"maps/m3.map", "333"}});
    Put("disk/maps/m1.map", "disk copy");
    Put("disk/maps/m4.map", "4444");
    Put("home/maps/m5.map", "5");
    Configure({"a.pak", "b.pak", "disk"});

    GArray<GFoundFile> found;
    Files.FindFiles("maps/*.map", found);
    std::vector<std::string> names;
    for (const GFoundFile& file : found)
        names.push_back(file.Name.CStr());
    // Sorting a copy leaves the order within one source untested, while names keeps the real order
    // for the check that home comes last.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"m1.map", "m2.map", "m3.map", "m4.map", "m5.map"}));
    EXPECT_EQ(names.back(), "m5.map");  // the home directory is searched last
    for (const GFoundFile& file : found)
    {
        if (std::string(file.Name.CStr()) == "m1.map")
        {
            EXPECT_EQ(file.Size, 1u);  // from the first archive
        }
    }
}

TEST_F(FileSystemTest, ArchivePatternsNeedExactlyOneStar)
{
    PutArchive("a.pak", {{"maps/alpha.map", "a"}});
    PutArchive("b.pak", {{"maps/beta.map", "b"}});
    Put("disk/maps/gamma.map", "g");
    Put("disk/maps/delta.txt", "d");
    // The disk folder stands between the two archives, so results in list order must mix the two
    // kinds of source.
    Configure({"a.pak", "disk", "b.pak"});
    GLogger::OpenLogFile((Dir / "test.log").c_str(), "Tessarine", 1);
    // Both archives refuse a pattern with two stars and log it, but the directory still answers.
    // Of its two files, delta.txt fails on the suffix.
    EXPECT_EQ(Find("maps/*a*.map"), (std::vector<std::string>{"gamma.map"}));
    EXPECT_EQ(Find("maps/gamma.map"), (std::vector<std::string>{"gamma.map"}));
    GLogger::CloseLogFile();
    const std::string log = ReadWholeFile(Dir / "test.log");
    const std::string warning =
        "core/io/FileSystem(565): GFileSystem::FindFiles: <Warning> Search pattern is not valid in archive (maps/*a*.map)";
    size_t count = 0;
    // Counts the exact warning for the two-star pattern; the text for the pattern without a star
    // would differ. Two means one from each archive, and none from the directory.
    for (size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << log;

    // One star: prefix and suffix compared without regard to case; the
    // star stands for at least one character.
    EXPECT_EQ(Find("MAPS\\*.MAP"), (std::vector<std::string>{"alpha.map", "gamma.map", "beta.map"}));
    // The star would have to stand for nothing here, so alpha.map itself does not match.
    EXPECT_EQ(Find("maps/alpha.map*"), (std::vector<std::string>{}));
}

TEST_F(FileSystemTest, ArchivePatternsStayInTheirFolder)
{
    PutArchive("a.pak", {{"units/t0.unit", "0"}, {"units/tanks/t1.unit", "1"}});
    Configure({"a.pak"}, "");
    // t1.unit lies one folder deeper and is not listed itself. Its folder appears once as
    // "tanks/", although the test added no directory entry.
    EXPECT_EQ(Find("units/*"), (std::vector<std::string>{"tanks/", "t0.unit"}));
}

TEST_F(FileSystemTest, DiskPatternsEndingInStarListDotEntries)
{
    Put("disk/saves/one.save", "1");
    fs::create_directories(Dir / "disk/saves/sub");
    Configure({"disk"}, "");
    std::vector<std::string> names = Find("saves/*");
    // The order of a disk listing is not fixed. "../" sorts before "./" because "." comes before
    // "/" in ASCII.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"../", "./", "one.save", "sub/"}));
    EXPECT_EQ(Find("SAVES/*.SAVE"), (std::vector<std::string>{"one.save"}));
    // This pattern ends in a star too, but the dot entries do not fit "o?e.", and "?" takes
    // exactly one character.
    EXPECT_EQ(Find("saves/o?e.*"), (std::vector<std::string>{"one.save"}));
}

TEST_F(FileSystemTest, WritingUsesTheHomePath)
{
    // OpenWrite does not make missing folders, as the no/such/dir case below shows, so home has to
    // exist first.
    fs::create_directories(Dir / "home");
    Configure({"data"});
    {
        std::unique_ptr<GStream> out(Files.OpenWrite("profile.txt", "test"));
        ASSERT_NE(out, nullptr);
        out->WriteLine("name");
    }
    EXPECT_EQ(ReadWholeFile(Dir / "home/profile.txt"), "name\r\n");
    EXPECT_EQ(std::string(Files.GetFullPath("profile.txt").CStr()), Dir / "home/profile.txt");
    EXPECT_EQ(std::string(Files.GetHomePath()), Dir / "home/");

    // 1234500 units are 0.12345 seconds. Reading back the same value shows that the part below a
    // second survives.
    Files.SetFileTime("profile.txt", FileTime(1500000000) + 1234500);
    GFileInfo info;
    ASSERT_TRUE(Files.GetFileInfo("profile.txt", info));
    EXPECT_EQ(info.LastWriteTime, FileTime(1500000000) + 1234500);
    // Four letters plus the CR and LF that WriteLine adds.
    EXPECT_EQ(info.Size, 6u);

    // The name resolves without regard to case when deleting too. 0 means deleted; the second try
    // finds nothing and gives -1.
    EXPECT_EQ(Files.DeleteFile("PROFILE.TXT"), 0);
    EXPECT_FALSE(fs::exists(Dir / "home/profile.txt"));
    EXPECT_EQ(Files.DeleteFile("profile.txt"), -1);

    GLogger::OpenLogFile((Dir / "test.log").c_str(), "Tessarine", 1);
    // With no context the failure is logged and null returned. The same call with a context,
    // below, stops the program.
    EXPECT_EQ(Files.OpenWrite("no/such/dir/file.txt", nullptr), nullptr);
    GLogger::CloseLogFile();
    EXPECT_NE(ReadWholeFile(Dir / "test.log")
                  .find("core/io/FileSystem(286): GFileSystem::OpenWrite: <0> Couldn't open (" + (Dir / "home/no/such/dir/file.txt") +
                        "): No such file or directory"),
              std::string::npos);
    EXPECT_EXIT(Files.OpenWrite("no/such/dir/file.txt", "GSave::Write"), testing::ExitedWithCode(1),
                "GSave::Write: Couldn't open \\(.*home/no/such/dir/file.txt\\): No such file or directory");
}

TEST_F(FileSystemTest, ReplaceFileSwapsInTheFinishedFileOnly)
{
    Put("home/Settings.ini", "old");
    Configure({"data"});
    Put("home/settings.ini.tmp", "new");
    // The target resolves without regard to case, so no second file appears.
    EXPECT_TRUE(Files.ReplaceFile("settings.ini.tmp", "settings.ini"));
    // The target keeps the spelling it had on disk, not the one passed to ReplaceFile.
    EXPECT_EQ(ReadWholeFile(Dir / "home/Settings.ini"), "new");
    EXPECT_FALSE(fs::exists(Dir / "home/settings.ini.tmp"));
    EXPECT_FALSE(fs::exists(Dir / "home/settings.ini"));

    // A missing successor leaves the old file as it was.
    EXPECT_FALSE(Files.ReplaceFile("gone.tmp", "settings.ini"));
    EXPECT_EQ(ReadWholeFile(Dir / "home/Settings.ini"), "new");
}

TEST_F(FileSystemTest, TemporariesAnEarlierRunLeftAreRemovedAtTheNextWrite)
{
    // What a run that stopped between writing and replacing leaves behind,
    // beside names that only look alike and a temporary still being written.
    struct Planted
    {
        const char* Name;
        // Whether the file must still exist once the age limit has been set to 0.
        bool Kept;
    };
    const Planted planted[] = {
        {"settings.ini.0badf00d.tmp", false},
        {"Settings.INI.DEADBEEF.tmp", false},  // names match without regard to case
        {"settings.ini.5678cdef.tmp", true},   // held open by its writer
        {"settings.ini.zzzzzzzz.tmp", true},   // not a name OpenTemporary gives
        {"settings.ini.0badf00d0.tmp", true},
        {"settings.ini.tmp", true},
        {"other.ini.0badf00d.tmp", true},      // another file's
        {"xsettings.ini.0badf00d.tmp", true},
    };
    for (const Planted& file : planted)
        Put(std::string("home/") + file.Name, "partial");
    // A writer in another process, slow between its writes.
    const std::string held = Dir / "home/settings.ini.5678cdef.tmp";
    const int writer = open(held.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // A flock belongs to the open file, not the process, so a second open of the same path in this
    // process meets the lock as another process would. The name alone would mark this file as a
    // leftover; the lock is what keeps it.
    ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
    Configure({"data"});

    // One complete save: open a temporary, write, close, replace. The stream is closed before
    // ReplaceFile so that the finished text is in the file when it takes the target's name.
    auto writeSettings = [this]
    {
        GBaseString<char> temporary;
        std::unique_ptr<GStream> stream(Files.OpenTemporary("settings.ini", temporary, "test"));
        ASSERT_NE(stream, nullptr);
        stream->WriteText("new");
        stream.reset();
        ASSERT_TRUE(Files.ReplaceFile(temporary.CStr(), "settings.ini"));
    };
    // Within the age a leftover must reach, nothing goes, even a temporary
    // stamped with an old write time (as the cache stamps its files before
    // they replace the old ones).
    const auto lastYear = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    // Only the write time moves back a year. That the file survives the next save shows its age is
    // not judged by that time.
    fs::last_write_time(Dir / "home/settings.ini.0badf00d.tmp", lastYear);
    writeSettings();
    for (const Planted& file : planted)
        EXPECT_TRUE(fs::exists(Dir / (std::string("home/") + file.Name))) << file.Name;

    const int age = GFileSystem::StaleTemporarySeconds;
    // The limit is static and so shared with every other test, hence the saved value is put back
    // straight after the save. An ASSERT failing inside writeSettings leaves only the lambda, so
    // the restoring line still runs.
    GFileSystem::StaleTemporarySeconds = 0;
    writeSettings();
    GFileSystem::StaleTemporarySeconds = age;
    for (const Planted& file : planted)
        EXPECT_EQ(fs::exists(Dir / (std::string("home/") + file.Name)), file.Kept) << file.Name;
    EXPECT_EQ(ReadWholeFile(Dir / "home/settings.ini"), "new");
    close(writer);
}

TEST_F(FileSystemTest, TemporaryFilesAreNewFilesBesideTheTarget)
{
    Put("home/Settings.ini", "old");
    Put("outside/victim.txt", "precious");
    Configure({"data"});
    // A link planted at the old fixed name is neither followed nor moved.
    fs::create_symlink(Dir / "outside/victim.txt", Dir / "home/settings.ini.tmp");

    GBaseString<char> first, second;
    std::unique_ptr<GStream> a(Files.OpenTemporary("settings.ini", first, "test"));
    // The first temporary is still open here, so two writers of one target must get two different
    // names.
    std::unique_ptr<GStream> b(Files.OpenTemporary("settings.ini", second, nullptr));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The target as the caller spelled it, not as it stands on disk (Settings.ini), then eight
    // lower-case hex digits.
    const std::regex name("settings\\.ini\\.[0-9a-f]{8}\\.tmp");
    EXPECT_TRUE(std::regex_match(first.CStr(), name)) << first.CStr();
    EXPECT_TRUE(std::regex_match(second.CStr(), name)) << second.CStr();
    EXPECT_NE(first, second);
    a->WriteText("new");
    a.reset();
    b.reset();
    EXPECT_TRUE(Files.ReplaceFile(first.CStr(), "settings.ini"));
    EXPECT_EQ(Files.DeleteFile(second.CStr()), 0);

    EXPECT_EQ(ReadWholeFile(Dir / "home/Settings.ini"), "new");
    EXPECT_EQ(ReadWholeFile(Dir / "outside/victim.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(Dir / "home/settings.ini.tmp"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Dir / "home"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Nothing else may remain: the first temporary became Settings.ini, the second was deleted,
    // and the planted link is still there. Capitals sort first.
    EXPECT_EQ(left, (std::vector<std::string>{"Settings.ini", "settings.ini.tmp"}));

    // A folder that cannot take the file: null (logged) or a located stop.
    EXPECT_EQ(Files.OpenTemporary("no/such/dir/x.ini", first, nullptr), nullptr);
    // first still held the name from the earlier success, so a failed open must clear it.
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EXIT(Files.OpenTemporary("no/such/dir/x.ini", first, "GEngine::SaveOptions"), testing::ExitedWithCode(1),
                "GEngine::SaveOptions: Couldn't open \\(.*home/no/such/dir/x.ini.*\\.tmp\\): No such file or directory");
}

TEST_F(FileSystemTest, ReplaceFileSyncsTheSuccessorAndThenItsFolder)
{
    Put("home/save.dat", "old");
    Configure({"data"});
    GBaseString<char> temporary;
    {
        std::unique_ptr<GStream> out(Files.OpenTemporary("save.dat", temporary, "test"));
        ASSERT_NE(out, nullptr);
        out->WriteText("new");
    }
    const std::string from = Dir / ("home/" + std::string(temporary.CStr()));
    // Recording starts after the stream has closed, so the events belong to ReplaceFile alone.
    DiskSyncSpy::Start();
    EXPECT_TRUE(Files.ReplaceFile(temporary.CStr(), "save.dat"));
    const std::vector<DiskSyncSpy::GEvent> events = DiskSyncSpy::Stop();
    // The order is the point. The new bytes reach the disk before the rename, so a crash cannot
    // leave the target's name on unwritten data; the folder is flushed after it, because the
    // rename is a change to the folder.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Call, "fsync");
    EXPECT_EQ(events[0].Path, from);
    EXPECT_EQ(events[1].Call, "rename");
    EXPECT_EQ(events[1].Path, from);
    EXPECT_EQ(events[1].Target, Dir / "home/save.dat");
    EXPECT_EQ(events[2].Call, "fsync");
    EXPECT_EQ(events[2].Path, Dir / "home");
    EXPECT_EQ(ReadWholeFile(Dir / "home/save.dat"), "new");
}

TEST_F(FileSystemTest, AFailedReplaceIsLoggedAndTheSuccessorDeleted)
{
    // Putting a file below busy.ini makes busy.ini a folder, and a file cannot be renamed over a
    // folder. This gives a failure that does not depend on permissions.
    Put("home/busy.ini/keep", "a folder in the way");
    Put("home/busy.ini.1234abcd.tmp", "new");
    Configure({"data"});
    GLogger::OpenLogFile((Dir / "test.log").c_str(), "Tessarine", 1);
    EXPECT_FALSE(Files.ReplaceFile("busy.ini.1234abcd.tmp", "busy.ini"));
    EXPECT_FALSE(Files.ReplaceFile("gone.tmp", "busy.ini"));
    GLogger::CloseLogFile();
    const std::string log = ReadWholeFile(Dir / "test.log");
    EXPECT_NE(log.find("GFileSystem::ReplaceFile: <Warning> Couldn't replace " + (Dir / "home/busy.ini") + " by " +
                       (Dir / "home/busy.ini.1234abcd.tmp") + ": Is a directory\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("<Warning> Couldn't replace " + (Dir / "home/busy.ini") + " by " + (Dir / "home/gone.tmp") +
                       ": No such file or directory\r\n"),
              std::string::npos)
        << log;
    // A failed replace removes the successor, so no temporary piles up, and leaves the target
    // untouched.
    EXPECT_FALSE(fs::exists(Dir / "home/busy.ini.1234abcd.tmp"));
    EXPECT_EQ(ReadWholeFile(Dir / "home/busy.ini/keep"), "a folder in the way");
}

TEST_F(FileSystemTest, CreatePathMakesEveryMissingFolder)
{
    GFileSystem::CreatePath((Dir / "a/b/c").c_str());
    EXPECT_TRUE(fs::is_directory(Dir / "a/b/c"));
    // Only d is missing. If A and B were not matched to the existing a and b, a disk that tells
    // case apart would get a second tree and the next check would fail.
    GFileSystem::CreatePath((Dir / "A/B/c/d").c_str());  // existing folders in another case
    EXPECT_TRUE(fs::is_directory(Dir / "a/b/c/d"));
    EXPECT_EQ(GFileSystem::RemoveDirectory((Dir / "a/b/c/d").c_str()), 0);
    EXPECT_FALSE(fs::exists(Dir / "a/b/c/d"));
    EXPECT_EXIT(GFileSystem::CreatePath("."), testing::ExitedWithCode(1), "GFileSystem::CreatePath: Invalid parameter");
}

TEST_F(FileSystemTest, LoadFileOfACorruptMemberFollowsTheContextRule)
{
    PutArchive("a.pak", {{"good.txt", std::string(3000, 'g')}, {"bad.txt", std::string(3000, 'b')}},
               GPackWriter::Storage::Compressed);
    // Damage the compressed bytes of bad.txt, which come first (key order).
    std::string archive = ReadWholeFile(Dir / "a.pak");
    // Overwrites ten bytes in place, so the length stays the same and the archive still opens. The
    // range relies on bad.txt being stored first; a change to the archive layout or the member
    // names may move it.
    for (size_t i = 30; i < 40; ++i)
        archive[i] = char(0xFF);
    WriteWholeFile(Dir / "a.pak", archive);
    Configure({"a.pak"});

    // The damage is confined to one member, and the archive goes on serving the others.
    EXPECT_EQ(Read("good.txt"), std::string(3000, 'g'));
    // The damage already shows when the member is opened, so the caller gets null and not a stream
    // that fails midway.
    EXPECT_EQ(Files.OpenRead("bad.txt", nullptr), nullptr);
    uint8* data = nullptr;
    int size = 0;
    Files.LoadFile("bad.txt", &data, &size, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EXIT(Files.LoadFile("bad.txt", &data, &size, "GUnit::Load"), testing::ExitedWithCode(1),
                "GUnit::Load: Error loading bad.txt: ");
}

TEST_F(FileSystemTest, BrokenArchivesStopAtStartUp)
{
    Put("junk.pak", std::string(40, 'j'));
    PutArchive("cut.pak", {{"a.txt", std::string(100, 'a')}});
    std::string cut = ReadWholeFile(Dir / "cut.pak");
    // Drops the last three bytes, leaving the start of the archive as it was. This gives a read
    // error, not the wrong-format message of junk.pak.
    cut.resize(cut.size() - 3);
    WriteWholeFile(Dir / "cut.pak", cut);

    // Each Configure runs in a child process of its own, so the stop leaves Files in this process
    // unchanged for the next case.
    EXPECT_EXIT(Configure({"missing.pak"}), testing::ExitedWithCode(1),
                "GFileSystem::OpenArchive: Couldn't open \\(.*missing.pak\\)");
    EXPECT_EXIT(Configure({"junk.pak"}), testing::ExitedWithCode(1), "junk.pak: Not a 'PACK' file");
    EXPECT_EXIT(Configure({"cut.pak"}), testing::ExitedWithCode(1), "cut.pak: Read error");
}

TEST(FileNameTest, ConfinedNames)
{
    // Refused are an empty name, a leading slash of either kind, a colon anywhere, and ".." as a
    // whole part, even in "a/..", which would not leave the folder. Dots inside a part, as in
    // "a..b", are allowed.
    const std::pair<const char*, bool> cases[] = {
        {"maps/multi/a.map", true}, {"Saves\\Game 1.save", true}, {"a..b/c", true}, {"./x", true},
        {"", false}, {"/etc/passwd", false}, {"\\share\\x", false}, {"C:\\x", false}, {"c:x", false},
        {"..", false}, {"../x", false}, {"a/../../x", false}, {"a\\..\\x", false}, {"a/..", false},
        {"maps/x:stream", false},
    };
    for (const auto& [name, confined] : cases)
        EXPECT_EQ(GFileSystem::IsConfinedName(name), confined) << name;
    EXPECT_FALSE(GFileSystem::IsConfinedName(nullptr));

    GFileSystem files;
    // A refused name gives null, though neither call takes a context and no search path has been
    // set.
    EXPECT_EQ(files.OpenReadConfined("../../etc/passwd"), nullptr);
    EXPECT_EQ(files.OpenWriteConfined("/tmp/x"), nullptr);
}

TEST(FileNameTest, PathsSplitIntoRootAndParts)
{
    struct GCase
    {
        const char* Text;
        const char* Root;
        bool Absolute;
        std::vector<std::string> Parts;
    };
    // Root and Absolute are separate answers: "C:rel" has a root but is relative, while "/usr/lib"
    // is absolute with an empty root. For a network path the root is the server, and the share is
    // the first part. Doubled and trailing separators make no empty parts.
    const GCase cases[] = {
        {"\\\\srv\\share\\a", "\\\\srv", true, {"share", "a"}},
        {"C:\\Games\\\\qzr\\", "C:", true, {"Games", "qzr"}},
        {"C:rel", "C:", false, {"rel"}},
        {"/usr/lib", "", true, {"usr", "lib"}},
        {"maps/a.map", "", false, {"maps", "a.map"}},
        {"", "", false, {}},
    };
    for (const GCase& c : cases)
    {
        const GPath path(c.Text);
        EXPECT_STREQ(path.Root.CStr(), c.Root) << c.Text;
        EXPECT_EQ(path.Absolute, c.Absolute) << c.Text;
        std::vector<std::string> parts;
        for (const GBaseString<char>& part : path.Parts)
            parts.push_back(part.CStr());
        EXPECT_EQ(parts, c.Parts) << c.Text;
    }
}
