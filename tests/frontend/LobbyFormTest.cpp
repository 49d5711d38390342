// The lobby form: on a LAN with the hosts the multiplayer object found, and
// on the internet against our lobby server on 127.0.0.1 (login refused,
// login, the lists, chat both ways, a game announced and joined), with
// the lobby switched off, and the password box that shows only stars.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/MD5.h"
#include "core/dstruct/Localizer.h"
#include "core/startup/CoreProperties.h"
#include "frontend/Commands.h"
#include "frontend/CoopSettings.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/LobbyForm.h"
#include "frontend/WarningForm.h"
#include "game/network/LobbyServerProcess.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/NetworkTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/ListBox.h"
#include "gui/MessageBox.h"
#include "gui/MultiColumnList.h"
#include "gui/TextBox.h"
#include "platform/Events.h"

namespace
{
using LobbyFormLines = std::vector<std::string>;

// CStr may be null for a text, and the conversion then gets an empty string instead. That lets the
// helpers compare blank cells like any others.
std::string LobbyFormNarrow(const GWideString& text) { return ChatUtf16ToUtf8(text.CStr() != nullptr ? text.CStr() : u""); }

// Gives the password digest as the lobby server's user file holds it: the MD5 of salt, colon and
// password, as 32 lower-case hex digits. For salt s1 and password annpw the hashed text is
// "s1:annpw".
std::string LobbyFormDigest(const std::string& salt, const std::string& password)
{
    const std::string text = salt + ":" + password;
    GMD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8*>(text.data()), int(text.size()));
    uint8 digest[16];
    MD5Final(digest, &context);
    char hex[33];
    // Each pass writes two digits and a terminator, and the next pass overwrites that terminator.
    // The last one starts at offset 30 and ends the string at index 32, which is why hex has 33
    // places.
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// The lobby server of the settings for one test.
struct LobbyFormServerSettings
{
    // GCoreProperties is shared by the whole program, so the old values are saved before they are
    // replaced. The tests create this object before they open the form.
    LobbyFormServerSettings(const char* host, int port)
    {
        GCoreProperties& settings = GCoreProperties::Get();
        OldServer = settings.LobbyServer;
        OldPort = settings.LobbyPort;
        settings.LobbyServer = host;
        settings.LobbyPort = port;
    }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early, so the
    // next test does not inherit this server and port.
    ~LobbyFormServerSettings()
    {
        GCoreProperties& settings = GCoreProperties::Get();
        settings.LobbyServer = OldServer;
        settings.LobbyPort = OldPort;
    }
    GBaseString<char> OldServer;
    int OldPort = 0;
};

class LobbyFormTest : public GWithGameTexts<GuiFormTest<>>
{
protected:
    // The listener is cleared first, so that Game keeps no pointer to the deleted form. Game may
    // still be null if a test stopped before Open, and a second call finds Lobby null and does no
    // harm.
    void DeleteWidgets() override
    {
        if (Game)
            Game->SetLobbyListener(nullptr);
        delete Lobby;
        Lobby = nullptr;
    }

    // Builds the window, the multiplayer object and the form in that order: the form needs Owner
    // from MakeForm and a reference to Game. To open again in the same test, call Finish and reset
    // Game first.
    void Open(int32 mode, const char16_t* name = u"ann", int32 pending = 0, const char* address = nullptr)
    {
        MakeForm(1024, 768, 1010, 760);
        // 120 is the program's own version in these tests. The lists show it as "1.20", and games
        // of that version are the joinable ones.
        Game = std::make_unique<GMultiplayerGame>(name, mode, 120, System, GNetwork::kDefaultPort);
        Game->Reset();
        Lobby = new GLobbyScreenForm(Owner, *Game, mode == GMultiplayer::ModeInternet, pending, address);
        Game->SetLobbyListener(Lobby);
        Window->RedrawDirty();
    }

