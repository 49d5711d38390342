#pragma once
// The game's datagram transport: one non-blocking UDP socket and eight host
// records, one per peer, addressed by host id 0 to 7 (0 is always the
// server). On top of datagrams it offers guaranteed messages (exactly once
// and in order per peer, acknowledged by the 16-byte header every datagram
// carries), unguaranteed ones, keep-alives, the knock/accept/refuse
// handshake, LAN announcements and server queries, and file uploads cut
// into 1,008-byte chunks with five in flight. It has no thread: its owner
// calls Refresh once per frame and hears every event through
// GNetworkCallback.
//
// Everything that arrives is checked before use, unlike a transport that
// trusts its peers:
// - a datagram shorter than the header or longer than the receive buffer
//   is dropped with a (rate-limited) log line;
// - only knocks, announcements and server queries are taken from an
//   address without an active host record; anything else needs an accepted,
//   active peer matched by address and port (a closed record's address is
//   no longer trusted);
// - an accept must come from host 0 while knocking and name an id of 1 to 7;
// - an upload start shorter than its header, announcing more than
//   kMaxDownloadSize bytes or naming anything but a plain file name is
//   refused, as is a chunk that would run past the announced size;
// - a callback that sends or closes while a datagram is being handled
//   never invalidates the walk over the host's lists.
// A failed bind is reported (IsBindFailed, CreateServer's -1), not only
// logged, so the player learns that the game cannot be reached.

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/io/NetworkDoor.h"
#include "platform/Types.h"

class GStream;

// The 16 bytes at the start of every datagram, little-endian.
struct GNetworkPacketHeader
{
    static constexpr uint32 kSize = 16;
    int32 Sequence = -1;        // guaranteed message number on this link; -1 unguaranteed
    int16 Type = 0;             // negative: the transport's; 0 and above: a game message
    int16 Sender = -1;          // sender's host id; -1 before it has one and in broadcasts
    uint32 MissingMask = 0;     // bit k: the sender misses message (Acknowledgement - 1 - k)
    int32 Acknowledgement = -1; // highest guaranteed number the sender has received

    // bytes holds at least kSize bytes.
    static GNetworkPacketHeader Read(const uint8* bytes);
    void Write(uint8* bytes) const;
    static int16 ReadType(const uint8* bytes);
    static void WriteType(uint8* bytes, int16 type);
};

// The transport's own message types.
namespace NetworkMessage
{
enum : int16
{
    Knock = -1,
    Accept = -2,
    Refuse = -3,
    KeepAlive = -4,
    ServerQuery = -5,
    ServerAnnouncement = -6,
    UploadStart = -7,
    UploadChunk = -8,
    UploadCancel = -9,
};
} // namespace NetworkMessage

// Events of the transport, implemented by the multiplayer object.
class GNetworkCallback
{
public:
    virtual ~GNetworkCallback() = default;
    // A knock from an unknown address reached an accepting server with a
    // free id; the datagram's sender field holds the id offered.
    virtual void OnClientConnecting(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& from) = 0;
    // The datagram of an announcement (header room included) in datagram;
    // false when this machine has nothing to announce.
    virtual bool GetServerInfo(std::vector<uint8>& datagram) = 0;
    virtual void OnConnectionRefused() = 0;
    // The own host id is set already.
    virtual void OnConnectionAccepted() = 0;
    virtual void OnServerFound(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& from) = 0;
    // A game message (type 0 or above); guaranteed ones in order.
    virtual void OnMessageArrived(const uint8* datagram, uint32 size) = 0;
    virtual void OnUploadProgress(int32 host, int32 upload, uint32 bytesAcknowledged, uint32 fileSize) = 0;
    virtual void OnUploadDone(int32 host, int32 upload) = 0;
    // The stream that receives the download; null refuses it. The name is a
    // checked plain file name.
    virtual std::unique_ptr<GStream> OnDownloadStart(int32 host, const char* name, uint32 nameLength) = 0;
    virtual void OnDownloadProgress(int32 host, uint32 received, uint32 fileSize) = 0;
    // The stream is deleted already.
    virtual void OnDownloadAborted(int32 host) = 0;
    virtual void OnDownloadDone(int32 host) = 0;
};

