// The main window on OpenGL: the first run's main menu with the new-player
// form over it, and a full-screen movie with two subtitle lines, saved as
// pictures under build/pictures/ and checked at known pixels.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/dstruct/Localizer.h"
#include "core/imagelib/Image.h"
#include "engine/2d/VideoFrame.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderTarget.h"
#include "engine/2d/Layout.h"
#include "engine/include/EngineInit.h"
#include "frontend/CommandLine.h"
#include "frontend/ProfileForms.h"
#include "frontend/Settings.h"
#include "frontend/ShellFakes.h"
#include "frontend/SuperWindow.h"
#include "frontend/ShellGLFixture.h"
#include "gui/GuiGLTestSupport.h"

namespace
{
class ShellGLTest : public GShellGLFixture
{
protected:
    void SetUp() override
    {
        GShellGLFixture::SetUp();
        // The subtitles' texts beside the game's own table.
        WriteShellLocale(Dir / "shell.loc");
        GLocalizer::Get().LoadMission((Dir / "shell.loc").c_str());
    }
};
} // namespace

TEST_F(ShellGLTest, FirstRunShowsTheNewPlayerFormOverTheMainMenu)
{
    GSuperWindow& shell = Start(1024, 768);
    shell.OpenMainMenu();
    ASSERT_NE(shell.GetMainMenu(), nullptr);
    ASSERT_NE(shell.GetAddUserForm(), nullptr);
    EXPECT_TRUE(shell.GetAddUserForm()->IsFirstRun());
    GImage shot;
    Shoot("shell_first_run", shot);
    ASSERT_EQ(shot.Width, 1024);
    ASSERT_EQ(shot.Height, 768);
    // The new-player form covers the middle; the menu's own pixels show
    // beside it: the two differ.
    GWidget* form = shell.GetAddUserForm();
    const int cx = form->GetX() + form->GetWidth() / 2, cy = form->GetY() + form->GetHeight() / 2;
    EXPECT_NE(At(shot, cx, cy), At(shot, 4, 4));
}

TEST_F(ShellGLTest, SubtitledMovieIsLetterboxedWithItsLinesAboveTheLowerEdge)
{
    GSuperWindow& shell = Start(1024, 768);
    ASSERT_TRUE(shell.EnsureGameView());
    shell.LoadSubtitle("subtitles/01 TRELQA.sub");
    ASSERT_EQ(shell.GetSubtitles().GetCount(), 2);
    shell.PlayMovie("movies/menu/01 TRELQA.bik");
    ASSERT_TRUE(shell.IsMoviePlaying());
    // Picture 15 and later: the second entry, two lines.
    Clock.Now = 560;
    for (int i = 0; i < 20 && GLayout::GetCurrent()->GetVideoFrameNumber(shell.GetMovieFrame()) < 13; ++i)
        shell.Draw();
    ASSERT_GE(GLayout::GetCurrent()->GetVideoFrameNumber(shell.GetMovieFrame()), 13);
    GImage shot;
    Shoot("shell_movie_subtitles", shot);
    ASSERT_EQ(shot.Width, 1024);
    ASSERT_EQ(shot.Height, 768);
    const int top = (768 - 576) / 2, bottom = top + 576;
    // The movie's pattern: green grows to the right, blue downwards.
    EXPECT_GT(CountNear(shot, 990, top + 4, 1020, top + 20, 0x10FF00, 48), 300);
    EXPECT_GT(CountNear(shot, 4, bottom - 20, 34, bottom - 4, 0x1000FF, 60), 300);
    // Letterbox: nothing of the movie above or below it.
    EXPECT_EQ(CountNear(shot, 990, top - 20, 1020, top - 4, 0x10FF00, 48), 0);
    EXPECT_EQ(CountNear(shot, 4, bottom + 4, 34, bottom + 20, 0x1000FF, 60), 0);
    // The two lines in the two lowest places, white text on the pattern;
    // the upper places stay empty.
    const int line0 = bottom - 122;
    for (int i = 0; i < 4; ++i)
    {
        const int white = CountNear(shot, 312, line0 + 28 * i, 712, line0 + 28 * i + 24, 0xFFFFFF, 40);
        if (i < 2)
            EXPECT_EQ(white, 0) << "line " << i;
        else
            EXPECT_GT(white, 30) << "line " << i;
    }
}
