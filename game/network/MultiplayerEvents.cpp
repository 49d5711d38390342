// The multiplayer object's side of the transport's events: peers knocking
// and found, the game messages that arrive, and the file transfers'
// progress passed on.

#include <algorithm>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/MultiplayerGameInternal.h"

namespace MultiplayerGameDetail
{
constexpr uint32 kRefusedLinesPerSecond = 8;

// Counts up to the terminator, but at most the given number of characters; text[most] is not read.
int32 WideLength(const GWChar* text, int32 most)
{
    int32 n = 0;
    while (n < most && text[n] != 0)
        ++n;
    return n;
}
} // namespace MultiplayerGameDetail

// The host's answer to a machine that asks to join. The request holds the connection id it offers
// at byte 6, the request kind at byte 16 (0 join, 1 reconnection), the player's name from byte 20
// and the game version at byte 140. An accepted player gets a slot, then the welcome, the slots
// and the settings.
void GMultiplayerGame::OnClientConnecting(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& from)
{
    // During a host migration every knock is handled as a reconnection, and no new player is taken
    // in.
    if (Migrating)
        return AcceptReconnection(datagram, size, from);
    const int16 offered = int16(LoadU16(datagram + 6));
    // The order of the tests matters: the size is compared before bytes 16 and 140 are read. The
    // offered id must be from 1 to kHostCount - 1, because 0 is the host's own.
    if (!Host || size != kJoinRequestSize || LoadU32(datagram + 16) != 0 || !OpenSlot || datagram[140] != Version ||
        offered < 1 || offered >= GNetwork::kHostCount)
    {
        // A reconnection request belongs to a host migration; anything else is refused.
        if (!(size >= 20 && LoadU32(datagram + 16) == 1))
            Transport->RefuseConnection(from);
        // A reconnection request ends here without a refusal. Its kind is read only from 20 bytes
        // up, as the field at byte 16 ends there.
        return;
    }
    // Takes the lowest slot whose flags are all clear, so closed, computer and human slots are
    // passed over.
    int32 slot = -1;
    for (int32 i = 0; i < kSlotCount && slot < 0; ++i)
        if (Slots[i].Flags == 0)
            slot = i;
    if (slot < 0)
    {
        Transport->RefuseConnection(from);
        return;
    }
    // The connection must be accepted before the writes below, which address the player by the
    // offered id.
    Transport->AcceptConnection(offered, from);
    GMpSlotRecord& record = Slots[slot];
    GWChar name[60];
    // The last character (i = 59) is read from bytes 138 and 139, just before the version byte at
    // 140.
    for (int32 i = 0; i < 60; ++i)
        name[i] = GWChar(LoadU16(datagram + 20 + 2 * i));
    // The name comes from another machine and may lack a terminator, so one is forced.
    name[59] = 0;
    record.SetName(name);
    // Assigned rather than added, so the new player starts without the ready flag.
    record.Flags = GMpSlotRecord::FlagHuman;
    record.Ip = from.Ip;
    record.HostId = uint16(offered);
    record.Colour = NextFreeColor(slot, false);

    // The welcome goes out first because the client learns its LocalSlot from it. HandleAllSlots
    // and HandleSlotUpdate need that index to notice a change to the client's own flags.
    GWelcomeMessage welcome;
    welcome.HostSlot = HostSlot;
    welcome.ClientSlot = uint8(slot);
    MultiplayerGameDetail::CopyWideField(welcome.GameName, GameName, 60);
    std::vector<uint8> bytes = welcome.Write();
    Transport->Write(offered, bytes.data(), uint32(bytes.size()), true);
    SendSlots(-1);
    GGameSettingsMessage settings;
    settings.Settings = Settings;
    bytes = settings.Write();
    Transport->Write(offered, bytes.data(), uint32(bytes.size()), true);
    // The slot just filled may have been the last one, and OpenSlot decides on the next join
    // request.
    RefreshOpenSlotFlag();
    NotifySlots();
}

// Builds the announcement that OnServerFound reads on the other machines. The player's name takes
// bytes 16 to 135, the game's name 136 to 255 (60 characters of two bytes each), then come places,
// players, co-op and version at 256 to 259. Any change of layout must be made in both methods.
bool GMultiplayerGame::GetServerInfo(std::vector<uint8>& datagram)
{
    datagram = GameMessage::NewMessage(NetworkMessage::ServerAnnouncement, kAnnouncementSize);
    GWChar name[60];
    MultiplayerGameDetail::CopyWideField(name, PlayerName, 60);
    for (int32 i = 0; i < 60; ++i)
        StoreU16(datagram.data() + 16 + 2 * i, uint16(name[i]));
    // Without an accepting host the name field stays as NewMessage left it; receivers take an
    // empty game name as nothing open to join.
    if (Host && Transport && Transport->IsAccepting())
    {
        MultiplayerGameDetail::CopyWideField(name, GameName, 60);
        for (int32 i = 0; i < 60; ++i)
            StoreU16(datagram.data() + 136 + 2 * i, uint16(name[i]));
    }
    uint8 places = 0, players = 0;
    for (const GMpSlotRecord& slot : Slots)
    {
        if ((slot.Flags & (GMpSlotRecord::FlagClosed | GMpSlotRecord::FlagComputer)) != 0)
            continue;
        ++places;
        if ((slot.Flags & GMpSlotRecord::FlagHuman) != 0)
            ++players;
    }
    datagram[256] = places;
    datagram[257] = players;
    datagram[258] = Coop ? 1 : 0;
    datagram[259] = Version;
    return true;
}

