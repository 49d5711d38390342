// Core services the later subsystems call that the other core tests do not
// reach: single-value stream reads, the wide stream form of strings, the
// folded MD5 key, the ray distance, the meeting point of two lines, the
// order of file listings, home and full paths, stream handles, and objects
// whose Release only counts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/IoTestSupport.h"
#include "core/base/MD5.h"
#include "core/dstruct/BaseObject.h"
#include "core/geometry/Bounds.h"
#include "core/geometry/LineSection.h"
#include "core/io/FileSystem.h"
#include "core/templates/BaseString.h"
#include "support/TempDir.h"

namespace
{
namespace fs = std::filesystem;

std::string Text(const GString& s)
{
    return std::string(s.CStr(), s.GetLength());
}
std::u16string Text(const GWString& s)
{
    return std::u16string(s.CStr(), s.GetLength());
}

std::vector<uint8> Saved(const GWString& s)
{
    GStreamBuffer stream;
    s.Save(stream);
    return AllBytes(stream);
}

// Makes stream hold exactly these bytes, positioned at the start.
void Fill(GStreamBuffer& stream, const std::vector<uint8>& bytes)
{
    stream.Clear();
    if (!bytes.empty())
        stream.Write(bytes.data(), uint32(bytes.size()));
    stream.Rewind();
}
} // namespace

