/*
 * Resolves file names against an ordered list of folders and archives, with the home folder as the
 * last resort, and reads, lists, writes and replaces files on that basis. SetSearchPaths builds
 * the list and unpacks each archive's directory into memory once; a member's data is read from the
 * archive file whenever it is opened. OpenRead, GetFileInfo and FindOnDisk share WalkSearchList,
 * which offers candidates in list order until a visitor accepts one. Writing, deleting and
 * replacing bypass the list and go through GetFullPath. Where a context is taken, null means a
 * quiet failure and text means a panic.
 */
#include "core/io/FileSystem.h"

#include <cerrno>
#include <chrono>
#include <cctype>
#include <climits>
#include <memory>
#include <random>
#include <cstring>
#include <string>

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/io/Decompress.h"
#include "platform/Files.h"

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The comparison is exact, so ".PAK" does not count as ".pak". The length test comes first because
// the start of the compared part would otherwise lie before the text.
bool EndsWith(const GBaseString<char>& text, const char* tail)
{
    const uint32 length = uint32(std::strlen(tail));
    return text.GetLength() >= length && std::memcmp(text.CStr() + text.GetLength() - length, tail, length) == 0;
}

bool EndsInSeparator(const GBaseString<char>& text)
{
    return !text.IsEmpty() && IsSeparator(text.CStr()[text.GetLength() - 1]);
}

// Case-insensitive and separator-insensitive equality of n characters.
bool SameKeyText(const char* a, const char* b, size_t n)
{
    // No terminator is looked for: both texts must have n characters, which FindInArchive makes
    // sure of by testing the key's size first.
    for (size_t i = 0; i < n; ++i)
        if (GArchiveDirectory::KeyCharacter(a[i]) != GArchiveDirectory::KeyCharacter(b[i]))
            return false;
    return true;
}

GBaseString<char> ToString(const std::string& text)
{
    return GBaseString<char>(text.c_str(), unsigned(text.size()));
}

// Platform::ErrorText as a GBaseString (never empty).
std::string SystemMessage(int error)
{
    std::string text = Platform::ErrorText(error);
    return text.empty() ? std::string("Unknown error") : text;
}

[[noreturn]] void PanicCouldNotOpen(const char* context, const char* path, int error)
{
    GLogger::Panic("%s: Couldn't open (%s): %s", context, path, SystemMessage(error).c_str());
}

// True when the last resort for a relative name, the home folder, is a
// folder of the search list too: the walk has just missed the very same
// name there, so looking again would only miss again.
bool HomeIsSearched(const GFileSystem& files, const char* name)
{
    if (GFileSystem::IsAbsoluteName(name))
        return false;  // no walk
    for (int i = 0; i < files.GetSearchPathCount(); ++i)
    {
        const GSearchPathElement& element = files.GetSearchPath(i);
        // The comparison is exact. A home path given in relative form does not match the absolute
        // paths of the list, which only costs a second look. An empty home path matches no folder,
        // as folder paths have at least their separator.
        if (element.Kind == GSearchPathElement::KindDirectory &&
            std::strcmp(element.Path.CStr(), files.GetHomePath()) == 0)
            return true;
    }
    return false;
}

GFileInfo MemberInfo(const GSearchPathElement& element, const GPackMember& member)
{
    GFileInfo info;
    info.IsDirectory = member.IsDirectory();
    info.LastWriteTime = element.ArchiveTime;
    // A member stored as is has UnpackedSize 0, so its stored size is the real one: stored 500
    // with unpacked 0 reports 500, stored 500 with unpacked 1,200 reports 1,200. A directory entry
    // (-1) reports its stored size too.
    info.Size = uint64(member.UnpackedSize > 0 ? member.UnpackedSize : member.StoredSize);
    return info;
}
}  // namespace

GSearchPathElement::~GSearchPathElement()
{
    // The element owns the block that GDecompress allocated for it in OpenArchive, so it goes back
    // through GFree. Views made by DirectoryOf point into this block and must not outlive the
    // element.
    GFree(Directory);
    Directory = nullptr;
}

GFileSystem::~GFileSystem()
{
    Release();
}

// Has the signature of a qsort comparison. The entry ".." sorts before everything else, then
// folders before files, then names decide; two entries that are both ".." fall through to the
// later tests.
int CompareFoundFiles(const void* a, const void* b)
{
    const GFoundFile& x = *static_cast<const GFoundFile*>(a);
    const GFoundFile& y = *static_cast<const GFoundFile*>(b);
    const bool xUp = x.Name.CompareCStr("..", false) == 0;
    const bool yUp = y.Name.CompareCStr("..", false) == 0;
    if (xUp != yUp)
        return xUp ? -1 : 1;
    if (x.IsDirectory != y.IsDirectory)
        return x.IsDirectory ? -1 : 1;
    return x.Name.Compare(y.Name, true);
}

