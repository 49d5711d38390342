// The packed-asset cache: file names, validity (time window, version,
// dependency times, archive members), rebuilds that only land when the
// packer finished, the memory mode and the dependency list format.

#include <filesystem>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/cache/Cache.h"
#include "engine/cache/Packers.h"
#include "tools/pack/PackWriter.h"

namespace fs = std::filesystem;

namespace
{
// One unit is 100 ns, so the two-second window used below is 20,000,000 units.
constexpr uint64 kSecond = 10000000; // file-time units

// Fixture that gives each test its own started engine with a cache in "cache" under the scratch
// folder. The tests tell a rebuild from a reuse by the "CACHE: PACKING" lines in the log, so
// PackCount is compared before and after a request.
class CacheTest : public EngineTestBase
{
protected:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        Engine = new GEngine();
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(Start(*Engine), 0);
        Engine->SetCacheDirectory("cache");
    }
    void TearDown() override
    {
        // Engine is still null if the base SetUp threw, since TearDown runs in that case too. The
        // engine goes before the base class takes down its own part.
        if (Engine != nullptr)
            Engine->Release();
        EngineTestBase::TearDown();
    }

    // A 24-bit TGA of the given size under the scratch folder.
    void PutTga(const std::string& name, int32 width, int32 height, uint8 shade = 0x80)
    {
        // Makes the folders in front of the file name, so a name such as "textures/a.tga" works as
        // well.
        fs::create_directories(fs::path(Dir / name).parent_path());
        GImage image;
        image.Create(PF_R8G8B8, width, height);
        for (int32 y = 0; y < height; ++y)
            for (int32 x = 0; x < width; ++x)
                std::memset(image.PixelAddress(x, y), shade, 3);
        // A failed ASSERT here returns from this helper alone; the calling test carries on with
        // its next line.
        ASSERT_TRUE(image.SaveTGA((Dir / name).c_str(), "test"));
    }

    static uint64 TimeOf(const char* name)
    {
        // The name goes to the engine's file system as given, while the fs:: checks in the tests
        // put Dir in front themselves. Cached names are relative too, so both kinds of name can be
        // passed here.
        GFileInfo info;
        GetFileSystem().GetFileInfo(name, info);
        return info.LastWriteTime;
    }

    std::string CachedName(int kind, const char* source) const
    {
        // Uses the cache directory set at the time of the call, so a name asked for after
        // SetCacheDirectory(nullptr) no longer points into "cache". Tests take the name while the
        // folder they mean is set.
        return GetCacheFileName(Engine->GetCacheDirectory(), kind, source).CStr();
    }

    // Whether a temporary file of the cached file (its name, a random part,
    // ".tmp") was left beside it.
    bool LeftoverTemporary(const std::string& cached) const
    {
        const fs::path path = Dir / cached;
        if (!fs::exists(path.parent_path()))
            return false;
        // The added dot keeps the finished file itself from matching: "X.texture" does not begin
        // with "X.texture.", but "X.texture.1a2b.tmp" does.
        const std::string stem = path.filename().string() + ".";
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
        {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 tests for a prefix. The size check comes before the compare
            // because size() - 4 would wrap for a shorter name.
            if (name.rfind(stem, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
                return true;
        }
        return false;
    }

    size_t PackCount() const
    {
        // Counts over the log as a whole, not since the last call, so tests that pack several
        // times work with differences.
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("CACHE: PACKING"); at != std::string::npos;
             at = log.find("CACHE: PACKING", at + 1))
            ++count;
        return count;
    }

    // Gets the packed stream and returns its first u32 after the header
    // (the texture's mip flag), or -1 for none.
    int64 Fetch(int kind, const char* source)
    {
        // The caller owns the stream and has to delete it, here and in the tests that call
        // GetCachedEntity directly.
        GStream* stream = Engine->GetCachedEntity(kind, source);
        if (stream == nullptr)
            return -1;
        // The stream is handed over behind the version word, if there is one, so this reads
        // payload in both modes. The wide signed result keeps -1 apart from every u32 value.
        const int64 value = stream->ReadU32();
        delete stream;
        return value;
    }

    GEngine* Engine = nullptr;
};
} // namespace

