// A click-through of the front end on the game's main window, drawn on
// OpenGL in a real window with injected input: the first run's new-player
// form over the main menu, the main menu, the start menu, the scenario
// choice, the options menu, the profile selection and back to the main
// menu. Each screen is saved under build/pictures/ for a person to look at
// and checked where its forms show; a wide window and the display-mode
// check follow. Under ctest the window is the offscreen driver's; the same
// program runs under Xvfb at any screen size (SDL_VIDEODRIVER=x11 xvfb-run
// -s "-screen 0 1280x1024x24" build/tests/frontend_gl_tests).

#include <gtest/gtest.h>

#include <filesystem>

#include "core/dstruct/Localizer.h"
#include "engine/render/RenderTarget.h"
#include "engine/2d/VideoFrame.h"
#include "engine/include/Engine.h"
#include "frontend/CommandLine.h"
#include "frontend/MenuForms.h"
#include "frontend/ProfileForms.h"
#include "frontend/ScenarioForm.h"
#include "frontend/Settings.h"
#include "frontend/ShellFakes.h"
#include "frontend/SuperWindow.h"
#include "gui/GuiGLTestSupport.h"
#include "frontend/ShellGLFixture.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "platform/Device.h"

namespace
{
using Platform::GInputEvent;

// The skin's push button, its down look (a highlighted menu choice) and
// the list's selection colour.
constexpr uint32 kButton = 0x3A5A8Cu;
constexpr uint32 kButtonDown = 0x283F62u;
constexpr uint32 kSelection = GListBox::DefaultSelectionColor & 0xFFFFFFu;
// The push button under a modal form's shade.
constexpr uint32 kButtonShaded = 0x0E1622u;

class FrontEndGLTest : public GShellGLFixture
{
protected:
    // One frame of the main window, saved as build/pictures/frontend_<name>.tga.
    void Shoot(const char* name) { GShellGLFixture::Shoot((std::string("frontend_") + name).c_str(), Shot); }

    // Most of a button's left part (its caption is centred) in the colour.
    bool ButtonLooks(GForm* form, int32 id, uint32 rgb)
    {
        GWidget* button = form->GetChild(id);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ToClient(form->GetX() + button->GetX() + 3, form->GetY() + button->GetY() + 4, x0, y0);
        ToClient(form->GetX() + button->GetX() + 24, form->GetY() + button->GetY() + button->GetHeight() - 4, x1,
                 y1);
        return CountNear(Shot, x0, y0, x1, y1, rgb, 8) > (x1 - x0) * (y1 - y0) * 8 / 10;
    }
    // Pixels of the selection colour on a list's first line.
    int SelectedLine(GForm* form, int32 id)
    {
        GListBox* list = form->GetControl<GListBox>(id);
        const int x = form->GetX() + list->GetX() + 8;
        const int y = form->GetY() + list->GetY() + GGenericListBox::Margin;
        return CountNear(Shot, x, y, x + 200, y + list->GetLineHeight(), kSelection, 8);
    }

    GImage Shot;
};
} // namespace

