// The datagram transport on the in-memory network with a fake clock: the
// header bytes, acknowledgements and the missing mask, resends, ordered
// exactly-once delivery under loss, duplication and reordering, the
// handshake, keep-alives, announcements, uploads, and the refusal of
// whatever a peer sends that does not fit.

#include <gtest/gtest.h>

#include <numeric>

#include "NetworkTestSupport.h"
#include "core/io/Stream.h"

using namespace NetworkTest;
using Platform::GDatagramAddress;
using Platform::GVirtualNetwork;

namespace
{
// Both ends can use the same port because each virtual machine has its own IP address. Tests that
// put several transports on one machine need further ports, as the bind test does with +1 and +2.
constexpr uint16 kTransportTestPort = GNetwork::kDefaultPort;

// Gives two upper-case hex digits a byte with single spaces between, so a whole datagram can be
// compared with one literal. The separator depends on the text so far being empty, which leaves no
// leading or trailing space.
std::string HexOfDatagram(const std::vector<uint8>& bytes)
{
    std::string text;
    // Just enough for a space, two digits and the terminating zero.
    char part[4];
    for (uint8 b : bytes)
    {
        std::snprintf(part, sizeof part, "%s%02X", text.empty() ? "" : " ", b);
        text += part;
    }
    return text;
}

// A game message: its type and a 32-bit payload number.
std::vector<uint8> NumberedGameMessage(int16 type, uint32 number)
{
    // Sequence and sender are left at -1 because the transport fills them in when it writes: the
    // resend test below builds its messages here and reads sequence 2 and sender 1 from the third
    // one sent. The payload starts at byte 16, right behind the header.
    std::vector<uint8> bytes = Datagram(-1, type, -1, 0, -1, 20);
    StoreU32(bytes.data() + 16, number);
    return bytes;
}

// Two real transports, server and client, on one virtual network. C++ builds members in
// declaration order and destroys them in reverse, so the network, the systems on it and the
// callbacks must stay declared before the transports that are constructed from them.
struct TransportPair
{
    explicit TransportPair(uint64 seed = 1)
        : Network(seed), ServerSystem(Network, kServerIp), ClientSystem(Network, kClientIp),
          Server(kTransportTestPort, ServerCallback, GNetwork::ModeLan, ServerSystem),
          Client(kTransportTestPort, ClientCallback, GNetwork::ModeLan, ClientSystem)
    {
        // The callbacks exist before the transports do, so their back pointers can be set only
        // here.
        ServerCallback.Transport = &Server;
        ClientCallback.Transport = &Client;
    }
    // The server goes first, so what the client sends in this round is read by the server in the
    // next one at the earliest. Tests that need the opposite order for a single round trip call
    // the two transports themselves.
    void Refresh()
    {
        Server.Refresh();
        Client.Refresh();
    }
    // Moves the clock before each refresh, so both sides see the new time: Pump(50) makes five
    // rounds at 10, 20, 30, 40 and 50 ms. A time that is no multiple of the step is rounded up to
    // the next one.
    void Pump(uint32 milliseconds, uint32 step = 10)
    {
        for (uint32 t = 0; t < milliseconds; t += step)
        {
            Network.AdvanceMs(step);
            Refresh();
        }
    }
    // Runs the real handshake and must come before anything that addresses host 1. It returns void
    // because the ASSERT macros leave the function without a value.
    void Join()
    {
        ASSERT_EQ(Server.CreateServer(), 0);
        std::vector<uint8> knock = Datagram(-1, 0, -1, 0, -1, 24);
        ASSERT_EQ(Client.Connect(knock.data(), uint32(knock.size()), kServerText), 0);
        Pump(50);
        // The server itself is host 0, so the first client to knock becomes host 1.
        ASSERT_EQ(Client.GetOwnHostId(), 1);
        ASSERT_FALSE(Client.IsConnecting());
    }
    GVirtualNetwork Network;
    VirtualSystem ServerSystem, ClientSystem;
    RecordingCallback ServerCallback, ClientCallback;
    GNetwork Server, Client;
};

// A transport on the client machine whose server is played by hand.
struct HandPlayedServer
{
    // The raw peer is bound to the server's address and port, so the client takes whatever the
    // test sends through it as coming from the server it knocked at.
    HandPlayedServer() : Network(1), System(Network, kClientIp), Peer(Network, kServerIp, kTransportTestPort), Client(kTransportTestPort, Callback, 0, System)
    {
        Callback.Transport = &Client;
    }
    // Plays the server's half of the handshake. Afterwards the client knows the peer as host 0 and
    // itself as the given id; a test can pass an id out of range to see it turned down.
    void Accept(int16 id = 1)
    {
        std::vector<uint8> knock = Datagram(-1, 0, -1, 0, -1);
        ASSERT_EQ(Client.Connect(knock.data(), 16, kServerText), 0);
        // Checks that one knock went out and also empties the peer's queue, so later drains do not
        // find it.
        ASSERT_EQ(Peer.Drain().size(), 1u);
        // The answer comes a little later than the knock went out.
        Network.AdvanceMs(10);
        // The id travels as 16 bits at byte 16, the first place behind the header. The cast keeps
        // the bits of a negative id, so -1 goes out as FF FF.
        std::vector<uint8> accept = Datagram(-1, NetworkMessage::Accept, 0, 0, -1, 20);
        StoreU16(accept.data() + 16, uint16(id));
        Peer.Send({kClientIp, kTransportTestPort}, accept);
        Client.Refresh();
    }
    GVirtualNetwork Network;
    VirtualSystem System;
    RawPeer Peer;
    RecordingCallback Callback;
    GNetwork Client;
};
} // namespace

