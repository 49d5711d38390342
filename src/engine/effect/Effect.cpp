#include "engine/effect/Effect.h"

#include "core/base/Logger.h"

namespace
{
GEffect* NoEffect(GScene&, uint32 prototype, uint32)
{
    G_LOG_LOCATION("effect/Effect", "GEffect::Create");
    GLogger::Warning("Effects are not available yet (prototype %u): no effect", prototype);
    return nullptr;
}

GEffect::Creator CurrentCreator = &NoEffect;
} // namespace

GEffect* GEffect::Create(GScene& scene, uint32 prototype, uint32 handle)
{
    return CurrentCreator(scene, prototype, handle);
}

void GEffect::SetCreator(Creator creator)
{
    CurrentCreator = creator != nullptr ? creator : &NoEffect;
}