// Case and slash direction must not matter, or one source would be packed under several names. One
// hex digit of the expected name is the sub-folder and the other 31 are the file name.
TEST_F(CacheTest, NamesFollowTheDigestOfTheNormalisedPath)
{
    const GBaseString<char> cache("cache/");
    for (const char* source : {"Textures\\Grass.TGA", "textures/grass.tga", "Textures/GRASS.tga"})
        EXPECT_STREQ(GetCacheFileName(cache, EntityTexture, source).CStr(),
                     "cache/5/08278CAC34E52474EA146D38993AE50.texture")
            << source;
    // The versions are written out as numbers on purpose of the check: raising one in
    // kEntityVersions fails here until this table is changed with it. The ogg row has a number in
    // the table although its files carry no version word.
    const struct
    {
        int Kind;
        const char* Extension;
        uint32 Version;
        bool HasVersion;
    } kinds[] = {{0, "texture", 1, true},  {1, "model", 15, true}, {2, "material", 10, true},
                 {3, "animseq", 11, true}, {4, "ogg", 1, false},   {5, "wmaterial", 2, true}};
    for (const auto& k : kinds)
    {
        const std::string name = GetCacheFileName(cache, k.Kind, "textures/grass.tga").CStr();
        EXPECT_EQ(name.substr(name.rfind('.') + 1), k.Extension);
        EXPECT_EQ(kEntityVersions[k.Kind], k.Version);
        EXPECT_EQ(EntityHasVersion(k.Kind), k.HasVersion);
    }
    // Other bytes stay as they are: a drive prefix is hashed with the path.
    EXPECT_STRNE(GetCacheDigest("c:/textures/grass.tga").CStr(), GetCacheDigest("textures/grass.tga").CStr());
    // Kinds run from 0 to 5, so 6 is the first one outside. The call ends the process with code 1
    // instead of throwing, which is why it runs as a death test in a child process.
    EXPECT_EXIT(GetCacheFileName(cache, 6, "x"), testing::ExitedWithCode(1), "Entity type isn't supported\\.");
}

TEST_F(CacheTest, FolderAndSubFoldersAreMadeAndAFailureIsLogged)
{
    // A sample of the hex digits. Nothing has been packed yet, so the sub-folders come from
    // SetCacheDirectory in SetUp and not from the first pack.
    for (const char* digit : {"0", "9", "A", "F"})
        EXPECT_TRUE(fs::is_directory(Dir / (std::string("cache/") + digit)));
    EXPECT_STREQ(Engine->GetCacheDirectory().CStr(), "cache/");
    // The stored form ends in one forward slash, whether the caller gave none ("cache") or a
    // backslash.
    Engine->SetCacheDirectory("other\\");
    EXPECT_STREQ(Engine->GetCacheDirectory().CStr(), "other/");
    // An empty directory is the state that means memory mode, and a folder that cannot be made
    // leads to the same state.
    Engine->SetCacheDirectory(nullptr);
    EXPECT_TRUE(Engine->GetCacheDirectory().IsEmpty());

    // A file where the folder should be: the cache cannot live there.
    WriteWholeFile(Dir / "blocked", "x");
    Engine->SetCacheDirectory("blocked");
    EXPECT_NE(Log().find("CACHE: cannot create the folder '" + (Dir / "blocked") + "'"), std::string::npos)
        << Log();
}

