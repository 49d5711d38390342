/*
 * Computes the terrain's pictures pixel by pixel and saves them under a root folder, and fills a
 * height field with matching layer weights in memory. The images draw on hashed lattice values,
 * mostly blended into wrapping noise, and pass through PutARGB, which rounds and clamps each
 * channel. Each Generate function reuses one image: a Make function frees, recreates and fills it,
 * Save writes it, and the first failure ends the run with earlier files left in place.
 * MakeTerrainLayers needs the heights from MakeTerrainHeights first. No random state or clock is
 * read, so equal arguments give equal results.
 */
#include "tools/terraincontent/TerrainContent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/imagelib/Image.h"
#include "core/math/Elementary.h"
#include "tools/support/ContentFiles.h"

// Both tables are indexed by kind, and the order carries meaning elsewhere: GenerateTerrainContent
// gives kind 1, grass, a second variant, and MakeTerrainLayers stores the weight of kind k in
// plane k - 1, with dirt as the base that has no plane.
const char* const kGroundKindNames[kGroundKinds] = {"dirt", "grass", "rock", "sand", "snow"};
const uint32 kGroundKindColours[kGroundKinds] = {0x7A5A3C, 0x4C8A30, 0x808080, 0xD8C890, 0xF0F0F8};

namespace
{
using ContentFiles::Fail;

// Mixes cell and seed in unsigned arithmetic, where overflow wraps by definition. Changing a
// constant here changes every noise-based image.
uint32 Hash(int x, int y, uint32 seed)
{
    uint32 h = uint32(x) * 73856093u ^ uint32(y) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Keeps the low 16 bits of the hash, so the result runs from 0 to 1 with both ends possible.
float Lattice(int x, int y, uint32 seed)
{
    return float(Hash(x, y, seed) & 0xFFFF) / 65535.0f;
}

// Value noise of one octave with `period` cells across the image, wrapping.
float Noise(float u, float v, int period, uint32 seed)
{
    // u and v must not be negative: the cast to int truncates toward zero and % keeps the sign, so
    // the cell numbers would go wrong.
    const float x = u * float(period), y = v * float(period);
    const int ix = int(x), iy = int(y);
    float fx = x - float(ix), fy = y - float(iy);
    // Smoothstep flattens the blend at both ends of a cell, so no creases show along cell borders;
    // 0.25 becomes 0.0625 * 2.5 = 0.156.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    // The far neighbour wraps too, which makes the image tile. With 8 cells over 512 pixels, x =
    // 511 lies in cell 7 and blends toward cell 0, the one the next tile starts with.
    const int x0 = ix % period, y0 = iy % period, x1 = (ix + 1) % period, y1 = (iy + 1) % period;
    const float a = Lattice(x0, y0, seed), b = Lattice(x1, y0, seed);
    const float c = Lattice(x0, y1, seed), d = Lattice(x1, y1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Three octaves, 0..1, tileable.
float Fractal(float u, float v, uint32 seed)
{
    // The weights add up to 1, which keeps the sum in 0..1. Each octave has its own seed, so the
    // layers do not repeat one another's pattern.
    return (Noise(u, v, 8, seed) * 0.5f + Noise(u, v, 32, seed + 1) * 0.3f + Noise(u, v, 128, seed + 2) * 0.2f);
}

// Rounds to the nearest byte and clamps, so callers may pass shades outside 0..255.
uint8 Byte(float value)
{
    return uint8(value <= 0.0f ? 0 : value >= 255.0f ? 255 : int(value + 0.5f));
}

void PutARGB(GImage& image, int x, int y, float r, float g, float b, float a)
{
    // A8R8G8B8 keeps its bytes in the order blue, green, red, alpha.
    uint8* pixel = image.PixelAddress(x, y);
    pixel[0] = Byte(b);
    pixel[1] = Byte(g);
    pixel[2] = Byte(r);
    // A three-byte pixel has no alpha; a fourth byte would land in the pixel after it.
    if (image.PixelSize == 4)
        pixel[3] = Byte(a);
}

// A smooth bump: 1 at the centre, 0 from radius on.
float Bump(float dx, float dz, float radius)
{
    // A ratio of squares, so no root is needed. At half the radius t is 0.25 and the bump 0.5625.
    // Passing 0 for one distance turns the round bump into a ridge.
    const float t = (dx * dx + dz * dz) / (radius * radius);
    return t >= 1.0f ? 0.0f : (1.0f - t) * (1.0f - t);
}

bool Save(GImage& image, const std::filesystem::path& name, std::string* failure)
{
    std::error_code error;
    // The error_code form does not throw, and its result is not looked at: what the caller learns
    // is whether SaveImage succeeded.
    std::filesystem::create_directories(name.parent_path(), error);
    return ContentFiles::SaveImage(image, name.string(), "GenerateTerrainContent", failure);
}
} // namespace

void MakeLayerImage(GImage& image, int kind, int variant, int side)
{
    image.Free();
    image.Create(PF_R8G8B8, side, side);
    const uint32 colour = kGroundKindColours[kind];
    const float r = float((colour >> 16) & 0xFF), g = float((colour >> 8) & 0xFF), b = float(colour & 0xFF);
    // Kinds lie 16 apart because Fractal also uses the next two seeds: dirt 1 takes 1 to 3, grass
    // 1 takes 17 to 19.
    const uint32 seed = uint32(kind * 16 + variant);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // x / side stays below 1, so the last column is not a copy of the first and tiles join
            // without a doubled column.
            const float n = Fractal(float(x) / float(side), float(y) / float(side), seed);
            // Around the mean colour: the noise's mean is about one half.
            const float shade = 0.8f + 0.4f * n;
            // Shade runs from 0.8 to 1.2. Snow's red of 240 would reach 288 at the top, and Byte
            // holds it at 255.
            PutARGB(image, x, y, r * shade, g * shade, b * shade, 255.0f);
        }
}

void MakeGrassImage(GImage& image)
{
    constexpr int kSide = 64;
    image.Free();
    image.Create(PF_A8R8G8B8, kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // Blades: narrow wedges from the bottom row, thinner to the top.
            const float height = float(kSide - 1 - y) / float(kSide - 1);
            // Eight blades, each confined to its own 8 columns. Odd blades lean right and even
            // ones left, by up to 3 pixels at the top.
            const int blade = x / 8;
            const float centre = float(blade * 8) + 4.0f + (height * 3.0f) * ((blade & 1) != 0 ? 1.0f : -1.0f);
            const float width = 3.0f * (1.0f - height) + 0.5f;
            // Width is half the blade's breadth: blade 1 at height 0.5 has its centre at 13.5 and
            // width 2, covering x 12 to 15. The lattice value ends each blade somewhere between
            // 0.6 and full height.
            const bool inside = (x - centre) * (x - centre) <= width * width && height < 0.6f + 0.4f * Lattice(blade, 0, 5);
            const float shade = 0.6f + 0.4f * height;
            PutARGB(image, x, y, 70.0f * shade, 150.0f * shade, 40.0f * shade, inside ? 255.0f : 0.0f);
        }
}

void MakeBushImage(GImage& image)
{
    constexpr int kSide = 64;
    image.Free();
    image.Create(PF_A8R8G8B8, kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float n = Noise(float(x) / kSide, float(y) / kSide, 16, 9);
            // The noise moves the squared limit between 0.6 and 1 times 31 squared, so the outline
            // wavers between radius 24 and 31. The same n lightens the leaves.
            const bool inside = dx * dx + dy * dy < 31.0f * 31.0f * (0.6f + 0.4f * n);
            PutARGB(image, x, y, 90.0f + 60.0f * n, 100.0f + 50.0f * n, 40.0f, inside ? 255.0f : 0.0f);
        }
}

void MakeSketchImage(GImage& image)
{
    image.Free();
    image.Create(PF_R8G8B8, 300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
        {
            const bool grid = x % 25 == 0 || y % 25 == 0;
            // The road is 6 pixels wide and slants: columns 0 to 5 in row 0, 100 to 105 in row
            // 150. Adding 300 keeps the remainder from going negative, which would count
            // everything left of the road as road.
            const bool road = (x - 2 * y / 3 + 300) % 300 < 6;
            const float v = road ? 90.0f : grid ? 170.0f : 235.0f;
            PutARGB(image, x, y, v, road ? 60.0f : v, road ? 40.0f : v * 0.9f, 255.0f);
        }
}

// Heights sit on cell corners, hence side + 1 points each way. Positions and radii scale with side
// but heights do not, so a smaller field has steeper hills, and MakeTerrainLayers then gives it
// more rock.
void MakeTerrainHeights(GField<float>& heights, int side)
{
    heights.Resize(side + 1, side + 1, 0, 0, true, 0);
    const float s = float(side) / 256.0f;
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
        {
            const float fx = float(x), fz = float(z);
            float h = 0.0f;
            // Flat ground near the origin; a valley across the middle.
            h -= 7.0f * Bump(0.0f, fz - 128.0f * s, 22.0f * s);
            // Hills in the far half.
            h += 16.0f * Bump(fx - 64.0f * s, fz - 200.0f * s, 40.0f * s);
            h += 22.0f * Bump(fx - 170.0f * s, fz - 215.0f * s, 48.0f * s);
            h += 10.0f * Bump(fx - 230.0f * s, fz - 170.0f * s, 30.0f * s);
            // Gentle rolling, fading out over the flat ground.
            const float roll = float(GMath::Sin(double(fx) * 0.11)) * float(GMath::Cos(double(fz) * 0.07));
            // Below 96 * s on both axes the height is exactly 0: the rolling is switched off, the
            // valley starts at z = 106 * s and the hills lie further out.
            const float flat = fx < 96.0f * s && fz < 96.0f * s ? 0.0f : 1.0f;
            h += 0.8f * roll * flat;
            heights(x, z) = h;
        }
}

void MakeTerrainLayers(const GField<float>& heights, GLayerWeightGrid& layers)
{
    const int w = heights.GetWidth(), d = heights.GetHeight();
    layers.Resize(w, d, 0, 0, true, 0);
    const float s = float(w - 1) / 256.0f;
    for (int z = 0; z < d; ++z)
        for (int x = 0; x < w; ++x)
        {
            const float h = heights(x, z);
            // At the border the point itself stands in for the missing neighbour, which keeps the
            // reads inside the field.
            const float hx = heights(x < w - 1 ? x + 1 : x, z) - heights(x > 0 ? x - 1 : x, z);
            const float hz = heights(x, z < d - 1 ? z + 1 : z) - heights(x, z > 0 ? z - 1 : z);
            // The differences span two cells, so a quarter of the squared sum is the squared
            // gradient. A rise of 1.2 over two cells gives 0.36, and the rock ramp turns that into
            // (0.36 - 0.25) / 0.35, a weight of 80.
            const float slope = (hx * hx + hz * hz) * 0.25f;
            auto ramp = [](float v, float from, float to)
            { return Byte(255.0f * (v <= from ? 0.0f : v >= to ? 1.0f : (v - from) / (to - from))); };
            // Grass everywhere but a dirt patch on the flat ground (the base
            // shows there), rock on steep ground, sand in the valley floor,
            // snow on the tops.
            const float patch = Bump(float(x) - 48.0f * s, float(z) - 48.0f * s, 14.0f * s);
            // Grass fades out toward the patch's middle and is gone where the bump passes 0.3; a
            // bump of 0.15 leaves 128. The planes are computed independently and are not scaled to
            // a common sum.
            layers.At(x, z, 0) = Byte(255.0f - 255.0f * (patch > 0.3f ? 1.0f : patch / 0.3f));
            layers.At(x, z, 1) = ramp(slope, 0.25f, 0.6f);
            layers.At(x, z, 2) = ramp(-h, 4.0f, 5.5f);
            layers.At(x, z, 3) = ramp(h, 13.0f, 15.0f);
        }
}

bool GenerateTerrainContent(const std::string& root, std::string* failure)
{
    const std::filesystem::path base(root);
    if (!GenerateDecalContent(root, failure))
        return false;
    GImage image;
    // Variants count from 1 and become the file name's suffix, as in grass_2.tga.
    for (int kind = 0; kind < kGroundKinds; ++kind)
        for (int variant = 1; variant <= (kind == 1 ? 2 : 1); ++variant)
        {
            MakeLayerImage(image, kind, variant);
            const std::string name = std::string(kGroundKindNames[kind]) + "_" + std::to_string(variant) + ".tga";
            if (!Save(image, base / "tiles" / name, failure))
                return false;
        }
    MakeGrassImage(image);
    if (!Save(image, base / "flora" / "grass_tuft.tga", failure))
        return false;
    MakeBushImage(image);
    if (!Save(image, base / "flora" / "dry_bush.tga", failure))
        return false;
    MakeSketchImage(image);
    return Save(image, base / "maps" / "terrain_sketch.tga", failure);
}

namespace
{
// Asphalt grey with a little grain.
void PutAsphalt(GImage& image, int x, int y, float grain)
{
    const float shade = 70.0f + 14.0f * grain;
    PutARGB(image, x, y, shade, shade, shade + 3.0f, 255.0f);
}
} // namespace

void MakeRoadImage(GImage& image, int variant)
{
    image.Free();
    image.Create(PF_R8G8B8, kRoadTextureLength, kRoadTextureWidth);
    const uint32 seed = uint32(200 + variant);
    for (int y = 0; y < kRoadTextureWidth; ++y)
        for (int x = 0; x < kRoadTextureLength; ++x)
        {
            const float grain = Noise(float(x) / kRoadTextureLength, float(y) / kRoadTextureWidth, 32, seed);
            const int across = y < kRoadTextureWidth / 2 ? y : kRoadTextureWidth - 1 - y;
            if (across < 8) // gravel shoulders
                PutARGB(image, x, y, 110.0f + 30.0f * grain, 100.0f + 26.0f * grain, 85.0f + 20.0f * grain, 255.0f);
            else if (across >= 12 && across < 16) // edge lines
                PutARGB(image, x, y, 225.0f, 225.0f, 220.0f, 255.0f);
            else if (across >= 62 && (x / 32) % 2 == 0) // dashed centre line
                PutARGB(image, x, y, 230.0f, variant == 2 ? 190.0f : 230.0f, variant == 2 ? 40.0f : 225.0f, 255.0f);
            else
                PutAsphalt(image, x, y, grain);
        }
}

void MakeJunctionImage(GImage& image)
{
    image.Free();
    image.Create(PF_R8G8B8, kJunctionTextureSide, kJunctionTextureSide);
    for (int y = 0; y < kJunctionTextureSide; ++y)
        for (int x = 0; x < kJunctionTextureSide; ++x)
        {
            // The outer 8 texels are never shown; the frame lies inside.
            const int edge = std::min(std::min(x, y), std::min(kJunctionTextureSide - 1 - x, kJunctionTextureSide - 1 - y));
            const float grain = Noise(float(x) / kJunctionTextureSide, float(y) / kJunctionTextureSide, 32, 210);
            if (edge >= 16 && edge < 20)
                PutARGB(image, x, y, 225.0f, 225.0f, 220.0f, 255.0f);
            else
                PutAsphalt(image, x, y, grain);
        }
}

bool GenerateRoadContent(const std::string& root, std::string* failure)
{
    // Save creates the roads folder, so this does not depend on GenerateTerrainContent having run.
    const std::filesystem::path base = std::filesystem::path(root) / "roads";
    GImage image;
    for (int variant = 1; variant <= 2; ++variant)
    {
        MakeRoadImage(image, variant);
        if (!Save(image, base / ("asphalt_" + std::to_string(variant) + ".tga"), failure))
            return false;
    }
    MakeJunctionImage(image);
    return Save(image, base / "crossing_1.tga", failure);
}

// ---------------------------------------------------------------------------
// Decal images: a crater and a scorch mark (static and dynamic decals) and
// a track print (vehicle tracks). The alpha carries the shape; the colour
// under a transparent pixel is the mark's own, so filtering shows no halo.

void MakeDecalImage(GImage& image, GDecalImage kind)
{
    const int side = kind == GDecalImage::TrackPrint ? 32 : 128;
    image.Free();
    image.Create(PF_A8R8G8B8, side, side);
    const float centre = float(side - 1) / 2.0f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float dx = (float(x) - centre) / centre, dy = (float(y) - centre) / centre;
            // Distance in units of half the side: about 0 in the middle, 1 at the edges and 1.41
            // in the corners.
            const float r = std::sqrt(dx * dx + dy * dy);
            const float n = Noise(float(x) / float(side), float(y) / float(side), 8, 31u + uint32(kind));
            switch (kind)
            {
            case GDecalImage::Crater:
            {
                // A dark pit inside a lighter, broken rim of thrown earth.
                const float rim = Bump(r - 0.72f, 0.0f, 0.2f);
                const float pit = r < 0.62f ? 1.0f : 0.0f;
                const float shade = pit * (40.0f + 30.0f * r) + rim * (110.0f + 40.0f * n);
                const float alpha = r < 0.95f ? (pit > 0.0f ? 255.0f : 255.0f * rim * (0.6f + 0.4f * n)) : 0.0f;
                PutARGB(image, x, y, shade, shade * 0.8f, shade * 0.6f, alpha);
                break;
            }
            case GDecalImage::Scorch:
            {
                // Soot, densest in the middle, ragged at the edge.
                const float density = 1.0f - r / (0.75f + 0.25f * n);
                PutARGB(image, x, y, 20.0f, 18.0f, 16.0f, density <= 0.0f ? 0.0f : 255.0f * std::min(1.0f, 1.6f * density));
                break;
            }
            case GDecalImage::TrackPrint:
            {
                // Pressed earth with tread bars across the belt (v runs
                // along it), soft at both sides; dense enough to pass the
                // alpha test when filtered down.
                const bool bar = (y / 4) % 2 == 0;
                const bool edge = x < 2 || x >= side - 2;
                const float shade = bar ? 45.0f : 70.0f;
                PutARGB(image, x, y, shade, shade * 0.85f, shade * 0.6f, edge ? 0.0f : bar ? 240.0f : 190.0f);
                break;
            }
            }
        }
}

// Indexed by the value of GDecalImage. A new decal needs a name at the same place, a case in
// MakeDecalImage and a higher bound in GenerateDecalContent.
const char* const kDecalImageNames[3] = {"crater", "scorch", "track"};

bool GenerateDecalContent(const std::string& root, std::string* failure)
{
    GImage image;
    for (int kind = 0; kind < 3; ++kind)
    {
        MakeDecalImage(image, GDecalImage(kind));
        if (!Save(image, std::filesystem::path(root) / "decals" / (std::string(kDecalImageNames[kind]) + ".tga"),
                  failure))
            return false;
    }
    return true;
}
