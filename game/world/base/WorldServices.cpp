/*
 * Keeps one global pointer to the installed services; while it is null, callers get a static
 * do-nothing object instead.
 */
#include "game/world/base/WorldServices.h"

namespace
{
GIWorldServices* CurrentWorldServices = nullptr;
} // namespace

GIWorldServices& GetWorldServices()
{
    static GWorldServicesWithoutGame withoutGame;
    return CurrentWorldServices != nullptr ? *CurrentWorldServices : withoutGame;
}

void SetWorldServices(GIWorldServices* services)
{
    CurrentWorldServices = services;
}
