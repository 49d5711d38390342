/*
 * Builds the network game's datagrams and takes them apart again, with the payload starting at
 * byte 16 after the packet header. A Write gets a zeroed buffer from NewMessage and stores its
 * fields at fixed offsets. The matching Read passes the datagram through FitsExactly, which relies
 * on HasValidSize, then bounds any slot index, and only then fills out, so a false answer leaves
 * out as it was. A fixed size stands both in kMessageSizes and in the Write, so a layout change
 * must touch the table, Write and Read together. The settings block is kept in wire form, and its
 * getters and setters work on the raw bytes.
 */
#include "game/network/GameMessages.h"

#include <algorithm>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "game/network/Network.h"

namespace GameMessageDetail
{
// Indexed by message type, in bytes with the header included. The order must follow the type
// numbers. An entry of 0 means no fixed size: such a type needs its own case in HasValidSize,
// because the plain comparison there can never match 0.
constexpr uint32 kMessageSizes[GameMessage::Last + 1] = {
    140, 152, 1072, 20, 84, 20, 20, 32, 24, 672, 16, 0, 16, 0, 0, 36, 16, 20, 24, 16, 0, 36, 24, 0,
};

// Receivers use the index directly on arrays of kSlotCount entries, HandleBlame for one, so this
// check in Read is what keeps them in bounds.
bool ValidSlotIndex(uint8 slot)
{
    return slot < GameMessage::kSlotCount;
}

// Chat: a u16 data size at 16 that must account for every byte from 22.
bool ChatFits(const uint8* datagram, uint32 size)
{
    // The length test must come first, since the size field at 16 may only be loaded once it is
    // known to be there. A data size of 10 asks for a datagram of 32 bytes.
    return size >= 22 && 22u + LoadU16(datagram + 16) == size;
}

// A player's frame: three fragment sizes and the fragments, exactly.
bool PlayerFrameFits(const uint8* datagram, uint32 size)
{
    if (size < 28)
        return false;
    // Summed as uint32: three u16 sizes reach 196605 at most, which a 16 bit sum would wrap. Sizes
    // of 5, 0 and 7 make 12 and ask for exactly 40 bytes.
    const uint32 fragments = uint32(LoadU16(datagram + 20)) + LoadU16(datagram + 22) + LoadU16(datagram + 24);
    return 28u + fragments == size && ValidSlotIndex(datagram[26]);
}

// A merged frame: n sub-blocks of 8 bytes and their fragments, exactly.
bool MergedFrameFits(const uint8* datagram, uint32 size)
{
    if (size < 24)
        return false;
    // The count is one byte and could say 255; more blocks than there are slots are refused before
    // the walk begins.
    const uint32 blocks = datagram[20];
    if (blocks > uint32(GameMessage::kSlotCount))
        return false;
    uint64 at = 24;
    for (uint32 i = 0; i < blocks; ++i)
    {
        // The whole block head must lie inside the datagram before its sizes and slot are read.
        // This also catches the fragments of the block before running past the end.
        if (at + 8 > size)
            return false;
        const uint8* block = datagram + at;
        if (!ValidSlotIndex(block[6]))
            return false;
        // Steps over the head and its three fragments. One block with sizes 4, 0 and 2 moves from
        // 24 to 38, so only a datagram of 38 bytes passes.
        at += 8 + uint64(LoadU16(block)) + LoadU16(block + 2) + LoadU16(block + 4);
    }
    // Equality refuses both trailing bytes and a last block whose fragments are cut off, which the
    // test inside the loop does not see.
    return at == size;
}

// A gone player's frames: n records of a frame, a size and the bytes, exactly.
bool DepartedFramesFit(const uint8* datagram, uint32 size)
{
    // The slot index is checked here, so GDepartedFramesMessage::Read has no check of its own.
    // With no records the datagram must be the bare head.
    if (size < GDepartedFramesMessage::kHeadSize || !ValidSlotIndex(datagram[16]))
        return false;
    const uint32 records = datagram[17];
    uint64 at = GDepartedFramesMessage::kHeadSize;
    for (uint32 i = 0; i < records; ++i)
    {
        if (at + GDepartedFramesMessage::kRecordHeadSize > size)
            return false;
        // The record's length is loaded from 4 bytes past its start, behind the frame number, and
        // at then moves to the next record. The test above has made sure those bytes are there.
        at += GDepartedFramesMessage::kRecordHeadSize + uint64(LoadU16(datagram + at + 4));
    }
    return at == size;
}

// Writes 2 * count bytes whatever the text's length, so text must hold count characters, and those
// after its terminator are sent too.
void WriteWide(uint8* bytes, const GWChar* text, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        StoreU16(bytes + 2 * i, uint16(text[i]));
}

// The last character is always the terminator, whatever the peer sent.
void ReadWide(const uint8* bytes, GWChar* text, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        text[i] = GWChar(LoadU16(bytes + 2 * i));
    // Overwrites a character if the sender filled the field: of 60 characters sent, 59 are kept.
    // The count must be at least 1.
    text[count - 1] = 0;
}

// Takes the bytes up to the first zero, or all of them when there is none. A completely filled
// field is therefore valid and needs no terminator.
std::string ReadNarrow(const uint8* bytes, uint32 count)
{
    const uint8* end = std::find(bytes, bytes + count, uint8(0));
    return std::string(reinterpret_cast<const char*>(bytes), size_t(end - bytes));
}

// Cuts text to count bytes and clears the rest of the field, so nothing of a longer earlier name
// stays behind. A text of count bytes or more leaves no terminator, which ReadNarrow allows for.
void WriteNarrow(uint8* bytes, uint32 count, const std::string& text)
{
    std::memset(bytes, 0, count);
    std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), count));
}

