// The profile forms over the real settings object, with the profiles in the
// scratch home folder: the list and its buttons, deleting and selecting,
// the new-player form on the first run and later, and the refusals it
// explains.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/dstruct/Localizer.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/ProfileForms.h"
#include "frontend/Settings.h"
#include "gui/EditBox.h"
#include "gui/GuiTestSupport.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/MessageBox.h"
#include "support/FakeTimer.h"

namespace
{
using Lines = std::vector<std::string>;
using Platform::GInputEvent;

std::string ProfileFormsNarrow(const GWideString& text)
{
    std::string out;
    for (unsigned i = 0; i < text.GetLength(); ++i)
        out += text.CStr()[i] < 128 ? char(text.CStr()[i]) : '?';
    return out;
}

class ProfileFormsTest : public GWithGameTexts<GuiFormTest<>>
{
protected:
    void SetUp() override
    {
        GWithGameTexts::SetUp();
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
    }
    void DeleteWidgets() override
    {
        delete Profiles;
        Profiles = nullptr;
        if (AddUser != nullptr && Window->GetModalForm() == AddUser)
            AddUser->Close();
        delete AddUser;
        AddUser = nullptr;
    }

    void MakeDesktop()
    {
        MakeForm(1024, 768, 1024, 768);
        Owner->SetPosition(0, 0);
    }
    // Profiles on disk, the last one current.
    void MakeProfiles(const std::vector<const char16_t*>& names)
    {
        GSettings& settings = GetSettings();
        for (const char16_t* name : names)
            ASSERT_TRUE(settings.CreateProfile(GWideString(name))) << ProfileFormsNarrow(GWideString(name));
    }

    GProfileForm* OpenProfiles()
    {
        Profiles = new GProfileForm(Owner, nullptr);
        Window->RedrawDirty();
        return Profiles;
    }
    GAddUserForm* OpenAddUser(bool firstRun)
    {
        AddUser = new GAddUserForm(Owner, nullptr, firstRun);
        AddUser->Open(nullptr);
        Window->RedrawDirty();
        return AddUser;
    }

    GListBox* List() { return Profiles->GetControl<GListBox>(GProfileForm::ListNames); }
    Lines Names()
    {
        Lines out;
        for (int32 i = 0; i < List()->GetItemCount(); ++i)
            out.push_back(ProfileFormsNarrow(GWideString(List()->GetItemText(i))));
        return out;
    }
    bool Enabled(GForm* form, int32 id) { return form->GetChild(id)->IsEnabled(); }
    std::string Current() { return ProfileFormsNarrow(GetSettings().GetCurrentProfileName()); }
    bool Press(GForm* form, int32 id) { return form->OnCommand(form->GetChild(id), GCode("UB00"), 0); }

    void Type(const std::string& text)
    {
        GInputEvent event;
        event.Type = GInputEvent::Kind::Text;
        event.Text = text;
        Inject(event);
    }
    void Key(uint32 virtualKey) { Window->WindowProc(Platform::MsgKeyDown, virtualKey, int64(1)); }
    // Answers the open delete question with its keys (Enter yes, Escape
    // no); false when none is open.
    bool Answer(bool yes)
    {
        GMessageBox* box = Profiles->GetDeleteQuestion();
        if (box == nullptr)
            return false;
        box->OnKeyDown(yes ? Platform::VkReturn : Platform::VkEscape, 0);
        return true;
    }
    std::string Refusal()
    {
        return ProfileFormsNarrow(AddUser->GetControl<GLabel>(GAddUserForm::LabelRefusal)->GetText());
    }

    GProfileForm* Profiles = nullptr;
    GAddUserForm* AddUser = nullptr;
};
} // namespace

