#pragma once
// The two records the lobby server sends whole: a user (76 bytes) and a
// game (1564 bytes), both little-endian, read field by field. Their texts
// come from another machine and are cut at their field's end, so a record
// without a NUL still gives a terminated name.
//
// A game record also names its host: a user name in a field as wide as the
// user record's (offset 1480, 68 bytes, UTF-8, NUL-terminated; bytes the
// version text never reaches). The server fills it with the announcing
// user's login name, as it fills the address. A host name must end within
// its field and be a lobby user name (at most 63 bytes and 15 characters);
// a record whose name is not is refused whole rather than shown cut.

#include <string>

#include "platform/Types.h"

namespace LobbyRecord
{
constexpr uint32 kUserBytes = 76;
constexpr uint32 kUserNameBytes = 68;
constexpr uint32 kGameBytes = 1564;
constexpr uint32 kGameNameBytes = 256;
constexpr uint32 kGameVersionOffset = 269;
constexpr uint32 kGameHostNameOffset = 1480;
constexpr uint32 kGameVersionBytes = kGameHostNameOffset - kGameVersionOffset;
constexpr uint32 kGameHostNameBytes = kUserNameBytes;
// What a lobby user name may hold (the login's own limits).
constexpr uint32 kHostNameMaxBytes = 63;
constexpr uint32 kHostNameMaxCharacters = 15;
constexpr uint32 kGamePlacesOffset = 1548;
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
    std::string HostName; // UTF-8, a lobby user name; the server fills it

    // Reads a 1564-byte record; a version that is no decimal number reads 0.
    // False, and game untouched, when the host's name does not end within
    // its field or is longer than a user name may be.
    static bool Read(const uint8* record, GLobbyGame& game);
    // Writes the 1564-byte record; bytes of no field are zero. A host name
    // longer than a user name may be is left out (the server fills it).
    void Write(uint8* record) const;
};
