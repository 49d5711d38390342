#include "game/network/NetworkFrameExchange.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"

namespace FrameExchangeWire
{
// Message 13: frame, three sizes, the sender's slot, then the fragments.
constexpr uint32 kPlayerFrameHead = 28;
// Message 14: frame, block count, then per block three sizes and a slot.
constexpr uint32 kMergedFrameHead = 24;
constexpr uint32 kSubBlockHead = 8;
// Log levels: what goes wrong with a peer, and the per-frame chatter.
constexpr int kPeerLogLevel = 0;
constexpr int kFrameLogLevel = 3;
// The largest frame number taken from the wire; far beyond any game.
constexpr uint32 kLargestFrame = 0x3FFFFFFF;

uint8 ExchangeFlags(uint8 flags)
{
    return flags & (GIFrameExchange::kSlotConnected | GIFrameExchange::kSlotComputer | GIFrameExchange::kSlotInGame);
}
} // namespace FrameExchangeWire

GNetworkFrameExchange::GNetworkFrameExchange(GMultiplayerGame& game, GNetworkSystem& system) : Game(game), System(system)
{
    Next = game.GetExtension();
    game.SetExtension(this);
}

GNetworkFrameExchange::~GNetworkFrameExchange()
{
    if (Game.GetExtension() == this)
        Game.SetExtension(Next);
}

uint8 GNetworkFrameExchange::GetSlotFlags(int32 slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return 0;
    const uint8 live = FrameExchangeWire::ExchangeFlags(Game.GetSlots()[slot].Flags);
    if (!MembersFixed)
        return live;
    // The game logic reads these flags in lock step: as of the frame it
    // applies, never as of the last message that came in.
    if ((MemberFlags[slot] & kSlotInGame) != 0 && ViewFrame < LeftFrom[slot])
        return MemberFlags[slot];
    return live & uint8(~(kSlotConnected | kSlotInGame));
}

void GNetworkFrameExchange::FixMembers()
{
    if (MembersFixed || !Game.IsGameStarted())
        return;
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        MemberFlags[slot] = FrameExchangeWire::ExchangeFlags(Game.GetSlots()[slot].Flags);
        LeftFrom[slot] = kNeverLeft;
    }
    MembersFixed = true;
}

bool GNetworkFrameExchange::TakesPart(int32 slot, int32 frame) const
{
    if (!MembersFixed)
        return InGame(slot);
    return (MemberFlags[slot] & kSlotInGame) != 0 && frame < LeftFrom[slot];
}

bool GNetworkFrameExchange::HoldsUnappliedFrame(int32 slot, int32 frame) const
{
    const GPlayerFrameHistory& history = Histories[slot];
    for (int32 i = history.ConsumedIndex + 1; i < history.Count; ++i)
        if (history.Entries[i].Frame == frame)
            return true;
    return false;
}

void GNetworkFrameExchange::NoteAbsentSlots(int32 frame, const uint8 (&seen)[kSlotCount])
{
    if (!MembersFixed)
        return;
    for (int32 slot = 0; slot < kSlotCount; ++slot)
        if (slot != Game.GetLocalSlot() && !seen[slot] && TakesPart(slot, frame))
        {
            // The host merges a frame only with every player who takes part
            // in it, and a player who left never comes back.
            LeftFrom[slot] = frame;
            GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Player %d takes no part from frame %d on", slot, frame);
        }
}

bool GNetworkFrameExchange::InGame(int32 slot) const
{
    return slot >= 0 && slot < kSlotCount &&
           (FrameExchangeWire::ExchangeFlags(Game.GetSlots()[slot].Flags) & kSlotInGame) != 0;
}

int32 GNetworkFrameExchange::SlotOfSender(int16 sender) const
{
    if (sender < 0 || sender >= GNetwork::kHostCount)
        return -1;
    const auto& slots = Game.GetSlots();
    for (int32 i = 0; i < kSlotCount; ++i)
        if (i != Game.GetLocalSlot() && slots[i].HostId == uint16(sender) &&
            (slots[i].Flags & GMultiplayerSlotRecord::FlagHuman) != 0)
            return i;
    return -1;
}

void GNetworkFrameExchange::SetLatency(int32 latency)
{
    Delay = std::clamp(latency, 0, kMaxDelay);
}

void GNetworkFrameExchange::ResetFrameState()
{
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        Histories[slot] = GPlayerFrameHistory();
        Streams[slot].Clear();
        HasStream[slot] = 0;
        Merged[slot].clear();
        HasMerged[slot] = 0;
        Blamed[slot] = 0;
        Loaded[slot] = 0;
        LastActivity[slot] = 0;
        LastRequest[slot] = 0;
    }
    StreamFrame = -1;
    ViewFrame = -1;
    WaitedFrame = -1;
    Waiting = false;
    WasHost = Game.IsHost();
    LastHostSlot = Game.GetHostSlot();
    MembersFixed = false;
    FixMembers();
    Assembling = 0;
    LastSent = -1;
    TookOver = false;
    std::fill(std::begin(GatherFrame), std::end(GatherFrame), 0);
    std::memset(Gather, kGatherNotAsked, sizeof(Gather));
}

int32 GNetworkFrameExchange::FindEntry(int32 slot, int32 frame) const
{
    const GPlayerFrameHistory& history = Histories[slot];
    for (int32 i = 0; i < history.Count; ++i)
        if (history.Entries[i].Frame == frame)
            return i;
    return -1;
}

