/*
 * Lets transports be tested without real sockets or real waiting. A VirtualSystem gives its
 * transport sockets for one address on a shared virtual network and takes its time from that
 * network, while a RecordingCallback logs what the transport reports and supplies a memory buffer
 * for downloads. RawPeer stands at the other end of the wire, with Datagram and HeaderOf to build
 * and read the packets it exchanges. The systems and memory streams hold references, so the
 * network and the receiving buffers must outlive them.
 */
#pragma once
// Transports on the in-memory network with the network's own clock, a
// callback that records what the transport reports, and a raw socket that
// plays a peer byte by byte.

#include <functional>
#include <string>
#include <vector>

#include "core/base/ByteOrder.h"
#include "core/io/Stream.h"
#include "game/network/Network.h"
#include "platform/VirtualNetwork.h"

namespace NetworkTest
{
constexpr uint32 kServerIp = 0x0A000001; // 10.0.0.1, on the virtual network only
constexpr uint32 kClientIp = 0x0A000002;
constexpr uint32 kOtherIp = 0x0A000003;
constexpr const char* kServerText = "10.0.0.1";

class VirtualSystem : public GNetworkSystem
{
public:
    VirtualSystem(Platform::GVirtualNetwork& network, uint32 ip) : Network(network), Ip(ip) {}
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override { return Network.CreateSocket(Ip); }
    uint32 GetTimeMs() override { return Network.GetTimeMs(); }
    // Sleeping moves the shared clock instead of blocking, so one machine's wait makes time pass
    // for every system on the same network.
    void SleepMs(int milliseconds) override { Network.AdvanceMs(uint32(milliseconds)); }
    Platform::GVirtualNetwork& Network;
    uint32 Ip;
};

// A download kept in memory.
class MemoryDownload : public GStream
{
public:
    explicit MemoryDownload(std::vector<uint8>& bytes) : Bytes(bytes) {}
    void Read(void*, uint32) override {}
    uint32 ReadSome(void*, uint32) override { return 0; }
    void Write(const void* buffer, uint32 count) override
    {
        Bytes.insert(Bytes.end(), static_cast<const uint8*>(buffer), static_cast<const uint8*>(buffer) + count);
    }
    // The arguments are ignored and the position is reported as the end, because Write can only
    // append.
    uint64 Seek(int64, int) override { return Bytes.size(); }
    std::vector<uint8>& Bytes;
};

// Transport must be set before a connection is accepted: OnConnectionAccepted reads the host id
// through it, whereas OnClientConnecting merely skips the automatic accept when it is null.
struct RecordingCallback : GNetworkCallback
{
    GNetwork* Transport = nullptr;
    bool AutoAccept = true;
    std::vector<std::string> Events;
    std::vector<std::vector<uint8>> Messages;
    std::vector<uint8> ServerInfo;
    std::vector<uint8> Downloaded;
    int32 UploadsDone = 0;
    std::vector<uint32> UploadProgress;
    std::function<void()> OnMessage;
    std::function<void()> OnUploadFinished;

    void OnClientConnecting(const uint8* datagram, uint32, const Platform::GDatagramAddress& from) override
    {
        const int16 id = int16(LoadU16(datagram + 6));
        Events.push_back("connecting " + std::to_string(id));
        if (AutoAccept && Transport != nullptr)
            Transport->AcceptConnection(id, from);
    }
    bool GetServerInfo(std::vector<uint8>& datagram) override
    {
        if (ServerInfo.empty())
            return false;
        datagram = ServerInfo;
        return true;
    }
    void OnConnectionRefused() override { Events.push_back("refused"); }
    void OnConnectionAccepted() override { Events.push_back("accepted " + std::to_string(Transport->GetOwnHostId())); }
    void OnServerFound(const uint8*, uint32 size, const Platform::GDatagramAddress&) override
    {
        Events.push_back("server found " + std::to_string(size));
    }
    void OnMessageArrived(const uint8* datagram, uint32 size) override
    {
        // The datagram is copied before the hook runs, so OnMessage can already find it in
        // Messages.back().
        Messages.emplace_back(datagram, datagram + size);
        if (OnMessage)
            OnMessage();
    }
    void OnUploadProgress(int32, int32, uint32 bytes, uint32) override { UploadProgress.push_back(bytes); }
    void OnUploadDone(int32 host, int32 upload) override
    {
        ++UploadsDone;
        Events.push_back("upload done " + std::to_string(host) + " " + std::to_string(upload));
        if (OnUploadFinished)
            OnUploadFinished();
    }
    std::unique_ptr<GStream> OnDownloadStart(int32, const char* name, uint32) override
    {
        Events.push_back(std::string("download ") + name);
        // Each start empties the one shared buffer, so Downloaded holds the latest download and
        // not a series of them.
        Downloaded.clear();
        return std::make_unique<MemoryDownload>(Downloaded);
    }
    void OnDownloadProgress(int32, uint32, uint32) override {}
    void OnDownloadAborted(int32) override { Events.push_back("download aborted"); }
    void OnDownloadDone(int32) override { Events.push_back("download done"); }
};

// A peer played by hand: raw datagrams in and out of one socket.
struct RawPeer
{
    RawPeer(Platform::GVirtualNetwork& network, uint32 ip, uint16 port) : Socket(network.CreateSocket(ip))
    {
        Socket->Bind(port);
    }
    void Send(const Platform::GDatagramAddress& to, const std::vector<uint8>& bytes)
    {
        Socket->SendTo(to, bytes.data(), uint32(bytes.size()));
    }
    // Every datagram waiting, oldest first.
    std::vector<std::vector<uint8>> Drain()
    {
        std::vector<std::vector<uint8>> result;
        uint8 buffer[20000];
        Platform::GDatagramAddress from;
        // A negative result ends the loop. Zero does not, so an empty datagram is kept as an empty
        // vector. LastFrom ends up as the sender of the newest datagram, and keeps its old value
        // if nothing was waiting.
        for (int32 got; (got = Socket->Receive(buffer, sizeof buffer, from)) >= 0;)
        {
            result.emplace_back(buffer, buffer + got);
            LastFrom = from;
        }
        return result;
    }
    std::unique_ptr<Platform::GDatagramSocket> Socket;
    Platform::GDatagramAddress LastFrom;
};

// The header fields take 4 + 2 + 2 + 4 + 4 = 16 bytes, so the default size is a header without
// payload. A larger size adds zero bytes after it, and a smaller one would leave no room for the
// header.
inline std::vector<uint8> Datagram(int32 sequence, int16 type, int16 sender, uint32 mask, int32 ack, uint32 size = 16)
{
    std::vector<uint8> bytes(size, 0);
    GNetworkPacketHeader header;
    header.Sequence = sequence;
    header.Type = type;
    header.Sender = sender;
    header.MissingMask = mask;
    header.Acknowledgement = ack;
    header.Write(bytes.data());
    return bytes;
}

// No length is passed to Read, so the caller must make sure that a whole header is there.
inline GNetworkPacketHeader HeaderOf(const std::vector<uint8>& bytes)
{
    return GNetworkPacketHeader::Read(bytes.data());
}
} // namespace NetworkTest
