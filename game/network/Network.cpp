/*
 * Sets up the UDP socket, numbers and sends datagrams to the host records, and drives the timers
 * and the receive loop. Outgoing traffic narrows to SendRaw, except broadcasts: Write serves
 * active records and adds numbers and acknowledgements, while WriteTo and SendLoose serve bare
 * addresses. Refresh samples the clock into Now, which the other methods use as their time, then
 * sends what is due and passes received datagrams of acceptable size to HandleDatagram.
 * CreateServer or Connect must come before traffic with peers; CloseConnection resets one record,
 * and Shutdown closes the active ones and drops the socket.
 */
#include "game/network/Network.h"

#include <cstdarg>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "core/startup/CoreProperties.h"
#include "core/templates/BaseString.h"
#include "core/time/Timer.h"
#include "game/network/NetworkInternal.h"

namespace NetworkDetail
{
constexpr const char* kNetworkSource = "game/network/Network.cpp";
// At most this many lines about dropped datagrams per second: a flood of
// bad datagrams must not flood the log.
constexpr uint32 kDropLinesPerSecond = 8;
// A send that would block is retried every millisecond; a socket that stays
// full this long is reported as failed rather than freezing the game.
constexpr int kWouldBlockRetries = 1000;

class GSystemNetwork final : public GNetworkSystem
{
public:
    std::unique_ptr<NetworkDoor::GDatagramSocket> CreateSocket() override { return NetworkDoor::CreateUdpSocket(); }
    uint32 GetTimeMs() override
    {
        // The game's timer is preferred; the counter stands in while no timer instance exists.
        if (GTimerInstance != nullptr)
            return GTimerInstance->GetTimeMs();
        return NetworkDoor::CounterMs();
    }
    void SleepMs(int milliseconds) override { NetworkDoor::SleepMs(milliseconds); }
};
} // namespace NetworkDetail

GNetworkSystem& GetSystemNetwork()
{
    // Built on the first call and kept until the program ends, so the reference can be stored by a
    // transport.
    static NetworkDetail::GSystemNetwork system;
    return system;
}

GNetworkPacketHeader GNetworkPacketHeader::Read(const uint8* bytes)
{
    // The caller has checked that 16 bytes are there. The casts restore the sign: a Sender of -1
    // travels as 0xFFFF and comes back as -1.
    GNetworkPacketHeader header;
    header.Sequence = int32(LoadU32(bytes));
    header.Type = int16(LoadU16(bytes + 4));
    header.Sender = int16(LoadU16(bytes + 6));
    header.MissingMask = LoadU32(bytes + 8);
    header.Acknowledgement = int32(LoadU32(bytes + 12));
    return header;
}

void GNetworkPacketHeader::Write(uint8* bytes) const
{
    StoreU32(bytes, uint32(Sequence));
    StoreU16(bytes + 4, uint16(Type));
    StoreU16(bytes + 6, uint16(Sender));
    StoreU32(bytes + 8, MissingMask);
    StoreU32(bytes + 12, uint32(Acknowledgement));
}

int16 GNetworkPacketHeader::ReadType(const uint8* bytes)
{
    return int16(LoadU16(bytes + 4));
}

void GNetworkPacketHeader::WriteType(uint8* bytes, int16 type)
{
    // Touches bytes 4 and 5 alone, so a caller can set the type and leave the other fields to the
    // sending method.
    StoreU16(bytes + 4, uint16(type));
}

