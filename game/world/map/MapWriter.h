#pragma once
// The map writer: a ".map" file from a map description, in the layout the
// world's loader reads (signature, "MAPF" "v201" holding "TERR" "v100",
// "PLY6", "ENTS" "v100", "MINI" and the added sections). The game itself
// never writes maps; the content tool, the world builder and the tests do.

#include "core/io/Stream.h"
#include "game/world/map/MapDescription.h"

namespace GMapWriter
{
// Writes the whole map. A description whose arrays do not match its size,
// or whose size the terrain cannot take, throws GError before anything is
// written.
void Write(GStream& out, const GMapDescription& map);

// Fills the preview picture (side x side) from the heights: a shaded
// relief, lower ground darker, with the ground below waterLevel drawn as
// water.
void ShadePreview(GMapDescription& map, int32 side, float waterLevel);

// An added section of the tag holding what was written to payload.
GMapSection MakeSection(uint32 tag, bool inEntities, GStreamBuffer& payload);
} // namespace GMapWriter