TEST_F(CacheTest, UnwritableFolderPacksInMemoryWithAWarning)
{
    PutTga("t.tga", 4, 4);
    // A folder under a plain file cannot be made; a read-only parent stops
    // creation too, unless chmod does not bind us (root): then that case
    // takes a name under a plain file as well.
    WriteWholeFile(Dir / "plain", "x");
    fs::create_directories(Dir / "locked");
    fs::permissions(Dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool lockHolds = !fs::create_directory(Dir / "locked/probe");
    for (const std::string& folder :
         {std::string("plain/cache"), lockHolds ? std::string("locked/cache") : std::string("plain/cache2")})
    {
        SCOPED_TRACE(folder);
        // Remembers where the log ends, so that the search below cannot be satisfied by the
        // warning of the previous round.
        const size_t logged = Log().size();
        Engine->SetCacheDirectory(folder.c_str());
        EXPECT_TRUE(Engine->GetCacheDirectory().IsEmpty());
        EXPECT_NE(Log().find("<Warning> CACHE: cannot create the folder '" + (Dir / folder) +
                                 "'; packing in memory",
                             logged),
                  std::string::npos)
            << Log();
        // Memory mode: no version word, the payload from offset 0.
        GStream* stream = Engine->GetCachedEntity(EntityTexture, "t.tga");
        ASSERT_NE(stream, nullptr);
        // A seek by 0 from the current position moves nothing and returns the position.
        EXPECT_EQ(stream->Seek(0, GStream::SeekCurrent), 0u);
        EXPECT_EQ(stream->ReadU32(), 1u);
        delete stream;
    }
    // Gives write permission back, without which nothing inside the folder could be created or
    // removed.
    fs::permissions(Dir / "locked", fs::perms::owner_all);

    // A sub-folder that went away after the cache started: that load packs
    // in memory with a warning, the next one packs again.
    Engine->SetCacheDirectory("cache");
    const fs::path sub = fs::path(Dir / CachedName(EntityTexture, "t.tga")).parent_path();
    fs::remove_all(sub);
    // A plain file takes the sub-folder's name, so the cache can neither write there nor make the
    // folder again, not even as root.
    WriteWholeFile(sub.string(), "x");
    // Two rounds, one pack each: a pack made in memory is not kept, so the next request has to
    // pack afresh. The cache directory itself stays set, which is why CachedName still gives the
    // name in the expected warning.
    for (size_t round = 1; round <= 2; ++round)
    {
        const size_t packed = PackCount();
        GStream* stream = Engine->GetCachedEntity(EntityTexture, "t.tga");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->ReadU32(), 1u);
        delete stream;
        EXPECT_EQ(PackCount(), packed + 1);
    }
    EXPECT_NE(Log().find("<Warning> " + CachedName(EntityTexture, "t.tga") +
                         ": cannot write the packed file; packing in memory"),
              std::string::npos)
        << Log();
}

TEST_F(CacheTest, ValidityWindowAroundTheSourceTime)
{
    PutTga("t.tga", 4, 4);
    ASSERT_EQ(Fetch(EntityTexture, "t.tga"), 1);
    ASSERT_EQ(PackCount(), 1u);
    const std::string cached = CachedName(EntityTexture, "t.tga");
    const uint64 source = TimeOf("t.tga");
    // The packed file carries its source's time and not the time it was written. The validity test
    // compares these two.
    EXPECT_EQ(TimeOf(cached.c_str()), source);
    EXPECT_FALSE(LeftoverTemporary(cached));

    // The window is open at both ends: a difference of 19,999,999 units is still valid, 20,000,000
    // is not. A cached file that is too new is rebuilt just like one that is too old.
    const struct
    {
        int64 Offset;
        bool Rebuilt;
    } cases[] = {{0, false},
                 {int64(19 * kSecond / 10), false},
                 {-int64(19 * kSecond / 10), false},
                 {int64(2 * kSecond), true},
                 {-int64(2 * kSecond), true},
                 {int64(2 * kSecond) - 1, false},
                 {int64(3600 * kSecond), true}};
    for (const auto& c : cases)
    {
        // Moves the cached file's time and leaves the source alone. Each case starts from the
        // source's time, so no case depends on the one before.
        GetFileSystem().SetFileTime(cached.c_str(), uint64(int64(source) + c.Offset));
        const size_t before = PackCount();
        EXPECT_EQ(Fetch(EntityTexture, "t.tga"), 1);
        EXPECT_EQ(PackCount() - before, c.Rebuilt ? 1u : 0u) << c.Offset;
        // A rebuilt file carries the source's time again.
        if (c.Rebuilt)
        {
            EXPECT_EQ(TimeOf(cached.c_str()), source);
        }
    }
    // Archive members report small times: the window does not wrap at 0.
    EXPECT_TRUE(CacheTimeMatches(1, 1));
    // The difference is exactly 20,000,000 and fails; the next line's is 19,999,999 and passes.
    // Subtracting the window from an unsigned time of 1 would wrap to a huge value, which these
    // small times would show.
    EXPECT_FALSE(CacheTimeMatches(1, 2 * kSecond + 1));
    EXPECT_TRUE(CacheTimeMatches(2 * kSecond, 1));
}