    GMultiColumnList* Games() { return Lobby->GetControl<GMultiColumnList>(GLobbyScreenForm::IdGames); }
    GListBox* Users() { return Lobby->GetControl<GListBox>(GLobbyScreenForm::IdUsers); }
    GEditBox* Edit(int32 id) { return Lobby->GetControl<GEditBox>(id); }
    // The id must belong to a child of the form, because the result of FindChild is used without a
    // null check. The same holds for Visible.
    bool Enabled(int32 id) { return Lobby->FindChild(id)->IsEnabled(); }
    bool Visible(int32 id) { return Lobby->FindChild(id)->IsVisible(); }
    // Reads the five columns of one row: game, host, mode, version, and players out of places.
    LobbyFormLines Row(int32 row)
    {
        LobbyFormLines cells;
        for (int32 c = 0; c < 5; ++c)
            cells.push_back(LobbyFormNarrow(Games()->GetCellText(row, c)));
        return cells;
    }
    LobbyFormLines UserLines()
    {
        LobbyFormLines out;
        for (int32 i = 0; i < Users()->GetItemCount(); ++i)
            out.push_back(LobbyFormNarrow(GWideString(Users()->GetItemText(i))));
        return out;
    }
    LobbyFormLines TextLines(int32 id)
    {
        LobbyFormLines out;
        auto* box = Lobby->GetControl<GTextBox>(id);
        for (int32 i = 0; i < box->GetItemCount(); ++i)
            out.push_back(LobbyFormNarrow(box->GetLine(i).Text));
        return out;
    }
    // The whole line has to match, so a message that the box had split over two lines would not be
    // found.
    bool HasLine(int32 id, const std::string& line)
    {
        const LobbyFormLines lines = TextLines(id);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The silent selection sends no notice to the form, so the Selected command is passed on by
    // hand. Without it the form would not learn the chosen address and would not update its Join
    // button.
    void Select(int32 row)
    {
        Games()->SetSelectionSilent(row);
        Lobby->OnCommand(Games(), ListCode::Selected, 0);
    }
    // Setting the focus matters to the tests that press Enter afterwards, since the form then acts
    // on the focused box.
    void Type(GEditBox* box, const char16_t* text)
    {
        Lobby->SetFocusedChild(box);
        for (const char16_t* c = text; *c != 0; ++c)
            box->OnChar(*c);
    }
    // Refreshes the multiplayer objects until done holds; false after 5 s
    // of real time (the lobby server answers in milliseconds).
    bool Until(const std::function<bool()>& done, GMultiplayerGame* other = nullptr)
    {
        // Two clocks are at work: the limit runs on real time because the lobby server is a
        // separate process, while each pass moves the virtual network on by 10 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline)
        {
            Network.AdvanceMs(10);
            Game->Refresh();
            // Nothing else drives the second player, so a condition that waits for something from
            // him needs him passed in as other.
            if (other != nullptr)
                other->Refresh();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    // Members are destroyed in reverse order, so Game goes before the systems and the network it
    // runs on. Keep Game declared after them.
    Platform::GVirtualNetwork Network{3};
    NetworkTest::VirtualSystem System{Network, NetworkTest::kServerIp};
    NetworkTest::VirtualSystem OtherSystem{Network, NetworkTest::kClientIp};
    std::unique_ptr<GMultiplayerGame> Game;
    // Owned by the fixture and released in DeleteWidgets, not by a smart pointer, because it has
    // to go before Game.
    GLobbyScreenForm* Lobby = nullptr;
};

// Places comes before players here, the reverse of the order on screen: places 8 and players 3 are
// shown as "3/8".
GMServerInfo LobbyFormServer(const char* address, const char16_t* host, const char16_t* game, uint8 places,
                             uint8 players, uint8 coop, uint8 version)
{
    GMServerInfo server;
    server.Address = address;
    server.PlayerName = GBaseString<GWChar>(host);
    server.GameName = GBaseString<GWChar>(game);
    server.Places = places;
    server.Players = players;
    server.Coop = coop;
    server.Version = version;
    return server;
}
} // namespace

TEST_F(LobbyFormTest, LanHostsAndGamesFillTheListsAndOnlyOwnVersionGamesAreJoinable)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open(GMultiplayer::ModeLan);
    // A LAN needs no login.
    EXPECT_FALSE(Visible(GLobbyScreenForm::IdLogIn));
    EXPECT_FALSE(Lobby->GetPasswordBox().IsVisible());
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdJoin));
    EXPECT_FALSE(Visible(GLobbyScreenForm::IdBackToGame));

