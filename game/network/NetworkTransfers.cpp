// The transport's file transfers: uploads queued per peer and sent in
// acknowledged chunks, downloads written to the stream the callback gives.

#include <algorithm>
#include <string>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/network/Network.h"

namespace NetworkDetail
{
// A name a peer offers for a download: plain file name bytes only.
bool IsPlainDownloadName(const uint8* name, uint32 length)
{
    if (length == 0 || length > 255)
        return false;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    // The bytes are unsigned, so values from 0x80 up pass; only control characters, DEL, both
    // slashes and the colon are turned away. "duel.map" passes, "a/b" fails at its second byte.
    for (uint32 i = 0; i < length; ++i)
        if (name[i] < 0x20 || name[i] == '/' || name[i] == '\\' || name[i] == ':' || name[i] == 0x7F)
            return false;
    return true;
}
} // namespace NetworkDetail

// Counts waiting uploads too. An entry without a stream is finished or cancelled and only holds
// its place in the queue, so it does not count.
bool GNetwork::IsUploading(int32 host) const
{
    if (host < 0 || host >= kHostCount)
        return false;
    const GHost& record = Hosts[host];
    if (record.CurrentUpload >= 0)
        return true;
    return std::any_of(record.Uploads.begin(), record.Uploads.end(), [](const GUpload& u) { return u.Stream != nullptr; });
}

void GNetwork::AcknowledgeChunk(int16 id, int32 /*sequence*/)
{
    GHost& record = Hosts[id];
    // One acknowledgement releases one new chunk, which keeps the number in flight steady after
    // StartNextUpload has opened the window.
    SendNextChunk(id);
    ++record.ChunksAcknowledged;
    // Both halves are needed: every chunk sent is acknowledged, and the chunks sent cover the
    // file. With a file of 2.5 chunks, two sent and two acknowledged is not the end (2 < 2.5);
    // three of each is. The product is widened so that it cannot overflow 32 bits.
    if (record.ChunksAcknowledged >= record.ChunksSent && uint64(record.ChunksSent) * kChunkSize >= record.UploadSize)
        FinishUpload(id);
    else
        Callback.OnUploadProgress(id, record.CurrentUpload, record.ChunksAcknowledged * kChunkSize, record.UploadSize);
}

void GNetwork::FinishUpload(int16 id)
{
    GHost& record = Hosts[id];
    const int32 index = record.CurrentUpload;
    size_t position = 0;
    if (FindUpload(record, index, position))
    {
        // Only the stream and name go. The empty entry stays until StartNextUpload pops it, so
        // positions and UploadBase still agree.
        record.Uploads[position].Stream.reset();
        record.Uploads[position].Name.clear();
    }
    record.CurrentUpload = -1;
    // The callback may change the host's record. A different Generation afterwards means the queue
    // is no longer the one this upload belonged to, so it is left alone.
    const uint32 generation = record.Generation;
    Callback.OnUploadDone(id, index);
    if (record.Generation == generation)
        StartNextUpload(id);
}

// Turns a lasting upload index into a place in the queue. With UploadBase 5 and three entries,
// indexes 5 to 7 are found and 7 gives position 2; 4 has been popped already and fails.
bool GNetwork::FindUpload(const GHost& record, int32 index, size_t& position) const
{
    if (index < record.UploadBase || index - record.UploadBase >= int32(record.Uploads.size()))
        return false;
    position = size_t(index - record.UploadBase);
    return true;
}

void GNetwork::StartDownload(int16 id, const uint8* datagram, uint32 size)
{
    GHost& record = Hosts[id];
    // A new start replaces an unfinished download.
    if (record.Download)
        AbortDownload(id, true);
    if (size < 20)
    {
        LogDropped("GNetwork: upload start of %u bytes from host %d refused", size, int(id));
        return;
    }
    const uint32 expected = LoadU32(datagram + 16);
    // The name fills the rest of the datagram behind the size at offset 16. Trailing zeros are cut
    // first, so a name of zeros alone ends up with length 0 and is refused.
    const uint8* name = datagram + 20;
    uint32 nameLength = size - 20;
    while (nameLength > 0 && name[nameLength - 1] == 0)
        --nameLength;
    if (expected > kMaxDownloadSize || !NetworkDetail::IsPlainDownloadName(name, nameLength))
    {
        LogDropped("GNetwork: upload start from host %d refused (size %u or name)", int(id), expected);
        return;
    }
    std::string text(reinterpret_cast<const char*>(name), nameLength);
    std::unique_ptr<GStream> stream = Callback.OnDownloadStart(id, text.c_str(), nameLength);
    if (!stream)
        return;
    record.Download = std::move(stream);
    record.DownloadSize = expected;
    record.DownloadReceived = 0;
    if (expected == 0)
    {
        // An empty file gets no chunk that could end it, so it ends here. The stream is closed
        // before the callback, which may want to read or rename the file.
        record.Download.reset();
        Callback.OnDownloadDone(id);
    }
}

void GNetwork::AbortDownload(int16 id, bool tell)
{
    // The stream is closed before the callback hears of it, so that the receiver can delete what
    // was written.
    Hosts[id].Download.reset();
    Hosts[id].DownloadSize = Hosts[id].DownloadReceived = 0;
    if (tell)
        Callback.OnDownloadAborted(id);
}

