// The multiplayer game object: a host and a client joined over the
// in-memory network, the slot, colour, ready and start rules, kicks, the
// co-operative screens, and the host's authority over what clients send.

#include <gtest/gtest.h>

#include <algorithm>

#include "NetworkTestSupport.h"
#include "core/startup/CoreProperties.h"
#include "game/network/MultiplayerGame.h"

using namespace NetworkTest;
using Platform::GVirtualNetwork;
using GMpSlot = GMultiplayerSlotRecord;

namespace
{
// Counts the callbacks, so a test can check how often a change was reported and not just that it
// was.
struct MultiplayerSettingsRecorder : GSettingsGUICallback
{
    int StateChanges = 0;
    int SlotChanges = 0;
    int SettingsChanges = 0;
    int GameStarts = 0;
    int Lost = 0;
    void OnStateChanged() override { ++StateChanges; }
    void OnSlotsChanged(const GMultiplayerSlotRecord (&)[GameMessage::kSlotCount]) override { ++SlotChanges; }
    void OnGameSettingsChanged(const GMultiplayerSettingsBlock&) override { ++SettingsChanges; }
    void OnGameStart() override { ++GameStarts; }
    void OnConnectionLost(bool refused) override { Lost += refused ? 10 : 1; }
};

// Keeps each call as text in order of arrival, so one comparison covers the actions, their
// arguments and their order.
struct MultiplayerHeroPoolRecorder : GHeroPoolCallback
{
    std::vector<std::string> Calls;
    void OnConfirm() override { Calls.push_back("confirm"); }
    void OnAddHero(int32 a, int32 b) override { Calls.push_back("add " + std::to_string(a) + " " + std::to_string(b)); }
    void OnRemoveHero(int32 a, int32 b) override { Calls.push_back("remove " + std::to_string(a) + " " + std::to_string(b)); }
    void OnPartnerScreen(int32 screen) override { Calls.push_back("screen " + std::to_string(screen)); }
};

// A host and a client on two addresses of one virtual network, both driven by the test's own
// thread. Time and messages move only through Pump(), so a test has to pump between an action on
// one side and a look at its effect on the other.
struct JoinedGame
{
    explicit JoinedGame(int32 mode = GMultiplayer::ModeLan)
        : Network(7), HostSystem(Network, kServerIp), ClientSystem(Network, kClientIp),
          HostGame(u"Hanna", mode, 120, HostSystem, GNetwork::kDefaultPort),
          ClientGame(u"Carl", mode, 120, ClientSystem, GNetwork::kDefaultPort)
    {
        HostGame.Reset();
        ClientGame.Reset();
        HostGame.SetSettingsListener(&HostListener);
        ClientGame.SetSettingsListener(&ClientListener);
    }
    void Pump(uint32 milliseconds = 100)
    {
        // The clock moves in steps of 10 ms, and in each step the host refreshes before the
        // client. Pump(50) makes five steps; an uneven time rounds up, so 25 would make three and
        // advance 30 ms.
        for (uint32 t = 0; t < milliseconds; t += 10)
        {
            Network.AdvanceMs(10);
            HostGame.Refresh();
            ClientGame.Refresh();
        }
    }
    void Join(bool coop = false)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(HostGame.CreateServer(u"Game", coop));
        ClientGame.JoinServer(kServerText);
        Pump();
        // 255 is the local slot of a game that sits in no session.
        ASSERT_NE(ClientGame.GetLocalSlot(), 255);
    }
    bool SlotsAgree() const
    {
        for (int32 i = 0; i < 8; ++i)
            if (!(HostGame.GetSlots()[i] == ClientGame.GetSlots()[i]))
                return false;
        return true;
    }
    void SetMap(const char* name)
    {
        // Starts from the block in force, so the other settings keep their values. The host must
        // not be ready at this point, or SetGameSettings drops the change.
        GMultiplayerSettingsBlock block = HostGame.GetSettingsBlock();
        block.SetMapName(name);
        HostGame.SetGameSettings(block);
    }
    // Members are built in this order and destroyed in reverse: the systems use the network and
    // the games use their systems, so each must outlive what is declared after it and built on it.
    GVirtualNetwork Network;
    VirtualSystem HostSystem, ClientSystem;
    GMultiplayerGame HostGame, ClientGame;
    MultiplayerSettingsRecorder HostListener, ClientListener;
};
} // namespace

