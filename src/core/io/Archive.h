#pragma once
// "PACK" archive layout: the 28-byte header and the member directory.
//
// Header (little-endian): the 12-byte file signature (third word 0),
// "PACK", directory offset, directory unpacked size, directory packed size.
//
// The unpacked directory is a binary search tree of member keys (lower
// case, '/' separators, no leading separator, unsigned byte order) in
// pre-order with prefix compression. A node:
//   1 byte   p: characters shared with every key that can reach the node
//   1 byte   n: characters stored
//   n bytes  the key's characters p .. p + n - 1
//   16 bytes member record: u64 offset, i32 stored size, i32 unpacked size
//            (-1 directory entry, 0 stored as is, > 0 compressed)
//   1 byte   has left: the left subtree follows immediately
//   4 bytes  right subtree's offset in the directory, 0 = none
//
// Nothing here trusts the directory: every offset and length is checked
// against its size, the walk visits each node at most once and needs no
// recursion, and a lookup name of any length needs no buffer.

#include <functional>
#include <string>

#include "platform/Types.h"

struct GPackHeader
{
    static constexpr int Size = 28;
    static constexpr uint32 PackTag = 0x4B434150;  // "PACK"

    uint32 DirectoryOffset = 0;
    uint32 DirectoryUnpackedSize = 0;
    uint32 DirectoryPackedSize = 0;

    // Reads the 28 bytes; false unless the signature words are 0x1B1A4669,
    // 0x0AE90A0D, 0 and the tag is "PACK".
    bool Parse(const uint8* bytes);
    void Store(uint8* bytes) const;
};

struct GPackMember
{
    uint64 Offset = 0;
    int32 StoredSize = 0;
    int32 UnpackedSize = 0;  // -1 directory entry, 0 stored, > 0 packed

    bool IsDirectory() const { return UnpackedSize == -1; }
};

class GArchiveDirectory
{
public:
    static constexpr int NodeFixedBytes = 23;
    static constexpr int RecordBytes = 16;

    GArchiveDirectory() = default;
    GArchiveDirectory(const uint8* data, uint32 size) : Data(data), Size(size) {}

    // A name character as keys store it: ASCII folded to lower case, '\\'
    // read as '/'.
    static int KeyCharacter(char c);

    // Finds a member by name: case folded to lower case (ASCII) and '\\'
    // read as '/'. The name must be relative. False when there is no such
    // key, or when the walk meets a node that does not fit the directory.
    bool Lookup(const char* name, GPackMember& member) const;

    // Visits every member with its full key: first the left subtree, then
    // the right subtree, then the member itself. Throws GError for a
    // directory whose nodes do not fit it, reach a node twice or share more
    // characters than their parent's key has.
    void Walk(const std::function<void(const std::string& key, const GPackMember& member)>& visit) const;

    // Walks the whole directory and checks every member record against the
    // archive file's size. Throws GError with the reason.
    void Validate(uint64 archiveSize) const;

private:
    const uint8* Data = nullptr;
    uint32 Size = 0;
};
