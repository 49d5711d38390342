/*
 * Chooses who answers for supports: the object set last, or the built-in GAILogicSupports when
 * that is null.
 */
#include "game/ai/AIServices.h"

namespace
{
GIAISupports* CurrentSupports = nullptr;
} // namespace

GIAISupports& GetAISupports()
{
    static GAILogicSupports logicSupports;
    return CurrentSupports != nullptr ? *CurrentSupports : logicSupports;
}

void SetAISupports(GIAISupports* supports)
{
    CurrentSupports = supports;
}
