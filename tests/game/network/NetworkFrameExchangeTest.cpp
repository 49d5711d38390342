// The lock-step frame exchange through the host: identical merged streams
// on every machine, redundancy and resend requests covering lost frames,
// and the checks on what a peer sends.

#include <gtest/gtest.h>

#include "FrameExchangeTestSupport.h"

namespace FxTest = FrameExchangeTest;

TEST(NetworkFrameExchange, EveryMachineAppliesTheSameFramesInSlotOrder)
{
    struct Case
    {
        int32 Machines;
        double Loss;
        double Reordering;
        uint32 MaxDelayMs;
        int32 FrameDelay = 3;
    };
    const Case cases[] = {
        {2, 0, 0, 0},     {3, 0, 0, 0},        {8, 0, 0, 0},         {2, 0.2, 0.2, 60},
        {4, 0.2, 0.2, 60}, {8, 0.1, 0.1, 30}, {2, 0, 0, 0, 0}, {3, 0.2, 0.2, 60, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("machines " + std::to_string(c.Machines) + ", loss " + std::to_string(c.Loss));
        FxTest::Session session(c.Machines, 17 + uint64(c.Machines));
        ASSERT_TRUE(session.Start());
        for (auto& m : session.Machines)
            m->Exchange->SetLatency(c.FrameDelay);
        Platform::GVirtualNetwork::GConditions conditions;
        conditions.Loss = c.Loss;
        conditions.Reordering = c.Reordering;
        conditions.MaxDelayMs = c.MaxDelayMs;
        session.Network.SetConditions(conditions);
        constexpr int32 kFrames = 40;
        ASSERT_TRUE(session.Play(kFrames));
        for (auto& m : session.Machines)
        {
            ASSERT_GE(m->Log.size(), size_t(kFrames));
            for (int32 n = 0; n < kFrames; ++n)
                ASSERT_EQ(m->Log[n], session.Expected(n)) << "machine in slot " << m->Exchange->GetLocalSlot();
        }
    }
}

TEST(NetworkFrameExchange, ALostFrameIsCoveredByTheNextOnesRedundancy)
{
    FxTest::Session session(2);
    ASSERT_TRUE(session.Start());
    FxTest::Machine& client = *session.Machines[1];
    int32 dropped = 0;
    client.System.Filter = [&dropped](const uint8* data, uint32 size) {
        if (FxTest::FrameMessageNumber(data, size, GameMessage::PlayerFrame) != 5)
            return true;
        ++dropped;
        return false;
    };
    ASSERT_TRUE(session.Play(20));
    EXPECT_EQ(dropped, 1);
    const GNetworkFrameExchange& host = *session.Machines[0]->Exchange;
    // Frame 6's message carried 5 again: no request was needed.
    EXPECT_EQ(host.GetResendRequestsSent(), 0);
    EXPECT_EQ(client.Exchange->GetResendRequestsSent(), 0);
    for (int32 n = 0; n < 20; ++n)
    {
        EXPECT_EQ(session.Machines[0]->Log[n], session.Expected(n));
        EXPECT_EQ(client.Log[n], session.Expected(n));
    }
}

TEST(NetworkFrameExchange, AnOlderGapIsAskedForOnceAndAnswered)
{
    FxTest::Session session(2);
    ASSERT_TRUE(session.Start());
    // A delay long enough for frames 8 to 11 to come while 7 is missing.
    for (auto& m : session.Machines)
        m->Exchange->SetLatency(6);
    FxTest::Machine& host = *session.Machines[0];
    FxTest::Machine& client = *session.Machines[1];
    // The host's merged frames 7, 8 and 9 are lost: 10 and 11 carry 8 to
    // 11, and 7 is missing when 11 arrives.
    bool answered = false;
    host.System.Filter = [&answered](const uint8* data, uint32 size) {
        const int32 n = FxTest::FrameMessageNumber(data, size, GameMessage::MergedFrame);
        if (n < 7 || n > 9)
            return true;
        // The answer carries single fragments: F-1 and F-2 absent.
        const bool single = LoadU16(data + 26) == 0 && LoadU16(data + 28) == 0;
        if (single)
            answered = true;
        return single;
    };
    ASSERT_TRUE(session.Play(20));
    EXPECT_TRUE(answered);
    EXPECT_EQ(client.Exchange->GetResendRequestsSent(), 1);
    EXPECT_EQ(host.Exchange->GetResendsAnswered(), 1);
    for (int32 n = 0; n < 20; ++n)
        EXPECT_EQ(client.Log[n], session.Expected(n));
}

TEST(NetworkFrameExchange, AFrameMissingAtTheHostGetsAWaitAnswer)
{
    FxTest::Session session(3);
    ASSERT_TRUE(session.Start());
    FxTest::Machine& host = *session.Machines[0];
    ASSERT_TRUE(session.Play(6));
    // Slot 2's frame 30 has not come: a request for it from slot 1 is
    // answered with "the host waits".
    int32 waits = 0;
    std::vector<uint8> request = GResendRequestMessage{1, 30}.Write();
    GNetwork* transport = session.Machines[1]->Game.GetTransport();
    host.System.Filter = [&waits](const uint8* data, uint32 size) {
        waits += size == 16 && GNetworkPacketHeader::ReadType(data) == GameMessage::HostWaits ? 1 : 0;
        return true;
    };
    transport->Write(0, request.data(), uint32(request.size()), false);
    session.PumpGames(20);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(host.Exchange->GetResendsAnswered(), 0);
}

TEST(NetworkFrameExchange, WhatAPeerMaySendIsChecked)
{
    struct Case
    {
        const char* What;
        int32 From;  // machine that sends
        int16 To;    // host id it writes to
        std::vector<uint8> Bytes;
        int32 WatchMachine;
        int32 WatchSlot;
    };
    auto playerFrame = [](uint32 frame, uint8 slot, uint16 size) {
        std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::PlayerFrame, 28u + size);
        StoreU32(bytes.data() + 16, frame);
        StoreU16(bytes.data() + 20, size);
        bytes[26] = slot;
        return bytes;
    };
    auto mergedFrame = [](uint32 frame, uint8 slot, uint16 size) {
        std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::MergedFrame, 24u + 8u + size);
        StoreU32(bytes.data() + 16, frame);
        bytes[20] = 1;
        StoreU16(bytes.data() + 24, size);
        bytes[30] = slot;
        return bytes;
    };
    const Case cases[] = {
        {"a client's frame for another player's slot", 2, 0, playerFrame(0, 1, 4), 0, 1},
        {"a client's frame for the host's slot", 1, 0, playerFrame(0, 0, 4), 0, 0},
        {"a frame far beyond the history's reach", 1, 0, playerFrame(500, 1, 4), 0, 1},
        {"a negative frame number", 1, 0, playerFrame(0xFFFFFFF0u, 1, 4), 0, 1},
        {"a merged frame from a client", 1, 0, mergedFrame(0, 2, 4), 0, 2},
        {"a merged frame carrying the receiver's own slot", 0, 2, mergedFrame(0, 2, 4), 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        FxTest::Session session(3);
        ASSERT_TRUE(session.Start());
        const int32 countBefore = session.Machines[c.WatchMachine]->Exchange->GetHistory(c.WatchSlot).Count;
        std::vector<uint8> bytes = c.Bytes;
        session.Machines[c.From]->Game.GetTransport()->Write(c.To, bytes.data(), uint32(bytes.size()), false);
        session.PumpGames(30);
        EXPECT_EQ(session.Machines[c.WatchMachine]->Exchange->GetHistory(c.WatchSlot).Count, countBefore);
        // Nobody was dropped for it.
        for (auto& m : session.Machines)
            EXPECT_NE(m->Exchange->GetLocalSlotFlags() & GIFrameExchange::kSlotInGame, 0);
    }
}

