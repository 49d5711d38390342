// The host's game in the internet lobby: announced when its server is
// created, updated as players come and the game starts, finished when the
// host leaves; and the player's status beside it. Our lobby server on
// 127.0.0.1 reads what arrives with its own reader and prints it; the game
// itself runs on the in-memory network.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "LobbyServerProcess.h"
#include "NetworkTestSupport.h"
#include "core/startup/CoreProperties.h"
#include "game/network/MultiplayerGame.h"

using namespace NetworkTest;
using Platform::GVirtualNetwork;

namespace
{
struct AnnouncementMachine
{
    AnnouncementMachine(GVirtualNetwork& network, uint32 ip, const char16_t* name)
        : System(network, ip), Game(name, GMultiplayer::ModeInternet, 120, System, GNetwork::kDefaultPort)
    {
        Game.Reset();
    }
    VirtualSystem System;
    GMultiplayerGame Game;
};

// Points the settings at the test's server for the test's length.
struct AnnouncementServerSettings
{
    explicit AnnouncementServerSettings(uint16 port)
    {
        GCoreProperties& settings = GCoreProperties::Get();
        OldServer = settings.LobbyServer;
        OldPort = settings.LobbyPort;
        settings.LobbyServer = "127.0.0.1";
        settings.LobbyPort = port;
    }
    ~AnnouncementServerSettings()
    {
        GCoreProperties& settings = GCoreProperties::Get();
        settings.LobbyServer = OldServer;
        settings.LobbyPort = OldPort;
    }
    GBaseString<char> OldServer;
    int OldPort = 0;
};

struct AnnouncementScene
{
    AnnouncementScene()
        : Settings(Server.HelloPort), Network(3), Ann(Network, kServerIp, u"ann"), Bob(Network, kClientIp, u"bob")
    {
    }
    // Advances the in-memory network and pumps both machines (and their
    // lobby connections) until the server's answer to command satisfies
    // done; false after 5 s of real time.
    bool Until(const std::string& command, const std::function<bool(const std::vector<std::string>&)>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline)
        {
            for (int i = 0; i < 5; ++i)
            {
                Network.AdvanceMs(10);
                Ann.Game.Refresh();
                Bob.Game.Refresh();
            }
            if (done(Server.Command(command)))
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    bool UntilGames(const std::vector<std::string>& games)
    {
        return Until("games", [&](const std::vector<std::string>& lines) { return lines == games; });
    }
    bool UntilStatus(const char* user, const std::string& status)
    {
        return Until(std::string("status ") + user,
                     [&](const std::vector<std::string>& lines) { return lines == std::vector<std::string>{"status " + status}; });
    }
    bool LogIn(AnnouncementMachine& machine, const char* name)
    {
        machine.Game.ConnectLobby(name, "pw");
        return Until("users", [&](const std::vector<std::string>&) {
            return machine.Game.GetLobbyConnectState() == GMultiplayerGame::LobbyConnected;
        });
    }

    GLobbyServerProcess Server;
    AnnouncementServerSettings Settings;
    GVirtualNetwork Network;
    AnnouncementMachine Ann, Bob;
};
} // namespace

TEST(LobbyAnnouncement, AHostedGameIsListedUpdatedAndFinished)
{
    AnnouncementScene scene;
    ASSERT_TRUE(scene.Server.Running());
    ASSERT_TRUE(scene.LogIn(scene.Ann, "ann"));
    ASSERT_TRUE(scene.LogIn(scene.Bob, "bob"));
    EXPECT_TRUE(scene.UntilStatus("ann", "ch"));

    ASSERT_TRUE(scene.Ann.Game.CreateServer(u"Ann's \u00e9t\u00e9 game", false));
    EXPECT_TRUE(scene.UntilGames({"game 1 started 0 kind N version 120 places 8 players 1 host ann name Ann's \xc3\xa9t\xc3\xa9 game"}));
    EXPECT_TRUE(scene.UntilStatus("ann", "fg"));
    // The server names the game to its host; the other player sees it listed.
    EXPECT_TRUE(scene.Until("users", [&](const std::vector<std::string>&) {
        return scene.Ann.Game.GetOwnLobbyGame() == 1 && scene.Bob.Game.GetLobbyClient().GetGames().size() == 1;
    }));
    ASSERT_EQ(scene.Bob.Game.GetLobbyClient().GetGames().size(), 1u);
    EXPECT_EQ(scene.Bob.Game.GetLobbyClient().GetGames()[0].Kind, 'N');
    EXPECT_EQ(scene.Bob.Game.GetLobbyClient().GetGames()[0].Version, 120u);
    EXPECT_EQ(scene.Bob.Game.GetLobbyClient().GetGames()[0].HostName, "ann");

    // A joining player and a closed slot change the record.
    scene.Bob.Game.JoinServer(kServerText);
    scene.Ann.Game.SetSlotType(7, GMultiplayerGame::SlotClosed);
    EXPECT_TRUE(scene.UntilGames({"game 1 started 0 kind N version 120 places 7 players 2 host ann name Ann's \xc3\xa9t\xc3\xa9 game"}));
    EXPECT_TRUE(scene.UntilStatus("bob", "fg"));

    // The start closes the open slots: only the two players' places are left.
    scene.Ann.Game.StartGame();
    EXPECT_TRUE(scene.UntilGames({"game 1 started 1 kind N version 120 places 2 players 2 host ann name Ann's \xc3\xa9t\xc3\xa9 game"}));
    EXPECT_TRUE(scene.UntilStatus("ann", "pl"));
    EXPECT_TRUE(scene.UntilStatus("bob", "pl"));

    // Leaving finishes the game; closing the session says the player chats again.
    scene.Ann.Game.Disconnect();
    EXPECT_TRUE(scene.UntilGames({}));
    EXPECT_EQ(scene.Ann.Game.GetOwnLobbyGame(), -1);
    scene.Ann.Game.CloseSession();
    EXPECT_TRUE(scene.UntilStatus("ann", "ch"));
}

TEST(LobbyAnnouncement, ACooperativeGameOffersTwoPlacesAndIsFinishedWhenClosed)
{
    AnnouncementScene scene;
    ASSERT_TRUE(scene.Server.Running());
    ASSERT_TRUE(scene.LogIn(scene.Ann, "ann"));
    ASSERT_TRUE(scene.Ann.Game.CreateServer(u"Together", true));
    EXPECT_TRUE(scene.UntilGames({"game 1 started 0 kind C version 120 places 2 players 1 host ann name Together"}));
    EXPECT_TRUE(scene.Until("users", [&](const std::vector<std::string>&) { return scene.Ann.Game.GetOwnLobbyGame() == 1; }));
    // Closing the session without a disconnect still takes the game off the list.
    scene.Ann.Game.CloseSession();
    EXPECT_TRUE(scene.UntilGames({}));
    EXPECT_TRUE(scene.UntilStatus("ann", "ch"));
}

TEST(LobbyAnnouncement, AGameLeftBeforeTheServerNamedItIsStillFinished)
{
    AnnouncementScene scene;
    ASSERT_TRUE(scene.Server.Running());
    ASSERT_TRUE(scene.LogIn(scene.Ann, "ann"));
    // The host leaves in the same frame it announced: the server's handle
    // has not arrived yet.
    ASSERT_TRUE(scene.Ann.Game.CreateServer(u"Brief", false));
    scene.Ann.Game.Disconnect();
    scene.Ann.Game.CloseSession();
    EXPECT_TRUE(scene.Until("count FG", [](const std::vector<std::string>& lines) {
        return lines == std::vector<std::string>{"count 1"};
    }));
    EXPECT_TRUE(scene.UntilGames({}));
    EXPECT_EQ(scene.Ann.Game.GetOwnLobbyGame(), -1);
}

TEST(LobbyAnnouncement, NothingIsAnnouncedOutsideTheLobby)
{
    AnnouncementScene scene;
    ASSERT_TRUE(scene.Server.Running());
    // Not logged in: hosting works and nothing reaches the server.
    ASSERT_TRUE(scene.Ann.Game.CreateServer(u"Quiet", false));
    scene.Ann.Game.SetSlotType(7, GMultiplayerGame::SlotClosed);
    scene.Ann.Game.Disconnect();
    EXPECT_TRUE(scene.UntilGames({}));
    EXPECT_EQ(scene.Server.Command("count SG"), std::vector<std::string>{"count 0"});
    EXPECT_EQ(scene.Server.Command("count USSTU"), std::vector<std::string>{"count 0"});
}
