#pragma once
// The game messages (datagram types 0 to 23) that the multiplayer object
// sends through the transport: their numbers, their exact sizes, the
// 132-byte player slot and the 656-byte game-settings block that travel
// whole, and a writer and a checked reader for each layout.
//
// A reader takes the whole datagram (header included) and answers false
// for a datagram whose size is not the layout's, or whose slot index lies
// outside 0 to 7; strings copied out of fixed fields are always
// terminated. A peer's bytes are never read before their size is checked.
// Type 20 is never sent and types above 23 are not ours: both are ignored.
// Types 22 and 23 serve a host migration: the new host gathers from the
// others the frames of a player who left that only they hold
// (NetworkFrameExchange.h).

#include <string>
#include <vector>

#include "core/templates/BaseString.h"
#include "platform/Types.h"

namespace GameMessage
{
enum : int16
{
    Welcome = 0,
    SlotUpdate = 1,
    AllSlots = 2,
    ColourRequest = 3,
    FileRequest = 4,
    StopTransfer = 5,
    TransferComplete = 6,
    HeroPoolAction = 7,
    ScreenState = 8,
    GameSettings = 9,
    Logout = 10,
    Chat = 11,
    GameStart = 12,
    PlayerFrame = 13,
    MergedFrame = 14,
    LoadProgress = 15,
    Kick = 16,
    Blame = 17,
    ResendRequest = 18,
    HostWaits = 19,
    Unused = 20,
    PromotionAction = 21,
    DepartedFramesRequest = 22,
    DepartedFrames = 23,
    Last = 23,
};
constexpr int32 kSlotCount = 8;
constexpr uint32 kHeaderSize = 16;
// Whether a datagram of this type and size fits its layout; false for type
// 20 and types outside 0 to 23, which are ignored.
bool HasValidSize(int16 type, const uint8* datagram, uint32 size);
// The fixed size of a type, 0 for the variable ones (4 is fixed: 84).
uint32 FixedSize(int16 type);
// A datagram of the type with every header byte but the type zero.
std::vector<uint8> NewMessage(int16 type, uint32 size);
} // namespace GameMessage

// One player slot, 132 bytes on the wire.
struct GMultiplayerSlotRecord
{
    static constexpr uint32 kSize = 132;
    static constexpr int32 kNameLength = 60;
    static constexpr uint16 kNoHost = 0xFFFF;
    enum : uint8
    {
        FlagHuman = 1,
        FlagReady = 2,
        FlagClosed = 4,
        FlagComputer = 8,
        FlagInGame = 16,
        FlagKicked = 32,
        FlagMigrationChosen = 64,
        FlagAwaitingReconnect = 128,
    };

    GWChar Name[kNameLength] = {}; // always terminated once read
    uint32 Ip = 0;
    uint16 HostId = kNoHost;
    uint8 Flags = 0;
    uint8 Side = 0;
    uint8 Team = 0;
    uint8 Army = 0;
    uint8 Colour = 0;

    void Write(uint8* bytes) const;
    static GMultiplayerSlotRecord Read(const uint8* bytes);
    // Stores at most 59 characters and the terminator.
    void SetName(const GWChar* name);
    bool operator==(const GMultiplayerSlotRecord& other) const;
};

// The host's game settings, 656 bytes copied whole; only the fields the
// multiplayer object itself touches have accessors.
struct GMultiplayerSettingsBlock
{
    static constexpr uint32 kSize = 656;
    static constexpr uint32 kMapNameOffset = 0;
    static constexpr uint32 kCoopNameOffset = 60;
    static constexpr uint32 kNameLength = 60;
    static constexpr uint32 kMapKeysOffset = 304;
    static constexpr uint32 kNewCampaignOffset = 320;
    static constexpr uint32 kPresetOffset = 324;
    static constexpr uint32 kPresetNameOffset = 328;
    static constexpr uint32 kSeedOffset = 448;
    static constexpr uint32 kMutatorOffset = 452;
    static constexpr uint32 kMutatorCount = 17;
    static constexpr uint32 kMutatorSize = 12;

    uint8 Bytes[kSize] = {};

