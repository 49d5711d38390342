// Two running instances of the game on one machine play a network game
// through their menus: this program is the host and starts itself again as
// the client (the same case, its role, ports and shared folder given in the
// environment), each with its own home folder, on 127.0.0.1 only. They
// meet on the LAN or in the internet lobby:
// - LAN: each has its own port; the host announces its game to the
//   client's port (the start-up setting LanAddress) and the client finds it
//   in its LAN list.
// - Internet: the host runs our lobby server; both log in through the
//   lobby form, the host creates its game there and the client sees it in
//   the internet games list, named with its host's lobby name, and joins it
//   by the address the server saw. A game is joined by address alone, so
//   both use the host's port (a client's socket in internet play takes a
//   free port of its own).
// Then the same steps: the client joins, the settings forms show it in its
// slot on both sides, both press Ready, the host starts; both game views
// run the same frames (each writes its logic's checksum per frame to the
// shared folder) until the client leaves and the host's game says so. The
// two agree through the network and the files only: every wait is a bounded
// poll on a condition.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "core/startup/CoreProperties.h"
#include "frontend/Commands.h"
#include "frontend/GameViewGLFixture.h"
#include "frontend/InGameForms.h"
#include "frontend/LobbyForm.h"
#include "frontend/MultiGameSettings.h"
#include "game/mission/Mission.h"
#include "game/network/LobbyServerProcess.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/lobby/Chat.h"
#include "gui/DropList.h"
#include "gui/EditBox.h"
#include "gui/MultiColumnList.h"

extern char** environ;

namespace
{
constexpr const char* kLanPeerDirVariable = "TESS_LAN_PEER_DIR";
constexpr const char* kLanPeerPortsVariable = "TESS_LAN_PEER_PORTS";
// Logic frames each side plays before the client leaves.
constexpr int32 kLanGameFrames = 30;
// The lobby names: the host's in 16-bit characters, to show that the games
// list carries them whole.
constexpr const char* kPeerLobbyHostName = "H\xc3\xa4nn\xc3\xa4";
constexpr const char* kPeerLobbyClientName = "Ivo";

std::u16string PeerWide(const GWideString& text) { return text.CStr() != nullptr ? text.CStr() : u""; }

std::u16string PeerSlotName(const GMultiplayerSlotRecord& slot)
{
    std::u16string name;
    for (int32 i = 0; i < GMultiplayerSlotRecord::kNameLength && slot.Name[i] != 0; ++i)
        name.push_back(slot.Name[i]);
    return name;
}

// Where the two instances meet (see the file comment); passed to the client
// as "HOSTPORT:CLIENTPORT:LOBBYPORT", the lobby's port 0 on a LAN.
struct GPeerRoute
{
    int HostPort = 0;
    int ClientPort = 0;
    int LobbyPort = 0;
    bool IsInternet() const { return LobbyPort != 0; }
    std::string Encode() const
    {
        return std::to_string(HostPort) + ":" + std::to_string(ClientPort) + ":" + std::to_string(LobbyPort);
    }
    static bool Decode(const char* text, GPeerRoute& route)
    {
        return std::sscanf(text, "%d:%d:%d", &route.HostPort, &route.ClientPort, &route.LobbyPort) == 3;
    }
    // The key the client's games list shows for the host's game.
    std::string HostKey() const
    {
        return IsInternet() ? "127.0.0.1" : "127.0.0.1:" + std::to_string(HostPort);
    }
};

// The real settings forms and lobby over the view's screens.
class GLanGameScreens : public GViewScreens
{
public:
    using GViewScreens::GViewScreens;
    GGameSettingsForm* CreateGameSettings(bool coop, GWidget* parent, GForm* owner, int32 skirmish) override
    {
        return Real.CreateGameSettings(coop, parent, owner, skirmish);
    }
    GLobbyForm* CreateLobbyForm(GWidget* parent, int32 kind, int32 mode, const char* address) override
    {
        return Real.CreateLobbyForm(parent, kind, mode, address);
    }
};

// The multiplayer object on real sockets, on the port of the start-up
// settings.
class GLanGameServices : public GFakeGameServices
{
public:
    using GFakeGameServices::GFakeGameServices;
    GMultiplayer* CreateMultiplayer(const GWChar* playerName, int32 mode, int32 version) override
    {
        return new GMultiplayerGame(playerName, mode, version);
    }
};

class LanGameGLTest : public GameViewGLTest
{
protected:
    void SetUp() override
    {
        GameViewGLTest::SetUp();
        SetScreenFactory(&LanScreens);
        SetGameServices(&LanServices);
        GCoreProperties& properties = GCoreProperties::Get();
        KeptPort = properties.NetworkPort;
        KeptLanAddress = properties.LanAddress;
        KeptLobbyServer = properties.LobbyServer;
        KeptLobbyPort = properties.LobbyPort;
    }
    void TearDown() override
    {
        GCoreProperties& properties = GCoreProperties::Get();
        properties.NetworkPort = KeptPort;
        properties.LanAddress = KeptLanAddress;
        properties.LobbyServer = KeptLobbyServer;
        properties.LobbyPort = KeptLobbyPort;
        GameViewGLTest::TearDown();
    }