GFileSystem& GetFileSystem()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are set up.
    static GFileSystem instance;
    return instance;
}

void GFileSystem::Release()
{
    SearchList.Clear(0);
    HomePath.Empty();
}

bool GFileSystem::IsAbsoluteName(const char* name)
{
    // The second character is read only when the first is not the terminator, so an empty name is
    // relative. Any character before the colon will do: "c:x" counts as absolute even without a
    // separator.
    return name != nullptr && (IsSeparator(name[0]) || (name[0] != 0 && name[1] == ':'));
}

bool GFileSystem::IsConfinedName(const char* name)
{
    if (name == nullptr || name[0] == 0 || IsSeparator(name[0]))
        return false;
    // A colon is refused at any position: "maps/c:x" fails here, although IsAbsoluteName looks for
    // one only in second place.
    if (std::strchr(name, ':') != nullptr)
        return false;
    const char* component = name;
    for (const char* c = name;; ++c)
    {
        if (*c == 0 || IsSeparator(*c))
        {
            // Only a component of exactly two dots is refused: "a/../b" fails, "a/..b" passes. The
            // terminator closes a component just as a separator does, so a trailing ".." is caught
            // before true can be returned.
            if (c - component == 2 && component[0] == '.' && component[1] == '.')
                return false;
            if (*c == 0)
                return true;
            component = c + 1;
        }
    }
}

GStream* GFileSystem::OpenReadConfined(const char* name)
{
    if (!IsConfinedName(name))
    {
        GLogger::Warning("Refused file name outside the game's folders (%s)", name != nullptr ? name : "");
        return nullptr;
    }
    // The null context turns a missing file into a null result instead of a panic.
    return OpenRead(name, nullptr);
}

GStream* GFileSystem::OpenWriteConfined(const char* name)
{
    if (!IsConfinedName(name))
    {
        GLogger::Warning("Refused file name outside the game's folders (%s)", name != nullptr ? name : "");
        return nullptr;
    }
    return OpenWrite(name, nullptr);
}

// Builds the list in the order given, which is also the lookup order: the first element that holds
// a name wins. Numbered archives that belong to "qzr.pak" are put in front afterwards, so they
// override everything listed.
void GFileSystem::SetSearchPaths(const GArray<GBaseString<char>>& searchPaths, const char* homePath)
{
    // Empties the home path as well, so homePath must not be a pointer obtained from GetHomePath.
    Release();
    GBaseString<char> mainBase;
    for (int i = 0; i < searchPaths.GetCount(); ++i)
    {
        const int index = SearchList.AddEmpty();
        GSearchPathElement& element = SearchList[index];
        element.Path = GetAbsolutePath(searchPaths[i].CStr());
        if (EndsWith(element.Path, ".pak"))
        {
            // Drops the four characters of ".pak": "/data/qzr.pak" leaves "/data/qzr", from which
            // "/data/qzr_01.pak" and its successors are formed. If several paths end this way, the
            // last one counts.
            if (EndsWith(element.Path, "qzr.pak"))
                mainBase = element.Path.Mid(0, int(element.Path.GetLength()) - 4);
            element.Kind = GSearchPathElement::KindArchive;
            OpenArchive(index);
        }
        else
        {
            element.Kind = GSearchPathElement::KindDirectory;
            // WalkSearchList and FindFiles append the name directly to the path, so a folder's
            // path must bring its own separator.
            if (!EndsInSeparator(element.Path))
                element.Path += "/";
        }
    }

    if (!mainBase.IsEmpty())
    {
        // The numbers must have no gap, since the loop ends at the first missing one. Each archive
        // goes in at index 0: with _01 and _02 present the list starts _02, _01, so the higher
        // number wins.
        for (int k = 1;; ++k)
        {
            const GBaseString<char> name = mainBase + GBaseString<char>::Formatted("_%02d.pak", k).CStr();
            // The name is absolute, so FileExists asks the disk directly and never consults the
            // list that is still being built.
            if (!FileExists(name.CStr()))
                break;
            SearchList.Insert(0);
            SearchList[0].Kind = GSearchPathElement::KindArchive;
            SearchList[0].Path = name;
            OpenArchive(0);
        }
    }

    HomePath = homePath != nullptr ? homePath : "";
    // An empty home path has to stay empty: with a separator added it would mean the root, and
    // GetFullPath would no longer leave relative names as they are.
    if (!HomePath.IsEmpty() && !EndsInSeparator(HomePath))
        HomePath += "/";
}

