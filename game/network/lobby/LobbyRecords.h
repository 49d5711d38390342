#pragma once
// The two records the lobby server sends whole: a user (76 bytes) and a
// game (1564 bytes), both little-endian, read field by field. Their texts
// come from another machine and are cut at their field's end, so a record
// without a NUL still gives a terminated name.

#include <string>

#include "platform/Types.h"

namespace LobbyRecord
{
constexpr uint32 kUserBytes = 76;
constexpr uint32 kUserNameBytes = 68;
constexpr uint32 kGameBytes = 1564;
constexpr uint32 kGameNameBytes = 256;
constexpr uint32 kGameVersionOffset = 269;
constexpr uint32 kGameVersionBytes = 1548 - 269;
} // namespace LobbyRecord

// A user's status as the lobby lists it.
enum class GLobbyStatus : uint32
{
    Chatting = 0,
    SettingUp = 1,
    Playing = 2,
};

struct GLobbyUser
{
    uint32 Id = 0;
    std::string Name; // UTF-8
    uint32 Status = 0;

    // Reads a 76-byte record.
    static GLobbyUser Read(const uint8* record);
};

struct GLobbyGame
{
    uint32 Handle = 0;  // the server's; 0 in the first announcement
    uint32 Address = 0; // the host's IPv4 address, first octet highest; the server fills it
    uint32 Started = 0;
    std::string Name;   // UTF-8, at most 255 bytes
    char Kind = 'N';    // 'C' co-operative, 'N' otherwise
    uint32 Version = 0; // written as decimal text
    uint32 Places = 0;
    uint32 Players = 0;

    // Reads a 1564-byte record; a version that is no decimal number reads 0.
    static GLobbyGame Read(const uint8* record);
    // Writes the 1564-byte record; bytes of no field are zero.
    void Write(uint8* record) const;
};