int32 GNetworkFrameExchange::FirstOpenFrame(int32 slot) const
{
    const GPlayerFrameHistory& history = Histories[slot];
    if (history.ConsumedIndex >= 0)
        return history.Entries[history.ConsumedIndex].Frame + 1;
    // Nothing applied yet: the game's frames begin at 0, or the logic has
    // already gone past frames this slot never needed to send.
    return std::max(0, StreamFrame);
}

bool GNetworkFrameExchange::SavePlayerFragment(int32 slot, int32 frame, const uint8* bytes, uint32 size, bool own)
{
    GPlayerFrameHistory& history = Histories[slot];
    const bool client = !Game.IsHost();
    if (client && slot != Game.GetLocalSlot())
        ++history.SentIndex;
    if (history.Count == kHistorySize)
    {
        // The oldest entry makes room; one not yet passed on or applied
        // means the peer ran ahead of what the exchange can keep.
        const GFrameFragment& oldest = history.Entries[0];
        const bool unsent = !client && oldest.Sent == 0;
        const bool unconsumed = oldest.Consumed == 0;
        if (unsent || unconsumed)
        {
            if (client && slot != Game.GetLocalSlot())
                --history.SentIndex;
            DropPeer(slot, unsent ? "its send history overran" : "its receive history overran");
            return false;
        }
        std::move(history.Entries + 1, history.Entries + kHistorySize, history.Entries);
        history.Entries[kHistorySize - 1] = GFrameFragment();
        --history.Count;
        history.SentIndex = std::max(-1, history.SentIndex - 1);
        history.ConsumedIndex = std::max(-1, history.ConsumedIndex - 1);
    }
    GFrameFragment& entry = history.Entries[history.Count++];
    entry.Frame = frame;
    entry.Sent = own ? 1 : uint8(frame <= LastSent);
    entry.Consumed = 0;
    entry.Bytes.assign(bytes, bytes + size);
    return true;
}

void GNetworkFrameExchange::SendLocalFrame(int32 n, GStream& frame)
{
    const int32 local = Game.GetLocalSlot();
    if (local < 0 || local >= kSlotCount)
        return;
    FixMembers();
    frame.Rewind();
    std::vector<uint8> bytes(size_t(frame.GetBytesLeft()));
    if (!bytes.empty())
        frame.Read(bytes.data(), uint32(bytes.size()));
    if (bytes.size() > 0xFFFF)
    {
        // A frame travels with a 16-bit size: a larger one cannot be sent.
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Local frame %d of %u bytes cut to 65535", n,
                         unsigned(bytes.size()));
        bytes.resize(0xFFFF);
    }
    if (!SavePlayerFragment(local, n, bytes.data(), uint32(bytes.size()), true))
        return;
    if (Assembling == LastSent)
        ++Assembling;
    if (Game.IsHost())
    {
        MergeAndBroadcastFrame();
        return;
    }
    // The newest fragment and the two frames before it, when kept.
    const int32 indices[3] = {FindEntry(local, n), FindEntry(local, n - 1), FindEntry(local, n - 2)};
    uint32 total = FrameExchangeWire::kPlayerFrameHead;
    for (const int32 i : indices)
        total += i >= 0 ? uint32(Histories[local].Entries[i].Bytes.size()) : 0;
    Outgoing = GameMessage::NewMessage(GameMessage::PlayerFrame, total);
    StoreU32(Outgoing.data() + 16, uint32(n));
    uint8* at = Outgoing.data() + FrameExchangeWire::kPlayerFrameHead;
    for (int32 k = 0; k < 3; ++k)
    {
        const std::vector<uint8>* fragment = indices[k] >= 0 ? &Histories[local].Entries[indices[k]].Bytes : nullptr;
        const uint16 size = fragment != nullptr ? uint16(fragment->size()) : 0;
        StoreU16(Outgoing.data() + 20 + 2 * k, size);
        if (size > 0)
            std::memcpy(at, fragment->data(), size);
        at += size;
    }
    Outgoing[26] = uint8(local);
    const uint16 hostId = Game.GetSlotHostId(Game.GetHostSlot());
    if (Game.GetTransport() != nullptr && hostId < GNetwork::kHostCount)
        Game.GetTransport()->Write(int16(hostId), Outgoing.data(), uint32(Outgoing.size()), false);
    ++LastSent;
    GPlayerFrameHistory& own = Histories[local];
    own.SentIndex = std::min(own.SentIndex + 1, own.Count - 1);
}

