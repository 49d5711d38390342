/*
 * Builds the forms shown over a running mission and turns their clicks and keys into commands for
 * the game view. Each constructor inserts the form into its holder and creates the controls from
 * the form file before it looks any of them up. The menus and the objectives form send commands
 * from themselves, while the hint and end-of-mission forms start at their parent. Those last two
 * also take the window's modal state, which has to be given back when they go.
 */
#include "frontend/InGameForms.h"
#include "frontend/FormChildren.h"

#include "core/dstruct/Localizer.h"
#include "frontend/MenuBackground.h"
#include "game/world/state/Campaign.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/Label.h"
#include "gui/SkinInfo.h"
#include "gui/TextBox.h"
#include "gui/Window.h"
#include "platform/Events.h"

namespace
{
constexpr uint32 kCursorColor = 0xFFFFFFFFu;

// A form file that lacks the control is accepted; there is then nothing to disable.
void DisableChild(GForm* form, int32 id)
{
    if (GWidget* child = form->FindChild(id))
        child->Enable(false);
}
} // namespace

void AddTextLines(GTextBox& box, const GWideString& text, uint32 colour)
{
    const GWChar* all = text.CStr();
    const int32 length = int32(text.GetLength());
    int32 start = 0;
    // The loop runs one step past the last character so that the end of the text closes the final
    // piece. "a\n\nb" gives "a", " " and "b", and an empty text still adds one blank line.
    for (int32 i = 0; i <= length; ++i)
    {
        // The length test comes first, so the end position is never compared as a character.
        if (i < length && all[i] != u'\n')
            continue;
        // An empty piece still takes its line.
        const GWideString piece =
            i > start ? GWideString(all + start, unsigned(i - start)) : GWideString(u" ");
        box.AddText(piece, colour);
        start = i + 1;
    }
}

// --- In-game menu ------------------------------------------------------------

GGameMenu::GGameMenu(GMenuBackground* background, GWidget* parent, int highlightId, bool multiplayer)
    : Background(background)
{
    background->InsertChild(this);
    background->Activate(true, false, parent, true);
    // The view regains the key focus when the menu closes.
    Create(kFormFile, parent != nullptr ? parent->GetForm() : nullptr);
    SetCursor(0, kCursorColor);
    if (multiplayer)
    {
        DisableChild(this, ButtonSave);
        DisableChild(this, ButtonLoad);
    }
    // An id that the form file does not contain leaves the highlight as it was.
    if (highlightId >= 0)
        if (GWidget* button = FindChild(highlightId))
            SetHighlightedButton(button);
}

GGameMenu::~GGameMenu()
{
    // Undoes the activation made in the constructor, so the background stays shown exactly as long
    // as the menu exists.
    if (Background != nullptr)
        Background->Activate(false, false, nullptr, true);
}

bool GGameMenu::OnKeyDown(uint32 virtualKey, int scanCode)
{
    if (virtualKey == Platform::VkEscape)
    {
        GWidget* back = FindChild(ButtonBack);
        // Escape works only as a shortcut for a visible back button. Without one the key is
        // reported as unhandled and no command goes out.
        if (back == nullptr || !back->IsVisible())
            return false;
        SendCommand(InGameCode::MenuBack, 0);
        return true;
    }
    return GGameMenuForm::OnKeyDown(virtualKey, scanCode);
}

bool GGameMenu::OnCommand(GWidget* sender, uint32 code, uint32)
{
    // Back is handled here with the same call that Escape uses. The other buttons go through
    // kCodes, whose length must match the 5 passed below.
    if (code == ButtonCode::Click && ChildId(this, sender) == ButtonBack)
    {
        SendCommand(InGameCode::MenuBack, 0);
        return true;
    }
    return PostButtonCode(sender, code, kCodes, 5);
}

// --- Abort menu --------------------------------------------------------------

GAbortMenu::GAbortMenu(GMenuBackground* background, GWidget* parent, bool multiplayer)
{
    // Unlike GGameMenu, this form does not activate the background or hide it again; it only
    // places itself inside.
    background->InsertChild(this);
    CreateFromFile(11, 47, kFormFile, parent != nullptr ? parent->GetForm() : nullptr);
    SetCursor(0, kCursorColor);
    if (multiplayer)
        DisableChild(this, ButtonRestart);
}

