/*
 * Tests GBaseString in its narrow and wide forms, from construction, assignment and joining to
 * comparing, formatting, splitting, path handling and the stored stream form. Many checks compare
 * CStr() with the static empty text returned by NoBuffer or NoWideBuffer, which tells a string
 * without a buffer from one that owns an empty buffer. Others pass a string a pointer into its own
 * text, which has to survive the replacement of the buffer. GVectorStream stands in for a file in
 * the stream tests: it appends what Save writes and hands it back in order from the start.
 */
#include "core/templates/BaseString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "core/templates/Array.h"

namespace
{
// The static empty text: a string whose CStr() is this holds no buffer.
const char* NoBuffer()
{
    // The temporary string is gone on return, but the pointer stays good because it leads to the
    // static text and not to a buffer.
    return GString().CStr();
}
const GWChar* NoWideBuffer()
{
    return GWString().CStr();
}

std::string Text(const GString& s)
{
    // Uses the stored length and not the terminator, so characters behind an embedded zero are
    // compared too.
    return std::string(s.CStr(), s.GetLength());
}
std::u16string Text(const GWString& s)
{
    return std::u16string(s.CStr(), s.GetLength());
}

// A minimal in-memory stream: reads throw at the end like every stream.
class GVectorStream : public GStream
{
public:
    std::vector<uint8> Bytes;
    size_t Position = 0;

    void Read(void* buffer, uint32 count) override
    {
        // A read that cannot be filled throws before it copies, so neither the target nor Position
        // changes.
        if (count > Bytes.size() - Position)
            throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(count),
                                    int(Bytes.size() - Position));
        std::memcpy(buffer, Bytes.data() + Position, count);
        Position += count;
    }
    uint32 ReadSome(void* buffer, uint32 count) override
    {
        // Cuts the request down to what is left, so the Read below cannot fail for lack of bytes.
        const uint32 n = std::min<uint32>(count, uint32(Bytes.size() - Position));
        Read(buffer, n);
        return n;
    }
    void Write(const void* buffer, uint32 count) override
    {
        const uint8* bytes = static_cast<const uint8*>(buffer);
        // Writing appends at the end and leaves Position alone, so a test can save and then load
        // without seeking back.
        Bytes.insert(Bytes.end(), bytes, bytes + count);
    }
    uint64 Seek(int64 offset, int origin) override
    {
        Position = size_t(origin == 0 ? offset : origin == 1 ? int64(Position) + offset : int64(Bytes.size()));
        return Position;
    }
};
} // namespace

TEST(BaseString, LayoutIsTwoFieldsAndZeroBytesAreEmpty)
{
    // One pointer and eight more bytes. Together with the relocatable trait this lets containers
    // treat strings as raw bytes.
    static_assert(sizeof(GString) == sizeof(void*) + 8 && sizeof(GWString) == sizeof(void*) + 8);
    static_assert(GIsRelocatableV<GString> && GIsRelocatableV<GWString>);
    EXPECT_STREQ(GTypeName<GString>::Get(), "class GBaseString<char>");
    EXPECT_STREQ(GTypeName<GWString>::Get(), "class GBaseString<wchar_t>");

    alignas(GString) unsigned char raw[sizeof(GString)];
    // Zeroed memory must work as an empty string without a constructor call, since GArray keeps
    // its unused slots zeroed.
    std::memset(raw, 0, sizeof raw);
    GString* zero = std::launder(reinterpret_cast<GString*>(raw));
    EXPECT_TRUE(zero->IsEmpty());
    EXPECT_STREQ(zero->CStr(), "");
    *zero += "abc";
    EXPECT_EQ(Text(*zero), "abc");
    // The storage is a plain byte array, so nothing else would run the destructor and release the
    // buffer that += made.
    zero->~GString();
}

