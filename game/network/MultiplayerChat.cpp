// The multiplayer object's side of the chat and of the lobby client: the
// slots, teams and sockets the chat routes through, and the lobby's events
// turned into the lobby form's lists, results and chat lines.

#include <cstring>

#include "core/base/Logger.h"
#include "game/network/MultiplayerGame.h"

namespace MultiplayerChatDetail
{
constexpr const char* kMultiplayerChatSource = "game/network/MultiplayerChat.cpp";
// How long leaving the lobby waits for the server's goodbye.
constexpr int32 kLobbyGoodbyePumps = 200;
// Together with the pump count this bounds the sleeping at 200 x 10 ms = 2 seconds.
constexpr int kLobbyGoodbyeStepMs = 10;

// Puts a bare game-message header in front of the chat body. OnMessageArrived skips the same
// kHeaderSize bytes before it hands the rest to GameChat, so both sides must agree on that size.
std::vector<uint8> ChatDatagram(const std::vector<uint8>& message)
{
    std::vector<uint8> datagram = GameMessage::NewMessage(GameMessage::Chat, GameMessage::kHeaderSize);
    datagram.insert(datagram.end(), message.begin(), message.end());
    return datagram;
}

// The length test comes before the character test, so a name that fills the whole field without a
// terminator is not read past its end.
std::u16string SlotName(const GMultiplayerSlotRecord& slot)
{
    size_t n = 0;
    while (n < size_t(GMultiplayerSlotRecord::kNameLength) && slot.Name[n] != 0)
        ++n;
    return std::u16string(slot.Name, slot.Name + n);
}
} // namespace MultiplayerChatDetail

void GMultiplayerGame::SendChat(const GWChar* text, bool fromLobby)
{
    if (text != nullptr)
        GameChat->SendChat(std::u16string(text), fromLobby);
}

void GMultiplayerGame::ConnectLobby(const char* userName, const char* password)
{
    // A call outside internet mode or on a live connection leaves the reported state and result
    // untouched.
    if (Mode != ModeInternet || Lobby->IsConnected())
        return;
    // The state is set before Connect is called, so a result reported from inside that call would
    // not be overwritten. OnLobbyConnectResult also accepts a success only while the state is
    // LobbyPending.
    LobbyConnectState = LobbyPending;
    LobbyConnectCode = 0;
    LobbyConnecting = true;
    ListsChanged = true;
    Lobby->Connect(GLobbyClient::kProduct, userName, password);
}

void GMultiplayerGame::RefreshLobby()
{
    // Pumping comes first so that events it raises reach the listener in this same call rather
    // than a frame later.
    Lobby->Pump();
    if (ListsChanged && LobbyListener != nullptr)
        LobbyListener->OnListsChanged(Lobby->GetUsers(), Lobby->GetGames());
    ListsChanged = false;
    if (LobbyConnecting && LobbyListener != nullptr)
        LobbyListener->OnConnectResult(LobbyConnectState, LobbyConnectCode);
}

void GMultiplayerGame::LeaveLobby()
{
    // Nothing to leave when no lobby client has been created.
    if (!Lobby)
        return;
    Lobby->Disconnect();
    // The server's goodbye closes the connection; a silent one is not waited for long.
    for (int32 i = 0; i < MultiplayerChatDetail::kLobbyGoodbyePumps && Lobby->IsConnected(); ++i)
    {
        // This blocks the caller. Each round sleeps first to give the answer time to arrive, then
        // pumps so that IsConnected can change.
        System.SleepMs(MultiplayerChatDetail::kLobbyGoodbyeStepMs);
        Lobby->Pump();
    }
}

void GMultiplayerGame::SetLobbyStatus()
{
    if (Mode != ModeInternet || !Lobby->IsConnected())
        return;
    // Started counts only while the transport is online: a started game whose transport is offline
    // is still shown as Chatting.
    const GLobbyStatus status = !IsOnline() ? GLobbyStatus::Chatting : Started ? GLobbyStatus::Playing : GLobbyStatus::SettingUp;
    Lobby->SetStatus(status);
}

GLobbyGame GMultiplayerGame::GetLobbyGameRecord(bool first) const
{
    GLobbyGame game;
    // Handle 0 stands for a game the server has not named yet, which is the case for a first
    // record and while OwnLobbyGame is still -1.
    game.Handle = first || OwnLobbyGame <= 0 ? 0 : uint32(OwnLobbyGame);
    game.Started = Started ? 1 : 0;
    game.Name = ChatUtf16ToUtf8(GameName.IsEmpty() ? std::u16string() : std::u16string(GameName.CStr()));
    // The record's field holds 255 bytes and a NUL: cut at a character's start.
    if (game.Name.size() > LobbyRecord::kGameNameBytes - 1)
    {
        // Name[end] is the first byte cut off. While it is a UTF-8 continuation byte (10xxxxxx),
        // the cut would split a character, so it moves back. With a three-byte character in bytes
        // 254 to 256, end goes from 255 to 254 and the whole character is dropped.
        size_t end = LobbyRecord::kGameNameBytes - 1;
        while (end > 0 && (uint8(game.Name[end]) & 0xC0) == 0x80)
            --end;
        game.Name.resize(end);
    }
    game.Kind = Coop ? 'C' : 'N';
    game.Version = Version;
    // A new game offers the two co-operative places or all eight; later
    // records count the slots as they are.
    if (first)
    {
        game.Places = Coop ? 2 : uint32(kSlotCount);
        // The one player is the host itself.
        game.Players = 1;
        return game;
    }
    // Open slots count as places, human slots as both place and player. With two closed, one
    // computer, three human and two open slots, this adds 5 to Places and 3 to Players.
    for (const GMultiplayerSlotRecord& slot : Slots)
    {
        if ((slot.Flags & (GMultiplayerSlotRecord::FlagClosed | GMultiplayerSlotRecord::FlagComputer)) != 0)
            continue;
        ++game.Places;
        if ((slot.Flags & GMultiplayerSlotRecord::FlagHuman) != 0)
            ++game.Players;
    }
    return game;
}

