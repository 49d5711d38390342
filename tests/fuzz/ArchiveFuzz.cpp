// libFuzzer target: the block decompressor and the archive directory walk.
//
// The first input byte chooses what the rest is:
//   even: a compressed stream; the next 3 bytes give the unpacked size
//         (below 16 MB), the remainder is the packed data
//   odd:  an unpacked archive directory; every lookup of a few names and a
//         full walk and validation run over it
// Corrupt data must end in a thrown GError, never in a crash, a read
// outside the input or a write outside the output block.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/Error.h"
#include "core/base/Memory.h"
#include "core/io/Archive.h"
#include "core/io/Decompress.h"
#include "core/io/Stream.h"

namespace
{
void FuzzDecompress(const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    const int unpacked = int(data[0]) | int(data[1]) << 8 | int(data[2]) << 16;
    data += 3;
    size -= 3;
    // The stream owns its block, so the input is copied into one.
    void* block = GAlloc(size > 0 ? size : 1);
    if (block == nullptr)
        return;
    if (size > 0)
        std::memcpy(block, data, size);
    GStreamBuffer2 stream(block, uint32(size));
    try
    {
        uint8* out = GDecompress(&stream, unpacked);
        GFree(out);
    }
    catch (const GError&)
    {
    }
}

void FuzzDirectory(const uint8_t* data, size_t size)
{
    const GArchiveDirectory directory(data, uint32(size));
    GPackMember member;
    static const char* names[] = {"maps/multi/a.map", "MAPS\\MULTI", "a", "", "units/tanks/t1.unit"};
    for (const char* name : names)
        directory.Lookup(name, member);
    try
    {
        size_t keys = 0;
        directory.Walk([&](const std::string& key, const GPackMember&) {
            ++keys;
            // Every key the walk rebuilds must be found again unless a
            // duplicate key shadows it; the lookup itself must stay safe.
            GPackMember found;
            directory.Lookup(key.c_str(), found);
        });
        directory.Validate(uint64(1) << 32);
    }
    catch (const GError&)
    {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if ((data[0] & 1) == 0)
        FuzzDecompress(data + 1, size - 1);
    else
        FuzzDirectory(data + 1, size - 1);
    return 0;
}