TEST(BaseString, Construction)
{
    EXPECT_EQ(GString().CStr(), NoBuffer());
    EXPECT_EQ(GString(static_cast<const char*>(nullptr)).CStr(), NoBuffer());
    EXPECT_EQ(Text(GString("hello")), "hello");
    // With an explicit length, a zero character is ordinary content.
    EXPECT_EQ(Text(GString("a\0b", 3u)), std::string("a\0b", 3));
    // A length of 0, a null text, and a repeat count of zero or less all give a string without a
    // buffer.
    EXPECT_EQ(GString("abc", 0u).CStr(), NoBuffer());
    EXPECT_EQ(GString(static_cast<const char*>(nullptr), 5u).CStr(), NoBuffer());
    EXPECT_EQ(Text(GString('x', 3)), "xxx");
    EXPECT_EQ(GString('x', 0).CStr(), NoBuffer());
    EXPECT_EQ(GString('x', -2).CStr(), NoBuffer());
    EXPECT_EQ(Text(GWString(u'\u4E2D', 2)), u"\u4E2D\u4E2D");

    // An empty C text keeps a one-unit buffer; a copy of it holds none.
    GString fromEmptyText("");
    EXPECT_TRUE(fromEmptyText.IsEmpty());
    EXPECT_NE(fromEmptyText.CStr(), NoBuffer());
    EXPECT_EQ(GString(fromEmptyText).CStr(), NoBuffer());

    GString original("copy me");
    GString copy(original);
    EXPECT_EQ(Text(copy), "copy me");
    // A copy owns its own buffer, so the two addresses differ.
    EXPECT_NE(copy.CStr(), original.CStr());
}

TEST(BaseString, WideningAndNarrowing)
{
    char bytes[255];
    // Covers the byte values 1 to 255. Those from 128 up would come out wrong if char were widened
    // with its sign.
    for (int i = 0; i < 255; ++i)
        bytes[i] = char(i + 1);
    const GString narrow(bytes, 255u);
    const GWString wide(narrow);
    ASSERT_EQ(wide.GetLength(), 255u);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(wide[i], GWChar(i + 1));
    EXPECT_EQ(Text(GString(wide)), Text(narrow));

    // Units up to 0xFF keep their value as a byte; 0x100 and 0x4E2D do not fit and become '?'.
    EXPECT_EQ(Text(GString(GWString(u"a\u00FF\u0100\u4E2Dz"))), "a\xFF??z");
    EXPECT_EQ(GWString(GString()).CStr(), NoWideBuffer());
}

TEST(BaseString, Assignment)
{
    GString s("first");
    s = GString("second");
    EXPECT_EQ(Text(s), "second");
    s = GString();
    EXPECT_EQ(s.CStr(), NoBuffer());
    s = "third";
    EXPECT_EQ(Text(s), "third");
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.CStr(), NoBuffer());
    s = "";
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_NE(s.CStr(), NoBuffer());

    s = "self";
    const GString& alias = s;
    s = alias;
    EXPECT_EQ(Text(s), "self");
    s = "0123456789";
    // The new text has to be copied before the old buffer is released, since it is the tail
    // "456789" of that buffer.
    s = s.CStr() + 4; // a text inside the buffer being replaced
    EXPECT_EQ(Text(s), "456789");
    // Takes three characters from index 1 of "456789", again from the string's own buffer.
    s.Assign(s.CStr() + 1, 3);
    EXPECT_EQ(Text(s), "567");
    // A length of 0 drops the buffer, whereas assigning "" above keeps one.
    s.Assign("xyz", 0);
    EXPECT_EQ(s.CStr(), NoBuffer());
    s = "gone";
    s.Empty();
    EXPECT_EQ(s.CStr(), NoBuffer());
    EXPECT_EQ(s.GetLength(), 0u);

    GString moved("moved");
    GString target(static_cast<GString&&>(moved));
    EXPECT_EQ(Text(target), "moved");
    // Moving takes the buffer over and leaves the source empty, so the two never own the same one.
    EXPECT_EQ(moved.CStr(), NoBuffer());
}

TEST(BaseString, AppendingAndJoining)
{
    GString s("ab");
    s += GString("cd");
    s += "ef";
    // Null, an empty text and an empty string add nothing and leave the content as it is.
    s += static_cast<const char*>(nullptr);
    s += "";
    s += GString();
    EXPECT_EQ(Text(s), "abcdef");
    // The source is the very buffer that has to grow, so its characters must still be readable
    // after the growth.
    s += s;
    EXPECT_EQ(Text(s), "abcdefabcdef");
    // Position 9 of the 12 characters is the start of the last "def".
    s += s.CStr() + 9;
    EXPECT_EQ(Text(s), "abcdefabcdefdef");

    GString empty;
    empty += GString();
    // Joining nothing to nothing must not allocate.
    EXPECT_EQ(empty.CStr(), NoBuffer());

    EXPECT_EQ(Text(GString("a") + GString("b")), "ab");
    EXPECT_EQ(Text(GString("a") + "c"), "ac");
    EXPECT_EQ(Text(GString("a") + static_cast<const char*>(nullptr)), "a");
    EXPECT_EQ((GString() + GString()).CStr(), NoBuffer());
    EXPECT_EQ((GString() + "").CStr(), NoBuffer());
    EXPECT_EQ(Text(u"pre" + GWString(u"fix")), u"prefix");
    // A null text on the left counts as empty, as it does on the right.
    EXPECT_EQ(Text(static_cast<const GWChar*>(nullptr) + GWString(u"x")), u"x");
    EXPECT_EQ(Text(GWString(u"x") + u"\u4E2D"), u"x\u4E2D");
}

