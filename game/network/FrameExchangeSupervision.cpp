// The network frame exchange's watch over the players' frames: blame
// notices, resend requests after a timeout, the lateness check, the host's
// merging taken over after a migration, the frames of a departed player
// gathered from the survivors, and peers dropped for a broken history.

#include "game/network/NetworkFrameExchange.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/Logger.h"
#include "game/network/FrameExchangeWire.h"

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
