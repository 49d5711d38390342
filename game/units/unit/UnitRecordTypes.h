#pragma once
// The small records and states a live unit keeps in its saved record
// beside the prototypes' enums: the seat change under way, the AI group's
// note, the hybrid seat, the civilian's state, the running move effects.
// Saved games carry them by the names their descriptors give.

#include "core/dstruct/RTTI.h"
#include "game/entities/Descriptors.h"
#include "platform/Types.h"

// A change of the gunner the unit operates, under way.
struct GGunnerChangeState
{
    int32 OldMainGunner = 0;
    int32 NeededMainGunner = 0;
    bool IsChanging = false;
    int32 ChangeCounter = 0;
    int32 ModelChangeTime = 0;
};
G_RTTI_STRUCT(GGunnerChangeState)

enum GAIGroupNote : int32
{
    AIN_NONE = 0,
    // A member sent into a fight apart from its group.
    AIN_FIGHTER_EXCEPTION = 1,
};
G_RTTI_ENUM(GAIGroupNote)

// A seat that is partly driver and partly gunner, and which part is active.
enum GHybridPositionStateType : int32
{
    HPS_NO_HYBRID_POSITION = 0,
    HPS_ONLY_PARTIALLYACTIVE_DRIVER = 1,
    HPS_ONLY_PARTIALLYACTIVE_GUNNER = 2,
};
G_RTTI_ENUM(GHybridPositionStateType)

enum GCivilState : int32
{
    CIVILSTATE_WAITING = 0,
    CIVILSTATE_WALKING_TO_POINT = 1,
    CIVILSTATE_WALKING_TO_ESCAPE = 2,
    CIVILSTATE_RUNNING_TO_ESCAPE = 3,
};
G_RTTI_ENUM(GCivilState)

// Which movement effects run: none, on the ground or on the water.
enum GMoveEffectType : int32
{
    MOVE_EFFECT_TYPE_NONE = 0,
    MOVE_EFFECT_TYPE_GROUND = 1,
    MOVE_EFFECT_TYPE_WATER = 2,
};
G_RTTI_ENUM(GMoveEffectType)

// Orders and units carry a behaviour; saved by name.
G_RTTI_ENUM(GBehavior)
