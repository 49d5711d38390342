// The members of a live unit as the trigger script reads and writes them.

#include "game/ai/AIGroups.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionValues.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/TerrainEdge.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

using namespace Script;
using namespace MissionValues;

namespace
{
// Type tag of member 7 in both directions: GetUnitMember stamps it on the value and the type table
// in SetUnitMember demands it, so a script can write back what it read.
constexpr uint32 kBehaviourValue = 20;

// The first gunner when its prototype counts ammunition, else null.
GGunner* CountedGunner(const GUnit& unit)
{
    const GArray<GGunner*>& gunners = unit.GetGunners();
    if (gunners.GetCount() == 0 || gunners[0] == nullptr)
        return nullptr;
    const GPGunner* prototype = gunners[0]->GetPrototype();
    return prototype != nullptr && prototype->Ammo != 0 ? gunners[0] : nullptr;
}

bool Lies(const GUnit& unit)
{
    // A unit whose state is still changing does not count as lying, even when ActiveState already
    // says UNITSTATE_LAY.
    return unit.UnitStateProperties.ActiveState == UNITSTATE_LAY && !unit.UnitStateProperties.StateChanging;
}
} // namespace

// Fills result only when it returns OK; a member without a case, 1 among them, ends in the default
// branch and leaves result as it was.
int GMission::GetUnitMember(const GUnit& unit, int32 member, sValue& result)
{
    switch (member)
    {
    case 0:
    {
        const GGunner* gunner = CountedGunner(unit);
        // Scripts see ammunition as whole hundredths: 0.125 gives 12.5, which rounds to the even
        // 12. A unit without a counted gunner reads 0.
        result = sValue::Make(VT_Int, gunner != nullptr ? RoundEven(gunner->Ammo * 100.0f) : 0);
        return OK;
    }
    case 2:
        result = sValue::Make(VT_AIGroup, unit.AIGroup);
        return OK;
    case 3:
        result = sValue::Make(VT_Int, RoundEven(unit.HP * 100.0f));
        return OK;
    case 4:
        result = sValue::Make(VT_Int, unit.GetLevel());
        return OK;
    // With Abandoned set and LastControllingPlayer at -1 the answer is 11.
    case 5:
        // An abandoned unit answers for the player who last held it.
        result = sValue::Make(VT_Player, !unit.Abandoned            ? unit.Player
                                         : unit.LastControllingPlayer < 0 ? 11
                                                                          : unit.LastControllingPlayer);
        return OK;
    case 6:
        result = sValue::Point(unit.Pos.x, unit.Pos.z);
        return OK;
    case 7:
        result = sValue::Make(kBehaviourValue, unit.Behavior);
        return OK;
    case 8:
        result = Bool(unit.HoldFire);
        return OK;
    case 9:
        result = Bool(unit.IsRelaxing);
        return OK;
    case 10:
        result = Bool(Lies(unit));
        return OK;
    case 11:
    {
        const int32 local = World.GetLocalPlayer();
        // The unsigned cast turns a negative player index into a huge number, so one comparison
        // keeps the shift count within 0 to 31. It has to stand before the shift.
        result = Bool(uint32(local) < 32u && (unit.SyncedSelection >> local & 1u) != 0);
        return OK;
    }
    case 12:
        result = Bool(unit.EnableSearchCover);
        return OK;
    case 13:
        result = Bool(unit.Invulnerable);
        return OK;
    case 14:
        result = Bool(unit.CanMoveOn_VB_TERRAIN_EDGE_Flag);
        return OK;
    case 15:
        // Radians to degrees, cut towards zero and not rounded: 1.0 gives 57, and -0.5 gives -28.
        // Writing 57 back stores about 0.995, so a read followed by a write can turn the unit
        // slightly.
        result = sValue::Make(VT_Int, int32(unit.Dir * 57.2957764f));
        return OK;
    case 16:
        result = sValue::Make(VT_Int, int32(unit.XP));
        return OK;
    default:
        return PARAM_Fail_InvalidMemberIndex;
    }
}

// The member and the value's type are checked before the unit is touched. The index has to name an
// existing unit, since the pointer from GetUnit is dereferenced directly.
int GMission::SetUnitMember(int32 index, int32 member, const sValue& value)
{
    // Member 11, the local player's selection, can be read but not written. The range test also
    // keeps member within the 17 entries of kTypes.
    if (member < 0 || member > 16 || member == 11)
        return PARAM_Fail_InvalidMemberIndex;
    if (member == 1)
        return Fail_NotImplemented;
    // The type each member takes.
    static constexpr uint32 kTypes[17] = {VT_Int,  VT_None, VT_AIGroup, VT_Int, VT_Int, VT_Player,
                                          VT_Point, kBehaviourValue, VT_Bool, VT_Bool, VT_Bool, VT_None,
                                          VT_Bool, VT_Bool, VT_Bool, VT_Int, VT_Int};
    // The types must match exactly; an integer given for a boolean member is refused, not
    // converted.
    if (value.Type != kTypes[member])
        return PARAM_Fail_InvalidValueType;
    GUnit& unit = *World.GetUnit(index);
    const bool flag = value.Data != 0;
    switch (member)
    {
    case 0:
        // Without a counted gunner the write is dropped and still reports OK, in line with the 0
        // that reading gives.
        if (GGunner* gunner = CountedGunner(unit))
            gunner->Ammo = float(value.Data) * 0.01f;
        return OK;
    case 2:
        // -1 names no group, so it skips the lookup and goes on to SetUnitAIGroup as it is.
        if (value.Data != -1 && GetAIGroup(value.Data) == nullptr)
            return PARAM_Fail_InvalidGroupIndex;
        SetUnitAIGroup(index, value.Data);
        return OK;
    case 3:
        unit.SetHP(float(value.Data) * 0.01f);
        return OK;
    case 4:
        unit.SetLevel(value.Data);
        return OK;
    case 5:
        // Compared unsigned, so a negative player is refused by the same test as one that is too
        // large.
        if (uint32(value.Data) >= uint32(GGameLogic::kPlayerCount))
            return PARAM_Fail_InvalidVariableIndex;
        unit.SetPlayer(value.Data);
        return OK;
    case 6:
    {
        // The old position is copied before x and z change, because UpdateUnitOnParcel needs it
        // beside the new one. The height y stays as it was.
        const GPoint3 previous = unit.Pos;
        unit.Pos.x = value.PointX();
        unit.Pos.z = value.PointY();
        World.UpdateUnitOnParcel(index, previous);
        return OK;
    }
    case 7:
        unit.Behavior = value.Data;
        return OK;
    case 8:
        unit.HoldFire = flag;
        return OK;
    case 9:
        unit.IsRelaxing = flag;
        return OK;
    case 10:
        unit.ChangeUnitState(flag ? UNITSTATE_LAY : UNITSTATE_NORMAL, false);
        return OK;
    case 12:
        unit.EnableSearchCover = flag;
        return OK;
    case 13:
        unit.Invulnerable = flag;
        return OK;
    case 14:
        unit.CanMoveOn_VB_TERRAIN_EDGE_Flag = flag;
        // Comes after the flag is stored, so the refresh works from the new value.
        RefreshTerrainEdgeMask(unit);
        return OK;
    case 15:
        unit.Dir = float(value.Data) * 0.0174532924f;
        return OK;
    case 16:
    {
        // Experience never falls.
        const int32 gain = int32(float(value.Data) - unit.XP);
        if (gain >= 1)
            unit.AddExperience(float(gain));
        return OK;
    }
    default:
        // Members 1 and 11 were refused above.
        return PARAM_Fail_InvalidMemberIndex;
    }
}
