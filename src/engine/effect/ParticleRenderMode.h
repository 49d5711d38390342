#pragma once
// How a particle renderer or a decal blends what it draws (its class
// record is in DecalEffect.cpp).

#include "core/dstruct/RTTI.h"
#include "platform/Types.h"

enum GPParticleRenderMode : int32
{
    PARTICLE_RENDER_MODE_SOLID = 0,
    PARTICLE_RENDER_MODE_BLEND = 1,
    PARTICLE_RENDER_MODE_ADD = 2,
};
G_RTTI_ENUM(GPParticleRenderMode)
