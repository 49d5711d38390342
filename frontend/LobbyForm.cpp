/*
 * Runs the multiplayer lobby screen: the login, the lists of players and games, the chat and the
 * buttons that create or join a game. Both list callbacks refill Rows through AddGameRow, and each
 * visible game row carries its index into Rows, so sorting the list does not break the link. The
 * chosen game is remembered by key, id and version rather than by row, which lets
 * RestoreGameSelection find it again after a refill. That selection, Busy and the local slot's
 * flags decide which buttons work. Actions leave as commands through SendCommand, and the login
 * goes from the password box to the multiplayer object, whose answer comes back in
 * OnConnectResult.
 */
#include "frontend/LobbyForm.h"

#include <algorithm>
#include <cstdio>

#include "core/dstruct/Localizer.h"
#include "frontend/Commands.h"
#include "frontend/WarningForm.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/lobby/LobbyMessage.h"
#include "gui/Button.h"
#include "gui/ListBox.h"
#include "gui/MessageBox.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "gui/TextBox.h"
#include "platform/Datagram.h"
#include "platform/Events.h"

namespace LobbyFormDetail
{
constexpr int32 kLobbyFormKeyEnter = 13;
constexpr int32 kLobbyFormNameCharacters = int32(GLobbyClient::kMaxNameCharacters);
constexpr int32 kLobbyFormPasswordBytes = int32(GLobbyClient::kMaxPasswordBytes);

GWideString LobbyFormText(const char* key) { return GLocalizer::Get().Lookup(key); }

// Text from another machine, UTF-8, as the widgets' UTF-16.
GWideString LobbyFormWide(const std::string& utf8)
{
    std::u16string wide;
    for (const char* at = utf8.c_str(); *at != '\0'; at = gen::Utf8Next(at))
    {
        const uint32 point = gen::Utf8CodePoint(at);
        if (point >= 0x10000 && point <= 0x10FFFF)
        {
            // A code point above 0xFFFF needs two units. For U+1F600 the remainder is 0xF600: its
            // upper bits give 0xD83D and its lower ten 0xDE00. Values past 0x10FFFF fall through
            // to U+FFFD below.
            wide.push_back(char16_t(0xD800 + ((point - 0x10000) >> 10)));
            wide.push_back(char16_t(0xDC00 + ((point - 0x10000) & 0x3FF)));
        }
        else
            wide.push_back(char16_t(point <= 0xFFFF ? point : 0xFFFD));
    }
    return GWideString(wide.c_str());
}

// The format must take exactly two integers. Two numbers with a separator need at most 24 bytes
// with the terminator, so the buffer holds the formats used here.
GWideString LobbyFormFormat(const char* format, int32 a, int32 b)
{
    char text[32];
    std::snprintf(text, sizeof text, format, int(a), int(b));
    return GWideString(GBaseString<char>(text));
}

// Null counts as empty text, because a std::u16string must not be built from a null pointer.
std::string LobbyFormUtf8(const GWChar* text)
{
    return ChatUtf16ToUtf8(text != nullptr ? std::u16string(text) : std::u16string());
}
} // namespace LobbyFormDetail

// --- The password box --------------------------------------------------------------

GLobbyPasswordBox::~GLobbyPasswordBox() { Wipe(); }

// Every character is reported as handled, including those refused, so none travels on. Control
// characters and values beyond 16 bits are dropped, as Secret holds one unit for each star shown.
bool GLobbyPasswordBox::OnChar(uint32 character)
{
    if (character < 32 || character > 0xFFFF)
        return true;
    // The box shows a star where the character goes; the character itself
    // stays here. A password never exceeds what the login carries (counted
    // without making a copy of it; a surrogate counts as three bytes).
    auto bytesOf = [](char16_t unit) { return unit < 0x80 ? 1u : unit < 0x800 ? 2u : 3u; };
    // The new character is counted before those already held: "a", "é" and "€" together make 1 + 2
    // + 3 = 6. A surrogate pair counts as six although it encodes to four, so the estimate is
    // never below the real size.
    uint32 bytes = bytesOf(char16_t(character));
    for (char16_t unit : Secret)
        bytes += bytesOf(unit);
    if (bytes > uint32(LobbyFormDetail::kLobbyFormPasswordBytes))
        return true;
    // The caret is read before the base class handles the star, since that moves it; the character
    // belongs at the old place.
    const int32 caret = GetCaret();
    const int32 before = GetLength();
    GEditBox::OnChar('*');
    // The character is stored only if the box really grew by one star. A star the box refused must
    // not leave Secret longer than what is shown.
    if (GetLength() == before + 1)
        Secret.insert(size_t(caret), 1, char16_t(character));
    return true;
}