GNetwork::GNetwork(uint16 port, GNetworkCallback& callback, int32 mode, GNetworkSystem& system)
    : Callback(callback), System(system), Port(port), Mode(mode)
{
    Now = System.GetTimeMs();
    Socket = System.CreateSocket();
    if (!Socket)
    {
        G_LOG_LOCATION(NetworkDetail::kNetworkSource, "GNetwork::GNetwork");
        GLogger::Panic("create Socket failed");
    }
    // Two games on one machine each have a port of their own, and a test
    // keeps to 127.0.0.1: the setting names where a hosted game is
    // announced instead of every interface's broadcast address.
    const GBaseString<char>& announceTo = GCoreProperties::Get().LanAddress;
    // A configured address replaces the interface list entirely; if it does not parse, the list
    // stays empty rather than falling back to the interfaces.
    if (!announceTo.IsEmpty())
    {
        GBroadcastTarget target;
        if (ParseAddress(announceTo.CStr(), target.Target))
            BroadcastTargets.push_back(target);
        else
            GLogger::Warning("GNetwork: LanAddress \"%s\" is no address: games are announced nowhere",
                             announceTo.CStr());
    }
    else
    {
        for (const NetworkDoor::GLocalInterface& row : Socket->GetLocalInterfaces())
        {
            // Interfaces without an address and the loopback interface are no use for reaching
            // other machines.
            if (row.Address == 0 || row.Address == 0x7F000001)
                continue;
            GBroadcastTarget target;
            target.InterfaceAddress = row.Address;
            // Network bits come from the interface's address, host bits from its broadcast
            // address. With a 24-bit mask and an all-ones broadcast address, the target keeps the
            // first three bytes and ends in 255.
            target.Target = {(row.Address & row.Netmask) | (row.Broadcast & ~row.Netmask), Port};
            BroadcastTargets.push_back(target);
        }
    }
    if (BroadcastTargets.empty())
        GLogger::Message(0, "GNetwork::GNetwork: No active IP interface has been found");
    // Counting from now delays the first announcement by a full interval.
    LastAnnouncement = Now;
    // A failed bind does not stop construction; it stays in BindError, and CreateServer then
    // refuses a LAN game.
    if (Mode == ModeLan)
        BindPort("Network::ERROR: bind() failed at Network initialization (listenScoket)");
}

GNetwork::~GNetwork()
{
    Shutdown();
}

bool GNetwork::BindPort(const char* failureText)
{
    // Binding twice is harmless: CreateServer can call this again once the port is held.
    if (Bound)
        return true;
    if (!Socket->Bind(Port))
    {
        // A socket error of 0 is stored as -1, because IsBindFailed takes 0 to mean no failure.
        BindError = Socket->LastError() != 0 ? Socket->LastError() : -1;
        GLogger::Warning("%s: port %d: %s", failureText, int(Port), NetworkDoor::DatagramErrorText(BindError).c_str());
        return false;
    }
    BindError = 0;
    Bound = true;
    return true;
}

NetworkDoor::GDatagramAddress GNetwork::GetHostAddress(int32 host) const
{
    return host >= 0 && host < kHostCount ? Hosts[host].Address : NetworkDoor::GDatagramAddress{};
}

size_t GNetwork::GetUnacknowledgedCount(int32 host) const
{
    return host >= 0 && host < kHostCount ? Hosts[host].Outgoing.size() : 0;
}

void GNetwork::LogDropped(const char* format, ...)
{
    // Now moves on in Refresh, so the lines of one receive loop share a window. Eight are printed;
    // from the ninth on they are only counted until a new window starts.
    if (NetworkDetail::MsElapsedMoreThan(Now, DropLogWindowStart, 1000))
    {
        DropLogWindowStart = Now;
        DropLogCount = 0;
    }
    if (++DropLogCount > NetworkDetail::kDropLinesPerSecond)
        return;
    va_list args;
    va_start(args, format);
    const GBaseString<char> text = GBaseString<char>::FormattedV(format, args);
    va_end(args);
    GLogger::Message(0, "%s", text.CStr());
}

void GNetwork::ComputeNextFreeHost()
{
    // Picks the lowest inactive id that is not our own, or -1 when there is none. It has to run
    // again after an Active flag or OwnId changes, or a taken id could be offered.
    NextFreeHost = -1;
    for (int16 id = 0; id < kHostCount; ++id)
        if (!Hosts[id].Active && id != OwnId)
        {
            NextFreeHost = id;
            GLogger::Message(1, "Network::NextFreeHostIndex: %d", int(id));
            return;
        }
}

