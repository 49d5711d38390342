// The menus: the codes their buttons post, the choices the options and
// multiplayer menus remember, the main menu's labels, movie and music, and
// the difficulty form.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/2d/Layout.h"
#include "engine/2d/VideoFrame.h"
#include "frontend/MenuForms.h"
#include "gui/GuiTestSupport.h"
#include "gui/Label.h"
#include "tools/menucontent/MenuContent.h"
#include "frontend/RecordingMenuSound.h"

namespace
{
using Lines = std::vector<std::string>;

using GFakeMenuSound = GRecordingMenuSound;

struct GFakeVideoClock : GIVideoClock
{
    void StartTime() override {}
    uint32 GetTimeMs() override { return Now; }
    uint32 Now = 0;
};

class MenuFormsTest : public GuiFormTest<>
{
protected:
    void SetUp() override
    {
        GuiFormTest<>::SetUp();
        GOptionsMenuForm::SetLastPage(0);
        GMultiMenuForm::SetLastChoice(0);
        MenuMusic::SetSound(nullptr);
    }
    void TearDown() override
    {
        GuiFormTest<>::TearDown();
        MenuMusic::SetSound(nullptr);
        GVideoFrame::SetClock(nullptr);
    }
    void DeleteWidgets() override
    {
        delete Menu;
        Menu = nullptr;
    }

    // The menus' parent is the logging probe "owner", standing for the main
    // window's desktop at the window's origin.
    void MakeDesktop()
    {
        MakeForm(1024, 768, 1024, 768);
        Owner->SetPosition(0, 0);
    }

    template <typename T, typename... Args> T* Open(Args... args)
    {
        delete Menu;
        auto* menu = new T(Owner, args...);
        Menu = menu;
        Window->RedrawDirty();
        return menu;
    }

    // A click on the middle of a button of the open menu.
    void Click(int32 id)
    {
        GWidget* button = Menu->GetChild(id);
        GuiTest::Click(Menu->GetX() + button->GetX() + button->GetWidth() / 2,
                Menu->GetY() + button->GetY() + button->GetHeight() / 2);
    }
    bool Highlighted(int32 id) { return dynamic_cast<GGenericButton*>(Menu->GetChild(id))->IsHighlighted(); }

    std::string LogText() { return ReadWholeFile(Dir / "gui.log"); }

    GForm* Menu = nullptr;
};
} // namespace

TEST_F(MenuFormsTest, EachMenuButtonPostsItsCode)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    struct Case
    {
        const char* Menu;
        int32 Button;
        const char* Code;
    } cases[] = {
        {"main", 0, "AMM0"},  {"main", 1, "BMM0"},  {"main", 2, "CMM0"},  {"main", 3, "DMM0"},
        {"main", 4, "EMM0"},  {"main", 5, "FMM0"},  {"main", 6, "GMM0"},  {"main", 7, "HMM0"},
        {"start", 0, "AGS0"}, {"start", 1, "BGS0"}, {"start", 2, "CGS0"}, {"difficulty", 3, "EAC0"},
        {"difficulty", 4, "FAC0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.Menu) + " " + std::to_string(c.Button));
        const std::string menu = c.Menu;
        if (menu == "main")
            Open<GMainMenuForm>();
        else if (menu == "start")
            Open<GStartMenuForm>(nullptr);
        else
            Open<GDifficultyForm>(nullptr);
        Commands();
        Click(c.Button);
        EXPECT_EQ(PostedCommands(), (Lines{std::string(c.Code) + " 0"}));
        if (menu != "difficulty")
        {
            EXPECT_TRUE(Highlighted(c.Button));
        }
        // The same button again posts again: the router decides.
        Click(c.Button);
        EXPECT_EQ(PostedCommands(), (Lines{std::string(c.Code) + " 0"}));
    }
    // Other notifications, and the silent title plate, are not the menu's.
    auto* main = Open<GMainMenuForm>();
    EXPECT_FALSE(main->OnCommand(main->GetChild(0), GCode("TB00"), 0));
    EXPECT_FALSE(main->OnCommand(main->GetChild(GMainMenuForm::ButtonSilent), GCode("UB00"), 0));
    Click(2);
    Click(4);
    EXPECT_FALSE(Highlighted(2));
    EXPECT_TRUE(Highlighted(4));
}