// The base class edits the stars, and the change in length shows whether a character went. Keys
// that only move the caret leave the length alone and so leave Secret alone.
bool GLobbyPasswordBox::OnKeyDown(uint32 virtualKey, int scanCode)
{
    const int32 caret = GetCaret();
    const int32 before = GetLength();
    const bool handled = GEditBox::OnKeyDown(virtualKey, scanCode);
    if (GetLength() < before && before == int32(Secret.size()))
    {
        // Backspace took the character before the caret, Delete the one at it.
        const size_t at = size_t(virtualKey == Platform::VkBack ? caret - 1 : caret);
        // A caret of 0 with Backspace would turn -1 into a huge index, which this test rejects.
        if (at < Secret.size())
        {
            Secret[at] = u'\0';
            Secret.erase(at, 1);
        }
    }
    return handled;
}

// Hands the password over as UTF-8 and empties the box, so a second call returns an empty string.
std::string GLobbyPasswordBox::TakeSecret()
{
    // Written into room reserved at once, so no partial copy is left in a
    // freed buffer; an unpaired surrogate becomes U+FFFD.
    std::string text;
    // One unit needs at most three bytes and a pair needs four, so this room is enough and the
    // string never moves while it is filled.
    text.reserve(4 * Secret.size() + 1);
    for (size_t i = 0; i < Secret.size(); ++i)
    {
        uint32 point = Secret[i];
        // The second half of a pair is consumed here by advancing i, so the loop does not meet it
        // again as an unpaired one.
        if (point >= 0xD800 && point < 0xDC00 && i + 1 < Secret.size() && Secret[i + 1] >= 0xDC00 && Secret[i + 1] < 0xE000)
            point = 0x10000 + ((point - 0xD800) << 10) + (Secret[++i] - 0xDC00u);
        else if (point >= 0xD800 && point < 0xE000)
            point = 0xFFFD;
        // The leading byte tells the length and each following byte carries six bits. U+20AC takes
        // the three-byte branch and becomes E2 82 AC.
        if (point < 0x80)
            text.push_back(char(point));
        else if (point < 0x800)
            text.push_back(char(0xC0 | (point >> 6))), text.push_back(char(0x80 | (point & 0x3F)));
        else if (point < 0x10000)
            text.push_back(char(0xE0 | (point >> 12))), text.push_back(char(0x80 | ((point >> 6) & 0x3F))),
                text.push_back(char(0x80 | (point & 0x3F)));
        else
            text.push_back(char(0xF0 | (point >> 18))), text.push_back(char(0x80 | ((point >> 12) & 0x3F))),
                text.push_back(char(0x80 | ((point >> 6) & 0x3F))), text.push_back(char(0x80 | (point & 0x3F)));
    }
    // This has to come after the loop, which still reads Secret.
    Wipe();
    return text;
}

// The characters are overwritten before the clear, because clearing only resets the length. Room
// is reserved ahead so that typing within it does not move the text and leave a copy in a freed
// buffer. The stars go as well, since OnKeyDown relies on both lengths being equal.
void GLobbyPasswordBox::Wipe()
{
    std::fill(Secret.begin(), Secret.end(), u'\0');
    Secret.clear();
    Secret.reserve(kRoom);
    SetText(u"");
}

// --- Construction ------------------------------------------------------------------

