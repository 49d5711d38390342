#pragma once

// Where projects are kept: the map's script blocks and the saved game's
// "SCRI" chunk payload (a u32 byte count and one block).

#include <string>

#include "core/templates/Array.h"
#include "game/script/ScriptProject.h"

class GStream;

namespace Script
{
// Loads the first of the map's script blocks into an empty project. A map
// without a block, or whose block does not load, fails with a message that
// names the result, so the caller can refuse the map instead of stopping.
int LoadMapProject(const GArray<GArray<uint8>>& blocks, cProject& project, std::string& message);

// The saved game's form: the byte count, then the block.
int SaveGameProject(const cProject& project, GStream& stream);
// Reads the byte count and the block; a count beyond what the stream holds
// is refused before anything is allocated.
int LoadGameProject(cProject& project, GStream& stream);
} // namespace Script