TEST_F(CacheTest, AFailedTimeStampIsLoggedAndTheNextLoadPacksAgain)
{
    // The source is older than the window, so a packed file left with the
    // time of its writing reads as outdated.
    PutTga("t.tga", 4, 4);
    // Without this the source and the packed file would be written moments apart, within the
    // window, and a missing time stamp would go unnoticed.
    const uint64 source = TimeOf("t.tga") - 3600 * kSecond;
    ASSERT_TRUE(GetFileSystem().SetFileTime("t.tga", source));
    const std::string cached = CachedName(EntityTexture, "t.tga");
    // Starts at the closing parenthesis because the line number in front of it is checked
    // separately, by form and not by value.
    const std::string warning = "): GEngine::GetCachedEntity: <Warning> " + cached +
                                ": cannot set the packed file's time; it will be packed again";

    // A cache of its own whose time-setting function reports failure and does nothing. It shares
    // the folder "cache" with the engine, so CachedName fits both.
    GAssetCache cache([](const char*, uint64) { return false; });
    cache.SetCacheDirectory("cache");
    for (size_t round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE(round);
        const size_t logged = Log().size();
        // The pack still succeeds: the stream holds the payload, the file
        // is in place and nothing is left beside it.
        GStream* stream = cache.GetCachedEntity(EntityTexture, "t.tga");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->ReadU32(), 1u);
        EXPECT_EQ(stream->ReadU32(), 0u);
        EXPECT_EQ(stream->ReadU32(), 4u);
        delete stream;
        EXPECT_EQ(PackCount(), round);
        EXPECT_TRUE(fs::is_regular_file(Dir / cached));
        EXPECT_FALSE(LeftoverTemporary(cached));
        // Shows that the stamp really did not happen; the file kept the time of its writing.
        EXPECT_NE(TimeOf(cached.c_str()), source);

        // One warning per pack, located at the cache's own line.
        std::vector<std::string> warnings;
        const std::string log = Log();
        for (size_t at = log.find("<Warning>", logged); at != std::string::npos;
             at = log.find("<Warning>", at + 1))
        {
            // Widens the hit to its whole log line, from behind the previous line break to the
            // next one.
            const size_t begin = log.rfind("\r\n", at) + 2;
            warnings.push_back(log.substr(begin, log.find("\r\n", at) - begin));
        }
        ASSERT_EQ(warnings.size(), 1u) << log.substr(logged);
        const std::string& line = warnings[0];
        const std::string prefix = "3d/Engine(";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        const size_t close = line.find(')');
        ASSERT_NE(close, std::string::npos) << line;
        // Any run of digits will do, so moving code in the engine source does not break the test.
        const std::string number = line.substr(prefix.size(), close - prefix.size());
        EXPECT_FALSE(number.empty());
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
        EXPECT_EQ(line.substr(close), warning);
    }

    // The engine's own cache stamps the file: one more pack, after which
    // the file is used as it is, with no warning.
    const size_t logged = Log().size();
    // The engine finds the file left by round two, outdated by about an hour, and packs a third
    // time. This time the stamp succeeds, so the second Fetch adds no pack and the total stays at
    // 3.
    EXPECT_EQ(Fetch(EntityTexture, "t.tga"), 1);
    EXPECT_EQ(TimeOf(cached.c_str()), source);
    EXPECT_EQ(Fetch(EntityTexture, "t.tga"), 1);
    EXPECT_EQ(PackCount(), 3u);
    EXPECT_EQ(Log().find("<Warning>", logged), std::string::npos) << Log().substr(logged);
}

