#pragma once
// The lobby's messages and the byte buffers they travel in. A message is a
// tag and up to seven further items (a 32-bit number, a NUL-terminated UTF-8
// string or a block of bytes), written little-endian as
//
//   u32 total length (this field included), u32 item count n (at most 8),
//   n x {u32 type (0 number, 1 string, 2 block), u32 offset into the
//   payload}, then the payload: the items' data in the order they were added.
//
// Everything here reads bytes from another machine, so unlike the original
// the reader checks what it is given: a count above 8, a total smaller than
// its table, an offset outside the payload or out of order, a number
// without its four bytes and a string without its NUL refuse the message
// (the caller closes the connection). A buffer grows by doubling up to a
// limit, so a peer announcing a huge total is refused, not obeyed.

#include <string>

#include "platform/Types.h"

namespace gen
{
class Object
{
public:
    virtual ~Object() = default;

protected:
    uint32 ObjectField = 0;
};

class ContainerObject : public Object
{
};

class Buffer : public ContainerObject
{
public:
    // The most bytes a buffer holds; a message may not be longer.
    static constexpr uint32 kLimit = 1u << 20;

    explicit Buffer(uint32 capacity = 128);
    ~Buffer() override;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Adds n bytes (only reserves them when bytes is null); false, and
    // nothing changed, when the buffer would pass its limit.
    bool Append(const void* bytes, uint32 n);
    // Removes the first n bytes (copied to out when given); n is at most
    // the length.
    void Consume(void* out, uint32 n);
    void Reset() { Length = 0; }
    // Empties the buffer and zeroes every byte it holds.
    void Wipe();
    // At least 4 bytes are here and the whole message they start is.
    bool HasMessage(uint32& total) const;

    const uint8* GetData() const { return Bytes; }
    uint8* GetData() { return Bytes; }
    uint32 GetLength() const { return Length; }
    uint32 GetCapacity() const { return Capacity; }

private:
    uint8* Bytes = nullptr;
    uint32 Capacity = 0;
    uint32 Length = 0;
};

enum class ItemType : uint32
{
    Number = 0,
    String = 1,
    Block = 2,
};

// What Data::Read found at the front of a buffer.
enum class ReadResult
{
    Incomplete, // not a whole message yet: wait for more bytes
    Message,    // one message read
    Refused,    // the bytes are no message: close the connection
};

class Data : public Buffer
{
public:
    static constexpr uint32 kMaxItems = 8;
    static constexpr uint32 kHeaderBytes = 8;
    static constexpr uint32 kItemBytes = 8;
    static constexpr int32 kEnd = -1;

    Data() : Buffer(128) {}

    // The adders do nothing once eight items exist (AddBlock returns null).
    void AddString(const char* text);
    void AddNumber(uint32 value);
    uint8* AddBlock(uint32 size);
    // 's' adds a string argument, 'n' the number an argument points to; any
    // other character is our own fault and stops the program.
    struct PackArgument
    {
        PackArgument(const char* text) : Text(text) {}
        PackArgument(const uint32* number) : Number(number) {}
        const char* Text = nullptr;
        const uint32* Number = nullptr;
    };
    template <typename... A> void Pack(const char* format, const A&... arguments)
    {
        static_assert(sizeof...(A) <= kMaxItems);
        const PackArgument list[] = {PackArgument(arguments)..., PackArgument(static_cast<const char*>(nullptr))};
        PackList(format, list, sizeof...(A));
    }
    void Clear();

    // The item types given, in order, and no more: the first kEnd marks the
    // end of the list.
    bool Match(int32 t0 = kEnd, int32 t1 = kEnd, int32 t2 = kEnd, int32 t3 = kEnd, int32 t4 = kEnd, int32 t5 = kEnd,
               int32 t6 = kEnd, int32 t7 = kEnd) const;

    uint32 GetCount() const { return Count; }
    ItemType GetType(uint32 index) const { return Types[index]; }
    // Item access; the index and the type are the caller's to check (Match).
    uint32 GetNumber(uint32 index) const;
    const char* GetString(uint32 index) const;
    const uint8* GetBlock(uint32 index) const;
    // The bytes an item spans: up to the next item's data, or the end.
    uint32 GetItemSize(uint32 index) const;

    // Appends this message's bytes to target; false when it would not fit.
    bool Write(Buffer& target) const;
    // Reads the message at the front of source (and removes it there with
    // consume). On Refused, Why() says what was wrong.
    ReadResult Read(Buffer& source, bool consume);
    const std::string& Why() const { return Refusal; }

    // The items as text ("Data:", "-NUMBER:\t%d", "-STRING:\t\"%s\"", or
    // "-Empty!"): how a message nobody handles is reported.
    std::string Dump() const;

private:
    void PackList(const char* format, const PackArgument* list, uint32 count);
    bool AddItem(ItemType type, const void* bytes, uint32 size);

    uint32 Count = 0;
    ItemType Types[kMaxItems] = {};
    uint32 Offsets[kMaxItems] = {};
    std::string Refusal;
};

// UTF-8 helpers. A byte that starts no valid sequence counts as one
// character of its own; nothing is read past the terminating NUL.
uint32 Utf8Length(const char* text);
// The code point that starts at text (1 to 4 bytes); U+FFFD for a
// malformed sequence.
uint32 Utf8CodePoint(const char* text);
// The start of the next character after the one at text (text itself at
// the NUL).
const char* Utf8Next(const char* text);
} // namespace gen
