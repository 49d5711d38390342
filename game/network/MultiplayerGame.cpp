/*
 * Runs one multiplayer session: it keeps the slots, the settings and the host and local slot
 * indices, and turns local requests into messages on the transport. Reset must come first, as it
 * builds the transport that CreateServer and JoinServer need. After that Refresh is the per-frame
 * pump for the server list, lobby, transport, transfers and time-outs. On the host, slot edits
 * change Slots first, then go out through SendSlots, and many also reach the settings form through
 * NotifySlots. Most methods branch on Host: the host applies and broadcasts, a client sends to the
 * host. Leaving goes through Disconnect, which only says goodbye, and CloseSession, which resets
 * the state.
 */
#include "game/network/MultiplayerGame.h"

#include <algorithm>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "core/startup/CoreProperties.h"
#include "game/network/MultiplayerGameInternal.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/PresentationRandom.h"

namespace MultiplayerGameDetail
{
// A fresh block: all zero but the rules, at their defaults, with the first
// game type's own rules switched on.
GMultiplayerSettingsBlock FreshSettings()
{
    GMultiplayerSettingsBlock block;
    const GGameVariables& variables = GetGameVariables();
    // Each rule gets its two default parameters but starts with Enabled at 0; only those named by
    // game type 0 are switched on below.
    for (uint32 i = 0; i < GMultiplayerSettingsBlock::kMutatorCount; ++i)
        block.SetMutator(i, {0, variables.MutatorDefaults[i].Param1, variables.MutatorDefaults[i].Param2});
    const GGameTypeDefault& type = variables.GameTypeDefaults[0];
    for (int32 i = 0; i < type.Mutators.GetCount(); ++i)
    {
        const uint32 index = uint32(type.Mutators[i]);
        // The rule is read back, changed and stored again so that the parameters set above survive
        // the switching on.
        GMultiplayerSettingsBlock::GMutator mutator = block.GetMutator(index);
        mutator.Enabled = 1;
        block.SetMutator(index, mutator);
    }
    return block;
}
} // namespace MultiplayerGameDetail

// Builds the helpers but no transport: until Reset has run, CreateServer returns false, and
// JoinServer, Disconnect and Refresh do nothing. The object also registers itself as the running
// game, which the destructor undoes.
GMultiplayerGame::GMultiplayerGame(const GWChar* playerName, int32 mode, int32 version, GNetworkSystem& system,
                                   uint16 port)
    : Mode(mode), Version(uint8(version)), System(system), Port(port)
{
    if (Port == 0)
    {
        const int configured = GCoreProperties::Get().NetworkPort;
        // The range is checked before the cast because uint16 would wrap: 65537 would otherwise
        // quietly become port 1. Zero, negative and too large values use the default port.
        Port = configured > 0 && configured <= 65535 ? uint16(configured) : GNetwork::kDefaultPort;
    }
    // The name goes through a buffer of 60 units, the size of the name field in the join request,
    // so the stored name fits that message. A null name becomes an empty one.
    GWChar name[60];
    MultiplayerGameDetail::CopyWideField(name, GBaseString<GWChar>(playerName != nullptr ? playerName : u""), 60);
    PlayerName = GBaseString<GWChar>(name);
    Transfers = std::make_unique<GFileTransfer>(*this, GetFileSystem().GetHomePath());
    GameChat = std::make_unique<GChat>(*this);
    Lobby = std::make_unique<GLobbyClient>(*this);
    SetRunningMultiplayer(this);
}

// The order matters: the logout needs the transport, so the transport is dropped only after
// Disconnect, the end of the transfers and the leaving of the lobby. The helpers hold a reference
// to this object and are still alive during these calls.
GMultiplayerGame::~GMultiplayerGame()
{
    // Ending transfers and leaving the lobby tell nobody: the forms may be gone.
    SettingsListener = nullptr;
    LobbyListener = nullptr;
    ChatListener = nullptr;
    if (Transport && Transport->IsOnline())
        Disconnect();
    Transfers->AbortTransfers();
    if (Mode == ModeInternet)
        LeaveLobby();
    Transport.reset();
    // Another game object may have registered itself since; its registration must stay.
    if (GetRunningMultiplayer() == this)
        SetRunningMultiplayer(nullptr);
}

