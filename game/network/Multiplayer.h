#pragma once
// What the front end needs of the multiplayer object (GMultiplayerGame in
// MultiplayerGame.h): one object while the player is in a lobby, a game
// set-up or a multiplayer game, reached through the main window. The forms
// listen to it through the listener interfaces below.

#include <deque>
#include <vector>

#include "core/templates/BaseString.h"
#include "game/network/GameMessages.h"
#include "game/network/lobby/Chat.h"
#include "game/network/lobby/LobbyRecords.h"
#include "platform/Types.h"

// One game found on the local network: who announced it and what it offers.
struct GMServerInfo
{
    GBaseString<char> Address; // dotted text of the sender
    GBaseString<GWChar> PlayerName;
    GBaseString<GWChar> GameName; // empty when the sender hosts nothing open
    uint8 Places = 0;             // slots neither closed nor computer
    uint8 Players = 0;            // humans among them
    uint8 Coop = 0;
    uint8 Version = 0;
    uint32 LastHeard = 0; // ms
};

// Listener interfaces the lobby, the game-settings forms and the game view
// implement. Every operation does nothing for a listener that does not
// care.
class GLobbyGUICallback
{
public:
    virtual ~GLobbyGUICallback() = default;
    // The LAN server list changed (sorted by game name).
    virtual void OnGamesChanged(const std::vector<GMServerInfo>&) {}
    // Every frame in internet mode: the lobby connection's state and result.
    virtual void OnConnectResult(int32, int32) {}
    // The lobby's user or game list changed.
    virtual void OnListsChanged(const std::vector<GLobbyUser>&, const std::vector<GLobbyGame>&) {}
    // The lobby chat list has changed (its last line is the new one).
    virtual void OnChatChanged(const std::deque<GChatLine>&) {}
};
class GSettingsGUICallback
{
public:
    virtual ~GSettingsGUICallback() = default;
    // The local slot's flags changed.
    virtual void OnStateChanged() {}
    virtual void OnSlotsChanged(const GMultiplayerSlotRecord (&)[GameMessage::kSlotCount]) {}
    virtual void OnGameSettingsChanged(const GMultiplayerSettingsBlock&) {}
    // Every frame while connected: transfers may have moved on.
    virtual void OnTransferState() {}
    // The current profile's folder of saved games.
    virtual GBaseString<char> GetSaveGameDirectory() { return GBaseString<char>(); }
    virtual void OnDownloadDone() {}
    virtual void OnGameStart() {}
    // refused: the host said no; otherwise the connection was lost.
    virtual void OnConnectionLost(bool) {}
};
// One of the eight player slots of a multiplayer game as the loading
// screen shows it.
struct GPlayerSlot
{
    GBaseString<GWChar> Name;
    uint8 Flags = 0; // GMultiplayer::kSlotHuman
};

// Another player's loading progress as the network reports it: the
// loader's stage (0-9), its step count and the steps done.
struct GLoadProgressRecord
{
    uint8 Stage = 0;
    int32 Total = 0;
    int32 Done = 0;
};

// One chat line: 1 private, 4 to the team, anything else to everyone.
struct GMsgChat
{
    GBaseString<GWChar> Text;
    int32 Kind = 0;
};

// What the game view hears of the other players. Every operation does
// nothing for a listener that does not care.
class GChatCallback
{
public:
    static constexpr int32 kSlots = 8;
    virtual ~GChatCallback() = default;
    // The progress of player slot (0-7) while the map loads; slots and
    // localSlot name the players.
    virtual void OnLoadProgress(int32, const GLoadProgressRecord&, const GPlayerSlot (&)[kSlots], int32) {}
    // The chat list's current line; null when the list has none.
    virtual void OnChatMessage(const GMsgChat*) {}
    // One flag per player slot: the players blamed for leaving.
    virtual void OnBlame(const uint8 (&)[kSlots], const GPlayerSlot (&)[kSlots]) {}
};

// The hero pool of a co-operative game replays the host's actions through
// this interface (slots in order).
class GHeroPoolCallback
{
public:
    virtual ~GHeroPoolCallback() = default;
    virtual void OnConfirm() = 0;
    virtual void OnAddHero(int32 poolIndex, int32 squadSelection) = 0;
    virtual void OnRemoveHero(int32 poolSelection, int32 squadIndex) = 0;
    // The partner's screen: 2 the hero pool, 3 the promotion view.
    virtual void OnPartnerScreen(int32 screen) = 0;
};

// The same for the promotion view after a mission.
class GPromotionCallback
{
public:
    virtual ~GPromotionCallback() = default;
    virtual void OnSelect(int32 buttonId) = 0;
    virtual void OnPromote(int32 candidateIndex, int32 rosterSelection) = 0;
    virtual void OnDemote(int32 candidateSelection, int32 rosterIndex) = 0;
    virtual void OnPartnerScreen(int32 screen) = 0;
    virtual void OnRemoteCommandHQ() = 0;
    virtual void OnRemoteCommandHR() = 0;
    virtual void OnRemoteCommandHS() = 0;
};

