/*
 * Packs lobby messages into bytes for sending and unpacks received bytes back into typed items. A
 * message is gathered item by item in a Data, then Write appends it to an outgoing Buffer as a
 * total length, an item count, a table of types and offsets, and the payload. Read takes the
 * opposite path and checks the whole frame before a handler sees it. After that, Match confirms
 * the item types, and the unchecked getters rely on this. The UTF-8 helpers at the end walk text
 * by character and tolerate malformed bytes.
 */
#include "game/network/lobby/LobbyMessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"

namespace gen
{
Buffer::Buffer(uint32 capacity)
{
    // Append grows by doubling, which would never get past a capacity of 0.
    Capacity = capacity == 0 ? 16 : capacity;
    Bytes = static_cast<uint8*>(std::malloc(Capacity));
    if (Bytes == nullptr)
        GLogger::Panic("Lobby buffer: out of memory (%u bytes)", Capacity);
}

Buffer::~Buffer() { std::free(Bytes); }

// Null bytes append n zeros. On false, the contents and length are unchanged. The source must not
// point into this buffer, since growing may move the storage.
bool Buffer::Append(const void* bytes, uint32 n)
{
    // Subtracting from the limit avoids the wrap that Length + n could suffer.
    if (n > kLimit - Length)
        return false;
    const uint32 needed = Length + n;
    if (needed > Capacity)
    {
        // With capacity 128 and 300 bytes needed, this goes 128, 256, 512. The 64-bit type keeps
        // the doubling from wrapping, and the clamp still leaves room because needed is already
        // within the limit.
        uint64 grown = Capacity;
        while (grown < needed)
            grown *= 2;
        if (grown > kLimit)
            grown = kLimit;
        // The result is held apart from Bytes because a failed realloc leaves the old block
        // allocated and still owned here.
        uint8* moved = static_cast<uint8*>(std::realloc(Bytes, size_t(grown)));
        if (moved == nullptr)
            return false;
        Bytes = moved;
        Capacity = uint32(grown);
    }
    if (bytes != nullptr && n > 0)
        std::memcpy(Bytes + Length, bytes, n);
    else if (n > 0)
        std::memset(Bytes + Length, 0, n);
    Length = needed;
    return true;
}

// Drops the first n bytes, copying them to out unless it is null, and moves the rest to the front.
// Pointers into the buffer then refer to other data.
void Buffer::Consume(void* out, uint32 n)
{
    if (n > Length)
        GLogger::Panic("Lobby buffer: consuming %u of %u bytes", n, Length);
    if (out != nullptr && n > 0)
        std::memcpy(out, Bytes, n);
    std::memmove(Bytes, Bytes + n, Length - n);
    // Sent bytes may have held a password: nothing consumed stays behind.
    std::memset(Bytes + Length - n, 0, n);
    Length -= n;
}

void Buffer::Wipe()
{
    std::memset(Bytes, 0, Capacity);
    Length = 0;
}

// Judges by the length field alone; Read does the validation. With fewer than 4 bytes, total is
// left unset.
bool Buffer::HasMessage(uint32& total) const
{
    if (Length < 4)
        return false;
    total = LoadU32(Bytes);
    return total <= Length;
}

bool Data::AddItem(ItemType type, const void* bytes, uint32 size)
{
    if (Count >= kMaxItems)
        return false;
    // Taken before appending, so it marks where the new item starts. The item is counted only once
    // its bytes are stored.
    const uint32 offset = GetLength();
    if (!Append(bytes, size))
        return false;
    Types[Count] = type;
    Offsets[Count] = offset;
    ++Count;
    return true;
}

void Data::AddString(const char* text)
{
    AddItem(ItemType::String, text, uint32(std::strlen(text) + 1));
}

void Data::AddNumber(uint32 value)
{
    uint8 bytes[4];
    StoreU32(bytes, value);
    AddItem(ItemType::Number, bytes, 4);
}

// The block starts zeroed for the caller to fill. The pointer holds only until the next item is
// added, which may move the storage.
uint8* Data::AddBlock(uint32 size)
{
    if (!AddItem(ItemType::Block, nullptr, size))
        return nullptr;
    return GetData() + Offsets[Count - 1];
}

void Data::PackList(const char* format, const PackArgument* list, uint32 count)
{
    for (uint32 i = 0; format[i] != 0; ++i)
    {
        if (i >= count)
            GLogger::Panic("Lobby message: format \"%s\" has more items than arguments", format);
        if (format[i] == 's' && list[i].Text != nullptr)
            AddString(list[i].Text);
        else if (format[i] == 'n' && list[i].Number != nullptr)
            AddNumber(*list[i].Number);
        else
            GLogger::Panic("Lobby message: bad format character '%c' in \"%s\"", format[i], format);
    }
}

void Data::Clear()
{
    Count = 0;
    Reset();
}

// The match is exact: String, Number, kEnd accepts a message of just those two items. Eight wanted
// types leave no room for kEnd, hence the final count check.
bool Data::Match(int32 t0, int32 t1, int32 t2, int32 t3, int32 t4, int32 t5, int32 t6, int32 t7) const
{
    const int32 wanted[kMaxItems] = {t0, t1, t2, t3, t4, t5, t6, t7};
    for (uint32 i = 0; i < kMaxItems; ++i)
    {
        if (wanted[i] == kEnd)
            return Count == i;
        if (i >= Count || int32(Types[i]) != wanted[i])
            return false;
    }
    return Count == kMaxItems;
}

// No size is stored, so an item ends where the next begins. In a 9-byte payload with "CHNT" at 0
// and a number at 5, the sizes are 5 (terminator included) and 4.
uint32 Data::GetItemSize(uint32 index) const
{
    const uint32 end = index + 1 < Count ? Offsets[index + 1] : GetLength();
    return end - Offsets[index];
}

uint32 Data::GetNumber(uint32 index) const { return LoadU32(GetData() + Offsets[index]); }

const char* Data::GetString(uint32 index) const
{
    return reinterpret_cast<const char*>(GetData() + Offsets[index]);
}

const uint8* Data::GetBlock(uint32 index) const { return GetData() + Offsets[index]; }

// Offsets count from the start of the payload, so they go out unchanged although the table
// precedes it.
bool Data::Write(Buffer& target) const
{
    const uint64 total = uint64(GetLength()) + kItemBytes * Count + kHeaderBytes;
    if (total > kLimit - target.GetLength())
        return false;
    uint8 head[kHeaderBytes + kItemBytes * kMaxItems];
    StoreU32(head, uint32(total));
    StoreU32(head + 4, Count);
    for (uint32 i = 0; i < Count; ++i)
    {
        StoreU32(head + kHeaderBytes + kItemBytes * i, uint32(Types[i]));
        StoreU32(head + kHeaderBytes + kItemBytes * i + 4, Offsets[i]);
    }
    return target.Append(head, kHeaderBytes + kItemBytes * Count) && target.Append(GetData(), GetLength());
}

// Incomplete leaves both source and this message's earlier items as they were. A refusal empties
// this message but consumes nothing from source.
ReadResult Data::Read(Buffer& source, bool consume)
{
    Refusal.clear();
    auto refuse = [this](const char* why) {
        Refusal = why;
        Clear();
        return ReadResult::Refused;
    };
    if (source.GetLength() < 4)
        return ReadResult::Incomplete;
    const uint8* bytes = source.GetData();
    const uint32 total = LoadU32(bytes);
    // Tested before waiting for more bytes, so an impossible length is refused at once.
    if (total > Buffer::kLimit)
        return refuse("total length above the limit");
    if (total < kHeaderBytes)
        return refuse("total length smaller than the header");
    if (source.GetLength() < total)
        return ReadResult::Incomplete;
    const uint32 count = LoadU32(bytes + 4);
    if (count > kMaxItems)
        return refuse("more than 8 items");
    const uint32 table = kHeaderBytes + kItemBytes * count;
    if (total < table)
        return refuse("total length smaller than the item table");
    const uint32 payload = total - table;
    ItemType types[kMaxItems];
    uint32 offsets[kMaxItems];
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 type = LoadU32(bytes + kHeaderBytes + kItemBytes * i);
        const uint32 offset = LoadU32(bytes + kHeaderBytes + kItemBytes * i + 4);
        if (type > uint32(ItemType::Block))
            return refuse("unknown item type");
        // Ascending offsets keep the size subtraction below from wrapping. Equal offsets, or one
        // at the payload's end, give an empty item, which only a block may be.
        if (offset > payload || (i > 0 && offset < offsets[i - 1]))
            return refuse("item offset outside the payload or out of order");
        types[i] = ItemType(type);
        offsets[i] = offset;
    }
    // Each item's data runs to the next item's; check it holds what its
    // type needs before anyone reads it.
    const uint8* data = bytes + table;
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 end = i + 1 < count ? offsets[i + 1] : payload;
        const uint32 size = end - offsets[i];
        if (types[i] == ItemType::Number && size < 4)
            return refuse("number item shorter than 4 bytes");
        // Searching only within the item ensures that GetString's text ends before the next item.
        if (types[i] == ItemType::String && std::memchr(data + offsets[i], 0, size) == nullptr)
            return refuse("unterminated string item");
    }
    Clear();
    if (!Append(data, payload))
        return refuse("message does not fit");
    Count = count;
    for (uint32 i = 0; i < count; ++i)
    {
        Types[i] = types[i];
        Offsets[i] = offsets[i];
    }
    // Must follow the Append, because data points into source's bytes.
    if (consume)
        source.Consume(nullptr, total);
    return ReadResult::Message;
}