bool GNetworkFrameExchange::MergeOnce()
{
    const int32 a = Assembling;
    bool complete = true;
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (!TakesPart(slot, a) || HasMerged[slot])
            continue;
        GPlayerFrameHistory& history = Histories[slot];
        // Passed on entries at the front need no more looking at.
        while (history.SentIndex + 1 < history.Count)
        {
            const GFrameFragment& entry = history.Entries[history.SentIndex + 1];
            if (entry.Sent == 0 || entry.Frame == a || entry.Frame == a - 1)
                break;
            ++history.SentIndex;
        }
        const int32 found[3] = {FindEntry(slot, a), FindEntry(slot, a - 1), FindEntry(slot, a - 2)};
        if (found[0] < 0)
        {
            if (MembersFixed && !InGame(slot))
            {
                // A host that took over first learns what the others hold
                // of the slot's frames: one of them may have applied more.
                if (!GatherDepartedFrames(slot, a))
                {
                    complete = false;
                    continue;
                }
                // Gone, and nothing more comes from it: from this frame on
                // every machine applies the frames without it.
                LeftFrom[slot] = a;
                GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Player %d takes no part from frame %d on", slot, a);
                continue;
            }
            complete = false;
            continue;
        }
        std::vector<uint8>& block = Merged[slot];
        block.assign(FrameExchangeWire::kSubBlockHead, 0);
        for (int32 k = 0; k < 3; ++k)
        {
            const uint32 size = found[k] >= 0 ? uint32(history.Entries[found[k]].Bytes.size()) : 0;
            StoreU16(block.data() + 2 * k, uint16(size));
            if (size > 0)
                block.insert(block.end(), history.Entries[found[k]].Bytes.begin(),
                             history.Entries[found[k]].Bytes.end());
        }
        block[6] = uint8(slot);
        if (found[2] >= 0)
            history.Entries[found[2]].Sent = 1;
        HasMerged[slot] = 1;
    }
    if (!complete)
        return false;
    ++LastSent;
    const auto& slots = Game.GetSlots();
    for (int32 destination = 0; destination < kSlotCount; ++destination)
    {
        if (!InGame(destination) || destination == Game.GetLocalSlot() || slots[destination].HostId >= GNetwork::kHostCount)
            continue;
        uint32 total = FrameExchangeWire::kMergedFrameHead;
        uint8 blocks = 0;
        for (int32 slot = 0; slot < kSlotCount; ++slot)
            if (HasMerged[slot] && slot != destination)
            {
                total += uint32(Merged[slot].size());
                ++blocks;
            }
        Outgoing = GameMessage::NewMessage(GameMessage::MergedFrame, total);
        StoreU32(Outgoing.data() + 16, uint32(a));
        Outgoing[20] = blocks;
        uint8* at = Outgoing.data() + FrameExchangeWire::kMergedFrameHead;
        for (int32 slot = 0; slot < kSlotCount; ++slot)
            if (HasMerged[slot] && slot != destination)
            {
                std::memcpy(at, Merged[slot].data(), Merged[slot].size());
                at += Merged[slot].size();
            }
        if (Game.GetTransport() != nullptr)
            Game.GetTransport()->Write(int16(slots[destination].HostId), Outgoing.data(), total, false);
    }
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        Merged[slot].clear();
        HasMerged[slot] = 0;
    }
    if (Assembling == LastSent)
        ++Assembling;
    return true;
}

void GNetworkFrameExchange::MergeAndBroadcastFrame()
{
    // A late fragment can complete several frames at once: each goes out
    // in turn.
    while (Game.IsHost() && MergeOnce())
    {
    }
}

bool GNetworkFrameExchange::IsFrameComplete(int32 n)
{
    FixMembers();
    if (n != StreamFrame)
    {
        for (int32 slot = 0; slot < kSlotCount; ++slot)
        {
            Streams[slot].Clear();
            HasStream[slot] = 0;
        }
        StreamFrame = n;
    }
    bool complete = true;
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (!TakesPart(slot, n) || HasStream[slot])
            continue;
        GPlayerFrameHistory& history = Histories[slot];
        for (int32 i = history.ConsumedIndex + 1; i < history.Count; ++i)
        {
            GFrameFragment& entry = history.Entries[i];
            if (entry.Frame != n || entry.Consumed)
                continue;
            Streams[slot].Clear();
            if (!entry.Bytes.empty())
                Streams[slot].Write(entry.Bytes.data(), uint32(entry.Bytes.size()));
            Streams[slot].Rewind();
            entry.Consumed = 1;
            HasStream[slot] = 1;
            break;
        }
        while (history.ConsumedIndex + 1 < history.Count && history.Entries[history.ConsumedIndex + 1].Consumed)
            ++history.ConsumedIndex;
        complete = complete && HasStream[slot];
    }
    WaitedFrame = complete ? n + 1 : n;
    Waiting = !complete;
    if (complete)
        ViewFrame = n;
    return complete;
}

GStream& GNetworkFrameExchange::GetPlayerFrameStream(int32 slot)
{
    return Streams[std::clamp(slot, 0, kSlotCount - 1)];
}

int32 GNetworkFrameExchange::CheckPlayerHistory(int32 slot, int32 frame, bool (&present)[3]) const
{
    for (int32 k = 0; k < 3; ++k)
        present[k] = FindEntry(slot, frame - k) >= 0;
    for (int32 wanted = FirstOpenFrame(slot); wanted < frame - 2; ++wanted)
        if (FindEntry(slot, wanted) < 0)
        {
            GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Requesting resend of frame %d", wanted);
            return wanted;
        }
    return -1;
}

void GNetworkFrameExchange::SendResendRequest(int32 slot, int32 frame)
{
    const uint16 hostId = Game.GetSlotHostId(slot);
    if (Game.GetTransport() == nullptr || hostId >= GNetwork::kHostCount)
        return;
    GResendRequestMessage request;
    request.SlotIndex = uint8(Game.GetLocalSlot());
    request.Frame = uint32(frame);
    std::vector<uint8> bytes = request.Write();
    Game.GetTransport()->Write(int16(hostId), bytes.data(), uint32(bytes.size()), false);
    ++RequestsSent;
}

