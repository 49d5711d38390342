#pragma once
// Where a light, flare or sound component stands: the effect's position
// plus the component's offset, written in metres and scaled to world units;
// a LOCAL offset turns with the effect first (rows X, Y, Z of its matrix).

#include "engine/effect/Effect.h"
#include "engine/effect/ParticleParts.h"

inline GVector3 TurnByEffect(const GEffect& effect, const GVector3& v)
{
    return effect.World.GetXAxis() * v.x + effect.World.GetYAxis() * v.y + effect.World.GetZAxis() * v.z;
}

inline GVector3 PlaceEffectComponent(const GEffect& effect, GPParticleRendererDirection relative,
                                     const GVector3& offsetMetres, float metreScale)
{
    GVector3 offset = offsetMetres * metreScale;
    if (relative == PARTICLE_RENDER_DIRECTION_LOCAL)
        offset = TurnByEffect(effect, offset);
    return effect.World.GetTranslation() + offset;
}