// The order matters: the type can be read only once the header is known to be complete, and the
// size rule is that of the expected type. After true, the fixed offsets of that type can be read
// without further length checks.
bool FitsExactly(const uint8* datagram, uint32 size, int16 type)
{
    return size >= GameMessage::kHeaderSize && GNetworkPacketHeader::ReadType(datagram) == type &&
           GameMessage::HasValidSize(type, datagram, size);
}
} // namespace GameMessageDetail

namespace GameMessage
{
// Answers 0 both for a type out of range and for one without a fixed size, so 0 alone does not
// tell a caller that the type is unknown.
uint32 FixedSize(int16 type)
{
    return type >= 0 && type <= Last ? GameMessageDetail::kMessageSizes[type] : 0;
}

// Judges the datagram by the type passed in and does not compare it with the one in the header;
// FitsExactly does that.
bool HasValidSize(int16 type, const uint8* datagram, uint32 size)
{
    // The range test also guards the table lookup below, as type is signed and may come straight
    // from the wire.
    if (type < 0 || type > Last || type == Unused || size < kHeaderSize)
        return false;
    switch (type)
    {
    case Chat: return GameMessageDetail::ChatFits(datagram, size);
    case PlayerFrame: return GameMessageDetail::PlayerFrameFits(datagram, size);
    case MergedFrame: return GameMessageDetail::MergedFrameFits(datagram, size);
    case DepartedFrames: return GameMessageDetail::DepartedFramesFit(datagram, size);
    default: return size == GameMessageDetail::kMessageSizes[type];
    }
}

// The zero fill matters: gaps between fields and spare bytes at the end go out as 0 without each
// Write clearing them. A size below the header's is raised to it, so writing the header stays in
// bounds. Only Type is set here; the other header fields keep their defaults.
std::vector<uint8> NewMessage(int16 type, uint32 size)
{
    std::vector<uint8> bytes(std::max(size, kHeaderSize), 0);
    GNetworkPacketHeader header;
    header.Type = type;
    header.Write(bytes.data());
    return bytes;
}
} // namespace GameMessage


// Fills a record of 132 bytes: the name ahead of offset 120, then the numbers, with a spare zero
// byte at 131. The caller provides the room.
void GMultiplayerSlotRecord::Write(uint8* bytes) const
{
    GameMessageDetail::WriteWide(bytes, Name, kNameLength);
    StoreU32(bytes + 120, Ip);
    StoreU16(bytes + 124, HostId);
    bytes[126] = Flags;
    bytes[127] = Side;
    bytes[128] = Team;
    bytes[129] = Army;
    bytes[130] = Colour;
    bytes[131] = 0;
}

