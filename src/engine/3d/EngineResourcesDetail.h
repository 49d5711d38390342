#pragma once
// What the engine's resource files share: the logger location and the
// rules every table's load and walk follow. Internal to the engine.

#include <cstring>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/3d/Engine.h"

namespace EngineResourcesDetail
{
constexpr const char* kSource = "3d/Engine";

[[noreturn]] inline void NotAvailable(int line, const char* function)
{
    GLogger::NotAvailable(kSource, line, function);
}

inline bool IsEmptyName(const char* name)
{
    return name == nullptr || name[0] == 0;
}

inline bool FileExists(const char* name)
{
    return GetFileSystem().FileExists(name);
}

// A walk over a table that cannot hold entries yet: nothing to do while it
// is empty.
template <typename Table> void RequireEmpty(const Table& table, int line, const char* function)
{
    if (table.GetUsedCount() > 0)
        NotAvailable(line, function);
}

[[noreturn]] inline void LoadFailed(int line, const char* function, const char* name, const GError& error)
{
    GLogger::SetLocation(kSource, line, function);
    GLogger::Panic("Error loading %s: %s", name, error.What());
}

// The last-write time of a source file; 0 when it is missing or a folder.
inline uint64 SourceFileTime(const char* name)
{
    GFileInfo info;
    return GetFileSystem().GetFileInfo(name, info) && !info.IsDirectory ? info.LastWriteTime : 0;
}

// The first entry in use, from slot 1 upwards, whose name is exactly name;
// 0 for none. Entries without a name (made from a texture) never match.
template <typename Table> int FindNamed(const Table& table, const char* name)
{
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
        if (table[i] != nullptr && !table[i]->Name.IsEmpty() && std::strcmp(table[i]->Name.CStr(), name) == 0)
            return i;
    return 0;
}

// Reads a packed material (or water material) into a new object; a read
// error deletes it (without the leftover-reference message) and goes on to
// the caller.
template <typename Material> Material* ReadPackedMaterial(GEngine& engine, GStream& stream)
{
    Material* material = new Material(engine);
    try
    {
        material->Load(stream);
    }
    catch (...)
    {
        material->RefCount = 0;
        delete material;
        throw;
    }
    return material;
}

inline GResourceStatNode* NewStatRoot(const char* name)
{
    GResourceStatNode* root = new GResourceStatNode();
    root->Name = name;
    return root;
}
} // namespace EngineResourcesDetail
