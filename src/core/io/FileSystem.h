#pragma once
// The one place where files are opened.
//
// A search list of directories and "PACK" archives, in lookup order, and a
// home path. Reading a relative name looks through the search list and then
// the home path; writing, deleting and setting times always use the home
// path (or an absolute name as it is). The numbered patch archives beside
// the main archive "qzr.pak" ("qzr_01.pak", "qzr_02.pak", ... up to the
// first missing number) come first, the highest number first.
//
// Names accept '\\' and '/'. Disk names resolve without regard to ASCII
// case (platform/Files.h); archive keys are lower case.
//
// The context argument of OpenRead, OpenWrite and LoadFile makes the call
// required: with a context (the caller's name) a failure stops the program
// with a message that starts with it; with a null context the call returns
// null instead.
//
// Names that come from outside the installation (network messages,
// transferred maps and saved games, names typed by a player) are checked
// with IsConfinedName, or opened through the ...Confined entry points,
// which refuse them without stopping the program.

#include "core/io/Archive.h"
#include "core/io/Stream.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

struct GFileInfo
{
    bool IsDirectory = false;
    // 100-nanosecond intervals since 1 January 1601. An archive member
    // reports its archive file's time, so replacing an archive (a new
    // patch) changes the time of everything in it.
    uint64 LastWriteTime = 0;
    // Bytes. A compressed archive member reports its unpacked size, the
    // number of bytes reading it gives.
    uint64 Size = 0;
};

struct GFoundFile : GFileInfo
{
    GBaseString<char> Name;  // the bare file name
};
G_RELOCATABLE(GFoundFile)

// The order of file listings, for qsort over GFoundFile records: an entry
// named ".." first, then folders before files, then the names without
// regard to ASCII case (as _stricmp: letters folded to lower case, then
// byte values). Below, at or above zero.
int CompareFoundFiles(const void* a, const void* b);

struct GSearchPathElement
{
    enum
    {
        KindDirectory = 0,
        KindArchive = 1,
    };

    GSearchPathElement() = default;
    GSearchPathElement(const GSearchPathElement&) = delete;
    GSearchPathElement& operator=(const GSearchPathElement&) = delete;
    ~GSearchPathElement();

    int32 Kind = KindDirectory;
    // Directory: absolute path ending in '/' or '\\'. Archive: the ".pak".
    GBaseString<char> Path;
    // Archive only: the unpacked member directory (program allocator).
    uint8* Directory = nullptr;
    uint32 DirectorySize = 0;
    // Archive only: the archive file's last-write time when it was opened.
    uint64 ArchiveTime = 0;
};
G_RELOCATABLE(GSearchPathElement)

class GFileSystem
{
public:
    GFileSystem() = default;
    GFileSystem(const GFileSystem&) = delete;
    GFileSystem& operator=(const GFileSystem&) = delete;
    ~GFileSystem();

    // Builds the search list from the start-up file's SearchPaths (each
    // made absolute; entries ending in ".pak" are archives, opened at once)
    // and the home path from its HomePath. Replaces any earlier list.
    void SetSearchPaths(const GArray<GBaseString<char>>& searchPaths, const char* homePath);
    // Empties the search list (freeing every archive directory) and the
    // home path, as the exit handler does.
    void Release();

    GStream* OpenRead(const char* name, const char* context);
    // Always under the home path (or at the absolute name).
    GStream* OpenWrite(const char* name, const char* context);
    // *data = the whole file in a block from the program allocator (GFree),
    // *size its length; null and 0 when it cannot be read without context.
    void LoadFile(const char* name, uint8** data, int* size, const char* context);

    bool FileExists(const char* name);
    bool GetFileInfo(const char* name, GFileInfo& info);
    void FindFiles(const char* pattern, GArray<GFoundFile>& out);
    GBaseString<char> FindOnDisk(const char* name);
    GBaseString<char> GetFullPath(const char* name) const;
    const char* GetHomePath() const;
    static GBaseString<char> GetAbsolutePath(const char* name);

