// "PACK" archive layout: the header, the directory tree and its lookups, on
// archives built by the writer and on hand-made directories.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "core/base/Memory.h"
#include "core/io/Archive.h"
#include "core/io/Decompress.h"
#include "core/io/Stream.h"
#include "IoTestSupport.h"
#include "support/TempDir.h"
#include "tools/pack/PackWriter.h"

namespace
{
// Writes the low byte first, so 300 goes out as 2C 01 00 00. The hand-made directories depend on
// this order to match what the directory reader expects.
void PutU32(std::vector<uint8>& out, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8(value >> (8 * i)));
}

// One hand-made directory node.
void PutNode(std::vector<uint8>& out, int shared, const std::string& stored, int32 unpacked, bool hasLeft,
             uint32 right, uint64 offset = 28, int32 storedSize = 0)
{
    // A node takes 23 bytes plus its stored characters, so "maps" makes 27 and a one-letter key
    // 24. The right offsets passed in by the tests are worked out from these sizes.
    out.push_back(uint8(shared));
    // The length has a single byte, so one node can store at most 255 characters of its key.
    out.push_back(uint8(stored.size()));
    out.insert(out.end(), stored.begin(), stored.end());
    // The 64-bit offset is split into two 32-bit halves, low half first.
    PutU32(out, uint32(offset));
    PutU32(out, uint32(offset >> 32));
    PutU32(out, uint32(storedSize));
    PutU32(out, uint32(unpacked));
    // A left child has no offset of its own: the flag says that it starts directly behind this
    // node. The right child is given as an offset from the start of the directory, where 0 means
    // there is none.
    out.push_back(hasLeft ? 1 : 0);
    PutU32(out, right);
}

// The unpacked directory of an archive image, as the file system reads it.
struct GUnpacked
{
    GPackHeader Header;
    std::vector<uint8> Directory;

    explicit GUnpacked(const std::vector<uint8>& archive)
    {
        // A failed expectation does not stop the constructor, so the code below still runs with
        // whatever Header then holds.
        EXPECT_TRUE(Header.Parse(archive.data()));
        const uint32 packedSize = Header.DirectoryPackedSize;
        // An empty directory still asks for one byte, so the allocator never gets a request for
        // zero.
        void* block = GAlloc(packedSize > 0 ? packedSize : 1);
        std::memcpy(block, archive.data() + Header.DirectoryOffset, packedSize);
        GStreamBuffer2 stream(block, packedSize);
        uint8* unpacked = GDecompress(&stream, int(Header.DirectoryUnpackedSize));
        // The bytes are copied into the vector first, because the buffer returned by GDecompress
        // is released on the next line.
        Directory.assign(unpacked, unpacked + Header.DirectoryUnpackedSize);
        GFree(unpacked);
    }

    // The view is built on a pointer into Directory, so callers keep the GUnpacked in a named
    // local for as long as they use the view.
    GArchiveDirectory View() const { return GArchiveDirectory(Directory.data(), uint32(Directory.size())); }
};

// Collects keys in the order Walk reports them, which is not sorted: a right child comes before
// its parent. On a corrupt directory the GError from Walk passes through to the caller.
std::vector<std::string> WalkKeys(const GArchiveDirectory& directory)
{
    std::vector<std::string> keys;
    directory.Walk([&](const std::string& key, const GPackMember&) { keys.push_back(key); });
    return keys;
}
}  // namespace

TEST(ArchiveHeaderTest, ParsesOnlyPackFiles)
{
    GPackWriter writer;
    writer.AddFile("a.txt", Bytes("hello"));
    std::vector<uint8> archive = writer.Build();
    ASSERT_GE(archive.size(), 28u);
    EXPECT_EQ(std::memcmp(archive.data() + 12, "PACK", 4), 0);
    GPackHeader header;
    EXPECT_TRUE(header.Parse(archive.data()));
    // The packed directory is the last thing in the archive, so its end must be the end of the
    // image.
    EXPECT_EQ(header.DirectoryOffset + header.DirectoryPackedSize, archive.size());

    // One bit is flipped in each of the four leading 32-bit fields in turn, and Parse has to
    // refuse each damaged header.
    for (size_t at : {0u, 4u, 8u, 12u})
    {
        // A fresh copy per round keeps the damage to one field, so a refusal can be pinned on that
        // field.
        std::vector<uint8> bad = archive;
        bad[at + 1] ^= 0x40;
        EXPECT_FALSE(header.Parse(bad.data())) << "byte " << at + 1;
    }
}

