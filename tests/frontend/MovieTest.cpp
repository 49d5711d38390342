// Full-screen movies on the main window: the letterboxed frame and the
// subtitle lines under the root frame, the subtitles of the movie frame,
// skipping by a key and the deferred action after the movie.

#include <fstream>

#include "engine/2d/VideoFrame.h"
#include "game/world/state/Campaign.h"
#include "frontend/ShellTestSupport.h"

namespace
{
// Drives a shell window through playing, skipping, ending and failing to open a movie, on a clock
// that moves only when a test advances it. A test writes a subtitle file into the scratch folder,
// loads it, sets the view's deferred action and calls PlayMovie. Draw or a key message then moves
// things on, and the results are read from the layout's frames and the call log. The deferred
// action has to be set before PlayMovie, because a movie that cannot open runs it within that
// call.
class GStepClock : public GIVideoClock
{
public:
    void StartTime() override { Now = 0; }
    uint32 GetTimeMs() override { return Now; }
    uint32 Now = 0;
};

const char kMovie[] = "movies/menu/01 TRELQA.bik";
} // namespace

class MovieTest : public ShellTest
{
public:
    void SetUp() override
    {
        ShellTest::SetUp();
        GVideoFrame::SetClock(&Clock);
    }
    void TearDown() override
    {
        // The shell goes first, so no movie is left using Clock when it is taken out; Clock is a
        // member and dies with the fixture.
        ShellTest::TearDown();
        GVideoFrame::SetClock(nullptr);
    }

    void WriteSub(const char* text)
    {
        // Binary mode keeps the line ends as the test wrote them. The temporary stream closes at
        // the end of the statement, so the file is complete before LoadSubtitle reads it.
        std::ofstream(Dir / "movie.sub", std::ios::binary) << text;
    }
    std::string Line(int i) { return Narrow(LineText(Shell().GetSubtitleFrames()[i]).CStr()); }

    GStepClock Clock;
};

TEST_F(MovieTest, MovieIsLetterboxedAndSubtitlesSitBottomAlignedAboveItsLowerEdge)
{
    GSuperWindow& shell = StartShell(1280, 1024);
    ASSERT_TRUE(shell.EnsureGameView());
    WriteSub("{1}{3}KEY_Sub_A\r\n{3}{30}KEY_Sub_B\r\n");
    shell.LoadSubtitle("movie.sub");
    ASSERT_EQ(shell.GetSubtitles().GetCount(), 2);
    shell.PlayMovie(kMovie);
    ASSERT_TRUE(shell.IsMoviePlaying());

    const GFrameRect movie = Layout().GetRect(shell.GetMovieFrame());
    EXPECT_EQ(movie.X, 0);
    // The picture is 16:9: 1280 wide gives 720 high, leaving bars of 152 above and below.
    EXPECT_EQ(movie.Y, (1024 - 720) / 2);
    EXPECT_EQ(movie.Width, 1280);
    EXPECT_EQ(movie.Height, 720);
    for (int i = 0; i < kSubtitleLines; ++i)
    {
        ASSERT_NE(shell.GetSubtitleFrames()[i], 0u);
        int x = 0, y = 0;
        Layout().GetPosition(shell.GetSubtitleFrames()[i], x, y);
        EXPECT_EQ(x, 640);
        EXPECT_EQ(y, movie.Y + movie.Height - 122 + 28 * i);
    }

    shell.Draw();
    ASSERT_EQ(Layout().GetVideoFrameNumber(shell.GetMovieFrame()), 1);
    EXPECT_EQ(Line(0) + Line(1) + Line(2), "");
    EXPECT_EQ(Line(3), "Line A");

    // On to the third of 25 pictures a second.
    for (int i = 0; i < 10 && Layout().GetVideoFrameNumber(shell.GetMovieFrame()) < 3; ++i)
    {
        // A picture lasts 40 ms, so steps of 20 ms cannot jump over the third one. The limit of
        // ten steps makes a stuck movie fail the assertion below instead of hanging.
        Clock.Now += 20;
        shell.Draw();
    }
    ASSERT_EQ(Layout().GetVideoFrameNumber(shell.GetMovieFrame()), 3);
    shell.UpdateSubtitles();
    EXPECT_EQ(Line(0) + Line(1), "");
    // Picture 3 ends the first subtitle's range and starts the second's; only the second shows,
    // its two lines filling the lowest frames.
    EXPECT_EQ(Line(2), "Upper");
    EXPECT_EQ(Line(3), "Lower");
}

