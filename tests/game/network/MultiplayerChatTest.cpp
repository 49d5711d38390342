// Chat between multiplayer objects on the in-memory network: lines to all,
// to the team and to one player, passed on by the host; and the lobby
// client's events reaching the lobby form.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "LobbyServerProcess.h"
#include "NetworkTestSupport.h"
#include "core/base/MD5.h"
#include "core/startup/CoreProperties.h"
#include "game/network/MultiplayerGame.h"

using namespace NetworkTest;
using Platform::GVirtualNetwork;

namespace
{
struct ChatLineRecorder : GChatCallback
{
    std::vector<std::string> Lines;
    void OnChatMessage(const GMsgChat* line) override
    {
        ASSERT_NE(line, nullptr);
        Lines.push_back(std::to_string(line->Kind) + " " + ChatUtf16ToUtf8(std::u16string(line->Text.CStr())));
    }
};

struct ChatMachine
{
    ChatMachine(GVirtualNetwork& network, uint32 ip, const char16_t* name, int32 mode = GMultiplayer::ModeLan)
        : System(network, ip), Game(name, mode, 120, System, GNetwork::kDefaultPort)
    {
        Game.Reset();
        Game.SetChatListener(&Chat);
    }
    ChatLineRecorder Chat;
    VirtualSystem System;
    GMultiplayerGame Game;
};

// Hanna hosts; by default Carl joins her team 1 and Dora plays for team 2.
struct ChatGame
{
    explicit ChatGame(uint8 hannaTeam = 1, uint8 carlTeam = 1, uint8 doraTeam = 2)
        : Network(5), Hanna(Network, kServerIp, u"Hanna"), Carl(Network, kClientIp, u"Carl"), Dora(Network, kOtherIp, u"Dora")
    {
        EXPECT_TRUE(Hanna.Game.CreateServer(u"Game", false));
        Carl.Game.JoinServer(kServerText);
        Pump();
        Dora.Game.JoinServer(kServerText);
        Pump();
        Hanna.Game.SetSlotTeam(0, hannaTeam);
        Hanna.Game.SetSlotTeam(Carl.Game.GetLocalSlot(), carlTeam);
        Hanna.Game.SetSlotTeam(Dora.Game.GetLocalSlot(), doraTeam);
        Pump();
    }
    void Pump(uint32 milliseconds = 300)
    {
        for (uint32 t = 0; t < milliseconds; t += 10)
        {
            Network.AdvanceMs(10);
            for (ChatMachine* machine : {&Hanna, &Carl, &Dora})
                machine->Game.Refresh();
        }
    }
    void Clear()
    {
        for (ChatMachine* machine : {&Hanna, &Carl, &Dora})
            machine->Chat.Lines.clear();
    }
    GVirtualNetwork Network;
    ChatMachine Hanna, Carl, Dora;
};

struct LobbyFormRecorder : GLobbyGUICallback
{
    std::vector<std::string> Chat;
    int ListChanges = 0;
    void OnChatChanged(const std::deque<GChatLine>& lines) override
    {
        Chat.push_back(std::to_string(lines.back().Kind) + " " + ChatUtf16ToUtf8(lines.back().Text));
    }
    void OnListsChanged(const std::vector<GLobbyUser>&, const std::vector<GLobbyGame>&) override { ++ListChanges; }
    bool HasChat(const std::string& line) const { return std::find(Chat.begin(), Chat.end(), line) != Chat.end(); }
};

std::string MultiplayerLobbyDigest(const std::string& salt, const std::string& password)
{
    const std::string text = salt + ":" + password;
    GMD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8*>(text.data()), int(text.size()));
    uint8 digest[16];
    MD5Final(digest, &context);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// Refreshes until the condition holds; false after 5 s of real time (the
// exchanges with the lobby server take milliseconds).
bool RefreshMultiplayerUntil(GMultiplayerGame& game, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        game.Refresh();
        if (done())
            return true;
        std::this_thread::yield();
    }
    return false;
}
} // namespace