TEST(ArchiveDirectoryTest, LooksUpNamesInAnyCaseAndSeparator)
{
    GPackWriter writer;
    writer.AddFile("maps/multi/a.map", Bytes("A"));
    writer.AddFile("Maps/Multi/B.map", Bytes("B"));
    writer.AddFile("maps/single/c.map", Bytes("C"));
    writer.AddFile("units/t1.unit", Bytes("unit"), GPackWriter::Storage::Compressed);
    const GUnpacked unpacked(writer.Build());
    const GArchiveDirectory directory = unpacked.View();

    GPackMember member;
    ASSERT_TRUE(directory.Lookup("Maps\\Multi\\A.map", member));
    // One byte is stored for "A", and a member that was not compressed reports an unpacked size of
    // 0. The compressed "unit" below reports its real size, 4.
    EXPECT_EQ(member.StoredSize, 1);
    EXPECT_EQ(member.UnpackedSize, 0);
    EXPECT_TRUE(directory.Lookup("MAPS/MULTI/b.MAP", member));
    ASSERT_TRUE(directory.Lookup("maps\\multi", member));
    EXPECT_TRUE(member.IsDirectory());
    ASSERT_TRUE(directory.Lookup("units/T1.unit", member));
    EXPECT_EQ(member.UnpackedSize, 4);

    // Near misses: a key cut by one character, one character too many, a trailing separator, the
    // empty name, bare prefixes, a name sorting behind all keys, and a file that exists in another
    // folder.
    for (const char* missing : {"maps/multi/a.ma", "maps/multi/a.mapx", "maps/multi/", "", "a", "zzz", "maps/multi/c.map"})
        EXPECT_FALSE(directory.Lookup(missing, member)) << missing;
}

TEST(ArchiveDirectoryTest, ANameThatOnlyExtendsAKeyGoesRightAndFails)
{
    std::vector<uint8> directory;
    PutNode(directory, 0, "maps", -1, false, 0);
    const GArchiveDirectory view(directory.data(), uint32(directory.size()));
    GPackMember member;
    EXPECT_TRUE(view.Lookup("maps", member));
    // "maps2" matches all of "maps" and has characters left, so it counts as greater and goes
    // right, where offset 0 ends the search.
    EXPECT_FALSE(view.Lookup("maps2", member));
    EXPECT_FALSE(view.Lookup("map", member));

    // With a right subtree 'maps2' is found there; its shared length 4 means
    // the characters "maps" are not stored again.
    std::vector<uint8> withRight;
    PutNode(withRight, 0, "maps", -1, false, 27);
    // The right offset 27 was written before the second node existed, so this makes sure that the
    // node really starts there.
    ASSERT_EQ(withRight.size(), 27u);
    PutNode(withRight, 4, "2", 0, false, 0, 99, 5);
    const GArchiveDirectory right(withRight.data(), uint32(withRight.size()));
    ASSERT_TRUE(right.Lookup("MAPS2", member));
    EXPECT_EQ(member.Offset, 99u);
    EXPECT_EQ(member.StoredSize, 5);
    // The right child is reported first, and its key is rebuilt from the four characters shared
    // with the parent plus the stored "2".
    EXPECT_EQ(WalkKeys(right), (std::vector<std::string>{"maps2", "maps"}));
}