int32 GNetwork::SendRaw(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& to, const char* who)
{
    if (!Socket)
        return -1;
    // Each retry sleeps on the calling thread, so a full socket can hold up the frame for about a
    // second before the send is given up.
    for (int attempt = 0;; ++attempt)
    {
        const int32 sent = Socket->SendTo(to, datagram, size);
        if (sent == NetworkDoor::GDatagramSocket::kWouldBlock && attempt < NetworkDetail::kWouldBlockRetries)
        {
            GLogger::Message(0, "%s Resource temporarily unavailable (retrying)", who);
            System.SleepMs(1);
            continue;
        }
        if (sent < 0)
        {
            const int error = Socket->LastError();
            G_LOG_LOCATION(NetworkDetail::kNetworkSource, who);
            GLogger::Message(0, "%d (packet size = %d)", error, int(size));
            // The result is negative even when the socket reports no error code, so callers can
            // test the sign alone.
            return error > 0 ? -error : -1;
        }
        // A short send is logged, but its byte count is still returned as it is.
        if (uint32(sent) != size)
            GLogger::Message(0, "%s WRITE ERROR", who);
        return sent;
    }
}

uint32 GNetwork::MissingMaskFor(const GHost& host) const
{
    // NextExpected is the first number not yet received in order, so the gap counts the numbers
    // from there up to just below HighestIncoming. On a fresh record it is -1 - 0 = -1, and
    // nothing is missing.
    const int32 gap = host.HighestIncoming - host.NextExpected;
    if (gap <= 0)
        return 0;
    // The window keeps the gap at 32 or less; a shift by 32 is not defined,
    // so a full gap is all ones.
    uint32 mask = gap >= 32 ? 0xFFFFFFFFu : (1u << gap) - 1;
    // Messages that arrived early clear their bits. With NextExpected 5 and HighestIncoming 8 the
    // mask starts as binary 111 for 7, 6 and 5; a stored 6 clears bit 1 and leaves 101.
    for (const GGuaranteedMessage& m : host.Incoming)
    {
        const int32 bit = host.HighestIncoming - m.Sequence - 1;
        if (m.Sequence != host.HighestIncoming && bit >= 0 && bit < 32)
            mask &= ~(1u << bit);
    }
    return mask;
}

int32 GNetwork::Write(int16 host, uint8* datagram, uint32 size, bool guaranteed, bool resend)
{
    if (host < 0 || host >= kHostCount || size < GNetworkPacketHeader::kSize || size > kReceiveBufferSize)
    {
        GLogger::Message(0, "GNetwork::Write() refused: host %d, size %u", int(host), size);
        return -1;
    }
    GHost& record = Hosts[host];
    // Callers that open a link must set Active before their first Write, as Connect and
    // AcceptConnection do.
    if (!record.Active)
    {
        GLogger::Message(1, "GNetwork::Write() host %d is not connected", int(host));
        return -1;
    }
    GNetworkPacketHeader header = GNetworkPacketHeader::Read(datagram);
    header.Sender = OwnId;
    // Restarts the keep-alive timing in Refresh, since any datagram to the peer does a
    // keep-alive's work.
    record.LastSend = Now;
    // A resend matches neither this case nor the next, so it keeps the number already in its
    // datagram; a new number would break the peer's order.
    if (!guaranteed && !resend)
        header.Sequence = -1;
    if (guaranteed && !resend)
    {
        header.Sequence = record.NextOutgoing++;
    }
    // Refreshed on each send, resends included, so even an unguaranteed datagram or a keep-alive
    // tells the peer what has arrived.
    header.Acknowledgement = record.HighestIncoming;
    header.MissingMask = MissingMaskFor(record);
    header.Write(datagram);
    if (guaranteed && !resend)
    {
        // The copy is taken after the header is written, so it holds its number, and before the
        // send, so a message whose send fails is still kept as unacknowledged.
        GGuaranteedMessage message;
        message.Datagram.assign(datagram, datagram + size);
        message.Sequence = header.Sequence;
        message.SentAt = Now;
        record.Outgoing.push_back(std::move(message));
        // Past 100 the queue is only reported; nothing is discarded, as a lost number would leave
        // a hole in the peer's sequence.
        if (record.Outgoing.size() > 100)
            GLogger::Message(0, "Too many garanteed messages! (%d)", int(record.Outgoing.size()));
    }
    return SendRaw(datagram, size, record.Address, "GNetwork::Write()");
}