GLobbyScreenForm::GLobbyScreenForm(GWidget* parent, GMultiplayer& game, bool internet, int32 pending,
                                   const char* address)
    : Game(game), Internet(internet), Pending(pending)
{
    parent->InsertChild(this);
    // An address given at start-up becomes the selection at once, with this program's own version
    // assumed, so a pending join does not depend on the game list.
    SelectedKey = address != nullptr ? address : "";
    SelectedVersion = kOwnVersion;
    CreateFromFile(11, 87, kFormFile, nullptr);
    EnableChild(IdJoin, false);
    ShowChild(IdBackToGame, false);

    if (GLocalizer::Get().GetLanguage() == 0)
        AddNotice(LobbyFormDetail::LobbyFormText("KEY_MGUI_LobbyNotice"), kNoticeColour);

    // The password box takes the place the form file keeps for it.
    if (GWidget* place = FindChild(IdPassword))
    {
        // Only the rectangle is taken over. The form file's own widget stays as a child, and
        // ShowLogin keeps it hidden.
        int x = 0, y = 0, w = 0, h = 0;
        place->GetRect(x, y, w, h);
        InsertChild(&Password);
        Password.SetRect(x, y, w, h);
        Password.Create(GWidgetResources::GetFont(STD_FONT_SMALL), true, false);
        // This limit counts characters. The limit in bytes, which is stricter for text outside
        // ASCII, is kept by OnChar.
        Password.SetMaxLength(LobbyFormDetail::kLobbyFormPasswordBytes);
    }
    if (auto* name = dynamic_cast<GEditBox*>(FindChild(IdName)))
    {
        name->SetMaxLength(LobbyFormDetail::kLobbyFormNameCharacters);
        if (auto* multiplayer = dynamic_cast<GMultiplayerGame*>(&Game))
        {
            const std::u16string own = multiplayer->GetPlayerName();
            // The stored name may be longer than the lobby allows, so it is cut to the same limit
            // the box has for typing.
            name->SetText(own.substr(0, size_t(LobbyFormDetail::kLobbyFormNameCharacters)).c_str());
        }
    }

    auto* multiplayer = dynamic_cast<GMultiplayerGame*>(&Game);
    // The lobby counts as off only for an internet screen, either because the game object has no
    // lobby client or because that client is disabled. LogIn, FocusChat and SetBusy all test this
    // flag.
    LobbyOff = Internet && (multiplayer == nullptr || !multiplayer->GetLobbyClient().IsEnabled());
    ShowLogin(Internet && !LobbyOff);
    if (LobbyOff)
    {
        // Nothing to log in to: the player is told, and may only leave.
        AddNotice(LobbyFormDetail::LobbyFormText("KEY_MGUI_LobbyOff"), kOtherVersionColour);
        EnableChild(IdCreate, false);
        EnableChild(IdCreateCoop, false);
    }
    SetCursor(0, 0xFFFFFFFFu);
    Busy = false;
}

GLobbyScreenForm::~GLobbyScreenForm()
{
    CloseConnectingBox();
    if (FailureBox != nullptr)
    {
        delete FailureBox;
        FailureBox = nullptr;
    }
    Password.Wipe();
    // The password box is a member of this form and not a separate allocation, so it is taken out
    // of the child list before the base class is destroyed.
    if (Password.GetParent() == this)
        RemoveChild(&Password);
    // The multiplayer object may already be gone when the main window
    // deleted it first.
    if (GetRunningMultiplayer() == &Game)
        Game.SetLobbyListener(nullptr);
}

// --- Small helpers -----------------------------------------------------------------

GMultiColumnList* GLobbyScreenForm::Games() { return GetControl<GMultiColumnList>(IdGames); }

void GLobbyScreenForm::ShowChild(int32 id, bool visible)
{
    if (GWidget* child = FindChild(id))
        child->Show(visible);
}

void GLobbyScreenForm::EnableChild(int32 id, bool enabled)
{
    if (GWidget* child = FindChild(id))
        child->Enable(enabled);
}

void GLobbyScreenForm::ShowLogin(bool visible)
{
    for (int32 id : {IdNameCaption, IdName, IdPasswordCaption, IdLogIn})
        ShowChild(id, visible);
    // The form file's password widget stays hidden in both cases; only the box that replaced it is
    // switched.
    ShowChild(IdPassword, false);
    Password.Show(visible);
}