    // The narrow names, cut at the first NUL or at 60 characters.
    std::string GetMapName() const;
    std::string GetCoopName() const;
    void SetMapName(const std::string& name);
    void SetCoopName(const std::string& name);
    uint8 GetNewCampaign() const { return Bytes[kNewCampaignOffset]; }
    // The map's identity keys: the companion ("ma2") file's, then the map
    // file's (0, 0 without a map; -1, -1 for a missing file).
    int32 GetMapKey(uint32 which) const;
    void SetMapKeys(int32 companion, int32 map);
    // The rules preset: 0-3 a game type, below 0 a profile preset.
    int32 GetPreset() const;
    void SetPreset(int32 preset);
    // The preset's name, at most 59 characters so it stays terminated
    // within its 60; reading stops at the first NUL or at the field's end.
    GBaseString<GWChar> GetPresetName() const;
    void SetPresetName(const GBaseString<GWChar>& name);
    int32 GetSeed() const;
    void SetSeed(int32 seed);
    struct GMutator
    {
        uint8 Enabled = 0;
        int32 Param1 = 0;
        int32 Param2 = 0;
    };
    GMutator GetMutator(uint32 index) const;
    void SetMutator(uint32 index, const GMutator& mutator);
};

// 0: host to a new client.
struct GWelcomeMessage
{
    uint8 HostSlot = 0;
    uint8 ClientSlot = 0;
    GWChar GameName[60] = {};
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GWelcomeMessage& out);
};

// 1: one slot record and its index.
struct GSlotUpdateMessage
{
    GMultiplayerSlotRecord Slot;
    uint8 SlotIndex = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GSlotUpdateMessage& out);
};

// 2: all eight slot records.
struct GAllSlotsMessage
{
    GMultiplayerSlotRecord Slots[GameMessage::kSlotCount];
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GAllSlotsMessage& out);
};

// 3: a client asks for the next colour.
struct GColourRequestMessage
{
    uint8 SlotIndex = 0;
    uint8 Backwards = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GColourRequestMessage& out);
};

// 4: a client asks for a file (kind 1 map, 2 saved game).
struct GFileRequestMessage
{
    static constexpr uint32 kSize = 84;
    uint8 SlotIndex = 0;
    uint32 Kind = 0;
    std::string Name; // at most 60 characters
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GFileRequestMessage& out);
};

// 5 and 6 (stop transfer, transfer complete): the sender's slot only.
struct GSlotNoticeMessage
{
    int16 Type = GameMessage::StopTransfer;
    uint8 SlotIndex = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GSlotNoticeMessage& out);
};

// 7: the host's hero-pool action for the partner.
struct GHeroPoolActionMessage
{
    uint8 SlotIndex = 0;
    uint32 Action = 0;
    uint32 A = 0;
    uint32 B = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GHeroPoolActionMessage& out);
};

// 8: the partner's screen.
struct GScreenStateMessage
{
    uint8 SlotIndex = 0;
    uint32 State = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GScreenStateMessage& out);
};

// 9: the settings block.
struct GGameSettingsMessage
{
    GMultiplayerSettingsBlock Settings;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GGameSettingsMessage& out);
};

// 15: a player's loading progress.
struct GLoadProgressMessage
{
    uint8 SlotIndex = 0;
    uint8 Phase = 0;
    int32 Total = 0;
    int32 Done = 0;
    uint8 Loaded = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GLoadProgressMessage& out);
};

// 17: a slot blamed (1) or cleared (0).
struct GBlameNoticeMessage
{
    uint8 SlotIndex = 0;
    uint8 Blamed = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GBlameNoticeMessage& out);
};

// 18: a frame wanted again.
struct GResendRequestMessage
{
    uint8 SlotIndex = 0;
    uint32 Frame = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GResendRequestMessage& out);
};

// 22: a host that took over from one who left asks a survivor for the
// fragments it holds of a player who is gone, from a frame on.
struct GDepartedFramesRequestMessage
{
    uint8 SlotIndex = 0; // the player who is gone
    uint32 Frame = 0;    // the first frame wanted
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GDepartedFramesRequestMessage& out);
};

// 23: a survivor's answer: the fragments it holds of that player, frames
// ascending, each record a u32 frame, a u16 size and the bytes. An answer
// too large for one datagram goes as several; the last one says so.
struct GDepartedFramesMessage
{
    static constexpr uint32 kHeadSize = 20;
    static constexpr uint32 kRecordHeadSize = 6;
    struct GRecord
    {
        uint32 Frame = 0;
        std::vector<uint8> Bytes;
    };
    uint8 SlotIndex = 0;
    uint8 Final = 1;
    std::vector<GRecord> Records; // at most 255
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GDepartedFramesMessage& out);
};

// 21: the host's promotion-view action for the partner.
struct GPromotionActionMessage
{
    uint8 SlotIndex = 0;
    uint32 Action = 0;
    uint32 C = 0;
    uint32 A = 0;
    uint32 B = 0;
    std::vector<uint8> Write() const;
    static bool Read(const uint8* datagram, uint32 size, GPromotionActionMessage& out);
};

// The header-only messages (10 logout, 12 game start, 16 kick, 19 host
// waits) need no reader: their size check is all there is.
