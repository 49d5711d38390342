// A click-through of the front end drawn on OpenGL in a real window under
// the offscreen driver, with injected input: the first run's new-player
// form over the main menu, the main menu, the start menu, the scenario
// choice, the options menu, the profile selection and back to the main
// menu. Each screen is saved under build/pictures/ for a person to look at
// and checked where its forms show. A small navigator stands in for the
// main window's router: it opens the forms the codes name, as the router
// does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/dstruct/Localizer.h"
#include "engine/render/RenderTarget.h"
#include "frontend/MenuForms.h"
#include "frontend/ProfileForms.h"
#include "frontend/ScenarioForm.h"
#include "frontend/Settings.h"
#include "gui/ListBox.h"
#include "platform/Device.h"

#include "gui/GuiGLTestSupport.h"

namespace
{
using Platform::GInputEvent;

// The skin's push button, its down look (a highlighted menu choice) and
// the list's selection colour.
constexpr uint32 kButton = 0x3A5A8Cu;
constexpr uint32 kButtonDown = 0x283F62u;
constexpr uint32 kSelection = GListBox::DefaultSelectionColor & 0xFFFFFFu;

// The main window's desktop and the part of its router the click-through
// reaches.
class GNavigator : public GWidget
{
public:
    bool OnCommand(GWidget*, uint32 code, uint32) override
    {
        Codes.push_back(code);
        switch (code)
        {
        case Cmd::MainStart:
            CloseContent();
            CloseSubMenu();
            SubMenu = new GStartMenuForm(this, MainMenu);
            return true;
        case Cmd::StartScenario:
            CloseContent();
            Content = new GScenarioForm(this, MainMenu);
            return true;
        case Cmd::MainOptions:
            CloseContent();
            CloseSubMenu();
            SubMenu = new GOptionsMenuForm(this, MainMenu);
            return true;
        case Cmd::MainProfiles:
            CloseContent();
            CloseSubMenu();
            Content = new GProfileForm(this, MainMenu);
            return true;
        case Cmd::ProfileDone:
            CloseContent();
            delete MainMenu;
            OpenMainMenu();
            return true;
        case Cmd::AddUserDone:
        case Cmd::AddUserCancel:
        {
            const bool firstRun = AddUser->IsFirstRun();
            AddUser->Close();
            delete AddUser;
            AddUser = nullptr;
            CloseContent();
            CloseSubMenu();
            if (!firstRun)
                Content = new GProfileForm(this, nullptr);
            MainMenu->SetPlayerName(GetSettings().GetCurrentProfileName().CStr());
            return true;
        }
        case Cmd::OpenGameOptions:
        case Cmd::OpenGraphicsOptions:
        case Cmd::OpenAudioOptions:
            // The option pages are not the front end's menus.
            return true;
        default:
            return false;
        }
    }

    void OpenMainMenu()
    {
        MainMenu = new GMainMenuForm(this);
        MainMenu->SetPlayerName(GetSettings().GetCurrentProfileName().CStr());
        if (GetSettings().LoadProfiles() == 0)
        {
            AddUser = new GAddUserForm(this, MainMenu, true);
            AddUser->Open(MainMenu);
        }
    }
    void CloseContent()
    {
        delete Content;
        Content = nullptr;
    }
    void CloseSubMenu()
    {
        delete SubMenu;
        SubMenu = nullptr;
    }
    void DeleteAll()
    {
        if (AddUser != nullptr)
            AddUser->Close();
        delete AddUser;
        CloseContent();
        CloseSubMenu();
        delete MainMenu;
        AddUser = nullptr;
        MainMenu = nullptr;
    }

    GMainMenuForm* MainMenu = nullptr;
    GForm* SubMenu = nullptr;
    GForm* Content = nullptr;
    GAddUserForm* AddUser = nullptr;
    std::vector<uint32> Codes;
};

class FrontEndGLTest : public testing::Test
{
protected:
    // The forms go while the window still stands, then the window.
    void TearDown() override
    {
        if (!Toolkit)
            return;
        if (Desktop != nullptr)
            Desktop->DeleteAll();
        Toolkit->Window.Destroy();
        Toolkit.reset();
    }

