// The datagram transport: 10,000 guaranteed 100-byte messages between two
// transports over the in-memory network with a fifth of the datagrams lost,
// beside the same over a lossless link (the yardstick), as CPU time per
// delivered message; and the loopback throughput of the real UDP sockets
// (127.0.0.1 only); and the host's merge and send of one lock-step frame
// of an eight-player game in which every player orders 60 units.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/base/ByteOrder.h"
#include "core/io/Stream.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/Network.h"
#include "game/network/NetworkFrameExchange.h"
#include "platform/Datagram.h"
#include "platform/VirtualNetwork.h"

namespace
{
constexpr uint32 kBenchMessages = 10000;
constexpr uint32 kBenchMessageSize = 100;

class BenchNetworkSystem : public GNetworkSystem
{
public:
    BenchNetworkSystem(Platform::GVirtualNetwork& network, uint32 ip) : Network(network), Ip(ip) {}
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override { return Network.CreateSocket(Ip); }
    uint32 GetTimeMs() override { return Network.GetTimeMs(); }
    void SleepMs(int milliseconds) override { Network.AdvanceMs(uint32(milliseconds)); }
    Platform::GVirtualNetwork& Network;
    uint32 Ip;
};

struct CountingCallback : GNetworkCallback
{
    GNetwork* Transport = nullptr;
    uint32 Delivered = 0;
    void OnClientConnecting(const uint8* datagram, uint32, const Platform::GDatagramAddress& from) override
    {
        Transport->AcceptConnection(int16(LoadU16(datagram + 6)), from);
    }
    bool GetServerInfo(std::vector<uint8>&) override { return false; }
    void OnConnectionRefused() override {}
    void OnConnectionAccepted() override {}
    void OnServerFound(const uint8*, uint32, const Platform::GDatagramAddress&) override {}
    void OnMessageArrived(const uint8*, uint32) override { ++Delivered; }
    void OnUploadProgress(int32, int32, uint32, uint32) override {}
    void OnUploadDone(int32, int32) override {}
    std::unique_ptr<GStream> OnDownloadStart(int32, const char*, uint32) override { return nullptr; }
    void OnDownloadProgress(int32, uint32, uint32) override {}
    void OnDownloadAborted(int32) override {}
    void OnDownloadDone(int32) override {}
};

// One run: connect, then keep up to 32 messages in flight until all arrived.
void RunGuaranteedTransfer(benchmark::State& state, double loss)
{
    uint64 delivered = 0;
    for (auto _ : state)
    {
        Platform::GVirtualNetwork network(42);
        BenchNetworkSystem serverSystem(network, 0x0A000001), clientSystem(network, 0x0A000002);
        CountingCallback serverCallback, clientCallback;
        GNetwork server(GNetwork::kDefaultPort, serverCallback, GNetwork::ModeLan, serverSystem);
        GNetwork client(GNetwork::kDefaultPort, clientCallback, GNetwork::ModeLan, clientSystem);
        serverCallback.Transport = &server;
        clientCallback.Transport = &client;
        server.CreateServer();
        uint8 knock[16] = {};
        client.Connect(knock, sizeof knock, "10.0.0.1");
        while (client.IsConnecting())
        {
            network.AdvanceMs(10);
            server.Refresh();
            client.Refresh();
        }
        network.SetConditions({loss, 0, 0, 1, 10});
        std::vector<uint8> message(kBenchMessageSize, 0x5A);
        uint32 sent = 0;
        while (clientCallback.Delivered < kBenchMessages)
        {
            while (sent < kBenchMessages && server.GetUnacknowledgedCount(1) < 32)
            {
                GNetworkPacketHeader::WriteType(message.data(), 5);
                server.Write(1, message.data(), kBenchMessageSize, true);
                ++sent;
            }
            network.AdvanceMs(5);
            server.Refresh();
            client.Refresh();
        }
        delivered += clientCallback.Delivered;
    }
    state.SetItemsProcessed(int64_t(delivered));
    state.counters["ns_per_message"] =
        benchmark::Counter(double(delivered), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_GuaranteedLossless(benchmark::State& state)
{
    RunGuaranteedTransfer(state, 0.0);
}
BENCHMARK(BM_GuaranteedLossless)->Unit(benchmark::kMillisecond);

static void BM_GuaranteedTwentyPercentLoss(benchmark::State& state)
{
    RunGuaranteedTransfer(state, 0.2);
}
BENCHMARK(BM_GuaranteedTwentyPercentLoss)->Unit(benchmark::kMillisecond);

// The real sockets: datagrams of the given size from one socket to another
// on 127.0.0.1, received as they come.
static void BM_LoopbackThroughput(benchmark::State& state)
{
    const uint32 size = uint32(state.range(0));
    auto sender = Platform::CreateUdpSocket();
    auto receiver = Platform::CreateUdpSocket();
    if (!sender || !receiver || !receiver->Bind(0))
    {
        state.SkipWithError("no UDP socket on 127.0.0.1");
        return;
    }
    const Platform::GDatagramAddress to{0x7F000001, receiver->GetLocalPort()};
    std::vector<uint8> out(size, 0xA5), in(GNetwork::kReceiveBufferSize);
    uint64 received = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 64; ++i)
            while (sender->SendTo(to, out.data(), size) == Platform::GDatagramSocket::kWouldBlock)
            {
            }
        Platform::GDatagramAddress from;
        for (int i = 0; i < 64;)
        {
            const int32 got = receiver->Receive(in.data(), uint32(in.size()), from);
            if (got >= 0)
            {
                received += uint64(got);
                ++i;
            }
        }
    }
    state.SetBytesProcessed(int64_t(received));
}
BENCHMARK(BM_LoopbackThroughput)->Arg(100)->Arg(1024);

namespace
{
// A player's frame with a move order for 60 units: the checksum, the
// command, the unit count, the units, the target and the end code.
std::vector<uint8> BenchSixtyUnitOrder(int32 slot, int32 frame)
{
    std::vector<uint8> bytes = {uint8(frame), uint8(frame >> 8), 0, 0, 5, 60, 0};
    for (int32 unit = 0; unit < 60; ++unit)
    {
        bytes.push_back(uint8(slot * 60 + unit));
        bytes.push_back(uint8(slot));
    }
    for (int32 i = 0; i < 12; ++i)
        bytes.push_back(uint8(i * 7 + slot));
    bytes.push_back(0);
    return bytes;
}

void BenchSendFrame(GNetworkFrameExchange& exchange, int32 frame)
{
    GStreamBuffer stream;
    const std::vector<uint8> bytes = BenchSixtyUnitOrder(exchange.GetLocalSlot(), frame);
    stream.Write(bytes.data(), uint32(bytes.size()));
    exchange.SendLocalFrame(frame, stream);
}

struct BenchFrameMachine
{
    BenchFrameMachine(Platform::GVirtualNetwork& network, uint32 ip)
        : System(network, ip), Game(u"Bench", GMultiplayer::ModeLan, 120, System, GNetwork::kDefaultPort)
    {
        Game.Reset();
        Game.SetSettingsListener(&Listener);
    }
    BenchNetworkSystem System;
    GMultiplayerGame Game;
    GSettingsGUICallback Listener;
    std::unique_ptr<GNetworkFrameExchange> Exchange;
};
} // namespace

// The timed part is the host's own fragment completing frame F: the merge
// of the eight players' fragments (each with F-1 and F-2) and the seven
// merged frames sent; the clients' fragments arrive untimed before it.
static void BM_HostMergeAndSendEightPlayers(benchmark::State& state)
{
    Platform::GVirtualNetwork network(5);
    std::vector<std::unique_ptr<BenchFrameMachine>> machines;
    for (uint32 i = 0; i < 8; ++i)
        machines.push_back(std::make_unique<BenchFrameMachine>(network, 0x0A000001 + i));
    auto pump = [&](int rounds) {
        for (int r = 0; r < rounds; ++r)
        {
            network.AdvanceMs(10);
            for (auto& m : machines)
                m->Game.Refresh();
        }
    };
    if (!machines[0]->Game.CreateServer(u"Bench", false))
    {
        state.SkipWithError("cannot host");
        return;
    }
    for (size_t i = 1; i < machines.size(); ++i)
    {
        machines[i]->Game.JoinServer("10.0.0.1");
        pump(20);
    }
    machines[0]->Game.StartGame();
    pump(20);
    for (auto& m : machines)
    {
        m->Exchange = std::make_unique<GNetworkFrameExchange>(m->Game, m->System);
        m->Exchange->ResetFrameState();
    }
    GNetworkFrameExchange& host = *machines[0]->Exchange;
    int32 frame = 0;
    uint64 merged = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 1; i < machines.size(); ++i)
            BenchSendFrame(*machines[i]->Exchange, frame);
        network.AdvanceMs(1);
        machines[0]->Game.Refresh();
        state.ResumeTiming();
        BenchSendFrame(host, frame);
        state.PauseTiming();
        merged += uint64(host.GetLastFrameSent() == frame);
        // Every machine applies what it can, so no history fills up.
        network.AdvanceMs(1);
        for (auto& m : machines)
        {
            m->Game.Refresh();
            if (frame >= 3)
                m->Exchange->IsFrameComplete(frame - 3);
        }
        ++frame;
        state.ResumeTiming();
    }
    if (merged != uint64(frame))
        state.SkipWithError("a frame was not merged at once");
    state.counters["frames"] = double(frame);
}
BENCHMARK(BM_HostMergeAndSendEightPlayers)->Unit(benchmark::kMicrosecond);
