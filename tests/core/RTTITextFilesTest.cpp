// The reflection text format's file and stream entry points and its "rt_t"
// chunks.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "RTTITestTypes.h"
#include "RTTITextTestSupport.h"
#include "core/base/Error.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "support/TempDir.h"

// A record that has gained a member since a text was written.
struct GRTPointV2
{
    // X and Y have the same types and names as the members of GRTPoint, so text written from a
    // GRTPoint fills them.
    int32 X = 0;
    int32 Y = 0;
    // A GRTPoint text has no Z. If this still reads 99 after loading, the reader left the
    // unmentioned member alone instead of zeroing it.
    int32 Z = 99;
};
G_RTTI_STRUCT(GRTPointV2)
G_RTTI_DESCRIBE(GRTPointV2)
{
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Y);
    G_RTTI_MEMBER(Z);
}

// ---------------------------------------------------------------------------
// Files and streams.

class RTTIFiles : public testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so file names such as "layout.txt"
    // cannot clash between tests.
    TempDir Dir;
    std::string Path(const char* name) const { return Dir / name; }
};

TEST_F(RTTIFiles, SaveAndLoad)
{
    // Write gives the text of the object in memory. The file must hold exactly the same bytes, so
    // saving adds no header, file name or final line break.
    GRTLayout layout;
    layout.Origin = GRTPoint{1, 2};
    layout.Names.Add(GBaseString<char>("n"));
    const std::string path = Path("layout.txt");
    ASSERT_TRUE(GRTTI::SaveVariablesAsText(path.c_str(), layout, GRTTIUnits()));
    EXPECT_EQ(ReadWholeFile(path), Write(layout));
    // Saving over an existing file goes through a temporary file that
    // replaces it; nothing is left beside it.
    layout.Origin = GRTPoint{3, 4};
    ASSERT_TRUE(GRTTI::SaveVariablesAsText(path.c_str(), layout, GRTTIUnits()));
    EXPECT_EQ(ReadWholeFile(path), Write(layout));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // Comments and directives may stand anywhere in a file.
    WriteWholeFile(path, "// saved\n#define NEW\n{\n#ifdef NEW\n struct GRTPoint Origin = { int X = 5; };\n"
                         "#else\n struct GRTPoint Origin = { int X = 6; };\n#endif\n}");
    GRTLayout loaded;
    EXPECT_TRUE(GRTTI::LoadVariablesAsText(path.c_str(), loaded, GRTTIUnits()));
    // NEW is defined at the top of the file, so the #ifdef branch counts. A 6 here would mean that
    // the #else branch was read as well or instead.
    EXPECT_EQ(loaded.Origin.X, 5);

    // The folders on this path do not exist, so no file can be created. Saving reports that
    // through its result and does not stop the program.
    EXPECT_FALSE(GRTTI::SaveVariablesAsText((Path("missing") + "/dir/x.txt").c_str(), layout, GRTTIUnits()));
}

TEST_F(RTTIFiles, SavingNeverWritesThroughALinkAtTheOldTemporaryName)
{
    // A link planted beside a settings file in a shared folder: the save
    // must neither write through it nor put it in the file's place.
    const std::string victim = Path("victim.txt");
    WriteWholeFile(victim, "precious");
    const std::string path = Path("engine.ini");
    // The link has the very name checked in SaveAndLoad, the path plus ".tmp". Writing through it
    // would overwrite the victim, and renaming it over the path would leave a link where the
    // settings file belongs.
    std::filesystem::create_symlink(victim, path + ".tmp");
    GRTLayout layout;
    layout.Origin = GRTPoint{7, 8};
    ASSERT_TRUE(GRTTI::SaveVariablesAsText(path.c_str(), layout, GRTTIUnits()));
    EXPECT_EQ(ReadWholeFile(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadWholeFile(path), Write(layout));
    // The link is still in place, so the save did not clear the way by deleting a file it had not
    // made.
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".tmp"));
}