    std::vector<GMServerInfo> servers = {
        LobbyFormServer("10.0.0.5", u"Carl", u"zulu", 8, 3, 0, 120),
        LobbyFormServer("10.0.0.6", u"dora", u"Alpha", 2, 1, 1, 120),
        LobbyFormServer("10.0.0.7", u"Emil", u"Newer", 8, 1, 0, 121),
        LobbyFormServer("10.0.0.8", u"bert", u"", 0, 0, 0, 120), // hosts nothing
    };
    Lobby->OnGamesChanged(servers);
    // The order ignores case: by character code Carl and Emil would come before bert. All four
    // hosts are listed, even bert, who has no game.
    EXPECT_EQ(UserLines(), (LobbyFormLines{"bert", "Carl", "dora", "Emil"}));
    // Three rows from four servers: the entry with no game name and no places is left out.
    ASSERT_EQ(Games()->GetItemCount(), 3);
    const struct
    {
        LobbyFormLines Cells;
        uint32 Colour;
        bool Selectable;
    } rows[] = {{{"Alpha", "dora", "Co-op", "1.20", "1/2"}, GetSkin().NormalColor, true},
                {{"Newer", "Emil", "Normal", "1.21", "1/8"}, GLobbyScreenForm::kOtherVersionColour, false},
                {{"zulu", "Carl", "Normal", "1.20", "3/8"}, GetSkin().NormalColor, true}};
    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Row(i), rows[i].Cells);
        EXPECT_EQ(Games()->GetRowColor(i), rows[i].Colour);
        EXPECT_EQ(Games()->GetRowFlag(i), rows[i].Selectable);
    }

    // Another version's game cannot be joined even when clicked.
    Select(1);
    // The click is still recorded, version included, and it is the Join button that stays off.
    EXPECT_EQ(Lobby->GetSelectedVersion(), 121);
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdJoin));
    Lobby->OnCommand(Games(), ListCode::DoubleClick, 0);
    // PostedCommands hands over what was posted since the last call and empties the store, so each
    // check sees just its own commands.
    EXPECT_TRUE(PostedCommands().empty());

    // The co-operative game: joinable, and a double click joins it.
    Select(0);
    EXPECT_TRUE(Enabled(GLobbyScreenForm::IdJoin));
    EXPECT_EQ(std::string(Lobby->GetSelectedAddress().CStr()), "10.0.0.6");
    EXPECT_TRUE(Lobby->IsSelectedCoop());
    Lobby->OnCommand(Games(), ListCode::DoubleClick, 0);
    // This is the same command that the Join button posts.
    EXPECT_EQ(PostedCommands(), LobbyFormLines{"ZBL0 0"});

    // A refresh keeps the selection while its game is listed...
    std::swap(servers[0], servers[2]);
    // The servers now arrive in another order. The selection has to follow the game rather than
    // the position, so the check below reads the row's name instead of expecting a fixed index.
    Lobby->OnGamesChanged(servers);
    ASSERT_GE(Games()->GetSelection(), 0);
    EXPECT_EQ(Row(Games()->GetSelection())[0], "Alpha");
    EXPECT_TRUE(Enabled(GLobbyScreenForm::IdJoin));
    // ... and drops it with the game.
    servers.erase(std::find_if(servers.begin(), servers.end(),
                               [](const GMServerInfo& s) { return std::string(s.Address.CStr()) == "10.0.0.6"; }));
    // With the game gone the address must be cleared as well as the selection, or a later join
    // could still go to 10.0.0.6.
    Lobby->OnGamesChanged(servers);
    EXPECT_EQ(Games()->GetSelection(), -1);
    EXPECT_TRUE(Lobby->GetSelectedAddress().IsEmpty());
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdJoin));

    // While the form is busy a double click does nothing.
    Select(0);
    Lobby->SetBusy(true);
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdJoin));
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdCreate));
    Lobby->OnCommand(Games(), ListCode::DoubleClick, 0);
    EXPECT_TRUE(PostedCommands().empty());
}

