// The datagram sockets: the real UDP socket on 127.0.0.1 (never another
// address) and the in-memory network that stands in for it in tests, with
// its seeded loss, duplication, delay and reordering.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "platform/Datagram.h"
#include "platform/VirtualNetwork.h"

using Platform::GDatagramAddress;
using Platform::GDatagramSocket;
using Platform::GVirtualNetwork;

namespace
{
constexpr uint32 kLoopback = 0x7F000001;
constexpr uint32 kMachineA = 0x0A000001; // 10.0.0.1 on the virtual network only
constexpr uint32 kMachineB = 0x0A000002;

// Returns what SendTo returns, the byte count when it succeeds. The string's terminator is not
// sent, so "hello" gives 5.
int32 SendText(GDatagramSocket& socket, const GDatagramAddress& to, const std::string& text)
{
    return socket.SendTo(to, reinterpret_cast<const uint8*>(text.data()), uint32(text.size()));
}

std::string ReceiveText(GDatagramSocket& socket, GDatagramAddress* from = nullptr)
{
    uint8 buffer[256];
    GDatagramAddress source;
    const int32 got = socket.Receive(buffer, sizeof buffer, source);
    if (got < 0)
        return "<none>";
    if (from != nullptr)
        *from = source;
    // Receive reports the full length of a datagram even when the buffer was too small, so the
    // length is cut to 256 here. Without that the string would read past the buffer.
    return std::string(reinterpret_cast<const char*>(buffer), size_t(std::min<int32>(got, sizeof buffer)));
}
} // namespace

TEST(UdpSocket, TwoSocketsOnLoopbackExchangeDatagrams)
{
    auto first = Platform::CreateUdpSocket();
    auto second = Platform::CreateUdpSocket();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->Bind(0));
    ASSERT_TRUE(second->Bind(0));
    // Binding to port 0 lets the system pick a free port, so the number has to be read back after
    // the bind and before it is used as a destination.
    const GDatagramAddress secondAddress{kLoopback, second->GetLocalPort()};
    ASSERT_NE(secondAddress.Port, 0);

    // Nothing waits yet: the socket never blocks.
    uint8 buffer[16];
    GDatagramAddress from;
    EXPECT_EQ(second->Receive(buffer, sizeof buffer, from), GDatagramSocket::kWouldBlock);

    ASSERT_EQ(SendText(*first, secondAddress, "hello"), 5);
    // Loopback delivery is immediate in practice, but not promised: poll a while.
    std::string got = "<none>";
    // The number of tries is bounded so that a lost datagram ends in a failed comparison, not in a
    // test that hangs.
    for (int tries = 0; tries < 100000 && got == "<none>"; ++tries)
        got = ReceiveText(*second, &from);
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(from, (GDatagramAddress{kLoopback, first->GetLocalPort()}));
}

TEST(UdpSocket, AnOversizedDatagramReportsItsFullLength)
{
    auto first = Platform::CreateUdpSocket();
    auto second = Platform::CreateUdpSocket();
    ASSERT_TRUE(first && second && first->Bind(0) && second->Bind(0));
    std::vector<uint8> big(300, 0xAB);
    ASSERT_EQ(first->SendTo({kLoopback, second->GetLocalPort()}, big.data(), uint32(big.size())), 300);
    uint8 small[16] = {};
    GDatagramAddress from;
    int32 got = GDatagramSocket::kWouldBlock;
    for (int tries = 0; tries < 100000 && got == GDatagramSocket::kWouldBlock; ++tries)
        got = second->Receive(small, sizeof small, from);
    // The buffer holds 16 bytes and the datagram 300. The result must be 300, which is how a
    // caller notices the cut, while the buffer is still filled up to its last byte.
    EXPECT_EQ(got, 300);
    EXPECT_EQ(small[15], 0xAB);
}

TEST(UdpSocket, ATakenPortIsRefusedWithItsReason)
{
    auto first = Platform::CreateUdpSocket();
    auto second = Platform::CreateUdpSocket();
    ASSERT_TRUE(first && second && first->Bind(0));
    // The first socket still holds the port at this moment. Its lifetime matters: were it
    // destroyed earlier, the second bind could succeed.
    EXPECT_FALSE(second->Bind(first->GetLocalPort()));
    EXPECT_EQ(second->LastError(), EADDRINUSE);
    EXPECT_FALSE(Platform::DatagramErrorText(second->LastError()).empty());
}

