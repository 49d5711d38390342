#pragma once
// The container's side of its unload orders: whether it takes one, and
// one named carried unit getting out on an order (UnitContainer.cpp).

#include "game/units/unit/Target.h"
#include "platform/Types.h"

class GContainerUnit;

// The four unload tasks: one unit, one unit and its selection, everybody,
// the passengers.
inline bool IsUnloadTask(GTargetTask task)
{
    return task == TARGET_TASK_UNLOAD || task == TARGET_TASK_UNLOAD_AND_SELECT || task == TARGET_TASK_UNLOAD_ALL ||
           task == TARGET_TASK_UNLOAD_PASSENGERS;
}

// Run after the unit's own check of an order. An unload order asks whether
// the container can let its units out now (a ferry only at a live dock, a
// boat only beside a shore; one naming a unit needs a unit in use); an
// aircraft busy with an unload order takes no new order.
bool CheckContainerOrder(GContainerUnit& container, GTarget& target);
// The named carried unit gets out and the unload orders end; with select,
// or when nobody is left, the selection passes to it. Nothing while an
// aircraft is in the air or lets people down on a rope or wire.
void UnloadAndSelect(GContainerUnit& container, int32 unitIdx, bool select);