// Reads the header, then the packed directory, unpacks it into the element and validates it. Each
// failure ends in GLogger::Panic, which does not return, so the code after a check can rely on
// what was checked.
void GFileSystem::OpenArchive(int index)
{
    GSearchPathElement& element = SearchList[index];
    const char* path = element.Path.CStr();
    int error = 0;
    const int fd = Platform::OpenFileRead(path, error);
    if (fd < 0)
    {
        GLogger::SetLocation(GLogLocations::kFileSystemArchiveOpen);
        GLogger::Panic("Couldn't open (%s)", path);
    }
    GFileStream file(fd, true, false);

    uint8 headerBytes[GPackHeader::Size];
    GPackHeader header;
    bool headerRead = false;
    try
    {
        // ReadSome may deliver fewer bytes than asked for. A file shorter than 28 bytes, a read
        // failure and a wrong signature all end in the same message.
        headerRead = file.ReadSome(headerBytes, GPackHeader::Size) == uint32(GPackHeader::Size);
    }
    catch (const GError&)
    {
        headerRead = false;
    }
    if (!headerRead || !header.Parse(headerBytes))
    {
        GLogger::SetLocation(GLogLocations::kFileSystemArchiveHeader);
        GLogger::Panic("%s: Not a 'PACK' file", path);
    }

    Platform::GFileStatus status;
    if (!Platform::GetFileStatus(fd, status))
    {
        GLogger::SetLocation(GLogLocations::kFileSystemArchiveRead);
        GLogger::Panic("%s: Read error", path);
    }
    // The time of the archive is the time of every member: a replaced
    // archive makes everything cached from it stale.
    element.ArchiveTime = status.LastWriteTime != 0 ? status.LastWriteTime : 1;

    // The packed directory must lie inside the file before it is allocated.
    uint8* packed = nullptr;
    // The sum is formed in 64 bits: an offset of 0xFFFFFFF0 and a size of 0x20 would wrap to 0x10
    // in 32 bits and pass. If the range does not fit, packed stays null and the result is the same
    // read error as for a failed allocation.
    if (uint64(header.DirectoryOffset) + header.DirectoryPackedSize <= status.Size)
        packed = static_cast<uint8*>(GAlloc(header.DirectoryPackedSize > 0 ? header.DirectoryPackedSize : 1));
    bool read = packed != nullptr;
    if (read)
    {
        try
        {
            file.Seek(int64(header.DirectoryOffset), GStream::SeekStart);
            file.Read(packed, header.DirectoryPackedSize);
        }
        catch (const GError&)
        {
            read = false;
        }
    }
    if (!read)
    {
        GFree(packed);
        GLogger::SetLocation(GLogLocations::kFileSystemArchiveRead);
        GLogger::Panic("%s: Read error", path);
    }

    GStreamBuffer2 packedStream(packed, header.DirectoryPackedSize);
    // Carries the reason out of the handlers, so that the panic is raised in one place for both
    // kinds of failure.
    GError failure("");
    // GDecompress takes an int. A size above INT_MAX would turn negative in the cast, and
    // GDecompress answers a negative size with an empty block rather than an error.
    bool valid = header.DirectoryUnpackedSize <= uint32(INT_MAX);
    if (!valid)
        failure = GError("Decompression failed: size does not fit the data");
    else
    {
        try
        {
            element.Directory = GDecompress(&packedStream, int(header.DirectoryUnpackedSize));
            element.DirectorySize = header.DirectoryUnpackedSize;
            // The element's pointer and size must be set before this call, since DirectoryOf reads
            // them. The records are checked against the file size measured above; OpenMember
            // measures again later.
            DirectoryOf(index).Validate(status.Size);
        }
        catch (const GError& e)
        {
            failure = e;
            valid = false;
        }
    }
    if (!valid)
    {
        GLogger::SetLocation(GLogLocations::kFileSystemArchiveDirectory);
        GLogger::Panic("%s: Corrupt directory (%s)", path, failure.What());
    }
}

// A view of the element's memory, not a copy: cheap to make for each lookup, but valid only while
// the element keeps its block.
GArchiveDirectory GFileSystem::DirectoryOf(int index) const
{
    const GSearchPathElement& element = SearchList[index];
    return GArchiveDirectory(element.Directory, element.DirectorySize);
}

bool GFileSystem::LookupArchive(int index, const char* name, GPackMember& member) const
{
    // The index is tested first because the Kind test uses it. Wrong arguments are a caller's
    // mistake and panic, while a name the archive does not hold is an ordinary false.
    if (!SearchList.IsValidIndex(index) || SearchList[index].Kind != GSearchPathElement::KindArchive ||
        name == nullptr || IsAbsoluteName(name))
    {
        GLogger::SetLocation(GLogLocations::kFileSystemLookupArchive);
        GLogger::Panic("Invalid parameters");
    }
    // Names of any length: the lookup folds case and separators as it
    // compares, without a copy.
    return DirectoryOf(index).Lookup(name, member);
}

