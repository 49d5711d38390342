#include "platform/VirtualNetwork.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform
{
namespace
{
constexpr uint32 kVirtualLoopbackNet = 0x7F000000;
constexpr uint32 kVirtualLoopbackMask = 0xFF000000;
constexpr uint32 kVirtualLanMask = 0xFFFFFF00;
// The largest datagram an IPv4 UDP socket takes.
constexpr uint32 kVirtualMaxDatagram = 65507;

bool IsVirtualLoopback(uint32 ip)
{
    return (ip & kVirtualLoopbackMask) == kVirtualLoopbackNet;
}
} // namespace

class GVirtualNetwork::GVirtualSocket final : public GDatagramSocket
{
public:
    GVirtualSocket(GVirtualNetwork& network, uint32 ip) : Network(network), Ip(ip)
    {
        Network.Sockets.push_back(this);
    }
    ~GVirtualSocket() override
    {
        auto& sockets = Network.Sockets;
        sockets.erase(std::find(sockets.begin(), sockets.end(), this));
        // What was on its way to this socket has nowhere to go.
        auto& inFlight = Network.InFlight;
        inFlight.erase(std::remove_if(inFlight.begin(), inFlight.end(),
                                      [this](const GPacket& packet) { return packet.To.Ip == Ip && packet.To.Port == Port; }),
                       inFlight.end());
    }

    bool Bind(uint16 port) override
    {
        if (Port != 0)
        {
            Error = EINVAL;
            return false;
        }
        if (port == 0)
        {
            Port = Network.AllocatePort(Ip);
            return true;
        }
        if (Network.FindBound(Ip, port) != nullptr)
        {
            Error = EADDRINUSE;
            return false;
        }
        Port = port;
        return true;
    }

    int32 SendTo(const GDatagramAddress& to, const uint8* data, uint32 size) override
    {
        if (size > kVirtualMaxDatagram)
        {
            Error = EMSGSIZE;
            return kFailed;
        }
        // An unbound socket gets a port with its first send, as a real one does.
        if (Port == 0)
            Port = Network.AllocatePort(Ip);
        Network.Post({Ip, Port}, to, data, size);
        return int32(size);
    }

    int32 Receive(uint8* buffer, uint32 capacity, GDatagramAddress& from) override
    {
        GPacket packet;
        if (Port == 0 || !Network.Take(*this, packet))
            return kWouldBlock;
        from = packet.From;
        std::memcpy(buffer, packet.Bytes.data(), std::min<size_t>(capacity, packet.Bytes.size()));
        return int32(packet.Bytes.size());
    }

    int LastError() const override { return Error; }
    uint16 GetLocalPort() const override { return Port; }

    std::vector<GLocalInterface> GetLocalInterfaces() const override
    {
        return {{0x7F000001, kVirtualLoopbackMask, 0x7FFFFFFF}, {Ip, kVirtualLanMask, Ip | ~kVirtualLanMask}};
    }

    GVirtualNetwork& Network;
    const uint32 Ip;
    uint16 Port = 0;
    int Error = 0;
};

GVirtualNetwork::GVirtualNetwork(uint64 seed) : State(seed ^ 0x9E3779B97F4A7C15ull)
{
}

GVirtualNetwork::~GVirtualNetwork() = default;

std::unique_ptr<GDatagramSocket> GVirtualNetwork::CreateSocket(uint32 machineIp)
{
    return std::make_unique<GVirtualSocket>(*this, machineIp);
}

uint64 GVirtualNetwork::NextRandom()
{
    // splitmix64: small, seedable and the same on every machine.
    uint64 z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double GVirtualNetwork::NextChance()
{
    return double(NextRandom() >> 11) * (1.0 / 9007199254740992.0);
}

uint32 GVirtualNetwork::NextDelay(uint32 most)
{
    return most == 0 ? 0 : uint32(NextRandom() % (uint64(most) + 1));
}

GVirtualNetwork::GVirtualSocket* GVirtualNetwork::FindBound(uint32 ip, uint16 port) const
{
    for (GVirtualSocket* socket : Sockets)
        if (socket->Ip == ip && socket->Port == port)
            return socket;
    return nullptr;
}

uint16 GVirtualNetwork::AllocatePort(uint32 ip)
{
    for (;;)
    {
        const uint16 port = NextEphemeral;
        NextEphemeral = NextEphemeral == 65535 ? 49152 : uint16(NextEphemeral + 1);
        if (FindBound(ip, port) == nullptr)
            return port;
    }
}

void GVirtualNetwork::Post(const GDatagramAddress& from, const GDatagramAddress& to, const uint8* data, uint32 size)
{
    ++Sent;
    const bool broadcast = to.Ip == 0xFFFFFFFF || (!IsVirtualLoopback(to.Ip) && (to.Ip & ~kVirtualLanMask) == 0xFF);
    if (!broadcast)
    {
        GDatagramAddress target = to;
        if (IsVirtualLoopback(target.Ip))
            target.Ip = from.Ip;
        Enqueue(from, target, data, size);
        return;
    }
    // One copy per socket on the port in the sender's /24 (or everywhere for
    // the limited broadcast).
    std::vector<uint32> machines;
    for (const GVirtualSocket* socket : Sockets)
        if (socket->Port == to.Port && (to.Ip == 0xFFFFFFFF || (socket->Ip & kVirtualLanMask) == (to.Ip & kVirtualLanMask)))
            machines.push_back(socket->Ip);
    for (uint32 ip : machines)
        Enqueue(from, {ip, to.Port}, data, size);
}

void GVirtualNetwork::Enqueue(const GDatagramAddress& from, const GDatagramAddress& to, const uint8* data, uint32 size)
{
    // Nobody listens there: the datagram is gone, as on a real network.
    if (FindBound(to.Ip, to.Port) == nullptr)
        return;
    if (NextChance() < Conditions.Loss)
    {
        ++Lost;
        return;
    }
    const int copies = NextChance() < Conditions.Duplication ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy)
    {
        uint32 delay = Conditions.MinDelayMs;
        if (Conditions.MaxDelayMs > Conditions.MinDelayMs)
            delay += NextDelay(Conditions.MaxDelayMs - Conditions.MinDelayMs);
        if (NextChance() < Conditions.Reordering)
            delay += 1 + NextDelay(Conditions.ReorderDelayMs == 0 ? 0 : Conditions.ReorderDelayMs - 1);
        GPacket packet{Now + delay, NextOrder++, from, to, std::vector<uint8>(data, data + size)};
        InFlight.push_back(std::move(packet));
    }
}

bool GVirtualNetwork::Take(const GVirtualSocket& socket, GPacket& packet)
{
    size_t best = InFlight.size();
    for (size_t i = 0; i < InFlight.size(); ++i)
    {
        const GPacket& candidate = InFlight[i];
        if (candidate.To.Ip != socket.Ip || candidate.To.Port != socket.Port || int32(candidate.DeliverAt - Now) > 0)
            continue;
        if (best == InFlight.size() || int32(candidate.DeliverAt - InFlight[best].DeliverAt) < 0 ||
            (candidate.DeliverAt == InFlight[best].DeliverAt && candidate.Order < InFlight[best].Order))
            best = i;
    }
    if (best == InFlight.size())
        return false;
    packet = std::move(InFlight[best]);
    InFlight.erase(InFlight.begin() + std::ptrdiff_t(best));
    return true;
}
} // namespace Platform