// Returns to a state with no session and a new transport. The listeners, the extension, the player
// name and the server list are kept. It may be called from inside the transport's own refresh,
// which is why the old transport is not always destroyed at once.
void GMultiplayerGame::Reset()
{
    Host = false;
    Coop = false;
    Started = false;
    Migrating = false;
    MigrationFailed = false;
    HostingAloneTried = false;
    // 255 stands for no slot. It fails every test against kSlotCount, so sends and flag queries do
    // nothing until a slot is assigned.
    HostSlot = 255;
    LocalSlot = 255;
    GameName = GBaseString<GWChar>();
    Settings = MultiplayerGameDetail::FreshSettings();
    RefreshSettingsView();
    for (int32 i = 0; i < kSlotCount; ++i)
    {
        Slots[i] = GMpSlotRecord();
        Slots[i].HostId = GMpSlotRecord::kNoHost;
        // Giving each slot its own index as colour means that no two slots start with the same
        // one.
        Slots[i].Colour = uint8(i);
        if (Mode == ModeSkirmish && i > 0)
            Slots[i].Flags = GMpSlotRecord::FlagClosed;
    }
    RefreshOpenSlotFlag();
    PartnerScreen = 0;
    if (Transport)
    {
        Transport->Shutdown();
        // A callback of the transport's own refresh may get here (a host
        // migration builds a new transport): the old one lives until its
        // refresh has returned.
        if (InTransportRefresh)
            RetiredTransport = std::move(Transport);
    }
    // Outside a refresh, this assignment also destroys the transport shut down above.
    Transport = std::make_unique<GNetwork>(Port, *this, Mode, System);
    if (Mode == ModeInternet && !Lobby->IsConnected())
    {
        Lobby->SetServerFromSettings();
        ListsChanged = true;
    }
}

// SettingsView is a copy, not a live view, so this must follow every change to the map name, save
// name or campaign flag in Settings.
void GMultiplayerGame::RefreshSettingsView()
{
    SettingsView.MapName = Settings.GetMapName().c_str();
    SettingsView.SaveName = Settings.GetCoopName().c_str();
    SettingsView.NewCampaign = Settings.GetNewCampaign();
}

// Makes this machine the host in slot 0. It relies on Reset having cleared the slots, since it
// writes only those that differ from the fresh state. On failure it returns before any state has
// changed.
bool GMultiplayerGame::CreateServer(const GWChar* gameName, bool coop)
{
    if (!Transport || Transport->CreateServer() != 0)
    {
        // The player hears of it through the false result.
        GLogger::Warning("Could not create server");
        return false;
    }
    GameName = GBaseString<GWChar>(gameName != nullptr ? gameName : u"");
    Host = true;
    Coop = coop;
    HostSlot = 0;
    LocalSlot = 0;
    GMpSlotRecord& own = Slots[0];
    own.SetName(PlayerName.CStr());
    own.Flags = GMpSlotRecord::FlagHuman;
    own.HostId = uint16(Transport->GetOwnHostId());
    if (Mode == ModeSkirmish)
    {
        Slots[1].Flags = GMpSlotRecord::FlagComputer;
        // The search starts one past the slot's present colour. After Reset slot 1 has colour 1
        // and the host has 0, so the computer player gets 2.
        Slots[1].Colour = NextFreeColor(1, false);
    }
    // Slots 1 to 6 are closed so that only slot 7 is left for the partner. HeroPoolAction and
    // PromotionAction count on this when they send to slot 7.
    if (Coop)
        for (int32 i = 1; i <= 6; ++i)
            Slots[i].Flags = GMpSlotRecord::FlagClosed;
    if (SettingsListener != nullptr)
    {
        SettingsListener->OnStateChanged();
        SettingsListener->OnSlotsChanged(Slots);
    }
    RefreshOpenSlotFlag();
    SetLobbyStatus();
    AnnounceLobbyGame();
    return true;
}

