/*
 * Keeps the machines of a multiplayer game applying the same player frames in lock step, with one
 * machine as host. SendLocalFrame stores the local frame and, on a client, sends it to the host;
 * the host waits until each slot taking part has delivered frame Assembling, then sends the other
 * machines one merged message. Received fragments land in the per-slot Histories, from which
 * IsFrameComplete fills the streams the game reads. A gap shows when a later frame arrives and is
 * asked for again. LeftFrom holds the first frame a slot is absent from, so a departure takes
 * effect at the same frame everywhere.
 */
#include "game/network/NetworkFrameExchange.h"

#include <algorithm>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "game/network/FrameExchangeWire.h"

// Puts itself at the head of the game's extension chain and keeps the former head in Next, to
// which events are forwarded.
GNetworkFrameExchange::GNetworkFrameExchange(GMultiplayerGame& game, GNetworkSystem& system) : Game(game), System(system)
{
    Next = game.GetExtension();
    game.SetExtension(this);
}

GNetworkFrameExchange::~GNetworkFrameExchange()
{
    // The chain is restored only while this object is still its head; otherwise SetExtension would
    // throw out whatever was installed later.
    if (Game.GetExtension() == this)
        Game.SetExtension(Next);
}

// Gives the live flags until membership is fixed; afterwards a member shows its remembered flags
// up to the frame before LeftFrom. With LeftFrom at 40 the slot still reads as in the game while
// ViewFrame is 39, even if its live flags changed earlier. A slot out of range has no flags.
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
    // A slot that has left, or was not a member, keeps its other live flags but must not read as
    // connected or in the game, whatever the live record says at this moment.
    return live & uint8(~(kSlotConnected | kSlotInGame));
}

// Takes the one snapshot of who plays, at the first call after the game has started; later calls
// return at once, so entry points can call it freely. Until then TakesPart and GetSlotFlags fall
// back on the live slots.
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

// Tells whether a frame needs this slot's fragment. LeftFrom is the first frame without the slot:
// at 40, frame 39 still waits for it and frame 40 does not. Once members are fixed the slot index
// is not checked, so callers must bring a valid one.
bool GNetworkFrameExchange::TakesPart(int32 slot, int32 frame) const
{
    if (!MembersFixed)
        return InGame(slot);
    return (MemberFlags[slot] & kSlotInGame) != 0 && frame < LeftFrom[slot];
}

bool GNetworkFrameExchange::HoldsUnappliedFrame(int32 slot, int32 frame) const
{
    const GPlayerFrameHistory& history = Histories[slot];
    // Entries up to ConsumedIndex are all applied, so the search begins behind it.
    for (int32 i = history.ConsumedIndex + 1; i < history.Count; ++i)
        if (history.Entries[i].Frame == frame)
            return true;
    return false;
}

// Client side of a departure. LeftFrom can only move down here, because TakesPart is false from
// LeftFrom on: with LeftFrom at 50, a message for frame 47 without the slot sets it to 47, while
// one for frame 52 changes nothing.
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

// Looks at the live record, unlike TakesPart. MergeOnce needs both: a slot that still takes part
// but is no longer in the game is a departed one.
bool GNetworkFrameExchange::InGame(int32 slot) const
{
    return slot >= 0 && slot < kSlotCount &&
           (FrameExchangeWire::ExchangeFlags(Game.GetSlots()[slot].Flags) & kSlotInGame) != 0;
}

// Maps a transport host number to the human slot behind it, or -1. The range test comes first
// because the cast to uint16 would turn a negative number into a large id, -1 into 65535, which
// could match a slot holding that value.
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
    // A value out of range is pulled to the nearest limit, not refused.
    Delay = std::clamp(latency, 0, kMaxDelay);
}

// Brings the state back to before frame 0. Assembling is the next frame to merge and LastSent the
// last one sent, so they begin one apart, at 0 and -1.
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

// The index returned holds only until the next SavePlayerFragment for the slot, which shifts all
// entries down by one when the history is full.
int32 GNetworkFrameExchange::FindEntry(int32 slot, int32 frame) const
{
    const GPlayerFrameHistory& history = Histories[slot];
    for (int32 i = 0; i < history.Count; ++i)
        if (history.Entries[i].Frame == frame)
            return i;
    return -1;
}

