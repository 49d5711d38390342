#include "frontend/ProfileForms.h"
#include "frontend/FormChildren.h"

#include "core/dstruct/Localizer.h"
#include "gui/Button.h"
#include "gui/GenericListBox.h"
#include "frontend/Settings.h"
#include "gui/EditBox.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/MessageBox.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"

namespace
{
constexpr uint32 kErrorColor = 0xFFFF3F3Fu;
constexpr const char* kDeleteHeaderKey = "KEY_Msg_DeleteProfileHeader";
constexpr const char* kDeleteQuestionKey = "KEY_Msg_DeleteProfile";

// Spaces at either end are not part of a name.
GWideString Trimmed(const GWideString& text)
{
    int first = 0, last = int(text.GetLength());
    const GWChar* chars = text.CStr();
    while (first < last && chars[first] == u' ')
        ++first;
    while (last > first && chars[last - 1] == u' ')
        --last;
    return GWideString(chars + first, unsigned(last - first));
}
} // namespace

GProfileForm::GProfileForm(GWidget* parent, GForm* owner)
{
    parent->InsertChild(this);
    CreateFromFile(11, 87, kFormFile, owner);
    RefreshList();
    GSettings& settings = GetSettings();
    settings.SaveProfile(settings.GetCurrentProfileName());
}

GListBox* GProfileForm::List() { return GetControl<GListBox>(ListNames); }

void GProfileForm::RefreshList()
{
    GSettings& settings = GetSettings();
    settings.LoadProfiles();
    GListBox* list = List();
    list->Clear();
    for (const GPlayerProfile& profile : settings.Profiles)
        list->AddItem(profile.PlayerName.CStr(), "", GetSkin().NormalColor, 0);
    list->SetSelectionSilent(settings.FindProfile(settings.GetCurrentProfileName()));
    UpdateButtons();
}

void GProfileForm::UpdateButtons()
{
    GListBox* list = List();
    const int32 count = list->GetItemCount();
    const int32 selection = list->GetSelection();
    const bool valid = selection >= 0 && selection < count;
    GetChild(ButtonDelete)->Enable(count >= 2 && valid);
    GetChild(ButtonSelect)->Enable(valid);
}

bool GProfileForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    const int32 id = ChildId(this, sender);
    if (code == ButtonCode::Click && id == 0)
    {
        SendCommand(Cmd::ProfileSelected, 0);
        return true;
    }
    if (code == ButtonCode::Click && id == ButtonNew)
    {
        SendCommand(Cmd::ProfileNew, 0);
        return true;
    }
    if (DeleteQuestion != nullptr && sender == DeleteQuestion)
    {
        // The box has closed itself; it goes before the list changes.
        CloseDeleteQuestion();
        if (code == GMessageBox::ResultYes)
            DeleteSelected();
        return true;
    }
    if (code == ButtonCode::Click && id == ButtonDelete)
    {
        AskDelete();
        return true;
    }
    if ((code == ButtonCode::Click && id == ButtonSelect) || (code == ListCode::DoubleClick && id == ListNames))
    {
        SelectSelected();
        return true;
    }
    // A new selection in the list changes what the buttons may do.
    if (id == ListNames)
        UpdateButtons();
    return false;
}

void GProfileForm::AskDelete()
{
    GListBox* list = List();
    const int32 selection = list->GetSelection();
    if (selection < 0 || selection >= list->GetItemCount() || list->GetItemCount() < 2 || DeleteQuestion != nullptr)
        return;
    const GLocalizer& localizer = GLocalizer::Get();
    const GWideString name(list->GetItemText(selection));
    DeleteQuestion = new GMessageBox();
    InsertChild(DeleteQuestion);
    DeleteQuestion->Create(localizer.Lookup(kDeleteHeaderKey).CStr(),
                           GLocalizer::Fill(localizer.Lookup(kDeleteQuestionKey), name).CStr(),
                           GMessageBox::TypeYesNo, true);
    // The box centres itself in the menu area; as this form's child (its
    // answer comes here) it is placed against the form's own corner.
    DeleteQuestion->SetPosition(DeleteQuestion->GetX() - GetX(), DeleteQuestion->GetY() - GetY());
    DeleteQuestion->Open(this);
}

void GProfileForm::CloseDeleteQuestion()
{
    GMessageBox* box = DeleteQuestion;
    DeleteQuestion = nullptr;
    delete box;
}

void GProfileForm::DeleteSelected()
{
    GListBox* list = List();
    int32 selection = list->GetSelection();
    if (selection >= 0 && selection < list->GetItemCount())
    {
        GSettings& settings = GetSettings();
        const GWideString name(list->GetItemText(selection));
        const bool current = name == settings.GetCurrentProfileName();
        const bool deleted = settings.DeleteProfile(name);
        // A folder that could not be removed still takes the profile away:
        // the list shows what is on disk.
        if (deleted || settings.FindProfile(name) < 0)
        {
            if (deleted)
            {
                list->RemoveItem(selection);
                if (selection >= list->GetItemCount())
                    --selection;
                list->SetSelectionSilent(selection);
            }
            else
                RefreshList();
            // The buttons first: the router may delete the form on the code.
            UpdateButtons();
            SendCommand(Cmd::ProfileDeleted, current ? 1 : 0);
            return;
        }
    }
    UpdateButtons();
}

