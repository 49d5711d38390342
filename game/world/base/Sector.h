#pragma once
// A named region of tiles whose flags the scripts switch at run time. A
// disabled sector closes its tiles and hides what stands on them.

#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

enum GSectorFlag : int32
{
    kSectorDisabled = 4,
    kSectorFlag8 = 8,
};

struct GSector
{
    GBaseString<char> Name;
    // Kept with the sector and saved; the world does not interpret it.
    int32 Value = 0;
    int32 Flags = 0;

    // The state of a sector made at run time: value 255, no flags.
    void Reset()
    {
        Value = 255;
        Flags = 0;
    }
};
G_RELOCATABLE(GSector)
G_TYPE_NAME(GSector, "struct GSector")
