#pragma once
// What the engine's resource files share: the logger location and the
// rules every table's load and walk follow. Internal to the engine.

#include <cstring>
#include <memory>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/cache/Cache.h"

namespace EngineResourcesDetail
{
constexpr const char* kSource = "3d/Engine";

inline bool IsEmptyName(const char* name)
{
    return name == nullptr || name[0] == 0;
}

inline bool FileExists(const char* name)
{
    return GetFileSystem().FileExists(name);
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

// Loads a material (or water material) by name into its table: a name in
// use gains a reference; otherwise an existing source is packed or read from
// the cache (kind, through open: OpenPackedOrStop or OpenPackedOrWarn) into
// a new slot. 0 for an empty name, a missing source or nothing cached; a
// damaged packed file stops the program.
template <typename Material, typename Table>
uint32 LoadShared(GEngine& engine, Table& table, uint32& handle, const char* fileName, int kind,
                  GStream* (*open)(GEngine&, int, const char*), int line, const char* function)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    if (const int found = FindNamed(table, fileName); found > 0)
    {
        table[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    const uint64 sourceTime = SourceFileTime(fileName);
    if (sourceTime == 0 && !FileExists(fileName))
        return 0;
    const std::unique_ptr<GStream> stream(open(engine, kind, fileName));
    if (stream == nullptr)
        return 0;
    Material* material = nullptr;
    try
    {
        material = ReadPackedMaterial<Material>(engine, *stream);
    }
    catch (const GError& error)
    {
        LoadFailed(line, function, fileName, error);
    }
    const int slot = table.Add();
    table[slot] = material;
    material->Name = fileName;
    material->SourceTime = sourceTime;
    handle = uint32(slot);
    return handle;
}

// Puts an object read anew from its cached file in place of a slot's
// object, keeping the old one's references, name and source time. A null
// stream changes nothing; a read error is logged and the old object stays
// in use. True when the slot holds a new object. Takes the stream.
template <typename Material, typename Table>
bool ReplaceFromCache(GEngine& engine, Table& table, uint32 handle, GStream* source, int line,
                      const char* function)
{
    const std::unique_ptr<GStream> stream(source);
    if (stream == nullptr)
        return false;
    Material* old = table[int(handle)];
    Material* material = nullptr;
    try
    {
        material = ReadPackedMaterial<Material>(engine, *stream);
    }
    catch (const GError& error)
    {
        GLogger::SetLocation(kSource, line, function);
        GLogger::Message(0, "Error loading %s: %s", old->Name.CStr(), error.What());
        return false;
    }
    material->RefCount = old->RefCount;
    material->Name = old->Name;
    material->SourceTime = old->SourceTime;
    old->RefCount = 0;
    delete old;
    table[int(handle)] = material;
    return true;
}

// Drops one reference of a slot's object, freeing the object and the slot
// when none is left; an empty slot is freed, a handle not in use ignored.
template <typename Table> void ReleaseCounted(Table& table, uint32 handle)
{
    if (!table.IsValidIndex(int(handle)))
        return;
    auto* object = table[int(handle)];
    if (object == nullptr)
    {
        table.Remove(int(handle));
        return;
    }
    if (object->Release() == 0)
    {
        delete object;
        table.Remove(int(handle));
    }
}

// Reloads every named entry whose source file changed (a new write time)
// or whose dependencies did; a successful reload takes the new time.
template <typename Table, typename Reload> void ReloadChanged(Table& table, Reload reload)
{
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
    {
        auto* object = table[i];
        if (object == nullptr || object->Name.IsEmpty())
            continue;
        const char* name = object->Name.CStr();
        if (!FileExists(name))
            continue;
        const uint64 time = SourceFileTime(name);
        if (time == object->SourceTime && !DependenciesChanged(object->Dependencies))
            continue;
        if (reload(uint32(i)))
            table[i]->SourceTime = time;
    }
}

inline GResourceStatNode* NewStatRoot(const char* name)
{
    GResourceStatNode* root = new GResourceStatNode();
    root->Name = name;
    return root;
}
} // namespace EngineResourcesDetail