void GNetworkFrameExchange::HandlePlayerFrame(const uint8* datagram, uint32 size)
{
    const int16 sender = GNetworkPacketHeader::Read(datagram).Sender;
    const int32 slot = datagram[26];
    // A machine sends its own frames only.
    if (!Game.IsHost() || slot != SlotOfSender(sender) || !InGame(slot))
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Frame from host %d for slot %d refused", sender, slot);
        return;
    }
    const uint32 wire = LoadU32(datagram + 16);
    const uint32 sizes[3] = {LoadU16(datagram + 20), LoadU16(datagram + 22), LoadU16(datagram + 24)};
    if (FrameExchangeWire::kPlayerFrameHead + sizes[0] + sizes[1] + sizes[2] != size || wire > FrameExchangeWire::kLargestFrame ||
        int32(wire) > FirstOpenFrame(slot) + kFrameReach)
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Frame %u from slot %d refused", wire, slot);
        return;
    }
    const int32 frame = int32(wire);
    bool present[3];
    const int32 request = CheckPlayerHistory(slot, frame, present);
    // Stored oldest first, so the history stays in frame order.
    const uint8* fragments[3] = {datagram + FrameExchangeWire::kPlayerFrameHead,
                                 datagram + FrameExchangeWire::kPlayerFrameHead + sizes[0],
                                 datagram + FrameExchangeWire::kPlayerFrameHead + sizes[0] + sizes[1]};
    for (int32 k = 2; k >= 0; --k)
    {
        if (sizes[k] == 0 || present[k] || frame - k < FirstOpenFrame(slot))
            continue;
        if (!SavePlayerFragment(slot, frame - k, fragments[k], sizes[k], false))
            return;
        GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Received fragment %d from player %d", frame - k, slot);
    }
    if (request >= 0)
        SendResendRequest(slot, request);
    else
        LastActivity[slot] = Now();
    MergeAndBroadcastFrame();
}

void GNetworkFrameExchange::HandleMergedFrame(const uint8* datagram, uint32 size)
{
    const int16 sender = GNetworkPacketHeader::Read(datagram).Sender;
    const int32 hostSlot = Game.GetHostSlot();
    if (Game.IsHost() || sender != 0 || hostSlot < 0 || hostSlot >= kSlotCount)
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Merged frame from host %d refused", sender);
        return;
    }
    const uint32 wire = LoadU32(datagram + 16);
    // The host merges a frame only with this machine's fragment of it, so
    // it is never far ahead of the frames applied here.
    if (wire > FrameExchangeWire::kLargestFrame || int32(wire) > std::max(0, StreamFrame) + kFrameReach)
        return;
    const int32 frame = int32(wire);
    const uint32 blocks = datagram[20];
    // First a pass that checks every block, so a bad message stores nothing.
    uint32 at = FrameExchangeWire::kMergedFrameHead;
    uint8 seen[kSlotCount] = {};
    for (uint32 b = 0; b < blocks; ++b)
    {
        if (at + FrameExchangeWire::kSubBlockHead > size)
            return;
        const uint8* block = datagram + at;
        const int32 slot = block[6];
        const uint32 total = uint32(LoadU16(block)) + LoadU16(block + 2) + LoadU16(block + 4);
        if (slot >= kSlotCount || slot == Game.GetLocalSlot() || seen[slot] || !TakesPart(slot, frame) ||
            frame > FirstOpenFrame(slot) + kFrameReach || at + FrameExchangeWire::kSubBlockHead + total > size)
        {
            GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Merged frame %d refused: block for slot %d", frame,
                             slot);
            return;
        }
        seen[slot] = 1;
        at += FrameExchangeWire::kSubBlockHead + total;
    }
    if (at != size)
        return;
    int32 smallest = -1;
    at = FrameExchangeWire::kMergedFrameHead;
    for (uint32 b = 0; b < blocks; ++b)
    {
        const uint8* block = datagram + at;
        const int32 slot = block[6];
        const uint32 sizes[3] = {LoadU16(block), LoadU16(block + 2), LoadU16(block + 4)};
        bool present[3];
        const int32 request = CheckPlayerHistory(slot, frame, present);
        if (request >= 0 && (smallest < 0 || request < smallest))
            smallest = request;
        const uint8* fragments[3] = {block + FrameExchangeWire::kSubBlockHead,
                                     block + FrameExchangeWire::kSubBlockHead + sizes[0],
                                     block + FrameExchangeWire::kSubBlockHead + sizes[0] + sizes[1]};
        for (int32 k = 2; k >= 0; --k)
        {
            if (sizes[k] == 0 || present[k] || frame - k < FirstOpenFrame(slot))
                continue;
            if (!SavePlayerFragment(slot, frame - k, fragments[k], sizes[k], false))
                return;
            GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Received multifragment %d from player %d", frame - k,
                             slot);
        }
        at += FrameExchangeWire::kSubBlockHead + sizes[0] + sizes[1] + sizes[2];
    }
    NoteAbsentSlots(frame, seen);
    // A slot without a block may still owe frames below this one (the
    // host that left sent them to some machines only): the oldest is asked
    // for, and the answer carries it or shows the slot took no part.
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (seen[slot] || slot == Game.GetLocalSlot())
            continue;
        const int32 end = std::min(frame, LeftFrom[slot]);
        for (int32 wanted = FirstOpenFrame(slot); wanted < end && TakesPart(slot, wanted); ++wanted)
            if (FindEntry(slot, wanted) < 0)
            {
                if (smallest < 0 || wanted < smallest)
                    smallest = wanted;
                break;
            }
    }
    if (smallest >= 0)
        SendResendRequest(hostSlot, smallest);
    else
        LastActivity[hostSlot] = Now();
}