TEST(NetworkHeader, FieldsAreLittleEndianAtTheirOffsets)
{
    GNetworkPacketHeader header;
    // The values make a wrong order or width show: 0x01020304 must come out as 04 03 02 01, and
    // the 16-bit -7 as F9 FF. The hex line below gives the layout: sequence at byte 0, type at 4,
    // sender at 6, missing mask at 8, acknowledgement at 12.
    header.Sequence = 0x01020304;
    header.Type = -7;
    header.Sender = 5;
    header.MissingMask = 0x80000001;
    header.Acknowledgement = -1;
    uint8 bytes[16];
    header.Write(bytes);
    EXPECT_EQ(HexOfDatagram({bytes, bytes + 16}), "04 03 02 01 F9 FF 05 00 01 00 00 80 FF FF FF FF");
    const GNetworkPacketHeader back = GNetworkPacketHeader::Read(bytes);
    EXPECT_EQ(back.Sequence, header.Sequence);
    EXPECT_EQ(back.Type, header.Type);
    EXPECT_EQ(back.Sender, header.Sender);
    EXPECT_EQ(back.MissingMask, header.MissingMask);
    EXPECT_EQ(back.Acknowledgement, header.Acknowledgement);
}

TEST(Network, TheHandshakesDatagramsCarryTheirHeaders)
{
    HandPlayedServer t;
    // The type is given as 0, yet the datagram expected below has FF FF at byte 4: Connect turns
    // the caller's message into a knock (-1) and leaves the payload as it is.
    std::vector<uint8> knock = Datagram(-1, 0, -1, 0, -1, 20);
    knock[16] = 0xAB;
    ASSERT_EQ(t.Client.Connect(knock.data(), 20, kServerText), 0);
    auto sent = t.Peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    // Read in fours: sequence -1, then type -1 and sender -1, missing mask 0, acknowledgement -1,
    // and the payload with its AB.
    EXPECT_EQ(HexOfDatagram(sent[0]), "FF FF FF FF FF FF FF FF 00 00 00 00 FF FF FF FF AB 00 00 00");
    EXPECT_TRUE(t.Client.IsConnecting());
    EXPECT_TRUE(t.Client.IsOnline());

    // A server's accept and refuse, seen by a hand-played client.
    GVirtualNetwork network(2);
    VirtualSystem system(network, kServerIp);
    RecordingCallback callback;
    GNetwork server(kTransportTestPort, callback, GNetwork::ModeLan, system);
    callback.Transport = &server;
    ASSERT_EQ(server.CreateServer(), 0);
    RawPeer client(network, kClientIp, kTransportTestPort);
    client.Send({kServerIp, kTransportTestPort}, Datagram(-1, NetworkMessage::Knock, -1, 0, -1));
    server.Refresh();
    auto answer = client.Drain();
    ASSERT_EQ(answer.size(), 1u);
    // Type FE FF is -2, the accept, from sender 0. The last four bytes carry the id given to the
    // client, 1.
    EXPECT_EQ(HexOfDatagram(answer[0]), "FF FF FF FF FE FF 00 00 00 00 00 00 FF FF FF FF 01 00 00 00");
    EXPECT_EQ(callback.Events, std::vector<std::string>{"connecting 1"});
    RawPeer other(network, kOtherIp, kTransportTestPort);
    // The result is the number of bytes sent: a refuse (type -3, FD FF) is a bare header of 16
    // bytes.
    EXPECT_EQ(server.RefuseConnection({kOtherIp, kTransportTestPort}), 16);
    auto refuse = other.Drain();
    ASSERT_EQ(refuse.size(), 1u);
    EXPECT_EQ(HexOfDatagram(refuse[0]), "FF FF FF FF FD FF 00 00 00 00 00 00 FF FF FF FF");
}