TEST_F(LobbyFormTest, InternetGamesShowTheirHostsName)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open(GMultiplayer::ModeInternet);
    struct Case
    {
        const char* What;
        std::string Host; // UTF-8, as the lobby client read it
        std::u16string Shown;
    };
    // The names are UTF-8 on the way in and UTF-16 in the list. The two bytes c3 ab become one
    // unit, while the four bytes of U+1D11E become two units, a surrogate pair.
    const Case cases[] = {
        {"no name", "", u""},
        {"full width", "abcdefghijklmno", u"abcdefghijklmno"},
        {"16-bit characters", "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac", u"Zo\u00eb \u65e5\u672c"},
        {"a surrogate pair", "\xf0\x9d\x84\x9e!", u"\U0001D11E!"},
    };
    for (const Case& entry : cases)
    {
        GLobbyGame game;
        game.Handle = 4;
        game.Address = 0x0A000009;
        game.Name = "Night raid";
        game.Version = 120;
        game.Places = 8;
        game.Players = 2;
        game.HostName = entry.Host;
        // Each call replaces the lists, so the count stays at 1 through all the cases instead of
        // growing.
        Lobby->OnListsChanged({}, {game});
        ASSERT_EQ(Games()->GetItemCount(), 1) << entry.What;
        const GWideString second = Games()->GetCellText(0, 1);
        // The string is built from a pointer, which must not be null, so a cell without text is
        // turned into an empty string first.
        EXPECT_EQ(std::u16string(second.CStr() != nullptr ? second.CStr() : u""), entry.Shown) << entry.What;
        // Converting back to UTF-8 must give the original bytes, which shows that no character was
        // lost or cut on the way.
        EXPECT_EQ(LobbyFormNarrow(Lobby->GetGameRows()[0].SecondText), entry.Host) << entry.What;
        EXPECT_EQ(Row(0)[0], "Night raid") << entry.What;
        EXPECT_EQ(Row(0)[4], "2/8") << entry.What;
    }
}

TEST_F(LobbyFormTest, ButtonsPostTheirCommandsAndAHostSeesTheWayBack)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open(GMultiplayer::ModeLan);
    // The clicks go straight to OnCommand, so Join posts its command with no game selected, and
    // the way back posts its own while its button is hidden.
    const struct
    {
        int32 Id;
        const char* Posted;
    } buttons[] = {{GLobbyScreenForm::IdCreate, "[BL0 0"},
                   {GLobbyScreenForm::IdCreateCoop, "\\BL0 0"},
                   {GLobbyScreenForm::IdJoin, "ZBL0 0"},
                   {GLobbyScreenForm::IdBackToGame, "]BL0 0"}};
    for (const auto& button : buttons)
    {
        SCOPED_TRACE(button.Posted);
        Lobby->OnCommand(Lobby->FindChild(button.Id), ButtonCode::Click, 0);
        EXPECT_EQ(PostedCommands(), LobbyFormLines{button.Posted});
    }
    // Hosting a game: the lobby offers the way back to it instead of new games.
    ASSERT_TRUE(Game->CreateServer(u"Mine", false));
    // The test created the server behind the form's back, so the form is told to look at the state
    // of Game again.
    Lobby->RefreshButtons();
    EXPECT_TRUE(Visible(GLobbyScreenForm::IdBackToGame));
    EXPECT_FALSE(Visible(GLobbyScreenForm::IdCreate));
    EXPECT_FALSE(Visible(GLobbyScreenForm::IdCreateCoop));
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdJoin));
}