// The action numbers the host sends for the two hero screens, and their
// replay on the partner's listener. Positions in the actions come from
// another machine: the listeners check them against their lists.
namespace HeroScreenAction
{
enum : int32
{
    Confirm = 1, // the hero pool's confirm; the promotion view's leaving buttons
    Add = 2,     // promote in the promotion view
    Remove = 3,  // undo in the promotion view
    RestartHQ = 4,
    LoadHR = 5,
    RestartEasyHS = 6,
};
enum : int32
{
    ScreenHeroPool = 2,
    ScreenPromotion = 3,
};
// False for an action number the screen does not know.
inline bool ReplayHeroPool(GHeroPoolCallback& listener, int32 action, int32 first, int32 second)
{
    switch (action)
    {
    case Confirm: listener.OnConfirm(); return true;
    case Add: listener.OnAddHero(first, second); return true;
    case Remove: listener.OnRemoveHero(first, second); return true;
    default: return false;
    }
}
inline bool ReplayPromotion(GPromotionCallback& listener, int32 action, int32 first, int32 second, int32 buttonId)
{
    switch (action)
    {
    case Confirm: listener.OnSelect(buttonId); return true;
    case Add: listener.OnPromote(first, second); return true;
    case Remove: listener.OnDemote(first, second); return true;
    case RestartHQ: listener.OnRemoteCommandHQ(); return true;
    case LoadHR: listener.OnRemoteCommandHR(); return true;
    case RestartEasyHS: listener.OnRemoteCommandHS(); return true;
    default: return false;
    }
}
} // namespace HeroScreenAction

// The parts of the host's game-settings block the main window reads.
struct GMultiplayerSettings
{
    GBaseString<char> MapName;
    // The saved game a co-operative game continues.
    GBaseString<char> SaveName;
    // 1 starts the co-operative campaign from its first map, 0 continues
    // the saved game.
    uint8 NewCampaign = 0;
};


class GMultiplayer
{
public:
    enum : int32
    {
        ModeLan = 0,
        ModeInternet = 2,
        ModeSkirmish = 3,
    };
    // The game's version (1.20) as the network compares it.
    static constexpr int32 kVersion = 120;
    // Slot flag: a human holds the slot.
    static constexpr uint8 kSlotHuman = 1;

    // Leaves the lobby and disconnects.
    virtual ~GMultiplayer() = default;
    // Resets slots and state and creates the transport for the mode.
    virtual void Reset() = 0;
    // The per-frame network pump.
    virtual void Refresh() = 0;
    // False (logged "Could not create server") when hosting fails.
    virtual bool CreateServer(const GWChar* gameName, bool coop) = 0;
    // Nothing for an empty address.
    virtual void JoinServer(const char* address) = 0;
    virtual void Disconnect() = 0;
    virtual void ReleaseSlots() = 0;
    virtual void CloseSession() = 0;
    virtual void StartGame() = 0;
    virtual void SetLobbyListener(GLobbyGUICallback* listener) = 0;
    virtual void SetSettingsListener(GSettingsGUICallback* listener) = 0;
    virtual void SetChatListener(GChatCallback* listener) = 0;
    virtual int32 GetMode() const = 0;
    virtual bool IsCoop() const = 0;
    virtual void SetCoop(bool coop) = 0;
    virtual const GMultiplayerSettings& GetSettings() const = 0;
    // The local slot's flags; 0 without a local slot.
    virtual uint8 GetLocalSlotFlags() const = 0;
    // The game's flag that keeps engineers from counting as engineers while
    // it is set (the infantry prototype's IsEngineer reads it); clear until
    // the multiplayer subsystem sets it from its game settings.
    virtual bool GetEngineerFlag() const { return false; }

    // --- The game set-up the settings forms ask for ----
    // Each is a request: the host applies it, a client's waits for the
    // host's echo; a refused request changes nothing.
    virtual const GMultiplayerSlotRecord (&GetSlots() const)[GameMessage::kSlotCount] = 0;
    virtual const GMultiplayerSettingsBlock& GetSettingsBlock() const = 0;
    virtual const GBaseString<GWChar>& GetGameName() const = 0;
    // type: 0 open, 1 closed, 2 computer.
    virtual void SetSlotType(int32 slot, int32 type) = 0;
    virtual void SetSlotSide(int32 slot, uint8 side) = 0;
    virtual void SetSlotTeam(int32 slot, uint8 team) = 0;
    virtual void SetSlotArmy(int32 slot, uint8 army) = 0;
    virtual void CycleSlotColor(int32 slot, bool backwards) = 0;
    virtual void SetReady(bool ready) = 0;
    virtual void SetGameSettings(const GMultiplayerSettingsBlock& block) = 0;
    virtual bool CanSetReady() const = 0;
    virtual bool CanStartGame() const = 0;

    // --- The hero screens of a co-operative game ----
    // A slot nobody's machine holds.
    static constexpr uint16 kNoHost = 0xFFFF;
    // The local machine's slot; the host holds slot 0.
    virtual int32 GetLocalSlot() const = 0;
    virtual bool IsHost() const = 0;
    // The screen the partner reported last (HeroScreenAction), 0 for none.
    virtual int32 GetPartnerScreen() const = 0;
    // The network host id of a slot; kNoHost when the slot has none.
    virtual uint16 GetSlotHostId(int32 slot) const = 0;
    // Tells the host which screen this partner shows now.
    virtual void ReportScreenState(int32 slot, int32 screen) = 0;
    // Null unregisters.
    virtual void SetHeroPoolListener(GHeroPoolCallback* listener) = 0;
    virtual void SetPromotionListener(GPromotionCallback* listener) = 0;
    // The host's actions, sent to the partner.
    virtual void HeroPoolAction(int32 slot, int32 action, int32 first, int32 second) = 0;
    virtual void PromotionAction(int32 slot, int32 action, int32 first, int32 second, int32 buttonId) = 0;

    // A typed chat line ("/msg name ..." private, "/team ..." to the team);
    // fromLobby for the lobby form's chat, false for the settings forms' and
    // the game view's.
    virtual void SendChat(const GWChar* text, bool fromLobby) = 0;
};

// The multiplayer object, for the game's rules that read it; null while
// there is none (every game outside multiplayer). The multiplayer object
// registers itself while it exists (from its construction to its
// destruction).
GMultiplayer* GetRunningMultiplayer();
void SetRunningMultiplayer(GMultiplayer* multiplayer);