void GNetworkFrameExchange::ResendFrame(int32 frame, int32 requester)
{
    GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Received resend request %d from player %d", frame, requester);
    const int32 local = Game.GetLocalSlot();
    GNetwork* transport = Game.GetTransport();
    if (transport == nullptr)
        return;
    if (!Game.IsHost())
    {
        const int32 i = FindEntry(local, frame);
        const uint16 hostId = Game.GetSlotHostId(Game.GetHostSlot());
        if (i < 0 || hostId >= GNetwork::kHostCount)
        {
            GLogger::Message(FrameExchangeWire::kFrameLogLevel,
                             "Frame %d requested for resend does not exist in rcv history", frame);
            return;
        }
        const std::vector<uint8>& bytes = Histories[local].Entries[i].Bytes;
        Outgoing = GameMessage::NewMessage(GameMessage::PlayerFrame,
                                           FrameExchangeWire::kPlayerFrameHead + uint32(bytes.size()));
        StoreU32(Outgoing.data() + 16, uint32(frame));
        StoreU16(Outgoing.data() + 20, uint16(bytes.size()));
        Outgoing[26] = uint8(local);
        if (!bytes.empty())
            std::memcpy(Outgoing.data() + FrameExchangeWire::kPlayerFrameHead, bytes.data(), bytes.size());
        GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Client resends frame %d of size %u to player %d", frame,
                         unsigned(bytes.size()), Game.GetHostSlot());
        transport->Write(int16(hostId), Outgoing.data(), uint32(Outgoing.size()), false);
        ++ResendsAnswered;
        return;
    }
    const uint16 requesterId = Game.GetSlotHostId(requester);
    if (requesterId >= GNetwork::kHostCount)
        return;
    uint32 total = FrameExchangeWire::kMergedFrameHead;
    uint8 blocks = 0;
    bool othersLack = false;
    bool ownLacks = false;
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (!TakesPart(slot, frame) || slot == requester)
            continue;
        const int32 i = FindEntry(slot, frame);
        if (i < 0)
        {
            (slot == local ? ownLacks : othersLack) = true;
            continue;
        }
        total += FrameExchangeWire::kSubBlockHead + uint32(Histories[slot].Entries[i].Bytes.size());
        ++blocks;
    }
    if (othersLack)
    {
        GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Host waits for frame resend %d", frame);
        std::vector<uint8> wait = GameMessage::NewMessage(GameMessage::HostWaits, GameMessage::kHeaderSize);
        transport->Write(int16(requesterId), wait.data(), uint32(wait.size()), false);
        return;
    }
    if (ownLacks)
    {
        GLogger::Message(FrameExchangeWire::kFrameLogLevel,
                         "Frame %d requested for resend does not exist in rcv history", frame);
        return;
    }
    Outgoing = GameMessage::NewMessage(GameMessage::MergedFrame, total);
    StoreU32(Outgoing.data() + 16, uint32(frame));
    Outgoing[20] = blocks;
    uint8* at = Outgoing.data() + FrameExchangeWire::kMergedFrameHead;
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (!TakesPart(slot, frame) || slot == requester)
            continue;
        const std::vector<uint8>& bytes = Histories[slot].Entries[FindEntry(slot, frame)].Bytes;
        StoreU16(at, uint16(bytes.size()));
        at[6] = uint8(slot);
        if (!bytes.empty())
            std::memcpy(at + FrameExchangeWire::kSubBlockHead, bytes.data(), bytes.size());
        at += FrameExchangeWire::kSubBlockHead + bytes.size();
    }
    GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Host resends frame %d of size %u to player %d", frame,
                     unsigned(total), requester);
    transport->Write(int16(requesterId), Outgoing.data(), total, false);
    ++ResendsAnswered;
}

void GNetworkFrameExchange::HandleResendRequest(const uint8* datagram, uint32 size)
{
    GResendRequestMessage request;
    if (!GResendRequestMessage::Read(datagram, size, request))
        return;
    const int16 sender = GNetworkPacketHeader::Read(datagram).Sender;
    const int32 requester = request.SlotIndex;
    // The host answers a client for the client's own slot; a client answers
    // the host only.
    const bool fromItsSlot = Game.IsHost() ? requester == SlotOfSender(sender) : sender == 0 && requester == Game.GetHostSlot();
    if (!fromItsSlot || request.Frame > FrameExchangeWire::kLargestFrame)
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Resend request from host %d for slot %d refused", sender,
                         requester);
        return;
    }
    ResendFrame(int32(request.Frame), requester);
}

void GNetworkFrameExchange::HandleBlame(const uint8* datagram, uint32 size)
{
    GBlameNoticeMessage notice;
    if (Game.IsHost() || GNetworkPacketHeader::Read(datagram).Sender != 0 ||
        !GBlameNoticeMessage::Read(datagram, size, notice))
        return;
    const uint8 blamed = notice.Blamed != 0 ? 1 : 0;
    if (Blamed[notice.SlotIndex] == blamed)
        return;
    Blamed[notice.SlotIndex] = blamed;
    NotifyBlame();
}

void GNetworkFrameExchange::NotifyBlame()
{
    GChatCallback* listener = Game.GetChatListener();
    if (listener == nullptr)
        return;
    GPlayerSlot slots[kSlotCount];
    for (int32 i = 0; i < kSlotCount; ++i)
    {
        slots[i].Name = GBaseString<GWChar>(Game.GetSlots()[i].Name);
        slots[i].Flags = Game.GetSlots()[i].Flags;
    }
    listener->OnBlame(Blamed, slots);
}

void GNetworkFrameExchange::SetBlame(int32 slot, int32 state)
{
    if (slot < 0 || slot >= kSlotCount || state == 0)
        return;
    const uint8 blamed = state == 1 ? 1 : 0;
    if (Blamed[slot] == blamed)
        return;
    if (!Game.IsHost())
    {
        if (slot != Game.GetHostSlot())
            return;
        Blamed[slot] = blamed;
        NotifyBlame();
        return;
    }
    GBlameNoticeMessage notice;
    notice.SlotIndex = uint8(slot);
    notice.Blamed = blamed;
    std::vector<uint8> bytes = notice.Write();
    const uint16 hostId = Game.GetSlotHostId(slot);
    // The blamed player itself is not told.
    Game.SendToOthers(bytes.data(), uint32(bytes.size()), true, hostId < GNetwork::kHostCount ? int32(hostId) : -1);
    Blamed[slot] = blamed;
    NotifyBlame();
}

