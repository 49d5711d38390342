/*
 * Converts the lobby's fixed-size user and game records between bytes and structs. Numbers pass
 * through the little-endian helpers and texts through one function that stops at the NUL or the
 * field's end. Reading and writing a game share one host name test, but a bad name makes the read
 * fail, while the write merely leaves that field zero. Callers must supply a whole record, since
 * no size is passed in.
 */
#include "game/network/lobby/LobbyRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/base/ByteOrder.h"
#include "game/network/lobby/LobbyMessage.h"

namespace
{
// The text of a fixed field, up to its NUL or the field's end.
std::string LobbyFieldText(const uint8* field, uint32 size)
{
    const void* nul = std::memchr(field, 0, size);
    // Without a NUL the last byte is dropped, so a 68-byte field yields at most 67 characters.
    const uint32 length = nul != nullptr ? uint32(static_cast<const uint8*>(nul) - field) : size - 1;
    return std::string(reinterpret_cast<const char*>(field), length);
}

// A host's name as a lobby user name may be.
bool LobbyHostNameFits(const std::string& name)
{
    return name.size() <= LobbyRecord::kHostNameMaxBytes && name.find('\0') == std::string::npos &&
           gen::Utf8Length(name.c_str()) <= LobbyRecord::kHostNameMaxCharacters;
}
} // namespace

GLobbyUser GLobbyUser::Read(const uint8* record)
{
    GLobbyUser user;
    user.Id = LoadU32(record);
    user.Name = LobbyFieldText(record + 4, LobbyRecord::kUserNameBytes);
    user.Status = LoadU32(record + 72);
    return user;
}

bool GLobbyGame::Read(const uint8* record, GLobbyGame& out)
{
    const uint8* host = record + LobbyRecord::kGameHostNameOffset;
    if (std::memchr(host, 0, LobbyRecord::kGameHostNameBytes) == nullptr)
        return false;
    // Filled locally and moved to out only at the end, so a refused record leaves the caller's
    // game as it was.
    GLobbyGame game;
    game.HostName = LobbyFieldText(host, LobbyRecord::kGameHostNameBytes);
    if (!LobbyHostNameFits(game.HostName))
        return false;
    game.Handle = LoadU32(record);
    game.Address = LoadU32(record + 4);
    game.Started = LoadU32(record + 8);
    game.Name = LobbyFieldText(record + 12, LobbyRecord::kGameNameBytes);
    game.Kind = char(record[268]);
    const std::string version = LobbyFieldText(record + LobbyRecord::kGameVersionOffset, LobbyRecord::kGameVersionBytes);
    uint32 number = 0;
    // Stops at the first non-digit, so "12a3" reads 12, and after nine digits, so the largest
    // result, 999999999, fits in 32 bits.
    for (size_t i = 0; i < version.size() && i < 9 && version[i] >= '0' && version[i] <= '9'; ++i)
        number = number * 10 + uint32(version[i] - '0');
    game.Version = number;
    game.Places = LoadU32(record + LobbyRecord::kGamePlacesOffset);
    game.Players = LoadU32(record + LobbyRecord::kGamePlacesOffset + 4);
    out = std::move(game);
    return true;
}

void GLobbyGame::Write(uint8* record) const
{
    // The copies below add no terminator; these zeros end the texts.
    std::memset(record, 0, LobbyRecord::kGameBytes);
    StoreU32(record, Handle);
    StoreU32(record + 4, Address);
    StoreU32(record + 8, Started);
    std::memcpy(record + 12, Name.data(), std::min<size_t>(Name.size(), LobbyRecord::kGameNameBytes - 1));
    record[268] = uint8(Kind);
    std::snprintf(reinterpret_cast<char*>(record + LobbyRecord::kGameVersionOffset), LobbyRecord::kGameVersionBytes, "%d",
                  int32(Version));
    if (LobbyHostNameFits(HostName))
        std::memcpy(record + LobbyRecord::kGameHostNameOffset, HostName.data(), HostName.size());
    StoreU32(record + LobbyRecord::kGamePlacesOffset, Places);
    StoreU32(record + LobbyRecord::kGamePlacesOffset + 4, Players);
}