// Sends the join request and returns without waiting for an answer; the outcome arrives later
// through the transport's callbacks. A null or empty address does nothing.
void GMultiplayerGame::JoinServer(const char* address)
{
    if (address == nullptr || address[0] == '\0' || !Transport)
        return;
    std::vector<uint8> request = GameMessage::NewMessage(NetworkMessage::Knock, kJoinRequestSize);
    StoreU32(request.data() + 16, 0);
    GWChar name[60];
    MultiplayerGameDetail::CopyWideField(name, PlayerName, 60);
    // The name is stored unit by unit in a fixed byte order. Its 60 units of 2 bytes fill bytes 20
    // to 139, which puts the version at 140 inside the 144-byte request.
    for (int32 i = 0; i < 60; ++i)
        StoreU16(request.data() + 20 + 2 * i, uint16(name[i]));
    request[140] = Version;
    KnockStart = System.GetTimeMs();
    if (Transport->Connect(request.data(), kJoinRequestSize, address) != 0)
        GLogger::Message(0, "Multiplayer: could not reach %s", address);
}

// Tells the other side that this machine is leaving, but closes no connection and clears no slot.
// The logout is sent without guarantee; Reset or ReleaseSlots does the clearing.
void GMultiplayerGame::Disconnect()
{
    if (!Transport)
        return;
    std::vector<uint8> logout = GameMessage::NewMessage(GameMessage::Logout, 16);
    if (Host)
    {
        FinishLobbyGame();
        // New players are shut out before the goodbye goes round, so nobody joins a game whose
        // host is leaving.
        Transport->SetAccepting(false);
        SendToOthers(logout.data(), 16, false);
        GLogger::Message(0, "Host logged out");
    }
    else
    {
        if (HostSlot < kSlotCount && LocalSlot < kSlotCount && Slots[HostSlot].HostId < GNetwork::kHostCount)
            Transport->Write(int16(Slots[HostSlot].HostId), logout.data(), 16, false);
        GLogger::Message(0, "Client logged out");
    }
}

// Empties the slots and forgets the host and local slot, but leaves the transport, the settings
// and the Host and Started flags alone. Reset is the fuller form.
void GMultiplayerGame::ReleaseSlots()
{
    for (int32 i = 0; i < kSlotCount; ++i)
    {
        Slots[i] = GMpSlotRecord();
        Slots[i].Colour = uint8(i);
    }
    HostSlot = 255;
    LocalSlot = 255;
    RefreshOpenSlotFlag();
}

// The lobby game is finished and the transfers are aborted before Reset, because Reset clears Host
// and the game name and replaces the transport. The lobby status is set last, from the cleared
// state.
void GMultiplayerGame::CloseSession()
{
    FinishLobbyGame();
    Transfers->AbortTransfers();
    Reset();
    SetLobbyStatus();
}