int32 GNetwork::WriteTo(uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& to)
{
    if (size < GNetworkPacketHeader::kSize || size > kReceiveBufferSize)
        return -1;
    // An address without a host record has no message numbers to acknowledge, so those fields are
    // neutral. The sender is still OwnId, unlike in Broadcast and SendLoose.
    GNetworkPacketHeader header = GNetworkPacketHeader::Read(datagram);
    header.Sequence = -1;
    header.Acknowledgement = -1;
    header.MissingMask = 0;
    header.Sender = OwnId;
    header.Write(datagram);
    return SendRaw(datagram, size, to, "GNetwork::WriteTo()");
}

void GNetwork::Broadcast(uint8* datagram, uint32 size)
{
    if (!Socket || size < GNetworkPacketHeader::kSize || size > kReceiveBufferSize)
        return;
    GNetworkPacketHeader header = GNetworkPacketHeader::Read(datagram);
    header.Sequence = -1;
    header.Sender = -1;
    header.Acknowledgement = -1;
    header.MissingMask = 0;
    header.Write(datagram);
    // A target that fails is logged and the rest are still tried.
    for (const GBroadcastTarget& target : BroadcastTargets)
        if (Socket->SendTo(target.Target, datagram, size) < 0)
        {
            G_LOG_LOCATION(NetworkDetail::kNetworkSource, "GNetwork::Broadcast");
            GLogger::Message(0, "%d ", Socket->LastError());
        }
}

int32 GNetwork::SendLoose(uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& to)
{
    if (size < GNetworkPacketHeader::kSize || size > kReceiveBufferSize)
        return -1;
    GNetworkPacketHeader header = GNetworkPacketHeader::Read(datagram);
    header.Sequence = -1;
    header.Sender = -1;
    header.Acknowledgement = -1;
    header.MissingMask = 0;
    header.Write(datagram);
    return SendRaw(datagram, size, to, "GNetwork::SendLoose()");
}

void GNetwork::SendKeepAlive(int16 host)
{
    // Only the type is set here; Write fills the other fields, so the empty datagram still carries
    // acknowledgements.
    uint8 keepAlive[GNetworkPacketHeader::kSize] = {};
    GNetworkPacketHeader::WriteType(keepAlive, NetworkMessage::KeepAlive);
    Write(host, keepAlive, sizeof keepAlive, false);
}

int32 GNetwork::CreateServer()
{
    GLogger::Message(0, "Network::CreateServer()");
    if (!Socket)
        return -1;
    // Internet mode binds only now, while LAN mode did so in the constructor. Skirmish mode passes
    // both tests, needs no port and accepts nobody.
    if (Mode == ModeInternet && !BindPort("Network::ERROR: bind() failed at CreateWinServer (listenScoket)"))
        return -1;
    // A LAN game whose port could not be bound cannot be reached by anyone.
    if (Mode == ModeLan && !Bound)
        return -1;
    Online = true;
    OwnId = 0;
    // The server occupies record 0 itself. Refresh skips it through OwnId, and the next free id
    // becomes 1 if no peer is active.
    Hosts[0].Active = true;
    GLogger::Message(0, "Network::Creating server on port %d", int(Port));
    Accepting = Mode != ModeSkirmish;
    ComputeNextFreeHost();
    return 0;
}

int32 GNetwork::Connect(uint8* datagram, uint32 size, const char* address)
{
    NetworkDoor::GDatagramAddress to;
    if (!ParseAddress(address, to) || size < GNetworkPacketHeader::kSize || size > kReceiveBufferSize)
    {
        GLogger::Message(0, "Network::Connect: \"%s\" is not an address", address != nullptr ? address : "");
        return -1;
    }
    // The record is made active before the knock, because Write refuses an inactive host.
    GHost& server = Hosts[0];
    server.Address = to;
    server.Active = true;
    server.LastReceipt = Now;
    GNetworkPacketHeader::WriteType(datagram, NetworkMessage::Knock);
    const int32 sent = Write(0, datagram, size, false);
    PendingKnock.assign(datagram, datagram + size);
    KnockSentAt = Now;
    Connecting = true;
    // Lets Refresh read the socket although a client may never have bound the port; otherwise the
    // server's answer would go unread.
    Online = true;
    ComputeNextFreeHost();
    if (sent <= 0)
        return -1;
    return 0;
}

