// The lobby's game record names its host in a fixed field: names that fit
// are read back as written, whatever their script; a name that runs past
// its field or past a user name's limits refuses the whole record.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/network/lobby/LobbyRecords.h"

namespace
{
// Builds a record through the writer, then lays raw bytes over the host name field, so a test can
// plant names the writer itself would leave out. The bytes must fit the field, since memcpy takes
// its length from the string alone; the unterminated case fills the field exactly.
std::vector<uint8> LobbyRecordWithHostBytes(const std::string& bytes)
{
    GLobbyGame game;
    game.Handle = 7;
    game.Address = 0x7F000001;
    game.Name = "Night raid";
    game.Version = 120;
    game.Places = 8;
    game.Players = 3;
    std::vector<uint8> record(LobbyRecord::kGameBytes);
    game.Write(record.data());
    std::memcpy(record.data() + LobbyRecord::kGameHostNameOffset, bytes.data(), bytes.size());
    return record;
}
} // namespace

TEST(LobbyRecordsTest, AGamesHostNameIsReadWhenItFitsAUserName)
{
    struct Case
    {
        const char* What;
        std::string Bytes; // as they lie in the field, NUL included when there is one
        bool Read;
        std::string Name;
    };
    const std::string fifteen = "abcdefghijklmno";
    std::string kana, clefs;
    // Each pass adds one character to both strings: 3 bytes to kana and 4 to clefs, hence 45 and
    // 60 bytes after 15 passes. A clef also takes two UTF-16 units, so its 30 units show that the
    // limit of 15 counts characters, not bytes or units.
    for (int i = 0; i < 15; ++i)
        kana += "\xe3\x81\x82", clefs += "\xf0\x9d\x84\x9e"; // U+3042, U+1D11E
    const Case cases[] = {
        {"no name (a server that fills none)", std::string(1, '\0'), true, ""},
        {"full width, ASCII", fifteen + '\0', true, fifteen},
        {"full width, 16-bit characters (45 bytes)", kana + '\0', true, kana},
        {"full width, surrogate pairs (60 bytes)", clefs + '\0', true, clefs},
        {"non-ASCII", "Zo\xc3\xab \xc5\x81\xc3\xb3\x64\xc5\xba" + std::string(1, '\0'), true, "Zo\xc3\xab \xc5\x81\xc3\xb3\x64\xc5\xba"},
        {"sixteen characters", fifteen + "p" + '\0', false, ""},
        {"sixteen 16-bit characters", kana + "\xe3\x81\x82" + '\0', false, ""},
        {"67 bytes ending at the field's last byte", std::string(67, 'x') + '\0', false, ""},
        {"unterminated", std::string(LobbyRecord::kGameHostNameBytes, 'x'), false, ""},
    };
    for (const Case& entry : cases)
    {
        const std::vector<uint8> record = LobbyRecordWithHostBytes(entry.Bytes);
        GLobbyGame game;
        // A marker in the output object: if it survives a refused read, the reader has not written
        // the game's name before finding the bad host name.
        game.Name = "untouched";
        ASSERT_EQ(GLobbyGame::Read(record.data(), game), entry.Read) << entry.What;
        if (!entry.Read)
        {
            EXPECT_EQ(game.Name, "untouched") << entry.What;
            continue;
        }
        EXPECT_EQ(game.HostName, entry.Name) << entry.What;
        EXPECT_EQ(game.Handle, 7u) << entry.What;
        EXPECT_EQ(game.Address, 0x7F000001u) << entry.What;
        EXPECT_EQ(game.Name, "Night raid") << entry.What;
        EXPECT_EQ(game.Version, 120u) << entry.What;
        EXPECT_EQ(game.Places, 8u) << entry.What;
        EXPECT_EQ(game.Players, 3u) << entry.What;
    }
}

TEST(LobbyRecordsTest, WrittenHostNamesReadBackAndOverLongOnesAreLeftOut)
{
    // An empty name, an ASCII one and one of two 3-byte characters go through the writer and back.
    for (const std::string& name : {std::string(), std::string("ann"), std::string("\xe6\x97\xa5\xe6\x9c\xac")})
    {
        GLobbyGame game;
        game.Name = "g";
        game.HostName = name;
        std::vector<uint8> record(LobbyRecord::kGameBytes);
        game.Write(record.data());
        GLobbyGame read;
        ASSERT_TRUE(GLobbyGame::Read(record.data(), read)) << name;
        EXPECT_EQ(read.HostName, name);
        EXPECT_EQ(read.Name, "g");
    }
    GLobbyGame game;
    game.HostName = std::string(16, 'z');
    // The buffer starts as 0xEE rather than zeros, so reading back an empty name means the writer
    // cleared the field's start itself. Sixteen characters are one too many, and the writer drops
    // the whole name instead of cutting it to fifteen.
    std::vector<uint8> record(LobbyRecord::kGameBytes, 0xEE);
    game.Write(record.data());
    GLobbyGame read;
    ASSERT_TRUE(GLobbyGame::Read(record.data(), read));
    EXPECT_EQ(read.HostName, "") << "the writer never makes a record its reader refuses";
}
