#pragma once
// The scene's overlay of coloured 3D lines: one group per client, kept in a
// handle table of kind 11 (slot 0 reserved, so 0 is never a group). A group
// that follows the ground has its lines cut into short pieces that the
// renderer lays on the terrain.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

// Colours are 0xAARRGGBB.
struct GLineGroupLine
{
    GVector3 P0;
    uint32 Colour0;
    GVector3 P1;
    uint32 Colour1;
};
G_RELOCATABLE(GLineGroupLine)
G_TYPE_NAME(GLineGroupLine, "struct GLineGroupLine")

struct GLineGroupProp
{
    GArray<GLineGroupLine> Lines;
    // A disabled group accepts no lines and is not drawn.
    uint8 Enabled = 1;
    uint8 FollowGround = 0;
};
G_RELOCATABLE(GLineGroupProp)
G_TYPE_NAME(GLineGroupProp, "struct GLineGroupProp")