bool GNetwork::ParseAddress(const char* text, NetworkDoor::GDatagramAddress& out) const
{
    if (text == nullptr)
        return false;
    const char* colon = std::strchr(text, ':');
    const std::string ipText = colon != nullptr ? std::string(text, size_t(colon - text)) : std::string(text);
    uint32 ip = 0;
    if (!NetworkDoor::ParseIpv4(ipText.c_str(), ip))
        return false;
    // Without a colon our own port applies, the reverse of what FormatAddress leaves out.
    uint32 port = Port;
    if (colon != nullptr)
    {
        const char* digits = colon + 1;
        port = 0;
        int32 count = 0;
        // The digit limit keeps the sum from overflowing: 70000 fails at its fifth digit for
        // exceeding 65535, and 007901 fails at its sixth for length.
        for (; *digits >= '0' && *digits <= '9'; ++digits)
            if (++count > 5 || (port = port * 10 + uint32(*digits - '0')) > 65535)
                return false;
        // Refuses a bare colon, trailing characters and port 0. The output is written only after
        // these tests, so a failure leaves it untouched.
        if (count == 0 || *digits != '\0' || port == 0)
            return false;
    }
    out = {ip, uint16(port)};
    return true;
}

std::string GNetwork::FormatAddress(const NetworkDoor::GDatagramAddress& address) const
{
    std::string text = NetworkDoor::FormatIpv4(address.Ip);
    if (address.Port != Port)
        text += ":" + std::to_string(address.Port);
    return text;
}

int32 GNetwork::AcceptConnection(int16 host, const NetworkDoor::GDatagramAddress& from)
{
    // Only the server, whose own id is 0, hands out ids, and it cannot give away its own.
    if (host < 1 || host >= kHostCount || OwnId != 0)
        return -1;
    GHost& record = Hosts[host];
    record.Address = from;
    record.Active = true;
    // Both times start at now, so values left by an earlier peer in this record do not count.
    record.LastReceipt = Now;
    record.LastSend = Now;
    ComputeNextFreeHost();
    GLogger::Message(0, "Network: Accepting connection (id = %d)", int(host));
    uint8 accept[kAcceptSize] = {};
    GNetworkPacketHeader::WriteType(accept, NetworkMessage::Accept);
    // The peer's new id follows the 16-byte header; the last two of the 20 bytes stay zero.
    StoreU16(accept + 16, uint16(host));
    return Write(host, accept, sizeof accept, false);
}

int32 GNetwork::RefuseConnection(const NetworkDoor::GDatagramAddress& from)
{
    GLogger::Message(0, "Network: Refusing connection");
    uint8 refuse[GNetworkPacketHeader::kSize] = {};
    GNetworkPacketHeader::WriteType(refuse, NetworkMessage::Refuse);
    // The refused peer has no host record, so Write cannot be used.
    return WriteTo(refuse, sizeof refuse, from);
}