TEST(MultiplayerGame, AClientJoinsTheFirstOpenSlot)
{
    JoinedGame g;
    g.Join();
    EXPECT_EQ(g.ClientGame.GetLocalSlot(), 1);
    EXPECT_EQ(g.ClientGame.GetHostSlot(), 0);
    EXPECT_FALSE(g.ClientGame.IsHost());
    EXPECT_TRUE(g.HostGame.IsHost());
    EXPECT_TRUE(g.SlotsAgree());
    const GMpSlot& joined = g.HostGame.GetSlots()[1];
    // The flags are compared whole rather than masked, so a newly joined player must not be ready
    // or carry anything else.
    EXPECT_EQ(joined.Flags, GMpSlot::FlagHuman);
    // The host id names the peer in the transport, as in IsHostActive(1) further down. It is kept
    // apart from the slot index, although both are 1 here.
    EXPECT_EQ(joined.HostId, 1);
    EXPECT_EQ(joined.Ip, kClientIp);
    EXPECT_EQ(std::u16string(joined.Name), u"Carl");
    EXPECT_EQ(std::u16string(g.ClientGame.GetGameName().CStr()), u"Game");
    EXPECT_NE(joined.Colour, g.HostGame.GetSlots()[0].Colour);
    EXPECT_EQ(g.ClientGame.GetLocalSlotFlags(), GMpSlot::FlagHuman);
}

TEST(MultiplayerGame, AJoinWithAnotherVersionIsRefused)
{
    JoinedGame g;
    ASSERT_TRUE(g.HostGame.CreateServer(u"Game", false));
    // A join request of version 119, knocked by hand.
    std::vector<uint8> request = GameMessage::NewMessage(NetworkMessage::Knock, GMultiplayerGame::kJoinRequestSize);
    // The version lies at byte 140 of the request. Both games are built with version 120, so the
    // host must refuse a request that is off by one.
    request[140] = 119;
    RawPeer peer(g.Network, kOtherIp, GNetwork::kDefaultPort);
    peer.Send({kServerIp, GNetwork::kDefaultPort}, request);
    g.Pump(20);
    auto answer = peer.Drain();
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(HeaderOf(answer.back()).Type, NetworkMessage::Refuse);
    EXPECT_EQ(g.HostGame.GetSlots()[1].Flags, 0);
    // A request of the wrong size is refused too, never read past its end.
    request.resize(100);
    // After the resize byte 140 no longer exists; the remainder, 40, keeps this write inside the
    // vector. The host has no version to compare now, so the size alone must lead to the refusal.
    request[140 % 100] = 120;
    peer.Send({kServerIp, GNetwork::kDefaultPort}, request);
    g.Pump(20);
    answer = peer.Drain();
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(HeaderOf(answer.back()).Type, NetworkMessage::Refuse);
}

TEST(MultiplayerGame, AClientIsReadyOnlyAfterTheHostsEcho)
{
    JoinedGame g;
    g.Join();
    // The join has already caused callbacks, so the test counts from here instead of from zero.
    const int before = g.ClientListener.StateChanges;
    g.ClientGame.SetReady(true);
    // Nothing has been pumped yet, so the request is still on its way and neither the flag nor the
    // listener may have moved.
    EXPECT_EQ(g.ClientGame.GetLocalSlotFlags() & GMpSlot::FlagReady, 0);
    EXPECT_EQ(g.ClientListener.StateChanges, before);
    g.Pump(50);
    EXPECT_NE(g.ClientGame.GetLocalSlotFlags() & GMpSlot::FlagReady, 0);
    EXPECT_EQ(g.ClientListener.StateChanges, before + 1);
    EXPECT_TRUE(g.SlotsAgree());
    // The host leaving ready clears everyone's.
    g.SetMap("desert.map");
    // The map had to come first: CanSetReady() is false for a host that has none.
    g.HostGame.SetReady(true);
    g.Pump(50);
    EXPECT_TRUE(g.HostGame.IsHostReady());
    EXPECT_TRUE(g.ClientGame.IsHostReady());
    g.HostGame.SetReady(false);
    g.Pump(50);
    // The client never took back its own readiness; the flag went because the host stopped being
    // ready.
    EXPECT_EQ(g.ClientGame.GetLocalSlotFlags() & GMpSlot::FlagReady, 0);
    EXPECT_TRUE(g.SlotsAgree());
}

