#pragma once
// GTarget: one order (a task on a unit, a point, a point with a facing, a
// direction or a map path's node) and the parameters the task needs. The
// task and type numbers are carried by commands and saved games: never
// renumber them.
//
// Targets are shared by their holders (a unit's orders, its gunners and
// drivers) and reference-counted: the creator holds the first reference and
// releases it once it has handed the target on.

#include "core/dstruct/RTTI.h"
#include "core/math/Vector.h"
#include "core/templates/BaseString.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/UnitTypes.h"
#include "platform/Types.h"

class GWorld;

enum GTargetType : int32
{
    TARGET_TYPE_FORCE_DWORD = -1,
    TARGET_TYPE_NONE = 0,
    TARGET_TYPE_UNIT = 1,
    TARGET_TYPE_POINT = 2,
    TARGET_TYPE_POINT_AND_DIR = 3,
    TARGET_TYPE_DIR = 4,
};
G_RTTI_ENUM(GTargetType)

enum GTargetRange : int32
{
    TARGET_RANGE_OK = 0,
    TARGET_RANGE_TOOFAR = 1,
    TARGET_RANGE_TOOCLOSE = 2,
};
G_RTTI_ENUM(GTargetRange)

enum GTargetTask : int32
{
    TARGET_TASK_UNSPECIFIED = 0,
    TARGET_TASK_DEFAULT = 1,
    TARGET_TASK_MOVE = 2,
    TARGET_TASK_MOVE_PRIORITY = 3,
    TARGET_TASK_STOP = 4,
    TARGET_TASK_ATTACK = 5,
    TARGET_TASK_ATTACK_HOLDMOVE = 6,
    TARGET_TASK_ATTACK_MOVE = 7,
    TARGET_TASK_ASSAULT_BUILDING = 8,
    TARGET_TASK_DETONATE_C4 = 9,
    TARGET_TASK_MEDIC = 10,
    TARGET_TASK_SUPPLY = 11,
    TARGET_TASK_REPAIR = 12,
    TARGET_TASK_AMMO = 13,
    TARGET_TASK_DEACTIVATE = 14,
    TARGET_TASK_DEPLOYMINE = 15,
    TARGET_TASK_GO_ABOARD = 16,
    TARGET_TASK_MOVE_TO_COVER = 17,
    TARGET_TASK_PICKUP_EQUIPMENT = 18,
    TARGET_TASK_PICKUP_SUPPLYBOX = 19,
    TARGET_TASK_UNLOAD = 20,
    TARGET_TASK_UNLOAD_AND_SELECT = 21,
    TARGET_TASK_UNLOAD_ALL = 22,
    TARGET_TASK_UNLOAD_PASSENGERS = 23,
    TARGET_TASK_DROP_GEAR = 24,
    TARGET_TASK_TAKEOFF = 25,
    TARGET_TASK_LAND = 26,
    TARGET_TASK_ATSTRIKE = 27,
    TARGET_TASK_DIE = 28,
    TARGET_TASK_BOOMDIE = 29,
    TARGET_TASK_DISAPPEAR = 30,
    TARGET_TASK_CHANGE_BEHAVIOR = 31,
    TARGET_TASK_CHANGE_UNITSTATE = 32,
    TARGET_TASK_HIDE_OUTERGUNNERS = 33,
    TARGET_TASK_UNHIDE_OUTERGUNNERS = 34,
    TARGET_TASK_HOLDFIRE_ON = 35,
    TARGET_TASK_HOLDFIRE_OFF = 36,
    TARGET_TASK_SWAP_EQUIPMENT = 37,
    TARGET_TASK_EQUIP_UNIT = 38,
    TARGET_TASK_EXECUTE_MODDING = 39,
    TARGET_TASK_CAST_SMOKE = 40,
    TARGET_TASK_EXITRECON = 41,
    TARGET_TASK_ACTIVATE_MILITIA = 42,
    TARGET_TASK_DOCK = 43,
    TARGET_TASK_RESTRICT = 44,
    TARGET_TASK_MOVE_UP = 45,
    TARGET_TASK_MOVE_DOWN = 46,
    TARGET_TASK_PATROL = 47,
    TARGET_TASK_PATROL_WAIT = 48,
    TARGET_TASK_MOVEOUT_FROM_GAS = 49,
    TARGET_TASK_COUNT = 50,
};
G_RTTI_ENUM(GTargetTask)

class GTarget
{
public:
    explicit GTarget(GTargetTask task) : Task(task) {}
    // Every field but StringParam, with a count of 1: the copy is the new
    // holder's own order.
    GTarget(const GTarget& other);
    GTarget& operator=(const GTarget&) = delete;

    void AddRef() { ++RefCount; }
    // At 0 the target deletes itself. Releasing a target nobody holds stops
    // the program: it would free the target twice.
    void Release();
    int32 GetRefCount() const { return RefCount; }

    void SetUnit(int32 unitIdx);
    void SetPoint(const GPoint3& point);
    // On the ground or on the water surface, whichever is higher.
    void SetGroundPoint(const GWorld& world, const GPoint2& point);
    void SetPathPoint(int32 path, int32 node);
    void SetPointAndDir(const GPoint3& point, float dir);
    // On the ground (not lifted to the water surface).
    void SetGroundPointAndDir(const GWorld& world, const GPoint2& point, float dir);
    void SetDir(float dir);

    // Orders that end when the unit reaches the other unit.
    bool NeedsUnitContact() const;
    bool IsEqual(const GTarget* other, bool ignoreTask) const;
    // Brings Point up to date for the owner (a world index) and tells
    // whether the order is still possible.
    bool Refresh(GWorld& world, int32 ownerIdx);

    GTargetType Type = TARGET_TYPE_NONE;
    int32 UnitIdx = -1;
    int32 SubUnitIdx = -1;
    GPoint3 Point{0.0f, 0.0f, 0.0f};
    float Dir = 0.0f;
    GTargetRange TargetRange = TARGET_RANGE_TOOFAR;
    GTargetTask Task = TARGET_TASK_UNSPECIFIED;
    GGunnerType GunnerType = GUNNERTYPE_DEFAULT;
    GBehavior Behavior = UNIT_BEHAVIOR_HOLDMOVE;
    bool MoveBackward = false;
    int32 PathIdx = -1;
    int32 PathNodeIdx = -1;
    int32 NewMainGunner = 0;
    GUnitState UnitState = UNITSTATE_NORMAL;
    int32 MainAttackerGunner = -1;
    int32 BestPositionIdx = -1;
    int32 BestStoredUnitIdx = -1;
    bool GivenBySupplyUnit = false;
    GBaseString<char> StringParam;
    int32 PatrolTime = -1;
    int32 Counter = -1;
    GPoint3 AlternativePoint{0.0f, 0.0f, 0.0f};
    bool UseAlternativePoint = false;
    bool MouseTarget = false;

private:
    ~GTarget() = default;
    // The record's life-cycle functions; targets are still ended only by
    // Release.
    friend class GRTTIClassBuilder<GTarget>;

    int32 RefCount = 1;
};

// Every member but the count: the keys of a saved order.
G_RTTI_CLASS(GTarget)

// An order of that task on that unit.
inline bool IsTargetAt(const GTarget* target, GTargetTask task, int32 unitIdx)
{
    return target != nullptr && target->Type == TARGET_TYPE_UNIT && target->Task == task &&
           target->UnitIdx == unitIdx;
}