    void Inject(const GInputEvent& event)
    {
        ASSERT_TRUE(Platform::InjectInput(Toolkit->Window.GetHandle(), event));
        Toolkit->Window.PumpMessages();
    }
    void MoveTo(int x, int y)
    {
        GInputEvent event;
        event.Type = GInputEvent::Kind::MouseMove;
        event.X = x;
        event.Y = y;
        Inject(event);
    }
    // A left click on the middle of a form's child, then the pointer goes
    // to a corner so no button shows its hover look.
    void Click(GForm* form, int32 id)
    {
        ASSERT_NE(form, nullptr);
        GWidget* child = form->GetChild(id);
        const int x = form->GetX() + child->GetX() + child->GetWidth() / 2;
        const int y = form->GetY() + child->GetY() + child->GetHeight() / 2;
        MoveTo(x, y);
        GInputEvent event;
        event.Type = GInputEvent::Kind::ButtonDown;
        event.X = x;
        event.Y = y;
        Inject(event);
        event.Type = GInputEvent::Kind::ButtonUp;
        Inject(event);
        MoveTo(2, 2);
    }

    // Draws the window, saves it as build/pictures/frontend_<name>.tga and
    // loads it back.
    void Shoot(const char* name)
    {
        // The main window's frame: the menu movie moves on, then the window
        // draws.
        if (Desktop->MainMenu != nullptr)
            Desktop->MainMenu->RestartMovie();
        Toolkit->Window.Draw();
        std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
        const std::string file = std::string(TESS_BINARY_DIR "/pictures/frontend_") + name + ".tga";
        Toolkit->Window.GetRenderTarget()->FrontBufferScreenshot(file.c_str(), false, 0, 0);
        ASSERT_TRUE(Shot.LoadTGA(file.c_str(), "FrontEndGLTest"));
        ASSERT_EQ(Shot.Width, 1024);
        ASSERT_EQ(Shot.Height, 768);
    }

    // Most of a button's left part (its caption is centred) in the colour.
    bool ButtonLooks(GForm* form, int32 id, uint32 rgb)
    {
        GWidget* button = form->GetChild(id);
        const int x = form->GetX() + button->GetX(), y = form->GetY() + button->GetY();
        const int count = CountNear(Shot, x + 3, y + 4, x + 24, y + button->GetHeight() - 4, rgb, 8);
        return count > 21 * (button->GetHeight() - 8) * 8 / 10;
    }
    // Pixels of the selection colour on a list's first line.
    int SelectedLine(GForm* form, int32 id)
    {
        GListBox* list = form->GetControl<GListBox>(id);
        const int x = form->GetX() + list->GetX() + 8;
        const int y = form->GetY() + list->GetY() + GGenericListBox::Margin;
        return CountNear(Shot, x, y, x + 200, y + list->GetLineHeight(), kSelection, 8);
    }

    std::unique_ptr<GToolkitGL> Toolkit;
    GNavigator* Desktop = nullptr;
    GImage Shot;
};
} // namespace