    // This instance's ports: on a LAN its own, announcing to the other's;
    // in the lobby the host's, and the lobby server's.
    void UseRoute(const GPeerRoute& route, bool host)
    {
        GCoreProperties& properties = GCoreProperties::Get();
        // Also on the way to the internet lobby, whose menu row passes the
        // LAN lobby first: nothing is announced beyond 127.0.0.1.
        properties.LanAddress = ("127.0.0.1:" + std::to_string(host ? route.ClientPort : route.HostPort)).c_str();
        properties.NetworkPort = host || route.IsInternet() ? route.HostPort : route.ClientPort;
        if (route.IsInternet())
        {
            properties.LobbyServer = "127.0.0.1";
            properties.LobbyPort = route.LobbyPort;
        }
    }
    // Main menu, Multiplayer: the LAN lobby; for the internet, its row of
    // the multiplayer menu and the login as lobbyName.
    GLobbyScreenForm* OpenLobby(const GPeerRoute& route, const char* lobbyName)
    {
        GSuperWindow& shell = Start(1024, 768);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SkinLoaded = true;
        UseUnitPrototypes();
        shell.OpenMainMenu();
        PressKey(0x1C); // the first run's new-player form takes the suggested name
        Click(shell.GetMainMenu(), 2);
        for (int i = 0; i < 5; ++i)
            Frame(1000000);
        if (route.IsInternet())
        {
            Click(shell.GetSubMenu(), 1);
            for (int i = 0; i < 5; ++i)
                Frame(1000000);
        }
        auto* lobby = dynamic_cast<GLobbyScreenForm*>(shell.GetContentForm());
        if (lobby != nullptr && route.IsInternet())
            LogIn(*lobby, lobbyName);
        return lobby;
    }
    // The lobby form's login as a player does it: the name typed over the
    // suggested one, a password, the button; then a wait for the lobby.
    void LogIn(GLobbyScreenForm& lobby, const char* name)
    {
        ASSERT_TRUE(lobby.IsInternet());
        ASSERT_FALSE(lobby.IsLobbyOff());
        auto* nameBox = lobby.GetControl<GEditBox>(GLobbyScreenForm::IdName);
        ASSERT_NE(nameBox, nullptr);
        Click(&lobby, GLobbyScreenForm::IdName);
        PressKey(0x14F); // End
        for (int i = 0; i < 20; ++i)
            PressKey(0x0E); // Backspace
        TypeText(name);
        const GWChar* typed = nameBox->GetText();
        ASSERT_EQ(ChatUtf16ToUtf8(typed != nullptr ? typed : u""), name);
        ClickWidget(lobby, lobby.GetPasswordBox());
        TypeText("pw");
        Click(&lobby, GLobbyScreenForm::IdLogIn);
        auto* game = dynamic_cast<GMultiplayerGame*>(GetRunningMultiplayer());
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(WaitFor([&] { return lobby.GetConnectingBox() == nullptr && game->GetLobbyClient().IsConnected(); }))
            << "no login to the lobby";
        EXPECT_EQ(lobby.GetFailureBox(), nullptr);
    }
    void TypeText(const char* utf8)
    {
        Platform::GInputEvent text;
        text.Type = Platform::GInputEvent::Kind::Text;
        text.Text = utf8;
        Inject(text);
    }
    // A click on the middle of a widget the form holds outside its file.
    void ClickWidget(GWidget& form, GWidget& child)
    {
        ClickDesktop(form.GetX() + child.GetX() + child.GetWidth() / 2, form.GetY() + child.GetY() + child.GetHeight() / 2);
    }
    // The settings form shows the host in slot 0 and the client in slot 1,
    // each row named as its slot (the client's from its own name).
    void ExpectBothInTheirSlots(GGameSettingsForm* form, GMultiplayer& game)
    {
        auto* settings = dynamic_cast<GMultiGameSettings*>(form);
        ASSERT_NE(settings, nullptr);
        for (int32 slot : {0, 1})
        {
            SCOPED_TRACE(slot);
            const GMultiplayerSlotRecord& record = game.GetSlots()[slot];
            EXPECT_NE(record.Flags & GMultiplayerSlotRecord::FlagHuman, 0);
            const std::u16string name = PeerSlotName(record);
            EXPECT_FALSE(name.empty());
            auto* type = settings->GetControl<GDropList>(GMultiGameSettings::IdType + slot);
            ASSERT_NE(type, nullptr);
            ASSERT_GT(type->GetItemCount(), 0);
            EXPECT_EQ(PeerWide(type->GetItem(0).Text), name);
        }
    }
    // One step of a bounded wait: the game's time moves about as the
    // other instance's does, so neither takes the other for lost.
    void Step()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Frame(50000);
    }
    bool WaitFor(const std::function<bool()>& condition, int steps = 1200)
    {
        for (int i = 0; i < steps; ++i)
        {
            if (condition())
                return true;
            Step();
        }
        return condition();
    }
    // The running game's logic frames and checksums, written as "frame
    // checksum" lines to the file as they come.
    void RecordChecksums(std::map<int32, uint32>& seen, std::ofstream* out)
    {
        GGameViewForm* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
        GGameLogic* logic = view != nullptr ? view->GetMission().GetLogic() : nullptr;
        if (logic == nullptr || seen.count(logic->GetFrame()) != 0)
            return;
        const uint32 checksum = logic->ComputeChecksum();
        seen[logic->GetFrame()] = checksum;
        if (out != nullptr)
            *out << logic->GetFrame() << " " << checksum << std::endl;
    }
    GGameLogic* RunningLogic()
    {
        GGameViewForm* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
        if (view == nullptr)
            return nullptr;
        if (view->GetModalSlot() != nullptr)
            PressKey(0x1C);
        return view->GetMission().GetLogic();
    }

