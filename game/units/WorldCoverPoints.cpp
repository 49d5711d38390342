// The cover-point units doodads create at their cover nodes.
#include "game/units/Unit.h"
#include "game/units/UnitKinds.h"
#include "game/world/World.h"

int32 GWorld::CreateCoverPointUnit(const char* prototypeFile, const GPoint3& position, float heading)
{
    return CreateUnitForPlayer(-1, prototypeFile, position, heading, 1.0f, -1, "");
}

void GWorld::MoveCoverPointUnit(int32 index, const GPoint3& position, float heading)
{
    GUnit* unit = GetUnit(index);
    if (unit == nullptr)
        return;
    const GPoint3 previous = unit->Pos;
    unit->Pos = position;
    unit->Dir = heading;
    UpdateUnitOnParcel(index, previous);
    // Its front point follows it, as it does when a saved game makes it
    // again at this place.
    if (auto* cover = dynamic_cast<GCoverpointUnit*>(unit))
        cover->RefreshFrontPosition();
}