TEST(NetworkFrameExchange, AClientThatOverrunsItsHistoryIsDroppedNotFatal)
{
    FxTest::Session session(3);
    ASSERT_TRUE(session.Start());
    FxTest::Machine& host = *session.Machines[0];
    FxTest::Machine& rogue = *session.Machines[2];
    // Frames 0 to 40 at once, while the host applies none.
    for (uint32 n = 0; n <= 40; ++n)
    {
        std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::PlayerFrame, 28 + 2);
        StoreU32(bytes.data() + 16, n);
        StoreU16(bytes.data() + 20, 2);
        bytes[26] = uint8(rogue.Game.GetLocalSlot());
        rogue.Game.GetTransport()->Write(0, bytes.data(), uint32(bytes.size()), false);
    }
    session.PumpGames(200);
    const int32 slot = rogue.Game.GetLocalSlot();
    EXPECT_EQ(host.Game.GetSlots()[slot].Flags & GMultiplayerSlotRecord::FlagInGame, 0);
    EXPECT_NE(rogue.Game.GetLocalSlotFlags() & GMultiplayerSlotRecord::FlagKicked, 0);
    // The others hear of it and play on without the dropped player once
    // the frames the host kept of it are used up, at the same frame for
    // both.
    EXPECT_EQ(session.Machines[1]->Game.GetSlots()[slot].Flags & GMultiplayerSlotRecord::FlagInGame, 0);
    session.Machines.pop_back();
    ASSERT_TRUE(session.Play(40));
    EXPECT_EQ(session.Machines[0]->Log, session.Machines[1]->Log);
    for (auto& m : session.Machines)
    {
        EXPECT_EQ(m->Exchange->GetSlotFlags(slot) & GIFrameExchange::kSlotInGame, 0);
        EXPECT_FALSE(FxTest::LineHasSlot(m->Log.back(), slot));
    }
}