bool GNetwork::Refresh()
{
    if (!Socket)
        return false;
    // One reading serves the whole call, so timers and datagrams handled in it agree on the time.
    Now = System.GetTimeMs();
    if (NetworkDetail::MsElapsedMoreThan(Now, LastAnnouncement, kAnnounceIntervalMs))
    {
        if (Mode == ModeLan && Bound)
        {
            std::vector<uint8> info;
            if (Callback.GetServerInfo(info) && info.size() >= GNetworkPacketHeader::kSize &&
                info.size() <= kReceiveBufferSize)
            {
                GNetworkPacketHeader::WriteType(info.data(), NetworkMessage::ServerAnnouncement);
                Broadcast(info.data(), uint32(info.size()));
            }
        }
        // Reset in each mode, even if nothing was sent. Knocks and keep-alives that fall due in
        // this call wait for the next Refresh.
        LastAnnouncement = Now;
    }
    else if (Connecting)
    {
        if (NetworkDetail::MsElapsedMoreThan(Now, KnockSentAt, kKnockIntervalMs) && !PendingKnock.empty())
        {
            GLogger::Message(1, "...knock...");
            KnockSentAt = Now;
            // Write changes the header in place, so it works on a copy and the stored knock stays
            // as it was.
            std::vector<uint8> knock = PendingKnock;
            Write(0, knock.data(), uint32(knock.size()), false);
        }
    }
    else
    {
        for (int16 id = 0; id < kHostCount; ++id)
        {
            const GHost& record = Hosts[id];
            if (!record.Active || id == OwnId)
                continue;
            // The signed difference survives the clock's wrap: a receipt at 5 and a send at
            // 0xFFFFFFFB differ by 10, so the receipt is later.
            const bool heardLast = int32(record.LastReceipt - record.LastSend) > 0;
            // If the peer spoke last, it gets an answer after 500 ms; otherwise our last send is
            // repeated after 1000 ms. Heard at 2000 after a send at 1800, the keep-alive goes out
            // once Now passes 2500.
            if (heardLast ? NetworkDetail::MsElapsedMoreThan(Now, record.LastReceipt, 500)
                          : NetworkDetail::MsElapsedMoreThan(Now, record.LastSend, 1000))
                SendKeepAlive(id);
        }
    }

    // The timers above have run by now, but a socket neither bound nor online has nothing to read.
    if (!Bound && !Online)
        return false;
    for (;;)
    {
        NetworkDoor::GDatagramAddress from;
        const int32 got = Socket->Receive(ReceiveBuffer, sizeof ReceiveBuffer, from);
        if (got == NetworkDoor::GDatagramSocket::kWouldBlock)
            return Online;
        if (got < 0)
        {
            G_LOG_LOCATION(NetworkDetail::kNetworkSource, "GNetwork::Refresh");
            GLogger::Message(0, "%d", Socket->LastError());
            return Online;
        }
        // The header is read without further length checks, so shorter datagrams must stop here.
        if (uint32(got) < GNetworkPacketHeader::kSize)
        {
            LogDropped("GNetwork::GetMessage() Invalid packet (size=%d)", int(got));
            continue;
        }
        if (uint32(got) > kReceiveBufferSize)
        {
            LogDropped("GNetwork::GetMessage() Oversized packet (size=%d) from %s", int(got),
                       NetworkDoor::FormatIpv4(from.Ip).c_str());
            continue;
        }
        HandleDatagram(uint32(got), from);
        // A callback may have shut the transport down.
        if (!Socket)
            return false;
    }
}

void GNetwork::CloseConnection(int16 host)
{
    if (host < 0 || host >= kHostCount)
        return;
    GHost& record = Hosts[host];
    if (!record.Active)
    {
        GLogger::Message(0, "Network::Trying to close connection %d, but Connections is not online", int(host));
        return;
    }
    GLogger::Message(0, "Network::Closing connection %d", int(host));
    // The numbering restarts with the lists, so the next peer in this record begins at message 0.
    // Clearing the uploads and the download destroys their streams, and no callback is called for
    // them.
    record.Outgoing.clear();
    record.Incoming.clear();
    record.NextOutgoing = 0;
    record.NextExpected = 0;
    record.HighestIncoming = -1;
    record.Uploads.clear();
    record.UploadBase = 0;
    record.CurrentUpload = -1;
    record.ChunksSent = record.ChunksAcknowledged = 0;
    record.Download.reset();
    record.DownloadSize = record.DownloadReceived = 0;
    ++record.Generation;
    // Closing host 0 ends the session for a client and a server alike: the own id is given up and
    // knocking stops.
    if (host == 0)
    {
        Online = false;
        OwnId = -1;
        Connecting = false;
        PendingKnock.clear();
    }
    record.Active = false;
    // A closed record's address is no longer trusted.
    record.Address = {};
    // Runs after Active and OwnId have their final values, since both decide which id is free.
    ComputeNextFreeHost();
    GLogger::Message(0, "Network::Connection closed: NextFreeHostIndex %d", int(NextFreeHost));
}

void GNetwork::Shutdown()
{
    // The missing socket marks a finished shutdown, so the destructor does nothing more after an
    // explicit call.
    if (!Socket)
        return;
    GLogger::Message(0, "Network::Shutting down netLib object");
    // Counts down so that the peers are closed before host 0, whose closing clears OwnId and
    // Online.
    for (int16 id = kHostCount - 1; id >= 0; --id)
        if (Hosts[id].Active)
            CloseConnection(id);
    Socket.reset();
    Online = false;
    Bound = false;
    BroadcastTargets.clear();
}
