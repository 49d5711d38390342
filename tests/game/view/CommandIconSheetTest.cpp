// The command panel's icons and the info panel's formation buttons as the
// build's sheet maker draws them: each command's plate carries a white
// picture of its own (its hover and pressed plates the same picture), so
// the grid reads without its tooltips.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/resources/Font.h"
#include "support/TempDir.h"
#include "tools/fontsheet/SkinSheets.h"

namespace
{
constexpr uint32 kIconWhite = 0xFFFFFFFFu;

// One sheet written by the maker: its glyph places by number and its
// pixels.
struct GIconSheet
{
    GFontInfo Info;
    GImage Image;

    const GGlyphInfo* Find(int glyph) const
    {
        for (const GGlyphInfo& place : Info.Glyphs)
            if (place.ResID == glyph)
                return &place;
        return nullptr;
    }
    // The pixel at (x, y) of the glyph.
    uint32 At(const GGlyphInfo& place, int x, int y) const
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, Image.Data + (size_t(place.Y + y) * Image.Width + size_t(place.X + x)) * 4, 4);
        return pixel;
    }
    // Which pixels of the glyph are the white picture, row by row.
    std::vector<bool> Picture(const GGlyphInfo& place) const
    {
        std::vector<bool> mask;
        for (int y = 0; y < place.Height; ++y)
            for (int x = 0; x < place.Width; ++x)
                mask.push_back(At(place, x, y) == kIconWhite);
        return mask;
    }
};

class CommandIconSheetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
        std::string failure;
        ASSERT_TRUE(GenerateGameSkinSheets(Dir.Path() + "/", &failure)) << failure;
        Load("commandpanel", Command);
        Load("infopanel", Info);
    }
    void Load(const char* name, GIconSheet& sheet)
    {
        const std::string base = std::string("menu/panel/") + name;
        ASSERT_TRUE(GRTTI::LoadVariablesAsText((base + ".gui").c_str(), GRTTIOf<GFontInfo>(), &sheet.Info, nullptr));
        ASSERT_TRUE(sheet.Image.LoadTGA((Dir / (base + ".tga")).c_str(), "CommandIconSheetTest"));
    }

    TempDir Dir;
    GIconSheet Command;
    GIconSheet Info;
};

// The command grid's icons by their normal glyph (the grid's table), with
// the picture each must carry.
struct GCommandIconCase
{
    int Glyph;
    GIconSymbol Symbol;
};
const GCommandIconCase kCommandIconCases[] = {
    {8, GIconSymbol::Stop},
    {11, GIconSymbol::Attack},
    {17, GIconSymbol::UnloadAll},
    {20, GIconSymbol::UnloadPassengers},
    {23, GIconSymbol::StandUp},
    {26, GIconSymbol::DropProne},
    {29, GIconSymbol::FreeFire},
    {32, GIconSymbol::HoldFire},
    {35, GIconSymbol::FreeMove},
    {38, GIconSymbol::HoldMove},
    {41, GIconSymbol::TakeOff},
    {44, GIconSymbol::Land},
    {47, GIconSymbol::Mobile},
    {50, GIconSymbol::DigIn},
    {65, GIconSymbol::ShowGunners},
    {68, GIconSymbol::HideGunners},
    {71, GIconSymbol::AttackGround},
    {74, GIconSymbol::TreatInjuries},
    {77, GIconSymbol::Supply},
    {80, GIconSymbol::Reinforcements},
    {83, GIconSymbol::DropGear},
    {86, GIconSymbol::AntiTankMissile},
    {89, GIconSymbol::AntiAircraftMissile},
    {92, GIconSymbol::HandGrenade},
    {95, GIconSymbol::GrenadeLauncher},
    {98, GIconSymbol::Explosive},
    {101, GIconSymbol::Thermite},
    {104, GIconSymbol::Smoke},
    {107, GIconSymbol::Molotov},
    {110, GIconSymbol::TankMine},
    {128, GIconSymbol::Detonate},
    {205, GIconSymbol::Mobile},
    {208, GIconSymbol::FirePosition},
};
} // namespace