TEST(MultiplayerGame, CanSetReadyFollowsTheMapAndTheHostsReadiness)
{
    JoinedGame g;
    g.Join();
    EXPECT_FALSE(g.HostGame.CanSetReady());
    // The host may get ready once a map is set and it is not ready yet, the client once the host
    // is ready. CanSetReady() only answers the question: SetReady() in the test above readies a
    // client before its host.
    EXPECT_FALSE(g.ClientGame.CanSetReady());
    g.SetMap("desert.map");
    g.Pump(50);
    EXPECT_EQ(std::string(g.ClientGame.GetSettings().MapName.CStr()), "desert.map");
    EXPECT_EQ(g.ClientListener.SettingsChanges, 2); // at the join, and now
    EXPECT_TRUE(g.HostGame.CanSetReady());
    EXPECT_FALSE(g.ClientGame.CanSetReady());
    g.HostGame.SetReady(true);
    g.Pump(50);
    EXPECT_FALSE(g.HostGame.CanSetReady());
    EXPECT_TRUE(g.ClientGame.CanSetReady());
    // Settings do not change while the host is ready.
    GMultiplayerSettingsBlock block = g.HostGame.GetSettingsBlock();
    block.SetMapName("other.map");
    g.HostGame.SetGameSettings(block);
    // The refused block raises no error; the old map name is the only sign that it was dropped.
    EXPECT_EQ(g.HostGame.GetSettingsBlock().GetMapName(), "desert.map");
}

TEST(MultiplayerGame, CanStartGameNeedsEveryoneReadyAndAnOpponent)
{
    struct Case
    {
        const char* What;
        uint8 HostTeam;
        uint8 ClientTeam;
        bool ClientReady;
        int ComputerTeam; // -1 no computer
        bool Map;
        bool Expected;
    };
    // A start needs a map, every human ready and at least two sides. Team 0 means no team and
    // counts as a side of its own: with host and client both on team 1, a computer on team 0 is
    // enough of an opponent, while one on team 1 is not.
    const Case cases[] = {
        {"all on the host's team", 1, 1, true, 1, true, false},
        {"a computer on no team", 1, 1, true, 0, true, true},
        {"the client on no team", 1, 0, true, -1, true, true},
        {"the client on another team", 1, 2, true, -1, true, true},
        {"the client and a computer on one team", 1, 2, true, 2, true, true},
        {"the client not ready", 1, 2, false, -1, true, false},
        {"no map", 1, 2, true, -1, false, false},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new pair of games, so no team, map or readiness carries over from the
        // case before.
        JoinedGame g;
        g.Join();
        if (c.Map)
            g.SetMap("desert.map");
        g.HostGame.SetSlotTeam(0, c.HostTeam);
        // The client sets its own team, which reaches the host as a request; the pump below has to
        // deliver it before the host can judge the sides.
        g.ClientGame.SetSlotTeam(1, c.ClientTeam);
        if (c.ComputerTeam >= 0)
        {
            g.HostGame.SetSlotType(2, GMultiplayerGame::SlotComputer);
            g.HostGame.SetSlotTeam(2, uint8(c.ComputerTeam));
        }
        g.Pump(50);
        if (c.ClientReady)
            g.ClientGame.SetReady(true);
        g.Pump(50);
        g.HostGame.SetReady(true);
        g.Pump(50);
        EXPECT_EQ(g.HostGame.CanStartGame(), c.Expected) << c.What;
        // Only the host can start, so the client's answer is false even in the cases where the
        // host's is true.
        EXPECT_FALSE(g.ClientGame.CanStartGame()) << c.What;
    }
}

