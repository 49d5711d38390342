/*
 * Tests how command frames pass between machines and when the game logic applies them. The fixture
 * tests build a GGameLogic over an exchange, where each Update(50000) runs one logic frame, and
 * check the applied frames, who is still present and what a leaver hands over. The later tests use
 * the exchange alone, joined to peers by in-memory pipes, so frames must be queued before the
 * other side asks for them.
 */
#include <algorithm>

#include "LogicTestSupport.h"
#include "game/network/FrameLink.h"

namespace
{
TEST_F(LogicTest, LatencyThreeAppliesTheFirstFramesAtSixEightAndTen)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    // Network frames come every second logic frame here and each is held back by three of them, so
    // network frame n is applied at logic frame 2 * (n + 3): 6, 8, 10. The next would fall at 12,
    // just past the loop.
    exchange.SetLatency(3);
    GGameLogic& logic = MakeLogic(&exchange);
    // Logic frame at which each network frame was applied.
    std::vector<int32> appliedAt;
    for (int32 frame = 0; frame < 12; ++frame)
    {
        const int32 before = logic.GetProcessedFrames();
        logic.Update(50000);
        // One entry per applied frame, so two frames applied in one update would show as a
        // repeated value.
        for (int32 n = before; n < logic.GetProcessedFrames(); ++n)
            appliedAt.push_back(frame);
    }
    EXPECT_EQ(appliedAt, (std::vector<int32>{6, 8, 10}));
    EXPECT_EQ(logic.GetFrame(), 12);
}

TEST_F(LogicTest, SinglePlayerAppliesItsFrameEveryLogicFrame)
{
    GGameLogic& logic = MakeLogic();
    for (int32 i = 0; i < 5; ++i)
        logic.Update(50000);
    EXPECT_EQ(logic.GetFrame(), 5);
    EXPECT_EQ(logic.GetProcessedFrames(), 5);
}

TEST_F(LogicTest, NetworkStepWaitsWhilePausedOrWithNobodyInPlay)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    GGameLogic& logic = MakeLogic(&exchange);
    logic.SetSpeed(0);
    EXPECT_FALSE(logic.RefreshNetwork());
    // Back to speed 1, so that the second refusal can come only from the empty slots.
    logic.SetSpeed(1);
    for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
        World().GetPlayer(p).SlotState = 0;
    EXPECT_FALSE(logic.RefreshNetwork());
    EXPECT_TRUE(exchange.GetSentFrames().empty());
}

TEST_F(LogicTest, LeaversMoneyGoesToMatesAndATeamWithoutMatesLeaves)
{
    GLocalFrameExchange exchange(0);
    GGameLogic& logic = MakeLogic(&exchange);
    // Clearing every team first leaves players 1 to 4 as the only members of team 2.
    for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
        World().GetPlayer(p).Team = 0;
    for (int32 p : {1, 2, 3, 4})
        World().GetPlayer(p).Team = 2;
    // Two human participants and a computer player are the mates.
    World().GetPlayer(2).Participant = 1;
    World().GetPlayer(3).Participant = 1;
    World().GetPlayer(4).ControllerType = CONTROLLER_COMPUTER;
    World().GetPlayer(1).Participant = 1;
    World().GetPlayer(1).Money = 100;
    logic.OnPlayerLeft(1);
    // Shared among three mates, 100 gives 33 each; the 1 left over stays with the leaver and does
    // not count as given.
    EXPECT_EQ(World().GetPlayer(1).Money, 1);
    EXPECT_EQ(World().GetPlayer(1).TotalGiven, 99);
    for (int32 p : {2, 3, 4})
        EXPECT_EQ(World().GetPlayer(p).Money, 33) << p;
    EXPECT_EQ(logic.Present[1], 0);
    EXPECT_EQ(World().GetPlayer(1).Participant, 0);
    EXPECT_EQ(World().GetPlayer(1).SharedControl, 1);

    World().GetPlayer(5).Team = 3;
    World().GetPlayer(6).Team = 3;
    // A human who is no participant (gone before) is no mate.
    World().GetPlayer(6).ControllerType = CONTROLLER_HUMAN;
    logic.OnPlayerLeft(5);
    EXPECT_EQ(World().GetPlayer(5).ControllerType, CONTROLLER_NONE);
    EXPECT_EQ(World().GetPlayer(6).ControllerType, CONTROLLER_NONE);
}

TEST_F(LogicTest, DisconnectedPeerIsTakenOutBeforeTheFrameIsApplied)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    // The peer drops after the logic was built with it, so the first update has to notice; at
    // latency 0 a network frame is already due in that update.
    exchange.Disconnect(1);
    logic.Update(50000);
    EXPECT_EQ(logic.Present[1], 0);
    EXPECT_EQ(logic.GetFrame(), 1);
}

TEST_F(LogicTest, LatencyCommandOnlyFromTheHostSlot)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    // These bytes come from slot 1, not from host slot 0, so the latency must stay 0.
    exchange.SetPeerCommands(1, 0, {12, 9});
    logic.Update(50000);
    EXPECT_EQ(exchange.GetLatency(), 0);
    logic.CmdSetNetworkLatency(4);
    // The next network frame is two logic frames after the last, so the command needs two updates
    // to take effect.
    logic.Update(50000);
    logic.Update(50000);
    EXPECT_EQ(exchange.GetLatency(), 4);
}
} // namespace

