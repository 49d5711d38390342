#include "platform/StreamSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Platform
{
// The result of a name look-up, written by its worker thread.
struct GStreamSocket::GLookup
{
    std::mutex Lock;
    bool Done = false;
    bool Found = false;
    uint32 Address = 0;
};

namespace
{
bool MakeStreamNonBlocking(int handle)
{
    const int flags = fcntl(handle, F_GETFL, 0);
    return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in StreamSocketAddress(uint32 address, uint16 port)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    out.sin_addr.s_addr = htonl(address);
    return out;
}

int OpenStreamHandle()
{
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle >= 0 && !MakeStreamNonBlocking(handle))
    {
        close(handle);
        return -1;
    }
    return handle;
}
} // namespace

bool ParseDottedAddress(const std::string& text, uint32& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

GStreamSocket::GStreamSocket() = default;

GStreamSocket::~GStreamSocket() { Close(); }

GStreamSocket::GStreamSocket(GStreamSocket&& other) noexcept { *this = std::move(other); }

GStreamSocket& GStreamSocket::operator=(GStreamSocket&& other) noexcept
{
    if (this != &other)
    {
        Close();
        Handle = other.Handle;
        State = other.State;
        ConnectPort = other.ConnectPort;
        Lookup = std::move(other.Lookup);
        other.Handle = -1;
        other.State = ConnectState::None;
    }
    return *this;
}

void GStreamSocket::Close()
{
    if (Handle >= 0)
        close(Handle);
    Handle = -1;
    State = ConnectState::None;
    Lookup.reset();
}

bool GStreamSocket::Listen(uint32 address, uint16 port)
{
    Close();
    Handle = OpenStreamHandle();
    if (Handle < 0)
        return false;
    const int on = 1;
    setsockopt(Handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = StreamSocketAddress(address, port);
    if (bind(Handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || listen(Handle, 16) != 0)
    {
        Close();
        return false;
    }
    return true;
}

uint16 GStreamSocket::LocalPort() const
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (Handle < 0 || getsockname(Handle, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

bool GStreamSocket::Accept(GStreamSocket& out)
{
    if (Handle < 0)
        return false;
    const int handle = accept4(Handle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (handle < 0)
        return false;
    out.Close();
    out.Handle = handle;
    out.State = ConnectState::Connected;
    return true;
}

void GStreamSocket::StartConnect(const std::string& host, uint16 port)
{
    Close();
    ConnectPort = port;
    uint32 address = 0;
    if (ParseDottedAddress(host, address))
    {
        BeginConnect(address);
        return;
    }
    // getaddrinfo blocks for as long as the resolver takes; the worker
    // owns a share of the result so a socket closed meanwhile costs nothing.
    Lookup = std::make_shared<GLookup>();
    State = ConnectState::Resolving;
    std::thread([lookup = Lookup, host]() {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        uint32 address = 0;
        const bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr;
        if (ok)
            address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
        if (found != nullptr)
            freeaddrinfo(found);
        std::lock_guard<std::mutex> hold(lookup->Lock);
        lookup->Found = ok;
        lookup->Address = address;
        lookup->Done = true;
    }).detach();
}

void GStreamSocket::BeginConnect(uint32 address)
{
    Handle = OpenStreamHandle();
    if (Handle < 0)
    {
        State = ConnectState::Failed;
        return;
    }
    const sockaddr_in remote = StreamSocketAddress(address, ConnectPort);
    if (connect(Handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0)
        State = ConnectState::Connected;
    else if (errno == EINPROGRESS)
        State = ConnectState::Pending;
    else
    {
        close(Handle);
        Handle = -1;
        State = ConnectState::Failed;
    }
}

GStreamSocket::ConnectState GStreamSocket::PollConnect()
{
    if (State == ConnectState::Resolving)
    {
        bool done = false, found = false;
        uint32 address = 0;
        {
            std::lock_guard<std::mutex> hold(Lookup->Lock);
            done = Lookup->Done;
            found = Lookup->Found;
            address = Lookup->Address;
        }
        if (!done)
            return State;
        Lookup.reset();
        if (!found)
            State = ConnectState::Failed;
        else
            BeginConnect(address);
    }
    if (State == ConnectState::Pending)
    {
        pollfd entry{Handle, POLLOUT, 0};
        if (poll(&entry, 1, 0) <= 0)
            return State;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(Handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        {
            close(Handle);
            Handle = -1;
            State = ConnectState::Failed;
        }
        else
            State = ConnectState::Connected;
    }
    return State;
}

int64 GStreamSocket::Send(const void* bytes, uint32 count)
{
    if (Handle < 0 || State != ConnectState::Connected)
        return -1;
    if (count == 0)
        return 0;
    const ssize_t sent = send(Handle, bytes, count, MSG_NOSIGNAL);
    if (sent >= 0)
        return sent;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int64 GStreamSocket::Receive(void* bytes, uint32 capacity)
{
    if (Handle < 0 || State != ConnectState::Connected)
        return kReceiveClosed;
    const ssize_t got = recv(Handle, bytes, capacity, 0);
    if (got > 0)
        return got;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    return kReceiveClosed;
}

bool GStreamSocket::WaitReadable(int64 microseconds) const
{
    if (Handle < 0)
        return false;
    pollfd entry{Handle, POLLIN, 0};
    // poll counts in milliseconds; a wait shorter than one is a look.
    const int wait = int(microseconds / 1000);
    return poll(&entry, 1, wait) > 0;
}

uint32 GStreamSocket::PeerAddress() const
{
    sockaddr_in remote{};
    socklen_t size = sizeof remote;
    if (Handle < 0 || getpeername(Handle, reinterpret_cast<sockaddr*>(&remote), &size) != 0)
        return 0;
    return ntohl(remote.sin_addr.s_addr);
}
} // namespace Platform
