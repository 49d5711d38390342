#pragma once
// A test's file system: names are searched in its scratch folder first,
// then in the folders given, and everything written goes to the scratch
// folder.

#include <initializer_list>

#include "core/io/FileSystem.h"
#include "support/TempDir.h"

inline void UseScratchSearchPaths(const TempDir& scratch, std::initializer_list<const char*> then = {})
{
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(scratch.Path().c_str()));
    for (const char* folder : then)
        paths.Add(GBaseString<char>(folder));
    GetFileSystem().SetSearchPaths(paths, scratch.Path().c_str());
}