namespace
{
// One direction of a link: bytes queued by the sender, taken by the
// receiver; a closed pipe fails once its bytes are read.
struct BytePipe
{
    std::vector<uint8> Bytes;
    // Index of the first unread byte; bytes already read stay in the vector.
    size_t Read = 0;
    bool Closed = false;
};

// Keeps references, so both pipes must outlive the link. Two links facing each other take the same
// pipes in swapped order.
class MemoryLink : public GIFrameLink
{
public:
    MemoryLink(BytePipe& out, BytePipe& in) : Out(out), In(in) {}
    bool Send(const uint8* data, uint32 size) override
    {
        if (Out.Closed)
            return false;
        Out.Bytes.insert(Out.Bytes.end(), data, data + size);
        return true;
    }
    bool Receive(uint8* data, uint32 size) override
    {
        // Never waits: too few unread bytes fail the call, closed or not, and none are taken. The
        // subtraction cannot wrap, because Read advances only by sizes checked here.
        if (In.Bytes.size() - In.Read < size)
            return false;
        std::copy_n(In.Bytes.begin() + ptrdiff_t(In.Read), size, data);
        In.Read += size;
        return true;
    }

private:
    BytePipe& Out;
    BytePipe& In;
};

void SendFrame(GLocalFrameExchange& exchange, int32 n, std::vector<uint8> bytes)
{
    GStreamBuffer frame;
    frame.Write(bytes.data(), uint32(bytes.size()));
    exchange.SendLocalFrame(n, frame);
}

// Takes no frame number: the tests call IsFrameComplete(n) first and then expect frame n's bytes
// here.
std::vector<uint8> FrameOf(GLocalFrameExchange& exchange, int32 slot)
{
    GStream& stream = exchange.GetPlayerFrameStream(slot);
    std::vector<uint8> bytes(size_t(stream.GetBytesLeft()));
    if (!bytes.empty())
        stream.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

// Builds the eight bytes ahead of a linked frame's payload: frame number, then payload size, both
// low byte first. Head(1, 5) gives 1 0 0 0 5 0 0 0.
std::vector<uint8> Head(uint32 n, uint32 size)
{
    std::vector<uint8> head(8);
    for (int i = 0; i < 4; ++i)
    {
        head[i] = uint8(n >> (8 * i));
        head[4 + i] = uint8(size >> (8 * i));
    }
    return head;
}
} // namespace

TEST(LinkedFrameExchange, TwoMachinesSeeEachOthersFramesInOrder)
{
    BytePipe toB, toA;
    MemoryLink linkA(toB, toA), linkB(toA, toB);
    GLocalFrameExchange a(0), b(1);
    a.AddLinkedPeer(1, linkA);
    b.AddLinkedPeer(0, linkB);
    // The fourth byte carries n, so frames delivered in the wrong order would not compare equal
    // below.
    for (int32 n = 0; n < 3; ++n)
    {
        SendFrame(a, n, {1, 2, 3, uint8(n), 0});
        SendFrame(b, n, {9, 9, 9, uint8(n), 0});
    }
    // Each machine holds its own frame and the other's.
    for (int32 n = 0; n < 3; ++n)
    {
        ASSERT_TRUE(a.IsFrameComplete(n));
        ASSERT_TRUE(b.IsFrameComplete(n));
        EXPECT_EQ(FrameOf(a, 1), (std::vector<uint8>{9, 9, 9, uint8(n), 0}));
        EXPECT_EQ(FrameOf(b, 0), (std::vector<uint8>{1, 2, 3, uint8(n), 0}));
    }
    EXPECT_NE(a.GetSlotFlags(1) & GIFrameExchange::kSlotInGame, 0);
}

TEST(LinkedFrameExchange, ABadOrMissingFrameDropsThePeerAndNothingElse)
{
    struct Case
    {
        const char* What;
        std::vector<uint8> Bytes;
    };
    std::vector<uint8> outOfOrder = Head(1, 1);
    outOfOrder.push_back(7);
    std::vector<uint8> cut = Head(0, 5);
    cut.push_back(7);
    const Case cases[] = {
        {"nothing before the pipe closes", {}},
        {"half a head", {0, 0, 0}},
        {"frame 1 before frame 0", outOfOrder},
        {"a size beyond the bound", Head(0, GLocalFrameExchange::kMaxLinkedFrame + 1)},
        {"fewer bytes than the size", cut},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        BytePipe out, in;
        in.Bytes = c.Bytes;
        // Only the incoming pipe is closed; sending to the peer still works, so the drop must come
        // from what is read.
        in.Closed = true;
        MemoryLink link(out, in);
        GLocalFrameExchange exchange(0);
        exchange.AddLinkedPeer(1, link);
        exchange.AddScriptedPeer(2);
        SendFrame(exchange, 0, {1, 2, 3, 4, 0});
        // The peer is out of the game; the frame completes without it.
        EXPECT_TRUE(exchange.IsFrameComplete(0));
        EXPECT_EQ(exchange.GetSlotFlags(1), 0);
        EXPECT_NE(exchange.GetSlotFlags(2) & GIFrameExchange::kSlotInGame, 0);
        EXPECT_EQ(FrameOf(exchange, 0), (std::vector<uint8>{1, 2, 3, 4, 0}));
        // Later frames no longer touch the link.
        SendFrame(exchange, 1, {5, 6, 7, 8, 0});
        EXPECT_TRUE(exchange.IsFrameComplete(1));
    }
}