bool GAbortMenu::OnKeyDown(uint32 virtualKey, int scanCode)
{
    if (virtualKey != Platform::VkEscape)
        return GForm::OnKeyDown(virtualKey, scanCode);
    // After the mission has ended only the end of the mission leads on.
    const GCampaign* campaign = GetCurrentCampaign();
    if (campaign != nullptr && campaign->MapState == GCampaign::MapRunning)
        SendCommand(InGameCode::AbortBack, 0);
    // Escape counts as handled even when no command was sent, so it does not travel on to another
    // handler.
    return true;
}

bool GAbortMenu::OnCommand(GWidget* sender, uint32 code, uint32)
{
    const int32 id = ChildId(this, sender);
    // The id is used directly as an index into kCodes, so it must lie in 0 to 3. ButtonQuit = 2,
    // for example, picks AbortQuit.
    if (code != ButtonCode::Click || id < 0 || id >= 4)
        return false;
    SendCommand(kCodes[id], 0);
    return true;
}

// --- Blame notice ------------------------------------------------------------

GBlameMessage::GBlameMessage(GWidget* holder, GWidget*)
{
    holder->InsertChild(this);
    // The parent argument is unused, and the form is created without an owner form.
    Create(kFormFile, nullptr);
    SetCursor(0, kCursorColor);
    GetControl<GLabel>(LabelTitle)->SetColor(kLabelColor);
}

// The three arrays run in parallel by slot and must each hold kSlots entries. Clearing the box
// first makes a repeated call replace the old names.
void GBlameMessage::SetBlamedPlayers(const bool flags[kSlots], const GWideString names[kSlots],
                                     const uint32 colours[kSlots])
{
    auto* box = GetControl<GTextBox>(TextNames);
    box->Clear();
    for (int slot = 0; slot < kSlots; ++slot)
        if (flags[slot])
            box->AddText(names[slot], colours[slot]);
}

// --- Hint dialog -------------------------------------------------------------

GHintDialog::GHintDialog(GWidget* holder, GWidget* parent, const GBaseString<char>& textKey)
{
    holder->InsertChild(this);
    Create(kFormFile, parent != nullptr ? parent->GetForm() : nullptr);
    SetCursor(0, kCursorColor);
    AddTextLines(*GetControl<GTextBox>(TextHint), GLocalizer::Get().LookupString(textKey),
                 GetSkin().NormalColor);
    if (GWindow* window = GetWindow())
        window->SetFormModal(this, false);
}

GHintDialog::~GHintDialog()
{
    // Checked first because another form may be modal by now, and its state must not be ended from
    // here.
    if (GWindow* window = GetWindow(); window != nullptr && window->GetModalForm() == this)
        window->UnsetFormModal(this);
}

bool GHintDialog::OnKeyDown(uint32 virtualKey, int)
{
    if (virtualKey == Platform::VkReturn && Parent != nullptr)
        Parent->NotifyParents(InGameCode::HintClose, 0);
    // Every key is swallowed, whether or not it closed the dialog, so none reaches the game while
    // the hint has the keys.
    return true;
}

bool GHintDialog::OnCommand(GWidget* sender, uint32 code, uint32)
{
    if (code == ButtonCode::Click && ChildId(this, sender) == ButtonClose && Parent != nullptr)
        Parent->NotifyParents(InGameCode::HintClose, 0);
    return true;
}

// --- Objectives form ---------------------------------------------------------

GObjectivesForm::GObjectivesForm(GWidget* parent, GForm* owner, bool players) : Players(players)
{
    parent->InsertChild(this);
    // The left edge lies 350 pixels in from the parent's right edge: a parent 1024 wide puts the
    // form at x = 674.
    CreateFromFile(parent->GetWidth() - kRightMargin, kTop, players ? kMultiFormFile : kFormFile, owner);
    SetCursor(0, kCursorColor);
    // Hands the key focus back to the parent once the form is created.
    parent->SetFocus();
}