// Blocks are left out and numbers print as signed. Strings appear in full, so a message carrying a
// password must not be dumped.
std::string Data::Dump() const
{
    std::string out = "Data:\n";
    if (Count == 0)
        out += "-Empty!\n";
    char line[64];
    for (uint32 i = 0; i < Count; ++i)
    {
        if (Types[i] == ItemType::Number)
        {
            std::snprintf(line, sizeof line, "-NUMBER:\t%d\n", int32(GetNumber(i)));
            out += line;
        }
        else if (Types[i] == ItemType::String)
            out += std::string("-STRING:\t\"") + GetString(i) + "\"\n";
    }
    return out;
}

uint32 Utf8Length(const char* text)
{
    uint32 count = 0;
    for (const char* at = text; *at != 0; at = Utf8Next(at))
        ++count;
    return count;
}

namespace
{
// The length of the well-formed sequence at text, 0 when it is malformed.
uint32 LobbyUtf8SequenceLength(const unsigned char* text)
{
    const unsigned char lead = text[0];
    uint32 length = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upward would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    // A NUL is no continuation byte, so this never reads past the end.
    for (uint32 i = 1; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    return length;
}
} // namespace

// Malformed input gives the replacement character U+FFFD.
uint32 Utf8CodePoint(const char* text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const uint32 length = LobbyUtf8SequenceLength(bytes);
    if (length == 0)
        return 0xFFFD;
    if (length == 1)
        return bytes[0];
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
    // E2 82 AC, the value goes 0x2, 0x82, 0x20AC.
    uint32 point = bytes[0] & (0x7F >> length);
    for (uint32 i = 1; i < length; ++i)
        point = point << 6 | (bytes[i] & 0x3F);
    return point;
}

// Stays put on the terminator and steps one byte over a malformed one, so loops always advance and
// each bad byte counts as a character.
const char* Utf8Next(const char* text)
{
    if (*text == 0)
        return text;
    const uint32 length = LobbyUtf8SequenceLength(reinterpret_cast<const unsigned char*>(text));
    return text + (length == 0 ? 1 : length);
}
} // namespace gen
