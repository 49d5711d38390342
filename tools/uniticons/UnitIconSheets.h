#pragma once
// The unit icon sheets as pictures of the unit models: each unit's model,
// drawn by the engine from the model preview's fixed three-quarter view
// with its fixed light, is painted into the cell its `UnitIcon` glyph
// names, in the sheet the game draws that glyph from (the small sheet
// always; the large sheet, or the large infantry sheet from the skin's
// infantry offset on, as the info panel chooses). The cells' frames and
// fill colours stay as the skin's sheet maker drew them; cells no unit
// names stay plain.

#include <string>
#include <vector>

#include "game/view/hud/GameSkin.h"

class GEngine;
class GImage;
class GUnitPrototypeRegistry;

namespace GUnitIconSheets
{
// A glyph and the model drawn in its cells, with the first unit naming
// that glyph (for messages).
struct GIconModel
{
    int Glyph = -1;
    std::string Model;
    std::string Unit;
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

// Loads the skin's three unit sheets from folder (ending in '/', where the
// sheet maker wrote them), paints every model into its cells and writes
// them back. False with a message in failure when a sheet or a model
// cannot be read, drawn or written.
bool PaintSheets(GEngine& engine, const GGameSkinInfo& skin, const std::vector<GIconModel>& models,
                 const std::string& folder, std::string* failure);
} // namespace GUnitIconSheets