void GProfileForm::SelectSelected()
{
    GListBox* list = List();
    const int32 selection = list->GetSelection();
    if (selection < 0 || selection >= list->GetItemCount())
        return;
    if (GetSettings().SelectProfile(GWideString(list->GetItemText(selection))))
        SendCommand(Cmd::ProfileDone, 0);
}

GAddUserForm::GAddUserForm(GWidget* parent, GForm* owner, bool firstRun) : FirstRun(firstRun)
{
    parent->InsertChild(this);
    CreateFromFile(11, 87, kFormFile, owner);
    // A first run cannot be cancelled, unless no profile can be written at
    // all: then the player must still be able to leave and quit.
    GWideString why;
    GSettings& settings = GetSettings();
    const bool writable = settings.CanWriteProfiles(why);
    const bool othersRemain = FirstRun && settings.LoadProfiles() > 0;
    Cancellable = !FirstRun || !writable || othersRemain;
    GetChild(ButtonCancel)->Enable(Cancellable);
    auto* edit = GetControl<GEditBox>(EditName);
    edit->SetMaxLength(kMaxNameLength);
    if (FirstRun)
    {
        const GWideString name = GSettings::GetDefaultPlayerName();
        const unsigned length = name.GetLength() < unsigned(kMaxNameLength) ? name.GetLength() : unsigned(kMaxNameLength);
        const GWideString offered(name.CStr(), length);
        // The name of a damaged or existing profile is taken: it is never
        // offered.
        if (!settings.IsDamagedProfile(offered) && settings.FindProfile(offered) < 0)
            edit->SetText(offered.CStr());
    }
    auto* refusal = GetControl<GLabel>(LabelRefusal);
    refusal->SetColor(kErrorColor);
    // The main window has told the player where and why at length.
    Refusal = writable ? GWideString() : GLocalizer::Get().Lookup("KEY_Msg_NoProfileSaved");
    refusal->SetText(Refusal.CStr());
    SetFocusedChild(edit);
    edit->SetFocus();
}

bool GAddUserForm::OnKeyDown(uint32 virtualKey, int)
{
    if (virtualKey == Platform::VkReturn && GetFocusedChild() == GetChild(EditName))
        CreateProfile();
    else if (virtualKey == Platform::VkEscape && Cancellable)
        SendCommand(Cmd::AddUserCancel, 0);
    return true;
}

bool GAddUserForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    const int32 id = ChildId(this, sender);
    if (code != ButtonCode::Click || id < 0 || id > ButtonCancel)
        return false;
    if (id == ButtonCreate)
        CreateProfile();
    else
        SendCommand(id == 0 ? Cmd::AddUserChanged : Cmd::AddUserCancel, 0);
    return true;
}

void GAddUserForm::Open(GForm* owner)
{
    GForm::Open(owner);
    if (GWindow* window = GetWindow())
        window->SetFormModal(this, false);
}

GAddUserForm::~GAddUserForm()
{
    if (GWindow* window = GetWindow(); window != nullptr && window->GetModalForm() == this)
        window->UnsetFormModal(this);
}

void GAddUserForm::Close()
{
    GForm::Close();
    if (GWindow* window = GetWindow(); window != nullptr && window->GetModalForm() == this)
        window->UnsetFormModal(this);
}

void GAddUserForm::CreateProfile()
{
    GSettings& settings = GetSettings();
    const GWideString name = Trimmed(GWideString(GetControl<GEditBox>(EditName)->GetText()));
    // The common refusals in the player's language; anything else the
    // settings refused for is said in their words.
    if (name.IsEmpty())
        return ShowRefusal(GLocalizer::Get().Lookup("KEY_Msg_NameEmpty"));
    settings.LoadProfiles();
    if (settings.FindProfile(name) >= 0)
    {
        // With no current profile, naming one that exists is choosing it.
        if (settings.GetCurrentProfileName().IsEmpty() && settings.SelectProfile(name))
        {
            ShowRefusal(GWideString());
            SendCommand(Cmd::AddUserDone, 0);
            return;
        }
        return ShowRefusal(GLocalizer::Get().Lookup("KEY_Msg_NameTaken"));
    }
    if (!settings.CreateProfile(name))
    {
        const GWideString& why = settings.GetLastProfileError();
        return ShowRefusal(why.IsEmpty() ? GLocalizer::Get().Lookup("KEY_Msg_ProfileNotSaved") : why);
    }
    ShowRefusal(GWideString());
    SendCommand(Cmd::AddUserDone, 0);
}

void GAddUserForm::ShowRefusal(const GWideString& text)
{
    Refusal = text;
    GetControl<GLabel>(LabelRefusal)->SetText(Refusal.CStr());
}