void GMultiplayerGame::OnConnectionRefused()
{
    // True tells the listener that the host said no, as opposed to a lost connection.
    if (SettingsListener != nullptr)
        SettingsListener->OnConnectionLost(true);
}

void GMultiplayerGame::OnServerFound(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& from)
{
    // The exact size is required before any field is read; the last one lies at byte 259.
    if (Mode != ModeLan || size != kAnnouncementSize)
        return;
    GWChar player[60], game[60];
    for (int32 i = 0; i < 60; ++i)
    {
        player[i] = GWChar(LoadU16(datagram + 16 + 2 * i));
        game[i] = GWChar(LoadU16(datagram + 136 + 2 * i));
    }
    // Both names come from the network, so the terminators are forced before the arrays are used
    // as strings.
    player[59] = game[59] = 0;
    const std::string address = Transport ? Transport->FormatAddress(from) : NetworkDoor::FormatIpv4(from.Ip);
    // The address text is the key: a repeated announcement refreshes its entry instead of adding
    // another.
    auto found = std::find_if(Servers.begin(), Servers.end(),
                              [&](const GMServerInfo& s) { return std::strcmp(s.Address.CStr(), address.c_str()) == 0; });
    if (found == Servers.end())
    {
        Servers.emplace_back();
        // Growing the vector may move its elements, so the iterator is taken afresh.
        found = Servers.end() - 1;
        found->Address = address.c_str();
        found->PlayerName = GBaseString<GWChar>(player);
    }
    found->GameName = GBaseString<GWChar>(game);
    found->Places = datagram[256];
    found->Players = datagram[257];
    found->Coop = datagram[258];
    found->Version = datagram[259];
    found->LastHeard = System.GetTimeMs();
    // Sorting comes after the last write through found, because afterwards that position may hold
    // another entry. Names compare by character code, so "B" (0x42) comes before "a" (0x61). The
    // stable sort keeps games of equal name in their order, so the displayed list does not jump
    // about.
    std::stable_sort(Servers.begin(), Servers.end(), [](const GMServerInfo& a, const GMServerInfo& b) {
        const GWChar* x = a.GameName.CStr();
        const GWChar* y = b.GameName.CStr();
        const int32 nx = MultiplayerGameDetail::WideLength(x, 60), ny = MultiplayerGameDetail::WideLength(y, 60);
        return std::lexicographical_compare(x, x + nx, y, y + ny);
    });
    if (LobbyListener != nullptr)
        LobbyListener->OnGamesChanged(Servers);
}

// Limits the log so that a peer sending bad messages cannot flood it.
void GMultiplayerGame::LogRefused(const char* what, int32 type, int32 sender)
{
    const uint32 now = System.GetTimeMs();
    // The unsigned difference stays right when the millisecond clock wraps: with the window opened
    // at 0xFFFFFFF0 and now at 5, it is 21, still inside the same window.
    if (int32(now - RefusedLogWindow) > 1000)
    {
        RefusedLogWindow = now;
        RefusedLogCount = 0;
    }
    if (++RefusedLogCount <= MultiplayerGameDetail::kRefusedLinesPerSecond)
        GLogger::Message(0, "Multiplayer: message %d from host %d refused: %s", type, sender, what);
}