TEST(Network, AFifteenByteDatagramIsDroppedAndASixteenByteOneProcessed)
{
    GVirtualNetwork network(1);
    VirtualSystem system(network, kServerIp);
    RecordingCallback callback;
    // The answer to a query is expected to have this length of 30 bytes, but with the announcement
    // type and sender 0 in place of the 0 and -1 given here.
    callback.ServerInfo = Datagram(-1, 0, -1, 0, -1, 30);
    GNetwork server(kTransportTestPort, callback, GNetwork::ModeLan, system);
    callback.Transport = &server;
    ASSERT_EQ(server.CreateServer(), 0);
    // The asker never knocks and uses a port of its own: a query is answered to the address it
    // came from, without a connection.
    RawPeer asker(network, kClientIp, 5000);
    std::vector<uint8> query = Datagram(-1, NetworkMessage::ServerQuery, -1, 0, -1);
    // The same query less its last byte, so the length is the one thing that differs from the
    // datagram answered below.
    asker.Send({kServerIp, kTransportTestPort}, std::vector<uint8>(query.begin(), query.begin() + 15));
    server.Refresh();
    EXPECT_TRUE(asker.Drain().empty());
    asker.Send({kServerIp, kTransportTestPort}, query);
    server.Refresh();
    auto answer = asker.Drain();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].size(), 30u);
    EXPECT_EQ(HeaderOf(answer[0]).Type, NetworkMessage::ServerAnnouncement);
    EXPECT_EQ(HeaderOf(answer[0]).Sequence, -1);
    EXPECT_EQ(HeaderOf(answer[0]).Sender, 0);
    // Longer than the receive buffer: dropped, not read cut off.
    asker.Send({kServerIp, kTransportTestPort}, Datagram(-1, NetworkMessage::ServerQuery, -1, 0, -1, GNetwork::kReceiveBufferSize + 1));
    server.Refresh();
    EXPECT_TRUE(asker.Drain().empty());
}

// The acknowledgement is the highest sequence received, and bit n of the missing mask stands for
// sequence acknowledgement - 1 - n. With 0, 2 and 3 received the acknowledgement is 3 and the
// missing 1 is bit 3 - 1 - 1 = 1, so the mask is 2.
TEST(Network, TheMissingMaskOfTheWorkedCase)
{
    HandPlayedServer t;
    t.Accept();
    ASSERT_EQ(t.Callback.Events, std::vector<std::string>{"accepted 1"});
    for (int32 sequence : {0, 2, 3})
        t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(sequence, 0, 0, 0, -1));
    t.Client.Refresh();
    // Message 0 is handed up at once, while 2 and 3 are held back until 1 fills the gap.
    EXPECT_EQ(t.Callback.Messages.size(), 1u);
    t.Peer.Drain();
    // One past the 500 ms after which a client that has heard something since its last send writes
    // a keep-alive, here the carrier of the mask.
    t.Network.AdvanceMs(501);
    t.Client.Refresh();
    auto sent = t.Peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(HexOfDatagram(sent[0]), "FF FF FF FF FC FF 01 00 02 00 00 00 03 00 00 00");
    // Message 1 comes again: 1, 2 and 3 are delivered in order.
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(1, 7, 0, 0, -1));
    t.Client.Refresh();
    ASSERT_EQ(t.Callback.Messages.size(), 4u);
    // Type 7 marks the late message among those of type 0, so this shows that it was put between 0
    // and 2 and not appended.
    EXPECT_EQ(HeaderOf(t.Callback.Messages[1]).Type, 7);
    EXPECT_EQ(HeaderOf(t.Callback.Messages[3]).Sequence, 3);
}

// The window covers 33 sequences from the next expected one. With 0 still expected, 32 is the last
// that is taken, and the 32 below it just fill the mask.
TEST(Network, AFullGapOfThirtyTwoSetsEveryBitButTheReceived)
{
    HandPlayedServer t;
    t.Accept();
    // Nothing of 0 to 31 arrived, then 32 and 20.
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(32, 0, 0, 0, -1));
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(20, 0, 0, 0, -1));
    t.Client.Refresh();
    t.Peer.Drain();
    t.Network.AdvanceMs(501);
    t.Client.Refresh();
    auto sent = t.Peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(HeaderOf(sent[0]).Acknowledgement, 32);
    // Sequence 20 belongs to bit 32 - 1 - 20 = 11, the one bit cleared; the other 31 sequences
    // from 0 to 31 are still missing.
    EXPECT_EQ(HeaderOf(sent[0]).MissingMask, ~(1u << 11));
    // 33 places ahead of the next expected one is outside the window.
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(33, 0, 0, 0, -1));
    t.Client.Refresh();
    // The client's latest traffic of note is its own keep-alive, so the next one is due after more
    // than 1000 ms. Its acknowledgement, still 32, shows that 33 was not taken in.
    t.Network.AdvanceMs(1001);
    t.Client.Refresh();
    t.Network.AdvanceMs(1);
    t.Client.Refresh();
    sent = t.Peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(HeaderOf(sent[0]).Acknowledgement, 32);
}