// Gives the lowest frame of the slot still worth storing. When the entry at ConsumedIndex is frame
// 11 the result is 12: older fragments are ignored as applied, and the search for gaps starts
// here.
int32 GNetworkFrameExchange::FirstOpenFrame(int32 slot) const
{
    const GPlayerFrameHistory& history = Histories[slot];
    if (history.ConsumedIndex >= 0)
        return history.Entries[history.ConsumedIndex].Frame + 1;
    // Nothing applied yet: the game's frames begin at 0, or the logic has
    // already gone past frames this slot never needed to send.
    return std::max(0, StreamFrame);
}

// Appends a fragment to the slot's history and makes room when it is full. Duplicates are not
// looked for here; the frame handlers rule them out first with CheckPlayerHistory. On false the
// slot has been given to DropPeer and the caller must stop working on the message.
bool GNetworkFrameExchange::SavePlayerFragment(int32 slot, int32 frame, const uint8* bytes, uint32 size, bool own)
{
    GPlayerFrameHistory& history = Histories[slot];
    // A client does not relay other players' frames, so SentIndex of a remote slot just keeps step
    // with the entries stored; the failure path below takes this step back.
    const bool client = !Game.IsHost();
    if (client && slot != Game.GetLocalSlot())
        ++history.SentIndex;
    if (history.Count == kHistorySize)
    {
        // The oldest entry makes room; one not yet passed on or applied
        // means the peer ran ahead of what the exchange can keep.
        const GFrameFragment& oldest = history.Entries[0];
        // Only the host has to pass frames on, so only there can an unsent entry stand in the way.
        // An unapplied one does so on any machine, since the game still has to read it.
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
        // Both indices point into the array just shifted and must move with it: 5 becomes 4, while
        // -1, meaning no entry yet, stays -1.
        history.SentIndex = std::max(-1, history.SentIndex - 1);
        history.ConsumedIndex = std::max(-1, history.ConsumedIndex - 1);
    }
    GFrameFragment& entry = history.Entries[history.Count++];
    entry.Frame = frame;
    // On the host a fragment at or below LastSent belongs to a frame already merged and needs no
    // passing on. Marked unsent, it could later block the eviction above and get the peer dropped.
    entry.Sent = own ? 1 : uint8(frame <= LastSent);
    entry.Consumed = 0;
    entry.Bytes.assign(bytes, bytes + size);
    return true;
}

// Stores the local player's frame n and hands it on: the host tries to merge, a client sends it to
// the host. The local fragment goes through the history like all others, and IsFrameComplete reads
// it back from there.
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
        // Cut before it is stored, so this machine applies the same bytes that it sends to the
        // others.
        bytes.resize(0xFFFF);
    }
    if (!SavePlayerFragment(local, n, bytes.data(), uint32(bytes.size()), true))
        return;
    // On a client the previous send left Assembling equal to LastSent, so the new frame moves it
    // on. After a merge on the host it is already one ahead and the test fails.
    if (Assembling == LastSent)
        ++Assembling;
    if (Game.IsHost())
    {
        MergeAndBroadcastFrame();
        return;
    }
    // The newest fragment and the two frames before it, when kept.
    const int32 indices[3] = {FindEntry(local, n), FindEntry(local, n - 1), FindEntry(local, n - 2)};
    // Repeating two older frames makes up for lost datagrams: if those for frames 5 and 6 never
    // arrive, the one for 7 carries 7, 6 and 5, and no resend is needed.
    uint32 total = FrameExchangeWire::kPlayerFrameHead;
    for (const int32 i : indices)
        total += i >= 0 ? uint32(Histories[local].Entries[i].Bytes.size()) : 0;
    Outgoing = GameMessage::NewMessage(GameMessage::PlayerFrame, total);
    // HandlePlayerFrame reads this layout back: the frame at 16, three 16-bit sizes at 20, 22 and
    // 24, the slot at 26, then the fragments, newest first. A fragment no longer held has size 0
    // and takes no room.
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
    // Counts even when there was no host to write to: the fragment stays in the history, where a
    // resend request can still fetch it.
    ++LastSent;
    GPlayerFrameHistory& own = Histories[local];
    own.SentIndex = std::min(own.SentIndex + 1, own.Count - 1);
}

