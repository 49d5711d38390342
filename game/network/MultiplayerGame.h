#pragma once
// The multiplayer game object: eight player slots, the host's settings
// block and the LAN server list, kept in step between the machines over
// the datagram transport. The host is the authority: a client asks for
// every change and changes its own copy only when the host's update comes
// back; slots and settings always travel whole.
//
// What arrives from another machine is checked before it changes anything:
// every message against its layout's size; the host's messages (welcome,
// all slots, settings, game start, kick, the hero screens' actions) only
// from host 0; a client's requests only for the client's own slot (a slot
// update changes nothing but its own slot's side, team, army and ready
// bit, so the host's authority over the others stays); a join request only
// of its exact size, with its name always terminated.
//
// The map and saved-game transfers (Transfer.h), the chat and the lobby
// client (lobby/) are owned here and reached through the seams they
// declare (GTransferSite, GChatRouter, GLobbyListener). The lock-step
// frames and host migration are built on this object by others: they
// register a GMultiplayerExtension and receive the messages and transport
// events that belong to them.

#include <memory>
#include <vector>

#include "game/network/GameMessages.h"
#include "game/network/Multiplayer.h"
#include "game/network/Network.h"
#include "game/network/Transfer.h"
#include "game/network/lobby/Chat.h"
#include "game/network/lobby/LobbyClient.h"

class GStream;

// What the frame exchange, the transfers and the chat register to hear.
class GMultiplayerExtension
{
public:
    virtual ~GMultiplayerExtension() = default;
    // A size-checked message of a type this object leaves to others (13 to
    // 15, 17 to 19, 22 and 23) from a known peer.
    virtual void OnGameMessage(int16 type, const uint8* datagram, uint32 size) = 0;
    // The transport's file events; a null stream refuses the download.
    virtual std::unique_ptr<GStream> OnDownloadStart(int32 host, const char* name, uint32 nameLength) = 0;
    virtual void OnDownloadProgress(int32 host, uint32 received, uint32 fileSize) = 0;
    virtual void OnDownloadAborted(int32 host) = 0;
    virtual void OnDownloadDone(int32 host) = 0;
    virtual void OnUploadProgress(int32 host, int32 upload, uint32 bytes, uint32 fileSize) = 0;
    virtual void OnUploadDone(int32 host, int32 upload) = 0;
    // A player left its slot: its transfers and blame end.
    virtual void OnPlayerRemoved(int32 slot) = 0;
    // The host logged out of a running game.
    virtual void OnHostLeft() = 0;
};

