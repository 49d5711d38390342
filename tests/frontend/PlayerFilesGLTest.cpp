// The player's own files as the main window meets them, with keys and
// clicks injected through the window system: damaged files told in the
// game's words before the first-run form, a home folder where no profile
// can be written, and deleting the current profile. Pictures under
// build/pictures/player_files_<name>.tga.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "frontend/MenuForms.h"
#include "frontend/ProfileForms.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/ShellGLFixture.h"
#include "gui/EditBox.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/MessageBox.h"
#include "gui/TextBox.h"

namespace
{
constexpr int kEnter = 0x1C;
constexpr int kEscape = 0x01;

class PlayerFilesGLTest : public GShellTextsGLFixture
{
protected:
    std::string Home(const char* name) { return Dir.Path() + "/" + name; }
    void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // The whole text of a message box, its wrapped lines joined by spaces.
    std::string BoxText(GMessageBox* box)
    {
        std::string text;
        for (GWidget* child = box->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            if (auto* lines = dynamic_cast<GTextBox*>(child))
                for (int32 i = 0; i < lines->GetItemCount(); ++i)
                    text += Narrow(lines->GetLine(i).Text) + " ";
        return text;
    }
    void Type(const std::string& text)
    {
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::Text;
        event.Text = text;
        Inject(event);
    }
    void Shoot(const char* name) { GShellGLFixture::Shoot((std::string("player_files_") + name).c_str(), Shot); }
    // The box's middle differs from the menu's corner: it is drawn.
    bool Drawn(GWidget* form)
    {
        // The form's place in the window's reference units, then in pixels.
        int x = form->GetWidth() / 2, y = 12;
        for (GWidget* w = form; w != nullptr && w != Shell; w = w->GetParent())
        {
            x += w->GetX();
            y += w->GetY();
        }
        int refW = 0, refH = 0, width = 0, height = 0;
        Shell->GetReferenceSize(refW, refH);
        Shell->GetClientSize(width, height);
        return At(Shot, x * width / refW, y * height / refH) != At(Shot, 4, 4);
    }

    GImage Shot;
};

TEST_F(PlayerFilesGLTest, DamagedFilesAreToldBeforeTheFirstRunFormAndTheirNameIsNotOffered)
{
    // The user's own profile is the damaged one.
    const GWideString user = GSettings::GetDefaultPlayerName();
    const GWideString name(user.CStr(), user.GetLength() < 15 ? user.GetLength() : 15u);
    const std::string escaped = EscapeProfileName(name).CStr();
    const std::string profile = Home("Profiles") + "/" + escaped + "/" + escaped + ".pfs";
    GSuperWindow& shell = Start(1024, 768, [&] {
        Write(Home("settings.ini"), "{\n\twstring CurrentProfile = \"Ann\n");
        Write(Home("settings.ini.old"), "an earlier copy");
        Write(profile, "{ not a profile");
    });
    shell.OpenMainMenu();

    // A notice a file names it and what was kept; the first-run form
    // waits behind them.
    const struct
    {
        std::string File, Kept, Picture;
    } notices[] = {{Home("settings.ini"), Home("settings.ini.old.1"), "settings_notice"},
                   {profile, "kept as it is", "profile_notice"}};
    for (const auto& notice : notices)
    {
        SCOPED_TRACE(notice.Picture);
        GMessageBox* box = shell.GetMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(shell.GetModalForm(), box);
        EXPECT_EQ(shell.GetAddUserForm(), nullptr);
        const std::string text = BoxText(box);
        for (const std::string& part : {notice.File, notice.Kept, std::string("could not be read")})
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        Shoot(notice.Picture.c_str());
        EXPECT_TRUE(Drawn(box));
        PressKey(kEnter);
    }
    EXPECT_EQ(shell.GetMessageBox(), nullptr);
    // The earlier kept copy is still there.
    std::ifstream earlier(Home("settings.ini.old"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier copy");

    GAddUserForm* form = shell.GetAddUserForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsFirstRun());
    EXPECT_FALSE(form->GetChild(GAddUserForm::ButtonCancel)->IsEnabled());
    // The damaged profile's name is not offered; typed, it is refused with
    // the reason.
    EXPECT_EQ(Narrow(GWideString(form->GetControl<GEditBox>(GAddUserForm::EditName)->GetText())), "");
    Type(Narrow(name));
    PressKey(kEnter);
    ASSERT_EQ(shell.GetAddUserForm(), form);
    const std::string refusal = Narrow(form->GetRefusal());
    EXPECT_NE(refusal.find(profile), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("cannot be read"), std::string::npos) << refusal;
    Shoot("refused_name");
    // Another name makes the first player.
    Type("2");
    PressKey(kEnter);
    EXPECT_EQ(shell.GetAddUserForm(), nullptr);
    EXPECT_EQ(GetSettings().Profiles.GetCount(), 1);
}

TEST_F(PlayerFilesGLTest, AHomeWhereNoProfileCanBeWrittenStillLetsThePlayerQuit)
{
    // A file stands where the profiles folder belongs.
    GSuperWindow& shell = Start(1024, 768, [&] { Write(Home("Profiles"), "not a folder"); });
    shell.OpenMainMenu();
    GMessageBox* box = shell.GetMessageBox();
    ASSERT_NE(box, nullptr);
    const std::string text = BoxText(box);
    EXPECT_NE(text.find(Home("Profiles")), std::string::npos) << text;
    EXPECT_NE(text.find("is a file, not a folder"), std::string::npos) << text;
    Shoot("home_not_writable");
    EXPECT_TRUE(Drawn(box));
    PressKey(kEnter);

    GAddUserForm* form = shell.GetAddUserForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->GetChild(GAddUserForm::ButtonCancel)->IsEnabled());
    EXPECT_NE(Narrow(form->GetRefusal()).find("No player can be saved"), std::string::npos);
    // Creating fails and keeps the form; Cancel leaves it, Quit ends the run.
    PressKey(kEnter);
    EXPECT_EQ(shell.GetAddUserForm(), form);
    Click(form, GAddUserForm::ButtonCancel);
    EXPECT_EQ(shell.GetAddUserForm(), nullptr);
    ASSERT_NE(shell.GetMainMenu(), nullptr);
    Click(shell.GetMainMenu(), 6);
    EXPECT_EQ(shell.GetHandle(), nullptr);
}

TEST_F(PlayerFilesGLTest, DeletingTheCurrentProfileAsksFirstThenLeavesNoneCurrent)
{
    GSuperWindow& shell = Start(1024, 768);
    ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Ann")));
    ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Bob")));
    shell.OpenMainMenu();
    Click(shell.GetMainMenu(), 7);
    auto* profiles = dynamic_cast<GProfileForm*>(shell.GetContentForm());
    ASSERT_NE(profiles, nullptr);
    auto* list = profiles->GetControl<GListBox>(GProfileForm::ListNames);
    ASSERT_EQ(Narrow(GWideString(list->GetItemText(list->GetSelection()))), "Bob");

    // Delete asks; No (Escape) keeps everything.
    Click(profiles, GProfileForm::ButtonDelete);
    GMessageBox* question = profiles->GetDeleteQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->GetType(), GMessageBox::TypeYesNo);
    EXPECT_NE(BoxText(question).find("'Bob'"), std::string::npos) << BoxText(question);
    Shoot("delete_question");
    EXPECT_TRUE(Drawn(question));
    // Centred in the menu area, as every message box is.
    EXPECT_EQ(profiles->GetX() + question->GetX(), (1024 - question->GetWidth()) / 2);
    EXPECT_EQ(profiles->GetY() + question->GetY(), (768 - question->GetHeight()) / 2);
    PressKey(kEscape);
    EXPECT_EQ(profiles->GetDeleteQuestion(), nullptr);
    EXPECT_EQ(GetSettings().Profiles.GetCount(), 2);
    EXPECT_EQ(Narrow(GetSettings().GetCurrentProfileName()), "Bob");

