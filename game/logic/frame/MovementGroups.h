#pragma once
// Units that move together: the working set of one group order and the
// movement groups the game logic keeps while their members travel. A unit
// knows its group by index (GUnit::MovementGroup); a group knows its
// members by world index.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

// One member: its place in the formation relative to the group's goal.
struct GMovementGroupUnitProp
{
    uint32 Unit = 0;
    GVector2 FormationOffset = GVector2(0.0f, 0.0f);
    // Squared distance to the order point when the group was made with a
    // point, else 0.
    float Distance = 0.0f;
};

struct GMovementGroup
{
    GArray<GMovementGroupUnitProp> Members;
    // The speed every member keeps: the slowest member's, or 100.0 for a
    // formed-up group.
    float MoveSpeed = 0.0f;
    int32 LeadUnit = -1;
    int32 BiggestUnit = -1;
    // Heading of the formation; only the line formation keeps it.
    float FormationDir = 0.0f;
    // Set by the form-up order; not saved.
    uint8 FormedUp = 0;
};
G_RELOCATABLE(GMovementGroup)

// The units of one order while it is given.
struct GUnitGroup
{
    // The members' mean position (x, z) once filled.
    GVector2 Point = GVector2(0.0f, 0.0f);
    int32 LeadUnit = -1;
    float Radius = 0.0f;
    GArray<int32> Members;
};

// Formation types a unit can carry in FormationType.
enum GFormationType : int32
{
    FORMATION_SCATTER = 0,
    FORMATION_COMPRESSED = 1,
    FORMATION_LINE = 2,
};

class GPUnit;
// The speed of the first movement entry of a walker's animation; 0 for
// other kinds and walkers without entries.
float FirstMovementEntrySpeed(const GPUnit& prototype);

// The radius that marks an order point inside the group's own spread.
constexpr float kGroupRadiusInside = 100000.0f;
