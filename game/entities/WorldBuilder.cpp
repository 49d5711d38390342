/*
 * Turns a description into map bytes and archive text in memory, then reads both back into a
 * world; separately, it reads just the archive of a map on disk for its side effects.
 */
#include "game/entities/WorldBuilder.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "game/world/map/MapWriter.h"
#include "game/world/base/World.h"

namespace GWorldBuilder
{
void WriteMap(const GWorldDescription& description, GStream& map, GStream& archive)
{
    GMapWriter::Write(map, description.Map);
    GRTTI::WriteVariablesAsText(&archive, GRTTIOf<GAWorld>(), &description.Archive, nullptr);
}

bool Build(GWorld& world, const GWorldDescription& description)
{
    GStreamBuffer map, text;
    WriteMap(description, map, text);
    map.Rewind();
    GAWorld archive;
    try
    {
        // The world gets the archive as re-read from text, not the description's own object. A
        // parse failure returns before the world is touched; a GError from the load below is not
        // caught here.
        archive.LoadFromStream(text);
    }
    catch (const GError& error)
    {
        GLogger::Warning("World builder: %s", error.What());
        return false;
    }
    return world.Load(&map, &archive, true, nullptr, nullptr, nullptr, nullptr);
}
} // namespace GWorldBuilder

bool LoadMapWorldRecord(const char* mapName)
{
    GBaseString<char> name(mapName);
    name.SetExtension("ma2");
    // Checked after the extension is set, so the name tested is exactly the one opened.
    if (!GFileSystem::IsConfinedName(name.CStr()))
    {
        GLogger::Warning("Map archive \"%s\" refused: not a relative name inside the data folders", name.CStr());
        return false;
    }
    GStream* stream = GetFileSystem().OpenRead(name.CStr(), nullptr);
    if (stream == nullptr)
    {
        GLogger::Warning("Map archive \"%s\" not found", name.CStr());
        return false;
    }
    bool loaded = true;
    try
    {
        GAWorld archive;
        archive.LoadFromStream(*stream);
    }
    catch (const GError& error)
    {
        GLogger::Warning("Map archive \"%s\": %s", name.CStr(), error.What());
        // No return here: the stream is owned by this function and must still reach the delete
        // below.
        loaded = false;
    }
    delete stream;
    return loaded;
}
