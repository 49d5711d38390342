// The cover-point units doodads create at their cover nodes.
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

int32 GWorld::CreateCoverPointUnit(const char* prototypeFile, const GPoint3& position, float heading)
{
    return CreateUnitForPlayer(-1, prototypeFile, position, heading, 1.0f, -1, "");
}

// Moving one is with the cover points (BasePoints.cpp): its front point goes
// along.
