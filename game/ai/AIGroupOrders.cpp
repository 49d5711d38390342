// The AI group's orders: move, attack-move, base on a path or at a point,
// combat base; the remembered order of a disabled group; giving the task
// again when a move, fight, boarding or regrouping is over.

#include "game/ai/AIGroup.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

// Turns a group command into orders for its member units. Each order is recorded in Task through
// BeginOrder; a continue step then builds one target and gives it to the members able to take it,
// as one movement group. A disabled group keeps the command in Memory until ReplayMemory gives it,
// while ReissueTask runs the recorded Task again. Following a path takes two passes, with a
// regroup at a node between them. The function below takes over the caller's reference to the
// target and releases it even when no member could be ordered.
void GWAIGroup::OrderMembersAsGroup(GTarget* target)
{
    GWorld* world = GetWorld();
    if (g_GameLogic != nullptr && world != nullptr)
    {
        GArray<int32> list;
        for (int32 i = 0; i < Members.GetCount(); ++i)
            if (const GUnit* unit = Member(i);
                unit != nullptr && !unit->Dying && !unit->Hidden && !unit->UnderService)
                list.Add(Members[i]);
        GUnitGroup group;
        g_GameLogic->FillUnitGroupFromList(group, list);
        if (!group.Members.IsEmpty())
        {
            g_GameLogic->OrderMovementGroup(group, target, false);
            // A group attack-move ends any fighter exception, so these units count again in
            // IsGroupMoving.
            if (target->Task == TARGET_TASK_ATTACK_MOVE)
                for (int32 index : group.Members)
                    if (GUnit* unit = world->GetUnit(index))
                        unit->AIGroupNote = AIN_NONE;
        }
    }
    target->Release();
}

void GWAIGroup::OrderOnGroundPoint(int32 task, const GVector2& point)
{
    GTarget* target = new GTarget(GTargetTask(task));
    target->SetGroundPoint(*GetWorld(), GPoint2(point.x, point.y));
    OrderMembersAsGroup(target);
}

void GWAIGroup::RegroupAt(const GVector2& point)
{
    Status = AIS_REGROUP;
    OrderOnGroundPoint(TARGET_TASK_MOVE, point);
}

// Returns true when the caller should go on and move the units. False means either that the group
// is disabled and only remembers the command, or that RefreshUsage returned true; in the second
// case Task is already recorded, so ReissueTask can give it later.
bool GWAIGroup::BeginOrder(GAICommand command, int32 path, const GVector2& point, bool skipUsage)
{
    StopMembers(false);
    if (IsDisabled())
    {
        Memory.cmd = command;
        Memory.intvar = path;
        // With a path the old point stays in place, which does no harm because ReplayMemory then
        // picks the path form.
        if (path < 0)
            Memory.pointvar = GPoint2(point.x, point.y);
        return false;
    }
    Task.task = command;
    Task.targetpath = path;
    if (path < 0)
        Task.target = GPoint2(point.x, point.y);
    if (command == AIC_SET_BASE || command == AIC_SET_BASE_COMBAT)
    {
        // For a point base this stores -1, and StartPos becomes the place Update sends the group
        // back to.
        BasePathIdx = path;
        if (path < 0)
            StartPos = GPoint2(point.x, point.y);
    }
    return skipUsage || !RefreshUsage(false);
}

// Works in two passes, told apart by Task.startnode. Without a valid start node the group first
// gathers at the nearest node and the node after it is noted. When the regrouping ends, Update
// reissues the task, and the second pass orders the path from the noted node.
void GWAIGroup::ContinuePathOrder(int32 task, bool setBase)
{
    GWorld& world = *GetWorld();
    const int32 path = Task.targetpath;
    if (!world.Paths.IsValidIndex(path) || world.Paths[path].Nodes.IsEmpty())
    {
        // The path is gone: the task stays, the members stand.
        return;
    }
    const GWPath& placed = world.Paths[path];
    if (Task.startnode < 0 || Task.startnode >= placed.Nodes.GetCount())
    {
        const int32 n = world.GetNearestWPathNodeIndex(CurrentPos, path, false);
        if (n < 0 || n >= placed.Nodes.GetCount() || !world.PathNodes.IsValidIndex(placed.Nodes[n]))
            return;
        const GWPathNode& node = world.PathNodes[placed.Nodes[n]];
        if (setBase)
            StartPos = GPoint2(node.X, node.Z);
        // The last node wraps round to the first: on a path of 5 nodes, nearest node 2 gives 3 and
        // nearest node 4 gives 0.
        Task.startnode = n + 1 < placed.Nodes.GetCount() ? n + 1 : 0;
        RegroupAt(GVector2(node.X, node.Z));
        return;
    }
    GTarget* target = new GTarget(GTargetTask(task));
    target->SetPathPoint(path, Task.startnode);
    OrderMembersAsGroup(target);
    // With the node cleared, a later reissue gathers the group again before it follows the path.
    Task.startnode = -1;
    WaitCounter = 0;
    Status = AIS_MOVE;
}

