/*
 * Generates a fixed set of placeable scenery as box-built models, with property text and
 * flat-colour materials, in folders under a given root. WriteAll holds the measurements and drives
 * everything: it makes the folders, builds the tree by hand, then passes the other objects to
 * SaveDoodad and the obstacle and animation choices to SaveProperties. Success is passed back as
 * one bool, so the first failed write ends the run and leaves the earlier files on disk.
 */
#include "tools/modelcontent/DoodadModels.h"

#include <filesystem>
#include <fstream>

using GModelWriters::Box;

namespace GDoodadModels
{
// A null block or hull leaves that node out of the model altogether. The one material, given
// without its ".mat" ending, is used for the visible, block and hull meshes alike.
bool SaveDoodad(const std::string& path, const char* material, std::initializer_list<Box> body,
                std::initializer_list<Mark> marks, const Box* block, const Box* hull)
{
    G4DPModel model;
    G4DPNode& root = GModelWriters::AddNode(model, "body", -1);
    // Kept as a local so that the c_str() pointers handed to NewMesh stay valid until the model is
    // saved.
    const std::string materialFile = std::string(material) + ".mat";
    root.Mesh = GModelWriters::NewMesh({materialFile.c_str()});
    for (const Box& box : body)
        GModelWriters::AddBox(*root.Mesh, box);
    if (block != nullptr)
    {
        // Index 0 refers to "body", which must therefore stay the first node added; the marks
        // below rely on it too. The hull takes -1, as "body" itself does.
        G4DPNode& node = GModelWriters::AddNode(model, "#Block", 0);
        node.Mesh = GModelWriters::NewMesh({materialFile.c_str()});
        GModelWriters::AddBox(*node.Mesh, *block);
    }
    if (hull != nullptr)
    {
        G4DPNode& node = GModelWriters::AddNode(model, "*collision", -1);
        node.Mesh = GModelWriters::NewMesh({materialFile.c_str()});
        GModelWriters::AddBox(*node.Mesh, *hull);
    }
    for (const Mark& mark : marks)
        GModelWriters::AddNode(model, mark.Name, 0, mark.Position);
    return GModelWriters::Save(path, model);
}

// The two values go in unquoted, so they must be enum constant names, as in "enum
// GDoodadObstacleType Obstacle = OBSTACLE_ALL;".
bool SaveProperties(const std::string& path, const char* obstacle, const char* animation)
{
    std::ofstream out(path, std::ios::binary);
    out << "{\n\tenum GDoodadObstacleType Obstacle = " << obstacle << ";\n\tenum GDoodadAnimationType Animation = "
        << animation << ";\n}\n";
    // A file that could not be opened leaves the stream failed; the writes then do nothing and the
    // result is false.
    return bool(out);
}

// The root is joined without a separator, so it must end in a slash: "data" would give
// "dataobjects/doodads/trees".
bool WriteAll(const std::string& root)
{
    const std::string trees = root + "objects/doodads/trees";
    const std::string props = root + "objects/doodads/props";
    const std::string workshop = root + "workshop";
    // With an error_code, create_directories reports failure without throwing, and a folder that
    // already exists is no error, so the tool can be run again.
    std::error_code error;
    for (const std::string& folder : {trees, props, workshop})
        std::filesystem::create_directories(folder, error);

    // A tree about 8 m high: a trunk and two layers of crown in leaves; it
    // blocks at its trunk.
    const Box trunk{-25, -25, 0, 25, 25, 300};
    // Built by hand because SaveDoodad takes one material and the tree needs two.
    G4DPModel treeModel;
    G4DPNode& treeRoot = GModelWriters::AddNode(treeModel, "trunk", -1);
    treeRoot.Mesh = GModelWriters::NewMesh({"bark.mat"});
    GModelWriters::AddBox(*treeRoot.Mesh, trunk);
    // The crown starts at 250, below the trunk's top at 300, so the two overlap without a gap; its
    // upper layer ends at 580.
    G4DPNode& crown = GModelWriters::AddNode(treeModel, "crown", 0);
    crown.Mesh = GModelWriters::NewMesh({"leaves.mat"});
    GModelWriters::AddBox(*crown.Mesh, {-200, -200, 250, 200, 200, 450});
    GModelWriters::AddBox(*crown.Mesh, {-130, -130, 450, 130, 130, 580});
    G4DPNode& treeBlock = GModelWriters::AddNode(treeModel, "#Block", 0);
    treeBlock.Mesh = GModelWriters::NewMesh({"bark.mat"});
    GModelWriters::AddBox(*treeBlock.Mesh, trunk);
    // Block boxes need not match the visible shape: the bush is drawn 110 high but blocks only to
    // 60.
    const Box bushBlock{-90, -90, 0, 90, 90, 60};
    const Box fenceBlock{-300, -10, 0, 300, 10, 120};
    const Box sandbagBlock{-150, -40, 0, 150, 40, 90};
    // Box numbers run at 150 to one unit of the wall's note below: its 900 length is 6 and its 375
    // height is 2.5, so this pole is 6 high.
    const Box poleBlock{-15, -15, 0, 15, 15, 900};
    // A dry-stone wall 6 long, half a unit thick and 2.5 high: higher than
    // a standing soldier's eyes, so it hides what stands behind it.
    const Box wallBox{-450, -37, 0, 450, 37, 375};
    return GModelWriters::Save(trees + "/tree.4dp", treeModel) &&
           SaveProperties(trees + "/tree.ini", "OBSTACLE_ALL", "ANIMATION_TREE") &&
           GModelWriters::SaveMaterial(trees, "bark", 90, 60, 35) &&
           GModelWriters::SaveMaterial(trees, "leaves", 40, 120, 35) &&
           // The bush has no file of its own: the folder's default applies.
           SaveDoodad(trees + "/bush.4dp", "leaves", {{-90, -90, 0, 90, 90, 110}}, {}, &bushBlock) &&
           SaveProperties(trees + "/default.ini", "OBSTACLE_LIGHT", "ANIMATION_BUSH") &&
           SaveDoodad(props + "/fence.4dp", "planks", {{-300, -5, 0, -280, 5, 130}, {280, -5, 0, 300, 5, 130},
                                                      {-300, -6, 50, 300, 6, 70}, {-300, -6, 100, 300, 6, 120}},
                      {}, &fenceBlock) &&
           SaveProperties(props + "/fence.ini", "OBSTACLE_HEAVY", "ANIMATION_STATIC") &&
           SaveDoodad(props + "/sandbag.4dp", "sand", {sandbagBlock},
                      {{"cover_kneel01", {-80, -70, 0}}, {"cover_normal02", {80, -70, 0}}}, &sandbagBlock) &&
           SaveProperties(props + "/sandbag.ini", "OBSTACLE_ALL", "ANIMATION_STATIC") &&
           SaveDoodad(props + "/pole.4dp", "planks", {poleBlock, {-90, -8, 820, 90, 8, 840}},
                      {{"wire1", {-80, 0, 830}}, {"wire2", {80, 0, 830}}}, &poleBlock) &&
           SaveProperties(props + "/pole.ini", "OBSTACLE_ALL", "ANIMATION_STATIC") &&
           SaveDoodad(props + "/wall.4dp", "stone", {wallBox}, {}, &wallBox, &wallBox) &&
           SaveProperties(props + "/wall.ini", "OBSTACLE_ALL", "ANIMATION_STATIC") &&
           // A barrel: two stacked boxes, turned, for a round look; like the
           // stand-in it was before, it neither blocks nor collides.
           SaveDoodad(props + "/barrel.4dp", "rust", {{-30, -30, 0, 30, 30, 90}, {-36, -20, 8, 36, 20, 82}, {-20, -36, 8, 20, 36, 82}},
                      {}, nullptr) &&
           GModelWriters::SaveMaterial(props, "rust", 130, 70, 40) &&
           GModelWriters::SaveMaterial(props, "stone", 135, 130, 120) &&
           GModelWriters::SaveMaterial(props, "planks", 120, 90, 60) &&
           GModelWriters::SaveMaterial(props, "sand", 170, 150, 100) &&
           // A magenta crate: plainly a stand-in.
           SaveDoodad(workshop + "/missing object.4dp", "missing", {{-50, -50, 0, 50, 50, 100}}, {}, nullptr) &&
           GModelWriters::SaveMaterial(workshop, "missing", 230, 0, 230);
}
} // namespace GDoodadModels
