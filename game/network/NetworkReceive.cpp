// The transport's receiving side: each datagram taken in by its kind
// (connectionless, unguaranteed, guaranteed), the peers' acknowledgements
// applied to what waits for them, and guaranteed messages delivered in
// order.

#include <algorithm>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/network/Network.h"
#include "game/network/NetworkInternal.h"

namespace NetworkDetail
{
// The game's chat message, the one game message taken from an unconnected
// sender (on the local network only).
constexpr int16 kLooseChatType = 11;
} // namespace NetworkDetail

// Expects the datagram in ReceiveBuffer with a complete header, which is read before size is
// looked at. The sender id is bounded first because it later indexes Hosts; a negative one means
// no known peer.
void GNetwork::HandleDatagram(uint32 size, const NetworkDoor::GDatagramAddress& from)
{
    uint8* datagram = ReceiveBuffer;
    GNetworkPacketHeader header = GNetworkPacketHeader::Read(datagram);
    if (header.Sender >= kHostCount)
        return;
    // Knocks are taken only by the machine with id 0. The sender id a knock carries is ignored: it
    // becomes the id of the active peer at that address, or -1. So a peer already accepted as 3
    // that knocks again is handled as host 3, while a newcomer goes the connectionless way.
    if (header.Type == NetworkMessage::Knock)
    {
        if (OwnId != 0)
            return;
        header.Sender = -1;
        for (int16 id = 1; id < kHostCount; ++id)
            if (Hosts[id].Active && Hosts[id].Address == from)
                header.Sender = id;
        // Written back because the later handlers and callbacks read the datagram, not this local
        // header.
        StoreU16(datagram + 6, uint16(header.Sender));
    }
    if (header.Sender < 0)
    {
        HandleConnectionless(size, from);
        return;
    }
    const int16 id = header.Sender;
    GHost& record = Hosts[id];
    // Only an accepted, active peer at its own address and port; never our
    // own id.
    if (!record.Active || !(record.Address == from) || id == OwnId)
    {
        LogDropped("GNetwork: datagram of type %d from %s:%d is not from host %d", int(header.Type),
                   NetworkDoor::FormatIpv4(from.Ip).c_str(), int(from.Port), int(id));
        return;
    }
    // Done before the type matters, so whatever a known peer sends counts as a sign of life.
    record.LastReceipt = Now;
    ApplyAcknowledgement(id, header.Acknowledgement, header.MissingMask);
    // Applying the acknowledgement can complete an upload and run callbacks that close the host,
    // so the record is checked again.
    if (!record.Active)
        return;
    // Sequence numbers from 0 up belong to guaranteed messages; negative ones mark datagrams that
    // are neither ordered nor repeated.
    if (header.Sequence <= -1)
        HandleUnguaranteed(id, size, from);
    else
        ManageGuaranteedMessage(id, size);
}

void GNetwork::HandleConnectionless(uint32 size, const NetworkDoor::GDatagramAddress& from)
{
    uint8* datagram = ReceiveBuffer;
    const int16 type = GNetworkPacketHeader::ReadType(datagram);
    switch (type)
    {
    case NetworkMessage::ServerAnnouncement: Callback.OnServerFound(datagram, size, from); return;
    case NetworkMessage::ServerQuery:
    {
        std::vector<uint8> info;
        // The reply must at least hold a header, since the type is written into it, and may not
        // exceed the size of a receive buffer. The type is set here whatever the callback filled
        // in.
        if (Callback.GetServerInfo(info) && info.size() >= GNetworkPacketHeader::kSize && info.size() <= kReceiveBufferSize)
        {
            GNetworkPacketHeader::WriteType(info.data(), NetworkMessage::ServerAnnouncement);
            WriteTo(info.data(), uint32(info.size()), from);
        }
        return;
    }
    case NetworkMessage::Knock:
        GLogger::Message(0, "Network: IP %s, Port %d, id %d knocking...", NetworkDoor::FormatIpv4(from.Ip).c_str(),
                         int(from.Port), int(NextFreeHost));
        // The free id goes into the sender field for the callback to use. Nothing here reserves it
        // or activates the host; with no free id the knock goes unanswered.
        if (Accepting && NextFreeHost >= 0)
        {
            StoreU16(datagram + 6, uint16(NextFreeHost));
            Callback.OnClientConnecting(datagram, size, from);
        }
        return;
    case NetworkDetail::kLooseChatType:
        // Chat on the local network comes from instances not connected to
        // this one; the multiplayer object checks it like any chat message.
        if (Mode == ModeLan)
        {
            Callback.OnMessageArrived(datagram, size);
            return;
        }
        [[fallthrough]];
    default:
        // Game messages and the rest need a known peer.
        LogDropped("GNetwork: datagram of type %d from unknown %s:%d dropped", int(type),
                   NetworkDoor::FormatIpv4(from.Ip).c_str(), int(from.Port));
        return;
    }
}