// Calls visit for the candidates in list order and stops at the first that returns true. A folder
// is offered without a look at the disk, so the visitor must test the path itself; an archive is
// offered only if it holds the name, with Member filled in. An absolute name gives false at once
// and the caller goes on to GetFullPath. Callers turn away null and empty names beforehand.
template <typename Visit>
bool GFileSystem::WalkSearchList(const char* name, bool withArchives, Visit&& visit) const
{
    if (IsAbsoluteName(name))
        return false;
    for (int i = 0; i < SearchList.GetCount(); ++i)
    {
        const GSearchPathElement& element = SearchList[i];
        // The step refers to the list's own element, so a visitor must not change the search list.
        GSearchStep step{i, element, GBaseString<char>(), GPackMember()};
        if (element.Kind == GSearchPathElement::KindDirectory)
            step.Path = element.Path + name;
        else if (!withArchives || !LookupArchive(i, name, step.Member))
            continue;
        if (visit(static_cast<const GSearchStep&>(step)))
            return true;
    }
    return false;
}

// Opens the archive file afresh for each member, so streams do not share a file position. A member
// stored as is gets read straight from the archive; a compressed one is unpacked whole into memory
// first. The caller deletes the returned stream.
GStream* GFileSystem::OpenMember(int index, const char* name, const GPackMember& member, const char* context)
{
    const GSearchPathElement& element = SearchList[index];
    int error = 0;
    const int fd = Platform::OpenFileRead(element.Path.CStr(), error);
    if (fd < 0)
    {
        if (context != nullptr)
            PanicCouldNotOpen(context, element.Path.CStr(), error);
        return nullptr;
    }
    // Declared outside the try block so that the handler can delete it when GDecompress throws.
    GArchiveStream* stored = nullptr;
    try
    {
        // The archive may have changed since its directory was read.
        Platform::GFileStatus status;
        // The stored size is compared with what is left after the offset, so no sum can overflow:
        // with a file of 1,000 bytes and an offset of 900, a stored size of 200 exceeds the
        // remaining 100 and is refused. The offset test must come first to keep the subtraction
        // from wrapping. A negative stored size becomes huge in the cast and fails too.
        if (!Platform::GetFileStatus(fd, status) || member.Offset > status.Size ||
            uint64(member.StoredSize) > status.Size - member.Offset)
        {
            // No stream has been given the descriptor yet, so it must be closed by hand before the
            // throw.
            Platform::CloseFile(fd);
            throw GError("Member lies outside the archive");
        }
        stored = new GArchiveStream(fd, member.Offset, uint64(member.StoredSize));
        // Covers 0, stored as is, and also -1, a directory entry: both return the raw stored
        // bytes.
        if (member.UnpackedSize <= 0)
            return stored;
        uint8* block = GDecompress(stored, member.UnpackedSize);
        // The unpacked block no longer depends on the archive, so the archive stream can go before
        // the memory stream is returned.
        delete stored;
        return new GStreamBuffer2(block, uint32(member.UnpackedSize));
    }
    catch (const GError& e)
    {
        // Still null if the range check threw, which delete accepts.
        delete stored;
        if (context != nullptr)
            GLogger::Panic("%s: Error loading %s: %s", context, name, e.What());
        return nullptr;
    }
}

GStream* GFileSystem::OpenRead(const char* name, const char* context)
{
    if (name == nullptr || name[0] == 0)
    {
        if (context != nullptr)
            GLogger::Panic("%s: Couldn't find file (%s)", context, "");
        return nullptr;
    }
    GStream* found = nullptr;
    int missed = ENOENT;
    if (WalkSearchList(name, true, [&](const GSearchStep& step) {
            if (step.Element.Kind == GSearchPathElement::KindArchive)
            {
                // Returning true ends the search even if found is null: a member that cannot be
                // opened is not replaced by a file of the same name further down the list. Folders
                // follow the same rule below, where only a not-found error lets the walk continue.
                found = OpenMember(step.Index, name, step.Member, context);
                return true;
            }
            int error = 0;
            const int fd = Platform::OpenFileRead(step.Path.CStr(), error);
            if (fd >= 0)
                found = new GFileStream(fd, true, false);
            else if (Platform::IsNotFoundError(error))
            {
                missed = error;
                return false;
            }
            else if (context != nullptr)
                PanicCouldNotOpen(context, step.Path.CStr(), error);
            return true;
        }))
        return found;

    const GBaseString<char> full = GetFullPath(name);
    // Starts from the walk's last not-found error. If the home folder was already searched,
    // nothing is opened below and this value is what gets reported.
    int error = missed;
    const int fd = HomeIsSearched(*this, name) ? -1 : Platform::OpenFileRead(full.CStr(), error);
    if (fd >= 0)
        return new GFileStream(fd, true, false);
    if (context != nullptr)
    {
        // Said so that a player can act: where the game looked. Generated
        // content that was never made ends here too.
        if (Platform::IsNotFoundError(error))
            GLogger::Panic("%s: Couldn't find file (%s) in the game's data folders (%s)", context, name,
                           DescribeSearchPaths().CStr());
        PanicCouldNotOpen(context, full.CStr(), error);
    }
    return nullptr;
}