TEST_F(LobbyFormTest, WithoutALobbyServerTheFormSaysTheLobbyIsOff)
{
    START_WINDOW_OR_SKIP(1024, 768);
    LobbyFormServerSettings settings("", 7001);
    Open(GMultiplayer::ModeInternet);
    EXPECT_TRUE(Lobby->IsLobbyOff());
    EXPECT_TRUE(HasLine(GLobbyScreenForm::IdNotice, LobbyFormNarrow(GLocalizer::Get().Lookup("KEY_MGUI_LobbyOff"))));
    // The check above looks the same key up on both sides and would not notice a wrong text. This
    // one makes sure that the key leads to the real sentence.
    EXPECT_NE(LobbyFormNarrow(GLocalizer::Get().Lookup("KEY_MGUI_LobbyOff")).find("switched off"), std::string::npos);
    EXPECT_FALSE(Visible(GLobbyScreenForm::IdLogIn));
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdCreate));
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdCreateCoop));
    // The button is hidden, so the login is called directly. It must open no connecting box and
    // leave the client offline.
    Lobby->LogIn();
    EXPECT_EQ(Lobby->GetConnectingBox(), nullptr);
    EXPECT_EQ(Game->GetLobbyClient().GetState(), GLobbyClient::Offline);
}

TEST_F(LobbyFormTest, ThePasswordBoxShowsStarsAndGivesTheTextOnce)
{
    START_WINDOW_OR_SKIP(1024, 768);
    LobbyFormServerSettings settings("127.0.0.1", 7001);
    Open(GMultiplayer::ModeInternet);
    GLobbyPasswordBox& box = Lobby->GetPasswordBox();
    Type(&box, u"s\u00e9cret");
    // The accented letter is one character although it takes two bytes in UTF-8, so six typed
    // characters give six stars.
    EXPECT_EQ(LobbyFormNarrow(GWideString(box.GetText())), "******");
    // Backspace and Delete take the characters they show.
    box.OnKeyDown(Platform::VkBack, 0);
    box.OnKeyDown(Platform::VkHome, 0);
    box.OnKeyDown(Platform::VkDelete, 0);
    EXPECT_EQ(LobbyFormNarrow(GWideString(box.GetText())), "****");
    // The literal is split in two because c is a hex digit: written together, "\xa9c" would be
    // read as one longer escape.
    EXPECT_EQ(box.TakeSecret(), "\xc3\xa9" "cre");
    // Taking the secret also empties the box, so a second call gives nothing.
    EXPECT_EQ(box.GetLength(), 0);
    EXPECT_EQ(box.TakeSecret(), "");
    // Never longer than the login carries: 63 bytes are 21 three-byte characters.
    for (int i = 0; i < 30; ++i)
        box.OnChar(0x20AC);
    // Both lengths count characters, not bytes. The nine characters beyond the limit are dropped
    // from the stars and from the hidden text alike.
    EXPECT_EQ(box.GetSecretLength(), 21);
    EXPECT_EQ(box.GetLength(), 21);
    EXPECT_EQ(box.TakeSecret().size(), 63u);
}

