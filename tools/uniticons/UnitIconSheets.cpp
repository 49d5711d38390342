/*
 * Draws unit models into the icon sheets that already lie in a folder. CollectIconModels reduces
 * the unit prototypes to one model for each icon number; PaintSheets then loads the sheets,
 * renders every model into its cells through PaintCell and PaintPlace, and saves the sheets over
 * the old files. Saving starts only after all models are drawn, so a failed load or drawing leaves
 * the files as they were. The engine must be running, since it loads and renders the models.
 */
#include "tools/uniticons/UnitIconSheets.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/model/ModelPreview.h"
#include "engine/resources/Font.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"

namespace GUnitIconSheets
{
namespace
{
// Reads four bytes without checking format or bounds; PaintPlace does both checks first. Rows are
// stepped by Pitch, not by width, and memcpy works whatever the address's alignment.
uint32 Pixel(const GImage& image, int x, int y)
{
    uint32 pixel = 0;
    std::memcpy(&pixel, image.Data + size_t(y) * size_t(image.Pitch) + size_t(x) * 4, 4);
    return pixel;
}

void SetPixel(GImage& image, int x, int y, uint32 pixel)
{
    std::memcpy(image.Data + size_t(y) * size_t(image.Pitch) + size_t(x) * 4, &pixel, 4);
}

// Name is borrowed from the skin's string, so a sheet must not outlive the skin.
struct GSheet
{
    const char* Name;
    GIconGrid Grid;
    GImage Image;
};
} // namespace

// Units may share an icon number only when they name the same model. The first such unit supplies
// the entry's names, and later ones can only turn Gear on. On a conflict the result is false and
// models holds an unsorted part of the list.
bool CollectIconModels(const GUnitPrototypeRegistry& registry, std::vector<GIconModel>& models,
                       std::string* failure)
{
    models.clear();
    for (int i = 0; i < registry.GetCount(); ++i)
    {
        const GPUnit& unit = *registry.GetPrototype(i);
        if (unit.UnitIcon < 0 || unit.ModelName.IsEmpty())
            continue;
        const std::string model = unit.ModelName.CStr();
        auto same = std::find_if(models.begin(), models.end(),
                                 [&](const GIconModel& m) { return m.Glyph == unit.UnitIcon; });
        if (same == models.end())
        {
            models.push_back({unit.UnitIcon, model, unit.FileName.CStr(), unit.IsEquipment()});
            continue;
        }
        same->Gear = same->Gear || unit.IsEquipment();
        // Model names are looked up without regard to case, as files are.
        if (unit.ModelName.CompareCStr(same->Model.c_str(), true) != 0)
        {
            if (failure != nullptr)
                *failure = "\"" + same->Unit + "\" (" + same->Model + ") and \"" + unit.FileName.CStr() +
                           "\" (" + model + ") both name unit icon " + std::to_string(unit.UnitIcon);
            return false;
        }
    }
    // No two entries share a glyph, so the sorted order is the same whatever order the prototypes
    // came in.
    std::sort(models.begin(), models.end(),
              [](const GIconModel& a, const GIconModel& b) { return a.Glyph < b.Glyph; });
    return true;
}

// GlyphOrigin is asked first; when it has no origin for the glyph, nothing is rendered.
bool PaintCell(GEngine& engine, uint32 model, GImage& sheet, const GIconGrid& grid, int glyph)
{
    int32 ox = 0, oy = 0;
    return grid.GlyphOrigin(glyph, ox, oy) &&
           PaintPlace(engine, model, sheet, ox, oy, grid.CellWidth, grid.CellHeight);
}

bool PaintPlace(GEngine& engine, uint32 model, GImage& sheet, int ox, int oy, int cellWidth, int cellHeight)
{
    // At least 3 pixels each way leaves a picture of 1 x 1 inside the frame. Everything that can
    // fail comes before the first SetPixel, so a false result leaves the sheet unchanged.
    if (sheet.Format != PF_A8R8G8B8 || ox < 0 || oy < 0 || cellWidth < 3 || cellHeight < 3 ||
        ox + cellWidth > sheet.Width || oy + cellHeight > sheet.Height)
        return false;
    // The frame's pixels are not drawn over: the model is fitted to the
    // cell inside them.
    const int width = cellWidth - 2, height = cellHeight - 2;
    // The preview is ours to delete, and the unique_ptr does so on every return.
    const std::unique_ptr<GImage> picture(CreateModelPreview(engine, model, uint32(width), uint32(height)));
    if (picture == nullptr || picture->Format != PF_A8R8G8B8)
        return false;
    // Behind the model the cell's plain fill (its first pixel inside the
    // frame), without the plain cell's mark.
    const uint32 fill = Pixel(sheet, ox + 1, oy + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Only an exact match with the background colour counts as empty. Other pixels are
            // made opaque, so the icon shows no holes where the render left a lower alpha.
            const uint32 pixel = Pixel(*picture, x, y);
            SetPixel(sheet, ox + 1 + x, oy + 1 + y,
                     pixel == kModelPreviewBackground ? fill : pixel | 0xFF000000u);
        }
    return true;
}

bool PaintSheets(GEngine& engine, const GGameSkinInfo& skin, const std::vector<GIconModel>& models,
                 const std::string& folder, std::string* failure)
{
    // Returns false so that a caller can store the reason and leave in one statement; failure may
    // be null.
    auto fail = [&](const std::string& text)
    {
        if (failure != nullptr)
            *failure = text;
        return false;
    };
    // The order matters: the loop over the models picks 0 for the small icons, 1 for the large
    // ones and 2 for the large infantry ones.
    GSheet sheets[3] = {{skin.UnitIconsInfo.CStr(), UnitIconGrid(skin), {}},
                        {skin.LargeUnitIconsInfo.CStr(), LargeUnitIconGrid(skin), {}},
                        {skin.LargeIntantryUnitIconsInfo.CStr(), LargeInfantryIconGrid(skin), {}}};
    for (GSheet& sheet : sheets)
    {
        const std::string path = folder + sheet.Name;
        if (!sheet.Image.LoadTGA(path.c_str(), "GUnitIconSheets::PaintSheets") ||
            sheet.Image.Format != PF_A8R8G8B8)
            return fail("cannot read the icon sheet " + path + " (32-bit TGA)");
    }
    // The info sheet: its glyph table beside its image.
    std::string info = folder + skin.GameInfoWidgetInfo.CStr();
    // The name may come with or without .gui; the bare stem then serves both the glyph table and
    // the image. The length test keeps size() - 4 from wrapping.
    if (info.size() > 4 && info.compare(info.size() - 4, 4, ".gui") == 0)
        info.resize(info.size() - 4);
    GFontInfo infoGlyphs;
    GImage infoImage;
    if (!GRTTI::LoadVariablesAsText((info + ".gui").c_str(), GRTTIOf<GFontInfo>(), &infoGlyphs, nullptr) ||
        !infoImage.LoadTGA((info + ".tga").c_str(), "GUnitIconSheets::PaintSheets") ||
        infoImage.Format != PF_A8R8G8B8)
        return fail("cannot read the info sheet " + info + ".gui and .tga (32-bit TGA)");
    for (const GIconModel& icon : models)
    {
        uint32 handle = 0;
        if (engine.LoadModelPrototype(handle, icon.Model.c_str(), 1.0f, nullptr, 0, false) == 0)
            return fail("cannot load " + icon.Model + " (named by \"" + icon.Unit + "\")");
        // The small sheet holds every glyph; the large pictures are split
        // at the infantry offset as the info panel splits them.
        const bool infantry = icon.Glyph >= skin.InfantryIconIndexOffset;
        // With an infantry offset of 100, icon 103 goes to small cell 103 and large infantry cell
        // 3, while icon 42 goes to cell 42 of the small and large sheets.
        const struct
        {
            GSheet& Sheet;
            int Glyph;
        } cells[2] = {{sheets[0], icon.Glyph},
                      {infantry ? sheets[2] : sheets[1],
                       infantry ? icon.Glyph - skin.InfantryIconIndexOffset : icon.Glyph}};
        // A flag instead of an early return, so that a failed drawing still reaches
        // ReleaseModelPrototype below.
        bool painted = true;
        std::string where;
        for (const auto& cell : cells)
            if (painted && !PaintCell(engine, handle, cell.Sheet.Image, cell.Sheet.Grid, cell.Glyph))
            {
                painted = false;
                where = std::string(cell.Sheet.Name) + " cell " + std::to_string(cell.Glyph);
            }
        // The gear icons of an equipment's number, where the info sheet
        // has them.
        for (int variant = 0; icon.Gear && painted && variant < kGearIconStride; ++variant)
        {
            // Each icon number owns a run of kGearIconStride glyph numbers, one for each variant.
            const int glyph = kGearIconBase + kGearIconStride * icon.Glyph + variant;
            // The whole table is searched, so every place with this number is painted. A number
            // that is not there is no failure.
            for (const GGlyphInfo& place : infoGlyphs.Glyphs)
                if (painted && place.ResID == glyph &&
                    !PaintPlace(engine, handle, infoImage, place.X, place.Y, place.Width, place.Height))
                {
                    painted = false;
                    where = "the info sheet's glyph " + std::to_string(glyph);
                }
        }
        // Comes after the last drawing with this handle and before the failure return, so each
        // loaded model is released exactly once.
        engine.ReleaseModelPrototype(handle);
        if (!painted)
            return fail("cannot draw " + icon.Model + " (\"" + icon.Unit + "\") into " + where +
                        ": the model has no drawn triangles or the sheet has no such cell");
    }
    engine.CleanupModelPrototypes();
    // The files are written one after another, so a write failure can leave earlier sheets new and
    // later ones old.
    for (GSheet& sheet : sheets)
    {
        const std::string path = folder + sheet.Name;
        if (!sheet.Image.SaveTGA(path.c_str(), "GUnitIconSheets::PaintSheets"))
            return fail("cannot write " + path);
    }
    // Only the info image is written back; its .gui stays as it is because the glyph places do not
    // move.
    if (!infoImage.SaveTGA((info + ".tga").c_str(), "GUnitIconSheets::PaintSheets"))
        return fail("cannot write " + info + ".tga");
    return true;
}
} // namespace GUnitIconSheets
