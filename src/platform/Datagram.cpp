/*
 * Implements the datagram interface on non-blocking IPv4 sockets and converts between dotted text
 * and numeric addresses. CreateUdpSocket configures a descriptor and hands it to a GUdpSocket,
 * which owns it from then on. Addresses stay in host order on the caller's side and are swapped to
 * or from network order at each system call. Failed bind, send and receive calls leave their errno
 * in Error, which a later success does not clear.
 */
#include "platform/Datagram.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform
{
namespace
{
sockaddr_in ToSocketAddress(const GDatagramAddress& address)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(address.Port);
    result.sin_addr.s_addr = htonl(address.Ip);
    return result;
}

class GUdpSocket final : public GDatagramSocket
{
public:
    explicit GUdpSocket(int fd) : Fd(fd) {}
    ~GUdpSocket() override { ::close(Fd); }

    bool Bind(uint16 port) override
    {
        sockaddr_in address = ToSocketAddress({INADDR_ANY, port});
        if (::bind(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        {
            Error = errno;
            return false;
        }
        return true;
    }

    int32 SendTo(const GDatagramAddress& to, const uint8* data, uint32 size) override
    {
        const sockaddr_in address = ToSocketAddress(to);
        const ssize_t sent =
            ::sendto(Fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0)
            return int32(sent);
        Error = errno;
        // A full queue (ENOBUFS) counts as a temporary condition like a full send buffer, so the
        // caller can tell it from a real failure.
        return Error == EAGAIN || Error == EWOULDBLOCK || Error == ENOBUFS ? kWouldBlock : kFailed;
    }

    int32 Receive(uint8* buffer, uint32 capacity, GDatagramAddress& from) override
    {
        for (;;)
        {
            sockaddr_in address{};
            socklen_t length = sizeof address;
            // MSG_TRUNC: the result is the datagram's real length.
            const ssize_t got = ::recvfrom(Fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &length);
            // Zero is a valid result here: UDP allows empty datagrams, and it does not mean a
            // closed connection.
            if (got >= 0)
            {
                from.Ip = ntohl(address.sin_addr.s_addr);
                from.Port = ntohs(address.sin_port);
                // The length may exceed capacity, in which case only capacity bytes of buffer were
                // filled. The cap keeps the result from turning negative and being mistaken for a
                // status code.
                return int32(got > 0x7FFFFFFF ? 0x7FFFFFFF : got);
            }
            Error = errno;
            if (Error == EINTR)
                continue;
            // A refused earlier send (ICMP port unreachable) is reported on a
            // later call; it says nothing about the datagrams waiting.
            if (Error == ECONNREFUSED)
                continue;
            return Error == EAGAIN || Error == EWOULDBLOCK ? kWouldBlock : kFailed;
        }
    }

    int LastError() const override { return Error; }

    uint16 GetLocalPort() const override
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        return ntohs(address.sin_port);
    }

    std::vector<GLocalInterface> GetLocalInterfaces() const override
    {
        std::vector<GLocalInterface> result;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return result;
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        {
            // Entries can come without an address, and an interface appears once per address
            // family, so only IPv4 entries of running interfaces pass.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
                continue;
            GLocalInterface row;
            row.Address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
            if (entry->ifa_netmask != nullptr)
                row.Netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
            if ((entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr)
                row.Broadcast = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr);
            else
                row.Broadcast = row.Address | ~row.Netmask;
            result.push_back(row);
        }
        ::freeifaddrs(list);
        return result;
    }

private:
    int Fd;
    int Error = 0;
};
} // namespace

std::unique_ptr<GDatagramSocket> CreateUdpSocket(int* error)
{
    // Setting both flags at creation leaves no moment in which the descriptor is blocking or could
    // be inherited across an exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        if (error != nullptr)
            *error = errno;
        return nullptr;
    }
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    {
        // Saved before close, which may overwrite errno.
        if (error != nullptr)
            *error = errno;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<GUdpSocket>(fd);
}

bool ParseIpv4(const char* text, uint32& ip)
{
    if (text == nullptr)
        return false;
    uint32 result = 0;
    const char* at = text;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0)
        {
            if (*at != '.')
                return false;
            ++at;
        }
        if (*at < '0' || *at > '9')
            return false;
        uint32 value = 0;
        int digits = 0;
        while (*at >= '0' && *at <= '9')
        {
            value = value * 10 + uint32(*at - '0');
            // Checked on each digit, so value cannot overflow however long the text is. Leading
            // zeros pass within three digits: "001" is read as decimal 1, "0001" is refused.
            if (++digits > 3 || value > 255)
                return false;
            ++at;
        }
        result = result << 8 | value;
    }
    if (*at != '\0')
        return false;
    // Written only once the whole text has been accepted, so ip keeps its old value on failure.
    ip = result;
    return true;
}

std::string FormatIpv4(uint32 ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, ip >> 16 & 255, ip >> 8 & 255, ip & 255);
    return text;
}

std::string DatagramErrorText(int error)
{
    return std::strerror(error);
}
} // namespace Platform