void GNetwork::HandleUnguaranteed(int16 id, uint32 size, const NetworkDoor::GDatagramAddress& from)
{
    uint8* datagram = ReceiveBuffer;
    GHost& record = Hosts[id];
    switch (GNetworkPacketHeader::ReadType(datagram))
    {
    case NetworkMessage::KeepAlive: return;
    case NetworkMessage::Refuse:
        // Only host 0 can refuse, and only while a connection is being attempted; a late refusal
        // changes nothing.
        if (id != 0 || !Connecting)
            return;
        GLogger::Message(0, "Network: Server REFUSED the connection IP %s, port %d", NetworkDoor::FormatIpv4(from.Ip).c_str(),
                         int(from.Port));
        PendingKnock.clear();
        Connecting = false;
        Callback.OnConnectionRefused();
        return;
    case NetworkMessage::Accept:
    {
        // Connecting is cleared by the first accept, so a repeated one cannot assign the id again.
        // The size is checked because the id lies behind the header, at byte 16.
        if (id != 0 || !Connecting || size < kAcceptSize)
            return;
        const int16 given = int16(LoadU16(datagram + 16));
        // Id 0 is the server's own, so a client can only be given 1 to kHostCount - 1.
        if (given < 1 || given >= kHostCount)
        {
            LogDropped("Network: accept with host id %d refused", int(given));
            return;
        }
        OwnId = given;
        Hosts[given].Active = true;
        GLogger::Message(0, "Network: Server ACCEPTED the connection IP %s, port %d, got id %d",
                         NetworkDoor::FormatIpv4(from.Ip).c_str(), int(from.Port), int(given));
        PendingKnock.clear();
        Connecting = false;
        Callback.OnConnectionAccepted();
        return;
    }
    // Reached when an active peer knocks again, for instance because its accept was lost. It gets
    // the same id once more, not a second place.
    case NetworkMessage::Knock:
    {
        record.LastReceipt = Now;
        record.LastSend = Now;
        GLogger::Message(0, "Network: Re-accepting connection (id = %d)", int(id));
        uint8 accept[kAcceptSize] = {};
        GNetworkPacketHeader::WriteType(accept, NetworkMessage::Accept);
        StoreU16(accept + 16, uint16(id));
        Write(id, accept, sizeof accept, false);
        return;
    }
    default:
        // Negative types that no case above took end here without reaching the callback.
        if (GNetworkPacketHeader::ReadType(datagram) >= 0)
            Callback.OnMessageArrived(datagram, size);
        return;
    }
}

// The peer reports the highest sequence it has and a mask of gaps below it: bit d stands for
// acknowledgement - 1 - d. With acknowledgement 10 and mask binary 101, messages 9 and 7 are
// missing, while 10, 8 and anything older than the mask reaches count as received and leave the
// list.
void GNetwork::ApplyAcknowledgement(int16 id, int32 acknowledgement, uint32 mask)
{
    GHost& record = Hosts[id];
    const uint32 generation = record.Generation;
    // Walk by sequence numbers, not positions: a callback may send (and so
    // append) or close the host (and so empty the list) on the way.
    std::vector<int32> sequences;
    sequences.reserve(record.Outgoing.size());
    for (const GGuaranteedMessage& m : record.Outgoing)
        sequences.push_back(m.Sequence);
    for (int32 sequence : sequences)
    {
        // A callback from the previous round may have closed this host or let the record be used
        // for another connection, whose messages these sequences do not describe.
        if (record.Generation != generation || !record.Active)
            return;
        auto found = std::find_if(record.Outgoing.begin(), record.Outgoing.end(),
                                  [sequence](const GGuaranteedMessage& m) { return m.Sequence == sequence; });
        if (found == record.Outgoing.end())
            continue;
        GGuaranteedMessage& m = *found;
        const int64 distance = int64(acknowledgement) - m.Sequence - 1;
        if (m.Sequence > acknowledgement)
        {
            // Beyond the acknowledged number a message may simply still be under way, so it is
            // repeated only after the resend delay.
            if (NetworkDetail::MsElapsedMoreThan(Now, m.SentAt, kResendDelayMs))
            {
                GLogger::Message(1, "Resend %d (nagyobb sorszamu mint ami odaert)", int(m.Sequence));
                m.SentAt = Now;
                // Write takes a mutable pointer; the copy keeps the queued bytes unchanged and
                // stays valid if the list changes during the call.
                std::vector<uint8> copy = m.Datagram;
                Write(id, copy.data(), uint32(copy.size()), true, true);
            }
            continue;
        }
        if (distance >= 0 && distance <= 31 && (mask >> distance & 1) != 0)
        {
            // The first report of a gap is answered at once. Further reports can arrive before the
            // repeat does, so after that the resend delay applies.
            if (NetworkDetail::MsElapsedMoreThan(Now, m.SentAt, kResendDelayMs) || !m.Resent)
            {
                m.Resent = true;
                GLogger::Message(1, "Resend %d (hianyzik)", int(m.Sequence));
                m.SentAt = Now;
                std::vector<uint8> copy = m.Datagram;
                Write(id, copy.data(), uint32(copy.size()), true, true);
            }
            continue;
        }
        // Read before the erase, which destroys the message that m refers to.
        const int16 type = GNetworkPacketHeader::ReadType(m.Datagram.data());
        record.Outgoing.erase(found);
        // The lower bound keeps a late acknowledgement for a chunk of an earlier upload from
        // counting towards the current one.
        if (type == NetworkMessage::UploadChunk && record.CurrentUpload >= 0 && sequence >= record.FirstChunkSequence)
            AcknowledgeChunk(id, sequence);
        else if (type == NetworkMessage::UploadStart && record.CurrentUpload >= 0 &&
                 sequence == record.UploadStartSequence && record.UploadSize == 0)
            FinishUpload(id); // an empty file has no chunk: its start completes it
    }
}

