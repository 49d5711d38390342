// Fuzz target: the texture readers on the recording device. The first byte
// chooses the reader, the rest is its input:
//   0  a packed texture payload (GEngine::CreateTextureFromStream)
//   1  a dot3 (normal map) payload
//   2  six packed payloads of a cube texture, the rest cut into six parts
//   3  a volume texture payload (header and DDS bytes)
//   4  DDS volume bytes alone (ReadDdsVolume), every level touched
//   5  a TGA source through the texture packer, whose payload must load
// A damaged input is a GError or a refusal; nothing else may happen.

#include <vector>

#include "FuzzEngine.h"
#include "engine/resources/TextureDds.h"
#include "engine/cache/Packers.h"

namespace
{
void Release(uint32 handle)
{
    if (handle != 0)
        GFuzzEngine::Get().Engine().ReleaseTexture(handle);
}

void Cube(const uint8_t* data, size_t size)
{
    std::vector<std::unique_ptr<GStreamBuffer2>> parts;
    GStream* streams[6];
    const size_t part = size / 6;
    for (size_t f = 0; f < 6; ++f)
    {
        const size_t length = f == 5 ? size - 5 * part : part;
        parts.push_back(FuzzStream(data + f * part, length));
        streams[f] = parts.back().get();
    }
    uint32 handle = 0;
    if (FuzzAccepts([&] { GFuzzEngine::Get().Engine().CreateCubeTextureFromStreams(handle, streams); }))
        Release(handle);
}

void Dds(const uint8_t* data, size_t size)
{
    GDdsVolume volume;
    if (!FuzzAccepts([&] { ReadDdsVolume(data, size, volume); }))
        return;
    FUZZ_CHECK(volume.Levels > 0 && volume.Width > 0 && volume.Height > 0 && volume.Depth > 0);
    const uint8* at = volume.Data;
    volatile uint8 sum = 0;
    for (uint32 level = 0; level < volume.Levels; ++level)
    {
        uint32 width = 0, height = 0, depth = 0;
        const uint64 bytes = GetDdsLevelSize(volume, level, width, height, depth);
        FUZZ_CHECK(bytes == uint64(width) * height * depth * volume.PixelSize);
        FUZZ_CHECK(at >= data && uint64(at - data) + bytes <= size);
        // The sanitizer sees a level that lies outside the input.
        sum = uint8(sum + at[0] + at[bytes - 1]);
        at += bytes;
    }
}

void Packed(const uint8_t* data, size_t size)
{
    // The packer reads a file; its payload must load through the loader.
    const std::string path = GFuzzEngine::Get().Put("source.tga", data, size);
    GStreamBuffer packed;
    if (!FuzzAccepts([&] { PackTexture(packed, path.c_str()); }))
        return;
    packed.Rewind();
    uint32 handle = 0;
    GFuzzEngine::Get().Engine().CreateTextureFromStream(handle, &packed, false);
    FUZZ_CHECK(handle != 0);
    FUZZ_CHECK(packed.GetBytesLeft() == 0);
    Release(handle);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    GEngine& engine = GFuzzEngine::Get().Engine();
    const int mode = data[0] % 6;
    ++data;
    --size;
    uint32 handle = 0;
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data, size);
    switch (mode)
    {
    case 0:
        if (FuzzAccepts([&] { engine.CreateTextureFromStream(handle, stream.get(), false); }))
            Release(handle);
        break;
    case 1:
        if (FuzzAccepts([&] { engine.CreateDot3Texture(handle, stream.get()); }))
            Release(handle);
        break;
    case 2:
        Cube(data, size);
        break;
    case 3:
        if (FuzzAccepts([&] { engine.CreateVolumeTexture(handle, stream.get()); }))
            Release(handle);
        break;
    case 4:
        Dds(data, size);
        break;
    default:
        Packed(data, size);
        break;
    }
    return 0;
}