// Every game message passes through here. Header, type and size are checked first, then each case
// checks that the sender may send it: clients obey only the host, and the host lets a client speak
// only for its own slot. A refused message is logged and changes nothing.
void GMultiplayerGame::OnMessageArrived(const uint8* datagram, uint32 size)
{
    // A shorter datagram does not hold the header that is read next.
    if (size < GameMessage::kHeaderSize)
        return;
    const GNetworkPacketHeader header = GNetworkPacketHeader::Read(datagram);
    const int16 type = header.Type;
    const int16 sender = header.Sender;
    // Types outside the known range are dropped without a log line.
    if (type == GameMessage::Unused || type > GameMessage::Last || type < 0)
        return;
    if (!GameMessage::HasValidSize(type, datagram, size))
    {
        LogRefused("size does not fit its layout", type, sender);
        return;
    }
    // The host has connection id 0. On the host itself this is false, so host-only messages are
    // refused there.
    const bool fromHost = !Host && sender == 0;
    // Looked up from the connection rather than from the message, so that a client cannot name
    // another player's slot.
    const int32 senderSlot = Host ? SlotOfHost(sender) : -1;
    switch (type)
    {
    case GameMessage::Welcome:
    {
        GWelcomeMessage welcome;
        if (!fromHost || !GWelcomeMessage::Read(datagram, size, welcome))
            return LogRefused("not a host's welcome", type, sender);
        HostSlot = welcome.HostSlot;
        LocalSlot = welcome.ClientSlot;
        GameName = GBaseString<GWChar>(welcome.GameName);
        // Joining a game changes what the lobby should show for this player.
        SetLobbyStatus();
        return;
    }
    case GameMessage::SlotUpdate: return HandleSlotUpdate(sender, datagram, size);
    case GameMessage::AllSlots: return HandleAllSlots(sender, datagram, size);
    case GameMessage::ColourRequest:
    {
        GColourRequestMessage request;
        if (!Host || !GColourRequestMessage::Read(datagram, size, request) || request.SlotIndex != senderSlot)
            return LogRefused("not the sender's slot", type, sender);
        CycleSlotColor(request.SlotIndex, request.Backwards != 0);
        return;
    }
    case GameMessage::HeroPoolAction:
    {
        GHeroPoolActionMessage action;
        if (!fromHost || !GHeroPoolActionMessage::Read(datagram, size, action))
            return LogRefused("not from the host", type, sender);
        HeroPoolAction(action.SlotIndex, int32(action.Action), int32(action.A), int32(action.B));
        return;
    }
    case GameMessage::ScreenState:
    {
        GScreenStateMessage state;
        if (!Host || !GScreenStateMessage::Read(datagram, size, state) || state.SlotIndex != senderSlot)
            return LogRefused("not the sender's slot", type, sender);
        ReportScreenState(state.SlotIndex, int32(state.State));
        return;
    }
    case GameMessage::GameSettings:
    {
        GGameSettingsMessage settings;
        if (!fromHost || !GGameSettingsMessage::Read(datagram, size, settings))
            return LogRefused("not from the host", type, sender);
        // The block is stored before the view is refreshed and the listener called, so both see
        // the new settings.
        Settings = settings.Settings;
        RefreshSettingsView();
        if (SettingsListener != nullptr)
            SettingsListener->OnGameSettingsChanged(Settings);
        return;
    }
    case GameMessage::Logout: return HandleLogout(sender);
    case GameMessage::GameStart:
        if (!fromHost)
            return LogRefused("not from the host", type, sender);
        return HandleGameStart();
    case GameMessage::Kick:
        // The range test also guards the index into Slots below, since a machine without a slot
        // has nothing to flag.
        if (!fromHost || LocalSlot >= kSlotCount)
            return LogRefused("not from the host", type, sender);
        Slots[LocalSlot].Flags |= GMpSlotRecord::FlagKicked;
        // The settings form gets the kick if there is one; otherwise the raw message goes to the
        // extension.
        if (SettingsListener != nullptr)
            SettingsListener->OnSlotsChanged(Slots);
        else if (Extension != nullptr)
            Extension->OnGameMessage(type, datagram, size);
        return;
    case GameMessage::Chat:
        // A sender of -1 is a local-network broadcast (the transport lets
        // chat through from anybody on the local network).
        GameChat->ReceiveChat(sender < 0 ? GChat::kBroadcastSender : uint16(sender), datagram + GameMessage::kHeaderSize,
                              size - GameMessage::kHeaderSize);
        return;
    case GameMessage::FileRequest:
    case GameMessage::StopTransfer:
    case GameMessage::TransferComplete: return Transfers->OnMessage(type, sender, datagram, size);
    case GameMessage::PromotionAction:
    {
        GPromotionActionMessage action;
        if (!fromHost || !GPromotionActionMessage::Read(datagram, size, action))
            return LogRefused("not from the host", type, sender);
        PromotionAction(action.SlotIndex, int32(action.Action), int32(action.A), int32(action.B), int32(action.C));
        return;
    }
    default:
        // Transfers, chat, frames, load progress, blame and resends.
        if (Extension != nullptr)
            Extension->OnGameMessage(type, datagram, size);
        return;
    }
}

