// The unit icon sheets the build paints with the unit models (uniticons):
// which model each glyph's cells show, and the painted cells of the
// build's own sheets: a tank's picture is not a soldier's, no unit's cell
// is empty or one colour, and cells no unit names stay plain; on the info
// sheet only the equipment's gear icons are painted.

#include <algorithm>
#include <utility>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Font.h"
#include "game/units/UnitTestSupport.h"
#include "game/view/hud/GameSkin.h"
#include "tools/fontsheet/SkinSheets.h"
#include "tools/uniticons/UnitIconSheets.h"

namespace
{
using GUnitIconSheets::GIconModel;

uint32 Rgb(const GImage& image, int x, int y)
{
    uint32 pixel = 0;
    std::memcpy(&pixel, image.Data + size_t(y) * size_t(image.Pitch) + size_t(x) * 4, 4);
    return pixel & 0xFFFFFFu;
}

// A cell's pixels inside its frame: which the model covers (unlike the
// fill just inside the frame) and how many colours they have.
struct GCellCoverage
{
    std::vector<bool> Covered;
    int CoveredCount = 0;
    size_t Colours = 0;
};

GCellCoverage Coverage(const GImage& sheet, const GIconGrid& grid, int glyph)
{
    GCellCoverage coverage;
    int32 ox = 0, oy = 0;
    if (!grid.GlyphOrigin(glyph, ox, oy))
        return coverage;
    const uint32 fill = Rgb(sheet, ox + 1, oy + 1);
    std::set<uint32> colours;
    for (int y = 1; y < grid.CellHeight - 1; ++y)
        for (int x = 1; x < grid.CellWidth - 1; ++x)
        {
            const uint32 pixel = Rgb(sheet, ox + x, oy + y);
            const bool covered = pixel != fill;
            coverage.Covered.push_back(covered);
            coverage.CoveredCount += covered ? 1 : 0;
            if (covered)
                colours.insert(pixel);
        }
    coverage.Colours = colours.size();
    return coverage;
}

class UnitIconSheetTest : public UnitFilesTest
{
protected:
    std::vector<GIconModel> Collect(bool expectMade, std::string* failure = nullptr)
    {
        auto registry = Build();
        std::vector<GIconModel> models;
        std::string text;
        EXPECT_EQ(GUnitIconSheets::CollectIconModels(*registry, models, &text), expectMade) << text;
        if (failure != nullptr)
            *failure = text;
        return models;
    }
};

std::string Vehicle(const char* model, int glyph)
{
    return std::string("modelfilename ModelName = \"") + model +
           "\";\nint UnitIcon = " + std::to_string(glyph) + ";";
}
} // namespace