TEST_F(MovieTest, AKeySkipsTheMovieAndRunsTheDeferredActionOnce)
{
    GSuperWindow& shell = StartShell();
    ASSERT_TRUE(shell.EnsureGameView());
    WriteSub("{1}{30}KEY_Sub_A\n");
    shell.LoadSubtitle("movie.sub");
    Screens.View->DeferredAction = GGameView::ActionLoadMap;
    // Disabled beforehand, so that finding the view enabled later proves the skip did it.
    Screens.View->Enable(false);
    shell.PlayMovie(kMovie);
    ASSERT_TRUE(shell.IsMoviePlaying());
    Calls.clear();
    shell.WindowProc(Platform::MsgKeyDown, 0x20, 0);
    EXPECT_FALSE(shell.IsMoviePlaying());
    for (int i = 0; i < kSubtitleLines; ++i)
        EXPECT_EQ(shell.GetSubtitleFrames()[i], 0u);
    EXPECT_EQ(CountLogged("view load map"), 1);
    EXPECT_TRUE(Logged("camera resumed"));
    EXPECT_TRUE(Screens.View->IsEnabled());
    EXPECT_EQ(Screens.View->DeferredAction, GGameView::ActionNone);
    // With the action back at ActionNone, neither another key nor a draw may load the map again.
    shell.WindowProc(Platform::MsgKeyDown, 0x20, 0);
    shell.Draw();
    EXPECT_EQ(CountLogged("view load map"), 1);
}

TEST_F(MovieTest, EndOfTheMovieAndAMissingMovieBothRestoreTheGame)
{
    GSuperWindow& shell = StartShell();
    ASSERT_TRUE(shell.EnsureGameView());
    // The promotion screen is told whether the mission was won and
    // whether a next map is kept; the viewport goes back to the HUD's.
    struct Case
    {
        int32 mapState;
        bool nextMap;
        const char* shown;
    };
    for (const Case& c : {Case{GCampaign::MapCompleted, true, "view promotion won next"},
                          Case{GCampaign::MapRunning, false, "view promotion"}})
    {
        auto* campaign = new GScenario("maps/Nowhere.map");
        campaign->MapState = c.mapState;
        ReplaceCurrentCampaign(campaign);
        Calls.clear();
        Screens.View->DeferredAction = GGameView::ActionPromotion;
        Screens.View->PromotionFlag = c.nextMap;
        shell.PlayMovie(kMovie);
        // Advanced only after PlayMovie, since StartTime puts the clock back to 0.
        Clock.Now += 5000;
        for (int i = 0; i < 30 && shell.IsMoviePlaying(); ++i)
            shell.Draw();
        EXPECT_FALSE(shell.IsMoviePlaying());
        EXPECT_EQ(CountLogged(c.shown), 1) << c.shown;
        EXPECT_TRUE(Logged("view viewport 0"));
    }
    ReplaceCurrentCampaign(nullptr);
    // A scripted sequence keeps the camera and the HUD as they are.
    Services.HasLogic = true;
    Services.Logic.ScriptedSequence = true;
    Calls.clear();
    Screens.View->DeferredAction = GGameView::ActionLoadSavedGame;
    Screens.View->DeferredSaveName = "Game00000001.save";
    // The file does not exist, so the saved game is loaded without a single Draw.
    shell.PlayMovie("movies/ingame/none.bik");
    EXPECT_FALSE(shell.IsMoviePlaying());
    EXPECT_EQ(shell.GetMovieFrame(), 0u);
    EXPECT_TRUE(Logged("view load save Game00000001.save"));
    EXPECT_FALSE(Logged("camera resumed"));
    EXPECT_FALSE(Logged("view viewport 0"));
}

TEST_F(MovieTest, ADamagedSubtitleFileCostsOnlyItsSubtitles)
{
    GSuperWindow& shell = StartShell();
    // The first line is well formed, yet the broken second one empties the whole list: the count
    // is 0, not 1.
    WriteSub("{1}{30}KEY_Sub_A\n{2}oops{3}KEY_Sub_B\n");
    shell.LoadSubtitle("movie.sub");
    EXPECT_EQ(shell.GetSubtitles().GetCount(), 0);
    EXPECT_EQ(shell.GetSubtitleFrames()[0], 0u);
    shell.LoadSubtitle("no such.sub");
    EXPECT_EQ(shell.GetSubtitles().GetCount(), 0);
    shell.PlayMovie(kMovie);
    EXPECT_TRUE(shell.IsMoviePlaying());
    shell.Draw();
    shell.StopMovie();
    EXPECT_FALSE(shell.IsMoviePlaying());
}