TEST_F(CacheTest, VersionMismatchAndDamagedHeaderRebuild)
{
    PutTga("t.tga", 4, 4);
    ASSERT_EQ(Fetch(EntityTexture, "t.tga"), 1);
    const std::string cached = CachedName(EntityTexture, "t.tga");
    const uint64 source = TimeOf("t.tga");
    const std::string good = ReadWholeFile(Dir / cached);
    // The version word is little-endian. The length is given because a string built from a plain
    // literal would end at the first zero byte.
    ASSERT_EQ(good.substr(0, 4), std::string("\1\0\0\0", 4));

    const struct
    {
        const char* Case;
        // The last case holds a single byte, since the conversion from a literal stops at the
        // zero.
        std::string Bytes;
        bool Rebuilt;
    } cases[] = {{"same version", good, false},
                 {"older version", std::string("\0\0\0\0", 4) + good.substr(4), true},
                 {"too short for a version", "\1\0", true}};
    for (const auto& c : cases)
    {
        WriteWholeFile(Dir / cached, c.Bytes);
        // Puts the source's time back after the write, so that the header alone decides about the
        // rebuild.
        GetFileSystem().SetFileTime(cached.c_str(), source);
        const size_t before = PackCount();
        EXPECT_EQ(Fetch(EntityTexture, "t.tga"), 1) << c.Case;
        EXPECT_EQ(PackCount() - before, c.Rebuilt ? 1u : 0u) << c.Case;
        // Packing the same source again gives the same bytes, so this holds for reused and rebuilt
        // files alike.
        EXPECT_EQ(ReadWholeFile(Dir / cached), good) << c.Case;
    }
}

TEST_F(CacheTest, DependencyTimesDecideForMaterials)
{
    // The cached file is made here with a dependency list of its own; a
    // rebuild runs the material packer, whose list names the four images.
    WriteWholeFile(Dir / "m.mat", "{}");
    WriteWholeFile(Dir / "present.tga", "x");
    const uint64 sourceTime = TimeOf("m.mat");
    const uint64 presentTime = TimeOf("present.tga");
    const std::string cached = CachedName(EntityMaterial, "m.mat");

    // Builds a cached material by hand: version word, dependency list, then a payload that is not
    // looked at. Every case writes it anew, so a rebuild in one case does not reach the next.
    auto write = [&](const std::vector<std::pair<const char*, uint64>>& entries)
    {
        GStreamBuffer buffer;
        buffer.WriteU32(kEntityVersions[EntityMaterial]);
        GArray<GFileDependency> list;
        for (const auto& [path, time] : entries)
        {
            GFileDependency d;
            d.Path = path;
            d.Time = time;
            list.Add(d);
        }
        WriteDependencyList(buffer, list);
        buffer.WriteText("PAYLOAD");
        GStream* out = GetFileSystem().OpenWrite(cached.c_str(), "test");
        buffer.Rewind();
        buffer.CopyTo(*out, -1);
        delete out;
        // Set after the stream is closed, because writing changes the file's time. With equal
        // times and the right version, only the dependency list can cause a rebuild.
        GetFileSystem().SetFileTime(cached.c_str(), sourceTime);
    };

    // Time 0 stands for a file that does not exist, so 0 against a missing file is unchanged and 0
    // against an existing one is a change. Dependency times must match exactly: one unit is enough
    // for a rebuild, unlike the two-second window for the source itself.
    const struct
    {
        const char* Case;
        std::vector<std::pair<const char*, uint64>> Entries;
        bool Rebuilt;
    } cases[] = {{"no dependencies", {}, false},
                 {"unchanged", {{"present.tga", presentTime}, {"m.mat", sourceTime}}, false},
                 {"missing then and now", {{"gone_spec.tga", 0}}, false},
                 {"exists now", {{"present.tga", 0}}, true},
                 {"one unit newer", {{"present.tga", presentTime + 1}}, true},
                 {"second entry changed", {{"present.tga", presentTime}, {"m.mat", sourceTime - 1}}, true}};
    for (const auto& c : cases)
    {
        write(c.Entries);
        GStream* stream = Engine->GetCachedEntity(EntityMaterial, "m.mat");
        ASSERT_NE(stream, nullptr) << c.Case;
        // Handed over at the start of the dependency list.
        EXPECT_EQ(stream->Seek(0, GStream::SeekCurrent), 4u) << c.Case;
        GArray<GFileDependency> list;
        ReadDependencyList(*stream, list);
        // The count tells who wrote the file: the handmade lists have at most two entries, the
        // packer's has four.
        EXPECT_EQ(list.GetCount(), c.Rebuilt ? 4 : int(c.Entries.size())) << c.Case;
        if (c.Rebuilt)
        {
            EXPECT_STREQ(list[0].Path.CStr(), "m.tga") << c.Case;
        }
        delete stream;
    }
}