GStream* GFileSystem::OpenWrite(const char* name, const char* context)
{
    // A relative name lands in the home folder, or is used as it stands when no home path is set.
    // The file written may therefore differ from the one OpenRead finds earlier in the search
    // list.
    const GBaseString<char> full = GetFullPath(name);
    int error = 0;
    const int fd = Platform::OpenFileWrite(full.CStr(), error);
    if (fd >= 0)
        return new GFileStream(fd, false, true);
    if (context != nullptr)
        PanicCouldNotOpen(context, full.CStr(), error);
    GLogger::SetLocation(GLogLocations::kFileSystemOpenWrite);
    GLogger::Message(0, "Couldn't open (%s): %s", full.CStr(), SystemMessage(error).c_str());
    return nullptr;
}

// Loads a whole file into a block from GAlloc, which the caller frees with GFree. An empty file
// yields a block with size 0, while a quiet failure yields null and 0, so the pointer tells the
// two apart.
void GFileSystem::LoadFile(const char* name, uint8** data, int* size, const char* context)
{
    *data = nullptr;
    *size = 0;
    const std::unique_ptr<GStream> stream(OpenRead(name, context));
    if (stream == nullptr)
        return;
    uint8* block = nullptr;
    try
    {
        // The seek to the end returns the length, which works alike for disk files and archive
        // members; without the rewind the read would start at the end.
        const uint64 length = stream->Seek(0, GStream::SeekEnd);
        stream->Rewind();
        // The size is handed out as an int, so anything above INT_MAX is refused before memory is
        // allocated.
        if (length > uint64(INT_MAX))
            throw GError("File is too large");
        block = static_cast<uint8*>(GAlloc(length > 0 ? size_t(length) : 1));
        if (block == nullptr)
            throw GError("Out of memory");
        stream->Read(block, uint32(length));
        *data = block;
        *size = int(length);
    }
    catch (const GError& e)
    {
        GFree(block);
        *data = nullptr;
        *size = 0;
        if (context != nullptr)
            GLogger::Panic("%s: Error loading %s: %s", context, name, e.What());
        return;
    }
}

bool GFileSystem::FileExists(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return false;
    GFileInfo info;
    // The first entry found decides: a folder of that name earlier in the list gives false, even
    // if a file of the same name follows later.
    return GetFileInfo(name, info) && !info.IsDirectory;
}

bool GFileSystem::GetFileInfo(const char* name, GFileInfo& info)
{
    // Reset first, and written again only after a successful look, so a false result leaves the
    // default values.
    info = GFileInfo();
    if (name == nullptr || name[0] == 0)
        return false;
    const auto fromDisk = [&info](const char* path) {
        Platform::GFileStatus status;
        if (!Platform::GetPathStatus(path, status))
            return false;
        info.IsDirectory = status.IsDirectory;
        info.LastWriteTime = status.LastWriteTime;
        info.Size = status.Size;
        return true;
    };
    if (WalkSearchList(name, true, [&](const GSearchStep& step) {
            if (step.Element.Kind == GSearchPathElement::KindDirectory)
                return fromDisk(step.Path.CStr());
            // The walk offers an archive only after its lookup has succeeded, so the member needs
            // no further test.
            info = MemberInfo(step.Element, step.Member);
            return true;
        }))
        return true;
    return !HomeIsSearched(*this, name) && fromDisk(GetFullPath(name).CStr());
}

// Keeps the first entry of each name. FindFiles adds in search order, so this is the one from the
// element that is searched first. The whole array is scanned for each addition.
void GFileSystem::AddFound(GArray<GFoundFile>& out, const GFoundFile& found)
{
    for (int i = 0; i < out.GetCount(); ++i)
        if (out[i].Name == found.Name)
            return;
    out.Add(found);
}

void GFileSystem::FindOnDiskInto(const GBaseString<char>& fullPattern, GArray<GFoundFile>& out)
{
    const char* text = fullPattern.CStr();
    const char* slash = nullptr;
    // Ends with slash at the last separator: "maps/a*.map" lists the folder "maps" with the
    // pattern "a*.map".
    for (const char* c = text; *c != 0; ++c)
        if (IsSeparator(*c))
            slash = c;
    std::string directory;
    const char* pattern = text;
    if (slash != nullptr)
    {
        // "/x" lists the root; "dir/x" lists dir.
        directory.assign(text, size_t(slash - text));
        if (directory.empty())
            directory = "/";
        pattern = slash + 1;
    }
    for (const Platform::GDirectoryEntry& entry : Platform::FindEntries(directory.c_str(), pattern))
    {
        GFoundFile found;
        found.IsDirectory = entry.Status.IsDirectory;
        found.LastWriteTime = entry.Status.LastWriteTime;
        found.Size = entry.Status.Size;
        found.Name = ToString(entry.Name);
        AddFound(out, found);
    }
}