void GLobbyScreenForm::AddNotice(const GWideString& text, uint32 colour)
{
    if (auto* box = dynamic_cast<GTextBox*>(FindChild(IdNotice)))
        box->AddText(text, colour);
}

void GLobbyScreenForm::FocusChat()
{
    // The chat line is the default target. The name box replaces it only on an internet screen in
    // internet mode with the lobby on, and only while the login is still visible.
    GEditBox* input = dynamic_cast<GEditBox*>(FindChild(IdChatInput));
    // Before the login the name box takes the keys.
    if (Internet && !LobbyOff && Game.GetMode() == GMultiplayer::ModeInternet && FindChild(IdName) != nullptr &&
        FindChild(IdName)->IsVisible())
        input = dynamic_cast<GEditBox*>(FindChild(IdName));
    if (input != nullptr)
    {
        SetFocusedChild(input);
        input->SetFocus();
    }
}

// --- Login -------------------------------------------------------------------------

void GLobbyScreenForm::LogIn()
{
    auto* multiplayer = dynamic_cast<GMultiplayerGame*>(&Game);
    auto* nameBox = dynamic_cast<GEditBox*>(FindChild(IdName));
    // An open connecting box means a login is already under way, so a second click or Enter is
    // ignored.
    if (!Internet || LobbyOff || multiplayer == nullptr || nameBox == nullptr || ConnectingBox != nullptr)
        return;
    const std::string name = LobbyFormDetail::LobbyFormUtf8(nameBox->GetText());
    // Returning here leaves the password untouched, because TakeSecret below would empty the box.
    if (name.empty())
        return;
    std::string secret = Password.TakeSecret();
    multiplayer->ConnectLobby(name.c_str(), secret.c_str());
    // The local copy is overwritten as soon as ConnectLobby returns. After a failed login the
    // password has to be typed again.
    std::fill(secret.begin(), secret.end(), '\0');
    OpenConnectingBox();
}

void GLobbyScreenForm::OpenConnectingBox()
{
    ConnectingBox = new GWarningForm(LobbyFormDetail::LobbyFormText("KEY_MGUI_Connecting_MMServ").CStr(), this, 0, 0,
                                     false, false);
    // Centred once the box exists, as its size is needed: a box 300 wide on a form 800 wide goes
    // to x = 250.
    ConnectingBox->SetPosition((GetWidth() - ConnectingBox->GetWidth()) / 2, (GetHeight() - ConnectingBox->GetHeight()) / 2);
}

void GLobbyScreenForm::CloseConnectingBox()
{
    if (ConnectingBox == nullptr)
        return;
    // The modal state is ended before the box is deleted. The null pointer then tells LogIn and
    // PostPendingAction that no login is pending.
    ConnectingBox->EndModal();
    delete ConnectingBox;
    ConnectingBox = nullptr;
}

void GLobbyScreenForm::OnConnectResult(int32 state, int32 code)
{
    // A result counts only while the connecting box is up, so a repeated one does nothing. States
    // other than connected and failed leave the box open.
    if (ConnectingBox == nullptr)
        return;
    if (state == GMultiplayerGame::LobbyConnected)
    {
        CloseConnectingBox();
        ShowLogin(false);
        FocusChat();
        return;
    }
    if (state != GMultiplayerGame::LobbyFailed)
        return;
    CloseConnectingBox();
    // The failure and its reason, by the result's name.
    GWideString text = LobbyFormDetail::LobbyFormText("KEY_MGUI_ConnectFail_MMServ");
    // The result's name serves as a text key. Without one, only the general failure text is shown.
    const char* reason = GetLobbyConnectResultName(code);
    if (reason != nullptr && reason[0] != '\0')
        text = text + GWideString(u"\n") + LobbyFormDetail::LobbyFormText(reason);
    // The message box stays until its OK reaches OnCommand, which deletes it and leaves the lobby;
    // the destructor covers the case where that never happens.
    FailureBox = new GMessageBox();
    InsertChild(FailureBox);
    FailureBox->Create(LobbyFormDetail::LobbyFormText("AM_ERROR_NETWORK_FAILURE").CStr(), text.CStr(),
                       GMessageBox::TypeOk, true);
    FailureBox->Open(this);
}