void GMultiplayerGame::AnnounceLobbyGame()
{
    if (Mode != ModeInternet || !Host)
        return;
    // Forgets the previous game's handle and any finish still waiting, so that neither is applied
    // to the new game.
    OwnLobbyGame = -1;
    LobbyFinishPending = false;
    // While this flag is set a handle is still expected; OnLobbyGame clears it when the handle
    // comes.
    LobbyHandlePending = Lobby->StartGame(GetLobbyGameRecord(true));
}

void GMultiplayerGame::UpdateLobbyGame()
{
    // An update needs the server's handle to say which game it means, so changes made before the
    // handle arrives are not sent.
    if (Mode == ModeInternet && Host && OwnLobbyGame > 0)
        Lobby->UpdateGame(GetLobbyGameRecord(false));
}

void GMultiplayerGame::FinishLobbyGame()
{
    if (Mode != ModeInternet || !Host)
        return;
    // Left before the server named the game: it is finished once the name comes.
    if (OwnLobbyGame <= 0)
    {
        // With an announcement under way the finish is remembered for OnLobbyGame; with none there
        // is nothing to finish.
        LobbyFinishPending = LobbyHandlePending;
        return;
    }
    Lobby->FinishGame(uint32(OwnLobbyGame));
    // Back to no handle, so a second call sends no second finish and UpdateLobbyGame stays quiet.
    OwnLobbyGame = -1;
}

// --- GChatRouter ---

bool GMultiplayerGame::IsOnline() const
{
    return Transport && Transport->IsOnline();
}

std::u16string GMultiplayerGame::GetPlayerName() const
{
    return PlayerName.IsEmpty() ? std::u16string() : std::u16string(PlayerName.CStr());
}

int32 GMultiplayerGame::GetLocalTeam() const
{
    // LocalSlot can lie outside the table when this machine holds no slot; the team is then 0.
    return LocalSlot < kSlotCount ? Slots[LocalSlot].Team : 0;
}

std::vector<GChatPeer> GMultiplayerGame::GetHumanPeers() const
{
    std::vector<GChatPeer> peers;
    // The host id test leaves out slots without a usable connection id, such as kNoHost (0xFFFF).
    for (int32 i = 0; i < kSlotCount; ++i)
        if (i != LocalSlot && (Slots[i].Flags & GMultiplayerSlotRecord::FlagHuman) != 0 && Slots[i].HostId < GNetwork::kHostCount)
            peers.push_back({Slots[i].HostId, Slots[i].Team});
    return peers;
}

bool GMultiplayerGame::FindTeamOfHost(uint16 hostId, int32& team) const
{
    // On failure team is left as the caller set it.
    const int32 slot = SlotOfHost(hostId);
    if (slot < 0)
        return false;
    team = Slots[slot].Team;
    return true;
}

uint16 GMultiplayerGame::GetHostId() const
{
    // The fallback 0 is the id that OnMessageArrived expects of the host.
    return HostSlot < kSlotCount ? Slots[HostSlot].HostId : 0;
}

GLobbyClient* GMultiplayerGame::GetLobby()
{
    return Mode == ModeInternet ? Lobby.get() : nullptr;
}

void GMultiplayerGame::SendChatTo(uint16 hostId, const std::vector<uint8>& message)
{
    std::vector<uint8> datagram = MultiplayerChatDetail::ChatDatagram(message);
    // The range is checked before the id is narrowed to int16: 0xFFFF would otherwise become -1.
    if (Transport && hostId < GNetwork::kHostCount)
        Transport->Write(int16(hostId), datagram.data(), uint32(datagram.size()), true);
}

void GMultiplayerGame::BroadcastChat(const std::vector<uint8>& message)
{
    std::vector<uint8> datagram = MultiplayerChatDetail::ChatDatagram(message);
    if (Transport)
        Transport->Broadcast(datagram.data(), uint32(datagram.size()));
}

