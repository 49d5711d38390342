#include "game/world/base/SelectionLogic.h"

#include "core/base/Logger.h"

namespace
{
GISelectionLogic* g_SelectionLogic = nullptr;
} // namespace

GISelectionLogic& GetSelectionLogic()
{
    static GSelectionLogicStandIn standIn;
    return g_SelectionLogic != nullptr ? *g_SelectionLogic : standIn;
}

void SetSelectionLogic(GISelectionLogic* logic)
{
    g_SelectionLogic = logic;
}

void GSelectionLogicStandIn::CmdSelectUnit(int32)
{
    if (!Logged)
        GLogger::Warning("Selection commands: not available in this build");
    Logged = true;
}

void GSelectionLogicStandIn::CmdDeselectUnit(int32 unit)
{
    CmdSelectUnit(unit);
}

void GSelectionLogicStandIn::Speech(int32, int32)
{
    if (!Logged)
        GLogger::Warning("Selection speech: not available in this build");
    Logged = true;
}