bool GNetworkFrameExchange::RequestTimeoutResend(int32 slot)
{
    LastRequest[slot] = Now();
    if (WaitedFrame < 0)
        return false;
    // A client gets every other player's frames from the host, the one
    // of a player who left included.
    bool lacking = false;
    for (int32 other = 0; other < kSlotCount; ++other)
        if ((Game.IsHost() ? other == slot : other != Game.GetLocalSlot()) && TakesPart(other, WaitedFrame) &&
            !HoldsUnappliedFrame(other, WaitedFrame))
            lacking = true;
    if (!lacking)
        return false;
    const uint16 hostId = Game.GetSlotHostId(slot);
    if (hostId >= GNetwork::kHostCount)
        return true;
    GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Requesting timeout resend of %d from player %d", WaitedFrame,
                     slot);
    SendResendRequest(slot, WaitedFrame);
    return true;
}

void GNetworkFrameExchange::CheckLateness(int32 slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    if (!InGame(slot))
    {
        SetBlame(slot, 2);
        return;
    }
    const uint32 now = Now();
    const uint32 t = LastActivity[slot];
    // Times may lie ahead (the grace after loading): compared as signed gaps.
    if (t == 0 || int32(now - t) <= int32(kResendIntervalMs))
    {
        SetBlame(slot, 2);
        return;
    }
    if (int32(now - LastRequest[slot]) <= int32(kResendIntervalMs))
        return;
    const uint32 limit = Game.IsHost() ? kHostBlameMs : kClientBlameMs;
    if (RequestTimeoutResend(slot))
        SetBlame(slot, int32(now - t) > int32(limit) ? 1 : 2);
    else
        SetBlame(slot, 2);
}

void GNetworkFrameExchange::Supervise()
{
    if (!Game.IsGameStarted() || Game.GetLocalSlot() >= kSlotCount)
        return;
    if (Game.IsHost())
    {
        for (int32 slot = 0; slot < kSlotCount; ++slot)
            if (slot != Game.GetLocalSlot() && (Game.GetSlots()[slot].Flags & GMultiplayerSlotRecord::FlagHuman) != 0)
                CheckLateness(slot);
    }
    else if (WaitedFrame >= 0)
        CheckLateness(Game.GetHostSlot());
}

void GNetworkFrameExchange::TakeOverMerging()
{
    const int32 first = std::max(0, WaitedFrame);
    Assembling = first;
    LastSent = first - 1;
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        GPlayerFrameHistory& history = Histories[slot];
        for (int32 i = 0; i < history.Count; ++i)
            history.Entries[i].Sent = uint8(history.Entries[i].Frame < first || slot == Game.GetLocalSlot());
        history.SentIndex = -1;
        while (history.SentIndex + 1 < history.Count && history.Entries[history.SentIndex + 1].Sent)
            ++history.SentIndex;
        Merged[slot].clear();
        HasMerged[slot] = 0;
        // The others' frames of late went to the host that left: they are
        // asked for again if they do not come within the lateness check's
        // time.
        LastActivity[slot] = Now();
    }
    // Whatever the host before merged beyond this machine's frames is
    // learnt from the others before a gone player's last frame is fixed.
    TookOver = true;
    std::fill(std::begin(GatherFrame), std::end(GatherFrame), 0);
    std::memset(Gather, kGatherNotAsked, sizeof(Gather));
    GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Merging frames from %d on as the new host", first);
}

void GNetworkFrameExchange::Refresh()
{
    FixMembers();
    Game.Refresh();
    if (Game.IsHost() && !WasHost)
        TakeOverMerging();
    else if (Game.GetHostSlot() != LastHostSlot && Game.GetHostSlot() < kSlotCount)
    {
        // A new host: its lateness is counted from now, so frames it never
        // got (they went to the host that left) are asked for in time.
        LastActivity[Game.GetHostSlot()] = Now();
    }
    WasHost = Game.IsHost();
    LastHostSlot = Game.GetHostSlot();
    // A player who left may have been the one the merge waited for.
    MergeAndBroadcastFrame();
    Supervise();
}

bool GNetworkFrameExchange::IsSurvivor(int32 slot) const
{
    return slot != Game.GetLocalSlot() && InGame(slot) &&
           (Game.GetSlots()[slot].Flags & GMultiplayerSlotRecord::FlagHuman) != 0;
}

bool GNetworkFrameExchange::GatherDepartedFrames(int32 departed, int32 frame)
{
    // The first host merged every frame itself: nobody holds more.
    if (!TookOver)
        return true;
    bool answered = true;
    for (int32 survivor = 0; survivor < kSlotCount; ++survivor)
    {
        if (survivor == departed || !IsSurvivor(survivor))
            continue;
        uint8& state = Gather[departed][survivor];
        if (state == kGatherAnswered)
            continue;
        answered = false;
        // One still to reconnect is asked once it is back; one that never
        // comes back stops being waited for when its slot is closed.
        const uint16 hostId = Game.GetSlotHostId(survivor);
        if (state == kGatherAsked || Game.GetTransport() == nullptr || hostId >= GNetwork::kHostCount)
            continue;
        GDepartedFramesRequestMessage request;
        request.SlotIndex = uint8(departed);
        request.Frame = uint32(frame);
        std::vector<uint8> bytes = request.Write();
        Game.GetTransport()->Write(int16(hostId), bytes.data(), uint32(bytes.size()), true);
        GatherFrame[departed] = frame;
        state = kGatherAsked;
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Asking player %d for the frames of player %d from %d on",
                         survivor, departed, frame);
    }
    return answered;
}