// The per-frame pump. Any callback of the transport may change slots or even replace the
// transport, so Transport is tested again after its refresh.
void GMultiplayerGame::Refresh()
{
    if (!Transport)
        return;
    const uint32 now = System.GetTimeMs();
    bool dropped = false;
    if (Mode != ModeInternet)
    {
        const size_t before = Servers.size();
        // The signed difference survives the wrap of the 32-bit millisecond clock: heard at
        // 0xFFFFFF00 and now at 0x00000100 gives 512 ms, so the server stays. An entry goes once
        // its age passes 3000 ms.
        Servers.erase(std::remove_if(Servers.begin(), Servers.end(),
                                     [now](const GMServerInfo& s) { return int32(now - s.LastHeard) > int32(kServerForgetMs); }),
                      Servers.end());
        dropped = Servers.size() != before;
    }
    if (Mode == ModeInternet)
        RefreshLobby();
    InTransportRefresh = true;
    // The raw pointer keeps the call on the object it began with. If a callback runs Reset,
    // Transport is replaced and the old one moves to RetiredTransport, which may be freed only
    // after the refresh has returned.
    GNetwork* transport = Transport.get();
    transport->Refresh();
    InTransportRefresh = false;
    RetiredTransport.reset();
    Transfers->Refresh();
    if (Transport && (Transport->IsOnline() || Transport->IsConnecting()))
        VerifyConnections();
    if (Transport && Transport->IsOnline() && !Transport->IsConnecting() && SettingsListener != nullptr &&
        (GetLocalSlotFlags() & GMpSlotRecord::FlagHuman) != 0)
        SettingsListener->OnTransferState();
    if (dropped && LobbyListener != nullptr)
        LobbyListener->OnGamesChanged(Servers);
}

// Without a local slot the result is 0, so tests for human, ready or in game all fail.
uint8 GMultiplayerGame::GetLocalSlotFlags() const
{
    return LocalSlot < kSlotCount ? Slots[LocalSlot].Flags : 0;
}

uint16 GMultiplayerGame::GetSlotHostId(int32 slot) const
{
    return slot >= 0 && slot < kSlotCount ? Slots[slot].HostId : kNoHost;
}

// The host may change any valid slot, a client only its own. A client without a slot has LocalSlot
// 255, which no valid index equals.
bool GMultiplayerGame::MaySetSlot(int32 slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return false;
    return Host || slot == LocalSlot;
}

// The host id alone is not enough: the slot must also be flagged human. Gives -1 for an unknown or
// out-of-range host.
int32 GMultiplayerGame::SlotOfHost(int32 host) const
{
    if (host < 0 || host >= GNetwork::kHostCount)
        return -1;
    for (int32 i = 0; i < kSlotCount; ++i)
        if (Slots[i].HostId == uint16(host) && (Slots[i].Flags & GMpSlotRecord::FlagHuman) != 0)
            return i;
    return -1;
}

void GMultiplayerGame::NotifySlots()
{
    if (SettingsListener != nullptr)
        SettingsListener->OnSlotsChanged(Slots);
}

// Shared by the side, team and army setters, with the member pointer naming the field. The value
// is stored before the send because SendSlots takes the whole record out of Slots, on a client
// too.
void GMultiplayerGame::SetSlotByte(int32 slot, uint8 GMultiplayerSlotRecord::*field, uint8 value)
{
    if (!MaySetSlot(slot))
        return;
    Slots[slot].*field = value;
    SendSlots(slot);
}

void GMultiplayerGame::SetSlotSide(int32 slot, uint8 value)
{
    SetSlotByte(slot, &GMpSlotRecord::Side, value);
}

void GMultiplayerGame::SetSlotTeam(int32 slot, uint8 value)
{
    SetSlotByte(slot, &GMpSlotRecord::Team, value);
}

void GMultiplayerGame::SetSlotArmy(int32 slot, uint8 value)
{
    SetSlotByte(slot, &GMpSlotRecord::Army, value);
}

// Does nothing when the host's slot or its connection is unknown, so callers need no check of
// their own but get no sign that the message was dropped.
void GMultiplayerGame::SendToHost(std::vector<uint8>& message, bool guaranteed)
{
    if (Transport && HostSlot < kSlotCount && Slots[HostSlot].HostId < GNetwork::kHostCount)
        Transport->Write(int16(Slots[HostSlot].HostId), message.data(), uint32(message.size()), guaranteed);
}

void GMultiplayerGame::SendToSlot(int32 slot, std::vector<uint8>& message, bool guaranteed)
{
    if (Transport && slot >= 0 && slot < kSlotCount && Slots[slot].HostId < GNetwork::kHostCount)
        Transport->Write(int16(Slots[slot].HostId), message.data(), uint32(message.size()), guaranteed);
}

