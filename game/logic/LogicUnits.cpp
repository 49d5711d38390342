// The game logic's answers to live units, and their installation for the
// logic's lifetime.

#include "game/logic/LogicUnits.h"

#include "game/logic/GameLogic.h"

uint32 GLogicUnits::GetFrame() { return uint32(Logic.GetFrame()); }

bool GLogicUnits::IsPointInSmoke(const GVector3& point) { return Logic.IsPointInSmoke(point.x, point.y, point.z); }

GSmokeList* GLogicUnits::GetSmokes() { return &Logic.Smokes; }

void GLogicUnits::DemolishDoodads(int32 unitIdx) { Logic.DemolishDoodad(unitIdx); }

void GGameLogic::StartUnitLogic()
{
    // Units made while the map loaded read frame 0 from the stand-in; from
    // now on they read this logic's frame.
    UnitLogic = std::make_unique<GLogicUnits>(*this);
    PreviousUnitLogic = &GetUnitLogic();
    SetUnitLogic(UnitLogic.get());
}

void GGameLogic::StopUnitLogic()
{
    if (&GetUnitLogic() == UnitLogic.get())
        SetUnitLogic(PreviousUnitLogic);
    UnitLogic.reset();
}