TEST_F(ProfileFormsTest, DeleteNeedsTwoProfilesAndASelection)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    MakeProfiles({u"Ann"});
    OpenProfiles();
    EXPECT_EQ(Profiles->GetX(), 11);
    EXPECT_EQ(Profiles->GetY(), 87);
    EXPECT_EQ(Names(), (Lines{"Ann"}));
    EXPECT_EQ(List()->GetSelection(), 0);
    EXPECT_FALSE(Enabled(Profiles, GProfileForm::ButtonDelete));
    EXPECT_TRUE(Enabled(Profiles, GProfileForm::ButtonSelect));
    // The last profile is never deleted, even when asked directly.
    EXPECT_TRUE(Press(Profiles, GProfileForm::ButtonDelete));
    EXPECT_EQ(Names(), (Lines{"Ann"}));
    EXPECT_EQ(PostedCommands(), (Lines{}));

    MakeProfiles({u"Bob"});
    Profiles->RefreshList();
    EXPECT_EQ(Names(), (Lines{"Ann", "Bob"}));
    // The current one (the newest) is selected.
    EXPECT_EQ(List()->GetSelection(), 1);
    EXPECT_TRUE(Enabled(Profiles, GProfileForm::ButtonDelete));
    List()->SetSelectionSilent(-1);
    Profiles->UpdateButtons();
    EXPECT_FALSE(Enabled(Profiles, GProfileForm::ButtonDelete));
    EXPECT_FALSE(Enabled(Profiles, GProfileForm::ButtonSelect));
}

TEST_F(ProfileFormsTest, DeleteAsksFirstAndADeletedCurrentProfileLeavesNoneCurrent)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    MakeProfiles({u"Ann", u"Bob", u"Cy"});
    GetSettings().SelectProfile(GWideString(u"Bob"));
    OpenProfiles();
    ASSERT_EQ(Names(), (Lines{"Ann", "Bob", "Cy"}));
    ASSERT_EQ(List()->GetSelection(), 1);
    // The question comes first; No keeps everything.
    EXPECT_TRUE(Press(Profiles, GProfileForm::ButtonDelete));
    ASSERT_NE(Profiles->GetDeleteQuestion(), nullptr);
    EXPECT_EQ(Window->GetModalForm(), Profiles->GetDeleteQuestion());
    EXPECT_TRUE(Answer(false));
    EXPECT_EQ(Profiles->GetDeleteQuestion(), nullptr);
    EXPECT_EQ(Window->GetModalForm(), nullptr);
    EXPECT_EQ(PostedCommands(), (Lines{}));
    EXPECT_EQ(Names(), (Lines{"Ann", "Bob", "Cy"}));
    // Yes on the current one, in the middle: no profile is current and the
    // router is told so; the next name takes the selection.
    EXPECT_TRUE(Press(Profiles, GProfileForm::ButtonDelete));
    EXPECT_TRUE(Answer(true));
    EXPECT_EQ(PostedCommands(), (Lines{"CPP0 1"}));
    EXPECT_EQ(Names(), (Lines{"Ann", "Cy"}));
    EXPECT_EQ(List()->GetSelection(), 1);
    EXPECT_EQ(Current(), "");
    // The last line: the selection moves up to the one above.
    EXPECT_TRUE(Press(Profiles, GProfileForm::ButtonDelete));
    EXPECT_TRUE(Answer(true));
    EXPECT_EQ(PostedCommands(), (Lines{"CPP0 0"}));
    EXPECT_EQ(Names(), (Lines{"Ann"}));
    EXPECT_EQ(List()->GetSelection(), 0);
    EXPECT_FALSE(Enabled(Profiles, GProfileForm::ButtonDelete));
    // A profile that is not current goes without changing the current one.
    MakeProfiles({u"Dee"});
    GetSettings().SelectProfile(GWideString(u"Ann"));
    Profiles->RefreshList();
    List()->SetSelectionSilent(1);
    Commands();
    EXPECT_TRUE(Press(Profiles, GProfileForm::ButtonDelete));
    EXPECT_TRUE(Answer(true));
    EXPECT_EQ(Current(), "Ann");
    EXPECT_EQ(Names(), (Lines{"Ann"}));
}

TEST_F(ProfileFormsTest, SelectingPostsOnlyWhenAProfileBecameCurrent)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    MakeProfiles({u"Ann", u"Bob"});
    FakeTimer clock;
    clock.Counter.AdvanceMs(1000);
    OpenProfiles();
    // A double click on a line selects that profile at once.
    GListBox* list = List();
    const int y = Profiles->GetY() + list->GetY() + GGenericListBox::Margin + list->GetLineHeight() / 2;
    const int x = Profiles->GetX() + list->GetX() + 40;
    for (int press = 0; press < 2; ++press)
    {
        GuiTest::Click(x, y);
        clock.Counter.AdvanceMs(100);
    }
    EXPECT_EQ(Current(), "Ann");
    EXPECT_EQ(PostedCommands(), (Lines{"DPP0 0"}));
    // The other buttons post their codes; select without a selection does
    // nothing but is still the form's.
    EXPECT_TRUE(Press(Profiles, GProfileForm::ButtonNew));
    EXPECT_EQ(PostedCommands(), (Lines{"BPP0 0"}));
    List()->SetSelectionSilent(-1);
    EXPECT_TRUE(Press(Profiles, GProfileForm::ButtonSelect));
    EXPECT_EQ(PostedCommands(), (Lines{}));
}