bool GObjectivesForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    const int32 id = ChildId(this, sender);
    // The accepted ids are the four check boxes, 4 to 7. All of them send the same command with
    // parameter 0, so the receiver has to read the boxes to learn what changed.
    if (code != ButtonCode::Click || id < CheckFinished || id > CheckTeamChat)
        return false;
    SendCommand(InGameCode::ObjectivesOptions, 0);
    return true;
}

// With A in team 2, B without a team, C in team 2 and D without a team, the box shows A, C, blank,
// B, blank, D. A player whose team is outside 0 to 4 is not listed.
void GObjectivesForm::RefreshPlayerList(const GArray<GObjectivesPlayer>& players)
{
    auto* box = GetControl<GTextBox>(TextList);
    box->Clear();
    const int32 count = players.GetCount() < 8 ? players.GetCount() : 8;
    for (int32 team = 1; team <= 4; ++team)
    {
        bool any = false;
        for (int32 i = 0; i < count; ++i)
            if (players[i].TakesPart && players[i].Team == team)
            {
                box->AddText(players[i].Name, players[i].Colour);
                any = true;
            }
        if (any)
            box->AddText(GWideString(u" "), kSeparatorColor);
    }
    bool first = true;
    for (int32 i = 0; i < count; ++i)
        if (players[i].TakesPart && players[i].Team == 0)
        {
            // The separator goes before each entry except the first, so the list does not end in a
            // blank line.
            if (!first)
                box->AddText(GWideString(u" "), kSeparatorColor);
            box->AddText(players[i].Name, players[i].Colour);
            first = false;
        }
}

// --- End-of-mission message ------------------------------------------------

GEndMissionMessage::GEndMissionMessage(GMenuBackground* background, GWidget* parent, bool success,
                                       const GArray<GWideString>* messages)
    : Background(background)
{
    background->InsertChild(this);
    background->Activate(true, false, parent, false);
    int x = 0, y = 0, width = 0, height = 0;
    background->GetRect(x, y, width, height);
    // Half the background's size less fixed offsets: 800 by 600 gives x = 400 - 250 = 150 and y =
    // 300 - 140 = 160.
    CreateFromFile(width / 2 - 250, height / 2 - 140, kFormFile,
                   parent != nullptr ? parent->GetForm() : nullptr);
    SetCursor(0, kCursorColor);
    const uint32 colour = success ? kSuccessColor : kFailureColor;
    auto* verdict = GetControl<GLabel>(LabelVerdict);
    verdict->SetText(GLocalizer::Get().Lookup(success ? "KEY_GUI_Success" : "KEY_GUI_Failure").CStr());
    verdict->SetColor(colour);
    auto* box = GetControl<GTextBox>(TextMessages);
    // Null messages are allowed and leave only the verdict. Otherwise each message is followed by
    // a blank line, the last one included.
    if (messages != nullptr)
        for (const GWideString& message : *messages)
        {
            AddTextLines(*box, message, colour);
            box->AddText(GWideString(u" "), colour);
        }
    SetFocus();
    if (GWindow* window = GetWindow())
    {
        window->SetFormModal(this, true);
        // Remembers that the window was told about this form, so that Dismiss knows there is
        // something to release.
        Modal = true;
    }
}

bool GEndMissionMessage::OnKeyDown(uint32 virtualKey, int)
{
    if (virtualKey == Platform::VkReturn && Parent != nullptr)
        Parent->NotifyParents(InGameCode::EndMissionContinue, 0);
    return true;
}

bool GEndMissionMessage::OnCommand(GWidget* sender, uint32 code, uint32)
{
    if (code == ButtonCode::Click && ChildId(this, sender) == ButtonContinue && Parent != nullptr)
        Parent->NotifyParents(InGameCode::EndMissionContinue, 0);
    return true;
}

void GEndMissionMessage::Dismiss()
{
    if (Modal)
        if (GWindow* window = GetWindow())
        {
            // The form may still be waiting behind another modal form, so both places are checked
            // before it is released.
            if (window->GetModalForm() == this || window->GetLowModalForm() == this)
                window->UnsetFormModal(this);
        }
    // Cleared so that a second call leaves the window's modal state alone.
    Modal = false;
    if (Background != nullptr)
        Background->Activate(false, false, nullptr, true);
}