// Holds back messages that come early and delivers them without gaps. With NextExpected 5,
// arrivals 7 and 6 are only stored; when 5 comes, 5, 6 and 7 are delivered in that order. Numbers
// below NextExpected were already delivered, and those at or past the window's end are dropped,
// which bounds the list.
void GNetwork::ManageGuaranteedMessage(int16 id, uint32 size)
{
    GHost& record = Hosts[id];
    const uint8* datagram = ReceiveBuffer;
    const GNetworkPacketHeader header = GNetworkPacketHeader::Read(datagram);
    const int32 s = header.Sequence;
    if (s < record.NextExpected)
    {
        GLogger::Message(1, "Got guaranteed message %d which is already processed", int(s));
        return;
    }
    if (int64(s) >= int64(record.NextExpected) + kReceiveWindow)
    {
        GLogger::Message(0, "Dropping guaranteed message %d because it's too early", int(s));
        return;
    }
    // Sent before the search for duplicates, so a repeated chunk still waiting in the list is
    // answered too.
    if (header.Type == NetworkMessage::UploadChunk)
        SendKeepAlive(id);
    // The list stays sorted by sequence: the walk stops at the first larger number, which is where
    // the new message goes.
    auto at = record.Incoming.begin();
    for (; at != record.Incoming.end(); ++at)
    {
        if (at->Sequence == s)
            return; // a duplicate
        if (at->Sequence > s)
            break;
    }
    GGuaranteedMessage message;
    message.Datagram.assign(datagram, datagram + size);
    message.Sequence = s;
    record.Incoming.insert(at, std::move(message));
    record.HighestIncoming = std::max(record.HighestIncoming, s);

    const uint32 generation = record.Generation;
    // The generation is compared first, as a delivery may have closed the host; the rest of the
    // list then no longer concerns this connection.
    while (record.Generation == generation && !record.Incoming.empty() &&
           record.Incoming.front().Sequence == record.NextExpected)
    {
        // Taken off the list before delivery: the callback may close the host.
        GGuaranteedMessage next = std::move(record.Incoming.front());
        record.Incoming.pop_front();
        // Advanced before delivery, so the record is already consistent if the callback uses this
        // host.
        ++record.NextExpected;
        const int16 type = GNetworkPacketHeader::ReadType(next.Datagram.data());
        GLogger::Message(2, "==> Guaranteed message of TYPE %d FROM %d", int(type), int(id));
        DeliverGuaranteed(id, next.Datagram.data(), uint32(next.Datagram.size()));
        GLogger::Message(2, "<== Guaranteed message of TYPE %d FROM %d", int(type), int(id));
    }
}

void GNetwork::DeliverGuaranteed(int16 id, const uint8* datagram, uint32 size)
{
    GHost& record = Hosts[id];
    switch (GNetworkPacketHeader::ReadType(datagram))
    {
    case NetworkMessage::UploadCancel:
        if (record.Download)
            AbortDownload(id, true);
        return;
    case NetworkMessage::UploadStart: StartDownload(id, datagram, size); return;
    case NetworkMessage::UploadChunk:
    {
        // Chunks still arriving after a download was aborted are ignored.
        if (!record.Download)
            return;
        const uint32 length = size - GNetworkPacketHeader::kSize;
        // Compared with what remains rather than by adding, which could overflow. With 900 of 1000
        // bytes received, a chunk of 101 aborts the download.
        if (length > record.DownloadSize - record.DownloadReceived)
        {
            LogDropped("GNetwork: download from host %d runs past its size %u", int(id), record.DownloadSize);
            AbortDownload(id, true);
            return;
        }
        // A failed write ends this download only; the exception does not leave the receive path.
        try
        {
            record.Download->Write(datagram + GNetworkPacketHeader::kSize, length);
        }
        catch (const GError& error)
        {
            GLogger::Message(0, "GNetwork: download from host %d: %s", int(id), error.What());
            AbortDownload(id, true);
            return;
        }
        record.DownloadReceived += length;
        if (record.DownloadReceived < record.DownloadSize)
            Callback.OnDownloadProgress(id, record.DownloadReceived, record.DownloadSize);
        else
        {
            // The stream is destroyed before the callback runs, so the receiver finds it already
            // released.
            record.Download.reset();
            Callback.OnDownloadDone(id);
        }
        return;
    }
    default:
        if (GNetworkPacketHeader::ReadType(datagram) >= 0)
            Callback.OnMessageArrived(datagram, size);
        return;
    }
}