TEST_F(RTTIFiles, OldFormatLeavesTheObjectUntouched)
{
    // None of these contents has "{" as its first token. That makes the load return false, whereas
    // text that starts as a record and then goes wrong ends the program, as
    // SyntaxErrorInAFileStopsWithItsName shows.
    for (const char* content : {"", "// only a comment\n/* and another */", "[Section]\nkey=1"})
    {
        const std::string path = Path("old.ini");
        WriteWholeFile(path, content);
        GRTPoint point{3, 4};
        EXPECT_FALSE(GRTTI::LoadVariablesAsText(path.c_str(), point, GRTTIUnits())) << content;
        EXPECT_EQ(point.X, 3);
    }
}

TEST_F(RTTIFiles, BaseDescriptorWithDerivedObject)
{
    GRTSquare square;
    square.Side = 6.0f;
    const std::string path = Path("square.txt");
    const GRTTIUnits units;
    // The descriptor names the base class, so the pointer is cast to GRTShape first to match it.
    // The members of the derived class must still reach the file, because the class is taken from
    // the object itself.
    ASSERT_TRUE(GRTTI::SaveVariablesAsText(path.c_str(), GRTTIOf<GRTShape>(), static_cast<GRTShape*>(&square),
                                           &units));
    EXPECT_NE(ReadWholeFile(path).find("float Side = 6.000000;"), std::string::npos);
    // The outermost record holds no class name. The object passed in therefore has to be a
    // GRTSquare already, or Side would have no member to go to.
    GRTSquare loaded;
    EXPECT_TRUE(GRTTI::LoadVariablesAsText(path.c_str(), GRTTIOf<GRTShape>(), static_cast<GRTShape*>(&loaded),
                                           &units));
    EXPECT_EQ(loaded.Side, 6.0f);
}

TEST_F(RTTIFiles, SyntaxErrorInAFileStopsWithItsName)
{
    const std::string path = Path("broken.txt");
    WriteWholeFile(path, "{\n int X = 1;\n int Y = ;\n}");
    GRTPoint point;
    EXPECT_EXIT(GRTTI::LoadVariablesAsText(path.c_str(), point, GRTTIUnits()), testing::ExitedWithCode(1),
                "broken\\.txt\\(3\\): error: integer number expected");
    // A file that cannot be found also ends the program with code 1; it is not reported as false
    // like an old format.
    EXPECT_EXIT(GRTTI::LoadVariablesAsText(Path("nothing.txt").c_str(), point, GRTTIUnits()),
                testing::ExitedWithCode(1), "GTokenizer::GTokenizer: Couldn't find file");
}

TEST(RTTIStream, LoadVariablesFromStreamThrowsOnBadText)
{
    GStreamBuffer stream;
    const std::string good = "{ int X = 8; }";
    stream.Write(good.data(), uint32(good.size()));
    GRTPoint point;
    EXPECT_TRUE(GRTTI::LoadVariablesFromStream(&stream, point, GRTTIUnits()));
    EXPECT_EQ(point.X, 8);

    GStreamBuffer bad;
    const std::string text = "{\n int X = 9;\n int Y = \"a\";\n}";
    bad.Write(text.data(), uint32(text.size()));
    try
    {
        GRTTI::LoadVariablesFromStream(&bad, point, GRTTIUnits());
        ADD_FAILURE() << "no error";
    }
    catch (const GError& error)
    {
        // A stream has no file name, so the message begins directly with the line number in
        // parentheses.
        EXPECT_STREQ(error.What(), "(3): error: integer number expected");
    }
    EXPECT_EQ(point.X, 9);  // read up to the error
}

// ---------------------------------------------------------------------------
// "rt_t" chunks.