void GFileSystem::FindInArchive(int index, const GBaseString<char>& prefix, const GBaseString<char>& suffix,
                                GArray<GFoundFile>& out) const
{
    const GSearchPathElement& element = SearchList[index];
    const size_t prefixLength = prefix.GetLength();
    const size_t suffixLength = suffix.GetLength();
    try
    {
        DirectoryOf(index).Walk([&](const std::string& key, const GPackMember& member) {
            if (key.size() <= prefixLength + suffixLength)
                return;  // the '*' stands for at least one character
            if (!SameKeyText(key.c_str(), prefix.CStr(), prefixLength))
                return;
            if (!SameKeyText(key.c_str() + key.size() - suffixLength, suffix.CStr(), suffixLength))
                return;
            // The search begins behind the prefix: "maps/x/a.map" has a separator at position 6
            // and is dropped. The suffix is searched as well, so a pattern with a separator after
            // the '*' matches nothing in an archive.
            if (key.find('/', prefixLength) != std::string::npos)
                return;  // never into subdirectories
            const size_t slash = key.rfind('/');
            GFoundFile found;
            // Assigns only the GFileInfo part of the entry; the name is set separately.
            static_cast<GFileInfo&>(found) = MemberInfo(element, member);
            found.Name = ToString(slash == std::string::npos ? key : key.substr(slash + 1));
            AddFound(out, found);
        });
    }
    catch (const GError& e)
    {
        // Checked when the archive was opened; kept for a directory that
        // changed in memory since.
        GLogger::Warning("%s: %s", element.Path.CStr(), e.What());
    }
}

void GFileSystem::FindFiles(const char* pattern, GArray<GFoundFile>& out)
{
    out.Clear(0);
    if (pattern == nullptr || pattern[0] == 0)
        return;
    if (!IsAbsoluteName(pattern))
    {
        for (int i = 0; i < SearchList.GetCount(); ++i)
        {
            const GSearchPathElement& element = SearchList[i];
            if (element.Kind == GSearchPathElement::KindDirectory)
            {
                FindOnDiskInto(element.Path + pattern, out);
                continue;
            }
            const char* star = std::strchr(pattern, '*');
            // In archives a pattern needs exactly one '*'. "a.map" and "a*b*" are skipped there
            // with a warning, while folders still receive them unchanged.
            if (star == nullptr || std::strchr(star + 1, '*') != nullptr)
            {
                GLogger::SetLocation(GLogLocations::kFileSystemFindFiles);
                GLogger::Warning("Search pattern is not valid in archive (%s)", pattern);
                continue;
            }
            const GBaseString<char> prefix(pattern, unsigned(star - pattern));
            const GBaseString<char> suffix(star + 1);
            FindInArchive(i, prefix, suffix, out);
        }
    }
    // For an absolute pattern this is the only place looked at. No HomeIsSearched test is needed:
    // if the home folder was already listed, AddFound drops the repeated names.
    FindOnDiskInto(GetFullPath(pattern), out);
}

GBaseString<char> GFileSystem::FindOnDisk(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return GBaseString<char>();
    Platform::GFileStatus status;
    GBaseString<char> found;
    // Archives are left out because a member has no disk path of its own to return.
    if (WalkSearchList(name, false, [&](const GSearchStep& step) {
            if (!Platform::GetPathStatus(step.Path.CStr(), status))
                return false;
            found = ToString(Platform::ResolvePath(step.Path.CStr()));
            return true;
        }))
        return found;
    if (HomeIsSearched(*this, name))
        return GBaseString<char>();
    const GBaseString<char> full = GetFullPath(name);
    if (Platform::GetPathStatus(full.CStr(), status))
        return ToString(Platform::ResolvePath(full.CStr()));
    return GBaseString<char>();
}

GBaseString<char> GFileSystem::GetFullPath(const char* name) const
{
    if (name == nullptr)
        return GBaseString<char>();
    // SetSearchPaths made the home path end in a separator, so the name can simply be appended.
    // Whether the file exists is not checked here.
    if (!IsAbsoluteName(name) && !HomePath.IsEmpty())
        return HomePath + name;
    return GBaseString<char>(name);
}

const char* GFileSystem::GetHomePath() const
{
    // Points into HomePath, so it holds only until the next SetSearchPaths or Release.
    return HomePath.CStr();
}

GBaseString<char> GFileSystem::GetAbsolutePath(const char* name)
{
    return ToString(Platform::GetAbsolutePath(name));
}

GBaseString<char> GFileSystem::DescribeSearchPaths() const
{
    if (SearchList.GetCount() == 0)
        return GetAbsolutePath(".") + " (the working folder)";
    GBaseString<char> text;
    for (int i = 0; i < SearchList.GetCount(); ++i)
    {
        if (i > 0)
            text += ", ";
        text += SearchList[i].Path;
    }
    return text;
}