TEST_F(FrontEndGLTest, ClickThroughFromTheFirstRunToTheProfilesAndBack)
{
    std::string failure;
    ASSERT_NE(Platform::CreateGLGraphics(&failure), nullptr) << "no OpenGL 4.5 context: " << failure;
    Toolkit = std::make_unique<GToolkitGL>();
    GLocalizer::Get().LoadCommon("locales/common.loc");
    GSettings& settings = GetSettings();
    settings.Profiles.Clear(0);
    settings.CurrentProfile = GWideString();

    auto* desktop = Desktop = new GNavigator();
    desktop->SetRect(0, 0, 1024, 768);
    Toolkit->Window.InsertChild(desktop);
    desktop->Create();
    desktop->OpenMainMenu();

    // 1. The first run: the new-player form over the main menu, offering
    // the user's name.
    ASSERT_NE(desktop->AddUser, nullptr);
    Shoot("1_new_player");
    EXPECT_TRUE(ButtonLooks(desktop->AddUser, GAddUserForm::ButtonCreate, kButton));
    EXPECT_TRUE(ButtonLooks(desktop->MainMenu, 0, kButton));
    GInputEvent enter;
    enter.Type = GInputEvent::Kind::KeyDown;
    enter.ScanCode = 0x1C;
    Inject(enter);
    ASSERT_EQ(desktop->AddUser, nullptr);
    ASSERT_EQ(settings.Profiles.GetCount(), 1);

    // 2. The main menu alone, every choice in the plain look.
    Shoot("2_main_menu");
    for (int32 id = 0; id < 8; ++id)
        EXPECT_TRUE(ButtonLooks(desktop->MainMenu, id, kButton)) << id;

    // 3. Start: the start menu opens and the choice stays down.
    Click(desktop->MainMenu, 0);
    ASSERT_NE(dynamic_cast<GStartMenuForm*>(desktop->SubMenu), nullptr);
    Shoot("3_start_menu");
    EXPECT_TRUE(ButtonLooks(desktop->MainMenu, 0, kButtonDown));
    for (int32 id = 0; id < 3; ++id)
        EXPECT_TRUE(ButtonLooks(desktop->SubMenu, id, kButton)) << id;

    // 4. Scenario: the map list with its first map selected.
    Click(desktop->SubMenu, 1);
    ASSERT_NE(dynamic_cast<GScenarioForm*>(desktop->Content), nullptr);
    Shoot("4_scenario");
    EXPECT_TRUE(ButtonLooks(desktop->SubMenu, 1, kButtonDown));
    EXPECT_GT(SelectedLine(desktop->Content, GScenarioForm::ListMaps), 200 * 10);
    EXPECT_TRUE(ButtonLooks(desktop->Content, GScenarioForm::ButtonStart, kButton));
    const int listX = desktop->Content->GetX() + 40, listY = desktop->Content->GetY() + 80;

    // 5. Options: the menu opens its first page at once; the scenario
    // choice has gone.
    Click(desktop->MainMenu, 4);
    ASSERT_NE(dynamic_cast<GOptionsMenuForm*>(desktop->SubMenu), nullptr);
    EXPECT_NE(std::find(desktop->Codes.begin(), desktop->Codes.end(), Cmd::OpenGameOptions), desktop->Codes.end());
    Shoot("5_options_menu");
    EXPECT_TRUE(ButtonLooks(desktop->SubMenu, 0, kButtonDown));
    for (int32 id = 1; id < 4; ++id)
        EXPECT_TRUE(ButtonLooks(desktop->SubMenu, id, kButton)) << id;
    EXPECT_EQ(CountNear(Shot, listX, listY, listX + 200, listY + 20, kSelection, 8), 0);

    // 6. Players: the one profile listed and selected.
    Click(desktop->MainMenu, 7);
    ASSERT_NE(dynamic_cast<GProfileForm*>(desktop->Content), nullptr);
    Shoot("6_profiles");
    EXPECT_EQ(desktop->SubMenu, nullptr);
    EXPECT_GT(SelectedLine(desktop->Content, GProfileForm::ListNames), 200 * 10);
    EXPECT_TRUE(ButtonLooks(desktop->Content, GProfileForm::ButtonSelect, kButton));
    EXPECT_TRUE(ButtonLooks(desktop->MainMenu, 7, kButtonDown));

    // 7. Play as that profile: back to a new main menu, nothing chosen.
    Click(desktop->Content, GProfileForm::ButtonSelect);
    EXPECT_EQ(desktop->Content, nullptr);
    Shoot("7_main_menu_again");
    for (int32 id = 0; id < 8; ++id)
        EXPECT_TRUE(ButtonLooks(desktop->MainMenu, id, kButton)) << id;
    EXPECT_EQ(CountNear(Shot, 14, 52, 40, 76, kButton, 8), 0);
}
