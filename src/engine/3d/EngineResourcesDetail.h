#pragma once
// What the engine's resource files share: the logger location and the
// rules every table's load and walk follow. Internal to the engine.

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

inline GResourceStatNode* NewStatRoot(const char* name)
{
    GResourceStatNode* root = new GResourceStatNode();
    root->Name = name;
    return root;
}
} // namespace EngineResourcesDetail
