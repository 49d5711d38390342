/*
 * Reads and writes the fixed pack header, and searches a directory stored as a binary tree of
 * prefix-compressed names in one block of bytes. Lookup follows a single path from the root at
 * offset 0, while Walk rebuilds the full key of each node and hands it to a visitor; Validate is a
 * Walk that checks member extents. Both paths take nodes from ReadNode, which checks bounds before
 * reading fields. Lookup answers false on a damaged node, whereas Walk and Validate throw GError.
 */
#include "core/io/Archive.h"

#include <cstring>
#include <vector>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "platform/Ascii.h"

namespace
{
// A node's fields, read only after its whole extent was found to lie inside
// the directory.
struct GNode
{
    // Number of leading characters taken over from the parent's key.
    int Shared = 0;
    int Stored = 0;
    // Points into the directory bytes, not a copy, and has no terminator; Stored gives its length.
    const uint8* Characters = nullptr;
    GPackMember Member;
    bool HasLeft = false;
    uint32 LeftOffset = 0;
    // Counted from the start of the directory; 0 means no right child, as the root at 0 can be
    // nobody's child.
    uint32 RightOffset = 0;
};

bool ReadNode(const uint8* data, uint32 size, uint32 offset, GNode& node)
{
    // The first test keeps the subtraction from wrapping, and subtracting avoids the overflow that
    // offset + 2 could have.
    if (offset >= size || size - offset < 2)
        return false;
    node.Shared = data[offset];
    node.Stored = data[offset + 1];
    // Summed in 64 bits so that an offset near the 32-bit limit cannot wrap. NodeFixedBytes has to
    // cover the two length bytes and the 21 record bytes read below.
    const uint64 end = uint64(offset) + uint64(node.Stored) + GArchiveDirectory::NodeFixedBytes;
    if (end > size)
        return false;
    node.Characters = data + offset + 2;
    const uint8* record = node.Characters + node.Stored;
    node.Member.Offset = LoadU64(record);
    // Values above 0x7FFFFFFF turn negative here; Validate rejects them, except an unpacked size
    // of -1.
    node.Member.StoredSize = int32(LoadU32(record + 8));
    node.Member.UnpackedSize = int32(LoadU32(record + 12));
    node.HasLeft = record[16] != 0;
    // A left child has no stored offset: it begins right where this node ends.
    node.LeftOffset = uint32(end);
    node.RightOffset = LoadU32(record + 17);
    return true;
}

}  // namespace

// Only the searched name is folded this way, so stored keys must already be folded and use forward
// slashes to be found.
int GArchiveDirectory::KeyCharacter(char c)
{
    return c == '\\' ? '/' : FoldAscii(uint8(c));
}

// Needs 28 readable bytes. The fields are assigned only after all four leading words match, so a
// failed parse leaves them unchanged.
bool GPackHeader::Parse(const uint8* bytes)
{
    if (LoadU32(bytes) != 0x1B1A4669 || LoadU32(bytes + 4) != 0x0AE90A0D || LoadU32(bytes + 8) != 0 ||
        LoadU32(bytes + 12) != PackTag)
        return false;
    DirectoryOffset = LoadU32(bytes + 16);
    DirectoryUnpackedSize = LoadU32(bytes + 20);
    DirectoryPackedSize = LoadU32(bytes + 24);
    return true;
}

// Writes the same 28-byte layout that Parse accepts.
void GPackHeader::Store(uint8* bytes) const
{
    StoreU32(bytes, 0x1B1A4669);
    StoreU32(bytes + 4, 0x0AE90A0D);
    StoreU32(bytes + 8, 0);
    StoreU32(bytes + 12, PackTag);
    StoreU32(bytes + 16, DirectoryOffset);
    StoreU32(bytes + 20, DirectoryUnpackedSize);
    StoreU32(bytes + 24, DirectoryPackedSize);
}

