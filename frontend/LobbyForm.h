#pragma once
// GLobbyScreenForm: where LAN and internet players meet before a game: the
// players in the internet lobby (or the hosts found on the LAN), the games
// on offer with their kind, version and player count, the lobby chat, and
// the buttons that create a game, create a co-operative game, join the
// selected one or return to the player's own game. It is the multiplayer
// object's lobby listener and posts its choices to the main window.
//
// Internet play logs in from this form: the player types a user name and a
// password (the password box shows one '*' a character and keeps the text
// only until the login is handed to the multiplayer object, which wipes
// it). With no lobby server in the settings the form says the lobby is off
// and offers no login.

#include <string>
#include <vector>

#include "frontend/ScreenFactory.h"
#include "gui/EditBox.h"

class GMessageBox;
class GMultiColumnList;
class GWarningForm;

// An edit box that shows '*' for every character typed; the typed text
// lives only here and is wiped when taken or when the box goes.
class GLobbyPasswordBox : public GEditBox
{
public:
    // Room for the longest password from the start, so typing never
    // leaves a copy behind in a freed buffer.
    GLobbyPasswordBox() { Secret.reserve(kRoom); }
    ~GLobbyPasswordBox() override;
    bool OnChar(uint32 character) override;
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    // The typed text as UTF-8; the box is emptied and its copy wiped.
    std::string TakeSecret();
    int32 GetSecretLength() const { return int32(Secret.size()); }
    void Wipe();

private:
    static constexpr size_t kRoom = 64;
    std::u16string Secret;
};

class GLobbyScreenForm : public GLobbyForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/LobbyForm.form";
    static constexpr int32 kOwnVersion = GMultiplayer::kVersion;
    static constexpr uint32 kNoticeColour = 0xFFFFFF3Fu;
    static constexpr uint32 kOtherVersionColour = 0xFFCA4324u;
    static constexpr uint32 kPrivateChatColour = 0xFF20FF20u;
    static constexpr uint32 kServiceChatColour = 0xFFFFFF00u;
    enum : int32
    {
        IdGames = 0,
        IdUsers = 1,
        IdChat = 2,
        IdChatInput = 3,
        IdJoin = 4,
        IdCreate = 5,
        IdBackToGame = 10,
        IdCreateCoop = 12,
        IdNotice = 13,
        IdNameCaption = 20,
        IdName = 21,
        IdPasswordCaption = 22,
        IdPassword = 23, // the rectangle of the password box
        IdLogIn = 24,
    };
    enum : int32
    {
        PendingNone = 0,
        PendingCreate = 1,
        PendingCreateCoop = 2,
        PendingJoin = 3,
    };

    // One row of the game list, indexed by the row's data.
    struct GGameListData
    {
        GWideString Name;
        GWideString SecondText; // the host's name
        GWideString ThirdText;
        GBaseString<char> Key; // the address to join
        int32 MaxPlayers = 0;
        int32 FreePlaces = 0;
        int32 Id = 0; // the lobby's handle, 0 on a LAN
        int32 Version = 0;
        uint8 Coop = 0;
    };

    // internet: log in to the lobby server of the settings; pending: the
    // start-up action (PendingNone ...), address the start-up join's.
    GLobbyScreenForm(GWidget* parent, GMultiplayer& game, bool internet, int32 pending, const char* address);
    ~GLobbyScreenForm() override;

    // --- GLobbyForm ---
    void RefreshButtons() override;
    void SetBusy(bool busy) override;
    void FocusChat() override;
    bool PostPendingAction() override;
    GBaseString<char> GetSelectedAddress() override { return SelectedKey; }
    bool IsSelectedCoop() override;

    // --- GLobbyGUICallback ---
    void OnGamesChanged(const std::vector<GMServerInfo>& servers) override;
    void OnConnectResult(int32 state, int32 code) override;
    void OnListsChanged(const std::vector<GLobbyUser>& users, const std::vector<GLobbyGame>& games) override;
    void OnChatChanged(const std::deque<GChatLine>& lines) override;

    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;

    // Hands the typed name and password to the multiplayer object's login
    // and opens the connecting box; nothing without a name.
    void LogIn();
    // The index of the row record of the selected game; -1 when none.
    int32 FindSelectedGame() const;
    const std::vector<GGameListData>& GetGameRows() const { return Rows; }
    int32 GetSelectedId() const { return SelectedId; }
    int32 GetSelectedVersion() const { return SelectedVersion; }
    int32 GetPendingAction() const { return Pending; }
    bool IsInternet() const { return Internet; }
    bool IsLobbyOff() const { return LobbyOff; }
    GWarningForm* GetConnectingBox() const { return ConnectingBox; }
    GMessageBox* GetFailureBox() const { return FailureBox; }
    GLobbyPasswordBox& GetPasswordBox() { return Password; }

private:
    GMultiColumnList* Games();
    void ShowChild(int32 id, bool visible);
    void EnableChild(int32 id, bool enabled);
    void ShowLogin(bool visible);
    void AddNotice(const GWideString& text, uint32 colour);
    void AddGameRow(const GWideString& name, const GWideString& second, int32 maxPlayers, int32 players,
                    const GBaseString<char>& key, int32 id, bool coop, int32 version);
    void RestoreGameSelection();
    void TakeSelection();
    void ResetSelection();
    bool CanJoinSelected() const;
    void OpenConnectingBox();
    void CloseConnectingBox();

    GMultiplayer& Game;
    bool Internet;
    bool LobbyOff = false;
    GWarningForm* ConnectingBox = nullptr;
    GMessageBox* FailureBox = nullptr;
    bool Busy = false;
    int32 Pending;
    std::vector<GGameListData> Rows;
    GBaseString<char> SelectedKey;
    int32 SelectedVersion = kOwnVersion;
    int32 SelectedId = -1;
    GLobbyPasswordBox Password;
};