// Tries to finish frame Assembling and returns true once it has been sent out. Blocks already
// built stay in Merged with HasMerged set, so a later call looks only at the slots still missing.
// The host's own slot counts as well, which keeps merging from running ahead of SendLocalFrame.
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
            // SentIndex must not pass frames a and a - 1, because both go out again with the next
            // merged frame.
            if (entry.Sent == 0 || entry.Frame == a || entry.Frame == a - 1)
                break;
            ++history.SentIndex;
        }
        const int32 found[3] = {FindEntry(slot, a), FindEntry(slot, a - 1), FindEntry(slot, a - 2)};
        // Holding the fragment is enough, whether or not the player is still here: frames that
        // arrived before a departure are merged as usual, and only the first missing one can end
        // the slot's part.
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
            // The player is still in the game, so its fragment is awaited. The loop goes on
            // instead of returning, so that the other slots' blocks get built and frames of
            // departed slots get gathered meanwhile.
            complete = false;
            continue;
        }
        // A block holds the sizes of frames a, a - 1 and a - 2 at 0, 2 and 4, the slot at 6, and
        // behind its head the bytes in the same order. HandleMergedFrame depends on this layout.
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
        // Only a - 2 is done with: merging frame 10 sends frame 8 for the last time, while 9 and
        // 10 are repeated with frame 11. Until marked, a remote player's entry cannot fall out of
        // the history unnoticed.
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
        // Each destination gets a message of its own, because its player's block is left out: with
        // slots 0, 1 and 2 playing, slot 1 receives the blocks of 0 and 2.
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

// Collects the fragments of frame n into Streams and reports whether each slot taking part has
// one. It can be asked repeatedly for the same n: filled streams stay and only the missing slots
// are searched. Asking for another n throws the collected streams away.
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
            // The fragment counts as applied once copied, even while other slots are missing. A
            // repeated call for the same n therefore relies on HasStream and no longer finds it in
            // the history.
            entry.Consumed = 1;
            HasStream[slot] = 1;
            break;
        }
        // ConsumedIndex moves only over an unbroken run of applied entries. A resent frame can lie
        // behind newer ones: with entries 10, 14, 11, applying 11 leaves the index on 10 until 14
        // is applied too.
        while (history.ConsumedIndex + 1 < history.Count && history.Entries[history.ConsumedIndex + 1].Consumed)
            ++history.ConsumedIndex;
        complete = complete && HasStream[slot];
    }
    WaitedFrame = complete ? n + 1 : n;
    Waiting = !complete;
    // Set only for a complete frame, so GetSlotFlags shows a departure together with the first
    // frame that goes without the player.
    if (complete)
        ViewFrame = n;
    return complete;
}

// The stream belongs to the frame last passed to IsFrameComplete; a call with another frame clears
// it. A slot out of range is pulled to the nearest valid one, so -1 yields the stream of slot 0.
GStream& GNetworkFrameExchange::GetPlayerFrameStream(int32 slot)
{
    return Streams[std::clamp(slot, 0, kSlotCount - 1)];
}

// Notes which of a message's three frames are already held and returns the oldest gap below them,
// or -1. With frames through 11 applied and 12 and 13 held, a message for 18 checks 12 to 15 and
// returns 14; 16 to 18 may come with the message itself. It must run before storing, because
// present decides what is stored.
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

// The slot passed in is the one asked, while the request carries the local slot, which the
// receiver compares with the sender. One frame is asked for at a time; a further gap comes up with
// a later message.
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

// Takes a client's message on the host: stores the fragments not yet held, asks for the oldest
// gap, then tries to merge, since this may be the fragment a frame was waiting for.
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
    // The sizes must add up to the datagram exactly, and the frame is checked against its upper
    // limit before it is cast to a signed number. kFrameReach bounds how far a player may run
    // ahead of its first frame not yet applied.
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
        // Size 0 means that no fragment was sent. The last test drops applied frames and also the
        // negative numbers at the start of a game: message 1 yields frame -1 for k = 2.
        if (sizes[k] == 0 || present[k] || frame - k < FirstOpenFrame(slot))
            continue;
        if (!SavePlayerFragment(slot, frame - k, fragments[k], sizes[k], false))
            return;
        GLogger::Message(FrameExchangeWire::kFrameLogLevel, "Received fragment %d from player %d", frame - k, slot);
    }
    // A message that exposes a gap does not renew LastActivity; the slot counts as active only
    // when nothing below its message is missing.
    if (request >= 0)
        SendResendRequest(slot, request);
    else
        LastActivity[slot] = Now();
    MergeAndBroadcastFrame();
}