// What the transport needs of the machine: its sockets, its millisecond
// clock and a short sleep. Tests give an in-memory network and a fake clock.
class GNetworkSystem
{
public:
    virtual ~GNetworkSystem() = default;
    virtual std::unique_ptr<NetworkDoor::GDatagramSocket> CreateSocket() = 0;
    virtual uint32 GetTimeMs() = 0;
    virtual void SleepMs(int milliseconds) = 0;
};
// Real UDP sockets and the process clock.
GNetworkSystem& GetSystemNetwork();

class GNetwork
{
public:
    static constexpr int32 kHostCount = 8;
    static constexpr uint16 kDefaultPort = 7901;
    static constexpr uint32 kReceiveBufferSize = 10240;
    static constexpr uint32 kChunkSize = 1008;
    static constexpr int32 kChunksInFlight = 5;
    static constexpr int32 kReceiveWindow = 33;
    static constexpr uint32 kMaxDownloadSize = 256u << 20;
    static constexpr uint32 kAnnounceIntervalMs = 1000;
    static constexpr uint32 kKnockIntervalMs = 500;
    static constexpr uint32 kResendDelayMs = 400;
    static constexpr uint32 kAcceptSize = 20;

    enum : int32
    {
        ModeLan = 0,
        ModeInternet = 2,
        ModeSkirmish = 3,
    };

    // Creates the socket (no socket at all stops the program) and the
    // broadcast targets (the start-up setting LanAddress in their place
    // when it names one); in mode 0 binds the port at once.
    GNetwork(uint16 port, GNetworkCallback& callback, int32 mode, GNetworkSystem& system = GetSystemNetwork());
    ~GNetwork();
    GNetwork(const GNetwork&) = delete;
    GNetwork& operator=(const GNetwork&) = delete;

    // 0, or -1 when the port cannot be bound (the game is not reachable).
    int32 CreateServer();
    // Starts knocking at host 0 (address as dotted text, on our port unless
    // it ends in ":port"); -1 for an address that is not one or a first
    // send that wrote nothing.
    int32 Connect(uint8* datagram, uint32 size, const char* address);
    // "a.b.c.d" (on this transport's port) or "a.b.c.d:port"; false for
    // anything else.
    bool ParseAddress(const char* text, NetworkDoor::GDatagramAddress& out) const;
    // An address as the game lists and joins it: with its port only when
    // that is not this transport's.
    std::string FormatAddress(const NetworkDoor::GDatagramAddress& address) const;
    int32 AcceptConnection(int16 host, const NetworkDoor::GDatagramAddress& from);
    int32 RefuseConnection(const NetworkDoor::GDatagramAddress& from);
    // The one sending path to a connected peer; the transport fills the
    // header but the type. Bytes sent, or negative.
    int32 Write(int16 host, uint8* datagram, uint32 size, bool guaranteed, bool resend = false);
    int32 WriteTo(uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& to);
    void Broadcast(uint8* datagram, uint32 size);
    // One datagram outside any connection (sender -1, as a broadcast) to
    // one address: a local-network chat line for one player only.
    int32 SendLoose(uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& to);
    // Timers, then every waiting datagram; the online flag (false when the
    // socket is neither bound nor online).
    bool Refresh();
    void CloseConnection(int16 host);
    void Shutdown();
    // Queues a file for a peer; the index names the upload for its lifetime.
    int32 AddUpload(int16 host, std::unique_ptr<GStream> stream, const uint8* name, uint32 nameLength);
    void CancelUpload(int16 host, int32 upload);