TEST(MultiplayerGame, ColoursCycleToTheNextFreeOne)
{
    JoinedGame g;
    g.Join();
    const uint8 clientColour = g.HostGame.GetSlots()[1].Colour;
    // Computers take the colours after the host's.
    for (int32 slot = 2; slot < 8; ++slot)
        g.HostGame.SetSlotType(slot, GMultiplayerGame::SlotComputer);
    // All eight slots are occupied now, so they must show eight different colours; a repeated one
    // finds its entry already set.
    std::vector<bool> used(12, false);
    for (const GMpSlot& slot : g.HostGame.GetSlots())
    {
        EXPECT_FALSE(used[slot.Colour]) << int(slot.Colour);
        used[slot.Colour] = true;
    }
    // The client asks; the host answers with the next free colour.
    const uint8 expected = g.HostGame.NextFreeColor(1, false);
    g.Pump(50);
    g.ClientGame.CycleSlotColor(1, false);
    // The client does not change its own copy at once, as it cannot know which colour the host
    // will choose.
    EXPECT_EQ(g.ClientGame.GetSlots()[1].Colour, clientColour);
    g.Pump(50);
    EXPECT_EQ(g.ClientGame.GetSlots()[1].Colour, expected);
    EXPECT_TRUE(g.SlotsAgree());
    const GMpSlot* slots = g.HostGame.GetSlots();
    for (int32 i = 0; i < 8; ++i)
    {
        if (i != 1)
        {
            EXPECT_NE(slots[i].Colour, expected);
        }
    }
}

TEST(MultiplayerGame, SlotTypesAndKicks)
{
    JoinedGame g;
    g.Join();
    g.HostGame.SetSlotType(3, GMultiplayerGame::SlotClosed);
    EXPECT_EQ(g.HostGame.GetSlots()[3].Flags, GMpSlot::FlagClosed);
    g.HostGame.SetSlotType(3, 9); // any other number opens
    EXPECT_EQ(g.HostGame.GetSlots()[3].Flags, 0);
    g.HostGame.SetSlotType(3, GMultiplayerGame::SlotComputer);
    EXPECT_EQ(g.HostGame.GetSlots()[3].Flags, GMpSlot::FlagComputer);
    // A client may not touch another slot.
    g.ClientGame.SetSlotType(4, GMultiplayerGame::SlotClosed);
    // Only the host's slots are checked, so this does not tell whether the client's call or the
    // host's check stops the change. The test with the forged slot update covers the host's side.
    g.ClientGame.SetSlotTeam(0, 5);
    g.Pump(50);
    EXPECT_EQ(g.HostGame.GetSlots()[4].Flags, 0);
    EXPECT_EQ(g.HostGame.GetSlots()[0].Team, 0);
    // Open on a human changes nothing.
    g.HostGame.SetSlotType(1, GMultiplayerGame::SlotOpen);
    EXPECT_EQ(g.HostGame.GetSlots()[1].Flags, GMpSlot::FlagHuman);
    // Closed kicks the player and leaves the slot open.
    g.HostGame.SetSlotType(1, GMultiplayerGame::SlotClosed);
    // The host frees the slot and drops the peer within the call, before any pump.
    EXPECT_EQ(g.HostGame.GetSlots()[1].Flags, 0);
    EXPECT_EQ(g.HostGame.GetSlots()[1].HostId, GMpSlot::kNoHost);
    EXPECT_FALSE(g.HostGame.GetTransport()->IsHostActive(1));
    g.Pump(50);
    // The kicked player learns of it from a flag in its own local slot, while the host's record of
    // that slot is already empty.
    EXPECT_NE(g.ClientGame.GetLocalSlotFlags() & GMpSlot::FlagKicked, 0);
    // The host never kicks itself.
    g.HostGame.KickPlayer(0, true);
    EXPECT_EQ(g.HostGame.GetSlots()[0].Flags, GMpSlot::FlagHuman);
}

TEST(MultiplayerGame, AComputerTypeOnAHumanKicksAndCloses)
{
    JoinedGame g;
    g.Join();
    g.HostGame.SetSlotType(1, GMultiplayerGame::SlotComputer);
    // Unlike Closed, which leaves the slot of a kicked player open, this leaves it closed. The
    // computer is not seated by the same call either.
    EXPECT_EQ(g.HostGame.GetSlots()[1].Flags, GMpSlot::FlagClosed);
    // The slots after this one are still open, so HasOpenSlot() is true by itself; the second half
    // narrows the check to slot 1.
    EXPECT_FALSE(g.HostGame.HasOpenSlot() && g.HostGame.GetSlots()[1].Flags == 0);
}