void GWAIGroup::ContinuePointOrder(int32 task)
{
    OrderOnGroundPoint(task, Task.target);
    WaitCounter = 0;
    Status = AIS_MOVE;
}

void GWAIGroup::OrderMoveAlongPath(int32 path, bool skipUsage)
{
    if (BeginOrder(AIC_MOVE, path, GVector2(0.0f, 0.0f), skipUsage))
        ContinuePathOrder(TARGET_TASK_MOVE, false);
}

void GWAIGroup::OrderAttackMoveAlongPath(int32 path, bool skipUsage)
{
    if (BeginOrder(AIC_ATTACK_MOVE, path, GVector2(0.0f, 0.0f), skipUsage))
        ContinuePathOrder(TARGET_TASK_ATTACK_MOVE, false);
}

void GWAIGroup::OrderMoveToPoint(const GVector2& point, bool skipUsage)
{
    if (BeginOrder(AIC_MOVE, -1, point, skipUsage))
        ContinuePointOrder(TARGET_TASK_MOVE);
}

void GWAIGroup::OrderAttackMoveToPoint(const GVector2& point, bool skipUsage)
{
    if (BeginOrder(AIC_ATTACK_MOVE, -1, point, skipUsage))
        ContinuePointOrder(TARGET_TASK_ATTACK_MOVE);
}

void GWAIGroup::OrderSetBasePath(int32 path, bool skipUsage)
{
    if (BeginOrder(AIC_SET_BASE, path, GVector2(0.0f, 0.0f), skipUsage))
        ContinuePathOrder(TARGET_TASK_ATTACK_MOVE, true);
}

void GWAIGroup::OrderSetBasePoint(const GVector2& point, bool skipUsage)
{
    if (BeginOrder(AIC_SET_BASE, -1, point, skipUsage))
        ContinuePointOrder(TARGET_TASK_MOVE);
}

void GWAIGroup::OrderSetBaseCombat(const GVector2& point, bool skipUsage)
{
    if (BeginOrder(AIC_SET_BASE_COMBAT, -1, point, skipUsage))
        ContinuePointOrder(TARGET_TASK_ATTACK_MOVE);
}

// Returns true when a remembered command was given, which ends that turn of Update. A non-negative
// intvar selects the path form, and the command is cleared afterwards so that it is not given
// twice.
bool GWAIGroup::ReplayMemory()
{
    const GAIMemory memory = Memory;
    const GVector2 point(memory.pointvar.x, memory.pointvar.y);
    switch (memory.cmd)
    {
    case AIC_NONE:
        return false;
    case AIC_MOVE:
        memory.intvar >= 0 ? OrderMoveAlongPath(memory.intvar, false) : OrderMoveToPoint(point, false);
        break;
    case AIC_ATTACK_MOVE:
        memory.intvar >= 0 ? OrderAttackMoveAlongPath(memory.intvar, false)
                           : OrderAttackMoveToPoint(point, false);
        break;
    case AIC_SET_BASE:
        memory.intvar >= 0 ? OrderSetBasePath(memory.intvar, false) : OrderSetBasePoint(point, false);
        break;
    case AIC_SET_BASE_COMBAT:
        OrderSetBaseCombat(point, false);
        break;
    }
    Memory.cmd = AIC_NONE;
    return true;
}

// Unlike ReplayMemory, this tests whether the path still exists. If it does not, the order goes to
// the point in Task.target and BeginOrder records -1 as the path. An idle group is left alone.
void GWAIGroup::ReissueTask(bool skipUsage)
{
    if (Status == AIS_EASE)
        return;
    GWorld& world = *GetWorld();
    const bool pathExists = world.Paths.IsValidIndex(Task.targetpath);
    const GVector2 point(Task.target.x, Task.target.y);
    switch (Task.task)
    {
    case AIC_NONE:
        Status = AIS_EASE;
        break;
    case AIC_MOVE:
        pathExists ? OrderMoveAlongPath(Task.targetpath, skipUsage) : OrderMoveToPoint(point, skipUsage);
        break;
    case AIC_ATTACK_MOVE:
        pathExists ? OrderAttackMoveAlongPath(Task.targetpath, skipUsage)
                   : OrderAttackMoveToPoint(point, skipUsage);
        break;
    case AIC_SET_BASE:
        pathExists ? OrderSetBasePath(Task.targetpath, skipUsage) : OrderSetBasePoint(point, skipUsage);
        break;
    case AIC_SET_BASE_COMBAT:
        OrderSetBaseCombat(point, skipUsage);
        break;
    }
}