TEST(NetworkFrameExchange, TheDelayStaysWithinItsRange)
{
    FxTest::Session session(2);
    ASSERT_TRUE(session.Start());
    GNetworkFrameExchange& exchange = *session.Machines[0]->Exchange;
    EXPECT_EQ(exchange.GetLatency(), 3);
    const std::pair<int32, int32> cases[] = {{5, 5}, {10, 10}, {11, 10}, {-2, 0}, {1000, 10}};
    for (const auto& [asked, kept] : cases)
    {
        exchange.SetLatency(asked);
        EXPECT_EQ(exchange.GetLatency(), kept) << asked;
    }
}

TEST(NetworkFrameExchange, AHostLeavingMidGameHandsOverAndTheGamePlaysOn)
{
    FxTest::Session session(3);
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.Play(10));
    session.Machines[0]->Game.Disconnect();
    session.Machines.erase(session.Machines.begin());
    // Slot 1 is the next host on both remaining machines.
    ASSERT_TRUE(session.Play(40));
    GMultiplayerGame& first = session.Machines[0]->Game;
    GMultiplayerGame& second = session.Machines[1]->Game;
    EXPECT_TRUE(first.IsHost());
    EXPECT_FALSE(second.IsHost());
    EXPECT_EQ(first.GetHostSlot(), 1);
    EXPECT_EQ(second.GetHostSlot(), 1);
    session.PumpGames(100);
    EXPECT_FALSE(first.IsMigrating());
    EXPECT_FALSE(second.IsMigrating());
    EXPECT_EQ(first.GetSlots()[0].Flags & GMultiplayerSlotRecord::FlagHuman, 0);
    // Both applied the same frames, the departed host's up to where it left.
    ASSERT_GE(session.Machines[1]->Log.size(), 40u);
    for (size_t n = 0; n < 40; ++n)
        EXPECT_EQ(session.Machines[0]->Log[n], session.Machines[1]->Log[n]) << n;
}

