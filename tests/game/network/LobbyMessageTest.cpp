/*
 * Checks the lobby's wire format byte by byte, and how it is read from a stream buffer. A message
 * is a total length and an item count, then a {type, offset} pair per item, then the payload;
 * numbers are little-endian, and types 0, 1 and 2 are number, string and block. The tests fill a
 * Data, Write it to a Buffer and Read it back, while damaged messages are put together by hand.
 */
#include <cstring>

#include "core/base/ByteOrder.h"
#include "game/network/lobby/LobbyMessage.h"

namespace
{
std::vector<uint8> LobbyBytes(const gen::Buffer& buffer)
{
    return std::vector<uint8>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// A message written by hand: count, then {type, offset} pairs, then the
// payload; the total is computed unless given.
std::vector<uint8> HandLobbyMessage(uint32 count, const std::vector<std::pair<uint32, uint32>>& items,
                               const std::vector<uint8>& payload, int64 total = -1)
{
    std::vector<uint8> out(8 + 8 * items.size());
    StoreU32(out.data() + 4, count);
    for (size_t i = 0; i < items.size(); ++i)
    {
        StoreU32(out.data() + 8 + 8 * i, items[i].first);
        StoreU32(out.data() + 12 + 8 * i, items[i].second);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    // Written last, once the size is known. Count and total are taken as given even when they
    // contradict the items and payload, which is how damaged cases are made.
    StoreU32(out.data(), total < 0 ? uint32(out.size()) : uint32(total));
    return out;
}

// The + 1 takes in the terminating zero, which belongs to a string on the wire.
std::vector<uint8> LobbyTestText(const char* text) { return std::vector<uint8>(text, text + std::strlen(text) + 1); }

gen::ReadResult ReadLobbyBytes(gen::Data& data, const std::vector<uint8>& bytes)
{
    gen::Buffer source;
    EXPECT_TRUE(source.Append(bytes.data(), uint32(bytes.size())));
    return data.Read(source, true);
}
} // namespace

TEST(LobbyMessageTest, KeepAliveIsTwentyBytes)
{
    gen::Data message;
    message.Pack("s", "KAL");
    gen::Buffer out;
    ASSERT_TRUE(message.Write(out));
    // 8 bytes of header, 8 for one table entry and 4 for "KAL" with its zero.
    const std::vector<uint8> expected = {20, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'K', 'A', 'L', 0};
    EXPECT_EQ(LobbyBytes(out), expected);
}

TEST(LobbyMessageTest, LoginBytesAndReadBack)
{
    gen::Data message;
    message.Pack("sss", "LGNUP", "ann", "pw");
    gen::Buffer out;
    ASSERT_TRUE(message.Write(out));
    // 8 + 3 x 8 table, then "LGNUP\0" (offset 0), "ann\0" (6), "pw\0" (10).
    const std::vector<uint8> expected = {45, 0, 0, 0, 3, 0, 0, 0,                        //
                                         1,  0, 0, 0, 0, 0, 0, 0,                        //
                                         1,  0, 0, 0, 6, 0, 0, 0,                        //
                                         1,  0, 0, 0, 10, 0, 0, 0,                       //
                                         'L', 'G', 'N', 'U', 'P', 0, 'a', 'n', 'n', 0, 'p', 'w', 0};
    EXPECT_EQ(LobbyBytes(out), expected);

    gen::Data back;
    ASSERT_EQ(back.Read(out, true), gen::ReadResult::Message);
    EXPECT_EQ(out.GetLength(), 0u);
    ASSERT_TRUE(back.Match(1, 1, 1));
    EXPECT_STREQ(back.GetString(0), "LGNUP");
    EXPECT_STREQ(back.GetString(1), "ann");
    EXPECT_STREQ(back.GetString(2), "pw");
}

TEST(LobbyMessageTest, NumbersAndBlocksRoundTrip)
{
    gen::Data message;
    const uint32 count = 2;
    // Pack takes one format letter per item, and a number is passed by address.
    message.Pack("sn", "UAU", &count);
    uint8* block = message.AddBlock(8);
    ASSERT_NE(block, nullptr);
    StoreU32(block, 7);
    StoreU32(block + 4, 0xDEADBEEF);
    gen::Buffer out;
    ASSERT_TRUE(message.Write(out));

    gen::Data back;
    ASSERT_EQ(back.Read(out, false), gen::ReadResult::Message);
    EXPECT_EQ(out.GetLength(), 8u + 3 * 8 + 4 + 4 + 8) << "without consume the message stays";
    ASSERT_TRUE(back.Match(1, 0, 2));
    EXPECT_EQ(back.GetNumber(1), 2u);
    EXPECT_EQ(back.GetItemSize(2), 8u);
    EXPECT_EQ(LoadU32(back.GetBlock(2) + 4), 0xDEADBEEFu);
}

TEST(LobbyMessageTest, OneAndAHalfMessagesYieldOneAndKeepTheHalf)
{
    gen::Data first, second;
    first.Pack("ss", "NMOC", "hello");
    second.Pack("ss", "NOOC", "world");
    gen::Buffer both;
    ASSERT_TRUE(first.Write(both));
    ASSERT_TRUE(second.Write(both));
    const uint32 firstLength = 8 + 16 + 5 + 6;
    // Each message is 35 bytes, so half is 17: enough of the second to hold its 8-byte header, and
    // so its total, but not its body. Read must then answer Incomplete and leave all 17 bytes in
    // place.
    const uint32 half = (both.GetLength() - firstLength) / 2;

    gen::Buffer received;
    ASSERT_TRUE(received.Append(both.GetData(), firstLength + half));
    gen::Data read;
    ASSERT_EQ(read.Read(received, true), gen::ReadResult::Message);
    EXPECT_STREQ(read.GetString(1), "hello");
    EXPECT_EQ(received.GetLength(), half);
    uint32 total = 0;
    EXPECT_FALSE(received.HasMessage(total));
    EXPECT_EQ(read.Read(received, true), gen::ReadResult::Incomplete);
    EXPECT_EQ(received.GetLength(), half);

    ASSERT_TRUE(received.Append(both.GetData() + firstLength + half, both.GetLength() - firstLength - half));
    ASSERT_EQ(read.Read(received, true), gen::ReadResult::Message);
    EXPECT_STREQ(read.GetString(1), "world");
    EXPECT_EQ(received.GetLength(), 0u);
}

TEST(LobbyMessageTest, MatchWantsExactlyTheTypesGiven)
{
    gen::Data one;
    one.AddString("ADMS");
    EXPECT_TRUE(one.Match(1, -1));
    EXPECT_FALSE(one.Match(1, 0, -1));
    gen::Data two;
    two.Pack("ss", "LC", "qzr");
    // -1 ends the list of wanted types, so a message with more items than listed does not match.
    EXPECT_FALSE(two.Match(1, -1));
    EXPECT_TRUE(two.Match(1, 1, -1));
    EXPECT_FALSE(two.Match(1, 0, -1));
    gen::Data three;
    const uint32 id = 5;
    three.Pack("sns", "CHNT", &id, "x");
    EXPECT_TRUE(three.Match(1, 0, 1, -1));
}

TEST(LobbyMessageTest, AddersStopAtEightItems)
{
    gen::Data message;
    message.Pack("ssssssss", "a", "b", "c", "d", "e", "f", "g", "h");
    EXPECT_EQ(message.GetCount(), 8u);
    const uint32 length = message.GetLength();
    message.AddString("i");
    message.AddNumber(1);
    // A full message ignores further items. AddBlock shows it by returning null, so callers must
    // check the pointer before writing through it.
    EXPECT_EQ(message.AddBlock(4), nullptr);
    EXPECT_EQ(message.GetCount(), 8u);
    EXPECT_EQ(message.GetLength(), length);
}

TEST(LobbyMessageTest, BufferGrowsByDoublingUpToItsLimit)
{
    gen::Buffer buffer(128);
    std::vector<uint8> chunk(200, 1);
    ASSERT_TRUE(buffer.Append(chunk.data(), 200));
    EXPECT_EQ(buffer.GetCapacity(), 256u);
    ASSERT_TRUE(buffer.Append(chunk.data(), 200));
    EXPECT_EQ(buffer.GetCapacity(), 512u);
    // An Append that would pass kLimit fails and leaves the length as it was. The null source
    // shows that the size is checked before a byte is copied.
    EXPECT_FALSE(buffer.Append(nullptr, gen::Buffer::kLimit));
    EXPECT_EQ(buffer.GetLength(), 400u);
    // With no destination the 150 bytes are simply dropped, leaving 400 - 150.
    buffer.Consume(nullptr, 150);
    EXPECT_EQ(buffer.GetLength(), 250u);
}

TEST(LobbyMessageTest, ADamagedMessageIsRefused)
{
    struct Case
    {
        const char* Name;
        std::vector<uint8> Bytes;
    };
    const std::vector<uint8> kal = LobbyTestText("KAL");
    std::vector<uint8> unterminated = {'K', 'A', 'L'};
    // The nine-item case has a fitting total of 84, so only its count is wrong. Three items need a
    // table up to byte 32, beyond the total of 16. Offset 9 lies outside a payload of 4. A string
    // must end before the next item's offset: "KA" from 0 meets the number at 2 with no zero
    // between. The number at 4 has only two bytes left. A total above kLimit is refused at once
    // instead of waiting as Incomplete.
    const Case cases[] = {
        {"nine items", HandLobbyMessage(9, {}, std::vector<uint8>(72 + 4, 0), 8 + 72 + 4)},
        {"total smaller than the header", HandLobbyMessage(1, {{1, 0}}, kal, 6)},
        {"total smaller than its table", HandLobbyMessage(3, {{1, 0}}, {}, 16)},
        {"offset outside the payload", HandLobbyMessage(1, {{1, 9}}, kal)},
        {"offsets out of order", HandLobbyMessage(2, {{1, 2}, {1, 0}}, kal)},
        {"unknown type", HandLobbyMessage(1, {{3, 0}}, kal)},
        {"unterminated string", HandLobbyMessage(1, {{1, 0}}, unterminated)},
        {"string running into the next item", HandLobbyMessage(2, {{1, 0}, {0, 2}}, {'K', 'A', 1, 0, 0, 0})},
        {"number short of four bytes", HandLobbyMessage(2, {{1, 0}, {0, 4}}, {'K', 'A', 'L', 0, 1, 2})},
        {"total above the limit", HandLobbyMessage(1, {{1, 0}}, kal, int64(gen::Buffer::kLimit) + 1)},
    };
    for (const Case& entry : cases)
    {
        gen::Data data;
        EXPECT_EQ(ReadLobbyBytes(data, entry.Bytes), gen::ReadResult::Refused) << entry.Name;
        // A refusal must give a reason and leave no items behind.
        EXPECT_FALSE(data.Why().empty()) << entry.Name;
        EXPECT_EQ(data.GetCount(), 0u) << entry.Name;
    }
    // The same helper with an undamaged message succeeds, so the refusals above come from the
    // damage.
    gen::Data good;
    EXPECT_EQ(ReadLobbyBytes(good, HandLobbyMessage(1, {{1, 0}}, kal)), gen::ReadResult::Message);
}

TEST(LobbyMessageTest, DumpListsNumbersAndStrings)
{
    gen::Data message;
    // Stored as 0xFFFFFFFD; the dump shows numbers as signed and prints -3.
    const uint32 value = uint32(-3);
    message.Pack("sn", "XYZ", &value);
    EXPECT_EQ(message.Dump(), "Data:\n-STRING:\t\"XYZ\"\n-NUMBER:\t-3\n");
    gen::Data empty;
    EXPECT_EQ(empty.Dump(), "Data:\n-Empty!\n");
}

TEST(LobbyMessageTest, Utf8Helpers)
{
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a é € 😀 z
    EXPECT_EQ(gen::Utf8Length(text), 5u);
    const char* at = gen::Utf8Next(text);
    EXPECT_EQ(gen::Utf8CodePoint(at), 0xE9u);
    at = gen::Utf8Next(at);
    EXPECT_EQ(gen::Utf8CodePoint(at), 0x20ACu);
    at = gen::Utf8Next(at);
    EXPECT_EQ(gen::Utf8CodePoint(at), 0x1F600u);
    // Two steps, over the emoji and over z, reach the terminator, where Utf8Next stays put instead
    // of running past the end.
    at = gen::Utf8Next(gen::Utf8Next(at));
    EXPECT_EQ(*at, 0);
    EXPECT_EQ(gen::Utf8Next(at), at);
    // A cut sequence counts as one character per byte, never reads on.
    EXPECT_EQ(gen::Utf8Length("\xE2\x82"), 2u);
    // U+FFFD is Unicode's replacement character, given here because the third byte of the sequence
    // is missing.
    EXPECT_EQ(gen::Utf8CodePoint("\xE2\x82"), 0xFFFDu);
}

TEST(LobbyMessageDeathTest, UnknownFormatCharacterStops)
{
    gen::Data message;
    // EXPECT_DEATH runs Pack in a child process, so its abort does not end the test run, and
    // matches the text against what the child wrote to stderr.
    EXPECT_DEATH(message.Pack("sx", "A", "B"), "bad format character");
}
