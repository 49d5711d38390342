// The credits: the file reader with its three styles, coloured parts and
// pictures, the 17 ms scroll, the fades with the music, and "FC00".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/2d/Frames.h"
#include "frontend/CreditsForm.h"
#include "frontend/MenuMusic.h"
#include "gui/GuiTestSupport.h"
#include "support/FakeTimer.h"
#include "frontend/RecordingMenuSound.h"

namespace
{
using Lines = std::vector<std::string>;

// Keeps the volumes apart from the other calls; plays no interface sounds.
class GCreditsSound : public GRecordingMenuSound
{
public:
    void SetStreamingSoundVolume(uint32, float volume) override { Volumes.push_back(volume); }
    uint32 PlaySound2D(const char*, int, float) override { return 0; }
    void StopSound(uint32) override {}

    std::vector<float> Volumes;
};

// UTF-16LE bytes of a text (ASCII only here), with a byte-order mark.
std::string Utf16(const std::string& text, bool bom = true)
{
    std::string out;
    if (bom)
        out += std::string("\xFF\xFE", 2);
    for (char c : text)
    {
        out += c;
        out += '\0';
    }
    return out;
}

struct GParsed
{
    GArray<GCreditsLine> Lines;
    GArray<GCreditsPicture> Pictures;
    GArray<GBaseString<char>> Files;
};

GParsed Parse(const std::string& bytes)
{
    GParsed parsed;
    GCreditsForm::ParseCredits(reinterpret_cast<const uint8*>(bytes.data()), int(bytes.size()), parsed.Lines,
                               parsed.Pictures, parsed.Files);
    return parsed;
}

std::string Text(const GWideString& text) { return GBaseString<char>(text).CStr(); }

TEST(CreditsFile, LinesStylesAndPicturesWhateverTheLineEnds)
{
    const GParsed parsed = Parse(Utf16("[L]Big\r\n[M]Mid\n[S]Small\rplain\r\n\r\n<IC>pic.tga\r\nafter\r\n<IL>\r\nx"));
    const struct
    {
        int32 Style;
        const char* Text;
    } expected[] = {{2, "Big"}, {1, "Mid"}, {0, "Small"}, {0, "plain"}, {0, ""}, {0, "after"}, {0, "x"}};
    ASSERT_EQ(parsed.Lines.GetCount(), int(std::size(expected)));
    for (int i = 0; i < parsed.Lines.GetCount(); ++i)
    {
        EXPECT_EQ(parsed.Lines[i].Style, expected[i].Style) << i;
        EXPECT_EQ(Text(parsed.Lines[i].Text), expected[i].Text) << i;
    }
    // The picture anchors to the line after it; one without a name is none.
    ASSERT_EQ(parsed.Pictures.GetCount(), 1);
    EXPECT_EQ(parsed.Pictures[0].Alignment, 1);
    EXPECT_EQ(parsed.Pictures[0].Line, 5);
    EXPECT_STREQ(parsed.Files[0].CStr(), "pic.tga");

    // Without a byte-order mark nothing is lost; an odd last byte is no unit.
    const GParsed bare = Parse(Utf16("One\nTwo", false) + "\x41");
    ASSERT_EQ(bare.Lines.GetCount(), 2);
    EXPECT_EQ(Text(bare.Lines[0].Text), "One");
    EXPECT_EQ(Text(bare.Lines[1].Text), "Two");
    EXPECT_EQ(Parse("").Lines.GetCount(), 0);
}

TEST(CreditsFile, SegmentsTakeTheirColoursAndOddBracketsAreText)
{
    const uint32 P = GCreditsForm::kPlainColor, B = GCreditsForm::kBoldColor, N = GCreditsForm::kNameColor;
    const struct
    {
        const char* Line;
        std::vector<std::pair<std::string, uint32>> Segments;
    } cases[] = {
        {"Made by [b]us[/b] here", {{"Made by ", P}, {"us", B}, {" here", P}}},
        {"[n]Ann[/n][b]Bo[/b]", {{"Ann", N}, {"Bo", B}}},
        // A stray "[" is a character and the walk moves on.
        {"a [x] b [", {{"a [x] b [", P}}},
        {"[", {{"[", P}}},
        // An unclosed part runs to the end; a closing tag alone is dropped.
        {"x [b]bold to the end", {{"x ", P}, {"bold to the end", B}}},
        {"a[/n]b", {{"a", P}, {"b", P}}},
        {"[b][/b]", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        const GArray<GCreditsSegment> segments = GCreditsForm::SplitSegments(GWideString(GBaseString<char>(c.Line)));
        ASSERT_EQ(segments.GetCount(), int(c.Segments.size())) << c.Line;
        for (int i = 0; i < segments.GetCount(); ++i)
        {
            EXPECT_EQ(Text(segments[i].Text), c.Segments[size_t(i)].first) << c.Line;
            EXPECT_EQ(segments[i].Color, c.Segments[size_t(i)].second) << c.Line;
        }
    }
}

class CreditsFormTest : public GuiFormTest<>
{
protected:
    void TearDown() override
    {
        GuiFormTest<>::TearDown();
        MenuMusic::SetSound(nullptr);
    }
    void DeleteWidgets() override
    {
        delete Credits;
        Credits = nullptr;
    }
    void WriteCredits(const std::string& text)
    {
        std::filesystem::create_directories(Dir / "menu");
        std::ofstream(Dir / "menu/credits.txt", std::ios::binary) << Utf16(text);
    }
    // Many small lines, so the roll does not end during the prefill.
    static std::string LongFile(const std::string& head)
    {
        std::string text = head;
        for (int i = 0; i < 80; ++i)
            text += "Line " + std::to_string(i) + "\r\n";
        return text;
    }
    GCreditsForm* Open()
    {
        MakeForm(1024, 768, 1024, 768);
        Owner->SetPosition(0, 0);
        Credits = new GCreditsForm(Owner);
        Log.clear();
        return Credits;
    }
    int Y(uint32 frame)
    {
        int x = 0, y = 0;
        Layout().GetPosition(frame, x, y);
        return y;
    }
    int X(uint32 frame)
    {
        int x = 0, y = 0;
        Layout().GetPosition(frame, x, y);
        return x;
    }
    // Runs the main window's frames every ms milliseconds until "FC00" or
    // the limit; answers the milliseconds that passed.
    int RunUntilDone(FakeTimer& clock, int ms, int limit)
    {
        for (int t = 0; t <= limit; t += ms)
        {
            Credits->Update();
            if (!Commands().empty())
                return t;
            clock.Counter.AdvanceMs(ms);
        }
        return -1;
    }

    GCreditsForm* Credits = nullptr;
    GCreditsSound Sound;
};

TEST_F(CreditsFormTest, ALineOfPartsIsCentredAsAWholeWithItsColours)
{
    START_WINDOW_OR_SKIP(1024, 768);
    FakeTimer clock;
    WriteCredits(LongFile("Made by [b]us[/b] here\r\n"));
    Open();
    const GArray<uint32>& frames = Credits->GetTextFrames();
    ASSERT_GE(frames.GetCount(), 3);
    const uint32 colours[3] = {GCreditsForm::kPlainColor, GCreditsForm::kBoldColor, GCreditsForm::kPlainColor};
    int total = 0;
    for (int i = 0; i < 3; ++i)
    {
        // Faded out until the fade-in: only the alpha is 0.
        EXPECT_EQ(Layout().GetColor(frames[i]), colours[i] & 0xFFFFFFu) << i;
        EXPECT_EQ(Y(frames[i]), Y(frames[0]));
        int w = 0, h = 0;
        Layout().GetSize(frames[i], w, h);
        if (i > 0)
        {
            EXPECT_EQ(X(frames[i]), X(frames[i - 1]) + total) << i;
        }
        total = w;
    }
    // The first line starts 85 above the middle after the prefill.
    EXPECT_EQ(Y(frames[0]), Credits->GetHeight() - (Credits->GetHeight() / 2 + 85));
    EXPECT_EQ(Credits->GetStepCount(), Credits->GetHeight() / 2 + 85);
    clock.Counter.AdvanceMs(1000);
    Credits->Update();
    EXPECT_EQ(Layout().GetColor(frames[1]), GCreditsForm::kBoldColor);
    EXPECT_FALSE(Credits->IsFadingIn());
}

TEST_F(CreditsFormTest, ABigEmptyLineLeavesThirtyStepsAndTwoPicturesOnALineShowOne)
{
    START_WINDOW_OR_SKIP(1024, 768);
    FakeTimer clock;
    // Two pictures before "after"; the prefill adds the first line at
    // step 1 and the second 31 steps later.
    std::filesystem::create_directories(Dir / "menu");
    WriteCredits(LongFile("[L]\r\n<IL>menu/backgrounds/loading.tga\r\n<IR>menu/backgrounds/loading.tga\r\nafter\r\n"));
    Open();
    ASSERT_EQ(Credits->GetPictures().GetCount(), 2);
    EXPECT_EQ(Credits->GetPictureFrames().GetCount(), 1);
    EXPECT_EQ(X(Credits->GetPictureFrames()[0]), 40);
    // The big line made no frame: "after" is the first text frame, 31
    // steps under where the big line started.
    const uint32 after = Credits->GetTextFrames()[0];
    EXPECT_EQ(Text(LineText(after)), "after");
    EXPECT_EQ(Y(after), Credits->GetHeight() - (Credits->GetHeight() / 2 + 85) + 31);
    EXPECT_EQ(Y(Credits->GetPictureFrames()[0]), Y(after));
}

TEST_F(CreditsFormTest, TheRollStepsAtMostEvery17msAndOncePerFrame)
{
    START_WINDOW_OR_SKIP(1024, 768);
    FakeTimer clock;
    WriteCredits(LongFile(""));
    Open();
    const uint32 first = Credits->GetTextFrames()[0];
    const int start = Y(first);
    clock.Counter.AdvanceMs(10);
    Credits->Update();
    EXPECT_EQ(Y(first), start);
    clock.Counter.AdvanceMs(7);
    Credits->Update();
    EXPECT_EQ(Y(first), start - 1);
    // A slow frame still moves one pixel.
    clock.Counter.AdvanceMs(100);
    Credits->Update();
    EXPECT_EQ(Y(first), start - 2);
    // The background is drawn over the lines.
    EXPECT_NE(Credits->GetBackgroundFrame(), 0u);
}

TEST_F(CreditsFormTest, AKeyFadesOutWithTheMusicAndFC00FollowsOnceAfterThreeSeconds)
{
    START_WINDOW_OR_SKIP(1024, 768);
    FakeTimer clock;
    MenuMusic::SetSound(&Sound);
    WriteCredits(LongFile(""));
    std::filesystem::create_directories(Dir / "music");
    std::filesystem::copy_file(TESS_BINARY_DIR "/data/music/credits.wav", Dir / "music/credits.wav");
    Open();
    EXPECT_EQ(Sound.Calls, Lines{"preload music/credits.wav"});
    clock.Counter.AdvanceMs(400);
    Credits->Update();
    EXPECT_EQ(Sound.Calls.size(), 1u);
    clock.Counter.AdvanceMs(200);
    Credits->Update();
    EXPECT_EQ(Sound.Calls.back(), "create music/credits.wav 1.000000 0 1");
    // A key during the fade-in starts the fade-out at once.
    EXPECT_TRUE(Credits->OnKeyDown('A', 30));
    EXPECT_TRUE(Credits->IsFadingOut());
    clock.Counter.AdvanceMs(1500);
    Credits->Update();
    ASSERT_FALSE(Sound.Volumes.empty());
    EXPECT_NEAR(Sound.Volumes.back(), 0.5f, 0.01f);
    // A second press changes nothing.
    Credits->OnMouseDown(0, 5, 5);
    const int left = RunUntilDone(clock, 100, 5000);
    EXPECT_EQ(left, 1500);
    Credits->Update();
    EXPECT_TRUE(Commands().empty());
    Sound.Calls.clear();
    delete Credits;
    Credits = nullptr;
    EXPECT_EQ(Sound.Calls, (Lines{"destroy 7", "collect", "unload music/credits.wav"}));
}

TEST_F(CreditsFormTest, AMissingFileClosesAboutThreeSecondsAfterOpening)
{
    // Only the skin and the generated data: no credits file anywhere.
    std::filesystem::copy_file(TESS_SOURCE_DIR "/data/widgets_skin.ini", Dir / "widgets_skin.ini");
    UseScratchSearchPaths(Dir, {TESS_BINARY_DIR "/data"});
    START_WINDOW_OR_SKIP(1024, 768);
    FakeTimer clock;
    Open();
    EXPECT_EQ(Credits->GetLines().GetCount(), 0);
    EXPECT_TRUE(Credits->IsFadingOut());
    EXPECT_EQ(RunUntilDone(clock, 17, 10000), 3009);
    // On a 768-row window the bars stand one row above and two rows over
    // the bottom.
    ASSERT_NE(Credits->GetTopBar(), 0u);
    EXPECT_EQ(Y(Credits->GetTopBar()), -1);
    EXPECT_EQ(Y(Credits->GetBottomBar()), 766);
}
// A short file (a handful of lines, far fewer frames than a screen holds)
// still rolls: the fade-out waits until its last line has come up to the
// middle of the screen.
TEST_F(CreditsFormTest, AShortFileRollsItsLastLineUpToTheMiddleBeforeTheFadeOut)
{
    START_WINDOW_OR_SKIP(1024, 768);
    FakeTimer clock;
    WriteCredits("[L]Title\r\nfirst\r\nsecond\r\n\r\nlast\r\n");
    Open();
    EXPECT_FALSE(Credits->IsFadingOut());
    ASSERT_EQ(Credits->GetTextFrames().GetCount(), 4);
    const uint32 last = Credits->GetTextFrames()[3];
    int steps = 0;
    while (!Credits->IsFadingOut() && steps < 2000)
    {
        clock.Counter.AdvanceMs(17);
        Credits->Update();
        ++steps;
    }
    EXPECT_EQ(Y(last), Credits->GetHeight() / 2);
    // From the prefill's end at the bottom area up to the middle: several
    // seconds of roll, not an at-once fade.
    EXPECT_GT(steps, 100);
}
} // namespace
