// The ".sub" reader, the choice of the subtitle for a movie frame, the
// split of a text into bottom-aligned lines and the movie's geometry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/Subtitles.h"

using namespace std::string_literals;

namespace
{
// A wrong outcome is reported with the text and the reader's own error but does not stop the test;
// the list comes back either way, so the caller's comparison still runs.
GArray<GSubtitleItem> Parse(const std::string& text, bool expectOk = true)
{
    GArray<GSubtitleItem> items;
    GBaseString<char> error;
    EXPECT_EQ(ParseSubtitles(text.data(), text.size(), items, error), expectOk) << text << ": " << error.CStr();
    return items;
}

// Flattens a list into one string in list order, so a single comparison covers count, order,
// frames and text: two entries read "10-20:KEY_A;20-30:KEY_B;".
std::string Describe(const GArray<GSubtitleItem>& items)
{
    std::string out;
    for (int i = 0; i < items.GetCount(); ++i)
        out += std::to_string(items[i].FirstFrame) + "-" + std::to_string(items[i].EndFrame) + ":" +
               items[i].Text.CStr() + ";";
    return out;
}

// Copies by pointer and length, so the result compares by content with u"" literals.
std::u16string Str(const GBaseString<GWChar>& s) { return std::u16string(s.CStr(), s.GetLength()); }
} // namespace