// --- Lists -------------------------------------------------------------------------

void GLobbyScreenForm::AddGameRow(const GWideString& name, const GWideString& second, int32 maxPlayers,
                                  int32 players, const GBaseString<char>& key, int32 id, bool coop, int32 version)
{
    GGameListData row;
    row.Name = name;
    row.SecondText = second;
    row.Key = key;
    row.MaxPlayers = maxPlayers;
    row.FreePlaces = maxPlayers - players;
    row.Id = id;
    row.Version = version;
    row.Coop = coop ? 1 : 0;
    // Rows must grow before the list row is added, because the row's item data is the index of the
    // entry just pushed.
    Rows.push_back(row);

    GArray<GWideString> cells;
    cells.Add(name);
    cells.Add(second);
    cells.Add(LobbyFormDetail::LobbyFormText(coop ? "KEY_Coop" : "KEY_Coop_Normal"));
    // The version is one number with two decimals: 105 is shown as "1.05".
    cells.Add(LobbyFormDetail::LobbyFormFormat("%d.%02d", version / 100, version % 100));
    cells.Add(LobbyFormDetail::LobbyFormFormat("%d/%d", players, maxPlayers));
    // Games of another version are still listed, but in a different colour, and CanJoinSelected
    // refuses them.
    const bool own = version == kOwnVersion;
    Games()->AddRow(cells, uint64(Rows.size() - 1), "", own ? GetSkin().NormalColor : kOtherVersionColour, own);
}

void GLobbyScreenForm::OnListsChanged(const std::vector<GLobbyUser>& users, const std::vector<GLobbyGame>& games)
{
    auto* userList = GetControl<GListBox>(IdUsers);
    userList->Clear();
    for (const GLobbyUser& user : users)
    {
        const char* state = user.Status == 0 ? " [lobby]" : user.Status == 1 ? " [setup]" : " [playing]";
        userList->AddItem(LobbyFormDetail::LobbyFormWide(user.Name + state).CStr(), "", GetSkin().NormalColor, 0);
    }
    userList->Sort(0);

    Games()->Clear();
    // Rows and the visible list are always emptied together, since the list's item data would
    // otherwise point at the wrong entries.
    Rows.clear();
    for (const GLobbyGame& game : games)
        AddGameRow(LobbyFormDetail::LobbyFormWide(game.Name), LobbyFormDetail::LobbyFormWide(game.HostName),
                   int32(game.Places), int32(game.Players),
                   GBaseString<char>(Platform::FormatIpv4(game.Address).c_str()), int32(game.Handle), game.Kind == 'C',
                   int32(game.Version));
    // The sort comes before the selection is restored, because the restore picks a row by its
    // position. The buttons come last, as they depend on the selection.
    Games()->SortByColumn(0);
    RestoreGameSelection();
    RefreshButtons();
}

void GLobbyScreenForm::OnGamesChanged(const std::vector<GMServerInfo>& servers)
{
    auto* userList = GetControl<GListBox>(IdUsers);
    userList->Clear();
    Games()->Clear();
    Rows.clear();
    for (const GMServerInfo& server : servers)
    {
        userList->AddItem(server.PlayerName.CStr() != nullptr ? server.PlayerName.CStr() : u"", "", GetSkin().NormalColor, 0);
        // A server without a game name is a player who hosts nothing, so it appears among the
        // users only.
        if (server.GameName.IsEmpty())
            continue;
        // These games all get id 0, so the address alone tells them apart when the selection is
        // looked up.
        AddGameRow(server.GameName, server.PlayerName, server.Places, server.Players, server.Address, 0,
                   server.Coop != 0, server.Version);
    }
    userList->Sort(0);
    Games()->SortByColumn(0);
    RestoreGameSelection();
    RefreshButtons();
}