TEST_F(FrontEndGLTest, ClickThroughFromTheFirstRunToTheProfilesAndBack)
{
    GSuperWindow& shell = Start(1024, 768);
    shell.OpenMainMenu();

    // 1. The first run: the new-player form over the main menu, offering
    // the user's name.
    ASSERT_NE(shell.GetAddUserForm(), nullptr);
    Shoot("1_new_player");
    EXPECT_TRUE(ButtonLooks(shell.GetAddUserForm(), GAddUserForm::ButtonCreate, kButton));
    EXPECT_TRUE(ButtonLooks(shell.GetMainMenu(), 0, kButtonShaded));
    GInputEvent enter;
    enter.Type = GInputEvent::Kind::KeyDown;
    enter.ScanCode = 0x1C;
    Inject(enter);
    ASSERT_EQ(shell.GetAddUserForm(), nullptr);
    ASSERT_EQ(GetSettings().Profiles.GetCount(), 1);

    // 2. The main menu alone, every choice in the plain look, the new
    // player's name under the buttons.
    Shoot("2_main_menu");
    for (int32 id = 0; id < 8; ++id)
        EXPECT_TRUE(ButtonLooks(shell.GetMainMenu(), id, kButton)) << id;
    EXPECT_EQ(shell.GetMainMenu()->GetControl<GLabel>(GMainMenuForm::LabelPlayerName)->GetText(),
              GetSettings().GetCurrentProfileName());

    // 3. Start: the start menu opens and the choice stays down.
    Click(shell.GetMainMenu(), 0);
    ASSERT_NE(dynamic_cast<GStartMenuForm*>(shell.GetSubMenu()), nullptr);
    Shoot("3_start_menu");
    EXPECT_TRUE(ButtonLooks(shell.GetMainMenu(), 0, kButtonDown));
    for (int32 id = 0; id < 3; ++id)
        EXPECT_TRUE(ButtonLooks(shell.GetSubMenu(), id, kButton)) << id;

    // 4. Scenario: the map list with its first map selected.
    Click(shell.GetSubMenu(), 1);
    ASSERT_NE(dynamic_cast<GScenarioForm*>(shell.GetContentForm()), nullptr);
    Shoot("4_scenario");
    EXPECT_TRUE(ButtonLooks(shell.GetSubMenu(), 1, kButtonDown));
    EXPECT_GT(SelectedLine(shell.GetContentForm(), GScenarioForm::ListMaps), 200 * 10);
    EXPECT_TRUE(ButtonLooks(shell.GetContentForm(), GScenarioForm::ButtonStart, kButton));
    const int listX = shell.GetContentForm()->GetX() + 40, listY = shell.GetContentForm()->GetY() + 80;

    // 5. Options: the menu opens its first page at once (a stand-in page
    // here); the scenario choice has gone.
    Click(shell.GetMainMenu(), 4);
    ASSERT_NE(dynamic_cast<GOptionsMenuForm*>(shell.GetSubMenu()), nullptr);
    EXPECT_NE(shell.GetContentForm(), nullptr);
    Shoot("5_options_menu");
    EXPECT_TRUE(ButtonLooks(shell.GetSubMenu(), 0, kButtonDown));
    for (int32 id = 1; id < 4; ++id)
        EXPECT_TRUE(ButtonLooks(shell.GetSubMenu(), id, kButton)) << id;
    EXPECT_EQ(CountNear(Shot, listX, listY, listX + 200, listY + 20, kSelection, 8), 0);

    // 6. Players: the one profile listed and selected.
    Click(shell.GetMainMenu(), 7);
    ASSERT_NE(dynamic_cast<GProfileForm*>(shell.GetContentForm()), nullptr);
    Shoot("6_profiles");
    EXPECT_EQ(shell.GetSubMenu(), nullptr);
    EXPECT_GT(SelectedLine(shell.GetContentForm(), GProfileForm::ListNames), 200 * 10);
    EXPECT_TRUE(ButtonLooks(shell.GetContentForm(), GProfileForm::ButtonSelect, kButton));
    EXPECT_TRUE(ButtonLooks(shell.GetMainMenu(), 7, kButtonDown));

    // 7. Play as that profile: back to a new main menu, nothing chosen.
    Click(shell.GetContentForm(), GProfileForm::ButtonSelect);
    EXPECT_EQ(shell.GetContentForm(), nullptr);
    Shoot("7_main_menu_again");
    for (int32 id = 0; id < 8; ++id)
        EXPECT_TRUE(ButtonLooks(shell.GetMainMenu(), id, kButton)) << id;
    EXPECT_EQ(CountNear(Shot, 14, 52, 40, 76, kButton, 8), 0);
}

