// libFuzzer target: arbitrary datagrams into a host and a joined client of
// a LAN game on the in-memory network, from the real peer's address (as a
// forged datagram would come), from an unknown address and from the peer's
// address on another port. Whatever arrives, neither machine stops, reads
// outside a buffer or loses its own slot; a datagram only ever makes a
// machine refuse it or drop its sender.
//
// Input: records of {target and source (1 byte: bit 0 the client, bits 1-2
// the source: 0 the peer, 1 a stranger, 2 the peer's machine on another
// port), length (2 bytes, little-endian), that many bytes}; a short last
// record takes what is left.

#include <algorithm>

#include "FuzzSupport.h"
#include "game/network/MultiplayerGame.h"
#include "platform/VirtualNetwork.h"

namespace
{
constexpr uint32 kFuzzHostIp = 0x0A000001;
constexpr uint32 kFuzzClientIp = 0x0A000002;
constexpr uint32 kFuzzStrangerIp = 0x0A000003;

class FuzzNetworkSystem : public GNetworkSystem
{
public:
    FuzzNetworkSystem(Platform::GVirtualNetwork& network, uint32 ip) : Network(network), Ip(ip) {}
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override { return Network.CreateSocket(Ip); }
    uint32 GetTimeMs() override { return Network.GetTimeMs(); }
    void SleepMs(int milliseconds) override { Network.AdvanceMs(uint32(milliseconds)); }
    Platform::GVirtualNetwork& Network;
    uint32 Ip;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::GVirtualNetwork network(1);
    FuzzNetworkSystem hostSystem(network, kFuzzHostIp), clientSystem(network, kFuzzClientIp);
    GMultiplayerGame host(u"Host", GMultiplayer::ModeLan, 120, hostSystem, GNetwork::kDefaultPort);
    GMultiplayerGame client(u"Client", GMultiplayer::ModeLan, 120, clientSystem, GNetwork::kDefaultPort);
    host.Reset();
    client.Reset();
    FUZZ_CHECK(host.CreateServer(u"Fuzz", false));
    client.JoinServer("10.0.0.1");
    auto pump = [&] {
        network.AdvanceMs(10);
        host.Refresh();
        client.Refresh();
    };
    for (int i = 0; i < 5; ++i)
        pump();
    FUZZ_CHECK(client.GetLocalSlot() == 1);

    size_t at = 0;
    while (at < size)
    {
        const uint8 selector = data[at++];
        uint32 length = 0;
        if (at + 2 <= size)
            length = uint32(data[at]) | uint32(data[at + 1]) << 8;
        at = std::min(size, at + 2);
        length = uint32(std::min<size_t>(length, size - at));
        const bool toClient = (selector & 1) != 0;
        const uint32 targetIp = toClient ? kFuzzClientIp : kFuzzHostIp;
        const uint32 peerIp = toClient ? kFuzzHostIp : kFuzzClientIp;
        Platform::GDatagramAddress from{peerIp, GNetwork::kDefaultPort};
        if ((selector >> 1 & 3) == 1)
            from = {kFuzzStrangerIp, GNetwork::kDefaultPort};
        else if ((selector >> 1 & 3) == 2)
            from = {peerIp, 5000};
        network.Inject(from, {targetIp, GNetwork::kDefaultPort}, data + at, length);
        at += length;
        pump();
    }
    for (int i = 0; i < 50; ++i)
        pump();
    // The host keeps its own slot whatever came.
    FUZZ_CHECK(host.IsHost());
    FUZZ_CHECK(host.GetLocalSlot() == 0);
    FUZZ_CHECK((host.GetSlots()[0].Flags & GMultiplayerSlotRecord::FlagHuman) != 0);
    FUZZ_CHECK(client.GetLocalSlot() == 255 || client.GetLocalSlot() < 8);
    return 0;
}