void GMultiplayerGame::SendToOthers(uint8* message, uint32 size, bool guaranteed, int32 excludedHost, bool resend)
{
    if (!Transport)
        return;
    for (int32 i = 0; i < kSlotCount; ++i)
    {
        const GMpSlotRecord& slot = Slots[i];
        // Computer, open and closed slots have no machine behind them, and an id of kHostCount or
        // more means no connection. An excludedHost of -1 matches no slot.
        if (i == LocalSlot || (slot.Flags & GMpSlotRecord::FlagHuman) == 0 || slot.HostId >= GNetwork::kHostCount ||
            int32(slot.HostId) == excludedHost)
            continue;
        Transport->Write(int16(slot.HostId), message, size, guaranteed, resend);
    }
}

// A client sends its own slot whatever index it is given. The host sends one slot for a valid
// index and all of them for any other, which is why callers pass -1, and then refreshes the
// lobby's entry.
void GMultiplayerGame::SendSlots(int32 slot)
{
    if (!Host)
    {
        if (LocalSlot >= kSlotCount)
            return;
        GSlotUpdateMessage update;
        update.Slot = Slots[LocalSlot];
        update.SlotIndex = LocalSlot;
        std::vector<uint8> bytes = update.Write();
        SendToHost(bytes, true);
        return;
    }
    if (slot >= 0 && slot < kSlotCount)
    {
        GSlotUpdateMessage update;
        update.Slot = Slots[slot];
        update.SlotIndex = uint8(slot);
        std::vector<uint8> bytes = update.Write();
        SendToOthers(bytes.data(), uint32(bytes.size()), true);
    }
    else
    {
        GAllSlotsMessage all;
        std::copy(std::begin(Slots), std::end(Slots), all.Slots);
        std::vector<uint8> bytes = all.Write();
        SendToOthers(bytes.data(), uint32(bytes.size()), true);
    }
    UpdateLobbyGame();
}

void GMultiplayerGame::SetReady(bool ready)
{
    if (LocalSlot >= kSlotCount)
        return;
    GMpSlotRecord& own = Slots[LocalSlot];
    const uint8 before = own.Flags;
    own.Flags = ready ? uint8(own.Flags | GMpSlotRecord::FlagReady) : uint8(own.Flags & ~GMpSlotRecord::FlagReady);
    if (Host)
    {
        if (!ready)
        {
            // When the host withdraws, everyone's ready flag falls, so the players must confirm
            // again. All slots have changed, hence the full update.
            for (GMpSlotRecord& slot : Slots)
                slot.Flags &= uint8(~GMpSlotRecord::FlagReady);
            SendSlots(-1);
        }
        else
            SendSlots(LocalSlot);
        NotifySlots();
        return;
    }
    // The client's change shows when the host's echo comes back.
    SendSlots(LocalSlot);
    // The flag was changed only so that SendSlots would pack it into the message; the old value
    // goes back until the host answers.
    own.Flags = before;
}

// Steps through the colours in a circle and returns the first that no other human or computer slot
// holds. Colours of open and closed slots count as free. An invalid slot gives 0.
uint8 GMultiplayerGame::NextFreeColor(int32 slot, bool backwards) const
{
    if (slot < 0 || slot >= kSlotCount)
        return 0;
    const int32 own = Slots[slot].Colour % kColourCount;
    int32 colour = own;
    for (;;)
    {
        // Going backwards adds 11 instead of subtracting 1, so the value never turns negative: 0
        // becomes 11, and forwards 11 becomes 0.
        colour = (colour + (backwards ? kColourCount - 1 : 1)) % kColourCount;
        // A full circle ends the search with the slot's own colour, so the loop cannot run
        // forever.
        if (colour == own)
            return uint8(own);
        bool taken = false;
        for (int32 i = 0; i < kSlotCount && !taken; ++i)
            taken = i != slot && (Slots[i].Flags & (GMpSlotRecord::FlagHuman | GMpSlotRecord::FlagComputer)) != 0 && Slots[i].Colour == colour;
        if (!taken)
            return uint8(colour);
    }
}