    // This program's run: the client when the host started it, else the host.
    void PlayPeer(bool internet);
    void PlayClient(const std::filesystem::path& shared, const GPeerRoute& route);
    void PlayHost(bool internet);

    GLanGameScreens LanScreens{&Calls};
    GLanGameServices LanServices{&Calls};
    int KeptPort = 0;
    GBaseString<char> KeptLanAddress;
    GBaseString<char> KeptLobbyServer;
    int KeptLobbyPort = 0;
};

void LanGameGLTest::PlayClient(const std::filesystem::path& shared, const GPeerRoute& route)
{
    UseRoute(route, false);
    GLobbyScreenForm* lobby = OpenLobby(route, kPeerLobbyClientName);
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->IsInternet(), route.IsInternet());
    if (HasFatalFailure())
        return;

    // The host's game shows in the list with its address (on a LAN with its
    // port; from the lobby with its host's lobby name); a click on its row
    // and on Join.
    const std::string hostAddress = route.HostKey();
    ASSERT_TRUE(WaitFor([&] { return !lobby->GetGameRows().empty(); })) << "no game in the games list";
    ASSERT_EQ(std::string(lobby->GetGameRows()[0].Key.CStr()), hostAddress);
    GMultiColumnList* games = lobby->GetControl<GMultiColumnList>(GLobbyScreenForm::IdGames);
    ASSERT_NE(games, nullptr);
    if (route.IsInternet())
    {
        EXPECT_EQ(ChatUtf16ToUtf8(PeerWide(games->GetCellText(0, 1))), kPeerLobbyHostName);
        EXPECT_EQ(ChatUtf16ToUtf8(PeerWide(lobby->GetGameRows()[0].SecondText)), kPeerLobbyHostName);
    }
    ClickDesktop(lobby->GetX() + games->GetX() + 40,
            lobby->GetY() + games->GetY() + GGenericListBox::Margin + games->GetLineHeight() / 2);
    ASSERT_EQ(std::string(lobby->GetSelectedAddress().CStr()), hostAddress);
    Click(lobby, GLobbyScreenForm::IdJoin);

    GMultiplayer* game = GetRunningMultiplayer();
    ASSERT_NE(game, nullptr);
    GMultiGameSettings* settings = nullptr;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            settings = dynamic_cast<GMultiGameSettings*>(Shell->GetMultiGameSettings());
            return settings != nullptr && settings->IsVisible() && game->GetLocalSlot() == 1;
        }))
        << "the client got no slot";
    ASSERT_TRUE(WaitFor([&] { return (game->GetSlots()[0].Flags & GMultiplayerSlotRecord::FlagHuman) != 0; }));
    ExpectBothInTheirSlots(settings, *game);
    auto* own = dynamic_cast<GMultiplayerGame*>(game);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(PeerSlotName(game->GetSlots()[1]), own->GetPlayerName()) << "the client sits in slot 1";
    // Ready once the host is.
    ASSERT_TRUE(WaitFor([&] { return settings->FindChild(GMultiGameSettings::IdReady)->IsEnabled(); }));
    Click(settings, GMultiGameSettings::IdReady);

    // The host starts: the game view plays the frames, every one written.
    std::ofstream out(shared / "client.frames");
    std::map<int32, uint32> seen;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            GGameLogic* logic = RunningLogic();
            RecordChecksums(seen, &out);
            return logic != nullptr && logic->GetFrame() >= kLanGameFrames;
        },
        2000))
        << "the client's game did not run";
    EXPECT_EQ(RunningLogic()->GetChecksumMismatches(), 0);

    // Escape, Abort, to the menu: the client leaves.
    GGameViewForm* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
    PressKey(0x01);
    ASSERT_TRUE(view->IsGameMenuOpen());
    Click(view->GetGameMenu(), GGameMenu::ButtonAbort);
    Click(view->GetSubForm(), GAbortMenu::ButtonToMenu);
    EXPECT_EQ(Shell->GetGameView(), nullptr);
    std::ofstream(shared / "client.left") << "left" << std::endl;
}

