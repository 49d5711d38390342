#pragma once
// The player's own reflection text files ("engine.ini", "settings.ini",
// profiles): files a person may edit or an older version may have written.
// Unlike the game's data files, whose syntax errors stop the program, these
// are read without ever stopping it, and a file that cannot be used is
// reported so that the caller can keep it before anything overwrites it.

#include <functional>

#include "core/dstruct/RTTI.h"
#include "core/templates/BaseString.h"

enum class GPlayerFileStatus
{
    Read,     // the record was read
    Missing,  // no such file
    Unusable, // an old format, bad text, a member of another type, unreadable bytes, a folder
};

// Reads the file at name (taken as it is: callers pass the full path they
// also write to) into object. On Unusable, reason says why and object may
// be partly read: read into a scratch copy.
GPlayerFileStatus ReadPlayerFile(const char* name, const GRTTITypeDesc* type, void* object,
                                 const GRTTIUnits* units, GBaseString<char>& reason);

// The same for a text in memory (Missing is never answered).
GPlayerFileStatus ReadPlayerText(const char* text, uint32 size, const GRTTITypeDesc* type, void* object,
                                 const GRTTIUnits* units, GBaseString<char>& reason);

// True when a member of the text, at any depth of nested records, has the
// name of a member of the record but another type. The reader skips such
// a member (files of other versions load), so the player's value would be
// lost by the next save. The text must parse; errors are thrown.
bool HasMistypedMember(const char* text, uint32 size, const GRTTITypeDesc* type);

// Copies the file name to keptName through a temporary file that replaces
// keptName, so an older kept file is only replaced once the copy is whole.
// False when name cannot be read or the copy cannot be written.
bool KeepPlayerFile(const char* name, const char* keptName);

// Writes the record whole through an exclusive temporary file beside name,
// synced and put in place of name by replace (null: the file system's
// ReplaceFile, which renames it over the old file and syncs the folder).
// When any step fails the old file stays as it was.
using GPlayerFileReplace = std::function<bool(const char* temporaryName, const char* name)>;
bool WritePlayerFile(const char* name, const GRTTITypeDesc* type, const void* object, const GRTTIUnits* units,
                     const GPlayerFileReplace& replace = nullptr);