    bool IsOnline() const { return Online; }
    bool IsConnecting() const { return Connecting; }
    bool IsAccepting() const { return Accepting; }
    void SetAccepting(bool accepting) { Accepting = accepting; }
    bool IsBound() const { return Bound; }
    bool IsBindFailed() const { return BindError != 0; }
    int GetBindError() const { return BindError; }
    int16 GetOwnHostId() const { return OwnId; }
    int32 GetMode() const { return Mode; }
    uint16 GetPort() const { return Port; }
    bool IsHostActive(int32 host) const { return host >= 0 && host < kHostCount && Hosts[host].Active; }
    NetworkDoor::GDatagramAddress GetHostAddress(int32 host) const;
    // Guaranteed messages sent to the host and not yet acknowledged.
    size_t GetUnacknowledgedCount(int32 host) const;
    // Whether the host has a current upload or one queued.
    bool IsUploading(int32 host) const;
    uint32 GetLastReceiptMs(int32 host) const { return Hosts[host].LastReceipt; }

private:
    struct GGuaranteedMessage
    {
        std::vector<uint8> Datagram;
        int32 Sequence = 0;
        uint32 SentAt = 0;
        bool Resent = false;
    };
    struct GUpload
    {
        std::unique_ptr<GStream> Stream;
        std::vector<uint8> Name;
    };
    struct GHost
    {
        bool Active = false;
        NetworkDoor::GDatagramAddress Address;
        uint32 LastSend = 0;
        uint32 LastReceipt = 0;
        int32 NextOutgoing = 0;
        std::deque<GGuaranteedMessage> Outgoing;
        int32 NextExpected = 0;
        int32 HighestIncoming = -1;
        std::deque<GGuaranteedMessage> Incoming;
        std::deque<GUpload> Uploads;
        int32 UploadBase = 0; // running index of Uploads.front()
        int32 CurrentUpload = -1;
        uint32 UploadSize = 0;
        uint32 ChunksSent = 0;
        uint32 ChunksAcknowledged = 0;
        int32 UploadStartSequence = -1;
        int32 FirstChunkSequence = -1;
        std::unique_ptr<GStream> Download;
        uint32 DownloadSize = 0;
        uint32 DownloadReceived = 0;
        // Counts closings, so a walk can tell that a callback closed the host.
        uint32 Generation = 0;
    };
    struct GBroadcastTarget
    {
        uint32 InterfaceAddress = 0;
        NetworkDoor::GDatagramAddress Target;
    };

    int32 SendRaw(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& to, const char* who);
    bool BindPort(const char* failureText);
    void ComputeNextFreeHost();
    uint32 MissingMaskFor(const GHost& host) const;
    void SendKeepAlive(int16 host);
    void HandleDatagram(uint32 size, const NetworkDoor::GDatagramAddress& from);
    void HandleConnectionless(uint32 size, const NetworkDoor::GDatagramAddress& from);
    void HandleUnguaranteed(int16 host, uint32 size, const NetworkDoor::GDatagramAddress& from);
    void ApplyAcknowledgement(int16 host, int32 acknowledgement, uint32 mask);
    void AcknowledgeChunk(int16 host, int32 sequence);
    void ManageGuaranteedMessage(int16 host, uint32 size);
    void DeliverGuaranteed(int16 host, const uint8* datagram, uint32 size);
    void StartDownload(int16 host, const uint8* datagram, uint32 size);
    void AbortDownload(int16 host, bool tell);
    void StartNextUpload(int16 host);
    void SendNextChunk(int16 host);
    void FinishUpload(int16 host);
    bool FindUpload(const GHost& host, int32 index, size_t& position) const;
    // A rate-limited line about a dropped datagram (at most a few per second).
    void LogDropped(const char* format, ...) __attribute__((format(printf, 2, 3)));

    GNetworkCallback& Callback;
    GNetworkSystem& System;
    std::vector<GBroadcastTarget> BroadcastTargets;
    uint32 LastAnnouncement = 0;
    uint32 Now = 0;
    std::unique_ptr<NetworkDoor::GDatagramSocket> Socket;
    uint16 Port = 0;
    std::vector<uint8> PendingKnock;
    uint32 KnockSentAt = 0;
    uint8 ReceiveBuffer[kReceiveBufferSize] = {};
    int16 NextFreeHost = -1;
    int16 OwnId = -1;
    bool Bound = false;
    bool Online = false;
    bool Connecting = false;
    GHost Hosts[kHostCount];
    bool Accepting = false;
    int32 Mode = ModeLan;
    int BindError = 0;
    uint32 DropLogWindowStart = 0;
    uint32 DropLogCount = 0;
};