    // Creates every missing directory of path (taken as it is, relative to
    // the working directory).
    static void CreatePath(const char* path);
    int DeleteFile(const char* name);
    // Opens a new temporary file for the successor of name, beside it under
    // the home path: name + "." + eight random hexadecimal digits + ".tmp",
    // created exclusively and never through a symbolic link, so a link
    // planted at a predictable name is never written through. temporaryName
    // receives its name (for ReplaceFile or DeleteFile). Failure follows the
    // context rule of OpenWrite. Temporaries of name that an earlier run left
    // behind (it stopped between writing and replacing: unchanged for
    // StaleTemporarySeconds and held open by no writer) are removed first.
    GStream* OpenTemporary(const char* name, GBaseString<char>& temporaryName, const char* context);
    static int StaleTemporarySeconds;
    // Replaces name by the finished file temporaryName (both under the home
    // path) in one step, so the old file is never lost before its successor
    // is written: the successor and then the folder are synced around the
    // rename. On failure a warning names the reason and the temporary file
    // is deleted. True on success.
    bool ReplaceFile(const char* temporaryName, const char* name);
    static int RemoveDirectory(const char* name);
    // False when the time could not be set.
    bool SetFileTime(const char* name, uint64 time);

    // Reads the header and the directory of the archive element index.
    void OpenArchive(int index);
    // The member record of name in the archive element index.
    bool LookupArchive(int index, const char* name, GPackMember& member) const;

    // True when name is relative and stays inside the folder it is taken
    // against: not empty, no leading separator, no ':' (drive prefixes)
    // and no ".." component.
    static bool IsConfinedName(const char* name);
    // OpenRead / OpenWrite for a name from outside the installation: a name
    // that is not confined is refused with a warning and gives null; a
    // missing or unreadable file gives null. Never stops the program.
    GStream* OpenReadConfined(const char* name);
    GStream* OpenWriteConfined(const char* name);

    // A name starting with '/' or '\\' or with ':' as its second character.
    static bool IsAbsoluteName(const char* name);

    // Where a relative name is looked for, for messages a player can act
    // on: each search folder or archive in order, separated by ", " (the
    // working folder when the list is empty).
    GBaseString<char> DescribeSearchPaths() const;
    int GetSearchPathCount() const { return SearchList.GetCount(); }
    const GSearchPathElement& GetSearchPath(int index) const { return SearchList[index]; }

private:
    void RemoveStaleTemporaries(const char* name) const;
    // One step of a search-list walk: a directory element with the path the
    // name has there (which may not exist), or an archive that holds the
    // name, with its member record.
    struct GSearchStep
    {
        int Index;
        const GSearchPathElement& Element;
        GBaseString<char> Path;  // directory elements only
        GPackMember Member;      // archive elements only
    };
    // Walks the search list in lookup order for a relative name (an absolute
    // name has no walk) until visit(const GSearchStep&) returns true; true
    // then. Without withArchives only the directories are visited.
    template <typename Visit> bool WalkSearchList(const char* name, bool withArchives, Visit&& visit) const;

    GArchiveDirectory DirectoryOf(int index) const;
    GStream* OpenMember(int index, const char* name, const GPackMember& member, const char* context);
    void FindInArchive(int index, const GBaseString<char>& prefix, const GBaseString<char>& suffix,
                       GArray<GFoundFile>& out) const;
    static void FindOnDiskInto(const GBaseString<char>& fullPattern, GArray<GFoundFile>& out);
    static void AddFound(GArray<GFoundFile>& out, const GFoundFile& found);

    GArray<GSearchPathElement> SearchList;
    GBaseString<char> HomePath;
};

// The process-wide file system.
GFileSystem& GetFileSystem();

// A path cut into its root, whether it is absolute, and its components.
struct GPath
{
    explicit GPath(const char* path);

    // A drive letter and ':', or two separators and a server name, or empty.
    GBaseString<char> Root;
    // A separator follows the root.
    bool Absolute = false;
    GArray<GBaseString<char>> Parts;
};