TEST_F(ProfileFormsTest, FirstRunOffersTheUserNameAndEnterCreatesIt)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    OpenAddUser(true);
    EXPECT_EQ(Window->GetModalForm(), AddUser);
    EXPECT_FALSE(Enabled(AddUser, GAddUserForm::ButtonCancel));
    auto* edit = AddUser->GetControl<GEditBox>(GAddUserForm::EditName);
    GWideString offered = GSettings::GetDefaultPlayerName();
    if (offered.GetLength() > 15)
        offered = GWideString(offered.CStr(), 15);
    EXPECT_EQ(GWideString(edit->GetText()), offered);
    EXPECT_EQ(AddUser->GetFocusedChild(), edit);
    Key(Platform::VkReturn);
    EXPECT_EQ(PostedCommands(), (Lines{"BUA0 0"}));
    EXPECT_EQ(GetSettings().GetCurrentProfileName(), offered);
    EXPECT_EQ(Refusal(), "");
    AddUser->Close();
    EXPECT_EQ(Window->GetModalForm(), nullptr);
}

TEST_F(ProfileFormsTest, NamesAreCutAtFifteenCharactersAndRefusalsSayWhy)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeDesktop();
    MakeProfiles({u"Ann"});
    OpenAddUser(false);
    EXPECT_TRUE(Enabled(AddUser, GAddUserForm::ButtonCancel));
    auto* edit = AddUser->GetControl<GEditBox>(GAddUserForm::EditName);
    EXPECT_EQ(edit->GetLength(), 0);
    Type("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(ProfileFormsNarrow(GWideString(edit->GetText())), "ABCDEFGHIJKLMNO");

    // Refused names keep the form open and say why.
    struct Case
    {
        const char16_t* Name;
        const char* Key;
    } cases[] = {
        {u"", "KEY_Msg_NameEmpty"},
        {u"   ", "KEY_Msg_NameEmpty"},
        {u"Ann", "KEY_Msg_NameTaken"},
    };
    for (const Case& c : cases)
    {
        edit->SetText(c.Name);
        EXPECT_TRUE(Press(AddUser, GAddUserForm::ButtonCreate));
        EXPECT_EQ(PostedCommands(), (Lines{})) << c.Key;
        EXPECT_EQ(AddUser->GetRefusal(), GLocalizer::Get().Lookup(c.Key)) << c.Key;
        EXPECT_EQ(Window->GetModalForm(), AddUser);
    }
    // A name whose file is taken by a profile that cannot be read: the
    // settings' reason is shown, and the file is left alone.
    const std::string kept = GetSettings().GetProfilePath(GWideString(u"Kept")).CStr();
    std::filesystem::create_directories(std::filesystem::path(kept).parent_path());
    std::ofstream(kept) << "{ damaged";
    edit->SetText(u"Kept");
    EXPECT_TRUE(Press(AddUser, GAddUserForm::ButtonCreate));
    EXPECT_EQ(PostedCommands(), (Lines{}));
    EXPECT_FALSE(AddUser->GetRefusal().IsEmpty());
    EXPECT_EQ(AddUser->GetRefusal(), GetSettings().GetLastProfileError());
    EXPECT_EQ(ProfileFormsNarrow(GetSettings().GetCurrentProfileName()), "Ann");
    EXPECT_EQ(ReadWholeFile(kept), "{ damaged");

    // Keys other than Enter do nothing but are taken from the menu behind.
    EXPECT_TRUE(AddUser->OnKeyDown('A', 0x1E));
    EXPECT_EQ(PostedCommands(), (Lines{}));

    edit->SetText(u"Bea");
    EXPECT_TRUE(Press(AddUser, GAddUserForm::ButtonCreate));
    EXPECT_EQ(PostedCommands(), (Lines{"BUA0 0"}));
    EXPECT_EQ(Current(), "Bea");
    EXPECT_EQ(AddUser->GetRefusal(), GWideString());
    EXPECT_TRUE(Press(AddUser, GAddUserForm::ButtonCancel));
    EXPECT_EQ(PostedCommands(), (Lines{"CUA0 0"}));
}