TEST(BaseString, IndexFromBothEnds)
{
    GString s("abc");
    // Index -1 is the last character and -3 the first of three, so the valid range runs from minus
    // the length to the length less one.
    const int indices[] = {0, 1, 2, -1, -2, -3};
    const char expected[] = {'a', 'b', 'c', 'c', 'b', 'a'};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s[indices[i]], expected[i]) << indices[i];
    // On a string that is not const the operator returns a reference, so writing through a
    // negative index works too.
    s[-1] = 'z';
    EXPECT_EQ(Text(s), "abz");
    const GWString w(u"xy");
    EXPECT_EQ(w[-2], u'x');
}

TEST(BaseStringDeathTest, IndexOutOfRangeStops)
{
    GString s("abc");
    // An index outside the range ends the process with code 1 instead of throwing, so these calls
    // run in child processes. Index 3 would be the terminator and is refused as well.
    EXPECT_EXIT(s[3], testing::ExitedWithCode(1),
                "GBaseString<char>::operator \\[\\]: invalid index \\(3\\)");
    EXPECT_EXIT(s[-4], testing::ExitedWithCode(1), "invalid index \\(-4\\)");
    GString empty;
    // An empty string has no valid index at all, not even 0.
    EXPECT_EXIT(empty[0], testing::ExitedWithCode(1), "invalid index \\(0\\)");
    GWString w(u"ab");
    // Written as a subtraction so that the expression stays an int. This value has no positive
    // counterpart in an int, so plain negation cannot handle it.
    EXPECT_EXIT(w[-2147483647 - 1], testing::ExitedWithCode(1),
                "GBaseString<wchar_t>::operator \\[\\]: invalid index \\(-2147483648\\)");
}

TEST(BaseString, Compare)
{
    struct Case
    {
        const char* A;
        const char* B;
        bool IgnoreCase;
        int Sign;
    };
    // The last row tells the folding direction apart: '[' is 0x5B, which is below 'a' (0x61) but
    // above 'A' (0x41), so folding to upper case would give 1.
    const Case cases[] = {
        {"", "", false, 0},        {"", "a", false, -1},      {"a", "", false, 1},
        {"abc", "abc", false, 0},  {"abc", "abcd", false, -1}, {"abcd", "abc", false, 1},
        {"ABC", "abc", false, -1}, {"ABC", "abc", true, 0},   {"abc", "ABD", true, -1},
        {"a\xE9", "a\xC9", true, 1}, // only ASCII letters fold
        {"a\x80", "a\x7F", false, 1}, // units compare unsigned
        {"[", "a", true, -1},        // folding is to lower case, as the run time does
    };
    // The table fixes only the direction of a result, so results are reduced to -1, 0 or 1 before
    // the comparison.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : cases)
    {
        EXPECT_EQ(sign(GString(c.A).Compare(GString(c.B), c.IgnoreCase)), c.Sign) << c.A << " vs " << c.B;
        // Rows with an empty left side are left out here, because CompareCStr does not treat an
        // empty string and "" as equal.
        if (*c.A != 0)
        {
            EXPECT_EQ(sign(GString(c.A).CompareCStr(c.B, c.IgnoreCase)), c.Sign) << c.A << " vs " << c.B;
        }
    }
    // Here the exact value counts: a string that is a prefix of the other gives -1, not the
    // difference in length.
    EXPECT_EQ(GString("abc").Compare(GString("abcd"), false), -1);

    // CompareCStr: an empty string equals only a null text.
    EXPECT_EQ(GString().CompareCStr(nullptr, false), 0);
    // The string has no content and the text is not null, so the result is -1 even though both
    // have length 0.
    EXPECT_EQ(GString().CompareCStr("", false), -1);
    EXPECT_EQ(GString("").CompareCStr("", true), -1);
    EXPECT_EQ(GString("a").CompareCStr(nullptr, false), 1);

    EXPECT_TRUE(GString("x") == GString("x"));
    EXPECT_FALSE(GString("x") == GString("X"));
    // The equality operator, unlike CompareCStr, does not care whether an empty string has a
    // buffer.
    EXPECT_TRUE(GString() == GString(""));

    EXPECT_EQ(GWString(u"\u4E2DA").Compare(GWString(u"\u4E2Da"), true), 0);
    // As a signed 16-bit number 0xFFFF would be -1 and sort first; units are compared unsigned.
    EXPECT_EQ(GWString(u"\uFFFF").Compare(GWString(u"a"), false), 1);
    // These are the two cases of one accented letter. They stay different, because folding ends at
    // ASCII.
    EXPECT_EQ(GWString(u"\u00C0").CompareCStr(u"\u00E0", true), -1);
}