// Takes the numbers as sent, without range checks; only the name is forced to end. The frame
// exchange compares HostId with GNetwork::kHostCount before it writes to that host.
GMultiplayerSlotRecord GMultiplayerSlotRecord::Read(const uint8* bytes)
{
    GMultiplayerSlotRecord slot;
    GameMessageDetail::ReadWide(bytes, slot.Name, kNameLength);
    slot.Ip = LoadU32(bytes + 120);
    slot.HostId = LoadU16(bytes + 124);
    slot.Flags = bytes[126];
    slot.Side = bytes[127];
    slot.Team = bytes[128];
    slot.Army = bytes[129];
    slot.Colour = bytes[130];
    return slot;
}

// Null gives an empty name, and a longer one is cut to kNameLength - 1 characters.
void GMultiplayerSlotRecord::SetName(const GWChar* name)
{
    // Clears the whole array first, so no tail of the old name goes out or upsets operator==. For
    // the same reason name must not point at this record's own Name: it would be wiped before it
    // is copied.
    std::fill(std::begin(Name), std::end(Name), GWChar(0));
    for (int32 i = 0; name != nullptr && i < kNameLength - 1 && name[i] != 0; ++i)
        Name[i] = name[i];
}

bool GMultiplayerSlotRecord::operator==(const GMultiplayerSlotRecord& other) const
{
    // Compares the full name arrays, including what follows the terminator. Two records that show
    // the same name can differ if one came from the wire with other characters in its tail.
    return std::equal(std::begin(Name), std::end(Name), std::begin(other.Name)) && Ip == other.Ip &&
           HostId == other.HostId && Flags == other.Flags && Side == other.Side && Team == other.Team &&
           Army == other.Army && Colour == other.Colour;
}

// Decoded from the block on each call, so a block just copied from a datagram needs no parsing
// step.
std::string GMultiplayerSettingsBlock::GetMapName() const
{
    return GameMessageDetail::ReadNarrow(Bytes + kMapNameOffset, kNameLength);
}

std::string GMultiplayerSettingsBlock::GetCoopName() const
{
    return GameMessageDetail::ReadNarrow(Bytes + kCoopNameOffset, kNameLength);
}

void GMultiplayerSettingsBlock::SetMapName(const std::string& name)
{
    GameMessageDetail::WriteNarrow(Bytes + kMapNameOffset, kNameLength, name);
}

// Longer names are cut at kNameLength bytes, unlike the preset name, which keeps its last
// character for the terminator.
void GMultiplayerSettingsBlock::SetCoopName(const std::string& name)
{
    GameMessageDetail::WriteNarrow(Bytes + kCoopNameOffset, kNameLength, name);
}

// The cast to and from uint32 keeps the bit pattern, so a seed of -1 travels as 0xFFFFFFFF and
// comes back as -1.
int32 GMultiplayerSettingsBlock::GetSeed() const
{
    return int32(LoadU32(Bytes + kSeedOffset));
}

void GMultiplayerSettingsBlock::SetSeed(int32 seed)
{
    StoreU32(Bytes + kSeedOffset, uint32(seed));
}

// Index 0 is the key SetMapKeys takes as companion, 1 the one it takes as map. Any other index
// gives 0, which a stored key may also be.
int32 GMultiplayerSettingsBlock::GetMapKey(uint32 which) const
{
    return which < 2 ? int32(LoadU32(Bytes + kMapKeysOffset + 4 * which)) : 0;
}

void GMultiplayerSettingsBlock::SetMapKeys(int32 companion, int32 map)
{
    StoreU32(Bytes + kMapKeysOffset, uint32(companion));
    StoreU32(Bytes + kMapKeysOffset + 4, uint32(map));
}

int32 GMultiplayerSettingsBlock::GetPreset() const { return int32(LoadU32(Bytes + kPresetOffset)); }

void GMultiplayerSettingsBlock::SetPreset(int32 preset) { StoreU32(Bytes + kPresetOffset, uint32(preset)); }

GBaseString<GWChar> GMultiplayerSettingsBlock::GetPresetName() const
{
    GWChar text[kNameLength];
    // ReadWide ends the text even if the sender did not, which the string needs, being built from
    // a bare pointer.
    GameMessageDetail::ReadWide(Bytes + kPresetNameOffset, text, int32(kNameLength));
    return GBaseString<GWChar>(text);
}