void GFileSystem::CreatePath(const char* path)
{
    if (path == nullptr || std::strcmp(path, ".") == 0)
    {
        GLogger::SetLocation(GLogLocations::kFileSystemCreatePath);
        GLogger::Panic("Invalid parameter");
    }
    int error = 0;
    // The full path is tried first, so an existing parent costs a single call. For "a/b/c" with
    // only "a" present this attempt fails, the recursion creates "a/b", and the last line then
    // creates "a/b/c".
    if (Platform::MakeDirectory(path, error) == 0 || error == EEXIST)
        return;
    const GBaseString<char> text(path);
    const GBaseString<char> parent = text.GetDirectory();
    // A path whose first component cannot be created ends here quietly
    // rather than asking to create "." or the root.
    if (parent.IsEmpty() || parent == GBaseString<char>(".") || parent.GetLength() >= text.GetLength())
        return;
    // The parent is shorter than the path, as tested above, so the recursion must end.
    CreatePath(parent.CStr());
    Platform::MakeDirectory(path, error);
}

int GFileSystem::DeleteFile(const char* name)
{
    // Deletes through the full path only: a relative name never reaches a copy in another folder
    // of the search list.
    return Platform::RemoveFile(GetFullPath(name).CStr());
}

namespace
{
// Gives the current time in units of 100 nanoseconds counted from 1601, as RemoveStaleTemporaries
// needs it for comparison with a file's change time. The nanoseconds since 1970 are divided by
// 100, then the 11,644,473,600 seconds between the two starting points are added as ticks, so 1970
// itself becomes 116,444,736,000,000,000.
uint64 FileSystemNowAsFileTime()
{
    constexpr int64 kSecondsFrom1601To1970 = 11644473600LL;
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const int64 ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
    return uint64(ticks + kSecondsFrom1601To1970 * 10000000LL);
}

bool IsTemporaryOf(const std::string& entry, const std::string& stem)
{
    // "<stem>.xxxxxxxx.tmp", eight hex digits as OpenTemporary names them;
    // the stem is matched whole, as names are, without regard to ASCII case.
    const size_t stemLength = stem.size();
    // The 13 characters are the dot, eight digits and ".tmp": for the stem "a.bin" with 5
    // characters, "a.bin.0012abcd.tmp" has 18. This test must come first, as the positions used
    // below rely on it.
    if (entry.size() != stemLength + 13 || entry[stemLength] != '.')
        return false;
    for (size_t i = 0; i < stemLength; ++i)
        if (GArchiveDirectory::KeyCharacter(entry[i]) != GArchiveDirectory::KeyCharacter(stem[i]))
            return false;
    // The cast is required because isxdigit is undefined for negative values. Upper-case digits
    // are accepted too.
    for (size_t i = stemLength + 1; i < stemLength + 9; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(entry[i])))
            return false;
    return entry.compare(stemLength + 9, 4, ".tmp") == 0;
}
}

void GFileSystem::RemoveStaleTemporaries(const char* name) const
{
    const std::string full = GetFullPath(name).CStr();
    const size_t slash = full.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string() : full.substr(0, slash);
    const std::string stem = slash == std::string::npos ? full : full.substr(slash + 1);
    if (stem.empty())
        return;
    const uint64 now = FileSystemNowAsFileTime();
    // The pattern only narrows the listing: "a.bin.old.tmp" fits it as well, and IsTemporaryOf
    // makes the exact decision.
    for (const Platform::GDirectoryEntry& entry : Platform::FindEntries(directory.c_str(), (stem + ".*.tmp").c_str()))
    {
        // With 60 seconds an entry must have been unchanged for at least 600,000,000 ticks. The
        // age is added to the change time instead of subtracting that time from now, since an
        // unsigned difference would wrap for a change time in the future; such an entry is kept.
        if (entry.Status.IsDirectory || !IsTemporaryOf(entry.Name, stem) ||
            entry.Status.LastChangeTime + uint64(StaleTemporarySeconds) * 10000000ull > now)
            continue;
        // The change time, not the write time: a finished temporary may be
        // stamped with its source's time before it replaces its file. And
        // another process (a second game sharing the cache) may still write it.
        const std::string stale = directory.empty() ? entry.Name : directory + "/" + entry.Name;
        if (Platform::IsFileInUse(stale.c_str()))
            continue;
        // A failed removal is passed over silently; the next OpenTemporary for the same name tries
        // again.
        if (Platform::RemoveFile(stale.c_str()) == 0)
        {
            G_LOG_LOCATION("core/io/FileSystem", "GFileSystem::RemoveStaleTemporaries");
            GLogger::Message(0, "Removed %s, left by an earlier run", stale.c_str());
        }
    }
}

// How long a temporary must have been unchanged before clean-up may remove it, read anew for each
// entry. It must not be negative, as it is cast to an unsigned number.
int GFileSystem::StaleTemporarySeconds = 60;

