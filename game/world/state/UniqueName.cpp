/*
 * Builds a first candidate name and then asks the caller's taken test about one candidate after
 * another until one is refused as taken no longer. The test alone decides when the search stops,
 * so it must eventually return false.
 */
#include "game/world/state/UniqueName.h"

#include <cstring>
#include <string>

namespace
{
// Indexed by the GNamedKind value, so the order must follow the enum.
const char* const kDefaultNames[] = {"Path",   "Location", "Camera Curve", "Ai Group", "Sector",
                                     "Weather", "Objective", "Building",    "Unit"};

// The file name without folders and extension.
std::string FileTitle(const char* path)
{
    std::string name = path != nullptr ? path : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Searched after the folders are gone, so a dot in a folder name cannot cut the title;
    // "units/tank.v2.obj" gives "tank.v2".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}
} // namespace

GBaseString<char> MakeUniqueName(GNamedKind kind, const char* wished, const char* prototypeFile,
                                 const std::function<bool(const char*)>& taken)
{
    const std::string name = wished != nullptr ? wished : "";
    std::string base;
    std::string candidate;
    if (name.empty())
    {
        const bool fromFile = kind == NAMED_BUILDING || kind == NAMED_UNIT;
        base = fromFile ? FileTitle(prototypeFile) : kDefaultNames[int(kind)];
        candidate = base + " #1";
    }
    else
    {
        const size_t hash = name.find_last_of('#');
        // "Tank #4" -> "Tank"; short names keep every character.
        base = name.size() > 3 && hash != std::string::npos && hash > 1 ? name.substr(0, hash - 1) : name;
        candidate = name;
    }
    // A taken "Tank #4" is followed by "Tank #1", then "Tank #2".
    for (int32 counter = 1; taken(candidate.c_str()); ++counter)
        candidate = base + " #" + std::to_string(counter);
    return GBaseString<char>(candidate.c_str());
}
