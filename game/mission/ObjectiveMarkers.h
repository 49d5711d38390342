// The drawing of one objective target: its minimap sprite, ground decal and
// floating arrow. The list of shown targets is the mission's lock-step
// state; what is made here is presentation over it.

#pragma once

#include "platform/Types.h"
#include "core/math/Vector.h"

class GGameLogic;
class GWObjective;

// The marker of target number target of the objective (slot objective) at
// the world point (x, z); its label is the objective's title and
// description, secondary objectives (type 1) get their own colours.
void CreateObjectiveMarker(GGameLogic& logic, const GWObjective& record, int32 objective, int32 target,
                           const GVector2& point);
