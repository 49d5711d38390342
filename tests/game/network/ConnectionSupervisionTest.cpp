// The multiplayer game's watch over its connections on a fake clock: a
// knock nobody answers, peers silent for 30 s, and host migrations in which
// a candidate cannot serve or a player never comes back.

#include <gtest/gtest.h>

#include "FrameExchangeTestSupport.h"

namespace
{
// Counts the two outcomes of the one callback separately, so a test can see a repeated report as
// well as a wrong one.
struct SupervisionListener : GSettingsGUICallback
{
    int32 Lost = 0;
    int32 Refused = 0;
    void OnConnectionLost(bool refused) override { ++(refused ? Refused : Lost); }
};

// Pumps the listed machines of the session in 100 ms steps.
void PumpSupervisedMachines(FrameExchangeTest::Session& session, std::initializer_list<size_t> which, uint32 milliseconds)
{
    // Time moves in whole steps and a remainder rounds up: 250 ms would run three steps, 300 ms. A
    // machine left out of the list is never refreshed while the shared clock runs on, which is how
    // a test makes it fall silent. The indices are positions in Machines, not slots, and shift
    // after an erase.
    for (uint32 t = 0; t < milliseconds; t += 100)
    {
        session.Network.AdvanceMs(100);
        for (const size_t i : which)
            session.Machines[i]->Game.Refresh();
    }
}
} // namespace

TEST(ConnectionSupervision, AnUnansweredKnockEndsAfterSixtySeconds)
{
    FrameExchangeTest::Session session(1);
    SupervisionListener listener;
    GMultiplayerGame& game = session.Machines[0]->Game;
    game.SetSettingsListener(&listener);
    game.JoinServer("10.0.0.9");
    // Stops at 59.8 s, just short of the limit; the next 400 ms reach 60.2 s and cross it.
    PumpSupervisedMachines(session, {0}, 59800);
    EXPECT_EQ(listener.Lost, 0);
    EXPECT_TRUE(game.GetTransport()->IsConnecting());
    PumpSupervisedMachines(session, {0}, 400);
    EXPECT_EQ(listener.Lost, 1);
    EXPECT_FALSE(game.GetTransport()->IsConnecting());
    // A further second shows that the loss is reported once and not on each refresh.
    PumpSupervisedMachines(session, {0}, 1000);
    EXPECT_EQ(listener.Lost, 1);
}

TEST(ConnectionSupervision, APeerSilentForThirtySecondsIsRemoved)
{
    // The host drops a silent client and reopens its slot; a client whose
    // host falls silent removes it and, alone, goes on as the host.
    for (const size_t silent : {size_t(1), size_t(0)})
    {
        SCOPED_TRACE(silent == 1 ? "a silent client" : "a silent host");
        FrameExchangeTest::Session session(2);
        ASSERT_TRUE(session.Join());
        // With two machines the other index is 1 - silent, and only that machine is pumped from
        // here on.
        const size_t watcher = 1 - silent;
        GMultiplayerGame& game = session.Machines[watcher]->Game;
        const int32 silentSlot = session.Machines[silent]->Game.GetLocalSlot();
        // 29.8 s is still within the limit, and the 500 ms that follow bring the silence to 30.3
        // s.
        PumpSupervisedMachines(session, {watcher}, 29800);
        EXPECT_NE(game.GetSlots()[silentSlot].Flags & GMultiplayerSlotRecord::FlagHuman, 0);
        PumpSupervisedMachines(session, {watcher}, 500);
        EXPECT_EQ(game.GetSlots()[silentSlot].Flags & GMultiplayerSlotRecord::FlagHuman, 0);
        // Flags of 0 mean an open slot that can be taken again, unlike FlagClosed.
        if (silent == 1)
            EXPECT_EQ(game.GetSlots()[silentSlot].Flags, 0); // reopened
        else
            EXPECT_TRUE(game.IsHost());
    }
}

TEST(ConnectionSupervision, WhenTheNextSlotCannotServeTheOneAfterItHosts)
{
    // Players in slots 0 (the host), 2 and 5. The machine of slot 2 cannot
    // open its port, so slot 5 serves and slot 2 reconnects to it.
    FrameExchangeTest::Session session(6, 11, GMultiplayer::ModeInternet);
    ASSERT_TRUE(session.Join());
    for (const int32 slot : {1, 3, 4})
        session.Machines[0]->Game.KickPlayer(slot, false);
    session.PumpGames(200);
    // Erased from the highest index down, so the earlier erases do not shift the later ones.
    // Entries 0, 1 and 2 are then the players of slots 0, 2 and 5.
    session.Machines.erase(session.Machines.begin() + 4);
    session.Machines.erase(session.Machines.begin() + 3);
    session.Machines.erase(session.Machines.begin() + 1);
    ASSERT_TRUE(session.StartJoined());
    GMultiplayerGame& second = session.Machines[1]->Game;
    GMultiplayerGame& fifth = session.Machines[2]->Game;
    ASSERT_EQ(second.GetLocalSlot(), 2);
    ASSERT_EQ(fifth.GetLocalSlot(), 5);
    // Holds the default port at the address of slot 2's machine before the host leaves, so the
    // takeover there fails. The socket must stay alive until the end of the test, or the port
    // would be free again.
    auto blocker = session.Network.CreateSocket(NetworkTest::kServerIp + 2);
    ASSERT_TRUE(blocker->Bind(GNetwork::kDefaultPort));
    session.Machines[0]->Game.Disconnect();
    // The old host is still pumped here, so its leaving can reach the others before its machine is
    // removed.
    session.PumpGames(20);
    session.Machines.erase(session.Machines.begin());
    // After the erase, indices 0 and 1 are slots 2 and 5. The 35 s leave room for slot 2 to fail
    // and for slot 5 to take over.
    PumpSupervisedMachines(session, {0, 1}, 35000);
    EXPECT_EQ(second.GetHostSlot(), 5);
    EXPECT_EQ(fifth.GetHostSlot(), 5);
    EXPECT_TRUE(fifth.IsHost());
    EXPECT_FALSE(second.IsHost());
    EXPECT_FALSE(second.IsMigrating());
    EXPECT_FALSE(fifth.IsMigrating());
    // The player of slot 2 kept its place: still human, and no longer waited for.
    EXPECT_NE(fifth.GetSlots()[2].Flags & GMultiplayerSlotRecord::FlagHuman, 0);
    EXPECT_EQ(fifth.GetSlots()[2].Flags & GMultiplayerSlotRecord::FlagAwaitingReconnect, 0);
}

