// The game logic's answers to live units, and their installation for the
// logic's lifetime.

#include "game/logic/LogicUnits.h"

#include "game/logic/GameLogic.h"
#include "game/script/ScriptProject.h"

uint32 GLogicUnits::GetFrame() { return uint32(Logic.GetFrame()); }

void GLogicUnits::RaiseUnitEvent(uint32 kind, int32 unitIdx)
{
    Script::cEvent event(kind);
    event.AddParam(Script::VT_Unit, unitIdx);
    Logic.GetScript().RaiseEvent(event);
}
bool GLogicUnits::IsPointInSmoke(const GVector3& point) { return Logic.IsPointInSmoke(point.x, point.y, point.z); }

GSmokeList* GLogicUnits::GetSmokes() { return &Logic.Smokes; }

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
