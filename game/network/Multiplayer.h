#pragma once
// What the front end needs of the multiplayer object (built with
// multiplayer and networking): one object while the player is in a lobby,
// a game set-up or a multiplayer game, reached through the main window.
// The forms listen to it through the three listener interfaces.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

// Listener interfaces the lobby, the game-settings forms and the game view
// implement; their operations belong to multiplayer and networking.
class GLobbyGUICallback
{
public:
    virtual ~GLobbyGUICallback() = default;
};
class GSettingsGUICallback
{
public:
    virtual ~GSettingsGUICallback() = default;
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
};