TEST_F(MenuFormsTest, TheOptionsMenuReopensThePageChosenLast)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    // The first time: the game options at once.
    Open<GOptionsMenuForm>(nullptr);
    EXPECT_EQ(PostedCommands(), (Lines{"AMO0 0"}));
    EXPECT_TRUE(Highlighted(0));
    Click(2);
    EXPECT_EQ(PostedCommands(), (Lines{"CMO0 0"}));
    EXPECT_FALSE(Highlighted(0));
    Open<GOptionsMenuForm>(nullptr);
    EXPECT_EQ(PostedCommands(), (Lines{"CMO0 0"}));
    EXPECT_TRUE(Highlighted(2));
    EXPECT_EQ(GOptionsMenuForm::GetLastPage(), 2);
    Click(3);
    EXPECT_EQ(PostedCommands(), (Lines{"DMO0 0"}));
    // Back is no page: the menu would close itself each time it reopened.
    EXPECT_EQ(GOptionsMenuForm::GetLastPage(), 2);
}

TEST_F(MenuFormsTest, TheMultiplayerMenuRemembersItsLastChoiceUntilCleared)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    Open<GMultiMenuForm>();
    EXPECT_EQ(PostedCommands(), (Lines{"APM0 0"}));
    Click(1);
    EXPECT_EQ(PostedCommands(), (Lines{"BPM0 0"}));
    auto* multi = Open<GMultiMenuForm>();
    EXPECT_EQ(PostedCommands(), (Lines{"BPM0 0"}));
    EXPECT_TRUE(Highlighted(1));
    // The player left the lobby: nothing is chosen, now or next time.
    multi->ClearSelection();
    EXPECT_FALSE(Highlighted(1));
    EXPECT_EQ(GMultiMenuForm::GetLastChoice(), GMultiMenuForm::kNoChoice);
    Open<GMultiMenuForm>();
    EXPECT_EQ(PostedCommands(), (Lines{}));
    EXPECT_FALSE(Highlighted(0));
    EXPECT_FALSE(Highlighted(1));
}

TEST_F(MenuFormsTest, MainMenuLabelsAndPlace)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    auto* main = Open<GMainMenuForm>();
    EXPECT_EQ(main->GetX(), 0);
    EXPECT_EQ(main->GetY(), 0);
    EXPECT_EQ(main->GetControl<GLabel>(GMainMenuForm::LabelVersion)->GetText(),
              GWideString(u"version: 1.20.92252"));
    main->SetPlayerName(u"Mira");
    EXPECT_EQ(main->GetControl<GLabel>(GMainMenuForm::LabelPlayerName)->GetText(), GWideString(u"Mira"));
    auto* silent = main->GetControl<GGenericButton>(GMainMenuForm::ButtonSilent);
    EXPECT_EQ(silent->GetClickSound(), 0);
    EXPECT_EQ(silent->GetHoverSound(), 0);
    EXPECT_EQ(main->GetControl<GGenericButton>(0)->GetClickSound(), 2);
    EXPECT_EQ(main->GetCursorIndex(), 0);
    EXPECT_EQ(main->GetCursorColor(), 0xFFFFFFFFu);

    // Sub-menus at (11, 47).
    Open<GStartMenuForm>(nullptr);
    EXPECT_EQ(Menu->GetX(), 11);
    EXPECT_EQ(Menu->GetY(), 47);
}

TEST_F(MenuFormsTest, BuildLabelReadsTheFirstNumberOfTheBuildFile)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // Only the scratch folder is searched, so the shipped file is not found.
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(Dir.Path().c_str()));
    GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    EXPECT_EQ(GMainMenuForm::BuildText(), GWideString(u"build: 00"));
    struct Case
    {
        const char* Content;
        const char16_t* Label;
    } cases[] = {
        {"17\n", u"build: 0.17"},
        {"  4 9", u"build: 0.4"},
        {"no number", u"build: 0.0"},
        {"", u"build: 0.0"},
    };
    for (const Case& c : cases)
    {
        std::ofstream(Dir / "build.ver", std::ios::binary) << c.Content;
        EXPECT_EQ(GMainMenuForm::BuildText(), GWideString(c.Label)) << c.Content;
    }
}

