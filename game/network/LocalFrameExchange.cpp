#include "game/network/LocalFrameExchange.h"

namespace
{
void Fill(GStreamBuffer& stream, const uint8* data, size_t size)
{
    stream.Clear();
    if (size > 0)
        stream.Write(data, uint32(size));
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
    std::vector<uint8>& bytes = Sent[n];
    frame.Rewind();
    bytes.resize(size_t(frame.GetBytesLeft()));
    if (!bytes.empty())
        frame.Read(bytes.data(), uint32(bytes.size()));
}

bool GLocalFrameExchange::IsFrameComplete(int32 n)
{
    const auto local = Sent.find(n);
    if (local == Sent.end())
        return false;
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
