// The script's unit orders: each opcode pair gives one order to a single
// unit or to a list (a unit set or an AI group's members) through the
// game logic's script orders; 105 and 106 switch order queueing.

#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptResult.h"
#include "game/units/unit/Target.h"

using namespace Script;

namespace
{
// Says what follows the units in the parameter list. It decides both how many parameters are
// resolved and which script order of the game logic is called.
enum class GOrderTarget
{
    None,
    Path,
    Point,
    PointWeapon,
    Unit,
    UnitWeapon,
};

// One row ties an opcode pair to its task, so a new order of a known shape needs only a new row.
struct GUnitOrderAction
{
    uint32 Single;
    // 0: no list form.
    uint32 List;
    GTargetTask Task;
    GOrderTarget Target;
};

// The opcodes must stay unique across the rows: the lookup does not stop at a match, so of two
// rows with the same code the later one would win.
constexpr GUnitOrderAction kOrders[] = {
    {40, 41, TARGET_TASK_MOVE, GOrderTarget::Path},
    {42, 43, TARGET_TASK_ATTACK_MOVE, GOrderTarget::Path},
    {142, 143, TARGET_TASK_PATROL, GOrderTarget::Path},
    {56, 57, TARGET_TASK_MOVE, GOrderTarget::Point},
    {58, 59, TARGET_TASK_ATTACK_MOVE, GOrderTarget::Point},
    {67, 68, TARGET_TASK_ATTACK, GOrderTarget::Point},
    {147, 148, TARGET_TASK_ATTACK, GOrderTarget::PointWeapon},
    {44, 45, TARGET_TASK_ATTACK, GOrderTarget::Unit},
    {145, 146, TARGET_TASK_ATTACK, GOrderTarget::UnitWeapon},
    {69, 70, TARGET_TASK_GO_ABOARD, GOrderTarget::Unit},
    {46, 47, TARGET_TASK_STOP, GOrderTarget::None},
    {48, 49, TARGET_TASK_DIE, GOrderTarget::None},
    {61, 62, TARGET_TASK_UNLOAD_ALL, GOrderTarget::None},
    {63, 64, TARGET_TASK_UNLOAD_PASSENGERS, GOrderTarget::None},
    {65, 66, TARGET_TASK_DROP_GEAR, GOrderTarget::None},
    {120, 121, TARGET_TASK_DISAPPEAR, GOrderTarget::None},
    {95, 0, TARGET_TASK_TAKEOFF, GOrderTarget::None},
    {96, 0, TARGET_TASK_LAND, GOrderTarget::Point},
};
} // namespace

// Returns whether the opcode belongs here, not whether the order worked. On false, result is
// untouched; on true it holds OK or the error.
bool GMission::RunUnitOrderAction(const sContext& context, const cAction& action, int& result)
{
    if (action.Opcode == 105 || action.Opcode == 106)
    {
        // The setting outlasts this action: later orders read it when they are handed to the game
        // logic.
        QueueScriptOrders = action.Opcode == 105 ? 1 : 0;
        result = OK;
        return true;
    }
    const GUnitOrderAction* order = nullptr;
    // The test for 0 keeps an opcode of 0 from matching the rows that have no list form.
    for (const GUnitOrderAction& entry : kOrders)
        if (entry.Single == action.Opcode || (entry.List != 0 && entry.List == action.Opcode))
            order = &entry;
    if (order == nullptr)
        return false;
    const bool list = order->List == action.Opcode;
    // Parameter 0 is the unit or the list, 1 the target and 2 the weapon.
    const size_t count =
        order->Target == GOrderTarget::None                                                       ? 1
        : order->Target == GOrderTarget::PointWeapon || order->Target == GOrderTarget::UnitWeapon ? 3
                                                                                                  : 2;
    // The list forms resolve their other parameters before the list.
    sValue p[3];
    for (size_t k = 0; k < count; ++k)
    {
        // For a list the order is rotated: three parameters resolve as 1, 2, 0 and two as 1, 0.
        // Each value still lands at its own index in p, so the code below need not know. The order
        // decides which error is reported when several parameters are bad.
        const size_t i = list ? (k + 1) % count : k;
        // The first parameter that fails ends the action before an order is given.
        if (int r = ResolveActionParam(context, action, i, p[i]); r != OK)
        {
            result = r;
            return true;
        }
    }
    std::vector<int> units;
    if (list)
    {
        if (int r = GetUnitList(context, p[0], units, Fail_InternalError); r != OK)
        {
            result = r;
            return true;
        }
    }
    else
        units.push_back(p[0].Data);
    GArray<int32> ordered;
    for (int unit : units)
        ordered.Add(unit);
    const bool queue = QueueScriptOrders != 0;
    // Forms without a weapon parameter pass 0, which lets them share a call with their weapon
    // forms.
    const int32 weapon = count == 3 ? p[2].Data : 0;
    switch (order->Target)
    {
    case GOrderTarget::None:
        result = Logic.ScriptOrderUnits(ordered, order->Task, queue);
        break;
    case GOrderTarget::Path:
        result = Logic.ScriptOrderUnitsToPathPoint(ordered, order->Task, p[1].Data, queue);
        break;
    case GOrderTarget::Point:
    case GOrderTarget::PointWeapon:
        result = Logic.ScriptOrderUnitsToPoint(ordered, order->Task, GVector2(p[1].PointX(), p[1].PointY()),
                                               weapon, queue);
        break;
    case GOrderTarget::Unit:
    case GOrderTarget::UnitWeapon:
        result = Logic.ScriptOrderUnitsOnUnit(ordered, order->Task, p[1].Data, weapon, queue);
        break;
    }
    return true;
}
