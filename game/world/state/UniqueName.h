#pragma once
// Unique names of map records (paths, locations, placed units...): a wished
// name is kept when nobody has it; otherwise its " #n" ending is dropped and
// numbers are tried from 1 until one is free.

#include <functional>

#include "core/templates/BaseString.h"
#include "platform/Types.h"

// The record kinds that have names, with the default names of each.
enum GNamedKind : int32
{
    NAMED_PATH = 0,
    NAMED_LOCATION = 1,
    NAMED_CAMERA_CURVE = 2,
    NAMED_AI_GROUP = 3,
    NAMED_SECTOR = 4,
    NAMED_WEATHER = 5,
    NAMED_OBJECTIVE = 6,
    NAMED_BUILDING = 7,
    NAMED_UNIT = 8,
};

// taken tells whether another record of the kind (the caller's heaps, in
// their order, the ignored record skipped) already has a name; the compare
// is case-sensitive. An empty wished name starts from the kind's default
// name, or for buildings and units from the title of the prototype file.
GBaseString<char> MakeUniqueName(GNamedKind kind, const char* wished, const char* prototypeFile,
                                 const std::function<bool(const char*)>& taken);
