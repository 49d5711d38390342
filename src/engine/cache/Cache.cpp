// The packed-asset cache: naming, dependency lists, validity and the
// engine's cache operations (folder, lookup with rebuild, packer dispatch).

#include "engine/cache/Cache.h"

#include <cstdarg>
#include <memory>

#include "core/base/Logger.h"
#include "core/base/MD5.h"
#include "core/time/Timer.h"
#include "core/io/FileSystem.h"
#include "core/templates/ContainerCommon.h"
#include "engine/include/Engine.h"
#include "engine/cache/Packers.h"

namespace
{
constexpr const char* kCacheSource = "3d/Engine";
constexpr uint64 kTimeWindow = 20000000; // 2 seconds in 100-nanosecond units
constexpr const char* kHexDigits = "0123456789ABCDEF";

using GPacker = void (*)(GStream& out, const char* sourcePath);
// Indexed by kind, so the order has to follow GEntityKind. A kind added there without an entry
// here would leave a null pointer in the last slot.
constexpr GPacker kPackers[EntityKindCount] = {PackTexture, PackModel, PackMaterial,
                                               PackAnim,    PackWave,  PackWaterMaterial};

void CheckKind(int kind)
{
    // The cast turns a negative kind into a large number, -1 into 4294967295, so one comparison
    // rejects both ends before a table is indexed.
    if (uint32(kind) >= uint32(EntityKindCount))
    {
        G_LOG_LOCATION(kCacheSource, "GEngine::PackEntity");
        GLogger::Panic("Entity type isn't supported.");
    }
}

uint64 BytesLeft(GStream& stream)
{
    // Measures by seeking to the end and back, which needs a seekable stream; the read position is
    // the same afterwards. A position past the end counts as 0 bytes left.
    const uint64 position = stream.Seek(0, GStream::SeekCurrent);
    const uint64 end = stream.Seek(0, GStream::SeekEnd);
    stream.Seek(int64(position), GStream::SeekStart);
    return end > position ? end - position : 0;
}

uint64 CurrentFileTime(const char* path)
{
    GFileInfo info;
    return GetFileSystem().GetFileInfo(path, info) ? info.LastWriteTime : 0;
}
} // namespace

GBaseString<char> GetCacheDigest(const char* sourcePath)
{
    GBaseString<char> normal(sourcePath != nullptr ? sourcePath : "");
    // Spellings that differ only in case or slash direction must give one digest, or the same
    // source would be packed twice: 'Data\Tree.X' and 'data/tree.x' share a packed file.
    normal.MakeLower();
    for (int i = 0; i < int(normal.GetLength()); ++i)
        if (normal[i] == '\\')
            normal[i] = '/';
    GMD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8*>(normal.CStr()), int(normal.GetLength()));
    uint8 digest[16];
    MD5Final(digest, &context);
    char text[33];
    for (int i = 0; i < 16; ++i)
    {
        text[2 * i] = kHexDigits[digest[i] >> 4];
        text[2 * i + 1] = kHexDigits[digest[i] & 15];
    }
    text[32] = 0;
    return GBaseString<char>(text);
}

GBaseString<char> GetCacheFileName(const GBaseString<char>& cachePath, int kind, const char* sourcePath)
{
    CheckKind(kind);
    const GBaseString<char> digest = GetCacheDigest(sourcePath);
    // A digest starting with 3A for kind 1 gives cachePath, then '3/A', the other 30 digits and
    // '.model'. The first digit picks one of the 16 folders that SetCacheDirectory names from the
    // same kHexDigits, so the case of the letters agrees.
    return cachePath + digest.Mid(0, 1) + "/" + digest.Mid(1, -1) + "." + kEntityExtensions[kind];
}

GFileDependency MakeFileDependency(const char* path)
{
    GFileDependency dependency;
    dependency.Path = path;
    dependency.Time = CurrentFileTime(path);
    return dependency;
}

void WriteDependencyList(GStream& out, const GArray<GFileDependency>& list)
{
    out.WriteU32(uint32(list.GetCount()));
    for (int i = 0; i < list.GetCount(); ++i)
    {
        list[i].Path.Save(out);
        out.WriteU32(uint32(list[i].Time));
        out.WriteU32(uint32(list[i].Time >> 32));
    }
}

void ReadDependencyList(GStream& in, GArray<GFileDependency>& list)
{
    list.Clear();
    // Each entry takes at least its length and its time: 10 bytes.
    const int32 count = GCheckArrayCount(int64(in.ReadU32()), int64(BytesLeft(in)), 10);
    // The count comes from the file, so it is checked against the bytes left before memory is
    // taken for it. With 25 bytes left, at most 2 entries of 10 bytes can fit.
    list.Resize(count);
    for (int i = 0; i < count; ++i)
    {
        list[i].Path.Load(in);
        const uint64 low = in.ReadU32();
        const uint64 high = in.ReadU32();
        list[i].Time = low | high << 32;
    }
}

