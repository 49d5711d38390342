/*
 * Computes a small set of textures from formulas and writes them below a root folder: four maps of
 * a stone material, a water height map and a volume of animated caustics. GenerateSampleImages
 * prepares the folders, then runs the three generators in turn and stops at the first that fails.
 * Pixel values depend on coordinates alone, with no clock or random source, so a rerun computes
 * the same ones. Flat images go out through Save, while the caustics are packed by MakeL8VolumeDds
 * and written straight to a stream.
 */
#include "tools/sampledata/SampleData.h"

#include <filesystem>
#include <fstream>

#include "core/base/ByteOrder.h"
#include "core/imagelib/Image.h"
#include "core/math/Elementary.h"
#include "tools/support/ContentFiles.h"

namespace
{
using GMath::kTwoPi;
// Stones of the sample material: a 4 x 4 grid of cells on a 64 x 64 tile.
constexpr int32 kStoneSide = 64;
constexpr int32 kCell = 16;
constexpr int32 kWaterBumpSide = 128;
constexpr uint32 kCausticsSide = 64;
constexpr uint32 kCausticsDepth = 16;

using ContentFiles::Fail;

// A small fixed hash, so that every cell gets its own shade.
uint32 CellHash(int32 cx, int32 cy)
{
    // The casts come before the products so that these wrap as unsigned numbers instead of
    // overflowing signed ones. Cell (0, 0) hashes to 0, which gives it the darkest shade and
    // glowing mortar in GenerateStone.
    uint32 h = uint32(cx) * 73856093u ^ uint32(cy) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// 0 on the mortar, up to 1 in the middle of a stone (a flattened dome).
float StoneHeight(int32 x, int32 y)
{
    const float dx = float(x % kCell) - (kCell - 1) * 0.5f;
    const float dy = float(y % kCell) - (kCell - 1) * 0.5f;
    // The radius is 6.5 around a centre at 7.5, so mortar is left along each cell edge. In row 7,
    // column 2 gives d = 30.5 / 42.25 = 0.72 and a height of 0.48, while column 1 gives 42.5 /
    // 42.25 and so 0.
    const float r = (kCell - 3) * 0.5f;
    const float d = (dx * dx + dy * dy) / (r * r);
    return d >= 1.0f ? 0.0f : 1.0f - d * d;
}

uint8 Byte(float value)
{
    // Clamping comes before the cast, because converting a float outside the integer's range is
    // undefined. Adding a half rounds to nearest: 112.5 becomes 113.
    return uint8(value <= 0.0f ? 0 : value >= 255.0f ? 255 : int32(value + 0.5f));
}

void PutRGB(GImage& image, int32 x, int32 y, float r, float g, float b)
{
    // R8G8B8 keeps its bytes in the order blue, green, red.
    uint8* pixel = image.PixelAddress(x, y);
    pixel[0] = Byte(b);
    pixel[1] = Byte(g);
    pixel[2] = Byte(r);
}

bool Save(GImage& image, const std::filesystem::path& name, std::string* failure)
{
    return ContentFiles::SaveImage(image, name.string(), "GenerateSampleImages", failure);
}

bool GenerateStone(const std::filesystem::path& folder, std::string* failure)
{
    GImage diffuse, specular, bump, illum;
    diffuse.Create(PF_R8G8B8, kStoneSide, kStoneSide);
    specular.Create(PF_R8G8B8, kStoneSide, kStoneSide);
    illum.Create(PF_R8G8B8, kStoneSide, kStoneSide);
    bump.Create(PF_L8, kStoneSide, kStoneSide);
    for (int32 y = 0; y < kStoneSide; ++y)
        for (int32 x = 0; x < kStoneSide; ++x)
        {
            const float h = StoneHeight(x, y);
            const uint32 hash = CellHash(x / kCell, y / kCell);
            // The low six bits give 0 to 63, so the shade runs from 0.75 to just under 1, and the
            // red of a stone from 113 to 149.
            const float shade = 0.75f + float(hash & 63) / 256.0f;
            if (h > 0.0f)
            {
                PutRGB(diffuse, x, y, 150.0f * shade, 138.0f * shade, 118.0f * shade);
                PutRGB(specular, x, y, 200.0f * h, 200.0f * h, 200.0f * h);
                PutRGB(illum, x, y, 0.0f, 0.0f, 0.0f);
            }
            else
            {
                // Mortar: dark, dull, and glowing in every third cell.
                PutRGB(diffuse, x, y, 58.0f, 52.0f, 46.0f);
                PutRGB(specular, x, y, 8.0f, 8.0f, 8.0f);
                // One hash serves the whole cell, so either all of its mortar glows or none.
                const bool glows = hash % 3 == 0;
                PutRGB(illum, x, y, glows ? 255.0f : 0.0f, glows ? 120.0f : 0.0f, 0.0f);
            }
            *bump.PixelAddress(x, y) = Byte(40.0f + 200.0f * h);
        }
    // The chain stops at the first image that fails to save; those already written stay on disk.
    return Save(diffuse, folder / "stone.tga", failure) && Save(specular, folder / "stone_spec.tga", failure) &&
           Save(bump, folder / "stone_bump.tga", failure) && Save(illum, folder / "stone_illum.tga", failure);
}

// Two crossing wave trains whose periods divide the side, so the map tiles.
bool GenerateWaterBump(const std::filesystem::path& folder, std::string* failure)
{
    GImage heights;
    heights.Create(PF_L8, kWaterBumpSide, kWaterBumpSide);
    const float side = float(kWaterBumpSide);
    for (int32 y = 0; y < kWaterBumpSide; ++y)
        for (int32 x = 0; x < kWaterBumpSide; ++x)
        {
            const float u = float(x) / side, v = float(y) / side;
            // The factors of u and v must stay whole numbers: a full side then adds whole turns to
            // each sine, and opposite edges meet. The amplitudes sum to 105, which keeps h within
            // 23 to 233, clear of the clamp in Byte.
            const float h = 128.0f + 55.0f * GMath::Sin(kTwoPi * (4.0f * u + 2.0f * v)) +
                            35.0f * GMath::Sin(kTwoPi * (3.0f * v - 1.0f * u)) +
                            15.0f * GMath::Sin(kTwoPi * (9.0f * u + 7.0f * v));
            *heights.PixelAddress(x, y) = Byte(h);
        }
    return Save(heights, folder / "greenwater_bump.tga", failure);
}

// Bright caustic lines where two moving wave fronts cancel; the last slice
// leads back into the first.
bool GenerateCaustics(const std::filesystem::path& folder, std::string* failure)
{
    std::vector<uint8> voxels(size_t(kCausticsSide) * kCausticsSide * kCausticsDepth);
    size_t i = 0;
    for (uint32 z = 0; z < kCausticsDepth; ++z)
        for (uint32 y = 0; y < kCausticsSide; ++y)
            for (uint32 x = 0; x < kCausticsSide; ++x)
            {
                // Dividing by the depth, not by depth - 1, makes t = 1 fall on the slice after the
                // last, which would equal slice 0. The loop thus has no doubled slice.
                const float t = float(z) / float(kCausticsDepth);
                const float u = float(x) / float(kCausticsSide), v = float(y) / float(kCausticsSide);
                const float a = GMath::Sin(kTwoPi * (2.0f * u + v + t));
                const float b = GMath::Sin(kTwoPi * (3.0f * v - u - t) + 1.3f * a);
                // The sum lies in -2 to 2, so line lies in 0 to 1 and peaks where the waves
                // cancel. The fourth power thins the peaks: a sum of 1 gives 0.5, then 0.0625, and
                // a voxel of 44.
                float line = 1.0f - 0.5f * (a + b < 0.0f ? -(a + b) : a + b);
                line = line * line * line * line;
                voxels[i++] = Byte(30.0f + 225.0f * line);
            }
    const std::string dds = MakeL8VolumeDds(kCausticsSide, kCausticsSide, kCausticsDepth, voxels);
    const std::filesystem::path name = folder / "caustics.dds";
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(dds.data(), std::streamsize(dds.size()));
    // Closing flushes the buffer, so the test below also catches a write that fails only at this
    // point, as well as a failed open.
    out.close();
    if (!out)
        return Fail(failure, "cannot write " + name.string());
    return true;
}
} // namespace

// The voxels must number width * height * depth, with x running fastest, then y, then z; they are
// appended as they are, and their count is not compared with the header.
std::string MakeL8VolumeDds(uint32 width, uint32 height, uint32 depth, const std::vector<uint8>& voxels)
{
    std::string bytes = "DDS ";
    auto put = [&bytes](uint32 value)
    {
        uint8 word[4];
        StoreU32(word, value);
        bytes.append(reinterpret_cast<const char*>(word), sizeof word);
    };
    put(124);
    put(0x1007 | 0x800000); // caps, height, width, pixel format, depth
    put(height);
    put(width);
    put(0);
    put(depth);
    put(1);
    // These reserved words count towards the header size: 7 words before them, 11 here, 8 of pixel
    // format and 5 at the end make 31 words, or 124 bytes.
    for (int i = 0; i < 11; ++i)
        put(0);
    put(32);
    put(0x20000); // luminance
    put(0);
    put(8);
    for (const uint32 mask : {0xFFu, 0u, 0u, 0u})
        put(mask);
    put(0x1000);   // texture
    put(0x200000); // volume
    put(0);
    put(0);
    put(0);
    bytes.append(reinterpret_cast<const char*>(voxels.data()), voxels.size());
    return bytes;
}

bool GenerateSampleImages(const std::string& root, std::string* failure)
{
    // With an error code these calls report trouble without throwing. The code is not read, so a
    // folder that could not be made shows only when a file is written into it. Folders that
    // already exist are no error.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::absolute(root, error);
    const std::filesystem::path stone = base / "materials" / "sample";
    const std::filesystem::path water = base / "water";
    std::filesystem::create_directories(stone, error);
    std::filesystem::create_directories(water, error);
    return GenerateStone(stone, failure) && GenerateWaterBump(water, failure) && GenerateCaustics(water, failure);
}
