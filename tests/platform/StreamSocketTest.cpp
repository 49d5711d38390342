/*
 * Runs stream sockets against each other over the loopback address, with both ends in one thread.
 * Connecting and accepting do not block, so two helpers poll them until they settle or five
 * seconds pass. Each listener binds port 0 and the test reads the port back before a client
 * connects to it. The cases follow a connection from name lookup through data to the peer's close,
 * and a connect to a port that has just been closed.
 */
#include <chrono>
#include <thread>

#include "platform/StreamSocket.h"

namespace
{
using Platform::GStreamSocket;

// Polls a connect until it settles; 5 s of real time at most.
GStreamSocket::ConnectState SettleStreamConnect(GStreamSocket& socket)
{
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    GStreamSocket::ConnectState state = socket.PollConnect();
    while ((state == GStreamSocket::ConnectState::Resolving || state == GStreamSocket::ConnectState::Pending) &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
        state = socket.PollConnect();
    }
    // After a timeout this is still Resolving or Pending, so the caller's comparison with the
    // expected state fails.
    return state;
}

bool AcceptStream(GStreamSocket& listener, GStreamSocket& out)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!listener.Accept(out))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

TEST(StreamSocketTest, DottedAddresses)
{
    uint32 address = 0;
    ASSERT_TRUE(Platform::ParseDottedAddress("127.0.0.1", address));
    // The first number lands in the highest byte: 127 is 0x7F and the final 1 is the lowest byte.
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_FALSE(Platform::ParseDottedAddress("localhost", address));
    EXPECT_FALSE(Platform::ParseDottedAddress("1.2.3", address));
}

TEST(StreamSocketTest, ConnectByNameSendReceiveAndClose)
{
    GStreamSocket listener;
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    ASSERT_TRUE(listener.Listen(0x7F000001, 0));
    const uint16 port = listener.LocalPort();
    ASSERT_NE(port, 0);

    // A name is looked up on a worker thread; the caller only polls.
    GStreamSocket client;
    client.StartConnect("localhost", port);
    EXPECT_NE(client.PollConnect(), GStreamSocket::ConnectState::Failed);
    ASSERT_EQ(SettleStreamConnect(client), GStreamSocket::ConnectState::Connected);
    GStreamSocket server;
    ASSERT_TRUE(AcceptStream(listener, server));
    EXPECT_EQ(server.PeerAddress(), 0x7F000001u);

    uint8 buffer[16] = {};
    // An open connection with no data gives 0, which differs from the kReceiveClosed expected
    // after the close.
    EXPECT_EQ(server.Receive(buffer, sizeof buffer), 0) << "nothing waiting";
    ASSERT_EQ(client.Send("hello", 5), 5);
    ASSERT_TRUE(server.WaitReadable(5000000));
    ASSERT_EQ(server.Receive(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");

    client.Close();
    ASSERT_TRUE(server.WaitReadable(5000000));
    EXPECT_EQ(server.Receive(buffer, sizeof buffer), GStreamSocket::kReceiveClosed);
    // The peer's reset shows as a failed send, never as SIGPIPE.
    int64 sent = 0;
    // The first sends after the peer's close can still succeed, since the system accepts the bytes
    // before the reset comes back; hence the loop.
    for (int i = 0; i < 100 && sent >= 0; ++i)
        sent = server.Send("x", 1);
    EXPECT_EQ(sent, -1);
}

TEST(StreamSocketTest, AConnectNobodyAnswersFails)
{
    GStreamSocket listener;
    ASSERT_TRUE(listener.Listen(0x7F000001, 0));
    const uint16 port = listener.LocalPort();
    // Closing the listener leaves a port number that was free a moment ago and now has nobody
    // listening.
    listener.Close();
    GStreamSocket client;
    client.StartConnect("127.0.0.1", port);
    EXPECT_EQ(SettleStreamConnect(client), GStreamSocket::ConnectState::Failed);
    EXPECT_EQ(client.Send("x", 1), -1);
}