// Every command icon carries its picture on all three plates, drawn inside
// the plate's frame with the plate's colour round it.
TEST_F(CommandIconSheetTest, EveryCommandPlateCarriesItsPictureInAllThreeStates)
{
    for (const GCommandIconCase& c : kCommandIconCases)
    {
        EXPECT_EQ(GetCommandIconSymbol(c.Glyph), c.Symbol) << c.Glyph;
        const GGlyphInfo* normal = Command.Find(c.Glyph);
        ASSERT_NE(normal, nullptr) << c.Glyph;
        ASSERT_EQ(normal->Width, 44);
        const std::vector<bool> picture = Command.Picture(*normal);
        int white = 0, onFrame = 0;
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 44; ++x)
                if (picture[size_t(y * 44 + x)])
                {
                    ++white;
                    onFrame += x == 0 || y == 0 || x == 43 || y == 43 ? 1 : 0;
                }
        // Big enough to read, small enough to leave the plate showing.
        EXPECT_GT(white, 60) << c.Glyph;
        EXPECT_LT(white, 44 * 44 / 2) << c.Glyph;
        EXPECT_EQ(onFrame, 0) << c.Glyph;
        for (int state = 1; state <= 2; ++state)
        {
            const GGlyphInfo* other = Command.Find(c.Glyph + state);
            ASSERT_NE(other, nullptr) << c.Glyph + state;
            EXPECT_EQ(Command.Picture(*other), picture) << c.Glyph + state;
        }
    }
}

// No two commands look alike (the two "mobile" buttons of a towed gun and
// a supply truck are the same order and share their picture), and the
// plain plates of the move arrows and the tick carry no extra picture.
TEST_F(CommandIconSheetTest, DifferentCommandsHaveDifferentPictures)
{
    std::map<std::vector<bool>, int> seen;
    for (const GCommandIconCase& c : kCommandIconCases)
    {
        const std::vector<bool> picture = Command.Picture(*Command.Find(c.Glyph));
        const auto [where, added] = seen.emplace(picture, c.Glyph);
        if (!added)
        {
            EXPECT_EQ(GetCommandIconSymbol(where->second), c.Symbol)
                << "glyphs " << where->second << " and " << c.Glyph << " look alike";
        }
    }
    EXPECT_EQ(seen.size(), std::size(kCommandIconCases) - 1);
    for (int glyph : {5, 14, 202})
        EXPECT_EQ(GetCommandIconSymbol(glyph), GIconSymbol::None) << glyph;
}

// Key pixels: the stop square fills the middle; the crosshair leaves its
// centre open and its ring white; the medical cross is white in the middle
// and clear in the corners; the plate's own colour shows between.
TEST_F(CommandIconSheetTest, KeyPixelsOfStopAttackAndTreatInjuries)
{
    struct KeyPixel
    {
        int Glyph, X, Y;
        bool White;
    };
    const KeyPixel pixels[] = {
        {8, 22, 22, true},  {8, 13, 13, true},  {8, 31, 31, true},  {8, 36, 22, false}, {8, 6, 6, false},
        {11, 22, 22, false}, {11, 30, 30, true}, {11, 33, 22, true}, {11, 14, 14, true}, {11, 6, 6, false},
        {74, 22, 22, true}, {74, 22, 12, true}, {74, 32, 22, true}, {74, 10, 10, false}, {74, 34, 34, false},
    };
    for (const KeyPixel& k : pixels)
    {
        const GGlyphInfo& place = *Command.Find(k.Glyph);
        const uint32 pixel = Command.At(place, k.X, k.Y);
        EXPECT_EQ(pixel == kIconWhite, k.White) << k.Glyph << " at " << k.X << "," << k.Y << ": " << std::hex
                                                << pixel;
        if (!k.White)
        {
            EXPECT_EQ(pixel >> 24, 0xFFu) << "the plate is opaque";
        }
    }
}

// The formation buttons (line, block, free; each normal, hover, pressed)
// show their soldiers' places as dots: three in a row, four in a square,
// three scattered.
TEST_F(CommandIconSheetTest, FormationButtonsShowTheirShape)
{
    struct FormationCase
    {
        int Glyph;
        std::vector<std::pair<int, int>> Dots;
        std::vector<std::pair<int, int>> Clear;
    };
    const FormationCase cases[] = {
        {4, {{6, 13}, {13, 13}, {20, 13}}, {{13, 6}, {13, 20}, {9, 9}}},
        {7, {{9, 9}, {17, 9}, {9, 17}, {17, 17}}, {{13, 13}, {6, 13}, {20, 13}}},
        {10, {{6, 8}, {19, 11}, {11, 19}}, {{13, 13}, {20, 20}, {6, 19}}},
    };
    for (const FormationCase& c : cases)
        for (int state = 0; state < 3; ++state)
        {
            const GGlyphInfo* place = Info.Find(c.Glyph + state);
            ASSERT_NE(place, nullptr) << c.Glyph + state;
            for (const auto& [x, y] : c.Dots)
                EXPECT_EQ(Info.At(*place, x, y), kIconWhite) << c.Glyph + state << " at " << x << "," << y;
            for (const auto& [x, y] : c.Clear)
                EXPECT_NE(Info.At(*place, x, y), kIconWhite) << c.Glyph + state << " at " << x << "," << y;
        }
}