// The whole internet lobby as a player sees it, against our lobby server.
TEST_F(LobbyFormTest, AgainstTheLobbyServerLoginListsChatAndJoin)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // Each line of the file holds a name, a salt and the digest of that salt with the password.
    const std::string users = Dir.Path() + "/lobby-users.txt";
    {
        // The inner block closes the file, so its contents are on disk before the server process
        // starts and reads it.
        std::ofstream file(users);
        file << "ann s1 " << LobbyFormDigest("s1", "annpw") << "\n";
        file << "bob s2 " << LobbyFormDigest("s2", "bobpw") << "\n";
    }
    GLobbyServerProcess server({"--users", users});
    ASSERT_TRUE(server.Running());
    // The port comes from the running server, so this has to follow its start. The settings are
    // also restored before the server object goes.
    LobbyFormServerSettings settings("127.0.0.1", server.HelloPort);

    // A wrong password: the failure box names the reason, and its OK leaves the lobby.
    Open(GMultiplayer::ModeInternet);
    EXPECT_FALSE(Lobby->IsLobbyOff());
    EXPECT_TRUE(Visible(GLobbyScreenForm::IdLogIn));
    EXPECT_EQ(LobbyFormNarrow(GWideString(Edit(GLobbyScreenForm::IdName)->GetText())), "ann");
    Type(&Lobby->GetPasswordBox(), u"wrong");
    Lobby->OnCommand(Lobby->FindChild(GLobbyScreenForm::IdLogIn), ButtonCode::Click, 0);
    EXPECT_NE(Lobby->GetConnectingBox(), nullptr);
    // The password leaves the box as soon as the login starts, before any answer has come.
    EXPECT_EQ(Lobby->GetPasswordBox().GetSecretLength(), 0);
    ASSERT_TRUE(Until([&] { return Lobby->GetFailureBox() != nullptr; }));
    EXPECT_EQ(Lobby->GetConnectingBox(), nullptr);
    std::string shown;
    // The message may be wrapped over several lines of the box. Joining them with spaces lets the
    // search find a phrase that was broken between two words.
    for (int32 i = 0; i < Lobby->GetFailureBox()->GetTextBox().GetItemCount(); ++i)
        shown += LobbyFormNarrow(Lobby->GetFailureBox()->GetTextBox().GetLine(i).Text) + " ";
    EXPECT_NE(shown.find("Wrong user name or password"), std::string::npos) << shown;
    // Throws away what was posted so far, so that the next check sees just what the OK button
    // causes.
    PostedCommands();
    Lobby->OnCommand(Lobby->GetFailureBox(), Cmd::MessageBoxOk, 0);
    EXPECT_EQ(Lobby->GetFailureBox(), nullptr);
    EXPECT_EQ(PostedCommands(), LobbyFormLines{"YBL0 0"});
    // The form was built on Game, so the widgets are taken down before Game is released. Open then
    // starts from nothing.
    Finish();
    Game.reset();

    // Bob is in the lobby already.
    GMultiplayerGame bob(u"bob", GMultiplayer::ModeInternet, 120, OtherSystem, GNetwork::kDefaultPort);
    bob.Reset();
    bob.ConnectLobby("bob", "bobpw");

    // Ann logs in with the right password, by Enter in the password box.
    Open(GMultiplayer::ModeInternet);
    Type(&Lobby->GetPasswordBox(), u"annpw");
    // 13 is the Enter key. Type left the focus in the password box, so the form takes it as a
    // login.
    Lobby->OnKeyDown(13, 0);
    EXPECT_NE(Lobby->GetConnectingBox(), nullptr);
    // Both conditions are needed: the box may close before the user list has arrived, and Bob's
    // own login is carried forward by the same loop.
    ASSERT_TRUE(Until([&] { return Lobby->GetConnectingBox() == nullptr && UserLines().size() == 2; }, &bob));
    EXPECT_EQ(Lobby->GetFailureBox(), nullptr);
    EXPECT_FALSE(Visible(GLobbyScreenForm::IdLogIn));
    EXPECT_EQ(UserLines(), (LobbyFormLines{"ann [lobby]", "bob [lobby]"}));

    // A line both ways through the channel, and a private one.
    ASSERT_TRUE(Until([&] { return HasLine(GLobbyScreenForm::IdChat, "* Joined channel qzr"); }, &bob));
    Type(Edit(GLobbyScreenForm::IdChatInput), u"hello bob");
    Lobby->SetFocusedChild(Edit(GLobbyScreenForm::IdChatInput));
    // The same key that logged in before now sends the chat line, because the focus is in the chat
    // input.
    Lobby->OnKeyDown(13, 0);
    EXPECT_EQ(Edit(GLobbyScreenForm::IdChatInput)->GetLength(), 0);
    EXPECT_TRUE(Until([&] { return HasLine(GLobbyScreenForm::IdChat, "<ann> hello bob"); }, &bob));
    bob.SendChat(u"hi ann", true);
    EXPECT_TRUE(Until([&] { return HasLine(GLobbyScreenForm::IdChat, "<bob> hi ann"); }, &bob));
    // The private message shows its sender between stars, while channel lines use angle brackets.
    bob.SendChat(u"/msg ann psst", true);
    EXPECT_TRUE(Until([&] { return HasLine(GLobbyScreenForm::IdChat, "*bob* psst"); }, &bob));
    auto* chat = Lobby->GetControl<GTextBox>(GLobbyScreenForm::IdChat);
    // The private line was the last to arrive, so the colour is read from the last line of the
    // box.
    EXPECT_EQ(chat->GetLine(chat->GetItemCount() - 1).Color, GLobbyScreenForm::kPrivateChatColour);

    // Bob hosts: his game is listed with his status; Ann selects and joins it.
    ASSERT_TRUE(bob.CreateServer(u"Bob's game", false));
    // The game and Bob's status are awaited together, as they need not arrive at the same moment.
    // Bob sorts after ann, which puts him at index 1.
    ASSERT_TRUE(Until([&] { return Games()->GetItemCount() == 1 && UserLines()[1] == "bob [setup]"; }, &bob));
    // The host counts as a player, so a new game shows 1 of 8 places taken.
    EXPECT_EQ(Row(0), (LobbyFormLines{"Bob's game", "bob", "Normal", "1.20", "1/8"}));
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdJoin));
    Select(0);
    EXPECT_TRUE(Enabled(GLobbyScreenForm::IdJoin));
    EXPECT_EQ(std::string(Lobby->GetSelectedAddress().CStr()), "127.0.0.1");
    EXPECT_FALSE(Lobby->IsSelectedCoop());
    PostedCommands();
    Lobby->OnCommand(Lobby->FindChild(GLobbyScreenForm::IdJoin), ButtonCode::Click, 0);
    EXPECT_EQ(PostedCommands(), LobbyFormLines{"ZBL0 0"});
    // Bob leaves: the game goes from the list and the selection with it.
    bob.Disconnect();
    // Bob is still passed in after disconnecting, so that his side goes on being refreshed while
    // Ann's list catches up.
    EXPECT_TRUE(Until([&] { return Games()->GetItemCount() == 0; }, &bob));
    EXPECT_FALSE(Enabled(GLobbyScreenForm::IdJoin));
}