TEST(MultiplayerChat, LinesToAllToTheTeamAndToOnePlayerGoThroughTheHost)
{
    ChatGame g;
    ASSERT_EQ(g.Carl.Game.GetLocalTeam(), 1);
    ASSERT_EQ(g.Dora.Game.GetLocalTeam(), 2);
    struct Case
    {
        ChatMachine ChatGame::*From;
        const char16_t* Typed;
        std::vector<std::string> Hanna, Carl, Dora;
    };
    const Case cases[] = {
        {&ChatGame::Carl, u"hello", {"0 <Carl> hello"}, {"0 <Carl> hello"}, {"0 <Carl> hello"}},
        {&ChatGame::Carl, u"/team flank left", {"4 <Carl> flank left"}, {"4 <Carl> flank left"}, {}},
        {&ChatGame::Hanna, u"/team hold", {"4 <Hanna> hold"}, {"4 <Hanna> hold"}, {}},
        {&ChatGame::Dora, u"/team alone", {}, {}, {"4 <Dora> alone"}},
        {&ChatGame::Dora, u"/msg Carl psst", {}, {"1 *Dora* psst"}, {"1 -> *Carl* psst"}},
        {&ChatGame::Hanna, u"/msg Dora hi", {"1 -> *Dora* hi"}, {}, {"1 *Hanna* hi"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ChatUtf16ToUtf8(c.Typed));
        g.Clear();
        (g.*c.From).Game.SendChat(c.Typed, false);
        g.Pump();
        EXPECT_EQ(g.Hanna.Chat.Lines, c.Hanna);
        EXPECT_EQ(g.Carl.Chat.Lines, c.Carl);
        EXPECT_EQ(g.Dora.Chat.Lines, c.Dora);
    }
    EXPECT_EQ(g.Carl.Game.GetChat().GetGameLines().size(), 4u);
}

// A client's team line reaches its team-mates through a host of another
// team, which passes it on without showing it.
TEST(MultiplayerChat, ATeamLinePassesAHostOfAnotherTeam)
{
    ChatGame g(2, 1, 1);
    g.Carl.Game.SendChat(u"/team go", false);
    g.Pump();
    EXPECT_TRUE(g.Hanna.Chat.Lines.empty());
    EXPECT_EQ(g.Carl.Chat.Lines, std::vector<std::string>{"4 <Carl> go"});
    EXPECT_EQ(g.Dora.Chat.Lines, std::vector<std::string>{"4 <Carl> go"});
}

TEST(MultiplayerChat, LobbyEventsReachTheLobbyForm)
{
    GVirtualNetwork network(3);
    ChatMachine machine(network, kServerIp, u"Hanna", GMultiplayer::ModeInternet);
    LobbyFormRecorder form;
    machine.Game.SetLobbyListener(&form);
    // The lobby client's events, as it reports them.
    machine.Game.OnLobbyChat(GLobbyListener::ChatMessage, "qzr", "ann", "hi all");
    machine.Game.OnLobbyChat(GLobbyListener::ChatUserJoined, "qzr", "bob", nullptr);
    machine.Game.OnLobbyChat(GLobbyListener::ChatMessage, "elsewhere", "ann", "not ours");
    EXPECT_EQ(form.Chat, (std::vector<std::string>{"0 <ann> hi all", "3 * bob joined the qzr channel"}));
    // A private lobby line goes to the game's chat while a game view listens.
    machine.Game.OnLobbyChat(GLobbyListener::ChatPrivate, nullptr, "ann", "psst");
    EXPECT_EQ(machine.Chat.Lines, std::vector<std::string>{"1 *ann* psst"});
    // List changes are reported once per frame.
    const int before = form.ListChanges;
    machine.Game.OnLobbyLists(GLobbyListener::UserAdded, nullptr, nullptr);
    machine.Game.OnLobbyLists(GLobbyListener::UserLeft, nullptr, nullptr);
    machine.Game.Refresh();
    machine.Game.Refresh();
    EXPECT_EQ(form.ListChanges, before + 1);
    // A refused login fails the connection with its code; a lost one with 8.
    machine.Game.OnLobbyConnectResult(AM_CONNECT_BANNED, "");
    EXPECT_EQ(machine.Game.GetLobbyConnectState(), GMultiplayerGame::LobbyFailed);
    EXPECT_EQ(machine.Game.GetLobbyConnectCode(), AM_CONNECT_BANNED);
    machine.Game.OnLobbyError(GLobbyListener::ErrorConnection);
    EXPECT_EQ(machine.Game.GetLobbyConnectCode(), AM_CONNECT_CLOSED);
    // Our own game's handle is kept for its updates.
    machine.Game.OnLobbyGame(GLobbyListener::OwnGameHandle, nullptr, 42);
    EXPECT_EQ(machine.Game.GetOwnLobbyGame(), 42);
}

// In internet mode the multiplayer object reads the lobby server from the
// settings when it resets, logs in for the lobby form, joins the channel and
// sends the lobby form's line there; the channel brings it back.
TEST(MultiplayerChat, ALobbyLineTravelsThroughTheLobbyServer)
{
    const std::string users = std::string(TESS_BINARY_DIR) + "/tests/mp-lobby-users-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream file(users);
        file << "ann s1 " << MultiplayerLobbyDigest("s1", "annpw") << "\n";
    }
    GLobbyServerProcess server({"--users", users});
    ASSERT_TRUE(server.Running());
    GCoreProperties& settings = GCoreProperties::Get();
    const GBaseString<char> oldServer = settings.LobbyServer;
    const int oldPort = settings.LobbyPort;
    settings.LobbyServer = "127.0.0.1";
    settings.LobbyPort = server.HelloPort;
    {
        GVirtualNetwork network(3);
        LobbyFormRecorder form;
        ChatMachine ann(network, kServerIp, u"ann", GMultiplayer::ModeInternet);
        ann.Game.SetLobbyListener(&form);
        ann.Game.ConnectLobby("ann", "annpw");
        EXPECT_TRUE(RefreshMultiplayerUntil(ann.Game, [&] { return form.HasChat("3 * Joined channel qzr"); }));
        EXPECT_EQ(ann.Game.GetLobbyConnectState(), GMultiplayerGame::LobbyConnected);
        EXPECT_GE(form.ListChanges, 1);
        ann.Game.SendChat(u"hello lobby", true);
        EXPECT_TRUE(RefreshMultiplayerUntil(ann.Game, [&] { return form.HasChat("0 <ann> hello lobby"); }));
    }
    settings.LobbyServer = oldServer;
    settings.LobbyPort = oldPort;
    std::remove(users.c_str());
}
