#pragma once
// Datagram sockets: the one place that speaks IPv4 UDP. The game's
// transport sends and receives through GDatagramSocket and never sees a
// socket header; tests put an in-memory network (VirtualNetwork.h) behind
// the same interface.
//
// Differences from the plain socket calls, on purpose:
// - Every socket is non-blocking and may broadcast from its creation.
// - Receive reports a datagram's full length even when it did not fit the
//   buffer, so the caller can refuse an oversized one instead of reading a
//   cut-off copy as if it were whole.
// - Addresses and ports are plain host-order numbers (127.0.0.1 is
//   0x7F000001), never sockaddr.

#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace Platform
{
struct GDatagramAddress
{
    uint32 Ip = 0; // host order
    uint16 Port = 0;
    bool operator==(const GDatagramAddress& other) const = default;
};

// One local IPv4 interface: its address, netmask and broadcast address.
struct GLocalInterface
{
    uint32 Address = 0;
    uint32 Netmask = 0;
    uint32 Broadcast = 0;
};

class GDatagramSocket
{
public:
    // Results of SendTo and Receive besides a byte count.
    static constexpr int32 kWouldBlock = -1;
    static constexpr int32 kFailed = -2;

    virtual ~GDatagramSocket() = default;
    // Binds the port on every local address; false (reason in LastError)
    // when the port is taken or not allowed.
    virtual bool Bind(uint16 port) = 0;
    // Bytes sent, kWouldBlock when the send buffer is full, or kFailed.
    virtual int32 SendTo(const GDatagramAddress& to, const uint8* data, uint32 size) = 0;
    // The next waiting datagram: its full length (copied up to capacity),
    // kWouldBlock when none waits, or kFailed.
    virtual int32 Receive(uint8* buffer, uint32 capacity, GDatagramAddress& from) = 0;
    // The system error number of the last failure (0 for none).
    virtual int LastError() const = 0;
    // The bound port (0 while unbound).
    virtual uint16 GetLocalPort() const = 0;
    // The machine's IPv4 interfaces, loopback included.
    virtual std::vector<GLocalInterface> GetLocalInterfaces() const = 0;
};

// A non-blocking UDP socket with broadcast allowed; null when the system
// gives none (reason in *error when given).
std::unique_ptr<GDatagramSocket> CreateUdpSocket(int* error = nullptr);

// Dotted text to a host-order address; false for anything but four
// decimal parts of 0 to 255.
bool ParseIpv4(const char* text, uint32& ip);
std::string FormatIpv4(uint32 ip);
// The system's text for an error number.
std::string DatagramErrorText(int error);
} // namespace Platform