bool DependenciesChanged(const GArray<GFileDependency>& list)
{
    // A file that was missing when packed and is still missing compares 0 with 0 and counts as
    // unchanged; one that has appeared since then forces a rebuild.
    for (int i = 0; i < list.GetCount(); ++i)
        if (CurrentFileTime(list[i].Path.CStr()) != list[i].Time)
            return true;
    return false;
}

void ThrowPackError(const char* source, int line, const char* function, const char* format, ...)
{
    GError text("");
    va_list args;
    va_start(args, format);
    GVFormat(text.Text, sizeof text.Text, format, args);
    va_end(args);
    throw GPackError(source, line, function, text);
}

GStream* OpenPackedOrStop(GEngine& engine, int kind, const char* source)
{
    try
    {
        return engine.GetCachedEntity(kind, source);
    }
    catch (const GPackError& error)
    {
        GLogger::SetLocation(error.Source, error.Line, error.Function);
        GLogger::Panic("%s", error.What());
    }
}

GStream* OpenPackedOrWarn(GEngine& engine, int kind, const char* source)
{
    try
    {
        return engine.GetCachedEntity(kind, source);
    }
    catch (const GPackError& error)
    {
        GLogger::SetLocation(error.Source, error.Line, error.Function);
        GLogger::Warning("%s", error.What());
        return nullptr;
    }
}

// Both limits are exclusive. With a source time of 100000000, a cached time of 119999999 matches
// and 120000000 does not. Subtracting the window from a source time of 1 would wrap round to a
// huge number and reject a good file, hence the two additions.
bool CacheTimeMatches(uint64 sourceTime, uint64 cachedTime)
{
    // Written without wrapping for times near 0 (archive members report 1).
    return cachedTime + kTimeWindow > sourceTime && cachedTime < sourceTime + kTimeWindow;
}

// ---------------------------------------------------------------------------
// The engine's cache operations.

namespace
{
bool StampWithFileSystem(const char* name, uint64 time)
{
    return GetFileSystem().SetFileTime(name, time);
}
} // namespace

GAssetCache::GAssetCache(GFileStamp stamp)
    : Stamp(stamp != nullptr ? stamp : StampWithFileSystem)
{
}

void GAssetCache::SetCacheDirectory(const char* path)
{
    // Emptied first and set again only at the end, so a null path or a failed folder leaves the
    // cache off rather than on the previous folder.
    CachePath.Empty();
    if (path == nullptr)
        return;
    GBaseString<char> folder(path);
    // One trailing separator is dropped because '/' is added below: 'cache/' and 'cache' both end
    // as 'cache/'.
    if (!folder.IsEmpty() && (folder[-1] == '/' || folder[-1] == '\\'))
        folder.Crop(0, int(folder.GetLength()) - 1);
    GFileSystem& files = GetFileSystem();
    // Folders that exist already are fine. One that is missing afterwards
    // (a read-only place, a name under a plain file) would fail every later
    // pack: the cache stays off, so loads pack in memory as without one.
    bool usable = true;
    auto create = [&files, &usable](const GBaseString<char>& name)
    {
        const GBaseString<char> full = files.GetFullPath(name.CStr());
        GFileSystem::CreatePath(full.CStr());
        GFileInfo info;
        if (usable && (!files.GetFileInfo(full.CStr(), info) || !info.IsDirectory))
        {
            G_LOG_LOCATION(kCacheSource, "GEngine::SetCacheDirectory");
            GLogger::Warning("CACHE: cannot create the folder '%s'; packing in memory", full.CStr());
            usable = false;
        }
    };
    create(folder);
    folder += "/";
    for (int n = 0; n < 16 && usable; ++n)
    {
        const char digit[2] = {kHexDigits[n], 0};
        create(folder + digit);
    }
    if (usable)
        CachePath = folder;
}

void GAssetCache::PackEntity(int kind, GStream& out, const char* source)
{
    GLogger::Message(1, "CACHE: PACKING '%s'", source);
    CheckKind(kind);
    if (GTimerInstance != nullptr)
        GTimerInstance->StartPeriod();
    try
    {
        kPackers[kind](out, source);
    }
    catch (...)
    {
        // Ends the period started above on this path too, so starts and ends stay paired when a
        // packer throws.
        if (GTimerInstance != nullptr)
            GTimerInstance->EndPeriodH();
        throw;
    }
    const uint64 microseconds = GTimerInstance != nullptr ? GTimerInstance->EndPeriodH() : 0;
    GLogger::Message(1, "  %d msec", int(microseconds / 1000));
}