TEST_F(CacheTest, DependencyListFormatAndRefusals)
{
    GArray<GFileDependency> list;
    list.Add(MakeFileDependency("nothing.tga"));
    GFileDependency big;
    big.Path = "a/b.tga";
    big.Time = 0x0123456789ABCDEFull;
    list.Add(big);
    EXPECT_EQ(list[0].Time, 0u);
    GStreamBuffer buffer;
    WriteDependencyList(buffer, list);
    // The layout is a u32 count, then for each entry a u16 length, the path without a terminator
    // and a u64 time, all little-endian. The lengths are octal escapes: \13 is 11, the length of
    // "nothing.tga", and two length bytes make 13.
    const std::string expected = std::string("\2\0\0\0", 4) + std::string("\13\0nothing.tga", 13) +
                                 std::string(8, '\0') + std::string("\7\0a/b.tga", 9) +
                                 "\xEF\xCD\xAB\x89\x67\x45\x23\x01";
    std::string bytes(buffer.GetSize(), '\0');
    buffer.Rewind();
    buffer.Read(bytes.data(), uint32(bytes.size()));
    EXPECT_EQ(bytes, expected);
    buffer.Rewind();
    GArray<GFileDependency> back;
    ReadDependencyList(buffer, back);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_STREQ(back[1].Path.CStr(), "a/b.tga");
    EXPECT_EQ(back[1].Time, big.Time);

    // An entry takes at least 10 bytes, 2 for the length and 8 for the time, so a count of 3 needs
    // 30 and is refused with 20 left. The short entry has exactly 10 bytes behind its count of 1
    // and gets past that test; after the length and "abcde" only 3 of the 8 time bytes remain, and
    // the read fails.
    const struct
    {
        const char* Case;
        std::string Bytes;
        const char* Error;
    } refusals[] = {
        {"count above the limit", std::string("\1\0\0\1", 4), "Invalid Array Size"},
        {"negative count", std::string("\xFF\xFF\xFF\xFF", 4), "Invalid Array Size"},
        {"count the bytes cannot hold", std::string("\3\0\0\0", 4) + std::string(20, '\0'), "Invalid Array Size"},
        {"short entry", std::string("\1\0\0\0\5\0abcde\1\2\3", 14), "Read failed"},
    };
    for (const auto& r : refusals)
    {
        GStreamBuffer in;
        in.Write(r.Bytes.data(), uint32(r.Bytes.size()));
        in.Rewind();
        try
        {
            ReadDependencyList(in, back);
            ADD_FAILURE() << r.Case;
        }
        catch (const GError& error)
        {
            EXPECT_NE(std::string(error.What()).find(r.Error), std::string::npos) << r.Case << ": " << error.What();
        }
    }
}