void GMultiplayerSettingsBlock::SetPresetName(const GBaseString<GWChar>& name)
{
    GWChar text[kNameLength] = {};
    // Leaves room for the terminator. As text starts out zeroed and is written in full, the rest
    // of the field is cleared too.
    const int32 length = std::min<int32>(int32(name.GetLength()), int32(kNameLength) - 1);
    for (int32 i = 0; i < length; ++i)
        text[i] = name[i];
    GameMessageDetail::WriteWide(Bytes + kPresetNameOffset, text, int32(kNameLength));
}

// An index out of range gives a default GMutator rather than an error.
GMultiplayerSettingsBlock::GMutator GMultiplayerSettingsBlock::GetMutator(uint32 index) const
{
    GMutator mutator;
    if (index >= kMutatorCount)
        return mutator;
    const uint8* entry = Bytes + kMutatorOffset + index * kMutatorSize;
    mutator.Enabled = entry[0];
    mutator.Param1 = int32(LoadU32(entry + 4));
    mutator.Param2 = int32(LoadU32(entry + 8));
    return mutator;
}

void GMultiplayerSettingsBlock::SetMutator(uint32 index, const GMutator& mutator)
{
    if (index >= kMutatorCount)
        return;
    uint8* entry = Bytes + kMutatorOffset + index * kMutatorSize;
    // Bytes 1 to 3 of an entry belong to no field; clearing the entry keeps them at 0.
    std::memset(entry, 0, kMutatorSize);
    entry[0] = mutator.Enabled;
    StoreU32(entry + 4, uint32(mutator.Param1));
    StoreU32(entry + 8, uint32(mutator.Param2));
}

// The name of 60 characters fills bytes 18 to 137; the last two of the 140 stay 0.
std::vector<uint8> GWelcomeMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::Welcome, 140);
    bytes[16] = HostSlot;
    bytes[17] = ClientSlot;
    GameMessageDetail::WriteWide(bytes.data() + 18, GameName, 60);
    return bytes;
}

bool GWelcomeMessage::Read(const uint8* datagram, uint32 size, GWelcomeMessage& out)
{
    // The length is settled by the first test, so the two slot bytes may be read in the same
    // condition.
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::Welcome) || !GameMessageDetail::ValidSlotIndex(datagram[16]) ||
        !GameMessageDetail::ValidSlotIndex(datagram[17]))
        return false;
    out.HostSlot = datagram[16];
    out.ClientSlot = datagram[17];
    GameMessageDetail::ReadWide(datagram + 18, out.GameName, 60);
    return true;
}

std::vector<uint8> GSlotUpdateMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::SlotUpdate, 152);
    Slot.Write(bytes.data() + 16);
    // The record takes bytes 16 to 147, which puts the index right behind it.
    bytes[148] = SlotIndex;
    return bytes;
}

bool GSlotUpdateMessage::Read(const uint8* datagram, uint32 size, GSlotUpdateMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::SlotUpdate) || !GameMessageDetail::ValidSlotIndex(datagram[148]))
        return false;
    out.Slot = GMultiplayerSlotRecord::Read(datagram + 16);
    out.SlotIndex = datagram[148];
    return true;
}

std::vector<uint8> GAllSlotsMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::AllSlots, 1072);
    // The position in the array is the slot's number, so no index is sent. Slot 7 starts at 16 + 7
    // * 132 = 940 and ends at 1072, the full size.
    for (int32 i = 0; i < GameMessage::kSlotCount; ++i)
        Slots[i].Write(bytes.data() + 16 + i * GMultiplayerSlotRecord::kSize);
    return bytes;
}

bool GAllSlotsMessage::Read(const uint8* datagram, uint32 size, GAllSlotsMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::AllSlots))
        return false;
    for (int32 i = 0; i < GameMessage::kSlotCount; ++i)
        out.Slots[i] = GMultiplayerSlotRecord::Read(datagram + 16 + i * GMultiplayerSlotRecord::kSize);
    return true;
}

std::vector<uint8> GColourRequestMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::ColourRequest, 20);
    bytes[16] = SlotIndex;
    bytes[17] = Backwards;
    return bytes;
}

bool GColourRequestMessage::Read(const uint8* datagram, uint32 size, GColourRequestMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::ColourRequest) || !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    // Any nonzero byte becomes 1, so the receiver sees just 0 or 1.
    out.Backwards = datagram[17] != 0 ? 1 : 0;
    return true;
}