// Takes the host's merged frame on a client, where the host is sender 0. It stores the other
// players' new fragments, learns from absent blocks who has left, and asks the host for the oldest
// frame still missing.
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
        // The block's head must lie within the message before its sizes and slot are read; the
        // full length is tested below, once the sizes are known.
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
    // Leftover bytes mean that block count and length disagree. Nothing has been stored yet, so
    // the message can simply be dropped.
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
        // One request serves all slots, because the host answers with the other players' blocks
        // for that frame; so the smallest gap of all is asked for.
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
    // Has to come before the search below, which takes the LeftFrom set here as its upper end.
    NoteAbsentSlots(frame, seen);
    // A slot without a block may still owe frames below this one (the
    // host that left sent them to some machines only): the oldest is asked
    // for, and the answer carries it or shows the slot took no part.
    for (int32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (seen[slot] || slot == Game.GetLocalSlot())
            continue;
        // Say message 20 has no block for a slot applied through 16, with 17 held. LeftFrom
        // becomes 20, so the search covers 17 to 19 and finds 18 missing. If the answer for 18
        // lacks the slot too, LeftFrom falls to 18 and the search ends there.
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

// Answers with the one frame asked for, without the two older ones. A client can give only its own
// frame, and only to the host. The host rebuilds a merged message from the histories, leaving out
// slots that had left by that frame, which tells the requester about the departure.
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
        // The sizes at 22 and 24 are not written here, so a new message must hold zeros there: the
        // receiver adds up all three.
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
        // This pass only checks and measures. The histories do not change before the second pass,
        // so FindEntry cannot fail there.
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
    // While another player's fragment is missing the requester is told to wait, and its
    // OnGameMessage takes that as activity of the host. If only the host's own fragment is
    // missing, no answer is sent.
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
    // The limit is tested before the frame is handed on as a signed number.
    if (!fromItsSlot || request.Frame > FrameExchangeWire::kLargestFrame)
    {
        GLogger::Message(FrameExchangeWire::kPeerLogLevel, "Resend request from host %d for slot %d refused", sender,
                         requester);
        return;
    }
    ResendFrame(int32(request.Frame), requester);
}

// The host tells the others directly; a client tells only the host, which passes the report on in
// HandleLoadProgress. The last argument is true here but false for frames, which have their own
// repeats and resend requests.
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
    // The listener gets copies of the names and live flags, not the view tied to a frame that
    // GetSlotFlags gives.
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
    // Remote players become loaded through this message, the local one through SetLocalMapLoaded.
    // Either can be the last to finish, so both call ArmGraceIfAllLoaded.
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

// Once each player in the game has loaded, every stamp in LastActivity is set kLoadGraceMs ahead
// of now, so no slot looks silent right after loading. Slots no longer in the game do not hold
// this up. A later message may replace the stamp with the current time.
void GNetworkFrameExchange::ArmGraceIfAllLoaded()
{
    for (int32 slot = 0; slot < kSlotCount; ++slot)
        if (InGame(slot) && !Loaded[slot])
            return;
    const uint32 until = Now() + kLoadGraceMs;
    for (uint32& activity : LastActivity)
        activity = until;
}

// Members are fixed before a message is handled, because the handlers rely on TakesPart. The types
// listed end here; others go down the chain.
void GNetworkFrameExchange::OnGameMessage(int16 type, const uint8* datagram, uint32 size)
{
    FixMembers();
    switch (type)
    {
    case GameMessage::PlayerFrame: return HandlePlayerFrame(datagram, size);
    case GameMessage::MergedFrame: return HandleMergedFrame(datagram, size);
    case GameMessage::ResendRequest: return HandleResendRequest(datagram, size);
    case GameMessage::HostWaits:
        // The message has no content to read: its arrival from the host is what counts, and it
        // renews the host's activity although no frame came.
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

// Downloads and uploads play no part in the frame exchange; this and the following callbacks only
// keep the chain going. Without a next extension no stream is offered.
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
        // A block waiting to be sent is dropped so that MergeOnce decides anew from the history.
        // LeftFrom is left alone here: frames that did arrive still count, and merging finds the
        // first one missing.
        HasMerged[slot] = 0;
        Merged[slot].clear();
        // NotifyBlame is called only when the player leaving was blamed, after its mark is
        // cleared, so it sees the new state.
        if (Blamed[slot])
        {
            Blamed[slot] = 0;
            NotifyBlame();
        }
    }
    if (Next != nullptr)
        Next->OnPlayerRemoved(slot);
}

// Changes no frame state: the histories and counters stay as they were when the host went.
void GNetworkFrameExchange::OnHostLeft()
{
    if (Next != nullptr)
        Next->OnHostLeft();
}