TEST_F(CacheTest, ArchiveMembersGoStaleWithTheirArchive)
{
    // The search list holds the main archive only; the cache lives under
    // the home path.
    auto putArchive = [&](const std::string& name, int32 side, uint64 time)
    {
        // The side length marks which archive a texture came from, as width() reads it back from
        // the packed form.
        GImage image;
        image.Create(PF_R8G8B8, side, side);
        std::memset(image.Data, 0x40, size_t(image.GetDataSize()));
        ASSERT_TRUE(image.SaveTGA((Dir / "source.tga").c_str(), "test"));
        const std::string tga = ReadWholeFile(Dir / "source.tga");
        // The loose picture is removed once its bytes are read, leaving the archive as the place
        // that holds it.
        fs::remove(Dir / "source.tga");
        GPackWriter writer;
        writer.AddFile("textures/a.tga", std::vector<uint8>(tga.begin(), tga.end()));
        std::string error;
        ASSERT_TRUE(writer.WriteFile(Dir / name, error)) << error;
        // A member reports its archive's time, so this is the time the cached file is compared
        // with and stamped with.
        GetFileSystem().SetFileTime((Dir / name).c_str(), time);
    };
    auto configure = [&]()
    {
        // Has to run again after each change of archives. The list names qzr.pak alone; qzr_01.pak
        // is picked up beside it.
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>((Dir / "qzr.pak").c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    };
    auto width = [&]() -> int64
    {
        // Asks with a backslash and capitals for the member stored as "textures/a.tga".
        GStream* stream = Engine->GetCachedEntity(EntityTexture, "Textures\\A.tga");
        if (stream == nullptr)
            return -1;
        // Skips the first two words of the payload; the third is the width.
        stream->ReadU32();
        stream->ReadU32();
        const int64 value = stream->ReadU32();
        delete stream;
        return value;
    };

    const uint64 t0 = 130000000000000000ull;
    putArchive("qzr.pak", 8, t0);
    configure();
    EXPECT_EQ(width(), 8);
    EXPECT_EQ(width(), 8);
    EXPECT_EQ(PackCount(), 1u);
    EXPECT_EQ(TimeOf(CachedName(EntityTexture, "textures/a.tga").c_str()), t0);

    // A patch archive replaces the member: its time makes the packed form stale.
    putArchive("qzr_01.pak", 16, t0 + 100 * kSecond);
    configure();
    EXPECT_EQ(width(), 16);
    EXPECT_EQ(PackCount(), 2u);
    EXPECT_EQ(width(), 16);
    EXPECT_EQ(PackCount(), 2u);

    // A replaced main archive (the patch gone) does the same.
    fs::remove(Dir / "qzr_01.pak");
    putArchive("qzr.pak", 4, t0 + 200 * kSecond);
    configure();
    EXPECT_EQ(width(), 4);
    EXPECT_EQ(PackCount(), 3u);
}

TEST_F(CacheTest, MissingSourceAndMemoryMode)
{
    // A missing source and a null name both give null without an error and without a pack.
    EXPECT_EQ(Engine->GetCachedEntity(EntityTexture, "missing.tga"), nullptr);
    EXPECT_EQ(Engine->GetCachedEntity(EntityTexture, nullptr), nullptr);
    EXPECT_FALSE(fs::exists(Dir / CachedName(EntityTexture, "missing.tga")));
    EXPECT_EQ(PackCount(), 0u);

    PutTga("t.tga", 4, 4);
    Engine->SetCacheDirectory(nullptr);
    for (int round = 0; round < 2; ++round)
    {
        GStream* stream = Engine->GetCachedEntity(EntityTexture, "t.tga");
        ASSERT_NE(stream, nullptr);
        // No version word: the payload starts at 0.
        EXPECT_EQ(stream->Seek(0, GStream::SeekCurrent), 0u);
        // The texture version and the first payload word are both 1, so this read alone could not
        // tell them apart. With a version word in front the three reads would give 1, 1, 0 instead
        // of 1, 0, 4.
        EXPECT_EQ(stream->ReadU32(), 1u);
        EXPECT_EQ(stream->ReadU32(), 0u);
        EXPECT_EQ(stream->ReadU32(), 4u);
        delete stream;
    }
    // Memory mode keeps nothing between requests, so two requests are two packs.
    EXPECT_EQ(PackCount(), 2u);
    size_t files = 0;
    // The folder from SetUp still has its sub-folders, so only regular files are counted.
    for (const auto& entry : fs::recursive_directory_iterator(Dir / "cache"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0u);
    EXPECT_NE(Log().find("CACHE: PACKING 't.tga'"), std::string::npos);
}

TEST_F(CacheTest, FailedPacksLeaveNoCachedFile)
{
    // A source the packer refuses: nothing is renamed into place, and the
    // error names the file, the reason and where the packer refused it.
    PutTga("odd.tga", 100, 128);
    const std::string odd = CachedName(EntityTexture, "odd.tga");
    try
    {
        Engine->GetCachedEntity(EntityTexture, "odd.tga");
        ADD_FAILURE() << "no error";
    }
    catch (const GPackError& error)
    {
        EXPECT_STREQ(error.What(), "odd.tga: Width must be power of 2");
        EXPECT_STREQ(error.Source, "cache/PackTexture");
        EXPECT_STREQ(error.Function, "PackTexture");
    }
    EXPECT_FALSE(fs::exists(Dir / odd));

    // A packer that throws: the temporary file goes too, the error goes on.
    WriteWholeFile(Dir / "bad.tga", "not a picture");
    EXPECT_FALSE(LeftoverTemporary(odd));
    const std::string bad = CachedName(EntityTexture, "bad.tga");
    EXPECT_THROW(Engine->GetCachedEntity(EntityTexture, "bad.tga"), GError);
    EXPECT_FALSE(fs::exists(Dir / bad));
    EXPECT_FALSE(LeftoverTemporary(bad));
    // In memory too.
    Engine->SetCacheDirectory(nullptr);
    EXPECT_THROW(Engine->GetCachedEntity(EntityTexture, "bad.tga"), GError);

    // The sound packer follows the same rule: it throws, it does not log.
    Engine->SetCacheDirectory("cache");
    // Four bytes, just the start of a wave header, so the packer has nothing to work with.
    WriteWholeFile(Dir / "s.wav", "RIFF");
    const size_t logged = Log().size();
    EXPECT_THROW(Engine->GetCachedEntity(EntityWave, "s.wav"), GPackError);
    // The caller gets the reason through the exception; a warning as well would report the same
    // failure twice.
    EXPECT_EQ(Log().find("<Warning>", logged), std::string::npos);
    EXPECT_FALSE(fs::exists(Dir / CachedName(EntityWave, "s.wav")));
    EXPECT_FALSE(LeftoverTemporary(CachedName(EntityWave, "s.wav")));
}

TEST_F(CacheTest, PackEntityLogsAndRefusesUnknownKinds)
{
    PutTga("t.tga", 2, 2);
    GStreamBuffer out;
    Engine->PackEntity(EntityTexture, out, "t.tga");
    EXPECT_EQ(out.GetSize(), 28u + 8u + 8u);
    EXPECT_NE(Log().find("CACHE: PACKING 't.tga'\r\n"), std::string::npos);
    // The duration differs from run to run, so just the end of its line is checked.
    EXPECT_NE(Log().find(" msec\r\n"), std::string::npos);
    EXPECT_EXIT(Engine->PackEntity(6, out, "t.tga"), testing::ExitedWithCode(1),
                "Entity type isn't supported\\.");
    // -1 lies just below the valid kinds as 6 lies just above. The child process ends here, while
    // this test's own engine lives on for TearDown.
    EXPECT_EXIT(Engine->GetCachedEntity(-1, "t.tga"), testing::ExitedWithCode(1), "Entity type isn't supported");
}