// One report acknowledges and asks at the same time: what it covers and does not mark missing
// leaves the list, and what it marks is resent unless that was done within the last 400 ms.
TEST(Network, AMissingMessageIsResentAtOnceThenOnlyAfter400Ms)
{
    HandPlayedServer t;
    t.Accept();
    for (uint32 i = 0; i < 4; ++i)
    {
        std::vector<uint8> message = NumberedGameMessage(3, i);
        // The last argument asks for guaranteed delivery: the message gets the next sequence and
        // counts as unacknowledged until the peer reports it. The result is the number of bytes
        // written.
        ASSERT_EQ(t.Client.Write(0, message.data(), 20, true), 20);
    }
    auto sent = t.Peer.Drain();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(HeaderOf(sent[2]).Sequence, 2);
    EXPECT_EQ(HeaderOf(sent[2]).Sender, 1);
    EXPECT_EQ(t.Client.GetUnacknowledgedCount(0), 4u);

    // Acknowledgement 3 with bit 1 set says that 0, 2 and 3 arrived and that 3 - 1 - 1 = 1 did
    // not. The unacknowledged count therefore falls from 4 to 1, and message 1 alone goes out
    // again.
    const std::vector<uint8> report = Datagram(-1, NetworkMessage::KeepAlive, 0, 0x00000002, 3);
    t.Peer.Send({kClientIp, kTransportTestPort}, report);
    t.Client.Refresh();
    sent = t.Peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(HeaderOf(sent[0]).Sequence, 1);
    EXPECT_EQ(LoadU32(sent[0].data() + 16), 1u);
    EXPECT_EQ(t.Client.GetUnacknowledgedCount(0), 1u);
    // Reported missing again at once: already resent.
    t.Peer.Send({kClientIp, kTransportTestPort}, report);
    t.Client.Refresh();
    EXPECT_TRUE(t.Peer.Drain().empty());
    // The limit is strict: at exactly 400 ms after the resend nothing goes out, at 401 ms the
    // message does.
    t.Network.AdvanceMs(400);
    t.Peer.Send({kClientIp, kTransportTestPort}, report);
    t.Client.Refresh();
    EXPECT_TRUE(t.Peer.Drain().empty());
    t.Network.AdvanceMs(1);
    t.Peer.Send({kClientIp, kTransportTestPort}, report);
    t.Client.Refresh();
    EXPECT_EQ(t.Peer.Drain().size(), 1u);
    // Acknowledged: the list is empty.
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(-1, NetworkMessage::KeepAlive, 0, 0, 3));
    t.Client.Refresh();
    EXPECT_EQ(t.Client.GetUnacknowledgedCount(0), 0u);
}

TEST(Network, UnacknowledgedMessagesAreResentAfter400Ms)
{
    HandPlayedServer t;
    t.Accept();
    std::vector<uint8> message = NumberedGameMessage(3, 9);
    t.Client.Write(0, message.data(), 20, true);
    t.Peer.Drain();
    // Acknowledgement -1 says that the peer has received no guaranteed message yet, and the empty
    // mask names none as missing. Message 0 thus stays on the list, and its age alone decides
    // about the resend.
    const std::vector<uint8> nothing = Datagram(-1, NetworkMessage::KeepAlive, 0, 0, -1);
    t.Network.AdvanceMs(400);
    t.Peer.Send({kClientIp, kTransportTestPort}, nothing);
    t.Client.Refresh();
    EXPECT_TRUE(t.Peer.Drain().empty());
    // 401 ms is still too early for a keep-alive of the client's own, so the one datagram that
    // follows is the resend.
    t.Network.AdvanceMs(1);
    t.Peer.Send({kClientIp, kTransportTestPort}, nothing);
    t.Client.Refresh();
    auto sent = t.Peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(HeaderOf(sent[0]).Sequence, 0);
}

TEST(Network, ExactlyOnceAndInOrderUnderLossDuplicationAndReordering)
{
    // Each seed gives the virtual network another course of events; the messages name it so that a
    // failing run can be repeated.
    for (uint64 seed : {1u, 2u, 3u})
    {
        TransportPair p(seed);
        p.Join();
        // Set after the join, so the handshake itself runs undisturbed and the test is about the
        // messages alone.
        p.Network.SetConditions({0.2, 0.1, 0.2, 1, 15, 40});
        constexpr uint32 kCount = 300;
        uint32 next = 0;
        // At five messages a step the 300 are written within the first 60 steps. The rest of the
        // 3000, 30 s on the fake clock, is time for resends and ends the loop if delivery gets
        // stuck.
        for (int step = 0; step < 3000 && p.ClientCallback.Messages.size() < kCount; ++step)
        {
            // Bursts of up to 50 ahead, beyond the receive window of 33.
            for (int i = 0; i < 5 && next < kCount; ++i, ++next)
            {
                std::vector<uint8> message = NumberedGameMessage(4, next);
                p.Server.Write(1, message.data(), 20, true);
            }
            p.Network.AdvanceMs(10);
            p.Refresh();
        }
        ASSERT_EQ(p.ClientCallback.Messages.size(), kCount) << "seed " << seed;
        // The payload number must equal the place in the list, which a lost, doubled or swapped
        // message would break. The count is asserted first, so the index stays within the list.
        for (uint32 i = 0; i < kCount; ++i)
            ASSERT_EQ(LoadU32(p.ClientCallback.Messages[i].data() + 16), i) << "seed " << seed;
        // Without a single loss the run would have proved little about resends.
        EXPECT_GT(p.Network.GetLostCount(), 0u);
    }
}

