/*
 * Builds a set of sample files in memory, each with a kind, a name and its bytes: text, pictures,
 * meshes, a model and a shared library. Most are generated from constant seeds through a small
 * random generator and lattice noise, then written byte by byte with the little-endian Put
 * helpers. Licence texts and the C++ library are read from the running machine instead, and are
 * left out when nothing could be read. One divisor shrinks the whole set, and the public function
 * at the end turns it into the sizes the generators take.
 */
#include "tools/pack/PackCorpus.h"

#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// A small fixed generator: the same files on every machine and run.
struct GCorpusRandom
{
    // Each generator starts its own State from a constant, so files do not influence each other;
    // within one file, an added or removed draw changes everything drawn after it.
    uint32 State;

    uint32 Next()
    {
        // Unsigned arithmetic wraps modulo 2^32. The low bits of such a sequence repeat quickly,
        // so the lowest eight are dropped and 24 remain.
        State = State * 1664525u + 1013904223u;
        return State >> 8;
    }
    // n must not be zero.
    uint32 Below(uint32 n) { return Next() % n; }
};

uint32 Hash(int32 x, int32 y, uint32 seed)
{
    // Casting to uint32 before multiplying makes the overflow wrap, where signed overflow would be
    // undefined.
    uint32 h = uint32(x) * 374761393u + uint32(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth value noise in 0..65535 over a lattice of the given cell size.
uint32 ValueNoise(int32 x, int32 y, int32 cell, uint32 seed)
{
    // Coordinates must not be negative: division rounds toward zero and the remainder would turn
    // into a huge unsigned fraction below.
    const int32 cx = x / cell;
    const int32 cy = y / cell;
    // Position inside the cell in 256ths: x = 5 in a cell of 8 gives 160, which the smoothstep
    // turns into 175.
    const uint32 fx = uint32((x % cell) * 256 / cell);
    const uint32 fy = uint32((y % cell) * 256 / cell);
    const uint32 sx = fx * fx * (768 - 2 * fx) >> 16;  // smoothstep, 0..256
    const uint32 sy = fy * fy * (768 - 2 * fy) >> 16;
    const uint32 a = Hash(cx, cy, seed) & 0xFFFF;
    const uint32 b = Hash(cx + 1, cy, seed) & 0xFFFF;
    const uint32 c = Hash(cx, cy + 1, seed) & 0xFFFF;
    const uint32 d = Hash(cx + 1, cy + 1, seed) & 0xFFFF;
    // The two weights add up to 256, so the blend stays within 0..65535 and the products fit in 32
    // bits.
    const uint32 top = (a * (256 - sx) + b * sx) >> 8;
    const uint32 bottom = (c * (256 - sx) + d * sx) >> 8;
    return (top * (256 - sy) + bottom * sy) >> 8;
}

// Several octaves of value noise, 0..65535.
uint32 Terrain(int32 x, int32 y, uint32 seed)
{
    // Each finer octave counts half as much as the one before. The weights add up to 15, so
    // dividing by 15 brings the sum back to 0..65535. A seed of its own for each octave keeps
    // their lattices from repeating one another.
    const uint32 n = ValueNoise(x, y, 128, seed) * 8 + ValueNoise(x, y, 32, seed + 1) * 4 +
                     ValueNoise(x, y, 8, seed + 2) * 2 + ValueNoise(x, y, 2, seed + 3);
    return n / 15;
}

void Put16(std::vector<uint8>& out, uint32 value)
{
    // Low byte first, whatever the machine's own byte order; bits above the sixteenth are dropped.
    out.push_back(uint8(value));
    out.push_back(uint8(value >> 8));
}

void Put32(std::vector<uint8>& out, uint32 value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutFloat(std::vector<uint8>& out, float value)
{
    uint32 bits;
    // Copying the bytes gives the float's bit pattern without reading it through a pointer of
    // another type.
    std::memcpy(&bits, &value, 4);
    Put32(out, bits);
}

void PutText(std::vector<uint8>& out, const std::string& text)
{
    // Neither a length nor a terminating zero is written; callers that need a fixed width pad the
    // text first.
    out.insert(out.end(), text.begin(), text.end());
}

// Identifiers and words of a game's own source and data files.
const char* const Words[] = {"unit",   "tank",   "squad",  "weapon", "armor",   "target", "path",  "map",
                             "sector", "player", "order",  "move",   "attack",  "hold",   "speed", "range",
                             "damage", "count",  "index",  "frame",  "texture", "mesh",   "bone",  "sound",
                             "state",  "result", "buffer", "offset", "size",    "value",  "node",  "list"};
constexpr int WordCount = int(sizeof Words / sizeof Words[0]);

std::string Identifier(GCorpusRandom& random)
{
    std::string name = Words[random.Below(WordCount)];
    if (random.Below(2) == 0)
    {
        std::string second = Words[random.Below(WordCount)];
        // Joins in camel case, "tank" and "speed" giving "tankSpeed". The sum works for lower-case
        // ASCII, so the words must begin with such a letter.
        second[0] = char(second[0] - 'a' + 'A');
        name += second;
    }
    return name;
}

std::vector<uint8> SourceText(size_t size)
{
    GCorpusRandom random{7};
    std::vector<uint8> out;
    static const char* const types[] = {"int", "float", "bool", "uint32", "GVector3", "const GUnit*"};
    static const char* const ops[] = {" + ", " - ", " * ", " < ", " == ", " && "};
    // Whole functions are appended until the size is reached or passed, and the resize at the end
    // cuts the surplus, so the text may stop in the middle of a line.
    while (out.size() < size)
    {
        std::string text = "// " + Identifier(random) + " of the " + Identifier(random) + ": keep the " +
                           Identifier(random) + " in step with the " + Identifier(random) + ".\n";
        text += std::string(types[random.Below(6)]) + " G" + Identifier(random) + "::" + Identifier(random) + "(";
        text += std::string(types[random.Below(6)]) + " " + Identifier(random) + ")\n{\n";
        // Two to ten statements; the if and for forms take two lines each.
        const uint32 lines = 2 + random.Below(9);
        for (uint32 i = 0; i < lines; ++i)
        {
            // The depth is drawn anew for each statement, giving 4, 8 or 12 spaces of indent that
            // do not follow any nesting.
            const int depth = 1 + int(random.Below(3));
            text += std::string(size_t(depth) * 4, ' ');
            switch (random.Below(4))
            {
            case 0:
                text += "if (" + Identifier(random) + ops[random.Below(6)] + std::to_string(random.Below(100)) +
                        ")\n" + std::string(size_t(depth) * 4 + 4, ' ') + "return " + Identifier(random) + ";\n";
                break;
            case 1:
                text += Identifier(random) + " = " + Identifier(random) + ops[random.Below(6)] + Identifier(random) +
                        ";\n";
                break;
            case 2:
                text += "for (int i = 0; i < " + Identifier(random) + "; ++i)\n" +
                        std::string(size_t(depth) * 4 + 4, ' ') + Identifier(random) + "[i] = " +
                        std::to_string(random.Below(1000)) + ";\n";
                break;
            default:
                text += std::string(types[random.Below(6)]) + " " + Identifier(random) + " = " +
                        Identifier(random) + "(" + Identifier(random) + ", " + std::to_string(random.Below(64)) +
                        ");\n";
                break;
            }
        }
        text += "}\n\n";
        PutText(out, text);
    }
    out.resize(size);
    return out;
}

std::vector<uint8> UnitFile(size_t size)
{
    GCorpusRandom random{11};
    std::vector<uint8> out;
    for (uint32 n = 0; out.size() < size; ++n)
    {
        // The running number keeps section names distinct even when the same identifier is drawn
        // again.
        std::string text = "[" + Identifier(random) + "_" + std::to_string(n) + "]\r\n";
        text += "Name = \"" + Identifier(random) + " " + std::to_string(random.Below(20)) + "\"\r\n";
        // From 50 to 1025 in steps of 25.
        text += "HitPoints = " + std::to_string(50 + random.Below(40) * 25) + "\r\n";
        text += "Speed = " + std::to_string(random.Below(12)) + "." + std::to_string(random.Below(10)) + "\r\n";
        text += "Armor = " + std::to_string(random.Below(8)) + "\r\n";
        text += "Weapon = " + Identifier(random) + "\r\n";
        text += "Cost = " + std::to_string(random.Below(30) * 50) + "\r\n";
        text += "Model = \"models/units/" + Identifier(random) + ".mdl\"\r\n\r\n";
        PutText(out, text);
    }
    out.resize(size);
    return out;
}

std::vector<uint8> TableFile(size_t size)
{
    GCorpusRandom random{13};
    std::vector<uint8> out;
    // The header counts toward the size, so a very small table is a cut header and no rows.
    PutText(out, "id;name;attack;defence;range;reload;cost;sound\r\n");
    for (uint32 n = 0; out.size() < size; ++n)
    {
        const std::string text = std::to_string(n) + ";" + Identifier(random) + ";" +
                                 std::to_string(random.Below(200)) + ";" + std::to_string(random.Below(200)) + ";" +
                                 std::to_string(random.Below(40) * 10) + ";" + std::to_string(random.Below(5000)) +
                                 ";" + std::to_string(random.Below(100) * 25) + ";sounds/" + Identifier(random) +
                                 ".wav\r\n";
        PutText(out, text);
    }
    out.resize(size);
    return out;
}

std::vector<uint8> ReadSystemFile(const std::string& path, size_t limit)
{
    std::vector<uint8> data;
    FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty result, which the caller takes as a reason to
    // leave the entry out.
    if (file == nullptr)
        return data;
    uint8 buffer[65536];
    while (data.size() < limit)
    {
        // The request shrinks near the limit, so the result cannot exceed it. A read of zero
        // bytes, at the end of the file or on an error, ends the loop and keeps what was read so
        // far.
        const size_t got = std::fread(buffer, 1, std::min(sizeof buffer, limit - data.size()), file);
        if (got == 0)
            break;
        data.insert(data.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return data;
}

std::vector<uint8> Tga(int width, int height, int bytesPerPixel, const std::vector<uint8>& pixels)
{
    // The pixels follow the 18-byte header directly. They must already be width * height *
    // bytesPerPixel bytes, blue first and top row first, as nothing here checks or reorders them.
    std::vector<uint8> out(18, 0);
    out[2] = 2;  // true colour, uncompressed
    out[12] = uint8(width);
    out[13] = uint8(width >> 8);
    out[14] = uint8(height);
    out[15] = uint8(height >> 8);
    out[16] = uint8(bytesPerPixel * 8);
    // 0x20 puts the first row at the top; the added 8 declares eight alpha bits.
    out[17] = bytesPerPixel == 4 ? 0x28 : 0x20;
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A ground texture: grass, earth and rock by height, with fine grain.
std::vector<uint8> TerrainPicture(int side)
{
    GCorpusRandom random{17};
    std::vector<uint8> pixels;
    pixels.reserve(size_t(side) * size_t(side) * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const uint32 height = Terrain(x, y, 5) >> 8;  // 0..255
            int r, g, b;
            // Colour rises with height inside each band: height 50 gives red 72, green 126, blue
            // 40, and rock runs in grey from 110 to 195.
            if (height < 100)
                r = 60 + int(height) / 4, g = 110 + int(height) / 3, b = 40;
            else if (height < 170)
                r = 120 + int(height - 100) / 2, g = 95 + int(height - 100) / 4, b = 60;
            else
                r = g = b = 110 + int(height - 170);
            // One draw from -4 to 4 shifts all three channels alike, so the grain changes
            // brightness and hardly the hue.
            const int grain = int(random.Below(9)) - 4;
            pixels.push_back(uint8(std::clamp(b + grain, 0, 255)));
            pixels.push_back(uint8(std::clamp(g + grain, 0, 255)));
            pixels.push_back(uint8(std::clamp(r + grain, 0, 255)));
        }
    return Tga(side, side, 3, pixels);
}

// A sheet of unit sprites: shaded discs and boxes on a transparent ground.
std::vector<uint8> SpriteSheet(int side)
{
    GCorpusRandom random{19};
    std::vector<uint8> pixels(size_t(side) * size_t(side) * 4, 0);
    const int cell = 64;
    // Only cells that fit whole are drawn, so a side below 64 would leave the sheet empty; the
    // caller keeps it at 64 or more.
    for (int cy = 0; cy + cell <= side; cy += cell)
        for (int cx = 0; cx + cell <= side; cx += cell)
        {
            const int r0 = int(random.Below(256)), g0 = int(random.Below(256)), b0 = int(random.Below(256));
            // 12 to 29, less than half a cell, so a shape cannot spill into its neighbour.
            const int radius = 12 + int(random.Below(18));
            const bool disc = random.Below(2) == 0;
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x)
                {
                    const int dx = x - cell / 2, dy = y - cell / 2;
                    const bool inside = disc ? dx * dx + dy * dy <= radius * radius
                                             : std::abs(dx) <= radius && std::abs(dy) <= radius * 2 / 3;
                    // Skipped pixels keep the zeros the buffer was filled with, alpha included.
                    if (!inside)
                        continue;
                    // Half brightness at the centre, lighter toward the lower right: a channel of
                    // 200 becomes 100 in the middle.
                    const int shade = 128 + (dx + dy) * 2;
                    uint8* p = &pixels[(size_t(cy + y) * size_t(side) + size_t(cx + x)) * 4];
                    p[0] = uint8(std::clamp(b0 * shade / 256, 0, 255));
                    p[1] = uint8(std::clamp(g0 * shade / 256, 0, 255));
                    p[2] = uint8(std::clamp(r0 * shade / 256, 0, 255));
                    p[3] = 255;
                }
        }
    return Tga(side, side, 4, pixels);
}

// A height-field mesh: positions, normals and texture coordinates.
std::vector<uint8> VertexBuffer(int side)
{
    std::vector<uint8> out;
    // Eight floats make 32 bytes a vertex.
    out.reserve(size_t(side) * size_t(side) * 32);
    // One cell of margin keeps the noise coordinates positive.
    auto heightAt = [](int x, int y) { return float(Terrain((x + 1) * 4, (y + 1) * 4, 23)) / 65535.0f * 40.0f; };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float h = heightAt(x, y);
            const float nx = heightAt(x - 1, y) - heightAt(x + 1, y);
            const float nz = heightAt(x, y - 1) - heightAt(x, y + 1);
            // The upward part is the constant 2, so the length is at least 2 and the divisions
            // below cannot meet a zero.
            const float length = std::sqrt(nx * nx + 4.0f + nz * nz);
            PutFloat(out, float(x) * 2.0f);
            PutFloat(out, h);
            PutFloat(out, float(y) * 2.0f);
            PutFloat(out, nx / length);
            PutFloat(out, 2.0f / length);
            PutFloat(out, nz / length);
            // Texture coordinates run from 0 to 1 inclusive, which needs a side of at least 2.
            PutFloat(out, float(x) / float(side - 1));
            PutFloat(out, float(y) / float(side - 1));
        }
    return out;
}

// 16-bit triangle-list indices over the grid of VertexBuffer (side <= 256).
std::vector<uint8> IndexBuffer(int side)
{
    std::vector<uint8> out;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
        {
            // Each grid square becomes two triangles sharing the edge b-c: with side 16 the first
            // square gives 0, 16, 1 and 1, 16, 17. At side 256 the highest index is 65535, the
            // last that 16 bits hold.
            const uint32 a = uint32(y * side + x), b = a + 1, c = a + uint32(side), d = c + 1;
            for (uint32 index : {a, c, b, b, c, d})
                Put16(out, index);
        }
    return out;
}

// Writes a four-character tag and a zero length, and leaves the length's position in at for
// EndChunk to fill in. An offset is kept because the vector may move its storage as it grows.
void BeginChunk(std::vector<uint8>& out, const char* tag, size_t& at)
{
    out.insert(out.end(), tag, tag + 4);
    at = out.size();
    Put32(out, 0);
}

void EndChunk(std::vector<uint8>& out, size_t at)
{
    // The length covers the contents alone, without the tag or the four length bytes.
    const uint32 size = uint32(out.size() - at - 4);
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8(size >> (8 * i));
}

// A model in tagged chunks: a skeleton, meshes with quantised vertices and
// indices, and animation key frames.
std::vector<uint8> ModelFile(int scale)
{
    GCorpusRandom random{29};
    std::vector<uint8> out;
    PutText(out, "MODL");
    Put32(out, 3);
    // One variable serves all chunks, so each must be ended before the next begins.
    size_t at;
    BeginChunk(out, "SKEL", at);
    const int bones = 48;
    Put32(out, bones);
    for (int i = 0; i < bones; ++i)
    {
        std::string name = "bone_" + Identifier(random);
        // Padding to 32 bytes gives every bone a record of 84 bytes: name, parent and twelve
        // floats.
        name.resize(32, '\0');
        PutText(out, name);
        // The first bone is the root, marked by all ones. Any other takes a parent with a lower
        // index, so parents come before their children and no cycle can arise.
        Put32(out, i == 0 ? 0xFFFFFFFFu : random.Below(uint32(i)));
        // Elements 0, 5 and 10, the diagonal of a matrix with four values to a row, are 1; the
        // rest lie between -1 and 1 in thousandths.
        for (int m = 0; m < 12; ++m)
            PutFloat(out, m % 5 == 0 ? 1.0f : float(int(random.Below(2001)) - 1000) / 1000.0f);
    }
    EndChunk(out, at);

    const int meshes = 8;
    for (int mesh = 0; mesh < meshes; ++mesh)
    {
        BeginChunk(out, "MESH", at);
        // 100 at scale 1 and 28 at scale 4, so at most 10000 vertices a mesh, within reach of
        // 16-bit indices.
        const int side = 96 / scale + 4;
        const int vertices = side * side;
        Put32(out, uint32(vertices));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const uint32 h = Terrain(x * 8, y * 8, uint32(31 + mesh));
                // The largest value is 99 * 600 = 59400, which still fits in 16 bits; a larger
                // side or step could wrap.
                Put16(out, uint32(x * 600));
                Put16(out, h >> 2);
                Put16(out, uint32(y * 600));
                Put32(out, 0x7F7F7F00u + (h >> 10));  // packed normal
                Put16(out, uint32(x * 65535 / side));
                Put16(out, uint32(y * 65535 / side));
                // Each mesh uses four neighbouring bones of its own; the last mesh reaches bone
                // 31, below the 48 written.
                out.push_back(uint8(mesh * 4 + int(random.Below(4))));  // bone
                out.push_back(uint8(255 - random.Below(64)));           // weight
            }
        Put32(out, uint32((side - 1) * (side - 1) * 6));
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x)
            {
                const uint32 a = uint32(y * side + x), b = a + 1, c = a + uint32(side), d = c + 1;
                for (uint32 index : {a, c, b, b, c, d})
                    Put16(out, index);
            }
        EndChunk(out, at);
    }

    BeginChunk(out, "ANIM", at);
    // 402 frames at scale 1, 102 at scale 4.
    const int frames = 400 / scale + 2;
    Put32(out, uint32(frames));
    for (int frame = 0; frame < frames; ++frame)
        for (int bone = 0; bone < bones; ++bone)
        {
            // Slow drifts of a rotation and a translation per bone.
            const uint32 drift = ValueNoise(frame * 4, bone * 64, 64, 37);
            const float w = float(drift) / 65535.0f;
            PutFloat(out, w);
            // w lies in 0..1, so the root is never taken of a negative number, and the four values
            // together have length 1.
            PutFloat(out, std::sqrt(1.0f - w * w));
            PutFloat(out, 0.0f);
            PutFloat(out, 0.0f);
            // The shift leaves 0..1023, so translations run from 0 to just under 16 in steps of
            // 1/64.
            for (int k = 0; k < 3; ++k)
                PutFloat(out, float(int(ValueNoise(frame, bone * 3 + k, 32, 41) >> 6)) / 64.0f);
        }
    EndChunk(out, at);
    return out;
}

// Called once for each loaded object until it returns nonzero. found must point to a std::string,
// which receives the path of the first match.
int FindLibrary(dl_phdr_info* info, size_t, void* found)
{
    const char* name = info->dlpi_name;
    if (name != nullptr && std::strstr(name, "libstdc++") != nullptr)
    {
        *static_cast<std::string*>(found) = name;
        return 1;
    }
    return 0;
}
}  // namespace

std::vector<GPackCorpusFile> GPackMakeCorpus(int divisor)
{
    // Zero and negative divisors count as 1, which also keeps the divisions below from failing.
    divisor = std::max(divisor, 1);
    // One mebibyte: with divisor 4 the source text is 256 KiB and the other two generated texts
    // 128 KiB each.
    const size_t unit = size_t(1) << 20;
    std::vector<GPackCorpusFile> corpus;
    corpus.push_back({"text", "source.cpp", SourceText(unit / size_t(divisor))});
    corpus.push_back({"text", "units.ini", UnitFile(unit / 2 / size_t(divisor))});
    corpus.push_back({"text", "table.csv", TableFile(unit / 2 / size_t(divisor))});
    std::vector<uint8> licences;
    // The limit holds for each licence separately, so the joined text can be up to five times as
    // long. A missing one adds nothing.
    for (const char* name : {"GPL-3", "LGPL-2.1", "GFDL-1.3", "MPL-2.0", "Apache-2.0"})
    {
        const std::vector<uint8> text =
            ReadSystemFile(std::string("/usr/share/common-licenses/") + name, unit / size_t(divisor));
        licences.insert(licences.end(), text.begin(), text.end());
    }
    if (!licences.empty())
        corpus.push_back({"text", "licences.txt", licences});

    int side = 1024;
    // Halves the side until the pixels fit in 1048576 / divisor, but not below 64: divisor 4 gives
    // 512, whose 262144 pixels just fit.
    while (side > 64 && side * side > 1024 * 1024 / divisor)
        side /= 2;
    corpus.push_back({"picture", "terrain.tga", TerrainPicture(side)});
    corpus.push_back({"picture", "sprites.tga", SpriteSheet(std::max(side / 2, 64))});

    // 256, 128 from divisor 4 on, and 64 from 16 on. It must not exceed 256, or the indices would
    // no longer fit in 16 bits.
    const int grid = std::max(256 / (divisor >= 16 ? 4 : divisor >= 4 ? 2 : 1), 16);
    corpus.push_back({"mesh", "terrain.vb", VertexBuffer(grid)});
    corpus.push_back({"mesh", "terrain.ib", IndexBuffer(grid)});
    corpus.push_back({"model", "unit.mdl", ModelFile(divisor >= 4 ? 4 : 1)});

    std::string library;
    // The path stays empty when no loaded object matches, as in a statically linked program, and
    // the entry is then left out.
    dl_iterate_phdr(FindLibrary, &library);
    if (!library.empty())
    {
        // At most 3 MiB divided by the divisor, so a longer library is cut to its beginning.
        std::vector<uint8> bytes = ReadSystemFile(library, 3 * unit / size_t(divisor));
        if (!bytes.empty())
            corpus.push_back({"library", "libstdc++.so", std::move(bytes)});
    }
    return corpus;
}