void GNetworkFrameExchange::HandleDepartedFramesRequest(const uint8* datagram, uint32 size)
{
    const int16 sender = GNetworkPacketHeader::Read(datagram).Sender;
    GDepartedFramesRequestMessage request;
    if (Game.IsHost() || sender != 0 || !GDepartedFramesRequestMessage::Read(datagram, size, request))
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Request for a gone player's frames from host %d refused",
                         sender);
        return;
    }
    const int32 departed = request.SlotIndex;
    // The host asks for a player of the game other than this machine, from
    // a frame near those in play here.
    if (departed == Game.GetLocalSlot() || !MembersFixed || (MemberFlags[departed] & kSlotInGame) == 0 ||
        request.Frame > FrameExchangeWire::kLargestFrame ||
        std::abs(int32(request.Frame) - FirstOpenFrame(departed)) > kFrameReach)
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Request for frame %u of player %d refused",
                         unsigned(request.Frame), departed);
        DropPeer(Game.GetHostSlot(), "it asked for frames out of reach");
        return;
    }
    const uint16 hostId = Game.GetSlotHostId(Game.GetHostSlot());
    GNetwork* transport = Game.GetTransport();
    if (transport == nullptr || hostId >= GNetwork::kHostCount)
        return;
    // What is held from that frame on, applied or not, frames ascending.
    const int32 from = int32(request.Frame);
    const GPlayerFrameHistory& history = Histories[departed];
    std::vector<int32> held;
    for (int32 i = 0; i < history.Count; ++i)
        if (history.Entries[i].Frame >= from && history.Entries[i].Frame < from + kDepartedReach)
            held.push_back(i);
    std::sort(held.begin(), held.end(),
              [&history](int32 x, int32 y) { return history.Entries[x].Frame < history.Entries[y].Frame; });
    GDepartedFramesMessage answer;
    answer.SlotIndex = uint8(departed);
    answer.Final = 0;
    uint32 bytes = GDepartedFramesMessage::kHeadSize;
    auto sendAnswer = [&]() {
        std::vector<uint8> message = answer.Write();
        transport->Write(int16(hostId), message.data(), uint32(message.size()), true);
        answer.Records.clear();
        bytes = GDepartedFramesMessage::kHeadSize;
    };
    for (const int32 i : held)
    {
        const GFrameFragment& entry = history.Entries[i];
        const uint32 need = GDepartedFramesMessage::kRecordHeadSize + uint32(entry.Bytes.size());
        // A fragment no datagram can carry ends the run: the frames after
        // it would be of no use without it.
        if (GDepartedFramesMessage::kHeadSize + need > GNetwork::kReceiveBufferSize)
            break;
        if (bytes + need > GNetwork::kReceiveBufferSize || answer.Records.size() == 255)
            sendAnswer();
        answer.Records.push_back({uint32(entry.Frame), entry.Bytes});
        bytes += need;
    }
    answer.Final = 1;
    GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Sending the host %d frames of player %d from %d on",
                     int(held.size()), departed, from);
    sendAnswer();
}

void GNetworkFrameExchange::HandleDepartedFrames(const uint8* datagram, uint32 size)
{
    const int16 sender = GNetworkPacketHeader::Read(datagram).Sender;
    const int32 survivor = Game.IsHost() ? SlotOfSender(sender) : -1;
    GDepartedFramesMessage answer;
    if (survivor < 0 || !GDepartedFramesMessage::Read(datagram, size, answer))
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Gone player's frames from host %d refused", sender);
        return;
    }
    const int32 departed = answer.SlotIndex;
    if (!TookOver || Gather[departed][survivor] != kGatherAsked)
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Frames of player %d from player %d not asked for", departed,
                         survivor);
        return;
    }
    // Frames ascending, from the one asked for and within reach of it.
    int32 previous = GatherFrame[departed] - 1;
    for (const GDepartedFramesMessage::GRecord& record : answer.Records)
    {
        if (record.Frame > FrameExchangeWire::kLargestFrame || int32(record.Frame) <= previous ||
            int32(record.Frame) >= GatherFrame[departed] + kDepartedReach)
        {
            GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Frame %u of player %d from player %d refused",
                             unsigned(record.Frame), departed, survivor);
            DropPeer(survivor, "it sent a gone player's frames out of reach");
            return;
        }
        previous = int32(record.Frame);
    }
    for (const GDepartedFramesMessage::GRecord& record : answer.Records)
    {
        const int32 frame = int32(record.Frame);
        if (frame < FirstOpenFrame(departed) || FindEntry(departed, frame) >= 0)
            continue;
        // A history with no room keeps what it has: the survivor still
        // counts as answered, so nobody waits for the rest.
        if (!SavePlayerFragment(departed, frame, record.Bytes.data(), uint32(record.Bytes.size()), false))
            break;
        GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Received fragment %d of player %d from player %d", frame,
                         departed, survivor);
    }
    if (answer.Final != 0)
        Gather[departed][survivor] = kGatherAnswered;
    MergeAndBroadcastFrame();
}

void GNetworkFrameExchange::DropPeer(int32 slot, const char* why)
{
    GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Player %d dropped: %s", slot, why);
    if (Game.IsHost())
    {
        // The kick tells the player, the slots sent with it tell the others.
        Game.KickPlayer(slot, false);
        return;
    }
    // A client's histories are fed by the host alone: it is the broken one.
    Game.RemovePlayer(Game.GetHostSlot(), false);
}

