/*
 * Holds one plain pointer, null at start; the setter hands back the old value so a caller can
 * restore it.
 */
#include "engine/effect/EffectResources.h"

namespace
{
GIEffectResources* InstalledEffectResources = nullptr;
} // namespace

GIEffectResources* GetEffectResources()
{
    return InstalledEffectResources;
}

GIEffectResources* SetEffectResources(GIEffectResources* resources)
{
    GIEffectResources* previous = InstalledEffectResources;
    InstalledEffectResources = resources;
    return previous;
}