TEST(ArchiveDirectoryTest, EveryKeyOfALargeTreeIsFoundAndNothingElse)
{
    GPackWriter writer;
    std::map<std::string, int> expected;
    for (int i = 0; i < 700; ++i)
    {
        // For i = 8 this gives "data/1/file8.map", for i = 9 "data/2/file9.unit". The close names
        // make long shared prefixes and many near misses.
        const std::string name = "data/" + std::to_string(i % 7) + "/file" + std::to_string(i) + (i % 3 ? ".map" : ".unit");
        // Sizes run from 0 to 12, so empty files such as number 13 are covered too.
        writer.AddFile(name, std::vector<uint8>(size_t(i % 13), uint8(i)));
        expected[name] = i % 13;
    }
    const GUnpacked unpacked(writer.Build());
    const GArchiveDirectory directory = unpacked.View();
    GPackMember member;
    for (const auto& [name, size] : expected)
    {
        ASSERT_TRUE(directory.Lookup(name.c_str(), member)) << name;
        EXPECT_EQ(member.StoredSize, size);
        // One character more or less must miss, which shows that a lookup compares whole keys and
        // not prefixes.
        EXPECT_FALSE(directory.Lookup((name + "x").c_str(), member));
        EXPECT_FALSE(directory.Lookup(name.substr(0, name.size() - 1).c_str(), member));
    }
    // The walk sees every key once: 700 files, "data" and its 7 folders.
    std::vector<std::string> keys = WalkKeys(directory);
    EXPECT_EQ(keys.size(), 708u);
    // adjacent_find sees duplicates only when they are neighbours, and the walk order is not
    // sorted.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    // The given archive size of 1 GiB is far beyond these few kilobytes of data, so a sound tree
    // must pass without throwing.
    directory.Validate(1u << 30);
}

TEST(ArchiveDirectoryTest, KeysLongerThan255CharactersNeedNoFixedBuffer)
{
    // The long key sits between two keys that share its first 201
    // characters, so only the rest is stored.
    const std::string prefix = "m" + std::string(200, 'p');
    GPackWriter writer;
    for (const std::string& key : {std::string("a"), prefix + "1", prefix + "2" + std::string(100, 'q'), prefix + "3",
                                   std::string("x"), std::string("y"), std::string("z")})
        writer.AddFile(key, Bytes(key.substr(0, 3)));
    const GUnpacked unpacked(writer.Build());
    const GArchiveDirectory directory = unpacked.View();
    GPackMember member;
    const std::string longKey = prefix + "2" + std::string(100, 'q');
    // 201 shared characters, the "2" and 100 times 'q'. The whole key would not fit the one-byte
    // stored length, while the 101 characters after the shared part do.
    ASSERT_EQ(longKey.size(), 302u);
    EXPECT_TRUE(directory.Lookup(longKey.c_str(), member));
    std::string upper = longKey;
    for (char& c : upper)
        c = char(std::toupper(uint8(c)));
    EXPECT_TRUE(directory.Lookup(upper.c_str(), member));
    // A name of 10302 characters must simply miss, although it starts with a complete key.
    EXPECT_FALSE(directory.Lookup((longKey + std::string(10000, 'q')).c_str(), member));
    const std::vector<std::string> keys = WalkKeys(directory);
    EXPECT_NE(std::find(keys.begin(), keys.end(), longKey), keys.end());

    // A key the directory cannot hold is refused by the writer.
    GPackWriter tooLong;
    tooLong.AddFile(std::string(300, 'k'), Bytes("x"));
    // With no other key to share a prefix with, all 300 characters would have to be stored in one
    // node. The refusal comes from Build, not from AddFile.
    EXPECT_THROW(tooLong.Build(), std::runtime_error);
}