// Returns an index into Rows, not a list row, or -1 if the remembered game is gone. Key and id
// must both match, so two lobby games at the same address stay distinct.
int32 GLobbyScreenForm::FindSelectedGame() const
{
    for (size_t i = 0; i < Rows.size(); ++i)
        if (std::string(Rows[i].Key.CStr()) == SelectedKey.CStr() && Rows[i].Id == SelectedId)
            return int32(i);
    return -1;
}

void GLobbyScreenForm::ResetSelection()
{
    SelectedKey = "";
    SelectedVersion = kOwnVersion;
    SelectedId = -1;
}

void GLobbyScreenForm::TakeSelection()
{
    const int32 row = Games()->GetSelection();
    const uint64 index = row >= 0 ? Games()->GetItemData(row) : 0;
    // An absent selection and an index beyond Rows both end in an empty selection instead of a
    // read outside the vector.
    if (row < 0 || index >= Rows.size())
        return ResetSelection();
    SelectedKey = Rows[index].Key;
    SelectedVersion = Rows[index].Version;
    SelectedId = Rows[index].Id;
}

void GLobbyScreenForm::RestoreGameSelection()
{
    // A start-up join keeps its address whatever the lists show.
    if (Pending == PendingJoin)
        return;
    GMultiColumnList* list = Games();
    // The visible selection is dropped first. If the game is no longer listed nothing is selected
    // again, and TakeSelection at the end then clears the remembered one.
    list->SetSelectionSilent(-1);
    const int32 wanted = FindSelectedGame();
    // After sorting, the row number and the Rows index differ, so the row is found by its item
    // data.
    for (int32 row = 0; wanted >= 0 && row < list->GetItemCount(); ++row)
        if (list->GetItemData(row) == uint64(wanted))
            list->SetSelectionSilent(row);
    TakeSelection();
}

// The game must have this program's version, the local slot must have no flags set, and no action
// may be running.
bool GLobbyScreenForm::CanJoinSelected() const
{
    return !SelectedKey.IsEmpty() && SelectedVersion == kOwnVersion && Game.GetLocalSlotFlags() == 0 && !Busy;
}

bool GLobbyScreenForm::IsSelectedCoop()
{
    // A selection that is not in the lists, such as an address given at start-up, counts as not
    // cooperative.
    const int32 index = FindSelectedGame();
    return index >= 0 && Rows[size_t(index)].Coop != 0;
}

// --- Buttons -----------------------------------------------------------------------

void GLobbyScreenForm::RefreshButtons()
{
    // A local slot marked human means the player is already in a game, so the way back to it
    // replaces the create buttons and joining is barred.
    if ((Game.GetLocalSlotFlags() & GMultiplayer::kSlotHuman) != 0)
    {
        ShowChild(IdBackToGame, true);
        ShowChild(IdCreate, false);
        ShowChild(IdCreateCoop, false);
        EnableChild(IdJoin, false);
        return;
    }
    ShowChild(IdBackToGame, false);
    ShowChild(IdCreate, true);
    ShowChild(IdCreateCoop, true);
    EnableChild(IdJoin, !SelectedKey.IsEmpty() && SelectedVersion == kOwnVersion && !Busy);
}

// This changes only which buttons are enabled; which of them are visible is left to
// RefreshButtons. With the lobby off, the create buttons stay disabled even when the screen is not
// busy.
void GLobbyScreenForm::SetBusy(bool busy)
{
    Busy = busy;
    EnableChild(IdCreate, !Busy && !LobbyOff);
    EnableChild(IdCreateCoop, !Busy && !LobbyOff);
    EnableChild(IdJoin, CanJoinSelected());
}

// Returns true only when a command was sent, so a caller may try again until the login is through.
bool GLobbyScreenForm::PostPendingAction()
{
    // An internet start waits for the login.
    auto* multiplayer = dynamic_cast<GMultiplayerGame*>(&Game);
    if (Internet && (multiplayer == nullptr || multiplayer->GetLobbyConnectState() != GMultiplayerGame::LobbyConnected ||
                     ConnectingBox != nullptr))
        return false;
    uint32 code = 0;
    switch (Pending)
    {
    case PendingCreate: code = Cmd::LobbyCreateGame; break;
    case PendingCreateCoop: code = Cmd::LobbyCreateCoopGame; break;
    case PendingJoin: code = Cmd::LobbyPendingJoin; break;
    default: return false;
    }
    // Cleared before the command goes out, so the action is posted once even if its handling leads
    // back here. It also lets RestoreGameSelection follow the lists again after a pending join.
    Pending = PendingNone;
    SendCommand(code, 0);
    return true;
}