void GNetworkFrameExchange::SendLoadProgress(const GLoadProgressRecord& progress, bool loaded)
{
    GLoadProgressMessage message;
    message.SlotIndex = uint8(Game.GetLocalSlot());
    message.Phase = progress.Stage;
    message.Total = progress.Total;
    message.Done = progress.Done;
    message.Loaded = loaded ? 1 : 0;
    std::vector<uint8> bytes = message.Write();
    if (Game.IsHost())
        Game.SendToOthers(bytes.data(), uint32(bytes.size()), true);
    else
    {
        const uint16 hostId = Game.GetSlotHostId(Game.GetHostSlot());
        if (Game.GetTransport() != nullptr && hostId < GNetwork::kHostCount)
            Game.GetTransport()->Write(int16(hostId), bytes.data(), uint32(bytes.size()), true);
    }
}

void GNetworkFrameExchange::HandleLoadProgress(const uint8* datagram, uint32 size)
{
    GChatCallback* listener = Game.GetChatListener();
    GLoadProgressMessage message;
    if (listener == nullptr || !GLoadProgressMessage::Read(datagram, size, message))
        return;
    const int16 sender = GNetworkPacketHeader::Read(datagram).Sender;
    // A client reports its own slot; the host passes the others' on.
    if (Game.IsHost() ? message.SlotIndex != SlotOfSender(sender) : sender != 0)
        return;
    GLoadProgressRecord record;
    record.Stage = message.Phase;
    record.Total = message.Total;
    record.Done = message.Done;
    GPlayerSlot slots[kSlotCount];
    for (int32 i = 0; i < kSlotCount; ++i)
    {
        slots[i].Name = GBaseString<GWChar>(Game.GetSlots()[i].Name);
        slots[i].Flags = Game.GetSlots()[i].Flags;
    }
    listener->OnLoadProgress(message.SlotIndex, record, slots, Game.GetLocalSlot());
    if (Game.IsHost())
    {
        std::vector<uint8> bytes(datagram, datagram + size);
        Game.SendToOthers(bytes.data(), size, true);
    }
    if (message.Loaded != 0)
    {
        Loaded[message.SlotIndex] = 1;
        ArmGraceIfAllLoaded();
    }
}

void GNetworkFrameExchange::SetLocalMapLoaded()
{
    const int32 local = Game.GetLocalSlot();
    if (local < 0 || local >= kSlotCount)
        return;
    Loaded[local] = 1;
    ArmGraceIfAllLoaded();
}

void GNetworkFrameExchange::ArmGraceIfAllLoaded()
{
    for (int32 slot = 0; slot < kSlotCount; ++slot)
        if (InGame(slot) && !Loaded[slot])
            return;
    const uint32 until = Now() + kLoadGraceMs;
    for (uint32& activity : LastActivity)
        activity = until;
}

void GNetworkFrameExchange::OnGameMessage(int16 type, const uint8* datagram, uint32 size)
{
    FixMembers();
    switch (type)
    {
    case GameMessage::PlayerFrame: return HandlePlayerFrame(datagram, size);
    case GameMessage::MergedFrame: return HandleMergedFrame(datagram, size);
    case GameMessage::ResendRequest: return HandleResendRequest(datagram, size);
    case GameMessage::HostWaits:
        if (!Game.IsHost() && GNetworkPacketHeader::Read(datagram).Sender == 0 && Game.GetHostSlot() < kSlotCount)
            LastActivity[Game.GetHostSlot()] = Now();
        return;
    case GameMessage::Blame: return HandleBlame(datagram, size);
    case GameMessage::LoadProgress: return HandleLoadProgress(datagram, size);
    case GameMessage::DepartedFramesRequest: return HandleDepartedFramesRequest(datagram, size);
    case GameMessage::DepartedFrames: return HandleDepartedFrames(datagram, size);
    default:
        if (Next != nullptr)
            Next->OnGameMessage(type, datagram, size);
        return;
    }
}

std::unique_ptr<GStream> GNetworkFrameExchange::OnDownloadStart(int32 host, const char* name, uint32 nameLength)
{
    return Next != nullptr ? Next->OnDownloadStart(host, name, nameLength) : nullptr;
}

void GNetworkFrameExchange::OnDownloadProgress(int32 host, uint32 received, uint32 fileSize)
{
    if (Next != nullptr)
        Next->OnDownloadProgress(host, received, fileSize);
}

void GNetworkFrameExchange::OnDownloadAborted(int32 host)
{
    if (Next != nullptr)
        Next->OnDownloadAborted(host);
}

void GNetworkFrameExchange::OnDownloadDone(int32 host)
{
    if (Next != nullptr)
        Next->OnDownloadDone(host);
}

void GNetworkFrameExchange::OnUploadProgress(int32 host, int32 upload, uint32 bytes, uint32 fileSize)
{
    if (Next != nullptr)
        Next->OnUploadProgress(host, upload, bytes, fileSize);
}

void GNetworkFrameExchange::OnUploadDone(int32 host, int32 upload)
{
    if (Next != nullptr)
        Next->OnUploadDone(host, upload);
}

void GNetworkFrameExchange::OnPlayerRemoved(int32 slot)
{
    // Before the slot's flags change: it was in the game.
    FixMembers();
    if (slot >= 0 && slot < kSlotCount)
    {
        HasMerged[slot] = 0;
        Merged[slot].clear();
        if (Blamed[slot])
        {
            Blamed[slot] = 0;
            NotifyBlame();
        }
    }
    if (Next != nullptr)
        Next->OnPlayerRemoved(slot);
}

void GNetworkFrameExchange::OnHostLeft()
{
    if (Next != nullptr)
        Next->OnHostLeft();
}