class GMultiplayerGame final : public GMultiplayer,
                               public GNetworkCallback,
                               public GTransferSite,
                               public GChatRouter,
                               public GLobbyListener
{
public:
    static constexpr int32 kSlotCount = GameMessage::kSlotCount;
    static constexpr int32 kColourCount = 12;
    static constexpr uint32 kJoinRequestSize = 144;
    static constexpr uint32 kAnnouncementSize = 260;
    static constexpr uint32 kServerForgetMs = 3000;
    enum : int32
    {
        SlotOpen = 0,
        SlotClosed = 1,
        SlotComputer = 2,
    };

    // The port is the start-up setting's (7901 unless changed).
    GMultiplayerGame(const GWChar* playerName, int32 mode, int32 version, GNetworkSystem& system = GetSystemNetwork(),
                     uint16 port = 0);
    ~GMultiplayerGame() override;

    // --- GMultiplayer ---
    void Reset() override;
    void Refresh() override;
    bool CreateServer(const GWChar* gameName, bool coop) override;
    void JoinServer(const char* address) override;
    void Disconnect() override;
    void ReleaseSlots() override;
    void CloseSession() override;
    void StartGame() override;
    void SetLobbyListener(GLobbyGUICallback* listener) override { LobbyListener = listener; }
    void SetSettingsListener(GSettingsGUICallback* listener) override { SettingsListener = listener; }
    void SetChatListener(GChatCallback* listener) override { ChatListener = listener; }
    int32 GetMode() const override { return Mode; }
    bool IsCoop() const override { return Coop; }
    void SetCoop(bool coop) override { Coop = coop; }
    const GMultiplayerSettings& GetSettings() const override { return SettingsView; }
    uint8 GetLocalSlotFlags() const override;
    int32 GetLocalSlot() const override { return LocalSlot; }
    bool IsHost() const override { return Host; }
    int32 GetPartnerScreen() const override { return PartnerScreen; }
    uint16 GetSlotHostId(int32 slot) const override;
    void ReportScreenState(int32 slot, int32 state) override;
    void SetHeroPoolListener(GHeroPoolCallback* listener) override { HeroPoolListener = listener; }
    void SetPromotionListener(GPromotionCallback* listener) override { PromotionListener = listener; }
    void HeroPoolAction(int32 slot, int32 action, int32 a, int32 b) override;
    void PromotionAction(int32 slot, int32 action, int32 a, int32 b, int32 c) override;
    void SendChat(const GWChar* text, bool fromLobby) override;

    // --- Slots, settings, readiness ---
    void SetSlotSide(int32 slot, uint8 value) override;
    void SetSlotTeam(int32 slot, uint8 value) override;
    void SetSlotArmy(int32 slot, uint8 value) override;
    void SetSlotType(int32 slot, int32 type) override;
    void CycleSlotColor(int32 slot, bool backwards) override;
    void SetReady(bool ready) override;
    void KickPlayer(int32 slot, bool reopen);
    void SetGameSettings(const GMultiplayerSettingsBlock& block) override;
    bool IsHostReady() const;
    bool CanSetReady() const override;
    bool CanStartGame() const override;
    bool IsUploading() const;

    // --- Map and saved-game transfers (Transfer.h) ---
    // A client asks the host for a file; the host serves the slot. False
    // when the request cannot be made.
    bool FileRequest(int32 slot, int32 kind, const std::string& name);
    void CancelFileTransfer(int32 slot);
    void TransferComplete(int32 slot);
    void AbortTransfers();
    float GetUploadProgress() const;
    GFileTransfer& GetTransfers() { return *Transfers; }
    const GFileTransfer& GetTransfers() const { return *Transfers; }
    // The folder whose "maps/multi/" transfers use (the home path unless a
    // test gives each machine its own).
    void SetFileHome(const std::string& home);
    uint8 NextFreeColor(int32 slot, bool backwards) const;
    void RefreshOpenSlotFlag();
    void SendSlots(int32 slot);
    void RemovePlayer(int32 slot, bool reopen);
    // Writes to every human slot but the local one that has a host id,
    // skipping excludedHost.
    void SendToOthers(uint8* message, uint32 size, bool guaranteed, int32 excludedHost = -1, bool resend = false);

    // --- Connection supervision and host migration (ConnectionSupervision.cpp) ---
    static constexpr uint32 kKnockTimeoutMs = 60000;
    static constexpr uint32 kSilenceTimeoutMs = 30000;
    static constexpr uint32 kMigrationWindowMs = 30000;
    static constexpr uint32 kReconnectRequestSize = 24;
    // Each frame: the time-outs of the knock and of silent peers, and the
    // course of a host migration. True when a player was removed or a
    // migration started.
    bool VerifyConnections();
    // The host left or fell silent: every machine turns to the next host
    // by the shared rule.
    void MigrateHost();
    bool IsMigrating() const { return Migrating; }
    // No machine could take over as host: the game is over.
    bool HasMigrationFailed() const { return MigrationFailed; }

    // The trailing return type: GCC and clang read "override" differently
    // after a declarator that returns a reference to an array.
    auto GetSlots() const -> const GMultiplayerSlotRecord (&)[kSlotCount] override { return Slots; }
    const GMultiplayerSettingsBlock& GetSettingsBlock() const override { return Settings; }
    int32 GetHostSlot() const override { return HostSlot; }
    bool IsGameStarted() const { return Started; }
    bool HasOpenSlot() const { return OpenSlot; }
    const GBaseString<GWChar>& GetGameName() const override { return GameName; }
    const std::vector<GMServerInfo>& GetServerList() const { return Servers; }
    GNetwork* GetTransport() const { return Transport.get(); }
    // The sockets and clock the game runs on (its frame exchange's too).
    GNetworkSystem& GetSystem() const { return System; }
    void SetExtension(GMultiplayerExtension* extension) { Extension = extension; }
    GMultiplayerExtension* GetExtension() const { return Extension; }
    GChatCallback* GetChatListener() const { return ChatListener; }

    // --- GNetworkCallback ---
    void OnClientConnecting(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& from) override;
    bool GetServerInfo(std::vector<uint8>& datagram) override;
    void OnConnectionRefused() override;
    // A client's accept by the new host ends its part of a host migration.
    void OnConnectionAccepted() override { Migrating = false; }
    void OnServerFound(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& from) override;
    void OnMessageArrived(const uint8* datagram, uint32 size) override;
    void OnUploadProgress(int32 host, int32 upload, uint32 bytes, uint32 fileSize) override;
    void OnUploadDone(int32 host, int32 upload) override;
    std::unique_ptr<GStream> OnDownloadStart(int32 host, const char* name, uint32 nameLength) override;
    void OnDownloadProgress(int32 host, uint32 received, uint32 fileSize) override;
    void OnDownloadAborted(int32 host) override;
    void OnDownloadDone(int32 host) override;

    // --- Chat and the lobby (MultiplayerChat.cpp) ---
    enum : int32
    {
        LobbyPending = 0,
        LobbyConnected = 1,
        LobbyFailed = 2,
    };
    // The lobby form's login (internet mode): the result arrives through
    // GLobbyGUICallback::OnConnectResult.
    void ConnectLobby(const char* userName, const char* password);
    GChat& GetChat() { return *GameChat; }
    GLobbyClient& GetLobbyClient() { return *Lobby; }
    int32 GetLobbyConnectState() const { return LobbyConnectState; }
    int32 GetLobbyConnectCode() const { return LobbyConnectCode; }
    int32 GetOwnLobbyGame() const { return OwnLobbyGame; }
    // The lobby's status of this player: chatting while offline, playing
    // once the game started, setting up otherwise. Nothing outside the lobby.
    void SetLobbyStatus();
    // The host's game as the lobby lists it: the first announcement has
    // handle 0 and offers two places (co-operative) or eight to one player.
    GLobbyGame GetLobbyGameRecord(bool first) const;

    // --- GChatRouter ---
    bool IsOnline() const override;
    std::u16string GetPlayerName() const override;
    int32 GetLocalTeam() const override;
    std::vector<GChatPeer> GetHumanPeers() const override;
    bool FindTeamOfHost(uint16 hostId, int32& team) const override;
    uint16 GetHostId() const override;
    GLobbyClient* GetLobby() override;
    void SendChatTo(uint16 hostId, const std::vector<uint8>& message) override;
    void BroadcastChat(const std::vector<uint8>& message) override;
    bool SendChatToPlayer(const std::u16string& name, const std::vector<uint8>& message) override;
    bool HasChatListener() const override { return ChatListener != nullptr; }
    void GameChatChanged(const GChatLine& latest) override;
    void LobbyChatChanged() override;

    // --- GLobbyListener ---
    void OnLobbyError(int32 code) override;
    void OnLobbyChat(int32 code, const char* a, const char* b, const char* c) override;
    void OnLobbyLists(int32 code, const GLobbyUser* user, const char* text) override;
    void OnLobbyConnectResult(int32 code, const char* argument) override;
    void OnLobbyGame(int32 code, const GLobbyGame* game, uint32 handle) override;
    void OnLobbyAccounts(int32 code, const char* text) override;

    // --- GTransferSite (MultiplayerTransfers.cpp) ---
    int32 FindSlotOfHost(int32 host) const override { return SlotOfHost(host); }
    void SendTransferMessage(int32 host, std::vector<uint8>& message) override;
    int32 StartUpload(int32 host, std::unique_ptr<GStream> stream, const std::vector<uint8>& name) override;
    void CancelUpload(int32 host, int32 upload) override;
    bool IsTransportUploading(int32 host) const override;
    std::string GetGameSaveName() const override;
    std::string GetSaveFolder() override;
    void TransfersChanged() override;
    void DownloadFinished() override;
    uint32 GetTransferTimeMs() override;

private:
    bool MaySetSlot(int32 slot) const;
    int32 SlotOfHost(int32 host) const;
    void SetSlotByte(int32 slot, uint8 GMultiplayerSlotRecord::*field, uint8 value);
    void NotifySlots();
    void RefreshSettingsView();
    void HandleSlotUpdate(int16 sender, const uint8* datagram, uint32 size);
    void HandleAllSlots(int16 sender, const uint8* datagram, uint32 size);
    void HandleLogout(int16 sender);
    void HandleGameStart();
    void RefreshLobby();
    // The host's announcements: "SG" when its server is created, "UG" after
    // a change once the server has named the game, "FG" when it leaves.
    void AnnounceLobbyGame();
    void UpdateLobbyGame();
    void FinishLobbyGame();
    void LeaveLobby();
    void LogRefused(const char* what, int32 type, int32 sender);
    void SendToHost(std::vector<uint8>& message, bool guaranteed);
    void SendToSlot(int32 slot, std::vector<uint8>& message, bool guaranteed);
    void RenewTransport();
    // A reconnection request to the new host while a migration runs.
    void AcceptReconnection(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& from);
    void EndMigration(const char* how);

    int32 Mode;
    uint8 Version;
    GNetworkSystem& System;
    uint16 Port;
    bool Host = false;
    bool Coop = false;
    bool Started = false;
    bool OpenSlot = false;
    uint8 HostSlot = 255;
    uint8 LocalSlot = 255;
    GBaseString<GWChar> GameName;
    GBaseString<GWChar> PlayerName;
    GMultiplayerSettingsBlock Settings;
    GMultiplayerSettings SettingsView;
    GLobbyGUICallback* LobbyListener = nullptr;
    GSettingsGUICallback* SettingsListener = nullptr;
    GHeroPoolCallback* HeroPoolListener = nullptr;
    GPromotionCallback* PromotionListener = nullptr;
    GChatCallback* ChatListener = nullptr;
    GMultiplayerExtension* Extension = nullptr;
    std::unique_ptr<GFileTransfer> Transfers;
    std::unique_ptr<GChat> GameChat;
    std::unique_ptr<GLobbyClient> Lobby;
    int32 LobbyConnectState = LobbyPending;
    int32 LobbyConnectCode = 0;
    bool LobbyConnecting = false;
    bool ListsChanged = false;
    int32 OwnLobbyGame = -1;
    // "SG" went out and no handle came back yet; a finish meanwhile waits
    // for the handle.
    bool LobbyHandlePending = false;
    bool LobbyFinishPending = false;
    GMultiplayerSlotRecord Slots[kSlotCount];
    std::vector<GMServerInfo> Servers;
    int32 PartnerScreen = 0;
    std::unique_ptr<GNetwork> Transport;
    // A transport replaced from inside its own refresh, kept until it returns.
    std::unique_ptr<GNetwork> RetiredTransport;
    bool InTransportRefresh = false;
    bool Migrating = false;
    bool MigrationFailed = false;
    // The last resort of a migration, hosting alone, was taken.
    bool HostingAloneTried = false;
    uint32 MigrationStart = 0;
    uint32 KnockStart = 0;
    uint32 RefusedLogWindow = 0;
    uint32 RefusedLogCount = 0;
};