TEST(SubtitleFile, AcceptedFormsReadAsTheCLibraryWould)
{
    struct Case
    {
        std::string text;
        std::string items;
    } cases[] = {
        {"", ""},
        {" \r\n\t", ""},
        {"{10}{20}KEY_A\r\n{20}{30}KEY_B", "10-20:KEY_A;20-30:KEY_B;"},
        // Unsorted entries, blank lines and NULs between them.
        {"{50}{60}late\n\n{ 1}{+2}early\0\n"s, "50-60:late;1-2:early;"},
        // Trailing spaces and tabs go, inner ones stay; a text may be empty.
        {"{1}{2} two words \t\n{3}{4}", "1-2: two words;3-4:;"},
        // Leading white space and signs as strtol reads them; no digits is 0.
        {"{\t-5}{\n7}x", "-5-7:x;"},
        {"{}{9}x", "0-9:x;"},
        // Numbers beyond 32 bits saturate.
        {"{99999999999}{-99999999999}x", "2147483647--2147483648:x;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(Parse(c.text)), c.items) << c.text;
}

TEST(SubtitleFile, DamagedFilesAreRefusedWithTheirPlaceAndLeaveTheListAlone)
{
    struct Case
    {
        std::string text;
        // The offset counts bytes from the start of the whole text, not of the line: in the second
        // case the good entry and its newline take bytes 0 to 7 and the next {1} bytes 8 to 10, so
        // the x is at 11.
        std::string error;
    } cases[] = {
        {"x{1}{2}a", "expected '{' at byte 0"},
        {"{1}{2}a\n{1}x{2}b", "expected '{' at byte 11"},
        {"{1x}{2}a", "expected '}' at byte 2"},
        {"{1} {2}a", "expected '{' at byte 3"},
        {"{1}{2a", "expected '}' at byte 5"},
        {"{1}{2", "expected '}' at byte 5"},
        {"{", "expected '}' at byte 1"},
        {"{1}", "expected '{' at byte 3"},
    };
    for (const Case& c : cases)
    {
        GArray<GSubtitleItem> items;
        // An entry already in the list shows that a refused file neither clears the list nor
        // leaves entries read before the damage, such as the good first line of the second case.
        GSubtitleItem kept;
        kept.Text = "kept";
        items.Add(kept);
        GBaseString<char> error;
        EXPECT_FALSE(ParseSubtitles(c.text.data(), c.text.size(), items, error)) << c.text;
        EXPECT_STREQ(error.CStr(), c.error.c_str()) << c.text;
        // Stops the test on a wrong count, since the next line indexes the list.
        ASSERT_EQ(items.GetCount(), 1) << c.text;
        EXPECT_STREQ(items[0].Text.CStr(), "kept");
    }
}

TEST(SubtitleFile, ReadsNoFurtherThanTheBufferItIsGiven)
{
    // The number and the text end at the buffer's end, not at a NUL.
    const char text[] = "{12}{34}KEY_Z_and_more";
    GArray<GSubtitleItem> items;
    GBaseString<char> error;
    // Thirteen bytes are {12} and {34} with four each and the five of KEY_Z.
    ASSERT_TRUE(ParseSubtitles(text, 13, items, error));
    EXPECT_EQ(Describe(items), "12-34:KEY_Z;");
    items.Clear(0);
    // Three bytes end right after the digits; the '}' at offset 3 of the array lies outside the
    // given size and must not be seen.
    EXPECT_FALSE(ParseSubtitles(text, 3, items, error));
    EXPECT_STREQ(error.CStr(), "expected '}' at byte 3");
}

TEST(SubtitleChoice, EndFrameIsExclusiveAndTheEarliestOverlappingEntryWins)
{
    // Frames 20 and 24 lie in both B and C, and B wins as it comes first in the list. A or B
    // covers all of C's frames, so index 2 is not expected anywhere.
    const GArray<GSubtitleItem> items = Parse("{10}{20}A\n{20}{30}B\n{15}{25}C\n");
    struct Case
    {
        int frame;
        int index;
    } cases[] = {{9, -1}, {10, 0}, {19, 0}, {20, 1}, {24, 1}, {29, 1}, {30, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindSubtitle(items, c.frame), c.index) << "frame " << c.frame;
    // With C listed first it wins frame 17 although A starts earlier, at 10: the place in the list
    // decides, not the first frame. Frame 12 lies only in A.
    const GArray<GSubtitleItem> overlapping = Parse("{15}{25}C\n{10}{20}A\n");
    EXPECT_EQ(FindSubtitle(overlapping, 17), 0);
    EXPECT_EQ(FindSubtitle(overlapping, 12), 1);
}

TEST(SubtitleLines, BarsSplitIntoAtMostFourPiecesAndAnEmptyPieceEndsThem)
{
    int breakerCalls = 0;
    // Would take the whole rest as one line. It is here to count calls: texts with bars and the
    // empty text must be split without it.
    const GLineBreaker breaker = [&](GBaseString<GWChar>& line, GBaseString<GWChar>& rest) {
        ++breakerCalls;
        line = rest;
        rest.Empty();
    };
    struct Case
    {
        std::u16string text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"one|two", {u"one", u"two"}},
        {u"a|b|c|d|e", {u"a", u"b", u"c", u"d"}},
        {u"a||c", {u"a"}},
        {u"|b", {}},
        {u"", {}},
    };
    for (const Case& c : cases)
    {
        GBaseString<GWChar> lines[kSubtitleLines];
        const int n = SplitSubtitleText(GBaseString<GWChar>(c.text.c_str()), breaker, lines);
        ASSERT_EQ(n, int(c.lines.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(Str(lines[i]), c.lines[i]);
        for (int i = n; i < kSubtitleLines; ++i)
            EXPECT_TRUE(lines[i].IsEmpty());
    }
    EXPECT_EQ(breakerCalls, 0);
}

TEST(SubtitleLines, TextsWithoutBarsAreBrokenIntoAtMostFourLines)
{
    // Three characters a line stands in for the font's 800 pixels.
    const GLineBreaker breaker = [](GBaseString<GWChar>& line, GBaseString<GWChar>& rest) {
        line = rest.Mid(0, 3);
        // An empty rest ends the splitting: abcdefg gives abc, def and g, and then nothing is
        // left.
        rest = rest.GetLength() > 3 ? rest.Mid(3, -1) : GBaseString<GWChar>();
    };
    GBaseString<GWChar> lines[kSubtitleLines];
    EXPECT_EQ(SplitSubtitleText(GBaseString<GWChar>(u"abcdefg"), breaker, lines), 3);
    EXPECT_EQ(Str(lines[2]), u"g");
    // Eighteen characters would fill six lines; eee and fff are dropped.
    EXPECT_EQ(SplitSubtitleText(GBaseString<GWChar>(u"aaabbbcccdddeeefff"), breaker, lines), 4);
    EXPECT_EQ(Str(lines[3]), u"ddd");
}

TEST(MovieGeometry, LetterboxedSixteenByNineWithLinesAboveTheLowerEdge)
{
    // 1280 * 9 / 16 = 720, and half of the remaining 304 rows is the top bar of 152.
    const GMovieGeometry g = ComputeMovieGeometry(1280, 1024);
    EXPECT_EQ(g.MovieWidth, 1280);
    EXPECT_EQ(g.MovieHeight, 720);
    EXPECT_EQ(g.MovieY, 152);
    EXPECT_EQ(g.LineX, 640);
    // The movie's lower edge is row 152 + 720 = 872, which puts the first line at 750 and the
    // fourth, 84 further down, at 834.
    EXPECT_EQ(g.MovieY + g.MovieHeight - g.LineY[0], 122);
    EXPECT_EQ(g.LineY[3] - g.LineY[0], 84);
    // 9 * 1366 / 16 = 768.375: rounded toward zero.
    EXPECT_EQ(ComputeMovieGeometry(1366, 768).MovieHeight, 768);
    EXPECT_EQ(ComputeMovieGeometry(1366, 768).MovieY, 0);
    EXPECT_EQ(ComputeMovieGeometry(1024, 768).MovieY, (768 - 576) / 2);
}