TEST(NetworkFrameExchange, WhenAPlayerLeavesEveryMachineThatStaysAppliesTheSameFrames)
{
    // The one who leaves applies a frame and goes at once: the others hear
    // of it in the same pass that brings that frame, or never get some of
    // its last frames at all.
    struct Case
    {
        const char* Name;
        int32 Machines;
        int32 Leaver;
        // The leaver's merged frames from frame 11 on reach slot 1 only.
        bool LastFramesMissSlot2;
        // Its logout is lost: the others wait for frames until its silence
        // tells them it is gone.
        bool LogoutLost = false;
    };
    const Case cases[] = {
        {"the host of two", 2, 0, false},
        {"the host of two, its logout lost", 2, 0, false, true},
        {"the host of three", 3, 0, false},
        {"the host of three, its last frames reaching slot 1 only", 3, 0, true},
        {"the host of three, its logout lost", 3, 0, false, true},
        {"a client of three", 3, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FxTest::Session session(c.Machines, 29);
        ASSERT_TRUE(session.Start());
        ASSERT_TRUE(session.Play(10));
        FxTest::Machine& leaver = *session.Machines[c.Leaver];
        leaver.System.Filter = [&c](const uint8* data, uint32 size) {
            if (c.LogoutLost && size >= 16 && GNetworkPacketHeader::ReadType(data) == GameMessage::Logout)
                return false;
            const int32 n = FxTest::FrameMessageNumber(data, size, GameMessage::MergedFrame);
            return !c.LastFramesMissSlot2 || n < 11 || FxTest::MergedFrameHasBlockFor(data, size, 2);
        };
        const int32 target = leaver.Applied + 2;
        for (int32 tick = 0; leaver.Applied < target && tick < 1000; ++tick)
        {
            for (auto& m : session.Machines)
            {
                session.Step(*m);
                if (m.get() == &leaver && leaver.Applied >= target)
                    break;
            }
            if (leaver.Applied < target)
                session.Network.AdvanceMs(10);
        }
        const int32 last = leaver.Applied;
        ASSERT_GE(last, target);
        const int32 slot = leaver.Exchange->GetLocalSlot();
        const std::vector<std::string> leaverLog = leaver.Log;
        leaver.Game.Disconnect();
        session.Machines.erase(session.Machines.begin() + c.Leaver);
        ASSERT_TRUE(session.Play(40));
        const FxTest::Machine& first = *session.Machines[0];
        for (const auto& m : session.Machines)
        {
            ASSERT_GE(m->Log.size(), 40u);
            // What the leaver applied, the others apply alike.
            for (size_t n = 0; n < leaverLog.size(); ++n)
                EXPECT_EQ(m->Log[n], leaverLog[n]) << "frame " << n;
            for (size_t n = 0; n < 40; ++n)
                EXPECT_EQ(m->Log[n], first.Log[n]) << "frame " << n;
            EXPECT_EQ(m->Exchange->GetFirstFrameWithout(slot), first.Exchange->GetFirstFrameWithout(slot));
            // The logic sees the player go once the last frame with it is
            // applied, however long it waited for the news.
            EXPECT_EQ(m->SeenGoneBefore[slot], m->Exchange->GetFirstFrameWithout(slot) + 1);
            EXPECT_FALSE(FxTest::LineHasSlot(m->Log[39], slot));
            EXPECT_EQ(m->Exchange->GetSlotFlags(slot) & GIFrameExchange::kSlotInGame, 0);
        }
        EXPECT_GE(first.Exchange->GetFirstFrameWithout(slot), last);
        EXPECT_LT(first.Exchange->GetFirstFrameWithout(slot), 39);
    }
}

TEST(NetworkFrameExchange, AHostWhoseLastFramesOnlyAClientBehindTheSuccessorAppliedLeavesOneGame)
{
    // From the cut on, the host's merged frames reach one client only, not
    // the slot that takes over: that client applies frames the successor
    // never got, then the host goes. The successor learns them from the
    // client before it fixes the frame the host leaves at.
    struct Case
    {
        const char* Name;
        int32 Machines;
        int32 Holder; // the one machine that gets the host's last frames
        double Loss = 0;
        // A machine that goes silent with the host and never comes back:
        // the others wait for it only until its slot is closed.
        int32 Vanishes = -1;
    };
    const Case cases[] = {
        {"three machines, slot 2 holds them", 3, 2},
        {"four machines, slot 3 holds them", 4, 3},
        {"four machines, slot 2 holds them", 4, 2},
        {"four machines, slot 3 holds them, a lossy link after", 4, 3, 0.2},
        {"four machines, slot 3 holds them, slot 2 vanishes", 4, 3, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FxTest::Session session(c.Machines, 31);
        ASSERT_TRUE(session.Start());
        ASSERT_TRUE(session.Play(10));
        FxTest::Machine& leaver = *session.Machines[0];
        FxTest::Machine& holder = *session.Machines[size_t(c.Holder)];
        // Every merged frame from the cut on, a resend's answer included,
        // goes to the holder only (a machine's own block is left out of
        // what it is sent).
        const int32 cut = leaver.Exchange->GetLastFrameSent() + 1;
        leaver.System.Filter = [&c, cut](const uint8* data, uint32 size) {
            const int32 n = FxTest::FrameMessageNumber(data, size, GameMessage::MergedFrame);
            return n < cut || !FxTest::MergedFrameHasBlockFor(data, size, c.Holder);
        };
        for (int32 tick = 0; holder.Applied <= cut + 1 && tick < 1000; ++tick)
        {
            for (auto& m : session.Machines)
                session.Step(*m);
            session.Network.AdvanceMs(10);
        }
        ASSERT_GT(holder.Applied, cut + 1);
        ASSERT_TRUE(FxTest::LineHasSlot(holder.Log[size_t(cut)], 0));
        // Nobody else got that far.
        for (auto& m : session.Machines)
        {
            if (m.get() != &holder && m.get() != &leaver)
            {
                ASSERT_LE(m->Applied, cut);
            }
        }
        const std::vector<std::string> holderLog = holder.Log;
        leaver.Game.Disconnect();
        if (c.Vanishes >= 0)
        {
            session.Machines[size_t(c.Vanishes)]->System.Filter = [](const uint8*, uint32) { return false; };
            session.Machines.erase(session.Machines.begin() + c.Vanishes);
        }
        session.Machines.erase(session.Machines.begin());
        Platform::GVirtualNetwork::GConditions conditions;
        conditions.Loss = c.Loss;
        conditions.Reordering = c.Loss;
        conditions.MaxDelayMs = c.Loss > 0 ? 60 : 0;
        session.Network.SetConditions(conditions);
        ASSERT_TRUE(session.Play(50));
        const FxTest::Machine& successor = *session.Machines[0];
        EXPECT_TRUE(successor.Game.IsHost());
        for (const auto& m : session.Machines)
        {
            SCOPED_TRACE("slot " + std::to_string(m->Exchange->GetLocalSlot()));
            ASSERT_GE(m->Log.size(), 50u);
            // What the holder applied with the host, every survivor applies.
            for (size_t n = 0; n < holderLog.size(); ++n)
                EXPECT_EQ(m->Log[n], holderLog[n]) << "frame " << n;
            for (size_t n = 0; n < 50; ++n)
                EXPECT_EQ(m->Log[n], successor.Log[n]) << "frame " << n;
            EXPECT_EQ(m->Exchange->GetFirstFrameWithout(0), successor.Exchange->GetFirstFrameWithout(0));
            EXPECT_EQ(m->SeenGoneBefore[0], m->Exchange->GetFirstFrameWithout(0) + 1);
            EXPECT_FALSE(FxTest::LineHasSlot(m->Log[49], 0));
        }
        EXPECT_GE(successor.Exchange->GetFirstFrameWithout(0), int32(holderLog.size()));
    }
}

namespace
{
// A started game of three whose host has left: slot 1 has taken over and
// waits for slot 2's answer about the host's frames, which is held back
// (unguaranteed datagrams of slot 2 still go) until Release is set.
struct GatherFixture
{
    GatherFixture() : Session(3, 37)
    {
        Started = Session.Start() && Session.Play(10);
        FxTest::Machine& survivor = *Session.Machines[2];
        survivor.System.Filter = [this](const uint8* data, uint32 size) {
            const bool answer = size >= 16 && GNetworkPacketHeader::ReadType(data) == GameMessage::DepartedFrames;
            return Release || !answer || GNetworkPacketHeader::Read(data).Sequence < 0;
        };
        FxTest::Machine& successor = *Session.Machines[1];
        successor.System.Filter = [this](const uint8* data, uint32 size) {
            if (size == 24 && GNetworkPacketHeader::ReadType(data) == GameMessage::DepartedFramesRequest)
                AskedFrom = int32(LoadU32(data + 20));
            return true;
        };
        Session.Machines[0]->Game.Disconnect();
        Session.Machines.erase(Session.Machines.begin());
        for (int32 tick = 0; tick < 300; ++tick)
        {
            for (auto& m : Session.Machines)
                Session.Step(*m);
            Session.Network.AdvanceMs(10);
        }
    }
    FxTest::Machine& Successor() { return *Session.Machines[0]; }
    FxTest::Machine& Survivor() { return *Session.Machines[1]; }
    void Pump(uint32 milliseconds)
    {
        for (uint32 t = 0; t < milliseconds; t += 10)
        {
            Session.Network.AdvanceMs(10);
            for (auto& m : Session.Machines)
                m->Exchange->Refresh();
        }
    }
    FxTest::Session Session;
    bool Started = false;
    bool Release = false;
    int32 AskedFrom = -1;
};
} // namespace

TEST(NetworkFrameExchange, TheNewHostWaitsForWhatTheOthersHoldOfTheGoneHostAndChecksIt)
{
    struct Case
    {
        const char* What;
        // Frames of the answer, as offsets from the frame asked for.
        std::initializer_list<int32> Offsets;
        uint8 Slot;   // whose frames the answer claims to carry
        bool Dropped; // the survivor is dropped for it
    };
    const Case cases[] = {
        {"a frame before the one asked for", {-1}, 0, true},
        {"frames out of order", {1, 0}, 0, true},
        {"a frame beyond reach", {GNetworkFrameExchange::kDepartedReach}, 0, true},
        {"the frames of a player nobody asked about", {0}, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        GatherFixture f;
        ASSERT_TRUE(f.Started);
        ASSERT_TRUE(f.Successor().Game.IsHost());
        ASSERT_GE(f.AskedFrom, 0);
        // Without the answer the frame the host left at is not fixed, and
        // the game waits.
        EXPECT_EQ(f.Successor().Exchange->GetFirstFrameWithout(0), GNetworkFrameExchange::kNeverLeft);
        const int32 applied = f.Successor().Applied;
        EXPECT_LE(applied, f.AskedFrom);
        const int32 held = f.Successor().Exchange->GetHistory(0).Count;
        std::vector<uint32> frames;
        for (const int32 offset : c.Offsets)
            frames.push_back(uint32(f.AskedFrom + offset));
        GDepartedFramesMessage forged;
        forged.SlotIndex = c.Slot;
        for (const uint32 frame : frames)
            forged.Records.push_back({frame, {c.Slot, uint8(frame), 0}});
        std::vector<uint8> bytes = forged.Write();
        f.Survivor().Game.GetTransport()->Write(0, bytes.data(), uint32(bytes.size()), false);
        f.Pump(50);
        EXPECT_EQ(f.Successor().Exchange->GetHistory(0).Count, held);
        const bool inGame = (f.Successor().Game.GetSlots()[2].Flags & GMultiplayerSlotRecord::FlagInGame) != 0;
        EXPECT_EQ(inGame, !c.Dropped);
        if (c.Dropped)
            continue;
        // The true answer comes: the game goes on alike on both machines.
        f.Release = true;
        ASSERT_TRUE(f.Session.Play(40));
        EXPECT_NE(f.Successor().Exchange->GetFirstFrameWithout(0), GNetworkFrameExchange::kNeverLeft);
        for (size_t n = 0; n < 40; ++n)
            EXPECT_EQ(f.Successor().Log[n], f.Survivor().Log[n]) << "frame " << n;
    }
}

TEST(NetworkFrameExchange, ARequestForAGonePlayersFramesIsCheckedBeforeItIsAnswered)
{
    struct Case
    {
        const char* What;
        int32 From;    // machine that sends
        int32 To;      // machine whose host id it writes to
        uint8 Slot;    // whose frames it asks for
        uint32 Frame;  // from which frame on
        bool Answered; // the receiver sends what it holds
        bool HostDropped;
    };
    const Case cases[] = {
        // A host that did not take over has no use for the answer: it is
        // refused there, and nobody is dropped.
        {"the host's request for another player's frames", 0, 2, 1, 5, true, false},
        {"a client's request to the host", 1, 0, 2, 5, false, false},
        {"the host's request for the client's own frames", 0, 2, 2, 5, false, true},
        {"the host's request for frames far beyond reach", 0, 2, 1, 500, false, true},
        {"the host's request for a slot not in the game", 0, 2, 5, 5, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        FxTest::Session session(3, 41);
        ASSERT_TRUE(session.Start());
        ASSERT_TRUE(session.Play(8));
        // The frames in flight arrive first.
        session.PumpGames(100);
        FxTest::Machine& receiver = *session.Machines[size_t(c.To)];
        int32 answers = 0;
        receiver.System.Filter = [&answers](const uint8* data, uint32 size) {
            answers += size >= 16 && GNetworkPacketHeader::ReadType(data) == GameMessage::DepartedFrames ? 1 : 0;
            return true;
        };
        const int32 hostHeld = session.Machines[0]->Exchange->GetHistory(c.Slot).Count;
        GDepartedFramesRequestMessage request;
        request.SlotIndex = c.Slot;
        request.Frame = c.Frame;
        std::vector<uint8> bytes = request.Write();
        const uint16 to = session.Machines[size_t(c.From)]->Game.GetSlotHostId(receiver.Exchange->GetLocalSlot());
        session.Machines[size_t(c.From)]->Game.GetTransport()->Write(int16(to), bytes.data(), uint32(bytes.size()), true);
        session.PumpGames(100);
        EXPECT_EQ(answers > 0, c.Answered);
        EXPECT_EQ(session.Machines[0]->Exchange->GetHistory(c.Slot).Count, hostHeld);
        const bool hostKept = (receiver.Game.GetSlots()[0].Flags & GMultiplayerSlotRecord::FlagInGame) != 0;
        EXPECT_EQ(hostKept, !c.HostDropped);
        for (int32 slot = 1; slot < 3; ++slot)
            EXPECT_NE(session.Machines[0]->Game.GetSlots()[slot].Flags & GMultiplayerSlotRecord::FlagInGame, 0);
    }
}

TEST(NetworkFrameExchange, WhenTheNewHostLeavesTooTheNextOneLearnsWhatTheOthersHoldOfBoth)
{
    // Four machines; the host's last merged frames reach slot 3 only, the
    // host leaves, slot 1 takes over and leaves in its turn soon after:
    // slot 2 takes over and learns from slot 3 what it holds of both.
    for (const int32 ticksUnderSlot1 : {0, 20, 200})
    {
        SCOPED_TRACE("slot 1 hosts for " + std::to_string(ticksUnderSlot1) + " ticks");
        FxTest::Session session(4, 43);
        ASSERT_TRUE(session.Start());
        ASSERT_TRUE(session.Play(10));
        FxTest::Machine& leaver = *session.Machines[0];
        FxTest::Machine& holder = *session.Machines[3];
        const int32 cut = leaver.Exchange->GetLastFrameSent() + 1;
        leaver.System.Filter = [cut](const uint8* data, uint32 size) {
            const int32 n = FxTest::FrameMessageNumber(data, size, GameMessage::MergedFrame);
            return n < cut || !FxTest::MergedFrameHasBlockFor(data, size, 3);
        };
        for (int32 tick = 0; holder.Applied <= cut + 1 && tick < 1000; ++tick)
        {
            for (auto& m : session.Machines)
                session.Step(*m);
            session.Network.AdvanceMs(10);
        }
        ASSERT_GT(holder.Applied, cut + 1);
        const std::vector<std::string> holderLog = holder.Log;
        leaver.Game.Disconnect();
        session.Machines.erase(session.Machines.begin());
        FxTest::Machine& second = *session.Machines[0];
        for (int32 tick = 0; tick < 1000 && (!second.Game.IsHost() || second.Game.IsMigrating()); ++tick)
        {
            for (auto& m : session.Machines)
                session.Step(*m);
            session.Network.AdvanceMs(10);
        }
        ASSERT_TRUE(second.Game.IsHost());
        for (int32 tick = 0; tick < ticksUnderSlot1; ++tick)
        {
            for (auto& m : session.Machines)
                session.Step(*m);
            session.Network.AdvanceMs(10);
        }
        const std::vector<std::string> secondLog = second.Log;
        second.Game.Disconnect();
        session.Machines.erase(session.Machines.begin());
        ASSERT_TRUE(session.Play(60));
        const FxTest::Machine& third = *session.Machines[0];
        EXPECT_TRUE(third.Game.IsHost());
        for (const auto& m : session.Machines)
        {
            SCOPED_TRACE("slot " + std::to_string(m->Exchange->GetLocalSlot()));
            for (size_t n = 0; n < holderLog.size(); ++n)
                EXPECT_EQ(m->Log[n], holderLog[n]) << "frame " << n;
            for (size_t n = 0; n < secondLog.size(); ++n)
                EXPECT_EQ(m->Log[n], secondLog[n]) << "frame " << n;
            for (size_t n = 0; n < 60; ++n)
                EXPECT_EQ(m->Log[n], third.Log[n]) << "frame " << n;
            for (int32 slot : {0, 1})
            {
                EXPECT_EQ(m->Exchange->GetFirstFrameWithout(slot), third.Exchange->GetFirstFrameWithout(slot));
                EXPECT_FALSE(FxTest::LineHasSlot(m->Log[59], slot));
            }
        }
    }
}