void LanGameGLTest::PlayHost(bool internet)
{
    const std::filesystem::path shared = Dir / "lan";
    std::filesystem::create_directories(shared);
    // A pair of ports of this run's own (runs in the display take turns),
    // below the ones the system hands out by itself (32768 on), which any
    // other process's socket may hold at any time.
    GPeerRoute route;
    route.HostPort = 20000 + int(getpid() % 6000) * 2;
    route.ClientPort = route.HostPort + 1;
    std::unique_ptr<GLobbyServerProcess> lobbyServer;
    if (internet)
    {
        // Without a users file the server lets every name in.
        lobbyServer = std::make_unique<GLobbyServerProcess>();
        ASSERT_TRUE(lobbyServer->Running());
        route.LobbyPort = lobbyServer->HelloPort;
    }
    UseRoute(route, true);

    GLobbyScreenForm* lobby = OpenLobby(route, kPeerLobbyHostName);
    ASSERT_NE(lobby, nullptr);
    if (HasFatalFailure())
        return;
    Click(lobby, GLobbyScreenForm::IdCreate);
    GMultiGameSettings* settings = nullptr;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            settings = dynamic_cast<GMultiGameSettings*>(Shell->GetMultiGameSettings());
            return settings != nullptr && settings->IsVisible();
        }));
    GMultiplayer* game = GetRunningMultiplayer();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->IsHost());

    // The client: this program again, on its own port and home folder.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string dirSetting = std::string(kLanPeerDirVariable) + "=" + shared.string();
    const std::string portSetting = std::string(kLanPeerPortsVariable) + "=" + route.Encode();
    std::vector<std::string> environment = {dirSetting, portSetting};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("TESS_LAN_PEER", 0) != 0)
            environment.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string selfArg = self, filterArg = filter;
    char* argv[] = {selfArg.data(), filterArg.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string output = (shared / "client.out").string();
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t client = 0;
    ASSERT_EQ(posix_spawn(&client, self.c_str(), &files, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    int status = -1;
    auto clientEnded = [&] { return waitpid(client, &status, WNOHANG) == client; };
    auto clientOutput = [&]
    {
        std::ifstream in(output);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Whatever fails below, the client does not outlive the test.
    struct GLanClientStop
    {
        pid_t Pid;
        bool* Ended;
        ~GLanClientStop()
        {
            if (!*Ended)
            {
                kill(Pid, SIGKILL);
                waitpid(Pid, nullptr, 0);
            }
        }
    };
    bool ended = false;
    GLanClientStop stop{client, &ended};

    // The client joins slot 1; the host is ready, then the client; the
    // host starts.
    const bool joined =
        WaitFor([&] { return (game->GetSlots()[1].Flags & GMultiplayerSlotRecord::FlagHuman) != 0; }, 2000);
    ASSERT_TRUE(joined) << "the client did not join:\n" << clientOutput();
    ExpectBothInTheirSlots(settings, *game);
    Click(settings, GMultiGameSettings::IdReady);
    ASSERT_TRUE(WaitFor([&] { return game->CanStartGame(); }, 2000)) << "the client was not ready:\n"
                                                                     << clientOutput();
    Click(settings, GMultiGameSettings::IdStart);

    // Both play until the client leaves; the host's game says so.
    std::map<int32, uint32> seen;
    auto toldOfLeaving = [&]
    {
        auto* view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
        GMission* mission = view != nullptr ? view->GetMission().GetMission() : nullptr;
        if (mission == nullptr)
            return false;
        for (const GMessageLine& line : mission->MessageLines)
            if (std::string(GBaseString<char>(line.Text).CStr()).find(" has left the game.") !=
                std::string::npos)
                return true;
        return false;
    };
    const bool told = WaitFor(
        [&]
        {
            RunningLogic();
            RecordChecksums(seen, nullptr);
            return toldOfLeaving() || (ended = ended || clientEnded(), false);
        },
        3000);
    EXPECT_TRUE(told) << "the host was not told that the client left:\n" << clientOutput();
    EXPECT_TRUE(std::filesystem::exists(shared / "client.left"));
    GGameLogic* logic = RunningLogic();
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->GetChecksumMismatches(), 0);

    // The client's checksums agree with the host's frame for frame.
    std::ifstream in(shared / "client.frames");
    int32 frame = 0;
    uint32 checksum = 0;
    int32 compared = 0;
    while (in >> frame >> checksum)
        if (auto found = seen.find(frame); found != seen.end())
        {
            EXPECT_EQ(found->second, checksum) << "frame " << frame;
            ++compared;
        }
    EXPECT_GE(compared, kLanGameFrames / 2) << "frames both logged";

    // The client's own checks passed.
    for (int i = 0; i < 3000 && !ended; ++i)
    {
        ended = clientEnded();
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended) << "the client did not end:\n" << clientOutput();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << clientOutput();
}

void LanGameGLTest::PlayPeer(bool internet)
{
    const char* peerDir = std::getenv(kLanPeerDirVariable);
    const char* peerPorts = std::getenv(kLanPeerPortsVariable);
    if (peerDir != nullptr && peerPorts != nullptr)
    {
        // This run is the client that the host's run started.
        GPeerRoute route;
        ASSERT_TRUE(GPeerRoute::Decode(peerPorts, route)) << peerPorts;
        ASSERT_EQ(route.IsInternet(), internet);
        PlayClient(peerDir, route);
        return;
    }
    PlayHost(internet);
}
} // namespace

TEST_F(LanGameGLTest, TwoInstancesPlayALanGameThroughTheMenus)
{
    PlayPeer(false);
}

TEST_F(LanGameGLTest, TwoInstancesMeetInTheInternetLobbyAndPlay)
{
    PlayPeer(true);
}