// A wide window: the reference area keeps 768 rows and widens with the
// window; the desktop is centred in it with black bars beside it, and
// nothing is shifted off the client area.
TEST_F(FrontEndGLTest, AWideWindowScalesByHeightAndCentresTheDesktop)
{
    GSuperWindow& shell = Start(1920, 1080);
    int refW = 0, refH = 0;
    shell.GetReferenceSize(refW, refH);
    EXPECT_EQ(refH, 768);
    EXPECT_EQ(refW, 1920 * 768 / 1080);
    EXPECT_EQ(shell.GetDesktop()->GetX(), (refW - 1024) / 2);
    EXPECT_EQ(shell.GetDesktop()->GetY(), 0);
    shell.OpenMainMenu();
    ASSERT_NE(shell.GetAddUserForm(), nullptr);
    Shoot("wide_new_player");
    for (int32 id = 0; id < 8; ++id)
        EXPECT_TRUE(ButtonLooks(shell.GetMainMenu(), id, kButtonShaded)) << id;
    EXPECT_TRUE(ButtonLooks(shell.GetAddUserForm(), GAddUserForm::ButtonCreate, kButton));
    // The first-run form answered: the menu and its background in full.
    GInputEvent enter;
    enter.Type = GInputEvent::Kind::KeyDown;
    enter.ScanCode = 0x1C;
    Inject(enter);
    ASSERT_EQ(shell.GetAddUserForm(), nullptr);
    Shoot("wide_main_menu");
    for (int32 id = 0; id < 8; ++id)
        EXPECT_TRUE(ButtonLooks(shell.GetMainMenu(), id, kButton)) << id;
    // Black bars beside the desktop, top to bottom; the menu background
    // just inside the desktop's lower corners (blue on the left, cyan on the
    // right).
    int left = 0, right = 0, top = 0;
    ToClient(0, 0, left, top);
    ToClient(1024, 0, right, top);
    // Reference columns 170 and 1194 of 1365.
    EXPECT_EQ(left, 239);
    EXPECT_EQ(right, 1679);
    for (int y : {2, 540, 1077})
    {
        EXPECT_EQ(CountNear(Shot, 0, y, left - 1, y + 1, 0x000000u, 0), left - 1) << y;
        EXPECT_EQ(CountNear(Shot, right + 1, y, 1920, y + 1, 0x000000u, 0), 1920 - right - 1) << y;
    }
    EXPECT_GT(At(Shot, left + 40, 1060) & 0xFFu, 0xC0u);
    EXPECT_GT(At(Shot, right - 8, 1060) & 0xFFFFu, 0xC0C0u);
    EXPECT_LT(At(Shot, right - 8, 1060) >> 16, 0x20u);
}
// A full-screen size the display does not offer falls back to one it does
// (or 800 x 600), kept in the settings and in "settings.ini".
TEST_F(FrontEndGLTest, AnUnofferedFullScreenSizeFallsBackAndIsSaved)
{
    GetSettings().GraphicsSettings.FullScreenWidth = 1234;
    GetSettings().GraphicsSettings.FullScreenHeight = 567;
    ASSERT_TRUE(GetSettings().Save());
    Shell = new GSuperWindow();
    Shell->SetSoundEnabled(false);
    Shell->CreateMainWindow();
    GArray<GResolution> modes;
    GEngine::GetCurrent()->GetDisplayModes(modes);
    int32 w = 1234, h = 567;
    ASSERT_TRUE(GSuperWindow::ChooseDisplayMode(modes, w, h));
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenWidth, w);
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenHeight, h);
    GetSettings().GraphicsSettings.FullScreenWidth = 0;
    GetSettings().Load();
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenWidth, w);
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenHeight, h);
}

// Full screen at a size the display does not offer: the window, the
// picture and the mouse all use one size, a mode the display offers, so a
// click lands on what is drawn under it.
TEST_F(FrontEndGLTest, FullScreenAtAnUnofferedSizeDrawsAndClicksAtOneOfferedSize)
{
    GSuperWindow& shell = Start(1000, 700, [] {
        GetSettings().GraphicsSettings.FullScreen = true;
        ASSERT_TRUE(GetSettings().Save());
    });
    GArray<GResolution> modes;
    GEngine::GetCurrent()->GetDisplayModes(modes);
    int w = 0, h = 0;
    shell.GetClientSize(w, h);
    bool offered = false;
    for (const GResolution& mode : modes)
        offered = offered || (mode.Width == w && mode.Height == h);
    EXPECT_TRUE(offered) << w << " x " << h;
    bool fullScreen = false;
    uint32 runWidth = 0, runHeight = 0, samples = 0;
    GEngine::GetCurrent()->GetRenderTarget(0)->GetMode(fullScreen, runWidth, runHeight, samples);
    EXPECT_EQ(int(runWidth), w);
    EXPECT_EQ(int(runHeight), h);
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenWidth, w);
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenHeight, h);
    shell.OpenMainMenu();
    Shoot("full_screen_unoffered");
    EXPECT_EQ(Shot.Width, w);
    EXPECT_EQ(Shot.Height, h);
    // The new-player form is where the clicks go: Create makes the player.
    ASSERT_NE(shell.GetAddUserForm(), nullptr);
    EXPECT_TRUE(ButtonLooks(shell.GetAddUserForm(), GAddUserForm::ButtonCreate, kButton));
    Click(shell.GetAddUserForm(), GAddUserForm::ButtonCreate);
    EXPECT_EQ(shell.GetAddUserForm(), nullptr);
    EXPECT_EQ(GetSettings().Profiles.GetCount(), 1);
}