TEST(RTTIChunk, Bytes)
{
    GStreamBuffer stream;
    GRTPoint point{1, -2};
    GRTTI::WriteChunk(&stream, point, GRTTIUnits());
    const std::string text = "{\r\n\tint X = 1;\r\n\tint Y = -2;\r\n}";
    std::string expected = "rt_t";
    // After the tag comes the size in four bytes, lowest first. This text has 31 bytes, so the
    // first size byte is 31 and the other three are zero. Building it this way works for texts up
    // to 255 bytes.
    expected += char(text.size()), expected += std::string(3, '\0');
    expected += text;
    EXPECT_EQ(Contents(stream), expected);

    GStreamBuffer empty;
    GRTEmpty nothing;
    GRTTI::WriteChunk(&empty, nothing, GRTTIUnits());
    // The length 12 is given because the literal contains zero bytes, at which a plain C string
    // would end. It is four bytes of tag, four of size and four of text.
    EXPECT_EQ(Contents(empty), std::string("rt_t\x04\0\0\0{\r\n}", 12));
}

TEST(RTTIChunk, ReadsBackWithTheReadersTolerance)
{
    GStreamBuffer stream;
    GRTPoint point{5, 6};
    GRTTI::WriteChunk(&stream, point, GRTTIUnits());
    GRTTI::WriteChunk(&stream, GRTPoint{7, 8}, GRTTIUnits());
    stream.Rewind();

    // A member the chunk does not hold keeps its value.
    GRTPointV2 newer;
    // The record does not name its own type, so a chunk written from a GRTPoint can be read into
    // another struct with fitting members.
    GRTTI::ReadChunk(&stream, newer, GRTTIUnits());
    EXPECT_EQ(newer.X, 5);
    EXPECT_EQ(newer.Y, 6);
    EXPECT_EQ(newer.Z, 99);
    // The stream stands at the next chunk.
    GRTTI::ReadChunk(&stream, newer, GRTTIUnits());
    EXPECT_EQ(newer.X, 7);
}

TEST(RTTIChunk, BadChunksThrow)
{
    GStreamBuffer other;
    // The payload is a valid empty record, so the tag alone is what makes the read fail.
    other.BeginWriteChunk(GStream::MakeTag("TEST"));
    other.Write("{ }", 3);
    other.EndWriteChunk();
    other.Rewind();
    GRTPoint point{1, 2};
    try
    {
        GRTTI::ReadChunk(&other, point, GRTTIUnits());
        ADD_FAILURE() << "no error";
    }
    catch (const GError& error)
    {
        EXPECT_STREQ(error.What(), "Unknown RTTI chunk");
    }
    EXPECT_EQ(point.X, 1);

    // Text from another machine never stops the program.
    const struct
    {
        const char* Payload;
        const char* Error;
    } cases[] = {
        {"int X = 1;", "(1): error: '{' expected"},
        {"{\r\n int X = 1\r\n}", "(3): error: ';' expected"},
        {"{ struct GRTShape* S = GRTCircle { } ; }", ""},
        {"{ int X = 2; ", "(1): error: '}' expected"},
        {"{ int X = $; }", "(1): error: Unknown character '$'"},
        {"#endif", "(1): error: Unexpected #endif"},
    };
    for (const auto& c : cases)
    {
        GStreamBuffer stream;
        stream.BeginWriteChunk(GStream::MakeTag("rt_t"));
        stream.Write(c.Payload, uint32(std::strlen(c.Payload)));
        stream.EndWriteChunk();
        stream.Rewind();
        // Stays empty when nothing is thrown, which is what the accepted payload is compared with.
        std::string error;
        try
        {
            GRTTI::ReadChunk(&stream, point, GRTTIUnits());
        }
        catch (const GError& thrown)
        {
            error = thrown.What();
        }
        EXPECT_EQ(error, c.Error) << c.Payload;
    }

    GStreamBuffer damaged;
    damaged.BeginWriteChunk(GStream::MakeTag("rt_t"));
    // The numbers are count 2, bottom 0 and top 5. Positions 0 to 5 would be six elements, so the
    // header contradicts itself and must be refused with an exception.
    const std::string queue = "{ int% Queue = 2 0 5 {1, 2}; }";
    damaged.Write(queue.data(), uint32(queue.size()));
    damaged.EndWriteChunk();
    damaged.Rewind();
    GRTLayout layout;
    EXPECT_THROW(GRTTI::ReadChunk(&damaged, layout, GRTTIUnits()), GError);
}
