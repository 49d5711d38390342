// Fuzz target: material (".mat") and water-material (".fluid") property
// texts and their packed chunks. The first byte chooses:
//   0  a material text: read, written as a chunk, read back to the same chunk
//   1  a water-material text, the same
//   2  a packed material chunk: read, written, read back to the same bytes
//   3  a packed water-material chunk, the same
//   4  a material text through the packer and the engine's loader (beside
//      it a 16 x 16 diffuse image)
//   5  a water-material text through the packer and the loader (a height
//      image "bump.tga" and a volume "caustics.dds" wait to be named)
// A packed file the packer wrote must load through the engine's reader.

#include <string>

#include "FuzzEngine.h"
#include "core/imagelib/Image.h"
#include "engine/resources/EngineResourcesDetail.h"
#include "engine/resources/Material.h"
#include "engine/cache/MaterialProperties.h"
#include "engine/resources/WaterMaterial.h"
#include "engine/cache/Packers.h"

namespace
{
void PutImages()
{
    static const bool done = [] {
        GImage diffuse;
        diffuse.Create(PF_A8R8G8B8, 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const uint32 pixel = 0xFF000000u | uint32(x * 16) << 16 | uint32(y * 16) << 8;
                std::memcpy(diffuse.PixelAddress(x, y), &pixel, 4);
            }
        FUZZ_CHECK(diffuse.SaveTGA(GFuzzEngine::Get().Path("m.tga").c_str(), "MaterialFuzz"));
        GImage heights;
        heights.Create(PF_L8, 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                *heights.PixelAddress(x, y) = uint8(x * y);
        FUZZ_CHECK(heights.SaveTGA(GFuzzEngine::Get().Path("bump.tga").c_str(), "MaterialFuzz"));
        // An L8 volume of 8 x 8 x 4, one level.
        std::string dds = "DDS ";
        const auto put = [&dds](uint32 value) {
            for (int i = 0; i < 4; ++i)
                dds.push_back(char(value >> (8 * i)));
        };
        for (uint32 word : {124u, 0x1007u | 0x800000u, 8u, 8u, 0u, 4u, 1u})
            put(word);
        for (int i = 0; i < 11; ++i)
            put(0);
        for (uint32 word : {32u, 0x20000u, 0u, 8u, 0xFFu, 0u, 0u, 0u, 0x1000u, 0x200000u, 0u, 0u, 0u})
            put(word);
        for (int i = 0; i < 8 * 8 * 4; ++i)
            dds.push_back(char(i * 7));
        GFuzzEngine::Get().Put("caustics.dds", dds.data(), dds.size());
        return true;
    }();
    (void)done;
}

template <typename Properties> std::string Chunk(const Properties& properties)
{
    GStreamBuffer stream;
    properties.WriteChunk(stream);
    return FuzzContents(stream);
}

// Written and read again, a record gives the same chunk.
template <typename Properties> void ChunkRoundTrip(const Properties& first)
{
    const std::string written = Chunk(first);
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(reinterpret_cast<const uint8_t*>(written.data()), written.size());
    Properties second;
    FUZZ_CHECK(FuzzAccepts([&] { second.ReadChunk(*stream); }));
    FUZZ_CHECK(Chunk(second) == written);
}

template <typename Properties> void Text(const uint8_t* data, size_t size)
{
    const std::string path = GFuzzEngine::Get().Put("text.mat", data, size);
    Properties properties;
    if (FuzzAccepts([&] { properties.Load(path.c_str()); }))
        ChunkRoundTrip(properties);
}

template <typename Properties> void Packed(const uint8_t* data, size_t size)
{
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data, size);
    Properties properties;
    if (FuzzAccepts([&] { properties.ReadChunk(*stream); }))
        ChunkRoundTrip(properties);
}

void Packer(bool water, const uint8_t* data, size_t size)
{
    PutImages();
    GEngine& engine = GFuzzEngine::Get().Engine();
    const char* name = water ? "w.fluid" : "m.mat";
    const std::string path = GFuzzEngine::Get().Put(name, data, size);
    GStreamBuffer packed;
    if (!FuzzAccepts([&] {
            if (water)
                PackWaterMaterial(packed, path.c_str());
            else
                PackMaterial(packed, path.c_str());
        }))
        return;
    // The engine's own reader of the packed file (what its tables call).
    packed.Rewind();
    if (water)
    {
        GWaterMaterial* material = nullptr;
        FUZZ_CHECK(FuzzAccepts([&] { material = EngineResourcesDetail::ReadPackedMaterial<GWaterMaterial>(engine, packed); }));
        material->RefCount = 0;
        delete material;
    }
    else
    {
        GMaterial* material = nullptr;
        FUZZ_CHECK(FuzzAccepts([&] { material = EngineResourcesDetail::ReadPackedMaterial<GMaterial>(engine, packed); }));
        material->RefCount = 0;
        delete material;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    GFuzzEngine::Get();
    const int mode = data[0] % 6;
    ++data;
    --size;
    switch (mode)
    {
    case 0:
        Text<GMaterialProperties>(data, size);
        break;
    case 1:
        Text<GWaterMaterialProperties>(data, size);
        break;
    case 2:
        Packed<GMaterialProperties>(data, size);
        break;
    case 3:
        Packed<GWaterMaterialProperties>(data, size);
        break;
    default:
        Packer(mode == 5, data, size);
        break;
    }
    return 0;
}