TEST(ArchiveDirectoryTest, CorruptDirectoriesNeverReadOutsideThem)
{
    GPackMember member;
    // A node cut short, and a stored length reaching past the end.
    std::vector<uint8> node;
    PutNode(node, 0, "name", 0, false, 0);
    // The cuts leave the shared length alone, end inside the name, and drop the last byte of the
    // right offset. A lookup answers false in each case, while the walk throws.
    for (size_t cut : {size_t(1), size_t(5), node.size() - 1})
    {
        const std::vector<uint8> part(node.begin(), node.begin() + long(cut));
        const GArchiveDirectory view(part.data(), uint32(part.size()));
        EXPECT_FALSE(view.Lookup("name", member));
        EXPECT_THROW(WalkKeys(view), GError);
    }

    // A right offset that points back at its own node: lookups end, the
    // walk refuses it.
    std::vector<uint8> loop;
    PutNode(loop, 0, "b", 0, false, 0);
    const GArchiveDirectory loopView(loop.data(), uint32(loop.size()));
    // "c" sorts behind "b" and wants to go right. Offset 0 means no right child, so the search
    // ends instead of starting again at node 0.
    EXPECT_FALSE(loopView.Lookup("c", member));
    {
        std::vector<uint8> bad;
        PutNode(bad, 0, "b", 0, true, 0);
        PutNode(bad, 0, "a", 0, false, 1);  // right offset 1 lies before it
        const GArchiveDirectory view(bad.data(), uint32(bad.size()));
        // "aa" goes left from "b", then right from "a", whose offset 1 lies before that node at
        // 24. The lookup gives up without an error.
        EXPECT_FALSE(view.Lookup("aa", member));
        EXPECT_GERROR(WalkKeys(view), "Corrupt archive directory: right offset points backwards");
    }

    // Two parents sharing one subtree: the walk refuses to visit it twice.
    {
        std::vector<uint8> shared;
        PutNode(shared, 0, "m", 0, true, 48);   // left at 24, right at 48
        PutNode(shared, 0, "c", 0, false, 48);  // right also at 48
        PutNode(shared, 0, "z", 0, false, 0);
        const GArchiveDirectory view(shared.data(), uint32(shared.size()));
        // Both right offsets point forwards, so the check for backward offsets alone would let
        // this directory through.
        EXPECT_GERROR(WalkKeys(view), "Corrupt archive directory: node reached twice");
    }

    // A shared length longer than the parent's key.
    {
        std::vector<uint8> bad;
        PutNode(bad, 0, "ab", 0, false, 25);
        // The parent's key has two characters, so there are no nine to share.
        PutNode(bad, 9, "c", 0, false, 0);
        const GArchiveDirectory view(bad.data(), uint32(bad.size()));
        EXPECT_GERROR(WalkKeys(view), "Corrupt archive directory: shared length too long");
        EXPECT_FALSE(view.Lookup("abc", member));
    }

    // Member records that point outside the archive.
    {
        std::vector<uint8> bad;
        PutNode(bad, 0, "f", 0, false, 0, 90, 20);
        const GArchiveDirectory view(bad.data(), uint32(bad.size()));
        // The member covers bytes 90 to 109, so an archive of 110 bytes just holds it and one of
        // 109 does not.
        view.Validate(110);
        EXPECT_GERROR(view.Validate(109), "Corrupt archive directory: member outside the archive");
        std::vector<uint8> negative;
        // Offset and stored size keep their defaults 28 and 0, which fit into 1000 bytes, so the
        // unpacked size of -2 is what gets refused.
        PutNode(negative, 0, "f", -2, false, 0);
        EXPECT_GERROR(GArchiveDirectory(negative.data(), uint32(negative.size())).Validate(1000),
                      "Corrupt archive directory: invalid member size");
    }
}

// The writer's temporary file is never opened through a link: a link planted
// at "<archive>.tmp" is replaced, its target keeps its bytes, and the archive
// lands whole under its own name.
TEST(ArchiveWriterTest, APlantedLinkAtTheTemporaryNameIsNotFollowed)
{
    TempDir dir;
    const std::string victim = dir / "victim.txt";
    {
        std::FILE* file = std::fopen(victim.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("keep me", file);
        std::fclose(file);
    }
    const std::string archive = dir / "out.pak";
    // The link has to be in place before WriteFile runs, because the test is about a temporary
    // name that is already taken.
    ASSERT_EQ(::symlink(victim.c_str(), (archive + ".tmp").c_str()), 0);

    GPackWriter writer;
    writer.AddFile("Data\\A.TXT", std::vector<uint8>{'a', 'b', 'c'});
    std::string error;
    ASSERT_TRUE(writer.WriteFile(archive, error)) << error;

    EXPECT_EQ(ReadWholeFile(victim), "keep me");
    // exists follows links and the victim is still there, so a link left behind would be noticed
    // here as well.
    EXPECT_FALSE(std::filesystem::exists(archive + ".tmp"));
    const std::string bytes = ReadWholeFile(archive);
    // The magic is compared at bytes 12 to 15, so the length has to be established first.
    ASSERT_GE(bytes.size(), 28u);
    EXPECT_EQ(std::memcmp(bytes.data() + 12, "PACK", 4), 0);
}