// The host picks the colour at once. A client ignores the slot argument and asks for its own slot,
// since the choice depends on the colours the host has on record.
void GMultiplayerGame::CycleSlotColor(int32 slot, bool backwards)
{
    if (Host)
    {
        if (slot < 0 || slot >= kSlotCount)
            return;
        Slots[slot].Colour = NextFreeColor(slot, backwards);
        SendSlots(slot);
        NotifySlots();
        return;
    }
    if (LocalSlot >= kSlotCount)
        return;
    GColourRequestMessage request;
    request.SlotIndex = LocalSlot;
    request.Backwards = backwards ? 1 : 0;
    std::vector<uint8> bytes = request.Write();
    SendToHost(bytes, true);
}

// A slot without a human takes the new type directly. A slot with one changes only when the host
// removes another player; a human's own slot keeps its type.
void GMultiplayerGame::SetSlotType(int32 slot, int32 type)
{
    if (!MaySetSlot(slot))
        return;
    GMpSlotRecord& record = Slots[slot];
    if ((record.Flags & GMpSlotRecord::FlagHuman) == 0)
    {
        if (type == SlotClosed)
            record.Flags = GMpSlotRecord::FlagClosed;
        else if (type == SlotComputer)
        {
            record.Flags = GMpSlotRecord::FlagComputer;
            // The random value is scaled to a starting colour: 8192 gives 3 and 32767 gives 11.
            // NextFreeColor then moves on to a colour that is not taken.
            record.Colour = uint8(PresentationRandom15() * 6 / 16384);
            record.Colour = NextFreeColor(slot, false);
        }
        else
            record.Flags = 0; // open, whatever other number came
        RefreshOpenSlotFlag();
    }
    else if (Host && slot != LocalSlot)
    {
        // Only the host removes a player, and never itself.
        if (type == SlotOpen)
            return;
        // Closed kicks and reopens, computer kicks and closes.
        KickPlayer(slot, type == SlotClosed);
    }
    SendSlots(slot);
    NotifySlots();
}

void GMultiplayerGame::RefreshOpenSlotFlag()
{
    // Only a record with no flag at all is open, as a closed slot carries a flag of its own.
    // OpenSlot is a stored result, so code that opens, fills or closes a slot must call this
    // again.
    OpenSlot = std::any_of(std::begin(Slots), std::end(Slots), [](const GMpSlotRecord& s) { return s.Flags == 0; });
}

void GMultiplayerGame::KickPlayer(int32 slot, bool reopen)
{
    if (!Host || slot < 0 || slot >= kSlotCount || slot == LocalSlot || (Slots[slot].Flags & GMpSlotRecord::FlagHuman) == 0)
        return;
    std::vector<uint8> kick = GameMessage::NewMessage(GameMessage::Kick, 16);
    // The kick must go out before RemovePlayer, which closes the connection and clears the host id
    // that SendToSlot needs.
    SendToSlot(slot, kick, true);
    RemovePlayer(slot, reopen);
}

