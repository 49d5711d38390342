// libFuzzer target: arbitrary game messages handed to the multiplayer
// object of a host and of a joined client as if their transport had
// delivered them, and to every layout's reader. A message is refused or
// taken, never read past its end; whatever a reader accepts writes back to
// a message the reader takes again unchanged.
//
// Input: the datagram itself (header included).

#include "FuzzSupport.h"
#include "game/network/MultiplayerGame.h"
#include "platform/VirtualNetwork.h"

namespace
{
class FuzzMessageSystem : public GNetworkSystem
{
public:
    FuzzMessageSystem(Platform::GVirtualNetwork& network, uint32 ip) : Network(network), Ip(ip) {}
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override { return Network.CreateSocket(Ip); }
    uint32 GetTimeMs() override { return Network.GetTimeMs(); }
    void SleepMs(int milliseconds) override { Network.AdvanceMs(uint32(milliseconds)); }
    Platform::GVirtualNetwork& Network;
    uint32 Ip;
};

template <typename Message>
void CheckRoundTrip(const uint8_t* data, size_t size)
{
    Message first;
    if (!Message::Read(data, uint32(size), first))
        return;
    const std::vector<uint8> written = first.Write();
    Message second;
    FUZZ_CHECK(Message::Read(written.data(), uint32(written.size()), second));
    FUZZ_CHECK(second.Write() == written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > GNetwork::kReceiveBufferSize)
        return 0;
    CheckRoundTrip<GWelcomeMessage>(data, size);
    CheckRoundTrip<GSlotUpdateMessage>(data, size);
    CheckRoundTrip<GAllSlotsMessage>(data, size);
    CheckRoundTrip<GColourRequestMessage>(data, size);
    CheckRoundTrip<GFileRequestMessage>(data, size);
    CheckRoundTrip<GSlotNoticeMessage>(data, size);
    CheckRoundTrip<GHeroPoolActionMessage>(data, size);
    CheckRoundTrip<GScreenStateMessage>(data, size);
    CheckRoundTrip<GGameSettingsMessage>(data, size);
    CheckRoundTrip<GLoadProgressMessage>(data, size);
    CheckRoundTrip<GBlameNoticeMessage>(data, size);
    CheckRoundTrip<GResendRequestMessage>(data, size);
    CheckRoundTrip<GPromotionActionMessage>(data, size);
    CheckRoundTrip<GDepartedFramesRequestMessage>(data, size);
    CheckRoundTrip<GDepartedFramesMessage>(data, size);
    if (size >= GameMessage::kHeaderSize)
        GameMessage::HasValidSize(GNetworkPacketHeader::ReadType(data), data, uint32(size));

    Platform::GVirtualNetwork network(1);
    FuzzMessageSystem hostSystem(network, 0x0A000001), clientSystem(network, 0x0A000002);
    GMultiplayerGame host(u"Host", GMultiplayer::ModeLan, 120, hostSystem, GNetwork::kDefaultPort);
    GMultiplayerGame client(u"Client", GMultiplayer::ModeLan, 120, clientSystem, GNetwork::kDefaultPort);
    host.Reset();
    client.Reset();
    FUZZ_CHECK(host.CreateServer(u"Fuzz", true));
    client.JoinServer("10.0.0.1");
    for (int i = 0; i < 5; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
        client.Refresh();
    }
    FUZZ_CHECK(client.GetLocalSlot() == 7);
    // A private copy: the handlers may be given a buffer of exactly this size.
    std::vector<uint8> copy(data, data + size);
    host.OnMessageArrived(copy.data(), uint32(copy.size()));
    copy.assign(data, data + size);
    client.OnMessageArrived(copy.data(), uint32(copy.size()));
    for (int i = 0; i < 20; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
        client.Refresh();
    }
    FUZZ_CHECK(host.IsHost() && host.GetLocalSlot() == 0);
    FUZZ_CHECK((host.GetSlots()[0].Flags & GMultiplayerSlotRecord::FlagHuman) != 0);
    return 0;
}