TEST(MultiplayerGame, AClientsSlotUpdateChangesOnlyItsOwnChoices)
{
    JoinedGame g;
    g.Join();
    // A slot update for the host's slot, sent through the client's transport.
    GSlotUpdateMessage forged;
    // All but the team is a true copy of the host's slot, so a team of 9 there could only come
    // from this message.
    forged.Slot = g.HostGame.GetSlots()[0];
    forged.Slot.Team = 9;
    forged.SlotIndex = 0;
    std::vector<uint8> bytes = forged.Write();
    // Writing straight to the transport, where the host is peer 0, goes around the checks in the
    // client's own game object, so the host has to judge the message itself.
    g.ClientGame.GetTransport()->Write(0, bytes.data(), uint32(bytes.size()), true);
    // Its own slot, claiming to be a computer with another host id and name.
    GSlotUpdateMessage own;
    own.Slot = g.ClientGame.GetSlots()[1];
    // Of this update the host takes the ready flag and the team. The computer flag, the host id
    // and the name are the host's to decide and keep their values, so the slot ends as human and
    // ready, with id 1, team 3 and the name Carl.
    own.Slot.Flags = GMpSlot::FlagComputer | GMpSlot::FlagReady;
    own.Slot.HostId = 5;
    own.Slot.Team = 3;
    own.Slot.SetName(u"Mallory");
    own.SlotIndex = 1;
    bytes = own.Write();
    g.ClientGame.GetTransport()->Write(0, bytes.data(), uint32(bytes.size()), true);
    // And one a byte short.
    GSlotUpdateMessage shortOne = own;
    // Sent last and with a team of its own: had the host accepted the short message, the team
    // would end as 7 and not 3.
    shortOne.Slot.Team = 7;
    bytes = shortOne.Write();
    g.ClientGame.GetTransport()->Write(0, bytes.data(), uint32(bytes.size() - 1), true);
    g.Pump(50);
    const GMpSlot& hostSlot = g.HostGame.GetSlots()[0];
    EXPECT_EQ(hostSlot.Team, 0);
    const GMpSlot& clientSlot = g.HostGame.GetSlots()[1];
    EXPECT_EQ(clientSlot.Flags, GMpSlot::FlagHuman | GMpSlot::FlagReady);
    EXPECT_EQ(clientSlot.HostId, 1);
    EXPECT_EQ(clientSlot.Team, 3);
    EXPECT_EQ(std::u16string(clientSlot.Name), u"Carl");
}

TEST(MultiplayerGame, TheGameStartsOnEveryMachine)
{
    JoinedGame g;
    g.Join();
    g.SetMap("desert.map");
    // Teams 1 and 2 give the two sides that CanStartGame() asks for.
    g.HostGame.SetSlotTeam(0, 1);
    g.ClientGame.SetSlotTeam(1, 2);
    g.ClientGame.SetReady(true);
    g.Pump(50);
    g.HostGame.SetReady(true);
    g.Pump(50);
    ASSERT_TRUE(g.HostGame.CanStartGame());
    g.ClientGame.StartGame(); // a client's start is ignored
    EXPECT_FALSE(g.ClientGame.IsGameStarted());
    g.HostGame.StartGame();
    // The start closes the slots nobody took, on the host at once. Slot 5, checked at the end on
    // the client, shows that the closing reaches the other machine too.
    EXPECT_FALSE(g.HostGame.HasOpenSlot());
    g.Pump(50);
    EXPECT_TRUE(g.ClientGame.IsGameStarted());
    EXPECT_EQ(g.ClientListener.GameStarts, 1);
    EXPECT_NE(g.ClientGame.GetLocalSlotFlags() & GMpSlot::FlagInGame, 0);
    EXPECT_EQ(g.ClientGame.GetSlots()[5].Flags, GMpSlot::FlagClosed);
}

