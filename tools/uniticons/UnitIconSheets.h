#pragma once
// The unit icon sheets as pictures of the unit models: each unit's model,
// drawn by the engine from the model preview's fixed three-quarter view
// with its fixed light, is painted into the cell its `UnitIcon` glyph
// names, in the sheet the game draws that glyph from (the small sheet
// always; the large sheet, or the large infantry sheet from the skin's
// infantry offset on, as the info panel chooses); an equipment unit's
// model also into the info sheet's three gear icons of its number (3k + 17
// normal, 3k + 18 hover, 3k + 19 pressed), which the info panel's choice
// row and gear seats show, where the sheet has them (other numbers name
// other glyphs of that sheet there). The cells' frames and fill colours stay as the
// skin's sheet maker drew them; cells no unit names stay plain.

#include <string>
#include <vector>

#include "game/view/hud/GameSkin.h"

class GEngine;
class GImage;
class GUnitPrototypeRegistry;

namespace GUnitIconSheets
{
// A glyph and the model drawn in its cells, with the first unit naming
// that glyph (for messages), and whether an equipment unit names it.
struct GIconModel
{
    int Glyph = -1;
    std::string Model;
    std::string Unit;
    bool Gear = false;
};

// The glyphs the registry's units name with their models, in glyph order;
// units without a glyph or a model are left out. Two units that name the
// same glyph with different models are refused (false, with both named in
// failure): a cell can show one model only.
bool CollectIconModels(const GUnitPrototypeRegistry& registry, std::vector<GIconModel>& models,
                       std::string* failure);

// Paints the model of handle `model` into the glyph's cell of the sheet
// (A8R8G8B8, laid out by grid): the drawn model over the cell's plain
// fill (the plain cell's mark gone), its one-pixel frame kept. False for a
// glyph outside the grid or the sheet, or a model the engine cannot draw.
bool PaintCell(GEngine& engine, uint32 model, GImage& sheet, const GIconGrid& grid, int glyph);
// The same for the width x height place at (x, y) of the sheet: false for
// a place outside the sheet or smaller than 3 x 3.
bool PaintPlace(GEngine& engine, uint32 model, GImage& sheet, int x, int y, int width, int height);

// The info sheet's first gear icon glyph and the glyphs between the icons
// of two numbers.
constexpr int kGearIconBase = 17;
constexpr int kGearIconStride = 3;

// Loads the skin's three unit sheets and its info sheet (image and glyph
// table) from folder (ending in '/', where the sheet maker wrote them),
// paints every model into its cells and writes the images back. False with a message in failure when a sheet or a model
// cannot be read, drawn or written.
bool PaintSheets(GEngine& engine, const GGameSkinInfo& skin, const std::vector<GIconModel>& models,
                 const std::string& folder, std::string* failure);
} // namespace GUnitIconSheets
