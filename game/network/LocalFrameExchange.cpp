/*
 * Keeps the frames of a game by number and gives the game one stream per slot to read.
 * SendLocalFrame stores the local frame and passes it to the links. IsFrameComplete then pulls in
 * the linked frames, checks that none is still missing and fills the streams, so the streams hold
 * frame n only after it has returned true for n. Linked and recorded peers share PeerData, and a
 * slot whose flags are cleared is no longer waited for.
 */
#include "game/network/LocalFrameExchange.h"

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "game/network/FrameLink.h"

namespace
{
void Fill(GStreamBuffer& stream, const uint8* data, size_t size)
{
    stream.Clear();
    if (size > 0)
        stream.Write(data, uint32(size));
    // The game reads from the first byte, so the position must go back after the write.
    stream.Rewind();
}
} // namespace

GLocalFrameExchange::GLocalFrameExchange(int32 localSlot, bool cooperative)
    : LocalSlot(localSlot), Cooperative(cooperative)
{
    SlotFlags[localSlot] = kSlotConnected | kSlotInGame;
}

void GLocalFrameExchange::AddScriptedPeer(int32 slot)
{
    SlotFlags[slot] = kSlotConnected | kSlotInGame;
    Recorded[slot] = false;
}

void GLocalFrameExchange::AddRecordedPeer(int32 slot)
{
    SlotFlags[slot] = kSlotConnected | kSlotInGame;
    Recorded[slot] = true;
}

void GLocalFrameExchange::AddLinkedPeer(int32 slot, GIFrameLink& link)
{
    AddRecordedPeer(slot);
    Links[slot] = &link;
    NextLinked[slot] = 0;
}

void GLocalFrameExchange::DropLinked(int32 slot, const char* why)
{
    GLogger::Message(0, "Frame link to slot %d: %s", slot, why);
    Links[slot] = nullptr;
    // Without its flags the slot drops out of the checks in IsFrameComplete, so a lost peer does
    // not hold up the game.
    SlotFlags[slot] = 0;
}

bool GLocalFrameExchange::ReceiveLinked(int32 slot, int32 n)
{
    // Catches up on all frames not read yet: with NextLinked at 3 and n at 5 it reads 3, 4 and 5,
    // and with n at 2 it reads nothing.
    while (Links[slot] != nullptr && NextLinked[slot] <= n)
    {
        // Each frame: its number and size (little-endian words), its bytes.
        uint8 head[8];
        if (!Links[slot]->Receive(head, sizeof(head)))
        {
            DropLinked(slot, "the peer is gone");
            return false;
        }
        const int32 number = int32(LoadU32(head));
        const uint32 size = LoadU32(head + 4);
        // The size is the peer's word, so it is checked before a buffer of that size is allocated.
        if (number != NextLinked[slot] || size > kMaxLinkedFrame)
        {
            DropLinked(slot, number != NextLinked[slot] ? "a frame out of order" : "a frame too large");
            return false;
        }
        std::vector<uint8> frame(size);
        if (size > 0 && !Links[slot]->Receive(frame.data(), size))
        {
            DropLinked(slot, "the peer is gone");
            return false;
        }
        PeerData[{slot, number}] = std::move(frame);
        ++NextLinked[slot];
    }
    return Links[slot] != nullptr;
}

void GLocalFrameExchange::SetPeerCommands(int32 slot, int32 n, std::vector<uint8> commands)
{
    PeerData[{slot, n}] = std::move(commands);
}

void GLocalFrameExchange::SetPeerFrame(int32 slot, int32 n, std::vector<uint8> frame)
{
    PeerData[{slot, n}] = std::move(frame);
}

void GLocalFrameExchange::SendLocalFrame(int32 n, GStream& frame)
{
    // Stored even when there are no links, because IsFrameComplete builds the local and the
    // scripted streams from it.
    std::vector<uint8>& bytes = Sent[n];
    frame.Rewind();
    bytes.resize(size_t(frame.GetBytesLeft()));
    if (!bytes.empty())
        frame.Read(bytes.data(), uint32(bytes.size()));
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (Links[slot] == nullptr)
            continue;
        const uint32 size = uint32(bytes.size());
        uint8 head[8];
        StoreU32(head, uint32(n));
        StoreU32(head + 4, size);
        if (!Links[slot]->Send(head, sizeof(head)) || (size > 0 && !Links[slot]->Send(bytes.data(), size)))
            DropLinked(slot, "the peer is gone");
    }
}

bool GLocalFrameExchange::IsFrameComplete(int32 n)
{
    const auto local = Sent.find(n);
    if (local == Sent.end())
        return false;
    // This must come before the check below: it may bring in the very frames the check looks for,
    // or drop the peer and so end the wait for it.
    for (int32 slot = 0; slot < kSlotCount; ++slot)
        if (Links[slot] != nullptr)
            ReceiveLinked(slot, n);
    // Only recorded peers can delay a frame; a scripted peer without an entry simply gave no
    // commands.
    for (int32 slot = 0; slot < kSlotCount; ++slot)
        if ((SlotFlags[slot] & kSlotInGame) && slot != LocalSlot && Recorded[slot] && !PeerData.count({slot, n}))
            return false;
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (!(SlotFlags[slot] & kSlotInGame))
            continue;
        if (slot == LocalSlot)
        {
            Fill(Frames[slot], local->second.data(), local->second.size());
            continue;
        }
        const auto data = PeerData.find({slot, n});
        if (Recorded[slot])
        {
            Fill(Frames[slot], data->second.data(), data->second.size());
            continue;
        }
        // The scripted peer's frame under this machine's checksum of n.
        std::vector<uint8> frame(local->second.begin(), local->second.begin() + 4);
        // Four checksum bytes, the commands if there are any, then the end byte: two bytes of
        // commands make a frame of seven.
        if (data != PeerData.end())
            frame.insert(frame.end(), data->second.begin(), data->second.end());
        frame.push_back(0);
        Fill(Frames[slot], frame.data(), frame.size());
    }
    return true;
}

void GLocalFrameExchange::KickPlayer(int32 slot)
{
    Kicked = slot;
    SlotFlags[slot] = 0;
}