bool GArchiveDirectory::Lookup(const char* name, GPackMember& member) const
{
    if (Data == nullptr || name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    uint32 offset = 0;
    // Every step moves to a later offset (the left child follows its node,
    // a right offset must lie past it), so the walk ends within Size steps.
    for (;;)
    {
        GNode node;
        if (!ReadNode(Data, Size, offset, node))
            return false;
        int order = 0;  // < 0: name smaller, > 0: name greater
        for (int i = 0; i < node.Stored && order == 0; ++i)
        {
            // Comparison starts behind the shared part: with Shared 5 and Stored 3, characters 5
            // to 7 of the name are compared, and a match then needs a length of 8.
            const size_t at = size_t(node.Shared) + size_t(i);
            // The name's end compares below any character.
            const int c = at < length ? KeyCharacter(name[at]) : -1;
            order = c - int(node.Characters[i]);
        }
        if (order == 0)
        {
            const size_t keyLength = size_t(node.Shared) + size_t(node.Stored);
            if (length == keyLength)
            {
                member = node.Member;
                return true;
            }
            // The shorter case arises only when the node stores no characters, since otherwise the
            // name's end has already decided the order above.
            order = length > keyLength ? 1 : -1;
        }
        if (order < 0)
        {
            if (!node.HasLeft)
                return false;
            offset = node.LeftOffset;
        }
        else
        {
            if (node.RightOffset == 0 || node.RightOffset <= offset)
                return false;
            offset = node.RightOffset;
        }
    }
}

// Visits left subtree, right subtree, then the node itself, so the order is not alphabetical. An
// explicit stack keeps a very deep tree from exhausting the call stack. Damage may be found after
// some members were already visited, so a visitor must cope with a walk cut short by an exception.
void GArchiveDirectory::Walk(const std::function<void(const std::string& key, const GPackMember& member)>& visit) const
{
    if (Data == nullptr || Size == 0)
        return;
    struct GFrame
    {
        uint32 Offset;
        int Stage;  // 0: left next, 1: right next, 2: self
        GNode Node;
        std::string Key;
    };
    std::vector<bool> seen(Size, false);
    std::vector<GFrame> stack;

    auto enter = [&](uint32 offset, const std::string& parentKey, bool isRoot) {
        GFrame frame;
        frame.Offset = offset;
        frame.Stage = 0;
        if (!ReadNode(Data, Size, offset, frame.Node))
            throw GError("Corrupt archive directory: node outside the directory");
        // ReadNode has already proved the offset to be below Size, which makes this index valid.
        // The check stops shared subtrees from being walked again and again.
        if (seen[offset])
            throw GError("Corrupt archive directory: node reached twice");
        seen[offset] = true;
        if (isRoot ? frame.Node.Shared != 0 : size_t(frame.Node.Shared) > parentKey.size())
            throw GError("Corrupt archive directory: shared length too long");
        // With parent key "maps/a", Shared 5 and stored "b", the key becomes "maps/b".
        frame.Key.assign(parentKey, 0, size_t(frame.Node.Shared));
        frame.Key.append(reinterpret_cast<const char*>(frame.Node.Characters), size_t(frame.Node.Stored));
        stack.push_back(std::move(frame));
    };

    enter(0, std::string(), true);
    while (!stack.empty())
    {
        GFrame& top = stack.back();
        if (top.Stage == 0)
        {
            top.Stage = 1;
            if (top.Node.HasLeft)
            {
                // Copied because enter pushes onto the stack, which may move the frames and leave
                // top dangling; for the same reason Stage is advanced beforehand.
                const std::string key = top.Key;
                enter(top.Node.LeftOffset, key, false);
            }
        }
        else if (top.Stage == 1)
        {
            top.Stage = 2;
            if (top.Node.RightOffset != 0)
            {
                if (top.Node.RightOffset <= top.Offset)
                    throw GError("Corrupt archive directory: right offset points backwards");
                const std::string key = top.Key;
                enter(top.Node.RightOffset, key, false);
            }
        }
        else
        {
            // Moved out before the pop destroys the frame, so the visitor gets a key that is still
            // alive.
            const GFrame done = std::move(top);
            stack.pop_back();
            visit(done.Key, done.Node.Member);
        }
    }
}

void GArchiveDirectory::Validate(uint64 archiveSize) const
{
    if (Data == nullptr || Size == 0)
        return;  // an empty directory holds no member
    Walk([archiveSize](const std::string&, const GPackMember& member) {
        if (member.StoredSize < 0 || member.UnpackedSize < -1)
            throw GError("Corrupt archive directory: invalid member size");
        // Subtracting avoids a wrapping sum: in an archive of 1000 bytes, offset 990 leaves 10, so
        // a stored size of 20 is refused. The sign check above makes the cast valid.
        if (member.Offset > archiveSize || uint64(member.StoredSize) > archiveSize - member.Offset)
            throw GError("Corrupt archive directory: member outside the archive");
    });
}
