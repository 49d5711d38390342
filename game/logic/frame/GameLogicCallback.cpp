/*
 * Hands out the installed view, or a fallback that drops hints, movies and subtitles and logs only
 * the first.
 */
#include "game/logic/frame/GameLogicCallback.h"

#include "core/base/Logger.h"
#include "game/logic/frame/GameLogic.h"

void GGameLogicCallbackStandIn::Missing()
{
    if (Logged)
        return;
    Logged = true;
    GLogger::Message(2, "In-game movies and hints: no game view shows them");
}

void GGameLogicCallbackStandIn::ShowHint(const char*) { Missing(); }

void GGameLogicCallbackStandIn::PlayMovie(const char*) { Missing(); }

void GGameLogicCallbackStandIn::ShowSubtitle(const char*) { Missing(); }

GGameLogicCallback& GGameLogic::GetCallback()
{
    // Shared by all logics in the process, so the message appears once overall, not once per
    // logic.
    static GGameLogicCallbackStandIn standIn;
    return Callback != nullptr ? *Callback : standIn;
}
