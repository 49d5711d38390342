#pragma once
// A world from a description in code: the map (terrain, tiles, sectors,
// players, locations, paths, added sections) and its entity archive. The
// builder writes both through the map writer and loads them the way a map
// from disk is loaded, so tests, the content tool and the headless runner
// go through the one reader the game uses.

#include "core/io/Stream.h"
#include "game/entities/EntityArchive.h"
#include "game/world/map/MapDescription.h"

class GWorld;

struct GWorldDescription
{
    GMapDescription Map;
    GAWorld Archive;
};

namespace GWorldBuilder
{
// The ".map" bytes and the ".ma2" text of a description.
void WriteMap(const GWorldDescription& description, GStream& map, GStream& archive);
// Loads the description into the world (which must be freshly created);
// false when the world's loader refused it.
bool Build(GWorld& world, const GWorldDescription& description);
} // namespace GWorldBuilder

// The settings record of a map on disk ("<map>.ma2", read as the archive
// is): installs its mission settings and loads its mission locale. A name
// that is not a relative name inside the data folders, or an archive that
// cannot be opened or read, gives false with a warning.
bool LoadMapWorldRecord(const char* mapName);