TEST(CoreServicesStream, ByteAndFloatAreExactLittleEndianReads)
{
    TempDir dir;
    // 0xAB, then -2.5f (0xC0200000) little-endian, then three stray bytes.
    WriteWholeFile(dir / "values.bin", std::string("\xAB\x00\x00\x20\xC0\x01\x02\x03", 8));
    const int fd = ::open((dir / "values.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    GFileStream stream(fd, true, false);
    EXPECT_EQ(stream.ReadByte(), 0xAB);
    EXPECT_EQ(stream.ReadFloat(), -2.5f);
    EXPECT_GERROR(stream.ReadFloat(), "Read failed: Expected 4 bytes, read 3.");
    EXPECT_GERROR(stream.ReadByte(), "Read failed: Expected 1 bytes, read 0.");

    GStreamBuffer memory;
    Fill(memory, {0x00, 0x00, 0x80, 0x3F, 0x7F});
    EXPECT_EQ(memory.ReadFloat(), 1.0f);
    EXPECT_EQ(memory.ReadByte(), 0x7F);
    EXPECT_GERROR(memory.ReadByte(), "Read failed");
}

TEST(CoreServicesString, WideStreamFormIsALengthAndLittleEndianUnits)
{
    const GWString text(u"A\u00E9\u4E2D\uFFFF");
    EXPECT_EQ(Saved(text), (std::vector<uint8>{4, 0, 0x41, 0, 0xE9, 0, 0x2D, 0x4E, 0xFF, 0xFF}));
    EXPECT_EQ(Saved(GWString()), (std::vector<uint8>{0, 0}));
    EXPECT_EQ(Saved(GWString(u"")), (std::vector<uint8>{0, 0})) << "an empty text with a buffer";

    GStreamBuffer stream;
    Fill(stream, Saved(text));
    GWString back(u"old content");
    back.Read(stream);
    EXPECT_EQ(Text(back), Text(text));
    EXPECT_TRUE(ReadRest(stream).empty()) << "the reader takes exactly the stored bytes";
    Fill(stream, {0, 0});
    back.Read(stream);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(back.CStr()[0], 0);
}

TEST(CoreServicesString, WideStreamFormLimits)
{
    // The longest storable text crosses many pieces of the writer's buffer.
    std::u16string longest(65534, u'x');
    for (size_t i = 0; i < longest.size(); i += 97)
        longest[i] = char16_t(0x100 + i % 0xFE00);
    const GWString fits(longest.c_str());
    GStreamBuffer stream;
    fits.Save(stream);
    EXPECT_EQ(stream.GetSize(), 2u + 2u * 65534u);
    stream.Rewind();
    GWString back;
    back.Read(stream);
    EXPECT_EQ(Text(back), longest);

    const GWString tooLong(std::u16string(65535, u'y').c_str());
    GStreamBuffer refused;
    EXPECT_GERROR(tooLong.Save(refused), "String is too long");
    EXPECT_EQ(refused.GetSize(), 0u) << "nothing is written for a refused string";

    // A stream that ends inside the text: the reader's error, an empty string.
    GStreamBuffer shortStream;
    Fill(shortStream, {3, 0, 0x41, 0, 0x42, 0});
    GWString partial(u"keep?");
    EXPECT_GERROR(partial.Read(shortStream), "Read failed");
    EXPECT_TRUE(partial.IsEmpty());
    Fill(shortStream, {7});
    EXPECT_GERROR(partial.Read(shortStream), "Read failed");
    EXPECT_TRUE(partial.IsEmpty());
}

TEST(CoreServicesString, NarrowTextPlusStringJoins)
{
    EXPECT_EQ(Text("ab" + GString("cd")), "abcd");
    EXPECT_EQ(Text("" + GString("x")), "x");
    EXPECT_EQ(Text("x" + GString()), "x");
    EXPECT_EQ(Text(static_cast<const char*>(nullptr) + GString("y")), "y");
    EXPECT_TRUE(("" + GString()).IsEmpty());
    const GString base("maps/a");
    EXPECT_EQ(Text("data/" + base + ".map"), "data/maps/a.map");
}

TEST(CoreServicesMD5, DigestKey32FoldsTheFourLittleEndianWords)
{
    struct Case
    {
        std::vector<uint8> Input;
        uint32 Key;
    };
    // A chat line is hashed as its UTF-16 code units, two bytes each.
    std::vector<uint8> chat;
    for (char16_t unit : std::u16string(u"gimme money"))
    {
        chat.push_back(uint8(unit & 0xFF));
        chat.push_back(uint8(unit >> 8));
    }
    const Case cases[] = {
        {{}, 0x3B75655Eu},                  // d41d8cd9 8f00b204 e9800998 ecf8427e
        {{'a', 'b', 'c'}, 0x275FA452u},     // 90015098 3cd24fb0 d6963f7d 28e17f72
        {chat, 0x54F3BC57u},
    };
    for (const Case& c : cases)
    {
        GMD5Context context;
        MD5Init(&context);
        MD5Update(&context, c.Input.data(), int(c.Input.size()));
        EXPECT_EQ(MD5::DigestKey32(&context), c.Key) << c.Input.size() << " bytes";
    }
}

TEST(CoreServicesGeometry, RayDistanceSqrToPoint)
{
    const GRay ray(GVector3(1.0f, 2.0f, 3.0f), GVector3(0.0f, 0.0f, 1.0f));
    struct Case
    {
        GVector3 Point;
        float Expected;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f}, 0.0f},            // the origin
        {{1.0f, 2.0f, 10.0f}, 0.0f},           // on the ray
        {{4.0f, 6.0f, 5.0f}, 25.0f},           // 3 and 4 off the line
        {{4.0f, 6.0f, 3.0f}, 25.0f},           // beside the origin is not behind it
        {{1.0f, 2.0f, 2.5f}, 3.4028235e38f},   // behind the origin: no hit
        {{9.0f, 9.0f, 2.999f}, 3.4028235e38f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ray.DistanceSqrToPoint(c.Point), c.Expected) << c.Point.x << " " << c.Point.y << " " << c.Point.z;

    // Any unit direction; positions are accepted as they are.
    const GRay slanted(GVector3(0.0f, 0.0f, 0.0f), GVector3(0.6f, 0.8f, 0.0f));
    EXPECT_NEAR(slanted.DistanceSqrToPoint(GPoint3(4.6f, 2.8f, 0.0f)), 4.0f, 1e-4f);
}

TEST(CoreServicesGeometry, IntersectLines2D)
{
    struct Case
    {
        GLine2 First, Second;
        bool Meets;
        GVector2 Point;
    };
    const Case cases[] = {
        {{1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, -4.0f}, true, {2.0f, 2.0f}},
        {{2.0f, -2.0f, 0.0f}, {3.0f, 3.0f, -12.0f}, true, {2.0f, 2.0f}},  // lines need not be unit
        {{1.0f, 0.0f, -3.0f}, {0.0f, 1.0f, 1.0f}, true, {3.0f, -1.0f}},
        {{0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, -3.0f}, true, {3.0f, -1.0f}},   // either order
        {{1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 7.0f}, false, {9.0f, 9.0f}},    // parallel
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, false, {9.0f, 9.0f}},    // the same line
    };
    for (const Case& c : cases)
    {
        GVector2 point(9.0f, 9.0f);
        EXPECT_EQ(IntersectLines2D(c.First, c.Second, &point), c.Meets);
        EXPECT_FLOAT_EQ(point.x, c.Point.x);
        EXPECT_FLOAT_EQ(point.y, c.Point.y);
        if (c.Meets)
        {
            EXPECT_NEAR(c.First.GetValue(point), 0.0f, 1e-5f);
            EXPECT_NEAR(c.Second.GetValue(point), 0.0f, 1e-5f);
        }
    }
}

