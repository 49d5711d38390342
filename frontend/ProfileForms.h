#pragma once
// The player profile forms. GProfileForm lists every profile and selects,
// deletes or asks for a new one; GAddUserForm takes a name and creates the
// profile, modal over the main menu. The profiles themselves belong to the
// settings (GSettings); these forms call its operations and report to the
// main window's router, which opens and closes them.
//
// A refused creation (an empty name, one already used, one the file system
// cannot hold, a file that cannot be written) keeps the form open and says
// why under the name field, instead of doing nothing.

#include "frontend/Commands.h"
#include "gui/Form.h"

class GEditBox;
class GLabel;
class GMessageBox;
class GListBox;

class GProfileForm : public GForm
{
public:
    enum : int32
    {
        ListNames = 0,
        ButtonNew = 1,
        ButtonDelete = 2,
        ButtonSelect = 3,
    };
    static constexpr const char* kFormFile = "menu/forms/ProfileSelect.form";

    // Lists the profiles, then saves the current options into the current
    // profile's file.
    GProfileForm(GWidget* parent, GForm* owner);

    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Delete needs two profiles and a selection; select needs a selection.
    virtual void UpdateButtons();
    // Reloads the profiles from disk and lists them, the current one
    // selected.
    virtual void RefreshList();
    // The Yes/No question Delete asks first; null when none is open.
    GMessageBox* GetDeleteQuestion() const { return DeleteQuestion; }

private:
    GListBox* List();
    void AskDelete();
    void CloseDeleteQuestion();
    // Posts "CPP0" with parameter 1 when the deleted profile was the
    // current one (then no profile is current).
    void DeleteSelected();
    void SelectSelected();

    GMessageBox* DeleteQuestion = nullptr;
};

class GAddUserForm : public GForm
{
public:
    enum : int32
    {
        EditName = 0,
        ButtonCreate = 1,
        ButtonCancel = 2,
        // The line that says why a name was refused.
        LabelRefusal = 3,
    };
    static constexpr int32 kMaxNameLength = 15;
    static constexpr const char* kFormFile = "menu/forms/AddUser.form";

    // firstRun: no profile is current; the form offers the system user's
    // name unless a profile has it. It cannot be cancelled unless other
    // profiles remain (the current one was deleted): then Cancel and
    // Escape choose the first of them, and a remaining profile's name
    // chooses that profile.
    GAddUserForm(GWidget* parent, GForm* owner, bool firstRun);
    // A form deleted while modal leaves the window's modal state (and its
    // shade) with it.
    ~GAddUserForm() override;

    // Enter creates the profile while the name field has the focus, Escape
    // cancels when Cancel may; every key is taken so none reaches the menu
    // behind the form.
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Opens the form as the window's modal form.
    void Open(GForm* owner) override;
    void Close() override;

    bool IsFirstRun() const { return FirstRun; }
    bool CanCancel() const { return Cancellable; }
    // The refusal shown, empty when none.
    const GWideString& GetRefusal() const { return Refusal; }

private:
    void CreateProfile();
    void ShowRefusal(const GWideString& text);

    bool FirstRun = false;
    bool Cancellable = true;
    GWideString Refusal;
};