// --- Chat and input ----------------------------------------------------------------

void GLobbyScreenForm::OnChatChanged(const std::deque<GChatLine>& lines)
{
    auto* box = dynamic_cast<GTextBox*>(FindChild(IdChat));
    if (box == nullptr || lines.empty())
        return;
    // Only the newest line is appended, so this has to be called once for each line that arrives.
    const GChatLine& line = lines.back();
    const uint32 colour = line.Kind == 1 ? kPrivateChatColour : line.Kind == 3 ? kServiceChatColour : GetSkin().NormalColor;
    box->AddText(GWideString(line.Text.c_str()), colour);
    // Once there are more lines than fit, the view moves down by one with the new line instead of
    // jumping to the end, so a player who has scrolled up keeps roughly the same place.
    if (box->GetItemCount() > box->GetVisibleLines())
        box->SetTopIndex(box->GetTopIndex() + 1);
}

bool GLobbyScreenForm::OnKeyDown(uint32 virtualKey, int scanCode)
{
    if (virtualKey != uint32(LobbyFormDetail::kLobbyFormKeyEnter))
        return GLobbyForm::OnKeyDown(virtualKey, scanCode);
    // Enter in the login boxes logs in; elsewhere it sends the chat line.
    GWidget* focused = GetFocusedChild();
    if (focused != nullptr && (focused == &Password || focused == FindChild(IdName)))
    {
        LogIn();
        return true;
    }
    if (auto* input = dynamic_cast<GEditBox*>(FindChild(IdChatInput)))
    {
        // An empty line is not sent, yet Enter still counts as handled.
        if (input->GetLength() > 0)
            Game.SendChat(input->GetText(), true);
        input->SetText(u"");
    }
    return true;
}

bool GLobbyScreenForm::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    // This comes before any use of sender, which may belong to the box being deleted, and returns
    // without touching it.
    if (code == Cmd::MessageBoxOk && FailureBox != nullptr)
    {
        delete FailureBox;
        FailureBox = nullptr;
        SendCommand(Cmd::LobbyLeave, 0);
        return true;
    }
    if (sender == nullptr)
        return GLobbyForm::OnCommand(sender, code, parameter);
    // Identifiers are compared only for direct children. A widget deeper down may carry the same
    // number, so it gets -1.
    const int32 id = sender->GetParent() == this ? sender->GetIdentifier() : -1;
    if (code == ButtonCode::Click && sender->GetParent() == this)
    {
        switch (id)
        {
        case IdJoin: SendCommand(Cmd::LobbyJoin, 0); return true;
        case IdCreate: SendCommand(Cmd::LobbyCreateGame, 0); return true;
        case IdCreateCoop: SendCommand(Cmd::LobbyCreateCoopGame, 0); return true;
        case IdBackToGame: SendCommand(Cmd::LobbyBackToSettings, 0); return true;
        case IdLogIn: LogIn(); return true;
        default: return false;
        }
    }
    if (id == IdGames && code == ListCode::Selected)
    {
        TakeSelection();
        EnableChild(IdJoin, CanJoinSelected());
        // The selection is taken over here, but the command is still reported as not handled.
        return false;
    }
    if (id == IdGames && code == ListCode::DoubleClick)
    {
        GWidget* join = FindChild(IdJoin);
        // A double click follows the join button's state, so it cannot start a join that the
        // button would refuse.
        if (!SelectedKey.IsEmpty() && join != nullptr && join->IsEnabled())
            SendCommand(Cmd::LobbyJoin, 0);
        return true;
    }
    return GLobbyForm::OnCommand(sender, code, parameter);
}