TEST(BaseString, MakeLowerFoldsAsciiOnly)
{
    GString s("MiXeD \xC4 Path\\FILE.TGA");
    s.MakeLower();
    EXPECT_EQ(Text(s), "mixed \xC4 path\\file.tga");
    GWString w(u"\u00C0BC\u0130");
    w.MakeLower();
    // Neither accented capital changes; only B and C between them are folded.
    EXPECT_EQ(Text(w), u"\u00C0bc\u0130");
    GString empty;
    empty.MakeLower();
    EXPECT_EQ(empty.CStr(), NoBuffer());
}

TEST(BaseString, MidAndCrop)
{
    struct Case
    {
        int Start;
        int Count;
        const char* Expected;
    };
    // A negative start counts as 0 without shortening the count, so (-5, 3) gives "abc". A
    // negative count means up to the end, and the 2147483647 rows would overflow an int if start
    // and count were simply added.
    const Case mids[] = {
        {-5, 3, "abc"}, {2, -1, "cdef"}, {4, 10, "ef"},     {6, 1, ""},   {1, 0, ""},
        {0, 6, "abcdef"}, {5, 1, "f"},  {2147483647, 1, ""}, {3, 2147483647, "def"},
    };
    const GString source("abcdef");
    for (const Case& c : mids)
    {
        const GString mid = source.Mid(c.Start, c.Count);
        EXPECT_EQ(Text(mid), c.Expected) << c.Start << "," << c.Count;
        if (*c.Expected == 0)
        {
            // An empty result owns no buffer, whichever way it came about.
            EXPECT_EQ(mid.CStr(), NoBuffer());
        }

        // Crop is Mid applied in place, so the same table has to hold for both.
        GString cropped = source;
        cropped.Crop(c.Start, c.Count);
        EXPECT_EQ(Text(cropped), c.Expected) << c.Start << "," << c.Count;
        if (*c.Expected == 0)
        {
            EXPECT_EQ(cropped.CStr(), NoBuffer());
        }
    }

    GString s("abc");
    const char* before = s.CStr();
    // The range covers the whole string, so the buffer can stay where it is.
    s.Crop(0, 10);
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(s.CStr(), before); // nothing changed
    s.Crop(1, 1);
    EXPECT_EQ(Text(s), "b");
    // The string is just "b" by now, so a start of 3 lies behind its end and empties it.
    s.Crop(3, 1);
    EXPECT_EQ(s.CStr(), NoBuffer());

    GWString w(u"0123");
    w.Crop(0, 2);
    EXPECT_EQ(Text(w), u"01");
    EXPECT_EQ(Text(GWString(u"0123").Mid(-1, 2)), u"01");
}

TEST(BaseString, FormatKeepsOnlyWholeTexts)
{
    // The limit is 1023 characters. One more gives an empty string and not a shortened text.
    const std::string fits(1023, 'x');
    const std::string tooLong(1024, 'y');
    EXPECT_EQ(Text(GString::Formatted("%s", fits.c_str())), fits);
    EXPECT_EQ(GString::Formatted("%s", tooLong.c_str()).CStr(), NoBuffer());
    EXPECT_EQ(GString::Formatted("%s", "").CStr(), NoBuffer());
    EXPECT_EQ(Text(GString::Formatted("%d-%s-%.2f", 7, "x", 0.5)), "7-x-0.50");

    GString s("old");
    s.Format("%s+%s", s.CStr(), "new"); // the arguments may be the string itself
    EXPECT_EQ(Text(s), "old+new");
    s.Format("%s", tooLong.c_str());
    // The old content is lost too when the new text does not fit.
    EXPECT_EQ(s.CStr(), NoBuffer());

    // The wide limit is counted in units, not bytes: 1023 units take 2046 bytes and still fit.
    const std::u16string wideFits(1023, u'\u4E2D');
    const std::u16string wideTooLong(1024, u'w');
    EXPECT_EQ(Text(GWString::Formatted(u"%s", wideFits.c_str())), wideFits);
    EXPECT_EQ(GWString::Formatted(u"%s", wideTooLong.c_str()).CStr(), NoWideBuffer());
    EXPECT_EQ(GWString::Formatted(u"").CStr(), NoWideBuffer());
    EXPECT_EQ(GWString::Formatted(u"%n", nullptr).CStr(), NoWideBuffer()); // format error
    // In a wide format %s takes a wide text and %S a narrow one.
    EXPECT_EQ(Text(GWString::Formatted(u"%s %S %d", u"\u4E2D", "a", 3)), u"\u4E2D a 3");
    GWString w(u"x");
    w.Format(u"[%s]", w.CStr());
    EXPECT_EQ(Text(w), u"[x]");
}

