#pragma once
// A TCP stream socket for the lobby, non-blocking throughout: the main
// thread polls it once per frame and never waits on the network. Where the
// original made a blocking name look-up and connect, a connect here is
// started and then polled: the name look-up runs on a worker thread (a
// dotted address needs none) and the connect itself is non-blocking.
//
// Addresses are IPv4 numbers with the first octet in the highest byte.
// Sends never raise SIGPIPE; a peer that closed shows as a failed send or
// as Closed from Receive.

#include <memory>
#include <string>

#include "platform/Types.h"

namespace Platform
{
class GStreamSocket
{
public:
    enum class ConnectState
    {
        None,      // no connect started
        Resolving, // the name look-up is still running
        Pending,   // the connect is under way
        Connected,
        Failed,
    };
    // What Receive found.
    static constexpr int64 kReceiveClosed = -1;

    GStreamSocket();
    ~GStreamSocket();
    GStreamSocket(GStreamSocket&& other) noexcept;
    GStreamSocket& operator=(GStreamSocket&& other) noexcept;
    GStreamSocket(const GStreamSocket&) = delete;
    GStreamSocket& operator=(const GStreamSocket&) = delete;

    // Listens on address:port (port 0: a free port the system picks);
    // false when the port cannot be had.
    bool Listen(uint32 address, uint16 port);
    // The port this socket is bound to; 0 when none.
    uint16 LocalPort() const;
    // Takes one waiting connection into out; false when none is waiting.
    bool Accept(GStreamSocket& out);

    // Starts connecting to host (a name or a dotted address) at port; the
    // look-up never blocks the caller. Poll with PollConnect.
    void StartConnect(const std::string& host, uint16 port);
    // Advances a started connect and reports where it stands.
    ConnectState PollConnect();

    // Bytes the socket took (0 when it is full for now); -1 on a failure.
    int64 Send(const void* bytes, uint32 count);
    // Bytes read (> 0), 0 when nothing is waiting, kReceiveClosed when the
    // peer closed the connection or it failed.
    int64 Receive(void* bytes, uint32 capacity);
    // Waits at most `microseconds` for data (or a close) to read.
    bool WaitReadable(int64 microseconds) const;

    // The peer's address; 0 when not connected.
    uint32 PeerAddress() const;
    bool IsOpen() const { return Handle >= 0; }
    void Close();

private:
    struct GLookup;
    void BeginConnect(uint32 address);

    int Handle = -1;
    ConnectState State = ConnectState::None;
    uint16 ConnectPort = 0;
    // Shared with the worker thread of a running look-up, which may outlive
    // this socket when it is closed early.
    std::shared_ptr<GLookup> Lookup;
};

// The address of a dotted IPv4 text ("127.0.0.1"); false for anything else.
bool ParseDottedAddress(const std::string& text, uint32& address);
} // namespace Platform
