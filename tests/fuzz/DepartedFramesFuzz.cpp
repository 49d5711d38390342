// libFuzzer target: the messages about a gone host's frames after a host
// migration, where the new host waits for them. Three machines start a
// game; the host leaves; slot 1 takes over, slot 2 reconnects and is asked
// for what it holds of the gone host's frames. Then the input's datagrams
// reach the new host (as from slot 2) and slot 2 (as from the new host):
// requests, answers and every other frame message. Nothing is read past a
// datagram, no history overruns its 30 entries or stops the program, a
// broken answer at worst drops its sender, and both exchanges go on
// answering the game logic.
//
// Input: a sequence of datagrams, each a byte naming the receiver (even:
// the new host; odd: slot 2), a little-endian u16 size and the datagram
// (header included; its sender field is set to the named peer's).

#include "FuzzSupport.h"
#include "core/base/ByteOrder.h"
#include "game/network/NetworkFrameExchange.h"
#include "platform/VirtualNetwork.h"

namespace
{
constexpr uint32 kDepartedFuzzThirdIp = 0x0A000003;

// Slot 2's socket never lets its own answers about the gone host out, so
// the new host goes on waiting and the input's answers are the ones it
// hears.
class DepartedFuzzSocket : public Platform::GDatagramSocket
{
public:
    explicit DepartedFuzzSocket(std::unique_ptr<Platform::GDatagramSocket> inner) : Inner(std::move(inner)) {}
    bool Bind(uint16 port) override { return Inner->Bind(port); }
    int32 SendTo(const Platform::GDatagramAddress& to, const uint8* data, uint32 size) override
    {
        if (size >= GameMessage::kHeaderSize && GNetworkPacketHeader::ReadType(data) == GameMessage::DepartedFrames)
            return int32(size);
        return Inner->SendTo(to, data, size);
    }
    int32 Receive(uint8* buffer, uint32 capacity, Platform::GDatagramAddress& from) override
    {
        return Inner->Receive(buffer, capacity, from);
    }
    int LastError() const override { return Inner->LastError(); }
    uint16 GetLocalPort() const override { return Inner->GetLocalPort(); }
    std::vector<Platform::GLocalInterface> GetLocalInterfaces() const override { return Inner->GetLocalInterfaces(); }

private:
    std::unique_ptr<Platform::GDatagramSocket> Inner;
};

class DepartedFuzzSystem : public GNetworkSystem
{
public:
    DepartedFuzzSystem(Platform::GVirtualNetwork& network, uint32 ip) : Network(network), Ip(ip) {}
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override
    {
        if (Ip == kDepartedFuzzThirdIp)
            return std::make_unique<DepartedFuzzSocket>(Network.CreateSocket(Ip));
        return Network.CreateSocket(Ip);
    }
    uint32 GetTimeMs() override { return Network.GetTimeMs(); }
    void SleepMs(int milliseconds) override { Network.AdvanceMs(uint32(milliseconds)); }
    Platform::GVirtualNetwork& Network;
    uint32 Ip;
};

void DepartedFuzzSendLocal(GNetworkFrameExchange& exchange, int32 frame)
{
    GStreamBuffer stream;
    const uint8 bytes[] = {uint8(exchange.GetLocalSlot()), uint8(frame), 0};
    stream.Write(bytes, sizeof(bytes));
    exchange.SendLocalFrame(frame, stream);
}

void DepartedFuzzCheckHistories(const GNetworkFrameExchange& exchange)
{
    for (int32 slot = 0; slot < GIFrameExchange::kSlotCount; ++slot)
    {
        const GNetworkFrameExchange::GPlayerFrameHistory& history = exchange.GetHistory(slot);
        FUZZ_CHECK(history.Count >= 0 && history.Count <= GNetworkFrameExchange::kHistorySize);
        FUZZ_CHECK(history.SentIndex >= -1 && history.SentIndex < GNetworkFrameExchange::kHistorySize);
        FUZZ_CHECK(history.ConsumedIndex >= -1 && history.ConsumedIndex < history.Count + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    Platform::GVirtualNetwork network(1);
    DepartedFuzzSystem systems[3] = {{network, 0x0A000001}, {network, 0x0A000002}, {network, kDepartedFuzzThirdIp}};
    GSettingsGUICallback listener;
    std::unique_ptr<GMultiplayerGame> games[3];
    const char16_t* names[3] = {u"Host", u"Next", u"Third"};
    for (int32 i = 0; i < 3; ++i)
    {
        games[i] = std::make_unique<GMultiplayerGame>(names[i], GMultiplayer::ModeLan, 120, systems[i],
                                                      GNetwork::kDefaultPort);
        games[i]->Reset();
        games[i]->SetSettingsListener(&listener);
    }
    auto pump = [&](int32 steps) {
        for (int32 i = 0; i < steps; ++i)
        {
            network.AdvanceMs(10);
            for (auto& game : games)
                if (game)
                    game->Refresh();
        }
    };
    FUZZ_CHECK(games[0]->CreateServer(u"Fuzz", false));
    for (int32 i = 1; i < 3; ++i)
    {
        games[i]->JoinServer("10.0.0.1");
        pump(5);
    }
    games[0]->StartGame();
    pump(5);
    FUZZ_CHECK(games[2]->IsGameStarted() && games[2]->GetLocalSlot() == 2);
    std::unique_ptr<GNetworkFrameExchange> exchanges[3];
    for (int32 i = 0; i < 3; ++i)
    {
        exchanges[i] = std::make_unique<GNetworkFrameExchange>(*games[i], systems[i]);
        exchanges[i]->ResetFrameState();
    }
    for (int32 frame = 0; frame < 3; ++frame)
    {
        for (auto& exchange : exchanges)
            DepartedFuzzSendLocal(*exchange, frame);
        network.AdvanceMs(10);
        for (auto& exchange : exchanges)
            exchange->Refresh();
    }
    // The host goes; slot 1 takes over and slot 2 comes back to it.
    games[0]->Disconnect();
    exchanges[0].reset();
    games[0].reset();
    GNetworkFrameExchange& next = *exchanges[1];
    GNetworkFrameExchange& third = *exchanges[2];
    for (int32 i = 0; i < 300 && (!games[1]->IsHost() || games[1]->IsMigrating()); ++i)
    {
        network.AdvanceMs(10);
        next.Refresh();
        third.Refresh();
    }
    FUZZ_CHECK(games[1]->IsHost() && !games[1]->IsMigrating() && games[1]->GetSlotHostId(2) < GNetwork::kHostCount);
    // Frames 0 to 2 went out again; at 3 the gone host's fragment is
    // missing and slot 2 was asked.
    DepartedFuzzSendLocal(next, 3);
    DepartedFuzzSendLocal(third, 3);
    FUZZ_CHECK(next.GetFirstFrameWithout(0) == GNetworkFrameExchange::kNeverLeft);
    const uint16 thirdId = games[1]->GetSlotHostId(2);
    size_t at = 0;
    while (at + 3 <= size)
    {
        const bool toThird = (data[at] & 1) != 0;
        const uint32 length = LoadU16(data + at + 1);
        at += 3;
        if (length > size - at)
            break;
        // A private copy of exactly the datagram's size.
        std::vector<uint8> datagram(data + at, data + at + length);
        at += length;
        if (datagram.size() >= GameMessage::kHeaderSize)
            StoreU16(datagram.data() + 6, toThird ? 0 : thirdId);
        (toThird ? games[2] : games[1])->OnMessageArrived(datagram.data(), uint32(datagram.size()));
        network.AdvanceMs(5);
        next.Refresh();
        third.Refresh();
        DepartedFuzzCheckHistories(next);
        DepartedFuzzCheckHistories(third);
    }
    // The exchanges still answer the game logic.
    for (int32 frame = 0; frame < 4; ++frame)
    {
        next.IsFrameComplete(frame);
        third.IsFrameComplete(frame);
    }
    DepartedFuzzSendLocal(next, 4);
    DepartedFuzzSendLocal(third, 4);
    DepartedFuzzCheckHistories(next);
    DepartedFuzzCheckHistories(third);
    return 0;
}
