/*
 * Moves a script project between memory and its two stored forms, both read back through
 * LoadFromBytes. A map's block is the bare project bytes, while the saved game puts a u32 count in
 * front to mark where the block ends. Stream errors met while copying the saved game's bytes are
 * turned into result codes.
 */
#include "game/script/ScriptStorage.h"

#include <vector>

#include "core/base/Error.h"
#include "core/io/Stream.h"

namespace Script
{
namespace
{
int LoadFromBytes(cProject& project, const uint8* bytes, uint32 size)
{
    GStreamBuffer buffer;
    if (size)
        buffer.Write(bytes, size);
    // Load has to start at the first byte, not where the write ended.
    buffer.Rewind();
    return project.Load(buffer);
}
} // namespace

int LoadMapProject(const GArray<GArray<uint8>>& blocks, cProject& project, std::string& message)
{
    if (blocks.GetCount() == 0)
    {
        message = "The map holds no script";
        return LOAD_Fail_DataTruncated;
    }
    const GArray<uint8>& block = blocks[0];
    const int result = LoadFromBytes(project, block.GetData(), uint32(block.GetCount()));
    if (result != OK)
        message = std::string("Error loading script from World: ") + GetResultString(result);
    return result;
}

int SaveGameProject(const cProject& project, GStream& stream)
{
    // Saved to a buffer first because the size must precede the block; a failed Save leaves the
    // stream untouched.
    GStreamBuffer block;
    if (int result = project.Save(block); result != OK)
        return result;
    std::vector<uint8> bytes(block.GetSize());
    block.Rewind();
    try
    {
        if (!bytes.empty())
            block.Read(bytes.data(), uint32(bytes.size()));
        stream.WriteU32(uint32(bytes.size()));
        if (!bytes.empty())
            stream.Write(bytes.data(), uint32(bytes.size()));
    }
    catch (const GError&)
    {
        return SAVE_Fail_BufferIsShort;
    }
    return OK;
}

int LoadGameProject(cProject& project, GStream& stream)
{
    std::vector<uint8> bytes;
    try
    {
        const uint32 size = stream.ReadU32();
        // A count of 100 with 60 bytes left returns 71 and leaves the project unchanged.
        if (size > stream.GetBytesLeft())
            return LOAD_Fail_DataTruncated;
        bytes.resize(size);
        if (size)
            stream.Read(bytes.data(), size);
    }
    catch (const GError&)
    {
        return LOAD_Fail_DataTruncated;
    }
    return LoadFromBytes(project, bytes.data(), uint32(bytes.size()));
}
} // namespace Script