TEST(UdpSocket, LocalInterfacesIncludeLoopback)
{
    auto socket = Platform::CreateUdpSocket();
    ASSERT_TRUE(socket);
    const auto interfaces = socket->GetLocalInterfaces();
    EXPECT_TRUE(std::any_of(interfaces.begin(), interfaces.end(),
                            [](const Platform::GLocalInterface& row) { return row.Address == kLoopback; }));
}

TEST(Ipv4Text, ParsesAndFormatsDottedQuads)
{
    struct Case
    {
        const char* Text;
        bool Valid;
        uint32 Ip;
    };
    // The refused texts cover a quad above 255, too few and too many quads, a trailing space, no
    // text, letters, an empty quad and a quad of four digits.
    const Case cases[] = {
        {"127.0.0.1", true, kLoopback}, {"0.0.0.0", true, 0},        {"255.255.255.255", true, 0xFFFFFFFF},
        {"256.0.0.1", false, 0},        {"1.2.3", false, 0},         {"1.2.3.4.5", false, 0},
        {"1.2.3.4 ", false, 0},         {"", false, 0},              {"a.b.c.d", false, 0},
        {"1..2.3", false, 0},           {"0001.2.3.4", false, 0},
    };
    for (const Case& c : cases)
    {
        uint32 ip = 0x12345678;
        EXPECT_EQ(Platform::ParseIpv4(c.Text, ip), c.Valid) << c.Text;
        if (c.Valid)
        {
            EXPECT_EQ(ip, c.Ip) << c.Text;
            EXPECT_EQ(Platform::FormatIpv4(ip), c.Text);
        }
    }
    uint32 ip = 0;
    EXPECT_FALSE(Platform::ParseIpv4(nullptr, ip));
}

TEST(VirtualNetwork, DeliversInOrderAfterTheDelayAndNotBefore)
{
    GVirtualNetwork network(1);
    // The two 20s fix the delay at exactly 20 ms: nothing may be there after 19 ms, and both
    // datagrams must be there one millisecond later.
    network.SetConditions({0, 0, 0, 20, 20});
    auto a = network.CreateSocket(kMachineA);
    auto b = network.CreateSocket(kMachineB);
    ASSERT_TRUE(a->Bind(7000));
    ASSERT_TRUE(b->Bind(7000));
    EXPECT_EQ(SendText(*a, {kMachineB, 7000}, "one"), 3);
    EXPECT_EQ(SendText(*a, {kMachineB, 7000}, "two"), 3);
    network.AdvanceMs(19);
    EXPECT_EQ(ReceiveText(*b), "<none>");
    network.AdvanceMs(1);
    GDatagramAddress from;
    EXPECT_EQ(ReceiveText(*b, &from), "one");
    EXPECT_EQ(from, (GDatagramAddress{kMachineA, 7000}));
    EXPECT_EQ(ReceiveText(*b), "two");
    EXPECT_EQ(ReceiveText(*b), "<none>");
}

TEST(VirtualNetwork, BindsLikeTheRealSocket)
{
    GVirtualNetwork network(1);
    auto a = network.CreateSocket(kMachineA);
    auto again = network.CreateSocket(kMachineA);
    auto other = network.CreateSocket(kMachineB);
    ASSERT_TRUE(a->Bind(7901));
    EXPECT_FALSE(again->Bind(7901));
    EXPECT_EQ(again->LastError(), EADDRINUSE);
    // A port is taken per machine address, so 7901 on the second machine is still free.
    EXPECT_TRUE(other->Bind(7901));
    // An unbound socket gets a port with its first send.
    EXPECT_EQ(again->GetLocalPort(), 0);
    SendText(*again, {kMachineA, 7901}, "x");
    EXPECT_NE(again->GetLocalPort(), 0);
    GDatagramAddress from;
    EXPECT_EQ(ReceiveText(*a, &from), "x");
    EXPECT_EQ(from.Port, again->GetLocalPort());
    // Loopback is the sender's own machine.
    SendText(*other, {kLoopback, 7901}, "self");
    // Both machines have a socket on port 7901. The datagram sent to loopback must come back to
    // the sender's machine and not reach the other one, which the next check confirms.
    EXPECT_EQ(ReceiveText(*other), "self");
    EXPECT_EQ(ReceiveText(*a), "<none>");
}