TEST_F(LobbyFormTest, AStartUpJoinKeepsItsAddressAndIsPostedOnce)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open(GMultiplayer::ModeLan, u"ann", GLobbyScreenForm::PendingJoin, "10.0.0.9");
    EXPECT_EQ(std::string(Lobby->GetSelectedAddress().CStr()), "10.0.0.9");
    Lobby->OnGamesChanged({LobbyFormServer("10.0.0.5", u"Carl", u"zulu", 8, 3, 0, 120)});
    EXPECT_EQ(std::string(Lobby->GetSelectedAddress().CStr()), "10.0.0.9");
    // The result tells whether a command was posted. The action is used up by that, so the second
    // call returns false and posts nothing.
    EXPECT_TRUE(Lobby->PostPendingAction());
    // A start-up join posts a command of its own, not the one of the Join button.
    EXPECT_EQ(PostedCommands(), LobbyFormLines{"^BL0 0"});
    EXPECT_FALSE(Lobby->PostPendingAction());
    EXPECT_TRUE(PostedCommands().empty());
}

TEST_F(LobbyFormTest, AnInternetStartUpActionWaitsForTheLogin)
{
    START_WINDOW_OR_SKIP(1024, 768);
    LobbyFormServerSettings settings("127.0.0.1", 7001);
    Open(GMultiplayer::ModeInternet, u"ann", GLobbyScreenForm::PendingCreate, nullptr);
    EXPECT_FALSE(Lobby->PostPendingAction());
    EXPECT_TRUE(PostedCommands().empty());
    // Being refused does not use the action up: it stays pending and can be posted later, once the
    // login is through.
    EXPECT_EQ(Lobby->GetPendingAction(), GLobbyScreenForm::PendingCreate);
}

