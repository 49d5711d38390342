#include "tools/modelcontent/IconModels.h"

#include "tools/modelcontent/ModelWriters.h"

namespace GIconModels
{
using namespace GModelWriters;

// Small marker models the world shows over units (loaded at 1/150, the red
// cross at 1/300): a five-pointed star over heroes (green) and over the
// mission's key figures (red), a red cross over soldiers being healed, the
// support mark, and a house over infantry inside a
// building (green own, neutral, red enemy). Each is one node of boxes in
// one material, about 150 units across before scaling: a world unit at the
// factor, which the markers' own scales then size. Beside them the arrow
// floating over an objective target: a shaft and a head pointing down, two
// world units tall at 1/150.
bool WriteAll(const std::string& folder)
{
    struct Icon
    {
        const char* File;
        const char* Material;
        int Form; // 0 star, 1 cross, 2 support mark, 3 house
    };
    const Icon icons[] = {
        {"hero icon_green_star.4DP", "icon_green.mat", 0},
        {"hero icon_red_star.4DP", "icon_red.mat", 0},
        {"red_cross.4DP", "icon_red.mat", 1},
        {"tcs_support_ikon.4DP", "icon_blue.mat", 2},
        {"infantry in house_green.4DP", "icon_green.mat", 3},
        {"infantry in house.4DP", "icon_white.mat", 3},
        {"infantry in house_red.4DP", "icon_red.mat", 3},
    };
    for (const Icon& icon : icons)
    {
        G4DPModel model;
        G4DPNode& node = AddNode(model, "icon", -1);
        node.Mesh = NewMesh({icon.Material});
        G4DPMesh& mesh = *node.Mesh;
        switch (icon.Form)
        {
        case 0: // a rank star; crossed bars read as the healing cross
            AddStarPrism(mesh, 5, 16.0f, 6.5f, 3.0f);
            break;
        case 1:
            AddBox(mesh, {-15.0f, -3.0f, -5.0f, 15.0f, 3.0f, 5.0f});
            AddBox(mesh, {-5.0f, -3.0f, -15.0f, 5.0f, 3.0f, 15.0f});
            break;
        case 2: // a mast with a flag
            AddBox(mesh, {-2.0f, -2.0f, -15.0f, 2.0f, 2.0f, 15.0f});
            AddBox(mesh, {2.0f, -1.5f, 4.0f, 14.0f, 1.5f, 15.0f});
            break;
        default:
            AddBox(mesh, {-12.0f, -8.0f, -12.0f, 12.0f, 8.0f, 4.0f});
            AddRoof(mesh, -14.0f, 14.0f, -10.0f, 10.0f, 4.0f, 15.0f, 0);
            break;
        }
        // Drawn at 30 units across, written at five times that.
        ScaleModel(model, 5.0f);
        if (!Save(folder + "/" + icon.File, model))
            return false;
    }
    G4DPModel arrow;
    G4DPNode& node = AddNode(arrow, "arrow", -1);
    node.Mesh = NewMesh({"target_arrow.mat"});
    AddBox(*node.Mesh, {-30.0f, -30.0f, 120.0f, 30.0f, 30.0f, 300.0f});
    AddDownwardPyramid(*node.Mesh, 90.0f, 120.0f);
    if (!Save(folder + "/target decal arrow.4DP", arrow))
        return false;
    return SaveMaterial(folder, "icon_green", 60, 200, 60) && SaveMaterial(folder, "icon_red", 210, 40, 40) &&
           SaveMaterial(folder, "icon_blue", 70, 120, 230) &&
           SaveMaterial(folder, "icon_white", 220, 220, 220) && SaveMaterial(folder, "target_arrow", 255, 200, 40);
}
} // namespace GIconModels
