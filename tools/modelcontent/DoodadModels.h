#pragma once
// The authored doodads of the skirmish map: a tree, a bush, a fence, a
// sandbag wall with cover nodes, a power pole with wire nodes and a stone
// wall whose collision hull hides what stands behind it, each
// with its ".ini" properties (the bush takes its folder's "default.ini"),
// and the model every missing doodad shows ("workshop/missing object.4dp").
// Doodads are loaded at 1/150: their sources are in 1/150 world units
// (one world unit is 1.5 m).

#include <initializer_list>
#include <string>

#include "tools/modelcontent/ModelWriters.h"

namespace GDoodadModels
{
// An empty node of a doodad (a cover, wire or platform mark) at a place.
struct Mark
{
    const char* Name;
    GVector3 Position;
};

// One doodad model: a body of boxes in one material, marks, a "#Block"
// node of the given box when block is set, and a "*collision" hull of the
// given box (which sight lines are tested against) when hull is set.
bool SaveDoodad(const std::string& path, const char* material, std::initializer_list<GModelWriters::Box> body,
                std::initializer_list<Mark> marks, const GModelWriters::Box* block,
                const GModelWriters::Box* hull = nullptr);
// The properties text of a doodad (the ".ini" format).
bool SaveProperties(const std::string& path, const char* obstacle, const char* animation);

// Every authored doodad under root ("<root>objects/doodads/...") and the
// fallback model under "<root>workshop/".
bool WriteAll(const std::string& root);
} // namespace GDoodadModels