TEST(CoreServicesFiles, CompareFoundFilesOrdersListings)
{
    struct Entry
    {
        const char* Name;
        bool Directory;
    };
    const Entry entries[] = {{"b.txt", false}, {"A", true},  {"..", true}, {"a.TXT", false},
                             {"_x", false},    {"b", true},  {".", true}};
    GArray<GFoundFile> files;
    for (const Entry& e : entries)
    {
        GFoundFile& found = files[files.AddEmpty()];
        found.Name = e.Name;
        found.IsDirectory = e.Directory;
    }
    std::qsort(files.GetData(), size_t(files.GetCount()), sizeof(GFoundFile), CompareFoundFiles);
    std::vector<std::string> order;
    for (const GFoundFile& f : files)
        order.push_back(f.Name.CStr());
    // '_' sorts before letters because letters fold to lower case.
    EXPECT_EQ(order, (std::vector<std::string>{"..", ".", "A", "b", "_x", "a.TXT", "b.txt"}));

    GFoundFile upper, lower;
    upper.Name = "MAP";
    lower.Name = "map";
    EXPECT_EQ(CompareFoundFiles(&upper, &lower), 0);
    lower.IsDirectory = true;
    EXPECT_GT(CompareFoundFiles(&upper, &lower), 0);
}

TEST(CoreServicesFiles, HomePathFullPathsFoldersAndHandles)
{
    TempDir dir;
    GFileSystem files;
    EXPECT_STREQ(files.GetHomePath(), "") << "no home path set";
    EXPECT_EQ(Text(files.GetFullPath("a.txt")), "a.txt");

    fs::create_directories(dir / "data/maps");
    fs::create_directories(dir / "home");
    WriteWholeFile(dir / "data/readme.txt", "abc");
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>((dir / "data").c_str()));
    files.SetSearchPaths(paths, (dir / "home").c_str());
    EXPECT_EQ(std::string(files.GetHomePath()), dir / "home/");
    EXPECT_EQ(Text(files.GetFullPath("a.txt")), dir / "home/a.txt");
    for (const char* absolute : {"/x/a.txt", "\\x\\a.txt", "C:a.txt", "c:/a.txt"})
        EXPECT_EQ(Text(files.GetFullPath(absolute)), absolute);

    // A folder is found on disk, though it is no file.
    EXPECT_EQ(Text(files.FindOnDisk("maps")), dir / "data/maps");
    EXPECT_FALSE(files.FileExists("maps"));
    EXPECT_TRUE(files.FileExists("readme.txt"));

    // The handle of a file stream reads the file itself (video playback
    // opens movies through it).
    std::unique_ptr<GStream> stream(files.OpenRead("README.TXT", nullptr));
    ASSERT_NE(stream, nullptr);
    char bytes[4] = {};
    EXPECT_EQ(::pread(stream->GetHandle(), bytes, 3, 0), 3);
    EXPECT_STREQ(bytes, "abc");
}

namespace
{
int gPrototypesDestroyed = 0;

// Prototypes kept by an owner: their Release only counts, the owner deletes.
class GCountedPrototype : public GBaseObject
{
public:
    ~GCountedPrototype() override { ++gPrototypesDestroyed; }
    int Release() override { return --RefCount; }
};
} // namespace

TEST(CoreServicesObjects, ReleaseMayOnlyCount)
{
    gPrototypesDestroyed = 0;
    GCountedPrototype* prototype = new GCountedPrototype;
    GIBaseObject* shared = prototype;
    EXPECT_EQ(shared->AddRef(), 2);
    EXPECT_EQ(shared->Release(), 1);
    EXPECT_EQ(shared->Release(), 0);
    EXPECT_EQ(shared->GetRefCount(), 0);
    EXPECT_EQ(gPrototypesDestroyed, 0) << "the override reached through the interface does not delete";
    delete prototype;
    EXPECT_EQ(gPrototypesDestroyed, 1);
}