TEST(BaseString, SplitWide)
{
    struct Case
    {
        const char16_t* Text;
        std::vector<std::u16string> Pieces;
    };
    // A separator ends a piece, and the rest counts as a piece only if it is not empty. So
    // ",a,,b," gives four pieces and not five, and an empty text gives none.
    const Case cases[] = {
        {u",a,,b,", {u"", u"a", u"", u"b"}},
        {u"abc", {u"abc"}},
        {u"", {}},
        {u",", {u""}},
        {u"a,b", {u"a", u"b"}},
        {u",,", {u"", u""}},
    };
    for (const Case& c : cases)
    {
        GArray<GWString> out;
        GWString(c.Text).Split(u',', out);
        // Asserted and not just expected, because the loop below indexes Pieces by the count of
        // out.
        ASSERT_EQ(out.GetCount(), int(c.Pieces.size())) << std::string(c.Text, c.Text + GWStrLen(c.Text));
        for (int i = 0; i < out.GetCount(); ++i)
            EXPECT_EQ(Text(out[i]), c.Pieces[size_t(i)]);
    }

    // Out is appended to, not cleared.
    GArray<GWString> out;
    out.Add(GWString(u"keep"));
    GWString(u"x;y").Split(u';', out);
    // One element was there before and two were added.
    ASSERT_EQ(out.GetCount(), 3);
    EXPECT_EQ(Text(out[0]), u"keep");
    EXPECT_EQ(Text(out[2]), u"y");
}

TEST(BaseString, PathHelpers)
{
    struct Case
    {
        const char* Path;
        const char* FileName;
        const char* Directory;
        const char* Extension;
    };
    // A separator at the very end belongs to the file name, so "dir/sub/" splits into "dir" and
    // "sub/". The extension is looked for in the file name only, which is why "a.b/c" has none.
    // Without a separator to split at, the directory is ".", while "/root" has an empty one.
    const Case cases[] = {
        {"maps/x.map", "x.map", "maps", "map"},
        {"dir/sub/", "sub/", "dir", ""},
        {"x", "x", ".", ""},
        {"x.map", "x.map", ".", "map"},
        {"a.b/c", "c", "a.b", ""},
        {"c.tga", "c.tga", ".", "tga"},
        {"c.", "c.", ".", ""},
        {"data\\tex\\a.b.dds", "a.b.dds", "data\\tex", "dds"},
        {"/", "/", ".", ""},
        {"", "", ".", ""},
        {"/root", "root", "", ""},
        {"a/.hidden", ".hidden", "a", "hidden"},
    };
    for (const Case& c : cases)
    {
        const GString path(c.Path);
        EXPECT_EQ(Text(path.GetFileName()), c.FileName) << c.Path;
        EXPECT_EQ(Text(path.GetDirectory()), c.Directory) << c.Path;
        EXPECT_EQ(Text(path.GetExtension()), c.Extension) << c.Path;
    }

    struct ExtCase
    {
        const char* Path;
        const char* Ext;
        const char* Expected;
    };
    // A null extension removes the old one together with its dot, while an empty one keeps the
    // dot: "a.tga" becomes "a". with the dot still there. A dot in a directory name is not
    // touched.
    const ExtCase extCases[] = {
        {"tex/a.tga", "dds", "tex/a.dds"}, {"tex/a", "dds", "tex/a.dds"}, {"tex/a.tga", nullptr, "tex/a"},
        {"tex/a", nullptr, "tex/a"},       {"a.b/c", "x", "a.b/c.x"},     {"a.tga", "", "a."},
        {"", "ini", ".ini"},               {"a.", nullptr, "a"},
    };
    for (const ExtCase& c : extCases)
    {
        GString path(c.Path);
        path.SetExtension(c.Ext);
        EXPECT_EQ(Text(path), c.Expected) << c.Path << " + " << (c.Ext ? c.Ext : "(null)");
    }

    GString self("name.abc");
    // Position 5 is the "abc" behind the dot, the very part that is about to be cut off.
    self.SetExtension(self.CStr() + 5); // ext read from the string itself
    EXPECT_EQ(Text(self), "name.abc");
}