    // Yes (Enter) deletes the current profile: none is current, in the
    // settings file too, and the first-run form opens.
    Click(profiles, GProfileForm::ButtonDelete);
    PressKey(kEnter);
    EXPECT_EQ(GetSettings().Profiles.GetCount(), 1);
    EXPECT_EQ(GetSettings().GetCurrentProfileName().GetLength(), 0u);
    EXPECT_FALSE(std::filesystem::exists(Home("Profiles/Bob")));
    EXPECT_EQ(shell.GetContentForm(), nullptr);
    ASSERT_NE(shell.GetAddUserForm(), nullptr);
    EXPECT_TRUE(shell.GetAddUserForm()->IsFirstRun());
    std::ifstream file(Home("settings.ini"));
    const std::string settings((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(settings.find("wstring CurrentProfile = \"\";"), std::string::npos) << settings;
    // Frames and a later save run without a deleted profile behind them.
    shell.Draw();
    EXPECT_FALSE(GetSettings().SaveCurrentProfile());
    auto* edit = shell.GetAddUserForm()->GetControl<GEditBox>(GAddUserForm::EditName);
    edit->SetText(u"");
    Type("Cy");
    PressKey(kEnter);
    EXPECT_EQ(shell.GetAddUserForm(), nullptr);
    EXPECT_EQ(Narrow(GetSettings().GetCurrentProfileName()), "Cy");
}

// The form that follows a deleted current profile while another remains is
// no trap: Cancel, Escape or the remaining profile's name each make that
// profile current and leave the form; the remaining name is not offered.
TEST_F(PlayerFilesGLTest, AfterTheCurrentProfileIsDeletedTheRemainingOneCanBeChosen)
{
    enum class Leave { Cancel, Escape, RemainingName };
    for (const Leave way : {Leave::Cancel, Leave::Escape, Leave::RemainingName})
    {
        SCOPED_TRACE(int(way));
        GSuperWindow& shell = Start(1024, 768);
        const GWideString remaining = GSettings::GetDefaultPlayerName();
        ASSERT_TRUE(GetSettings().CreateProfile(remaining));
        ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Zed")));
        ASSERT_TRUE(GetSettings().SelectProfile(GWideString(u"Zed")));
        shell.OpenMainMenu();
        Click(shell.GetMainMenu(), 7);
        auto* profiles = dynamic_cast<GProfileForm*>(shell.GetContentForm());
        ASSERT_NE(profiles, nullptr);
        auto* list = profiles->GetControl<GListBox>(GProfileForm::ListNames);
        ASSERT_EQ(Narrow(GWideString(list->GetItemText(list->GetSelection()))), "Zed");
        Click(profiles, GProfileForm::ButtonDelete);
        PressKey(kEnter);
        GAddUserForm* form = shell.GetAddUserForm();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->GetChild(GAddUserForm::ButtonCancel)->IsEnabled());
        auto* edit = form->GetControl<GEditBox>(GAddUserForm::EditName);
        EXPECT_EQ(GWideString(edit->GetText()).GetLength(), 0u) << "the remaining profile's name offered";
        switch (way)
        {
        case Leave::Cancel:
            Click(form, GAddUserForm::ButtonCancel);
            break;
        case Leave::Escape:
            PressKey(kEscape);
            break;
        case Leave::RemainingName:
            Type(Narrow(remaining));
            PressKey(kEnter);
            break;
        }
        EXPECT_EQ(shell.GetAddUserForm(), nullptr);
        EXPECT_TRUE(GetSettings().GetCurrentProfileName() == remaining);
        EXPECT_EQ(GetSettings().Profiles.GetCount(), 1);
        ASSERT_NE(shell.GetMainMenu(), nullptr);
        // The next way starts from no profile in a new window.
        CloseShell();
        std::filesystem::remove_all(Home("Profiles"));
    }
}
} // namespace