// Each refusal of the lobby shows the failure box once, with its reason.
TEST_F(LobbyFormTest, EveryConnectResultShowsItsReason)
{
    START_WINDOW_OR_SKIP(1024, 768);
    LobbyFormServerSettings settings("127.0.0.1", 7001);
    // The results are handed to the form by hand and Game is not refreshed in this test, so no
    // real answer can get in between.
    const struct
    {
        int32 Code;
        const char* Reason;
    } cases[] = {{AM_CONNECT_BAD_USERPASSWORD, "Wrong user name or password"},
                 {AM_CONNECT_NICK_TOO_LONG, "longer than 15 characters"},
                 {AM_CONNECT_BANNED, "banned"},
                 {AM_CONNECT_BAD_COMMUNITY, "does not host this game"},
                 {AM_CONNECT_SERVER_FULL, "is full"},
                 {AM_CONNECT_KEEPALIVE, "did not answer in time"},
                 {AM_CONNECT_CLOSED, "connection to the lobby server was closed"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Code);
        Open(GMultiplayer::ModeInternet);
        Type(&Lobby->GetPasswordBox(), u"pw");
        Lobby->LogIn();
        ASSERT_NE(Lobby->GetConnectingBox(), nullptr);
        // A pending result is not an outcome, so the connecting box stays open.
        Lobby->OnConnectResult(GMultiplayerGame::LobbyPending, 0);
        EXPECT_NE(Lobby->GetConnectingBox(), nullptr);
        Lobby->OnConnectResult(GMultiplayerGame::LobbyFailed, c.Code);
        EXPECT_EQ(Lobby->GetConnectingBox(), nullptr);
        ASSERT_NE(Lobby->GetFailureBox(), nullptr);
        std::string shown;
        for (int32 i = 0; i < Lobby->GetFailureBox()->GetTextBox().GetItemCount(); ++i)
            shown += LobbyFormNarrow(Lobby->GetFailureBox()->GetTextBox().GetLine(i).Text) + " ";
        EXPECT_NE(shown.find("Could not connect to the lobby server."), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.Reason), std::string::npos) << shown;
        // A later report changes nothing: the box is shown once.
        GMessageBox* box = Lobby->GetFailureBox();
        Lobby->OnConnectResult(GMultiplayerGame::LobbyFailed, c.Code);
        // Comparing the pointers shows that the box was neither closed nor replaced by a second
        // one.
        EXPECT_EQ(Lobby->GetFailureBox(), box);
        // The form and Game are built anew for each code, so no failure box is carried over into
        // the next case.
        Finish();
        Game.reset();
    }
}

// The program's own factory builds the lobby and the co-operative settings
// for the running multiplayer object; asking without one is the caller's
// fault (the main window makes it first) and stops the program.
TEST_F(LobbyFormTest, TheProgramsFactoryBuildsTheLobbyAndTheCooperativeSettings)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm(1024, 768, 1010, 760);
    GScreenFactoryDefault factory;
    // The two death checks below mean something only while no multiplayer object exists, so the
    // test stops here if one does.
    ASSERT_EQ(GetRunningMultiplayer(), nullptr);
    // EXPECT_DEATH runs the call in a child process and matches its error output, so the test
    // itself goes on after the program stop.
    EXPECT_DEATH(factory.CreateLobbyForm(Owner, 0, 0, nullptr), "Lobby: no multiplayer game running");
    EXPECT_DEATH(factory.CreateGameSettings(false, Owner, nullptr, 1),
                 "Multiplayer game settings: no multiplayer game running");
    Game = std::make_unique<GMultiplayerGame>(u"ann", GMultiplayer::ModeLan, 120, System, GNetwork::kDefaultPort);
    Game->Reset();
    // The local pointer owns this form, and the Lobby member stays null, so DeleteWidgets does not
    // delete it again. As a local it is also gone before Game.
    std::unique_ptr<GLobbyForm> lobby(factory.CreateLobbyForm(Owner, 0, GLobbyScreenForm::PendingCreate, nullptr));
    // The factory returns the general form type, so the cast both proves which class was built and
    // gives access to its own methods.
    auto* built = dynamic_cast<GLobbyScreenForm*>(lobby.get());
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(built->IsInternet());
    EXPECT_EQ(built->GetPendingAction(), GLobbyScreenForm::PendingCreate);
    std::unique_ptr<GGameSettingsForm> coop(factory.CreateGameSettings(true, Owner, nullptr, 0));
    EXPECT_NE(dynamic_cast<GCoopGameSettings*>(coop.get()), nullptr);
}
