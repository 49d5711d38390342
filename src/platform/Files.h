#pragma once
// Files and directories for the core's streams and file system.
//
// Names accept '\\' and '/' as separators. Relative names are taken against
// the working directory. Data names are written in mixed case, so every
// lookup that does not match a name on disk exactly is resolved again
// component by component without regard to ASCII case, through cached
// directory listings that are refreshed when a directory changes.
//
// Times are the game's file times: 100-nanosecond intervals since
// 1 January 1601 (UTC).
//
// Errors are reported as errno values; ErrorText gives the system's text.

#include <string>
#include <vector>

#include "platform/Types.h"

namespace Platform
{
struct GFileStatus
{
    bool IsDirectory = false;
    uint64 LastWriteTime = 0;
    // When the file or its status last changed (setting its write time
    // counts); nobody can set it back.
    uint64 LastChangeTime = 0;
    uint64 Size = 0;
};

struct GDirectoryEntry
{
    std::string Name;  // bare name as on disk ("." and ".." included)
    GFileStatus Status;
};

// The name with '\\' turned into '/' and, where the exact name does not
// exist, each existing component replaced by its on-disk spelling (a
// case-insensitive match; the exact spelling wins, otherwise the smallest
// name in byte order). Components that exist in no spelling are kept as
// given, so the result also names files about to be created.
std::string ResolvePath(const char* name);

// Descriptor of an existing file opened for reading, or -1 with error set.
int OpenFileRead(const char* name, int& error);
// Descriptor of a file created or truncated for writing, or -1 with error set.
int OpenFileWrite(const char* name, int& error);
// Descriptor of a new file created for writing, or -1 with error set
// (EEXIST when the name exists in any form, a symbolic link included: a
// link is never followed).
int CreateFileExclusive(const char* name, int& error);
void CloseFile(int fd);
// An advisory lock on an open file that says a writer is still at work on
// it; the system drops it when the file closes or the process ends, however
// it ends. False when it could not be taken.
bool MarkFileInUse(int fd);
// True when another open file holds that lock on the named file.
bool IsFileInUse(const char* name);
// Bytes read or written (short at the end of a file), or -1 with error set.
int64 ReadFile(int fd, void* buffer, uint32 count, int& error);
int64 WriteFile(int fd, const void* buffer, uint32 count, int& error);
// New position, or -1 with error set. origin: 0 start, 1 current, 2 end.
int64 SeekFile(int fd, int64 offset, int origin, int& error);
bool GetFileStatus(int fd, GFileStatus& status);

// True when error means that the file or a directory of its path is missing.
bool IsNotFoundError(int error);
// The system's text for an errno value ("" when there is none).
std::string ErrorText(int error);

// Status of a name; false when it does not exist.
bool GetPathStatus(const char* name, GFileStatus& status);
// Sets the last-write time; false on failure.
bool SetPathWriteTime(const char* name, uint64 time);

// Entries of the directory `directory` ("" = working directory) whose names
// match `pattern` ('*' any run, '?' one character, without regard to ASCII
// case, "*.*" = everything), in name order.
std::vector<GDirectoryEntry> FindEntries(const char* directory, const char* pattern);

// 0 on success, -1 with error set (EEXIST when it exists already).
int MakeDirectory(const char* name, int& error);
// The C run-time results (0 or -1).
int RemoveFile(const char* name);
int RemoveEmptyDirectory(const char* name);
// Renames from over to in one step (an existing `to` is replaced
// atomically); 0 on success, -1 otherwise.
int RenameFile(const char* from, const char* to);
// Replaces `to` by the finished file `from` so that a crash at any moment
// leaves either the old or the new file complete: syncs `from` (never
// through a symbolic link), renames it over `to`, then syncs the folder
// that holds the new name. 0 on success, -1 with error set.
int ReplaceFileDurably(const char* from, const char* to, int& error);

// The full path of a name against the working directory, normalised
// ("." and ".." components resolved textually), '/' separators.
std::string GetAbsolutePath(const char* name);

// Forgets every cached directory listing.
void ForgetDirectoryListings();
} // namespace Platform