TEST(MultiplayerGame, TheCoopPartnerLandsInSlot7AndHearsTheHostsScreens)
{
    JoinedGame g;
    g.Join(true);
    // In a co-operative game slots 1 to 6 are closed, which leaves slot 7 as the one place a
    // partner can take.
    EXPECT_EQ(g.ClientGame.GetLocalSlot(), 7);
    for (int32 i = 1; i <= 6; ++i)
        EXPECT_EQ(g.HostGame.GetSlots()[i].Flags, GMpSlot::FlagClosed);
    MultiplayerHeroPoolRecorder partner, host;
    g.ClientGame.SetHeroPoolListener(&partner);
    g.HostGame.SetHeroPoolListener(&host);
    g.HostGame.HeroPoolAction(0, HeroScreenAction::Add, 3, 4);
    g.HostGame.HeroPoolAction(0, HeroScreenAction::Confirm, 0, 0);
    g.HostGame.HeroPoolAction(0, 77, 0, 0); // an action the screen does not know
    g.ClientGame.ReportScreenState(7, HeroScreenAction::ScreenHeroPool);
    g.Pump(50);
    // Action 77 leaves no trace in the partner's calls. The host's list below holds only the
    // partner's screen, so the host does not hear its own actions come back.
    EXPECT_EQ(partner.Calls, (std::vector<std::string>{"add 3 4", "confirm"}));
    EXPECT_EQ(host.Calls, std::vector<std::string>{"screen 2"});
    EXPECT_EQ(g.HostGame.GetPartnerScreen(), HeroScreenAction::ScreenHeroPool);
}

TEST(MultiplayerGame, ALogoutFreesTheSlot)
{
    JoinedGame g;
    g.Join();
    // Disconnecting only changes the client's side for now; the host frees the slot once the pump
    // has brought it the logout.
    g.ClientGame.Disconnect();
    g.Pump(50);
    EXPECT_EQ(g.HostGame.GetSlots()[1].Flags, 0);
    EXPECT_TRUE(g.HostGame.HasOpenSlot());
}

TEST(MultiplayerGame, SkirmishHasAComputerOpponentAndNoNetwork)
{
    GVirtualNetwork network(1);
    VirtualSystem system(network, kServerIp);
    GMultiplayerGame skirmish(u"Solo", GMultiplayer::ModeSkirmish, 120, system, GNetwork::kDefaultPort);
    skirmish.Reset();
    ASSERT_TRUE(skirmish.CreateServer(u"", false));
    EXPECT_EQ(skirmish.GetSlots()[0].Flags, GMpSlot::FlagHuman);
    EXPECT_EQ(skirmish.GetSlots()[1].Flags, GMpSlot::FlagComputer);
    for (int32 i = 2; i < 8; ++i)
        EXPECT_EQ(skirmish.GetSlots()[i].Flags, GMpSlot::FlagClosed);
    // A skirmish has a transport object like the other modes, so callers may ask it questions, but
    // it holds no port and takes no connections.
    EXPECT_FALSE(skirmish.GetTransport()->IsAccepting());
    EXPECT_FALSE(skirmish.GetTransport()->IsBound());
    EXPECT_EQ(GetRunningMultiplayer(), &skirmish);
}

TEST(MultiplayerGame, AHostWhosePortIsTakenCannotServe)
{
    GVirtualNetwork network(1);
    // Both games share this one system and so the same address and port. The second gets through
    // Reset() and fails only at CreateServer(), which leaves it without the role of host.
    VirtualSystem system(network, kServerIp);
    GMultiplayerGame first(u"A", GMultiplayer::ModeLan, 120, system, GNetwork::kDefaultPort);
    first.Reset();
    GMultiplayerGame second(u"B", GMultiplayer::ModeLan, 120, system, GNetwork::kDefaultPort);
    second.Reset();
    EXPECT_TRUE(first.CreateServer(u"One", false));
    EXPECT_FALSE(second.CreateServer(u"Two", false));
    EXPECT_FALSE(second.IsHost());
}