// Two limits apply, and the latest event picks one: more than 500 ms after a receipt, more than
// 1000 ms after a send. Both are tested at the limit, where nothing may go out, and 1 ms later.
TEST(Network, KeepAlivesFollowTheirCadence)
{
    HandPlayedServer t;
    t.Accept();
    // The accept came 10 ms after the knock, so the receipt is the latest event here and the 500
    // ms limit applies first.
    t.Peer.Drain();
    // Last heard after the last send: a keep-alive once the receipt is over 500 ms old.
    t.Network.AdvanceMs(500);
    t.Client.Refresh();
    EXPECT_TRUE(t.Peer.Drain().empty());
    t.Network.AdvanceMs(1);
    t.Client.Refresh();
    auto sent = t.Peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(HeaderOf(sent[0]).Type, NetworkMessage::KeepAlive);
    // Now the send is the latest: the next after more than 1000 ms.
    t.Network.AdvanceMs(1000);
    t.Client.Refresh();
    EXPECT_TRUE(t.Peer.Drain().empty());
    t.Network.AdvanceMs(1);
    t.Client.Refresh();
    EXPECT_EQ(t.Peer.Drain().size(), 1u);
}

TEST(Network, AClientKnocksEvery500MsUntilAnswered)
{
    GVirtualNetwork network(1);
    VirtualSystem system(network, kClientIp);
    RecordingCallback callback;
    GNetwork client(kTransportTestPort, callback, GNetwork::ModeLan, system);
    callback.Transport = &client;
    RawPeer server(network, kServerIp, kTransportTestPort);
    std::vector<uint8> knock = Datagram(-1, 0, -1, 0, -1);
    ASSERT_EQ(client.Connect(knock.data(), 16, kServerText), 0);
    EXPECT_EQ(server.Drain().size(), 1u);
    network.AdvanceMs(500);
    client.Refresh();
    EXPECT_TRUE(server.Drain().empty());
    network.AdvanceMs(1);
    client.Refresh();
    auto again = server.Drain();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(HeaderOf(again[0]).Type, NetworkMessage::Knock);
    // A refuse ends the knocking.
    server.Send({kClientIp, kTransportTestPort}, Datagram(-1, NetworkMessage::Refuse, 0, 0, -1));
    client.Refresh();
    EXPECT_EQ(callback.Events, std::vector<std::string>{"refused"});
    EXPECT_FALSE(client.IsConnecting());
    network.AdvanceMs(2000);
    client.Refresh();
    EXPECT_TRUE(std::all_of(server.Drain().begin(), server.Drain().end(),
                            [](const std::vector<uint8>& d) { return HeaderOf(d).Type != NetworkMessage::Knock; }));
}

// A client whose accept was lost knocks again. The server knows it by its address, so it repeats
// the accept with the old id, and the game above hears of no second connection.
TEST(Network, AReKnockIsAcceptedAgainWithTheSameId)
{
    GVirtualNetwork network(1);
    VirtualSystem system(network, kServerIp);
    RecordingCallback callback;
    GNetwork server(kTransportTestPort, callback, GNetwork::ModeLan, system);
    callback.Transport = &server;
    ASSERT_EQ(server.CreateServer(), 0);
    RawPeer first(network, kClientIp, kTransportTestPort);
    RawPeer second(network, kOtherIp, kTransportTestPort);
    first.Send({kServerIp, kTransportTestPort}, Datagram(-1, NetworkMessage::Knock, -1, 0, -1));
    second.Send({kServerIp, kTransportTestPort}, Datagram(-1, NetworkMessage::Knock, -1, 0, -1));
    server.Refresh();
    EXPECT_EQ(callback.Events, (std::vector<std::string>{"connecting 1", "connecting 2"}));
    // Takes the first accept out of the queue, so the single answer below belongs to the second
    // knock.
    first.Drain();
    first.Send({kServerIp, kTransportTestPort}, Datagram(-1, NetworkMessage::Knock, -1, 0, -1));
    server.Refresh();
    auto answer = first.Drain();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(HeaderOf(answer[0]).Type, NetworkMessage::Accept);
    EXPECT_EQ(LoadU16(answer[0].data() + 16), 1);
    EXPECT_EQ(callback.Events.size(), 2u);
}

TEST(Network, AKnockToAClientIsIgnored)
{
    HandPlayedServer t;
    t.Accept();
    RawPeer stranger(t.Network, kOtherIp, kTransportTestPort);
    stranger.Send({kClientIp, kTransportTestPort}, Datagram(-1, NetworkMessage::Knock, -1, 0, -1));
    t.Client.Refresh();
    EXPECT_TRUE(stranger.Drain().empty());
    EXPECT_EQ(t.Callback.Events, std::vector<std::string>{"accepted 1"});
}