std::vector<uint8> GFileRequestMessage::Write() const
{
    // kSize must agree with the table's entry for this type, or the other side refuses the
    // message. The name's 60 bytes run from 24 to 83.
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::FileRequest, kSize);
    bytes[16] = SlotIndex;
    StoreU32(bytes.data() + 20, Kind);
    GameMessageDetail::WriteNarrow(bytes.data() + 24, 60, Name);
    return bytes;
}

bool GFileRequestMessage::Read(const uint8* datagram, uint32 size, GFileRequestMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::FileRequest) || !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    out.Kind = LoadU32(datagram + 20);
    out.Name = GameMessageDetail::ReadNarrow(datagram + 24, 60);
    return true;
}

// Sends whatever Type holds, but Read accepts just the two notice types, so Type must be one of
// them.
std::vector<uint8> GSlotNoticeMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(Type, 20);
    bytes[16] = SlotIndex;
    return bytes;
}

bool GSlotNoticeMessage::Read(const uint8* datagram, uint32 size, GSlotNoticeMessage& out)
{
    // The type is read here before FitsExactly runs, so the header's length has to be tested
    // separately first.
    if (size < GameMessage::kHeaderSize)
        return false;
    const int16 type = GNetworkPacketHeader::ReadType(datagram);
    if ((type != GameMessage::StopTransfer && type != GameMessage::TransferComplete) || !GameMessageDetail::FitsExactly(datagram, size, type) ||
        !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.Type = type;
    out.SlotIndex = datagram[16];
    return true;
}

std::vector<uint8> GHeroPoolActionMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::HeroPoolAction, 32);
    bytes[16] = SlotIndex;
    StoreU32(bytes.data() + 20, Action);
    StoreU32(bytes.data() + 24, A);
    StoreU32(bytes.data() + 28, B);
    return bytes;
}

bool GHeroPoolActionMessage::Read(const uint8* datagram, uint32 size, GHeroPoolActionMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::HeroPoolAction) || !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    // Action, A and B are passed on as sent; their values are not checked here.
    out.Action = LoadU32(datagram + 20);
    out.A = LoadU32(datagram + 24);
    out.B = LoadU32(datagram + 28);
    return true;
}

std::vector<uint8> GScreenStateMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::ScreenState, 24);
    bytes[16] = SlotIndex;
    StoreU32(bytes.data() + 20, State);
    return bytes;
}

bool GScreenStateMessage::Read(const uint8* datagram, uint32 size, GScreenStateMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::ScreenState) || !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    out.State = LoadU32(datagram + 20);
    return true;
}

std::vector<uint8> GGameSettingsMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::GameSettings, 672);
    // Copies the block as it stands, so kSize may not exceed the 656 bytes that 672 leaves after
    // the header.
    std::memcpy(bytes.data() + 16, Settings.Bytes, GMultiplayerSettingsBlock::kSize);
    return bytes;
}

bool GGameSettingsMessage::Read(const uint8* datagram, uint32 size, GGameSettingsMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::GameSettings))
        return false;
    std::memcpy(out.Settings.Bytes, datagram + 16, GMultiplayerSettingsBlock::kSize);
    return true;
}

std::vector<uint8> GLoadProgressMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::LoadProgress, 36);
    bytes[16] = SlotIndex;
    bytes[20] = Phase;
    StoreU32(bytes.data() + 24, uint32(Total));
    StoreU32(bytes.data() + 28, uint32(Done));
    bytes[32] = Loaded;
    return bytes;
}

bool GLoadProgressMessage::Read(const uint8* datagram, uint32 size, GLoadProgressMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::LoadProgress) || !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    out.Phase = datagram[20];
    // Total and Done are signed and unchecked: they may arrive as 0, negative or with Done above
    // Total. Phase and Loaded also keep the raw byte.
    out.Total = int32(LoadU32(datagram + 24));
    out.Done = int32(LoadU32(datagram + 28));
    out.Loaded = datagram[32];
    return true;
}

std::vector<uint8> GBlameNoticeMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::Blame, 20);
    bytes[16] = SlotIndex;
    bytes[17] = Blamed;
    return bytes;
}