TEST_F(MenuFormsTest, MenuMusicPlaysAReadableFileAndRefusesOthersWithAWarning)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    GFakeMenuSound sound;
    // Without a sound system nothing plays.
    EXPECT_EQ(Open<GMainMenuForm>()->GetMusic(), 0u);

    delete Menu;
    Menu = nullptr;
    MenuMusic::SetSound(&sound);
    std::filesystem::create_directories(Dir / "music");
    const std::string music = Dir / "music/menu.wav";
    ASSERT_TRUE(MenuContent::WriteMusic(music, nullptr));
    auto* main = Open<GMainMenuForm>();
    EXPECT_EQ(main->GetMusic(), 7u);
    EXPECT_EQ(sound.Calls, (Lines{"preload music/menu.wav", "create music/menu.wav 1.000000 1 1"}));
    sound.Calls.clear();
    delete Menu;
    Menu = nullptr;
    EXPECT_EQ(sound.Calls, (Lines{"destroy 7", "collect", "unload music/menu.wav"}));

    // A damaged file (cut inside its data, not a WAVE at all, empty) and a
    // missing one: a warning, no sound call, no music.
    const std::string whole = ReadWholeFile(music);
    const std::string damaged[] = {whole.substr(0, 100), "RIFF....AVI LIST", ""};
    for (const std::string& content : damaged)
    {
        std::ofstream(music, std::ios::binary) << content;
        sound.Calls.clear();
        EXPECT_EQ(Open<GMainMenuForm>()->GetMusic(), 0u);
        delete Menu;
        Menu = nullptr;
        EXPECT_EQ(sound.Calls, (Lines{"collect"}));
    }
    EXPECT_NE(LogText().find("Menu music music/menu.wav cannot be played"), std::string::npos);
    // The shipped data has a music file; only the scratch folder is searched
    // for the missing case.
    std::filesystem::remove(music);
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(Dir.Path().c_str()));
    GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    EXPECT_FALSE(MenuMusic::IsPlayable("music/menu.wav"));
    EXPECT_NE(LogText().find("Menu music music/menu.wav is missing"), std::string::npos);
}

TEST_F(MenuFormsTest, TheMenuMovieStartsAgainWhenItEnds)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GFakeVideoClock clock;
    GVideoFrame::SetClock(&clock);
    float length = 0;
    ASSERT_TRUE(GVideoFrame::CanPlayVideo(GMainMenuForm::kMovie, length));
    MakeDesktop();
    auto* main = Open<GMainMenuForm>();
    const uint32 movie = main->GetMovieFrame();
    ASSERT_NE(movie, 0u);
    // The movie lies under the menu, in the desktop's frame.
    EXPECT_EQ(Frame(movie)->Parent, Owner->GetFrame());
    for (int round = 0; round < 2; ++round)
    {
        main->RestartMovie();
        EXPECT_NE(Layout().GetVideoFrameNumber(movie), -1);
        clock.Now += uint32(length * 1000.0f) + 2000;
        // Played past its end the movie closes; the next call opens it again
        // from its first picture.
        for (int frame = 0; frame < 400 && Layout().GetVideoFrameNumber(movie) != -1; ++frame)
            Layout().UpdateVideo(movie);
        EXPECT_EQ(Layout().GetVideoFrameNumber(movie), -1);
        main->RestartMovie();
        EXPECT_NE(Layout().GetVideoFrameNumber(movie), -1);
        EXPECT_LE(Layout().GetVideoFrameNumber(movie), 2);
    }
}

TEST_F(MenuFormsTest, TheDifficultyFormSitsOnItsPanelAboveTheMiddle)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    auto* form = Open<GDifficultyForm>(nullptr);
    EXPECT_EQ(form->GetX(), (1024 - 420) / 2);
    EXPECT_EQ(form->GetY(), (768 - 240) / 2 - 120);
    // The panel picture's size.
    EXPECT_EQ(form->GetWidth(), 420);
    EXPECT_EQ(form->GetHeight(), 240);
    EXPECT_FALSE(form->GetChild(GDifficultyForm::WidgetHidden)->IsVisible());
}
