#pragma once
// The particle vertex, 56 bytes: what the particle renderers and the
// weather write into the dynamic ring for the particle vertex shaders.
// Every vertex of a quad carries the particle's whole state; only the
// corner and the texture coordinates differ, and the shader places the
// corner (view-facing, along the axes, or across a tape).

#include "core/math/Vector.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

struct GVertexVolumetricParticle
{
    // World position.
    GVector3 Position;
    // 0xAARRGGBB.
    uint32 Color;
    float U, V;
    // ±0.5 (0 on a tape's centre line).
    float CornerX, CornerY;
    float Angle;
    // Size, then depth (the weather's streaks use the second as a lift).
    float Size[2];
    // The particle's direction of travel.
    GVector3 Axis;
};
static_assert(sizeof(GVertexVolumetricParticle) == 56);
G_RELOCATABLE(GVertexVolumetricParticle)
G_TYPE_NAME(GVertexVolumetricParticle, "struct GVertexVolumetricParticle")