// Looks for the name among the game's slots first and then among the announced LAN players. The
// first match with a usable route decides the result, even if sending fails; false also means that
// nobody reachable has that name.
bool GMultiplayerGame::SendChatToPlayer(const std::u16string& name, const std::vector<uint8>& message)
{
    if (!Transport)
        return false;
    std::vector<uint8> datagram = MultiplayerChatDetail::ChatDatagram(message);
    // A player this machine is connected to hears it through the connection.
    for (int32 i = 0; i < kSlotCount; ++i)
    {
        const GMultiplayerSlotRecord& slot = Slots[i];
        if (i == LocalSlot || (slot.Flags & GMultiplayerSlotRecord::FlagHuman) == 0 || MultiplayerChatDetail::SlotName(slot) != name)
            continue;
        // The id must be in range before IsHostActive is asked. A slot that is neither connected
        // nor has an address does not end the search.
        if (slot.HostId < GNetwork::kHostCount && Transport->IsHostActive(slot.HostId))
            return Transport->Write(int16(slot.HostId), datagram.data(), uint32(datagram.size()), true) >= 0;
        // Another client of the game: straight to its address only.
        if (slot.Ip != 0)
            return Transport->SendLoose(datagram.data(), uint32(datagram.size()), {slot.Ip, Transport->GetPort()}) >= 0;
    }
    // A player on the local network, by the announcement it sends.
    for (const GMServerInfo& server : Servers)
    {
        const std::u16string player = server.PlayerName.IsEmpty() ? std::u16string() : std::u16string(server.PlayerName.CStr());
        // An address that does not parse is passed over and the search goes on. The datagram goes
        // to this machine's own port number, so the other side must be using the same one.
        uint32 ip = 0;
        if (player == name && NetworkDoor::ParseIpv4(server.Address.CStr(), ip))
            return Transport->SendLoose(datagram.data(), uint32(datagram.size()), {ip, Transport->GetPort()}) >= 0;
    }
    return false;
}

void GMultiplayerGame::GameChatChanged(const GChatLine& latest)
{
    if (ChatListener == nullptr)
        return;
    // The line lives only for the length of the call, so a listener that needs it later must copy
    // it.
    GMsgChat line;
    line.Text = GBaseString<GWChar>(latest.Text.c_str());
    line.Kind = latest.Kind;
    ChatListener->OnChatMessage(&line);
}

void GMultiplayerGame::LobbyChatChanged()
{
    if (LobbyListener != nullptr)
        LobbyListener->OnChatChanged(GameChat->GetLobbyLines());
}

// --- GLobbyListener ---

void GMultiplayerGame::OnLobbyError(int32 code)
{
    G_LOG_LOCATION(MultiplayerChatDetail::kMultiplayerChatSource, "GMultiplayerGame::OnLobbyError");
    if (code == GLobbyListener::ErrorConnection)
    {
        // Only the state is recorded here; RefreshLobby passes it to the listener.
        LobbyConnectState = LobbyFailed;
        LobbyConnectCode = AM_CONNECT_CLOSED;
        return;
    }
    // Our own client reports nothing else; an unknown code is logged, not fatal.
    GLogger::Message(0, "Lobby: unexpected error %d", int(code));
}

void GMultiplayerGame::OnLobbyChat(int32 code, const char* a, const char* b, const char* c)
{
    GameChat->OnLobbyChat(code, a, b, c);
}

void GMultiplayerGame::OnLobbyLists(int32, const GLobbyUser*, const char*)
{
    // The lists themselves are not touched. The flag merges several events into one OnListsChanged
    // at the next RefreshLobby.
    ListsChanged = true;
}

void GMultiplayerGame::OnLobbyConnectResult(int32 code, const char*)
{
    if (code == AM_CONNECT_OK)
    {
        // A success that comes when nothing is pending neither joins the channel again nor turns a
        // recorded failure into a connection.
        if (LobbyConnectState == LobbyPending)
        {
            LobbyConnectState = LobbyConnected;
            LobbyConnectCode = 0;
            Lobby->JoinChannel(GLobbyClient::kProduct);
        }
        return;
    }
    // Codes outside this set leave the state as it is, so an unrelated answer does not end a
    // pending connect.
    if ((code >= AM_CONNECT_BAD_USERPASSWORD && code <= AM_CONNECT_SERVER_FULL) || code == AM_CONNECT_CLOSED ||
        code == AM_CONNECT_KEEPALIVE)
    {
        LobbyConnectState = LobbyFailed;
        LobbyConnectCode = code;
    }
}

void GMultiplayerGame::OnLobbyGame(int32 code, const GLobbyGame*, uint32 handle)
{
    if (code == GLobbyListener::OwnGameHandle)
    {
        LobbyHandlePending = false;
        if (LobbyFinishPending)
        {
            // The game was left while its announcement travelled.
            LobbyFinishPending = false;
            // OwnLobbyGame keeps its value without a handle, so no later update is sent for the
            // finished game.
            Lobby->FinishGame(handle);
        }
        else
            OwnLobbyGame = int32(handle);
    }
    ListsChanged = true;
}

void GMultiplayerGame::OnLobbyAccounts(int32 code, const char*)
{
    // This game makes no accounts: an answer about one is only logged.
    GLogger::Message(0, "Lobby: account answer %d ignored", int(code));
}