TEST(Network, OnlyAnActivePeerAtItsAddressIsHeard)
{
    TransportPair p;
    p.Join();
    RawPeer stranger(p.Network, kOtherIp, kTransportTestPort);
    // A game message from an unknown sender, and one that claims to be host 1.
    stranger.Send({kServerIp, kTransportTestPort}, NumberedGameMessage(4, 1));
    // The sender field sits at byte 6. It claims host 1, who is connected, but the datagram comes
    // from another address, and the two must agree.
    std::vector<uint8> forged = NumberedGameMessage(4, 2);
    StoreU16(forged.data() + 6, 1);
    stranger.Send({kServerIp, kTransportTestPort}, forged);
    // A sender field of 8 or more.
    StoreU16(forged.data() + 6, 8);
    stranger.Send({kServerIp, kTransportTestPort}, forged);
    p.Server.Refresh();
    EXPECT_TRUE(p.ServerCallback.Messages.empty());
    // After the close, host 1's old address is not trusted either.
    p.Server.CloseConnection(1);
    // The client has not been refreshed since the close and still believes itself connected, so
    // this is a well-formed message from the right address with the right id. It is dropped
    // because host 1 is no longer active.
    std::vector<uint8> message = NumberedGameMessage(4, 3);
    ASSERT_EQ(p.Client.Write(0, message.data(), 20, false), 20);
    p.Server.Refresh();
    EXPECT_TRUE(p.ServerCallback.Messages.empty());
    EXPECT_FALSE(p.Server.IsHostActive(1));
}

// A client's id lies between 1 and 7: 0 is the server and 8 is past the last slot. An accept with
// another id is treated as if it had not come, so the client goes on connecting and has no id.
TEST(Network, AnAcceptOutsideTheIdsIsRefused)
{
    for (int16 id : {int16(0), int16(8), int16(-1), int16(300)})
    {
        HandPlayedServer t;
        t.Accept(id);
        EXPECT_TRUE(t.Client.IsConnecting()) << id;
        EXPECT_EQ(t.Client.GetOwnHostId(), -1) << id;
        EXPECT_TRUE(t.Callback.Events.empty()) << id;
    }
}

TEST(Network, AnnouncementsAreBroadcastEverySecondInLanMode)
{
    GVirtualNetwork network(1);
    VirtualSystem system(network, kServerIp);
    RecordingCallback callback;
    callback.ServerInfo = Datagram(-1, 0, -1, 0, -1, 40);
    GNetwork server(kTransportTestPort, callback, GNetwork::ModeLan, system);
    ASSERT_EQ(server.CreateServer(), 0);
    VirtualSystem listenerSystem(network, kClientIp);
    RecordingCallback listenerCallback;
    // In LAN mode the constructor already binds the port, so the listener hears broadcasts without
    // hosting or joining.
    GNetwork listener(kTransportTestPort, listenerCallback, GNetwork::ModeLan, listenerSystem);
    network.AdvanceMs(1000);
    server.Refresh();
    listener.Refresh();
    EXPECT_TRUE(listenerCallback.Events.empty());
    // The first announcement needs more than 1000 ms, so the millisecond makes the difference. The
    // 40 expected below is the size of the server info set above.
    network.AdvanceMs(1);
    server.Refresh();
    listener.Refresh();
    EXPECT_EQ(listenerCallback.Events, std::vector<std::string>{"server found 40"});
}

TEST(Network, AFailedBindIsReported)
{
    GVirtualNetwork network(1);
    VirtualSystem system(network, kServerIp);
    RecordingCallback first, second;
    GNetwork holder(kTransportTestPort, first, GNetwork::ModeLan, system);
    EXPECT_TRUE(holder.IsBound());
    // Same machine and same port as the holder, so the bind in the constructor fails. The object
    // remains usable, but hosting returns -1 and Refresh false.
    GNetwork late(kTransportTestPort, second, GNetwork::ModeLan, system);
    EXPECT_FALSE(late.IsBound());
    EXPECT_TRUE(late.IsBindFailed());
    EXPECT_EQ(late.CreateServer(), -1);
    EXPECT_FALSE(late.IsOnline());
    EXPECT_FALSE(late.Refresh());
    // Internet mode binds when it starts serving.
    GNetwork internet(kTransportTestPort, second, GNetwork::ModeInternet, system);
    EXPECT_FALSE(internet.IsBound());
    EXPECT_EQ(internet.CreateServer(), -1);
    GNetwork other(kTransportTestPort + 1, second, GNetwork::ModeInternet, system);
    EXPECT_EQ(other.CreateServer(), 0);
    EXPECT_TRUE(other.IsBound());
    EXPECT_TRUE(other.IsAccepting());
    // A skirmish hosts successfully without a socket: it neither binds its port nor accepts
    // players.
    GNetwork skirmish(kTransportTestPort + 2, second, GNetwork::ModeSkirmish, system);
    EXPECT_EQ(skirmish.CreateServer(), 0);
    EXPECT_FALSE(skirmish.IsAccepting());
    EXPECT_FALSE(skirmish.IsBound());
}