TEST(MultiplayerGame, LanGamesAreFoundAndForgotten)
{
    struct LobbyRecorder : GLobbyGUICallback
    {
        std::vector<GMServerInfo> Last;
        // Each call brings the whole list, so the old one is replaced and a game that has dropped
        // out is gone from Has() as well.
        void OnGamesChanged(const std::vector<GMServerInfo>& list) override { Last = list; }
        bool Has(const char* address) const
        {
            for (const GMServerInfo& info : Last)
                if (std::string(info.Address.CStr()) == address)
                    return true;
            return false;
        }
    } lobby;
    GVirtualNetwork network(3);
    VirtualSystem hostSystem(network, kServerIp), listenerSystem(network, kClientIp);
    // Held by pointer so that the host can be destroyed halfway through while the listener lives
    // on.
    auto host = std::make_unique<GMultiplayerGame>(u"Hanna", GMultiplayer::ModeLan, 120, hostSystem, GNetwork::kDefaultPort);
    host->Reset();
    ASSERT_TRUE(host->CreateServer(u"Game", false));
    GMultiplayerGame listener(u"Lars", GMultiplayer::ModeLan, 120, listenerSystem, GNetwork::kDefaultPort);
    listener.Reset();
    listener.SetLobbyListener(&lobby);
    // Eleven steps of 100 ms make 1.1 s, enough for the host's announcement to reach the listener.
    for (int i = 0; i < 11; ++i)
    {
        network.AdvanceMs(100);
        host->Refresh();
        listener.Refresh();
    }
    ASSERT_TRUE(lobby.Has(kServerText));
    for (const GMServerInfo& info : lobby.Last)
        if (std::string(info.Address.CStr()) == kServerText)
        {
            EXPECT_EQ(std::u16string(info.GameName.CStr()), u"Game");
            EXPECT_EQ(std::u16string(info.PlayerName.CStr()), u"Hanna");
            EXPECT_EQ(info.Places, 8);
            // Only the host itself is seated: the listener hears the game but has not joined it.
            EXPECT_EQ(info.Players, 1);
            EXPECT_EQ(info.Version, 120);
        }
    // Silent for over three seconds: gone.
    host.reset();
    // 35 steps of 100 ms make 3.5 s, just past the three seconds after which a silent game is
    // dropped.
    for (int i = 0; i < 35; ++i)
    {
        network.AdvanceMs(100);
        listener.Refresh();
    }
    EXPECT_FALSE(lobby.Has(kServerText));
}

namespace
{
// Starts a new session when the host leaves, from inside the transport's
// refresh, as a host migration does.
struct RestartingExtension : GMultiplayerExtension
{
    GMultiplayerGame* Game = nullptr;
    int HostLeft = 0;
    void OnGameMessage(int16, const uint8*, uint32) override {}
    std::unique_ptr<GStream> OnDownloadStart(int32, const char*, uint32) override { return nullptr; }
    void OnDownloadProgress(int32, uint32, uint32) override {}
    void OnDownloadAborted(int32) override {}
    void OnDownloadDone(int32) override {}
    void OnUploadProgress(int32, int32, uint32, uint32) override {}
    void OnUploadDone(int32, int32) override {}
    void OnPlayerRemoved(int32) override {}
    void OnHostLeft() override
    {
        ++HostLeft;
        // This runs while the transport is still inside its own refresh, so closing the session
        // must not destroy that transport before the call has returned to it.
        Game->CloseSession();
    }
};
} // namespace

TEST(MultiplayerGame, ANewTransportFromInsideTheRefreshIsSafe)
{
    JoinedGame g;
    g.Join();
    RestartingExtension extension;
    extension.Game = &g.ClientGame;
    g.ClientGame.SetExtension(&extension);
    g.HostGame.Disconnect();
    g.Pump(50);
    // Exactly one: closing the session from inside the callback must not report the host's leaving
    // a second time.
    EXPECT_EQ(extension.HostLeft, 1);
    EXPECT_EQ(g.ClientGame.GetLocalSlot(), 255);
    // The game is left with a transport that is bound but not online, so it holds its port and has
    // no session, and its local slot is back at 255.
    ASSERT_NE(g.ClientGame.GetTransport(), nullptr);
    EXPECT_FALSE(g.ClientGame.GetTransport()->IsOnline());
    EXPECT_TRUE(g.ClientGame.GetTransport()->IsBound());
}