TEST(ConnectionSupervision, APlayerWhoDoesNotReconnectIsClosedAndTheOthersGoOn)
{
    FrameExchangeTest::Session session(4);
    ASSERT_TRUE(session.Start());
    // The machine of slot 3 goes with the host.
    session.Machines[0]->Game.Disconnect();
    // This machine is removed without a Disconnect, so the others hear nothing from it. The higher
    // index goes first to keep the other erase right.
    session.Machines.erase(session.Machines.begin() + 3);
    session.Machines.erase(session.Machines.begin());
    // Entries 0 and 1 now hold slots 1 and 2; slot 1 is the next in line to host.
    GMultiplayerGame& host = session.Machines[0]->Game;
    GMultiplayerGame& other = session.Machines[1]->Game;
    PumpSupervisedMachines(session, {0, 1}, 2000);
    EXPECT_TRUE(host.IsHost());
    EXPECT_TRUE(host.IsMigrating());
    EXPECT_NE(host.GetSlots()[3].Flags & GMultiplayerSlotRecord::FlagAwaitingReconnect, 0);
    // 31 s in all since the host left, enough for the wait for slot 3 to run out.
    PumpSupervisedMachines(session, {0, 1}, 29000);
    EXPECT_FALSE(host.IsMigrating());
    EXPECT_EQ(host.GetSlots()[3].Flags, GMultiplayerSlotRecord::FlagClosed);
    // The remaining client must learn of the closed slot too, or the two machines would disagree
    // about who plays.
    EXPECT_EQ(other.GetSlots()[3].Flags, GMultiplayerSlotRecord::FlagClosed);
    EXPECT_NE(host.GetSlots()[2].Flags & GMultiplayerSlotRecord::FlagHuman, 0);
    // One missing player costs only that slot; the migration as a whole still counts as done.
    EXPECT_FALSE(host.HasMigrationFailed());
}

TEST(ConnectionSupervision, AClientOfAnotherVersionIsRefusedAndItsFormHearsIt)
{
    Platform::GVirtualNetwork network(3);
    NetworkTest::VirtualSystem hostSystem(network, NetworkTest::kServerIp), clientSystem(network, NetworkTest::kClientIp);
    // The two games differ in the third argument, 120 against 119, and that alone leads to the
    // refusal.
    GMultiplayerGame host(u"Hanna", GMultiplayer::ModeLan, 120, hostSystem, GNetwork::kDefaultPort);
    GMultiplayerGame client(u"Olaf", GMultiplayer::ModeLan, 119, clientSystem, GNetwork::kDefaultPort);
    host.Reset();
    client.Reset();
    SupervisionListener listener;
    client.SetSettingsListener(&listener);
    ASSERT_TRUE(host.CreateServer(u"Game", false));
    client.JoinServer(NetworkTest::kServerText);
    // Twenty steps of 10 ms are 200 ms, far below the 60 s of an unanswered knock, so the client
    // can only have heard an answer.
    for (int i = 0; i < 20; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
        client.Refresh();
    }
    EXPECT_EQ(listener.Refused, 1);
    EXPECT_EQ(listener.Lost, 0);
    // 255 is the local slot of a client that holds none, and the host's slot 1 stays open.
    EXPECT_EQ(client.GetLocalSlot(), 255);
    EXPECT_EQ(host.GetSlots()[1].Flags, 0);
}

TEST(ConnectionSupervision, LanGamesAreListedByNameAndForgottenAfterThreeSeconds)
{
    struct LanListRecorder : GLobbyGUICallback
    {
        std::vector<std::u16string> Names;
        void OnGamesChanged(const std::vector<GMServerInfo>& list) override
        {
            // Each call brings the whole list, so the old names are dropped first; otherwise a
            // game that vanished would stay in Names.
            Names.clear();
            for (const GMServerInfo& info : list)
                if (info.GameName.CStr()[0] != 0)
                    Names.emplace_back(info.GameName.CStr());
        }
    } lobby;
    // Declared after lobby and so destroyed before it, which keeps the listener alive as long as
    // the game that was given its address.
    FrameExchangeTest::Session session(3);
    ASSERT_TRUE(session.Machines[0]->Game.CreateServer(u"Zulu", false));
    ASSERT_TRUE(session.Machines[1]->Game.CreateServer(u"Alpha", false));
    session.Machines[2]->Game.SetLobbyListener(&lobby);
    PumpSupervisedMachines(session, {0, 1, 2}, 1500);
    // Zulu was created first, so this order comes from sorting by name.
    EXPECT_EQ(lobby.Names, (std::vector<std::u16string>{u"Alpha", u"Zulu"}));
    // Alpha's host goes quiet: gone after more than 3 s, Zulu stays.
    PumpSupervisedMachines(session, {0, 2}, 3500);
    EXPECT_EQ(lobby.Names, (std::vector<std::u16string>{u"Zulu"}));
}