// Works on the host and on clients, but only the host passes the result on. Before the game the
// slot is emptied and reopened or closed; during the game it is closed whatever reopen says.
void GMultiplayerGame::RemovePlayer(int32 slot, bool reopen)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    GMpSlotRecord& record = Slots[slot];
    // The machine's own id is left out, because there is no connection to itself to close.
    if (Transport && record.HostId < GNetwork::kHostCount && int32(record.HostId) != Transport->GetOwnHostId())
        Transport->CloseConnection(int16(record.HostId));
    // The transfers are told while the record still holds the host id, which is wiped further
    // down.
    Transfers->OnPlayerRemoved(slot, record.HostId);
    if (Extension != nullptr)
        Extension->OnPlayerRemoved(slot);
    if ((GetLocalSlotFlags() & GMpSlotRecord::FlagInGame) == 0)
    {
        const uint8 colour = uint8(slot);
        record = GMpSlotRecord();
        record.Colour = colour;
        record.Flags = reopen ? 0 : GMpSlotRecord::FlagClosed;
    }
    else
        record.Flags = GMpSlotRecord::FlagClosed; // the name stays for the game's lists
    // Clearing the id matters most in a running game, where the rest of the record is kept:
    // without it, later sends would still aim at the closed connection.
    record.HostId = GMpSlotRecord::kNoHost;
    if (Host)
    {
        RefreshOpenSlotFlag();
        SendSlots(slot);
    }
    RefreshOpenSlotFlag();
    NotifySlots();
}

// Once the host is ready the settings are locked; it must withdraw first, which also clears the
// other players' ready flags.
void GMultiplayerGame::SetGameSettings(const GMultiplayerSettingsBlock& block)
{
    if (!Host || IsHostReady())
        return;
    Settings = block;
    // Every change draws a new seed and overwrites the one in the block. The message below carries
    // Settings, not the block, so all machines get the same seed.
    Settings.SetSeed(PresentationRandom15());
    RefreshSettingsView();
    GGameSettingsMessage message;
    message.Settings = Settings;
    std::vector<uint8> bytes = message.Write();
    SendToOthers(bytes.data(), uint32(bytes.size()), true);
    UpdateLobbyGame();
}

bool GMultiplayerGame::IsHostReady() const
{
    return HostSlot < kSlotCount && (Slots[HostSlot].Flags & GMpSlotRecord::FlagReady) != 0;
}

// The host can get ready once a map is chosen, or a saved game in co-operative play, and it is not
// ready yet. A client must wait until the host is ready, when the settings are locked.
bool GMultiplayerGame::CanSetReady() const
{
    if (Host)
    {
        const std::string name = Coop ? Settings.GetCoopName() : Settings.GetMapName();
        return !name.empty() && !IsHostReady();
    }
    return IsHostReady();
}

// Two places are asked: the transfers' own state and the transport's uploads for each host. Either
// one holds back the start of the game.
bool GMultiplayerGame::IsUploading() const
{
    if (Transfers->IsUploading())
        return true;
    if (!Transport)
        return false;
    for (int32 host = 0; host < GNetwork::kHostCount; ++host)
        if (Transport->IsUploading(host))
            return true;
    return false;
}

bool GMultiplayerGame::CanStartGame() const
{
    if (!Host)
        return false;
    const std::string name = Coop ? Settings.GetCoopName() : Settings.GetMapName();
    if (name.empty() || IsUploading())
        return false;
    // This includes the host itself. Computer slots need no ready flag.
    for (const GMpSlotRecord& slot : Slots)
        if ((slot.Flags & GMpSlotRecord::FlagHuman) != 0 && (slot.Flags & GMpSlotRecord::FlagReady) == 0)
            return false;
    auto participates = [](const GMpSlotRecord& s) {
        return (s.Flags & GMpSlotRecord::FlagComputer) != 0 || ((s.Flags & GMpSlotRecord::FlagHuman) != 0 && (s.Flags & GMpSlotRecord::FlagReady) != 0);
    };
    // Someone other than the host must be on no team or on a team that
    // differs from another participant's.
    for (int32 i = 0; i < kSlotCount; ++i)
    {
        // The host is skipped here but still counts as an opponent in the inner loop. With the
        // host on team 1, a lone computer on team 1 gives false, while on team 2 or on no team it
        // gives true. A host without any other participant cannot start.
        if (i == HostSlot || !participates(Slots[i]))
            continue;
        if (Slots[i].Team == 0)
            return true;
        for (int32 j = 0; j < kSlotCount; ++j)
            if (j != i && participates(Slots[j]) && Slots[j].Team != Slots[i].Team)
                return true;
    }
    return false;
}

