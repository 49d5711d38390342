// Two running instances of the game on one machine play a LAN game through
// their menus: this program is the host and starts itself again as the
// client (the same case, its role, ports and shared folder given in the
// environment). Each has its own home folder and its own port on
// 127.0.0.1; the host announces its game to the client's port (the
// start-up setting LanAddress). The client finds the game in its LAN list
// and joins, both press Ready, the host starts; both game views then run
// the same frames (each writes its logic's checksum per frame to the
// shared folder) until the client leaves and the host's game says so.
// The two agree through the network and the files only: every wait is a
// bounded poll on a condition.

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
#include "game/network/MultiplayerGame.h"
#include "gui/MultiColumnList.h"

extern char** environ;

namespace
{
constexpr const char* kLanPeerDirVariable = "TESS_LAN_PEER_DIR";
constexpr const char* kLanPeerPortsVariable = "TESS_LAN_PEER_PORTS";
// Logic frames each side plays before the client leaves.
constexpr int32 kLanGameFrames = 30;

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
    }
    void TearDown() override
    {
        GCoreProperties& properties = GCoreProperties::Get();
        properties.NetworkPort = KeptPort;
        properties.LanAddress = KeptLanAddress;
        GameViewGLTest::TearDown();
    }

    // This instance on its port, announcing to the other's.
    void UsePorts(int own, int other)
    {
        GCoreProperties& properties = GCoreProperties::Get();
        properties.NetworkPort = own;
        properties.LanAddress = ("127.0.0.1:" + std::to_string(other)).c_str();
    }
    // Main menu, Multiplayer: the LAN lobby.
    GLobbyScreenForm* OpenLanLobby()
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
        return dynamic_cast<GLobbyScreenForm*>(shell.GetContentForm());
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

    void PlayClient(const std::filesystem::path& shared, int hostPort, int clientPort);
    void PlayHost();

    GLanGameScreens LanScreens{&Calls};
    GLanGameServices LanServices{&Calls};
    int KeptPort = 0;
    GBaseString<char> KeptLanAddress;
};

void LanGameGLTest::PlayClient(const std::filesystem::path& shared, int hostPort, int clientPort)
{
    UsePorts(clientPort, hostPort);
    GLobbyScreenForm* lobby = OpenLanLobby();
    ASSERT_NE(lobby, nullptr);
    ASSERT_FALSE(lobby->IsInternet());

    // The host's game shows in the LAN list with its port; a click on its
    // row and on Join.
    const std::string hostAddress = "127.0.0.1:" + std::to_string(hostPort);
    ASSERT_TRUE(WaitFor([&] { return !lobby->GetGameRows().empty(); })) << "no game in the LAN list";
    ASSERT_EQ(std::string(lobby->GetGameRows()[0].Key.CStr()), hostAddress);
    GMultiColumnList* games = lobby->GetControl<GMultiColumnList>(GLobbyScreenForm::IdGames);
    ASSERT_NE(games, nullptr);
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

void LanGameGLTest::PlayHost()
{
    const std::filesystem::path shared = Dir / "lan";
    std::filesystem::create_directories(shared);
    // A pair of ports of this run's own, so parallel runs do not meet.
    const int hostPort = 20000 + int(getpid() % 20000) * 2 % 40000;
    const int clientPort = hostPort + 1;
    UsePorts(hostPort, clientPort);

    GLobbyScreenForm* lobby = OpenLanLobby();
    ASSERT_NE(lobby, nullptr);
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
    const std::string filter = "--gtest_filter=LanGameGLTest.TwoInstancesPlayALanGameThroughTheMenus";
    const std::string dirSetting = std::string(kLanPeerDirVariable) + "=" + shared.string();
    const std::string portSetting = std::string(kLanPeerPortsVariable) + "=" + std::to_string(hostPort) +
                                    ":" + std::to_string(clientPort);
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
} // namespace

TEST_F(LanGameGLTest, TwoInstancesPlayALanGameThroughTheMenus)
{
    const char* peerDir = std::getenv(kLanPeerDirVariable);
    const char* peerPorts = std::getenv(kLanPeerPortsVariable);
    if (peerDir != nullptr && peerPorts != nullptr)
    {
        // This run is the client that the host's run started.
        int hostPort = 0, clientPort = 0;
        ASSERT_EQ(std::sscanf(peerPorts, "%d:%d", &hostPort, &clientPort), 2);
        PlayClient(peerDir, hostPort, clientPort);
        return;
    }
    PlayHost();
}