// Creates a new file next to the target. The caller writes and closes it, then passes
// temporaryName to ReplaceFile. Both names go through GetFullPath, so they end up in the same
// folder. On failure temporaryName comes back empty.
GStream* GFileSystem::OpenTemporary(const char* name, GBaseString<char>& temporaryName, const char* context)
{
    RemoveStaleTemporaries(name);
    // A random name: a planted file or link at one name only costs a retry.
    std::random_device entropy;
    int error = 0;
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        // Gives names such as "save.dat.0012abcd.tmp". IsTemporaryOf expects exactly this form, so
        // a change here without one there would leave old temporaries lying around.
        temporaryName = GBaseString<char>(name) + GBaseString<char>::Formatted(".%08x.tmp", unsigned(entropy())).CStr();
        const int fd = Platform::CreateFileExclusive(GetFullPath(temporaryName.CStr()).CStr(), error);
        if (fd >= 0)
        {
            // Held until the stream closes: says to other runs' clean-up
            // that this temporary is not left over.
            Platform::MarkFileInUse(fd);
            return new GFileStream(fd, false, true);
        }
        // Only a name that is already taken deserves another attempt, up to 16 in all; other
        // errors do not depend on the random part.
        if (error != EEXIST)
            break;
    }
    // Built before the name is emptied, because the messages below still need it.
    const GBaseString<char> full = GetFullPath(temporaryName.CStr());
    temporaryName.Empty();
    if (context != nullptr)
        PanicCouldNotOpen(context, full.CStr(), error);
    G_LOG_LOCATION("core/io/FileSystem", "GFileSystem::OpenTemporary");
    GLogger::Message(0, "Couldn't open (%s): %s", full.CStr(), SystemMessage(error).c_str());
    return nullptr;
}

// Puts a finished temporary in the target's place. Both names resolve through GetFullPath, as they
// did in OpenTemporary.
bool GFileSystem::ReplaceFile(const char* temporaryName, const char* name)
{
    const GBaseString<char> from = GetFullPath(temporaryName);
    const GBaseString<char> to = GetFullPath(name);
    int error = 0;
    if (Platform::ReplaceFileDurably(from.CStr(), to.CStr(), error) == 0)
        return true;
    G_LOG_LOCATION("core/io/FileSystem", "GFileSystem::ReplaceFile");
    GLogger::Warning("Couldn't replace %s by %s: %s", to.CStr(), from.CStr(), SystemMessage(error).c_str());
    // After a failure the temporary is of no further use, so the caller has nothing left to clean
    // up.
    DeleteFile(temporaryName);
    return false;
}

int GFileSystem::RemoveDirectory(const char* name)
{
    // The name is used as given, like in CreatePath and unlike in DeleteFile: the home folder is
    // not put in front.
    return Platform::RemoveEmptyDirectory(name);
}

bool GFileSystem::SetFileTime(const char* name, uint64 time)
{
    // Resolves the name as OpenWrite does, so it stamps the file written there and not one found
    // through the search list.
    return Platform::SetPathWriteTime(GetFullPath(name).CStr(), time);
}

// Splits a path into its root, whether a separator follows the root, and its components, then logs
// the path put together again. A null or empty path leaves the members at their defaults and logs
// nothing.
GPath::GPath(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return;
    const size_t length = std::strlen(path);
    size_t rootLength = 0;
    // The root is a drive such as "c:" or two separators with the name behind them: "//srv/data/x"
    // has the root "//srv" with 5 characters and the parts "data" and "x".
    if (path[1] == ':')
        rootLength = 2;
    else if (IsSeparator(path[0]) && IsSeparator(path[1]))
    {
        rootLength = 2;
        while (rootLength < length && !IsSeparator(path[rootLength]))
            ++rootLength;
    }
    Root = GBaseString<char>(path, unsigned(rootLength));
    // "c:/x" is absolute, while "c:x" has a root but is not.
    Absolute = rootLength < length && IsSeparator(path[rootLength]);
    size_t start = rootLength;
    // Runs up to and including the length, so that the end closes the last part. Empty parts are
    // dropped: "a//b/" gives "a" and "b". The parts "." and ".." are kept as they are.
    for (size_t i = rootLength; i <= length; ++i)
    {
        if (i == length || IsSeparator(path[i]))
        {
            if (i > start)
                Parts.Add(GBaseString<char>(path + start, unsigned(i - start)));
            start = i + 1;
        }
    }
    // Joins with single '/' characters whatever the input used; only the separators inside the
    // root stay as they were.
    GBaseString<char> text = Root;
    if (Absolute)
        text += "/";
    for (int i = 0; i < Parts.GetCount(); ++i)
    {
        if (i > 0)
            text += "/";
        text += Parts[i];
    }
    GLogger::Message(0, "%s", text.CStr());
}
