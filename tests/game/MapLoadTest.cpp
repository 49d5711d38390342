/*
 * Feeds hand-made map bytes to the world's loader and checks the grids, records and log lines that
 * come out. The bytes come from a hex dump or from nested chunk builders, where each helper adds
 * one layer of the file; Load reads them, and a refused map shows as false with its reason in the
 * log. Renew separates the cases that need a fresh world, while some tests load again without it
 * to see what an earlier load leaves behind. The callbacks report through variables shared by the
 * file, so a test resets these before it counts. The last tests work on the world's grids and
 * ground flags, directly and after loads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/imagelib/Image.h"
#include "engine/terrain/Terrain.h"
#include "game/world/base/MapLoading.h"
#include "game/world/map/Heights.h"
#include "MapTestSupport.h"
#include "support/FakeTimer.h"

namespace
{
// Hex bytes separated by white space; "WORD*N" repeats a group of bytes N
// times. Comments run from '#' to the end of the line.
std::vector<uint8> FromHex(const char* text)
{
    // Works line by line: cuts the comment off, splits the rest into words and turns each pair of
    // digits into one byte. Bytes stay in the order written, so a number has its low byte first
    // and 10000000 is 16.
    std::vector<uint8> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Without a '#' the search gives npos, and substr then takes the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word)
        {
            const size_t star = word.find('*');
            const std::string hex = word.substr(0, star);
            // For "00000000*287" the group is four zero bytes and the count 287, which makes 1148
            // bytes. With the value before it and the one after it that is 289 heights, the 17 x
            // 17 vertices of a 16 x 16 map.
            const int repeat = star == std::string::npos ? 1 : std::atoi(word.c_str() + star + 1);
            for (int r = 0; r < repeat; ++r)
                for (size_t i = 0; i + 1 < hex.size(); i += 2)
                    out.push_back(uint8(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
    }
    return out;
}

// A 16 x 16 map written by hand from the file layout: one tile layer, one
// tile, one sector and a back-and-forth path of two nodes.
const char* const kGoldenMap = R"(
69461A1B 0D0AE90A 00000000          # signature
4D415046 53050000 76323031          # "MAPF" 1363 bytes, "v201"
  54455252 E1040000 76313030        # "TERR" 1249 bytes, "v100"
    484D4150 8C040000 10000000 10000000     # "HMAP" 1164 bytes, 16 x 16
      0000803F 00000000*287 00000040        # 1.0, zeros, 2.0
    544C4159 0E000000 01000000 0400 62617365 00000000   # "TLAY": "base", flags 0
    544D4132 08000000 07 03 01 00 00000000  # "TMA2": one tile in sector 0
    53454354 1B000000 01000000 FFFFFFFF 01000000        # "SECT": 1 slot, no free, 1 used
      FFFFFF7F 0100 53 07000000 04000000    # "S", value 7, flags 4
  454E5453 5E000000 76313030        # "ENTS" 94 bytes, "v100"
    50415433 52000000               # "PAT3" 82 bytes
      02000000 FFFFFFFF 02000000    # node heap: 2 slots, both used
      FFFFFF7F 00000000 0000803F 00000040 05   # path 0 at (1, 2), flag 5
      FFFFFF7F 00000000 00004040 00008040 00   # path 0 at (3, 4)
      01000000 FFFFFFFF 01000000 FFFFFF7F      # path heap: 1 slot, used
      0100 50 FF000000 02 02000000 00000000 01000000   # "P", kind 2, entries 0 1
)";

// Builds a new buffer on each call, so a test is free to read its copy to the end.
MapBytes Golden()
{
    const std::vector<uint8> bytes = FromHex(kGoldenMap);
    MapBytes map;
    map.Buffer().Write(bytes.data(), uint32(bytes.size()));
    return map;
}

// A "TERR" chunk around body.
std::function<void(MapBytes&)> Terrain(const std::function<void(MapBytes&)>& body)
{
    // The body is captured by value because the returned function runs after this one has
    // returned. A reference to a temporary passed in would by then be dangling.
    return [body](MapBytes& b) {
        b.Chunk("TERR", [&](MapBytes& t) {
            // The version comes first in the chunk, before any sub-chunk that body adds.
            t.Tag("v100");
            body(t);
        });
    };
}
} // namespace

TEST_F(MapLoadTest, GoldenMapLoads)
{
    MapBytes golden = Golden();
    ASSERT_TRUE(Load(golden)) << Log();
    EXPECT_EQ(World().GetWidth(), 16);
    EXPECT_EQ(World().GetHeight(), 16);
    ASSERT_NE(World().GetTerrain(), nullptr);
    EXPECT_EQ(World().GetTerrain()->GetWidth(), 16);
    EXPECT_EQ(World().Heights(0, 0), 1.0f);
    // The last of the 289 heights. Finding 2 here shows that none was skipped on the way, as the
    // grid has one vertex more per side than the map has cells.
    EXPECT_EQ(World().Heights(16, 16), 2.0f);
    EXPECT_EQ(World().GetTerrainHeight(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(World().GetGroundHeight(0.25f, 0.0f), 0.75f); // the ground grid was rebuilt: 1, 0.5, 0
    // The ground is 0 at this vertex, and the default water is 1 below it.
    EXPECT_EQ(World().WaterHeights(3, 3), -1.0f);
    ASSERT_EQ(World().TileLayers.GetCount(), 1);
    EXPECT_STREQ(World().TileLayers[0].MaterialName.CStr(), "base");
    // The three tile values checked here come from the bytes 07 03 01 00 of the tile chunk.
    EXPECT_EQ(World().Tiles(0, 0).BlockByte, 7);
    EXPECT_EQ(World().Tiles(0, 0).Variation, 3);
    EXPECT_EQ(World().Tiles(0, 0).Value, 0);
    ASSERT_TRUE(World().Sectors.IsValidIndex(0));
    EXPECT_STREQ(World().Sectors[0].Name.CStr(), "S");
    EXPECT_EQ(World().Sectors[0].Value, 7);
    EXPECT_TRUE(World().AreSectorsChanged());
    ASSERT_TRUE(World().Paths.IsValidIndex(0));
    // Both nodes in the file name path 0, and the path lists them as entries 0 and 1.
    EXPECT_EQ(World().Paths[0].NodeCount, 2);
    EXPECT_EQ(World().PathNodes[0].Flag, 5);
    EXPECT_EQ(World().PathNodes[1].X, 3.0f);
    // Every one of the low twelve update bits must be set after a load, so that what depends on
    // the map is brought up to date.
    EXPECT_EQ(World().GetUpdateFlags() & 0xFFF, 0xFFF);
    // What the golden map lacks is only warned about.
    EXPECT_TRUE(LogHas("Secondary map file missing!"));
    EXPECT_TRUE(LogHas("No Search Graph in map! Please ReSave!"));
    EXPECT_TRUE(LogHas("No script type usage data found! Please resave map!"));
}

TEST_F(MapLoadTest, InitializeGivesTheLoadedTerrainItsPhysics)
{
    // A world whose scene runs physics: the terrain's collision body comes
    // with the world's start, not with the load.
    Made = std::make_unique<GWorld>(0u, RootFrame, 0u, 1);
    MapBytes golden = Golden();
    ASSERT_TRUE(Load(golden)) << Log();
    auto* terrain = dynamic_cast<GTerrain*>(World().GetTerrain());
    ASSERT_NE(terrain, nullptr);
    // The load alone makes the terrain but no collision body for it; that is left to Initialize
    // below.
    EXPECT_EQ(terrain->GetActorCount(), 0);
    World().Initialize();
    EXPECT_GE(terrain->GetActorCount(), 1);
}

TEST_F(MapLoadTest, MalformedMapsFailWithTheirMessage)
{
    // Puts valid heights in front, for the cases whose fault is to be found only after them.
    const auto hmap = [](MapBytes& t) { t.HeightMap(16, 16); };
    const struct
    {
        // Name labels the case in a failure, Make builds the bytes and Message is the text the log
        // must hold. Some messages contain derived numbers: heights of 2048 x 2048 need 2049 *
        // 2049 floats of 4 bytes, which is 16793604.
        const char* Name;
        std::function<MapBytes()> Make;
        const char* Message;
    } cases[] = {
        {"bad signature",
         [] {
             // Three words, as many as the real signature has, so the values are refused and not
             // the length.
             MapBytes b;
             b.U32(1).U32(2).U32(0);
             return b;
         },
         "Invalid file signature"},
        {"first chunk not MAPF",
         [] {
             MapBytes b;
             b.Signature().Chunk("MAPX", [](MapBytes& c) { c.Tag("v201"); });
             return b;
         },
         "Not a map file"},
        {"version v200",
         [] {
             MapBytes b;
             b.Signature().Chunk("MAPF", [](MapBytes& c) { c.Tag("v200"); });
             return b;
         },
         "Unsupported map file version"},
        {"terrain version", [] { return MapBytes::Map([](MapBytes& b) { b.Chunk("TERR", [](MapBytes& t) { t.Tag("v101"); }); }); },
         "Unsupported terrain version"},
        {"entities version",
         [hmap] {
             // The terrain is valid and comes first, so the version of the entities is the only
             // fault.
             return MapBytes::Map([hmap](MapBytes& b) {
                 Terrain(hmap)(b);
                 b.Chunk("ENTS", [](MapBytes& e) { e.Tag("v099"); });
             });
         },
         "Unsupported entities version"},
        {"tiles before the heights",
         [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("TMA2", [](MapBytes&) {}); })); },
         "Tilemap without Heightmap"},
        {"old tiles before the heights",
         [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("TMAP", [](MapBytes&) {}); })); },
         "Tilemap without Heightmap"},
        {"blend before the heights",
         [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("BLND", [](MapBytes&) {}); })); },
         "Blendmap without Heightmap"},
        {"colours before the heights",
         [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("DIFF", [](MapBytes&) {}); })); },
         "Colourmap without Heightmap"},
        {"blend before the layers",
         [hmap] {
             // No layers are known yet, so there are no planes to read. The one word in the chunk
             // stays unread, and that leftover is what ends the load.
             return MapBytes::Map(Terrain([hmap](MapBytes& t) {
                 hmap(t);
                 t.Chunk("BLND", [](MapBytes& c) { c.U32(0); });
             }));
         },
         "Read chunk size mismatch"},
        {"count 16,777,217",
         [] { return MapBytes::Map([](MapBytes& b) { b.Chunk("SCEN", [](MapBytes& c) { c.U32(16777217); }); }); },
         "Invalid Array Size"},
        {"negative count",
         [] { return MapBytes::Map([](MapBytes& b) { b.Chunk("SCUT", [](MapBytes& c) { c.U32(0xFFFFFFFF); }); }); },
         "Invalid Array Size"},
        {"count beyond the chunk",
         [] { return MapBytes::Map([](MapBytes& b) { b.Chunk("SCRI", [](MapBytes& c) { c.U32(1000); }); }); },
         "Invalid Array Size"},
        {"truncated chunk",
         [] {
             // Written by hand, as the size has to be false: the chunk claims 100 bytes and only
             // the 4 of its version follow.
             MapBytes b;
             b.Signature().Tag("MAPF").U32(100).Tag("v201");
             return b;
         },
         "Invalid chunk size"},
        {"heights too large", [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("HMAP", [](MapBytes& c) { c.U32(4096).U32(16); }); })); },
         "Invalid heightmap size 4096 x 16"},
        {"heights not a multiple of 16",
         [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("HMAP", [](MapBytes& c) { c.U32(20).U32(16); }); })); },
         "Invalid heightmap size 20 x 16"},
        // A map without area would split the logic's height tree for ever.
        {"heights of zero width",
         [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("HMAP", [](MapBytes& c) { c.U32(0).U32(16); }); })); },
         "Invalid heightmap size 0 x 16"},
        {"heights of zero height",
         [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("HMAP", [](MapBytes& c) { c.U32(16).U32(0); }); })); },
         "Invalid heightmap size 16 x 0"},
        {"heights beyond the chunk",
         [] { return MapBytes::Map(Terrain([](MapBytes& t) { t.Chunk("HMAP", [](MapBytes& c) { c.U32(2048).U32(2048); }); })); },
         "Read failed: Expected 16793604 bytes, read 0."},
        {"no heights", [] { return MapBytes::Map([](MapBytes&) {}); }, "Map without Heightmap"},
        {"21 tile layers",
         [] {
             return MapBytes::Map(Terrain([](MapBytes& t) {
                 t.Chunk("TLAY", [](MapBytes& c) {
                     // All 21 layers are written in full, so the load ends because of their number
                     // and not for want of bytes.
                     c.U32(21);
                     for (int i = 0; i < 21; ++i)
                         c.Str("x").U32(0);
                 });
             }));
         },
         "Too many tile layers"},
        {"sub-chunk reading too little",
         [hmap] {
             return MapBytes::Map(Terrain([hmap](MapBytes& t) {
                 hmap(t);
                 t.Chunk("SKET", [](MapBytes& c) { c.Str("sketch").U32(0).U32(0).U32(0); });
             }));
         },
         "Read chunk size mismatch"},
    };
    for (const auto& c : cases)
    {
        // Each case starts on a fresh world, so nothing a refused map left there can influence the
        // next one.
        Renew();
        MapBytes bytes = c.Make();
        EXPECT_FALSE(Load(bytes)) << c.Name;
        // The loader puts the same words before each reason. Checking the joined text shows that
        // the reason went out as the cause of the failed load.
        const std::string expected = std::string("Error loading status stream: ") + c.Message;
        EXPECT_TRUE(LogHas(expected)) << c.Name << ": " << expected;
    }
}

TEST_F(MapLoadTest, LargestCountIsAccepted)
{
    // This is the other side of the limit: 16,777,216 entries load, while the table of malformed
    // maps has one more refused.
    MapBytes bytes = MapBytes::Map([](MapBytes& b) {
        b.Chunk("TERR", [](MapBytes& t) {
            t.Tag("v100");
            t.HeightMap(16, 16);
        });
        b.Chunk("TUSG", [](MapBytes& c) {
            c.U32(16777216);
            // The bytes must really be there, because a count beyond what the chunk holds is
            // refused as well.
            std::vector<uint8> zeros(16777216);
            c.Buffer().Write(zeros.data(), uint32(zeros.size()));
            c.U32(0);
        });
    });
    ASSERT_TRUE(Load(bytes)) << Log();
    EXPECT_EQ(World().ScriptTypeUsage.GetCount(), 16777216);
    EXPECT_FALSE(LogHas("No script type usage data found"));
}

TEST_F(MapLoadTest, UnknownAndOutdatedSectionsOnlyWarn)
{
    MapBytes bytes = MapBytes::Map([](MapBytes& b) {
        b.Chunk("TERR", [](MapBytes& t) {
            t.Tag("v100");
            t.HeightMap(16, 16);
            // An unknown sub-chunk is passed over by its size, so the chunks behind it must still
            // be read.
            t.Chunk("ZZ9a", [](MapBytes& c) { c.U32(5); });
            t.Chunk("BLCK", [](MapBytes& c) { c.U32(5); });
        });
        b.Chunk("ABCD", [](MapBytes& c) { c.U32(1); });
        // The tag begins with a line feed. In the number it is the low byte, 0A, and in the text
        // the log shows a question mark for it.
        b.Chunk("\nXAB", [](MapBytes& c) { c.U32(1); });
        b.Chunk("WIR4", [](MapBytes& c) { c.U32(1); });
        b.Chunk("KSYB", [](MapBytes& c) { c.U32(1); });
        // Its contents are skipped, but the section counts as present: the warning about a missing
        // search graph must not appear.
        b.Chunk("GRPH", [](MapBytes& c) { c.U32(1); });
        b.Chunk("ENTS", [](MapBytes& e) {
            e.Tag("v100");
            e.Chunk("UNDS", [](MapBytes& c) { c.U32(1); });
            e.Chunk("LOC2", [](MapBytes& c) { c.U32(1); });
            e.Chunk("QQQQ", [](MapBytes& c) { c.U32(1); });
        });
    });
    ASSERT_TRUE(Load(bytes)) << Log();
    for (const char* warning : {
             "Unsupported map chunk tag 0x44434241 (ABCD)",
             "Unsupported map chunk tag 0x4241580A (?XAB)", // no control byte reaches the log
             "Unsupported terrain sub chunk tag 0x61395A5A (ZZ9a)",
             "Unsupported entities sub chunk tag 0x51515151 (QQQQ)",
             "Wires: Old format, wires are lost!",
             "Old unit format, all units are lost!",
             "Map section \"GRPH\": unknown to this reader, skipped",
         })
        EXPECT_TRUE(LogHas(warning)) << warning;
    EXPECT_FALSE(LogHas("No Search Graph in map!"));
    // This old section is dropped without a word in the log.
    EXPECT_FALSE(LogHas("KSYB"));
}

TEST_F(MapLoadTest, OldTilesGetBorderAndOpenFlags)
{
    // 64 x 48: a 4 x 3 tile grid.
    MapBytes bytes = MapBytes::Map(Terrain([](MapBytes& t) {
        t.HeightMap(64, 48);
        t.Chunk("TMAP", [](MapBytes& c) {
            // The old format has two bytes per tile, the block and the variation, and no flags.
            // Those have to be made up by the loader.
            for (int i = 0; i < 12; ++i)
                c.Byte(uint8(i)).Byte(9);
        });
    }));
    ASSERT_TRUE(Load(bytes)) << Log();
    // In a grid of 4 x 3 the outer ring has 10 tiles and the inside 2, namely (1, 1) and (2, 1).
    // The two counts add up to 12, so no tile is left with other flags.
    int border = 0, open = 0;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 4; ++x)
        {
            const GTile& tile = World().Tiles(x, z);
            EXPECT_EQ(tile.BlockByte, z * 4 + x);
            EXPECT_EQ(tile.Variation, 9);
            border += tile.Flags == kTileBorder;
            open += tile.Flags == kTileOpen;
        }
    EXPECT_EQ(border, 10);
    EXPECT_EQ(open, 2);
    EXPECT_TRUE(World().Tiles(1, 1).Flags == kTileOpen && World().Tiles(2, 1).Flags == kTileOpen);
    EXPECT_TRUE(LogHas("The map has old tile formats! Please resave!"));
    // The terrain was told the tiles changed: its outline of the playable
    // parcels follows them; a game world does not draw the whole map.
    GTerrain* terrain = World().GetTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_FALSE(terrain->GetDrawWholeMap());
    EXPECT_GT(terrain->GetEdgeCorners().GetCount(), 0);
}

TEST_F(MapLoadTest, BlendPlanesFillTheLayersThereAre)
{
    MapBytes bytes = MapBytes::Map(Terrain([](MapBytes& t) {
        t.HeightMap(16, 16);
        t.Chunk("TLAY", [](MapBytes& c) {
            c.U32(3);
            c.Str("a").U32(0);
            c.Str("b").U32(2).Str("dropped"); // a concealing layer carries one more name
            c.Str("c").U32(8);
        });
        t.Chunk("BLND", [](MapBytes& c) {
            // Three layers bring two planes, since the base layer has no weights. The first plane
            // is constant and the second counts through the vertices, so swapped planes or a
            // shifted row would show.
            for (int plane = 0; plane < 2; ++plane)
                for (int v = 0; v < 17 * 17; ++v)
                    c.Byte(uint8(plane == 0 ? 200 : v % 256));
        });
    }));
    ASSERT_TRUE(Load(bytes)) << Log();
    EXPECT_EQ(World().TileLayers[1].Flags, 2);
    const GLayerWeights w = World().Blends(3, 2);
    // Weight index 0 belongs to layer 1, the first above the base. At (3, 2) the second plane
    // holds 2 * 17 + 3 = 37, the running number of that vertex.
    EXPECT_EQ(w.Weight[0], 200);
    EXPECT_EQ(w.Weight[1], (2 * 17 + 3) % 256);
    for (int k = 2; k < kWeightedLayers; ++k)
        EXPECT_EQ(w.Weight[k], 0) << k;
    // The loader marked every cell for both flag bits: layer 1 (flag 2,
    // weight 200 everywhere) conceals every cell.
    EXPECT_EQ(World().GroundFlags(5, 5) & 1, 1);
}

// Every vertex's record against its planes, the layers beyond them 0, on a
// map whose vertex count is not a whole number of the loader's blocks; the
// second terrain section keeps the size, so its fewer planes land on the
// grid the first one filled.
TEST_F(MapLoadTest, BlendPlanesFillEveryVertexAndClearTheFormerLayers)
{
    // 33 * 17 = 561 vertices, for a map of 32 x 16 cells.
    constexpr int kVertices = 33 * 17;
    // Each plane has its own step and offset, so planes cannot be mistaken for one another. For
    // plane 1 and vertex 100 this is (100 * 4 + 7) % 251 = 156, and the remainder fits a byte.
    auto weight = [](int plane, int v) { return uint8((v * (plane + 3) + 7 * plane) % 251); };
    auto section = [&](int planes) {
        return [&weight, planes](MapBytes& t) {
            t.HeightMap(32, 16);
            t.Chunk("TLAY", [planes](MapBytes& c) {
                // One layer more than planes, for the base layer that has no weights.
                c.U32(uint32(planes + 1));
                for (int layer = 0; layer <= planes; ++layer)
                    c.Str("layer").U32(0);
            });
            t.Chunk("BLND", [&weight, planes](MapBytes& c) {
                for (int plane = 0; plane < planes; ++plane)
                    for (int v = 0; v < kVertices; ++v)
                        c.Byte(weight(plane, v));
            });
        };
    };
    MapBytes bytes = MapBytes::Map([&](MapBytes& b) {
        // Five planes first, then two on the same grid: planes 2 to 4 hold weights from the first
        // section and must read 0 at the end.
        Terrain(section(5))(b);
        Terrain(section(2))(b);
    });
    ASSERT_TRUE(Load(bytes)) << Log();
    ASSERT_EQ(World().Blends.GetSize(), kVertices);
    // ASSERT stops at the first wrong vertex; otherwise one shifted plane would print hundreds of
    // failures.
    for (int v = 0; v < kVertices; ++v)
        for (int k = 0; k < kWeightedLayers; ++k)
            ASSERT_EQ(World().Blends.GetPlane(k)[v], k < 2 ? weight(k, v) : 0) << v << ", layer " << k;
}

TEST_F(MapLoadTest, ANewHeightMapSizeRecreatesTheTerrain)
{
    MapBytes bytes = MapBytes::Map(Terrain([](MapBytes& t) {
        // Two height chunks in one terrain section. The second has another size, so every grid
        // made for the first has to be replaced.
        t.HeightMap(16, 16, 1.0f);
        t.HeightMap(32, 16, 3.0f);
    }));
    ASSERT_TRUE(Load(bytes)) << Log();
    ASSERT_NE(World().GetTerrain(), nullptr);
    EXPECT_EQ(World().GetTerrain()->GetWidth(), 32);
    // Each grid has its own size for 32 cells: 33 height vertices, 65 ground points at twice the
    // density and 2 tiles of 16 cells.
    EXPECT_EQ(World().Heights.GetWidth(), 33);
    EXPECT_EQ(World().GroundHeights.GetWidth(), 65);
    EXPECT_EQ(World().GetTerrainHeight(20.0f, 5.0f), 3.0f);
    EXPECT_EQ(World().Tiles.GetWidth(), 2);
}

TEST_F(MapLoadTest, LoadingTwiceGivesTheSameWorld)
{
    MapBytes golden = Golden();
    ASSERT_TRUE(Load(golden));
    // Copied out of the world, because Renew takes the world away and its grid with it.
    const std::vector<float> heights(World().GroundHeights.GetData(),
                                     World().GroundHeights.GetData() + World().GroundHeights.GetSize());
    const int32 seed = World().GetRandomSeed();
    const int nodes = World().PathNodes.GetCount();
    Renew();
    ASSERT_TRUE(Load(golden));
    EXPECT_EQ(std::vector<float>(World().GroundHeights.GetData(),
                                 World().GroundHeights.GetData() + World().GroundHeights.GetSize()),
              heights);
    // The seed has to repeat too; otherwise two loads of one map could go on differently.
    EXPECT_EQ(World().GetRandomSeed(), seed);
    EXPECT_EQ(World().PathNodes.GetCount(), nodes);
}

namespace
{
// A map of one terrain: flat heights, colours all `colour` unless 0, and
// `planes` weighted layers of weight `weight` everywhere.
MapBytes FlatMap(uint32 side, float height, uint32 colour = 0, int planes = 0, uint8 weight = 0)
{
    // Everything is captured by value, as Terrain keeps the body and runs it only while Map builds
    // the file.
    return MapBytes::Map(Terrain([side, height, colour, planes, weight](MapBytes& t) {
        const uint32 vertices = (side + 1) * (side + 1);
        t.HeightMap(side, side, height);
        // Colour 0 leaves the chunk out altogether. The map then has no colours, which is not the
        // same as storing zeros.
        if (colour != 0)
            t.Chunk("DIFF", [vertices, colour](MapBytes& c) {
                for (uint32 v = 0; v < vertices; ++v)
                    c.U32(colour);
            });
        // Without planes the layers are left out too, so the terrain ends after its heights and
        // colours.
        if (planes == 0)
            return;
        t.Chunk("TLAY", [planes](MapBytes& c) {
            c.U32(uint32(planes + 1));
            for (int layer = 0; layer <= planes; ++layer)
                c.Str("layer").U32(0);
        });
        t.Chunk("BLND", [vertices, planes, weight](MapBytes& c) {
            // The planes lie one after another in the chunk. As all weights are equal, a single
            // loop over vertices times planes writes them.
            for (uint32 v = 0; v < vertices * uint32(planes); ++v)
                c.Byte(weight);
        });
    }));
}

// How many weights of the planes from `first` on differ from value.
int CountWeightsOtherThan(const GLayerWeightGrid& blends, int first, uint8 value)
{
    // Counting in place of one check per cell keeps large grids quick and gives a single failure.
    // An empty grid also yields 0, so the tests check a grid's width where its presence matters.
    int wrong = 0;
    for (int k = first; k < kWeightedLayers; ++k)
        for (int i = 0; i < blends.GetSize(); ++i)
            wrong += blends.GetPlane(k)[i] != value ? 1 : 0;
    return wrong;
}

// How many cells of the grid differ from value.
template <typename T> int CountOtherThan(const GField<T>& grid, T value)
{
    // T is deduced from both the grid and the value, so a caller must pass a literal of the exact
    // cell type, such as 5.0f or 0u.
    int wrong = 0;
    for (int i = 0; i < grid.GetSize(); ++i)
        wrong += grid.GetData()[i] != value ? 1 : 0;
    return wrong;
}
} // namespace

// The heights, the ground grid and the colours a load makes may hold what
// freed memory held until the load writes them. A load that fails after the
// heights, the ground grid not made yet, leaves zeros there as a fresh grid
// has; the world then loads maps of the same size and of another size as a
// fresh one does.
TEST_F(MapLoadTest, ALoadFailingAfterTheHeightsLeavesNoStaleGround)
{
    // Large enough for the ground grid to be a block kept for reuse.
    constexpr uint32 kSide = 256;
    const struct
    {
        const char* Name;
        // Adds what follows the good heights and makes the load fail at that point.
        std::function<void(MapBytes&)> After;
    } cuts[] = {
        // The file ends inside the next chunk's header.
        {"cut after the heights", [](MapBytes& t) { t.Tag("DIFF"); }},
        {"colours shorter than the grid", [](MapBytes& t) { t.Chunk("DIFF", [](MapBytes& c) { c.U32(0); }); }},
    };
    for (const auto& cut : cuts)
    {
        SCOPED_TRACE(cut.Name);
        // Memory freed with the ground at 5 everywhere, colours and weights.
        Renew();
        // Fills the grids with values that are easy to recognise if they turn up again: ground 5,
        // a colour and three planes of weight 99.
        MapBytes before = FlatMap(kSide, 5.0f, 0xFF336699u, 3, 99);
        ASSERT_TRUE(Load(before)) << Log();
        ASSERT_EQ(CountOtherThan(World().GroundHeights, 5.0f), 0);
        ASSERT_EQ(CountOtherThan(World().Colours, 0xFF336699u), 0);
        ASSERT_EQ(CountWeightsOtherThan(World().Blends, 3, 0), 0);
        // Frees that world, so the blocks with the old values can be handed out to the grids of
        // the next one.
        Renew();
        MapBytes failing = MapBytes::Map(Terrain([&cut](MapBytes& t) {
            t.HeightMap(kSide, kSide, 3.0f);
            cut.After(t);
        }));
        ASSERT_FALSE(Load(failing));
        // The heights were read in full before the failure, so they hold the refused map's 3 and
        // not zeros.
        EXPECT_EQ(CountOtherThan(World().Heights, 3.0f), 0);
        ASSERT_EQ(World().GroundHeights.GetWidth(), int(2 * kSide + 1));
        // Neither 5 from the freed world nor 3 from the new heights: the ground is built from the
        // heights only later in a load, and this one ended before that.
        EXPECT_EQ(CountOtherThan(World().GroundHeights, 0.0f), 0) << "stale ground cells";
        EXPECT_EQ(CountOtherThan(World().Colours, 0u), 0) << "stale colours";
        EXPECT_EQ(CountWeightsOtherThan(World().Blends, 0, 0), 0) << "stale weights";
        EXPECT_EQ(World().GetGroundHeight(100.0f, 100.0f), 0.0f);
        // No Renew in this loop. The world that refused a map must itself take a map of the same
        // size and then one of half the size.
        for (uint32 side : {kSide, kSide / 2})
        {
            SCOPED_TRACE(side);
            MapBytes next = FlatMap(side, 2.0f);
            ASSERT_TRUE(Load(next)) << Log();
            EXPECT_EQ(World().GroundHeights.GetWidth(), int(2 * side + 1));
            EXPECT_EQ(CountOtherThan(World().Heights, 2.0f), 0);
            EXPECT_EQ(CountOtherThan(World().GroundHeights, 2.0f), 0);
        }
    }
}

// Maps with and without colours and weighted layers, each after a world
// freed with others in the blocks they are read into: a map without colours
// or weights has none at all, one with them has its own, and the layers it
// does not weigh weigh 0.
TEST_F(MapLoadTest, ColoursAndWeightsAreTheMapsOwnOrNone)
{
    constexpr uint32 kSide = 256;
    const struct
    {
        uint32 Colour;
        int Planes;
        // The order matters: a map with colours and six planes comes just before one with neither,
        // and later maps have fewer planes than some before them, so leftovers have somewhere to
        // show.
        uint8 Weight;
    } maps[] = {{0xFF336699u, 6, 77}, {0u, 0, 0}, {0xFF102030u, 2, 201}, {0u, 5, 13}, {0u, 1, 250}};
    for (const auto& m : maps)
    {
        SCOPED_TRACE(testing::Message() << m.Colour << ", " << m.Planes << " planes");
        Renew();
        MapBytes bytes = FlatMap(kSide, 2.0f, m.Colour, m.Planes, m.Weight);
        ASSERT_TRUE(Load(bytes)) << Log();
        ASSERT_EQ(World().Colours.GetWidth(), int(kSide + 1));
        // For a map without the colour chunk the expected value is 0, the same number that told
        // FlatMap to leave the chunk out.
        EXPECT_EQ(CountOtherThan(World().Colours, m.Colour), 0);
        EXPECT_EQ(CountOtherThan(World().Heights, 2.0f), 0);
        ASSERT_EQ(World().Blends.GetWidth(), int(kSide + 1));
        // The map's own planes are sampled at one vertex. The planes beyond them are counted over
        // the whole grid below, as old weights could lie anywhere there.
        for (int k = 0; k < m.Planes; ++k)
            EXPECT_EQ(World().Blends.At(100, 50, k), m.Weight) << k;
        EXPECT_EQ(CountWeightsOtherThan(World().Blends, m.Planes, 0), 0);
    }
}

namespace
{
int g_Answer = 0;
int g_Asked = 0;
// Offers a replacement whatever the answer is. The replacement may show up only for answer 102, so
// a caller that takes it regardless is caught.
int32 Answer(int32, const char*, GBaseString<char>* replacement, int32)
{
    ++g_Asked;
    *replacement = "replacement";
    return g_Answer;
}
} // namespace

TEST_F(MapLoadTest, MissingAssetAnswers)
{
    const struct
    {
        int32 Answer;
        const char* First;
        // The second question spells the name "TREE". Getting "tree" back means the remembered
        // answer was found regardless of case, while "TREE" means the name was simply passed
        // through.
        const char* Again; // a second question about the same name
        int Asked;
    } cases[] = {
        {100, "tree", "tree", 1},          // remembered as itself
        {101, "", "", 1},                  // dropped, and every later one too
        {102, "replacement", "replacement", 1},
        {103, "tree", "TREE", 1},          // no further questions at all
        {42, "tree", "TREE", 2},           // nothing remembered
    };
    for (const auto& c : cases)
    {
        // Forgets the answers of the previous case, without which the same name would not be asked
        // about again.
        World().ResetMissingAssets();
        World().MissingAssetCallback = Answer;
        g_Answer = c.Answer;
        g_Asked = 0;
        EXPECT_STREQ(World().QueryMissingAsset(2, "Doodad", "tree", 0).CStr(), c.First) << c.Answer;
        EXPECT_STREQ(World().QueryMissingAsset(2, "Doodad", "TREE", 0).CStr(), c.Again) << c.Answer;
        EXPECT_EQ(g_Asked, c.Asked) << c.Answer;
    }
    // 103 also keeps other names from being asked until the next section.
    World().ResetMissingAssets();
    g_Answer = 103;
    g_Asked = 0;
    World().QueryMissingAsset(2, "Doodad", "tree", 0);
    // Another name than the one asked about, so it comes back unchanged because questions are
    // switched off and not because it was remembered.
    EXPECT_STREQ(World().QueryMissingAsset(2, "Doodad", "rock", 0).CStr(), "rock");
    EXPECT_EQ(g_Asked, 1);
    World().ResetMissingAssets();
    g_Answer = 105;
    // Answer 105 gives up: it is passed on as an exception and no name comes back.
    EXPECT_THROW(World().QueryMissingAsset(2, "Doodad", "rock", 0), GError);
    // With no callback there is nobody to ask, and the name is returned as it is.
    World().MissingAssetCallback = nullptr;
    EXPECT_STREQ(World().QueryMissingAsset(2, "Doodad", "rock", 0).CStr(), "rock");
}

namespace
{
std::vector<GLoadProgress> g_Reports;
void Record(const GLoadProgress* progress, void*)
{
    // Stores a copy, so the reports can be compared after the calls that made them have returned.
    g_Reports.push_back(*progress);
}
int g_Ticks = 0;
void Tick()
{
    ++g_Ticks;
}
} // namespace

TEST_F(MapLoadTest, ProgressAndTickAreThrottledToHalfSeconds)
{
    FakeTimer timer;
    timer.Counter.AdvanceMs(1000); // the process has run a while
    g_Reports.clear();
    World().LoadProgress = Record;
    World().LoadTick = Tick;
    World().ProgressStep = 0;
    // Times far in the past make the first report and the first tick due at once.
    World().LastProgressTime = World().LastTickTime = -10000;
    World().ReportLoadProgress(3, 10, false); // the first goes through
    World().ReportLoadProgress(3, 10, false);
    World().ReportLoadProgress(3, 10, false);
    ASSERT_EQ(g_Reports.size(), 1u);
    // The count starts at 0 for a new step, and each ordinary call adds one even when it is held
    // back. Three such calls make 3, which the immediate report shows without adding to it.
    World().ReportLoadProgress(3, 10, true); // immediate: always, not counted
    ASSERT_EQ(g_Reports.size(), 2u);
    EXPECT_EQ(g_Reports[1].Counter, 3);
    // Longer than the half second between reports, so the next ordinary call goes through. It is
    // the fourth one, hence the counter of 4.
    timer.Counter.AdvanceMs(600);
    World().ReportLoadProgress(3, 10, false);
    ASSERT_EQ(g_Reports.size(), 3u);
    EXPECT_EQ(g_Reports[2].Counter, 4);
    World().ReportLoadProgress(4, 7, true); // a new step starts its count again
    EXPECT_EQ(g_Reports.back().Step, 4);
    EXPECT_EQ(g_Reports.back().Counter, 0);

    g_Ticks = 0;
    // Ticks keep a time of their own: the reports sent just before do not hold back the first
    // tick, only the second.
    World().TickLoadCallback();
    World().TickLoadCallback();
    EXPECT_EQ(g_Ticks, 1);
    timer.Counter.AdvanceMs(600);
    World().TickLoadCallback();
    EXPECT_EQ(g_Ticks, 2);
    // The world outlives this test's body, so the callbacks are taken off before the fake timer is
    // gone.
    World().LoadProgress = nullptr;
    World().LoadTick = nullptr;
}

TEST_F(MapLoadTest, PreviewReadsOnlyThePicture)
{
    MapBytes bytes = MapBytes::Map([](MapBytes& b) {
        b.Chunk("TERR", [](MapBytes& t) { t.Tag("v999"); }); // never read
        b.Chunk("MINI", [](MapBytes& c) {
            // A picture 2 wide and 1 high, its format, then its two pixels of 32 bits each.
            c.U32(2).U32(1).U32(PF_A8R8G8B8).U32(0xFF112233).U32(0xFF445566);
        });
    });
    GImage image;
    ASSERT_TRUE(LoadMapPreview(&bytes.Buffer(), &image));
    EXPECT_EQ(image.Width, 2);
    EXPECT_EQ(reinterpret_cast<const uint32*>(image.Data)[1], 0xFF445566u);

    // A picture whose pixels run past its chunk is refused.
    MapBytes damaged = MapBytes::Map([](MapBytes& b) {
        // Two pixels need 8 bytes and only 4 are left in this chunk.
        b.Chunk("MINI", [](MapBytes& c) { c.U32(2).U32(1).U32(PF_A8R8G8B8).U32(0xFF112233); });
        // These bytes come after the picture and would fill the gap if it were read past its
        // chunk. The refusal must therefore come from the chunk's own size and not from the end of
        // the buffer.
        b.Chunk("PAD ", [](MapBytes& c) { c.U32(0).U32(0); });
    });
    GImage refused;
    EXPECT_FALSE(LoadMapPreview(&damaged.Buffer(), &refused));
    MapBytes version;
    version.Signature().Chunk("MAPF", [](MapBytes& c) { c.Tag("v200"); });
    // Writing left the position at the end of the buffer, and the preview has to read from the
    // first byte.
    version.Buffer().Rewind();
    EXPECT_FALSE(LoadMapPreview(&version.Buffer(), &refused));
    EXPECT_TRUE(LogHas("Error loading status stream: Unsupported map file version"));
}

TEST_F(MapLoadTest, GroundFlagsRefreshTheUnionOfMarkedRectangles)
{
    GWorld& world = World();
    // Makes the grids directly, without a load, so that nothing but the two marks below is
    // pending. A map of 16 x 16 cells has 32 x 32 ground flags.
    world.CreateGrids(16, 16);
    GTileLayer& base = world.TileLayers[world.TileLayers.AddEmpty()];
    base.MaterialName = "base";
    GTileLayer& rock = world.TileLayers[world.TileLayers.AddEmpty()];
    // Flag 2 marks the concealing layer. Its weights are plane 0, which is set to full strength at
    // every vertex below.
    rock.Flags = 2;
    for (int i = 0; i < world.Blends.GetSize(); ++i)
        world.Blends.GetPlane(0)[i] = 255;
    world.MarkGroundFlagsDirty(0, 0, 2, 2, 1);
    // The second rectangle asks for another bit and does not touch the first. The two are merged
    // into one area with both bits, so cells between them are refreshed as well.
    world.MarkGroundFlagsDirty(10, 10, 12, 12, 4);
    world.RefreshGroundFlags();
    // Bit 1 over the whole union (0, 0)-(12, 12), nothing outside it.
    EXPECT_EQ(world.GroundFlags(0, 0), 1);
    // This cell lies in neither rectangle, only in their union. The value is exactly 1, as no
    // layer here gives cause for the other bit that was asked for.
    EXPECT_EQ(world.GroundFlags(6, 7), 1);
    EXPECT_EQ(world.GroundFlags(11, 11), 1);
    // The far edge is not included: column 11 is refreshed and column 12 is not.
    EXPECT_EQ(world.GroundFlags(12, 3), 0);
    EXPECT_EQ(world.GroundFlags(31, 31), 0);
    // Nothing pending: a second refresh changes nothing.
    world.GroundFlags(6, 7) = 0;
    world.RefreshGroundFlags();
    // The cell was cleared by hand, and a second pass over it would have put the 1 back.
    EXPECT_EQ(world.GroundFlags(6, 7), 0);
}

// The loaded ground flags against the flags computed afresh from the blend
// weights the load left, for sections in orders that replace, resize or
// outgrow the blend planes read before; a map loaded after a refused one
// keeps no weight of it.
TEST_F(MapLoadTest, LoadedGroundFlagsAreTheFlagsOfTheBlendRecords)
{
    // A weight pattern near the dominance limit, different per plane and
    // per seed, so a plane read in place of another changes cells.
    auto blend = [](int planes, int vertices, int seed) {
        // Captured by value, since the returned step is stored in a table and runs long after
        // these arguments are gone.
        return [=](MapBytes& t) {
            t.Chunk("BLND", [=](MapBytes& c) {
                // Weights run from 100 to 189. For plane 0, seed 2 and vertex 1 the value is 100 +
                // (7 + 26) % 90 = 133.
                for (int plane = 0; plane < planes; ++plane)
                    for (int v = 0; v < vertices; ++v)
                        c.Byte(uint8(100 + (v * (7 + plane) + 13 * seed + 29 * plane) % 90));
            });
        };
    };
    auto layers = [](std::vector<uint32> flags) {
        return [=](MapBytes& t) {
            t.Chunk("TLAY", [&](MapBytes& c) {
                c.U32(uint32(flags.size()));
                for (uint32 flag : flags)
                {
                    c.Str("layer").U32(flag);
                    // A test of the bit, not of the whole value, so a layer with flags 10, which
                    // is 8 and 2, also gets the additional name. Without it the following layers
                    // would be misread.
                    if (flag & 2)
                        c.Str("dropped");
                }
            });
        };
    };
    auto heights = [](uint32 w, uint32 h) { return [=](MapBytes& t) { t.HeightMap(w, h); }; };
    using GStep = std::function<void(MapBytes&)>;
    constexpr int kSmall = 17 * 17, kWide = 33 * 17;
    const struct
    {
        const char* Name;
        // The outer list gives the terrain sections of the file and each inner list the chunks of
        // one section in their order, which is what tells the cases apart.
        std::vector<std::vector<GStep>> Sections;
    } cases[] = {
        {"one blend section", {{heights(16, 16), layers({0, 2, 8}), blend(2, kSmall, 1)}}},
        {"the layers named after the blend",
         {{heights(16, 16), layers({0, 0}), blend(1, kSmall, 1), layers({0, 8, 2, 10})}}},
        {"a second blend section with fewer planes",
         {{heights(16, 16), layers({0, 2, 8, 10}), blend(3, kSmall, 1)},
          {heights(16, 16), layers({0, 10}), blend(1, kSmall, 2)}}},
        {"a second blend section with other weights",
         {{heights(16, 16), layers({0, 2, 8}), blend(2, kSmall, 1)}, {layers({0, 2, 8}), blend(2, kSmall, 3)}}},
        {"a new map size after the blend",
         {{heights(16, 16), layers({0, 2, 8}), blend(2, kSmall, 1), heights(32, 16)}}},
        {"a new map size, then its own blend",
         {{heights(16, 16), layers({0, 2, 8}), blend(2, kSmall, 1)},
          {heights(32, 16), layers({0, 8, 2}), blend(2, kWide, 4)}}},
        {"the same map size again after the blend",
         {{heights(16, 16), layers({0, 2, 8}), blend(2, kSmall, 1)}, {heights(16, 16)}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Renew();
        MapBytes bytes = MapBytes::Map([&](MapBytes& b) {
            for (const std::vector<GStep>& section : c.Sections)
                Terrain([&](MapBytes& t) {
                    for (const GStep& step : section)
                        step(t);
                })(b);
        });
        ASSERT_TRUE(Load(bytes)) << Log();
        GWorld& world = World();
        const GField<uint8>& loaded = world.GroundFlags;
        GField<uint8> expected;
        expected.Resize(loaded.GetWidth(), loaded.GetHeight(), 0, 0, true, 0);
        // The expected grid starts as a copy of the loaded flags and has only bits 1 and 4
        // computed anew. Other bits thus compare equal, and a difference can only come from those
        // two.
        for (int i = 0; i < loaded.GetSize(); ++i)
            expected.GetData()[i] = loaded.GetData()[i];
        // The entries of layers the map does not have stay 0.
        int layerFlags[kTileLayers] = {};
        for (int i = 0; i < world.TileLayers.GetCount(); ++i)
            layerFlags[i] = world.TileLayers[i].Flags;
        // Asks for bits 1 and 4, together 5, over the whole grid, while a load may reach the same
        // result by smaller steps.
        GHeights::GGroundFlagRefresh refresh{true, 5, 0, 0, expected.GetWidth(), expected.GetHeight()};
        GHeights::RefreshGroundFlags(refresh, expected, world.Blends, layerFlags, world.TileLayers.GetCount());
        int set = 0;
        for (int z = 0; z < loaded.GetHeight(); ++z)
            for (int x = 0; x < loaded.GetWidth(); ++x)
            {
                ASSERT_EQ(loaded(x, z), expected(x, z)) << x << ", " << z;
                // Adds up the flags found, so that a comparison of two grids without any flags
                // cannot pass unnoticed.
                set += loaded(x, z) & 5;
            }
        // Some cells are flagged (a resized grid keeps its weights in place).
        EXPECT_GT(set, 0);
    }

    // A load refused after its blend section, then a map of another size
    // with fewer layers on the same world: the grids resized keep the
    // refused map's weights in place until the new map's planes replace them,
    // and its layers beyond them weigh 0 everywhere.
    Renew();
    MapBytes broken = MapBytes::Map(Terrain([&](MapBytes& t) {
        t.HeightMap(16, 16);
        layers({0, 2, 8, 10})(t);
        blend(3, kSmall, 1)(t);
        // The chunk has 4 bytes where the one tile of a 16 x 16 map needs 8, so the load fails
        // after the three planes have been read.
        t.Chunk("TMA2", [](MapBytes& c) { c.U32(0); });
    }));
    // No Renew after this: the next map goes into the same world, with the refused map's weights
    // still in it.
    ASSERT_FALSE(Load(broken));
    MapBytes next = MapBytes::Map(Terrain([&](MapBytes& t) {
        heights(32, 16)(t);
        layers({0, 2})(t);
        blend(1, kWide, 2)(t);
    }));
    ASSERT_TRUE(Load(next)) << Log();
    const GLayerWeightGrid& weights = World().Blends;
    ASSERT_EQ(weights.GetSize(), kWide);
    for (int v = 0; v < kWide; ++v)
    {
        // The pattern for plane 0 and seed 2, written out again. The refused map used seed 1, so
        // weights left from it would differ.
        ASSERT_EQ(weights.GetPlane(0)[v], uint8(100 + (v * 7 + 13 * 2) % 90)) << v;
        // Planes 1 and 2 had weights in the refused map and have none in this one, so they must
        // have been cleared.
        for (int k = 1; k < kWeightedLayers; ++k)
            ASSERT_EQ(weights.GetPlane(k)[v], 0) << v << ", layer " << k;
    }
}