TEST(BaseString, StreamForm)
{
    GVectorStream stream;
    GString(std::string(300, 'q').c_str()).Save(stream);
    GString().Save(stream);
    GString("").Save(stream);
    // Each string is stored as a two-byte length followed by its characters, without a terminator.
    // An empty string is just the length 0, whether it had a buffer or not.
    ASSERT_EQ(stream.Bytes.size(), 2u + 300u + 2u + 2u);
    EXPECT_EQ(stream.Bytes[0], 0x2C); // 300, little-endian
    EXPECT_EQ(stream.Bytes[1], 0x01);
    // Byte 302 is the first one behind the 2 + 300 bytes of the first string.
    EXPECT_EQ(stream.Bytes[302], 0);
    EXPECT_EQ(stream.Bytes[303], 0);

    GString loaded("previous");
    // The three reads take the strings in the order they were saved, and the old content of loaded
    // is replaced.
    loaded.Load(stream);
    EXPECT_EQ(Text(loaded), std::string(300, 'q'));
    GString fromStream(stream);
    EXPECT_TRUE(fromStream.IsEmpty());
    loaded.Load(stream);
    EXPECT_TRUE(loaded.IsEmpty());
    // CStr must give a usable empty text here, not null.
    EXPECT_STREQ(loaded.CStr(), "");
}

TEST(BaseString, StreamFormLimits)
{
    GVectorStream stream;
    // 65534 is the longest length that can be saved. It is 0xFFFE, stored as FE FF.
    const std::string longest(65534, 'L');
    GString(longest.c_str()).Save(stream);
    EXPECT_EQ(stream.Bytes[0], 0xFE);
    EXPECT_EQ(stream.Bytes[1], 0xFF);
    EXPECT_EQ(Text(GString(stream)), longest);

    GVectorStream refused;
    const std::string tooLong(65535, 'T');
    try
    {
        GString(tooLong.c_str()).Save(refused);
        ADD_FAILURE() << "65,535 characters were saved";
    }
    catch (const GError& error)
    {
        EXPECT_STREQ(error.What(), "String is too long");
    }
    // The length is checked before anything is written, so a refused string leaves no partial
    // record in the stream.
    EXPECT_TRUE(refused.Bytes.empty());

    // A stored length of 65,535 is refused on reading too, whatever follows,
    // in both widths: a string read must save again.
    for (const bool wide : {false, true})
    {
        GVectorStream stored;
        stored.Bytes = {0xFF, 0xFF};
        // All the claimed characters are present, two bytes each for the wide form, so the error
        // can come only from the length and not from a short stream.
        stored.Bytes.resize(2 + 65535 * (wide ? 2 : 1), 'x');
        GString narrow("before");
        GWString units(u"before");
        try
        {
            if (wide)
                units.Read(stored);
            else
                narrow.Load(stored);
            ADD_FAILURE() << "a stored length of 65,535 was read";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), "String is too long");
        }
        // The string that was read into has lost its old text, and the other one still holds
        // "before".
        EXPECT_TRUE(narrow.IsEmpty() != wide);
        EXPECT_TRUE(units.IsEmpty() == wide);
    }
}

TEST(BaseString, ShortStreamLeavesTheStringEmpty)
{
    GVectorStream stream;
    stream.Bytes = {5, 0, 'a', 'b'}; // claims 5 characters, holds 2
    GString s("before");
    try
    {
        s.Load(stream);
        ADD_FAILURE() << "a short stream was read";
    }
    catch (const GError& error)
    {
        // The message comes from GVectorStream::Read: the length was read in full, and the request
        // for 5 characters then met 2.
        EXPECT_STREQ(error.What(), "Read failed: Expected 5 bytes, read 2.");
    }
    EXPECT_TRUE(s.IsEmpty());
    // The old text is gone and no half-filled buffer stays behind after the failed read.
    EXPECT_EQ(s.CStr(), NoBuffer());

    GVectorStream oneByte;
    oneByte.Bytes = {7};
    // One byte is not even enough for the length, so the constructor throws as well.
    EXPECT_THROW(GString{oneByte}, GError);
}
