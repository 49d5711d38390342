// The datagram transport: 10,000 guaranteed 100-byte messages between two
// transports over the in-memory network with a fifth of the datagrams lost,
// beside the same over a lossless link (the yardstick), as CPU time per
// delivered message; and the loopback throughput of the real UDP sockets
// (127.0.0.1 only).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/base/ByteOrder.h"
#include "core/io/Stream.h"
#include "game/network/Network.h"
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
