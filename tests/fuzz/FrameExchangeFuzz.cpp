// libFuzzer target: frame messages of a peer (a player's frame, merged
// frames, resend requests, the host's wait, blame, load progress and the
// request for and answer about a gone player's frames) handed
// to the frame exchanges of a host and a joined client in a started game.
// Nothing is read past a datagram, no history overruns its 30 entries or
// stops the program, and the exchange goes on answering the game logic.
//
// Input: a sequence of datagrams, each a byte naming the receiver (even:
// the host, as from the client; odd: the client, as from the host), a
// little-endian u16 size and the datagram (header included; its sender
// field is set to the named peer's).

#include "FuzzSupport.h"
#include "core/base/ByteOrder.h"
#include "game/network/NetworkFrameExchange.h"
#include "platform/VirtualNetwork.h"

namespace
{
class FrameFuzzSystem : public GNetworkSystem
{
public:
    FrameFuzzSystem(Platform::GVirtualNetwork& network, uint32 ip) : Network(network), Ip(ip) {}
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override { return Network.CreateSocket(Ip); }
    uint32 GetTimeMs() override { return Network.GetTimeMs(); }
    void SleepMs(int milliseconds) override { Network.AdvanceMs(uint32(milliseconds)); }
    Platform::GVirtualNetwork& Network;
    uint32 Ip;
};

void FrameFuzzSendLocal(GNetworkFrameExchange& exchange, int32 frame)
{
    GStreamBuffer stream;
    const uint8 bytes[] = {uint8(exchange.GetLocalSlot()), uint8(frame), 0};
    stream.Write(bytes, sizeof(bytes));
    exchange.SendLocalFrame(frame, stream);
}

void FrameFuzzCheckHistories(const GNetworkFrameExchange& exchange)
{
    for (int32 slot = 0; slot < GIFrameExchange::kSlotCount; ++slot)
    {
        const GNetworkFrameExchange::GPlayerFrameHistory& history = exchange.GetHistory(slot);
        FUZZ_CHECK(history.Count >= 0 && history.Count <= GNetworkFrameExchange::kHistorySize);
        FUZZ_CHECK(history.SentIndex >= -1 && history.SentIndex < GNetworkFrameExchange::kHistorySize);
        FUZZ_CHECK(history.ConsumedIndex >= -1 && history.ConsumedIndex < history.Count + 1);
        for (int32 i = 0; i < history.Count; ++i)
            FUZZ_CHECK(history.Entries[i].Bytes.size() <= 0xFFFF);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    Platform::GVirtualNetwork network(1);
    FrameFuzzSystem hostSystem(network, 0x0A000001), clientSystem(network, 0x0A000002);
    GMultiplayerGame host(u"Host", GMultiplayer::ModeLan, 120, hostSystem, GNetwork::kDefaultPort);
    GMultiplayerGame client(u"Client", GMultiplayer::ModeLan, 120, clientSystem, GNetwork::kDefaultPort);
    GSettingsGUICallback listener;
    client.SetSettingsListener(&listener);
    host.Reset();
    client.Reset();
    FUZZ_CHECK(host.CreateServer(u"Fuzz", false));
    client.JoinServer("10.0.0.1");
    for (int i = 0; i < 5; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
        client.Refresh();
    }
    host.StartGame();
    for (int i = 0; i < 5; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
        client.Refresh();
    }
    FUZZ_CHECK(client.IsGameStarted() && client.GetLocalSlot() == 1);
    GNetworkFrameExchange hostFrames(host, hostSystem), clientFrames(client, clientSystem);
    hostFrames.ResetFrameState();
    clientFrames.ResetFrameState();
    for (int32 frame = 0; frame < 3; ++frame)
    {
        FrameFuzzSendLocal(hostFrames, frame);
        FrameFuzzSendLocal(clientFrames, frame);
    }
    const uint16 clientId = host.GetSlotHostId(1);
    size_t at = 0;
    while (at + 3 <= size)
    {
        const bool toClient = (data[at] & 1) != 0;
        const uint32 length = LoadU16(data + at + 1);
        at += 3;
        if (length > size - at)
            break;
        // A private copy of exactly the datagram's size.
        std::vector<uint8> datagram(data + at, data + at + length);
        at += length;
        if (datagram.size() >= GameMessage::kHeaderSize)
            StoreU16(datagram.data() + 6, toClient ? 0 : clientId);
        GMultiplayerGame& receiver = toClient ? client : host;
        receiver.OnMessageArrived(datagram.data(), uint32(datagram.size()));
        network.AdvanceMs(5);
        hostFrames.Refresh();
        clientFrames.Refresh();
        FrameFuzzCheckHistories(hostFrames);
        FrameFuzzCheckHistories(clientFrames);
    }
    // The exchanges still answer the game logic.
    for (int32 frame = 0; frame < 3; ++frame)
    {
        hostFrames.IsFrameComplete(frame);
        clientFrames.IsFrameComplete(frame);
    }
    FrameFuzzSendLocal(hostFrames, 3);
    FrameFuzzSendLocal(clientFrames, 3);
    FrameFuzzCheckHistories(hostFrames);
    FrameFuzzCheckHistories(clientFrames);
    return 0;
}
