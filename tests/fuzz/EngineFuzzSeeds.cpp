// Writes the seed corpora of the engine's and the toolkit's fuzz targets:
//
//     engine_fuzz_seeds CORPUS_FOLDER
//
// (tests/fuzz/corpus). Binary seeds come from our own writers (the packers,
// the physics cooking, the movie maker), text seeds from the project's
// authored data; a target's selector byte, where it has one, comes first.
// Run from the source tree's root, with the main build's data made.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "core/io/Stream.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"
#include "engine/cache/MaterialProperties.h"
#include "engine/cache/Packers.h"
#include "engine/model/NxStreamWrapper.h"
#include "platform/Physics.h"
#include "tools/movies/MovieMaker.h"

namespace fs = std::filesystem;

namespace
{
// Set once by main from the command line before the first seed function runs; Put builds every
// output path from it.
fs::path gRoot;
// Working folder for writers that take file names instead of bytes. main creates it before the
// first seed and deletes it with its contents at the end.
const fs::path gScratch = fs::temp_directory_path() / "tessarine-fuzz-seeds";

// A file that can't be opened ends the program with status 1, so callers use the result unchecked.
// Binary mode keeps line ends as they are on disk.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "engine_fuzz_seeds: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes one seed as gRoot/target/name, replacing a file of that name. The default selector of -1
// means the target has no selector byte; Put("TextureFuzz", "cube", faces, 2) writes the byte 2
// and then the faces.
void Put(const char* target, const std::string& name, const std::string& bytes, int selector = -1)
{
    const fs::path folder = gRoot / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    // 0 is a real selector, so only negative values leave the byte out.
    if (selector >= 0)
        out.put(char(selector));
    out << bytes;
}

// Copies a whole stream whatever its position: writers leave it at the end, and the rewind also
// lets one stream be copied twice, as ModelSeeds does.
std::string Bytes(GStreamBuffer& stream)
{
    std::string bytes(stream.GetSize(), '\0');
    stream.Rewind();
    if (!bytes.empty())
        stream.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

// Stores bytes as a file for the packers and loaders, which want a path. The temporary ofstream is
// destroyed at the end of its statement, so the file is flushed and closed before the path is
// returned.
std::string Scratch(const std::string& name, const std::string& bytes)
{
    const fs::path path = gScratch / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

template <typename Record> std::string Text(const Record& record)
{
    GStreamBuffer stream;
    GRTTI::WriteVariablesAsText(&stream, GRTTIOf<Record>(), &record, nullptr);
    return Bytes(stream);
}

// Draws the pattern in 32 bits, converts it to the wanted format and goes through a scratch file,
// because SaveTGA writes to a path. Each call overwrites image.tga, which is harmless as its bytes
// have been read back by then.
std::string Tga(GPixelFormat format, int width, int height)
{
    GImage image;
    image.Create(PF_A8R8G8B8, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Opaque, red rising with x, green with y, blue x ^ y: x = 3, y = 5 gives 0xFF60A006.
            // Steps of 32 stay below 256 for sides up to 8.
            const uint32 pixel = 0xFF000000u | uint32(x * 32 & 255) << 16 | uint32(y * 32 & 255) << 8 | uint32(x ^ y);
            std::memcpy(image.PixelAddress(x, y), &pixel, 4);
        }
    GImage converted;
    converted.CreateFrom(format, image);
    const std::string path = (gScratch / "image.tga").string();
    converted.SaveTGA(path.c_str(), "engine_fuzz_seeds");
    return ReadFile(path);
}

// An L8 volume, levels halving down from width x height x depth.
std::string DdsVolume(uint32 width, uint32 height, uint32 depth, uint32 levels)
{
    std::string bytes = "DDS ";
    // Writes the low byte first whatever the host's byte order, as DDS requires.
    const auto put = [&bytes](uint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char(value >> (8 * i)));
    };
    // The header is 31 words, the 124 bytes its first word states: 7 here, 11 reserved, 13 below.
    // Height comes before width, and the mip count flag is set only when there is more than one
    // level.
    for (uint32 word : {124u, 0x1007u | 0x800000u | (levels > 1 ? 0x20000u : 0u), height, width, 0u, depth, levels})
        put(word);
    for (int i = 0; i < 11; ++i)
        put(0);
    // First the 32-byte pixel format, 8-bit luminance with mask 0xFF, then the capability words
    // that mark a volume texture.
    for (uint32 word : {32u, 0x20000u, 0u, 8u, 0xFFu, 0u, 0u, 0u, 0x1000u, 0x200000u, 0u, 0u, 0u})
        put(word);
    // One byte per voxel, largest level first. 4 x 4 x 2 with 3 levels gives 32 + 4 + 1 = 37
    // bytes, so the file is 165 bytes with its magic and header.
    for (uint32 level = 0; level < levels; ++level)
    {
        // A side stops at 1 instead of reaching 0: depth 2 at level 2 shifts to 0, which would
        // leave that level without data.
        const auto side = [level](uint32 s) { return s >> level > 0 ? s >> level : 1u; };
        for (uint32 i = 0; i < side(width) * side(height) * side(depth); ++i)
            bytes.push_back(char(i * 7 + level));
    }
    return bytes;
}

void TextureSeeds()
{
    const std::string source = Tga(PF_A8R8G8B8, 8, 8);
    GStreamBuffer packed;
    // PackTexture reads its source from a file; the temporary path string lives until the call
    // returns.
    PackTexture(packed, Scratch("t.tga", source).c_str());
    const std::string payload = Bytes(packed);
    Put("TextureFuzz", "packed", payload, 0);
    Put("TextureFuzz", "dot3", payload, 1);
    std::string faces;
    // The cube seed is the same packed texture six times end to end, one per face.
    for (int f = 0; f < 6; ++f)
        faces += payload;
    Put("TextureFuzz", "cube", faces, 2);
    const std::string dds = DdsVolume(4, 4, 2, 3);
    GStreamBuffer volume;
    // The last of these nine words is the byte count of the DDS file that follows, so it must be
    // taken from the same string that is written next.
    for (uint32 word : {1u, 0u, 128u, 128u, 25u, uint32(PF_L8), 1u, 1u, uint32(dds.size())})
        volume.WriteU32(word);
    volume.Write(dds.data(), uint32(dds.size()));
    Put("TextureFuzz", "volume", Bytes(volume), 3);
    Put("TextureFuzz", "dds", dds, 4);
    Put("TextureFuzz", "source32", source, 5);
    Put("TextureFuzz", "source24", Tga(PF_R8G8B8, 4, 2), 5);
}

void FontSeeds()
{
    GFontInfo info;
    info.ResourceHeader = "seed";
    info.LineHeight = 12;
    // Ten glyphs around the space (32), in 8 x 8 cells that stay inside the 64 x 32 sheet FontFuzz
    // supplies: 30 lies at (48, 24), 32 wraps to (0, 0). Width adjustments cycle through -1, 0 and
    // 1, and the space is taller than the rest.
    for (int c = 30; c < 40; ++c)
    {
        GGlyphInfo g;
        g.X = c % 8 * 8;
        g.Y = c / 8 % 4 * 8;
        g.Width = 7;
        g.Height = c == 32 ? 10 : 8;
        g.ResID = c;
        g.XOffset = 1;
        g.YOffset = -1;
        g.WidthAdjust = c % 3 - 1;
        info.Glyphs.Add(g);
    }
    Put("FontFuzz", "font", Text(info), 0);
    GCursorSetInfo cursors;
    cursors.Size = 16;
    cursors.Cursors.Clear(5);
    for (int i = 0; i < 5; ++i)
    {
        cursors.Cursors[i].HotspotX = i;
        // Hotspots run from (0, 15) to (4, 11), inside the 16-pixel cursor; only cursor 2 forces
        // software drawing.
        cursors.Cursors[i].HotspotY = 15 - i;
        cursors.Cursors[i].ForceSoftware = i == 2;
    }
    Put("FontFuzz", "cursors", Text(cursors), 1);
    // Comes from the build folder, so without the main build's data the program stops here.
    Put("FontFuzz", "project_cursors", ReadFile("build/data/menu/cursor.crs"), 1);
}

void ShaderSeeds()
{
    Put("PixelAsmFuzz", "water_low", ReadFile("data/shaders/water_low.psh"), 0);
    Put("PixelAsmFuzz", "water_foam_low_path2", ReadFile("data/shaders/water_foam_low.psh"), 2);
    // Packs much of the ps.1.4 syntax into one text: a phase break, a co-issued instruction,
    // result scales and saturation, and biased, negated and inverted sources.
    Put("PixelAsmFuzz", "every_op_1_4",
        "ps.1.4\ndef c7, 0.5, 1, -2.5e-1, 0\ntexld r0, t0\ntexld r3, t5\nphase\ncmp r1, r0_bias, r3, c1\n"
        "sub_d2 r0, r1, -v0\ndp4_x4 r2, r0, c3\nmul r0.xyz, r2, r1.w\n+mov_sat r0.a, 1-r3.b\nlrp r0, r1.a, r0, v1\n",
        4);
    // Both sides of the #ifdef are filled, so the text has a body whether or not FUZZ is defined.
    Put("PixelAsmFuzz", "include_and_macros",
        "ps.1.1\ntex t0\n#ifdef FUZZ\n#include \"ops.psh\"\n#else\nmov r0, t0\n#endif\nmad_x2 r0.rgb, t0_bx2, c2, -r0\n",
        0);
    // Each source is seeded twice, with selectors 17 and 16 (<< binds tighter than |); the lowest
    // bit tells the vertex seed from the pixel seed.
    for (const char* name : {"generic_flat", "unlit_sm2", "clear_sm2"})
    {
        const std::string text = ReadFile(std::string("data/shaders/") + name + ".hlsl");
        Put("HlslFuzz", std::string(name) + "_vs", text, 1 | 2 << 3);
        Put("HlslFuzz", std::string(name) + "_ps", text, 0 | 2 << 3);
    }
    // Tint and SCALE are not declared in this text, so they have to come from the include or from
    // macros.
    Put("HlslFuzz", "small_ps",
        "#include \"common.h\"\nsampler s0 : register(s0);\nfloat4 PixelShader(float2 uv : TEXCOORD0) : COLOR\n"
        "{\n    return tex2D(s0, uv) * Tint * SCALE;\n}\n",
        0 | 3 << 3);
}

// Builds 16-bit PCM files by hand. The rates are chosen per channel count, and both files come to
// 44100 bytes a second.
void WaveSeeds()
{
    for (int channels : {1, 2})
    {
        const uint32 frames = 300;
        const uint32 rate = channels == 1 ? 22050 : 11025;
        std::string wav = "RIFF";
        const auto put32 = [&wav](uint32 v) {
            for (int i = 0; i < 4; ++i)
                wav.push_back(char(v >> (8 * i)));
        };
        const auto put16 = [&wav](uint32 v) {
            wav.push_back(char(v));
            wav.push_back(char(v >> 8));
        };
        const uint32 dataSize = frames * 2 * uint32(channels);
        // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data chunk's header make 36. Mono has 600 sample bytes, so 636.
        put32(36 + dataSize);
        wav += "WAVEfmt ";
        put32(16);
        put16(1);
        put16(uint32(channels));
        put32(rate);
        put32(rate * 2 * uint32(channels));
        put16(2 * uint32(channels));
        put16(16);
        wav += "data";
        put32(dataSize);
        // Repeatable noise: the product wraps at 32 bits, its top 12 bits give 0 to 4095, and the
        // shift centres them on zero. Sample 0 is -2048, sample 1 is 483. The mask keeps the two's
        // complement low half.
        for (uint32 i = 0; i < frames * uint32(channels); ++i)
            put16(uint32(int32((i * 2654435761u) >> 20) - 2048) & 0xFFFF);
        Put("WavFuzz", channels == 1 ? "mono" : "stereo", wav);
    }
}

void MovieSeeds()
{
    // An audio rate of 0 asks for a movie without sound.
    for (uint32 audio : {0u, 22050u})
    {
        Platform::GMovieSpec spec;
        spec.Width = 16;
        spec.Height = 8;
        spec.Frames = 3;
        spec.AudioRate = audio;
        std::vector<uint8> bytes;
        std::string failure;
        if (!MakePatternMovie(spec, bytes, &failure))
        {
            std::fprintf(stderr, "engine_fuzz_seeds: %s\n", failure.c_str());
            std::exit(1);
        }
        Put("MovieFuzz", audio != 0 ? "with_sound" : "pictures", std::string(bytes.begin(), bytes.end()));
    }
}

void PhysicsSeeds()
{
    std::unique_ptr<Platform::GPhysicsSDK> sdk = Platform::CreatePhysicsSDK(Platform::kPhysicsSDKVersion, nullptr);
    // Cooking has to be started before either Cook call below.
    sdk->InitCooking();
    // A corner's index holds its signs as bits, x = 4, y = 2, z = 1: corner 5 is (1, -1, 1).
    const float points[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
    // Two triangles per face, in the order -x, +x, -y, +y, -z, +z, all wound so that their normals
    // point outwards. Keep the winding when changing an index.
    const uint32 triangles[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                     {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    Platform::GPhysicsMeshDesc desc;
    desc.NumVertices = 8;
    desc.NumTriangles = 12;
    // The description only points at the local arrays, so they must outlive both cooks.
    desc.Points = points;
    desc.Triangles = triangles;
    desc.Flags = 4;
    GStreamBuffer triangle, convex;
    NxStreamWrapper triangleOut(triangle), convexOut(convex);
    sdk->CookTriangleMesh(desc, triangleOut);
    sdk->CookConvexMesh(desc, convexOut);
    Put("PhysicsMeshFuzz", "cube_triangles", Bytes(triangle), 0);
    Put("PhysicsMeshFuzz", "cube_convex", Bytes(convex), 1);
}

// A two-node animation source: a Bezier position curve and a looping
// Euler rotation on the first node.
std::string AnimSource()
{
    // Writes one track as text: count keys at times step * i with values base + i, flat tangents,
    // and the same out-of-range mode on both ends. The number before the brace has to match the
    // keys that follow.
    const auto curve = [](double base, int count, double step, const char* oor) {
        std::string text = std::string("G4DPTrackFloatBezier { enum G4DPTrackOORType Before = ") + oor +
                           "; enum G4DPTrackOORType After = " + oor + "; struct G4DPKeyFloatBezier[] Keys = " +
                           std::to_string(count) + " {";
        for (int i = 0; i < count; ++i)
        {
            char key[160];
            // Nine significant digits are enough to bring a float back exactly.
            std::snprintf(key, sizeof key, "%s{ float Time = %.9g; float Value = %.9g; float In = 0; float Out = 0; }",
                          i ? ", " : "", step * i, base + i);
            text += key;
        }
        return text + "}; }";
    };
    // X has 4 keys and ends at 0.9, short of the sequence's length of 1, while Y has 31 keys
    // reaching 1. The Z rotation loops over 3 keys, and the second node's animation is left empty.
    return "{\n\tbool FromXSI = true;\n\tstruct G4DPNode[] Nodes = 2 {{ string Name = \"node0\"; }, { string Name = "
           "\"node1\"; }};\n\tstruct G4DPSequence[] Sequences = 1 { {\n\t\tstring Name = \"walk\"; float IntroLength "
           "= 0.25; float Length = 1; float TranslationSpeed = 1.5; dword Flags = 6; int Type = 3; int NextSequence "
           "= 0;\n\t\tstruct G4DPNodeAnimation[] NodeAnimations = 2 {\n\t\t\t{ vector3 LocalNodePosition = {1, 2, 3}; "
           "quat LocalNodeRotation = {0, 0, 1, 0}; dword InheritanceFlags = 9;\n\t\t\t  struct G4DPTrackPosition* "
           "PositionTrack = G4DPTrackPositionIndependent { struct G4DPTrackFloat* X = " +
           curve(0, 4, 0.3, "P_TRACK_OOR_CONSTANT") + "; struct G4DPTrackFloat* Y = " +
           curve(10, 31, 1.0 / 30, "P_TRACK_OOR_CONSTANT") +
           "; };\n\t\t\t  struct G4DPTrackRotation* RotationTrack = G4DPTrackRotationEuler { struct G4DPTrackFloat* Z "
           "= " +
           curve(0, 3, 0.5, "P_TRACK_OOR_LOOP") + "; }; },\n\t\t\t{ }\n\t\t}; } };\n}\n";
}

// Each source is seeded twice over, packed for the packed readers and as plain text for
// ModelSourceFuzz.
void ModelSeeds()
{
    const std::string buggy = ReadFile("data/models/preview/buggy.4dp");
    GStreamBuffer model;
    PackModel(model, Scratch("buggy.4dp", buggy).c_str());
    Put("PackedModelFuzz", "buggy", Bytes(model), 0);
    Put("PackedModelFuzz", "buggy_instanced", Bytes(model), 1);
    const std::string anim = AnimSource();
    GStreamBuffer animation;
    PackAnim(animation, Scratch("walk.4dp", anim).c_str());
    Put("PackedAnimationFuzz", "walk", Bytes(animation));
    Put("ModelSourceFuzz", "buggy", buggy, 0);
    Put("ModelSourceFuzz", "walk", anim, 1);
}

// Seeds both material kinds in three forms: the authored text, the binary chunk written after
// loading that text, and a text for the packer.
void MaterialSeeds()
{
    const std::string stone = ReadFile("data/materials/sample/stone.mat");
    const std::string water = ReadFile("data/water/greenwater.fluid");
    Put("MaterialFuzz", "stone_text", stone, 0);
    Put("MaterialFuzz", "water_text", water, 1);
    GMaterialProperties properties;
    properties.Load(Scratch("stone.mat", stone).c_str());
    GStreamBuffer chunk;
    properties.WriteChunk(chunk);
    Put("MaterialFuzz", "stone_chunk", Bytes(chunk), 2);
    GWaterMaterialProperties waterProperties;
    waterProperties.Load(Scratch("greenwater.fluid", water).c_str());
    GStreamBuffer waterChunk;
    waterProperties.WriteChunk(waterChunk);
    Put("MaterialFuzz", "water_chunk", Bytes(waterChunk), 3);
    Put("MaterialFuzz", "stone_packer", stone, 4);
    // Changed only after the water chunk is written, so that chunk keeps the authored texture
    // names and just the packer seed gets these.
    waterProperties.Bump = "bump.tga";
    waterProperties.Caustics = "caustics.dds";
    Put("MaterialFuzz", "water_packer", Text(waterProperties), 5);
}

// These two targets get the bare file, with no selector byte.
void GuiSeeds()
{
    Put("FormFuzz", "kitchen_sink", ReadFile("tests/gui/forms/kitchen_sink.form"));
    Put("SkinFuzz", "project_skin", ReadFile("data/widgets_skin.ini"));
}
} // namespace

// Returns 2 for wrong usage; a failed read or movie exits with 1 from inside the seed functions.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: engine_fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    gRoot = argv[1];
    // Neither Scratch nor Tga creates this folder, so it must exist before the first seed
    // function.
    fs::create_directories(gScratch);
    TextureSeeds();
    FontSeeds();
    ShaderSeeds();
    WaveSeeds();
    MovieSeeds();
    PhysicsSeeds();
    ModelSeeds();
    MaterialSeeds();
    GuiSeeds();
    fs::remove_all(gScratch);
    return 0;
}