TEST_F(UnitIconSheetTest, EachGlyphShowsOneModelAndTwoModelsOnAGlyphAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // class, members
        bool made;
        std::vector<std::pair<int, std::string>> glyphs; // glyph, model
    } cases[] = {
        {"glyphs in order, units without a model or a glyph left out",
         {{"GPVehicleUnit", Vehicle("models/b.4dp", 7)},
          {"GPVehicleUnit", Vehicle("models/a.4dp", 2)},
          {"GPVehicleUnit", "int UnitIcon = 4;"},
          {"GPVehicleUnit", "modelfilename ModelName = \"models/c.4dp\";"}},
         true,
         {{2, "models/a.4dp"}, {7, "models/b.4dp"}}},
        {"one model on a glyph twice, in either case",
         {{"GPVehicleUnit", Vehicle("models/a.4dp", 2)}, {"GPVehicleUnit", Vehicle("models/A.4dp", 2)}},
         true,
         {{2, "models/a.4dp"}}},
        {"two models on one glyph",
         {{"GPVehicleUnit", Vehicle("models/a.4dp", 2)}, {"GPVehicleUnit", Vehicle("models/b.4dp", 2)}},
         false,
         {}},
        // The registry puts infantry after the vehicles: glyph 3 becomes 23.
        {"an infantry glyph meeting a vehicle's after the offset",
         {{"GPInfantryUnit", Vehicle("models/man.4dp", 3)}, {"GPVehicleUnit", Vehicle("models/a.4dp", 23)}},
         false,
         {}},
        {"an infantry glyph beside the same vehicle glyph",
         {{"GPInfantryUnit", Vehicle("models/man.4dp", 3)}, {"GPVehicleUnit", Vehicle("models/a.4dp", 3)}},
         true,
         {{3, "models/a.4dp"}, {23, "models/man.4dp"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Dir / "units");
        for (size_t i = 0; i < c.files.size(); ++i)
            Write("units/u" + std::to_string(i) + ".unit", Unit(c.files[i].first, c.files[i].second));
        std::string failure;
        const std::vector<GIconModel> models = Collect(c.made, &failure);
        if (!c.made)
        {
            // Both units are named, so the author knows which to change.
            EXPECT_NE(failure.find("units/u0.unit"), std::string::npos) << failure;
            EXPECT_NE(failure.find("units/u1.unit"), std::string::npos) << failure;
            continue;
        }
        ASSERT_EQ(models.size(), c.glyphs.size());
        for (size_t i = 0; i < models.size(); ++i)
        {
            EXPECT_EQ(models[i].Glyph, c.glyphs[i].first);
            EXPECT_EQ(models[i].Model, c.glyphs[i].second);
        }
    }
}

// The sheets under the build's data folder, as the game loads them.
TEST_F(UnitIconSheetTest, TheBuildsSheetsShowEveryAuthoredUnitsModel)
{
    std::filesystem::remove(Dir / "locales/common.loc");
    UseScratchSearchPaths(Dir, {TESS_SOURCE_DIR "/data"});
    const std::vector<GIconModel> models = Collect(true);
    auto glyphOf = [&](const char* model)
    {
        auto found =
            std::find_if(models.begin(), models.end(), [&](const GIconModel& m) { return m.Model == model; });
        return found != models.end() ? found->Glyph : -1;
    };
    const int tank = glyphOf("models/units/tank.4dp"), soldier = glyphOf("models/units/soldier.4dp");
    ASSERT_GE(tank, 0);
    ASSERT_GE(soldier, 0);
    // Every authored unit with a model has a cell of its own.
    EXPECT_GE(models.size(), 10u);

    GGameSkinInfo skin;
    ASSERT_TRUE(GGameSkinInfo::Load(GGameSkinInfo::kFileName, skin));
    ASSERT_LT(std::max(tank, soldier), skin.InfantryIconIndexOffset);
    struct Sheet
    {
        const char* file;
        GIconGrid grid;
    } sheets[] = {{"/data/menu/icons/units_small_panel.tga", UnitIconGrid(skin)},
                  {"/data/menu/icons/units_infopanel.tga", LargeUnitIconGrid(skin)}};
    for (const Sheet& s : sheets)
    {
        SCOPED_TRACE(s.file);
        GImage sheet;
        ASSERT_TRUE(sheet.LoadTGA((std::string(TESS_BINARY_DIR) + s.file).c_str(), "test"));
        ASSERT_EQ(sheet.Format, PF_A8R8G8B8);
        const int inside = (s.grid.CellWidth - 2) * (s.grid.CellHeight - 2);
        std::set<int> painted;
        for (const GIconModel& model : models)
        {
            SCOPED_TRACE(model.Model);
            const GCellCoverage cell = Coverage(sheet, s.grid, model.Glyph);
            // A picture: a fair share of the cell, and shaded as a solid
            // is, its faces lit unlike each other (at least three, the
            // fewest a box shows from above the front).
            EXPECT_GT(cell.CoveredCount * 100, inside * 3);
            EXPECT_LT(cell.CoveredCount * 100, inside * 90);
            EXPECT_GE(cell.Colours, 3u);
            painted.insert(model.Glyph);
        }
        // A tank is wide and low, a soldier narrow and tall: their shapes
        // differ over most of what either covers.
        const GCellCoverage t = Coverage(sheet, s.grid, tank), m = Coverage(sheet, s.grid, soldier);
        int either = 0, differ = 0;
        for (size_t i = 0; i < t.Covered.size(); ++i)
        {
            either += t.Covered[i] || m.Covered[i] ? 1 : 0;
            differ += t.Covered[i] != m.Covered[i] ? 1 : 0;
        }
        EXPECT_GT(differ * 100, either * 60);
        // A cell no unit names keeps the plain cell: its fill and its mark.
        int plain = 0;
        while (painted.count(plain) != 0)
            ++plain;
        const GCellCoverage unnamed = Coverage(sheet, s.grid, plain);
        EXPECT_GT(unnamed.CoveredCount, 0);
        EXPECT_EQ(unnamed.Colours, 1u);
    }
}

// The info sheet's gear icons, which the choice row and the gear seats
// show: an equipment's three (3k + 17 to 3k + 19 for its number k) show its
// model, and every other glyph of the sheet is as the sheet maker drew it,
// whatever numbers other units name (a soldier's would fall on the slot
// backgrounds).
TEST_F(UnitIconSheetTest, TheInfoSheetsGearIconsShowTheEquipmentAndNothingElseChanges)
{
    std::filesystem::remove(Dir / "locales/common.loc");
    UseScratchSearchPaths(Dir, {TESS_SOURCE_DIR "/data"});
    const std::vector<GIconModel> models = Collect(true);
    std::set<int> gear;
    for (const GIconModel& model : models)
        if (model.Gear)
            for (int variant = 0; variant < GUnitIconSheets::kGearIconStride; ++variant)
                gear.insert(GUnitIconSheets::kGearIconBase + GUnitIconSheets::kGearIconStride * model.Glyph + variant);
    // Seven kinds of equipment, each in its three looks.
    EXPECT_GE(gear.size(), 21u);

    const std::filesystem::path plainDir = Dir / "plain";
    std::string failure;
    ASSERT_TRUE(GenerateGameSkinSheets(plainDir.string() + "/", &failure)) << failure;
    struct Sheet
    {
        GFontInfo Glyphs;
        GImage Image;
    } plain, built;
    for (auto& [sheet, base] : {std::pair<Sheet&, std::string>{plain, (plainDir / "menu/panel/infopanel").string()},
                                {built, TESS_BINARY_DIR "/data/menu/panel/infopanel"}})
    {
        ASSERT_TRUE(GRTTI::LoadVariablesAsText((base + ".gui").c_str(), GRTTIOf<GFontInfo>(), &sheet.Glyphs, nullptr));
        ASSERT_TRUE(sheet.Image.LoadTGA((base + ".tga").c_str(), "test"));
        ASSERT_EQ(sheet.Image.Format, PF_A8R8G8B8);
    }
    ASSERT_EQ(plain.Glyphs.Glyphs.GetCount(), built.Glyphs.Glyphs.GetCount());
    std::set<int> painted;
    for (int32 i = 0; i < plain.Glyphs.Glyphs.GetCount(); ++i)
    {
        const GGlyphInfo& place = plain.Glyphs.Glyphs[i];
        ASSERT_EQ(place.ResID, built.Glyphs.Glyphs[i].ResID);
        ASSERT_EQ(place.X, built.Glyphs.Glyphs[i].X);
        ASSERT_EQ(place.Y, built.Glyphs.Glyphs[i].Y);
        int changed = 0;
        for (int y = 0; y < place.Height; ++y)
            for (int x = 0; x < place.Width; ++x)
                changed += Rgb(plain.Image, place.X + x, place.Y + y) != Rgb(built.Image, place.X + x, place.Y + y);
        if (gear.count(place.ResID) != 0)
        {
            // The frame kept, a picture inside it.
            EXPECT_GT(changed * 20, place.Width * place.Height) << "glyph " << place.ResID;
            EXPECT_EQ(Rgb(plain.Image, place.X, place.Y), Rgb(built.Image, place.X, place.Y));
            painted.insert(place.ResID);
        }
        else
            EXPECT_EQ(changed, 0) << "glyph " << place.ResID;
    }
    EXPECT_EQ(painted, gear);
}