// Works in both directions: on the host it takes a client's wish for its own slot, on a client it
// takes the host's record as final.
void GMultiplayerGame::HandleSlotUpdate(int16 sender, const uint8* datagram, uint32 size)
{
    GSlotUpdateMessage update;
    if (!GSlotUpdateMessage::Read(datagram, size, update))
        return LogRefused("bad slot update", GameMessage::SlotUpdate, sender);
    if (Host)
    {
        // A client changes its own slot only, and only what a player may choose.
        if (update.SlotIndex != SlotOfHost(sender))
            return LogRefused("not the sender's slot", GameMessage::SlotUpdate, sender);
        GMpSlotRecord& record = Slots[update.SlotIndex];
        record.Side = update.Slot.Side;
        record.Team = update.Slot.Team;
        record.Army = update.Slot.Army;
        // Only the ready bit is taken from the client; the others stay as the host has them. If
        // the record says human and the client sends ready and closed, the result is human and
        // ready.
        record.Flags = uint8((record.Flags & ~GMpSlotRecord::FlagReady) | (update.Slot.Flags & GMpSlotRecord::FlagReady));
        // What goes out is the merged record, not the client's bytes.
        SendSlots(update.SlotIndex);
        NotifySlots();
        return;
    }
    if (sender != 0)
        return LogRefused("not from the host", GameMessage::SlotUpdate, sender);
    // Both answers are worked out before the record is overwritten, as the old flags are gone
    // afterwards.
    const bool local = update.SlotIndex == LocalSlot;
    const bool changed = local && Slots[update.SlotIndex].Flags != update.Slot.Flags;
    Slots[update.SlotIndex] = update.Slot;
    if (SettingsListener != nullptr)
    {
        if (changed)
            SettingsListener->OnStateChanged();
        SettingsListener->OnSlotsChanged(Slots);
    }
}

void GMultiplayerGame::HandleAllSlots(int16 sender, const uint8* datagram, uint32 size)
{
    GAllSlotsMessage all;
    if (Host || sender != 0 || !GAllSlotsMessage::Read(datagram, size, all))
        return LogRefused("not from the host", GameMessage::AllSlots, sender);
    // The comparison needs the old flags, so it comes before the copy; the range test guards both
    // index uses.
    const bool changed = LocalSlot < kSlotCount && Slots[LocalSlot].Flags != all.Slots[LocalSlot].Flags;
    std::copy(std::begin(all.Slots), std::end(all.Slots), Slots);
    // OpenSlot is derived from the table and must follow every replacement of it.
    RefreshOpenSlotFlag();
    if (SettingsListener != nullptr)
    {
        if (changed)
            SettingsListener->OnStateChanged();
        SettingsListener->OnSlotsChanged(Slots);
    }
}

void GMultiplayerGame::HandleLogout(int16 sender)
{
    // Finds the slot by connection id and leaves out the local one, so a logout cannot remove this
    // machine's own player.
    int32 slot = -1;
    for (int32 i = 0; i < kSlotCount && slot < 0; ++i)
        if (Slots[i].HostId == uint16(sender) && i != LocalSlot)
            slot = i;
    if (slot < 0)
        return;
    // Decided before RemovePlayer runs, so nothing it does to the slots can change the answer.
    const bool hostLeft = slot == HostSlot;
    RemovePlayer(slot, true);
    // The extension hears of the loss before a migration begins. In a game not yet started no new
    // host is sought.
    if (hostLeft && Extension != nullptr)
        Extension->OnHostLeft();
    // A running game goes on under the next host.
    if (hostLeft && Started)
        MigrateHost();
}

void GMultiplayerGame::OnUploadProgress(int32 host, int32 upload, uint32 bytes, uint32 fileSize)
{
    // Transfers goes first so that its records are up to date when the extension hears of the
    // event; the other progress and completion callbacks below keep the same order.
    Transfers->OnUploadProgress(host, upload, bytes, fileSize);
    if (Extension != nullptr)
        Extension->OnUploadProgress(host, upload, bytes, fileSize);
}

void GMultiplayerGame::OnUploadDone(int32 host, int32 upload)
{
    Transfers->OnUploadDone(host, upload);
    if (Extension != nullptr)
        Extension->OnUploadDone(host, upload);
}

// The name comes with its length, so it must not be taken as terminated. Ownership of the returned
// stream passes to the caller, and the extension is not told of the start.
std::unique_ptr<GStream> GMultiplayerGame::OnDownloadStart(int32 host, const char* name, uint32 nameLength)
{
    // Only a transfer this machine asked for is taken.
    return Transfers->OnDownloadStart(host, name, nameLength);
}

void GMultiplayerGame::OnDownloadProgress(int32 host, uint32 received, uint32 fileSize)
{
    Transfers->OnDownloadProgress(host, received, fileSize);
    if (Extension != nullptr)
        Extension->OnDownloadProgress(host, received, fileSize);
}

void GMultiplayerGame::OnDownloadAborted(int32 host)
{
    Transfers->OnDownloadAborted(host);
    if (Extension != nullptr)
        Extension->OnDownloadAborted(host);
}

void GMultiplayerGame::OnDownloadDone(int32 host)
{
    Transfers->OnDownloadDone(host);
    if (Extension != nullptr)
        Extension->OnDownloadDone(host);
}
