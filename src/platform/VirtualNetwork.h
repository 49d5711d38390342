#pragma once
// An in-memory network of datagram sockets for tests and benchmarks: every
// socket created here has the GDatagramSocket interface of the real UDP
// socket, a machine address of its own, and meets the others through this
// object instead of the system. Time is the network's own clock (set by the
// caller, never read from the system), and the network loses, duplicates,
// delays and reorders datagrams from a seeded generator, so every run with
// the same seed and the same calls is the same run.
//
// Broadcasts (to 255.255.255.255 or a /24 broadcast address) reach every
// socket bound to the port on that network, the sender's own included, as
// they do on a real interface. An address in 127.0.0.0/8 is the sender's
// own machine. The network must outlive its sockets.

#include <memory>
#include <vector>

#include "platform/Datagram.h"

namespace Platform
{
class GVirtualNetwork
{
public:
    struct GConditions
    {
        double Loss = 0;        // chance a datagram is lost
        double Duplication = 0; // chance a datagram arrives twice
        double Reordering = 0;  // chance a datagram is held back behind later ones
        uint32 MinDelayMs = 0;  // every datagram's delay lies between the two
        uint32 MaxDelayMs = 0;
        uint32 ReorderDelayMs = 50; // the most a reordered datagram is held back
    };

    explicit GVirtualNetwork(uint64 seed);
    ~GVirtualNetwork();
    GVirtualNetwork(const GVirtualNetwork&) = delete;
    GVirtualNetwork& operator=(const GVirtualNetwork&) = delete;

    void SetConditions(const GConditions& conditions) { Conditions = conditions; }
    uint32 GetTimeMs() const { return Now; }
    void SetTimeMs(uint32 now) { Now = now; }
    void AdvanceMs(uint32 milliseconds) { Now += milliseconds; }

    // A socket of the machine with the given address (host order).
    std::unique_ptr<GDatagramSocket> CreateSocket(uint32 machineIp);

    // Puts a datagram on the wire as if sent from any address, as a forged
    // UDP datagram can be: for tests of what a receiver believes.
    void Inject(const GDatagramAddress& from, const GDatagramAddress& to, const uint8* data, uint32 size)
    {
        Post(from, to, data, size);
    }

    // Counts since construction.
    uint64 GetSentCount() const { return Sent; }
    uint64 GetLostCount() const { return Lost; }
    // Datagrams still travelling.
    size_t GetInFlightCount() const { return InFlight.size(); }

private:
    class GVirtualSocket;
    friend class GVirtualSocket;
    struct GPacket
    {
        uint32 DeliverAt;
        uint64 Order;
        GDatagramAddress From;
        GDatagramAddress To;
        std::vector<uint8> Bytes;
    };

    uint64 NextRandom();
    double NextChance();
    uint32 NextDelay(uint32 most);
    GVirtualSocket* FindBound(uint32 ip, uint16 port) const;
    void Post(const GDatagramAddress& from, const GDatagramAddress& to, const uint8* data, uint32 size);
    void Enqueue(const GDatagramAddress& from, const GDatagramAddress& to, const uint8* data, uint32 size);
    // The earliest due datagram for the socket, removed; false when none.
    bool Take(const GVirtualSocket& socket, GPacket& packet);
    uint16 AllocatePort(uint32 ip);

    GConditions Conditions;
    uint64 State;
    uint32 Now = 0;
    uint64 NextOrder = 0;
    uint64 Sent = 0;
    uint64 Lost = 0;
    uint16 NextEphemeral = 49152;
    std::vector<GVirtualSocket*> Sockets;
    std::vector<GPacket> InFlight;
};
} // namespace Platform