namespace
{
// The bytes count up from 0 and wrap at 256, so the expected content at any place is the place
// itself cut to 8 bits. A size of 0 gives an empty stream.
std::unique_ptr<GStream> UploadFileOf(uint32 size)
{
    auto stream = std::make_unique<GStreamBuffer>();
    std::vector<uint8> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8(0));
    if (size > 0)
        stream->Write(bytes.data(), size);
    return stream;
}
// The literal adds a terminating zero, which the callers leave out by passing a length of 7.
const uint8 kUploadFileName[] = "map.pck";
} // namespace

TEST(Network, AnUploadOf5040BytesIsFiveChunksDoneAfterTheFifthAck)
{
    TransportPair p;
    p.Join();
    const int32 index = p.Server.AddUpload(1, UploadFileOf(5040), kUploadFileName, 7);
    EXPECT_EQ(index, 0);
    // The start and five chunks in flight.
    EXPECT_EQ(p.Server.GetUnacknowledgedCount(1), 6u);
    // Each chunk is answered at once with what arrived before it: the
    // start and chunks 1 to 4 are acknowledged, the fifth not yet.
    p.Client.Refresh();
    p.Server.Refresh();
    // The progress is the total acknowledged so far, in steps of 1008 bytes. The missing 5040 is
    // the fifth chunk, so the server is not done although the client already has the whole file.
    EXPECT_EQ(p.ServerCallback.UploadProgress, (std::vector<uint32>{1008, 2016, 3024, 4032}));
    EXPECT_EQ(p.ServerCallback.UploadsDone, 0);
    EXPECT_TRUE(p.Server.IsUploading(1));
    EXPECT_EQ(p.ClientCallback.Events.back(), "download done");
    ASSERT_EQ(p.ClientCallback.Downloaded.size(), 5040u);
    // Byte 5039 holds 5039 - 19 * 256 = 175.
    EXPECT_EQ(p.ClientCallback.Downloaded[5039], uint8(5039));
    // The client's next keep-alive acknowledges the fifth.
    p.Pump(1100);
    EXPECT_EQ(p.ServerCallback.UploadsDone, 1);
    EXPECT_EQ(p.ServerCallback.Events.back(), "upload done 1 0");
    EXPECT_FALSE(p.Server.IsUploading(1));
}

TEST(Network, TheNextQueuedUploadStartsAfterTheFirstIsDone)
{
    TransportPair p;
    p.Join();
    p.Server.AddUpload(1, UploadFileOf(5040), kUploadFileName, 7);
    const int32 second = p.Server.AddUpload(1, UploadFileOf(10), reinterpret_cast<const uint8*>("b.sav"), 5);
    EXPECT_EQ(second, 1);
    p.Client.Refresh();
    p.Server.Refresh();
    // This one is the fifth chunk of the first upload. The second has written nothing yet, or its
    // start would be counted as well.
    EXPECT_EQ(p.Server.GetUnacknowledgedCount(1), 1u);
    // The client's next keep-alive (over a second after its last send)
    // acknowledges the fifth chunk; the next upload is written at once and
    // its start acknowledged with its one chunk's arrival.
    p.Network.AdvanceMs(1000);
    p.Pump(40);
    EXPECT_EQ(p.ServerCallback.Events.back(), "upload done 1 0");
    // Of the second upload's start and its one chunk the start is acknowledged, so the chunk alone
    // is left until the client's next keep-alive.
    EXPECT_EQ(p.Server.GetUnacknowledgedCount(1), 1u);
    EXPECT_EQ(p.ClientCallback.Events.back(), "download done");
    p.Pump(1500);
    EXPECT_EQ(p.ServerCallback.Events.back(), "upload done 1 1");
    EXPECT_EQ(p.ClientCallback.Downloaded.size(), 10u);
    EXPECT_EQ(p.ClientCallback.Events[p.ClientCallback.Events.size() - 2], "download b.sav");
}

TEST(Network, CancellingTheCurrentAndAQueuedUpload)
{
    TransportPair p;
    p.Join();
    const int32 first = p.Server.AddUpload(1, UploadFileOf(50000), kUploadFileName, 7);
    const int32 queued = p.Server.AddUpload(1, UploadFileOf(3000), kUploadFileName, 7);
    // 50000 bytes would make 50 chunks, but the start and five chunks are in flight at a time; the
    // queued upload adds nothing.
    const size_t inFlight = p.Server.GetUnacknowledgedCount(1);
    p.Server.CancelUpload(1, queued);
    EXPECT_EQ(p.Server.GetUnacknowledgedCount(1), inFlight);
    p.Server.CancelUpload(1, first);
    // The client knows nothing of a queued upload, so cancelling that one sent no message. The
    // current one has begun there, and the one message more tells it to abort.
    EXPECT_EQ(p.Server.GetUnacknowledgedCount(1), inFlight + 1);
    EXPECT_FALSE(p.Server.IsUploading(1));
    p.Pump(50);
    EXPECT_EQ(p.ClientCallback.Events.back(), "download aborted");
    EXPECT_EQ(p.ServerCallback.UploadsDone, 0);
    // The five chunks in flight come before the abort in the guaranteed order, so they are still
    // delivered; after the cancel their acknowledgements draw no further chunks.
    EXPECT_EQ(p.ClientCallback.Downloaded.size(), 5u * 1008u);
}