// Checks only that this is the host; the caller has to ask CanStartGame first. No slot records are
// sent, because each client makes the same changes to its own copy in HandleGameStart.
void GMultiplayerGame::StartGame()
{
    if (!Host)
        return;
    Started = true;
    for (GMpSlotRecord& slot : Slots)
    {
        if ((slot.Flags & GMpSlotRecord::FlagHuman) != 0)
            slot.Flags |= GMpSlotRecord::FlagInGame;
        else if ((slot.Flags & GMpSlotRecord::FlagComputer) == 0)
            slot.Flags = GMpSlotRecord::FlagClosed;
    }
    RefreshOpenSlotFlag();
    std::vector<uint8> start = GameMessage::NewMessage(GameMessage::GameStart, 16);
    SendToOthers(start.data(), 16, true);
    SetLobbyStatus();
    UpdateLobbyGame();
}

// The client's counterpart of StartGame. The slots are marked before the listener is called, so
// that it already finds the players in game.
void GMultiplayerGame::HandleGameStart()
{
    Started = true;
    SetLobbyStatus();
    if (SettingsListener == nullptr)
        return;
    for (GMpSlotRecord& slot : Slots)
    {
        if ((slot.Flags & GMpSlotRecord::FlagHuman) != 0)
            slot.Flags |= GMpSlotRecord::FlagInGame;
        else if ((slot.Flags & GMpSlotRecord::FlagComputer) == 0)
            slot.Flags = GMpSlotRecord::FlagClosed;
    }
    SettingsListener->OnGameStart();
}

// The host sends the action to its partner in slot 7; any other machine replays it on its own hero
// screen, if one is listening. A slot outside the valid range is sent as 0.
void GMultiplayerGame::HeroPoolAction(int32 slot, int32 action, int32 a, int32 b)
{
    if (Host)
    {
        GHeroPoolActionMessage message;
        message.SlotIndex = uint8(slot >= 0 && slot < kSlotCount ? slot : 0);
        message.Action = uint32(action);
        message.A = uint32(a);
        message.B = uint32(b);
        std::vector<uint8> bytes = message.Write();
        SendToSlot(7, bytes, true);
        return;
    }
    if (HeroPoolListener != nullptr)
        HeroScreenAction::ReplayHeroPool(*HeroPoolListener, action, a, b);
}

// Follows the same path as HeroPoolAction, with a third argument and the promotion listener.
void GMultiplayerGame::PromotionAction(int32 slot, int32 action, int32 a, int32 b, int32 c)
{
    if (Host)
    {
        GPromotionActionMessage message;
        message.SlotIndex = uint8(slot >= 0 && slot < kSlotCount ? slot : 0);
        message.Action = uint32(action);
        message.C = uint32(c);
        message.A = uint32(a);
        message.B = uint32(b);
        std::vector<uint8> bytes = message.Write();
        SendToSlot(7, bytes, true);
        return;
    }
    if (PromotionListener != nullptr)
        HeroScreenAction::ReplayPromotion(*PromotionListener, action, a, b, c);
}

// A client reports its own state to the host under LocalSlot, whatever slot was passed. On the
// host the state is taken as the partner's: it is stored for later queries and passed to whichever
// hero screens are listening.
void GMultiplayerGame::ReportScreenState(int32 slot, int32 state)
{
    if (!Host)
    {
        if (LocalSlot >= kSlotCount)
            return;
        GScreenStateMessage message;
        message.SlotIndex = LocalSlot;
        message.State = uint32(state);
        std::vector<uint8> bytes = message.Write();
        SendToHost(bytes, true);
        return;
    }
    (void)slot;
    PartnerScreen = state;
    if (HeroPoolListener != nullptr)
        HeroPoolListener->OnPartnerScreen(state);
    if (PromotionListener != nullptr)
        PromotionListener->OnPartnerScreen(state);
}