TEST(MultiplayerGame, ThePortComesFromTheStartUpSettings)
{
    GCoreProperties& properties = GCoreProperties::Get();
    // The settings object is shared by the whole process, so the old value is put back at the end
    // for the tests that follow.
    const int saved = properties.NetworkPort;
    properties.NetworkPort = 7950;
    GVirtualNetwork network(1);
    VirtualSystem system(network, kServerIp);
    // No port is passed here, unlike in the other tests; that is what makes the game take it from
    // the settings.
    GMultiplayerGame game(u"P", GMultiplayer::ModeLan, 120, system);
    game.Reset();
    EXPECT_EQ(game.GetTransport()->GetPort(), 7950);
    properties.NetworkPort = 0; // not a port: the default
    GMultiplayerGame fallback(u"P", GMultiplayer::ModeLan, 120, system);
    fallback.Reset();
    EXPECT_EQ(fallback.GetTransport()->GetPort(), GNetwork::kDefaultPort);
    properties.NetworkPort = saved;
}

// Two games on one machine, each on a port of its own: the start-up
// setting LanAddress announces the host's game to the other's port, which
// lists it with the host's port and joins it there; an address the
// setting cannot use announces nothing.
TEST(MultiplayerGame, AGameAnnouncedToLanAddressIsListedWithItsPortAndJoined)
{
    GCoreProperties& properties = GCoreProperties::Get();
    const GBaseString<char> saved = properties.LanAddress;
    struct LobbyRecorder : GLobbyGUICallback
    {
        std::vector<std::string> Addresses;
        void OnGamesChanged(const std::vector<GMServerInfo>& list) override
        {
            Addresses.clear();
            for (const GMServerInfo& info : list)
                Addresses.push_back(info.Address.CStr());
        }
    };
    const struct
    {
        // An empty list means that the setting must announce nothing. The three such cases are a
        // port above 65535, a missing port and an address of only three parts.
        const char* Setting;
        std::vector<std::string> Listed;
    } cases[] = {
        {"10.0.0.1:7922", {"10.0.0.1:7911"}},
        {"10.0.0.1:99999", {}},
        {"10.0.0.1:", {}},
        {"10.0.0:7922", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Setting);
        properties.LanAddress = c.Setting;
        LobbyRecorder lobby;
        GVirtualNetwork network(5);
        // Two systems with the same address stand for two programs on one machine; only the ports
        // 7911 and 7922 tell the games apart.
        VirtualSystem system(network, kServerIp), sameMachine(network, kServerIp);
        GMultiplayerGame host(u"Hanna", GMultiplayer::ModeLan, 120, system, 7911);
        GMultiplayerGame client(u"Carl", GMultiplayer::ModeLan, 120, sameMachine, 7922);
        host.Reset();
        client.Reset();
        ASSERT_TRUE(host.CreateServer(u"Game", false));
        client.SetLobbyListener(&lobby);
        for (int i = 0; i < 12; ++i)
        {
            network.AdvanceMs(100);
            host.Refresh();
            client.Refresh();
        }
        // In one process both games announce to the one setting: the
        // client hears itself too, on its own port.
        if (c.Listed.empty())
        {
            // This also shows that the client on port 7922 does not hear a host on 7911 by itself;
            // it takes a usable setting to bring them together.
            EXPECT_TRUE(lobby.Addresses.empty());
            continue;
        }
        EXPECT_NE(std::find(lobby.Addresses.begin(), lobby.Addresses.end(), c.Listed[0]), lobby.Addresses.end());
        // Joins with the very text from the list, so the port in it must be the host's 7911 and
        // not the client's own 7922.
        client.JoinServer(c.Listed[0].c_str());
        for (int i = 0; i < 30; ++i)
        {
            network.AdvanceMs(10);
            host.Refresh();
            client.Refresh();
        }
        EXPECT_EQ(client.GetLocalSlot(), 1);
        EXPECT_EQ(host.GetSlots()[1].Flags & GMultiplayerSlotRecord::FlagHuman, GMultiplayerSlotRecord::FlagHuman);
        client.SetLobbyListener(nullptr);
    }
    properties.LanAddress = saved;
}