int32 GNetwork::AddUpload(int16 host, std::unique_ptr<GStream> stream, const uint8* name, uint32 nameLength)
{
    if (host < 0 || host >= kHostCount || !stream)
        return -1;
    GHost& record = Hosts[host];
    GUpload upload;
    upload.Stream = std::move(stream);
    upload.Name.assign(name, name + nameLength);
    record.Uploads.push_back(std::move(upload));
    // The index stays valid while the queue moves: popping the front lowers the size by one and
    // raises UploadBase by one.
    const int32 index = record.UploadBase + int32(record.Uploads.size()) - 1;
    StartNextUpload(host);
    return index;
}

void GNetwork::StartNextUpload(int16 id)
{
    GHost& record = Hosts[id];
    if (record.CurrentUpload >= 0)
        return;
    // Only spent entries at the front are popped. One cancelled in the middle waits until those
    // before it are gone, which keeps the later indexes right.
    while (!record.Uploads.empty() && !record.Uploads.front().Stream)
    {
        record.Uploads.pop_front();
        ++record.UploadBase;
    }
    if (record.Uploads.empty() || !record.Active)
        return;
    GUpload& upload = record.Uploads.front();
    uint64 length = 0;
    try
    {
        length = upload.Stream->Seek(0, GStream::SeekEnd);
        upload.Stream->Rewind();
    }
    catch (const GError& error)
    {
        GLogger::Message(0, "GNetwork: upload to host %d: %s", int(id), error.What());
        // A stream that cannot be measured gets a length over the limit, so it takes the same way
        // out as a file that is too large.
        length = uint64(kMaxDownloadSize) + 1;
    }
    if (length > kMaxDownloadSize || upload.Name.size() > kReceiveBufferSize - 20)
    {
        // The peer would refuse it: drop it here and go on with the queue.
        GLogger::Message(0, "GNetwork: upload to host %d refused (size %llu)", int(id), (unsigned long long)length);
        // Without its stream the entry counts as spent, and the nested call pops it before it
        // looks at the next one.
        upload.Stream.reset();
        StartNextUpload(id);
        return;
    }
    record.CurrentUpload = record.UploadBase;
    record.UploadSize = uint32(length);
    record.ChunksSent = 0;
    record.ChunksAcknowledged = 0;
    std::vector<uint8> start(20 + upload.Name.size());
    GNetworkPacketHeader::WriteType(start.data(), NetworkMessage::UploadStart);
    StoreU32(start.data() + 16, record.UploadSize);
    std::copy(upload.Name.begin(), upload.Name.end(), start.begin() + 20);
    record.UploadStartSequence = record.NextOutgoing;
    Write(id, start.data(), uint32(start.size()), true);
    record.FirstChunkSequence = record.NextOutgoing;
    // Opens the window. A file shorter than the window is no special case, as SendNextChunk
    // returns once the whole size is sent.
    for (int i = 0; i < kChunksInFlight; ++i)
        SendNextChunk(id);
}

void GNetwork::SendNextChunk(int16 id)
{
    GHost& record = Hosts[id];
    size_t position = 0;
    if (record.CurrentUpload < 0 || !FindUpload(record, record.CurrentUpload, position))
        return;
    // The stream is read in order without seeking, so ChunksSent must match its position; it is
    // raised only after a chunk was read and written.
    const uint64 done = uint64(record.ChunksSent) * kChunkSize;
    if (done >= record.UploadSize)
        return;
    const uint32 length = uint32(std::min<uint64>(kChunkSize, record.UploadSize - done));
    uint8 chunk[GNetworkPacketHeader::kSize + kChunkSize] = {};
    GNetworkPacketHeader::WriteType(chunk, NetworkMessage::UploadChunk);
    try
    {
        record.Uploads[position].Stream->Read(chunk + GNetworkPacketHeader::kSize, length);
    }
    catch (const GError& error)
    {
        GLogger::Message(0, "GNetwork: upload to host %d: %s", int(id), error.What());
        CancelUpload(id, record.CurrentUpload);
        return;
    }
    Write(id, chunk, GNetworkPacketHeader::kSize + length, true);
    ++record.ChunksSent;
}

void GNetwork::CancelUpload(int16 host, int32 upload)
{
    if (host < 0 || host >= kHostCount)
        return;
    GHost& record = Hosts[host];
    size_t position = 0;
    if (!FindUpload(record, upload, position))
        return;
    // Only the current upload was announced to the peer, so only that one needs a cancel message.
    // CurrentUpload must be -1 before StartNextUpload, which otherwise returns at once.
    if (record.CurrentUpload == upload)
    {
        uint8 cancel[GNetworkPacketHeader::kSize] = {};
        GNetworkPacketHeader::WriteType(cancel, NetworkMessage::UploadCancel);
        Write(host, cancel, sizeof cancel, true);
        record.CurrentUpload = -1;
    }
    record.Uploads[position].Stream.reset();
    record.Uploads[position].Name.clear();
    StartNextUpload(host);
}
