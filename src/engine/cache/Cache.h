#pragma once
// The packed-asset cache: one packed file per source asset and entity kind
// under the cache folder, named by the MD5 digest of the normalised source
// path, starting with the kind's format version (none for "ogg"), valid
// while its time stamp is within 2 seconds of the source's and, for
// materials and water materials, while every file of its dependency list
// still has the time it had when the file was packed.
//
// GAssetCache is the engine's cache object; GEngine::SetCacheDirectory,
// GetCachedEntity and PackEntity delegate to it.
//
// Differences from the plain rebuild-in-place: a packed file is written to
// a temporary file beside it, stamped, and renamed into place only when the
// packer finished; a packer that fails leaves no file and no stamp. A
// cached file whose header cannot be read is rebuilt rather than reported.
// A file that cannot be stamped is still put in place and used, with a
// warning: it keeps the time of its writing, so later loads pack it again.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

class GEngine;
class GStream;

// Entity kinds: the number every loader passes to the cache.
enum GEntityKind : int
{
    EntityTexture = 0,
    EntityModel = 1,
    EntityMaterial = 2,
    EntityAnimation = 3,
    EntityWave = 4,
    EntityWaterMaterial = 5,
    EntityKindCount = 6,
};

// The file extension and the format version of each kind, indexed by kind.
// "ogg" files carry no version word (its 1 is never stored).
inline constexpr const char* kEntityExtensions[EntityKindCount] = {"texture", "model",  "material",
                                                                   "animseq", "ogg",    "wmaterial"};
inline constexpr uint32 kEntityVersions[EntityKindCount] = {1, 15, 10, 11, 1, 2};

// Whether the packed file of a kind starts with the version word.
inline constexpr bool EntityHasVersion(int kind)
{
    return kind != EntityWave;
}

// Whether the packed payload of a kind starts with a dependency list.
inline constexpr bool EntityHasDependencies(int kind)
{
    return kind == EntityMaterial || kind == EntityWaterMaterial;
}

// One source file that went into a packed file, with its last-write time
// (100-nanosecond intervals since 1601; 0 for a file that did not exist, 1
// for archive members of archives without a time).
struct GFileDependency
{
    GBaseString<char> Path;
    uint64 Time = 0;
};
G_RELOCATABLE(GFileDependency)

// The cache file of a source: cachePath (ending in '/'), the first
// upper-case hexadecimal digit of the MD5 digest of the normalised path,
// '/', the other 31 digits, '.', the kind's extension. Normalising turns
// '\\' into '/' and ASCII capitals into lower case.
GBaseString<char> GetCacheFileName(const GBaseString<char>& cachePath, int kind, const char* sourcePath);

// The 32 upper-case hexadecimal digits of the digest of the normalised path.
GBaseString<char> GetCacheDigest(const char* sourcePath);

// A dependency on path with the time the file system reports for it now
// (0 when it does not exist).
GFileDependency MakeFileDependency(const char* path);

// u32 count, then per entry u16 length, the path bytes and the u64 time
// (low 32 bits first). Packers of kinds 2 and 5 write it first.
void WriteDependencyList(GStream& out, const GArray<GFileDependency>& list);
// Replaces list by the stored one. A count above 16,777,216 or one the
// stream cannot hold throws "Invalid Array Size"; a short stream throws
// the stream's read error.
void ReadDependencyList(GStream& in, GArray<GFileDependency>& list);
// True when some entry's file now has another time than the stored one
// (exact comparison; a missing file counts as time 0).
bool DependenciesChanged(const GArray<GFileDependency>& list);

// The cached file is valid for a source of sourceTime while
// sourceTime - 2 s < cachedTime < sourceTime + 2 s.
bool CacheTimeMatches(uint64 sourceTime, uint64 cachedTime);

// The cache folder and the lookup with rebuild. Owned by the engine; the
// loaders of every table reach packed files through it.
class GAssetCache
{
public:
    // Gives a packed file (a name under the home path) its source's time;
    // false when the time could not be set.
    using GFileStamp = bool (*)(const char* name, uint64 time);

    // stamp null: the file system's SetFileTime. Tests give one that fails.
    explicit GAssetCache(GFileStamp stamp = nullptr);
    GAssetCache(const GAssetCache&) = delete;
    GAssetCache& operator=(const GAssetCache&) = delete;

    // Creates the folder and its 16 digit folders; a folder that cannot be
    // made is a warning and leaves the cache off, as null does (packs go to
    // memory).
    void SetCacheDirectory(const char* path);
    // The cache folder ending in '/', empty while the cache is off.
    const GBaseString<char>& GetCacheDirectory() const { return CachePath; }
    // A readable stream positioned at the payload of the packed form of the
    // source, built when missing or stale (in memory when the folder cannot
    // take it); null when the source does not exist. A packer's refusal
    // (GPackError) or read error goes on to the caller, leaving no file. The
    // caller deletes the stream.
    GStream* GetCachedEntity(int kind, const char* source);
    // Runs the packer of the kind into out; a kind above 5 is fatal.
    void PackEntity(int kind, GStream& out, const char* source);

private:
    GBaseString<char> CachePath;
    GFileStamp Stamp;
};

// GEngine::GetCachedEntity for a resource table. A source its packer
// refuses (GPackError) is met one of two ways, both with the packer's own
// message at the packer's location: a table without a fallback stops the
// program; a table with one (the fallback material, an old object kept on
// reload, no sound) logs a warning and gets null, as for a missing source.
// Read errors (GError) go on to the caller either way.
GStream* OpenPackedOrStop(GEngine& engine, int kind, const char* source);
GStream* OpenPackedOrWarn(GEngine& engine, int kind, const char* source);