bool GBlameNoticeMessage::Read(const uint8* datagram, uint32 size, GBlameNoticeMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::Blame) || !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    // Brought to 0 or 1, the same two values HandleBlame compares with its stored state.
    out.Blamed = datagram[17] != 0 ? 1 : 0;
    return true;
}

std::vector<uint8> GResendRequestMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::ResendRequest, 24);
    bytes[16] = SlotIndex;
    StoreU32(bytes.data() + 20, Frame);
    return bytes;
}

bool GResendRequestMessage::Read(const uint8* datagram, uint32 size, GResendRequestMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::ResendRequest) || !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    // The frame number is not bounded here, so any 32 bit value can reach the handler.
    out.Frame = LoadU32(datagram + 20);
    return true;
}

std::vector<uint8> GPromotionActionMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::PromotionAction, 36);
    bytes[16] = SlotIndex;
    StoreU32(bytes.data() + 20, Action);
    // C goes ahead of A and B on the wire, at 24, 28 and 32; Read must keep this order.
    StoreU32(bytes.data() + 24, C);
    StoreU32(bytes.data() + 28, A);
    StoreU32(bytes.data() + 32, B);
    return bytes;
}

bool GPromotionActionMessage::Read(const uint8* datagram, uint32 size, GPromotionActionMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::PromotionAction) || !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    out.Action = LoadU32(datagram + 20);
    out.C = LoadU32(datagram + 24);
    out.A = LoadU32(datagram + 28);
    out.B = LoadU32(datagram + 32);
    return true;
}

std::vector<uint8> GDepartedFramesRequestMessage::Write() const
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::DepartedFramesRequest, 24);
    bytes[16] = SlotIndex;
    StoreU32(bytes.data() + 20, Frame);
    return bytes;
}

// Bounds only the slot. HandleDepartedFramesRequest holds Frame against kLargestFrame before it
// treats it as signed.
bool GDepartedFramesRequestMessage::Read(const uint8* datagram, uint32 size, GDepartedFramesRequestMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::DepartedFramesRequest) ||
        !GameMessageDetail::ValidSlotIndex(datagram[16]))
        return false;
    out.SlotIndex = datagram[16];
    out.Frame = LoadU32(datagram + 20);
    return true;
}

// Adds up the size first, then writes the records in their given order. The caller keeps to 255
// records and 65535 bytes in each, since the count is sent in one byte and a length in two;
// HandleDepartedFramesRequest starts a new message at 255.
std::vector<uint8> GDepartedFramesMessage::Write() const
{
    uint32 size = kHeadSize;
    for (const GRecord& record : Records)
        size += kRecordHeadSize + uint32(record.Bytes.size());
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::DepartedFrames, size);
    bytes[16] = SlotIndex;
    bytes[17] = uint8(Records.size());
    bytes[18] = Final;
    uint8* at = bytes.data() + kHeadSize;
    for (const GRecord& record : Records)
    {
        StoreU32(at, record.Frame);
        StoreU16(at + 4, uint16(record.Bytes.size()));
        // An empty vector may give a null pointer, which memcpy must not get even for 0 bytes.
        if (!record.Bytes.empty())
            std::memcpy(at + kRecordHeadSize, record.Bytes.data(), record.Bytes.size());
        at += kRecordHeadSize + record.Bytes.size();
    }
    return bytes;
}

bool GDepartedFramesMessage::Read(const uint8* datagram, uint32 size, GDepartedFramesMessage& out)
{
    if (!GameMessageDetail::FitsExactly(datagram, size, GameMessage::DepartedFrames))
        return false;
    out.SlotIndex = datagram[16];
    out.Final = datagram[18] != 0 ? 1 : 0;
    // Replaces whatever out held before with as many empty records as the count says.
    out.Records.assign(datagram[17], GRecord());
    const uint8* at = datagram + kHeadSize;
    for (GRecord& record : out.Records)
    {
        record.Frame = LoadU32(at);
        const uint16 length = LoadU16(at + 4);
        // No bounds check is needed at this point: DepartedFramesFit has already walked the same
        // lengths to the exact end. The order of the frames is left for HandleDepartedFrames to
        // check.
        record.Bytes.assign(at + kRecordHeadSize, at + kRecordHeadSize + length);
        at += kRecordHeadSize + length;
    }
    return true;
}