TEST(VirtualNetwork, BroadcastReachesEveryBoundSocketOnThePort)
{
    GVirtualNetwork network(1);
    auto a = network.CreateSocket(kMachineA);
    auto b = network.CreateSocket(kMachineB);
    auto elsewhere = network.CreateSocket(0x0A000102);
    ASSERT_TRUE(a->Bind(7901) && b->Bind(7901) && elsewhere->Bind(7901));
    const auto interfaces = a->GetLocalInterfaces();
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_EQ(interfaces[1].Broadcast, 0x0A0000FFu);
    SendText(*a, {interfaces[1].Broadcast, 7901}, "here");
    // The sender is bound to the port as well, so it hears its own broadcast.
    EXPECT_EQ(ReceiveText(*a), "here");
    EXPECT_EQ(ReceiveText(*b), "here");
    EXPECT_EQ(ReceiveText(*elsewhere), "<none>");
}

TEST(VirtualNetwork, LossDuplicationAndReorderingFollowTheSeed)
{
    // Sends one byte per virtual millisecond and drains the receiver after each step. It returns
    // the bytes in order of arrival with the loss count, so two runs can be compared as a whole.
    auto run = [](uint64 seed) {
        GVirtualNetwork network(seed);
        network.SetConditions({0.2, 0.1, 0.2, 0, 5, 30});
        auto a = network.CreateSocket(kMachineA);
        auto b = network.CreateSocket(kMachineB);
        a->Bind(1);
        b->Bind(1);
        std::vector<int> got;
        for (int i = 0; i < 500; ++i)
        {
            const uint8 byte = uint8(i);
            a->SendTo({kMachineB, 1}, &byte, 1);
            network.AdvanceMs(1);
            uint8 in = 0;
            GDatagramAddress from;
            while (b->Receive(&in, 1, from) == 1)
                got.push_back(in);
        }
        // Gives the datagrams that are still delayed time to arrive; the in-flight count can be
        // checked against 0 only after that.
        network.AdvanceMs(100);
        uint8 in = 0;
        GDatagramAddress from;
        while (b->Receive(&in, 1, from) == 1)
            got.push_back(in);
        EXPECT_EQ(network.GetInFlightCount(), 0u);
        return std::make_pair(got, network.GetLostCount());
    };
    // The seed decides everything random here: 42 must repeat its sequence exactly, and 43 must
    // give another one.
    const auto [first, lost] = run(42);
    EXPECT_EQ(run(42).first, first);
    EXPECT_NE(run(43).first, first);
    // About a fifth lost, some twice, some out of order.
    EXPECT_GT(lost, 60u);
    // A loss rate of 0.2 over 500 sends gives about 100 losses; the bounds leave 40 on either
    // side.
    EXPECT_LT(lost, 140u);
    std::vector<int> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NE(sorted, first);
    EXPECT_NE(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(VirtualNetwork, AClosedSocketsDatagramsAreGone)
{
    GVirtualNetwork network(1);
    network.SetConditions({0, 0, 0, 10, 10});
    auto a = network.CreateSocket(kMachineA);
    auto b = network.CreateSocket(kMachineB);
    ASSERT_TRUE(a->Bind(5) && b->Bind(5));
    SendText(*a, {kMachineB, 5}, "late");
    SendText(*a, {kMachineB, 6}, "nobody");
    // Nothing is bound to port 6, so that datagram is dropped when it is sent and just the one for
    // port 5 is counted.
    EXPECT_EQ(network.GetInFlightCount(), 1u);
    // The clock has not moved, so the count can fall to 0 here only because the socket went away,
    // not because the datagram was delivered.
    b.reset();
    EXPECT_EQ(network.GetInFlightCount(), 0u);
}

TEST(VirtualNetwork, AnInjectedDatagramCarriesTheForgedSender)
{
    GVirtualNetwork network(1);
    auto b = network.CreateSocket(kMachineB);
    ASSERT_TRUE(b->Bind(5));
    const uint8 byte = 7;
    // No socket exists on the first machine. The source address is taken from the argument as it
    // stands, which lets a test play any sender.
    network.Inject({kMachineA, 7901}, {kMachineB, 5}, &byte, 1);
    GDatagramAddress from;
    uint8 got = 0;
    EXPECT_EQ(b->Receive(&got, 1, from), 1);
    EXPECT_EQ(from, (GDatagramAddress{kMachineA, 7901}));
    EXPECT_EQ(got, 7);
}