namespace
{
// The payload packed into memory; a packer's error goes on to the caller.
GStream* PackInMemory(GAssetCache& cache, int kind, const char* source)
{
    // The unique_ptr frees the buffer if the packer throws; release hands it to the caller
    // otherwise. No version word is written here, so the rewind to the start lands on the payload.
    auto buffer = std::make_unique<GStreamBuffer>();
    cache.PackEntity(kind, *buffer, source);
    buffer->Rewind();
    return buffer.release();
}

// The cached file opened at its payload, or null when it must be rebuilt
// (another version, a changed dependency, a damaged header of our own).
std::unique_ptr<GStream> OpenValidCachedFile(GFileSystem& files, int kind, const char* name)
{
    std::unique_ptr<GStream> stream(files.OpenRead(name, "GEngine::GetCachedEntity"));
    if (stream == nullptr)
        return nullptr;
    try
    {
        if (EntityHasVersion(kind) && stream->ReadU32() != kEntityVersions[kind])
            return nullptr;
        if (EntityHasDependencies(kind))
        {
            GArray<GFileDependency> dependencies;
            ReadDependencyList(*stream, dependencies);
            // The dependency list is part of the payload the caller receives, so the stream goes
            // back to just after the 4-byte version word. The fixed offset holds because both
            // kinds with dependencies also have a version.
            stream->Seek(4, GStream::SeekStart);
            if (DependenciesChanged(dependencies))
                return nullptr;
        }
    }
    catch (const GError&)
    {
        return nullptr;
    }
    return stream;
}
} // namespace

// A missing source gives null even when a packed file for it still exists. With the cache off the
// payload is packed into memory; otherwise a valid cached file is opened, and failing that the
// source is packed, stored and opened again. Each way that yields a stream leaves it standing at
// the payload.
GStream* GAssetCache::GetCachedEntity(int kind, const char* source)
{
    CheckKind(kind);
    GFileSystem& files = GetFileSystem();
    GFileInfo sourceInfo;
    if (source == nullptr || !files.GetFileInfo(source, sourceInfo))
        return nullptr;

    if (CachePath.IsEmpty())
        return PackInMemory(*this, kind, source);

    const GBaseString<char> name = GetCacheFileName(CachePath, kind, source);
    GFileInfo cachedInfo;
    if (files.GetFileInfo(name.CStr(), cachedInfo) && !cachedInfo.IsDirectory && !sourceInfo.IsDirectory &&
        CacheTimeMatches(sourceInfo.LastWriteTime, cachedInfo.LastWriteTime))
        if (std::unique_ptr<GStream> stream = OpenValidCachedFile(files, kind, name.CStr()))
            return stream.release();

    // Rebuild beside the cached file and put it in place only when the
    // packer finished, stamped with the source's time.
    // The temporary file is created exclusively, never through a link.
    GBaseString<char> temporary;
    std::unique_ptr<GStream> out(files.OpenTemporary(name.CStr(), temporary, nullptr));
    if (out == nullptr)
    {
        // A folder that became unwritable: this load packs in memory.
        G_LOG_LOCATION(kCacheSource, "GEngine::GetCachedEntity");
        GLogger::Warning("%s: cannot write the packed file; packing in memory", name.CStr());
        return PackInMemory(*this, kind, source);
    }
    try
    {
        if (EntityHasVersion(kind))
            out->WriteU32(kEntityVersions[kind]);
        PackEntity(kind, *out, source);
    }
    catch (...)
    {
        // The stream is released before the delete, since Windows normally refuses to delete a
        // file that is still open.
        out.reset();
        files.DeleteFile(temporary.CStr());
        throw;
    }
    // Released before stamping, because data written out at the close could change the file's time
    // again. Stamping comes before the rename, so a file that took the stamp already has the
    // source's time when it appears under its final name.
    out.reset();
    if (!Stamp(temporary.CStr(), sourceInfo.LastWriteTime))
    {
        // Without the source's time the file reads as outdated: every later
        // load packs it again. Say so once per pack.
        G_LOG_LOCATION(kCacheSource, "GEngine::GetCachedEntity");
        GLogger::Warning("%s: cannot set the packed file's time; it will be packed again", name.CStr());
    }
    if (!files.ReplaceFile(temporary.CStr(), name.CStr()))
    {
        G_LOG_LOCATION(kCacheSource, "GEngine::GetCachedEntity");
        GLogger::Panic("%s: cannot store the packed file", name.CStr());
    }
    GStream* stream = files.OpenRead(name.CStr(), "GEngine::GetCachedEntity");
    // The file just stored starts with the version word, which is passed over so the caller begins
    // at the payload, as with a reused file.
    if (EntityHasVersion(kind))
        stream->ReadU32();
    return stream;
}

// --- The engine's cache interface ------------------------------------------------

void GEngine::SetCacheDirectory(const char* path) { Cache->SetCacheDirectory(path); }
// The reference is to the cache's own string, so its text changes with the next SetCacheDirectory.
const GBaseString<char>& GEngine::GetCacheDirectory() const { return Cache->GetCacheDirectory(); }
GStream* GEngine::GetCachedEntity(int kind, const char* source) { return Cache->GetCachedEntity(kind, source); }
void GEngine::PackEntity(int kind, GStream& out, const char* source) { Cache->PackEntity(kind, out, source); }