TEST(Network, UploadStartsThatDoNotFitAreRefused)
{
    struct Case
    {
        const char* What;
        // The whole datagram's length to force, or 0 to keep the one that follows from the name.
        // 19 is one byte short of the 16 of the header and the 4 of the announced size.
        uint32 Size;
        uint32 Announced;
        std::string Name;
    };
    const Case cases[] = {
        {"shorter than its header", 19, 0, ""},
        {"over the size limit", 0, GNetwork::kMaxDownloadSize + 1, "a.pck"},
        {"a path", 0, 10, "../a.pck"},
        {"an absolute name", 0, 10, "/etc/x"},
        {"a back-slash", 0, 10, "maps\\a.pck"},
        {"a drive", 0, 10, "c:a.pck"},
        {"no name", 0, 10, ""},
        {"dot-dot", 0, 10, ".."},
    };
    for (const Case& c : cases)
    {
        HandPlayedServer t;
        t.Accept();
        std::vector<uint8> start = Datagram(0, NetworkMessage::UploadStart, 0, 0, -1, 20);
        StoreU32(start.data() + 16, c.Announced);
        // The name follows the size without a terminator; its length comes from that of the
        // datagram.
        start.insert(start.end(), c.Name.begin(), c.Name.end());
        if (c.Size != 0)
            start.resize(c.Size);
        t.Peer.Send({kClientIp, kTransportTestPort}, start);
        // Next in sequence after the start, so it is delivered in order. It must find no download
        // to add to, which shows that the refused start left nothing open.
        std::vector<uint8> chunk = Datagram(1, NetworkMessage::UploadChunk, 0, 0, -1, 26);
        t.Peer.Send({kClientIp, kTransportTestPort}, chunk);
        t.Client.Refresh();
        EXPECT_EQ(t.Callback.Events, std::vector<std::string>{"accepted 1"}) << c.What;
        EXPECT_TRUE(t.Callback.Downloaded.empty()) << c.What;
    }
}

TEST(Network, AChunkPastTheAnnouncedSizeAbortsTheDownload)
{
    HandPlayedServer t;
    t.Accept();
    std::vector<uint8> start = Datagram(0, NetworkMessage::UploadStart, 0, 0, -1, 20);
    // Announces 8 bytes, while the chunk below carries 26 - 16 = 10. The download has begun by
    // then, so the client reports both its start and its abort.
    StoreU32(start.data() + 16, 8);
    start.push_back('a');
    t.Peer.Send({kClientIp, kTransportTestPort}, start);
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(1, NetworkMessage::UploadChunk, 0, 0, -1, 26));
    t.Client.Refresh();
    EXPECT_EQ(t.Callback.Events, (std::vector<std::string>{"accepted 1", "download a", "download aborted"}));
}

TEST(Network, ACallbackThatClosesTheHostDuringTheWalkIsSafe)
{
    // Closing from an upload's completion, inside the acknowledgement walk.
    {
        TransportPair p;
        p.Join();
        // Runs while the server is still working through the acknowledgements of host 1, whose
        // messages and second upload the close takes away. The walk has to stop there: one upload
        // is reported done and the queued one never is.
        p.ServerCallback.OnUploadFinished = [&] { p.Server.CloseConnection(1); };
        p.Server.AddUpload(1, UploadFileOf(2000), kUploadFileName, 7);
        p.Server.AddUpload(1, UploadFileOf(2000), kUploadFileName, 7);
        p.Pump(1500);
        EXPECT_EQ(p.ServerCallback.UploadsDone, 1);
        EXPECT_FALSE(p.Server.IsHostActive(1));
    }
    // Closing from a delivered message while later ones wait in order.
    {
        HandPlayedServer t;
        t.Accept();
        t.Callback.OnMessage = [&] { t.Client.CloseConnection(0); };
        // 1 and 2 arrive first and wait. Message 0 then releases all three, but its callback
        // closes the connection, so the delivery must end after this one message.
        for (int32 sequence : {1, 2, 0})
            t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(sequence, 0, 0, 0, -1));
        t.Client.Refresh();
        EXPECT_EQ(t.Callback.Messages.size(), 1u);
        EXPECT_FALSE(t.Client.IsOnline());
    }
}

TEST(Network, MessageTypesAreHandedUpOnlyFromZero)
{
    HandPlayedServer t;
    t.Accept();
    // Unknown transport types (below -9) and a guaranteed keep-alive are not game messages.
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(-1, -20, 0, 0, -1));
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(0, NetworkMessage::KeepAlive, 0, 0, -1));
    // The largest 16-bit type is still a game message. With sequence -1 it is not guaranteed and
    // is handed up without waiting for its turn.
    t.Peer.Send({kClientIp, kTransportTestPort}, Datagram(-1, 0x7FFF, 0, 0, -1));
    t.Client.Refresh();
    ASSERT_EQ(t.Callback.Messages.size(), 1u);
    EXPECT_EQ(HeaderOf(t.Callback.Messages[0]).Type, 0x7FFF);
}
