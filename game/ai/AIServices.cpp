#include "game/ai/AIServices.h"

#include "core/base/Logger.h"

namespace
{
GIAISupports* CurrentSupports = nullptr;

void LogOnce(bool& logged, const char* what)
{
    if (!logged)
        GLogger::Message(1, "%s: not available in this build", what);
    logged = true;
}
} // namespace

GIAISupports& GetAISupports()
{
    static GAISupportsStandIn standIn;
    return CurrentSupports != nullptr ? *CurrentSupports : standIn;
}

void SetAISupports(GIAISupports* supports)
{
    CurrentSupports = supports;
}

bool GAISupportsStandIn::GetSupport(int32, int32, int32& price)
{
    LogOnce(Logged, "AI group supports");
    price = 0;
    return false;
}

void GAISupportsStandIn::CallSupport(int32, int32, const GVector2&, int32)
{
    LogOnce(Logged, "AI group supports");
}
