#pragma once
// The names and the package format of map and saved-game transfers.
//
// A map travels as one package file beside it (extension "pck"),
// little-endian: u32 size A, the A bytes of the ".map" file, u32 size B, the
// B bytes of its ".ma2" file. A saved game travels as it is.
//
// The upload name a host gives the transport is "MAP," and the package's
// file name, or "SAV," and the saved game's file name.
//
// Every name that comes from another machine is a plain file name: not
// empty, at most 59 bytes (it must fit a 60-byte field with its
// terminator), no separator, no ':', no control byte, no leading '.' and
// no "..", ending in ".map" for a map and ".save" for a saved game (ASCII
// case ignored). Anything else is refused, never fatal, so a peer cannot
// make this machine read or write outside its own folders.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

class GStream;

namespace TransferKind
{
enum : int32
{
    Map = 1,
    SavedGame = 2,
};
}

namespace TransferNames
{
constexpr uint32 kFieldBytes = 60;
constexpr uint32 kMaxNameBytes = kFieldBytes - 1;

// Whether name is a plain file name for a transfer of that kind.
bool IsPlainName(std::string_view name, int32 kind);
// The name in a request's 60-byte field; false when the field holds no
// terminator.
bool ReadRequestField(const uint8* field, std::string& out);
// name with its extension replaced (ext without the dot).
std::string WithExtension(std::string_view name, std::string_view ext);
// The transport's upload name (terminator included) for a map's package
// or a saved game; name is the plain ".map" or ".save" name.
std::vector<uint8> UploadName(int32 kind, std::string_view name);
// Reads an upload name (length bytes, without its terminator) back into
// its kind and the plain ".map" or ".save" name it stands for; false for
// anything else.
bool ParseUploadName(const char* text, uint32 length, int32& kind, std::string& name);
} // namespace TransferNames

namespace MapPackage
{
// Neither a package nor a saved game may be larger (the transport's limit).
constexpr uint64 kMaxBytes = 256u << 20;

struct GParts
{
    uint64 MapOffset = 0;
    uint64 MapSize = 0;
    uint64 SecondOffset = 0;
    uint64 SecondSize = 0;
};

// The package of the two files' bytes; false when it would exceed kMaxBytes.
bool Build(const std::vector<uint8>& map, const std::vector<uint8>& second, std::vector<uint8>& out);
// Where the two files lie in a package; false unless both sizes fit the
// bytes exactly.
bool Split(const uint8* bytes, uint64 size, GParts& out);
} // namespace MapPackage
